// The agent's socket hub.
#include "server/agents/agentsockets.h"

#include "infra/log/applog.h"
#include "platform/debug.h"

namespace {

// The forwarding pattern: under the group's lock, false without the connection, else one call.
template <class Connection, class Call>
bool WithConnection(CCriticalSection& cs, const std::shared_ptr<Connection>& pConnection, Call call)
{
    // The lock is held until the function returns, so the call itself runs under it. The
    // connection cannot be swapped or dropped halfway, but a slow call also holds up every other
    // operation of the same lock group.
    CSingleLock lock(&cs, TRUE);
    // The pointer comes in by reference and is tested only once the lock is held. A test made
    // earlier could pass just before another thread resets the pointer.
    if (!pConnection)
        return false;
    // Whatever the connection's own method returns is dropped; true means only that the method was
    // called.
    call(*pConnection);
    return true;
}

// The low 32 bits of a connection's address, as the console log lines show it.
DWORD AddressOf(const void* p)
{
    // The pointer goes through uintptr_t because it may be wider than a DWORD. For example,
    // 0x00007FF612345678 becomes 0x12345678, and null becomes 0. Two connections can share the low
    // half, so the value is good for log lines but not for comparing connections.
    return static_cast<DWORD>(reinterpret_cast<uintptr_t>(p));
}

// The arguments are fixed, so the format needs one %ld for the agent id and then one %08X for the
// address. Without an application log the line is dropped.
void LogHubDebug(LPCTSTR pszFormat, LONG nAgentId, DWORD dwAddress)
{
    if (CAppLog* pLog = GetAppLog())
        pLog->LogDebug(3, pszFormat, nAgentId, dwAddress);
}

}  // namespace

// ---- CAPI client ----

CString CAgentSockets::SetCapiConnection(std::shared_ptr<ICapiConnection> pConnection, LONG nAgentId)
{
    CSingleLock lock(&m_csCapi, TRUE);
    // A different old connection is let go without touching its agent id, unlike the interviewer
    // client's in SetCatiConnection. If the hub held the last reference, the old connection is
    // destroyed here, under the CAPI lock.
    if (m_pCapiSocket != pConnection)
        m_pCapiSocket.reset();
    // After the move pConnection is empty, so everything below must use the member.
    m_pCapiSocket = std::move(pConnection);
    if (!m_pCapiSocket)
        return CString();
    // The address is copied while the lock is held, so the caller can record it later even if the
    // connection has been replaced by then.
    const CString strAddress = m_pCapiSocket->GetPeerAddress();
    m_pCapiSocket->SetAgentId(nAgentId);
    return strAddress;
}

// Only the hub's reference goes; nothing is closed here. A copy handed out by GetCapiConnection
// keeps the connection alive.
bool CAgentSockets::ResetCapiConnection()
{
    CSingleLock lock(&m_csCapi, TRUE);
    m_pCapiSocket.reset();
    return true;
}

bool CAgentSockets::HasCapiSocket()
{
    CSingleLock lock(&m_csCapi, TRUE);
    return m_pCapiSocket != nullptr;
}

// The copy keeps the connection alive after the lock is released, even across a reset. Calls made
// through it run outside the CAPI lock, so they are not serialized with the forwarders below.
std::shared_ptr<ICapiConnection> CAgentSockets::GetCapiConnection()
{
    CSingleLock lock(&m_csCapi, TRUE);
    return m_pCapiSocket;
}

// Closing leaves the pointer in place: HasCapiSocket still answers true until ResetCapiConnection
// or a new SetCapiConnection.
bool CAgentSockets::CloseCapiConnection()
{
    return WithConnection(m_csCapi, m_pCapiSocket, [](ICapiConnection& c) { c.CloseConnection(); });
}

bool CAgentSockets::SendCapiSurveyList()
{
    return WithConnection(m_csCapi, m_pCapiSocket, [](ICapiConnection& c) { c.SendSurveyList(); });
}

