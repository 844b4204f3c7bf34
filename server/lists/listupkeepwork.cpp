// The worker's side of the whole-list operations: the channel switches, the update from the external data
// (in this process or through the contact-list tool), the upkeep after settings changes, and the close of
// the list job that asked for the work (its notification mail and its status).
#include <fstream>
#include <set>

#include "infra/log/applog.h"
#include "model/core/qxsharedapp.h"
#include "model/lists/contactlist.h"
#include "server/base/qelmessages.h"
#include "server/lists/contactlistdb.h"
#include "server/lists/listmaintenance.h"
#include "server/lists/listoperations.h"
#include "server/lists/listthreads.h"
#include "server/lists/lsthelper.h"
#include "server/stats/statappointment.h"
#include "tevcmn/statictools.h"
#include "tevcmn/timetools.h"

namespace {

// The arguments after each id must be passed to FormatMessageId in the order noted beside it.
constexpr UINT IDS_JOB_SUCCEEDED_SUBJECT = 63930;   // kind, list name
constexpr UINT IDS_JOB_FAILED_SUBJECT = 63928;      // kind, list name
constexpr UINT IDS_UPDATE_JOB_BODY = 63933;
constexpr UINT IDS_UPDATE_SCHEDULED = 63939;
constexpr UINT IDS_UPDATE_MANUAL = 63940;
constexpr UINT IDS_ALL_FIELDS = 61259;
constexpr UINT IDS_SUCCEEDED = 61347;  // "Completed"
// The failure's word: 63788 of the message module is another text in this program's string table.
constexpr LPCTSTR kFailed = u"Failed";
constexpr UINT IDS_SWITCH_WEB_TO_TELEPHONY = 64498;
constexpr UINT IDS_SWITCH_TELEPHONY_TO_WEB = 64765;
constexpr UINT IDS_SWITCH_JOB_BODY = 64499;  // list name, list id, count, ids

// The recount of the category sizes and the available counts, queued behind the work that changed them.
void PostRefresh(const CContactList& list)
{
    list.PostCategorySizesUpdate(false);
    list.PostCategorySizesUpdate(true);
    list.PostToListThread(listmessages::WM_LIST_UPDATE_AVAILABLE_COUNTS, 0, 0);
}

// ", %ld" each, the first two characters removed.
CString JoinWithComma(const std::vector<LONG>& arrIds)
{
    CString strText;
    for (LONG nId : arrIds) {
        CString str;
        str.Format(u", %ld", nId);
        strText += str;
    }
    return strText.Mid(2);
}

// The mail goes out only when the job names recipients and services are registered, but the job is
// finished in either case. Without a job instance there is nothing to close.
void FinishJob(const listoperations::SJobRequest& job, const CString& strSubject, const CString& strBody)
{
    if (!job.pJobInstance) return;
    const CString strRecipients = job.pJobInstance->GetNotificationRecipients();
    if (!strRecipients.IsEmpty())
        if (listoperations::IListOperationServices* pServices = listoperations::GetServices()) pServices->SendNotificationMail(strRecipients, strSubject, strBody);
    job.pJobInstance->Finish();
}

// Leaves early without a job instance, so that the text with a possibly long row of ids is not
// built for nothing.
void FinishSwitchJob(const listoperations::SJobRequest& job, UINT nKind, const CString& strListName, LONG nListId, const std::vector<LONG>& arrIds)
{
    if (!job.pJobInstance) return;
    FinishJob(job, FormatMessageId(IDS_JOB_SUCCEEDED_SUBJECT, LoadStringText(nKind), strListName),
              FormatMessageId(IDS_SWITCH_JOB_BODY, strListName, nListId, static_cast<LONG>(arrIds.size()), JoinWithComma(arrIds)));
}

// Lets a job be closed with an empty name when the list can no longer be found.
CString ListName(const std::shared_ptr<const CContactList>& pList)
{
    return pList ? pList->GetName() : CString();
}

// Tries each role number from ROLE_APPOINTMENT_TIME up to and including
// ROLE_APPOINTMENT_IMPORTANCE, so the appointment roles have to stay one unbroken run in
// CContactListField.
bool HasAppointmentRole(const std::vector<CContactListField>& arrFields)
{
    for (const CContactListField& field : arrFields)
        for (SHORT nRole = CContactListField::ROLE_APPOINTMENT_TIME; nRole <= CContactListField::ROLE_APPOINTMENT_IMPORTANCE; ++nRole)
            if (field.HasRole(nRole)) return true;
    return false;
}

}  // namespace

