// How entry points (inbound numbers, e-mail boxes) carry the Ids of the objects they refer to in their
// property lists: deleted objects count as present on reading, only an Id that names nothing becomes -2;
// a missing or deleted object goes out as -1.
#pragma once

#include "model/core/propertyfields.h"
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

// A field-table row of such an Id; an absent property reads as 0.
template <class T, auto pMember, class TRegistry>
constexpr propertyfields::SField Row(LPCTSTR pszName)
{
    return propertyfields::Custom(
        pszName,
        [](CPropertyList& list, LPCTSTR pszKey, const void* p) {
            propertyfields::SetValue(list, pszKey, Written<TRegistry>(propertyfields::Self<T>(p).*pMember));
        },
        [](const CPropertyList& list, LPCTSTR pszKey, void* p) {
            propertyfields::Self<T>(p).*pMember = Received<TRegistry>(propertyfields::GetLong(list, pszKey, 0));
        });
}

}  // namespace referenceids
