// CQuotaQel: the server's quota of one loaded survey: the survey's quota tree together with what the
// server keeps at run time to answer quota questions from many threads: the category definition, the
// impacts already computed, the categories found full, token distances, the interviews running now, the
// lists whose available contacts are counted, and the quota lock that clients take while they edit it.
//
// Always held by shared pointer (the survey state owns the current one). Every container has its own
// reentrant reader/writer lock, waited for without time-out; where two nest, m_lockValues comes before
// m_lckUpdatedTokens, m_lckRunningInterviews before the definition's own lock, m_lckMapImpacts before a
// contact list's state lock. Cached impacts are shared, never changed once cached, so a reader keeps its
// impact while another thread empties the cache. The flags, the completed-check tick and the completed
// signature are read without a lock: atomics.
//
// The operations are spread by subject: quotaqel.cpp (life cycle, flags, counted lists, resets, completed
// checks, brokers), quotacategory.cpp (the definition), quotaimpactcalc.cpp (impacts, total target),
// quotacounts.cpp, quotareached.cpp, quotanextbest.cpp, quotarunning.cpp.
#pragma once

#include <atomic>
#include <cfloat>
#include <climits>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "infra/threads/readerwriterlock.h"
#include "model/contacts/contactcategory.h"
#include "model/lists/quotacategorydata.h"
#include "model/quota/fraction.h"
#include "model/quota/quotacategorydefinition.h"
#include "model/quota/quotaimpact.h"
#include "model/quota/responsefromcategory.h"
#include "platform/guid.h"
#include "platform/synch.h"
#include "tevcmn/quota.h"

class CAgent;
class CContact;
class CDodeveSaisie;
class CQuestionnaire;
class CSurveyTask;

// Orders GUIDs by their bytes, for the maps keyed by interview.
struct CGuidLess {
    bool operator()(const GUID& a, const GUID& b) const { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
};
using CGuidSet = std::set<GUID, CGuidLess>;
using CGuidCategoryMap = std::map<GUID, CContactCategory, CGuidLess>;

// Where changed running counts of a survey's tokens are saved: the configuration-database thread.
class IQuotaRunningCounts {
public:
    virtual ~IQuotaRunningCounts() = default;
    virtual void QueueQuotaRunningCounts(LONG nSurveyId, const std::set<int>& tokens) = 0;
};

class CQuotaQel : public CQuota {
public:
    // A telephone interview running now: what its stored data was taken out of (empty: nothing) and the
    // category its running count is in. bLastResultZero chooses the completed count for the stored data.
    struct RunningCatiInterview {
        LONG nCallId = 0;
        CContactCategory catOriginal;
        CContactCategory catCurrent;
        GUID guidInterview = GUID_NULL;
        bool bLastResultZero = false;
    };
    // A token's distance to its target, for ranking categories.
    struct TokenDifference {
        double dDesiredCount = DBL_MAX;
        double dObservedCount = 0;
    };
    enum { REQUEST_ADD = 0, REQUEST_REMOVE = 1, REQUEST_UPDATE = 2 };
    // m_nTotalTarget before it is computed.
    static constexpr LONG TOTAL_TARGET_UNKNOWN = INT_MIN;
    // GetNextBestCategories results.
    static constexpr int NEXT_BEST_OK = 0;
    static constexpr int NEXT_BEST_NONE_AVAILABLE = 102;
    static constexpr int NEXT_BEST_NO_QUOTA = 104;

    using CatiKey = std::pair<LONG, LONG>;  // (list id, contact id); (-1, call id) without list

    explicit CQuotaQel(LONG nSurveyId);
    // The quota-lock state (holder, request) only when bCopyQuotaLock; caches are never copied.
    CQuotaQel(const CQuotaQel& other, bool bCopyQuotaLock);
    CQuotaQel(const CQuotaQel&) = delete;
    CQuotaQel& operator=(const CQuotaQel& other);
    CQuotaQel& operator=(const CQuota& other);
    ~CQuotaQel() override;

