// The list state's contact sets, request results, unavailable categories, availability tables and
// category sizes. A lock that is not granted logs itself (the guards); each operation then answers as a
// busy list should: nothing changed, or for the availability tests "available", so that the list is asked.
#include <algorithm>

#include "infra/log/applog.h"
#include "model/lists/listruntimestate.h"
#include "platform/debug.h"
#include "tevcmn/timetools.h"

namespace {

// Availability times are compared with this clock, so the times given to the setters have to be in
// UTC as well.
COleDateTime NowUtc()
{
    return CTimeTools::GetCurrentTimeUTC();
}

// The agent's time, else the time for all agents; null when neither is there.
const COleDateTime* FindTime(const std::map<LONG, COleDateTime>& mapTimes, LONG nAgentId)
{
    // An agent's own time wins even when it is the later one: with 10:00 for agent 0 and 12:00 for
    // agent 7, agent 7 gets 12:00 and agent 8 gets 10:00.
    auto it = mapTimes.find(nAgentId);
    if (it == mapTimes.end()) it = mapTimes.find(0);
    return it == mapTimes.end() ? nullptr : &it->second;
}

// With 09:00 for agent 3 and 12:00 for agent 7, setting 10:00 for agent 0 removes the entry of
// agent 7 and keeps that of agent 3. An equal time is removed as well, being not earlier. A time
// for a single agent replaces just that agent's entry.
void SetTime(std::map<LONG, COleDateTime>& mapTimes, const COleDateTime& odtTime, LONG nAgentId)
{
    // A time for all agents supersedes every later agent-specific time; earlier ones stay.
    if (nAgentId == 0) std::erase_if(mapTimes, [&](const auto& entry) { return !(entry.second < odtTime); });
    mapTimes[nAgentId] = odtTime;
}

// The fraction in whole percent, truncated toward zero; exact, so that 29/100 reads 29, not 28.
LONG PercentOf(const CFraction& frac)
{
    // A fraction without a denominator reads as 0 percent, and the test keeps the division below
    // from dividing by zero.
    if (frac.GetDenominator() == 0) return 0;
    // Multiplied before dividing, so that no precision is lost: 2/3 gives 200 / 3 = 66. The
    // 128-bit type leaves room for the factor 100 even with a very large 64-bit numerator.
    return static_cast<LONG>(static_cast<__int128>(frac.GetNumerator()) * 100 / frac.GetDenominator());
}

CString FormatTime(const COleDateTime& odt)
{
    return CTimeTools::Format(odt, CTimeTools::df_date | CTimeTools::df_time);
}

// Runs fn under the lock; a lock that is not granted is reported, and the operation answers false.
template <class TGuard, class F>
bool Guarded(CReaderWriterLock& lock, DWORD dwTimeout, F fn)
{
    // The guard holds the lock until fn has returned. TGuard decides between reading and writing,
    // and true says that fn ran, not what it achieved.
    TGuard guard(lock, true, dwTimeout);
    if (!guard.IsLocked()) {
        ASSERT(FALSE);
        return false;
    }
    fn();
    return true;
}

}  // namespace

// ---- Contact sets -------------------------------------------------------------------------------------------

bool CContactListState::AddToSet(ESet eSet, const CSmartPtr<CContact>& pContact)
{
    // Every set has a lock of its own, so work on one set does not hold up the others. A contact
    // with the same id is replaced, and pContact must not be null because its id is the key.
    CWriteLockGuard guard(m_setLocks[eSet], true, GetLockTimeout());
    if (!guard.IsLocked()) return false;
    m_sets[eSet][pContact->GetId()] = pContact;
    return true;
}

// Three answers: 1 removed, 0 not in the set, -1 lock not granted. Code that tests the result as a
// bool would take -1 for a success.
int CContactListState::RemoveFromSet(ESet eSet, LONG nContactId)
{
    CWriteLockGuard guard(m_setLocks[eSet], true, GetLockTimeout());
    if (!guard.IsLocked()) return -1;
    return m_sets[eSet].erase(nContactId) ? 1 : 0;
}

// Answers 1, 0 or -1 like RemoveFromSet. With bWaitWithoutLimit the call waits for the lock as
// long as it takes, for callers that cannot work with an undecided answer.
int CContactListState::IsInSet(ESet eSet, LONG nContactId, bool bWaitWithoutLimit)
{
    CReadLockGuard guard(m_setLocks[eSet], true, bWaitWithoutLimit ? INFINITE : GetLockTimeout());
    if (!guard.IsLocked()) return -1;
    return m_sets[eSet].count(nContactId) ? 1 : 0;
}

