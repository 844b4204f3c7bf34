/*
 * Converts contact-list entries to and from their stored text and works out which lists serve a
 * task. The sign of each number carries the active flag, so reading splits it off and writing puts
 * it back. Collecting starts from configured entries and looks each one up in the contact-list
 * registry, which can also supply further lists.
 */
#include "model/lists/activelist.h"

#include <algorithm>
#include <limits>

#include "model/core/objecttype.h"
#include "model/lists/contactlist.h"
#include "tevcmn/statictools.h"

std::vector<ActiveList> ReadActiveListsFromText(const CString& strText)
{
    CLongList lstIds;
    CStaticTools::ReadStringSeparatorListLong(strText, u';', lstIds);
    std::vector<ActiveList> vecLists;
    for (POSITION pos = lstIds.GetHeadPosition(); pos != nullptr;) {
        // GetNext moves pos on before the test below, so skipping a number cannot stall the loop.
        const LONG nId = lstIds.GetNext(pos);
        // No list has an Id whose negation does not fit.
        if (nId == std::numeric_limits<LONG>::min())
            continue;
        // For example, 5 becomes {5, true} and -7 becomes {7, false}.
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
        // The binary search relies on vecKnown being in ascending order.
        if (bKnown && !std::binary_search(vecKnown.begin(), vecKnown.end(), entry.Id))
            continue;
        lstIds.AddTail(entry.Active ? entry.Id : -entry.Id);
    }
    return CStaticTools::WriteStringSeparatorListLong(lstIds, u';');
}

void CollectTaskLists(const std::vector<ActiveList>& vecConfigured, LONG nTaskId, bool bAddOthers, bool bEffective,
                      std::vector<ActiveList>& vecLists)
{
    // Cleared before vecConfigured is read, so the two arguments must not be the same vector.
    vecLists.clear();
    for (const ActiveList& entry : vecConfigured) {
        const std::shared_ptr<const CContactList> pList = CContactList::GetObject(entry.Id, false);
        if (!pList || pList->IsDeleted())
            continue;
        // No list works for a task without a stored Id, the kinds' default tasks among them.
        if (nTaskId > 0 && (bEffective ? pList->GetEffectiveTaskId() : pList->GetTaskId()) == nTaskId)
            vecLists.push_back(entry);
    }
    if (!bAddOthers)
        return;
    std::vector<LONG> vecOthers;
    CContactList::Loop loop(false);
    while (loop.HasNext()) {
        const std::shared_ptr<const CContactList> pList = loop.GetNext();
        if (!pList || pList->IsDeleted() || pList->GetEffectiveTaskId() != nTaskId)
            continue;
        const LONG nId = pList->GetId();
        // An entry kept above is not added again, even when it is inactive. If lists 3, 7 and 9
        // work for the task and {7, false} was kept, the result is {7, false}, {3, true}, {9,
        // true}.
        if (std::none_of(vecLists.begin(), vecLists.end(), [nId](const ActiveList& e) { return e.Id == nId; }))
            vecOthers.push_back(nId);
    }
    std::sort(vecOthers.begin(), vecOthers.end());
    for (LONG nId : vecOthers)
        vecLists.push_back({nId, true});
}
