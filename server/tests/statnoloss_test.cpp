// The statistics writer loses no call row: records handed over while the statistics database cannot be
// written (SQLite: the file locked by another connection; PostgreSQL: the database's connections cut and
// refused, as a stopped server does, without stopping the server the other tests run on) are all written
// once it is back, and a shut-down with a full queue writes every queued record before the thread ends.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "infra/log/applog.h"
#include "platform/timeutil.h"
#include "server/stats/statado.h"
#include "server/stats/statdb.h"
#include "server/stats/statdbthread.h"
#include "server/stats/statmessages.h"
#include "server/telephony/kvcall.h"
#include "server/tests/statdbtestenv.h"
#include "testsupport/logcapture.h"

namespace statnolosstest {

namespace {

// Lets the test wait until the writer has logged a number of lines that hold a text.
class CWaitableLog : public CAppLog {
public:
    CWaitableLog()
    {
        SetDebugLevel(0);
        SetAppLog(this);
    }
    ~CWaitableLog() override { SetAppLog(nullptr); }
    void WriteLogLine(const CString& strText, int /*nLevel*/) override
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        m_nFailures += strText.Find(u"CStatADO::") >= 0;
        m_cv.notify_all();
    }
    // A bound of real time only so that a broken writer fails the test instead of hanging it.
    bool WaitForFailures(int nCount)
    {
        std::unique_lock<std::mutex> lock(m_mtx);
        return m_cv.wait_for(lock, std::chrono::seconds(120), [&] { return m_nFailures >= nCount; });
    }
    int Failures()
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        return m_nFailures;
    }

private:
    std::mutex m_mtx;
    std::condition_variable m_cv;
    int m_nFailures = 0;
};

class StatNoLossTest : public CStatDbBackendTest {
protected:
    void SetUp() override
    {
        CStatDbBackendTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        CreateStatTables();
        if (HasFatalFailure()) return;
        SetAppLog(&m_log);  // the script's log has gone
        // The production writer: its facades choose their store from the statistics connection.
        m_pThread = std::make_unique<CStatDBThread>();
    }
    void TearDown() override
    {
        if (m_pThread) StopAndWait();
        m_pThread.reset();
        CStatDbBackendTest::TearDown();
    }
    // As the application posts: a thread that ended is started first.
    void Post(UINT nMsg, WPARAM wParam, LPARAM lParam)
    {
        if (!m_pThread->IsRunning()) ASSERT_TRUE(m_pThread->Start(true));
        ASSERT_TRUE(m_pThread->PostRangeMessage(nMsg, wParam, lParam));
    }
    // The call messages of one ended call, as the telephony link and the call map post them.
    void PostCall(LONG nCallId)
    {
        auto* pCall = new CKvCall(true);
        pCall->SetCallId(nCallId);
        pCall->SetCallType(3);
        pCall->StartTimers(COleDateTime(2026, 3, 2, 10, 0, 0));
        Post(WM_STAT_SAVE_CALL_STAT, reinterpret_cast<WPARAM>(pCall),
             reinterpret_cast<LPARAM>(new CKvCallStatPayload{COleDateTime(2026, 3, 2, 10, 1, 0), nullptr}));
        Post(WM_STAT_DELETE_CALL, reinterpret_cast<WPARAM>(static_cast<CObject*>(pCall)), 0);
    }
    // The shut-down's drain: WM_QUIT behind everything queued, then the wait without time-out.
    void StopAndWait()
    {
        if (!m_pThread->IsRunning()) return;
        CSyncHandle hThread = m_pThread->m_hThread;
        ASSERT_TRUE(m_pThread->PostRangeMessage(WM_QUIT, 0, 0));
        WaitForSingleObject(hThread, INFINITE);
    }
    int64_t CallRows(CDbConnection& conn)
    {
        return conn.QueryValue(CString(u"SELECT count(*) FROM ") + Q(u"Statistic_Call")).AsInt64();
    }
    int64_t CallRows() { return CallRows(*m_pConn); }
    // PostgreSQL: the statistics database of its own whose connections the outage cuts.
    void UseOwnPgDatabase()
    {
        QEL_MAKE_EMPTY_PGSQL_DATABASE(m_pOwnDatabase, "qel_statnoloss");
        SetStatConnectionString(m_pOwnDatabase->Connect());
        CStatDb(std::make_unique<CStatADO>(false)).RunCreateAndCheckScript();
    }
    // From the test's own connection to the server: no new connection, and those there are cut.
    void SetPgOutage(bool bOut)
    {
        // As the database helper names it.
        const CString strDatabase = CString::FromUtf8("qel_statnoloss_" + std::to_string(getpid()));
        const CString strName = m_pConn->GetDialect().QuoteIdentifier(strDatabase);
        m_pConn->Execute(CString(u"ALTER DATABASE ") + strName + (bOut ? u" ALLOW_CONNECTIONS false" : u" ALLOW_CONNECTIONS true"));
        if (bOut)
            m_pConn->QueryValue(CString(u"SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE datname = '") +
                                strDatabase + u"'");
    }