bool CAgentSockets::SendCapiHeartbeat()
{
    return WithConnection(m_csCapi, m_pCapiSocket, [](ICapiConnection& c) { c.SendHeartbeat(); });
}

bool CAgentSockets::SendCapiSurveyQuota(LONG nSurveyId)
{
    return WithConnection(m_csCapi, m_pCapiSocket, [&](ICapiConnection& c) { c.SendSurveyQuota(nSurveyId); });
}

bool CAgentSockets::SendCapiMessage(const CMessage& message, int nNumber)
{
    return WithConnection(m_csCapi, m_pCapiSocket, [&](ICapiConnection& c) { c.SendMessageToClient(message, nNumber); });
}

bool CAgentSockets::SetCapiInputLogFile(const CString& strPath)
{
    return WithConnection(m_csCapi, m_pCapiSocket, [&](ICapiConnection& c) { c.SetInputLogFile(strPath); });
}

bool CAgentSockets::SetCapiOutputLogFile(const CString& strPath)
{
    return WithConnection(m_csCapi, m_pCapiSocket, [&](ICapiConnection& c) { c.SetOutputLogFile(strPath); });
}

bool CAgentSockets::SendToCapiV(LPCTSTR pszFormat, CFormatArgs args)
{
    const CString strFormat(pszFormat);
    // The emptiness test must come first, as an empty format would otherwise be indexed at -1.
    // With "PING\r" the length is 5 and the character at index 4 is the carriage return. This is a
    // debug check only; the format is sent on unchanged either way.
    ASSERT(!strFormat.IsEmpty() && strFormat[strFormat.GetLength() - 1] == u'\r');
    return WithConnection(m_csCapi, m_pCapiSocket, [&](ICapiConnection& c) { c.SendFormattedV(pszFormat, args); });
}

// ---- Interviewer client ----

void CAgentSockets::SetCatiConnection(std::shared_ptr<ICatiConnection> pConnection, LONG nAgentId)
{
    CSingleLock lock(&m_csCati, TRUE);
    // An old connection already taken over by another agent keeps that agent's id.
    if (m_pCatiSocket && m_pCatiSocket != pConnection && m_pCatiSocket->GetAgentId() == nAgentId)
        m_pCatiSocket->SetAgentId(-1);
    // An empty pointer simply clears the slot. The data channel is not touched, in contrast to
    // SetSupervisorConnection, so a channel bound earlier stays and makes BindCatiDataConnection
    // answer DATA_ALREADY_BOUND.
    m_pCatiSocket = std::move(pConnection);
    if (m_pCatiSocket)
        m_pCatiSocket->SetAgentId(nAgentId);
}

// Replaces the channel without the address and occupancy tests of BindCatiDataConnection. An empty
// pointer frees the slot, after which a new channel can be bound.
void CAgentSockets::SetCatiDataConnection(std::shared_ptr<ICatiDataConnection> pConnection)
{
    CSingleLock lock(&m_csCati, TRUE);
    m_pCatiDataSocket = std::move(pConnection);
}

namespace {

// The address of "address:port" (an IPv6 address keeps its own colons).
CString HostOf(const CString& strPeerAddress)
{
    // The last colon is taken as the start of the port: in "host:4021" it is at index 4, so "host"
    // remains. A text without a colon is returned whole. An IPv6 address must therefore come with
    // its port, or its last group would be cut off.
    const int nColon = strPeerAddress.ReverseFind(u':');
    return nColon < 0 ? strPeerAddress : strPeerAddress.Left(nColon);
}

}  // namespace

