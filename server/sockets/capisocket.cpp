/*
 * Runs the server end of an agent client's connection, from accept through password check and
 * logon to idle timeout and close. An incoming line first passes the password guard, which may
 * hold it back, and then goes through the command map to its handler. A successful CHKPWD creates
 * the session and starts a watchdog thread that shares only a small state object with the socket.
 * Receiving and sending refresh the activity time in that state, and the watchdog reports an idle
 * agent to the main thread instead of touching the socket. Closing cancels the guard, stops the
 * watchdog and ends the agent's session, in that order.
 */
#include "server/sockets/capisocket.h"

#include <cmath>
#include <vector>

#include "infra/log/applog.h"
#include "model/agents/agent.h"
#include "model/core/mainthreadmessages.h"
#include "model/core/objecttype.h"
#include "model/core/qxsharedapp.h"
#include "model/registry/lfobjectedit.h"
#include "model/rights/restriction.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "model/xml/xmlserializable.h"
#include "platform/winthread.h"
#include "server/agents/agentsockets.h"
#include "server/agents/serveragent.h"
#include "server/base/serverservices.h"
#include "server/base/supervisoractionlog.h"
#include "server/configdb/configdbsource.h"
#include "server/configdb/qeldb.h"
#include "server/sockets/clientcodes.h"
#include "server/sockets/clientrequests.h"
#include "server/supervisor/supervisoractionsource.h"
#include "tevcmn/statictools.h"

CSocketCommandMap CCapiSocket::s_commandMap;

namespace {

// Per-type settings: index 0 for connection type 1, 1 for type 2.
constexpr int c_arrCapiEncryption[] = {GS_CAPI_SOCKET_1_ENCRYPTION, GS_CAPI_SOCKET_2_ENCRYPTION};
constexpr int c_arrCapiCompression[] = {GS_CAPI_SOCKET_1_COMPRESSION, GS_CAPI_SOCKET_2_COMPRESSION};
// Results of CreateCapiSession that the logon translates into reply digits; they are not the
// digits themselves, as 103 goes out as "CHKPWD 4".
constexpr int LOGON_DONE = 0;
constexpr int LOGON_NO_AGENT = 1;
constexpr int LOGON_NO_RIGHTS = 103;
// Exit codes of the watchdog thread: told to stop, or ended after reporting an idle connection.
constexpr DWORD WATCHDOG_STOPPED = 2;
constexpr DWORD WATCHDOG_IDLE = 3;

// The time in days, as COleDateTime counts it, so differences are multiplied by 86400 to get
// seconds.
double Now() { return static_cast<double>(COleDateTime::GetCurrentTime()); }

// The accepted connections; the main thread alone accepts and closes them.
std::vector<std::weak_ptr<CCapiSocket>>& Accepted()
{
    // Weak entries, so the list never keeps a closed connection alive.
    static std::vector<std::weak_ptr<CCapiSocket>> s_arrAccepted;
    return s_arrAccepted;
}

}  // namespace

// Any type other than 2 becomes 1, which keeps the type a valid index, once reduced by one, into
// the settings arrays. The guard's callbacks capture this object, so they must not be called after
// it is gone.
CCapiSocket::CCapiSocket(int nConnectionType)
    : CAsyncSocketEx(nConnectionType == 2, false),
      m_nConnectionType(nConnectionType == 2 ? 2 : 1),
      m_passwordGuard({[this](const CString& strLine) { SendLine(strLine); }, [this] { DispatchHeldInput(); },
                       [this] { CloseConnection(); }, [this] { return GetPeerAddressText(); }})
{
    m_nCloseMessage = WM_SOCKET_CLOSE;
    // The question marks stand in for the agent number until SetAgentId puts it there.
    m_strLogLineFormat = u"??? : %s : %s\r\n";
    m_strLocalParty = u"Qel";
    m_strPeerParty = u"TevraFexa";
    CAsyncSocketEx::SetInputLogFile(CSettings::GetPath(GS_CAPI_INPUT_TRACE_PATH, true, true, true));
    CAsyncSocketEx::SetOutputLogFile(CSettings::GetPath(GS_CAPI_OUTPUT_TRACE_PATH, true, true, true));
    m_pWatchdog->dLastActivity = Now();
}

