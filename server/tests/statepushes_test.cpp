// The one-second tick's pushes of changed run-time states, on both backends: supervisor consoles hear of
// the tasks, lists and agents they may view, API connections of every task, agent, list and web connection;
// each recipient at most once per object and interval, and only when the state changed. The consoles' and
// API clients' lines are read as the peers read them.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "infra/sockets/asyncsocketex.h"
#include "model/groups/webconnection.h"
#include "model/groups/webconnectionsharedstate.h"
#include "model/lists/contactlist.h"
#include "model/settings/settings.h"
#include "model/tasks/surveytask.h"
#include "platform/timeutil.h"
#include "server/agents/agentsessions.h"
#include "server/agents/serveragent.h"
#include "server/agents/supervisorconsole.h"
#include "server/tests/agenttestenv.h"
#include "server/tests/updatebasetestenv.h"
#include "tevcmn/propertylist.h"
#include "testsupport/timezone.h"
#include "tools/lines/peerlines.h"

namespace statepushestest {

using updatetest::Code;
using updatetest::U8;

// An API connection that puts its lines on the wire as the API socket does: every text argument encoded.
class CWireApiConnection : public IApiConnection {
public:
    // The carriage return ends the line. The text goes through EncodeParameter first, so that it
    // arrives as one argument after the originator id.
    void SendObjectUpdate(LONG nOriginatorId, const CString& strText) override
    {
        CString strLine;
        strLine.Format(u"UPDOBJ %ld %s\r", nOriginatorId, CAsyncSocketEx::EncodeParameter(strText).GetString());
        Append(strLine);
    }
    // The argument order is what States() relies on: originator, object id, text. A state of
    // object 9 sent by originator -3 reads "UPSOBJ -3 9", followed by the encoded XML.
    void SendObjectStateUpdate(LONG nOriginatorId, LONG nObjectId, const CString& strText) override
    {
        CString strLine;
        strLine.Format(u"UPSOBJ %ld %ld %s\r", nOriginatorId, nObjectId, CAsyncSocketEx::EncodeParameter(strText).GetString());
        Append(strLine);
    }
    // The lines received since the last call, as the client reads them.
    std::vector<CPeerLine> Take()
    {
        // The swap empties the member under the lock, so a line is handed out once; the parsing
        // then works on the local string without holding up a sender.
        std::string strStream;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            strStream.swap(m_strStream);
        }
        return ReadPeerLines(strStream);
    }

private:
    // A line is added whole under the lock, so lines from two threads cannot mix and Take() cannot
    // cut one in half.
    void Append(const CString& strLine)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_strStream += strLine.ToUtf8();
    }
    std::mutex m_mutex;
    std::string m_strStream;
};

class CWireApiSessions : public IApiSessions {
public:
    // Both connections are handed out on each call, in fixed order, so that a test can compare
    // what the second one gets with what the first one got.
    std::vector<std::shared_ptr<IApiConnection>> GetApiSockets() override { return {m_pFirst, m_pSecond}; }
    std::shared_ptr<CWireApiConnection> m_pFirst = std::make_shared<CWireApiConnection>();
    std::shared_ptr<CWireApiConnection> m_pSecond = std::make_shared<CWireApiConnection>();
};

// A console's lines since it was last read.
class CConsoleReader {
public:
    CConsoleReader() = default;
    // Reading starts at the beginning of the console's stream, so the first Take() also returns
    // what the log-on wrote; SetIntervals() reads that away before a test starts.
    explicit CConsoleReader(std::shared_ptr<CStandInSupervisor> pConsole) : m_pConsole(std::move(pConsole)) {}
    std::vector<CPeerLine> Take()
    {
        // The fixture's readers are built without a console and get theirs in SetUp().
        if (!m_pConsole) return {};
        const std::string strStream = m_pConsole->Stream();
        // Parsing stops at the last carriage return, and an unfinished tail waits for the next
        // call. With "A 1\rB" in the stream and m_nRead 0, nEnd is 3, four characters are parsed
        // and m_nRead becomes 4; a second call then finds nEnd + 1 <= 4 and returns nothing until
        // B is ended.
        const size_t nEnd = strStream.rfind('\r');
        if (nEnd == std::string::npos || nEnd + 1 <= m_nRead) return {};
        std::vector<CPeerLine> arrLines = ReadPeerLines(strStream.substr(m_nRead, nEnd + 1 - m_nRead));
        m_nRead = nEnd + 1;
        return arrLines;
    }

private:
    std::shared_ptr<CStandInSupervisor> m_pConsole;
    size_t m_nRead = 0;
};

