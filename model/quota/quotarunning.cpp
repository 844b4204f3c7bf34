// The interviews running now, telephone and web, and their running counts.
#include "model/quota/quotaqel.h"

#include "infra/log/applog.h"
#include "model/contacts/contact.h"
#include "model/tasks/surveytask.h"
#include "platform/debug.h"
#include "tevcmn/guid.h"

namespace {

// One change of a category's (completed, incompleted, running) counts.
struct SRunningCountDiff {
    // The changes are signed. The restore and count methods gather them under
    // m_lckRunningInterviews and pass them on after its release, so UpdateCategoryCounts does not
    // take its locks inside that one.
    CContactCategory category;
    LONG nCompleted = 0;
    LONG nIncompleted = 0;
    LONG nRunning = 0;
};
using RunningCountDiffs = std::vector<SRunningCountDiff>;

// The trace log when the debug level asks for this file's lines, so their texts are built only then.
CAppLog* RunningTraceLog()
{
    CAppLog* pLog = GetAppLog();
    // Null both without a log and below level 5, so callers need a single test before they format
    // a text.
    return pLog && pLog->GetDebugLevel() >= 5 ? pLog : nullptr;
}

CString RunningCatiKeyText(const CQuotaQel::CatiKey& key)
{
    CString strKey;
    strKey.Format(u"(%ld,%ld)", key.first, key.second);
    return strKey;
}

CString RunningGuidText(const GUID& guid) { return CGuid(guid).ToString(); }

// A category without bytes holds no count: nothing to move for it.
void AddRunningDiff(RunningCountDiffs& arrDiffs, const CContactCategory& category, LONG nCompleted, LONG nIncompleted,
                    LONG nRunning)
{
    if (category.IsEmpty() || (nCompleted == 0 && nIncompleted == 0 && nRunning == 0)) return;
    arrDiffs.push_back({category, nCompleted, nIncompleted, nRunning});
}

// The defaults mean no allocation and serve the telephone interviews; the web method passes the
// broker's agent. The zeros leave appointment, reserved and available counts as they are.
void PassRunningDiffs(CQuotaQel& quota, const RunningCountDiffs& arrDiffs, LONG nAllocationType = 0,
                      LONG nAllocationOwnerId = -1)
{
    for (const SRunningCountDiff& diff : arrDiffs)
        quota.UpdateCategoryCounts(diff.category, nAllocationType, nAllocationOwnerId, diff.nCompleted,
                                   diff.nIncompleted, 0, 0, diff.nRunning, 0, 0, 0, 0);
}

// The stored data of an interview: the completed count when its last result was 0, else the incompleted.
void AddStoredDataDiff(RunningCountDiffs& arrDiffs, const CContactCategory& category, bool bCompleted, LONG nSign,
                       LONG nRunning)
{
    // One diff can move the stored data and the running count together: not completed, sign -1 and
    // running +1 give (0, -1, +1), an interview going from incompleted to running.
    AddRunningDiff(arrDiffs, category, bCompleted ? nSign : 0, bCompleted ? 0 : nSign, nRunning);
}

LPCTSTR RunningRequestFormat(bool bWeb, int nType)
{
    switch (nType) {
    case CQuotaQel::REQUEST_ADD:
        return bWeb ? u"UpdateCategoryForRunningWebInterview(%ld): Request add %s to running interviews"
                    : u"UpdateCategoryForRunningCatiInterview(%ld): Request add %s to running interviews";
    case CQuotaQel::REQUEST_REMOVE:
        return bWeb ? u"UpdateCategoryForRunningWebInterview(%ld): Request remove %s from running interviews"
                    : u"UpdateCategoryForRunningCatiInterview(%ld): Request remove %s from running interviews";
    default:
        return bWeb ? u"UpdateCategoryForRunningWebInterview(%ld): Request update %s in running interviews"
                    : u"UpdateCategoryForRunningCatiInterview(%ld): Request update %s in running interviews";
    }
}

CQuotaQel::CatiKey RunningCatiKey(const CContact& contact)
{
    // With a list the key outlives a change of call id, which is why the record keeps the call id
    // and compares it separately. Without a list a new call id makes a new key.
    if (contact.GetListId() > 0) return {contact.GetListId(), contact.GetId()};
    return {-1, contact.GetCallId()};
}

}  // namespace

