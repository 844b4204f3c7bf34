// The list's side of its mailings: a mailing started (once its survey is ready) and stopped through the
// mail sender, the outcome of every mail and every bounce recorded by the list's worker, the mail sender's
// questions, the unsubscribe settings in force, the unsubscribed contact added to the unsubscribe list, and
// the mailing log file of a list.
#include <cmath>

#include "db/dbconnection.h"
#include "infra/log/applog.h"
#include "infra/util/utilities.h"
#include "model/lists/contactlist.h"
#include "model/lists/mailingoptions.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "model/tasks/task.h"
#include "server/lists/contactlistdb.h"
#include "server/lists/listoperations.h"
#include "server/lists/listthreads.h"
#include "tevcmn/timetools.h"

namespace {

// Limit in seconds that GetCountContactsMailed passes along when it waits for the worker's count.
constexpr int kCountMailedTimeoutSeconds = 180;

// Hands a heap block to the list's worker through wParam. The message carries no type, so T must
// be the type that the handler of nMsg takes back. After the call the block no longer belongs to
// the caller, whether the post worked or not, and must not be read again.
template <class T>
BOOL PostBlock(const CContactList& list, UINT nMsg, T* pBlock)
{
    if (list.PostToListThread(nMsg, reinterpret_cast<WPARAM>(pBlock), 0)) return TRUE;
    // After a failed post the block is deleted here only if the list has no state or no threads.
    // Where threads exist, a dropped message is freed on the thread's side, and a delete here as
    // well would free the block twice.
    if (const auto pState = list.GetListState(); !pState || !pState->HasThreads()) delete pBlock;
    return FALSE;
}

}  // namespace

// ---- Starting and stopping ---------------------------------------------------------------------------------

void CContactList::StartListMailing(int nSourceId, LONG nListId, const CContactListMailingParameters& request,
                                    const JobInstancePtr& pJobInstance, const COleDateTime& odtTime)
{
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(nListId);
    if (!pList) return;
    bool bValid = false;
    LONG nState = CContactListSharedState::MAILING_NONE;
    switch (request.m_nType) {
    case CContactListMailingParameters::MAILTYPE_INVITATION:
        // An invitation accepts mail number 0, while a reminder starts at 1.
        bValid = request.m_nMailNumber >= 0;
        nState = CContactListSharedState::MAILING_INVITATION;
        break;
    case CContactListMailingParameters::MAILTYPE_REMINDER:
        // With a mail count of 2, reminders 1 and 2 pass while 0 and 3 are refused. The span since
        // the last reminder must also be valid and round to at least one second: 0.4 seconds
        // rounds to 0 and is refused, 0.6 rounds to 1 and passes.
        bValid = request.m_nMailNumber >= 1 && request.m_nMailNumber <= pList->GetMailCount() &&
                 request.m_odtsTimeSinceLastReminder.GetStatus() == COleDateTimeSpan::valid &&
                 std::llround(request.m_odtsTimeSinceLastReminder.GetTotalSeconds()) > 0;
        nState = CContactListSharedState::MAILING_REMINDER;
        break;
    default:
        ASSERT(false);
        break;
    }
    // An unknown mail type or a number out of range ends here, before the list's mailing state has
    // been touched.
    if (!bValid) return;
    // State and queued mark are set before the survey is known to be loaded, so the list already
    // shows the mailing while its survey is still being made ready.
    pList->SetMailingState(nState, request.m_nMailNumber);
    pList->SetMailingQueued(true);
    const std::shared_ptr<const CTask> pTask = CTasks::GetObject(pList->GetTaskId());
    if (!pTask || !pTask->IsSurveyTask()) return;
    listoperations::IListOperationServices* pServices = listoperations::GetServices();
    if (!pServices) return;
    if (pServices->IsSurveyLoaded(pTask->GetId())) {
        pServices->StartMailing(nSourceId, nListId, request, pJobInstance, odtTime);
        return;
    }
    // The callback can run after this function has returned, so it captures the request, the job
    // instance and the time by value; references to the parameters would dangle by then.
    pServices->RequestSurveyReady(pTask->GetId(), [nSourceId, nListId, request, pJobInstance, odtTime] {
        // The services are fetched again when the callback runs, because the pointer obtained
        // above may no longer hold at that time. Without services the start is dropped.
        if (listoperations::IListOperationServices* p = listoperations::GetServices()) p->StartMailing(nSourceId, nListId, request, pJobInstance, odtTime);
    });
}

void CContactList::StopListMailing(int nSourceId, LONG nListId)
{
    if (listoperations::IListOperationServices* pServices = listoperations::GetServices()) pServices->StopMailing(nSourceId, nListId);
}