CAgentSockets::EDataBind CAgentSockets::BindCatiDataConnection(std::shared_ptr<ICatiDataConnection> pConnection,
                                                                const CString& strPeerAddress)
{
    // All tests and the store happen under one lock, so of two channels arriving together only one
    // is bound and the other gets DATA_ALREADY_BOUND.
    CSingleLock lock(&m_csCati, TRUE);
    if (!m_pCatiSocket) return DATA_NO_CONNECTION;
    const CString strHost = HostOf(strPeerAddress);
    // Ports are left out because two connections from one machine have different ones: "host:5001"
    // and "host:5002" both give "host" and match. An empty host is refused first, since two
    // unknown addresses would otherwise compare as equal.
    if (strHost.IsEmpty() || HostOf(m_pCatiSocket->GetPeerAddress()) != strHost) return DATA_OTHER_ADDRESS;
    // The present channel is kept, not replaced. As the address is tested first, a channel from
    // another host gets DATA_OTHER_ADDRESS even when the slot is taken.
    if (m_pCatiDataSocket) return DATA_ALREADY_BOUND;
    m_pCatiDataSocket = std::move(pConnection);
    return DATA_BOUND;
}

// Compares identity, not content. An empty pointer matches a hub without an interviewer
// connection, whereas IsSupervisorConnection answers false in that case.
bool CAgentSockets::IsCatiConnection(const std::shared_ptr<ICatiConnection>& pConnection)
{
    CSingleLock lock(&m_csCati, TRUE);
    return m_pCatiSocket == pConnection;
}

bool CAgentSockets::HasCatiSocket(bool bWithData)
{
    CSingleLock lock(&m_csCati, TRUE);
    return m_pCatiSocket && (!bWithData || m_pCatiDataSocket);
}

bool CAgentSockets::SetCatiAgentId(LONG nAgentId)
{
    return WithConnection(m_csCati, m_pCatiSocket, [&](ICatiConnection& c) { c.SetAgentId(nAgentId); });
}

bool CAgentSockets::ResetCatiConnection()
{
    CSingleLock lock(&m_csCati, TRUE);
    m_pCatiSocket.reset();
    return true;
}

bool CAgentSockets::CloseCatiConnection()
{
    return WithConnection(m_csCati, m_pCatiSocket, [](ICatiConnection& c) { c.CloseConnection(); });
}

void CAgentSockets::SetCatiActionSourceId(int nId)
{
    WithConnection(m_csCati, m_pCatiSocket, [&](ICatiConnection& c) { c.SetActionSourceId(nId); });
}

int CAgentSockets::GetCatiActionSourceId()
{
    // The default stands when there is no connection. The lambda runs before WithConnection
    // returns, so it can fill the local by reference. The other getters built on WithConnection
    // work the same way.
    int nId = -1;
    WithConnection(m_csCati, m_pCatiSocket, [&](ICatiConnection& c) { nId = c.GetActionSourceId(); });
    return nId;
}

bool CAgentSockets::HasCatiTaskDefinition(LONG nTaskId)
{
    // False covers two cases, no connection and a connection without the definition, so the caller
    // cannot tell them apart.
    bool bHas = false;
    WithConnection(m_csCati, m_pCatiSocket, [&](ICatiConnection& c) { bHas = c.HasTaskDefinition(nTaskId); });
    return bHas;
}

bool CAgentSockets::HasCatiQuotaTree(LONG nTaskId)
{
    bool bHas = false;
    WithConnection(m_csCati, m_pCatiSocket, [&](ICatiConnection& c) { bHas = c.HasQuotaTree(nTaskId); });
    return bHas;
}

bool CAgentSockets::SendToCatiV(LPCTSTR pszFormat, CFormatArgs args)
{
    return WithConnection(m_csCati, m_pCatiSocket, [&](ICatiConnection& c) { c.SendFormattedV(pszFormat, args); });
}

// Expands to the whole body of a forwarder, return included. The lambda captures by reference, so
// the forwarder's parameters can be named directly in Call. None of these forwarders asks whether
// the client is logged on; they need only the connection.
#define CATI_FORWARD(Call) return WithConnection(m_csCati, m_pCatiSocket, [&](ICatiConnection& c) { c.Call; })

