// The agent's socket hub: connections attached, replaced, queried and used under their group's lock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/agents/agentsockets.h"
#include "server/tests/agentconnectionstandins.h"
#include "server/tests/servertestenv.h"

using Calls = std::vector<std::string>;

namespace {

class AgentSocketsTest : public ::testing::Test {
protected:
    CAgentSockets m_hub;
    std::shared_ptr<CStandInCati> m_pCati = std::make_shared<CStandInCati>();
    std::shared_ptr<CStandInCatiData> m_pCatiData = std::make_shared<CStandInCatiData>();
    std::shared_ptr<CStandInCapi> m_pCapi = std::make_shared<CStandInCapi>();
    std::shared_ptr<CStandInSupervisor> m_pConsole = std::make_shared<CStandInSupervisor>();
    std::shared_ptr<CStandInSupervisorData> m_pConsoleData = std::make_shared<CStandInSupervisorData>();
};

}  // namespace

TEST_F(AgentSocketsTest, WithoutConnectionsEveryForwarderAnswersFalseOrItsEmptyValue)
{
    auto pContact = std::shared_ptr<CContact>();
    // Braced initializers are evaluated from left to right, so the calls run in the order written,
    // on a hub without connections. A null contact is enough, as there is nobody to pass it to.
    const bool results[] = {
        m_hub.SendManualDial(1), m_hub.SendTransferCall(1), m_hub.SendCatiTaskUpdate(3), m_hub.SendTaskInfo(3),
        m_hub.SendSmoUpdate(3, u"x"), m_hub.SendCatiLogonResult(0, 1), m_hub.SendVoiceIp(1, u"x"),
        m_hub.SendCatiAgentStatus(1, u"Ready"), m_hub.SendCatiPermissions(4), m_hub.SendCatiShiftUpdate(true),
        m_hub.SendOutboundAvailability(true), m_hub.StartInboundCall(1, pContact), m_hub.StartOutboundCall(3, pContact),
        m_hub.SendOutboundStart(3, 30, nullptr, 0), m_hub.ClearListContactCategories(3), m_hub.SetCatiInputLogFile(u"in"), m_hub.SetCatiOutputLogFile(u"out"),
        m_hub.SendCatiHeartbeatRequest(), m_hub.SendCatiMonitorNextCall(1, u"a", u"b"),
        m_hub.RequestSecondaryCode(1, true, 2, 3, u"x"), m_hub.SendToCati(u"MANDIA %d\r", 1), m_hub.SetCatiAgentId(7),
        m_hub.CloseCatiConnection(), m_hub.HasCatiSocket(false), m_hub.HasCatiTaskDefinition(3),
        m_hub.HasCatiQuotaTree(3), m_hub.SendCapiSurveyList(), m_hub.SendCapiHeartbeat(), m_hub.SendCapiSurveyQuota(3),
        m_hub.SetCapiInputLogFile(u"in"), m_hub.SetCapiOutputLogFile(u"out"), m_hub.SendToCapi(u"HTBEAT\r"),
        m_hub.HasCapiSocket(), m_hub.CloseCapiConnection(), m_hub.IsSupervisorConnected(false),
        m_hub.SetSupervisorAgentId(7), m_hub.IsWebInfoRequested(), m_hub.CloseSupervisorConnections(),
    };
    // The index in the message counts from 0 in the list above: "operation 2" is
    // SendCatiTaskUpdate(3). A call inserted in the middle shifts the numbers after it.
    for (size_t i = 0; i < std::size(results); ++i)
        EXPECT_FALSE(results[i]) << "operation " << i;
    // -1 stands for "no connection" in both source ids and in the listener kind.
    EXPECT_EQ(-1, m_hub.GetCatiActionSourceId());
    EXPECT_EQ(-1, m_hub.GetSupervisorActionSourceId());
    EXPECT_EQ(-1, m_hub.GetSupervisorListenerKind());
    EXPECT_TRUE(m_hub.GetSupervisorAddress().IsEmpty());
    EXPECT_FALSE(m_hub.GetSupervisorTransferConnection());
    // Resetting succeeds even with nothing attached, unlike the Close calls above, so its true
    // result does not tell that there was a connection.
    EXPECT_TRUE(m_hub.ResetCatiConnection());
    EXPECT_TRUE(m_hub.ResetCapiConnection());
    m_hub.SendTimeSync();
}

