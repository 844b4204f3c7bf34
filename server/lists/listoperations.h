// The whole-list operations of a running list that its worker carries out: exports to a list file, the
// data update from the external source, the switches between the telephony and the web channel, the
// upkeep after a change of the list's settings, and the mail channel's records. The callers record the
// action and post one message with heap copies of what the worker needs; the worker frees them.
//
// What these operations need of subsystems that come later (the survey's run-time, the web-interviewing
// link, the mail sender, the job instances) reaches them through IListOperationServices, which those
// subsystems install; without it a survey counts as not loaded, no web connection holds it and no mail is
// sent.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "model/contacts/contact.h"
#include "model/lists/contactlistfield.h"
#include "model/lists/contactlistmailingparameters.h"
#include "model/lists/listmessages.h"
#include "platform/oledatetime.h"
#include "platform/synch.h"

class CContactList;
class CContactListThread;
class _tagXMLNode;

namespace listoperations {

// Request thread: the appointment settings changed.
constexpr UINT WM_LISTREQUEST_REINITIALIZE = 2039;
// Global list thread: a survey's appointment counts and category sizes.
constexpr UINT WM_LISTGLOBAL_SURVEY_APPOINTMENT_COUNTS = 1036;
constexpr UINT WM_LISTGLOBAL_SURVEY_CATEGORY_SIZES = 1037;
// Main thread: an export finished.
constexpr UINT WM_MAIN_EXPORT_FINISHED = 1131;

// Supervisor-action codes and the list's object type.
constexpr SHORT kObjectTypeList = 10;
constexpr LONG kActionChannelSwitch = 304;
constexpr LONG kActionExport = 305;
constexpr LONG kActionUpdateWithExternalData = 306;

// A list job's instance, as far as the worker closes it.
class IListJobInstance {
public:
    virtual ~IListJobInstance() = default;
    // The job link's notification recipients; empty: nobody is told.
    virtual CString GetNotificationRecipients() const = 0;
    virtual bool HasSchedule() const = 0;
    // Status 4 and the instance's statistics updated.
    virtual void Finish() = 0;
};
using JobInstancePtr = std::shared_ptr<IListJobInstance>;

class IListOperationServices {
public:
    virtual ~IListOperationServices() = default;
    virtual bool IsSurveyLoaded(LONG nTaskId) = 0;
    virtual bool IsWebSurvey(LONG nTaskId) = 0;
    // Asks the survey to get ready; fnReady runs on the main thread once it is.
    virtual void RequestSurveyReady(LONG nTaskId, std::function<void()> fnReady) = 0;
    // "BLKINT" to every web connection that publishes the survey: blocked (true) or unblocked.
    virtual void BlockOnWeb(LONG nTaskId, const std::vector<LONG>& arrContactIds, bool bBlock) = 0;
    // The interviews the contacts have in the survey, offered to the web connections that hold it.
    virtual void OfferInterviewsForWeb(LONG nTaskId, LONG nListId, const std::vector<LONG>& arrContactIds) = 0;
    // The mail sender of the list's SMTP server.
    virtual void StartMailing(int nSourceId, LONG nListId, const CContactListMailingParameters& request,
                              const JobInstancePtr& pJobInstance, const COleDateTime& odtTime) = 0;
    virtual void StopMailing(int nSourceId, LONG nListId) = 0;
    virtual void SendNotificationMail(const CString& strRecipients, const CString& strSubject, const CString& strBody) = 0;
    // The web-interviewing server's answer to an unsubscribe request.
    virtual void AnswerUnsubscribe(LONG nWebConnectionId, const CString& strSocketName, LONG nReference, bool bAdded) = 0;
};
void SetServices(IListOperationServices* pServices);
IListOperationServices* GetServices();

// ---- Message blocks ----------------------------------------------------------------------------------------
// 1028.
struct SExportRequest {
    int nSourceId = 0;
    bool bPathGiven = false;
    CString strPath;
    bool bDeleteAfterExport = false;
    CSyncHandle hEvent;  // set when done; none: the main thread is told (1131)
    bool bWithData = true;
};
// The worker's own request's job and time (1095, 1101, 1048).
struct SJobRequest {
    JobInstancePtr pJobInstance;
    COleDateTime odtRequest;
};
// 1095.
struct SWebToTelephony {
    LONGLONG nMinutes = 0;
    bool bOnlyMailed = false;
    bool bAbandoned = false;
};
// 1101.
using CResultPairSet = std::set<std::pair<SHORT, SHORT>>;
struct STelephonyToWeb {
    bool bNotCalled = false;
    bool bAllCalled = false;
    CResultPairSet pairs;
};
// 1048.
struct SExternalUpdate {
    std::unique_ptr<std::vector<LONG>> pContactIds;
    std::unique_ptr<std::vector<CContactListField>> pFields;
    LONG nContactsToAdd = -1;
    SJobRequest job;
};
// 1031.
struct SMailResult {
    CSmartPtr<CContact> pContact;
    LONG nMailType = 0;
    COleDateTime odtTime;
    LONG nResult = 0;
};
// 1044.
struct SMailBounce {
    LONG nContactId = 0;
    LONG nMailType = 0;
    bool bHard = false;
};
// 1100.
struct SUnsubscribedContact {
    LONG nWebConnectionId = 0;
    CString strSocketName;
    LONG nReference = 0;
    LONG nSourceListId = 0;
    LONG nContactId = 0;
};
// 1096: the lists still to reach the message; the worker that brings it to 0 frees it.
struct SAppointmentCountdown {
    LONG nTaskId = 0;
    std::atomic<LONG> nRemaining{0};
};
// Takes n from the countdown; at 0 the survey's counts are requested and the countdown freed.
void CountDown(SAppointmentCountdown* pCountdown, LONG n);

// 1030: the answer of a synchronous send; released by both sides.
struct SCountMailedRequest {
    LONG nMailType = 0;
    std::atomic<int> nCount{-1};
    std::atomic<int> nOwners{2};
    void Release()
    {
        if (nOwners.fetch_sub(1) == 1) delete this;
    }
};

// The change recorded as a supervisor action of the source on the list, with its "Details" document.
void RecordAction(int nSourceId, LONG nListId, LONG nAction, const _tagXMLNode& details);
// The local administration session, which the short forms of the operations act as.
int LocalSource();
// Whether the list's threads own what was posted to them, taken or dropped.
bool KeepsPostedBlocks(const CContactList& list);
// Posts a message whose blocks the worker frees; a list without threads leaves them here, and they go.
template <class TList, class TW, class TL>
BOOL PostBlocks(const TList& list, UINT nMsg, TW* pWParam, TL* pLParam)
{
    if (list.PostToListThread(nMsg, reinterpret_cast<WPARAM>(pWParam), reinterpret_cast<LPARAM>(pLParam))) return TRUE;
    if (!KeepsPostedBlocks(list)) {
        delete pWParam;
        delete pLParam;
    }
    return FALSE;
}

// "%H:%M" of a span: its hours within a day and its minutes.
CString FormatSpanHoursMinutes(const COleDateTimeSpan& span);

}  // namespace listoperations