// "WORD id" of each line, the first argument being the object id.
std::vector<std::string> Heads(const std::vector<CPeerLine>& arrLines)
{
    std::vector<std::string> arr;
    // For a console line the first argument is the object's id, as in "UPDLSI 40". For an UPSOBJ
    // line it is the originator, so such a head does not tell which object was meant.
    for (const CPeerLine& line : arrLines) arr.push_back(U8(line.strWord) + (line.arrArgs.empty() ? "" : " " + U8(line.arrArgs[0])));
    return arr;
}

// The lines of that word whose first argument is the id.
std::vector<CPeerLine> Of(const std::vector<CPeerLine>& arrLines, const char16_t* pszWord, LONG nId)
{
    std::vector<CPeerLine> arr;
    // The id is compared as text in the first argument. That suits the console's words; UPSOBJ
    // carries its object id second and needs States().
    for (const CPeerLine& line : arrLines)
        if (line.strWord == pszWord && !line.arrArgs.empty() && line.arrArgs[0] == CString::FromUtf8(std::to_string(nId)))
            arr.push_back(line);
    return arr;
}

// "UPSOBJ" of the object (originator, id, XML), whatever its kind.
std::vector<CPeerLine> States(const std::vector<CPeerLine>& arrLines, LONG nId, const char16_t* pszWrapper)
{
    std::vector<CPeerLine> arr;
    // Objects of different kinds share an id in these tests, so the id alone is not enough. The
    // closing bracket is part of the comparison, which keeps a longer element name with the same
    // beginning from matching.
    const CString strStart = CString(u"<") + pszWrapper + u">";
    for (const CPeerLine& line : arrLines)
        if (line.strWord == u"UPSOBJ" && line.arrArgs.size() == 3 && line.arrArgs[1] == CString::FromUtf8(std::to_string(nId)) &&
            line.arrArgs[2].Left(strStart.GetLength()) == strStart)
            arr.push_back(line);
    return arr;
}

// Puts two supervisor consoles and two API connections on one server. A test changes some state,
// calls Tick(), reads the recipients with Take() and moves its own CTestClock on.
class StatePushesTest : public CUpdateBaseTest {
protected:
    static constexpr LONG LISTS_ONLY_ID = 18;

    void SetUp() override
    {
        // The factory goes in before the base set-up and comes out after the base tear-down, so it
        // is there for as long as the base class's objects are.
        serveragent::InstallCompanionFactory();
        CUpdateBaseTest::SetUp();
        // A skip or fatal failure in the base set-up ends only that function, so it has to be
        // asked for here. TearDown() runs even then, which is why it tests m_app.
        if (IsSkipped() || HasFatalFailure()) return;
        // SetIntervals() copies the general settings 117 to 119 by dereferencing them, so the
        // settings must be made before it is called.
        CSettings::CreateGeneralSettings();
        // Supervisor 17 sees agents, tasks and lists, supervisor 18 lists only.
        auto pProfile = std::make_shared<CRestriction>(*CRestriction::GetObject(1));
        AllowAll(pProfile->GetManagement(), Code(EObjectType::ContactList), false);
        AllowAll(pProfile->GetManagement(), Code(EObjectType::Task), false);
        // The rights are added to a copy, which then takes the place of profile 1; the registered
        // profile is not edited in place.
        ASSERT_TRUE(CRestriction::Replace(CRestriction::GetObject(1), pProfile));
        AddProfile(2, u"Lists", [&](CRestrictionManagement& m) { AllowAll(m, Code(EObjectType::ContactList), false); });
        AddSupervisor(LISTS_ONLY_ID, u"lou", 2);
        m_console = CConsoleReader(Connect(SUPERVISOR_ID));
        m_listsConsole = CConsoleReader(Connect(LISTS_ONLY_ID));
        // The application gets a plain pointer to a fixture member, so TearDown() must take it
        // back before the fixture goes.
        m_app->SetApiSessions(&m_wire);
        // Comes last because it also discards whatever the log-ons above have written. An interval
        // of 2 means a push every third second, hence the steps of 3000 ms in the tests below.
        ASSERT_NO_FATAL_FAILURE(SetIntervals(2));
    }
    void TearDown() override
    {
        if (m_app) m_app->SetApiSessions(nullptr);
        // Web connections are kept in a class-wide registry that outlives the fixture; left there,
        // they would turn up in the next test.
        CWebConnection::EraseAll();
        CUpdateBaseTest::TearDown();
        CAgent::SetCompanionFactory(nullptr);
    }

