// A contact's interview link written back after the survey stored an interview held in memory, and its
// interview state set on its own; with the dispatch of the handlers of listmaintenance.h.
#include "model/lists/contactlist.h"
#include "server/lists/contactlistdb.h"
#include "server/lists/listmaintenance.h"
#include "server/lists/listoperations.h"
#include "server/lists/listthreads.h"
#include "tevcmn/propertylist.h"

listmaintenance::CListContactInterviewRecord::CListContactInterviewRecord() = default;
listmaintenance::CListContactInterviewRecord::~CListContactInterviewRecord() = default;

// The holder travels in wParam and the record in lParam, the order in which Handle and Free cast
// them back. From release() on the caller no longer owns the record; OnUpdateContactInterview or
// Free deletes both blocks.
BOOL listmaintenance::PostContactInterview(const CContactList& list, std::unique_ptr<CListContactInterviewRecord> pRecord)
{
    return listoperations::PostBlocks(list, WM_LIST_UPDATE_CONTACT_INTERVIEW, new CContactCell(new CContact()), pRecord.release());
}

BOOL listmaintenance::PostSetInterviewState(const CContactList& list, LONG nContactId, LONG nState)
{
    // Both numbers fit into the message parameters, so nothing is allocated and Free has nothing
    // to delete. A negative state survives the casts: -1 is sign-extended here and is -1 again in
    // Handle.
    return list.PostToListThread(WM_LIST_SET_INTERVIEW_STATE, static_cast<WPARAM>(nContactId), static_cast<LPARAM>(nState));
}

// Returns true when the message is one of this class, whatever the handler achieved; false leaves
// it to the caller. Each cast must name the type that the posting side put into that parameter.
bool CListMaintenanceWorker::Handle(CContactListThread& thread, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    using namespace listmaintenance;
    switch (nMsg) {
    case WM_LIST_MAIL_READ:
        OnMailRead(thread, reinterpret_cast<CListMailReadRecord*>(wParam));
        return true;
    case WM_LIST_WEB_RESPONSE:
        OnWebResponse(thread, reinterpret_cast<CListWebResponseRecord*>(wParam));
        return true;
    case WM_LIST_SET_APPOINTMENT:
        OnSetAppointment(thread, reinterpret_cast<CListAppointmentSource*>(wParam), reinterpret_cast<CContactCell*>(lParam));
        return true;
    case WM_LIST_UPDATE_CONTACT_INTERVIEW:
        OnUpdateContactInterview(thread, reinterpret_cast<CContactCell*>(wParam), reinterpret_cast<CListContactInterviewRecord*>(lParam));
        return true;
    case WM_LIST_NEXT_SHIFT:
        OnNextShift(thread, static_cast<LONG>(wParam));
        return true;
    case WM_LIST_SET_INTERVIEW_STATE:
        OnSetInterviewState(thread, static_cast<LONG>(wParam), static_cast<LONG>(lParam));
        return true;
    case WM_LIST_ENCRYPT_FIELD:
        OnEncryptField(thread, reinterpret_cast<CString*>(wParam));
        return true;
    case WM_LIST_CALCULATE_DNC_HASHES:
        OnCalculateDNCHashes(thread);
        return true;
    default:
        return false;
    }
}

// The counterpart of Handle for a message that is not going to be handled. A message may go
// through one of the two only: OnUpdateContactInterview, for one, already deletes its blocks. A
// new message with a pointer needs a case here with the same types as in Handle.
bool CListMaintenanceWorker::Free(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    using namespace listmaintenance;
    switch (nMsg) {
    case WM_LIST_MAIL_READ:
        delete reinterpret_cast<CListMailReadRecord*>(wParam);
        return true;
    case WM_LIST_WEB_RESPONSE:
        delete reinterpret_cast<CListWebResponseRecord*>(wParam);
        return true;
    case WM_LIST_SET_APPOINTMENT:
        delete reinterpret_cast<CListAppointmentSource*>(wParam);
        delete reinterpret_cast<CContactCell*>(lParam);
        return true;
    case WM_LIST_UPDATE_CONTACT_INTERVIEW:
        delete reinterpret_cast<CContactCell*>(wParam);
        delete reinterpret_cast<CListContactInterviewRecord*>(lParam);
        return true;
    case WM_LIST_ENCRYPT_FIELD:
        delete reinterpret_cast<CString*>(wParam);
        return true;
    // These carry plain numbers or nothing; true still tells the caller that the message is known.
    case WM_LIST_SET_INTERVIEW_STATE:
    case WM_LIST_CALCULATE_DNC_HASHES:
    case WM_LIST_NEXT_SHIFT:
        return true;
    default:
        return false;
    }
}

void CListMaintenanceWorker::OnUpdateContactInterview(CContactListThread& thread, CContactCell* pHolder,
                                                      listmaintenance::CListContactInterviewRecord* pRecord)
{
    // Ownership is taken before the null test, so that a block arriving without its partner is
    // freed too.
    const std::unique_ptr<CContactCell> pOwnedHolder(pHolder);
    const std::unique_ptr<listmaintenance::CListContactInterviewRecord> pOwned(pRecord);
    if (!pHolder || !pRecord) return;
    // GetContact needs an object to fill, so an empty holder gets one first.
    if (pHolder->IsEmpty()) *pHolder = new CContact();
    CContact& contact = **pHolder;
    // The stored contact is loaded first and the record's values are laid over it. If it cannot be
    // read, nothing is written and no counts are requested.
    if (!thread.m_db.GetContact(pRecord->nContactId, contact)) return;
    contact.SetTaskId(pRecord->nTaskId);
    contact.SetSurveyInterviewId(pRecord->nSurveyInterviewId);
    // A stored interview is complete when its main code is 0; without an interview there is no state.
    contact.SetSurveyInterviewState(pRecord->nSurveyInterviewId > 0 ? (pRecord->nMainInterviewCode == 0 ? 1 : 0) : -1);
    contact.SetTaskInterviewGuid(pRecord->guidTaskInterview);
    // The properties are optional. Quota category, position and quota flag are set after them, so
    // the record's own values stand if the properties touch the same fields.
    if (pRecord->pValues) contact.UpdateFromProperties(*pRecord->pValues);
    contact.SetQuotaCategory(pRecord->quotaCategory);
    contact.SetSurveyPosition(pRecord->nActiveResponse);
    contact.SetQuotaReached(pRecord->bQuotaReached);
    thread.m_db.UpdateContact(contact, true, false);
    // Task ids below 1 mean that no survey is linked, so there are no appointment counts to
    // request.
    if (pRecord->nTaskId >= 1) CContactList::RequestSurveyAppointmentCounts(pRecord->nTaskId, false);
    // The recount re-arms the available-counts timer with its period.
    thread.OnUpdateAvailableCounts(false, false);
}

void CListMaintenanceWorker::OnSetInterviewState(CContactListThread& thread, LONG nContactId, LONG nState)
{
    // Writes the state alone, without loading the contact. LONG and int are both 32 bits wide on
    // Windows, so the cast loses nothing.
    thread.m_db.UpdateContactInterviewState(nContactId, static_cast<int>(nState));
}
