// The statistics facade over a store that records what reaches it: the choice of store, the switches,
// the answers without a store and the operations that join several reads and post to the main thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/agents/annotation.h"
#include "model/contacts/calldetails.h"
#include "model/contacts/statcall.h"
#include "model/core/mainthreadmessages.h"
#include "model/groups/outboundgroupsharedstate.h"
#include "model/groups/webinterview.h"
#include "model/messages/message.h"
#include "model/messages/messageheader.h"
#include "model/settings/databaseconnectionconfiguration.h"
#include "model/tasks/surveytask.h"
#include "platform/msgloop.h"
#include "platform/winapp.h"
#include "server/base/mainthreadfeeds.h"
#include "server/callflow/telephonycalls.h"
#include "server/stats/session.h"
#include "server/stats/statado.h"
#include "server/stats/statdb.h"
#include "server/stats/statgroupmembership.h"
#include "server/stats/statisticsswitches.h"
#include "server/stats/statodbc.h"
#include "server/stats/statstorebase.h"
#include "server/stats/statstorefactory.h"
#include "server/stats/webinterviewstat.h"
#include "server/telephony/kvcall.h"
#include "server/telephony/kvcallparts.h"

namespace statdbtest {

// What the facade handed to the store, in order, and what the store answers.
struct CStoreScript {
    // Each entry is the method's name, followed for some methods by the arguments a test cares
    // about, separated by single spaces. Tests compare whole strings, so a change to this text
    // means changing their expected lists too.
    std::vector<std::string> calls;
    // The three web ids differ from each other and from 1, so an id passed in the wrong place, or
    // a plain true returned as an id, shows up in a comparison.
    int nWebInterviewId = 7;
    int nWebSessionId = 8;
    int nWebEventId = 9;
    // Comes back to the test as nValue of the posted list record.
    int nMessageCount = 4;
    bool bListRead = true;
    bool bReadFlagStored = true;
    bool bReadStateRead = true;
    // The sender as the read-state query reports it. It differs from agent 30, who does the
    // reading in the tests, so a notice addressed to the reader would be noticed.
    LONG nSenderId = 21;
    bool bAllRead = true;
    bool bMessageRead = true;
    // The sender set on the message itself, separate from nSenderId above. The recipients test
    // sets it to 30 to make the requester the sender.
    LONG nMessageSender = 21;
    bool bRecipientsRead = true;
    bool bCallDetailsRead = true;
    // False by default, so a true from the facade's anonymizing calls cannot have come from the
    // store.
    bool bAnonymized = false;
};

// Stands in for a real store: each override logs its call in the script and then gives either true
// or the answer scripted for it. Nothing is saved, so a test sees exactly which operations the
// facade passed on, in which order, and can steer the facade through success and failure.
class CRecordingStore : public CStatStoreBase {
public:
    explicit CRecordingStore(CStoreScript& script) : m_script(script) {}