    // The agent must already be registered, since the pointer is used unchecked. The connection is
    // set before the agent is marked as logged on. EXPECT is used because a function that returns
    // a value cannot hold an ASSERT.
    std::shared_ptr<CStandInSupervisor> Connect(LONG nAgentId)
    {
        const auto pAgent = CAgent::GetObject(nAgentId, false);
        auto pConsole = std::make_shared<CStandInSupervisor>();
        pAgent->GetSockets()->SetSupervisorConnection(pConsole, nAgentId);
        EXPECT_TRUE(serveragent::SetSupervisorLoggedOn(*pAgent, true));
        return pConsole;
    }
    // The task, list and agent intervals, set as a supervisor's change of the general settings sets them.
    void SetIntervals(LONG nSeconds)
    {
        // Each setting is changed on a copy and handed to the application. The ASSERT leaves only
        // this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
        for (LONG nId : {117, 118, 119}) {
            auto pSetting = std::make_shared<CGeneralSetting>(*CGeneralSetting::GetObject(nId));
            pSetting->SetLongValue(nSeconds);
            int nResult = 0;
            ASSERT_TRUE(m_app->UpdateGeneralSetting(Local(), pSetting, nResult)) << nResult;
        }
        // All four recipients are emptied, so that a test's first Take() holds nothing from the
        // log-ons or from these setting changes.
        m_api.m_pClient->Take();
        m_console.Take();
        m_listsConsole.Take();
        m_wire.m_pFirst->Take();
        m_wire.m_pSecond->Take();
    }
    static std::shared_ptr<const CContactList> AddList(LONG nId)
    {
        // The list is returned as the registry holds it, as a pointer to const; the tests still
        // change its run-time state through that pointer.
        auto pList = std::make_shared<CContactList>(nId);
        pList->SetName(CString::FromUtf8("list " + std::to_string(nId)));
        EXPECT_TRUE(CContactList::Add(pList, true));
        return CContactList::GetObject(nId);
    }
    static std::shared_ptr<const CAgent> AddAgent(LONG nId)
    {
        auto pAgent = std::make_shared<CAgent>();
        pAgent->SetId(nId);
        pAgent->SetUserName(CString::FromUtf8("agent" + std::to_string(nId)));
        EXPECT_TRUE(CAgent::Add(pAgent, true));
        return CAgent::GetObject(nId, false);
    }
    // A survey task and a web connection, with their run-time state or without one.
    static void AddSurveyAndWebConnection(LONG nId, bool bState)
    {
        // Survey and web connection get the same id on purpose: ids are unique within a kind only,
        // and a push that mixed up the kinds would show.
        auto pSurvey = std::make_shared<CSurveyTask>();
        pSurvey->SetId(nId);
        pSurvey->SetName(CString::FromUtf8("survey " + std::to_string(nId)));
        ASSERT_TRUE(CSurveyTask::Add(pSurvey, bState));
        auto pWeb = std::make_shared<CWebConnection>();
        pWeb->SetId(nId);
        pWeb->SetName(CString::FromUtf8("farm " + std::to_string(nId)));
        ASSERT_TRUE(CWebConnection::Add(pWeb, bState));
    }
    // Runs the timer's handler directly on the test's thread. It does not move the time; the test
    // has to advance its clock between ticks.
    void Tick() { m_app->OnOneSecondTimer(); }

    // A zone with summer time is needed for the test in which the local clock goes back.
    CScopedTimeZone m_zone{"Europe/Berlin"};
    agenttest::CSessionSink m_sink;
    CWireApiSessions m_wire;
    CConsoleReader m_console;
    CConsoleReader m_listsConsole;
};

