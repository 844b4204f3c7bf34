// The ADO-shaped statistics store on both backends: its connection kept from operation to operation and
// renewed after an error or Close, the errors it logs and records, batches run under their name, the
// call row written, rewritten and read back as the tables hold it, the agent rows of a call, written by
// the store and through the writer, and the lookup of a call's server-based recording.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "db/dbvalue.h"
#include "platform/timeutil.h"
#include "server/stats/statado.h"
#include "server/stats/statdb.h"
#include "server/stats/statdbthread.h"
#include "server/stats/statmessages.h"
#include "server/telephony/kvcall.h"
#include "server/telephony/kvcallparts.h"
#include "server/tests/statdbtestenv.h"
#include "testsupport/logcapture.h"
#include "testsupport/timezone.h"

namespace {

// Runs a CStatADO store against a test database and checks what it left there through a second
// connection, m_pConn, that the store does not know of. The statistics tables are made before each
// test, so both connections see them, while a temporary table lives only on the store's connection
// and so reveals a reconnect. Helper methods build a call with a running timer and read single
// columns or row counts back. CMemoryAppLog catches what the store logs, and the test clock and
// fixed time zone decide the local times written. The connection string has to be set before the
// operation that connects, because the store opens its connection on demand.
class StatADOTest : public CStatDbBackendTest {
protected:
    void SetUp() override
    {
        CStatDbBackendTest::SetUp();
        // A skip or a fatal assertion in the base's SetUp only returns from that function, so its
        // state has to be asked here. Without the check the tables would be created on a
        // connection that may not exist.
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
        // The apostrophe would end a quoted SQL literal, so saving this call works only if the
        // store binds or escapes its values.
        pCall->SetCLI(CString(u"O'Brien"));
        pCall->SetTaskResult(static_cast<SHORT>(-1));
        pCall->SetTag(CString(u"first"));
        // Total_Time becomes the end time given to the save minus this start: 9:00:00 to 9:01:00
        // is stored as 60.
        pCall->StartTimers(odtStart);
        return pCall;
    }
    // An inbound and an outbound call can share an id, so a row is identified only by id and
    // direction together. Pass the id as stored, which is positive: a call made with -42 is found
    // under 42.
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
    // A COleDateTime is a double counting days, so two equal moments can differ in the last digits
    // after a trip through the database. Whole milliseconds can be compared exactly.
    static int64_t Milliseconds(const CDbValue& value) { return OleDateToMilliseconds(value.AsDateTime().m_dt); }
    // Selects by agent id alone, so a test has to give every agent row an id of its own; a
    // repeated id would match several rows.
    CDbValue AgentColumn(LONG nAgentId, const char16_t* pszColumn)
    {
        return m_pConn->QueryValue(CString(u"SELECT ") + Q(pszColumn) + u" FROM " + Q(u"Statistic_Agent") + u" WHERE " + Q(u"AgentID") +
                                   u" = " + CString::FromUtf8(std::to_string(nAgentId)));
    }
    int64_t Rows(const char16_t* pszTable)
    {
        return m_pConn->QueryValue(CString(u"SELECT count(*) FROM ") + Q(pszTable)).AsInt64();
    }
    // A column that no procedure fills and that takes no NULL: every insert into the table is refused with
    // a NOT NULL violation, which the databases report in the class of a duplicate key. The table is
    // emptied first, as no row it holds could have the column.
    void AddRequiredColumn(const char16_t* pszTable)
    {
        m_pConn->Execute(CString(u"DELETE FROM ") + Q(pszTable));
        // PostgreSQL accepts a NOT NULL column without a default only on an empty table, which the
        // DELETE before has provided.
        if (m_bPg) {
            m_pConn->Execute(CString(u"ALTER TABLE ") + Q(pszTable) + u" ADD COLUMN " + Q(u"Required") + u" integer NOT NULL");
            return;
        }
        // SQLite adds no such column to a table: the table is made again with it, first among the columns.
        const CString strCreate(m_pConn->QueryValue(CString(u"SELECT sql FROM sqlite_master WHERE type = 'table' AND name = '") +
                                                    pszTable + u"'").AsText());
        // The first parenthesis opens the column list, so the new column goes right behind it:
        // CREATE TABLE "T" (a INTEGER) becomes CREATE TABLE "T" ("Required" INTEGER NOT NULL, a
        // INTEGER).
        const int nOpen = strCreate.Find(u'(');
        ASSERT_GT(nOpen, 0) << strCreate.ToUtf8();
        // The CREATE text must have been read by now, as sqlite_master loses its entry together
        // with the table.
        m_pConn->Execute(CString(u"DROP TABLE ") + Q(pszTable));
        m_pConn->Execute(strCreate.Left(nOpen + 1) + Q(u"Required") + u" INTEGER NOT NULL, " + strCreate.Mid(nOpen + 1));
    }
    // Whether the store still has the connection on which the marker table was made.
    static void MarkConnection(CStatADO& store)
    {
        store.ExecuteSQL(CString(u"CREATE TEMPORARY TABLE kept (n INTEGER); INSERT INTO kept VALUES (1)"), CString(u"kept.sql"));
    }
    // On a new connection the table is missing, the query fails and the answer is 0 instead of 1.
    // That failed read logs a line, records an error and closes the connection itself, so check
    // the log counts and GetLastHResult before calling this.
    static bool StillConnected(CStatADO& store) { return store.RunStoredProcedure(CString(u"SELECT n FROM kept")) == 1; }