// Works in three steps: under the read lock it turns the request into what really has to happen,
// under the write lock it changes the record and the sets of updated and removed calls, and with
// the locks released it passes the count changes on.
void CQuotaQel::UpdateCategoryForRunningCatiInterview(const CContact& contact, const CContactCategory& category,
                                                      int nType, bool bLockAndCount)
{
    ASSERT(nType == REQUEST_ADD || nType == REQUEST_REMOVE || nType == REQUEST_UPDATE);
    const LONG nCallId = contact.GetCallId();
    const CatiKey key = RunningCatiKey(contact);
    if (CAppLog* pLog = RunningTraceLog()) pLog->LogDebug(5, RunningRequestFormat(false, nType), m_nSurveyId, RunningCatiKeyText(key));

    RunningCountDiffs arrStored;
    CContactCategory catPrevious;
    bool bChanged = true;
    {
        CReadLockGuard lock(m_lckRunningInterviews);
        const auto it = m_mapRunningInterviewsCati.find(key);
        if (it == m_mapRunningInterviewsCati.end()) {
            // Removing an interview that is not running changes nothing, so a repeated removal
            // does not lower the running count twice.
            if (nType == REQUEST_REMOVE) return;
            if (nType == REQUEST_UPDATE) {
                ASSERT(!"UpdateCategoryForRunningCatiInterview: update of an interview that is not running");
                // Its stored data leaves the counts it is in while it runs.
                if (!contact.GetQuotaCategory().IsEmpty() && contact.GetTaskInterviewGuid() != GUID_NULL) {
                    // State 1 means the data is in the completed count and state 0 in the
                    // incompleted one; for other states nothing is taken out.
                    if (contact.GetSurveyInterviewState() == 1)
                        AddRunningDiff(arrStored, contact.GetQuotaCategory(), -1, 0, 0);
                    else if (contact.GetSurveyInterviewState() == 0)
                        AddRunningDiff(arrStored, contact.GetQuotaCategory(), 0, -1, 0);
                }
                // From here on the request is an add, so no previous category loses a running
                // count.
                nType = REQUEST_ADD;
            }
        } else {
            catPrevious = it->second.catCurrent;
            // The record decides, not the request: a second add becomes an update, so the
            // interview is not counted twice. An update of a record without a category, as the
            // forget methods leave it, becomes an add because there is no count to take back.
            if (nType == REQUEST_ADD)
                nType = REQUEST_UPDATE;
            else if (nType == REQUEST_UPDATE && catPrevious.IsEmpty())
                nType = REQUEST_ADD;
            // A new call id alone is a change as well, since the record and the map of updated
            // calls must carry it; the counts are left alone in that case.
            bChanged = catPrevious != category || it->second.nCallId != nCallId;
        }
    }
    if (nType == REQUEST_UPDATE && !bChanged) return;

    {
        // The survey's quota lock is taken before m_lckRunningInterviews, as in the web method;
        // keep that order, since the reverse could deadlock. pSurvey is declared first so that it
        // is destroyed last and the lock's owner outlives the guard.
        std::shared_ptr<const CSurveyTask> pSurvey;
        std::unique_ptr<CWriteLockGuard> pQuotaLock;
        if (bLockAndCount && (pSurvey = GetSurveyTask()))
            pQuotaLock = std::make_unique<CWriteLockGuard>(pSurvey->GetQuotaLock());
        CWriteLockGuard lock(m_lckRunningInterviews);
        CAppLog* pLog = RunningTraceLog();
        // Looked up again because the map may have changed between the read lock and the write
        // lock.
        const auto it = m_mapRunningInterviewsCati.find(key);
        if (nType == REQUEST_REMOVE) {
            if (it != m_mapRunningInterviewsCati.end()) {
                if (pLog)
                    pLog->LogDebug(5, u"UpdateCategoryForRunningCatiInterview(%ld): Removed %s from running interviews",
                                   m_nSurveyId, RunningCatiKeyText(key));
                // The call id is copied before the erase, which makes the iterator invalid.
                const LONG nStoredCallId = it->second.nCallId;
                m_mapRunningInterviewsCati.erase(it);
                if (nStoredCallId > 0) {
                    // A removed call leaves the updated map and enters the removed set; an add or
                    // update takes it out of the removed set again. Call ids of 0 or below go into
                    // neither.
                    m_mapUpdatedRunningInterviewsCati.erase(nStoredCallId);
                    m_setRemovedRunningInterviewsCati.insert(nStoredCallId);
                }
            }
        } else {
            if (pLog)
                pLog->LogDebug(5,
                               nType == REQUEST_UPDATE
                                   ? u"UpdateCategoryForRunningCatiInterview(%ld): Updated %s in running interviews"
                                   : u"UpdateCategoryForRunningCatiInterview(%ld): Added %s to running interviews",
                               m_nSurveyId, RunningCatiKeyText(key));
            RunningCatiInterview record;
            record.nCallId = nCallId;
            // The record is built anew, so the category its stored data was taken out of has to be
            // carried over; otherwise a change of category would lose it. A first add leaves it
            // empty.
            if (it != m_mapRunningInterviewsCati.end()) record.catOriginal = it->second.catOriginal;
            record.catCurrent = category;
            // Read afresh at each change: a contact may have no interview GUID at first, and the
            // restore and count methods treat records with and without one differently.
            record.guidInterview = contact.GetTaskInterviewGuid();
            record.bLastResultZero = contact.GetLastWebResult() == 0 || contact.GetLastTelephonyResult() == 0;
            m_mapRunningInterviewsCati[key] = std::move(record);
            if (nCallId > 0) {
                if (bChanged) m_mapUpdatedRunningInterviewsCati[nCallId] = category;
                m_setRemovedRunningInterviewsCati.erase(nCallId);
            }
        }
    }

    // Passed on even when bLockAndCount is false; that flag governs the running counts and the
    // survey's lock.
    PassRunningDiffs(*this, arrStored);
    if (!bLockAndCount || (nType == REQUEST_UPDATE && catPrevious == category)) return;
    RunningCountDiffs arrDiffs;
    // A change from category A to B gives A running -1 and B running +1; an add has the second
    // half alone, a removal the first.
    if (nType != REQUEST_ADD) AddRunningDiff(arrDiffs, catPrevious, 0, 0, -1);
    if (nType != REQUEST_REMOVE) AddRunningDiff(arrDiffs, category, 0, 0, +1);
    PassRunningDiffs(*this, arrDiffs);
}