// ---- Records of the mail channel ---------------------------------------------------------------------------

BOOL CContactList::RecordMailResult(const CContactBase& contact, LONG nMailType, LONG nResult) const
{
    CAppLog* pLog = GetAppLog();
    if (pLog && pLog->GetDebugLevel() > 3) {
        // Zero means the mail was sent; any other value is logged as a failure. The worker
        // receives nResult unchanged in both cases.
        if (nResult != 0)
            pLog->LogDebug(4, u"Send email to contact %ld on list %ld failed - result: %ld, email type: %ld, email address: %s",
                           contact.GetId(), GetId(), nResult, nMailType, contact.GetEmailAddress().GetString());
        else
            pLog->LogDebug(4, u"Send email to contact %ld on list %ld succeeded - email type: %ld, email address: %s", contact.GetId(),
                           GetId(), nMailType, contact.GetEmailAddress().GetString());
    }
    auto* pResult = new listoperations::SMailResult();
    // The worker reads the block after this call has returned, so it gets a contact of its own
    // instead of a reference to the caller's. Only the CContactBase part is copied; what CContact
    // adds keeps the values of a new object.
    pResult->pContact = CSmartPtr<CContact>(new CContact());
    static_cast<CContactBase&>(*pResult->pContact) = contact;
    pResult->nMailType = nMailType;
    // The time is taken here and not on the worker, so a wait in the message queue does not shift
    // the recorded moment.
    pResult->odtTime = CTimeTools::GetCurrentTimeUTC();
    pResult->nResult = nResult;
    const BOOL bPosted = PostBlock(*this, listmessages::WM_LIST_MAIL_SENT, pResult);
    ASSERT(bPosted);
    return bPosted;
}

// TRUE says that the bounce was queued for the worker, not that it has been written.
BOOL CContactList::MarkMailBounced(LONG nContactId, LONG nMailType, bool bHardBounce) const
{
    return PostBlock(*this, listmessages::WM_LIST_MAIL_BOUNCED, new listoperations::SMailBounce{nContactId, nMailType, bHardBounce});
}

// Both values travel in the message itself, so there is no block to free when the post fails.
BOOL CContactList::ResetDynamicFilterFailures(LONG nState, LONG nMailType) const
{
    return PostToListThread(listmessages::WM_LIST_RESET_DYNAMIC_FILTER_FAILURES, static_cast<WPARAM>(nState), nMailType);
}

BOOL CContactList::SetWebPriorityIndex(bool bOn) const
{
    return PostToListThread(listmessages::WM_LIST_WEB_PRIORITY_INDEX, bOn ? 1 : 0, 0);
}

// Blocks the caller until the worker has counted, and returns -1 when no answer came, which keeps
// a failure apart from a true count of 0. The request is shared: one share belongs to this call
// and one to the worker, and the last release frees it.
int CContactList::GetCountContactsMailed(LONG nMailType) const
{
    auto* pRequest = new listoperations::SCountMailedRequest();
    pRequest->nMailType = nMailType;
    const DWORD dwResult = SendToListThread(listmessages::WM_LIST_COUNT_CONTACTS_MAILED, reinterpret_cast<WPARAM>(pRequest), 0,
                                            kCountMailedTimeoutSeconds);
    // Read before the releases below, since the block may be gone after them. The count is atomic
    // because a worker that answers late can still store into it after this call stopped waiting.
    const int nCount = dwResult == 0 ? pRequest->nCount.load() : -1;
    // Without threads nobody took the thread's share; a thread frees it also for a message it dropped.
    const auto pState = GetListState();
    if (!pState || !pState->HasThreads()) pRequest->Release();
    pRequest->Release();
    return nCount;
}

// Called on the unsubscribe list that is to receive the contact; nSourceListId names the list the
// contact is copied from. The connection id, socket name and reference play no part in the copy:
// the worker hands them back with its answer, so the reply reaches the right web connection.
BOOL CContactList::AddUnsubscribedContact(LONG nSourceListId, LONG nContactId, LONG nWebConnectionId, const CString& strSocketName,
                                          LONG nReference) const
{
    auto* pRequest = new listoperations::SUnsubscribedContact();
    pRequest->nWebConnectionId = nWebConnectionId;
    pRequest->strSocketName = strSocketName;
    pRequest->nReference = nReference;
    pRequest->nSourceListId = nSourceListId;
    pRequest->nContactId = nContactId;
    return PostBlock(*this, listmessages::WM_LIST_ADD_UNSUBSCRIBE_CONTACT, pRequest);
}

// ---- Unsubscribe settings and the mailing log --------------------------------------------------------------