// The state changes before each of 13 ticks, so there is something to push at every one and only
// the interval decides when it goes out.
TEST_P(StatePushesTest, AChangingStateGoesToEachRecipientOncePerIntervalPlusOneSecond)
{
    struct Case {
        LONG nInterval;
        DWORD dwPhaseMs;  // where in its second the first tick falls
    };
    const Case arrCases[] = {{0, 0}, {0, 700}, {2, 0}, {2, 400}, {5, 999}};
    LONG nNextId = 100;
    for (const Case& c : arrCases) {
        SCOPED_TRACE("interval " + std::to_string(c.nInterval) + ", phase " + std::to_string(c.dwPhaseMs));
        CTestClock clock(2024, 3, 1, 10, 0, 0);
        clock.Advance(c.dwPhaseMs);
        ASSERT_NO_FATAL_FAILURE(SetIntervals(c.nInterval));
        // The clock starts again at 10:00:00 for each case, so objects of an earlier case were
        // last pushed at times that now lie ahead. A new id has never been pushed and is due at
        // tick 0.
        const LONG nId = nNextId++;
        const auto pAgent = AddAgent(nId);
        const auto pList = AddList(nId);
        ASSERT_NO_FATAL_FAILURE(AddSurveyAndWebConnection(nId, true));
        const auto pTask = CTasks::GetObject(nId, false);
        std::vector<int> arrAgentTicks, arrTaskTicks, arrListTicks, arrExpected;
        for (int nTick = 0; nTick < 13; ++nTick) {
            serveragent::NotifyStateChanged(*pAgent);
            // Counting from nTick + 1 gives a new value each time, so the setter has a real change
            // to report.
            pTask->SetAgentsCount(nTick + 1);
            pList->SetAvailableContacts(static_cast<DWORD>(nTick + 1), CContactListSharedState::CHANNEL_ALL);
            Tick();
            const auto arrConsole = m_console.Take();
            const auto arrApi = m_wire.m_pFirst->Take();
            m_wire.m_pSecond->Take();
            // The tick lists below record only that a line came; the limit of one line per object
            // and tick is checked here.
            ASSERT_LE(Of(arrConsole, u"STAAGE", nId).size(), 1u);
            ASSERT_LE(Of(arrConsole, u"STATSK", nId).size(), 1u);
            ASSERT_LE(States(arrApi, nId, u"Lists").size(), 1u);
            if (!Of(arrConsole, u"STAAGE", nId).empty()) arrAgentTicks.push_back(nTick);
            if (!Of(arrConsole, u"STATSK", nId).empty()) arrTaskTicks.push_back(nTick);
            if (!States(arrApi, nId, u"Lists").empty()) arrListTicks.push_back(nTick);
            // Interval 2 gives ticks 0, 3, 6, 9 and 12: at tick 2 just two seconds have passed,
            // which is not yet enough. Interval 5 gives 0, 6 and 12, and interval 0 gives every
            // tick.
            if (nTick % (c.nInterval + 1) == 0) arrExpected.push_back(nTick);
            clock.Advance(1000);
        }
        EXPECT_EQ(arrAgentTicks, arrExpected) << "agent to the console";
        EXPECT_EQ(arrTaskTicks, arrExpected) << "task to the console";
        EXPECT_EQ(arrListTicks, arrExpected) << "list to the API connection";
    }
}

TEST_P(StatePushesTest, AListsStatusGoesOutWholeAndAChangeOfItsCountsAloneAsTheCounts)
{
    CTestClock clock(2024, 3, 1, 10, 0, 0);
    const auto pList = AddList(40);
    // Each call ends three seconds later, so the next one is past the interval of 2 and may push
    // again. Lines of both kinds are collected, so a size of 1 also proves that the whole state
    // and the counts did not go out together.
    auto fnTick = [&]() {
        Tick();
        clock.Advance(3000);
        const auto arrLines = m_console.Take();
        std::vector<CPeerLine> arr = Of(arrLines, u"UPDLSI", 40);
        for (const CPeerLine& line : Of(arrLines, u"STALST", 40)) arr.push_back(line);
        return arr;
    };

    auto arrLines = fnTick();
    ASSERT_EQ(1u, arrLines.size()) << "a list never pushed gets its whole state";
    EXPECT_EQ(u"UPDLSI", arrLines[0].strWord);
    ASSERT_EQ(2u, arrLines[0].arrArgs.size());
    EXPECT_EQ(U8(pList->StateToPropertyList()), U8(arrLines[0].arrArgs[1]));

    // Contacts made available or used up change the counts only.
    pList->SetAvailableContacts(7, CContactListSharedState::CHANNEL_TELEPHONY);
    // Two changes before one tick give one line, with the counts as they stand at the tick.
    pList->SetAvailableContacts(9, CContactListSharedState::CHANNEL_ALL);
    arrLines = fnTick();
    ASSERT_EQ(1u, arrLines.size());
    EXPECT_EQ(u"STALST", arrLines[0].strWord);
    CString strCounts;
    EXPECT_EQ(U8(pList->GetAvailabilityProperties(strCounts)), U8(arrLines[0].arrArgs[1]));
    // The comparison above would also pass with two empty texts; this makes sure that there are
    // counts in the line.
    EXPECT_NE(std::string::npos, U8(arrLines[0].arrArgs[1]).find("AvTel"));

    // The interval has passed by now, so the silence comes from the unchanged state and not from
    // the pace.
    EXPECT_TRUE(fnTick().empty()) << "nothing changed";

    pList->SetTelephonyState(CContactListSharedState::TELEPHONY_RUNNING);
    arrLines = fnTick();
    ASSERT_EQ(1u, arrLines.size());
    EXPECT_EQ(u"UPDLSI", arrLines[0].strWord);

    // A change of the status since the last push wins over a later change of the counts.
    pList->SetMailingQueued(true);
    // The counts are changed last on purpose: a push that looked at the latest change alone would
    // send STALST here.
    pList->SetAvailableContacts(3, CContactListSharedState::CHANNEL_WEB);
    arrLines = fnTick();
    ASSERT_EQ(1u, arrLines.size());
    EXPECT_EQ(u"UPDLSI", arrLines[0].strWord);
    EXPECT_EQ(U8(pList->StateToPropertyList()), U8(arrLines[0].arrArgs[1]));
}