// A first add comes in two steps. Without pNew it leaves a pending mark and queues the interview
// with the survey task; an add with pNew, which tells whether the interview is new, then clears
// the mark and enters it. The counts are changed at the end, outside the locks.
void CQuotaQel::UpdateCategoryForRunningWebInterview(const GUID& guidInterview, const CContactCategory& category,
                                                     int nType, const CString& strBroker, const bool* pNew)
{
    ASSERT(nType == REQUEST_ADD || nType == REQUEST_REMOVE || nType == REQUEST_UPDATE);
    if (CAppLog* pLog = RunningTraceLog()) {
        if (nType == REQUEST_ADD && pNew)
            pLog->LogDebug(5, u"UpdateCategoryForRunningWebInterview(%ld): Request add %s to running interviews (new: %d)",
                           m_nSurveyId, RunningGuidText(guidInterview), *pNew ? 1 : 0);
        else
            pLog->LogDebug(5, RunningRequestFormat(true, nType), m_nSurveyId, RunningGuidText(guidInterview));
    }
    LONG nAllocationType = 0;
    LONG nAllocationOwnerId = -1;
    if (!strBroker.IsEmpty()) {
        const LONG nAgentId = FindWebAllocationAgent(strBroker);
        // FindWebAllocationAgent gives -1 for an unknown broker; the counts then change without an
        // allocation.
        if (nAgentId > 0) {
            nAllocationType = 1;
            nAllocationOwnerId = nAgentId;
        }
    }

    // A first add waits for the survey task; what arrives meanwhile is held back or dropped.
    bool bPending = false;
    {
        CReadLockGuard lock(m_lckRunningInterviews);
        bPending = m_mapRunningWebInterviewsAddPending.count(guidInterview) != 0;
    }
    if (bPending) {
        // The two kinds of request that go on from here are a removal and the add that carries
        // pNew.
        if (nType == REQUEST_UPDATE || (nType == REQUEST_ADD && !pNew)) {
            if (CAppLog* pLog = RunningTraceLog())
                pLog->LogDebug(5,
                               nType == REQUEST_UPDATE
                                   ? u"UpdateCategoryForRunningWebInterview(%ld): Interview %s update requested while previous 'add' request is pending - ignoring request"
                                   : u"UpdateCategoryForRunningWebInterview(%ld): Interview %s add requested while previous 'add' request is pending - ignoring request",
                               m_nSurveyId, RunningGuidText(guidInterview));
            return;
        }
        bool bRemoved = false;
        // The mark is looked up again under the write lock because the add may have finished in
        // between. A removal that finds it gone goes on to the normal path below.
        bool bStillPending = false;
        {
            CWriteLockGuard lock(m_lckRunningInterviews);
            const auto it = m_mapRunningWebInterviewsAddPending.find(guidInterview);
            if (it != m_mapRunningWebInterviewsAddPending.end()) {
                bStillPending = true;
                if (nType == REQUEST_REMOVE) {
                    // The removal is noted in the mark, as the interview is not in the running map
                    // yet. The add that carries pNew finds the note, and the interview is then not
                    // entered at all.
                    it->second = true;
                } else {
                    bRemoved = it->second;
                    m_mapRunningWebInterviewsAddPending.erase(it);
                }
            }
        }
        if (bStillPending && nType == REQUEST_REMOVE) {
            if (CAppLog* pLog = RunningTraceLog())
                pLog->LogDebug(5, u"UpdateCategoryForRunningWebInterview(%ld): Interview %s remove requested while previous 'add' request is pending - postponing removal",
                               m_nSurveyId, RunningGuidText(guidInterview));
            return;
        }
        // bRemoved can be true only for an add with pNew, so pNew may be read here. No running
        // count was added for this interview, so none is taken back.
        if (bRemoved) {
            if (CAppLog* pLog = RunningTraceLog())
                pLog->LogDebug(5, u"UpdateCategoryForRunningWebInterview(%ld): Interview %s remove requested while 'add' request was pending - executing remove now",
                               m_nSurveyId, RunningGuidText(guidInterview));
            RunningCountDiffs arrDiffs;
            // Its stored data returns to the incompleted count.
            if (!*pNew) AddRunningDiff(arrDiffs, category, 0, +1, 0);
            PassRunningDiffs(*this, arrDiffs, nAllocationType, nAllocationOwnerId);
            return;
        }
    }

    CContactCategory catOriginal, catPrevious;
    bool bKeepsOriginal = false;
    bool bFound = false;
    {
        CReadLockGuard lock(m_lckRunningInterviews);
        const auto it = m_mapRunningInterviewsWeb.find(guidInterview);
        bFound = it != m_mapRunningInterviewsWeb.end();
        if (bFound) {
            catOriginal = it->second.first;
            catPrevious = it->second.second;
        }
    }
    if (!bFound) {
        if (nType == REQUEST_REMOVE) return;
        nType = REQUEST_ADD;
        if (!pNew) {
            const std::shared_ptr<const CSurveyTask> pSurvey = GetSurveyTask();
            // Without a survey task nobody would complete the add, so it ends before the mark is
            // set; a mark left behind would hold back later updates of this interview.
            if (!pSurvey) return;
            {
                // The mark is set before the request is queued, so that the add coming back finds
                // it, and the lock is released before the survey is called.
                CWriteLockGuard lock(m_lckRunningInterviews);
                m_mapRunningWebInterviewsAddPending[guidInterview] = false;
            }
            pSurvey->QueueRunningWebInterviewAdd(guidInterview, category, strBroker);
            return;
        }
        bKeepsOriginal = !*pNew;
    } else {
        // An interview already running keeps its standing: it has stored data outside the counts
        // exactly when its first category has a value.
        bKeepsOriginal = !catOriginal.IsEmpty();
        if (nType == REQUEST_ADD)
            nType = REQUEST_UPDATE;
        else if (nType == REQUEST_UPDATE && catPrevious.IsEmpty())
            nType = REQUEST_ADD;
    }
    // For an interview not found before, catPrevious is empty, so an add with an empty category is
    // entered below but not put among the updated ones.
    const bool bChanged = catPrevious != category;
    if (nType == REQUEST_UPDATE && !bChanged) return;

    {
        // Same lock order as in the telephone method, the survey's quota lock first; without a
        // survey task the records are changed under m_lckRunningInterviews alone.
        const std::shared_ptr<const CSurveyTask> pSurvey = GetSurveyTask();
        std::unique_ptr<CWriteLockGuard> pQuotaLock;
        if (pSurvey) pQuotaLock = std::make_unique<CWriteLockGuard>(pSurvey->GetQuotaLock());
        CWriteLockGuard lock(m_lckRunningInterviews);
        CAppLog* pLog = RunningTraceLog();
        if (nType == REQUEST_REMOVE) {
            if (pLog)
                pLog->LogDebug(5, u"UpdateCategoryForRunningWebInterview(%ld): Removed %s from running interviews",
                               m_nSurveyId, RunningGuidText(guidInterview));
            m_mapRunningInterviewsWeb.erase(guidInterview);
            // As with the telephone calls, an interview is moved from the updated map to the
            // removed set, and back by the branch below.
            m_mapUpdatedRunningInterviewsWeb.erase(guidInterview);
            m_setRemovedRunningInterviewsWeb.insert(guidInterview);
        } else {
            if (pLog)
                pLog->LogDebug(5,
                               bKeepsOriginal
                                   ? u"UpdateCategoryForRunningWebInterview(%ld): Updated %s in running interviews"
                                   : u"UpdateCategoryForRunningWebInterview(%ld): Added %s to running interviews",
                               m_nSurveyId, RunningGuidText(guidInterview));
            // The first category stays empty for an interview without stored data; a later removal
            // then returns nothing to the incompleted count.
            m_mapRunningInterviewsWeb[guidInterview] = {bKeepsOriginal ? category : CContactCategory(), category};
            if (bChanged) m_mapUpdatedRunningInterviewsWeb[guidInterview] = category;
            m_setRemovedRunningInterviewsWeb.erase(guidInterview);
        }
    }

    RunningCountDiffs arrDiffs;
    // A removal of an interview with stored data in A gives A incompleted +1 here and running -1
    // on the next line. For an interview without stored data the empty category makes
    // AddRunningDiff drop the first part.
    if (nType == REQUEST_REMOVE) AddRunningDiff(arrDiffs, catOriginal, 0, +1, 0);
    if (nType != REQUEST_ADD) AddRunningDiff(arrDiffs, catPrevious, 0, 0, -1);
    if (nType != REQUEST_REMOVE) AddRunningDiff(arrDiffs, category, 0, 0, +1);
    PassRunningDiffs(*this, arrDiffs, nAllocationType, nAllocationOwnerId);
}