bool CAgentSockets::SendCatiTaskUpdate(LONG nTaskId) { CATI_FORWARD(SendTaskUpdate(nTaskId)); }
bool CAgentSockets::SendTaskInfo(LONG nTaskId) { CATI_FORWARD(SendTaskInfo(nTaskId)); }
bool CAgentSockets::SendSmoUpdate(LONG nTaskId, const CString& strText) { CATI_FORWARD(SendSmoUpdate(nTaskId, strText)); }
bool CAgentSockets::SendTransferCall(int nValue) { CATI_FORWARD(SendTransferCall(nValue)); }
bool CAgentSockets::SendManualDial(int nValue) { CATI_FORWARD(SendManualDial(nValue)); }
bool CAgentSockets::SendCatiLogonResult(int nResult, int nValue) { CATI_FORWARD(SendLogonResult(nResult, nValue)); }
bool CAgentSockets::SendVoiceIp(int nValue, const CString& strText) { CATI_FORWARD(SendVoiceIp(nValue, strText)); }
bool CAgentSockets::SendCatiCallInfo(int nEvent, const CCallInfo& call) { CATI_FORWARD(SendCallInfo(nEvent, call)); }
bool CAgentSockets::StartCatiKeyIn(LONG nTaskId, LONG nInterviewId, LONG nTelephonyCallId)
{
    CATI_FORWARD(StartKeyIn(nTaskId, nInterviewId, nTelephonyCallId));
}
bool CAgentSockets::SendCatiAgentStatus(int nStatus, const CString& strText) { CATI_FORWARD(SendAgentStatus(nStatus, strText)); }
bool CAgentSockets::SendCatiPermissions(LONG nRightsProfileId) { CATI_FORWARD(SendPermissions(nRightsProfileId)); }
bool CAgentSockets::SendCatiShiftUpdate(bool bValue) { CATI_FORWARD(SendShiftUpdate(bValue)); }
bool CAgentSockets::SendOutboundAvailability(bool bAvailable) { CATI_FORWARD(SendOutboundAvailability(bAvailable)); }
// Call is pasted after "c.", so this runs the connection's method of the same name and does not
// recurse. The parameter keeps a reference to the contact until the call has returned.
bool CAgentSockets::StartInboundCall(int nValue, std::shared_ptr<CContact> pContact) { CATI_FORWARD(StartInboundCall(nValue, pContact)); }
bool CAgentSockets::StartOutboundCall(LONG nTaskId, std::shared_ptr<CContact> pContact) { CATI_FORWARD(StartOutboundCall(nTaskId, pContact)); }
// The bytes are passed on as a bare pointer and length, neither copied nor checked by the hub, so
// the buffer must stay valid until this returns.
bool CAgentSockets::SendOutboundStart(LONG nTaskId, LONG nTelephonyCallId, const BYTE* pData, UINT nLength)
{
    CATI_FORWARD(SendOutboundStart(nTaskId, nTelephonyCallId, pData, nLength));
}
bool CAgentSockets::ClearListContactCategories(LONG nTaskId) { CATI_FORWARD(ClearListContactCategories(nTaskId)); }
bool CAgentSockets::SendCatiContactInfo(LONG nTaskId, CSmartPtr<CContact> pContact, bool bSelected,
                                        bool bWithTaskOptions, bool bUpdateNumber, bool bConfirm)
{
    CATI_FORWARD(SendContactInfo(nTaskId, pContact, bSelected, bWithTaskOptions, bUpdateNumber, bConfirm));
}
// The array is passed on as a pointer without a null test here, and it must stay unchanged by
// other threads while the call runs.
bool CAgentSockets::SendCatiFoundContacts(const std::vector<CSmartPtr<CContact>>* pContacts, LONG nVocatraCallId)
{
    CATI_FORWARD(SendFoundContacts(pContacts, nVocatraCallId));
}
bool CAgentSockets::SendCatiMessage(const CMessage& message) { CATI_FORWARD(SendMessageWithAttachments(message)); }
bool CAgentSockets::SendCatiCallHistory(LONG nVocatraCallId, LONG nValue1, int nValue2,
                                        const std::vector<CCall>* pHistory)
{
    CATI_FORWARD(SendCallHistory(nVocatraCallId, nValue1, nValue2, pHistory));
}
bool CAgentSockets::SendCatiGroupScript(const CAgent& agent, const CString& strEventName,
                                        std::shared_ptr<const CQelObject> pGroup)
{
    CATI_FORWARD(SendGroupScriptEvent(agent, strEventName, pGroup));
}
bool CAgentSockets::SetCatiInputLogFile(const CString& strPath) { CATI_FORWARD(SetInputLogFile(strPath)); }
bool CAgentSockets::SetCatiOutputLogFile(const CString& strPath) { CATI_FORWARD(SetOutputLogFile(strPath)); }

