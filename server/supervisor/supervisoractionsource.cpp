/*
 * Keeps the process-wide table of action sources behind one mutex, which registration, lookup,
 * removal and the per-connection listing hold while they touch the map. Callers get shared
 * pointers, so a source that was found stays usable by its holder after it is removed from the
 * table. The map key is the source's own id.
 */
#include "server/supervisor/supervisoractionsource.h"

#include <map>
#include <mutex>

#include "model/agents/agent.h"
#include "model/rights/restriction.h"

namespace {

struct CSourceRegistry {
    std::mutex mutex;
    std::map<int, std::shared_ptr<CSupervisorActionSource>> mapSources;
    int nNextId = 1;
};

CSourceRegistry& Registry()
{
    // Built on the first call; the language makes that first construction safe between threads.
    static CSourceRegistry s_registry;
    return s_registry;
}

}  // namespace

std::shared_ptr<const CRestriction> CSupervisorActionSource::GetRestriction() const
{
    // The agent is looked up on each call instead of being kept in the source, so a newly assigned
    // profile counts from the next call on.
    std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(m_nSupervisorId);
    if (!pAgent)
        return nullptr;
    return CRestriction::GetObject(pAgent->GetRestrictionId());
}

int RegisterSupervisorActionSource(int nSource, LONGLONG nConnectionKey, int nModule, int nSupervisorId,
                                   int nSourceId)
{
    CSourceRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // On a match the source keeps the module of its first registration; the new nModule is
    // dropped.
    for (const auto& [nId, pSource] : registry.mapSources) {
        if (pSource->GetSessionType() == nSource && pSource->GetConnectionKey() == nConnectionKey &&
            pSource->GetAgentId() == nSupervisorId && pSource->GetSessionId() == nSourceId)
            return nId;
    }
    // The counter does not go back on removal: after ids 1 and 2, removing 2 makes the next id 3,
    // so old records never point to a new actor.
    const int nId = registry.nNextId++;
    registry.mapSources[nId] =
        std::make_shared<CSupervisorActionSource>(nId, nSource, nConnectionKey, nModule, nSupervisorId, nSourceId);
    return nId;
}

std::shared_ptr<CSupervisorActionSource> FindSupervisorActionSource(int nId)
{
    CSourceRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto it = registry.mapSources.find(nId);
    return it != registry.mapSources.end() ? it->second : nullptr;
}

bool RemoveSupervisorActionSource(int nId)
{
    CSourceRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    return registry.mapSources.erase(nId) > 0;
}

void GetApiActionSourcesOfConnection(LONGLONG nConnectionKey,
                                     std::list<std::shared_ptr<CSupervisorActionSource>>& listSources)
{
    // Earlier contents are dropped, so an empty list means that the connection has no API source.
    listSources.clear();
    CSourceRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    for (const auto& [nId, pSource] : registry.mapSources) {
        if (pSource->GetSessionType() == CSupervisorActionSource::SOURCE_API &&
            pSource->GetConnectionKey() == nConnectionKey)
            listSources.push_back(pSource);
    }
}