    // ---- Identity and flags ----
    LONG GetSurveyId() const { return m_nSurveyId; }
    // Empty when no survey task has the id.
    std::shared_ptr<const CSurveyTask> GetSurveyTask() const;
    // The category's byte count equals the definition's length; a category without a value never does.
    bool IsCategoryLengthValid(const CContactCategory& category) const;
    bool IsTreeLoaded() const { return m_bTreeLoaded.load(); }
    void SetTreeLoaded(bool b) { m_bTreeLoaded.store(b); }
    bool IsAvailableCountsValid() const { return m_bAvailableCountsValid.load(); }
    void SetAvailableCountsValid(bool b) { m_bAvailableCountsValid.store(b); }
    bool IsUpdatePending() const { return m_bUpdatePending.load(); }
    void SetUpdatePending(bool b) { m_bUpdatePending.store(b); }
    bool IsRuntimeValuesRead() const { return m_bRuntimeValuesRead.load(); }
    void SetRuntimeValuesRead(bool b) { m_bRuntimeValuesRead.store(b); }
    LONG GetCompletedSignature() const { return m_nCompletedSignature.load(); }
    // Where changed running counts go; none (the default) keeps them unsaved.
    void SetRunningCounts(IQuotaRunningCounts* pRunningCounts) { m_pRunningCounts.store(pRunningCounts); }

    // ---- Category impact and total target ----
    // A private copy (bReturnCopy); cached too when bStoreInCache. False (the reason logged) for a
    // category of the wrong length, without questionnaire or with an undecodable answer.
    bool GetCategoryImpact(LPCTSTR szCaller, const CContactCategory& category, std::unique_ptr<CQuotaImpact>& pCopy,
                           bool bStoreInCache);
    // The cached impact, computed and cached first when absent.
    bool GetCategoryImpact(LPCTSTR szCaller, const CContactCategory& category, std::shared_ptr<const CQuotaImpact>& pCached);
    void CalculateTotalTarget(LONG& nTotal);

    // ---- Category definition ----
    LONG GetCategoryLength() const;
    void GetCategoryQuestionIds(std::vector<LONG>& arrIds) const;
    bool GetQuestionPosition(LONG nQuestionId, int& nDistance, int& nLength) const;
    CString GetCategorySqlExpression(LONG nQuestionId, const CString& strValue, bool bRaw, const CString& strMultiplier) const;
    using CQuota::GetNumericRanges;
    CContactCategoryDefinition::CRanges GetNumericRanges(LONG nQuestionId) const;
    bool SetCategoryValue(CContactCategory& category, LONG nQuestionId, bool bDefinitive, LONG nValue) const;
    bool SetCategoryValues(CContactCategory& category, LONG nQuestionId, bool bDefinitive, std::vector<int>& arrIndexes) const;
    bool CalculateInterviewCategory(const CDodeveSaisie& interview, CContactCategory& category) const;
    // Rebuilds the definition from the tree (always with bForce); a change empties the impact cache.
    void UpdateCategoryDefinition(bool bForce, bool& bQuestionsChanged, bool& bRangesChanged);
    bool SerializeCategoryDefinition(std::vector<BYTE>& arrOut) const;
    bool GetCategoryResponse(const CContactCategory& category, LONG nQuestionId, bool& bDefinitive,
                             CResponseFromCategory& response) const;
    const CQuotaCategoryDefinition& GetCategoryDefinition() const { return m_categoryDefinition; }
    CQuotaCategoryDefinition& GetCategoryDefinition() { return m_categoryDefinition; }
    // The definition's change counter.
    LONG GetVersion() const { return m_categoryDefinition.GetChangeCounter(); }

    // ---- Counts ----
    // nAllocationType: 0 none, 1 web broker, 2 CAPI interviewer; an owner below 0 is none.
    bool UpdateCategoryCounts(const CContactCategory& category, LONG nAllocationType, LONG nAllocationOwnerId,
                              LONG nDiffCompleted, LONG nDiffIncompleted, LONG nDiffAppointmentTotal,
                              LONG nDiffAppointmentInQuota, LONG nDiffRunning, LONG nDiffReserved,
                              LONG nDiffAvailableTelephony, LONG nDiffAvailableWeb, LONG nDiffAvailable);
    bool IsListCounted(LONG nListId) const;
    // List id -1 empties the set; other ids of 0 or below are a caller's error and change nothing.
    void SetListCounted(LONG nListId, bool bCounted);
    // A token below 0 is a caller's error and changes nothing; 0 is the root.
    void SetTokenUpdated(int nToken);

