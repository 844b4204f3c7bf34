#include "db/ado/accessconnectionpool.h"

#include <mutex>

#include "db/connectstring.h"
#include "platform/debug.h"
#include "platform/synch.h"
#include "platform/timeutil.h"

namespace {

// The wait is the platform's, on the process clock, so that tests drive its time-out.
struct CPool {
    std::mutex m_mutex;
    CSyncHandle m_hFree = CreateEvent(TRUE, TRUE);  // set while a slot is free; changed under the mutex
    int m_nFree = kMaxAccessConnections;
};

CPool& Pool()
{
    static CPool s_pool;
    return s_pool;
}

bool TakeSlot(CPool& pool)
{
    std::lock_guard<std::mutex> lock(pool.m_mutex);
    if (pool.m_nFree == 0) return false;
    if (--pool.m_nFree == 0) ResetEvent(pool.m_hFree);
    return true;
}

}  // namespace

bool WaitForFreeAccessConnection(DWORD nWaitMs)
{
    CPool& pool = Pool();
    const ULONGLONG nDeadline = GetTickCount64() + (nWaitMs == INFINITE ? 0 : nWaitMs);
    for (;;) {
        if (TakeSlot(pool)) return true;
        DWORD dwWait = INFINITE;
        if (nWaitMs != INFINITE) {
            const ULONGLONG nNow = GetTickCount64();
            if (nNow >= nDeadline) return false;
            dwWait = static_cast<DWORD>(nDeadline - nNow);
        }
        // Another waiter may take the slot first: then the event is reset again and this one waits on.
        WaitForSingleObject(pool.m_hFree, dwWait);
    }
}

void ReleaseAccessConnection()
{
    CPool& pool = Pool();
    std::lock_guard<std::mutex> lock(pool.m_mutex);
    // A release without a slot taken is a caller error; the limit stays.
    ASSERT(pool.m_nFree < kMaxAccessConnections);
    if (pool.m_nFree >= kMaxAccessConnections) return;
    ++pool.m_nFree;
    SetEvent(pool.m_hFree);
}

std::shared_ptr<ado::Connection> OpenAccessConnection(const CString& strPath, CString* pstrError, DWORD nWaitMs, bool bReadOnly)
{
    if (!WaitForFreeAccessConnection(nWaitMs)) {
        if (pstrError) *pstrError = u"No free access connection available";
        return nullptr;
    }
    auto pConnection = std::make_shared<ado::Connection>();
    if (bReadOnly) pConnection->PutMode(ado::adModeRead);
    try {
        pConnection->Open(MakeSQLiteConnectString(strPath), CString(), CString(), 0);
        return pConnection;
    } catch (const _com_error& e) {
        ReleaseAccessConnection();
        if (!pstrError) throw;
        pstrError->Format(u"[%s] %s", e.Source().GetString(), e.Description().GetString());
        return nullptr;
    }
}