// An empty pointer has two causes that the caller cannot tell apart: the contact is not in the
// set, or the lock was not granted. IsInSet does distinguish them.
CSmartPtr<CContact> CContactListState::GetFromSet(ESet eSet, LONG nContactId)
{
    CReadLockGuard guard(m_setLocks[eSet], true, GetLockTimeout());
    if (!guard.IsLocked()) return {};
    const auto it = m_sets[eSet].find(nContactId);
    return it == m_sets[eSet].end() ? CSmartPtr<CContact>() : it->second;
}

bool CContactListState::ClearSet(ESet eSet)
{
    CWriteLockGuard guard(m_setLocks[eSet], true, GetLockTimeout());
    if (!guard.IsLocked()) return false;
    m_sets[eSet].clear();
    return true;
}

// -1 means that the lock was not granted, whereas 0 is a set that really is empty.
LONG CContactListState::GetSetSize(ESet eSet)
{
    CReadLockGuard guard(m_setLocks[eSet], true, GetLockTimeout());
    return guard.IsLocked() ? static_cast<LONG>(m_sets[eSet].size()) : -1;
}

// Ids are added behind what arrIds already holds, so a caller can collect several sets in one
// vector and has to clear it beforehand if that is not wanted.
bool CContactListState::AppendSetIds(ESet eSet, std::vector<LONG>& arrIds)
{
    CReadLockGuard guard(m_setLocks[eSet], true, GetLockTimeout());
    if (!guard.IsLocked()) return false;
    for (const auto& entry : m_sets[eSet]) arrIds.push_back(entry.first);
    return true;
}

// The sets are keyed by contact id, so a call id needs a walk through the whole set, and the first
// match is returned. The walk dereferences the stored pointers without a test, which is why null
// pointers must not get into a set.
CSmartPtr<CContact> CContactListState::FindByCallId(ESet eSet, LONG nCallId, bool bWaitWithoutLimit)
{
    CReadLockGuard guard(m_setLocks[eSet], true, bWaitWithoutLimit ? INFINITE : GetLockTimeout());
    if (!guard.IsLocked()) return {};
    for (const auto& entry : m_sets[eSet])
        if (entry.second->GetCallId() == nCallId) return entry.second;
    return {};
}

CSmartPtr<CContact> CContactListState::FindByVocatraCallId(ESet eSet, LONG nVocatraCallId)
{
    CReadLockGuard guard(m_setLocks[eSet], true, GetLockTimeout());
    if (!guard.IsLocked()) return {};
    for (const auto& entry : m_sets[eSet])
        if (entry.second->GetVocatraCallId() == nVocatraCallId) return entry.second;
    return {};
}

// Emptying and refilling happen under one write lock, so readers see the old set or the new one,
// not something between. Null pointers are left out, and of two contacts with the same id the
// later one stays.
bool CContactListState::ReplaceSet(ESet eSet, const std::vector<CSmartPtr<CContact>>& arrContacts)
{
    CWriteLockGuard guard(m_setLocks[eSet], true, GetLockTimeout());
    if (!guard.IsLocked()) return false;
    m_sets[eSet].clear();
    for (const CSmartPtr<CContact>& pContact : arrContacts)
        if (pContact.Get()) m_sets[eSet][pContact->GetId()] = pContact;
    return true;
}

// Finding and removing under one write lock makes sure that, of two threads after the same
// contact, just one receives it. On false, whether for a missing contact or a busy lock, pContact
// is untouched.
bool CContactListState::TakeFromSet(ESet eSet, LONG nContactId, CSmartPtr<CContact>& pContact)
{
    CWriteLockGuard guard(m_setLocks[eSet], true, GetLockTimeout());
    if (!guard.IsLocked()) return false;
    const auto it = m_sets[eSet].find(nContactId);
    if (it == m_sets[eSet].end()) return false;
    // Copied before the erase, which destroys the entry the iterator points to.
    pContact = it->second;
    m_sets[eSet].erase(it);
    return true;
}

// Changes contacts that are both in the set and in the map; the rest keep their category. The
// write lock is taken because the contacts themselves are changed, although the set's membership
// is not.
void CContactListState::SetCategories(ESet eSet, const std::map<LONG, CContactCategory>& mapCategories)
{
    CWriteLockGuard guard(m_setLocks[eSet], true, GetLockTimeout());
    if (!guard.IsLocked()) return;
    for (auto& [nId, pContact] : m_sets[eSet])
        if (const auto it = mapCategories.find(nId); it != mapCategories.end()) pContact->SetQuotaCategory(it->second);
}