#undef CATI_FORWARD

// The forwarders that reach only a logged-on interviewer client.
#define CATI_LOGGED_ON_FORWARD(Call)                 \
    CSingleLock lock(&m_csCati, TRUE);               \
    if (!m_pCatiSocket || !m_pCatiSocket->IsLoggedOn()) \
        return false;                                \
    m_pCatiSocket->Call;                             \
    return true

// From here to the matching #undef, a client that is connected but not yet logged on counts as
// absent: the answer is false and nothing is called. The log-on test and the call share one lock,
// so both concern the same connection.
bool CAgentSockets::SendCatiHeartbeatRequest()
{
    CATI_LOGGED_ON_FORWARD(SendHeartbeat(CString(), true));
}

bool CAgentSockets::SendCatiMonitorNextCall(LONG nValue, const CString& strFirst, const CString& strSecond)
{
    CATI_LOGGED_ON_FORWARD(SendMonitorNextCall(nValue, strFirst, strSecond));
}

bool CAgentSockets::RequestSecondaryCode(LONG nTelephonyCallId, bool bFlag, int nArg, int nValue, const CString& strText)
{
    CATI_LOGGED_ON_FORWARD(RequestSecondaryCode(nTelephonyCallId, bFlag, nArg, nValue, strText));
}

bool CAgentSockets::SendCatiAnnotationUpdate(bool bSuccess, int nRequestId, const CAnnotation& annotation)
{
    CATI_LOGGED_ON_FORWARD(SendAnnotationUpdate(bSuccess, nRequestId, annotation));
}

bool CAgentSockets::EndCatiInterviewForApi(LONG nVocatraCallId, SHORT nResult, SHORT nSecondaryCode,
                                           const CString& strProperties)
{
    CATI_LOGGED_ON_FORWARD(EndInterviewForApi(nVocatraCallId, nResult, nSecondaryCode, strProperties));
}

#undef CATI_LOGGED_ON_FORWARD

bool CAgentSockets::RunDesktopScript(const CAgent& agent, const CString& strEventName, std::shared_ptr<CCall> pCall)
{
    // The move inside the lambda is sound because WithConnection runs it at most once. Without a
    // connection the call object is not moved at all.
    return WithConnection(m_csCati, m_pCatiSocket,
                          [&](ICatiConnection& c) { c.SendEventScript(agent, strEventName, std::move(pCall)); });
}

// ---- Supervisor console ----

void CAgentSockets::SetSupervisorConnection(std::shared_ptr<ISupervisorConnection> pConnection, LONG nAgentId)
{
    CSingleLock lock(&m_csSupervisor, TRUE);
    // Logged before the move below, which empties pConnection. An empty pointer shows as
    // 0x00000000.
    LogHubDebug(u"CSupervisorSocket Set for agent %ld to 0x%08X", nAgentId, AddressOf(pConnection.get()));
    m_pSupervisorSocket = std::move(pConnection);
    // The channel belonged to the previous console. If it stayed, GetSupervisorTransferConnection
    // would prefer it and send the new console's transfers to the old channel. The console must
    // therefore be set before its data channel.
    m_pSupervisorDataSocket.reset();
    if (m_pSupervisorSocket)
        m_pSupervisorSocket->SetAgentId(nAgentId);
}

