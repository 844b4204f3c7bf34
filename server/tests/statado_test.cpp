// The ADO-shaped statistics store on both backends: its connection kept from operation to operation and
// renewed after an error or Close, the errors it logs and records, batches run under their name, and the
// call row written, rewritten and read back as the tables hold it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "db/dbvalue.h"
#include "platform/timeutil.h"
#include "server/stats/statado.h"
#include "server/stats/statdb.h"
#include "server/stats/statdbthread.h"
#include "server/telephony/kvcall.h"
#include "server/tests/statdbtestenv.h"
#include "testsupport/logcapture.h"
#include "testsupport/timezone.h"

namespace {

class StatADOTest : public CStatDbBackendTest {
protected:
    void SetUp() override
    {
        CStatDbBackendTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        CreateStatTables();
        if (HasFatalFailure()) return;
    }
    // A call that started at odtStart with its total timer running since then.
    static std::unique_ptr<CKvCall> MakeCall(LONG nCallId, bool bInbound, const COleDateTime& odtStart)
    {
        auto pCall = std::make_unique<CKvCall>(bInbound);
        pCall->SetCallId(nCallId);
        pCall->SetCallType(3);
        pCall->SetDID(CString(u"0301234"));
        pCall->SetCLI(CString(u"O'Brien"));
        pCall->SetTaskResult(static_cast<SHORT>(-1));
        pCall->SetTag(CString(u"first"));
        pCall->StartTimers(odtStart);
        return pCall;
    }
    CDbValue CallColumn(LONG nCallId, bool bInbound, const char16_t* pszColumn)
    {
        return m_pConn->QueryValue(CString(u"SELECT ") + Q(pszColumn) + u" FROM " + Q(u"Statistic_Call") + u" WHERE " + Q(u"CallID") +
                                   u" = " + CString::FromUtf8(std::to_string(nCallId)) + u" AND " + Q(u"Inbound") + u" = " +
                                   (bInbound ? u"1" : u"0"));
    }
    int64_t CallRows()
    {
        return m_pConn->QueryValue(CString(u"SELECT count(*) FROM ") + Q(u"Statistic_Call")).AsInt64();
    }
    static int64_t Milliseconds(const CDbValue& value) { return OleDateToMilliseconds(value.AsDateTime().m_dt); }

