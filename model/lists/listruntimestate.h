// CContactListState: the server's run-time state of one stored contact list, shared by every version of
// the list. Beside the shared state it owns the list's two threads (the worker and the request thread,
// which the server makes through the factory it installs), and keeps what a running list must remember
// between requests: request results, the contacts it has handed out, the categories it found empty and
// the counts of available contacts per category. Every set and table has its own reentrant reader/writer
// lock, taken with the state's lock time-out unless an operation says it waits without limit.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "infra/threads/readerwriterlock.h"
#include "infra/threads/winthreadex.h"
#include "model/contacts/contact.h"
#include "model/contacts/contactcategory.h"
#include "model/lists/contactlistsharedstate.h"
#include "model/lists/listmessages.h"
#include "model/lists/quotacategorydata.h"
#include "platform/oledatetime.h"
#include "platform/synch.h"

class CCallbackScript;

// What the state asks of either of its threads; the server's thread classes derive from it.
class CContactListThreadBase : public CWinThreadEx {
public:
    // The contacts a new list takes at its first start: their data or only the structure, with the
    // survey and agent ids they carried renumbered.
    struct SImportRequest {
        bool bWithData = true;
        std::map<LONG, LONG> mapSurveyIds;
        std::map<LONG, LONG> mapAgentIds;
    };
    // What a worker recalculates when it initialises (WM_LIST_INITIALIZE); cleared when it has.
    struct SStartParameters {
        bool bQuotaNoInterview = false;
        bool bQuotaInterview = false;
        bool bSkillNoInterview = false;
        bool bSkillInterview = false;
        bool bFilteredInterviews = false;
        bool Any() const { return bQuotaNoInterview || bQuotaInterview || bSkillNoInterview || bSkillInterview || bFilteredInterviews; }
        // The start-up message's wParam and lParam.
        WPARAM RecalculationBits() const
        {
            return (bQuotaNoInterview ? 1 : 0) | (bQuotaInterview ? 2 : 0) | (bSkillNoInterview ? 4 : 0) | (bSkillInterview ? 8 : 0);
        }
        LPARAM FilteredFlag() const { return bFilteredInterviews ? 1 : 0; }
    };

    using CWinThreadEx::CWinThreadEx;
    virtual void SetListId(LONG nListId) = 0;

    // The start-up sequence has completed at least once. The worker keeps the flag for the object's life, so
    // that a restart after an idle exit skips what only the first start does.
    bool IsInitialized() const
    {
        std::lock_guard lock(m_mutexParameters);
        return m_bInitialized;
    }
    void SetInitialized(bool bInitialized)
    {
        std::lock_guard lock(m_mutexParameters);
        m_bInitialized = bInitialized;
    }
    SStartParameters GetStartParameters() const
    {
        std::lock_guard lock(m_mutexParameters);
        return m_startParameters;
    }
    // Pending start-up work, each replacing the values it names.
    void SetRecalculateQuotaCategories(bool bNoInterview, bool bInterview)
    {
        std::lock_guard lock(m_mutexParameters);
        m_startParameters.bQuotaNoInterview = bNoInterview;
        m_startParameters.bQuotaInterview = bInterview;
    }
    void SetRecalculateSkillCategories(bool bNoInterview, bool bInterview)
    {
        std::lock_guard lock(m_mutexParameters);
        m_startParameters.bSkillNoInterview = bNoInterview;
        m_startParameters.bSkillInterview = bInterview;
    }
    void SetRecalculateInterviewFiltered(bool bFiltered)
    {
        std::lock_guard lock(m_mutexParameters);
        m_startParameters.bFilteredInterviews = bFiltered;
    }
    // The end of a start-up: the flags are done with, the thread is initialised.
    void FinishInitialization()
    {
        std::lock_guard lock(m_mutexParameters);
        m_startParameters = SStartParameters();
        m_bInitialized = true;
    }
    // The import the worker's next start-up of a new list runs; taken by it.
    void SetImportRequest(std::unique_ptr<SImportRequest> pRequest)
    {
        std::lock_guard lock(m_mutexParameters);
        m_pImportRequest = std::move(pRequest);
    }
    std::unique_ptr<SImportRequest> TakeImportRequest()
    {
        std::lock_guard lock(m_mutexParameters);
        return std::move(m_pImportRequest);
    }
    bool IsOwnThread() const { return m_nThreadID != 0 && m_nThreadID == ::GetCurrentThreadId(); }