TEST_F(AgentSocketsTest, InterviewerForwardersReachTheConnectionWithTheirArguments)
{
    // Attaching already gives the connection the agent id, which is why the expected calls below
    // begin with "SetAgentId 7".
    m_hub.SetCatiConnection(m_pCati, 7);
    auto pContact = std::shared_ptr<CContact>();
    EXPECT_TRUE(m_hub.SendManualDial(5));
    EXPECT_TRUE(m_hub.SendCatiAgentStatus(2, u"Pause"));
    EXPECT_TRUE(m_hub.SendOutboundAvailability(false));
    EXPECT_TRUE(m_hub.StartOutboundCall(31, pContact));
    EXPECT_TRUE(m_hub.SendOutboundStart(31, 310, reinterpret_cast<const BYTE*>("data"), 4));
    EXPECT_TRUE(m_hub.SendSmoUpdate(31, u"smo"));
    EXPECT_TRUE(m_hub.SetCatiOutputLogFile(u"/tmp/out.log"));
    EXPECT_TRUE(m_hub.SendToCati(u"MANDIA %d\r", 6));
    // The whole sequence is compared, so a forwarder added above needs its entry at the same
    // position. False is recorded as 0 and the null contact as "none". SendToCati is not in this
    // list, because its text ends up in the stream.
    EXPECT_EQ((Calls{"SetAgentId 7", "ManualDial 5", "AgentStatus 2 Pause", "OutboundAvailability 0",
                     "StartOutbound 31 none", "OutboundStart 31 310 4", "SmoUpdate 31 smo", "OutputLog /tmp/out.log"}),
              m_pCati->Calls());
    EXPECT_EQ("MANDIA 6\r", m_pCati->Stream());

    // With 31 as the known task, one query answers true and the other, for 32, false. The false
    // thus comes from the connection and not from the hub's answer for a missing one.
    m_pCati->m_nKnownTask = 31;
    EXPECT_TRUE(m_hub.HasCatiTaskDefinition(31));
    EXPECT_FALSE(m_hub.HasCatiQuotaTree(32)) << "the connection's answer";
    m_hub.SetCatiActionSourceId(12);
    EXPECT_EQ(12, m_hub.GetCatiActionSourceId());
}

TEST_F(AgentSocketsTest, FourForwardersNeedALoggedOnInterviewerClient)
{
    // The connection is attached but not logged on, so a refusal here has another cause than a
    // missing connection.
    m_pCati->m_bLoggedOn = false;
    m_hub.SetCatiConnection(m_pCati, 7);
    EXPECT_FALSE(m_hub.SendCatiHeartbeatRequest());
    EXPECT_FALSE(m_hub.SendCatiMonitorNextCall(1, u"a", u"b"));
    EXPECT_FALSE(m_hub.RequestSecondaryCode(88, true, 2, 3, u"P=1"));
    EXPECT_TRUE(m_hub.SendManualDial(1)) << "the others do not";
    // The flag changes on the connection already attached, without a new SetCatiConnection. The
    // hub therefore has to look at the logon state at each send and may not remember it from the
    // time of attaching.
    m_pCati->m_bLoggedOn = true;
    EXPECT_TRUE(m_hub.SendCatiHeartbeatRequest());
    EXPECT_TRUE(m_hub.RequestSecondaryCode(88, true, 2, 3, u"P=1"));
    // The refused calls left no trace: the one heartbeat and the one secondary code are those sent
    // after the logon.
    EXPECT_EQ((Calls{"SetAgentId 7", "ManualDial 1", "Heartbeat '' 1", "SecondaryCode 88 1 2 3 P=1"}), m_pCati->Calls());
}

