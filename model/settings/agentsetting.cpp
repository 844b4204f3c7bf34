#include "model/settings/agentsetting.h"

template class CLFObjectMap<CAgentSetting>;
template class CLFObjectMapAccess<CAgentSetting>;
template class CLFObjectLoop<CAgentSetting>;
template class CLFObjectEdit<CAgentSetting>;
template class CLFObjectMapClassBase<CAgentSetting, CAgentSetting>;
template class CLFObjectMapClass<CAgentSetting, CAgentSetting>;