    bool SaveCallStat(CKvCall&, const COleDateTime&) override { return Call("SaveCallStat"); }
    bool SaveAgentStat(CKvCallAgent&, const CKvCall&, const COleDateTime&) override { return Call("SaveAgentStat"); }
    bool SaveInboundGroupStat(CKvCallInboundGroup&, const CKvCall&, const COleDateTime&) override
    {
        return Call("SaveInboundGroupStat");
    }
    bool SaveOutboundGroupStat(CKvCallAgent&, const CKvCall&, const COleDateTime&) override
    {
        return Call("SaveOutboundGroupStat");
    }
    bool SaveLocationStat(CKvCallLocation&, const CKvCall&, const COleDateTime&) override
    {
        return Call("SaveLocationStat");
    }
    bool SaveProjectStat(CKvCallProject&, const CKvCall&, const COleDateTime&) override
    {
        return Call("SaveProjectStat");
    }
    bool SaveRouteStat(CKvCallRoute&, const CKvCall&, const COleDateTime&) override { return Call("SaveRouteStat"); }
    bool SaveNumberStat(CKvCallNumber&, const CKvCall&, const COleDateTime&) override
    {
        return Call("SaveNumberStat");
    }
    bool SaveTransferStat(CKvCallTransfer&, const CKvCall&, const COleDateTime&) override
    {
        return Call("SaveTransferStat");
    }
    bool SaveTransferExternalSpeakingTime(CKvCallTransfer&, const CKvCall&, const COleDateTime&) override
    {
        return Call("SaveTransferExternalSpeakingTime");
    }
    bool SaveTransferMCStat(CKvCallTransferMC&, const COleDateTime&) override { return Call("SaveTransferMCStat"); }
    // Web saves return row ids instead of success flags, so Call's result is dropped here and the
    // scripted id is returned. A test scripts a negative id to stand for a failed save.
    int SaveWebInterviewStat(const CWebInterviewStat&) override
    {
        Call("SaveWebInterviewStat");
        return m_script.nWebInterviewId;
    }
    int SaveWebInterviewSessionStat(const CWebInterview&, int nWebInterviewId) override
    {
        Call("SaveWebInterviewSessionStat " + std::to_string(nWebInterviewId));
        return m_script.nWebSessionId;
    }
    // Both ids received go into the log, which is how the bundle test sees what the facade carried
    // over from the earlier steps: "SaveWebInterviewEventStat 7 8" means interview row 7 and
    // session row 8.
    int SaveWebInterviewEventStat(const CWebInterviewEventStat&, int nWebInterviewId, int nWebSessionId) override
    {
        Call("SaveWebInterviewEventStat " + std::to_string(nWebInterviewId) + " " + std::to_string(nWebSessionId));
        return m_script.nWebEventId;
    }
    bool SavePredictiveStat(const CPredictiveStat&) override { return Call("SavePredictiveStat"); }
    bool SaveStatGroupMembership(const CStatGroupMembership&) override { return Call("SaveStatGroupMembership"); }
    bool SavePauseStat(const CString&, LONG, const COleDateTime&, const COleDateTime&, int, LONG, LONG) override
    {
        return Call("SavePauseStat");
    }
    bool SaveMessageStat(const CMessage&, const std::map<LONG, bool>&) override { return Call("SaveMessageStat"); }
    bool SaveSession(const CSession&, const COleDateTime&) override { return Call("SaveSession"); }
    bool SaveSessionSupervisor(const CSessionSupervisor&, const COleDateTime&) override
    {
        return Call("SaveSessionSupervisor");
    }
    bool SaveSessionAPI(std::shared_ptr<CSessionAPI>, const COleDateTime&) override { return Call("SaveSessionAPI"); }
    bool UpdateTaskResult(LONG, int) override { return Call("UpdateTaskResult"); }

    // Logs the call but answers from the script, unlike the plain saves, so a test can let the
    // store report failure.
    bool AnonymizeAnnotations(LONG, const COleDateTime&, const COleDateTime&, int) override
    {
        Call("AnonymizeAnnotations");
        return m_script.bAnonymized;
    }
    bool DeAnonymizeAnnotations(LONG) override
    {
        Call("DeAnonymizeAnnotations");
        return m_script.bAnonymized;
    }

    int GetTotalMessageCount(LONG nAgentId) override
    {
        Call("GetTotalMessageCount " + std::to_string(nAgentId));
        return m_script.nMessageCount;
    }
    bool GetMessageList(LONG nRequesterId, int nMaxRows, const CString& strSortColumn, bool bAscending,
                        std::vector<std::shared_ptr<CMessageHeader>>& lstMessages) override
    {
        // The flag is logged as 1 or 0, so a descending request by -3 for 50 rows reads
        // "GetMessageList -3 50 Time 0".
        Call("GetMessageList " + std::to_string(nRequesterId) + " " + std::to_string(nMaxRows) + " " +
             strSortColumn.ToUtf8() + " " + std::to_string(bAscending));
        // The header is added even when the read is scripted to fail. That leaves a partly filled
        // list behind, and the list test checks that the facade does not pass it on.
        lstMessages.push_back(std::make_shared<CMessageHeader>());
        return m_script.bListRead;
    }
    bool SetMessageRead(LONG nAgentId, LONG nMessageId, bool bRead) override
    {
        Call("SetMessageRead " + std::to_string(nAgentId) + " " + std::to_string(nMessageId) + " " +
             std::to_string(bRead));
        return m_script.bReadFlagStored;
    }
    bool GetMessageRead(LONG nMessageId, LONG& nSenderId, bool& bAllRead) override
    {
        Call("GetMessageRead " + std::to_string(nMessageId));
        // Both outputs are filled whatever the return value, so the facade has to go by the result
        // and not by the outputs to know whether the state is valid.
        nSenderId = m_script.nSenderId;
        bAllRead = m_script.bAllRead;
        return m_script.bReadStateRead;
    }
    bool GetMessageW(LONG, LONG nMessageId, std::shared_ptr<CMessage>& pMessage) override
    {
        Call("GetMessageW " + std::to_string(nMessageId));
        // Leaves before pMessage is assigned, so a failed read hands back no message object.
        if (!m_script.bMessageRead) return false;
        pMessage = std::make_shared<CMessage>();
        pMessage->SetSenderId(m_script.nMessageSender);
        return true;
    }
    bool GetMessageRecipients(LONG, LONG, std::vector<LONG>& lstRecipients, int& nHiddenRecipients,
                              int& nUnknownRecipients) override
    {
        Call("GetMessageRecipients");
        // List and counts are filled even if the read then reports failure. The recipients test
        // relies on this to show that leftovers of a failed read do not reach the requester.
        lstRecipients = {31, 32};
        nHiddenRecipients = 2;
        nUnknownRecipients = 1;
        return m_script.bRecipientsRead;
    }
    bool GetCallDetails(CCallDetails& details) override
    {
        Call("GetCallDetails");
        // Task 12 is the one the details test registers or leaves out. Type 5 is the stored type,
        // which differs from the registered task's type 0, so the test can tell which of the two
        // ended up in the details.
        details.SetTaskId(12);
        details.SetTaskType(5);
        return m_script.bCallDetailsRead;
    }
    bool FillStatsInfoInCallDetails(CCallDetails&) override { return Call("FillStatsInfoInCallDetails"); }

private:
    // Returns true so that the plain saves can log and answer in one expression; methods with a
    // scripted answer ignore the result.
    bool Call(const std::string& strCall)
    {
        m_script.calls.push_back(strCall);
        return true;
    }

