// A coding client's interview request from preparation to reply: the source and target questions found
// in the request's questionnaire, the refusals that the caller answers itself, the "LSTINT" reply posted
// by the worker with its flat text, the preparation pass that fills the pool for the next coder, and the
// next request served from that pool without reading the survey data.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "model/core/mainthreadmessages.h"
#include "model/groups/codinggroup.h"
#include "model/groups/codinggroupstate.h"
#include "model/tasks/surveytask.h"
#include "model/agents/agent.h"
#include "server/base/mainthreadfeeds.h"
#include "server/app/qelapp.h"
#include "server/groups/codingrequests.h"
#include "server/supervisor/supervisoractionsource.h"
#include "server/tests/requesterpeers.h"
#include "tevcmn/questionnaire.h"

// The file's own namespace keeps its names from the files compiled with it.
namespace codingrequeststest {

namespace {

// The survey id SURVEY + 1 is registered by no test, and the refusal cases rely on that to make a
// group whose survey is missing.
constexpr LONG GROUP = 8;
constexpr LONG SURVEY = 3;
constexpr int CODER_SOURCE = 40;
constexpr LONG CODER_SESSION = 77;
constexpr int LOCAL_SOURCE = 1;
constexpr LONG SOURCE_QUESTION = 101;
constexpr LONG TARGET_QUESTION = 102;

// A questionnaire reduced to its question codes: the position of a code in the vector is the
// question's index, so the order given to the constructor decides what the lookups return.
class FakeQuestionnaire : public CQuestionnaire {
public:
    explicit FakeQuestionnaire(std::vector<LONG> vecCodes) : m_vecCodes(std::move(vecCodes)) {}
    int GetNbreQuestion() const override { return static_cast<int>(m_vecCodes.size()); }
    // Finds no question object, whatever the code; lookups have to go through the overload below,
    // which yields an index.
    bool FindQuestionById(LONG, const CQuestion*& pQuestion) const override
    {
        pQuestion = nullptr;
        return false;
    }
    bool FindQuestionById(LONG lCode, int& nIndex) const override
    {
        for (size_t i = 0; i < m_vecCodes.size(); ++i)
            if (m_vecCodes[i] == lCode) {
                nIndex = static_cast<int>(i);
                return true;
            }
        // A miss gives -1, which differs from the -2 that FindSourceAndTarget leaves when no entry
        // names a source or target.
        nIndex = -1;
        return false;
    }

private:
    std::vector<LONG> m_vecCodes;
};

// The survey data: interviews in setNeedsCoding need coding; the narrowing sets are not offered.
struct SurveyData {
    std::set<LONG> setNeedsCoding;
    int nSourcesMade = 0;
    // Counts the passes over the survey data: a search and a preparation pass each open a source
    // of their own, so one request can add 2.
    int nOpened = 0;
    int nReleased = 0;
    std::vector<LONG> vecExamined;
    // Set once the worker has let go of the survey data.
    std::promise<void>* pReleased = nullptr;
};

// Holds the survey data by reference, so the counts outlive the source, which is made anew for
// each pass.
class FakeSource : public ICodingInterviewSource {
public:
    explicit FakeSource(SurveyData& data) : m_data(data) {}
    bool Open() override
    {
        ++m_data.nOpened;
        return true;
    }
    bool GetInterviewsWithAnswer(int, std::set<LONG>&) override { return false; }
    bool ExamineInterview(LONG nInterviewId, bool& bNeedsCoding, CString& strXml) override
    {
        m_data.vecExamined.push_back(nInterviewId);
        // The need for coding goes out through the parameter; the return value stays true, since
        // an interview that needs no coding has still been read.
        bNeedsCoding = m_data.setNeedsCoding.count(nInterviewId) != 0;
        // The line break matters: the flat reply shows it as two spaces, so "<I2/>\r\n" arrives as
        // "<I2/>" followed by two blanks.
        strXml.Format(u"<I%ld/>\r\n", nInterviewId);
        return true;
    }
    void Close() override {}

private:
    SurveyData& m_data;
};

// Owns its questionnaire but only refers to the survey data, so the FakeSurveys that made it must
// live until the worker holding it has finished.
class FakeRequestData : public ICodingRequestData {
public:
    FakeRequestData(SurveyData& data, std::vector<LONG> vecCodes) : m_data(data), m_questionnaire(std::move(vecCodes)) {}
    const CQuestionnaire& GetQuestionnaire() const override { return m_questionnaire; }
    std::unique_ptr<ICodingInterviewSource> CreateSource() override
    {
        ++m_data.nSourcesMade;
        return std::make_unique<FakeSource>(m_data);
    }
    void ReleaseThreadDataStores() override
    {
        ++m_data.nReleased;
        // A promise can be set once, and a second set_value would throw. A test that sets
        // pReleased can therefore let only one release happen.
        if (m_data.pReleased) m_data.pReleased->set_value();
    }

private:
    SurveyData& m_data;
    FakeQuestionnaire m_questionnaire;
};

// The survey side with one switch per refusal: bReady, bQuestionnaire and nInterviews each break a
// single step, and the other fields record what the request passed in.
class FakeSurveys : public ICodingSurveys {
public:
    bool MakeReady(LONG) override { return bReady; }
    std::shared_ptr<ICodingRequestData> PrepareRequest(LONG nSurveyId, const CString& strScript,
                                                       const std::vector<LONG>& vecIds,
                                                       const std::vector<CString>&) override
    {
        EXPECT_EQ(SURVEY, nSurveyId);
        strPreparedScript = strScript;
        vecPreparedIds = vecIds;
        if (!bQuestionnaire) return nullptr;
        // The questionnaire puts the target before the source, and a question the script reads last.
        return std::make_shared<FakeRequestData>(data, std::vector<LONG>{TARGET_QUESTION, SOURCE_QUESTION, 500});
    }
    // Offers the ids 1 to nInterviews in ascending order; with nInterviews at 0 the list stays
    // empty, which makes the request a refused one.
    void ListInterviews(LONG, int nRequesterId, std::vector<CCodingCandidate>& vec) override
    {
        nListedFor = nRequesterId;
        for (LONG n = 1; n <= nInterviews; ++n) vec.push_back({n, true});
    }

