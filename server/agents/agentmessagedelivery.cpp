/*
 * Passes CAPI lines and messages on to an agent's sockets. Each call looks the agent up by id
 * again, so it follows the sockets present at that moment, and does nothing when there are none.
 * Callers get the implementation only through the factory at the end.
 */
#include "server/agents/agentmessagedelivery.h"

#include "model/agents/agent.h"
#include "server/agents/agentsockets.h"
#include "server/configdb/qeldbthread.h"

namespace {

// Null both for an unknown agent and for one without sockets, so callers need a single test.
CAgentSockets* SocketsOfAgent(LONG nAgentId)
{
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId);
    return pAgent ? pAgent->GetSockets().get() : nullptr;
}

class CHubMessageDelivery : public CAgentMessageDelivery {
public:
    void SendCapiLine(LONG nAgentId, const CString& strLine) override
    {
        CString strText = strLine;
        // Strips carriage returns at the end so that the format adds exactly one: "A\r" and "A"
        // both go out as "A\r".
        strText.TrimRight(u'\r');
        if (CAgentSockets* pSockets = SocketsOfAgent(nAgentId)) pSockets->SendToCapi(u"%s\r", strText);
    }
    bool SendMessageToCati(LONG /*nAgentId*/, const CMessage& /*message*/) override { return false; }
    void SendMessageToSupervisor(LONG /*nAgentId*/, const CMessage& /*message*/) override {}
    bool HasCapiSocket(LONG nAgentId) override
    {
        CAgentSockets* pSockets = SocketsOfAgent(nAgentId);
        return pSockets && pSockets->HasCapiSocket();
    }
    void SendMessageToCapi(LONG nAgentId, const CMessage& message, int nNumber) override
    {
        if (CAgentSockets* pSockets = SocketsOfAgent(nAgentId)) pSockets->SendCapiMessage(message, nNumber);
    }
    // The statistics database's record of a delivered message arrives with the statistics writer.
    void QueueSetMessageRead(LONG /*nAgentId*/, LONG /*nMessageId*/) override {}
};

}  // namespace

std::shared_ptr<CAgentMessageDelivery> MakeAgentMessageDelivery()
{
    return std::make_shared<CHubMessageDelivery>();
}
