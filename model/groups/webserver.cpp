/*
 * Keeps the process-wide register of web servers, keyed by address and guarded by one
 * reader-writer lock. Find and GetAll hand out shared pointers, so a server stays alive for its
 * holders after DeleteAll. Activation runs through a function registered with SetActivator.
 */
#include "model/groups/webserver.h"

#include <atomic>
#include <map>

#include "infra/threads/readerwriterlock.h"

namespace {

struct CWebServerMap {
    CReaderWriterLock lock;
    std::map<CString, std::shared_ptr<CWebServer>> servers;
};

CWebServerMap& Map()
{
    // Created on first use, which C++ makes thread-safe.
    static CWebServerMap s_map;
    return s_map;
}

constexpr DWORD kLockTimeoutMs = 1000;

}  // namespace

// Add uses the trimmed address as key, while Find does not trim its argument. Set the address
// before Add, as a later change does not move the entry.
void CWebServer::SetAddress(const CString& strAddress)
{
    m_strAddress = strAddress;
    m_strAddress.TrimRight();
}

namespace {
std::atomic<void (*)()> g_pfnActivateAll{nullptr};
}  // namespace

void CWebServer::SetActivator(void (*pfnActivateAll)())
{
    g_pfnActivateAll = pfnActivateAll;
}

void CWebServer::TryActivateAll()
{
    // Loaded once, so a concurrent SetActivator cannot make the pointer null between test and
    // call.
    if (void (*pfn)() = g_pfnActivateAll.load()) pfn();
}

void CWebServer::DeleteAll()
{
    CWebServerMap& map = Map();
    map.lock.AcquireWriterLock();
    map.servers.clear();
    map.lock.ReleaseWriterLock();
}

// pServer must not be null. A server with the same address is replaced; false means the lock was
// not obtained within a second and nothing was stored.
bool CWebServer::Add(std::shared_ptr<CWebServer> pServer)
{
    CWebServerMap& map = Map();
    if (!map.lock.AcquireWriterLock(kLockTimeoutMs)) {
        map.lock.LogLockFailure(u"Map Web Servers: the lock to add the web server %s was not obtained", pServer->GetAddress());
        return false;
    }
    const CString strAddress = pServer->GetAddress();
    map.servers[strAddress] = std::move(pServer);
    map.lock.ReleaseWriterLock();
    return true;
}

std::shared_ptr<const CWebServer> CWebServer::Find(const CString& strAddress)
{
    CWebServerMap& map = Map();
    map.lock.AcquireReaderLock();
    const auto it = map.servers.find(strAddress);
    std::shared_ptr<const CWebServer> pServer = it == map.servers.end() ? nullptr : it->second;
    map.lock.ReleaseReaderLock();
    return pServer;
}

std::vector<std::shared_ptr<const CWebServer>> CWebServer::GetAll()
{
    CWebServerMap& map = Map();
    map.lock.AcquireReaderLock();
    std::vector<std::shared_ptr<const CWebServer>> vecServers;
    for (const auto& entry : map.servers) vecServers.push_back(entry.second);
    map.lock.ReleaseReaderLock();
    return vecServers;
}