    // ---- Quota reached ----
    CFraction CalculateFractionQuotaReached(const CQuotaImpact::FractionList& lines, const CQuotaImpact::Vector* pPending,
                                            bool bIncludeRunning);
    bool IsQuotaReached(const CContactCategory& category, bool bIncludeRunning, const CQuotaImpact::Vector* pPending = nullptr);
    void RemoveQuotaReached(const CContactCategory& category);
    void ResetQuotaReached();
    void GetReachedCategories(std::list<CContactCategory>& lstCategories);

    // ---- Next best categories ----
    // NEXT_BEST_OK, NEXT_BEST_NO_QUOTA or NEXT_BEST_NONE_AVAILABLE.
    int GetNextBestCategories(std::vector<CContactCategory>& arrCategories, double& dDistanceDiff,
                              bool& bIsListFirstPriority, CQuotaCategoryTable& mapData,
                              const std::vector<CContactCategory>& lstUnavailable, std::list<CContactCategory>& lstReached,
                              const CQuotaImpact::Vector* pPending, LONG nPendingCount,
                              const std::map<CContactCategory, LONG>* pInUse, bool bNotifyLists, LONG nAgentId);
    bool CalculateTokenDistance(int nToken, TokenDifference& difference, const CQuotaImpact::Vector* pPending,
                                LONG nPendingCount);
    bool UpdateTokenDistance(int nToken);
    void ResetTokenDistances();
    double CalculateDistanceDifference(const CQuotaImpact::Vector& values, const CQuotaImpact::Vector* pPending,
                                       LONG nPendingCount);
    bool HasFirstPriorityResponseOpen(const CQuotaImpact::Vector& values, const CQuotaImpact::Vector* pPending);
    bool IsCategoryAllowedForAgent(const CSurveyTask& survey, const CAgent& agent, const CContactCategory& category);
    static double GetPriorityWeight(SHORT nPriority);

    // ---- Running interviews ----
    void UpdateCategoryForRunningCatiInterview(const CContact& contact, const CContactCategory& category, int nType,
                                               bool bLockAndCount);
    void UpdateCategoryForRunningWebInterview(const GUID& guidInterview, const CContactCategory& category, int nType,
                                              const CString& strBroker, const bool* pNew);
    bool GetRunningCatiInterviewCategory(const CContact& contact, CContactCategory& category);
    bool GetRunningWebInterviewCategory(const GUID& guidInterview, CContactCategory& category);
    void CollectRunningCatiInterviewGuids(CGuidSet& setGuids);
    void CollectRunningWebInterviews(CGuidSet& setGuids);
    void ForgetRunningCatiCategories();
    void ForgetRunningWebCategories();
    void RestoreRunningCatiCategories(const CGuidCategoryMap& mapCategories);
    void RestoreRunningWebCategories(const CGuidCategoryMap& mapCategories);
    void RestoreListCatiCategories(LONG nListId, const std::map<LONG, CContactCategory>& mapCategories);
    void CountRunningCatiInterviews();
    void CountRunningWebInterviews();

    // ---- Resets ----
    // Every cached impact dropped; with bNotifyLists, and when this is the survey's current quota, the
    // survey's active lists drop theirs too.
    void ClearImpactCache(bool bNotifyLists);
    void ResetAvailableCounts();
    void ResetAppointmentCounts();
    void SetCountingAvailable(bool b) { SetAvailableCountsValid(b); }

    // ---- Completed checks and web brokers ----
    // At most one check per window: 1 s when urgent, else 10 s.
    void RequestCompletedCheck(bool bUrgent);
    // The web allocation agent whose broker name matches (letter case ignored); -1 when none.
    LONG FindWebAllocationAgent(const CString& strBroker) const;
    void GetWebAllocationBrokers(std::map<LONG, CString>& mapBrokers) const;