// Waits for the watchdog, but only for the configured timeout. The thread holds its own reference
// to the state, so it can outlast the socket without reading freed memory.
CCapiSocket::~CCapiSocket()
{
    StopWatchdog(true);
    m_nAgentId = -1;
}

void CCapiSocket::InitCommandMap()
{
    using C = CSocketCommand;
    constexpr auto exactly = CSocketCommand::check_list;
    constexpr auto atLeast = CSocketCommand::check_minimum;
    constexpr auto unchecked = CSocketCommand::check_none;
    s_commandMap.FillOnce([&](CSocketCommandMap& map) {
        // The base map must be filled before it is copied. The entries set afterwards add this
        // class's words to the base ones.
        CAsyncSocketEx::InitCommandMap();
        map.CopyCommands(*CAsyncSocketEx::GetCommandMap());
        // word, [block length index,] logon, argument rule
        map.SetAt(u"FCINFO", C(&CCapiSocket::ProcessCommandFCINFO, false, unchecked, {}));
        map.SetAt(u"UPDATE", C(&CCapiSocket::ProcessCommandUPDATE, false, unchecked, {}));
        map.SetAt(u"HTBEAT", C(&CCapiSocket::ProcessCommandHTBEAT, false, exactly, {0}));
        // The count rules matter to the handlers: this one reads arguments 0 to 3 without checking
        // the size. CHKPWD and CHGPWD must work without a logon, since a client sends them before
        // it has one.
        map.SetAt(u"CHKPWD", C(&CCapiSocket::ProcessCommandCHKPWD, false, exactly, {4}));
        map.SetAt(u"CHGPWD", C(&CCapiSocket::ProcessCommandCHGPWD, false, exactly, {3}));
        map.SetAt(u"LSTSUR", C(&CCapiSocket::ProcessCommandLSTSUR, true, exactly, {0}));
        map.SetAt(u"LSTQTA", C(&CCapiSocket::ProcessCommandLSTQTA, true, exactly, {0}));
        map.SetAt(u"INTVWC", C(&CCapiSocket::ProcessCommandINTVWC, true, exactly, {0}));
        map.SetAt(u"SURPRT", C(&CCapiSocket::ProcessCommandSURPRT, true, exactly, {2}));
        map.SetAt(u"SNDINT", C(&CCapiSocket::ProcessCommandSNDINT, 3, true, exactly, {5}));
        map.SetAt(u"SURINC", C(&CCapiSocket::ProcessCommandSURINC, true, unchecked, {}));
        map.SetAt(u"SURUPD", C(&CCapiSocket::ProcessCommandSURUPD, true, atLeast, {2}));
        map.SetAt(u"REQMSG", C(&CCapiSocket::ProcessCommandREQMSG, true, exactly, {0}));
        map.SetAt(u"LSTSUP", C(&CCapiSocket::ProcessCommandLSTSUP, true, exactly, {0}));
        map.SetAt(u"SNDMSG", C(&CCapiSocket::ProcessCommandSNDMSG, 2, true, exactly, {3}));
        map.SetAt(u"RQREST", C(&CCapiSocket::ProcessCommandRQREST, true, exactly, {0}));
        map.SetAt(u"SURRES", C(&CCapiSocket::ProcessCommandSURRES, true, unchecked, {}));
    });
}

// Runs before the normal dispatch, so a held password command never reaches its handler. The guard
// is asked about every line, with -1 for those that name no known agent.
bool CCapiSocket::DispatchCommand(UINT nLineLength, const CString& strCommand, const CString& strParameters,
                                  bool& bContinue)
{
    // The line stays in the buffer and comes again once the hold ends.
    if (m_passwordGuard.HoldsLine(FindPasswordAgent(strCommand, strParameters))) {
        bContinue = false;
        return false;
    }
    return CAsyncSocketEx::DispatchCommand(nLineLength, strCommand, strParameters, bContinue);
}

// Finds the agent a password command is about, or -1 for other commands, missing arguments and
// unknown names. The line has not yet been split at this point, so the name is parsed and decoded
// here. The lookup is the one the handlers use, so the guard sees the same id when holding a line
// as when told of a failure.
LONG CCapiSocket::FindPasswordAgent(const CString& strCommand, const CString& strParameters)
{
    if (strCommand != u"CHKPWD" && strCommand != u"CHGPWD") return -1;
    CStringArray arrArgs;
    CStaticTools::LireChaineSeparateurString(strParameters, u' ', arrArgs);
    if (arrArgs.GetSize() < 1) return -1;
    DecodeParameter(arrArgs.ElementAt(0));
    const std::shared_ptr<const CAgent> pAgent = FindNamedAgent(strCommand, arrArgs[0]);
    return pAgent ? pAgent->GetId() : -1;
}