// The agent id passed along is compared with the id of the stored connection. If they match, the
// old connection is set to -1 before it is let go; otherwise its id belongs to someone else and
// must stay.
TEST_F(AgentSocketsTest, ReplacingTheInterviewerConnectionMovesTheAgentIdOnlyWhenItIsStillThisAgents)
{
    m_hub.SetCatiConnection(m_pCati, 7);
    // Old and new are the same object here. Taking the id back from it would show up as a
    // "SetAgentId -1" in the calls, and doing so last would leave the attached connection without
    // its agent.
    m_hub.SetCatiConnection(m_pCati, 7);
    EXPECT_EQ(7, m_pCati->m_nAgentId) << "the stored one is given the id again, never -1";
    EXPECT_EQ((Calls{"SetAgentId 7", "SetAgentId 7"}), m_pCati->Calls());

    auto pNew = std::make_shared<CStandInCati>();
    m_hub.SetCatiConnection(pNew, 7);
    EXPECT_EQ(-1, m_pCati->m_nAgentId);
    EXPECT_EQ(7, pNew->m_nAgentId);
    EXPECT_FALSE(m_hub.IsCatiConnection(m_pCati));
    EXPECT_TRUE(m_hub.IsCatiConnection(pNew));

    // The stored connection already belongs to agent 9: it keeps that id.
    pNew->SetAgentId(9);
    // The first connection returns with the -1 from its replacement and receives 7 again, while
    // pNew, with 9 instead of 7, is left alone.
    m_hub.SetCatiConnection(m_pCati, 7);
    EXPECT_EQ(9, pNew->m_nAgentId);

    // A null connection detaches the stored one and follows the same rule: its id is still 7, so
    // it becomes -1.
    m_hub.SetCatiConnection(nullptr, 7);
    EXPECT_EQ(-1, m_pCati->m_nAgentId);
    EXPECT_FALSE(m_hub.HasCatiSocket(false));
}

TEST_F(AgentSocketsTest, ResettingTheInterviewerConnectionKeepsItsDataChannel)
{
    m_hub.SetCatiConnection(m_pCati, 7);
    // With true the query asks for the main connection and the data channel together, with false
    // for the main connection alone. Here the first is there and the second is not.
    EXPECT_FALSE(m_hub.HasCatiSocket(true));
    m_hub.SetCatiDataConnection(m_pCatiData);
    EXPECT_TRUE(m_hub.HasCatiSocket(true));
    EXPECT_TRUE(m_hub.ResetCatiConnection());
    // Now the reverse holds: the data channel is still stored, but the main connection is gone, so
    // both forms answer false.
    EXPECT_FALSE(m_hub.HasCatiSocket(true));
    EXPECT_FALSE(m_hub.HasCatiSocket(false));
    m_hub.SetCatiConnection(m_pCati, 7);
    EXPECT_TRUE(m_hub.HasCatiSocket(true)) << "without a new data channel";
    EXPECT_TRUE(m_hub.CloseCatiConnection());
    EXPECT_EQ("Close", m_pCati->Calls().back());
    // Closing goes to the main connection alone; the data channel is not called.
    EXPECT_TRUE(m_pCatiData->Calls().empty());
}

TEST_F(AgentSocketsTest, CapiConnectionGetsTheAgentIdAndAnswersItsPeerAddress)
{
    // Attaching returns the peer address of the new connection, so the caller needs no second
    // query. For null, further down, the returned text is empty.
    EXPECT_EQ(CString(u"192.0.2.7"), m_hub.SetCapiConnection(m_pCapi, 7));
    EXPECT_TRUE(m_hub.HasCapiSocket());
    EXPECT_TRUE(m_hub.SendCapiHeartbeat());
    EXPECT_TRUE(m_hub.SendCapiSurveyQuota(44));
    EXPECT_TRUE(m_hub.SendToCapi(u"SURQTA %ld %s\r", 44, u"q"));
    EXPECT_EQ((Calls{"SetAgentId 7", "HTBEAT", "SurveyQuota 44"}), m_pCapi->Calls());
    EXPECT_EQ("SURQTA 44 q\r", m_pCapi->Stream());
    EXPECT_TRUE(m_hub.SetCapiConnection(nullptr, 7).IsEmpty());
    EXPECT_FALSE(m_hub.HasCapiSocket());
}