    // A reference, because the store is handed over to the facade while the test goes on changing
    // answers and reading the log. The script must outlive the store; as a fixture member it
    // outlives a facade that is local to a test body.
    CStoreScript& m_script;
};

// A switch table with the listed settings off.
class COffSwitches : public IStatisticsSwitches {
public:
    explicit COffSwitches(std::vector<int> arrOff) : m_arrOff(std::move(arrOff)) {}
    // A setting not in the list counts as on, so an empty list switches everything on.
    bool IsOn(int nSetting) const override
    {
        return std::find(m_arrOff.begin(), m_arrOff.end(), nSetting) == m_arrOff.end();
    }

private:
    std::vector<int> m_arrOff;
};

// Gives each test a message queue to read posted records from and a fresh script with default
// answers. It also resets what lives outside the fixture: the switch table, the tasks and the
// database configurations.
class StatDbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pApp = std::make_unique<CWinApp>(u"statistics facade test");
        MSG msg;
        PeekMessage(&msg, 0, 0, PM_NOREMOVE);  // this thread is the main thread here
        // The switch table is shared by all facades, so each test starts without one. With no
        // table set, writes go through to the store.
        statdb::SetSwitches(nullptr);
    }
    void TearDown() override
    {
        // Tests install tables that are local variables and are gone by now, so the pointer to
        // them must be dropped before anything else can consult it.
        statdb::SetSwitches(nullptr);
        CTasks::EraseAll();
        CDatabaseConnectionConfiguration::EraseAll();
        // A posted message carries a raw pointer to a record that its receiver must delete.
        // Messages a test left in the queue, for instance after a failed assertion, are freed here
        // while the application object still exists.
        for (MSG msg; PeekMessage(&msg, 0, 0, PM_REMOVE);) Free(msg);
        m_pApp.reset();
    }
    // The facade owns the store, but the store writes to the fixture's script, so answers can be
    // changed after this call and still take effect.
    CStatDb MakeDb() { return CStatDb(std::make_unique<CRecordingStore>(m_script)); }

    // The records of the main-thread messages posted since the last call, in order.
    std::vector<MSG> TakePosted()
    {
        std::vector<MSG> arrPosted;
        // Taking the messages off the queue also passes on their records: TearDown no longer finds
        // them, so the caller has to delete each one. The tests do this by wrapping the pointer in
        // a unique_ptr.
        for (MSG msg; PeekMessage(&msg, 0, 0, PM_REMOVE);) arrPosted.push_back(msg);
        return arrPosted;
    }
    // The message number decides both the record's type and the parameter that holds it. Three
    // kinds carry it in wParam; call details carry it in lParam, because wParam holds the agent's
    // id. A new message with a record needs its own case here, or undelivered ones leak.
    static void Free(const MSG& msg)
    {
        switch (msg.message) {
        case WM_MAIN_MESSAGE_LIST_RESULT: delete reinterpret_cast<CMessageListRecord*>(msg.wParam); break;
        case WM_MAIN_MESSAGE_RESULT: delete reinterpret_cast<CMessageResultRecord*>(msg.wParam); break;
        case WM_MAIN_MESSAGE_STATE_RESULT: delete reinterpret_cast<CMessageStateRecord*>(msg.wParam); break;
        case WM_MAIN_NOTIFY_CALDET: delete reinterpret_cast<CCallDetailsRequest*>(msg.lParam); break;
        default: break;
        }
    }

    std::unique_ptr<CWinApp> m_pApp;
    CStoreScript m_script;
};

