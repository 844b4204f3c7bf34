// The application's side of the telephony-server link: the connect loop, what the link asks of the
// application, the reconnect after a lost connection and the state the telephony server hears again then.
#include <memory>

#include "model/agents/agent.h"
#include "model/agents/agentsharedstate.h"
#include "model/contacts/contact.h"
#include "model/core/mainthreadmessages.h"
#include "model/groups/outboundgroup.h"
#include "model/lists/contactlist.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "platform/msgloop.h"
#include "platform/timeutil.h"
#include "server/agents/agentsockets.h"
#include "server/agents/agentstate.h"
#include "server/agents/supervisorconsole.h"
#include "server/app/delayedmessage.h"
#include "server/app/qelapp.h"
#include "server/callflow/callflow.h"
#include "server/callflow/telephonycalls.h"
#include "server/groups/groupruntime.h"
#include "server/telephony/vocatralink.h"
#include "server/telephony/vocatrasocketthread.h"
#include "tevcmn/guid.h"

namespace {

// The loop wakes this often to see whether the link is up; a new attempt follows every 4 s.
constexpr UINT CONNECT_POLL_MS = 100;
constexpr ULONGLONG TELEPHONY_CONNECT_RETRY_MS = 4000;

}  // namespace

CVocatraSocketThread* CQelApp::GetVocatraSocketThread() const
{
    return dynamic_cast<CVocatraSocketThread*>(m_pVocatraSocketThread);
}

void CQelApp::CreateVocatraSocketThread()
{
    if (m_pVocatraSocketThread) return;
    m_pOwnedVocatraThread = std::make_unique<CVocatraSocketThread>(this);
    m_pVocatraSocketThread = m_pOwnedVocatraThread.get();
    m_pVocatraLink = std::make_unique<CVocatraLink>(m_pOwnedVocatraThread.get());
    // Dialling, the outbound groups and the agents' log-off reach the telephony server from here on; a
    // link a test installed stays.
    if (!m_pTelephonyLink) m_pTelephonyLink = m_pVocatraLink.get();
    const CString strInput = CSettings::GetVocatraSocketInputLogPath(true);
    const CString strOutput = CSettings::GetVocatraSocketOutputLogPath(true);
    if (!strInput.IsEmpty()) m_pOwnedVocatraThread->SetInputLogFile(strInput);
    if (!strOutput.IsEmpty()) m_pOwnedVocatraThread->SetOutputLogFile(strOutput);
}

bool CQelApp::ConnectToVocatra()
{
    CreateVocatraSocketThread();
    CVocatraSocketThread* pThread = GetVocatraSocketThread();
    if (!pThread) return false;
    m_bConnectingToVocatra = true;
    // A thread timer, not a sleep: the main thread's messages keep running meanwhile, and a test clock
    // sees the wait.
    const UINT_PTR nTimer = ::SetTimer(0, CONNECT_POLL_MS);
    ULONGLONG nLastTry = GetTickCount64();
    while (!pThread->IsConnected() && !(IsStopRequested() && IsExitRequested())) {
        MSG msg;
        if (!::GetMessage(&msg, 0, 0)) {
            // The quit belongs to the loop the connect runs in.
            ::PostThreadMessage(GetCurrentThreadId(), WM_QUIT, 0, 0);
            break;
        }
        if (msg.message == WM_TIMER && msg.wParam == nTimer) {
            if (GetTickCount64() - nLastTry >= TELEPHONY_CONNECT_RETRY_MS) {
                nLastTry = GetTickCount64();
                pThread->Connect();
            }
            continue;
        }
        if (!PreTranslateMessage(msg)) ::DispatchMessage(&msg);
    }
    ::KillTimer(nTimer);
    m_bConnectingToVocatra = false;
    return pThread->IsConnected();
}

void CQelApp::OnVocatraSocketClosed(WPARAM /*wParam*/, LPARAM /*lParam*/)
{
    // A close while the loop runs is the loop's own business.
    if (m_bConnectingToVocatra) return;
    if (IsStopRequested()) {
        LogInfo(u"%s", CString(u"Socket with Vocatra closed"));
        return;
    }
    LogWarning(u"%s", CString(u"Socket with Vocatra closed trying to reconnect ..."));
    // Without a main window a failed reconnection leaves nothing to tell: the stop ended the loop.
    if (!ConnectToVocatra()) return;
    if (GetVocatraSocketThread()) AnnounceStateToVocatra();
}