    // Fixes the local zone while a test runs. The expected Start_Time values lie one hour after
    // UTC in winter and two in summer, which would otherwise depend on the machine.
    CScopedTimeZone m_zone{"Europe/Berlin"};
};

TEST_P(StatADOTest, TheConnectionIsKeptUntilAnErrorOrClose)
{
    CMemoryAppLog log;
    CStatADO store(false);
    // A temporary table lives as long as the connection that made it.
    store.ExecuteSQL(CString(u"CREATE TEMPORARY TABLE kept (n INTEGER); INSERT INTO kept VALUES (7)"), CString(u"kept.sql"));
    // The result is the queried value as a number, and a failure gives 0. A marker value therefore
    // has to differ from 0, or a lost table could not be told from a kept one.
    EXPECT_EQ(store.RunStoredProcedure(CString(u"SELECT n FROM kept")), 7);
    EXPECT_EQ(store.RunStoredProcedure(CString(u"SELECT n FROM kept")), 7) << "still the same connection";
    EXPECT_EQ(log.Lines().size(), 0u);

    EXPECT_EQ(store.RunStoredProcedure(CString(u"SELECT n FROM no_such_table")), 0);
    EXPECT_EQ(log.CountContaining(u"CStatADO::RunStoredProcedure"), 1u);
    EXPECT_NE(store.GetLastHResult(), 0);
    EXPECT_EQ(store.RunStoredProcedure(CString(u"SELECT 5")), 5) << "the next operation connects again";
    EXPECT_EQ(store.RunStoredProcedure(CString(u"SELECT n FROM kept")), 0) << "the error closed the old connection";

    // The failed read just before closed the connection once more, so this batch opens a new one,
    // on which the name kept is free again.
    store.ExecuteSQL(CString(u"CREATE TEMPORARY TABLE kept (n INTEGER); INSERT INTO kept VALUES (8)"), CString(u"kept.sql"));
    EXPECT_TRUE(store.Close());
    EXPECT_TRUE(store.Close()) << "closing a closed store";
    // A table that had survived the close would count 1 here. The 0 comes from the failed query of
    // a missing table.
    EXPECT_EQ(store.RunStoredProcedure(CString(u"SELECT count(*) FROM kept")), 0);
    EXPECT_EQ(store.RunStoredProcedure(CString(u"SELECT 6")), 6);
}

TEST_P(StatADOTest, ANeverConnectedStoreClosesSilentlyAndAFailedOpenIsLoggedAndRecorded)
{
    CMemoryAppLog log;
    {
        // The block destroys the store before the log is checked, so the silence covers the
        // destructor as well as Close.
        CStatADO store(false);
        EXPECT_TRUE(store.Close());
        EXPECT_EQ(store.GetLastHResult(), 0);
        EXPECT_EQ(store.GetLastErrorText(), CString());
    }
    EXPECT_EQ(log.Lines().size(), 0u);

    // Neither target can be opened: nothing is expected to listen on port 1, and SQLite creates a
    // missing file but not a missing directory. Only the PostgreSQL string carries a password, so
    // the search for it in the log has something to find on that backend alone.
    SetStatConnectionString(m_bPg ? CString(u"Driver=PostgreSQL;Server=127.0.0.1;Port=1;Database=none;UID=u;PWD=secret77")
                                  : CString(u"Driver=SQLite3;Database=/nonexistent-dir/stat.db"));
    CStatADO store(false);
    auto pCall = MakeCall(1, true, COleDateTime(2026, 7, 14, 9, 0, 0));
    // The save opens the connection itself, so the failure is logged under OpenDatabaseNow and not
    // under the name of the save.
    EXPECT_FALSE(store.SaveCallStat(*pCall, COleDateTime(2026, 7, 14, 9, 1, 0)));
    EXPECT_EQ(log.CountContaining(u"CStatADO::OpenDatabaseNow"), 1u);
    EXPECT_EQ(log.CountContaining(u"secret77"), 0u) << "no password in the log";
    EXPECT_NE(store.GetLastHResult(), 0) << "a failed open is no success for the writer to judge";

    // The statement is valid, so it can fail only because the batch has to connect first. The log
    // line must carry the batch's name even though no statement reached a database.
    store.ExecuteSQL(CString(u"SELECT 1"), CString(u"Batch.sql"));
    EXPECT_EQ(log.CountContaining(u"Batch.sql"), 1u) << "the batch fails under its own name";
}

// A failed batch differs from a failed query or save, which close the connection. The 3 read from
// the temporary table after the failure shows it is the same one; a new connection would give 0.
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
    // The store uses the offset in force when it writes, not the one at the start of the call.
    // Without a fixed clock the two hours expected below would hold only when the test happens to
    // run in summer.
    CTestClock clock(2026, 7, 14, 9, 30, 0);  // summer time in Berlin: UTC+2
    CMemoryAppLog log;
    CStatADO store(false);
    const COleDateTime odtStart(2026, 7, 14, 9, 0, 0);
    auto pCall = MakeCall(-42, true, odtStart);
    // The span takes days, hours, minutes and seconds, so (0, 0, 1, 0) is one minute and
    // Total_Time becomes 60.
    ASSERT_TRUE(store.SaveCallStat(*pCall, odtStart + COleDateTimeSpan(0, 0, 1, 0)));
    EXPECT_EQ(CallRows(), 1);
    EXPECT_EQ(CallColumn(42, true, u"Total_Time").AsInt64(), 60) << "the call id is stored positive";
    EXPECT_EQ(CallColumn(42, true, u"CLI").AsText(), u"O'Brien");
    EXPECT_EQ(CallColumn(42, true, u"TaskResult").AsInt64(), -1);
    EXPECT_EQ(CallColumn(42, true, u"NumberOfTransfers").AsInt64(), 0);
    EXPECT_TRUE(CallColumn(42, true, u"ExtraData").IsNull()) << "no extra call information";
    EXPECT_EQ(Milliseconds(CallColumn(42, true, u"StartTimeUTC")), OleDateToMilliseconds(odtStart.m_dt));
    // 09:00 UTC is 11:00 in Berlin in July, so the local column lies 7200000 ms after the UTC one.
    EXPECT_EQ(Milliseconds(CallColumn(42, true, u"Start_Time")), OleDateToMilliseconds(odtStart.m_dt) + 2 * 3600 * 1000);