// Runs one queued message and returns false for a message that is not its own. The parameters are
// cast back without any check, so the types used here, in Free and at the place that posts must
// change together.
bool CListOperationWorker::Handle(CContactListThread& thread, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    switch (nMsg) {
    case listmessages::WM_LIST_EXPORT:
        ExportToLst(thread, reinterpret_cast<SExportRequest*>(wParam));
        return true;
    case listmessages::WM_LIST_WEB_TO_TELEPHONY:
        SwitchWebToTelephony(thread, reinterpret_cast<SWebToTelephony*>(wParam), reinterpret_cast<SJobRequest*>(lParam));
        return true;
    case listmessages::WM_LIST_TELEPHONY_TO_WEB:
        SwitchTelephonyToWeb(thread, reinterpret_cast<STelephonyToWeb*>(wParam), reinterpret_cast<SJobRequest*>(lParam));
        return true;
    case listmessages::WM_LIST_UPDATE_DATA:
        // The job is a member of the request, so lParam is not used.
        UpdateWithExternalData(thread, reinterpret_cast<SExternalUpdate*>(wParam));
        return true;
    case listmessages::WM_LIST_UPDATE_SHIFTS:
        CallbackSettingsChanged(thread, wParam != 0, lParam != 0);
        return true;
    case listmessages::WM_LIST_REBUILD_FROM_CALLS:
        RebuildFromCalls(thread);
        return true;
    case listmessages::WM_LIST_UPDATE_TIME_ZONES:
        thread.m_db.UpdateTimeZoneForUnusedContacts();
        return true;
    case listmessages::WM_LIST_UPDATE_APPOINTMENT_SETTINGS:
        AppointmentSettingsChanged(thread, wParam != 0);
        return true;
    case listmessages::WM_LIST_UPDATE_LIST_ORDER:
        RecomputeOrderPriority(thread);
        return true;
    case listmessages::WM_LIST_OFFSET_CALLBACKS:
        thread.m_db.OffsetCallbacks(static_cast<LONG>(wParam));
        return true;
    case listmessages::WM_LIST_REQUEST_APPOINTMENT_COUNTS:
        // The message does no database work: its arrival shows that the worker has got this far in
        // its queue. CountDown may free the block, so nothing may read it afterwards.
        CountDown(reinterpret_cast<listoperations::SAppointmentCountdown*>(lParam), 1);
        return true;
    case listmessages::WM_LIST_MAIL_SENT:
        RecordMailResult(thread, reinterpret_cast<SMailResult*>(wParam));
        return true;
    case listmessages::WM_LIST_MAIL_BOUNCED: {
        // The owner is local to the case, so the block is freed on return, once the bounce has
        // been stored.
        const std::unique_ptr<listoperations::SMailBounce> pBounce(reinterpret_cast<listoperations::SMailBounce*>(wParam));
        thread.m_db.SetEmailBounced(pBounce->nContactId, pBounce->nMailType, pBounce->bHard);
        return true;
    }
    case listmessages::WM_LIST_RESET_DYNAMIC_FILTER_FAILURES:
        thread.m_db.ResetNumbersWhichFailedDynamicFilter(static_cast<int>(wParam), static_cast<int>(lParam));
        return true;
    case listmessages::WM_LIST_WEB_PRIORITY_INDEX:
        SetWebPriorityIndex(thread, wParam != 0);
        return true;
    case listmessages::WM_LIST_COUNT_CONTACTS_MAILED:
        CountContactsMailed(thread, reinterpret_cast<SCountMailedRequest*>(wParam));
        return true;
    case listmessages::WM_LIST_ADD_UNSUBSCRIBE_CONTACT:
        AddUnsubscribedContact(thread, reinterpret_cast<SUnsubscribedContact*>(wParam));
        return true;
    default:
        return false;
    }
}

