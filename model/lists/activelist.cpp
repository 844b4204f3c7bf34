#include "model/lists/activelist.h"

#include <algorithm>
#include <limits>

#include "model/core/objecttype.h"
#include "tevcmn/statictools.h"

std::vector<ActiveList> ReadActiveListsFromText(const CString& strText)
{
    CLongList lstIds;
    CStaticTools::ReadStringSeparatorListLong(strText, u';', lstIds);
    std::vector<ActiveList> vecLists;
    for (POSITION pos = lstIds.GetHeadPosition(); pos != nullptr;) {
        const LONG nId = lstIds.GetNext(pos);
        // No list has an Id whose negation does not fit.
        if (nId == std::numeric_limits<LONG>::min())
            continue;
        vecLists.push_back({nId >= 0 ? nId : -nId, nId >= 0});
    }
    return vecLists;
}

CString WriteActiveListsToText(const std::vector<ActiveList>& vecLists)
{
    std::vector<LONG> vecKnown;
    const bool bKnown =
        objecttype::TryGetSortedObjectIds(static_cast<SHORT>(EObjectType::ContactList), vecKnown, false);
    CLongList lstIds;
    for (const ActiveList& entry : vecLists) {
        if (bKnown && !std::binary_search(vecKnown.begin(), vecKnown.end(), entry.Id))
            continue;
        lstIds.AddTail(entry.Active ? entry.Id : -entry.Id);
    }
    return CStaticTools::WriteStringSeparatorListLong(lstIds, u';');
}