bool CQuotaQel::GetRunningCatiInterviewCategory(const CContact& contact, CContactCategory& category)
{
    CReadLockGuard lock(m_lckRunningInterviews);
    const auto it = m_mapRunningInterviewsCati.find(RunningCatiKey(contact));
    if (it == m_mapRunningInterviewsCati.end()) return false;
    category = it->second.catCurrent;
    return true;
}

bool CQuotaQel::GetRunningWebInterviewCategory(const GUID& guidInterview, CContactCategory& category)
{
    CReadLockGuard lock(m_lckRunningInterviews);
    const auto it = m_mapRunningInterviewsWeb.find(guidInterview);
    if (it == m_mapRunningInterviewsWeb.end()) return false;
    category = it->second.first;
    return true;
}

void CQuotaQel::CollectRunningCatiInterviewGuids(CGuidSet& setGuids)
{
    CReadLockGuard lock(m_lckRunningInterviews);
    // Telephone interviews without a GUID are left out. The set is added to, not emptied, so one
    // set can take both telephone and web interviews.
    for (const auto& [key, record] : m_mapRunningInterviewsCati)
        if (record.guidInterview != GUID_NULL) setGuids.insert(record.guidInterview);
}

void CQuotaQel::CollectRunningWebInterviews(CGuidSet& setGuids)
{
    CReadLockGuard lock(m_lckRunningInterviews);
    for (const auto& [guid, categories] : m_mapRunningInterviewsWeb) setGuids.insert(guid);
}