TEST_F(AgentSocketsTest, ConsoleCountsAsConnectedOnlyAfterItsInitialData)
{
    // The log is set up before the first attach, since that one must already appear in the lines
    // checked at the end.
    CCaptureLog log;
    log.SetDebugLevel(3);
    // The source id is set on the console before it is attached, so that the data channel has a
    // value other than -1 to take over later.
    m_pConsole->m_nSourceId = 21;
    m_hub.SetSupervisorConnection(m_pConsole, 7);
    EXPECT_EQ(7, m_pConsole->m_nAgentId);
    EXPECT_FALSE(m_hub.IsSupervisorConnected(false)) << "stored, initial data not yet sent";
    m_hub.SetSupervisorLoggedOn(true);
    EXPECT_TRUE(m_hub.IsSupervisorConnected(false));
    EXPECT_FALSE(m_hub.IsSupervisorConnected(true));

    m_hub.SetSupervisorDataConnection(m_pConsoleData);
    EXPECT_EQ(21, m_pConsoleData->m_nSourceId) << "both channels act for one source";
    EXPECT_TRUE(m_hub.IsSupervisorConnected(true));
    // The transfer connection is the data channel if there is one, else the console, else null.
    // The three cases follow one another in this test.
    EXPECT_EQ(m_pConsoleData, m_hub.GetSupervisorTransferConnection());
    m_hub.SetSupervisorActionSourceId(30);
    EXPECT_EQ(30, m_pConsole->m_nSourceId);
    EXPECT_EQ(30, m_pConsoleData->m_nSourceId);
    EXPECT_EQ(30, m_hub.GetSupervisorActionSourceId());
    EXPECT_EQ(2, m_hub.GetSupervisorListenerKind());
    EXPECT_TRUE(m_hub.IsWebInfoRequested());
    EXPECT_EQ(CString(u"192.0.2.7"), m_hub.GetSupervisorAddress());

    // The console given again still loses its data channel.
    m_hub.SetSupervisorConnection(m_pConsole, 7);
    EXPECT_FALSE(m_hub.IsSupervisorConnected(true));
    EXPECT_EQ(m_pConsole, m_hub.GetSupervisorTransferConnection());

    EXPECT_TRUE(m_hub.ResetSupervisorConnection(7));
    EXPECT_FALSE(m_hub.GetSupervisorTransferConnection());
    m_hub.SetSupervisorConnection(m_pConsole, 7);
    EXPECT_FALSE(m_hub.IsSupervisorConnected(false)) << "the reset cleared the logged-on flag";

    EXPECT_TRUE(m_hub.ResetSupervisorConnection(7));
    EXPECT_TRUE(m_hub.ResetSupervisorConnection(7)) << "without a console too";
    std::vector<CString> vecLines;
    // Other lines may be captured too, so only those naming the class count. Find returns -1 when
    // the text is absent, hence the comparison with 0.
    for (const auto& line : log.Lines())
        if (line.m_strText.Find(u"CSupervisorSocket") >= 0) vecLines.push_back(line.m_strText);
    // Attach, attach again, reset, attach, reset, reset make six lines. Index 0 is the first
    // attach, 2 the first reset and 5 the reset without a console, which logs a zero pointer. The
    // data channel adds no line. ASSERT stops the test before the indexing if the count differs.
    ASSERT_EQ(6u, vecLines.size());
    EXPECT_GE(vecLines[0].Find(u"CSupervisorSocket Set for agent 7 to 0x"), 0);
    EXPECT_GE(vecLines[2].Find(u"CSupervisorSocket Reset for agent 7 from 0x"), 0);
    EXPECT_GE(vecLines[5].Find(u"CSupervisorSocket Reset for agent 7 from 0x00000000"), 0);
}