// The expected rule is a plain text search: "dsn=" in any case and at any position selects the
// ODBC store, and everything else, including an empty string or no configuration, selects the ADO
// store. The path "olddsn=1.db" therefore gives ODBC although the string names a driver.
TEST_F(StatDbTest, TheConnectionStringChoosesTheStoreWhateverItsCase)
{
    const struct {
        const char16_t* pszConnect;  // null: no statistics configuration
        bool bOdbc;
    } cases[] = {
        {u"DSN=Statistics;UID=stats", true},
        {u"Dsn=Statistics", true},
        {u"Driver=SQLite3;Database=/srv/olddsn=1.db", true},  // inside another key's value
        {u"Provider=SQLOLEDB;Data Source=db;Initial Catalog=stats", false},
        {u"Driver=SQLite3;Database=/var/lib/qel/statistics.db", false},
        {u"", false},
        {nullptr, false},
    };
    for (const auto& test : cases) {
        // The null row is given its own label, so no CString is built from a null pointer.
        SCOPED_TRACE(test.pszConnect ? CString(test.pszConnect).ToUtf8() : std::string("no configuration"));
        // Removes the previous row's configuration. The last row depends on this, as it adds none
        // and must find none.
        CDatabaseConnectionConfiguration::EraseAll();
        if (test.pszConnect) {
            auto pConfiguration = std::make_shared<CDatabaseConnectionConfiguration>();
            pConfiguration->SetId(CDatabaseConnectionConfiguration::type_statistics);
            pConfiguration->SetType(CDatabaseConnectionConfiguration::type_statistics);
            // In each configured row the reports string set next is of the opposite kind, so a
            // store chosen from the wrong string would fail the row.
            pConfiguration->SetConnectionString(test.pszConnect);
            // The facade's store takes the main string; the reports string must not decide.
            pConfiguration->SetConnectionStringReports(test.bOdbc ? u"Driver=SQLite3" : u"DSN=Reports");
            ASSERT_TRUE(CDatabaseConnectionConfiguration::Add(pConfiguration, true));
        }
        const std::unique_ptr<CStatVirtual> pStore = MakeStatStore(false);
        // The two checks belong together: a null pointer or a store of some third type fails one
        // of them in either kind of row.
        EXPECT_EQ(test.bOdbc, dynamic_cast<CStatODBC*>(pStore.get()) != nullptr);
        EXPECT_EQ(!test.bOdbc, dynamic_cast<CStatADO*>(pStore.get()) != nullptr);
    }
}