TEST_P(StatePushesTest, ConsolesHearOnlyOfWhatTheyMayViewApiConnectionsOfEverything)
{
    CTestClock clock(2024, 3, 1, 10, 0, 0);
    AddList(40);
    ASSERT_NO_FATAL_FAILURE(AddSurveyAndWebConnection(41, true));
    // Gives the survey task a run-time value of its own, which the check for AgentsOn looks for in
    // the pushed text.
    CTasks::GetObject(41, false)->SetAgentsLoggedOnCount(2);
    Tick();
    const auto arrLines = m_console.Take();
    const auto arrSees = Heads(arrLines);
    const auto arrListsOnly = Heads(m_listsConsole.Take());
    const std::string strAgent = "STAAGE " + std::to_string(m_nAgentId);
    // Only looked up, not compared as a whole, since this console may also hear of the
    // supervisors. The lists-only console is compared exactly, so any extra line there fails the
    // test.
    EXPECT_NE(std::find(arrSees.begin(), arrSees.end(), strAgent), arrSees.end());
    EXPECT_NE(std::find(arrSees.begin(), arrSees.end(), "UPDLSI 40"), arrSees.end());
    const auto arrTask = Of(arrLines, u"STATSK", 41);
    ASSERT_EQ(1u, arrTask.size());
    CPropertyList values;
    CTasks::GetObject(41, false)->WriteStateProperties(values);
    EXPECT_EQ(U8(values.GetString()), U8(arrTask[0].arrArgs[1])) << "the task's run-time values";
    EXPECT_NE(std::string::npos, U8(arrTask[0].arrArgs[1]).find("AgentsOn"));
    EXPECT_EQ(arrListsOnly, std::vector<std::string>{"UPDLSI 40"}) << "no view right on tasks or agents: no state of them";

    const auto arrApi = m_wire.m_pFirst->Take();
    // Supervisors are agents too: an API connection gets the state of all three, once each.
    for (LONG nAgentId : {SUPERVISOR_ID, LISTS_ONLY_ID, m_nAgentId})
        EXPECT_EQ(1u, States(arrApi, nAgentId, u"Agents").size()) << nAgentId;
    EXPECT_EQ(1u, States(arrApi, 40, u"Lists").size());
    for (const CPeerLine& line : arrApi) EXPECT_EQ(u"-3", line.arrArgs[0]) << "the server itself is the originator";
}