void CQuotaQel::ForgetRunningCatiCategories()
{
    CWriteLockGuard lock(m_lckRunningInterviews);
    // The interviews stay in the map with their GUIDs and call ids, by which the restore methods
    // find them again; just the categories go. No counts are changed here, and the calls with an
    // id count as removed until an update brings a category.
    for (auto& [key, record] : m_mapRunningInterviewsCati) {
        if (record.nCallId > 0) m_setRemovedRunningInterviewsCati.insert(record.nCallId);
        record.catOriginal.Clear();
        record.catCurrent.Clear();
    }
    m_mapUpdatedRunningInterviewsCati.clear();
}

void CQuotaQel::ForgetRunningWebCategories()
{
    CWriteLockGuard lock(m_lckRunningInterviews);
    // Both categories are emptied because RestoreRunningWebCategories fills only records where
    // both are empty.
    for (auto& [guid, categories] : m_mapRunningInterviewsWeb) {
        m_setRemovedRunningInterviewsWeb.insert(guid);
        categories.first.Clear();
        categories.second.Clear();
    }
    m_mapUpdatedRunningInterviewsWeb.clear();
}

void CQuotaQel::RestoreRunningCatiCategories(const CGuidCategoryMap& mapCategories)
{
    RunningCountDiffs arrDiffs;
    {
        CWriteLockGuard lock(m_lckRunningInterviews);
        for (auto& [key, record] : m_mapRunningInterviewsCati) {
            // Interviews without a GUID are left to RestoreListCatiCategories. An original
            // category already present means the stored data is out of the counts, so repeating
            // the call does not take it out twice.
            if (record.guidInterview == GUID_NULL || !record.catOriginal.IsEmpty()) continue;
            const auto itStored = mapCategories.find(record.guidInterview);
            if (itStored == mapCategories.end()) continue;
            record.catOriginal = itStored->second;
            // Noted before the next line fills the current category. If an update has set one
            // since the categories were forgotten, it is kept and already has its running count.
            const bool bNoCurrent = record.catCurrent.IsEmpty();
            if (bNoCurrent) record.catCurrent = itStored->second;
            // With stored category A and a last result of 0, A gets (-1, 0, +1) when there was no
            // current category and (-1, 0, 0) when there was one.
            AddStoredDataDiff(arrDiffs, itStored->second, record.bLastResultZero, -1, bNoCurrent ? +1 : 0);
        }
    }
    PassRunningDiffs(*this, arrDiffs);
}

