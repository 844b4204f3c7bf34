/*
 * Instantiates the object map of CVocatraSetting in this translation unit.
 */
#include "model/vocatrasetting.h"

template class CLFObjectMap<CVocatraSetting>;
