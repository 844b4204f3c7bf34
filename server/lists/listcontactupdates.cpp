// One contact of a running list changed outside a call: its row written by the worker with its exported
// fields, its dynamic fields read again from the list's external data before it is handed out, and the
// list events about its last response. Every message carries its own copy of the contact.
#include <memory>

#include "model/contacts/contact.h"
#include "model/lists/contactlist.h"
#include "model/lists/contactlistevent.h"
#include "platform/debug.h"
#include "server/lists/contactlistdb.h"
#include "server/lists/listcallend.h"
#include "server/lists/listthreads.h"
#include "tevcmn/timetools.h"

namespace {

constexpr int kDynamicFieldsSeconds = 60;

// Posts a copy of the contact; a refused post frees it on the thread's side, unless the list has no threads.
bool PostContactCopy(const CContactList& list, UINT nMsg, const CContact& contact, LPARAM lParam, bool bRequestThread)
{
    auto* pCell = new CContactCell(new CContact(contact));
    const WPARAM wParam = reinterpret_cast<WPARAM>(pCell);
    if (bRequestThread ? list.PostToRequestThread(nMsg, wParam, lParam) : list.PostToListThread(nMsg, wParam, lParam)) return true;
    const std::shared_ptr<CContactListState> pState = list.GetListState();
    if (!pState || !pState->HasThreads()) delete pCell;
    return false;
}

}  // namespace

// ---- List events about the last response -------------------------------------------------------------------------

std::vector<_variant_t> listcallend::EventParameters(const CContactBase& contact)
{
    if (contact.GetMode() == CContactBase::MODE_WEB)
        return {_variant_t(static_cast<SHORT>(contact.GetLastWebResult())), _variant_t(SHORT{0}),
                _variant_t(static_cast<int32_t>(contact.GetLastWebResponseOffsetRespondent()))};
    return {_variant_t(contact.GetLastTelephonyResult()), _variant_t(contact.GetLastTelephonySubResult()),
            _variant_t(static_cast<int32_t>(contact.GetLastTelephonyResponseOffsetRespondent()))};
}

const COleDateTime& listcallend::LastResponseTime(const CContactBase& contact)
{
    return contact.GetMode() == CContactBase::MODE_WEB ? contact.GetLastWebResponse() : contact.GetLastTelephonyResponse();
}

void listcallend::RunResponseEvent(const CContactList& list, int nEventType, const CContactBase& contact, const COleDateTime& odtTime)
{
    if (!list.GetEvent(nEventType)) return;
    const std::vector<_variant_t> arrValues = EventParameters(contact);
    list.ExecuteListEvent(nEventType, &arrValues, contact, odtTime);
}

// ---- Worker messages -------------------------------------------------------------------------------------------

void CContactListThread::OnUpdateContact(CContactCell* pContact)
{
    // What the change leaves unset keeps its stored value.
    const std::unique_ptr<CContactCell> pOwned(pContact);
    m_db.UpdateContact(**pContact, false, false);
}

void CContactListThread::OnExportContact(CContactCell* pContact)
{
    const std::unique_ptr<CContactCell> pOwned(pContact);
    m_db.ExportContact(**pContact);
}

void CContactListThread::OnUpdateDynamicFields(CContactCell* pContact)
{
    const std::unique_ptr<CContactCell> pOwned(pContact);
    m_db.UpdateDynamicFields(**pContact);
}

void CContactListThread::OnRunCallEvent(CContactCell* pContact, COleDateTime* pTime)
{
    const std::unique_ptr<CContactCell> pOwned(pContact);
    const std::unique_ptr<COleDateTime> pOwnedTime(pTime);
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId.load());
    if (!pList) return;
    listcallend::RunResponseEvent(*pList, EventCallResult, **pContact, pTime ? *pTime : CTimeTools::GetCurrentTimeUTC());
}

void CContactListThread::OnRunContactEvent(CContactCell* pContact)
{
    const std::unique_ptr<CContactCell> pOwned(pContact);
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId.load());
    if (!pList) return;
    listcallend::RunResponseEvent(*pList, EventContactResult, **pContact, listcallend::LastResponseTime(**pContact));
}

bool CContactListThread::FreeContactMessage(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    switch (nMsg) {
    case listmessages::WM_LIST_RUN_CALL_EVENT:
        delete reinterpret_cast<COleDateTime*>(lParam);
        [[fallthrough]];
    case listmessages::WM_LIST_UPDATE_CONTACT:
    case listmessages::WM_LIST_EXPORT_CONTACT:
    case listmessages::WM_LIST_UPDATE_DYNAMIC_FIELDS:
    case listmessages::WM_LIST_RUN_CONTACT_EVENT:
        delete reinterpret_cast<CContactCell*>(wParam);
        return true;
    default:
        return false;
    }
}

// ---- Posters ---------------------------------------------------------------------------------------------------

void CContactList::PostContactUpdate(const CContact& contact, bool bRecheckDoNotContact) const
{
    PostContactCopy(*this, listmessages::WM_LIST_UPDATE_CONTACT, contact, 0, false);
    if (IsExportingFields()) PostContactCopy(*this, listmessages::WM_LIST_EXPORT_CONTACT, contact, 0, false);
    // Queued behind the change, so that the check sees the new number or address.
    if (bRecheckDoNotContact) RecheckDoNotContact(std::vector<LONG>{contact.GetId()});
}

bool CContactList::RefreshDynamicData(LONG nTaskId, CContact& contact, bool& bQuotaCategoryChanged) const
{
    bQuotaCategoryChanged = false;
    auto* pRequest = new DynamicFieldsRequest();
    pRequest->pContact = new CContactCell(new CContact(contact));
    const bool bAnswered = listthreads::SendSharedBlock(*this, listmessages::WM_LISTREQUEST_GET_DYNAMIC_FIELDS, pRequest, kDynamicFieldsSeconds);
    CSmartPtr<CContact> pDatabase;
    if (bAnswered && pRequest->m_bRead.load()) pDatabase = *pRequest->pContact;
    pRequest->Release();
    if (pDatabase.IsEmpty()) return false;
    // The request thread writes the merged values and categories into the list table.
    if (MergeDynamicFields(contact, *pDatabase, nTaskId, bQuotaCategoryChanged))
        PostContactCopy(*this, listmessages::WM_LISTREQUEST_UPDATE_DYNAMIC_FIELDS, contact, bQuotaCategoryChanged ? 1 : 0, true);
    return true;
}