    // The end by idleness, on the thread itself: WM_QUIT is posted only while no message waits and no
    // poster of the state is under way, so that nothing posted is queued behind it and dropped; a poster that
    // comes later waits for the end and starts the thread again. False (nothing done) when one waits.
    bool EndIfIdle();
    // The state's side of the same: a poster is counted from before its start check until its post or send
    // has returned; a thread that is ending by idleness is waited for first (and may then be started again).
    void BeginPost();
    void EndPost() { m_nPosters.fetch_sub(1); }
    // Frees what a message that will not be handled carries, as the thread does for one it drops.
    void Drop(UINT nMsg, WPARAM wParam, LPARAM lParam) { OnMessageDropped(nMsg, wParam, lParam); }

private:
    std::mutex m_mutexPost;
    std::atomic<int> m_nPosters{0};
    bool m_bEndingIdle = false;  // under m_mutexPost
    mutable std::mutex m_mutexParameters;
    SStartParameters m_startParameters;
    std::unique_ptr<SImportRequest> m_pImportRequest;
    bool m_bInitialized = false;
};

class CContactListTypes {
public:
    // The availability record of one quota or skill category.
    using QuotaCategoryData = CQuotaCategoryData;
    using QuotaCategoryTable = CQuotaCategoryTable;
    // Telephony, telephony ignoring quota, web and total counts of a category's contacts available now.
    struct CategorySizes {
        LONG nTelephony = 0;
        LONG nTelephonyIgnoringQuota = 0;
        LONG nWeb = 0;
        LONG nTotal = 0;
    };
    // Per category and last result: contacts available now; now or later; over call-backs (under the result
    // kOverMaxCallsResult: over the maximum calls); quota reached; on a do-not-contact list; without a usable
    // number or address; priority 0; a spare count; in the other channel; filtered by the interview filter.
    struct AvailabilitySize {
        LONG nAvailableNow = 0;
        LONG nAvailableNowOrLater = 0;
        LONG nOverCallbacks = 0;
        LONG nQuotaReached = 0;
        LONG nDoNotContact = 0;
        LONG nInvalid = 0;
        LONG nPriority0 = 0;
        LONG nSpare = 0;
        LONG nOtherChannel = 0;
        LONG nFiltered = 0;
    };
    static constexpr int kOverMaxCallsResult = 0x7FFFFFFF;
    using ContactMap = std::map<LONG, CSmartPtr<CContact>>;
    // 3000-01-01: a category that has no contacts until another time is recorded for it.
    static COleDateTime NotAvailableTime() { return COleDateTime(3000, 1, 1, 0, 0, 0); }
};

class CContactListState : public CContactListSharedState, public CContactListTypes {
public:
    using CThreadPtr = std::unique_ptr<CContactListThreadBase>;
    // Makes the worker (bRequestThread false) or the request thread of a list; installed by the server.
    using ThreadFactory = CThreadPtr (*)(LONG nListId, bool bRequestThread);
    static void SetThreadFactory(ThreadFactory pfnFactory);

    // The request thread's message family (the worker's is in listmessages.h).
    static constexpr UINT WM_LISTREQUEST_FIRST = 2025;
    static constexpr UINT WM_LISTREQUEST_LAST = 2046;
    static constexpr UINT WM_LISTREQUEST_WAKE = 2025;
    static constexpr UINT WM_LISTREQUEST_INIT = 2026;

    // Windows system error codes of the sends.
    static constexpr DWORD SEND_TIMEOUT = 1460;
    static constexpr DWORD SEND_CANCELLED = 1223;
    static constexpr DWORD SEND_NOT_QUEUED = 1287;
    static constexpr DWORD SEND_NOT_STARTED = 1627;

    // Table verification status.
    enum { TABLES_NOT_VERIFIED = 0, TABLES_VERIFYING = 1, TABLES_FAILED = 2, TABLES_VERIFIED = 3 };