// Settles a message that will not be handled. Each message of Handle whose parameter is a block
// needs a case here, or the block leaks; those that carry only flags or numbers fall through to
// false.
bool CListOperationWorker::Free(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    switch (nMsg) {
    case listmessages::WM_LIST_EXPORT: {
        // The waiting caller is let go; the export did not happen.
        auto* pRequest = reinterpret_cast<SExportRequest*>(wParam);
        // The event is set before the request is deleted, because its handle is read from the
        // request.
        if (pRequest && pRequest->hEvent) SetEvent(pRequest->hEvent);
        delete pRequest;
        return true;
    }
    // Deleting a null block does nothing, so a message without a job needs no test.
    case listmessages::WM_LIST_WEB_TO_TELEPHONY:
        delete reinterpret_cast<SWebToTelephony*>(wParam);
        delete reinterpret_cast<SJobRequest*>(lParam);
        return true;
    case listmessages::WM_LIST_TELEPHONY_TO_WEB:
        delete reinterpret_cast<STelephonyToWeb*>(wParam);
        delete reinterpret_cast<SJobRequest*>(lParam);
        return true;
    case listmessages::WM_LIST_UPDATE_DATA: delete reinterpret_cast<SExternalUpdate*>(wParam); return true;
    // The list that will not reach it is done all the same.
    case listmessages::WM_LIST_REQUEST_APPOINTMENT_COUNTS: CountDown(reinterpret_cast<listoperations::SAppointmentCountdown*>(lParam), 1); return true;
    case listmessages::WM_LIST_MAIL_SENT: delete reinterpret_cast<SMailResult*>(wParam); return true;
    case listmessages::WM_LIST_MAIL_BOUNCED: delete reinterpret_cast<listoperations::SMailBounce*>(wParam); return true;
    case listmessages::WM_LIST_ADD_UNSUBSCRIBE_CONTACT: delete reinterpret_cast<SUnsubscribedContact*>(wParam); return true;
    case listmessages::WM_LIST_COUNT_CONTACTS_MAILED:
        // This request is given back with Release, not deleted like the others.
        if (auto* pRequest = reinterpret_cast<SCountMailedRequest*>(wParam)) pRequest->Release();
        return true;
    default:
        return false;
    }
}

// ---- Channel switching -------------------------------------------------------------------------------------

