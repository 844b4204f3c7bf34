/*
 * Turns calls that name a contact list by its id into work on the live list object. Each operation
 * looks the list up with CContactList::GetObject and holds the shared pointer while it works, so
 * the list cannot be destroyed midway; an id that finds nothing makes the call a no-op or returns
 * false. The class keeps no data of its own. A search is handed over as heap records to the
 * request thread of the first list named, and its return value tells whether it was posted, not
 * whether anything was found.
 */
#include "server/lists/listruntimelink.h"

#include "model/contacts/contact.h"
#include "model/lists/contactlist.h"
#include "server/base/serverservices.h"
#include "server/base/supervisoractionlog.h"
#include "server/lists/listcallend.h"
#include "server/lists/listthreads.h"
#include "tevcmn/propertylist.h"

namespace {

constexpr LONG kActionFindContacts = 15;
constexpr SHORT kObjectTypeList = 10;

// The search as the supervisors' action log shows it, in the lists' own form.
void RecordSearch(int nSourceId, const std::vector<LONG>& vecListIds, LONG nFirstContactId, LONG nMaxResults,
                  const CPropertyList& criteria)
{
    // The pointer is loaded once into a local, so the check and the call below use the same log.
    ISupervisorActionLog* pLog = ServerServices().pActionLog.load();
    if (!pLog) return;
    const bool bOneList = vecListIds.size() == 1;
    // A search names its list just when there is exactly one: ids {7} are logged with the list
    // type and id 7, ids {7, 9} with -1 for both.
    pLog->LogSupervisorAction(nSourceId, bOneList ? kObjectTypeList : SHORT{-1}, bOneList ? vecListIds.front() : -1,
                              kActionFindContacts,
                              CContactList::FindContactParamsText(vecListIds, nFirstContactId, nMaxResults, &criteria));
}

}  // namespace

CContactListRuntimeLink& CContactListRuntimeLink::Get()
{
    static CContactListRuntimeLink s_link;
    return s_link;
}

void CContactListRuntimeLink::StopThreads(LONG nListId, bool bWait)
{
    if (const std::shared_ptr<const CContactList> pList = CContactList::GetObject(nListId)) pList->StopThreads(bWait);
}

void CContactListRuntimeLink::ReleaseAgentContacts(LONG nAgentId, const std::vector<LONG>& arrListIds)
{
    for (LONG nListId : arrListIds) {
        const std::shared_ptr<const CContactList> pList = CContactList::GetObject(nListId);
        if (!pList) continue;
        pList->ClearAgentCategoryTimesAvailable(nAgentId);
        pList->ClearAgentSkillCategoryTimesAvailable(nAgentId);
    }
}

bool CContactListRuntimeLink::GetContact(LONG nListId, LONG nContactId, CContact& contact)
{
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(nListId);
    return pList && listcallend::ReadContactForCall(*pList, nContactId, contact);
}

void CContactListRuntimeLink::UpdateContact(LONG nListId, const CContact& contact, bool bNumberChanged)
{
    if (const std::shared_ptr<const CContactList> pList = CContactList::GetObject(nListId)) pList->PostContactUpdate(contact, bNumberChanged);
}

bool CContactListRuntimeLink::FindContacts(int nSourceId, const std::vector<LONG>& vecListIds, LONG nValue,
                                           LONG nVocatraCallId, const CPropertyList& criteria, LONG nFirstContactId,
                                           LONG nMaxResults)
{
    if (vecListIds.empty()) return false;
    // Logged before the first list is looked up, so a search that fails below is still on record.
    RecordSearch(nSourceId, vecListIds, nFirstContactId, nMaxResults, criteria);
    const std::shared_ptr<const CContactList> pFirst = CContactList::GetObject(vecListIds.front());
    if (!pFirst) return false;
    auto* pRequest = new FindContactRequest();
    pRequest->nSourceId = nSourceId;
    pRequest->pCriteria = new CPropertyList(criteria);
    pRequest->nFirstContactId = nFirstContactId;
    pRequest->nMaxResults = nMaxResults;
    // A value of 0 leaves pReplyTarget unset.
    if (nValue != 0) pRequest->pReplyTarget = new LONGLONG(nValue);
    pRequest->nReplyValue = nVocatraCallId;
    auto* pIds = new std::vector<LONG>(vecListIds);
    if (pFirst->PostToRequestThread(listmessages::WM_LISTREQUEST_FIND_CONTACTS, reinterpret_cast<WPARAM>(pRequest),
                                    reinterpret_cast<LPARAM>(pIds)))
        return true;
    // After a failed post the records are deleted here just when the list has no threads;
    // otherwise the thread side has freed them, and a second delete would corrupt the heap.
    const std::shared_ptr<CContactListState> pState = pFirst->GetListState();
    if (!pState || !pState->HasThreads()) {
        delete pRequest;
        delete pIds;
    }
    return false;
}
