// The survey state's per-thread survey-data engines: one reader and one writer per thread, reopened after
// each release, the open failure's log line, the deletion at a thread's end and the idle sweep.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "db/ado/ado.h"
#include "db/surveydata/dbstructure.h"
#include "platform/timeutil.h"
#include "server/surveys/dbdata.h"
#include "server/surveys/dbdataado.h"
#include "server/tests/surveystorefixture.h"
#include "testsupport/logcapture.h"
#include "testsupport/timezone.h"

namespace surveydbdatatest {

namespace {

// Captures the log in memory and sets the idle time to 30 around each test. The engines belong to
// a survey state and are found by the calling thread, so the tests differ mainly in which thread
// asks, releases or ends.
class SurveyEnginesTest : public CSurveyStoreTest {
protected:
    void SetUp() override
    {
        CSurveyStoreTest::SetUp();
        // A fatal failure or a skip in the base SetUp returns from that function alone, so it has
        // to be asked for here before going on.
        if (HasFatalFailure() || IsSkipped()) return;
        m_pLog = std::make_unique<CMemoryAppLog>();
        CSurveyTaskState::SetDBDataIdleTime(30);
    }
    void TearDown() override
    {
        // Engines hold connections to the test's database: gone before it is.
        if (auto pState = CSurveyTaskState::Find(kSurveyId)) pState->DeleteAllDBData();
        m_pLog.reset();
        // The idle time is static and one test sets it to 0, which would otherwise carry over into
        // later tests.
        CSurveyTaskState::SetDBDataIdleTime(30);
        CSurveyStoreTest::TearDown();
    }

    // What the thread gets, ended as a worker ends: its engines go.
    template <class Fn>
    static void OnOtherThread(Fn&& fn)
    {
        // The deletion has to run inside the thread, after fn: DeleteThreadDBData removes the
        // engines of the thread that calls it. Called after the join, it would remove the test
        // thread's engines instead.
        std::thread thread([&] {
            fn();
            CSurveyTaskState::DeleteThreadDBData();
        });
        thread.join();
    }
    // Whether two handed-out engines share one connection: a temporary table lives with its connection.
    static std::shared_ptr<ado::Connection> ConnectionOf(CDBData& engine)
    {
        // Null when the engine has another implementation or no structure yet, so a caller checks
        // for null before comparing connections.
        auto* pStore = dynamic_cast<CDBDataADO*>(engine.GetImplementation());
        return pStore && pStore->GetStructure() ? pStore->GetStructure()->GetConnection() : nullptr;
    }
    // Counts the failed opens of readers and writers alike, as both log lines contain this text.
    size_t Errors() { return m_pLog->CountContaining(u"Could not open CDBData"); }