// Each switched write reaches the store only while its setting is on; off, it counts as written.
TEST_F(StatDbTest, ARecordWhoseSwitchIsOffIsReportedWrittenAndNeverReachesTheStore)
{
    const COleDateTime odt(2026, 3, 29, 1, 30, 0);
    CKvCall call(true);
    CKvCallAgent agent(1, 2, odt);
    CKvCallInboundGroup inbound(3, odt);
    CKvCallLocation location(4, odt);
    CKvCallProject project(5, odt);
    CKvCallRoute route(6, odt);
    CKvCallNumber number(u"0123", odt);
    CKvCallTransfer transfer(2, 4, 0, odt);
    CKvCallTransferMC transferMC(1, 2, 2, 4, odt);
    CPredictiveStat predictive{};
    CStatGroupMembership membership{};
    CMessage message;
    COleDateTime odtStart = odt;
    CSession session(1, 2, odtStart);
    CSessionSupervisor supervisor(1, 2, odtStart);
    CWebInterviewStat webStat(1, 2, 3);
    CWebInterview webInterview;
    CWebInterviewEventStat webEvent(1, 2, 3, 4);

    const struct {
        // The number of the switch that guards the write. Several writes can share one: 302 covers
        // both the call record and the task result, 309 the three session kinds and 311 the three
        // transfer writes.
        int nSetting;
        const char* pszCall;
        // Returns int so that success flags and row ids fit the same table; a true becomes 1.
        std::function<int(CStatDb&)> run;
        int nStoreAnswer = 1;  // the web rows' ids: 7, 8 and 9
    } cases[] = {
        {301, "SaveAgentStat", [&](CStatDb& db) { return db.SaveAgentStat(agent, call, odt); }},
        {302, "SaveCallStat", [&](CStatDb& db) { return db.SaveCallStat(call, odt); }},
        {302, "UpdateTaskResult", [&](CStatDb& db) { return db.UpdateTaskResult(5, 1); }},
        {303, "SaveNumberStat", [&](CStatDb& db) { return db.SaveNumberStat(number, call, odt); }},
        {304, "SaveInboundGroupStat", [&](CStatDb& db) { return db.SaveInboundGroupStat(inbound, call, odt); }},
        {305, "SaveLocationStat", [&](CStatDb& db) { return db.SaveLocationStat(location, call, odt); }},
        {306, "SaveOutboundGroupStat", [&](CStatDb& db) { return db.SaveOutboundGroupStat(agent, call, odt); }},
        {307, "SaveProjectStat", [&](CStatDb& db) { return db.SaveProjectStat(project, call, odt); }},
        {308, "SaveRouteStat", [&](CStatDb& db) { return db.SaveRouteStat(route, call, odt); }},
        {309, "SaveSession", [&](CStatDb& db) { return db.SaveSession(session, odt); }},
        {309, "SaveSessionSupervisor", [&](CStatDb& db) { return db.SaveSessionSupervisor(supervisor, odt); }},
        {309, "SaveSessionAPI", [&](CStatDb& db) { return db.SaveSessionAPI(nullptr, odt); }},
        {311, "SaveTransferStat", [&](CStatDb& db) { return db.SaveTransferStat(transfer, call, odt); }},
        {311, "SaveTransferExternalSpeakingTime",
         [&](CStatDb& db) { return db.SaveTransferExternalSpeakingTime(transfer, call, odt); }},
        {311, "SaveTransferMCStat", [&](CStatDb& db) { return db.SaveTransferMCStat(transferMC, odt); }},
        {312, "SaveWebInterviewStat", [&](CStatDb& db) { return db.SaveWebInterviewStat(webStat); }, 7},
        {313, "SaveWebInterviewSessionStat 7",
         [&](CStatDb& db) { return db.SaveWebInterviewSessionStat(webInterview, 7); }, 8},
        {314, "SaveWebInterviewEventStat 7 8",
         [&](CStatDb& db) { return db.SaveWebInterviewEventStat(webEvent, 7, 8); }, 9},
        {315, "SavePauseStat", [&](CStatDb& db) { return db.SavePauseStat(u"Lunch", 1, odt, odt, 60, 0, 3); }},
        {317, "SaveMessageStat", [&](CStatDb& db) { return db.SaveMessageStat(message, {}); }},
        {318, "SaveStatGroupMembership", [&](CStatDb& db) { return db.SaveStatGroupMembership(membership); }},
        {319, "SavePredictiveStat", [&](CStatDb& db) { return db.SavePredictiveStat(predictive); }},
    };
    // One facade serves all rows while the table is exchanged underneath it, so the switches have
    // to be looked up at each write and not once at construction.
    CStatDb db = MakeDb();
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pszCall);
        COffSwitches off({test.nSetting});
        statdb::SetSwitches(&off);
        m_script.calls.clear();
        // For the web rows this 1 differs from the store's 7, 8 and 9, so it must be the facade's
        // own answer. For the other rows the store would answer 1 as well, and the empty log below
        // is what proves that the write was held back.
        EXPECT_EQ(1, test.run(db));
        EXPECT_TRUE(m_script.calls.empty());

        // Every other setting off leaves this one written, with the store's answer.
        std::vector<int> arrOthers;
        // Builds the reverse of the first table. For a row with setting 302 it lists 301 and 303
        // to 319, 18 settings in all, so a write guarded by a wrong number in this range is held
        // back and fails the checks below.
        for (int n = 301; n <= 319; ++n)
            if (n != test.nSetting) arrOthers.push_back(n);
        COffSwitches onlyThis(arrOthers);
        statdb::SetSwitches(&onlyThis);
        const int nResult = test.run(db);
        EXPECT_EQ(test.nStoreAnswer, nResult);
        // Compares the whole log, so a second, unexpected call to the store fails too. For the web
        // rows the text also shows that the ids were passed on unchanged.
        EXPECT_EQ(std::vector<std::string>{test.pszCall}, m_script.calls);
    }
}