void CAgentSockets::SetSupervisorDataConnection(std::shared_ptr<ISupervisorDataConnection> pConnection)
{
    CSingleLock lock(&m_csSupervisor, TRUE);
    // The id is copied once, at this moment; later changes reach both connections through
    // SetSupervisorActionSourceId. Without a console the channel keeps the id it came with.
    if (m_pSupervisorSocket && pConnection)
        pConnection->SetActionSourceId(m_pSupervisorSocket->GetActionSourceId());
    m_pSupervisorDataSocket = std::move(pConnection);
}

bool CAgentSockets::ResetSupervisorConnection(LONG nAgentId)
{
    CSingleLock lock(&m_csSupervisor, TRUE);
    // The agent id serves only this log line, which must be written before the reset while the old
    // address can still be read.
    LogHubDebug(u"CSupervisorSocket Reset for agent %ld from 0x%08X", nAgentId, AddressOf(m_pSupervisorSocket.get()));
    // Flag and pointers change under the same lock, so IsSupervisorConnected never sees a dropped
    // console together with a half-finished reset.
    m_bSupervisorLoggedOn.store(false);
    m_pSupervisorSocket.reset();
    m_pSupervisorDataSocket.reset();
    return true;
}

bool CAgentSockets::IsSupervisorConnected(bool bWithData)
{
    CSingleLock lock(&m_csSupervisor, TRUE);
    return m_pSupervisorSocket && m_bSupervisorLoggedOn.load() && (!bWithData || m_pSupervisorDataSocket);
}

void CAgentSockets::SetSupervisorLoggedOn(bool bLoggedOn)
{
    CSingleLock lock(&m_csSupervisor, TRUE);
    // Setting the flag without a console has no visible effect on IsSupervisorConnected, which
    // also tests the pointer.
    m_bSupervisorLoggedOn.store(bLoggedOn);
}

bool CAgentSockets::SetSupervisorAgentId(LONG nAgentId)
{
    return WithConnection(m_csSupervisor, m_pSupervisorSocket, [&](ISupervisorConnection& c) { c.SetAgentId(nAgentId); });
}

CString CAgentSockets::GetSupervisorAddress()
{
    CString strAddress;
    WithConnection(m_csSupervisor, m_pSupervisorSocket, [&](ISupervisorConnection& c) { strAddress = c.GetPeerAddress(); });
    return strAddress;
}

int CAgentSockets::GetSupervisorListenerKind()
{
    // Stays -1 without a console.
    int nKind = -1;
    WithConnection(m_csSupervisor, m_pSupervisorSocket, [&](ISupervisorConnection& c) { nKind = c.GetListenerKind(); });
    return nKind;
}

bool CAgentSockets::IsWebInfoRequested()
{
    bool bRequested = false;
    WithConnection(m_csSupervisor, m_pSupervisorSocket,
                   [&](ISupervisorConnection& c) { bRequested = c.IsWebInfoRequested(); });
    return bRequested;
}

void CAgentSockets::SetSupervisorActionSourceId(int nId)
{
    CSingleLock lock(&m_csSupervisor, TRUE);
    // The two connections are tested separately, so a data channel without a console still gets
    // the id. GetSupervisorActionSourceId reads the console alone and answers -1 in that state.
    if (m_pSupervisorSocket)
        m_pSupervisorSocket->SetActionSourceId(nId);
    if (m_pSupervisorDataSocket)
        m_pSupervisorDataSocket->SetActionSourceId(nId);
}

int CAgentSockets::GetSupervisorActionSourceId()
{
    int nId = -1;
    WithConnection(m_csSupervisor, m_pSupervisorSocket, [&](ISupervisorConnection& c) { nId = c.GetActionSourceId(); });
    return nId;
}

std::shared_ptr<IAgentConnection> CAgentSockets::GetSupervisorTransferConnection()
{
    CSingleLock lock(&m_csSupervisor, TRUE);
    // Both returns convert to the common base pointer and share ownership. Sends through the
    // result run outside the supervisor lock, so they are not kept together with the lines of
    // WithSupervisorConnections.
    if (m_pSupervisorDataSocket)
        return m_pSupervisorDataSocket;
    return m_pSupervisorSocket;
}