    explicit CContactListState(LONG nParentId = -1);
    ~CContactListState() override;
    // The threads follow the state to its list's new id.
    void OnNotify(LONG nOldId, LONG nNewId) override;

    // ---- Threads -----------------------------------------------------------------------------------------
    // A message that is not queued is dropped by the list's thread, which frees what it carries, as it does
    // for one it drops when it ends; only a state without threads (no factory installed: tools and model
    // tests) leaves the payload to the caller.
    bool HasThreads() const { return m_pListThread != nullptr; }
    BOOL PostToListThread(UINT nMsg, WPARAM wParam, LPARAM lParam);
    DWORD SendToListThread(UINT nMsg, WPARAM wParam, LPARAM lParam, int nTimeoutSeconds);
    BOOL PostToRequestThread(UINT nMsg, WPARAM wParam, LPARAM lParam);
    DWORD SendToRequestThread(UINT nMsg, WPARAM wParam, LPARAM lParam, int nTimeoutSeconds);
    bool IsListThreadRunning() const;
    bool IsRequestThreadRunning() const;
    // Both threads started (and waited for), the worker first.
    void RunThreads();
    // A running worker gets its start-up message again with these recalculations, a stopped one keeps them
    // and is started when any is set; a running request thread gets its start-up message again.
    void StartThreads(bool bQuotaNoInterview, bool bQuotaInterview, bool bSkillNoInterview, bool bSkillInterview,
                      bool bFilteredInterviews);
    void StopThreads(bool bWait);
    void SuspendThreads();
    void ResumeThreads();
    bool IsSuspended() const;
    // Has a running worker read its timer periods again; false (nothing posted) when it does not run.
    bool ReloadTimerSettings();
    // With bWait: until the worker's start-up has completed once (up to an hour). Without: until it runs.
    bool EnsureListThreadRunning(bool bWait);
    bool EnsureRequestThreadRunning(bool bWait, UINT nSeconds);
    // Waits up to dwMilliseconds for the threads of released states to end, and deletes those that have
    // (shut-down).
    static void DeleteEndedThreads(DWORD dwMilliseconds);
    // Quota categories (bSkill false) or skill categories recalculated for contacts without an interview,
    // with one, or both: posted to a running worker, else kept as its start-up work and the worker started.
    bool RecalculateCategoriesNoInterview(bool bSkill) { return RequestRecalculation(bSkill, true, false); }
    bool RecalculateCategoriesInterview(bool bSkill) { return RequestRecalculation(bSkill, false, true); }
    bool RecalculateCategories(bool bSkill) { return RequestRecalculation(bSkill, true, true); }
    // The import of a new list's contacts, run by the worker's next start-up.
    void SetImportRequest(std::unique_ptr<CContactListThreadBase::SImportRequest> pRequest)
    {
        if (m_pListThread) m_pListThread->SetImportRequest(std::move(pRequest));
    }
    bool IsQuotaRecalculationPending() const;

    // ---- Flags, times and counters -----------------------------------------------------------------------
    // (The state's locks are taken with the shared state's lock time-out, GetLockTimeout.)

