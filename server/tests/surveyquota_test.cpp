/*
 * Checks which steps CQelApp::RecomputeSurveyQuota asks of a survey's run-time state, in which
 * order, and whether the quota reaches the SurveysQuota table. A double records the requests as
 * strings, so a test compares whole step lists, while storing is checked by counting rows in the
 * database. For a survey that is not loaded, the double posts a message to the test's own thread,
 * and the test hands it to OnThreadMessage as a message loop would. The survey and its quota sit
 * in shared registries, which the fixture fills before each test and empties afterwards.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "model/core/mainthreadmessages.h"
#include "model/quota/quotaqel.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/task.h"
#include "server/app/qelapp.h"
#include "server/base/requesterlinks.h"
#include "server/tests/configtablestestenv.h"
#include "server/tests/requesterpeers.h"
#include "tevcmn/quota.h"

// The file's own namespace keeps its names from the files compiled with it.
namespace surveyquotatest {

namespace {

constexpr LONG SURVEY = 31;

// The survey's run-time state as far as the recomputation asks it; every step recorded.
class CQuotaSurveys : public requesterpeers::CTestPeers {
public:
    bool IsLoaded(LONG) override { return m_bLoaded; }
    bool SetReady(LONG nSurveyId, UINT nMessage, LPARAM lParam) override
    {
        // Recorded before the thread starts, so m_steps is touched by the test's thread alone.
        m_steps.push_back("load " + std::to_string(nSurveyId));
        // The survey loads on its own thread and posts the continuation.
        std::thread([=, this] {
            // Set before the post, so that whoever handles the message finds the survey loaded.
            if (m_bLoadSucceeds) m_bLoaded = true;
            PostToMainThread(nMessage, m_bLoadSucceeds ? 1 : 0, lParam);
        }).join();
        // True even when the load fails: the outcome travels only in the message's wParam, 1 or 0.
        // The join has already put that message on its way.
        return true;
    }
    bool IsQuotaBeingEdited(LONG) override { return m_bEdited; }
    void SetQuotaRecomputePending(LONG, bool bPending) override
    {
        m_steps.push_back(bPending ? "pending" : "not pending");
    }
    bool SynchroniseQuotaAgents(LONG) override
    {
        m_steps.push_back("synchronise");
        return m_bChanges;
    }
    void RefreshQuotaRuntimeValues(LONG) override { m_steps.push_back("refresh"); }
    void BroadcastSurveyQuota(LONG) override { m_steps.push_back("announce"); }

    // Atomic because the loading thread writes it.
    std::atomic<bool> m_bLoaded{true};
    bool m_bLoadSucceeds = true;
    bool m_bEdited = false;
    bool m_bChanges = false;
    std::vector<std::string> m_steps;
};

class CQuotaApp : public CQelApp {
public:
    // The fixture's unique_ptr owns the app, so the app must not delete itself as well.
    CQuotaApp() : CQelApp(RunMode::Debug) { m_bAutoDelete = FALSE; }
};

class SurveyQuotaTest : public CConfigTablesTest {
protected:
    void SetUp() override
    {
        CConfigTablesTest::SetUp();
        // A skip or fatal failure in the base only ends the base's own SetUp; without this check
        // the setup would carry on regardless.
        if (IsSkipped() || HasFatalFailure()) return;
        auto pTask = std::make_shared<CSurveyTask>();
        pTask->SetId(SURVEY);
        ASSERT_TRUE(CSurveyTask::Add(pTask, true));
        auto pQuota = std::make_shared<CQuotaQel>(SURVEY);
        pQuota->SetMinimumTarget(100);
        CSurveyTask::GetObject(SURVEY)->SetQuota(pQuota);
        m_app = std::make_unique<CQuotaApp>();
        CRequesterLinks links;
        links.pSurveys = &m_surveys;
        m_app->SetRequesterLinks(links);
    }
    void TearDown() override
    {
        // The app goes first, as it was given a pointer to m_surveys and works on the registries
        // emptied next.
        m_app.reset();
        CSurveyTask::EraseAll(false);
        CTasks::EraseAll();
        CConfigTablesTest::TearDown();
    }
    int64_t StoredQuotaRows()
    {
        return m_pConn->QueryValue(CString(u"SELECT count(*) FROM ") + Q(u"SurveysQuota") + CString(u" WHERE ") +
                                   Q(u"SurveyId") + CString(u"=31"))
            .AsInt64();
    }
    using Steps = std::vector<std::string>;

    // Declared before m_app, so it is destroyed after the app that points to it.
    CQuotaSurveys m_surveys;
    std::unique_ptr<CQuotaApp> m_app;
};

TEST_P(SurveyQuotaTest, ChangedQuotaIsStoredAnnouncedAndRefreshed)
{
    m_surveys.m_bChanges = true;
    m_app->RecomputeSurveyQuota(SURVEY, false);
    EXPECT_EQ((Steps{"not pending", "synchronise", "announce", "refresh"}), m_surveys.m_steps);
    // Storing bypasses the double and leaves no step, so only the row count shows it.
    EXPECT_GT(StoredQuotaRows(), 0);
}

TEST_P(SurveyQuotaTest, ForcedAnnouncementOfAnUnchangedQuotaNeitherStoresNorRefreshes)
{
    m_app->RecomputeSurveyQuota(SURVEY, true);
    EXPECT_EQ((Steps{"not pending", "synchronise", "announce"}), m_surveys.m_steps);
    EXPECT_EQ(0, StoredQuotaRows());
    m_surveys.m_steps.clear();
    // The same unchanged quota without the force stops after synchronising, so the announcement
    // above came from the flag alone.
    m_app->RecomputeSurveyQuota(SURVEY, false);
    EXPECT_EQ((Steps{"not pending", "synchronise"}), m_surveys.m_steps);
}

TEST_P(SurveyQuotaTest, QuotaBeingEditedIsOnlyMarkedAndTheEndOfTheEditRecomputesOnce)
{
    m_surveys.m_bEdited = true;
    m_surveys.m_bChanges = true;
    m_app->RecomputeSurveyQuota(SURVEY, false);
    EXPECT_EQ(Steps{"pending"}, m_surveys.m_steps) << "no save and no announcement while edited";
    EXPECT_EQ(0, StoredQuotaRows());
    m_surveys.m_steps.clear();
    m_surveys.m_bEdited = false;  // the edit ends and calls again
    m_app->RecomputeSurveyQuota(SURVEY, false);
    EXPECT_EQ((Steps{"not pending", "synchronise", "announce", "refresh"}), m_surveys.m_steps);
}

TEST_P(SurveyQuotaTest, SurveyNotLoadedIsLoadedFirstAndRecomputedFromItsMessage)
{
    m_app->m_nThreadID = GetCurrentThreadId();  // this thread plays the main thread
    MSG msgFirst;
    // Makes the queue before the survey's thread posts to it, and drops what earlier tests left there.
    while (PeekMessage(&msgFirst, 0, 0, PM_REMOVE)) {}
    for (bool bLoads : {true, false}) {
        SCOPED_TRACE(bLoads);
        m_surveys.m_steps.clear();
        m_surveys.m_bLoaded = false;
        m_surveys.m_bLoadSucceeds = bLoads;
        m_app->RecomputeSurveyQuota(SURVEY, false);
        // The call returns with nothing but the load requested; the rest waits for the message.
        EXPECT_EQ(Steps{"load 31"}, m_surveys.m_steps);
        MSG msg;
        // No waiting is needed, since SetReady joined the posting thread before it returned.
        ASSERT_TRUE(PeekMessage(&msg, 0, 0, PM_REMOVE));
        ASSERT_EQ(WM_MAIN_RECOMPUTE_SURVEY_QUOTA, msg.message);
        m_app->OnThreadMessage(msg.message, msg.wParam, msg.lParam);
        // The steps are not cleared after the load, so both expected lists still begin with it.
        if (bLoads)
            EXPECT_EQ((Steps{"load 31", "not pending", "synchronise", "announce"}), m_surveys.m_steps)
                << "the continuation forces the announcement";
        else
            EXPECT_EQ(Steps{"load 31"}, m_surveys.m_steps) << "a survey that failed to load drops the request";
    }
    m_app->m_nThreadID = 0;
}

TEST_P(SurveyQuotaTest, SurveyNotInTheRegistryPostsNothing)
{
    m_app->m_nThreadID = GetCurrentThreadId();
    MSG msg;
    while (PeekMessage(&msg, 0, 0, PM_REMOVE)) {}
    m_surveys.m_bLoaded = false;
    // Survey 32 is not registered. Being unloaded as well, it would record a load if the registry
    // were not asked first.
    m_app->RecomputeSurveyQuota(SURVEY + 1, true);
    EXPECT_TRUE(m_surveys.m_steps.empty());
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, PM_REMOVE));
    m_app->m_nThreadID = 0;
}

QEL_INSTANTIATE_BACKENDS(SurveyQuotaTest);

}  // namespace

}  // namespace surveyquotatest