// The worker's side of the operations; a friend of the worker, whose list database it uses.
class CListOperationWorker {
public:
    // False for a message that is not one of these operations.
    static bool Handle(CContactListThread& thread, UINT nMsg, WPARAM wParam, LPARAM lParam);
    // Frees what a message that will not run carries; false for a message that is not one of these.
    static bool Free(UINT nMsg, WPARAM wParam, LPARAM lParam);

    using SExportRequest = listoperations::SExportRequest;
    using SWebToTelephony = listoperations::SWebToTelephony;
    using STelephonyToWeb = listoperations::STelephonyToWeb;
    using SJobRequest = listoperations::SJobRequest;
    using SExternalUpdate = listoperations::SExternalUpdate;
    using SMailResult = listoperations::SMailResult;
    using SUnsubscribedContact = listoperations::SUnsubscribedContact;
    using SCountMailedRequest = listoperations::SCountMailedRequest;

    static void ExportToLst(CContactListThread& thread, SExportRequest* pRequest);
    static void SwitchWebToTelephony(CContactListThread& thread, SWebToTelephony* pRequest, SJobRequest* pJob);
    static void SwitchTelephonyToWeb(CContactListThread& thread, STelephonyToWeb* pRequest, SJobRequest* pJob);
    static void UpdateWithExternalData(CContactListThread& thread, SExternalUpdate* pRequest);
    static void CallbackSettingsChanged(CContactListThread& thread, bool bOptionsChanged, bool bScriptChanged);
    static void RebuildFromCalls(CContactListThread& thread);
    static void AppointmentSettingsChanged(CContactListThread& thread, bool bRebuild);
    static void RecomputeOrderPriority(CContactListThread& thread);
    static void RecordMailResult(CContactListThread& thread, SMailResult* pResult);
    static void AddUnsubscribedContact(CContactListThread& thread, SUnsubscribedContact* pRequest);
    static void CountContactsMailed(CContactListThread& thread, SCountMailedRequest* pRequest);
    static void SetWebPriorityIndex(CContactListThread& thread, bool bOn);
};