    // The writer's 60 s sleeps between attempts pass at once.
    CTestClock m_clock;
    CWaitableLog m_log;
    std::unique_ptr<CEmptyPgDatabase> m_pOwnDatabase;
    std::unique_ptr<CStatDBThread> m_pThread;
};

TEST_P(StatNoLossTest, EveryCallRowHandedOverDuringAnOutageIsWrittenWhenTheDatabaseIsBack)
{
    std::unique_ptr<CDbConnection> pLocker;
    if (m_bPg) UseOwnPgDatabase();
    if (IsSkipped() || HasFatalFailure()) return;
    auto rows = [&] { return m_bPg ? CallRows(*m_pOwnDatabase->Open()) : CallRows(); };
    ASSERT_TRUE(m_pThread->Start(true));
    PostCall(1);
    // Written once: the outage comes to a writer that is connected.
    ASSERT_TRUE(m_clock.WaitUntilThreadWaits(m_pThread->m_nThreadID));
    ASSERT_EQ(rows(), 1);

    if (m_bPg) {
        SetPgOutage(true);
    } else {
        pLocker = OpenAnother();
        pLocker->Execute(CString(u"BEGIN EXCLUSIVE"));
    }
    const int nFailuresBefore = m_log.Failures();
    constexpr LONG N = 40;
    for (LONG nCallId = 2; nCallId <= N + 1; ++nCallId) PostCall(nCallId);
    // The first record has failed, been waited on and failed again: the writer is in its outage.
    ASSERT_TRUE(m_log.WaitForFailures(nFailuresBefore + 2));
    if (m_bPg) {
        SetPgOutage(false);
    } else {
        pLocker->Execute(CString(u"ROLLBACK"));
        pLocker.reset();
    }
    StopAndWait();
    EXPECT_EQ(rows(), N + 1) << "rows written = records handed over";
    EXPECT_GE(m_log.Failures() - nFailuresBefore, 2);
}

TEST_P(StatNoLossTest, AShutDownWithAHundredQueuedRecordsWritesThemAllBeforeTheThreadEnds)
{
    ASSERT_TRUE(m_pThread->Start(true));
    // Held while the records queue up, so that the WM_QUIT finds all of them ahead of it.
    ASSERT_TRUE(m_pThread->Suspend());
    for (LONG nCallId = 1; nCallId <= 100; ++nCallId) PostCall(nCallId);
    CSyncHandle hThread = m_pThread->m_hThread;
    ASSERT_TRUE(m_pThread->PostRangeMessage(WM_QUIT, 0, 0));
    ASSERT_TRUE(m_pThread->Resume());
    WaitForSingleObject(hThread, INFINITE);
    EXPECT_EQ(CallRows(), 100);
    EXPECT_EQ(m_log.Failures(), 0);
}

QEL_INSTANTIATE_BACKENDS(StatNoLossTest);

}  // namespace

}  // namespace statnolosstest
