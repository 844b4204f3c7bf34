/*
 * Keeps a fixed table of thread slots and a map of named text entries that other threads can read
 * at run time. A thread claims a slot, remembers its index in thread-local storage, and from then
 * on writes status and check-in time there through atomics, without a lock. The map is guarded by
 * a mutex and hands out shared, read-only entries.
 */
#include "infra/threads/monitoringapi.h"

#include <cstring>

#include "platform/msgloop.h"

namespace {
// The slot the calling thread holds, and in which registry.
struct COwnSlot {
    // An index means something only in the registry that gave it, so callers compare this with
    // their own object before using nSlot.
    const CMonitoringApi* pApi = nullptr;
    int nSlot = -1;
};
thread_local COwnSlot t_ownSlot;
}  // namespace

CMonitoringApi::CMonitoringApi() : m_pSlots(new ThreadSlot[MAX_THREADS]) {}

CMonitoringApi::~CMonitoringApi() = default;

bool CMonitoringApi::RegisterThread(LPCTSTR pszName)
{
    // Reserves a place in the count before searching; when the table is full the sum is
    // MAX_THREADS + 1 and the reservation is undone.
    if (m_nRegistered.fetch_add(1) + 1 > MAX_THREADS) {
        m_nRegistered.fetch_sub(1);
        return false;
    }
    const DWORD dwThreadId = GetCurrentThreadId();
    for (int i = 0; i < MAX_THREADS; ++i) {
        DWORD dwFree = 0;
        ThreadSlot& slot = m_pSlots[i];
        // Claims the slot only if its id is still zero, so two threads cannot both win it. A
        // failed exchange overwrites dwFree, hence the fresh zero each round.
        if (!slot.m_dwThreadId.compare_exchange_strong(dwFree, dwThreadId))
            continue;
        t_ownSlot = COwnSlot{this, i};
        if (pszName) {
            int n = 0;
            for (; n < MAX_NAME_LENGTH && pszName[n]; ++n)
                slot.m_szName[n].store(pszName[n], std::memory_order_relaxed);
            slot.m_szName[n].store(u'\0', std::memory_order_relaxed);
        }
        slot.m_nLastCheckIn.store(GetTickCount64(), std::memory_order_relaxed);
        return true;
    }
    m_nRegistered.fetch_sub(1);
    return false;
}

void CMonitoringApi::UnregisterThread()
{
    if (t_ownSlot.pApi != this || t_ownSlot.nSlot < 0 || t_ownSlot.nSlot >= MAX_THREADS)
        return;
    ReleaseSlot(t_ownSlot.nSlot);
    t_ownSlot = COwnSlot{};
}

void CMonitoringApi::ReleaseSlot(int nSlot)
{
    ThreadSlot& slot = m_pSlots[nSlot];
    slot.m_szName[0].store(u'\0', std::memory_order_relaxed);
    slot.m_nStatus.store(ThreadStatusInvalid, std::memory_order_relaxed);
    // The id goes last: once it is zero another thread may claim the slot, and later writes here
    // would wipe that thread's name or status.
    slot.m_dwThreadId.exchange(0);
    m_nRegistered.fetch_sub(1);
}

void CMonitoringApi::SetThreadStatus(int32_t nStatus)
{
    if (t_ownSlot.pApi != this || t_ownSlot.nSlot < 0 || t_ownSlot.nSlot >= MAX_THREADS)
        return;
    ThreadSlot& slot = m_pSlots[t_ownSlot.nSlot];
    slot.m_nStatus.store(nStatus, std::memory_order_relaxed);
    slot.m_nLastCheckIn.store(GetTickCount64(), std::memory_order_relaxed);
}

void CMonitoringApi::SetExtraInfo(const CString& strName, const CString& strContentType, const CString& strContent)
{
    auto pInfo = std::make_shared<ExtraInfo>();
    pInfo->m_strContentType = strContentType;
    pInfo->m_strContent = strContent;
    GetSystemTime(&pInfo->m_stLastUpdate);
    std::lock_guard lock(m_mtxInfo);
    // Replaces the pointer instead of editing the old entry, so readers still holding that one see
    // it unchanged.
    m_mapInfo[strName.str()] = std::move(pInfo);
}

void CMonitoringApi::SetExtraInfo(const CString& strName, LONGLONG nValue)
{
    CString strContent;
    strContent.Format(u"%lld", nValue);
    SetExtraInfo(strName, CString(u"text/plain"), strContent);
}

std::vector<CMonitoringApi::ThreadInfo> CMonitoringApi::GetThreads() const
{
    std::vector<ThreadInfo> arrThreads;
    for (int i = 0; i < MAX_THREADS; ++i) {
        const ThreadSlot& slot = m_pSlots[i];
        const int32_t nStatus = slot.m_nStatus.load(std::memory_order_relaxed);
        // A reused slot stays hidden until its new owner calls SetThreadStatus, because
        // ReleaseSlot left it invalid.
        if (nStatus == ThreadStatusInvalid)
            continue;
        ThreadInfo info;
        info.m_dwThreadId = slot.m_dwThreadId.load(std::memory_order_relaxed);
        info.m_nStatus = nStatus;
        info.m_nLastCheckIn = slot.m_nLastCheckIn.load(std::memory_order_relaxed);
        std::u16string strName;
        // The bound ends the loop even if a concurrent rename hides the terminator.
        for (int n = 0; n <= MAX_NAME_LENGTH; ++n) {
            const char16_t ch = slot.m_szName[n].load(std::memory_order_relaxed);
            if (ch == u'\0')
                break;
            strName.push_back(ch);
        }
        info.m_strName = CString(std::move(strName));
        arrThreads.push_back(std::move(info));
    }
    return arrThreads;
}

std::map<std::u16string, std::shared_ptr<const CMonitoringApi::ExtraInfo>> CMonitoringApi::GetExtraInfos() const
{
    std::lock_guard lock(m_mtxInfo);
    // Copies the map but shares its entries.
    return m_mapInfo;
}

std::shared_ptr<const CMonitoringApi::ExtraInfo> CMonitoringApi::GetExtraInfo(const CString& strName) const
{
    std::lock_guard lock(m_mtxInfo);
    auto it = m_mapInfo.find(strName.str());
    return it == m_mapInfo.end() ? nullptr : it->second;
}

CMonitoringApi& GetMonitoringApi()
{
    static auto* pApi = new CMonitoringApi;  // threads may report during static destruction
    return *pApi;
}
