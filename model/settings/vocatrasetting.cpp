/*
 * Instantiates the registry templates of CVocatraSetting in this one place, so that the header's
 * extern declarations link.
 */
#include "model/settings/vocatrasetting.h"

template class CLFObjectMap<CVocatraSetting>;
template class CLFObjectMapAccess<CVocatraSetting>;
template class CLFObjectLoop<CVocatraSetting>;
template class CLFObjectEdit<CVocatraSetting>;
template class CLFObjectMapClassBase<CVocatraSetting, CVocatraSetting>;
template class CLFObjectMapClass<CVocatraSetting, CVocatraSetting>;