    bool bReady = true;
    bool bQuestionnaire = true;
    LONG nInterviews = 20;
    int nListedFor = 0;
    CString strPreparedScript;
    std::vector<LONG> vecPreparedIds;
    SurveyData data;
};

// Keeps workers in a list instead of starting threads. The test runs them on its own thread with
// RunWorkers, so it can look at the state between acceptance and reply, or change it there.
class FakeHost : public ICodingRequestHost {
public:
    // An unknown source returns false and leaves nCoderSessionId as it was.
    bool FindRequester(int nSourceId, LONG& nCoderSessionId) override
    {
        const auto it = mapSources.find(nSourceId);
        if (it == mapSources.end()) return false;
        nCoderSessionId = it->second;
        return true;
    }
    int GetLocalSourceId() override { return LOCAL_SOURCE; }
    bool PostToMainThread(UINT nMessage, WPARAM, LPARAM lParam) override
    {
        EXPECT_EQ(WM_MAIN_NOTIFY_LSTINT, nMessage);
        vecReplies.push_back(*TakeRecord<CInterviewListRecord>(lParam));
        return true;
    }
    bool StartWorker(std::function<void()> fnWorker) override
    {
        vecWorkers.push_back(std::move(fnWorker));
        return true;
    }
    // Draws 0 each time: the search order is the candidates' own.
    std::function<int()> NewRandom15() override
    {
        return [] { return 0; };
    }
    void RunWorkers()
    {
        // The list is moved out before the loop, so a worker started by a running one lands in the
        // emptied list, waits for the next call and cannot invalidate the iteration.
        auto vec = std::move(vecWorkers);
        vecWorkers.clear();
        for (auto& fn : vec) fn();
    }

