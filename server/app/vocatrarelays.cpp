// The telephony server's events for one person, passed to that person's client connection: the lines
// are finished by the command socket, only the look-up and the delivery happen here.
#include <memory>

#include "model/agents/agent.h"
#include "server/agents/agentsockets.h"
#include "server/app/qelapp.h"

void CQelApp::RelayToAgent(LONG nAgentId, const CString& strLine)
{
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId);
    if (!pAgent) return;
    if (const std::shared_ptr<CAgentSockets>& pSockets = pAgent->GetSockets()) pSockets->SendToCati(u"%s", strLine);
}

void CQelApp::RelayToSupervisor(LONG nSupervisorId, const CString& strLine, bool bSupervisorView)
{
    const std::shared_ptr<const CAgent> pAgent =
        bSupervisorView ? CSupervisors::GetObject(nSupervisorId) : CAgent::GetObject(nSupervisorId);
    if (!pAgent) return;
    if (const std::shared_ptr<CAgentSockets>& pSockets = pAgent->GetSockets())
        pSockets->SendFormattedV(u"%s", MakeFormatArgs(strLine));
}

bool CQelApp::StartAgentKeyIn(LONG nAgentId, LONG nTaskId, LONG nInterviewId, LONG nVocatraCallId)
{
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId);
    if (!pAgent) return false;
    if (const std::shared_ptr<CAgentSockets>& pSockets = pAgent->GetSockets())
        pSockets->StartCatiKeyIn(nTaskId, nInterviewId, nVocatraCallId);
    return true;
}