    // UTC; null while telephony runs.
    COleDateTime GetStartTimeCallbacksSuspended() const { return ReadTime(m_odtStartTimeCallbacksSuspended); }
    void SetStartTimeCallbacksSuspended(const COleDateTime& odt) { WriteTime(m_odtStartTimeCallbacksSuspended, odt); }
    // UTC; null until the first recount found one.
    COleDateTime GetTimeNextAvailable() const { return ReadTime(m_odtTimeNextAvailable); }
    void SetTimeNextAvailable(const COleDateTime& odt) { WriteTime(m_odtTimeNextAvailable, odt); }
    // The time of the last recount of the category sizes (UTC); null before the first.
    COleDateTime GetTimeLastSizeUpdate() const { return ReadTime(m_odtLastSizeUpdate); }
    LONG GetTablesVerificationState() const { return m_nTablesVerification.load(); }
    void SetTablesVerificationState(LONG n) { m_nTablesVerification.store(n); }
    // Once started by hand (a request for telephony state 2 that no schedule made), a list's telephony counts
    // as started by hand for the life of the state.
    bool IsTelephonyStartedManually() const { return m_bTelephonyStartedManually.load(); }
    void SetTelephonyStartedManually(bool b)
    {
        if (b) m_bTelephonyStartedManually.store(true);
    }
    // Serialise the refreshes of the list's missing do-not-contact hashes, which other lists' workers run
    // on their own threads; each kind runs at most once per interval (ticks of its last run, 0 = never).
    CCriticalSection m_csHash;
    std::atomic<ULONGLONG> m_nLastPhoneHashRun{0};
    std::atomic<ULONGLONG> m_nLastEmailHashRun{0};
    // Local time; the zero time before the first automatic recalculation.
    COleDateTime GetLastAutoRecalculationTime() const;
    // Replaces the time only when it still holds odtExpected (the zero time standing for "none yet"), so that
    // of the threads that read one value exactly one goes on to recalculate.
    bool ExchangeLastAutoRecalculationTime(const COleDateTime& odtNew, const COleDateTime& odtExpected);
    bool IsRecalculatingCategories() const { return m_bRecalculatingInterview.load() || m_bRecalculatingNoInterview.load(); }
    void SetRecalculatingCategories(bool bInterview, bool b) { (bInterview ? m_bRecalculatingInterview : m_bRecalculatingNoInterview).store(b); }
    // Raised on every change of the available-contact totals and every update of the list object
    // (bListUpdated). The counter is the state's revision, which the shared state's own fields raise too:
    // a reader may see a change more often, never less.
    void IncrementChangeCounter(bool bListUpdated);
    LONG GetChangeCounter() const { return GetRevision(); }
    bool IsBeforeLastListUpdate(LONG nCounter) const { return nCounter < m_nCounterAtLastListUpdate.load(); }
    // The quota definition for which the categories of contacts with (or without) an interview were computed.
    LONG GetCategoriesQuotaNumber(bool bInterview) const { return (bInterview ? m_nQuotaNumberInterview : m_nQuotaNumberNoInterview).load(); }
    void SetCategoriesQuotaNumber(bool bInterview, LONG n) { (bInterview ? m_nQuotaNumberInterview : m_nQuotaNumberNoInterview).store(n); }
    // Ids of contact requests, from 1.
    LONG NewRequestId() { return m_nNextRequestId.fetch_add(1); }
    bool HasContactsAvailableIgnoringQuota() const { return m_bHasContactsAvailableIgnoringQuota.load(); }
    void SetHasContactsAvailableIgnoringQuota(bool b) { m_bHasContactsAvailableIgnoringQuota.store(b); }

    std::atomic<bool> m_bTelephonyStopRequested{false};
    std::atomic<bool> m_bDynamicFieldsInQuotas{false};
    // A block until a local time; an expired block is lifted by the first query after it.
    void BlockUntil(const COleDateTime& odtEndLocal);
    void Unblock();
    bool IsBlocked();

    // ---- Contact sets (listbookkeeping.cpp) ------------------------------------------------------------------
    enum ESet { SET_IN_CALL, SET_SELECTING, SET_BROADCAST, SET_WEB_RESERVED, SET_LOST_CALLS, SET_COUNT };
    // False when the lock was not granted.
    bool AddToSet(ESet eSet, const CSmartPtr<CContact>& pContact);
    // 1 removed, 0 not there, -1 the lock was not granted.
    int RemoveFromSet(ESet eSet, LONG nContactId);
    // -1 when the lock was not granted.
    int IsInSet(ESet eSet, LONG nContactId, bool bWaitWithoutLimit = false);
    CSmartPtr<CContact> GetFromSet(ESet eSet, LONG nContactId);
    bool ClearSet(ESet eSet);
    // -1 when the lock was not granted.
    LONG GetSetSize(ESet eSet);
    bool AppendSetIds(ESet eSet, std::vector<LONG>& arrIds);
    CSmartPtr<CContact> FindByCallId(ESet eSet, LONG nCallId, bool bWaitWithoutLimit);
    // The same by the telephony server's call id.
    CSmartPtr<CContact> FindByVocatraCallId(ESet eSet, LONG nVocatraCallId);
    bool ReplaceSet(ESet eSet, const std::vector<CSmartPtr<CContact>>& arrContacts);
    bool TakeFromSet(ESet eSet, LONG nContactId, CSmartPtr<CContact>& pContact);
    void SetCategories(ESet eSet, const std::map<LONG, CContactCategory>& mapCategories);
    bool HasContactInCallForTask(LONG nTaskId);
    CReaderWriterLock& GetSetLock(ESet eSet) { return m_setLocks[eSet]; }

