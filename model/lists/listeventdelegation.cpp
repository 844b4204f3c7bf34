// A list's events reached through the list: posted to the worker, which reads the contact first, or run
// at once on the caller's thread. The execution of an event's statements is installed by the server.
#include <atomic>

#include "model/lists/contactlist.h"
#include "model/lists/contactlistevent.h"
#include "tevcmn/timetools.h"

namespace {

std::atomic<CContactList::ListEventExecutor> g_pfnExecute{nullptr};

}  // namespace

void CContactList::SetListEventExecutor(ListEventExecutor pfnExecute)
{
    g_pfnExecute.store(pfnExecute);
}

void CContactList::PostListEvent(int nEventType, const ListEventValues* pValues, LONG nContactId, const COleDateTime& odtTime) const
{
    auto* pRecord = new ListEventRecord();
    pRecord->nEventType = nEventType;
    if (pValues) pRecord->pValues = new ListEventValues(*pValues);
    pRecord->nContactId = nContactId;
    pRecord->pTime = new COleDateTime(odtTime);
    if (PostToListThread(listmessages::WM_LIST_RUN_EVENT, reinterpret_cast<WPARAM>(pRecord), 0)) return;
    // The worker freed what it could not take, unless there is none.
    const std::shared_ptr<CContactListState> pState = GetListState();
    if (!pState || !pState->HasThreads()) delete pRecord;
}

void CContactList::PostListEventNow(int nEventType, const ListEventValues* pValues, LONG nContactId) const
{
    PostListEvent(nEventType, pValues, nContactId, CTimeTools::GetCurrentTimeUTC());
}

void CContactList::ExecuteListEvent(int nEventType, const ListEventValues* pValues, const CContactBase& contact,
                                    const COleDateTime& odtTime) const
{
    const std::shared_ptr<const CContactListEvent> pEvent = GetEvent(nEventType);
    const ListEventExecutor pfnExecute = g_pfnExecute.load();
    if (pEvent && pfnExecute) pfnExecute(*pEvent, GetId(), contact, pValues, odtTime);
}

void CContactList::ExecuteListEventNow(int nEventType, const ListEventValues* pValues, const CContactBase& contact) const
{
    ExecuteListEvent(nEventType, pValues, contact, CTimeTools::GetCurrentTimeUTC());
}