LONG CContactList::GetUnsubscribeListId() const
{
    // The list's own options apply as a pair as soon as either the list id or the template is set.
    // With an own template and an own id of 0 the result is 0, not the id from the current general
    // options.
    const CMailingOptions& own = GetMailingOptions();
    if (own.GetUnsubscribeListId() > 0 || !own.GetUnsubscribeTemplate().IsEmpty()) return own.GetUnsubscribeListId();
    return CMailingOptions::GetCurrentOptions().GetUnsubscribeListId();
}

void CContactList::GetUnsubscribeTemplate(CString& strTemplate) const
{
    const CMailingOptions& own = GetMailingOptions();
    // This must remain the same test as in GetUnsubscribeListId, or a list could combine its own
    // id with the general template. An own id of 7 with an empty own template therefore yields an
    // empty template.
    if (own.GetUnsubscribeListId() > 0 || !own.GetUnsubscribeTemplate().IsEmpty()) {
        strTemplate = own.GetUnsubscribeTemplate();
        return;
    }
    strTemplate = CMailingOptions::GetCurrentOptions().GetUnsubscribeTemplate();
}

void CContactList::GetMailingLogPath(const CContactListBase& list, CString& strPath)
{
    // Cleared first, so an empty path tells the caller that there is no usable log folder.
    strPath.Empty();
    CString strFolder = CSettings::GetPath(GS_LISTS_ROOT_PATH_FOR_LIST_MAILING_LOG_FILES, false, true, false);
    // The cut comes before the trailing backslash is added, so that a shortened folder name still
    // gets its separator.
    if (strFolder.GetLength() > CUtilities::MAX_PATH_CHARS) strFolder = strFolder.Left(CUtilities::MAX_PATH_CHARS);
    strFolder = CSettings::AddTrailingBackslash(strFolder);
    // An empty folder counts as a failure without touching the disk. A missing folder is created
    // on demand, and only a failed creation leads to the error.
    if (strFolder.IsEmpty() || (!CUtilities::DirectoryExists(strFolder) && !CUtilities::CreateDirectoryPath(strFolder))) {
        if (CAppLog* pLog = GetAppLog())
            pLog->LogError(u"Mailing log directory (%s) does not exist and could not be created", strFolder.GetString());
        return;
    }
    // The list id makes the name distinct within the folder: list 42 writes to List42.log.
    strPath.Format(u"%sList%ld.log", strFolder.GetString(), list.GetId());
}

// ---- The worker's side -------------------------------------------------------------------------------------

void CListOperationWorker::RecordMailResult(CContactListThread& thread, SMailResult* pResult)
{
    // Takes ownership before anything else, so the block is freed even if the database update
    // throws.
    const std::unique_ptr<SMailResult> pOwned(pResult);
    // The outcome is written before the web reservation is released, so a contact that becomes
    // free again already carries its mail result. The release follows failed mails too, and is
    // skipped if the list object no longer exists.
    thread.m_db.UpdateContactEmailInfo(*pResult->pContact, pResult->nMailType, pResult->odtTime, pResult->nResult);
    if (const std::shared_ptr<const CContactList> pList = CContactList::GetObject(thread.m_nListId.load()))
        pList->ReleaseWebReservation(pResult->pContact->GetId());
}

void CListOperationWorker::CountContactsMailed(CContactListThread& thread, SCountMailedRequest* pRequest)
{
    // The count must be stored before the release: if the caller has already given up, this
    // release is the last one and frees the block.
    pRequest->nCount.store(thread.m_db.GetCountContactsMailed(pRequest->nMailType));
    pRequest->Release();
}

void CListOperationWorker::SetWebPriorityIndex(CContactListThread& thread, bool bOn)
{
    const CString strCaller(u"CContactListThread::SetWebPriorityIndex");
    try {
        if (bOn) {
            thread.m_db.VerifyCreateWebPriorityIndex();
            return;
        }
        const std::shared_ptr<ado::Connection> pConnection = thread.m_db.GetConnection(strCaller);
        if (!pConnection) return;
        CDbConnection& db = pConnection->GetDbConnection();
        // The index name is derived from the list's table name, so the drop must build it through
        // the same helper to hit this list's index.
        const CString strIndex = CContactListDB::GetIndexName(thread.m_db.GetListTableName(), CString(u"IX_TevWebWorkingPriority"));
        // IF EXISTS lets the index be switched off repeatedly, or without ever having been
        // created, without raising an error.
        db.Execute(u"DROP INDEX IF EXISTS " + db.GetDialect().QuoteIdentifier(strIndex));
    } catch (...) {
        // The exception ends here and is reported, so a failed index change does not break off the
        // worker's message handling.
        thread.m_db.ReportCaughtError(strCaller);
    }
}