void CQuotaQel::RestoreRunningWebCategories(const CGuidCategoryMap& mapCategories)
{
    RunningCountDiffs arrDiffs;
    {
        CWriteLockGuard lock(m_lckRunningInterviews);
        for (auto& [guid, categories] : m_mapRunningInterviewsWeb) {
            // An empty first category beside a filled second one marks a running interview without
            // stored data; it is left as it is.
            if (!categories.first.IsEmpty() || !categories.second.IsEmpty()) continue;
            const auto itStored = mapCategories.find(guid);
            if (itStored == mapCategories.end()) continue;
            categories = {itStored->second, itStored->second};
            // The interview leaves the incompleted count and enters the running count of the same
            // category in one change.
            AddRunningDiff(arrDiffs, itStored->second, 0, -1, +1);
        }
    }
    PassRunningDiffs(*this, arrDiffs);
}

void CQuotaQel::RestoreListCatiCategories(LONG nListId, const std::map<LONG, CContactCategory>& mapCategories)
{
    RunningCountDiffs arrDiffs;
    {
        CWriteLockGuard lock(m_lckRunningInterviews);
        for (auto& [key, record] : m_mapRunningInterviewsCati) {
            // Takes the records RestoreRunningCatiCategories passes over, those without an
            // interview GUID, and matches them by contact id within the list.
            if (key.first != nListId || record.guidInterview != GUID_NULL || !record.catOriginal.IsEmpty()) continue;
            const auto itCategory = mapCategories.find(key.second);
            if (itCategory == mapCategories.end()) continue;
            record.catOriginal = itCategory->second;
            if (record.catCurrent.IsEmpty()) {
                record.catCurrent = itCategory->second;
                // Without an interview GUID there is no stored data to take out, so the running
                // count alone changes, and only if no current category was set meanwhile.
                AddRunningDiff(arrDiffs, itCategory->second, 0, 0, +1);
            }
        }
    }
    PassRunningDiffs(*this, arrDiffs);
}