// A busy lock answers false, the same as no contact in call for the task.
bool CContactListState::HasContactInCallForTask(LONG nTaskId)
{
    CReadLockGuard guard(m_setLocks[SET_IN_CALL], true, GetLockTimeout());
    if (!guard.IsLocked()) return false;
    return std::any_of(m_sets[SET_IN_CALL].begin(), m_sets[SET_IN_CALL].end(),
                       [&](const auto& entry) { return entry.second->GetTaskId() == nTaskId; });
}

// Replaces an earlier result under the same id. An empty pointer is stored as well, so
// TakeRequestResult can tell a request that ended without a contact (true, empty pointer) from one
// that has no result yet (false).
void CContactListState::StoreRequestResult(LONG nRequestId, const CSmartPtr<CContact>& pContact)
{
    CWriteLockGuard guard(m_lockRequestResults);
    m_requestResults[nRequestId] = pContact;
}

// A result can be collected once: the entry goes away in the same locked step that reads it, so
// the map does not grow with finished requests.
bool CContactListState::TakeRequestResult(LONG nRequestId, CSmartPtr<CContact>& pContact)
{
    CWriteLockGuard guard(m_lockRequestResults);
    const auto it = m_requestResults.find(nRequestId);
    if (it == m_requestResults.end()) return false;
    pContact = it->second;
    m_requestResults.erase(it);
    return true;
}

// ---- Unavailable categories ---------------------------------------------------------------------------------

void CContactListState::SetCategoryUnavailable(const CContactCategory& category, bool bUnavailable,
                                               const std::function<bool(const CContactCategory&)>& fnDropOther)
{
    // A contact without a quota category has nothing to mark.
    if (!category.HasValue()) return;
    const DWORD dwTimeout = GetLockTimeout();
    bool bListed = false;
    {
        // Looks under the read lock first, so that the case where nothing changes does not block
        // other readers. The inner block releases this lock before the write lock on the same
        // object is requested; holding on to it could make the thread wait for itself.
        CReadLockGuard guard(m_lockUnavailable, true, dwTimeout);
        if (!guard.IsLocked()) {
            ASSERT(FALSE);
            return;
        }
        bListed = std::find(m_arrUnavailableCategories.begin(), m_arrUnavailableCategories.end(), category) !=
                  m_arrUnavailableCategories.end();
    }
    // Nothing to change. This also means that fnDropOther is not called unless the category was
    // listed.
    if (bListed == bUnavailable) return;
    CWriteLockGuard guard(m_lockUnavailable, true, dwTimeout);
    if (!guard.IsLocked()) {
        ASSERT(FALSE);
        return;
    }
    auto& arr = m_arrUnavailableCategories;
    if (bUnavailable) {
        // Searched again because another thread may have added the category between the two locks;
        // otherwise it could be listed twice.
        if (std::find(arr.begin(), arr.end(), category) == arr.end()) arr.push_back(category);
        return;
    }
    std::erase(arr, category);
    // Lets the caller remove further categories in the same locked step when one becomes
    // available. The callback runs while the write lock is held, so it should be brief.
    if (fnDropOther) std::erase_if(arr, fnDropOther);
}

bool CContactListState::GetUnavailableCategories(std::vector<CContactCategory>& arrCategories)
{
    // Emptied before the lock is requested, so that a failure does not leave the caller with an
    // old list.
    arrCategories.clear();
    CReadLockGuard guard(m_lockUnavailable, true, GetLockTimeout());
    if (!guard.IsLocked()) {
        ASSERT(FALSE);
        return false;
    }
    arrCategories = m_arrUnavailableCategories;
    return true;
}

bool CContactListState::ClearUnavailableCategories()
{
    return Guarded<CWriteLockGuard>(m_lockUnavailable, GetLockTimeout(), [&] {
        m_arrUnavailableCategories.clear();
    });
}

// ---- Availability times -------------------------------------------------------------------------------------

bool CContactListState::SetCategoryTimeAvailable(const CContactCategory& category, int nChannel, const COleDateTime& odtTime,
                                                 LONG nAgentId)
{
    // Channel 1 is telephony and 2 is web. Other values are refused before the lock, since there
    // is a table for these two alone.
    if (nChannel != 1 && nChannel != 2) {
        ASSERT(FALSE);
        return false;
    }
    return Guarded<CWriteLockGuard>(m_lockAvailability, GetLockTimeout(), [&] {
        // Creates the entry if the category is new. The time map is made on first use: a missing
        // map means that nothing is known about the times, which HasQuotaContactsAvailable takes
        // as available.
        QuotaCategoryData& data = QuotaTable(nChannel)[category];
        if (!data.pTimes) data.pTimes = std::make_unique<std::map<LONG, COleDateTime>>();
        SetTime(*data.pTimes, odtTime, nAgentId);
    });
}

