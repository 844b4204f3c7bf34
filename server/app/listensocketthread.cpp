#include "server/app/listensocketthread.h"

#include "infra/log/applog.h"
#include "infra/sockets/asyncsocketex.h"
#include "infra/threads/monitoringapi.h"
#include "infra/threads/threadname.h"
#include "model/settings/settings.h"
#include "server/base/qelmessages.h"
#include "server/sockets/agentmonitorsocket.h"
#include "server/sockets/catidatasocket.h"
#include "server/sockets/catisocket.h"

namespace {

// A kind's connection until its protocol arrives: the common handshake and base commands. As a
// listener it accepts into a new connection of its kind, whose handshake then runs on this thread.
class CHandshakeSocket : public CAsyncSocketEx {
public:
    CHandshakeSocket(int nKind, int nInstance) : m_nKind(nKind), m_nInstance(nInstance)
    {
        m_nCloseMessage = WM_SOCKET_CLOSE;
    }

    void OnAccept(int nErrorCode) override
    {
        if (nErrorCode != 0) return;
        std::shared_ptr<CAsyncSocketEx> pConnection = CListenSocketThread::MakeConnection(m_nKind, m_nInstance);
        // The accepted connection holds itself while it is open.
        if (!Accept(*pConnection)) return;
        if (auto pThread = dynamic_cast<CListenSocketThread*>(AfxGetThread())) pThread->AddConnection(pConnection);
    }

private:
    int m_nKind;
    int m_nInstance;
};

}  // namespace

const std::vector<CListenSocketThread::CListenerInfo>& CListenSocketThread::GetListeners()
{
    static const std::vector<CListenerInfo> s_listeners = {
        {KIND_WEB, u"Socket thread (web)", u"Web 1", 170, 1},
        {KIND_WEB, nullptr, u"Web 2", 171, 2},
        {KIND_CATI, u"Socket thread (cati)", u"CATI 1", 150, 1},
        {KIND_CATI, nullptr, u"CATI 2", 151, 2},
        {KIND_CATI_DATA, u"Socket thread (cati data)", u"CATI DATA 1", 808, 1},
        {KIND_CATI_DATA, nullptr, u"CATI DATA 2", 809, 2},
        {KIND_SUPERVISOR, u"Socket thread (supervisor)", u"SUPERVISOR 1", 110, 1},
        {KIND_SUPERVISOR, nullptr, u"SUPERVISOR 2", 111, 2},
        {KIND_SUPERVISOR_DATA, u"Socket thread (supervisor data)", u"SUPERVISOR DATA 1", 112, 1},
        {KIND_SUPERVISOR_DATA, nullptr, u"SUPERVISOR DATA 2", 113, 2},
        {KIND_RECORDING_MANAGEMENT, u"Socket thread (recording management)", u"RECORDINGMANAGEMENT SERVICE", 230, 1},
        {KIND_API, u"Socket thread (API)", u"API 1", 180, 1},
        {KIND_API, nullptr, u"API 2", 181, 2},
        {KIND_AGENT_MONITORING, u"Socket thread (agent monitoring)", u"AGENTMONITORING SERVICE", 250, 1},
    };
    return s_listeners;
}

CListenSocketThread::CListenSocketThread(int nKind) : m_nKind(nKind)
{
    if (!CreateThread()) m_nThreadID = 0;
}

CListenSocketThread::~CListenSocketThread() = default;

std::shared_ptr<CAsyncSocketEx> CListenSocketThread::MakeConnection(int nKind, int nInstance)
{
    if (nKind == KIND_CATI) return std::make_shared<CCatiSocket>(nInstance);
    if (nKind == KIND_AGENT_MONITORING) return std::make_shared<CAgentMonitorSocket>(nInstance);
    if (nKind == KIND_CATI_DATA) return std::make_shared<CCatiDataSocket>(nInstance);
    return std::make_shared<CHandshakeSocket>(nKind, nInstance);
}

BOOL CListenSocketThread::InitInstance()
{
    // No COM here: nothing to initialise for the thread.
    for (const CListenerInfo& info : GetListeners()) {
        if (info.nKind != m_nKind) continue;
        if (info.pszThreadName) {
            SetThreadName(GetCurrentThreadId(), info.pszThreadName);
            GetMonitoringApi().RegisterThread(info.pszThreadName);
        }
        CreateListener(info.pszName, MakeConnection(m_nKind, info.nInstance), CSettings::GetInt(info.nPortSetting));
    }
    // Also with no listener open: the loop still serves the close requests.
    return TRUE;
}

std::shared_ptr<CAsyncSocketEx> CListenSocketThread::CreateListener(const CString& strName,
                                                                    std::shared_ptr<CAsyncSocketEx> pSocket, LONG nPort)
{
    if (nPort <= 0 || nPort > 65535) return nullptr;
    // The system's longest queue of pending connections: a short one drops the connects of a burst (the
    // whole centre coming back after a network failure), and each dropped one retries only after 1, 3,
    // 7 ... seconds.
    if (pSocket->Create(static_cast<UINT>(nPort), SOCK_STREAM, FD_ALL_EVENTS) && pSocket->Listen(SOMAXCONN)) {
        m_arrListenSockets.push_back(pSocket);
        return pSocket;
    }
    if (CAppLog* pLog = GetAppLog()) pLog->ReportErrorText(FormatMessageId(IDS_SOCKET_BLOCKED, strName, nPort));
    return nullptr;
}

BOOL CListenSocketThread::OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    if (nMsg == WM_SOCKET_CLOSE) {
        CAsyncSocketEx::CloseSocketBySerial(static_cast<ULONGLONG>(wParam));
        return TRUE;
    }
    return CWinThread::OnThreadMessage(nMsg, wParam, lParam);
}

BOOL CListenSocketThread::PreTranslateMessage(MSG& msg)
{
    GetMonitoringApi().SetThreadStatus(CMonitoringApi::ThreadStatusActive);
    return CWinThread::PreTranslateMessage(msg);
}

BOOL CListenSocketThread::OnIdle(LONG lCount)
{
    GetMonitoringApi().SetThreadStatus(CMonitoringApi::ThreadStatusIdle);
    return CWinThread::OnIdle(lCount);
}

void CListenSocketThread::AddConnection(const std::shared_ptr<CAsyncSocketEx>& pConnection)
{
    std::erase_if(m_arrConnections, [](const std::weak_ptr<CAsyncSocketEx>& p) { return p.expired(); });
    m_arrConnections.push_back(pConnection);
}

int CListenSocketThread::ExitInstance()
{
    // Open connections hold themselves; closed here, on their own thread, they let go.
    for (const auto& pWeak : m_arrConnections)
        if (auto pConnection = pWeak.lock()) pConnection->CloseConnection();
    m_arrConnections.clear();
    for (const auto& pSocket : m_arrListenSockets) pSocket->Close();
    m_arrListenSockets.clear();
    GetMonitoringApi().UnregisterThread();
    SetThreadName(GetCurrentThreadId(), u"");
    return CWinThread::ExitInstance();
}
