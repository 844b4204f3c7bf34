/*
 * Handles GUID attribute values through untyped pointers, each of which must point at a live
 * CGuid, because the casts check nothing.
 */
#include "model/xml/xmlvaluetext.h"
#include "tevcmn/guid.h"

namespace xmlvalue {

CString GuidToText(const void* pGuid)
{
    return static_cast<const CGuid*>(pGuid)->ToString();
}

void TextToGuid(LPCTSTR pszText, void* pGuid)
{
    *static_cast<CGuid*>(pGuid) = CGuid(pszText);
}

bool EqualGuids(const void* pGuid, const void* pOtherGuid)
{
    return *static_cast<const CGuid*>(pGuid) == *static_cast<const CGuid*>(pOtherGuid);
}

}  // namespace xmlvalue