// Looks up exactly the given agent and does not fall back to the time for all agents, as FindTime
// does. When the answer is false, odtTime keeps its value.
bool CContactListState::GetCategoryTimeAvailable(const CContactCategory& category, int nChannel, COleDateTime& odtTime,
                                                 LONG nAgentId)
{
    if (nChannel != 1 && nChannel != 2) {
        ASSERT(FALSE);
        return false;
    }
    CReadLockGuard guard(m_lockAvailability, true, GetLockTimeout());
    if (!guard.IsLocked()) {
        ASSERT(FALSE);
        return false;
    }
    const QuotaCategoryTable& table = QuotaTable(nChannel);
    const auto it = table.find(category);
    if (it == table.end() || !it->second.pTimes) return false;
    const auto itTime = it->second.pTimes->find(nAgentId);
    if (itTime == it->second.pTimes->end()) return false;
    odtTime = itTime->second;
    return true;
}

bool CContactListState::ClearCategoryTimeAvailable(const CContactCategory& category, int nChannel)
{
    if (nChannel != 1 && nChannel != 2) {
        ASSERT(FALSE);
        return false;
    }
    return Guarded<CWriteLockGuard>(m_lockAvailability, GetLockTimeout(), [&] {
        QuotaCategoryData& data = QuotaTable(nChannel)[category];
        // Not the same as having no times: the fresh map says "not available" for all agents and
        // drops the agent-specific times. GetEarliestTimeAvailable passes over this value, because
        // it looks for something strictly earlier.
        data.pTimes = std::make_unique<std::map<LONG, COleDateTime>>();
        (*data.pTimes)[0] = NotAvailableTime();
    });
}

bool CContactListState::ClearCategoryTimesAvailable(int nChannel)
{
    if (nChannel != 1 && nChannel != 2) ASSERT(FALSE);
    return Guarded<CWriteLockGuard>(m_lockAvailability, GetLockTimeout(), [&] {
        // Resetting the maps returns the categories to "nothing known", so they count as available
        // again until new times are set. The contact counts in the entries remain.
        for (auto& entry : nChannel == 1 ? m_quotaTableTelephony : m_quotaTableWeb) entry.second.pTimes.reset();
    });
}

// Where the agent has a time of its own, the whole map of that category goes, including the times
// of other agents and the one for all agents. With 10:00 for agent 0 and 12:00 for agent 7,
// clearing agent 7 leaves no time at all. The web table is not touched.
bool CContactListState::ClearAgentCategoryTimesAvailable(LONG nAgentId)
{
    return Guarded<CWriteLockGuard>(m_lockAvailability, GetLockTimeout(), [&] {
        for (auto& entry : m_quotaTableTelephony)
            if (entry.second.pTimes && entry.second.pTimes->count(nAgentId)) entry.second.pTimes.reset();
    });
}

bool CContactListState::SetSkillCategoryTimeAvailable(const CContactCategory& category, const COleDateTime& odtTime,
                                                      LONG nAgentId)
{
    return Guarded<CWriteLockGuard>(m_lockSkillTimes, GetLockTimeout(), [&] {
        // No pruning here: skill times are kept per agent as they come.
        m_skillTimes[category][nAgentId] = odtTime;
    });
}

// Like GetCategoryTimeAvailable, this asks for the given agent exactly, without falling back to
// agent 0.
bool CContactListState::GetSkillCategoryTimeAvailable(const CContactCategory& category, COleDateTime& odtTime, LONG nAgentId)
{
    CReadLockGuard guard(m_lockSkillTimes, true, GetLockTimeout());
    if (!guard.IsLocked()) {
        ASSERT(FALSE);
        return false;
    }
    const auto it = m_skillTimes.find(category);
    if (it == m_skillTimes.end()) return false;
    const auto itTime = it->second.find(nAgentId);
    if (itTime == it->second.end()) return false;
    odtTime = itTime->second;
    return true;
}

bool CContactListState::ClearSkillCategoryTimeAvailable(const CContactCategory& category)
{
    return Guarded<CWriteLockGuard>(m_lockSkillTimes, GetLockTimeout(), [&] {
        // The assignment replaces the agent-specific times with a single "not available" for all
        // agents, the skill counterpart of ClearCategoryTimeAvailable.
        m_skillTimes[category] = {{0, NotAvailableTime()}};
    });
}