TEST_F(StatDbTest, WithoutAStoreEachOperationGivesItsFixedAnswer)
{
    // The braces matter: with parentheses this line would declare a function named db that returns
    // a CStatDb, instead of creating a facade with a null store.
    CStatDb db{std::unique_ptr<CStatVirtual>()};
    CAnnotation annotation;
    std::vector<CStatCall> lstCalls;
    int nRows = 0;
    CKvCall call(true);
    // Without a store the highest ids are answered with 1, not with 0 or an error value.
    EXPECT_EQ(1, db.GetMaxCallId());
    EXPECT_EQ(1, db.GetMaxSessionId());
    EXPECT_EQ(1, db.GetMaxSupervisorSessionId());
    EXPECT_EQ(1, db.GetMaxApiSessionId());
    EXPECT_FALSE(db.FindCalls(nullptr, u"SELECT 1", lstCalls, nRows));
    EXPECT_EQ(106, db.SaveAnnotation(annotation, false));
    EXPECT_FALSE(db.Close());
    // Writes count as successful without a store, as they do with their switch off; the web save
    // likewise answers 1 in place of a row id.
    EXPECT_TRUE(db.SaveCallStat(call, COleDateTime(2026, 1, 1, 0, 0, 0)));
    EXPECT_EQ(1, db.SaveWebInterviewStat(CWebInterviewStat(1, 2, 3)));
    EXPECT_EQ(nullptr, db.GetOutboundStats(COleDateTime(), COleDateTime()));
    EXPECT_TRUE(db.AnonymizeAnnotations(5, COleDateTime(), COleDateTime(), 1));
    // Returns true although no list was read. The check at the end of the test confirms that no
    // list record was posted for it.
    EXPECT_TRUE(db.GetMessageList(21, 10, u"Time", true));
    EXPECT_TRUE(db.SaveWebInterviewStats(CWebInterviewStatSet(std::make_unique<CWebInterviewStat>(1, 2, 3),
                                                              nullptr, nullptr)));
    // The request is moved into the facade, which answers true here but posts nothing, so no
    // receiver will get the holder back.
    auto pHolder = std::make_unique<CCallDetailsRequest>();
    pHolder->pDetails = std::make_unique<CCallDetails>();
    EXPECT_TRUE(db.GetCallDetails(3, std::move(pHolder)));
    EXPECT_TRUE(TakePosted().empty()) << "nothing read, nothing posted";
}

TEST_F(StatDbTest, AnonymizingReportsSuccessWhateverTheStoreAnswers)
{
    CStatDb db = MakeDb();
    // The store is set to report failure, and both operations must still return true. The log
    // check shows that each request did reach the store once.
    m_script.bAnonymized = false;
    EXPECT_TRUE(db.AnonymizeAnnotations(5, COleDateTime(2026, 1, 1, 0, 0, 0), COleDateTime(2026, 2, 1, 0, 0, 0), 1));
    EXPECT_TRUE(db.DeAnonymizeAnnotations(5));
    EXPECT_EQ((std::vector<std::string>{"AnonymizeAnnotations", "DeAnonymizeAnnotations"}), m_script.calls);
}

// Every step runs; a later row gets the earlier step's id, negative when it failed, -1 when it did not run.
TEST_F(StatDbTest, TheWebInterviewBundleWritesEachRowWithTheIdsBeforeIt)
{
    const struct {
        const char* pszName;
        std::vector<int> arrOff;
        int nInterviewId;
        bool bWithInterview;
        std::vector<std::string> calls;
        // A step that was skipped, by its switch or for lack of a record, does not fail the
        // bundle; a step that ran and returned a negative id does. With 312 off the session gets
        // -1 and the result stays true, while a scripted -5 is passed on and makes it false.
        bool bResult;
    } cases[] = {
        {"all written", {}, 7, true,
         {"SaveWebInterviewStat", "SaveWebInterviewSessionStat 7", "SaveWebInterviewEventStat 7 8"}, true},
        {"interview switch off", {312}, 7, true,
         {"SaveWebInterviewSessionStat -1", "SaveWebInterviewEventStat -1 8"}, true},
        {"interview save fails", {}, -5, true,
         {"SaveWebInterviewStat", "SaveWebInterviewSessionStat -5", "SaveWebInterviewEventStat -5 8"}, false},
        {"no interview record", {}, 7, false,
         {"SaveWebInterviewSessionStat -1", "SaveWebInterviewEventStat -1 8"}, true},
        {"session and event switches off", {313, 314}, 7, true, {"SaveWebInterviewStat"}, true},
    };
    CStatDb db = MakeDb();
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pszName);
        COffSwitches switches(test.arrOff);
        statdb::SetSwitches(&switches);
        m_script.calls.clear();
        // Takes effect although the store already exists, because the store reads the script at
        // each call.
        m_script.nWebInterviewId = test.nInterviewId;
        // The set owns its three records, so each row builds a new one; a null interview stands
        // for a bundle without that record.
        const CWebInterviewStatSet set(test.bWithInterview ? std::make_unique<CWebInterviewStat>(1, 2, 3) : nullptr,
                                       std::make_unique<CWebInterview>(),
                                       std::make_unique<CWebInterviewEventStat>(1, 2, 3, 4));
        EXPECT_EQ(test.bResult, db.SaveWebInterviewStats(set));
        EXPECT_EQ(test.calls, m_script.calls);
    }
    // A failed session row fails the bundle and still hands its id to the event.
    statdb::SetSwitches(nullptr);
    m_script.calls.clear();
    // The store would answer 7, but the set below has no interview, so the -1 expected in the log
    // can only mean that the step did not run.
    m_script.nWebInterviewId = 7;
    m_script.nWebSessionId = -2;
    const CWebInterviewStatSet set(nullptr, std::make_unique<CWebInterview>(),
                                   std::make_unique<CWebInterviewEventStat>(1, 2, 3, 4));
    // The event save itself succeeds with id 9, yet the result is false: a later success does not
    // cover an earlier failure.
    EXPECT_FALSE(db.SaveWebInterviewStats(set));
    EXPECT_EQ((std::vector<std::string>{"SaveWebInterviewSessionStat -1", "SaveWebInterviewEventStat -1 -2"}),
              m_script.calls);
}