    void StoreRequestResult(LONG nRequestId, const CSmartPtr<CContact>& pContact);
    bool TakeRequestResult(LONG nRequestId, CSmartPtr<CContact>& pContact);

    // ---- Unavailable categories and availability -----------------------------------------------------------
    // When a category becomes available again, fnDropOther (when set) says which of the remaining
    // unavailable categories go with it.
    void SetCategoryUnavailable(const CContactCategory& category, bool bUnavailable,
                                const std::function<bool(const CContactCategory&)>& fnDropOther = {});
    bool GetUnavailableCategories(std::vector<CContactCategory>& arrCategories);
    bool ClearUnavailableCategories();

    bool SetCategoryTimeAvailable(const CContactCategory& category, int nChannel, const COleDateTime& odtTime, LONG nAgentId);
    bool GetCategoryTimeAvailable(const CContactCategory& category, int nChannel, COleDateTime& odtTime, LONG nAgentId);
    bool ClearCategoryTimeAvailable(const CContactCategory& category, int nChannel);
    bool ClearCategoryTimesAvailable(int nChannel);
    bool ClearAgentCategoryTimesAvailable(LONG nAgentId);
    bool SetSkillCategoryTimeAvailable(const CContactCategory& category, const COleDateTime& odtTime, LONG nAgentId);
    bool GetSkillCategoryTimeAvailable(const CContactCategory& category, COleDateTime& odtTime, LONG nAgentId);
    bool ClearSkillCategoryTimeAvailable(const CContactCategory& category);
    bool ClearSkillCategoryTimesAvailable();
    bool ClearAgentSkillCategoryTimesAvailable(LONG nAgentId);
    bool GetEarliestTimeAvailable(bool bSkill, int nChannel, COleDateTime& odtTime, LONG nAgentId);
    bool HasSkillContactsAvailable(const std::vector<CContactCategory>& arrSkillCategories, LONG nAgentId);
    // The telephony quota table's categories that the agent may get (all when arrAgentCategories is null),
    // skipping arrSkipped.
    bool HasQuotaContactsAvailable(const std::vector<CContactCategory>* pAgentCategories,
                                   const std::vector<CContactCategory>& arrSkipped, LONG nAgentId);
    bool DiscardCategoryQuotaCache();
    // The count of a category in the telephony quota table or the skill table; 0 when none.
    LONGLONG GetCategoryCount(const CContactCategory& category, bool bSkill);

    // The availability and size changes of one contact that became available (or not); false when a lock
    // was not granted or the contact has no quota category that the sizes count.
    bool AddCategoryAvailableAndGetDiffSizesTotal(LONG nTaskId, const CContactBase& contact, bool bAvailable,
                                                  bool bAvailableNow, SHORT nIgnoreQuotaImportanceMin,
                                                  CategorySizes& diff);
    // -1 when the lock was not granted.
    int GetCategorySizesTotal(int nChannel);
    bool GetCategorySizes(const CContactCategory& category, CategorySizes& sizes);
    void ClearCategorySizes();

