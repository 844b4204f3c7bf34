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
#include <memory>
#include <vector>

#include "model/contacts/contact.h"
#include "model/lists/listruntimestate.h"
#include "platform/synch.h"
#include "server/lists/contactlistdb.h"
#include "server/lists/listcallend.h"

class CContactList;
class CListOperationWorker;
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
// Worker.
constexpr UINT WM_LIST_START = 1025;
constexpr UINT WM_LIST_INIT = 1026;
constexpr UINT WM_LIST_WRITE_CALL = 1041;
constexpr UINT WM_LIST_CONTACT_IN_CALL = 1043;
constexpr UINT WM_LIST_INTERVIEW_RESULT = 1064;
constexpr UINT WM_LIST_REBUILD_TELEPHONY_INDEXES = 1067;
constexpr UINT WM_LIST_RELOAD_TIMERS = 1075;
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

// 2028 and 2030: where the answer goes. The sender owns the event.
struct ContactRequestReply {
    LONG nRequestId = 0;
    CSyncHandle hEvent;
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
    void SetListId(LONG nListId) override;
    LONG GetListId() const { return m_nListId.load(); }
    int ExitInstance() override;

protected:
    void SyncListId();

    std::atomic<LONG> m_nListId;
    LONG m_nDbListId;
    CContactListDB m_db;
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
    void OnWebContact(ContactRequestReply* pReply);
    void OnGetContact(ContactReadRequest* pRequest);
    void OnGetDynamicFields(DynamicFieldsRequest* pRequest);
    void OnUpdateDynamicFields(CContactCell* pContact);
    void OnCallHistory(CallHistoryRequest* pRequest);
    void OnCancel(CancelContactRequest* pRequest);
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

// The least of the list's worker that the request thread, the contact hand-over and the end of a call need: start-up with
// the table verification and the lost calls, and the in-call mark of a contact.
class CContactListThread : public CContactListDbThread {
public:
    explicit CContactListThread(LONG nListId);
    ~CContactListThread() override;

    BOOL InitInstance() override;
    BOOL OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) override;

protected:
    void GetThreadName() override;
    void OnMessageDropped(UINT nMsg, WPARAM wParam, LPARAM lParam) override;

private:
    // The whole-list operations (listoperations.h).
    friend class CListOperationWorker;
    void OnInit();
    void OnContactInCall(CContactCell* pContact, LPARAM lFlags);
    // The call write-back and the end of the call (listcallend.cpp).
    void OnWriteCall(CListWriteCallRecord* pRecord);
    void OnInterviewResult(LONG nContactId, CListInterviewResultRecord* pRecord);
    void HandleCallEnded(CContact& contact);
    // Counts a written call; every 500th (or a forced one) has the telephony indexes rebuilt.
    void RequestIndexRebuild(bool bForce);

    CCallEndBook m_callEnds;
};

namespace listthreads {
// The list states made from now on get their threads.
void InstallThreadFactory();
}  // namespace listthreads
