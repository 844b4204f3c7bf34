// What the console senders share: a table line formatted with its arguments, and its way to the console
// (or to the data channel) through the agent's hub under the supervisor lock.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "infra/sockets/asyncsocketex.h"
#include "model/agents/agent.h"
#include "platform/cstring.h"
#include "server/agents/agentconnections.h"
#include "server/agents/consolelines.h"

namespace consolesend {

inline const CString& Prepare(const CString& str, bool bEscape, CString& strEscaped)
{
    if (!bEscape)
        return str;
    strEscaped = CAsyncSocketEx::EncodeParameter(str);
    return strEscaped;
}
template <class T>
const T& Prepare(const T& value, bool, CString&)
{
    return value;
}

template <size_t... I, class... Args>
CString FormatLineOf(const CConsoleLine& line, std::index_sequence<I...>, const Args&... args)
{
    CString arrEscaped[sizeof...(Args) + 1];
    CString strLine;
    strLine.FormatV(line.pszFormat, MakeFormatArgs(Prepare(args, line.bEscaped, arrEscaped[I])...));
    return strLine;
}

// The line's format with the arguments; texts are escaped when the line escapes them.
template <class... Args>
CString FormatLine(EConsoleLine nLine, const Args&... args)
{
    return FormatLineOf(GetConsoleLine(nLine), std::index_sequence_for<Args...>{}, args...);
}

// Runs the sender on the line's connection under the supervisor lock; true when the agent has its hub.
using CConnectionSender = std::function<void(IAgentConnection&)>;
bool SendOnLineConnection(const CAgent& agent, EConsoleLine nLine, const CConnectionSender& sender);
// The sender with the console and its data channel (null when absent); true when the agent has its hub.
bool WithConnections(const CAgent& agent,
                     const std::function<bool(IAgentConnection* pConsole, IAgentConnection* pData)>& sender);

// Finished lines on the console under one hold of the supervisor lock, so that no other line of the same
// console comes between them.
bool SendLines(const CAgent& agent, const std::vector<CString>& arrLines);
// One finished line.
bool Send(const CAgent& agent, EConsoleLine nLine, const CString& strLine);
// The line with the byte count and checksum already in it, then the bytes.
bool SendWithBytes(const CAgent& agent, EConsoleLine nLine, const CString& strLine, const void* pData, size_t nLength);
template <class... Args>
bool SendLine(const CAgent& agent, EConsoleLine nLine, const Args&... args)
{
    return Send(agent, nLine, FormatLine(nLine, args...));
}

}  // namespace consolesend
