// The threads of a running contact list: the request thread (CContactListRequestThread), which answers
// other threads' questions about the list's contacts on its own list-database connection, and the worker
// (CContactListThread), which writes. The list's run-time state owns both and starts them on the first
// message; the server installs their factory at start-up (listthreads::InstallThreadFactory).
//
// Requests that carry data travel in heap blocks. A block that a sender may stop waiting for is owned
// twice, by the sender and by the handler (or the drop of a message that never ran), and whichever
// releases it last frees it: a late answer can then neither write into freed memory nor leak.
#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "model/contacts/contact.h"
#include "model/lists/contactlist.h"
#include "model/lists/listruntimestate.h"
#include "platform/synch.h"
#include "server/lists/contactlistfind.h"
#include "server/lists/listcallend.h"

class CCallDetails;
class CContactListDB;
class CContactList;
class CListOperationWorker;
class CNextShiftTimers;
class CPropertyList;
struct CListInterviewResultRecord;
struct CListWriteCallRecord;

namespace listmessages {
// Request thread.
constexpr UINT WM_LISTREQUEST_WAKE = 2025;
constexpr UINT WM_LISTREQUEST_INIT = 2026;
constexpr UINT WM_LISTREQUEST_GET_WEB_CONTACT = 2028;
constexpr UINT WM_LISTREQUEST_GET_CONTACT = 2029;
constexpr UINT WM_LISTREQUEST_GET_TELEPHONY_CONTACT = 2030;
constexpr UINT WM_LISTREQUEST_GET_DYNAMIC_FIELDS = 2032;
constexpr UINT WM_LISTREQUEST_GET_PANEL_DATA = 2033;
constexpr UINT WM_LISTREQUEST_FIND_CONTACTS = 2034;
constexpr UINT WM_LISTREQUEST_GET_CALL_HISTORY = 2035;
constexpr UINT WM_LISTREQUEST_UPDATE_DYNAMIC_FIELDS = 2036;
constexpr UINT WM_LISTREQUEST_GET_FUTURE_AVAILABLE = 2037;
constexpr UINT WM_LISTREQUEST_REINITIALIZE = 2039;
constexpr UINT WM_LISTREQUEST_GET_CALL_DETAILS = 2040;
constexpr UINT WM_LISTREQUEST_CANCEL_CONTACT_REQUEST = 2041;
constexpr UINT WM_LISTREQUEST_GET_CALL_STATS = 2042;
constexpr UINT WM_LISTREQUEST_GET_LIST_STATS = 2043;
constexpr UINT WM_LISTREQUEST_GET_CATEGORY_TIMES = 2044;
constexpr UINT WM_LISTREQUEST_GET_LAST_MAIL_TYPE = 2045;
constexpr UINT WM_LISTREQUEST_GET_UNSUBSCRIBE_PAGE = 2046;
// Main thread: the call details of a call read from its list.
constexpr UINT WM_MAIN_CALL_DETAILS = 1157;
}  // namespace listmessages

// A contact as a message carries it.
using CContactCell = CSmartPtr<CContact>;

// The base of blocks with two owners; see the header comment.
struct CSharedRequestBlock {
    virtual ~CSharedRequestBlock() = default;
    void Release()
    {
        if (m_nOwners.fetch_sub(1) == 1) delete this;
    }
    std::atomic<int> m_nOwners{2};
    std::atomic<bool> m_bAbandoned{false};
};

// 2030: the next telephony contact for an agent.
struct TelephonyContactRequest {
    static constexpr LONG KIND_NONE = 0;
    static constexpr LONG KIND_SELECTING = 1;
    static constexpr LONG KIND_BROADCAST = 2;
    CContactCell* pContact = nullptr;
    LONG nAgentId = 0;
    std::vector<CContactCategory>* pCategories = nullptr;
    std::vector<LONG>* pExcludedIds = nullptr;
    LONG nReservationKind = KIND_SELECTING;
    ~TelephonyContactRequest()
    {
        delete pContact;
        delete pCategories;
        delete pExcludedIds;
    }
};

// 2028: the next web contact for a mailing.
struct WebContactRequest {
    CContactCell* pContact = nullptr;
    std::vector<CContactCategory>* pCategories = nullptr;
    LONG nMailNumber = 0;
    COleDateTimeSpan* pReminderDelay = nullptr;
    bool bIncludeTelephonyContacts = false;
    CString* pTelephonyResultCodes = nullptr;
    bool bPeek = false;
    COleDateTime* pRequestTime = nullptr;
    ~WebContactRequest()
    {
        delete pContact;
        delete pCategories;
        delete pReminderDelay;
        delete pTelephonyResultCodes;
        delete pRequestTime;
    }
};