TEST_F(StatDbTest, AMessageListGoesToTheMainThreadWithItsCountAlsoWhenTheListFails)
{
    CStatDb db = MakeDb();
    for (const bool bListRead : {true, false}) {
        SCOPED_TRACE(bListRead);
        m_script.calls.clear();
        m_script.bListRead = bListRead;
        // The requester's id is negative to show that it passes unchanged to the store and into
        // the posted record.
        EXPECT_EQ(bListRead, db.GetMessageList(-3, 50, u"Time", false));
        // The count is read before the list, and both are read in either round.
        EXPECT_EQ((std::vector<std::string>{"GetTotalMessageCount -3", "GetMessageList -3 50 Time 0"}),
                  m_script.calls);
        const std::vector<MSG> arrPosted = TakePosted();
        // Stops the test here if the number of messages is wrong, since the lines below index the
        // first element.
        ASSERT_EQ(1u, arrPosted.size());
        ASSERT_EQ(WM_MAIN_MESSAGE_LIST_RESULT, arrPosted[0].message);
        EXPECT_EQ(0, arrPosted[0].lParam);
        // Takes ownership of the record, which was removed from the queue and would otherwise
        // leak.
        const std::unique_ptr<CMessageListRecord> pRecord(reinterpret_cast<CMessageListRecord*>(arrPosted[0].wParam));
        EXPECT_EQ(-3, pRecord->nRequesterId);
        EXPECT_EQ(4, pRecord->nValue);
        // When the list read fails, the requester still gets a message with the total of 4 but
        // with a null list, even though the store had put one header into its output.
        EXPECT_EQ(bListRead, pRecord->pList != nullptr);
        if (pRecord->pList) EXPECT_EQ(1u, pRecord->pList->size());
    }
}

TEST_F(StatDbTest, AStoredReadFlagTellsTheSenderWhetherEveryoneHasReadIt)
{
    const struct {
        const char* pszName;
        bool bStored;
        bool bStateRead;
        bool bAllRead;
        bool bResult;
        // Kept apart from bResult because the two can differ: if the flag was stored but the read
        // state could not be fetched, the operation still succeeds and simply tells nobody.
        bool bPosted;
    } cases[] = {
        {"all read", true, true, true, true, true},
        {"some unread", true, true, false, true, true},
        {"read state unknown", true, false, true, true, false},
        {"flag not stored", false, true, true, false, false},
    };
    CStatDb db = MakeDb();
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pszName);
        m_script.calls.clear();
        m_script.bReadFlagStored = test.bStored;
        m_script.bReadStateRead = test.bStateRead;
        m_script.bAllRead = test.bAllRead;
        EXPECT_EQ(test.bResult, db.SetMessageRead(30, 77, true));
        // Two calls mean that the flag was stored and the state then queried. If storing fails,
        // the query is left out and one call remains.
        EXPECT_EQ(test.bStored ? 2u : 1u, m_script.calls.size());
        const std::vector<MSG> arrPosted = TakePosted();
        ASSERT_EQ(test.bPosted ? 1u : 0u, arrPosted.size());
        if (!test.bPosted) continue;
        ASSERT_EQ(WM_MAIN_MESSAGE_STATE_RESULT, arrPosted[0].message);
        const std::unique_ptr<CMessageStateRecord> pRecord(reinterpret_cast<CMessageStateRecord*>(arrPosted[0].wParam));
        EXPECT_EQ(21, pRecord->nAgentId) << "to the sender, not the reader";
        EXPECT_EQ(77, pRecord->nMessageId);
        // The flag carries whether everyone has read the message, not the value just stored: in
        // the "some unread" row the call sets true and the sender is told false.
        EXPECT_EQ(test.bAllRead, pRecord->bFlag);
    }
}

