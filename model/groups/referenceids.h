// How entry points (inbound numbers, e-mail boxes) carry the Ids of the objects they refer to in their
// property lists: deleted objects count as present on reading, only an Id that names nothing becomes -2;
// a missing or deleted object goes out as -1.
#pragma once

#include "platform/types.h"

namespace referenceids {

template <class TRegistry>
LONG Received(LONG nId)
{
    return nId > 0 && !TRegistry::Exists(nId) ? -2 : nId;
}

template <class TRegistry>
LONG Written(LONG nId)
{
    return nId >= 1 && !TRegistry::ExistsNotDeleted(nId) ? -1 : nId;
}

}  // namespace referenceids