TEST_P(StatePushesTest, EachKindGetsItsOwnXmlOncePerTickForEveryConnection)
{
    CTestClock clock(2024, 3, 1, 10, 0, 0);
    ASSERT_NO_FATAL_FAILURE(AddSurveyAndWebConnection(9, true));
    AddList(9);
    Tick();

    const auto arrFirst = m_wire.m_pFirst->Take();
    const auto arrSecond = m_wire.m_pSecond->Take();
    struct Kind {
        const char16_t* pszWrapper;
        const char* pszElement;
    };
    const Kind arrKinds[] = {{u"SurveyTasks", "SurveyTask"}, {u"Lists", "List"}, {u"WebConnections", "WebConnection"}};
    std::vector<std::string> arrOrder;
    for (const CPeerLine& line : arrFirst) {
        const std::string strXml = U8(line.arrArgs[2]);
        // Takes the wrapper element with its bracket: in "<Lists><List" the first '>' is at 6, so
        // seven characters remain. Agents' lines drop out because their ids differ from 9.
        if (line.arrArgs[1] == u"9") arrOrder.push_back(strXml.substr(0, strXml.find('>') + 1));
    }
    EXPECT_EQ(arrOrder, (std::vector<std::string>{"<SurveyTasks>", "<Lists>", "<WebConnections>"}))
        << "tasks, agents, lists, web connections";
    for (const Kind& kind : arrKinds) {
        SCOPED_TRACE(U8(CString(kind.pszWrapper)));
        const auto arrLines = States(arrFirst, 9, kind.pszWrapper);
        ASSERT_EQ(1u, arrLines.size());
        const std::string strXml = U8(arrLines[0].arrArgs[2]);
        const std::string strStart = "<" + U8(CString(kind.pszWrapper)) + "><" + kind.pszElement + " Id=\"9\"";
        // A reverse search that starts at position 0 can match only there, so this tests whether
        // the text begins with strStart.
        EXPECT_EQ(0u, strXml.rfind(strStart, 0)) << strXml;
        EXPECT_NE(std::string::npos, strXml.find("><ObjectState")) << strXml;
        EXPECT_EQ(std::string::npos, strXml.find("Name=")) << "the Id and the state, not the configuration";
        const auto arrOther = States(arrSecond, 9, kind.pszWrapper);
        ASSERT_EQ(1u, arrOther.size());
        EXPECT_EQ(strXml, U8(arrOther[0].arrArgs[2])) << "the second connection gets the same text";
    }

    // Only what changed goes out again.
    clock.Advance(3000);
    // Three seconds on, all the objects are past their interval, but this is the one that changed;
    // the survey and the list must stay silent.
    CWebConnection::GetObject(9, false)->GetConnectionState()->SetMaxInterviews(4);
    Tick();
    const auto arrAgain = m_wire.m_pFirst->Take();
    EXPECT_EQ(Heads(arrAgain), std::vector<std::string>{"UPSOBJ -3"});
    EXPECT_EQ(1u, States(arrAgain, 9, u"WebConnections").size());
}

// Add() gets false for the state here. The ticks are three seconds apart, so an object that had a
// state would be due at the first one and never held back by its interval.
TEST_P(StatePushesTest, AnObjectWithoutRunTimeStateIsNeverPushed)
{
    CTestClock clock(2024, 3, 1, 10, 0, 0);
    ASSERT_NO_FATAL_FAILURE(AddSurveyAndWebConnection(12, false));
    for (int nTick = 0; nTick < 4; ++nTick) {
        Tick();
        const auto arrLines = m_wire.m_pFirst->Take();
        EXPECT_TRUE(States(arrLines, 12, u"WebConnections").empty());
        EXPECT_TRUE(States(arrLines, 12, u"SurveyTasks").empty());
        clock.Advance(3000);
    }
}

// Tick 3 falls on 02:59:58 local time and tick 6 on 02:00:01. A pace measured in local time would
// find the last push almost an hour ahead and stay silent; the expected ticks 0, 3, 6 and 9 show
// the steady three seconds.
TEST_P(StatePushesTest, PushesKeepTheirPaceWhenTheLocalClockGoesBackAnHour)
{
    // Berlin leaves summer time at 01:00 UTC: the local time goes from 02:59:59 back to 02:00:00.
    CTestClock clock(2024, 10, 27, 0, 59, 55);
    const auto pAgent = AddAgent(30);
    std::vector<int> arrTicks;
    for (int nTick = 0; nTick < 12; ++nTick) {
        serveragent::NotifyStateChanged(*pAgent);
        Tick();
        if (!Of(m_console.Take(), u"STAAGE", 30).empty()) arrTicks.push_back(nTick);
        clock.Advance(1000);
    }
    EXPECT_EQ(arrTicks, (std::vector<int>{0, 3, 6, 9}));
}

QEL_INSTANTIATE_BACKENDS(StatePushesTest);

}  // namespace statepushestest
