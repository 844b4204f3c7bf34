/*
 * Serves the interviewer client's second connection, from the listener's accept to the close. An
 * accepted channel starts without an agent and with a command map that adds ALGDAT to the base
 * commands. ALGDAT looks up the agent it names and lets that agent's CAgentSockets decide on the
 * binding by the peer's address; success marks the channel logged on and gives it the agent's id.
 * On close the channel is first taken out of the agent's sockets, then the socket base finishes.
 */
#include "server/sockets/catidatasocket.h"

#include <memory>

#include "infra/log/applog.h"
#include "model/agents/agent.h"
#include "server/agents/agentsockets.h"
#include "server/sockets/connectionkeeper.h"
#include "server/sockets/catisocket.h"
#include "tevcmn/statictools.h"

CSocketCommandMap CCatiDataSocket::s_commandMap;

namespace {

// The two %s are filled for each logged line; the question marks stand where a bound channel shows
// its agent's id.
constexpr const char16_t* UNBOUND_LOG_FORMAT = u"??? : %s [DATA] : %s\r\n";

}  // namespace

// A type other than 2 counts as 1, so m_nConnectionType holds only 1 or 2 and can choose the link
// options without a further check.
CCatiDataSocket::CCatiDataSocket(int nConnectionType)
    : CCatiSocketBase(nConnectionType == 2), m_nConnectionType(nConnectionType == 2 ? 2 : 1)
{
    m_strLogLineFormat = UNBOUND_LOG_FORMAT;
    m_strLocalParty = u"Qel";
    m_strPeerParty = u"Cati";
}

CCatiDataSocket::~CCatiDataSocket() = default;

void CCatiDataSocket::InitCommandMap()
{
    s_commandMap.FillOnce([&](CSocketCommandMap& map) {
        // The base map has to be filled before it is copied, or its commands would be missing
        // here. ALGDAT is entered without the logon rule because it is the command that logs the
        // channel on.
        CCatiSocketBase::InitCommandMap();
        map.CopyCommands(*CCatiSocketBase::GetCommandMap());
        map.SetAt(u"ALGDAT", CSocketCommand(&CCatiDataSocket::ProcessCommandALGDAT, false, CSocketCommand::check_list, {1}));
    });
}

void CCatiDataSocket::GetConnectionProperties(bool& bEncryption, bool& bCompression)
{
    CCatiSocket::GetLinkOptions(m_nConnectionType, bEncryption, bCompression);
}

void CCatiDataSocket::OnHandshakeEnd(bool /*bComplete*/)
{
    if (IsAccepted()) SendLine(CString(u"STARTS\r"));
}

void CCatiDataSocket::SetAgentId(LONG nAgentId)
{
    CCatiSocketBase::SetAgentId(nAgentId);
    if (nAgentId < 1) {
        m_strLogLineFormat = UNBOUND_LOG_FORMAT;
        return;
    }
    // The doubled percent signs survive this Format call as the placeholders of the later one:
    // agent 7 gives "007 : %s [DATA] : %s".
    m_strLogLineFormat.Format(u"%03d : %%s [DATA] : %%s\r\n", static_cast<int>(nAgentId));
}

void CCatiDataSocket::SendLineAndBytes(const CString& strLine, const void* pData, int nLength)
{
    // The lock spans both sends, so that no other thread's output under it can come between the
    // line and the bytes it announces.
    CSingleLock lock(&GetSendLock(), TRUE);
    SendLine(strLine);
    if (nLength > 0) SendBytes(pData, nLength);
}

void CCatiDataSocket::ProcessCommandALGDAT(CStringArray& arrArgs)
{
    if (GetAgentId() >= 1) return;
    const LONG nAgentId = CStaticTools::ToLong(arrArgs[0]);
    // An id of zero or less is not looked up and gets the same answer 1 as an unknown agent.
    const std::shared_ptr<const CAgent> pAgent = nAgentId > 0 ? CAgent::GetObject(nAgentId) : nullptr;
    if (!pAgent) {
        SendFormatted(u"ALGDAT 1\r");
        return;
    }
    const std::shared_ptr<CAgentSockets>& pSockets = pAgent->GetSockets();
    // The channel proves itself by its address: the agent's own client, which has no channel yet. Any
    // other is answered as a channel without a command connection.
    const CString strPeer = GetPeerAddressText();
    const CAgentSockets::EDataBind nBind =
        pSockets ? pSockets->BindCatiDataConnection(std::static_pointer_cast<CCatiDataSocket>(weak_from_this().lock()), strPeer)
                 : CAgentSockets::DATA_NO_CONNECTION;
    if (nBind != CAgentSockets::DATA_BOUND) {
        // The client gets 2 for each of these refusals; only the log tells another address from a
        // channel already bound. A missing command connection is not logged.
        if (nBind != CAgentSockets::DATA_NO_CONNECTION)
            if (CAppLog* pLog = GetAppLog())
                pLog->LogWarning(u"Data channel [%s] refused for agent %ld: %s", strPeer, nAgentId,
                                 nBind == CAgentSockets::DATA_OTHER_ADDRESS ? u"the agent's client connects from another address"
                                                                            : u"the agent's client has its data channel");
        SendFormatted(u"ALGDAT 2\r");
        return;
    }
    SetLoggedOn(true);
    SetAgentId(nAgentId);
    SendFormatted(u"ALGDAT 0\r");
}

void CCatiDataSocket::OnAccept(int nErrorCode)
{
    if (nErrorCode != 0) return;
    // Created as a shared object because ALGDAT later hands out a shared pointer to it. When
    // Accept fails, the local pointer is the last one and the channel is destroyed on return.
    auto pChannel = std::make_shared<CCatiDataSocket>(m_nConnectionType);
    // The accepted channel holds itself while it is open.
    if (!Accept(*pChannel)) return;
    KeepOnCurrentThread(pChannel);
}

void CCatiDataSocket::OnClose(int nErrorCode)
{
    // Whichever channel the agent holds now: a newer one of the same client goes too.
    const LONG nAgentId = GetAgentId();
    if (const std::shared_ptr<const CAgent> pAgent = nAgentId > 0 ? CAgent::GetObject(nAgentId) : nullptr)
        if (const std::shared_ptr<CAgentSockets>& pSockets = pAgent->GetSockets()) pSockets->SetCatiDataConnection(nullptr);
    CCatiSocketBase::OnClose(nErrorCode);
}