    // ---- Counts of the list database (listcategorycounts.cpp) -----------------------------------------------
    // The worker's recount of the contacts that can be called: the skill table (its agent times dropped),
    // or both quota tables with fresh records that carry no times. False when the lock was not granted.
    bool ReplaceSkillCounts(const std::map<CContactCategory, LONGLONG>& counts, DWORD dwTimeout);
    bool ReplaceQuotaCounts(const std::map<CContactCategory, LONGLONG>& telephony, const std::map<CContactCategory, LONGLONG>& web,
                            DWORD dwTimeout);
    // Runs fn over the channel's quota table (1 telephony, 2 web) under the reader lock; false when the
    // lock was not granted in the state's lock time-out.
    bool ReadQuotaTable(int nChannel, const std::function<void(const QuotaCategoryTable&)>& fn);
    // The same for the quota's ranking, which fills the records' cached fields under the table's cache mutex.
    bool RankQuotaTable(int nChannel, const std::function<void(QuotaCategoryTable&)>& fn);
    // The recount of the contacts available now: fnCount fills a fresh table while the selecting,
    // web-reserved and broadcast sets stand still; the size table takes it and totals gets its sums.
    // False when the size table's lock was not granted or the count failed.
    bool OnUpdateCategorySizeNow(const std::function<bool(std::map<CContactCategory, CategorySizes>&)>& fnCount,
                                 CategorySizes& totals);
    // The table's category has contacts for the agent: not excluded, counted above the batch's picks
    // (pPicked), and no time for the agent (else for all agents) after now.
    static bool IsCategoryAvailableForAgent(const CContactCategory& category, const QuotaCategoryTable& table,
                                            const std::vector<CContactCategory>& arrExcluded,
                                            const std::map<CContactCategory, LONG>* pPicked, LONG nAgentId);

    // Appends the list's part of the server's diagnostic state text; waits for its locks without limit.
    void AppendStateText(CString& strText, LONG nAgentId);

    // The list's callback script (owner: the list by its id), made on first use. Used by the worker thread
    // alone, which prepares and runs it.
    CCallbackScript& GetCallbackScript(LONG nListId);

private:
    // The times are read and written under the state's lock of times.
    COleDateTime ReadTime(const COleDateTime& odt) const;
    void WriteTime(COleDateTime& odt, const COleDateTime& odtValue);
    bool RequestRecalculation(bool bSkill, bool bNoInterview, bool bInterview);
    bool ReadyToSend(CContactListThreadBase* pThread, UINT nMsg, WPARAM wParam, LPARAM lParam, bool bPost, bool bRequest);
    static void ReleaseThread(CThreadPtr& pThread);
    QuotaCategoryTable& QuotaTable(int nChannel) { return nChannel == 2 ? m_quotaTableWeb : m_quotaTableTelephony; }

    CThreadPtr m_pListThread;
    CThreadPtr m_pRequestThread;
    std::unique_ptr<CCallbackScript> m_pCallbackScript;

    mutable std::mutex m_mutexTimes;
    COleDateTime m_odtStartTimeCallbacksSuspended;
    COleDateTime m_odtTimeNextAvailable;
    COleDateTime m_odtLastSizeUpdate;
    COleDateTime m_odtBlockEnd;  // local
    COleDateTime m_odtLastAutoRecalculation;  // local
    std::atomic<bool> m_bBlocked{false};

    std::atomic<LONG> m_nTablesVerification{TABLES_NOT_VERIFIED};
    std::atomic<bool> m_bTelephonyStartedManually{false};
    std::atomic<bool> m_bRecalculatingInterview{false};
    std::atomic<bool> m_bRecalculatingNoInterview{false};
    std::atomic<LONG> m_nCounterAtLastListUpdate{0};
    std::atomic<LONG> m_nQuotaNumberInterview{0};
    std::atomic<LONG> m_nQuotaNumberNoInterview{0};
    std::atomic<LONG> m_nNextRequestId{1};
    std::atomic<bool> m_bHasContactsAvailableIgnoringQuota{false};

    CReaderWriterLock m_setLocks[SET_COUNT];
    ContactMap m_sets[SET_COUNT];
    CReaderWriterLock m_lockRequestResults;
    ContactMap m_requestResults;
    CReaderWriterLock m_lockUnavailable;
    std::vector<CContactCategory> m_arrUnavailableCategories;
    // The quota tables of both channels and the skill table.
    CReaderWriterLock m_lockAvailability;
    QuotaCategoryTable m_quotaTableTelephony;
    QuotaCategoryTable m_quotaTableWeb;
    std::map<CContactCategory, LONGLONG> m_skillTable;
    CReaderWriterLock m_lockSkillTimes;
    std::map<CContactCategory, std::map<LONG, COleDateTime>> m_skillTimes;
    CReaderWriterLock m_lockCategorySizes;
    std::map<CContactCategory, CategorySizes> m_categorySizes;
};