void CListOperationWorker::AddUnsubscribedContact(CContactListThread& thread, SUnsubscribedContact* pRequest)
{
    const std::unique_ptr<SUnsubscribedContact> pOwned(pRequest);
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(thread.m_nListId.load());
    const std::shared_ptr<const CContactList> pSource = CContactList::GetObject(pRequest->nSourceListId);
    // Stays false unless the insert succeeds, so a missing list, an unreadable contact and an
    // address already present all give the same negative answer.
    bool bAdded = false;
    if (pList && pSource) {
        // The worker's own database object serves the receiving list, so the source contact is
        // read through a separate one.
        CContactListDB sourceDb(pRequest->nSourceListId);
        CContact original;
        if (sourceDb.GetContact(pRequest->nContactId, original)) {
            const CString strAddress = original.GetEmailAddress();
            CAppLog* pLog = GetAppLog();
            // The e-mail address decides what counts as a duplicate; a second request for the same
            // address inserts nothing.
            if (thread.m_db.ContainsContactWithEmailAddress(strAddress)) {
                if (pLog)
                    pLog->LogDebug(1,
                                   u"Skipped adding unsubscribe contact from list %s (ID %ld) into list %s (ID %ld) - contact with email %s "
                                   u"already exists in list",
                                   pSource->GetName(), pSource->GetId(), pList->GetName(), pList->GetId(), strAddress.GetString());
            } else {
                CContact contact;
                contact.SetListId(pList->GetId());
                // Fields are paired by name and roles, not by position, because the two lists may
                // order them differently. If field 0 here matches field 3 of the source, value 3
                // is copied into 0. The first match wins, and a field without a partner keeps the
                // new contact's initial value.
                for (INT_PTR i = 0; i < pList->GetFieldCount(true); ++i) {
                    const CContactListField& field = pList->GetField(i);
                    for (INT_PTR j = 0; j < pSource->GetFieldCount(true); ++j) {
                        const CContactListField& from = pSource->GetField(j);
                        if (from.GetName() == field.GetName() && from.GetRolesText() == field.GetRolesText()) {
                            contact.SetFieldValue(i, original.GetFieldValue(j));
                            break;
                        }
                    }
                }
                bAdded = thread.m_db.InsertContact(contact);
                if (bAdded) {
                    // The recount is queued as a separate message behind this one, and only after
                    // a real insert.
                    pList->PostToListThread(listmessages::WM_LIST_UPDATE_AVAILABLE_COUNTS, 0, 0);
                } else if (pLog) {
                    pLog->LogError(u"Failed to add unsubscribe contact from list %s (ID %ld) into list %s (ID %ld), original contact ID: %ld, "
                                   u"email address: %s",
                                   pSource->GetName(), pSource->GetId(), pList->GetName(), pList->GetId(), pRequest->nContactId,
                                   strAddress.GetString());
                }
            }
        }
    }
    // Stands outside the checks above, so the waiting web connection is answered also when nothing
    // was added.
    if (listoperations::IListOperationServices* pServices = listoperations::GetServices())
        pServices->AnswerUnsubscribe(pRequest->nWebConnectionId, pRequest->strSocketName, pRequest->nReference, bAdded);
}

// Waits up to 60 seconds for the list's request thread and returns -1 if no answer came. The type
// is read before the caller's share is released.
int CContactList::GetLastMailType(LONG nContactId) const
{
    auto* pRequest = new LastMailTypeRequest();
    pRequest->nContactId = nContactId;
    const bool bAnswered = listthreads::SendSharedBlock(*this, listmessages::WM_LISTREQUEST_GET_LAST_MAIL_TYPE, pRequest, 60);
    const int nType = bAnswered ? pRequest->nMailType.load() : -1;
    pRequest->Release();
    return nType;
}

BOOL CContactList::RequestUnsubscribePage(LONG nContactId, LONG nWebConnectionId, const CString& strSocketName, LONG nReference) const
{
    // The block carries what the reply needs, with the socket name as a heap copy because the
    // caller's string may be gone when the request thread reads it. The contact id travels
    // separately in wParam.
    auto* pRequest = new UnsubscribePageRequest();
    pRequest->nWebConnectionId = nWebConnectionId;
    pRequest->pSocketName = new CString(strSocketName);
    pRequest->nReference = nReference;
    if (PostToRequestThread(listmessages::WM_LISTREQUEST_GET_UNSUBSCRIBE_PAGE, static_cast<WPARAM>(nContactId), reinterpret_cast<LPARAM>(pRequest)))
        return TRUE;
    // Freed here only when nobody else will do it; a list that keeps posted blocks still owns this
    // one after a failed post.
    if (!listoperations::KeepsPostedBlocks(*this)) delete pRequest;
    return FALSE;
}
