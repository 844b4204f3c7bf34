// Interviewers logging on and off through a running interviewer listener, over loopback: each round a batch
// of test clients connects, is greeted, checks its password and logs on; then all close and the round
// ends when the server has logged every agent off. Rounds of 1, 10 and 100 clients; the figure per client
// is the server's cost of one logon and logoff with its connection.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "model/agents/agent.h"
#include "model/agents/location.h"
#include "model/rights/restriction.h"
#include "model/settings/generalsetting.h"
#include "model/settings/settings.h"
#include "server/agents/agentsockets.h"
#include "server/agents/serveragent.h"
#include "server/app/listensocketthread.h"
#include "server/app/qelapp.h"
#include "tools/interviewer/interviewerclient.h"

namespace {

constexpr LONG c_nAgents = 100;
constexpr LONG c_nFirstId = 1000;

class CBenchApp : public CQelApp {
public:
    CBenchApp() : CQelApp(RunMode::Debug) { m_bAutoDelete = FALSE; }
    void WriteLogLine(const CString&, int) override {}
};

int PickPort()
{
    const int nFd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(nFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t nLen = sizeof addr;
    getsockname(nFd, reinterpret_cast<sockaddr*>(&addr), &nLen);
    close(nFd);
    return ntohs(addr.sin_port);
}

// The agents, their profile and locations, and the interviewer listener's thread, for the whole run.
struct CServer {
    CServer()
    {
        serveragent::InstallCompanionFactory();
        for (const auto& info : CListenSocketThread::GetListeners()) CSettings::SetInt(info.nPortSetting, 0);
        nPort = PickPort();
        CSettings::SetInt(150, nPort);
        auto pProfile = std::make_shared<CRestriction>();
        pProfile->SetId(10);
        pProfile->SetName(CString(u"interviewers"));
        pProfile->SetAllowedModules({1});
        pProfile->GetCati().SetStartupPauseId(0);
        CRestriction::Add(pProfile, true);
        for (LONG i = 0; i < c_nAgents; ++i) {
            auto pAgent = std::make_shared<CAgent>();
            pAgent->SetId(c_nFirstId + i);
            pAgent->SetUserName(CString::FromUtf8("agent" + std::to_string(i)));
            pAgent->SetRestrictionId(10);
            pAgent->SetEncryptedPassword(CString(u"pw"));
            CAgent::Add(pAgent, true);
            auto pLocation = std::make_shared<CLocation>();
            pLocation->SetId(c_nFirstId + i);
            pLocation->SetName(CString::FromUtf8("desk" + std::to_string(i)));
            CLocation::Add(pLocation, true);
        }
        pThread = new CListenSocketThread(CListenSocketThread::KIND_CATI);
        // The thread opens its listener on its own time.
        for (int nTry = 0; nTry < 500 && !IsListening(nPort); ++nTry) usleep(10000);
    }
    static bool IsListening(int nPort)
    {
        const int nFd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(nPort));
        const bool bListening = connect(nFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        close(nFd);
        return bListening;
    }

    CBenchApp app;
    int nPort = 0;
    CListenSocketThread* pThread = nullptr;
};

CServer& Server()
{
    static CServer* s_pServer = new CServer;  // lives for the process: its thread ends with it
    return *s_pServer;
}

bool LoggedOff(LONG nAgentId)
{
    const auto pAgent = CAgent::GetObject(nAgentId);
    return pAgent->GetStatusId() == 0 && !pAgent->GetSockets()->HasCatiSocket(false);
}

void BM_LogonAndLogoff(benchmark::State& state)
{
    CServer& server = Server();
    MSG msg;
    PeekMessage(&msg, 0, 0, PM_NOREMOVE);
    const LONG nClients = static_cast<LONG>(state.range(0));
    for (auto _ : state) {
        std::vector<std::shared_ptr<CInterviewerClient>> arrClients;
        for (LONG i = 0; i < nClients; ++i) {
            auto pClient = std::make_shared<CInterviewerClient>();
            pClient->Create();
            pClient->Connect(u"127.0.0.1", static_cast<UINT>(server.nPort));
            arrClients.push_back(pClient);
        }
        for (LONG i = 0; i < nClients; ++i) {
            CString strLine;
            if (!arrClients[i]->WaitFor(u"STARTS", strLine, 10000)) state.SkipWithError("no greeting");
            arrClients[i]->SendLogon(c_nFirstId + i, CString(u"pw"), c_nFirstId + i);
        }
        for (LONG i = 0; i < nClients; ++i) {
            CString strLine;
            if (!arrClients[i]->WaitFor(u"ALOGON", strLine, 10000) || strLine.Left(9) != u"ALOGON 0 ")
                state.SkipWithError("logon refused");
        }
        for (auto& pClient : arrClients) pClient->CloseConnection();
        for (LONG i = 0; i < nClients; ++i)
            if (!CInterviewerClient::Pump([&] { return LoggedOff(c_nFirstId + i); }, 10000))
                state.SkipWithError("agent not logged off");
    }
    state.SetItemsProcessed(state.iterations() * nClients);
}

}  // namespace

BENCHMARK(BM_LogonAndLogoff)->Arg(1)->Arg(10)->Arg(100)->UseRealTime()->Unit(benchmark::kMillisecond);