    pCall->SetTag(CString(u"second"));
    // Each pair becomes an element named by its first string with the second as its text, inside
    // one ExtraCallInfo element. The column was NULL after the first save, so the rewrite has to
    // fill it as well.
    pCall->SetExtraCallInfo({{CString(u"Project"), CString(u"A")}});
    ASSERT_TRUE(store.SaveCallStat(*pCall, odtStart + COleDateTimeSpan(0, 0, 2, 0)));
    EXPECT_EQ(CallRows(), 1) << "one row per call and direction";
    EXPECT_EQ(CallColumn(42, true, u"Total_Time").AsInt64(), 120);
    EXPECT_EQ(CallColumn(42, true, u"Tag").AsText(), u"second");
    const std::u16string strExtra = CallColumn(42, true, u"ExtraData").AsText();
    EXPECT_NE(strExtra.find(u"<ExtraCallInfo>"), std::u16string::npos) << CString(strExtra).ToUtf8();
    EXPECT_NE(strExtra.find(u"<Project>A</Project>"), std::u16string::npos) << CString(strExtra).ToUtf8();

    // This id is stored as 42, just like the -42 of the inbound call, so only the direction keeps
    // the two rows apart.
    auto pOutbound = MakeCall(42, false, odtStart);
    ASSERT_TRUE(store.SaveCallStat(*pOutbound, odtStart + COleDateTimeSpan(0, 0, 0, 5)));
    EXPECT_EQ(CallRows(), 2) << "the other direction has a row of its own";
    EXPECT_EQ(CallColumn(42, false, u"Total_Time").AsInt64(), 5);
    EXPECT_EQ(log.Lines().size(), 0u) << "the rewrite is silent";

