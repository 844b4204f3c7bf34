// The console senders' way to the console through the agent's hub.
#include "server/agents/consolesend.h"

#include "platform/debug.h"
#include "server/agents/agentsockets.h"

namespace consolesend {

// Leads the senders to the agent's hub, which calls back with the console and data connections,
// either of which may be null. SendOnLineConnection picks one by the line's table entry, while
// SendLines uses the console alone. The result says only that the hub exists; what the callback
// returns goes to the hub and not to the caller.
bool WithConnections(const CAgent& agent,
                     const std::function<bool(IAgentConnection* pConsole, IAgentConnection* pData)>& sender)
{
    CAgentSockets* pSockets = agent.GetSockets().get();
    ASSERT(pSockets);
    if (!pSockets)
        return false;
    pSockets->WithSupervisorConnections(sender);
    return true;
}

bool SendOnLineConnection(const CAgent& agent, EConsoleLine nLine, const CConnectionSender& sender)
{
    const bool bPreferData = GetConsoleLine(nLine).nConnection == EConsoleConnection::DataOrConsole;
    return WithConnections(agent, [&](IAgentConnection* pConsole, IAgentConnection* pData) {
        // Without a data connection even a line that prefers it goes to the console.
        IAgentConnection* pConnection = bPreferData && pData ? pData : pConsole;
        if (!pConnection)
            return false;
        sender(*pConnection);
        return true;
    });
}

bool SendLines(const CAgent& agent, const std::vector<CString>& arrLines)
{
    return WithConnections(agent, [&](IAgentConnection* pConsole, IAgentConnection*) {
        if (!pConsole)
            return false;
        // The text is passed as an argument and not as the format, so percent signs in it are not
        // read as placeholders.
        for (const CString& strLine : arrLines)
            pConsole->SendFormattedV(u"%s", MakeFormatArgs(strLine));
        return true;
    });
}

bool Send(const CAgent& agent, EConsoleLine nLine, const CString& strLine)
{
    return SendOnLineConnection(agent, nLine,
                                [&](IAgentConnection& connection) { connection.SendFormattedV(u"%s", MakeFormatArgs(strLine)); });
}

bool SendWithBytes(const CAgent& agent, EConsoleLine nLine, const CString& strLine, const void* pData, size_t nLength)
{
    return SendOnLineConnection(agent, nLine, [&](IAgentConnection& connection) {
        // The length is narrowed to int, so nLength must fit into one.
        connection.SendLineAndBytes(strLine, pData, static_cast<int>(nLength));
    });
}

}  // namespace consolesend
