// What the list database's counts give the list state: the recount of the contacts that can be called
// per category, the recount of those available now, the availability test of one category for an
// agent, and the time of the last automatic recalculation.
#include <algorithm>

#include "infra/log/applog.h"
#include "model/lists/listruntimestate.h"
#include "platform/debug.h"
#include "tevcmn/timetools.h"

namespace {

// The agent's time, else the time for all agents; null when neither is there.
const COleDateTime* TimeFor(const std::map<LONG, COleDateTime>& mapTimes, LONG nAgentId)
{
    auto it = mapTimes.find(nAgentId);
    if (it == mapTimes.end()) it = mapTimes.find(0);
    return it == mapTimes.end() ? nullptr : &it->second;
}

}  // namespace

bool CContactListState::ReplaceSkillCounts(const std::map<CContactCategory, LONGLONG>& counts, DWORD dwTimeout)
{
    {
        CWriteLockGuard guard(m_lockAvailability, true, dwTimeout);
        if (!guard.IsLocked()) return false;
        m_skillTable = counts;
    }
    // Computed again on demand.
    CWriteLockGuard guard(m_lockSkillTimes, true, dwTimeout);
    if (guard.IsLocked()) m_skillTimes.clear();
    return true;
}

bool CContactListState::ReplaceQuotaCounts(const std::map<CContactCategory, LONGLONG>& telephony,
                                           const std::map<CContactCategory, LONGLONG>& web, DWORD dwTimeout)
{
    CWriteLockGuard guard(m_lockAvailability, true, dwTimeout);
    if (!guard.IsLocked()) return false;
    auto refill = [](QuotaCategoryTable& table, const std::map<CContactCategory, LONGLONG>& counts) {
        table.clear();
        for (const auto& [category, nCount] : counts) table[category].nCount = nCount;
    };
    refill(m_quotaTableWeb, web);
    refill(m_quotaTableTelephony, telephony);
    return true;
}

bool CContactListState::ReadQuotaTable(int nChannel, const std::function<void(const QuotaCategoryTable&)>& fn)
{
    return RankQuotaTable(nChannel, [&fn](QuotaCategoryTable& table) { fn(table); });
}

bool CContactListState::RankQuotaTable(int nChannel, const std::function<void(QuotaCategoryTable&)>& fn)
{
    CReadLockGuard guard(m_lockAvailability, true, GetLockTimeout());
    if (!guard.IsLocked()) return false;
    fn(QuotaTable(nChannel));
    return true;
}

bool CContactListState::OnUpdateCategorySizeNow(const std::function<bool(std::map<CContactCategory, CategorySizes>&)>& fnCount,
                                                CategorySizes& totals)
{
    CWriteLockGuard guard(m_lockCategorySizes, true, GetLockTimeout());
    if (!guard.IsLocked()) {
        if (CAppLog* pLog = GetAppLog()) pLog->LogError(u"%s", CString(u"CContactList::OnUpdateCategorySizeNow lock not granted."));
        return false;
    }
    // The held contacts do not change while the database counts without them.
    CReadLockGuard selecting(m_setLocks[SET_SELECTING]);
    CReadLockGuard webReserved(m_setLocks[SET_WEB_RESERVED]);
    CReadLockGuard broadcast(m_setLocks[SET_BROADCAST]);
    WriteTime(m_odtLastSizeUpdate, CTimeTools::GetCurrentTimeUTC());
    std::map<CContactCategory, CategorySizes> fresh;
    if (!fnCount(fresh)) return false;
    // No quota keeps the lists' counts yet, so every recount is a full one.
    m_categorySizes = std::move(fresh);
    for (const auto& entry : m_categorySizes) {
        totals.nTelephony += entry.second.nTelephony;
        totals.nTelephonyIgnoringQuota += entry.second.nTelephonyIgnoringQuota;
        totals.nWeb += entry.second.nWeb;
        totals.nTotal += entry.second.nTotal;
    }
    return true;
}

bool CContactListState::IsCategoryAvailableForAgent(const CContactCategory& category, const QuotaCategoryTable& table,
                                                    const std::vector<CContactCategory>& arrExcluded,
                                                    const std::map<CContactCategory, LONG>* pPicked, LONG nAgentId)
{
    if (std::find(arrExcluded.begin(), arrExcluded.end(), category) != arrExcluded.end()) return false;
    const auto it = table.find(category);
    if (it == table.end()) return false;
    LONGLONG nCount = it->second.nCount;
    if (pPicked) {
        const auto itPicked = pPicked->find(category);
        if (itPicked != pPicked->end()) nCount -= itPicked->second;
    }
    if (nCount > 0 && it->second.pTimes) {
        const COleDateTime* pTime = TimeFor(*it->second.pTimes, nAgentId);
        if (pTime && *pTime > CTimeTools::GetCurrentTimeUTC()) nCount = 0;
    }
    return nCount >= 1;
}
