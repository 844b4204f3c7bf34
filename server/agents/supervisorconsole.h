// How the rest of the server reaches a logged-on supervisor's console: through that supervisor's agent,
// which checks that it holds its hub and forwards. A forwarder answers whether the agent has its hub, not
// whether the console was there; callers that must know ask IsSupervisorConnected first.
#pragma once

#include <memory>

#include "model/agents/agent.h"
#include "platform/cstring.h"
#include "platform/format.h"
#include "server/agents/agentconnections.h"

namespace serveragent {

// The format must end with a carriage return.
bool SendToSupervisorV(const CAgent& agent, LPCTSTR pszFormat, CFormatArgs args);
template <class... Args>
bool SendToSupervisor(const CAgent& agent, LPCTSTR pszFormat, const Args&... args)
{
    return SendToSupervisorV(agent, pszFormat, MakeFormatArgs(args...));
}

// The hub's answers.
bool IsSupervisorConnected(const CAgent& agent, bool bWithData);
bool IsWebInfoRequested(const CAgent& agent);
bool IsSupervisorConnection(const CAgent& agent, std::shared_ptr<ISupervisorConnection> pConnection);
CString GetSupervisorAddress(const CAgent& agent);
int GetSupervisorActionSourceId(const CAgent& agent);

// Forwarders: true whenever the agent has its hub.
bool SetSupervisorDataConnection(const CAgent& agent, std::shared_ptr<ISupervisorDataConnection> pConnection);
// Set by the console connection once its initial data is out; only a reset clears it.
bool SetSupervisorLoggedOn(const CAgent& agent, bool bLoggedOn);
bool SetSupervisorActionSourceId(const CAgent& agent, int nId);
bool SetCatiActionSourceId(const CAgent& agent, int nId);
// The console's trace files, else its data channel's.
bool SetInputLogFile(const CAgent& agent, const CString& strPath);
bool SetOutputLogFile(const CAgent& agent, const CString& strPath);
// The agent's rights profile to its interviewer client.
bool SendCatiPermissions(const CAgent& agent);

}  // namespace serveragent
