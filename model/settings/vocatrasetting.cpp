#include "model/settings/vocatrasetting.h"

template class CLFObjectMap<CVocatraSetting>;