void CListOperationWorker::SwitchWebToTelephony(CContactListThread& thread, SWebToTelephony* pRequest, SJobRequest* pJob)
{
    // The unique_ptrs free both blocks at the end, while the raw pointers stay in use below.
    const std::unique_ptr<SWebToTelephony> pOwned(pRequest);
    const std::unique_ptr<SJobRequest> pOwnedJob(pJob);
    const LONG nListId = thread.m_nListId.load();
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(nListId);
    // The cut-off is in UTC, counted back from the moment the worker runs, not from the request:
    // 90 minutes handled at 12:00 give 10:30.
    const COleDateTime odtCutOff = CTimeTools::GetCurrentTimeUTC() - COleDateTimeSpan(0, 0, static_cast<int>(pRequest->nMinutes), 0);
    // A contact may turn up in both queries; the set keeps it once and leaves the ids in ascending
    // order.
    std::set<LONG> setIds;
    std::vector<LONG> arrFound;
    if (pRequest->bAbandoned && thread.m_db.GetAbandonedWebContacts(odtCutOff, arrFound)) setIds.insert(arrFound.begin(), arrFound.end());
    // Emptied so that ids of the first query cannot slip into the set again through the second.
    arrFound.clear();
    if (pRequest->bOnlyMailed && thread.m_db.GetMailedContactsNoReply(odtCutOff, arrFound)) setIds.insert(arrFound.begin(), arrFound.end());
    const std::vector<LONG> arrIds(setIds.begin(), setIds.end());
    if (!arrIds.empty()) {
        // The contacts are changed in the database before the refresh is posted, so the recount
        // sees the new state. The two numbers are the reverse of those in SwitchTelephonyToWeb.
        thread.m_db.UpdateContactsChangeMode(arrIds, 2, 1);
        thread.m_db.UpdateListFromCalls(&arrIds);
        // If the list can no longer be found, the database changes stand, but the recount and the
        // call to the web side are left out.
        if (pList) {
            PostRefresh(*pList);
            if (listoperations::IListOperationServices* pServices = listoperations::GetServices()) pServices->BlockOnWeb(pList->GetEffectiveTaskId(), arrIds, true);
        }
    }
    // The job is closed even when no contact was found; the mail then gives a count of 0.
    if (pJob) FinishSwitchJob(*pJob, IDS_SWITCH_WEB_TO_TELEPHONY, ListName(pList), nListId, arrIds);
}

void CListOperationWorker::SwitchTelephonyToWeb(CContactListThread& thread, STelephonyToWeb* pRequest, SJobRequest* pJob)
{
    const std::unique_ptr<STelephonyToWeb> pOwned(pRequest);
    const std::unique_ptr<SJobRequest> pOwnedJob(pJob);
    const LONG nListId = thread.m_nListId.load();
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(nListId);
    // A last result is the result in the low and the sub-result in the high 16 bits.
    std::set<LONG> setResults;
    // A result of 5 with sub-result 2 becomes 5 + 2 * 65536 = 131077. The casts to USHORT keep a
    // negative value within its own 16 bits: a result of -1 gives 65535 and leaves the
    // sub-result's half alone.
    for (const auto& [nResult, nSubResult] : pRequest->pairs)
        setResults.insert(static_cast<LONG>(static_cast<ULONG>(static_cast<USHORT>(nResult)) | (static_cast<ULONG>(static_cast<USHORT>(nSubResult)) << 16)));
    // Chosen results also ask for called contacts. When all called contacts are wanted without
    // pairs, the set of results is empty while bCalled is true.
    const bool bCalled = pRequest->bAllCalled || !pRequest->pairs.empty();
    std::vector<LONG> arrIds;
    // A failed query may have filled part of the array; clearing it means that no contact is
    // switched on an incomplete answer.
    if (!thread.m_db.GetAvailableTelephonyContacts(pRequest->bNotCalled, bCalled, setResults, arrIds)) arrIds.clear();
    if (!arrIds.empty()) {
        thread.m_db.UpdateContactsChangeMode(arrIds, 1, 2);
        if (pList) {
            PostRefresh(*pList);
            if (listoperations::IListOperationServices* pServices = listoperations::GetServices()) {
                // BlockOnWeb gets false here and true in the other direction, and it is called
                // before the interviews are offered.
                pServices->BlockOnWeb(pList->GetEffectiveTaskId(), arrIds, false);
                pServices->OfferInterviewsForWeb(pList->GetEffectiveTaskId(), nListId, arrIds);
            }
        }
    }
    if (pJob) FinishSwitchJob(*pJob, IDS_SWITCH_TELEPHONY_TO_WEB, ListName(pList), nListId, arrIds);
}

// ---- Update with external data -----------------------------------------------------------------------------