bool CContactListState::ClearSkillCategoryTimesAvailable()
{
    return Guarded<CWriteLockGuard>(m_lockSkillTimes, GetLockTimeout(), [&] {
        // Without entries nothing is known about the skills, so HasSkillContactsAvailable answers
        // true again for a category that has contacts.
        m_skillTimes.clear();
    });
}

bool CContactListState::ClearAgentSkillCategoryTimesAvailable(LONG nAgentId)
{
    return Guarded<CWriteLockGuard>(m_lockSkillTimes, GetLockTimeout(), [&] {
        // Removes the category's complete entry as soon as the agent has a time in it, so the
        // other agents' times for that skill go too.
        std::erase_if(m_skillTimes, [&](const auto& entry) { return entry.second.count(nAgentId) != 0; });
    });
}

bool CContactListState::GetEarliestTimeAvailable(bool bSkill, int nChannel, COleDateTime& odtTime, LONG nAgentId)
{
    const DWORD dwTimeout = GetLockTimeout();
    // Needed for skills as well, because this lock also guards the contact counts in m_skillTable.
    // Where both locks are held, availability is taken before skill times; the same order must be
    // kept elsewhere, or two threads could block each other.
    CReadLockGuard guardAvailability(m_lockAvailability, true, dwTimeout);
    if (!guardAvailability.IsLocked()) return false;
    // Starting from the "not available" time means that such entries cannot win, and bFound stays
    // false if there is nothing better.
    COleDateTime odtCandidate = NotAvailableTime();
    bool bFound = false;
    auto consider = [&](const COleDateTime* pTime) {
        if (pTime && *pTime < odtCandidate) {
            odtCandidate = *pTime;
            bFound = true;
        }
    };
    if (bSkill) {
        CReadLockGuard guardSkill(m_lockSkillTimes, true, dwTimeout);
        if (!guardSkill.IsLocked()) return false;
        // Take agent 7 and three categories: one with 2 contacts and times 10:00 for all and 12:00
        // for agent 7, one with 1 contact and 11:00 for all, and one with 0 contacts and 09:00.
        // The last is ignored, the first counts as 12:00, and the result is 11:00. Categories
        // without a time are passed over here, not taken as available now.
        for (const auto& [category, mapTimes] : m_skillTimes) {
            const auto itCount = m_skillTable.find(category);
            if (itCount != m_skillTable.end() && itCount->second > 0) consider(FindTime(mapTimes, nAgentId));
        }
    } else {
        if (nChannel != 1 && nChannel != 2) ASSERT(FALSE);
        for (const auto& [category, data] : nChannel == 2 ? m_quotaTableWeb : m_quotaTableTelephony)
            if (data.nCount > 0 && data.pTimes) consider(FindTime(*data.pTimes, nAgentId));
    }
    // The caller's value is overwritten just when a time was found.
    if (bFound) odtTime = odtCandidate;
    return bFound;
}

bool CContactListState::HasSkillContactsAvailable(const std::vector<CContactCategory>& arrSkillCategories, LONG nAgentId)
{
    const DWORD dwTimeout = GetLockTimeout();
    CReadLockGuard guardAvailability(m_lockAvailability, true, dwTimeout);
    if (!guardAvailability.IsLocked()) return true;
    CReadLockGuard guardSkill(m_lockSkillTimes, true, dwTimeout);
    if (!guardSkill.IsLocked()) return true;
    // Read once, so that the categories are all measured against the same moment.
    const COleDateTime odtNow = NowUtc();
    for (const CContactCategory& category : arrSkillCategories) {
        const auto itCount = m_skillTable.find(category);
        // A category without contacts cannot supply one, whatever its times say.
        if (itCount == m_skillTable.end() || itCount->second <= 0) continue;
        const auto itTimes = m_skillTimes.find(category);
        // Contacts but no recorded time: nothing holds them back, so the list is worth asking.
        if (itTimes == m_skillTimes.end()) return true;
        const COleDateTime* pTime = FindTime(itTimes->second, nAgentId);
        // FindTime returns null when there is neither an own time nor one for all agents, which
        // again counts as available. A time equal to now has been reached and counts too.
        if (!pTime || !(*pTime > odtNow)) return true;
    }
    return false;
}