// Applies the whole effect of the running telephone interviews to the counts. It adds to what is
// there, so the counts must not contain these interviews yet; a second call would count them
// twice.
void CQuotaQel::CountRunningCatiInterviews()
{
    RunningCountDiffs arrDiffs;
    {
        CWriteLockGuard lock(m_lckRunningInterviews);
        for (const auto& [key, record] : m_mapRunningInterviewsCati) {
            // The GUID has to be tested because RestoreListCatiCategories also gives an original
            // category to interviews without one, and those have no stored data in the counts.
            if (record.guidInterview != GUID_NULL) AddStoredDataDiff(arrDiffs, record.catOriginal, record.bLastResultZero, -1, 0);
            AddRunningDiff(arrDiffs, record.catCurrent, 0, 0, +1);
        }
    }
    PassRunningDiffs(*this, arrDiffs);
}

// The counterpart for web interviews, with the same condition that they are not in the counts yet.
// Wherever this code writes the pair, the first category is empty or equal to the second, so both
// changes can be booked on the second: (0, -1, +1) with stored data, (0, 0, +1) without.
void CQuotaQel::CountRunningWebInterviews()
{
    RunningCountDiffs arrDiffs;
    {
        CWriteLockGuard lock(m_lckRunningInterviews);
        for (const auto& [guid, categories] : m_mapRunningInterviewsWeb)
            AddRunningDiff(arrDiffs, categories.second, 0, categories.first.IsEmpty() ? 0 : -1, +1);
    }
    PassRunningDiffs(*this, arrDiffs);
}