void CListOperationWorker::UpdateWithExternalData(CContactListThread& thread, SExternalUpdate* pRequest)
{
    // Keeps the request alive to the end of the method, where the job's mail still reads its
    // fields.
    const std::unique_ptr<SExternalUpdate> pOwned(pRequest);
    const LONG nListId = thread.m_nListId.load();
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(nListId);
    CString strError;
    int nAdded = 0;
    bool bSuccess = false;
    if (pList) {
        // The mark is taken back after the upkeep further down, so a return added in between would
        // leave the list marked as being updated.
        pList->SetDataBeingUpdated(true);
        lsthelper::SUpdateDescription description;
        if (pRequest->pContactIds) description.arrContactIds = *pRequest->pContactIds;
        description.nContactsToAdd = pRequest->nContactsToAdd;
        // Tells "no fields were named" apart from a list of fields, which arrFields alone could
        // not show if it were empty.
        description.bFieldsGiven = pRequest->pFields != nullptr;
        if (pRequest->pFields) description.arrFields = *pRequest->pFields;
        // A do-not-contact list is cleared before it is filled. If that fails, neither way of
        // updating runs and strError holds the reason; other lists skip the clearing.
        bSuccess = !pList->IsDoNotContactList() || thread.m_db.UpdateData_Clear(&strError);
        if (bSuccess && pList->IsExternalDataFile() && lsthelper::UseHelperProcess()) {
            CQxSharedApp* pApp = GetSharedApp();
            const CString strFile = pApp ? pApp->GetTempFileName(u"UPD") : CString();
            std::ofstream out(strFile.ToUtf8(), std::ios::binary | std::ios::trunc);
            out << lsthelper::WriteUpdateDescription(description).ToUtf8();
            // Closed before the helper process starts, so that the whole description is on disk,
            // and before the stream is tested, so that a failed final write shows too.
            out.close();
            CString strResult;
            // The order of the tests matters: the helper starts only with a file name and a
            // complete file. Its strResult has two meanings, the number of added contacts on
            // success and the error text on failure.
            bSuccess = !strFile.IsEmpty() && out && lsthelper::RunLstHelperProcess(u"update_data", nListId, strFile, strResult);
            if (bSuccess)
                nAdded = CStaticTools::ToInt(strResult);
            else
                strError = strResult;
            // The description file is removed after success and failure alike.
            if (pApp && !strFile.IsEmpty()) pApp->DeleteTempFile(strFile);
        } else if (bSuccess) {
            bSuccess = lsthelper::RunDataUpdate(thread.m_db, description, &nAdded, &strError);
        }
        // Appointment data is imported only after a successful update that named a field with an
        // appointment role or added contacts.
        if (bSuccess && ((pRequest->pFields && HasAppointmentRole(*pRequest->pFields)) || nAdded > 0)) {
            std::vector<std::shared_ptr<CStatAppointment>> arrRecords;
            if (thread.m_db.ImportAppointmentData(description.arrContactIds, arrRecords))
                listmaintenance::SaveImportedAppointmentStatistics(std::move(arrRecords));
        }
        // This upkeep also follows a failed update. The categories are recalculated last, after
        // the order, the time zones and the call data they follow have been brought up to date.
        if (!pList->IsDoNotContactList()) {
            thread.m_db.UpdateListOrderPriority();
            thread.m_db.UpdateTimeZoneForUnusedContacts();
            thread.m_db.UpdateListFromCalls();
            pList->RecalculateCategories(false);
            pList->RecalculateCategories(true);
            // The index rebuild is left out when no contact was added.
            if (nAdded > 0) thread.m_db.RebuildIndexesForNewContacts();
        } else {
            pList->PostToListThread(listmessages::WM_LIST_UPDATE_AVAILABLE_COUNTS, 0, 0);
        }
        pList->SetDataBeingUpdated(false);
    }
    const SJobRequest& job = pRequest->job;
    // Reached even when the list was not found: bSuccess is then still false, so the job is closed
    // with the failure subject.
    if (!job.pJobInstance) return;
    const CString strName = ListName(pList);
    const CString strKind = LoadStringText(job.pJobInstance->HasSchedule() ? IDS_UPDATE_SCHEDULED : IDS_UPDATE_MANUAL);
    CString strFields;
    if (pRequest->pFields) {
        // Built like JoinWithComma: each name brings its separator, and the first two characters
        // are cut off afterwards.
        for (const CContactListField& field : *pRequest->pFields) strFields += u", " + field.GetName();
        strFields = strFields.Mid(2);
    } else {
        strFields = LoadStringText(IDS_ALL_FIELDS);
    }
    // The finish time is taken here in UTC, after the update and the upkeep.
    CString strBody = FormatMessageId(IDS_UPDATE_JOB_BODY, strName, nListId, pRequest->nContactsToAdd, static_cast<LONG>(nAdded), strFields,
                                      job.odtRequest.Format(u"%Y-%m-%d %H:%M:%S"),
                                      CTimeTools::GetCurrentTimeUTC().Format(u"%Y-%m-%d %H:%M:%S"),
                                      bSuccess ? LoadStringText(IDS_SUCCEEDED) : CString(kFailed));
    // The reason is appended in brackets and only on failure, so the text of a success carries
    // none.
    if (!bSuccess) {
        CString strReason;
        strReason.Format(u"(%s)", strError.GetString());
        strBody += strReason;
    }
    FinishJob(job, FormatMessageId(bSuccess ? IDS_JOB_SUCCEEDED_SUBJECT : IDS_JOB_FAILED_SUBJECT, strKind, strName), strBody);
}