TEST_F(AgentSocketsTest, ClosingTheConsoleNeedsTheConsole)
{
    m_hub.SetSupervisorDataConnection(m_pConsoleData);
    EXPECT_EQ(-1, m_pConsoleData->m_nSourceId) << "no console to take the source from";
    EXPECT_FALSE(m_hub.CloseSupervisorConnections());
    EXPECT_TRUE(m_pConsoleData->Calls().empty());

    m_hub.SetSupervisorConnection(m_pConsole, 7);
    // The data channel is given again after the console, because attaching a console drops the
    // stored one. In the other order there would be nothing but the console to close.
    m_hub.SetSupervisorDataConnection(m_pConsoleData);
    EXPECT_TRUE(m_hub.CloseSupervisorConnections());
    EXPECT_EQ("Close", m_pConsole->Calls().back());
    EXPECT_EQ((Calls{"Close"}), m_pConsoleData->Calls());
}

TEST_F(AgentSocketsTest, TimeSyncReachesTheThreeMainConnectionsButNotTheDataChannels)
{
    m_hub.SetCatiConnection(m_pCati, 7);
    m_hub.SetCatiDataConnection(m_pCatiData);
    m_hub.SetCapiConnection(m_pCapi, 7);
    m_hub.SetSupervisorConnection(m_pConsole, 7);
    // The order matters here as well: set before the console, the data channel would be dropped,
    // and its empty call list would prove nothing.
    m_hub.SetSupervisorDataConnection(m_pConsoleData);
    m_hub.SendTimeSync();
    EXPECT_EQ("TTSYNC", m_pCati->Calls().back());
    EXPECT_EQ("TTSYNC", m_pCapi->Calls().back());
    EXPECT_EQ("TTSYNC", m_pConsole->Calls().back());
    EXPECT_TRUE(m_pCatiData->Calls().empty());
    EXPECT_TRUE(m_pConsoleData->Calls().empty());
}

// Lines sent from several threads reach the interviewer client whole, one after the other.
TEST_F(AgentSocketsTest, LinesFromManyThreadsNeverInterleave)
{
    m_hub.SetCatiConnection(m_pCati, 7);
    // Four threads with 200 lines each must give 800 lines in the stream.
    constexpr int kThreads = 4, kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([this, t] {
            for (int i = 0; i < kLines; ++i)
                m_hub.SendToCati(u"LINE %d %d ABCDEFGHIJ\r", t, i);
        });
    // Meanwhile the console's traffic needs no interviewer lock.
    m_hub.SetSupervisorConnection(m_pConsole, 7);
    for (int i = 0; i < kLines; ++i)
        m_hub.SetSupervisorAgentId(7);
    // All threads must have finished before the stream is read, and before the hub they use is
    // destroyed with the fixture.
    for (std::thread& th : threads)
        th.join();

    const std::string strStream = m_pCati->Stream();
    size_t nLines = 0, nPos = 0;
    while (nPos < strStream.size()) {
        // Each line ends with a carriage return, so a missing one means that the last line was cut
        // short.
        const size_t nEnd = strStream.find('\r', nPos);
        ASSERT_NE(std::string::npos, nEnd);
        const std::string strLine = strStream.substr(nPos, nEnd - nPos);
        int t = -1, i = -1;
        // Fifteen characters and the terminator fill the buffer exactly, matching the limit in
        // "%15s".
        char szTail[16] = {};
        ASSERT_EQ(3, sscanf(strLine.c_str(), "LINE %d %d %15s", &t, &i, szTail)) << strLine;
        EXPECT_STREQ("ABCDEFGHIJ", szTail) << strLine;
        ++nLines;
        nPos = nEnd + 1;
    }
    // The loop checks only the lines it finds; the total shows that none was lost.
    EXPECT_EQ(static_cast<size_t>(kThreads * kLines), nLines);
}