bool CContactListState::HasQuotaContactsAvailable(const std::vector<CContactCategory>* pAgentCategories,
                                                  const std::vector<CContactCategory>& arrSkipped, LONG nAgentId)
{
    CReadLockGuard guard(m_lockAvailability, true, GetLockTimeout());
    if (!guard.IsLocked()) return true;
    const COleDateTime odtNow = NowUtc();
    // The skipped categories are tested first, so they stay excluded even when their time has
    // come. After that the rule is the one for skills: no time known, or a time not later than
    // now, means available.
    auto available = [&](const CContactCategory& category, const QuotaCategoryData& data) {
        if (std::find(arrSkipped.begin(), arrSkipped.end(), category) != arrSkipped.end()) return false;
        if (!data.pTimes) return true;
        const COleDateTime* pTime = FindTime(*data.pTimes, nAgentId);
        return !pTime || !(*pTime > odtNow);
    };
    // A null pointer means that the agent is not limited to certain categories. An empty vector
    // does limit the agent, namely to nothing, and leads to false.
    if (pAgentCategories) {
        for (const CContactCategory& category : *pAgentCategories) {
            const auto it = m_quotaTableTelephony.find(category);
            if (it != m_quotaTableTelephony.end() && it->second.nCount > 0 && available(category, it->second)) return true;
        }
        return false;
    }
    for (const auto& [category, data] : m_quotaTableTelephony)
        if (available(category, data)) return true;
    return false;
}

bool CContactListState::DiscardCategoryQuotaCache()
{
    return Guarded<CWriteLockGuard>(m_lockAvailability, GetLockTimeout(), [&] {
        // Drops the cached pImpact values for both channels and leaves counts and times in place,
        // so availability is not affected.
        for (auto* pTable : {&m_quotaTableTelephony, &m_quotaTableWeb})
            for (auto& entry : *pTable) entry.second.pImpact.reset();
    });
}

// A busy lock answers 0, the same as an unknown category, so 0 is no proof that a category is
// empty. The quota count is the one for telephony.
LONGLONG CContactListState::GetCategoryCount(const CContactCategory& category, bool bSkill)
{
    CReadLockGuard guard(m_lockAvailability, true, GetLockTimeout());
    if (!guard.IsLocked()) return 0;
    if (bSkill) {
        const auto it = m_skillTable.find(category);
        return it == m_skillTable.end() ? 0 : it->second;
    }
    const auto it = m_quotaTableTelephony.find(category);
    return it == m_quotaTableTelephony.end() ? 0 : it->second.nCount;
}

// ---- Category sizes -----------------------------------------------------------------------------------------