std::shared_ptr<const CAgent> CCapiSocket::FindNamedAgent(const CString& strCommand, const CString& strName)
{
    // The logon looks the name up in the registry, the change by display name.
    if (strCommand == u"CHKPWD") {
        // A deleted agent counts as unknown, so its logon gets the same answer as a wrong name.
        std::shared_ptr<const CAgent> pAgent = CAgent::GetRegistry().LookupByName(strName);
        return pAgent && !pAgent->IsDeleted() ? pAgent : nullptr;
    }
    const LONG nAgentId = serveragent::FindIdByDisplayName(strName);
    return nAgentId > 0 ? CAgent::GetObject(nAgentId) : nullptr;
}

void CCapiSocket::GetConnectionProperties(bool& bEncryption, bool& bCompression)
{
    bEncryption = CSettings::GetBool(c_arrCapiEncryption[m_nConnectionType - 1]);
    bCompression = CSettings::GetBool(c_arrCapiCompression[m_nConnectionType - 1]);
}

void CCapiSocket::OnHandshakeEnd(bool /*bComplete*/)
{
    // The greeting has no fields: the client asks for the update offer with FCINFO.
    if (IsAccepted()) SendLine(u"STARTS\r");
}

// Runs on the listening socket and creates a connection of the same type. If Accept fails, the new
// object is released on return and never listed.
void CCapiSocket::OnAccept(int nErrorCode)
{
    if (nErrorCode != 0) return;
    auto pConnection = std::make_shared<CCapiSocket>(m_nConnectionType);
    // The accepted connection holds itself while it is open.
    if (!Accept(*pConnection)) return;
    // Clears out ended connections at each accept, which keeps the list from growing with every
    // client that has come and gone.
    std::erase_if(Accepted(), [](const std::weak_ptr<CCapiSocket>& p) { return p.expired(); });
    Accepted().push_back(pConnection);
}

void CCapiSocket::CloseAll()
{
    // The list is swapped out first, so nothing that closing sets off can change it during the
    // loop. Each lock keeps its connection alive until CloseConnection returns.
    std::vector<std::weak_ptr<CCapiSocket>> arrAccepted;
    arrAccepted.swap(Accepted());
    for (const auto& pWeak : arrAccepted)
        if (auto pConnection = pWeak.lock()) pConnection->CloseConnection();
}

// The time is refreshed before the base class handles the input, so even a command without any
// effect of its own keeps the connection from going idle.
void CCapiSocket::OnReceive(int nErrorCode)
{
    TouchActivity();
    CAsyncSocketEx::OnReceive(nErrorCode);
}

// Sending counts as activity too, so a client that only listens is not idle while the server
// writes to it.
void CCapiSocket::FlushSendQueue()
{
    TouchActivity();
    CAsyncSocketEx::FlushSendQueue();
}

void CCapiSocket::OnClose(int nErrorCode)
{
    // Cancelled first, so that the guard does not go on with held input for a connection that is
    // closing.
    m_passwordGuard.Cancel();
    // A watchdog left running could close the agent's next connection.
    StopWatchdog(false);
    // Read before the session is closed, which could reset it. A connection that never logged on
    // has no session to end.
    const LONG nAgentId = GetAgentId();
    if (nAgentId > 0)
        if (IClientRequests* pRequests = ClientRequests()) pRequests->CloseCapiSession(nAgentId);
    CAsyncSocketEx::OnClose(nErrorCode);
}

// Null when no shared pointer owns the socket, for instance during destruction.
std::shared_ptr<CCapiSocket> CCapiSocket::GetSelf()
{
    return std::static_pointer_cast<CCapiSocket>(weak_from_this().lock());
}