    // The coder's source carries a session, while the local source has session 0, the value for a
    // requester that prepares interviews rather than codes them.
    std::map<int, LONG> mapSources{{CODER_SOURCE, CODER_SESSION}, {LOCAL_SOURCE, 0}};
    std::vector<std::function<void()>> vecWorkers;
    std::vector<CInterviewListRecord> vecReplies;
};

class CodingRequestsTest : public testing::Test {
protected:
    void SetUp() override
    {
        auto pSurvey = std::make_shared<CSurveyTask>();
        pSurvey->SetId(SURVEY);
        pSurvey->SetName(u"Survey");
        ASSERT_TRUE(CSurveyTask::Add(pSurvey, true));
        AddGroup(GROUP, SURVEY);
    }
    // The registries are shared by the whole process, so whatever stays in them would be seen by
    // the next test. The refusal test also calls this by hand between its cases.
    void TearDown() override
    {
        CCodingGroup::EraseAll();
        CSurveyTask::EraseAll(false);
        CTasks::EraseAll();
    }
    // Static, so that the lambdas of the refusal cases, which capture nothing, can call it.
    static void AddGroup(LONG nId, LONG nSurveyId)
    {
        auto pGroup = std::make_shared<CCodingGroup>();
        pGroup->SetId(nId);
        pGroup->SetSurveyId(nSurveyId);
        pGroup->SetIncludedInterviews(CCodingGroup::ALL_INTERVIEWS);
        pGroup->SetInterviewScript(u"Q500 > 0");
        CArray<LONG, LONG> arrIds, arrRoles;
        CStringArray arrShortcuts;
        // Pairs of question and role: role 0 is the source, 1 the target, and 2 is neither, so
        // question 300 is passed to the preparation but sets no position.
        for (auto [nQuestion, nRole] : {std::pair<LONG, LONG>{SOURCE_QUESTION, 0}, {TARGET_QUESTION, 1}, {300, 2}}) {
            arrIds.Add(nQuestion);
            arrRoles.Add(nRole);
            arrShortcuts.Add(u"Q");
        }
        pGroup->SetContextQuestions(arrIds, arrShortcuts, arrRoles);
        ASSERT_TRUE(CCodingGroup::Add(pGroup, true));  // its lock gives it its state
    }
    std::shared_ptr<CCodingGroupState> State() const
    {
        return std::dynamic_pointer_cast<CCodingGroupState>(CCodingGroup::GetObject(GROUP)->GetState());
    }
    // nTag comes back as nRequestId in the reply, which is how a test matches a reply to its
    // request. True means that a worker has been queued and will answer.
    bool Request(int nSource, int nCount, LONG nTag = 5)
    {
        return codinggroups::GetInterviews(GROUP, nSource, nCount, nTag, m_surveys, m_host);
    }
    // An interview's status is either one of the group state's constants or the session id of the
    // coder who holds it, so this counts prepared interviews as well as those handed to one coder.
    int CountWithStatus(LONG nStatus) const
    {
        int n = 0;
        for (LONG nId = 1; nId <= m_surveys.nInterviews; ++nId) n += State()->GetInterviewStatus(nId) == nStatus;
        return n;
    }

public:
    FakeSurveys m_surveys;
    FakeHost m_host;
};

TEST_F(CodingRequestsTest, SourceAndTargetArePositionsInTheRequestsQuestionnaire)
{
    const FakeQuestionnaire questionnaire({TARGET_QUESTION, SOURCE_QUESTION, 500});
    int nSource = 0, nTarget = 0;
    codinggroups::FindSourceAndTarget(questionnaire, {SOURCE_QUESTION, TARGET_QUESTION, 500}, {0, 1, 2}, nSource,
                                      nTarget);
    // The questionnaire's order counts, not the script's: 101 stands second in {102, 101, 500},
    // giving 1, and 102 stands first, giving 0.
    EXPECT_EQ(1, nSource);
    EXPECT_EQ(0, nTarget);
    // A later entry overrides an earlier one; role 2 sets nothing; none named leaves -2.
    codinggroups::FindSourceAndTarget(questionnaire, {SOURCE_QUESTION, 500, TARGET_QUESTION}, {0, 0, 2}, nSource,
                                      nTarget);
    // Role 0 is named twice: 101 first gives 1, then 500 replaces it with 2. The target still held
    // 0 from the call before, so the -2 also shows that both results are reset at the start.
    EXPECT_EQ(2, nSource);
    EXPECT_EQ(-2, nTarget);
}

TEST_F(CodingRequestsTest, CoderGetsTheFlatReplyAndThePoolIsPreparedForTheNext)
{
    // Thirteen ids for a request of 2: the coder gets 2 and 4, the preparation pass takes the ten
    // from 5 to 17, and 19 is left over, which shows that the pass stops at its limit.
    m_surveys.data.setNeedsCoding = {2, 4, 5, 7, 8, 9, 11, 12, 13, 15, 16, 17, 19};
    ASSERT_TRUE(Request(CODER_SOURCE, 2, 5));
    EXPECT_EQ(u"Q500 > 0", m_surveys.strPreparedScript);
    EXPECT_EQ((std::vector<LONG>{SOURCE_QUESTION, TARGET_QUESTION, 300}), m_surveys.vecPreparedIds);
    EXPECT_EQ(CODER_SOURCE, m_surveys.nListedFor);
    ASSERT_EQ(1u, m_host.vecWorkers.size());
    EXPECT_TRUE(m_host.vecReplies.empty()) << "the reply comes from the worker";

    m_host.RunWorkers();
    ASSERT_EQ(1u, m_host.vecReplies.size());
    const CInterviewListRecord& reply = m_host.vecReplies[0];
    EXPECT_EQ(CODER_SOURCE, reply.nSourceId);
    EXPECT_EQ(5, reply.nRequestId);
    EXPECT_EQ(CODING_REPLY_OK, reply.nFlag);
    EXPECT_EQ(u"<Interviews><I2/>  <I4/>  </Interviews>", reply.strText);
    // A handed-out interview is marked with the coder's session id, not with the source id.
    EXPECT_EQ(CODER_SESSION, State()->GetInterviewStatus(2));
    EXPECT_EQ(CODER_SESSION, State()->GetInterviewStatus(4));
    // The preparation pass readied five times the count for later coders, and handed out nothing more.
    EXPECT_EQ(10, CountWithStatus(CCodingGroupState::CODING_INTERVIEW_PREPARED));
    EXPECT_EQ(2, CountWithStatus(CODER_SESSION));
    // One opening for the coder's search and one for the preparation pass. Both run in the same
    // worker, hence the single release.
    EXPECT_EQ(2, m_surveys.data.nOpened);
    EXPECT_EQ(1, m_surveys.data.nReleased);

    // The next coder is served from the pool, lowest ids first; no survey data is read, nothing prepared.
    m_host.mapSources[41] = 78;
    // Taken before the second request, so that an unchanged size afterwards proves that no
    // interview was examined again.
    const size_t nExamined = m_surveys.data.vecExamined.size();
    ASSERT_TRUE(Request(41, 3, 6));
    m_host.RunWorkers();
    ASSERT_EQ(2u, m_host.vecReplies.size());
    EXPECT_EQ(u"<Interviews><I5/>  <I7/>  <I8/>  </Interviews>", m_host.vecReplies[1].strText);
    EXPECT_EQ(2, m_surveys.data.nOpened);
    EXPECT_EQ(nExamined, m_surveys.data.vecExamined.size());
    // The 10 prepared less the 3 handed out. Interview 19 still needs coding, so another
    // preparation pass would have raised this number.
    EXPECT_EQ(7, CountWithStatus(CCodingGroupState::CODING_INTERVIEW_PREPARED));
}

TEST_F(CodingRequestsTest, RefusedRequestsStartNoWorker)
{
    // fnSetUp breaks one precondition of an otherwise valid request, after the fixture has been
    // built afresh.
    struct Case {
        const char* pszWhat;
        std::function<void(CodingRequestsTest&)> fnSetUp;
    };
    const std::vector<Case> vecCases{
        {"group not in the registry", [](CodingRequestsTest&) { CCodingGroup::EraseAll(); }},
        {"survey missing",
         [](CodingRequestsTest&) {
             CCodingGroup::EraseAll();
             AddGroup(GROUP, SURVEY + 1);
         }},
        {"survey deleted",
         [](CodingRequestsTest&) {
             // Both registries are emptied first, so that a survey marked as deleted can take the
             // same id; the group keeps pointing to it.
             CSurveyTask::EraseAll(false);
             CTasks::EraseAll();
             auto pSurvey = std::make_shared<CSurveyTask>();
             pSurvey->SetId(SURVEY);
             pSurvey->SetDeleted(true);
             ASSERT_TRUE(CSurveyTask::Add(pSurvey, true));
         }},
        {"survey not ready", [](CodingRequestsTest& t) { t.m_surveys.bReady = false; }},
        {"no questionnaire", [](CodingRequestsTest& t) { t.m_surveys.bQuestionnaire = false; }},
        {"no interviews", [](CodingRequestsTest& t) { t.m_surveys.nInterviews = 0; }},
    };
    for (const Case& c : vecCases) {
        SCOPED_TRACE(c.pszWhat);
        // The framework calls SetUp and TearDown once per test, not per case. Calling them here
        // gives each case a valid group and survey, so that the refusal comes from its own change
        // alone.
        TearDown();
        SetUp();
        m_surveys = FakeSurveys();
        c.fnSetUp(*this);
        EXPECT_FALSE(Request(CODER_SOURCE, 2));
        EXPECT_TRUE(m_host.vecWorkers.empty());
    }
    // The last case left a valid group and survey in the registries, so the missing SetSurveys
    // call is what makes this request fail.
    CCodingGroupRuntime runtime(m_host);
    EXPECT_FALSE(runtime.RequestInterviews(GROUP, CODER_SOURCE, 2, 5)) << "no survey side installed";
}

TEST_F(CodingRequestsTest, WorkerFailuresAreRepliedWith117)
{
    m_surveys.data.setNeedsCoding = {1, 2, 3};
    // Unknown requester: failure, but the pool is still prepared.
    ASSERT_TRUE(Request(999, 2, 7));
    m_host.RunWorkers();
    ASSERT_EQ(1u, m_host.vecReplies.size());
    EXPECT_EQ(CODING_REPLY_FAILED, m_host.vecReplies[0].nFlag);
    EXPECT_EQ(7, m_host.vecReplies[0].nRequestId);
    // The pass would ready up to 5 x 2 = 10 interviews, but only three need coding.
    EXPECT_EQ(3, CountWithStatus(CCodingGroupState::CODING_INTERVIEW_PREPARED));

    // Nothing left to code: failure with an empty list.
    m_surveys.data.setNeedsCoding.clear();
    // The three interviews prepared above would otherwise be served from the pool without asking
    // the survey data, and the request would succeed.
    State()->ResetInterviewCache();
    ASSERT_TRUE(Request(CODER_SOURCE, 2, 8));
    m_host.RunWorkers();
    ASSERT_EQ(2u, m_host.vecReplies.size());
    EXPECT_EQ(CODING_REPLY_FAILED, m_host.vecReplies[1].nFlag);
    EXPECT_EQ(u"<Interviews></Interviews>", m_host.vecReplies[1].strText);

    // The group went before its worker ran: failure without a search.
    ASSERT_TRUE(Request(CODER_SOURCE, 2, 9));
    // Erased between acceptance and the worker's run, which is possible here because the fake host
    // holds the worker back.
    CCodingGroup::EraseAll();
    const int nOpened = m_surveys.data.nOpened;
    m_host.RunWorkers();
    ASSERT_EQ(3u, m_host.vecReplies.size());
    EXPECT_EQ(CODING_REPLY_FAILED, m_host.vecReplies[2].nFlag);
    EXPECT_EQ(nOpened, m_surveys.data.nOpened);
}

// The application's host: an API connection's source codes with its session, any other source prepares.
TEST(CodingRequestHost, RequesterIsACoderOnlyThroughAnApiConnection)
{
    ICodingRequestHost& host = CCodingGroupRuntime::ApplicationHost();
    const int nApi = RegisterSupervisorActionSource(CSupervisorActionSource::SOURCE_API, 0x51, -1, 7, 88);
    const int nConsole = RegisterSupervisorActionSource(CSupervisorActionSource::SOURCE_SUPERVISOR, 0x52, -1, 7, 89);
    // A value no session uses here, so a result that was never written would show.
    LONG nSession = -5;
    EXPECT_TRUE(host.FindRequester(nApi, nSession));
    EXPECT_EQ(88, nSession);
    EXPECT_TRUE(host.FindRequester(nConsole, nSession));
    // The variable held 88 from the API source, so 0 shows that it is written for a requester that
    // is no coder too.
    EXPECT_EQ(0, nSession);
    RemoveSupervisorActionSource(nApi);
    EXPECT_FALSE(host.FindRequester(nApi, nSession));
    RemoveSupervisorActionSource(nConsole);
    const std::function<int()> fnRandom = host.NewRandom15();
    for (int i = 0; i < 100; ++i) {
        const int n = fnRandom();
        // The range of 15 bits, 0 to 32767; the draws are checked for range, not for distribution.
        ASSERT_TRUE(n >= 0 && n < 32768) << n;
    }
}

class CRoadApp : public CQelApp {
public:
    // The object lives on the test's stack, so it must not delete itself when it ends.
    CRoadApp() : CQelApp(RunMode::Debug) { m_bAutoDelete = FALSE; }
    void WriteLogLine(const CString&, int) override {}
};

// The whole road: the API connection's request reaches the group on the main thread, the group's own
// worker thread searches and posts the reply, and the main thread sends "LSTINT" to the connection.
TEST(CodingRequestRoad, TheCodersConnectionGetsTheInterviewsFromTheWorkersReply)
{
    constexpr LONGLONG CONNECTION = 0x7f0051;
    auto pSurvey = std::make_shared<CSurveyTask>();
    pSurvey->SetId(SURVEY);
    ASSERT_TRUE(CSurveyTask::Add(pSurvey, true));
    auto pAgent = std::make_shared<CAgent>();
    pAgent->SetId(7);
    ASSERT_TRUE(CAgent::Add(pAgent, true));
    auto pGroup = std::make_shared<CCodingGroup>();
    pGroup->SetId(GROUP);
    pGroup->SetSurveyId(SURVEY);
    pGroup->SetIncludedInterviews(CCodingGroup::ALL_INTERVIEWS);
    ASSERT_TRUE(CCodingGroup::Add(pGroup, true));

    requesterpeers::CTestApiSockets api;
    api.Open(CONNECTION);
    FakeSurveys surveys;
    // Just the two interviews the coder asks for, so the text of the reply is known except for its
    // order.
    surveys.data.setNeedsCoding = {2, 4};
    std::promise<void> released;
    surveys.data.pReleased = &released;
    CCodingGroupRuntime runtime(CCodingGroupRuntime::ApplicationHost());
    // The runtime gets a plain pointer and the worker uses what it leads to, so surveys must stay
    // alive until the worker has let go of it.
    runtime.SetSurveys(&surveys);
    {
        CRoadApp app;
        CRequesterLinks links;
        links.pApiSockets = &api;
        links.pCodingGroups = &runtime;
        app.SetRequesterLinks(links);
        app.m_nThreadID = GetCurrentThreadId();  // this thread plays the main thread
        MSG msg;
        // Removes messages left by earlier tests. In Win32, peeking also gives the thread its
        // message queue, which must exist before another thread can post to it.
        while (PeekMessage(&msg, 0, 0, PM_REMOVE)) {}
        const int nSource = RegisterSupervisorActionSource(CSupervisorActionSource::SOURCE_API, CONNECTION, -1, 7, 88);

        // The record holds the source, the request id 5, the group and the count 2. It travels as
        // a raw pointer in lParam, as a posted message would carry it.
        app.ProcessMessage(WM_MAIN_CODING_NOTIFY_LSTINT, 1,
                           reinterpret_cast<LPARAM>(new CCodingInterviewListRecord{nSource, 5, GROUP, 2}));
        EXPECT_TRUE(api.m_lines.empty()) << "the worker answers";
        bool bReplied = false;
        const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!bReplied && std::chrono::steady_clock::now() < tEnd) {
            // Peeking does not block, so the deadline above still ends the loop if no reply is
            // ever posted.
            if (!PeekMessage(&msg, 0, 0, PM_REMOVE)) {
                std::this_thread::yield();
                continue;
            }
            app.ProcessMessage(msg.message, msg.wParam, msg.lParam);
            // Set after ProcessMessage has returned, so the line for the connection has been sent
            // by the time the loop ends.
            bReplied = msg.message == WM_MAIN_NOTIFY_LSTINT;
        }
        ASSERT_TRUE(bReplied);
        // The reply can arrive while the worker is still using the survey data. Without this wait,
        // the test's local objects could be destroyed under the running thread.
        released.get_future().wait();
        // The search order is shuffled: both interviews, in either order.
        ASSERT_EQ(1u, api.m_lines.size());
        EXPECT_TRUE(api.m_lines[0] == "api: LSTINT 5 0 <Interviews><I2/>  <I4/>  </Interviews>" ||
                    api.m_lines[0] == "api: LSTINT 5 0 <Interviews><I4/>  <I2/>  </Interviews>")
            << api.m_lines[0];
        // The session registered with the source has reached the group's state, carried there by
        // the source id in the request.
        EXPECT_EQ(88, std::dynamic_pointer_cast<CCodingGroupState>(CCodingGroup::GetObject(GROUP)->GetState())
                          ->GetInterviewStatus(4));
        RemoveSupervisorActionSource(nSource);
    }
    // This test has no fixture, so it empties the shared registries itself.
    CCodingGroup::EraseAll();
    CAgent::EraseAll();
    CSurveyTask::EraseAll(false);
    CTasks::EraseAll();
}

}  // namespace

}  // namespace codingrequeststest