bool CContactListState::AddCategoryAvailableAndGetDiffSizesTotal(LONG nTaskId, const CContactBase& contact, bool bAvailable,
                                                                 bool bAvailableNow, SHORT nIgnoreQuotaImportanceMin,
                                                                 CategorySizes& diff)
{
    // Keeps two tallies in step for one contact: the counts per quota and skill category under
    // m_lockAvailability, then the category sizes under m_lockCategorySizes. The two locks are
    // held one after the other, not together. Changes to the sizes are also added to diff, which
    // is not reset here, so a caller can sum up several contacts.
    const CContactCategory& quota = contact.GetQuotaCategory();
    if (CAppLog* pLog = GetAppLog())
        pLog->LogDebug(5, u"%s(%ld) - contact (%ld,%ld), cat %s, available: %d, available now: %d",
                       u"CContactListState::AddCategoryAvailableAndGetDiffSizesTotal", nTaskId, contact.GetListId(),
                       contact.GetId(), quota.ToHexString().GetString(), bAvailable ? 1 : 0, bAvailableNow ? 1 : 0);
    // A contact that becomes available shows that its category has something to offer, so the mark
    // is removed. The reverse is not done, because one contact leaving does not mean that the
    // category is empty. It runs before the locks below are taken.
    if (bAvailable) SetCategoryUnavailable(quota, false);
    const LONG d = bAvailable ? 1 : -1;
    const DWORD dwTimeout = GetLockTimeout();
    if (contact.IsAvailableForTelephony(false)) {
        CWriteLockGuard guard(m_lockAvailability, true, dwTimeout);
        if (!guard.IsLocked()) return false;
        if (quota.HasValue()) {
            // The index operator adds a new category with a count of 0. The reference may be used
            // just while the lock is held.
            LONGLONG& nCount = m_quotaTableTelephony[quota].nCount;
            nCount += d;
            ASSERT(nCount >= 0);
        }
        if (contact.GetSkillCategory().HasValue()) {
            LONGLONG& nCount = m_skillTable[contact.GetSkillCategory()];
            nCount += d;
            ASSERT(nCount >= 0);
        }
    }
    // Sizes are kept per quota category, so a contact without one ends here with diff unchanged;
    // its skill count has been adjusted by then.
    if (!quota.HasValue()) return false;
    // The sizes count what can be had right now. Available now gives +1, available but not yet
    // gives 0, and no longer available gives -1 whatever bAvailableNow says.
    const LONG nSizeChange = bAvailableNow ? d : (bAvailable ? 0 : -1);
    if (nSizeChange == 0) return true;
    CWriteLockGuard guard(m_lockCategorySizes, true, dwTimeout);
    if (!guard.IsLocked()) return false;
    CategorySizes& sizes = m_categorySizes[quota];
    // Takes a pointer to a member so that the stored size and diff are changed by the same rule
    // for whichever field is meant.
    auto add = [&](LONG CategorySizes::*pMember) {
        sizes.*pMember += nSizeChange;
        diff.*pMember += nSizeChange;
        // Keeps sizes from going below 0 and diff true to what really changed: from 0 with -1, the
        // size becomes -1 and diff -1, then diff gets the 1 back and the size returns to 0.
        // nTelephonyIgnoringQuota is exempt and may become negative.
        if (sizes.*pMember < 0 && pMember != &CategorySizes::nTelephonyIgnoringQuota) {
            ASSERT(FALSE);
            diff.*pMember -= sizes.*pMember;
            sizes.*pMember = 0;
        }
    };
    add(&CategorySizes::nTotal);
    if (contact.IsAvailableForTelephony(true)) {
        add(&CategorySizes::nTelephony);
        // Negative values switch this off on either side. With a minimum of 3, an appointment of
        // importance 5 counts and one of importance 2 does not; with a minimum of -1 none does.
        if (contact.GetAppointmentImportance() >= 0 && nIgnoreQuotaImportanceMin >= 0 &&
            nIgnoreQuotaImportanceMin <= contact.GetAppointmentImportance())
            add(&CategorySizes::nTelephonyIgnoringQuota);
    }
    if (contact.IsAvailableForWeb()) add(&CategorySizes::nWeb);
    return true;
}

// Adds up the sizes over the categories: channel 1 telephony, 2 web, and another value the total.
// -1 stands for a lock that was not granted.
int CContactListState::GetCategorySizesTotal(int nChannel)
{
    CReadLockGuard guard(m_lockCategorySizes, true, GetLockTimeout());
    if (!guard.IsLocked()) return -1;
    int nTotal = 0;
    for (const auto& entry : m_categorySizes)
        nTotal += nChannel == 1 ? entry.second.nTelephony : nChannel == 2 ? entry.second.nWeb : entry.second.nTotal;
    return nTotal;
}

bool CContactListState::GetCategorySizes(const CContactCategory& category, CategorySizes& sizes)
{
    CReadLockGuard guard(m_lockCategorySizes, true, GetLockTimeout());
    if (!guard.IsLocked()) return false;
    const auto it = m_categorySizes.find(category);
    // An unknown category is not an error but has sizes of 0, so false can just mean a busy lock.
    sizes = it == m_categorySizes.end() ? CategorySizes() : it->second;
    return true;
}

void CContactListState::ClearCategorySizes()
{
    CWriteLockGuard guard(m_lockCategorySizes, true, GetLockTimeout());
    if (guard.IsLocked()) m_categorySizes.clear();
}

// ---- Report -------------------------------------------------------------------------------------------------