// 2028 and 2030: where the answer goes. The sender owns the event.
struct ContactRequestReply {
    LONG nRequestId = 0;
    CSyncHandle hEvent;
};

// 2037: contacts that become available after a time.
struct FutureAvailableRequest : CSharedRequestBlock {
    LONG nAgentId = 0;
    COleDateTime odtAfter;
    LONG nCount = 0;
    std::vector<CSmartPtr<CContact>> arrContacts;
    std::atomic<bool> m_bAnswered{false};
};

// 2044: the earliest time each category has contacts.
struct CategoryTimesRequest : CSharedRequestBlock {
    bool bSkill = false;
    std::map<CContactCategory, COleDateTime> mapTimes;
    LONG nChannel = 0;
    std::atomic<bool> m_bAnswered{false};
};

// 1069: a category's earliest times per appointment agent computed anew.
struct CategoryTimeUpdate {
    bool bSkill = false;
    CContactCategory* pCategory = nullptr;
    LONG nChannel = 1;
    ~CategoryTimeUpdate() { delete pCategory; }
};

// 2029: a contact by id.
struct ContactReadRequest : CSharedRequestBlock {
    CContactCell* pContact = nullptr;
    LONG nContactId = 0;
    std::atomic<bool> m_bFound{false};
    ~ContactReadRequest() override { delete pContact; }
};

// 2032: the contact's dynamic fields read from the external source.
struct DynamicFieldsRequest : CSharedRequestBlock {
    CContactCell* pContact = nullptr;
    std::atomic<bool> m_bRead{false};
    ~DynamicFieldsRequest() override { delete pContact; }
};

// 2035: a contact's call history, answered to the administration GUI's window (requester -3).
struct CallHistoryRequest {
    static constexpr LONG REQUESTER_GUI = -3;
    LONG nRequester = 0;
    LONG nContactId = 0;
    LONGLONG nReplyTarget = 0;
    LONGLONG nReplyValue1 = 0;
    LONG nReplyValue2 = 0;
    LONG nReplyValue3 = 0;
};

// 2033: panel data a web-interviewing server asks of a contact.
struct PanelDataRequest {
    LONG nContactId = 0;
    CPropertyList* pData = nullptr;
    CString* pSocketName = nullptr;
    LONG nWebConnectionId = 0;
    ~PanelDataRequest();
};

// 2034 (and worker message 1052): a contact search that travels from list to list with its results; the
// lParam is the list of list ids whose head is the list being searched.
struct FindContactRequest {
    LONG nSourceId = 0;
    LONG nRequestNumber = 0;
    CPropertyList* pCriteria = nullptr;
    // The criteria as a tree of conditions (an API client's), used when there is no property list.
    CContactListFindTypes::CFindContactOptionsPtr pCriteriaObject;
    LONG nFirstContactId = -1;
    LONG nMaxResults = 0;
    LONGLONG* pReplyTarget = nullptr;
    LONG nReplyValue = 0;
    std::vector<CSmartPtr<CContact>>* pResults = nullptr;
    LONG nRetryCount = 0;
    ~FindContactRequest();
};

// 2042: a list's call counts for an agent (-1 all), all time and since a time.
struct CallStatsRequest : CSharedRequestBlock {
    LONG nAgentId = -1;
    COleDateTime odtSince;
    std::vector<std::vector<int>> result;
    CSyncHandle hEvent;
};

// 2043: a list's statistics of a kind (0 contacts, 1 calls, 2 last calls, 3 mails), all time and since.
struct ListStatsRequest : CSharedRequestBlock {
    COleDateTime odtSince;
    std::vector<std::vector<int>> result;
    CSyncHandle hEvent;
};

// 2045: the type of the last mail sent to a contact; -1 until answered.
struct LastMailTypeRequest : CSharedRequestBlock {
    LONG nContactId = 0;
    std::atomic<int> nMailType{-1};
};

// 2046: the unsubscribe page for a contact, answered to the web-interviewing server.
struct UnsubscribePageRequest {
    LONG nWebConnectionId = 0;
    CString* pSocketName = nullptr;
    LONG nReference = 0;
    ~UnsubscribePageRequest() { delete pSocketName; }
};