TEST_F(StatDbTest, OnlyTheSenderOfAMessageReceivesItsRecipients)
{
    const struct {
        const char* pszName;
        bool bRead;
        LONG nSender;
        bool bRecipientsRead;
        // Depends on the message read alone. A failed recipients read still delivers the message,
        // just without recipients.
        bool bPosted;
        bool bRecipients;
    } cases[] = {
        {"sender", true, 30, true, true, true},
        {"another recipient", true, 21, true, true, false},
        {"sender, recipients not read", true, 30, false, true, false},
        {"message not read", false, 30, true, false, false},
    };
    CStatDb db = MakeDb();
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pszName);
        m_script.bMessageRead = test.bRead;
        m_script.nMessageSender = test.nSender;
        m_script.bRecipientsRead = test.bRecipientsRead;
        // Agent 30 asks for message 77, and 123 is a value of the caller's that must come back as
        // nValue. The result follows the message read, so it stays true when the recipients cannot
        // be read.
        EXPECT_EQ(test.bRead, db.GetMessageW(30, 77, 123));
        const std::vector<MSG> arrPosted = TakePosted();
        ASSERT_EQ(test.bPosted ? 1u : 0u, arrPosted.size());
        if (!test.bPosted) continue;
        ASSERT_EQ(WM_MAIN_MESSAGE_RESULT, arrPosted[0].message);
        const std::unique_ptr<CMessageResultRecord> pRecord(
            reinterpret_cast<CMessageResultRecord*>(arrPosted[0].wParam));
        EXPECT_EQ(30, pRecord->nRequesterId);
        EXPECT_EQ(123, pRecord->nValue);
        ASSERT_NE(nullptr, pRecord->pMessage);
        EXPECT_EQ(test.nSender, pRecord->pMessage->GetSenderId());
        // A null list covers two cases, a requester who is not the sender and a failed recipients
        // read; the record does not tell them apart.
        ASSERT_EQ(test.bRecipients, pRecord->pRecipients != nullptr);
        if (test.bRecipients) EXPECT_EQ((std::vector<LONG>{31, 32}), *pRecord->pRecipients);
        // In the failed row the store had already written 2 and 1, so the zeros expected here show
        // that the counts are dropped together with the list.
        EXPECT_EQ(test.bRecipients ? 2 : 0, pRecord->nHiddenRecipients);
        EXPECT_EQ(test.bRecipients ? 1 : 0, pRecord->nUnknownRecipients);
    }
}

TEST_F(StatDbTest, ReadCallDetailsTakeTheTypeOfAKnownTaskAndGoToTheMainThread)
{
    CStatDb db = MakeDb();
    for (const bool bTaskKnown : {true, false}) {
        SCOPED_TRACE(bTaskKnown);
        // Removes task 12 left by the first round, so that the second round really runs with an
        // unknown task.
        CTasks::EraseAll();
        if (bTaskKnown) {
            auto pTask = std::make_shared<CSurveyTask>();
            pTask->SetId(12);
            ASSERT_TRUE(CTasks::Add(pTask, true));
        }
        m_script.calls.clear();
        auto pHolder = std::make_unique<CCallDetailsRequest>();
        pHolder->pDetails = std::make_unique<CCallDetails>();
        // An arbitrary mark on the request, checked after posting to show that the caller's data
        // survives the trip through the facade.
        pHolder->nTag = 99;
        EXPECT_TRUE(db.GetCallDetails(6, std::move(pHolder)));
        // The statistics part is filled in after the details were read, on the same request.
        EXPECT_EQ((std::vector<std::string>{"GetCallDetails", "FillStatsInfoInCallDetails"}), m_script.calls);
        const std::vector<MSG> arrPosted = TakePosted();
        ASSERT_EQ(1u, arrPosted.size());
        ASSERT_EQ(WM_MAIN_NOTIFY_CALDET, arrPosted[0].message);
        EXPECT_EQ(6u, arrPosted[0].wParam);
        const std::unique_ptr<CCallDetailsRequest> pPosted(reinterpret_cast<CCallDetailsRequest*>(arrPosted[0].lParam));
        ASSERT_NE(nullptr, pPosted->pDetails);
        EXPECT_EQ(99, pPosted->nTag);
        // The registered survey task has type 0, which replaces the stored 5. With no such task
        // registered, the store's 5 stays.
        EXPECT_EQ(bTaskKnown ? 0 : 5, pPosted->pDetails->GetTaskType());
    }

    // Details that cannot be read are freed here and reach nobody.
    m_script.bCallDetailsRead = false;
    m_script.calls.clear();
    auto pHolder = std::make_unique<CCallDetailsRequest>();
    pHolder->pDetails = std::make_unique<CCallDetails>();
    EXPECT_FALSE(db.GetCallDetails(6, std::move(pHolder)));
    // A failed read ends the operation at once: the statistics are not filled in, and the empty
    // queue below shows that no request was posted.
    EXPECT_EQ(std::vector<std::string>{"GetCallDetails"}, m_script.calls);
    EXPECT_TRUE(TakePosted().empty());
}

}  // namespace statdbtest