    CScopedTimeZone m_zone{"Europe/Berlin"};
};

TEST_P(StatADOTest, TheConnectionIsKeptUntilAnErrorOrClose)
{
    CMemoryAppLog log;
    CStatADO store(false);
    // A temporary table lives as long as the connection that made it.
    store.ExecuteSQL(CString(u"CREATE TEMPORARY TABLE kept (n INTEGER); INSERT INTO kept VALUES (7)"), CString(u"kept.sql"));
    EXPECT_EQ(store.RunStoredProcedure(CString(u"SELECT n FROM kept")), 7);
    EXPECT_EQ(store.RunStoredProcedure(CString(u"SELECT n FROM kept")), 7) << "still the same connection";
    EXPECT_EQ(log.Lines().size(), 0u);

    EXPECT_EQ(store.RunStoredProcedure(CString(u"SELECT n FROM no_such_table")), 0);
    EXPECT_EQ(log.CountContaining(u"CStatADO::RunStoredProcedure"), 1u);
    EXPECT_NE(store.GetLastHResult(), 0);
    EXPECT_EQ(store.RunStoredProcedure(CString(u"SELECT 5")), 5) << "the next operation connects again";
    EXPECT_EQ(store.RunStoredProcedure(CString(u"SELECT n FROM kept")), 0) << "the error closed the old connection";

    store.ExecuteSQL(CString(u"CREATE TEMPORARY TABLE kept (n INTEGER); INSERT INTO kept VALUES (8)"), CString(u"kept.sql"));
    EXPECT_TRUE(store.Close());
    EXPECT_TRUE(store.Close()) << "closing a closed store";
    EXPECT_EQ(store.RunStoredProcedure(CString(u"SELECT count(*) FROM kept")), 0);
    EXPECT_EQ(store.RunStoredProcedure(CString(u"SELECT 6")), 6);
}

TEST_P(StatADOTest, ANeverConnectedStoreClosesSilentlyAndAFailedOpenIsLoggedAndRecorded)
{
    CMemoryAppLog log;
    {
        CStatADO store(false);
        EXPECT_TRUE(store.Close());
        EXPECT_EQ(store.GetLastHResult(), 0);
        EXPECT_EQ(store.GetLastErrorText(), CString());
    }
    EXPECT_EQ(log.Lines().size(), 0u);

    SetStatConnectionString(m_bPg ? CString(u"Driver=PostgreSQL;Server=127.0.0.1;Port=1;Database=none;UID=u;PWD=secret77")
                                  : CString(u"Driver=SQLite3;Database=/nonexistent-dir/stat.db"));
    CStatADO store(false);
    auto pCall = MakeCall(1, true, COleDateTime(2026, 7, 14, 9, 0, 0));
    EXPECT_FALSE(store.SaveCallStat(*pCall, COleDateTime(2026, 7, 14, 9, 1, 0)));
    EXPECT_EQ(log.CountContaining(u"CStatADO::OpenDatabaseNow"), 1u);
    EXPECT_EQ(log.CountContaining(u"secret77"), 0u) << "no password in the log";
    EXPECT_NE(store.GetLastHResult(), 0) << "a failed open is no success for the writer to judge";

    store.ExecuteSQL(CString(u"SELECT 1"), CString(u"Batch.sql"));
    EXPECT_EQ(log.CountContaining(u"Batch.sql"), 1u) << "the batch fails under its own name";
}

TEST_P(StatADOTest, ABatchThatFailsIsLoggedUnderItsNameAndKeepsTheConnection)
{
    CMemoryAppLog log;
    CStatADO store(false);
    store.ExecuteSQL(CString(u"CREATE TEMPORARY TABLE kept (n INTEGER); INSERT INTO kept VALUES (3)"), CString(u"a.sql"));
    store.ExecuteSQL(CString(u"INSERT INTO no_such_table VALUES (1)"), CString(u"b.sql"));
    EXPECT_EQ(log.CountContaining(u"b.sql"), 1u);
    EXPECT_EQ(store.RunStoredProcedure(CString(u"SELECT n FROM kept")), 3) << "a failed batch closes nothing";
}

TEST_P(StatADOTest, ACallIsInsertedAndASecondSaveRewritesItsRow)
{
    CTestClock clock(2026, 7, 14, 9, 30, 0);  // summer time in Berlin: UTC+2
    CMemoryAppLog log;
    CStatADO store(false);
    const COleDateTime odtStart(2026, 7, 14, 9, 0, 0);
    auto pCall = MakeCall(-42, true, odtStart);
    ASSERT_TRUE(store.SaveCallStat(*pCall, odtStart + COleDateTimeSpan(0, 0, 1, 0)));
    EXPECT_EQ(CallRows(), 1);
    EXPECT_EQ(CallColumn(42, true, u"Total_Time").AsInt64(), 60) << "the call id is stored positive";
    EXPECT_EQ(CallColumn(42, true, u"CLI").AsText(), u"O'Brien");
    EXPECT_EQ(CallColumn(42, true, u"TaskResult").AsInt64(), -1);
    EXPECT_EQ(CallColumn(42, true, u"NumberOfTransfers").AsInt64(), 0);
    EXPECT_TRUE(CallColumn(42, true, u"ExtraData").IsNull()) << "no extra call information";
    EXPECT_EQ(Milliseconds(CallColumn(42, true, u"StartTimeUTC")), OleDateToMilliseconds(odtStart.m_dt));
    EXPECT_EQ(Milliseconds(CallColumn(42, true, u"Start_Time")), OleDateToMilliseconds(odtStart.m_dt) + 2 * 3600 * 1000);

    pCall->SetTag(CString(u"second"));
    pCall->SetExtraCallInfo({{CString(u"Project"), CString(u"A")}});
    ASSERT_TRUE(store.SaveCallStat(*pCall, odtStart + COleDateTimeSpan(0, 0, 2, 0)));
    EXPECT_EQ(CallRows(), 1) << "one row per call and direction";
    EXPECT_EQ(CallColumn(42, true, u"Total_Time").AsInt64(), 120);
    EXPECT_EQ(CallColumn(42, true, u"Tag").AsText(), u"second");
    const std::u16string strExtra = CallColumn(42, true, u"ExtraData").AsText();
    EXPECT_NE(strExtra.find(u"<ExtraCallInfo>"), std::u16string::npos) << CString(strExtra).ToUtf8();
    EXPECT_NE(strExtra.find(u"<Project>A</Project>"), std::u16string::npos) << CString(strExtra).ToUtf8();

    auto pOutbound = MakeCall(42, false, odtStart);
    ASSERT_TRUE(store.SaveCallStat(*pOutbound, odtStart + COleDateTimeSpan(0, 0, 0, 5)));
    EXPECT_EQ(CallRows(), 2) << "the other direction has a row of its own";
    EXPECT_EQ(CallColumn(42, false, u"Total_Time").AsInt64(), 5);
    EXPECT_EQ(log.Lines().size(), 0u) << "the rewrite is silent";

    EXPECT_TRUE(store.SaveCallStatWithUpdate(*MakeCall(77, true, odtStart), odtStart));
    EXPECT_EQ(CallRows(), 2) << "a rewrite of no row changes nothing";
}

TEST_P(StatADOTest, DurationsAreWholeSecondsRoundedHalfAwayFromZeroAtEveryPhase)
{
    CStatADO store(false);
    const COleDateTime odtStart(2026, 1, 20, 23, 59, 58);
    struct {
        int nMilliseconds;
        int64_t nSeconds;
    } cases[] = {{0, 0}, {400, 0}, {499, 0}, {501, 1}, {12400, 12}, {12600, 13}, {86399600, 86400}};
    LONG nCallId = 0;
    for (const auto& c : cases) {
        auto pCall = MakeCall(++nCallId, true, odtStart);
        const COleDateTime odtEnd(odtStart.m_dt + c.nMilliseconds / 86400000.0);
        ASSERT_TRUE(store.SaveCallStat(*pCall, odtEnd));
        EXPECT_EQ(CallColumn(nCallId, true, u"Total_Time").AsInt64(), c.nSeconds) << c.nMilliseconds << " ms";
        EXPECT_EQ(CallColumn(nCallId, true, u"Total_Speaking_Time").AsInt64(), 0) << "a timer that never ran";
    }
}

TEST_P(StatADOTest, LocalStartTimeTakesTheOffsetOfItsSeasonAndNoStartTimeIsNull)
{
    const COleDateTime odtStart(2026, 1, 20, 23, 30, 0);
    {
        CTestClock clock(2026, 1, 20, 23, 45, 0);  // winter in Berlin: UTC+1, already the next local day
        CStatADO store(false);
        ASSERT_TRUE(store.SaveCallStat(*MakeCall(1, true, odtStart), odtStart));
        EXPECT_EQ(Milliseconds(CallColumn(1, true, u"Start_Time")), OleDateToMilliseconds(odtStart.m_dt) + 3600 * 1000);
    }
    CStatADO store(false);
    for (int nCase = 0; nCase < 2; ++nCase) {
        auto pCall = std::make_unique<CKvCall>(true);
        pCall->SetCallId(10 + nCase);
        // The zero date, or no timers started at all (then the start time is null).
        if (nCase == 0) pCall->StartTimers(COleDateTime(0.0));
        ASSERT_TRUE(store.SaveCallStat(*pCall, odtStart)) << nCase;
        EXPECT_TRUE(CallColumn(10 + nCase, true, u"StartTimeUTC").IsNull()) << nCase;
        EXPECT_TRUE(CallColumn(10 + nCase, true, u"Start_Time").IsNull()) << nCase;
    }
    // A timer running since the zero date is longer than 32 bits of seconds hold: the largest number.
    EXPECT_EQ(CallColumn(10, true, u"Total_Time").AsInt64(), 2147483647);
}

TEST_P(StatADOTest, AStoreThatStaysConnectedAcrossTheSwitchToSummerTimeTakesTheNewOffset)
{
    CTestClock clock(2026, 3, 29, 0, 30, 0);  // half an hour before the clocks go forward in Berlin
    CStatADO store(false);
    const COleDateTime odtStart(2026, 3, 29, 0, 0, 0);
    ASSERT_TRUE(store.SaveCallStat(*MakeCall(1, true, odtStart), odtStart));
    clock.Advance(3600 * 1000);
    ASSERT_TRUE(store.SaveCallStat(*MakeCall(2, true, odtStart), odtStart));
    EXPECT_EQ(Milliseconds(CallColumn(1, true, u"Start_Time")), OleDateToMilliseconds(odtStart.m_dt) + 3600 * 1000);
    EXPECT_EQ(Milliseconds(CallColumn(2, true, u"Start_Time")), OleDateToMilliseconds(odtStart.m_dt) + 2 * 3600 * 1000)
        << "the offset in force when the row is written";

    // Closed and used again, the store builds its commands anew and writes as before.
    EXPECT_TRUE(store.Close());
    ASSERT_TRUE(store.SaveCallStat(*MakeCall(3, true, odtStart), odtStart));
    EXPECT_EQ(CallRows(), 3);
}

TEST_P(StatADOTest, AFailedCallWriteIsLoggedRecordedAndTheNextWriteReconnects)
{
    CMemoryAppLog log;
    CStatADO store(false);
    const COleDateTime odtStart(2026, 7, 14, 9, 0, 0);
    ASSERT_TRUE(store.SaveCallStat(*MakeCall(1, true, odtStart), odtStart));
    m_pConn->Execute(CString(u"DROP TABLE ") + Q(u"Statistic_Call"));
    EXPECT_FALSE(store.SaveCallStat(*MakeCall(2, true, odtStart), odtStart));
    EXPECT_EQ(log.CountContaining(u"CStatADO::SaveCallStat"), 1u);
    EXPECT_NE(store.GetLastHResult(), 0);

    CStatDb(std::make_unique<CStatADO>(false)).RunCreateAndCheckScript();
    EXPECT_TRUE(store.SaveCallStat(*MakeCall(3, true, odtStart), odtStart)) << "the prepared commands take the new connection";
    EXPECT_EQ(CallRows(), 1);
}

TEST_P(StatADOTest, WithoutAConnectionStringAMessageEndsAtOnceInsteadOfWaitingForADatabase)
{
    CTestClock clock(2026, 3, 2, 9, 0, 0);  // a reconnect's sleep would show as time passed
    SetStatConnectionString(CString());
    CMemoryAppLog log;
    const std::unique_ptr<CKvCall> pCall = MakeCall(12, true, COleDateTime(2026, 3, 2, 9, 0, 0));
    CStatDBThread thread;  // the production facade and store, from the configuration
    const ULONGLONG nStart = GetTickCount64();
    EXPECT_FALSE(thread.RunStatOperation(CStatDBThread::ERetry::Full, [&](CStatDb& db) { return db.SaveCallStat(*pCall, COleDateTime()); }));
    EXPECT_EQ(GetTickCount64() - nStart, 0u) << "no reconnect sleep";
    EXPECT_EQ(log.CountContaining(u"no connection string for the statistics database"), 1u) << "the store's line only";
}

QEL_INSTANTIATE_BACKENDS(StatADOTest);

}  // namespace