// ---- Upkeep after settings changes -------------------------------------------------------------------------

void CListOperationWorker::CallbackSettingsChanged(CContactListThread& thread, bool bOptionsChanged, bool bScriptChanged)
{
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(thread.m_nListId.load());
    if (!pList) return;
    // The shifts per time zone are found anew below.
    if (thread.m_pNextShifts) thread.m_pNextShifts->Clear();
    if (bOptionsChanged) thread.m_db.UpdateShiftForCalls();
    if (bScriptChanged) pList->CheckCallbackScript();
    // Returns at once for a do-not-contact list, while the step after it still runs.
    RebuildFromCalls(thread);
    CListMaintenanceWorker::UpdateTimeAvailableForNextCall(thread);
}

void CListOperationWorker::RebuildFromCalls(CContactListThread& thread)
{
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(thread.m_nListId.load());
    // A do-not-contact list has no calls.
    if (!pList || pList->IsDoNotContactList()) return;
    // The loading mark covers the rebuild itself; the recounts of PostRefresh are only queued
    // inside it. Every path past this line has to reach the call that takes the mark back.
    pList->SetLoading(true);
    thread.m_db.VerifyTriggers();
    thread.m_db.UpdateListFromCalls();
    PostRefresh(*pList);
    pList->SetLoading(false);
}

void CListOperationWorker::AppointmentSettingsChanged(CContactListThread& thread, bool bRebuild)
{
    // The statements carry the appointment settings' values.
    thread.m_db.ClearStatements();
    thread.m_db.Initialize(true, false);
    thread.m_db.OnUpdateAppointmentSettings();
    // Recomputing the list from its calls is done only on request; the available counts are
    // refreshed either way if the list is found.
    if (bRebuild) thread.m_db.UpdateListFromCalls();
    if (const std::shared_ptr<const CContactList> pList = CContactList::GetObject(thread.m_nListId.load()))
        pList->PostToListThread(listmessages::WM_LIST_UPDATE_AVAILABLE_COUNTS, 0, 0);
}

void CListOperationWorker::RecomputeOrderPriority(CContactListThread& thread)
{
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(thread.m_nListId.load());
    // The list object is needed only for the loading mark; the order is recomputed in the database
    // without it too.
    if (pList) pList->SetLoading(true);
    thread.m_db.UpdateListOrderPriority();
    if (pList) pList->SetLoading(false);
}
