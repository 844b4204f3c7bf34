// The application's link to the telephony server, end to end over real sockets with the stand-in
// telephony server: the connect loop on the main thread (its 4 s steps on the test clock), the handshake
// and heartbeats, logons and a dial through the process's telephony link, the dial's answer, the
// reconnect after a lost connection with the state told again, and the link's end at shut-down.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "infra/sockets/socketsettings.h"
#include "model/agents/agent.h"
#include "model/agents/agentsharedstate.h"
#include "model/agents/location.h"
#include "model/contacts/contact.h"
#include "model/core/mainthreadmessages.h"
#include "model/settings/generalsetting.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "platform/msgloop.h"
#include "platform/timeutil.h"
#include "server/agents/agentsockets.h"
#include "server/agents/agentstate.h"
#include "server/agents/serveragent.h"
#include "server/agents/supervisorconsole.h"
#include "server/app/delayedmessage.h"
#include "server/app/qelapp.h"
#include "server/callflow/callflow.h"
#include "server/telephony/telephonylink.h"
#include "server/telephony/vocatrasocketthread.h"
#include "server/tests/agentconnectionstandins.h"
#include "server/tests/handshakeclient.h"
#include "testsupport/tempdir.h"
#include "tevcmn/propertylist.h"
#include "tools/telephony/telephonypeer.h"

// The file's own namespace keeps its names from the files compiled with it.
namespace vocatraconnecttest {

namespace {

constexpr int c_nWaitMs = 10000;
constexpr LONG c_nQelId = 7;

// An application whose main thread runs its message map and nothing of the start-up; it ends the link
// as the shut-down does.
class CLinkApp : public CQelApp {
public:
    CLinkApp() : CQelApp(RunMode::Debug) { m_bAutoDelete = FALSE; }

    BOOL InitInstance() override
    {
        SetStartupCompleted();
        return TRUE;
    }
    int ExitInstance() override
    {
        StopVocatraSocketThread();
        return CQxSharedApp::ExitInstance();
    }
    LONG GetNextCallId() override { return ++m_nLastCallId; }
    using CQelApp::SendDelayedMessage;
    void WriteLogLine(const CString& strText, int /*nLevel*/) override
    {
        std::lock_guard lock(m_mtx);
        m_arrLines.push_back(strText.ToUtf8());
    }
    size_t CountLines(const std::string& strPart)
    {
        std::lock_guard lock(m_mtx);
        size_t n = 0;
        for (const std::string& str : m_arrLines) n += str.find(strPart) != std::string::npos ? 1 : 0;
        return n;
    }