// The id is copied into the watchdog's state because the thread reads it there, never from the
// socket. A value below 1 means no agent and brings back the question marks.
void CCapiSocket::SetAgentId(LONG nAgentId)
{
    m_nAgentId = nAgentId;
    m_pWatchdog->nAgentId = nAgentId;
    if (nAgentId < 1) {
        m_strLogLineFormat = u"??? : %s : %s\r\n";
        return;
    }
    // The doubled percent signs survive this formatting as placeholders for the log line: agent 7
    // gives "007 : %s : %s".
    m_strLogLineFormat.Format(u"%03d : %%s : %%s\r\n", static_cast<int>(nAgentId));
}

// Holds the send lock across both parts, so another sender taking that lock cannot put a line
// between the announcement and its bytes.
void CCapiSocket::SendLineAndBytes(const CString& strLine, const void* pData, int nLength)
{
    CSingleLock lock(&GetSendLock(), TRUE);
    SendLine(strLine);
    if (nLength > 0) SendBytes(pData, nLength);
}

// ---- Activity watchdog ----

const CSyncHandle& CCapiSocket::GetWakeEvent() const { return m_pWatchdog->hWake; }

bool CCapiSocket::IsStopRequested() const { return m_pWatchdog->bStop; }

COleDateTime CCapiSocket::GetLastActivity() const { return COleDateTime(m_pWatchdog->dLastActivity.load()); }

void CCapiSocket::TouchActivity()
{
    // Whole seconds, as the idle time is counted.
    m_pWatchdog->dLastActivity = std::floor(Now() * 86400.0) / 86400.0;
}

// Sleeps until the connection could have become idle, then checks whether it has. Activity does
// not wake the thread; it only moves the stored time, and the next check works out the rest of the
// wait. After one idle report the thread ends.
UINT CCapiSocket::WatchdogThread(LPVOID pParam)
{
    const std::shared_ptr<CWatchdog> pState = *static_cast<std::shared_ptr<CWatchdog>*>(pParam);
    // The heap copy was made by StartWatchdog for this thread, which frees it once it has its own
    // reference.
    delete static_cast<std::shared_ptr<CWatchdog>*>(pParam);
    DWORD dwWait = IDLE_LIMIT_MS;
    for (;;) {
        WaitForSingleObject(pState->hWake, dwWait);
        // Checked before the idle time, so a stopped watchdog never reports, even if the limit has
        // passed as well.
        if (pState->bStop) return WATCHDOG_STOPPED;
        const double dSeconds = std::round((Now() - pState->dLastActivity.load()) * 86400.0);
        const LONGLONG nElapsed = static_cast<LONGLONG>(dSeconds) * 1000;
        if (nElapsed >= static_cast<LONGLONG>(IDLE_LIMIT_MS)) {
            // Only the agent id is posted, so the message stays valid even if the socket is gone
            // when it is handled.
            PostToMainThread(WM_MAIN_CAPI_IDLE_TIMEOUT, 0, static_cast<LPARAM>(pState->nAgentId.load()));
            return WATCHDOG_IDLE;
        }
        // Waits for what is left plus one millisecond: with 40 seconds elapsed, the limit less
        // 39999 ms. A clock set back gives a negative elapsed time, which counts as zero so the
        // wait cannot exceed the limit by more than that millisecond.
        dwWait = static_cast<DWORD>(static_cast<LONGLONG>(IDLE_LIMIT_MS) + 1 - std::max<LONGLONG>(nElapsed, 0));
    }
}

