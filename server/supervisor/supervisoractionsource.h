// The actors of supervisor actions: every change a supervisor console, an API client, an interviewer
// session or the server itself makes is recorded under the id of one of these sources. One process-wide
// registry hands out the ids (from 1, never twice in a run) and finds a source again by id.
#pragma once

#include <list>
#include <memory>

#include "platform/types.h"

class CRestriction;

class CSupervisorActionSource {
public:
    // The kinds of actor.
    enum : int {
        SOURCE_SERVER = 0,
        SOURCE_LOCAL_USER = 1,
        SOURCE_SUPERVISOR = 2,
        SOURCE_API = 3,
        SOURCE_INTERVIEWER = 4,
        SOURCE_CAPI = 5,
        SOURCE_SPEECH_ANALYTICS = 6,
        SOURCE_RECORDING_MANAGEMENT = 8,
    };

    CSupervisorActionSource(int nId, int nSource, LONGLONG nConnectionKey, int nModule, int nSupervisorId,
                            int nSourceId)
        : m_nId(nId),
          m_nSource(nSource),
          m_nConnectionKey(nConnectionKey),
          m_nModule(nModule),
          m_nSupervisorId(nSupervisorId),
          m_nSourceId(nSourceId)
    {
    }

    int GetId() const { return m_nId; }
    int GetSessionType() const { return m_nSource; }
    LONGLONG GetConnectionKey() const { return m_nConnectionKey; }
    int GetModule() const { return m_nModule; }
    // The agent Id of the acting person; -3 for the server itself.
    int GetAgentId() const { return m_nSupervisorId; }
    int GetSessionId() const { return m_nSourceId; }
    // The rights profile of the acting agent; empty when the agent or its profile is unknown.
    std::shared_ptr<const CRestriction> GetRestriction() const;

private:
    int m_nId;
    int m_nSource;
    LONGLONG m_nConnectionKey;
    int m_nModule;
    int m_nSupervisorId;
    int m_nSourceId;
};

// A source with the same kind, key, supervisor and session id (the module not compared) keeps its id.
int RegisterSupervisorActionSource(int nSource, LONGLONG nConnectionKey, int nModule, int nSupervisorId,
                                   int nSourceId);
std::shared_ptr<CSupervisorActionSource> FindSupervisorActionSource(int nId);
bool RemoveSupervisorActionSource(int nId);
// The API sources of one connection, in id order.
void GetApiActionSourcesOfConnection(LONGLONG nConnectionKey,
                                     std::list<std::shared_ptr<CSupervisorActionSource>>& listSources);