// 2041: a contact request whose sender stopped waiting.
struct CancelContactRequest {
    LONG nRequestId = 0;
    LONG nChannel = 1;
    LONG nReservationKind = TelephonyContactRequest::KIND_SELECTING;
    LONG nKeep = 0;
};

// The share of fresh (never called) contacts among the last ones a request thread handed out.
class FreshContactWindow {
public:
    static constexpr LONG LIMIT = 100;
    void Push(bool bFresh);
    double Share() const;
    LONG GetCount() const { return m_nCount; }
    size_t GetSize() const { return m_flags.size(); }

private:
    LONG m_nCount = 0;
    std::deque<bool> m_flags;
};

// What both threads of a list share: the list id, which other threads may change, and the thread's own
// list-database object, which follows the id on the thread itself.
class CContactListDbThread : public CContactListThreadBase {
public:
    CContactListDbThread(LONG nListId, UINT nFirstMsg, UINT nLastMsg, UINT nInitialMsg);
    ~CContactListDbThread() override;
    void SetListId(LONG nListId) override;
    LONG GetListId() const { return m_nListId.load(); }
    int ExitInstance() override;

protected:
    void SyncListId();

    std::atomic<LONG> m_nListId;
    LONG m_nDbListId;
    // Held apart so that this header needs only the object's declaration.
    std::unique_ptr<CContactListDB> m_pDb;
    CContactListDB& m_db;
};

class CContactListRequestThread : public CContactListDbThread {
public:
    static constexpr UINT CONNECTION_IDLE_MS = 15000;

    explicit CContactListRequestThread(LONG nListId);
    ~CContactListRequestThread() override;

    void ReloadTimers();

    BOOL InitInstance() override;
    BOOL PreTranslateMessage(MSG& msg) override;
    BOOL OnIdle(LONG lCount) override;
    int ExitInstance() override;
    BOOL OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) override;

protected:
    void GetThreadName() override;
    void OnMessageDropped(UINT nMsg, WPARAM wParam, LPARAM lParam) override;

private:
    void OnInit();
    void OnTelephonyContact(TelephonyContactRequest* pRequest, ContactRequestReply* pReply);
    void OnWebContact(WebContactRequest* pRequest, ContactRequestReply* pReply);
    void OnGetContact(ContactReadRequest* pRequest);
    void OnGetDynamicFields(DynamicFieldsRequest* pRequest);
    void OnUpdateDynamicFields(CContactCell* pContact);
    void OnCallHistory(CallHistoryRequest* pRequest);
    void OnCancel(CancelContactRequest* pRequest);
    void OnFutureAvailable(FutureAvailableRequest* pRequest);
    void OnCategoryTimes(CategoryTimesRequest* pRequest);
    // listrequestanswers.cpp
    void OnPanelData(PanelDataRequest* pRequest);
    bool FillPanelData(const CContact& contact, CPropertyList& data);
    void OnFindContacts(FindContactRequest* pRequest, std::vector<LONG>* pListIds);
    void OnCallDetails(WPARAM wParam, CCallDetails** ppDetails);
    void OnCallStats(CallStatsRequest* pRequest);
    void OnListStats(WPARAM nKind, ListStatsRequest* pRequest);
    void OnLastMailType(LastMailTypeRequest* pRequest);
    void OnUnsubscribePage(LONG nContactId, UnsubscribePageRequest* pRequest);
    void OnTimer(UINT_PTR nTimerId);
    void KillIdleTimers();
    // Frees what a message carries, for a message whose handler does not run.
    static void FreeMessage(UINT nMsg, WPARAM wParam, LPARAM lParam);

    UINT_PTR m_nConnectionIdleTimer = 0;
    UINT_PTR m_nIdleExitTimer = 0;
    UINT_PTR m_nWakeTimer = 0;
    UINT m_nWakePeriod = 0;
    UINT m_nIdleExitPeriod = 0;
    FreshContactWindow m_freshWindow;
};

// The list's worker: every slow operation on the list's database runs here, one message at a time, in post
// order (the ids are in model/lists/listmessages.h). The state owns the object and starts it again after it
// ended; an idle worker closes its connections after 15 s and ends after the idle-exit period (setting 25),
// unless its list works for a web survey.
class CContactListThread : public CContactListDbThread {
public:
    static constexpr UINT CONNECTION_IDLE_MS = 15000;