    std::atomic<LONG> m_nLastCallId{500};

private:
    std::mutex m_mtx;
    std::vector<std::string> m_arrLines;
};

// Records the dial results the application hands on.
class CRecordingCallFlow : public ICallFlow {
public:
    void OnResultDial(LONG nCallId, LONG nVocatraCallId, LONG nAgentId, LONG nResult) override
    {
        std::lock_guard lock(m_mtx);
        m_arrResults.push_back(std::to_string(nCallId) + " " + std::to_string(nVocatraCallId) + " " +
                               std::to_string(nAgentId) + " " + std::to_string(nResult));
    }
    void OnCallStat(const CCallStatRecord&) override {}
    void ChangeAgentStatus(LONG, LONG) override {}
    void ReleaseContactInList(CContact&) override {}
    std::vector<std::string> Results()
    {
        std::lock_guard lock(m_mtx);
        return m_arrResults;
    }

private:
    std::mutex m_mtx;
    std::vector<std::string> m_arrResults;
};

template <class F>
bool WaitFor(F fnDone)
{
    // Another thread's state, polled with a bound of real time.
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(c_nWaitMs);
    while (!fnDone()) {
        if (std::chrono::steady_clock::now() > tEnd) return false;
        std::this_thread::yield();
    }
    return true;
}

class VocatraConnectTest : public testing::Test {
protected:
    void SetUp() override
    {
        serveragent::InstallCompanionFactory();
        ASSERT_TRUE(m_peer.Start(static_cast<uint16_t>(FindFreePort())));
        m_filePeer.SetFileChannel();
        ASSERT_TRUE(m_filePeer.Start(static_cast<uint16_t>(FindFreePort())));
        m_peer.SetStartsReply("STARTS 1 0 0 " + std::to_string(m_filePeer.GetPort()));
        CSettings::SetBool(GS_VOCATRA_CONNECT_TO_VOCATRA, true);
        CSettings::SetString(GS_VOCATRA_REMOTE_HOST, u"127.0.0.1");
        CSettings::SetInt(GS_VOCATRA_REMOTE_PORT_NUMBER, m_peer.GetPort());
        CSettings::SetInt(GS_QEL_ID, c_nQelId);
        CSettings::SetString(GS_QELGUID, u"{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
        CSettings::SetString(GS_RECORDINGS_CALL_RECORDING_PATH, CString::FromUtf8(m_dir.Dir() + "/rec/"));
        m_app.SetContactHandoverLinks(nullptr, &m_callFlow, nullptr);
    }
    void TearDown() override
    {
        StopApp();
        m_peer.Stop();
        m_filePeer.Stop();
        CAgent::EraseAll();
        CAgent::SetCompanionFactory(nullptr);
        CGeneralSetting::EraseAll();
        CLocation::EraseAll();
    }

    void StartApp()
    {
        m_app.m_nThreadID = 0;
        ASSERT_TRUE(m_app.CreateThread(CREATE_SUSPENDED));
        m_hApp = m_app.m_hThread;
        m_app.ResumeThread();
    }
    void StopApp()
    {
        if (!m_hApp) return;
        m_app.RequestStop();
        EXPECT_EQ(WaitForSingleObject(m_hApp, c_nWaitMs), static_cast<DWORD>(WAIT_OBJECT_0));
        m_hApp = CSyncHandle();
    }
    // Moves the test clock through the connect loop's 100 ms steps until the next attempt is made.
    void RunLoopToNextAttempt(CTestClock& clock)
    {
        for (int i = 0; i < 40; ++i) ASSERT_TRUE(clock.AdvanceToDeadlineOf(m_app.m_nThreadID)) << i;
    }
    // The loop's attempt was accepted on both channels: one more step and the loop ends.
    void CompleteConnection(CTestClock& clock, int nConnection)
    {
        ASSERT_TRUE(m_peer.WaitForConnections(nConnection, c_nWaitMs));
        CTelephonyPeerLine line;
        ASSERT_TRUE(m_peer.WaitForLine("STARTS", line, c_nWaitMs, static_cast<size_t>(nConnection - 1)));
        EXPECT_EQ(line.nConnection, nConnection);
        EXPECT_EQ(line.strLine, "STARTS 7 10 {6F9619FF-8B86-D011-B42D-00C04FC964FF} 1 1 1");
        // Each acceptance starts the file channel afresh; the old one counts until it is replaced.
        ASSERT_TRUE(m_filePeer.WaitForConnections(nConnection, c_nWaitMs));
        ASSERT_TRUE(WaitFor([&] {
            CVocatraSocketThread* pThread = m_app.GetVocatraSocketThread();
            return pThread && pThread->IsConnected();
        }));
        ASSERT_TRUE(clock.AdvanceToDeadlineOf(m_app.m_nThreadID));
    }
    // The peer's lines of one connection with the word, in arrival order.
    std::vector<std::string> LinesOf(const std::string& strWord, int nConnection)
    {
        std::vector<std::string> arr;
        for (const CTelephonyPeerLine& line : m_peer.GetLines())
            if (line.Word() == strWord && line.nConnection == nConnection) arr.push_back(line.strLine);
        return arr;
    }
    static std::shared_ptr<const CAgent> AddAgent(LONG nId, LONG nStatus, LONG nLocationId)
    {
        auto pAgent = std::make_shared<CAgent>();
        pAgent->SetId(nId);
        pAgent->SetUserName(CString::FromUtf8("agent" + std::to_string(nId)));
        EXPECT_TRUE(CAgent::Add(pAgent, true));
        std::shared_ptr<const CAgent> pStored = CAgent::GetObject(nId, false);
        pStored->SetStatusId(nStatus);
        pStored->SetLocationId(nLocationId);
        return pStored;
    }

    CTempDir m_dir;
    CTelephonyPeer m_peer{std::string(GetSocketSettings()->m_strPassPhrase.GetString())};
    CTelephonyPeer m_filePeer{std::string(GetSocketSettings()->m_strPassPhrase.GetString())};
    CRecordingCallFlow m_callFlow;
    CLinkApp m_app;
    CSyncHandle m_hApp;
};

TEST_F(VocatraConnectTest, ConnectsEveryFourSecondsCarriesLogonAndDialAndReconnectsWithTheStateToldAgain)
{
    // A working agent at its interviewer client, one whose client is gone, one logged off, and a
    // supervisor at the console.
    std::shared_ptr<const CAgent> pWorking = AddAgent(11, 3, 5);
    pWorking->SetIPAddress(u"10.0.0.7");
    auto pCati = std::make_shared<CStandInCati>();
    pWorking->GetSockets()->SetCatiConnection(pCati, 11);
    pWorking->GetServerState()->SetExtension(201);
    pWorking->GetServerState()->SetOutboundRequestPending(true);
    pWorking->GetServerState()->SetNumberSelectionByDaemon(true);
    AddAgent(12, 1, 5);
    AddAgent(13, 0, 5);
    std::shared_ptr<const CAgent> pSupervisor = AddAgent(14, 0, -1);
    auto pConsole = std::make_shared<CStandInSupervisor>();
    pSupervisor->GetSockets()->SetSupervisorConnection(pConsole, 14);
    serveragent::SetSupervisorLoggedOn(*pSupervisor, true);
    pSupervisor->SetSupervisorLocationId(6);
    pSupervisor->GetServerState()->SetSupervisorExtension(301);
    // A broadcast call the telephony server was dialling when the connection went.
    CSmartPtr<CContact> pBroadcast(new CContact());
    pBroadcast->SetCallId(950);
    m_app.DialBroadcastContact(pBroadcast, CPropertyList());

    CTestClock clock;
    StartApp();
    // Setting 85 switched on, or a lost connection: the main thread's message connects.
    ASSERT_TRUE(PostThreadMessage(m_app.m_nThreadID, WM_MAIN_VOCATRA_SOCKET_CLOSED, 0, 0));
    for (int i = 0; i < 39; ++i) ASSERT_TRUE(clock.AdvanceToDeadlineOf(m_app.m_nThreadID)) << i;
    EXPECT_FALSE(m_peer.WaitForConnections(1, 0)) << "no attempt before 4 s";
    ASSERT_TRUE(clock.AdvanceToDeadlineOf(m_app.m_nThreadID));
    CompleteConnection(clock, 1);
    EXPECT_EQ(m_app.CountLines("Socket with Vocatra closed trying to reconnect ..."), 1u);

    // Told once connected: the working agent logs on again, the agent without a client is logged off,
    // the logged-off agent is not mentioned, the supervisor logs on again.
    CTelephonyPeerLine line;
    ASSERT_TRUE(m_peer.WaitForLine("SULOON", line, c_nWaitMs));
    EXPECT_EQ(LinesOf("ALOGON", 1), std::vector<std::string>{"ALOGON 11 5 10.0.0.7 201"});
    EXPECT_EQ(LinesOf("LOGOFF", 1), std::vector<std::string>{"LOGOFF 12"});
    EXPECT_EQ(line.strLine, "SULOON 14 6 192.0.2.7 301");
    EXPECT_TRUE(WaitFor([&] { return m_app.FindBroadcastCall(950).IsEmpty(); })) << "broadcast calls went with the connection";
    EXPECT_FALSE(pWorking->GetServerState()->IsOutboundRequestPending());
    EXPECT_FALSE(pWorking->GetServerState()->IsNumberSelectionByDaemon());

    // Heartbeats are answered.
    m_peer.Send("BEATRE");
    ASSERT_TRUE(m_peer.WaitForLine("HBEATS", line, c_nWaitMs));

    // The callers reach the telephony server through the process's link: a logon, a dial.
    ITelephonyLink* pLink = m_app.GetTelephonyLink();
    ASSERT_NE(pLink, nullptr);
    pLink->SendAgentLogon(15, 5, u"10.0.0.8", 0);
    ASSERT_TRUE(m_peer.WaitForLine("ALOGON", line, c_nWaitMs, 1));
    EXPECT_EQ(line.strLine, "ALOGON 15 5 10.0.0.8 0");
    CSmartPtr<CContact> pContact(new CContact);
    pContact->SetAgentId(11);
    pContact->SetListId(41);
    pContact->SetPhoneNumber(u"555 01", u"9");
    m_app.DialContactForAgent(pContact, 11, true, 0, false);
    ASSERT_TRUE(m_peer.WaitForLine("AUTDIA", line, c_nWaitMs));
    EXPECT_EQ(line.strLine.substr(0, 22), "AUTDIA 501 11 955501 \b") << line.strLine;

    // The answer reaches the call flow with the contact's agent; an answer for an unknown call is dropped.
    m_peer.Send("AUTDIA 999 778 0 0");
    m_peer.Send("AUTDIA 501 777 0 0");
    ASSERT_TRUE(WaitFor([&] { return !m_callFlow.Results().empty(); }));
    EXPECT_EQ(m_callFlow.Results(), std::vector<std::string>{"501 777 11 0"});
    EXPECT_EQ(pContact->GetVocatraCallId(), 777);

    // The telephony server goes away: the reconnect comes 4 s later and tells the state again.
    m_peer.DropConnection();
    RunLoopToNextAttempt(clock);
    CompleteConnection(clock, 2);
    ASSERT_TRUE(m_peer.WaitForLine("SULOON", line, c_nWaitMs, 1));
    EXPECT_EQ(line.nConnection, 2);
    EXPECT_EQ(LinesOf("ALOGON", 2), std::vector<std::string>{"ALOGON 11 5 10.0.0.7 201"});
    EXPECT_EQ(LinesOf("LOGOFF", 2), std::vector<std::string>{"LOGOFF 12"});
    EXPECT_EQ(m_app.CountLines("Socket with Vocatra closed trying to reconnect ..."), 2u);
    m_peer.Send("BEATRE");
    ASSERT_TRUE(m_peer.WaitForLine("HBEATS", line, c_nWaitMs, 1));
    EXPECT_EQ(line.nConnection, 2);

    // Shut-down ends the link; nothing dials through it any more.
    StopApp();
    EXPECT_EQ(m_app.GetVocatraSocketThread(), nullptr);
    EXPECT_EQ(m_app.GetTelephonyLink(), nullptr);
    EXPECT_EQ(m_app.CountLines("Socket with Vocatra closed trying"), 2u) << "the link's own close is no loss";
}

TEST_F(VocatraConnectTest, StopEndsTheConnectLoopWhileTheTelephonyServerIsAway)
{
    m_peer.Stop();
    CTestClock clock;
    StartApp();
    ASSERT_TRUE(PostThreadMessage(m_app.m_nThreadID, WM_MAIN_VOCATRA_SOCKET_CLOSED, 0, 0));
    RunLoopToNextAttempt(clock);
    ASSERT_TRUE(clock.AdvanceToDeadlineOf(m_app.m_nThreadID));
    StopApp();
    EXPECT_EQ(m_app.CountLines("Socket with Vocatra closed trying to reconnect ..."), 1u);
    EXPECT_EQ(m_app.GetVocatraSocketThread(), nullptr);
}

// A due reload notice goes out as its word with the object; a predictive start is registered with the
// link as well, so that its intervals can be closed.
TEST_F(VocatraConnectTest, DueReloadNoticesReachTheTelephonyServer)
{
    CTestClock clock;
    StartApp();
    ASSERT_TRUE(PostThreadMessage(m_app.m_nThreadID, WM_MAIN_VOCATRA_SOCKET_CLOSED, 0, 0));
    RunLoopToNextAttempt(clock);
    CompleteConnection(clock, 1);
    CVocatraSocketThread* pThread = m_app.GetVocatraSocketThread();
    ASSERT_NE(pThread, nullptr);

    const struct {
        LONG nKind;
        LONG nId;
        const char* pszLine;
    } cases[] = {{0, 7, "RELAGE 7"}, {14, 8, "RELPRO 8"}, {15, 5, "PDLSTA 5"}, {16, 9, "RELTZM 9"}};
    for (const auto& c : cases) {
        CDelayedMessage message;
        message.SetKind(c.nKind);
        message.SetObjectId(c.nId);
        m_app.SendDelayedMessage(message);
    }
    CDelayedMessage outside;
    outside.SetKind(17);
    m_app.SendDelayedMessage(outside);
    m_peer.Send("BEATRE");
    CTelephonyPeerLine line;
    ASSERT_TRUE(m_peer.WaitForLine("HBEATS", line, c_nWaitMs));
    std::vector<std::string> arrSent;
    for (const CTelephonyPeerLine& l : m_peer.GetLines())
        if (l.Word() != "STARTS" && l.Word() != "HBEATS") arrSent.push_back(l.strLine);
    std::vector<std::string> arrExpected;
    for (const auto& c : cases) arrExpected.push_back(c.pszLine);
    EXPECT_EQ(arrSent, arrExpected);
    PredictiveDiallingEntry entry;
    ASSERT_TRUE(pThread->GetPredictiveEntry(5, entry));
    EXPECT_EQ(entry.Active, 1);
    EXPECT_FALSE(pThread->GetPredictiveEntry(8, entry));
}

// Agent sessions numbered by the telephony server: the main thread asks with "NEWSES" and, while it waits
// for the answer, goes on with its other messages every 100 ms; an answer that does not come gives 0.
TEST_F(VocatraConnectTest, SessionIdsComeFromTheTelephonyServerWhileTheMainThreadGoesOn)
{
    std::shared_ptr<const CAgent> p11 = AddAgent(11, 1, 5);
    std::shared_ptr<const CAgent> p12 = AddAgent(12, 1, 5);
    const auto sessionOf = [](const std::shared_ptr<const CAgent>& pAgent) { return pAgent->GetServerState()->GetSessionId(); };
    CTestClock clock;
    StartApp();
    ASSERT_TRUE(PostThreadMessage(m_app.m_nThreadID, WM_MAIN_VOCATRA_SOCKET_CLOSED, 0, 0));
    RunLoopToNextAttempt(clock);
    CompleteConnection(clock, 1);

    m_peer.SetNextSessionId(4711);
    ASSERT_TRUE(PostThreadMessage(m_app.m_nThreadID, WM_MAIN_AGENT_NEW_SESSION, 11, 0));
    ASSERT_TRUE(WaitFor([&] { return sessionOf(p11) == 4711; })) << sessionOf(p11);
    CTelephonyPeerLine line;
    ASSERT_TRUE(m_peer.WaitForLine("NEWSES", line, c_nWaitMs));
    EXPECT_EQ(line.strLine, "NEWSES 1 11");

    // The telephony server is slow: agent 12's request waits, and agent 11's next one is asked meanwhile.
    m_peer.SetAnswerRequests(false);
    ASSERT_TRUE(PostThreadMessage(m_app.m_nThreadID, WM_MAIN_AGENT_NEW_SESSION, 12, 0));
    ASSERT_TRUE(m_peer.WaitForLine("NEWSES", line, c_nWaitMs, 1));
    EXPECT_EQ(line.strLine, "NEWSES 2 12");
    ASSERT_TRUE(PostThreadMessage(m_app.m_nThreadID, WM_MAIN_AGENT_NEW_SESSION, 11, 0));
    ASSERT_TRUE(clock.AdvanceToDeadlineOf(m_app.m_nThreadID));
    ASSERT_TRUE(m_peer.WaitForLine("NEWSES", line, c_nWaitMs, 2));
    EXPECT_EQ(line.strLine, "NEWSES 3 11");
    m_peer.Send("NEWSES 3 11 6000");
    m_peer.Send("NEWSES 2 12 6001");
    ASSERT_TRUE(WaitFor([&] { return sessionOf(p11) == 6000 && sessionOf(p12) == 6001; }))
        << sessionOf(p11) << " " << sessionOf(p12);

    // No answer within 3 s: session 0 and the error line.
    ASSERT_TRUE(PostThreadMessage(m_app.m_nThreadID, WM_MAIN_AGENT_NEW_SESSION, 12, 0));
    ASSERT_TRUE(m_peer.WaitForLine("NEWSES", line, c_nWaitMs, 3));
    {
        const CTestClock::CAutoAdvance slices(clock, m_app.m_nThreadID);
        ASSERT_TRUE(WaitFor([&] { return sessionOf(p12) == 0; })) << sessionOf(p12);
    }
    EXPECT_EQ(m_app.CountLines("Error while getting new sessionId for AgentId 12"), 1u);
}

// What the telephony server's events change in the agents' run-time state, called as the link calls them.
TEST_F(VocatraConnectTest, EventsReachTheAgentsRunTimeState)
{
    std::shared_ptr<const CAgent> pAgent = AddAgent(12, 1, 5);
    CAgentState& state = *pAgent->GetServerState();
    IVocatraEventHost& host = m_app;

    host.SetAgentStatusDetail(12, 7);
    host.SetAgentStatusDetail(99, 8);
    EXPECT_EQ(state.GetStatusDetail(), 7);

    state.SetOutboundRequestPending(true);
    state.SetKeyInRequestPending(true);
    host.SetAgentOutboundRequested(12, false);
    host.SetAgentKeyInRequested(12, false);
    EXPECT_FALSE(state.IsOutboundRequestPending());
    EXPECT_FALSE(state.IsKeyInRequestPending());

    EXPECT_FALSE(host.IsAgentAvailableForKeyIn(12));
    pAgent->GetAgentState()->SetAvailableForKeyIn(true);
    EXPECT_TRUE(host.IsAgentAvailableForKeyIn(12));
    EXPECT_FALSE(host.IsAgentAvailableForKeyIn(99));
    state.SetKeyInLeaveDeferred(true);
    EXPECT_TRUE(host.IsAgentKeyInLeaveDeferred(12));
    EXPECT_FALSE(host.IsAgentKeyInLeaveDeferred(99));

    // A refused console logon keeps the offset of the last accepted one.
    auto pLocation = std::make_shared<CLocation>();
    pLocation->SetId(2);
    ASSERT_TRUE(CLocation::Add(pLocation, true));
    host.OnResultSupervisorLogon(12, 2, 120, 0, CString(), 88);
    host.OnResultSupervisorLogon(12, 2, 180, 1, CString(), 89);
    LONG nSessionId = 0, nOffset = 0;
    ASSERT_TRUE(host.GetSupervisorListenInInfo(12, nSessionId, nOffset));
    EXPECT_EQ(nOffset, 120);
    EXPECT_EQ(nSessionId, -1);  // no console session was opened
    EXPECT_FALSE(host.GetSupervisorListenInInfo(99, nSessionId, nOffset));
    state.SetUTCOffset(-60);
    ASSERT_TRUE(host.GetAgentUtcOffset(12, nOffset));
    EXPECT_EQ(nOffset, -60);
    EXPECT_FALSE(host.GetAgentUtcOffset(99, nOffset));

    EXPECT_TRUE(host.DisconnectAgent(12));
    EXPECT_FALSE(host.DisconnectAgent(99));
    EXPECT_FALSE(host.OutboundGroupExists(5));
    EXPECT_FALSE(host.IsManualDialTaskTrigger(12));  // the agent has no outbound group

    // Without a receiver installed the records have none; without a writer nothing is posted.
    EXPECT_EQ(host.GetCallStatHandler(), nullptr);
    EXPECT_FALSE(host.PostToStatisticsWriter(1061, 4711, 3));
    EXPECT_EQ(m_app.CountLines("Failed to post StatDB thread message (message:1061, wparam:4711, lparam:3)"), 1u);
}

}  // namespace

}  // namespace vocatraconnecttest