void CCapiSocket::StartWatchdog()
{
    // One watchdog per connection; a second logon keeps the running one, which reads the new agent.
    if (m_bWatchdogRunning) return;
    // The thread gets a reference of its own, because the socket may be destroyed while it still
    // runs.
    auto* pParam = new std::shared_ptr<CWatchdog>(m_pWatchdog);
    CWinThread* pThread = AfxBeginThread(&CCapiSocket::WatchdogThread, pParam, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    // Without a thread the parameter has no other owner and is freed here. The logon still stands,
    // and a later one tries again.
    if (!pThread) {
        delete pParam;
        return;
    }
    // Kept before the thread runs: the thread object deletes itself when it ends.
    m_hWatchdogThread = pThread->m_hThread;
    m_nWatchdogThreadId = pThread->m_nThreadID;
    m_bWatchdogRunning = true;
    pThread->ResumeThread();
}

void CCapiSocket::StopWatchdog(bool bWait)
{
    if (!m_bWatchdogRunning) return;
    // Set before the event, so the woken thread finds the flag and ends instead of going back to
    // sleep.
    m_pWatchdog->bStop = true;
    SetEvent(m_pWatchdog->hWake);
    // The running flag stays set on this path, so the destructor later signals again and does the
    // wait.
    if (!bWait) return;
    const LONG nTimeout = CSettings::GetInt(GS_NON_CRITICAL_LOCK_TIME_OUT);
    // A negative setting becomes zero; cast directly, -1 would be INFINITE and could block the
    // closing thread for good.
    WaitForSingleObject(m_hWatchdogThread, static_cast<DWORD>(std::max<LONG>(nTimeout, 0)));
    m_bWatchdogRunning = false;
}

// ---- Logon, password and rights ----

void CCapiSocket::ProcessCommandCHKPWD(CStringArray& arrArgs)
{
    // Stored before any check, so it is known even when the logon fails.
    m_nClientBuild = CStaticTools::ToLong(arrArgs[2]);
    const std::shared_ptr<const CAgent> pAgent = FindNamedAgent(u"CHKPWD", arrArgs[0]);
    if (!pAgent) {
        // Failure replies go through the guard rather than straight out, which leaves their
        // sending to it. An unknown name has no id, hence -1.
        m_passwordGuard.OnFailure(-1, CString(u"CHKPWD 1\r"), u"CHKPWD");
        return;
    }
    if (!CPasswordGuard::IsSamePassword(arrArgs[1], pAgent->GetEncryptedPassword())) {
        CString strLine;
        strLine.Format(u"CHKPWD 2 %d\r", static_cast<int>(pAgent->GetId()));
        m_passwordGuard.OnFailure(pAgent->GetId(), strLine, u"CHKPWD");
        return;
    }
    // Reported as soon as the password matches. A session refused below, for missing rights say,
    // is therefore no failed password attempt.
    m_passwordGuard.OnSuccess(pAgent->GetId());
    IClientRequests* pRequests = ClientRequests();
    // A connection that logs on as another agent first lets the previous one go.
    const LONG nPrevious = GetAgentId();
    if (pRequests && nPrevious > 0 && nPrevious != pAgent->GetId()) {
        // The old session must end while the connection still carries its agent's id. Clearing the
        // id and the logon flag next means that a refusal of the new agent leaves the connection
        // logged off, not logged on as the old one.
        pRequests->CloseCapiSession(nPrevious);
        SetAgentId(-1);
        SetLoggedOn(false);
    }
    // Without the request service the client gets the same answer as for an unknown agent.
    const int nResult =
        pRequests ? pRequests->CreateCapiSession(GetSelf(), arrArgs[0], CStaticTools::ToLong(arrArgs[3])) : LOGON_NO_AGENT;
    switch (nResult) {
    case LOGON_DONE:
        SetLoggedOn(true);
        // Refreshed before the watchdog starts, so its first check counts from the logon.
        TouchActivity();
        StartWatchdog();
        SendFormatted(u"CHKPWD 0 %d\r", static_cast<int>(GetAgentId()));
        break;
    case LOGON_NO_AGENT: SendFormatted(u"CHKPWD 1\r"); break;
    case clientcodes::LOGON_ALREADY: SendFormatted(u"CHKPWD 3\r"); break;
    case LOGON_NO_RIGHTS: SendFormatted(u"CHKPWD 4\r"); break;
    default: SendFormatted(u"CHKPWD 5\r"); break;
    }
}

// Returns 0 when changed, 1 for an unknown agent, 2 for a wrong old password and 3 when the change
// is refused or cannot be stored. The new password goes to the edit copy, then the database, then
// the registry, and only after that are the log and the other clients told.
SHORT CCapiSocket::ChangePassword(const CString& strName, const CString& strOld, const CString& strNew)
{
    const std::shared_ptr<const CAgent> pStored = FindNamedAgent(u"CHGPWD", strName);
    const LONG nAgentId = pStored ? pStored->GetId() : -1;
    CLFObjectEdit<CAgent> edit(pStored);
    if (!pStored || edit == nullptr) return 1;
    // Not for an agent whose client is logged on elsewhere: "not changed".
    const std::shared_ptr<CAgentSockets>& pSockets = pStored->GetSockets();
    // With agent 7 logged on through a connection of this kind, only a connection that itself
    // carries id 7 may go on; one not yet logged on gets 3. A CATI socket refuses the change for
    // everyone. This comes before the password check, so a wrong old password also gets 3 here.
    if (pSockets && (pSockets->HasCatiSocket(false) || (pSockets->HasCapiSocket() && nAgentId != GetAgentId()))) return 3;
    if (!CPasswordGuard::IsSamePassword(strOld, edit->GetEncryptedPassword())) return 2;
    edit->SetEncryptedPassword(strNew);
    // The registry changes only after the database has the new password.
    IConfigDbSource* pSource = ServerServices().pConfigDb.load();
    const std::shared_ptr<IQelDb> pDb = pSource ? pSource->OpenConfigDb() : nullptr;
    if (!pDb || !pDb->SaveAgent(*edit)) {
        // Puts the old password back in the edit copy, which is then left unsaved.
        edit->SetEncryptedPassword(strOld);
        return 3;
    }
    // Save can fail, so the password is set again before each new try. The database already has
    // it, and leaving the loop early would let the registry disagree.
    while (!edit.Save(false))
        edit->SetEncryptedPassword(strNew);
    // Fetched again after the save, so the delta compares the new object with the one read at the
    // start. If the agent is gone by now, the delta is empty.
    const std::shared_ptr<const CAgent> pNew = CAgent::GetObject(nAgentId);
    const CString strDelta = pNew ? CXmlSerializable::WriteDeltaXml(pNew.get(), pStored.get()) : CString();
    const SHORT nAgentType = static_cast<SHORT>(EObjectType::Agent);
    if (ISupervisorActionLog* pLog = ServerServices().pActionLog.load())
        pLog->LogSupervisorAction(GetAgentId(), CSupervisorActionSource::SOURCE_CAPI, -1, nAgentType, nAgentId,
                                  ISupervisorActionLog::ACTION_PASSWORD_CHANGED, CString());
    if (IClientRequests* pRequests = ClientRequests())
        pRequests->NotifyObjectChanged(GetAgentId(), nAgentType, nAgentId, strDelta, true, true, true);
    return 0;
}

void CCapiSocket::ProcessCommandCHGPWD(CStringArray& arrArgs)
{
    const SHORT nCode = ChangePassword(arrArgs[0], arrArgs[1], arrArgs[2]);
    CString strLine;
    strLine.Format(u"CHGPWD %d\r", static_cast<int>(nCode));
    // Looked up again because ChangePassword returns only a code, while the guard needs the
    // agent's id.
    const std::shared_ptr<const CAgent> pAgent = FindNamedAgent(u"CHGPWD", arrArgs[0]);
    const LONG nAgentId = pAgent ? pAgent->GetId() : -1;
    // Only a wrong name or password counts as a failed attempt. Code 3 is neither failure nor
    // success for the guard and is simply sent.
    if (nCode == 1 || nCode == 2) {
        m_passwordGuard.OnFailure(nCode == 1 ? -1 : nAgentId, strLine, u"CHGPWD");
        return;
    }
    if (nCode == 0) m_passwordGuard.OnSuccess(nAgentId);
    SendLine(strLine);
}

void CCapiSocket::ProcessCommandRQREST(CStringArray& /*arrArgs*/)
{
    if (GetAgentId() < 1) return;
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(GetAgentId());
    const std::shared_ptr<const CRestriction> pProfile =
        CRestriction::GetObject(pAgent ? pAgent->GetRestrictionId() : -1);
    // A missing agent or profile grants nothing, so the client still gets an answer, with all
    // three rights off.
    if (!pProfile) {
        SendFormatted(u"UPDRST 0 0 0\r");
        return;
    }
    const CRestrictionCapi& rights = pProfile->GetCapiRights();
    // The order is fixed: change settings, modify interviews, see desktop. An agent with the first
    // and last gets "UPDRST 1 0 1".
    SendFormatted(u"UPDRST %ld %ld %ld\r", static_cast<LONG>(rights.GetAllowChangeSettings() ? 1 : 0),
                  static_cast<LONG>(rights.GetAllowModifyInterview() ? 1 : 0),
                  static_cast<LONG>(rights.GetAllowSeeDesktop() ? 1 : 0));
}

void CCapiSocket::ProcessCommandHTBEAT(CStringArray& /*arrArgs*/)
{
    // The receive has refreshed the activity time already.
}
