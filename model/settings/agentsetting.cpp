#include "model/settings/agentsetting.h"

template class CLFObjectMap<CAgentSetting>;