bool CAgentSockets::CloseSupervisorConnections()
{
    CSingleLock lock(&m_csSupervisor, TRUE);
    if (!m_pSupervisorSocket)
        return false;
    // Both pointers stay stored after closing; ResetSupervisorConnection is what drops them and
    // clears the logged-on flag.
    m_pSupervisorSocket->CloseConnection();
    if (m_pSupervisorDataSocket)
        m_pSupervisorDataSocket->CloseConnection();
    return true;
}

bool CAgentSockets::SendSupervisorListenInResult(bool bAgent, LONG nFirstId, LONG nSecondId, LONG nCode)
{
    CSingleLock lock(&m_csSupervisor, TRUE);
    if (!m_pSupervisorSocket)
        return false;
    m_pSupervisorSocket->SendListenInResult(bAgent, nFirstId, nSecondId, nCode);
    return true;
}

bool CAgentSockets::SendSupervisorPredictiveStats(std::unique_ptr<std::vector<std::unique_ptr<CPredictiveStat>>>& pStats)
{
    CSingleLock lock(&m_csSupervisor, TRUE);
    if (!m_pSupervisorSocket)
        return false;
    // The array is passed by reference so that the caller still owns it when there is no console
    // and false was returned above.
    m_pSupervisorSocket->SendPredictiveStats(pStats);
    return true;
}

bool CAgentSockets::SendFormattedV(LPCTSTR pszFormat, CFormatArgs args)
{
    return WithConnection(m_csSupervisor, m_pSupervisorSocket,
                          [&](ISupervisorConnection& c) { c.SendFormattedV(pszFormat, args); });
}

bool CAgentSockets::WithSupervisorConnections(const CSupervisorSender& sender)
{
    CSingleLock lock(&m_csSupervisor, TRUE);
    // The sender is called even when both connections are missing, so it must test each pointer
    // for null. The pointers are bare and hold no reference: they may be used only during the
    // call, since a reset can destroy the connections once the lock is free.
    return sender(m_pSupervisorSocket.get(), m_pSupervisorDataSocket.get());
}

bool CAgentSockets::IsSupervisorConnection(const std::shared_ptr<ISupervisorConnection>& pConnection)
{
    CSingleLock lock(&m_csSupervisor, TRUE);
    // The first test keeps an empty pointer from matching an empty hub.
    return m_pSupervisorSocket && m_pSupervisorSocket == pConnection;
}

bool CAgentSockets::SetSupervisorInputLogFile(const CString& strPath)
{
    return SetSupervisorLogFile(&IAgentConnection::SetInputLogFile, strPath);
}

bool CAgentSockets::SetSupervisorOutputLogFile(const CString& strPath)
{
    return SetSupervisorLogFile(&IAgentConnection::SetOutputLogFile, strPath);
}

bool CAgentSockets::SetSupervisorLogFile(void (IAgentConnection::*pfnSet)(const CString&), const CString& strPath)
{
    // Serves both log directions: the caller passes the base class's setter, which can be applied
    // to either connection type.
    CSingleLock lock(&m_csSupervisor, TRUE);
    // The cast gives both branches a common type, as the console and data channel pointers are of
    // different classes. With both connected, only the console gets the path.
    IAgentConnection* pConnection = m_pSupervisorSocket ? static_cast<IAgentConnection*>(m_pSupervisorSocket.get())
                                                        : m_pSupervisorDataSocket.get();
    if (!pConnection)
        return false;
    (pConnection->*pfnSet)(strPath);
    return true;
}

void CAgentSockets::SendTimeSync()
{
    // Each call releases its lock before the next one is taken, so no two are ever held together.
    // The answers are ignored, so a missing console does not keep the line from the other two
    // clients.
    WithConnection(m_csSupervisor, m_pSupervisorSocket, [](ISupervisorConnection& c) { c.SendTimeSync(); });
    WithConnection(m_csCati, m_pCatiSocket, [](ICatiConnection& c) { c.SendTimeSync(); });
    WithConnection(m_csCapi, m_pCapiSocket, [](ICapiConnection& c) { c.SendTimeSync(); });
}
