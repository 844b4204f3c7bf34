#include "db/ado/accessconnectionpool.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "db/connectstring.h"
#include "platform/debug.h"

namespace {

struct CPool {
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_nFree = kMaxAccessConnections;
};

CPool& Pool()
{
    static CPool s_pool;
    return s_pool;
}

}  // namespace

bool WaitForFreeAccessConnection(DWORD nWaitMs)
{
    CPool& pool = Pool();
    std::unique_lock<std::mutex> lock(pool.m_mutex);
    auto free = [&] { return pool.m_nFree > 0; };
    if (nWaitMs == INFINITE)
        pool.m_cv.wait(lock, free);
    else if (!pool.m_cv.wait_for(lock, std::chrono::milliseconds(nWaitMs), free))
        return false;
    --pool.m_nFree;
    return true;
}

void ReleaseAccessConnection()
{
    CPool& pool = Pool();
    {
        std::lock_guard<std::mutex> lock(pool.m_mutex);
        // A release without a slot taken is a caller error; the limit stays.
        ASSERT(pool.m_nFree < kMaxAccessConnections);
        if (pool.m_nFree >= kMaxAccessConnections) return;
        ++pool.m_nFree;
    }
    pool.m_cv.notify_one();
}

std::shared_ptr<ado::Connection> OpenAccessConnection(const CString& strPath, CString* pstrError, DWORD nWaitMs)
{
    if (!WaitForFreeAccessConnection(nWaitMs)) {
        if (pstrError) *pstrError = u"No free access connection available";
        return nullptr;
    }
    auto pConnection = std::make_shared<ado::Connection>();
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
