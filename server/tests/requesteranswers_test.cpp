/*
 * Feeds hand-built result messages into the application's main-thread handler and checks which
 * requester gets which answer: an API connection, a supervisor, an interviewer, the administration
 * window or nobody. The RequesterAnswers fixture fills the global registries, wires fake peers
 * into the application and registers one action source per kind. A test then allocates a record,
 * passes it with a message and compares the text lines that the fakes wrote. Those lines are
 * collected and emptied by Sent(), so a check covers what happened since the previous one.
 * SupervisorFeeds adds supervisors with different view rights, and ReportRuns adds temporary
 * result files.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "model/agents/agent.h"
#include "model/core/mainthreadmessages.h"
#include "model/groups/codinggroup.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/task.h"
#include "server/agents/agentruntime.h"
#include "server/base/mainthreadfeeds.h"
#include "server/app/qelapp.h"
#include "server/stats/querystatistics.h"
#include "server/supervisor/supervisoractionsource.h"
#include "server/surveys/surveytaskstate.h"
#include "tevcmn/semiopen.h"
#include "infra/sockets/asyncsocketex.h"
#include "model/alarms/alarm.h"
#include "model/core/objecttype.h"
#include "model/lists/contactlist.h"
#include "model/rights/restriction.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "server/tests/requesterpeers.h"
#include "server/tests/updatetestenv.h"
#include "testsupport/assertcount.h"
#include "testsupport/tempdir.h"

// The file's own namespace keeps its names from the files compiled with it.
namespace requesteranswerstest {

namespace {

using namespace requesterpeers;

// The application under test, with its outward calls replaced by recordings. Log lines and
// completed server queries share m_lines in the order they occur, while posts to the statistics
// thread are kept apart as bare message numbers.
class CAnswersApp : public CQelApp {
public:
    CAnswersApp() : CQelApp(RunMode::Debug)
    {
        // The fixture owns this object through a unique_ptr, so the thread object must not also
        // delete itself.
        m_bAutoDelete = FALSE;
        SetDebugLevel(4);
    }
    void WriteLogLine(const CString& strText, int) override { m_lines.push_back(U8(strText)); }
    void CompleteStatisticsQuery(bool bSuccess, std::shared_ptr<IQelQueryStatisticsObject> pQuery) override
    {
        // Writes the requester id and the success flag as 1 or 0, so a test can tell a completed
        // query from a failed one by comparing one string.
        m_lines.push_back("server completes " + std::to_string(pQuery->m_nRequesterId) + " " +
                          std::to_string(bSuccess ? 1 : 0));
    }
    // Nothing is queued or run; returning TRUE tells the caller the post was accepted, so the
    // handler follows its normal path.
    BOOL PostToStatDbThread(UINT nMessage, WPARAM, LPARAM) override
    {
        m_vecStatPosts.push_back(nMessage);
        return TRUE;
    }
    std::vector<std::string> m_lines;
    // Sent() does not empty this list: a test sees the posts of its whole run, not just those
    // since its last check.
    std::vector<UINT> m_vecStatPosts;
};

// A query whose execution does nothing. The tests deliver it as already finished, and the success
// reported for it comes from wParam, not from Execute.
class CTestQuery : public IQelQueryStatisticsObject {
public:
    bool Execute(CStatDb&) override { return true; }
};

constexpr LONG SURVEY = 30;
constexpr LONG CODING_GROUP = 50;
constexpr LONG SUPERVISOR = 7;
constexpr LONG INTERVIEWER = 8;
// Key of the one API connection that SetUp opens. Tests use this value plus one for a connection
// that is not in the map.
constexpr LONGLONG API_CONNECTION = 0x7f00aa;

// The kinds that SetUp registers and that the per-kind tests loop over. A kind added here gets a
// source by itself, but also runs through those loops and needs an expectation there.
const int s_kinds[] = {
    CSupervisorActionSource::SOURCE_SERVER,      CSupervisorActionSource::SOURCE_LOCAL_USER,
    CSupervisorActionSource::SOURCE_SUPERVISOR,  CSupervisorActionSource::SOURCE_API,
    CSupervisorActionSource::SOURCE_INTERVIEWER, CSupervisorActionSource::SOURCE_SPEECH_ANALYTICS,
    CSupervisorActionSource::SOURCE_RECORDING_MANAGEMENT,
};

class RequesterAnswers : public ::testing::Test {
public:
    // Passes the record as lParam and hands it over: callers allocate with new and never delete,
    // because the handler frees it. ProcessMessage runs on the calling thread, so the answers can
    // be checked as soon as this returns.
    template <class T>
    void Handle(UINT nMessage, WPARAM wParam, T* pRecord)
    {
        m_app->ProcessMessage(nMessage, wParam, reinterpret_cast<LPARAM>(pRecord));
    }
    // Messages whose record travels as wParam.
    template <class T>
    void HandleW(UINT nMessage, T* pRecord, LPARAM lParam)
    {
        m_app->ProcessMessage(nMessage, reinterpret_cast<WPARAM>(pRecord), lParam);
    }

protected:
    void SetUp() override
    {
        // The registries are static and outlive a test, so leftovers from another test in the same
        // program could make the Add calls below fail on a duplicate id.
        ClearRegistries();
        auto pTask = std::make_shared<CSurveyTask>();
        pTask->SetId(SURVEY);
        pTask->SetName(CString(u"Panel"));
        ASSERT_TRUE(CSurveyTask::Add(pTask, true));
        // Both agents must exist before messages name them: the tests use 7 as a supervisor, or as
        // supervisor and interviewer at once, and 8 as an interviewer.
        for (LONG nId : {SUPERVISOR, INTERVIEWER}) {
            auto pAgent = std::make_shared<CAgent>();
            pAgent->SetId(nId);
            pAgent->SetUserName(CString::FromUtf8("agent" + std::to_string(nId)));
            ASSERT_TRUE(CAgent::Add(pAgent, true));
        }
        auto pGroup = std::make_shared<CCodingGroup>();
        pGroup->SetId(CODING_GROUP);
        ASSERT_TRUE(CCodingGroup::Add(pGroup, true));
        m_app = std::make_unique<CAnswersApp>();
        // The links are positional. One CTestPeers object fills several roles, so their output
        // lands in one list in the order of the calls.
        m_app->SetRequesterLinks({&m_api, &m_surveys, &m_surveys, &m_surveys, &m_window, &m_reports, nullptr, &m_surveys});
        m_app->SetContactHandoverLinks(&m_agents, nullptr, nullptr);
        // One source of every kind; the API source's connection is open.
        for (int nKind : s_kinds) {
            // An API source is keyed by its connection, so an answer addressed to the source id
            // ends at the same socket as one addressed to API_CONNECTION. Other kinds only need
            // distinct keys. All sources are registered for supervisor 7, which is why answers to
            // the supervisor source read "supervisor 7".
            const LONGLONG nKey = nKind == CSupervisorActionSource::SOURCE_API ? API_CONNECTION : 1000 + nKind;
            const int nId = RegisterSupervisorActionSource(nKind, nKey, -1, SUPERVISOR, 900 + nKind);
            m_mapSources[nKind] = nId;
        }
        // The socket is kept so that tests can clear m_bConnected and imitate a connection that is
        // closing but still registered.
        m_pSocket = m_api.Open(API_CONNECTION);
    }
    void TearDown() override
    {
        // Sources live outside the registries that ClearRegistries empties, so they are removed
        // one by one by the ids that SetUp stored.
        for (const auto& [nKind, nId] : m_mapSources) RemoveSupervisorActionSource(nId);
        // The application holds raw pointers to the fakes, so it is destroyed while they still
        // exist and before the registries are emptied.
        m_app.reset();
        ClearRegistries();
    }
    // Runs before and after a test, so it has to work on empty registries too. Object types
    // missing here, such as contact lists, alarms and restrictions, must be erased by the tests or
    // fixtures that add them.
    static void ClearRegistries()
    {
        CSupervisors::EraseAll(false);
        CAgent::EraseAll();
        CCodingGroup::EraseAll();
        CSurveyTask::EraseAll(false);
        CTasks::EraseAll();
    }
    // Uses at() so that an unregistered kind throws instead of quietly inserting source id 0.
    int Source(int nKind) { return m_mapSources.at(nKind); }
    // Returns and empties the recorded lines. API lines come first, then those of m_surveys,
    // whatever the order in time; only within one of the two groups does the order show what
    // happened first. An expectation that mixes both must list the API lines first.
    std::vector<std::string> Sent()
    {
        std::vector<std::string> vec = m_api.m_lines;
        vec.insert(vec.end(), m_surveys.m_lines.begin(), m_surveys.m_lines.end());
        m_api.m_lines.clear();
        m_surveys.m_lines.clear();
        return vec;
    }
    using Lines = std::vector<std::string>;

    CTestApiSockets m_api;
    CTestPeers m_surveys;
    CTestAgentRuntime m_agents;
    // The window and the reports write into the list of m_surveys, so m_surveys must stay declared
    // before them, and their lines come out of Sent() in call order with the other peers' lines.
    CTestWindow m_window{m_surveys.m_lines};
    CTestReports m_reports{m_surveys.m_lines};
    std::unique_ptr<CAnswersApp> m_app;
    std::map<int, int> m_mapSources;
    std::shared_ptr<CTestApiSocket> m_pSocket;
};

TEST_F(RequesterAnswers, StatisticsQueryResultGoesBackByTheRequestersKind)
{
    // Kinds that may ask for a deferred query, with the answer expected for each; %d is filled
    // with the source id. A kind missing from this map must produce no answer and one assertion.
    const std::map<int, std::string> mapExpected = {
        {CSupervisorActionSource::SOURCE_SERVER, "server completes %d 1"},
        {CSupervisorActionSource::SOURCE_LOCAL_USER, "server completes %d 1"},
        {CSupervisorActionSource::SOURCE_API, "api: STAJOB %d 1"},
    };
    for (int nKind : s_kinds) {
        SCOPED_TRACE(nKind);
        // Each pass has its own counter scope, so the assertion of one kind does not count against
        // the next.
        CScopedAssertCount asserts;
        m_app->m_lines.clear();
        auto pQuery = std::make_shared<CTestQuery>();
        pQuery->m_nRequesterId = Source(nKind);
        Handle(WM_MAIN_NOTIFY_STAJOB, 0, new CStatisticsQueryHolder{pQuery});
        // A server or local-user result is completed by the application itself and recorded in its
        // own m_lines, so both lists are joined. That also catches an answer that goes both ways.
        Lines sent = Sent();
        sent.insert(sent.end(), m_app->m_lines.begin(), m_app->m_lines.end());
        const auto it = mapExpected.find(nKind);
        if (it != mapExpected.end()) {
            char szLine[64];
            snprintf(szLine, sizeof szLine, it->second.c_str(), Source(nKind));
            EXPECT_EQ(Lines{szLine}, sent);
            EXPECT_EQ(0, g_nAsserts.load());
        } else {
            EXPECT_EQ(Lines{}, sent) << "a supervisor, interviewer or service never asks for a deferred query";
            EXPECT_EQ(AssertsInDebug(1), g_nAsserts.load());
        }
        // The holder owned the second reference. A count of 1 proves that the handler deleted the
        // holder and stored no copy.
        EXPECT_EQ(1, pQuery.use_count()) << "the handler keeps nothing of the query";
    }
    // wParam other than 0 is a failed query.
    auto pQuery = std::make_shared<CTestQuery>();
    pQuery->m_nRequesterId = Source(CSupervisorActionSource::SOURCE_API);
    Handle(WM_MAIN_NOTIFY_STAJOB, 1, new CStatisticsQueryHolder{pQuery});
    EXPECT_EQ(Lines{"api: STAJOB " + std::to_string(pQuery->m_nRequesterId) + " 0"}, Sent());
}

TEST_F(RequesterAnswers, InterviewListAnswersOnlyAnApiSource)
{
    for (int nKind : s_kinds) {
        SCOPED_TRACE(nKind);
        CScopedAssertCount asserts;
        // The record names the requester by source id, and the other three values appear in the
        // answer: 12, 1 and "1;2;3" become "LSTINT 12 1 1;2;3".
        Handle(WM_MAIN_NOTIFY_LSTINT, 0, new CInterviewListRecord{Source(nKind), 12, 1, CString(u"1;2;3")});
        if (nKind == CSupervisorActionSource::SOURCE_API) {
            EXPECT_EQ(Lines{"api: LSTINT 12 1 1;2;3"}, Sent());
            EXPECT_EQ(0, g_nAsserts.load());
        } else {
            EXPECT_EQ(Lines{}, Sent());
            EXPECT_EQ(AssertsInDebug(1), g_nAsserts.load());
        }
    }
    // A source that logged off meanwhile: nothing, and no assertion.
    CScopedAssertCount asserts;
    Handle(WM_MAIN_NOTIFY_LSTINT, 0, new CInterviewListRecord{99999, 12, 1, CString(u"x")});
    EXPECT_EQ(Lines{}, Sent());
    EXPECT_EQ(0, g_nAsserts.load());
}

// The deferred answers of one form: -1 as survey id when the survey could not be loaded, nothing for a
// connection that closed or is no longer connected.
TEST_F(RequesterAnswers, DeferredAnswersCarryMinusOneForASurveyThatFailedAndNothingForAGoneRequester)
{
    // One message type of the group. post sends a fresh record with a given ready flag and
    // connection; strReady is the answer for flag 1 and strFailed the one for flag 0. The two
    // differ only in the survey id, 30 against -1, so the rest of the record is still delivered
    // after a failed load.
    struct CCase {
        const char* pszName;
        std::function<void(RequesterAnswers&, WPARAM, LONGLONG)> post;
        std::string strReady;
        std::string strFailed;
    };
    const std::vector<CCase> cases = {
        {"SURQES",
         [](RequesterAnswers& t, WPARAM w, LONGLONG c) {
             t.Handle(WM_MAIN_NOTIFY_SURQES, w,
                      new CSurveyQuestionsRecord{c, 4, SURVEY, {CString(u"Q1"), CString(u"Q2")}});
         },
         "api: SURQES 4 30 Q1,Q2", "api: SURQES 4 -1 Q1,Q2"},
        {"BATCOM",
         [](RequesterAnswers& t, WPARAM w, LONGLONG c) {
             t.Handle(WM_MAIN_NOTIFY_BATCOM, w, new CBatchCommandsRecord{c, 5, SURVEY, 2, {CString(u"SET a 1")}});
         },
         "api: BATCOM 5 30 2 SET a 1", "api: BATCOM 5 -1 2 SET a 1"},
        {"LCKSUR",
         [](RequesterAnswers& t, WPARAM w, LONGLONG c) {
             t.Handle(WM_MAIN_NOTIFY_LCKSUR, w, new CLockSurveyRecord{c, 6, SURVEY, CString(u"locked"), 1, 2});
         },
         "api: LCKSUR 6 30 locked 1 2", "api: LCKSUR 6 -1 locked 1 2"},
        {"GTINID",
         [](RequesterAnswers& t, WPARAM w, LONGLONG c) {
             // The answer does not follow the order of the record: 3, 10.0 and 11 are sent as "10
             // 11 3".
             t.Handle(WM_MAIN_NOTIFY_GTINID, w, new CInterviewIdsRecord{c, 7, SURVEY, 3, 10.0, 11});
         },
         "api: GTINID 7 30 10 11 3", "api: GTINID 7 -1 10 11 3"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        c.post(*this, 1, API_CONNECTION);
        EXPECT_EQ(Lines{c.strReady}, Sent());
        c.post(*this, 0, API_CONNECTION);
        EXPECT_EQ(Lines{c.strFailed}, Sent());
        c.post(*this, 1, API_CONNECTION + 1);  // closed: not in the map any more
        EXPECT_EQ(Lines{}, Sent());
        // Unlike the previous step, the lookup still finds this socket, so the handler has to test
        // the connected state as well.
        m_pSocket->m_bConnected = false;  // closing: still in the map
        c.post(*this, 1, API_CONNECTION);
        EXPECT_EQ(Lines{}, Sent());
        // The socket is shared by all cases, so it must be connected again before the next one
        // starts.
        m_pSocket->m_bConnected = true;
    }
}

TEST_F(RequesterAnswers, QuotaCountsOverThreeSurveysAnswerOnceWithTheFailedOne)
{
    auto pRequest = std::make_shared<CQuotaCountRequest>();
    // The records share this request, and its pending set decides when to answer. Each record
    // takes its own pair out: 30 succeeds, 31 fails and is remembered, and 32 empties the set,
    // which triggers the single answer "8 9 failed 31".
    pRequest->setPending = {{30, 9}, {31, 9}, {32, 9}};
    Handle(WM_MAIN_NOTIFY_GTFSUR, 1, new CQuotaCountRecord{API_CONNECTION, 8, {30, 9}, pRequest});
    Handle(WM_MAIN_NOTIFY_GTFSUR, 0, new CQuotaCountRecord{API_CONNECTION, 8, {31, 9}, pRequest});
    EXPECT_EQ(Lines{}, Sent()) << "no answer while a survey is pending";
    Handle(WM_MAIN_NOTIFY_GTFSUR, 1, new CQuotaCountRecord{API_CONNECTION, 8, {32, 9}, pRequest});
    EXPECT_EQ(Lines{"api: GTFSUR 8 9 failed 31"}, Sent());
    // Only the test's own pointer is left, so the three records were freed along with their
    // references.
    EXPECT_EQ(1, pRequest.use_count());

    // The requester closed before the last survey: nothing sent, and the request dies with the last record.
    std::weak_ptr<CQuotaCountRequest> pWeak;
    {
        auto pGone = std::make_shared<CQuotaCountRequest>();
        pGone->setPending = {{30, 9}, {31, 9}};
        pWeak = pGone;
        Handle(WM_MAIN_NOTIFY_GTFSUR, 1, new CQuotaCountRecord{API_CONNECTION + 1, 8, {30, 9}, pGone});
        // The last shared pointer is moved into the record, so from here on the record alone keeps
        // the request alive and the weak pointer expires only if the handler frees the record.
        auto* pLast = new CQuotaCountRecord{API_CONNECTION + 1, 8, {31, 9}, std::move(pGone)};
        Handle(WM_MAIN_NOTIFY_GTFSUR, 1, pLast);
    }
    EXPECT_TRUE(pWeak.expired());
    EXPECT_EQ(Lines{}, Sent());
}

TEST_F(RequesterAnswers, CodingGroupInterviewListIsTheGroupsOrAnEmptyAnswer)
{
    const int nApi = Source(CSupervisorActionSource::SOURCE_API);
    Handle(WM_MAIN_CODING_NOTIFY_LSTINT, 1, new CCodingInterviewListRecord{nApi, 3, CODING_GROUP, 0});
    EXPECT_EQ(Lines{"coding group 50 takes 3"}, Sent()) << "the group answers itself";
    // The group now declines, and the handler has to give the API client an empty list so that the
    // request does not stay unanswered.
    m_surveys.m_bCodingTakes = false;
    Handle(WM_MAIN_CODING_NOTIFY_LSTINT, 1, new CCodingInterviewListRecord{nApi, 3, CODING_GROUP, 0});
    // The API line stands first because Sent() puts that list first; the group was asked before
    // the empty answer was sent.
    EXPECT_EQ((Lines{"api: LSTINT 3 0 ", "coding group 50 takes 3"}), Sent());
    Handle(WM_MAIN_CODING_NOTIFY_LSTINT, 0, new CCodingInterviewListRecord{nApi, 3, CODING_GROUP, 0});
    EXPECT_EQ(Lines{"api: LSTINT 3 0 "}, Sent()) << "not ready: the group id is -1, which no group has";
    m_pSocket->m_bConnected = false;
    Handle(WM_MAIN_CODING_NOTIFY_LSTINT, 1, new CCodingInterviewListRecord{nApi, 3, CODING_GROUP, 0});
    // The fake group writes its line even when it declines, so an empty result shows that the
    // group is not asked at all for a requester that is no longer connected.
    EXPECT_EQ(Lines{}, Sent());
}

// wParam selects the notification and with it the type behind lParam. Question and task changes go
// to all API connections, the quota update is addressed by source id, and the file and object list
// are addressed by connection key.
TEST_F(RequesterAnswers, ApiNotificationsReachTheirConnections)
{
    const int nApi = Source(CSupervisorActionSource::SOURCE_API);
    Handle(WM_MAIN_API_NOTIFICATION, API_NOTIFY_QUESTION_CHANGED,
           new CApiQuestionChangedRecord{SURVEY, 12, CString(u"Age")});
    Handle(WM_MAIN_API_NOTIFICATION, API_NOTIFY_QUOTA_UPDATED, new CApiQuotaUpdatedRecord{nApi, 1, 2, CString(u"ok")});
    auto pFile = std::make_unique<CFile>();
    Handle(WM_MAIN_API_NOTIFICATION, API_NOTIFY_RESULT_FILE,
           new CApiResultFileRecord{API_CONNECTION, 21, std::move(pFile), 5});
    // This notification carries the survey id itself in lParam, not a pointer to a record.
    m_app->ProcessMessage(WM_MAIN_API_NOTIFICATION, API_NOTIFY_TASK_MODIFIED, SURVEY);
    Handle(WM_MAIN_API_NOTIFICATION, API_NOTIFY_OBJECT_LIST, new CApiObjectListRecord{API_CONNECTION, 7, 1, CString(u"a")});
    EXPECT_EQ((Lines{"all api: QESCHN 30 12 Age", "api: UPDQON 1 2 ok", "api: GETRES 21 file 5", "all api: TSKMOD 30",
                     "api: LSTOBJ 7 1 a"}),
              Sent());

    // Gone requesters: the records and the file are freed (the sanitizer's leak check sees the rest).
    Handle(WM_MAIN_API_NOTIFICATION, API_NOTIFY_RESULT_FILE,
           new CApiResultFileRecord{API_CONNECTION + 1, 21, std::make_unique<CFile>(), 5});
    Handle(WM_MAIN_API_NOTIFICATION, API_NOTIFY_OBJECT_LIST,
           new CApiObjectListRecord{API_CONNECTION + 1, 7, 1, CString(u"a")});
    Handle(WM_MAIN_API_NOTIFICATION, API_NOTIFY_QUOTA_UPDATED, new CApiQuotaUpdatedRecord{99999, 1, 2, CString()});
    EXPECT_EQ(Lines{}, Sent());

    CScopedAssertCount asserts;
    // No notification has the number 7. lParam is 0 because the handler cannot know the type of a
    // record here and so could not free one.
    m_app->ProcessMessage(WM_MAIN_API_NOTIFICATION, 7, 0);
    EXPECT_EQ(AssertsInDebug(1), g_nAsserts.load());
}

TEST_F(RequesterAnswers, UpdateSurveyAnswerNeedsAConnectedApiSourceAndIgnoresTheReadyFlag)
{
    const int nApi = Source(CSupervisorActionSource::SOURCE_API);
    // The ready flag is 0, yet the answer keeps survey id 30, where the deferred answers above
    // would send -1.
    Handle(WM_MAIN_NOTIFY_UPDSUR, 0, new CUpdateSurveyRecord{nApi, 2, SURVEY, 1, CString(u"done")});
    EXPECT_EQ(Lines{"api: UPDSUR " + std::to_string(nApi) + " 2 30 1 done"}, Sent());
    m_pSocket->m_bConnected = false;
    Handle(WM_MAIN_NOTIFY_UPDSUR, 1, new CUpdateSurveyRecord{nApi, 2, SURVEY, 1, CString(u"done")});
    EXPECT_EQ(Lines{}, Sent());
}

TEST_F(RequesterAnswers, SurveyModelGoesToEveryConnectionOfTheRequester)
{
    const int nApi = Source(CSupervisorActionSource::SOURCE_API);
    // Logs both agents on as interviewers. Agent 7 is then reachable as supervisor and as
    // interviewer, agent 8 as interviewer only.
    m_agents.m_setCati = {SUPERVISOR, INTERVIEWER};
    Handle(WM_MAIN_SEND_SURVEY_MODEL, 1,
           new CSurveyModelRecord{CSurveyModelRecord::REQUESTER_API, nApi, SURVEY, true});
    EXPECT_EQ(Lines{"api: UPDSMO 30 1"}, Sent());
    Handle(WM_MAIN_SEND_SURVEY_MODEL, 1,
           new CSurveyModelRecord{CSurveyModelRecord::REQUESTER_SUPERVISOR, SUPERVISOR, SURVEY, false});
    EXPECT_EQ((Lines{"supervisor 7: UPDSMO 30", "interviewer 7: UPDSMO 30"}), Sent())
        << "a supervisor also logged on as interviewer gets the model in both";
    Handle(WM_MAIN_SEND_SURVEY_MODEL, 1,
           new CSurveyModelRecord{CSurveyModelRecord::REQUESTER_INTERVIEWER, INTERVIEWER, SURVEY, false});
    EXPECT_EQ(Lines{"interviewer 8: UPDSMO 30"}, Sent());

    // With the set empty interviewer 8 has no connection, and the API socket is disconnected next,
    // so neither of the two requests may produce a line.
    m_agents.m_setCati.clear();
    Handle(WM_MAIN_SEND_SURVEY_MODEL, 1,
           new CSurveyModelRecord{CSurveyModelRecord::REQUESTER_INTERVIEWER, INTERVIEWER, SURVEY, false});
    m_pSocket->m_bConnected = false;
    Handle(WM_MAIN_SEND_SURVEY_MODEL, 1, new CSurveyModelRecord{CSurveyModelRecord::REQUESTER_API, nApi, SURVEY, true});
    EXPECT_EQ(Lines{}, Sent());

    CScopedAssertCount asserts;
    // Two requests that cannot be resolved: a supervisor id no agent has, and a requester kind
    // outside the three known ones. Together they raise two assertions and send nothing.
    Handle(WM_MAIN_SEND_SURVEY_MODEL, 1, new CSurveyModelRecord{CSurveyModelRecord::REQUESTER_SUPERVISOR, 404, SURVEY, false});
    Handle(WM_MAIN_SEND_SURVEY_MODEL, 1, new CSurveyModelRecord{3, SUPERVISOR, SURVEY, false});
    EXPECT_EQ(Lines{}, Sent());
    EXPECT_EQ(AssertsInDebug(2), g_nAsserts.load());
}

// The new semi-open categories an interview write found: the list and its categories go whether the survey
// is there or not (the leak check sees any left).
TEST_F(RequesterAnswers, SemiOpenCategoriesFoundAreFreedWhateverTheSurvey)
{
    for (const LONG nSurvey : {SURVEY, SURVEY + 1}) {
        auto* pList = new CSemiOpenList{new CSemiOpen(7, 90, CString(u"other")), new CSemiOpen(7, 91, CString(u"else"))};
        Handle(WM_MAIN_SEMIOPEN_RESPONSES_FOUND, static_cast<WPARAM>(nSurvey), pList);
    }
    // A null list has to be tolerated as well.
    Handle(WM_MAIN_SEMIOPEN_RESPONSES_FOUND, static_cast<WPARAM>(SURVEY), static_cast<CSemiOpenList*>(nullptr));
    EXPECT_EQ(Lines{}, Sent());
}

// The continuations: the survey's load posts the message with its ready flag, from its own thread.
TEST_F(RequesterAnswers, ContinuationRunsAgainWhenReadyAndDropsTheRequestOtherwise)
{
    const int nSupervisorSource = Source(CSupervisorActionSource::SOURCE_SUPERVISOR);
    // One request type that waits for a survey load. make builds the record for a given survey,
    // and strRun is the line the fake writes when the request is run again. Records are built anew
    // per post because handling a message consumes its record.
    struct CCase {
        const char* pszName;
        UINT nMessage;
        std::function<LPARAM(LONG nSurveyId)> make;
        std::string strRun;
    };
    const std::vector<CCase> cases = {
        {"write", WM_MAIN_WRITE_INTERVIEW,
         [](LONG n) {
             auto* p = new CWriteInterviewRecord;
             p->nSurveyId = n;
             p->arrData = {1, 2, 3};
             return reinterpret_cast<LPARAM>(p);
         },
         "write 30 bytes 3"},
        {"add", WM_MAIN_ADD_INTERVIEW,
         [](LONG n) { return reinterpret_cast<LPARAM>(new CAddInterviewRecord{n, 1, CString(u"<i/>"), 2}); },
         "add 30 <i/>"},
        {"delete", WM_MAIN_DELETE_INTERVIEWS,
         [&](LONG n) {
             return reinterpret_cast<LPARAM>(new CDeleteInterviewsRecord{nSupervisorSource, n, {4, 5}});
         },
         "delete 30 by " + std::to_string(nSupervisorSource) + " count 2"},
        {"to supervisor", WM_MAIN_SEND_INTERVIEW_TO_SUPERVISOR,
         [&](LONG n) {
             return reinterpret_cast<LPARAM>(new CInterviewToSupervisorRecord{nSupervisorSource, n, 44});
         },
         "interview 44 of 30 to " + std::to_string(nSupervisorSource)},
        {"web interview", WM_MAIN_REQUEST_INTERVIEW_FOR_WEB,
         [&](LONG n) { return reinterpret_cast<LPARAM>(new CWebInterviewRequestRecord{1, 2, 3, n, {4, 1}}); },
         "web interview 4,1 of 30 for 1 2 3"},
        {"SURINT", WM_MAIN_NOTIFY_SURINT,
         [&](LONG n) {
             return reinterpret_cast<LPARAM>(new CInterviewDataRecord{nSupervisorSource, 9, static_cast<int>(n), 0, 1, true});
         },
         "SURINT survey 30 source " + std::to_string(nSupervisorSource) + " request 9"},
    };
    // PostToMainThread delivers to the application's thread id, so this must be set before the
    // loader posts.
    m_app->m_nThreadID = GetCurrentThreadId();  // this thread plays the main thread
    MSG msgFirst;
    // The queue exists before the survey's thread posts to it, without what earlier tests left there.
    while (PeekMessage(&msgFirst, 0, 0, PM_REMOVE)) {}
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Ready, failed, and ready for a survey deleted before the message was handled.
        const std::vector<std::pair<WPARAM, LONG>> posts = {{1, SURVEY}, {0, SURVEY}, {1, SURVEY + 1}};
        std::thread loader([&] {
            for (const auto& [wReady, nSurvey] : posts) {
                const LPARAM lRecord = c.make(nSurvey);
                // A fatal assertion would only leave the lambda on the loader thread, so a refused
                // post is recorded as a plain failure and the loop goes on.
                if (!PostToMainThread(c.nMessage, wReady, lRecord)) ADD_FAILURE() << "post refused";
            }
        });
        // Joining first puts all three messages in the queue before the first PeekMessage, which
        // does not wait. They then come out in the order they were posted.
        loader.join();
        for (size_t i = 0; i < posts.size(); ++i) {
            MSG msg;
            // Fatal on purpose: without a message, msg is uninitialised and its lParam would be
            // handled as a record pointer.
            ASSERT_TRUE(PeekMessage(&msg, 0, 0, PM_REMOVE));
            ASSERT_EQ(c.nMessage, msg.message);
            // Goes in through the entry for queued thread messages instead of calling
            // ProcessMessage directly like the other tests, so the route from post to handler is
            // covered too.
            m_app->OnThreadMessage(msg.message, msg.wParam, msg.lParam);
        }
        EXPECT_EQ(Lines{c.strRun}, Sent()) << "run once: only the ready post of an existing survey";
    }
    m_app->m_nThreadID = 0;
}

TEST_F(RequesterAnswers, TimeChangeReachesEveryClientUnlessTheTelephonyServerIsAskedFirst)
{
    // Settings are global and not reset by the fixture, so the old value is kept and put back at
    // the end.
    const bool bVocatra = CSettings::IsVocatraUsed();
    CSettings::SetBool(GS_VOCATRA_CONNECT_TO_VOCATRA, false);
    m_app->ProcessMessage(WM_MAIN_SYSTEM_TIME_CHANGED, 0, 0);
    EXPECT_EQ((Lines{"all api: TTSYNC", "agent 7: TTSYNC", "agent 8: TTSYNC"}), Sent());
    EXPECT_EQ(std::vector<UINT>{1071}, m_app->m_vecStatPosts);
    // With a telephony server its answer brings the new data and the message that tells everybody.
    CSettings::SetBool(GS_VOCATRA_CONNECT_TO_VOCATRA, true);
    m_app->ProcessMessage(WM_MAIN_SYSTEM_TIME_CHANGED, 0, 0);
    // Nothing may go out yet. Clients are told only when the second message arrives, and then the
    // same three lines as in the direct case are expected.
    EXPECT_TRUE(Sent().empty());
    m_app->ProcessMessage(WM_MAIN_TIME_SYNC_CHANGED, 0, 0);
    EXPECT_EQ(3u, Sent().size());
    // The list accumulates: one entry from the direct case and one from the sync message. The time
    // change itself added none while the telephony server was in use.
    EXPECT_EQ((std::vector<UINT>{1071, 1071}), m_app->m_vecStatPosts);
    CSettings::SetBool(GS_VOCATRA_CONNECT_TO_VOCATRA, bVocatra);
}

TEST_F(RequesterAnswers, CompletionCheckSetsAndClearsTheSurveysCompletedMark)
{
    const auto pSurvey = CSurveyTask::GetObject(SURVEY);
    // m_arrCompleted holds the fake's answers to successive looks. One true settles it; {false,
    // true} needs the second look; only {false, false} clears the mark.
    m_surveys.m_arrCompleted = {true};
    m_app->ProcessMessage(WM_MAIN_SURVEY_CHECK_COMPLETED, SURVEY, 0);
    EXPECT_TRUE(pSurvey->IsCompleted());
    m_surveys.m_arrCompleted = {false, true};
    m_app->ProcessMessage(WM_MAIN_SURVEY_CHECK_COMPLETED, SURVEY, 0);
    EXPECT_TRUE(pSurvey->IsCompleted()) << "reached on the second look: stays completed";
    m_surveys.m_arrCompleted = {false, false};
    m_app->ProcessMessage(WM_MAIN_SURVEY_CHECK_COMPLETED, SURVEY, 0);
    EXPECT_FALSE(pSurvey->IsCompleted());
    // Drops the lines recorded so far, so that the next check covers only the missing survey.
    Sent();
    m_app->ProcessMessage(WM_MAIN_SURVEY_CHECK_COMPLETED, SURVEY + 1, 0);
    EXPECT_EQ(Lines{}, Sent()) << "a survey that is gone";
}

TEST_F(RequesterAnswers, FailedReloadReleasesTheLockAndStopsTheSurveyAndItsLists)
{
    auto pList = std::make_shared<CContactList>(40);
    ASSERT_TRUE(CContactList::Add(pList, true));
    // The reload names its requester by the local session's source id, while the lock below is
    // held under owner -3.
    const int nWindow = m_app->GetLocalSupervisorSessionId();
    int nResult = 0;
    CString strText;
    ASSERT_TRUE(m_app->LockObject(-3, static_cast<SHORT>(EObjectType::Task), SURVEY, nResult, strText, 2));
    ASSERT_EQ(-3, CSurveyTask::GetObject(SURVEY)->GetLockOwner());

    // A successful reload is passed on with both list ids, although only list 40 exists, and the
    // lock stays for the code that continues the reload.
    Handle(WM_MAIN_SURVEY_RELOAD_DONE, 1, new CSurveyReloadRecord{nWindow, SURVEY, {40, 41}, 112});
    EXPECT_EQ(Lines{"reload done 30 by " + std::to_string(nWindow) + " lists 2 options 112"}, Sent());
    EXPECT_EQ(-3, CSurveyTask::GetObject(SURVEY)->GetLockOwner());

    CScopedAssertCount asserts;
    // On failure there is nothing to continue, so the handler itself stops the survey and its
    // lists and gives up the lock.
    Handle(WM_MAIN_SURVEY_RELOAD_DONE, 0, new CSurveyReloadRecord{nWindow, SURVEY, {40, 41}, 112});
    EXPECT_EQ((Lines{"stop survey 30 01", "stop list 40"}), Sent()) << "list 41 does not exist";
    EXPECT_NE(-3, CSurveyTask::GetObject(SURVEY)->GetLockOwner()) << "the requester's lock is released";
    // The ready flag is set but the source id is unknown, so the reload must not continue for a
    // requester that is gone.
    Handle(WM_MAIN_SURVEY_RELOAD_DONE, 1, new CSurveyReloadRecord{99999, SURVEY, {40}, 0});
    EXPECT_EQ(Lines{}, Sent());
    EXPECT_EQ(AssertsInDebug(2), g_nAsserts.load());
    // The base fixture does not clear contact lists, so list 40 would remain for later tests.
    CContactList::EraseAll();
}

TEST_F(RequesterAnswers, ReceivedFileGoesToItsTaskOrIsRejectedWhenTheTaskIsNotReady)
{
    // A plain task with id 32, found in the general task registry and not a survey. It proves that
    // such a file takes the task route, whose line carries no file name.
    auto pScript = std::make_shared<CTask>();
    pScript->SetId(SURVEY + 2);
    ASSERT_TRUE(CTasks::Add(pScript, true));
    const int nSupervisor = Source(CSupervisorActionSource::SOURCE_SUPERVISOR);
    // Sends the same three-byte file each time, so only the ready flag and the task id decide
    // where it ends up.
    const auto Post = [&](WPARAM wReady, LONG nTask) {
        Handle(WM_MAIN_RECEIVE_SURVEY_FILE, wReady,
               new CSurveyFileRecord{nTask, {1, 2, 3}, 0, nSupervisor, true, CString(u"s.qes"), 9});
    };
    const std::string strFrom = " from " + std::to_string(nSupervisor);
    Post(1, SURVEY);
    Post(1, SURVEY + 2);
    Post(0, SURVEY);
    EXPECT_EQ((Lines{"survey file 30" + strFrom + " s.qes 3 bytes 9", "task file 32" + strFrom + " 3 bytes 9",
                     "reject file 30" + strFrom + " 9"}),
              Sent());
    CScopedAssertCount asserts;
    Post(1, 404);
    EXPECT_EQ(Lines{}, Sent());
    EXPECT_EQ(AssertsInDebug(1), g_nAsserts.load());
}

TEST_F(RequesterAnswers, EncryptionUpdateOfASurveyThatFailedToLoadIsLogged)
{
    // wParam is the ready flag and lParam the survey id itself, so there is no record to free.
    m_app->ProcessMessage(WM_MAIN_UPDATE_SURVEY_ENCRYPTION, 1, SURVEY);
    EXPECT_EQ(Lines{"encryption 30"}, Sent());
    m_app->ProcessMessage(WM_MAIN_UPDATE_SURVEY_ENCRYPTION, 0, SURVEY);
    EXPECT_EQ(Lines{}, Sent());
    ASSERT_FALSE(m_app->m_lines.empty());
    // The name comes from the survey object that SetUp registered, which is still there although
    // its data failed to load.
    EXPECT_EQ("Update encryption data for survey Panel (ID 30) FAILED because loading survey failed.",
              m_app->m_lines.back());
}

}  // namespace

namespace {

constexpr LONG BLIND_SUPERVISOR = 9;
constexpr LONG ABSENT_SUPERVISOR = 10;
constexpr LONG ALLOWED_GROUP = 21;
constexpr LONG SLA = 26;

// Supervisors 7 (sees outbound group 21 and every SLA, logged on), 9 (sees nothing, logged on) and 10
// (like 7, not connected).
class SupervisorFeeds : public RequesterAnswers {
protected:
    void SetUp() override
    {
        RequesterAnswers::SetUp();
        // The base fixture added agents 7 and 8 without profiles. They are removed so that
        // supervisor 7 can be added again with one.
        CAgent::EraseAll();
        AddProfile(1, [](CRestrictionManagement& rights) {
            CList<LONG, LONG> listGroup;
            listGroup.AddTail(ALLOWED_GROUP);
            // With both flags false the right covers only the listed ids, here group 21. The SLA
            // call below passes true for both with an empty list, which covers every SLA.
            rights.SetOptionSettings(CRestrictionManagement::OPTION_VIEW, updatetest::Code(EObjectType::OutboundGroup), false, false,
                                     listGroup);
            rights.SetOptionSettings(CRestrictionManagement::OPTION_VIEW, updatetest::Code(EObjectType::SLA), true, true,
                                     CList<LONG, LONG>());
        });
        // An empty profile: supervisor 9 is logged on but may view nothing, which separates a
        // missing right from a missing connection.
        AddProfile(2, [](CRestrictionManagement&) {});
        AddSupervisor(SUPERVISOR, 1);
        AddSupervisor(BLIND_SUPERVISOR, 2);
        AddSupervisor(ABSENT_SUPERVISOR, 1);
        m_sessions.Connect({SUPERVISOR, BLIND_SUPERVISOR});
        m_app->SetSupervisorSessions(&m_sessions);
    }
    void TearDown() override
    {
        // Takes the pointer to m_sessions back before the base TearDown destroys the application.
        // Restrictions and alarms are erased here because the base class leaves them alone.
        m_app->SetSupervisorSessions(nullptr);
        CRestriction::EraseAll();
        CAlarm::EraseAll();
        RequesterAnswers::TearDown();
    }
    static void AddProfile(LONG nId, const std::function<void(CRestrictionManagement&)>& fill)
    {
        auto pProfile = std::make_shared<CRestriction>();
        pProfile->SetId(nId);
        pProfile->SetName(CString::FromUtf8("profile" + std::to_string(nId)));
        fill(pProfile->GetManagement());
        ASSERT_TRUE(CRestriction::Add(pProfile, true));
    }
    static void AddSupervisor(LONG nId, LONG nProfileId)
    {
        auto pAgent = std::make_shared<CAgent>();
        pAgent->SetId(nId);
        pAgent->SetUserName(CString::FromUtf8("sup" + std::to_string(nId)));
        pAgent->SetRestrictionId(nProfileId);
        ASSERT_TRUE(CAgent::Add(pAgent, true));
        ASSERT_TRUE(CSupervisors::AddFilter(nId));
    }
    // Returns the alarm so that a test can build the expected text from the same object. The check
    // is non-fatal because fatal assertions cannot be used in a function that returns a value.
    static std::shared_ptr<const CAlarm> AddAlarm(LONG nId, LONG nCode, LONG nObjectId)
    {
        auto pAlarm = std::make_shared<CAlarm>();
        pAlarm->SetId(nId);
        pAlarm->SetCode(nCode);
        pAlarm->SetObjectId(nObjectId);
        EXPECT_TRUE(CAlarm::Add(pAlarm, true));
        return pAlarm;
    }

    updatetest::CTestSessions m_sessions;
};

TEST_F(SupervisorFeeds, ResultsGoToTheWindowOrTheRequestingSupervisorAndNowhereWhenTheyAreGone)
{
    // One result type with the lines expected for the window and for supervisor 7. post hides
    // where the requester id travels: alarms and recordings carry it in lParam, the three message
    // results inside the record.
    struct CCase {
        const char* pszName;
        std::function<void(RequesterAnswers&, LONG nRequester)> post;
        std::string strWindow;
        std::string strSupervisor;
    };
    const std::vector<CCase> cases = {
        {"alarms",
         [](RequesterAnswers& t, LONG n) {
             t.HandleW(WM_MAIN_ALARM_LIST_RESULT, new CAlarmList{std::make_shared<CAlarm>()}, n);
         },
         "window: alarm view 1", "supervisor 7: ALALST 1"},
        {"recordings",
         [](RequesterAnswers& t, LONG n) {
             t.HandleW(WM_MAIN_RECORDING_LIST_RESULT, new CRecordingList{nullptr, nullptr}, n);
         },
         "window: recording view 2", "supervisor 7: RECLST 2"},
        {"messages",
         [](RequesterAnswers& t, LONG n) {
             t.HandleW(WM_MAIN_MESSAGE_LIST_RESULT,
                       new CMessageListRecord{n, 4, std::make_unique<CMessageList>(CMessageList{nullptr})}, 0);
         },
         "window: message list 4 1", "supervisor 7: MSGLST 4 1"},
        {"message",
         [](RequesterAnswers& t, LONG n) {
             t.HandleW(WM_MAIN_MESSAGE_RESULT,
                       new CMessageResultRecord{n, nullptr, 5, std::make_unique<std::vector<LONG>>(2, 3)}, 0);
         },
         "window: message 5", "supervisor 7: MSGSND 5 to 2"},
        {"message state",
         [](RequesterAnswers& t, LONG n) { t.HandleW(WM_MAIN_MESSAGE_STATE_RESULT, new CMessageStateRecord{n, 61, true}, 0); },
         "window: message state 61 1", "supervisor 7: STAMSG 61 1"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        // -3 stands for the administration window, 7 for a connected supervisor and 404 for an id
        // nobody has.
        c.post(*this, -3);
        EXPECT_EQ(Lines{c.strWindow}, Sent());
        c.post(*this, SUPERVISOR);
        EXPECT_EQ(Lines{c.strSupervisor}, Sent());
        c.post(*this, 404);
        EXPECT_EQ(Lines{}, Sent()) << "a requester that has gone";
    }
    // Without a window (the service and debug modes) the administration window's results are only freed.
    m_app->SetRequesterLinks({&m_api, &m_surveys, &m_surveys, &m_surveys, nullptr});
    for (const CCase& c : cases) c.post(*this, -3);
    EXPECT_EQ(Lines{}, Sent());
}

TEST_F(SupervisorFeeds, AlarmUpdateReachesTheLoggedOnSupervisorsThatMaySeeItsObject)
{
    const auto pGeneral = AddAlarm(1, 90, 0);
    // Code 311 belongs to an outbound group, so the object id is checked against the view right:
    // 21 is visible to supervisor 7, while 22 in the next alarm is visible to nobody.
    const auto pAllowed = AddAlarm(2, 311, ALLOWED_GROUP);
    AddAlarm(3, 311, ALLOWED_GROUP + 1);
    // Builds the expected line through the alarm's own property list and encoding, so the test
    // checks who receives the update, not how an alarm is formatted.
    const auto Line = [](LONG nAgent, const CAlarm& alarm) {
        return "supervisor " + std::to_string(nAgent) + ": UPDALA -3 " +
               U8(CAsyncSocketEx::EncodeParameter(alarm.ToPropertyList())) + "\r";
    };
    m_app->ProcessMessage(WM_MAIN_ALARM_UPDATE, 1, 0);
    EXPECT_EQ((Lines{Line(SUPERVISOR, *pGeneral), Line(BLIND_SUPERVISOR, *pGeneral)}), Sent())
        << "type 90 needs no right; the supervisor without a connection gets nothing";
    m_app->ProcessMessage(WM_MAIN_ALARM_UPDATE, 2, 0);
    EXPECT_EQ(Lines{Line(SUPERVISOR, *pAllowed)}, Sent());
    m_app->ProcessMessage(WM_MAIN_ALARM_UPDATE, 3, 0);
    EXPECT_EQ(Lines{}, Sent()) << "nobody sees that outbound group";
    m_app->ProcessMessage(WM_MAIN_ALARM_UPDATE, 77, 0);
    EXPECT_EQ(Lines{}, Sent()) << "an alarm that no longer exists";

    CScopedAssertCount asserts;
    // Code 999 has no object type, so the right cannot be decided and the alarm is withheld. The
    // check runs for supervisors 7 and 9 but not for 10, which is not connected, hence two
    // assertions.
    AddAlarm(4, 999, 0);
    m_app->ProcessMessage(WM_MAIN_ALARM_UPDATE, 4, 0);
    EXPECT_EQ(Lines{}, Sent());
    EXPECT_EQ(AssertsInDebug(2), g_nAsserts.load()) << "one per logged-on supervisor";
}

TEST_F(SupervisorFeeds, AlarmObjectTypesFollowTheTypeCodes)
{
    // Pairs of alarm code and expected object type. -1 is a valid result and means the alarm has
    // no object whose right must be checked; an unknown code is reported by the return value
    // instead.
    const std::vector<std::pair<LONG, SHORT>> cases = {
        {1, 2},    {4, 2},    {6, 2},    {14, 2},   {101, 2},  {109, 2},  {801, 2},  {807, 2},  {8, 1},   {12, 1},
        {208, 1},  {212, 1},  {311, 0},  {312, 0},  {401, 14}, {404, 14}, {410, 14}, {413, 14}, {501, 8}, {503, 8},
        {50, -1},  {59, -1},  {80, -1},  {84, -1},  {90, -1},  {91, -1},  {93, -1},  {95, -1},  {601, -1},
        {701, -1}, {750, -1},
    };
    for (const auto& [nCode, nType] : cases) {
        // Starts at -2, which no case expects, so a function that returns true without setting the
        // type is noticed even where -1 is expected.
        SHORT nFound = -2;
        EXPECT_TRUE(GetAlarmObjectType(nCode, nFound)) << nCode;
        EXPECT_EQ(nType, nFound) << nCode;
    }
    // Codes just outside or between the accepted ones: 7 lies below 8, 313 above 312, and 411 and
    // 412 fall between the accepted 410 and 413. A range widened by one would fail here.
    for (LONG nCode : {0L, 5L, 7L, 13L, 15L, 60L, 92L, 110L, 800L, 808L, 313L, 405L, 411L, 412L, 504L}) {
        SHORT nFound = -2;
        EXPECT_FALSE(GetAlarmObjectType(nCode, nFound)) << nCode;
    }
}

TEST_F(SupervisorFeeds, SlaValuesGoToLoggedOnSupervisorsWithTheRight)
{
    // The text travels as a heap CString that the handler takes over. Supervisor 9 is left out for
    // lack of the right and 10 for lack of a connection.
    m_app->ProcessMessage(WM_MAIN_SLA_RESULT, SLA, reinterpret_cast<LPARAM>(new CString(u"80;20")));
    EXPECT_EQ(Lines{"supervisor 7: SLAVAL 26 80;20"}, Sent());
    CScopedAssertCount asserts;
    // A null text is a caller error: it raises one assertion and must not be dereferenced.
    m_app->ProcessMessage(WM_MAIN_SLA_RESULT, SLA, 0);
    EXPECT_EQ(AssertsInDebug(1), g_nAsserts.load());
}

TEST_F(SupervisorFeeds, ListExportEndIsReportedByTheRequestersKind)
{
    for (int nKind : s_kinds) {
        SCOPED_TRACE(nKind);
        for (bool bSuccess : {true, false}) {
            HandleW(WM_MAIN_LIST_EXPORT_DONE,
                    new CListExportRecord{40, bSuccess, Source(nKind), CString(u"err"), CString(u"/x/l.csv"), false}, 0);
            // Stays empty for all kinds other than the local user and the supervisor, so those
            // must get no report, whether the export worked or not.
            Lines expected;
            if (nKind == CSupervisorActionSource::SOURCE_LOCAL_USER)
                expected = {bSuccess ? "window: box 62736 information" : "window: box 62737 error"};
            else if (nKind == CSupervisorActionSource::SOURCE_SUPERVISOR)
                expected = {std::string("supervisor 7: LSTEXP 40 ") + (bSuccess ? "0" : "1") + " err /x/l.csv"};
            EXPECT_EQ(expected, Sent());
        }
    }
}

TEST_F(SupervisorFeeds, SurveyDataGoesToTheSupervisorOnlyOnceTheSurveyIsReady)
{
    Handle(WM_MAIN_SEND_SURVEY_DATA, 1, new CSurveyDataRecord{SUPERVISOR, 1, 2, 3, {4, 5}});
    EXPECT_EQ(Lines{"supervisor 7: SURDAT 1 2 3 ids 2"}, Sent());
    // One post with the survey not ready and one to a supervisor who does not exist. Neither may
    // send anything, and the single check below covers both.
    Handle(WM_MAIN_SEND_SURVEY_DATA, 0, new CSurveyDataRecord{SUPERVISOR, 1, 2, 3, {4, 5}});
    Handle(WM_MAIN_SEND_SURVEY_DATA, 1, new CSurveyDataRecord{404, 1, 2, 3, {4, 5}});
    EXPECT_EQ(Lines{}, Sent());
}

}  // namespace

namespace {

bool FileExists(const CString& strPath)
{
    // The leading :: is needed. Unqualified lookup would stop at this function and never reach the
    // global one that takes a UTF-8 path.
    return ::FileExists(strPath.ToUtf8());
}

class ReportRuns : public RequesterAnswers {
protected:
    // A temporary result file of the application, as the reporting service's answer names it.
    CString ResultFile(const char* pszContent = "result")
    {
        // The name must come from the application itself, because it deletes only result files
        // that it made; a path chosen by the test would be left on disk.
        const CString strPath = m_app->GetTempFileName(CString(u"rep"));
        WriteBytes(strPath.ToUtf8(), pszContent);
        return strPath;
    }
    // Delivers the end of a report run. The fixed 5 is the request number, which returns in the
    // answers and in the monitor line "end requester/identity/5". Without strTarget the result is
    // meant to be shown or fetched, not saved.
    void Done(LONG nRequester, LONGLONG nIdentity, LONG nError, const char16_t* pszError, const CString& strFile,
              const CString& strTarget = CString())
    {
        HandleW(WM_MAIN_RUN_REPORT,
                new CReportRunResult{nRequester, nIdentity, 5, nError, CString(pszError), strFile, strTarget}, 0);
    }

    CTempDir m_dir;
    // Built from the path of m_dir, so it must be declared after it. It is therefore also undone
    // before the directory object goes.
    CScopedTmpDir m_env{m_dir.Dir()};
};

TEST_F(ReportRuns, ResultReachesItsRequesterAndEveryRequestLeavesTheMonitor)
{
    // An API run is identified by requester -1 plus its connection key. Supervisors and the window
    // use their own id and identity -1.
    const std::string strApi = "-1/" + std::to_string(API_CONNECTION) + "/5";
    CString strFile = ResultFile();
    Done(-1, API_CONNECTION, 0, u"", strFile);
    EXPECT_EQ((Lines{"api: REPRUN 5 0 " + U8(strFile), "end " + strApi}), Sent());
    EXPECT_TRUE(FileExists(strFile)) << "the API client fetches it";

    strFile = ResultFile();
    Done(-1, API_CONNECTION, 17, u"no data", strFile);
    EXPECT_EQ((Lines{"api: REPRUN 5 17 no data", "end " + strApi}), Sent());
    EXPECT_FALSE(FileExists(strFile)) << "a failed run's file is deleted";

    strFile = ResultFile();
    Done(-1, API_CONNECTION + 1, 0, u"", strFile);
    // The run leaves the monitor even though no answer could be sent; otherwise it would stay
    // listed as running.
    EXPECT_EQ((Lines{"end -1/" + std::to_string(API_CONNECTION + 1) + "/5"}), Sent());
    EXPECT_FALSE(FileExists(strFile)) << "nobody will fetch the result of a closed connection";

    strFile = ResultFile();
    Done(SUPERVISOR, -1, 0, u"", strFile, CString(u"out.pdf"));
    EXPECT_EQ((Lines{"supervisor 7: REPRUN 5 0 " + U8(strFile) + " out.pdf", "end 7/-1/5"}), Sent());
    Done(SUPERVISOR, -1, 116, u"closed", ResultFile());
    EXPECT_EQ((Lines{"supervisor 7: REPRUN 5 116 closed", "end 7/-1/5"}), Sent());
    Done(404, -1, 0, u"", ResultFile());
    EXPECT_EQ((Lines{"end 404/-1/5"}), Sent()) << "a supervisor who logged off gets nothing";

    // A result file the service names that the application did not make is never deleted.
    const CString strForeign = CString::FromUtf8(m_dir.Utf8("foreign.txt"));
    WriteBytes(strForeign.ToUtf8(), "keep");
    // Both reasons for deleting a result apply here, a failed run and a closed connection, so only
    // the origin of the file can save it.
    Done(-1, API_CONNECTION + 1, 3, u"x", strForeign);
    EXPECT_TRUE(FileExists(strForeign));
    Sent();
}

TEST_F(ReportRuns, AdministrationWindowShowsSavesOrReportsTheFailure)
{
    // The error number is 116 in both calls, so it is the text that decides: "-3", the window's
    // own requester id, marks its own cancellation, while any other text such as "lost" opens an
    // error box.
    Done(-3, -1, 116, u"-3", ResultFile());
    EXPECT_EQ((Lines{"failed 5", "end -3/-1/5"}), Sent()) << "its own cancellation shows no box";
    Done(-3, -1, 116, u"lost", ResultFile());
    EXPECT_EQ((Lines{"window: box error 116: lost error", "failed 5", "end -3/-1/5"}), Sent());

    CString strFile = ResultFile();
    Done(-3, -1, 0, u"", strFile);
    EXPECT_EQ((Lines{"show 5 " + U8(strFile), "end -3/-1/5"}), Sent());

    const CString strTarget = CString::FromUtf8(m_dir.Utf8("saved.pdf"));
    // The old content is longer than the new one, so a copy that overwrote the start without
    // truncating the file would leave a tail and fail the comparison below.
    WriteBytes(strTarget.ToUtf8(), "an older and longer report");
    strFile = ResultFile("new");
    Done(-3, -1, 0, u"", strFile, strTarget);
    EXPECT_EQ((Lines{"saved 5 " + U8(strTarget), "end -3/-1/5"}), Sent());
    EXPECT_EQ("new", ReadBytes(strTarget.ToUtf8())) << "an existing target is overwritten";
}

TEST_F(ReportRuns, ContinuedRunGoesToTheServiceOnlyWithTheRunFlag)
{
    // A continuation carries either a definition file with object id 0 or no file and the id of a
    // stored report, here 12. That choice decides between "run definition" and "run stored". The
    // third record below has flag 0 and must be dropped without reaching the service.
    auto* pWithDefinition = new CReportRunContinuation{-3, -1, 5, 0, std::make_unique<CFile>(), CString(u"P=1")};
    Handle(WM_MAIN_REPORT_CONTINUE_RUN, 1, pWithDefinition);
    Handle(WM_MAIN_REPORT_CONTINUE_RUN, 1, new CReportRunContinuation{SUPERVISOR, -1, 5, 12, nullptr, CString(u"P=2")});
    Handle(WM_MAIN_REPORT_CONTINUE_RUN, 0, new CReportRunContinuation{SUPERVISOR, -1, 5, 12, nullptr, CString(u"P=3")});
    EXPECT_EQ((Lines{"run definition -3/-1/5 object 0 P=1", "run stored 7/-1/5 object 12 P=2"}), Sent());
}

}  // namespace

}  // namespace requesteranswerstest