    // The update reports success although it matched no row, so its true result does not prove
    // that the call is in the table.
    EXPECT_TRUE(store.SaveCallStatWithUpdate(*MakeCall(77, true, odtStart), odtStart));
    EXPECT_EQ(CallRows(), 2) << "a rewrite of no row changes nothing";
}

TEST_P(StatADOTest, DurationsAreWholeSecondsRoundedHalfAwayFromZeroAtEveryPhase)
{
    CStatADO store(false);
    // Two seconds before midnight, so that 12400 ms already ends on the next day. A duration taken
    // from the time of day alone would go wrong here.
    const COleDateTime odtStart(2026, 1, 20, 23, 59, 58);
    struct {
        // 499 and 501 lie on either side of the half second and give 0 and 1. 86399600 ms is 0.4 s
        // short of a day and rounds up to 86400.
        int nMilliseconds;
        int64_t nSeconds;
    } cases[] = {{0, 0}, {400, 0}, {499, 0}, {501, 1}, {12400, 12}, {12600, 13}, {86399600, 86400}};
    LONG nCallId = 0;
    for (const auto& c : cases) {
        auto pCall = MakeCall(++nCallId, true, odtStart);
        // Dates count in days, so milliseconds are divided by the 86400000 of a day: 12400 ms is
        // about 0.0001435. The span constructor takes whole seconds and could not express this.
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
        // 23:30 UTC plus one hour is 00:30 on 21 January, so the date has to move along with the
        // time.
        EXPECT_EQ(Milliseconds(CallColumn(1, true, u"Start_Time")), OleDateToMilliseconds(odtStart.m_dt) + 3600 * 1000);
    }
    CStatADO store(false);
    for (int nCase = 0; nCase < 2; ++nCase) {
        auto pCall = std::make_unique<CKvCall>(true);
        pCall->SetCallId(10 + nCase);
        // The zero date, or no timers started at all (then the start time is null).
        if (nCase == 0) pCall->StartTimers(COleDateTime(0.0));
        // In case 0 the total timer runs from 30 December 1899 to this end time, 3978113400
        // seconds, which is more than the 2147483647 of a signed 32-bit number. The save must
        // still succeed, with the value held at that limit.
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
    // Both calls start at 00:00 UTC, before the switch. Their rows still differ, 01:00 for the
    // first and 02:00 for the second, because the offset follows the clock at the time of the
    // save.
    const COleDateTime odtStart(2026, 3, 29, 0, 0, 0);
    ASSERT_TRUE(store.SaveCallStat(*MakeCall(1, true, odtStart), odtStart));
    // Moves the clock from 00:30 to 01:30 UTC, past the switch at 01:00 UTC, while the store stays
    // connected. An offset remembered from the first save would now be an hour short.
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
    // This save makes the store build its commands on the first connection, so the last save can
    // show that they also work on another one.
    ASSERT_TRUE(store.SaveCallStat(*MakeCall(1, true, odtStart), odtStart));
    // Dropped over the fixture's connection, so the store learns of it only when its next insert
    // fails.
    m_pConn->Execute(CString(u"DROP TABLE ") + Q(u"Statistic_Call"));
    EXPECT_FALSE(store.SaveCallStat(*MakeCall(2, true, odtStart), odtStart));
    EXPECT_EQ(log.CountContaining(u"CStatADO::SaveCallStat"), 1u);
    EXPECT_NE(store.GetLastHResult(), 0);

    // A second store, wrapped in the facade, makes the table again on its own connection. The new
    // table is empty, so the one row counted at the end is call 3.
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
    // Full retries are asked for, so only an early end of the operation explains that the clock
    // has not moved. The clock stands still unless something sleeps or advances it.
    EXPECT_FALSE(thread.RunStatOperation(CStatDBThread::ERetry::Full, [&](CStatDb& db) { return db.SaveCallStat(*pCall, COleDateTime()); }));
    EXPECT_EQ(GetTickCount64() - nStart, 0u) << "no reconnect sleep";
    EXPECT_EQ(log.CountContaining(u"no connection string for the statistics database"), 1u) << "the store's line only";
}

// An agent entry as the live call makes it, with every value of its row told apart from the others.
std::unique_ptr<CKvCallAgent> MakeStatAdoAgent(LONG nAgentId, const COleDateTime& odtStart)
{
    auto pAgent = std::make_unique<CKvCallAgent>(1, nAgentId, odtStart);
    // The offsets are in seconds: 7200 is two hours ahead of UTC and -18000 five hours behind. The
    // negative one would come back wrong from a column or parameter without a sign.
    pAgent->m_nUTCOffsetAgent = 7200;
    pAgent->m_nUTCOffsetRespondent = -18000;
    pAgent->m_nSessionIdAgent = 900 + nAgentId;
    pAgent->m_bDiversionOnBusy = true;
    pAgent->m_bDiversionOnAgentPaused = true;
    pAgent->m_bAgentDisconnected = true;
    const auto at = [&](int nSeconds) { return odtStart + COleDateTimeSpan(0, 0, 0, nSeconds); };
    // Each pair of calls is one run of a timer: ringing lasts 4 s, speaking 30, hold 2 and
    // clerical work 7. The hold from 10 to 12 lies within the speaking time and is not taken off
    // it, so Speaking_Time stays 30.
    pAgent->m_timerRinging.SetRunning(true, at(0));
    pAgent->m_timerRinging.SetRunning(false, at(4));
    pAgent->m_timerSpeaking.SetRunning(true, at(4));
    pAgent->m_timerSpeaking.SetRunning(false, at(34));
    pAgent->m_timerOnHold.SetRunning(true, at(10));
    pAgent->m_timerOnHold.SetRunning(false, at(12));
    pAgent->m_timerClerical.SetRunning(true, at(34));
    pAgent->m_timerClerical.SetRunning(false, at(41));
    // Left running on purpose of the value: its time depends on the end passed to the save, 60 for
    // an end one minute after the start and 20 for one after 20 seconds.
    pAgent->m_timerProcessing.SetRunning(true, at(0));
    return pAgent;
}

TEST_P(StatADOTest, AnAgentRowTakesItsValuesFromTheEntryAndTheCall)
{
    CTestClock clock(2026, 7, 14, 9, 30, 0);  // summer time in Berlin: UTC+2
    CMemoryAppLog log;
    CStatADO store(false);
    const COleDateTime odtStart(2026, 7, 14, 9, 0, 0);
    auto pCall = MakeCall(-42, true, odtStart);
    pCall->SetTaskId(17);
    pCall->SetTaskSubResult(5);
    auto pAgent = MakeStatAdoAgent(3, odtStart);
    ASSERT_TRUE(store.SaveAgentStat(*pAgent, *pCall, odtStart + COleDateTimeSpan(0, 0, 1, 0)));
    ASSERT_EQ(Rows(u"Statistic_Agent"), 1);
    // CallID, Inbound and the task values come from the call, the timers, offsets, flags and
    // session from the agent entry. DialingMode and ListID are compared with the call's own
    // getters, as the test sets neither. The session id is 900 + 3.
    const struct {
        const char16_t* pszColumn;
        int64_t nValue;
    } columns[] = {
        {u"CallID", 42},  // the call's id, positive
        {u"Inbound", 1},
        {u"DialingMode", pCall->GetDialingMode()},
        {u"AgentDisconnected", 1},
        {u"StartTimeUTCOffsetAgent", 7200},
        {u"StartTimeUTCOffsetRespondent", -18000},
        {u"Ringing_Time", 4},
        {u"Speaking_Time", 30},
        {u"On_Hold_Time", 2},
        {u"Clerical_Time", 7},
        {u"Processing_Time", 60},  // still running at the end time
        {u"TaskID", 17},
        {u"TaskResult", -1},  // a code held as 65535
        {u"TaskSubResult", 5},
        {u"ListID", pCall->GetListId()},
        {u"DiversionOnBusy", 1},
        {u"DiversionOnNoAnswer", 0},
        {u"DiversionOnAgentPaused", 1},
        {u"OverflowNoMember", 0},
        {u"SessionIdAgent", 903},
    };
    for (const auto& c : columns) EXPECT_EQ(AgentColumn(3, c.pszColumn).AsInt64(), c.nValue) << CString(c.pszColumn).ToUtf8();
    EXPECT_EQ(Milliseconds(AgentColumn(3, u"StartTimeUTC")), OleDateToMilliseconds(odtStart.m_dt)) << "the entry's creation";
    EXPECT_EQ(Milliseconds(AgentColumn(3, u"StartTime")), OleDateToMilliseconds(odtStart.m_dt) + 2 * 3600 * 1000)
        << "the server's offset, not the agent's";
    EXPECT_EQ(log.Lines().size(), 0u);
}

TEST_P(StatADOTest, ACallsIdAndDirectionAreTheSameInItsCallAndAgentRows)
{
    CStatADO store(false);
    const COleDateTime odtStart(2026, 1, 20, 23, 30, 0);
    // Both signs are paired with both directions, so neither the removal of the sign nor the
    // stored direction can depend on the other.
    const struct {
        LONG nCallId;
        bool bInbound;
        int64_t nStored;
    } cases[] = {{-42, true, 42}, {-43, false, 43}, {44, true, 44}, {45, false, 45}};
    LONG nAgentId = 0;
    for (const auto& c : cases) {
        auto pCall = MakeCall(c.nCallId, c.bInbound, odtStart);
        ASSERT_TRUE(store.SaveCallStat(*pCall, odtStart)) << c.nCallId;
        // Two agents per call: the first call gets agents 1 and 2 and leaves nAgentId at 2, so the
        // loop below reads nAgentId - 1 and nAgentId. Four calls make the eight rows counted at
        // the end.
        for (int i = 0; i < 2; ++i) ASSERT_TRUE(store.SaveAgentStat(*MakeStatAdoAgent(++nAgentId, odtStart), *pCall, odtStart)) << c.nCallId;
        EXPECT_EQ(CallColumn(static_cast<LONG>(c.nStored), c.bInbound, u"CallID").AsInt64(), c.nStored) << c.nCallId;
        for (LONG nAgent : {nAgentId - 1, nAgentId}) {
            EXPECT_EQ(AgentColumn(nAgent, u"CallID").AsInt64(), c.nStored) << c.nCallId;
            EXPECT_EQ(AgentColumn(nAgent, u"Inbound").AsInt64(), c.bInbound ? 1 : 0) << c.nCallId;
        }
    }
    EXPECT_EQ(Rows(u"Statistic_Call"), 4);
    EXPECT_EQ(Rows(u"Statistic_Agent"), 8) << "no update of an agent row: each save is a row";
}

TEST_P(StatADOTest, ATimerStillRunningCountsUpToTheEndTimeRoundedHalfAwayFromZero)
{
    CStatADO store(false);
    auto pCall = MakeCall(5, true, COleDateTime(2026, 1, 20, 10, 0, 0));
    const struct {
        // The length of the second run when the row is saved. The finished first run adds 30 s, so
        // 12400 ms gives 42.4, stored as 42, and 12600 ms gives 42.6, stored as 43.
        int nRunningMs;
        int64_t nSeconds;
    } cases[] = {{12400, 42}, {12600, 43}, {0, 30}};
    LONG nAgentId = 0;
    // At several phases of a second, so that no rounding happens to line up with whole seconds.
    for (int nPhaseMs : {0, 250, 730}) {
        for (const auto& c : cases) {
            const COleDateTime odtStart(COleDateTime(2026, 1, 20, 10, 0, 0).m_dt + nPhaseMs / 86400000.0);
            const COleDateTime odtEnd(odtStart.m_dt + 60.0 / 86400.0);
            CKvCallAgent agent(1, ++nAgentId, odtStart);
            agent.m_timerSpeaking.SetRunning(true, odtStart);
            agent.m_timerSpeaking.SetRunning(false, odtStart + COleDateTimeSpan(0, 0, 0, 30));
            // The start is counted back from the end, so the open run has the wanted length at
            // each phase. With 12.6 s it starts 47.4 s after odtStart, well after the first run
            // stopped at 30.
            agent.m_timerSpeaking.SetRunning(true, COleDateTime(odtEnd.m_dt - c.nRunningMs / 86400000.0));
            ASSERT_TRUE(store.SaveAgentStat(agent, *pCall, odtEnd));
            EXPECT_EQ(AgentColumn(nAgentId, u"Speaking_Time").AsInt64(), c.nSeconds) << c.nRunningMs << " ms at phase " << nPhaseMs;
            EXPECT_EQ(AgentColumn(nAgentId, u"Ringing_Time").AsInt64(), 0) << "a timer that never ran";
        }
    }
}

TEST_P(StatADOTest, ARejectedAgentRowIsLoggedClosesTheConnectionAndIsNotRetriedAsAnUpdate)
{
    CMemoryAppLog log;
    CStatADO store(false);
    const COleDateTime odtStart(2026, 7, 14, 9, 0, 0);
    auto pCall = MakeCall(8, true, odtStart);
    // The same kind of row is accepted before the table is changed, so the later refusal can come
    // only from the added column.
    ASSERT_TRUE(store.SaveAgentStat(*MakeStatAdoAgent(1, odtStart), *pCall, odtStart));
    AddRequiredColumn(u"Statistic_Agent");
    MarkConnection(store);
    // Makes sure that the marker is in place and the connection open before the failure; otherwise
    // the false expected afterwards would prove nothing.
    ASSERT_TRUE(StillConnected(store));
    EXPECT_FALSE(store.SaveAgentStat(*MakeStatAdoAgent(2, odtStart), *pCall, odtStart));
    EXPECT_EQ(log.CountContaining(u"CStatADO::SaveAgentStat"), 1u);
    EXPECT_EQ(store.GetLastHResult(), static_cast<LONG>(0x80040E2F)) << "the writer gives up on it at once";
    EXPECT_FALSE(StillConnected(store)) << "the failure closed the connection";
    // The row of agent 1 went when AddRequiredColumn emptied the table, and that of agent 2 was
    // refused, so 0 is left.
    EXPECT_EQ(Rows(u"Statistic_Agent"), 0);
}

TEST_P(StatADOTest, AnInsertRefusedForAnotherReasonThanAnExistingRowIsAFailureNotASilentRewrite)
{
    CMemoryAppLog log;
    CStatADO store(false);
    const COleDateTime odtStart(2026, 7, 14, 9, 0, 0);
    // The refusal is reported in the same class as a duplicate key, so the error alone cannot tell
    // the store that a row exists. A rewrite that matches no row must not turn the failed insert
    // into a success.
    AddRequiredColumn(u"Statistic_Call");
    MarkConnection(store);
    EXPECT_FALSE(store.SaveCallStat(*MakeCall(9, true, odtStart), odtStart)) << "no row holds the call";
    EXPECT_EQ(log.CountContaining(u"CStatADO::SaveCallStat"), 1u);
    EXPECT_EQ(log.CountContaining(u"CStatADO::SaveCallStatWithUpdate"), 0u) << "under the insert's name";
    EXPECT_EQ(log.CountContaining(u"Required"), 1u) << "with the insert's own error";
    EXPECT_EQ(store.GetLastHResult(), static_cast<LONG>(0x80040E2F));
    EXPECT_FALSE(StillConnected(store));
    EXPECT_EQ(Rows(u"Statistic_Call"), 0);

    // Called for itself, the rewrite of no row still succeeds.
    const size_t nLines = log.Lines().size();
    EXPECT_TRUE(store.SaveCallStatWithUpdate(*MakeCall(9, true, odtStart), odtStart));
    EXPECT_EQ(log.Lines().size(), nLines);
}

TEST_P(StatADOTest, TheWritersAgentMessageWritesTheRowAndARejectedOneEndsWithoutRetries)
{
    CTestClock clock(2026, 7, 14, 9, 30, 0);  // a retry's reconnect sleep would show as time passed
    CMemoryAppLog log;
    const COleDateTime odtStart(2026, 7, 14, 9, 0, 0);
    auto pCall = MakeCall(-12, true, odtStart);
    CStatDBThread thread;  // the production facade and store, from the configuration
    // The agent entry and the payload are handed over as raw pointers that the test does not free,
    // so their ownership goes with the message. The call is only lent through pCall.get() and must
    // outlive the dispatch. The message is handled before the function returns, so the row can be
    // read at once.
    const auto post = [&](LONG nAgentId) {
        auto* pPayload = new CKvCallStatPayload{odtStart + COleDateTimeSpan(0, 0, 0, 20), pCall.get()};
        return thread.DispatchStatMessage(WM_STAT_SAVE_AGENT_STAT, reinterpret_cast<WPARAM>(MakeStatAdoAgent(nAgentId, odtStart).release()),
                                          reinterpret_cast<LPARAM>(pPayload));
    };
    ASSERT_TRUE(post(1));
    EXPECT_EQ(AgentColumn(1, u"CallID").AsInt64(), 12);
    EXPECT_EQ(AgentColumn(1, u"Processing_Time").AsInt64(), 20) << "read at the message's time";
    EXPECT_EQ(log.Lines().size(), 0u);

    AddRequiredColumn(u"Statistic_Agent");
    const ULONGLONG nStart = GetTickCount64();
    // True although the row is refused: the result says that the message was handled, not that
    // something was written.
    ASSERT_TRUE(post(2));
    EXPECT_EQ(GetTickCount64() - nStart, 0u) << "no reconnect sleep";
    EXPECT_EQ(log.CountContaining(u"CStatADO::SaveAgentStat"), 1u) << "one attempt";
    EXPECT_EQ(Rows(u"Statistic_Agent"), 0);
}

TEST_P(StatADOTest, TheServerRecordingOfACallIsFoundByCallAndSource)
{
    CMemoryAppLog log;
    // The database numbers the rows itself, and with a single writer the highest ConversationID is
    // the one just inserted.
    const auto insert = [&](int nCallId, int nSource) {
        m_pConn->Execute(CString(u"INSERT INTO ") + Q(u"Statistic_RecordedConversations") + u" (" + Q(u"CallID") + u", " +
                         Q(u"RecordingSource") + u") VALUES (" + CString::FromUtf8(std::to_string(nCallId)) + u", " +
                         CString::FromUtf8(std::to_string(nSource)) + u")");
        return m_pConn->QueryValue(CString(u"SELECT max(") + Q(u"ConversationID") + u") FROM " + Q(u"Statistic_RecordedConversations"))
            .AsInt64();
    };
    insert(5, 1);
    // Source 0 is the one the lookup accepts. Call 5 also has a recording of source 1, inserted
    // earlier, so a lookup by call alone could return the wrong id.
    const int64_t nServerRecording = insert(5, 0);
    insert(6, 1);
    insert(6, 2);
    CStatADO store(false);
    const struct {
        LONG nCallId;
        bool bResult;
        LONG nConversationId;
    } cases[] = {
        {5, true, static_cast<LONG>(nServerRecording)},
        {6, true, -7},  // only recordings of other sources: the output stays
        {7, true, -7},  // no recording at all
        {0, false, -7},
        {-5, false, -7},  // the negative id of a call that has one
    };
    for (const auto& c : cases) {
        // The result tells only whether the lookup ran; true also covers a call without a
        // recording. The caller sees that nothing was found by its preset value, here -7, staying
        // as it was.
        LONG nConversationId = -7;
        EXPECT_EQ(store.GetVocatraServerBasedRecordedConversationIdForCallId(c.nCallId, nConversationId), c.bResult) << c.nCallId;
        EXPECT_EQ(nConversationId, c.nConversationId) << c.nCallId;
    }
    EXPECT_EQ(log.Lines().size(), 0u);

    // Without the table only a query fails: an id that sends none is false and silent, another is logged.
    m_pConn->Execute(CString(u"DROP TABLE ") + Q(u"Statistic_RecordedConversations"));
    LONG nConversationId = -7;
    EXPECT_FALSE(store.GetVocatraServerBasedRecordedConversationIdForCallId(0, nConversationId));
    EXPECT_EQ(log.Lines().size(), 0u) << "no query for call id 0";
    EXPECT_FALSE(store.GetVocatraServerBasedRecordedConversationIdForCallId(5, nConversationId));
    EXPECT_EQ(log.CountContaining(u"CStatADO::GetVocatraServerBasedRecordedConversationIdForCallId"), 1u);
    EXPECT_EQ(nConversationId, -7);
}

// The TEST_P bodies run only through an instantiation, and this one gives them the backends as
// their parameter.
QEL_INSTANTIATE_BACKENDS(StatADOTest);

}  // namespace