    // ---- Quota lock ----
    // Adds every subscriber of other, with its flag.
    void CopyQuotaSubscribers(const CQuotaQel& other);

    // ---- Set-up at the survey's load, completion and the survey thread's lock timers ----
    bool IsSetUp() const { return m_bSetUp.load(); }
    void SetSetUp(bool b) { m_bSetUp.store(b); }
    // Sets the quota tree and category definition up for the questionnaire and marks the quota set up;
    // false when the stored definition had to change (the caller saves it). bUpdatingCategories: the
    // category definition changed and the survey is updating its categories.
    bool SetUp(const CQuestionnaire& questionnaire, bool bFirstLoad, bool& bUpdatingCategories);
    // Whether the survey's quota target is reached.
    bool CheckCompleted(bool bFlag);
    void SetSurveyId(LONG nSurveyId);
    // The panel broker's index; -1 when unknown.
    int GetBrokerIndex(const CString& strBroker) const;
    // The granted quota lock expired.
    void OnLockTimeout();
    // The pending quota-lock request timed out.
    void OnPendingLockTimeout();

protected:
    LONG m_nSurveyId;
    std::atomic<bool> m_bTreeLoaded{false};
    std::atomic<bool> m_bAvailableCountsValid{false};
    CQuotaCategoryDefinition m_categoryDefinition;
    mutable CReaderWriterLock m_lckMapImpacts;
    std::map<CContactCategory, std::shared_ptr<const CQuotaImpact>> m_mapImpacts;
    mutable CReaderWriterLock m_lckMapCategoryQuotaFull;
    // true: full definitively; false: full only when running interviews count.
    std::map<CContactCategory, bool> m_mapCategoryQuotaFull;
    mutable CReaderWriterLock m_lckMapTokenDistance;
    std::map<int, TokenDifference> m_mapTokenDistance;
    LONG m_nTotalTarget = TOTAL_TARGET_UNKNOWN;
    // Milliseconds of the tick count before which no further completed check is requested.
    std::atomic<ULONGLONG> m_nNextCompletedCheckTick{0};
    mutable CReaderWriterLock m_lockValues;
    std::atomic<LONG> m_nCompletedSignature{0};
    mutable CReaderWriterLock m_lckUpdatedTokens;
    std::map<int, bool> m_mapUpdatedTokens;
    mutable CReaderWriterLock m_lckRunningInterviews;
    std::map<CatiKey, RunningCatiInterview> m_mapRunningInterviewsCati;
    // (original category, current category)
    std::map<GUID, std::pair<CContactCategory, CContactCategory>, CGuidLess> m_mapRunningInterviewsWeb;
    // true: a remove arrived while the add was pending.
    std::map<GUID, bool, CGuidLess> m_mapRunningWebInterviewsAddPending;
    std::map<int, CContactCategory> m_mapUpdatedRunningInterviewsCati;
    std::set<int> m_setRemovedRunningInterviewsCati;
    CGuidCategoryMap m_mapUpdatedRunningInterviewsWeb;
    CGuidSet m_setRemovedRunningInterviewsWeb;
    mutable CReaderWriterLock m_lckCountedLists;
    std::set<LONG> m_setCountedLists;
    mutable CCriticalSection m_csQuotaLock;
    // 0 none, 1 pending, 2 locked.
    LONG m_nQuotaLockState = 0;
    LONG m_nQuotaLockSource = -1;
    LONG m_nQuotaLockRequestId = -1;
    std::map<LONG, bool> m_mapQuotaSubscribers;
    std::map<LONG, bool> m_mapQuotaLockAcks;
    std::atomic<bool> m_bUpdatePending{false};
    std::atomic<bool> m_bRuntimeValuesRead{false};
    std::atomic<IQuotaRunningCounts*> m_pRunningCounts{nullptr};
    std::atomic<bool> m_bSetUp{false};

private:
    // The copy's own part of the two assignments: definition, counted lists, subscribers, caches emptied.
    void CopyCountedLists(const CQuotaQel& other);
    void ClearReachedAndDistances();
};