void CQelApp::AnnounceStateToVocatra()
{
    CVocatraSocketThread* pThread = GetVocatraSocketThread();
    if (!pThread) return;
    // The telephony server lost what it knew of the agents and supervisors with the connection.
    CAgent::Loop loop(false);
    std::vector<std::shared_ptr<const CAgent>> arrSupervisors;
    while (loop.HasNext()) {
        std::shared_ptr<const CAgent> pAgent = loop.GetNext();
        if (!pAgent) continue;
        if (serveragent::IsSupervisorConnected(*pAgent, false)) arrSupervisors.push_back(pAgent);
        if (pAgent->GetStatusId() == 0) continue;
        const std::shared_ptr<CAgentSockets>& pSockets = pAgent->GetSockets();
        if (!pSockets || !pSockets->HasCatiSocket(false)) {
            pThread->SendLOGOFF(pAgent->GetId());
            continue;
        }
        LONG nExtension = 0;
        if (const std::shared_ptr<CAgentState>& pState = pAgent->GetServerState()) {
            pState->SetOutboundRequestPending(false);
            pState->SetOutboundCallRequestInProgress(false);
            pState->SetNumberSelectionByDaemon(false);
            nExtension = pState->GetExtension();
        }
        pThread->SendALOGON(pAgent->GetId(), pAgent->GetLocationId(), pAgent->GetIPAddress(), nExtension);
        if (const std::shared_ptr<CAgentSharedState> pShared = pAgent->GetAgentState())
            pShared->SetAvailableForOutbound(false);
    }
    for (const std::shared_ptr<const CAgent>& pSupervisor : arrSupervisors) {
        const std::shared_ptr<CAgentState>& pState = pSupervisor->GetServerState();
        pThread->SendSULOON(pSupervisor->GetId(), pSupervisor->GetSupervisorLocationId(),
                            serveragent::GetSupervisorAddress(*pSupervisor), pState ? pState->GetSupervisorExtension() : 0);
    }
    // Predictive dialling starts again from nothing.
    if (IGroupRuntime* pGroups = m_pGroupRuntime.load()) {
        COutboundGroup::Loop groups(false);
        while (groups.HasNext())
            if (std::shared_ptr<const COutboundGroup> pGroup = groups.GetNext())
                pGroups->SetPredictiveTaskId(pGroup->GetId(), -1);
        UpdatePredictiveDialling(0);
    }
    // Broadcast calls went with the connection: the project lists give their contacts back.
    CContactList::Loop lists(false);
    while (lists.HasNext()) {
        const std::shared_ptr<const CContactList> pList = lists.GetNext();
        if (pList && pList->GetProjectId() > 0 && pList->IsTelephonyRunning()) pList->ClearBroadcastContacts();
    }
    {
        std::lock_guard<std::mutex> lock(m_csBroadcastCalls);
        m_mapBroadcastCalls.clear();
    }
    GetTelephonyCalls().activeBroadcasts.Clear();
}

// ---- What the link asks of the application ----

CString CQelApp::GetVocatraHost()
{
    return CSettings::GetVocatraHost();
}

UINT CQelApp::GetVocatraPort()
{
    return static_cast<UINT>(CSettings::GetVocatraPort());
}

LONG CQelApp::GetQelId()
{
    return CSettings::GetQelId();
}

CString CQelApp::GetDatabaseIdentity()
{
    CString strIdentity = CSettings::GetString(GS_QELGUID);
    if (!strIdentity.IsEmpty()) return strIdentity;
    // The first link of this configuration database: it gets an identity of its own, kept from then on.
    strIdentity = CGuid::Create().ToString();
    CSettings::SetString(GS_QELGUID, strIdentity);
    if (!SaveGeneralSettingOfServer(GS_QELGUID))
        LogError(u"%s: the database identity could not be saved", u"CQelApp::GetDatabaseIdentity");
    return CSettings::GetString(GS_QELGUID);
}

LONG CQelApp::GetMaxStatisticsCallId()
{
    return GetStatisticsMaxCallId();
}

LONG CQelApp::GetMaxStatisticsSessionId()
{
    return GetStatisticsMaxSessionId();
}

LONG CQelApp::GetMaxStatisticsSupervisorSessionId()
{
    return GetStatisticsMaxSupervisorSessionId();
}

DWORD CQelApp::GetSlowProcessingWarningTime()
{
    return static_cast<DWORD>(CSettings::GetSlowProcessingWarningTime());
}

CString CQelApp::GetMessageText(UINT nId)
{
    return FormatMessageId(nId);
}

void CQelApp::ReportErrorId(UINT nId)
{
    ReportErrorText(FormatMessageId(nId));
}

void CQelApp::OnVocatraSocketClosed()
{
    // The link's thread: the main thread reconnects.
    ::PostThreadMessage(m_nThreadID, WM_MAIN_VOCATRA_SOCKET_CLOSED, 0, 0);
}

CString CQelApp::GetFileChannelStartTime()
{
    return CSettings::GetRecordingsExchangeStartTime();
}

CString CQelApp::GetFileChannelEndTime()
{
    return CSettings::GetRecordingsExchangeEndTime();
}

CString CQelApp::GetRecordingsFolder()
{
    return CSettings::GetServerRecordingsPath();
}

void CQelApp::OnResultDial(LONG nCallId, LONG nVocatraCallId, LONG /*nValue*/, SHORT nResult)
{
    // A call the server no longer waits for is not answered.
    CSmartPtr<CContact> pContact = FindCall(nCallId);
    if (pContact.IsEmpty()) return;
    pContact->SetVocatraCallId(nVocatraCallId);
    if (m_pCallFlow) m_pCallFlow->OnResultDial(nCallId, nVocatraCallId, pContact->GetAgentId(), nResult);
}

void CQelApp::SendDelayedMessage(const CDelayedMessage& message)
{
    CString strCommand;
    if (!message.FormatCommand(strCommand)) return;
    CVocatraSocketThread* pThread = GetVocatraSocketThread();
    // A link that lost its connection drops the line, as every send does.
    if (!pThread) return;
    // A predictive start is one the link must know of, to start it again after a reconnect and to close
    // the group's intervals.
    if (message.GetKind() == CDelayedMessage::KIND_PREDICTIVE_LIST_START) {
        pThread->StartPredictiveDialling(message.GetObjectId());
        return;
    }
    if (strCommand.Right(1) == u"\r") strCommand = strCommand.Left(strCommand.GetLength() - 1);
    pThread->SendCommand(u"%s\r", strCommand);
}
