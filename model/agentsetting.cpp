/*
 * Instantiates the registry map template for the per-user settings object.
 */
#include "model/agentsetting.h"

template class CLFObjectMap<CAgentSetting>;