void CContactListState::AppendStateText(CString& strText, LONG nAgentId)
{
    // The report is put together section by section, with locks held for the section that needs
    // them. The sections may therefore show slightly different moments, and their numbers need not
    // agree exactly.
    const LONG nId = GetParentId();
    CString str;
    str.Format(u"\tList %ld - state:\r\n\t\tTelephony state: %ld\r\n", nId, GetTelephonyState());
    strText += str;
    const std::pair<bool, const char16_t*> flags[] = {
        {HasContactsAvailableIgnoringQuota(), u"\t\tHas contacts available ignoring quota\r\n"},
        {IsLoading(), u"\t\tLoading\r\n"},
        {AreContactsBeingExported(), u"\t\tExporting\r\n"},
        {AreContactsBeingImported(), u"\t\tImporting\r\n"},
        {IsDataBeingUpdated(), u"\t\tUpdating\r\n"},
        {m_bRecalculatingInterview.load(), u"\t\tcalculating quota categories (interview)\r\n"},
        {m_bRecalculatingNoInterview.load(), u"\t\tcalculating quota categories (no interview)\r\n"},
    };
    for (const auto& [bSet, pszLine] : flags)
        if (bSet) strText += pszLine;
    str.Format(u"\t\tAvailable contacts: %ld\r\n\t\tAvailable contacts (telephony): %ld\r\n\t\tAvailable contacts (web): %ld\r\n",
               static_cast<LONG>(GetAvailableContacts(CHANNEL_ALL)), static_cast<LONG>(GetAvailableContacts(CHANNEL_TELEPHONY)),
               static_cast<LONG>(GetAvailableContacts(CHANNEL_WEB)));
    strText += str;
    {
        CReadLockGuard guard(m_lockUnavailable);
        str.Format(u"\tList %ld - unavailable categories (count: %ld):\r\n", nId, static_cast<LONG>(m_arrUnavailableCategories.size()));
        strText += str;
        for (const CContactCategory& category : m_arrUnavailableCategories) strText += u"\t\t" + category.ToHexString() + u"\r\n";
    }
    for (const auto& [eSet, pszTitle] : {std::pair{SET_IN_CALL, u"contacts in call"}, std::pair{SET_SELECTING, u"contacts selecting"}}) {
        // Taken anew for each of the two sets and released at the end of the pass, so both set
        // locks are not held at once.
        CReadLockGuard guard(m_setLocks[eSet]);
        str.Format(u"\tList %ld - %s (count: %ld):\r\n", nId, pszTitle, static_cast<LONG>(m_sets[eSet].size()));
        strText += str;
        for (const auto& entry : m_sets[eSet]) {
            str.Format(u"\t\tContact %ld\r\n", entry.first);
            strText += str;
        }
    }
    // Same order as in GetEarliestTimeAvailable: availability before skill times. Both stay locked
    // to the end, because the skill section reads counts from one and times from the other.
    CReadLockGuard guardAvailability(m_lockAvailability);
    CReadLockGuard guardSkill(m_lockSkillTimes);
    const COleDateTime odtNow = NowUtc();
    // Mentions times that are still ahead and leaves out those already reached. Unlike FindTime it
    // can show both the agent's own time and the one for all agents; with nAgentId 0 just the
    // latter appears. pszAgent must take a number and then a text, pszAll a text alone.
    auto suffix = [&](const std::map<LONG, COleDateTime>* pTimes, const char16_t* pszAgent, const char16_t* pszAll) {
        CString strSuffix;
        if (!pTimes) return strSuffix;
        if (nAgentId > 0)
            if (const auto it = pTimes->find(nAgentId); it != pTimes->end() && it->second > odtNow)
                strSuffix.AppendFormat(pszAgent, nAgentId, FormatTime(it->second).GetString());
        if (const auto it = pTimes->find(0); it != pTimes->end() && it->second > odtNow)
            strSuffix.AppendFormat(pszAll, FormatTime(it->second).GetString());
        return strSuffix;
    };
    str.Format(u"\tList %ld - quota availability (count: %ld):\r\n", nId, static_cast<LONG>(m_quotaTableTelephony.size()));
    strText += str;
    for (const auto& [category, data] : m_quotaTableTelephony) {
        CFraction fracReached;
        {
            // The read lock admits other readers at the same time, so the cached fraction has a
            // mutex of its own. It is copied out under that mutex, and the formatting happens
            // after its release.
            std::lock_guard<std::mutex> lock(m_quotaTableTelephony.GetCacheMutex());
            fracReached = data.fracReached;
        }
        const LONG nPercent = PercentOf(fracReached);
        str.Format(u"\t\tCategory %s: %ld available, %ld%% reached%s\r\n", category.ToHexString().GetString(),
                   static_cast<LONG>(data.nCount), nPercent,
                   suffix(data.pTimes.get(), u", only available for agent %ld from %s", u", only available for agents from %s").GetString());
        strText += str;
    }
    str.Format(u"\tList %ld - skill availability (count: %ld):\r\n", nId, static_cast<LONG>(m_skillTable.size()));
    strText += str;
    for (const auto& [category, nCount] : m_skillTable) {
        // A skill can have contacts without recorded times; the null pointer then yields an empty
        // suffix.
        const auto it = m_skillTimes.find(category);
        str.Format(u"\t\tCategory %s: %ld available%s\r\n", category.ToHexString().GetString(), static_cast<LONG>(nCount),
                   suffix(it == m_skillTimes.end() ? nullptr : &it->second, u", available for agent %ld from %s",
                          u", available for all agents from %s").GetString());
        strText += str;
    }
}