    explicit CContactListThread(LONG nListId);
    ~CContactListThread() override;

    BOOL InitInstance() override;
    BOOL PreTranslateMessage(MSG& msg) override;
    BOOL OnIdle(LONG lCount) override;
    int ExitInstance() override;
    BOOL OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) override;

    // The available-counts period (setting 501) and the idle-exit period (setting 25) read anew, each timer
    // re-armed with its period (none for 0). On the worker thread.
    void ReadTimerSettings();

protected:
    void GetThreadName() override;
    void OnMessageDropped(UINT nMsg, WPARAM wParam, LPARAM lParam) override;

private:
    // The whole-list operations (listoperations.h).
    friend class CListOperationWorker;
    friend class CListContactActionWorker;
    friend class CListMaintenanceWorker;
    void OnInit(WPARAM nRecalculation, LPARAM nFiltered);
    void OnContactInCall(CContactCell* pContact, LPARAM lFlags);
    void OnListEvent(CContactList::ListEventRecord* pRecord);
    // The start-up import of a new list's contacts.
    void ImportListData(const CContactList& list);
    // Timers and idleness (listworkertimers.cpp).
    void OnTimer(UINT_PTR nTimerId);
    void KillIdleTimers();

    // Categories and counts (listcategorywork.cpp); false for a message of another kind.
    bool OnCategoryMessage(UINT nMsg, WPARAM wParam, LPARAM lParam);
    void UpdateCategorySizes(bool bSkill);
    void OnUpdateCategoriesNoInterview(bool bSkill, bool bSetLoading);
    void OnUpdateCategoriesInterview(bool bSkill, bool bClearLoading);
    void OnSetCategoryTimeAvailable(CategoryTimeUpdate* pRequest);
    void OnUpdateAvailableCounts(bool bReset, bool bIgnoreQuotaUsable);
    void OnAvailableCountsTimer();
    // Message 1086: one category's quota-reached marks (frees it), or without one all of them again.
    void OnQuotaCategoryReached(CContactCategory* pCategory, bool bReached);
    void UpdateQuotaCategoriesReached();

    UINT_PTR m_nAvailableCountsTimer = 0;
    UINT_PTR m_nIdleCloseTimer = 0;
    UINT_PTR m_nIdleExitTimer = 0;
    UINT m_nAvailableCountsPeriod = 0;
    UINT m_nIdleExitPeriod = 0;
    bool m_bRecountPending = false;
    // The call write-back and the end of the call (listcallend.cpp).
    void OnWriteCall(CListWriteCallRecord* pRecord);
    void OnInterviewResult(LONG nContactId, CListInterviewResultRecord* pRecord);
    void HandleCallEnded(CContact& contact);
    // Counts a written call; every 500th (or a forced one) has the telephony indexes rebuilt.
    void RequestIndexRebuild(bool bForce);
    // One contact's row, exported fields, dynamic fields and list events (listcontactupdates.cpp); each
    // frees what the message carries.
    void OnUpdateContact(CContactCell* pContact);
    void OnExportContact(CContactCell* pContact);
    void OnUpdateDynamicFields(CContactCell* pContact);
    void OnRunCallEvent(CContactCell* pContact, COleDateTime* pTime);
    void OnRunContactEvent(CContactCell* pContact);
    // Frees what a single-contact message carries; false for a message of another kind.
    static bool FreeContactMessage(UINT nMsg, WPARAM wParam, LPARAM lParam);

    CCallEndBook m_callEnds;
    std::unique_ptr<CNextShiftTimers> m_pNextShifts;  // listappointmentset.cpp
};

namespace listthreads {
// The list states made from now on get their threads.
void InstallThreadFactory();
// Sends a block with two owners to the list's request thread and waits up to nSeconds; true when the
// handler has run, and the caller may read the block. A sender that stops waiting marks the block
// abandoned. The caller releases its own share afterwards; the thread's share is the handler's.
bool SendSharedBlock(const CContactList& list, UINT nMsg, CSharedRequestBlock* pBlock, int nSeconds);
// One list's step of a contact search on the thread's list database; the request and the list ids are taken
// over and travel on to the next list or end with the answer.
void FindContactsOn(CContactListDB& db, FindContactRequest* pRequest, std::vector<LONG>* pListIds);
}  // namespace listthreads
