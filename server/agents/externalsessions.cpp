// The external-session token tables.
#include "server/agents/externalsessions.h"

#include <map>
#include <mutex>

#include "infra/util/utilities.h"
#include "server/stats/session.h"
#include "server/supervisor/supervisoractionsource.h"

namespace {

// External sessions act as supervisors for the API module.
constexpr int kApiModule = 4;

// Hands out tokens for external sessions and turns a token plus a connection key into a supervisor
// action source. One map leads from a token to its session, a second from a token to its source
// ids by connection key, and one mutex guards both. A token is registered with its session first;
// the first lookup for a connection then registers a source, and later lookups find it again by
// its stored id. Removing the token unregisters those sources and drops both entries.
struct CTokenTables {
    std::mutex mutex;
    std::map<CString, std::shared_ptr<CSessionSupervisor>> mapSessions;
    std::map<CString, std::map<LONGLONG, int>> mapSources;
};

// Built on first use, which C++ makes thread-safe, so callers depend on no start-up order.
CTokenTables& Tables()
{
    static CTokenTables tables;
    return tables;
}

}  // namespace

namespace serveragent {

CString CreateExternalSessionToken()
{
    CString strGuid = CUtilities::CreateGuidString();
    strGuid.Remove(u'{');
    strGuid.Remove(u'}');
    return CString(u"E-") + strGuid;
}

void RegisterExternalSessionToken(const CString& strToken, std::shared_ptr<CSessionSupervisor> pSession)
{
    CTokenTables& tables = Tables();
    std::lock_guard<std::mutex> lock(tables.mutex);
    if (pSession)
        tables.mapSessions[strToken] = std::move(pSession);
    else
        tables.mapSessions.erase(strToken);
}

void RemoveExternalSessionToken(const CString& strToken)
{
    CTokenTables& tables = Tables();
    std::lock_guard<std::mutex> lock(tables.mutex);
    const auto it = tables.mapSources.find(strToken);
    if (it != tables.mapSources.end()) {
        // The sources go first, while their ids are still at hand; once the entry is erased,
        // nothing here could name them to the registry.
        for (const auto& [nKey, nSourceId] : it->second)
            RemoveSupervisorActionSource(nSourceId);
        tables.mapSources.erase(it);
    }
    tables.mapSessions.erase(strToken);
}

std::shared_ptr<CSupervisorActionSource> GetExternalSessionActionSource(const CString& strToken, LONGLONG nConnectionKey)
{
    CTokenTables& tables = Tables();
    std::lock_guard<std::mutex> lock(tables.mutex);
    const auto itSession = tables.mapSessions.find(strToken);
    auto itSources = tables.mapSources.find(strToken);
    if (itSources == tables.mapSources.end()) {
        if (itSession == tables.mapSessions.end())
            return nullptr;
        itSources = tables.mapSources.emplace(strToken, std::map<LONGLONG, int>()).first;
    }
    std::map<LONGLONG, int>& mapSources = itSources->second;
    // A known connection is answered before the session is checked; only a new connection needs a
    // session entry, to take its agent and session ids from.
    if (const auto it = mapSources.find(nConnectionKey); it != mapSources.end())
        return FindSupervisorActionSource(it->second);
    if (itSession == tables.mapSessions.end())
        return nullptr;
    const CSessionSupervisor& session = *itSession->second;
    const int nSourceId = RegisterSupervisorActionSource(CSupervisorActionSource::SOURCE_SUPERVISOR, nConnectionKey,
                                                         kApiModule, session.GetAgentId(), session.GetSessionId());
    mapSources[nConnectionKey] = nSourceId;
    return FindSupervisorActionSource(nSourceId);
}

}  // namespace serveragent