    std::unique_ptr<CMemoryAppLog> m_pLog;
};

TEST_P(SurveyEnginesTest, EachThreadHasItsOwnReaderAndWriter)
{
    auto pState = AddSurvey(2);
    CDBData* pReader = pState->GetDBDataReader();
    CDBData* pWriter = pState->GetDBDataWriter();
    ASSERT_NE(nullptr, pReader);
    EXPECT_NE(pReader, pWriter);
    // true asks for the reader and false for the writer. Within one thread both ways of asking
    // give the same two engines.
    EXPECT_EQ(pReader, pState->GetDBData(true));
    EXPECT_EQ(pWriter, pState->GetDBData(false));
    for (CDBData* pEngine : {pReader, pWriter}) {
        EXPECT_TRUE(pEngine->IsOpenFlag());
        EXPECT_TRUE(pEngine->IsInUse());
        EXPECT_EQ(kSurveyId, pEngine->GetSurveyId());
    }
    CDBData* pOther = nullptr;
    // A plain thread and not OnOtherThread, whose cleanup would delete the engine: it has to
    // survive the thread to be counted. This thread's two and the other's reader make 3.
    std::thread thread([&] { pOther = pState->GetDBDataReader(); });
    thread.join();
    EXPECT_NE(pReader, pOther);
    EXPECT_EQ(3u, pState->GetDBDataCount());
    EXPECT_EQ(0u, Errors());
}

TEST_P(SurveyEnginesTest, AReleasedEngineIsReopenedAndAnUnreleasedOneUsedAsItIs)
{
    auto pState = AddSurvey(2);
    CDBData* pReader = pState->GetDBDataReader();
    ASSERT_TRUE(pReader->IsOpen());
    // Never released (as the fraud-detection refreshes leave it): the same connection again.
    const auto pConnection = ConnectionOf(*pReader);
    // pConnection shares ownership, so the old connection's address cannot be used again while the
    // test runs. The later comparison therefore proves that the reopened engine has another
    // connection.
    ASSERT_NE(nullptr, pConnection);
    EXPECT_EQ(pReader, pState->GetDBDataReader());
    EXPECT_EQ(pConnection, ConnectionOf(*pReader));

    pReader->Release();
    EXPECT_FALSE(pReader->IsOpen());
    EXPECT_FALSE(pReader->IsInUse());
    // A release closes the connection but keeps the engine object, so the pointer stays the same
    // and the next request opens it again.
    EXPECT_EQ(pReader, pState->GetDBDataReader());
    EXPECT_TRUE(pReader->IsOpen());
    EXPECT_TRUE(pReader->IsInUse());
    EXPECT_NE(pConnection, ConnectionOf(*pReader));
    // With the idle time 0 as with any other: a release closes.
    CSurveyTaskState::SetDBDataIdleTime(0);
    pReader->Release();
    EXPECT_FALSE(pReader->IsOpen());
    EXPECT_EQ(0u, Errors());
}

TEST_P(SurveyEnginesTest, AFailedOpenIsLoggedAndTheSameEngineReturnedUnopened)
{
    // With -1 the survey has no database connection, so opening fails in the same way on each
    // backend.
    auto pState = AddSurvey(2, QUESTIONNAIRE_VERSION_EXTENDED, -1);
    struct SCase {
        bool bReader;
        const char16_t* pszLine;
    } cases[] = {
        {true, u"CSurveyTaskState::GetDBData: Could not open CDBData reader for survey Survey 12 (ID 12). Error: No database "
               u"connection configured."},
        {false, u"CSurveyTaskState::GetDBData: Could not open CDBData writer for survey Survey 12 (ID 12). Error: No database "
                u"connection configured."},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.bReader);
        CDBData* pEngine = pState->GetDBData(c.bReader);
        // A failed open does not give null: the caller gets an engine marked as in use but not
        // open, and must look at the open flag before working with it.
        EXPECT_FALSE(pEngine->IsOpenFlag());
        EXPECT_TRUE(pEngine->IsInUse());
        EXPECT_EQ(1u, m_pLog->CountContaining(c.pszLine));
        // The next request tries again, on the same engine.
        EXPECT_EQ(pEngine, pState->GetDBData(c.bReader));
        // The count goes from 1 to 2, so a repeated failure is logged again and not suppressed.
        // The reader's and writer's texts differ, which keeps the two rounds apart.
        EXPECT_EQ(2u, m_pLog->CountContaining(c.pszLine));
    }
    for (const auto& [nLevel, strLine] : m_pLog->Lines()) EXPECT_EQ(LOG_LEVEL_ERROR, nLevel) << strLine.ToUtf8();
}

TEST_P(SurveyEnginesTest, AThreadsEndRemovesItsEnginesFromEverySurveyAndNoOthers)
{
    auto pState = AddSurvey(2);
    auto pSecond = std::make_shared<CSurveyTask>();
    pSecond->SetId(13);
    pSecond->SetName(u"Survey 13");
    pSecond->SetInterviewStorage(1);
    pSecond->SetDatabaseConnectionConfigurationId(30);
    ASSERT_TRUE(CSurveyTask::Add(pSecond, true));
    auto pSecondState = CSurveyTaskState::Find(13);
    ASSERT_NE(nullptr, pSecondState);

    CDBData* pMine = pState->GetDBDataReader();
    // The test thread keeps one engine in each survey. The worker adds two to the first and one to
    // the second, giving 3 and 2, and its end brings both back to 1.
    CDBData* pMineInSecond = pSecondState->GetDBDataWriter();
    OnOtherThread([&] {
        pState->GetDBDataReader();
        pState->GetDBDataWriter();
        pSecondState->GetDBDataReader();
        EXPECT_EQ(3u, pState->GetDBDataCount());
        EXPECT_EQ(2u, pSecondState->GetDBDataCount());
    });
    EXPECT_EQ(1u, pState->GetDBDataCount());
    EXPECT_EQ(1u, pSecondState->GetDBDataCount());
    // The same pointers as before: the test thread's engines were kept, not deleted and made anew.
    EXPECT_EQ(pMine, pState->GetDBDataReader());
    EXPECT_EQ(pMineInSecond, pSecondState->GetDBDataWriter());
    // TearDown deletes the engines of kSurveyId alone, so those of survey 13 are removed here.
    pSecondState->DeleteAllDBData();
    EXPECT_EQ(0u, pSecondState->GetDBDataCount());
    // A thread that never had an engine changes nothing.
    OnOtherThread([] {});
    EXPECT_EQ(1u, pState->GetDBDataCount());
}

TEST_P(SurveyEnginesTest, TheIdleSweepLeavesEnginesThatAreNeverKeptOpen)
{
    CScopedTimeZone zone("America/New_York");
    CTestClock clock(2026, 11, 1, 5, 59, 58);  // an hour before the clocks go back
    // No survey, then a survey without engines.
    CSurveyTaskState::CloseIdleDBData();
    auto pState = AddSurvey(2);
    CSurveyTaskState::CloseIdleDBData();
    EXPECT_EQ(0u, pState->GetDBDataCount());

    CDBData* pInUse = pState->GetDBDataReader();
    CDBData* pReleased = pState->GetDBDataWriter();
    pReleased->Release();
    // The release sets the time of last use. A sweep that touched the engine would show as a
    // change of this value.
    const COleDateTime odtReleased = pReleased->GetLastUse();
    // The steps add up to 0, 1000, 30000, 32000 and 3632000. In milliseconds that is before,
    // exactly at and well past the idle time of 30 seconds, with a sweep after each step.
    for (const DWORD dwStep : {0u, 1000u, 29000u, 2000u, 3600000u}) {
        SCOPED_TRACE(dwStep);
        clock.Advance(dwStep);
        CSurveyTaskState::CloseIdleDBData();
        EXPECT_TRUE(pInUse->IsOpen());
        EXPECT_TRUE(pInUse->IsInUse());
        EXPECT_FALSE(pReleased->IsOpen());
        EXPECT_EQ(odtReleased, pReleased->GetLastUse());
    }
    // The sweep deletes no engine either, however long it has been idle.
    EXPECT_EQ(2u, pState->GetDBDataCount());
    EXPECT_TRUE(m_pLog->Lines().empty());
}

TEST_P(SurveyEnginesTest, TheSweepRunsBesideTheThreadsThatUseTheirEngines)
{
    auto pState = AddSurvey(2);
    std::atomic<bool> bStop{false};
    // Sweeps without a pause until told to stop, so that it can meet the worker at any point
    // between a request and its release.
    std::thread housekeeping([&] {
        while (!bStop.load()) CSurveyTaskState::CloseIdleDBData();
    });
    OnOtherThread([&] {
        for (int n = 0; n < 20; ++n) {
            // Even rounds take the reader and odd ones the writer, ten of each, and each round
            // opens an engine again after its last release.
            CDBData* pEngine = pState->GetDBData(n % 2 == 0);
            EXPECT_TRUE(pEngine->IsOpenFlag());
            pEngine->Release();
        }
    });
    // Set after the worker has finished, so the sweep runs beside all its rounds, and before the
    // join, which would otherwise wait forever.
    bStop = true;
    housekeeping.join();
    // The worker's two engines went with its thread, and the test thread asked for none.
    EXPECT_EQ(0u, pState->GetDBDataCount());
    EXPECT_EQ(0u, Errors());
}

}  // namespace

// Value-parameterised tests do not run until their suite is instantiated.
QEL_INSTANTIATE_BACKENDS(SurveyEnginesTest);

}  // namespace surveydbdatatest
