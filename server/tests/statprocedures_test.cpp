// The statistics store's procedure calls on both backends: the service-level procedures as the server
// runs them, plain statements, and the first value of the first row as each store reads it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/settings/databaseconnectionconfiguration.h"
#include "platform/timeutil.h"
#include "server/stats/statado.h"
#include "server/stats/statodbc.h"
#include "server/stats/statprocedures.h"
#include "server/tests/statdbtestenv.h"
#include "testsupport/logcapture.h"
#include "testsupport/timezone.h"

namespace {

// The schema prefix is dropped, so "{call dbo.ZT5K_SLA1(0)}" gives the name ZT5K_SLA1 and the
// arguments {0}; spaces and the case of CALL don't matter. Text that isn't wholly a call with
// integer arguments is refused, such as a missing brace or an argument x.
TEST(StatProcedureCall, TheCallEscapeNamesTheProcedureAndItsIntegerArguments)
{
    struct {
        const char16_t* pszStatement;
        bool bCall;
        const char16_t* pszName;
        std::vector<int64_t> arrArgs;
    } cases[] = {
        {u"{call dbo.ZT5K_SLA1(0)}", true, u"ZT5K_SLA1", {0}},
        {u"  {CALL dbo.sla_2( 17 )} ", true, u"sla_2", {17}},
        {u"{call my_proc()}", true, u"my_proc", {}},
        {u"{call dbo.p(1, -2)}", true, u"p", {1, -2}},
        {u"{call dbo.p(x)}", false, u"", {}},
        {u"{call dbo.p; DROP TABLE t(0)}", false, u"", {}},
        {u"{call dbo.(0)}", false, u"", {}},
        {u"SELECT 1", false, u"", {}},
        {u"{call dbo.p(0)", false, u"", {}},
    };
    for (const auto& c : cases) {
        CString strName;
        std::vector<int64_t> arrArgs;
        const bool bCall = statprocedures::ParseCall(CString(c.pszStatement), strName, arrArgs);
        EXPECT_EQ(bCall, c.bCall) << CString(c.pszStatement).ToUtf8();
        // The name and arguments are compared after an expected success, so the test says nothing
        // about what a refused parse leaves in them.
        if (bCall && c.bCall) {
            EXPECT_EQ(strName, CString(c.pszName)) << CString(c.pszStatement).ToUtf8();
            EXPECT_EQ(arrArgs, c.arrArgs) << CString(c.pszStatement).ToUtf8();
        }
    }
}

class StatProcedureTest : public CStatDbBackendTest {
protected:
    void SetUp() override
    {
        // A skip or fatal failure in the base set-up returns from that function alone, so it must
        // be checked here before m_pConn is used.
        CStatDbBackendTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        m_pConn->Execute(CString(u"CREATE TABLE ") + Q(u"Statistic_InboundGroup") + u" (" + Q(u"StatInboundID") + u" " +
                         Type(DbColumnType::Int) + u", " + Q(u"InboundGroupID") + u" " + Type(DbColumnType::Int) + u", " +
                         Q(u"Speaking_Time") + u" " + Type(DbColumnType::Int) + u", " + Q(u"StartTime") + u" " +
                         Type(DbColumnType::DateTime) + u", " + Q(u"OverflowNoMember") + u" " + Type(DbColumnType::Bit) +
                         u")");
    }
    // A call of the group that started at the local time (the test's day unless the day is given).
    void AddCall(LONG nGroupId, LONG nSpeaking, int nHour, int nMinute, int nSecond, bool bOverflow = false, int nDay = 14)
    {
        // Parameters count from 0 in the order of the column list, so a new column needs its place
        // in both the list and the binds below.
        const std::unique_ptr<CDbStatement> pInsert = m_pConn->Prepare(
            CString(u"INSERT INTO ") + Q(u"Statistic_InboundGroup") + u" (" + Q(u"StatInboundID") + u", " +
            Q(u"InboundGroupID") + u", " + Q(u"Speaking_Time") + u", " + Q(u"StartTime") + u", " + Q(u"OverflowNoMember") +
            u") VALUES (?, ?, ?, ?, ?)");
        // The fixture is built anew for each test, so the row ids start at 1 every time.
        pInsert->BindInt(0, ++m_nRows);
        pInsert->BindInt(1, nGroupId);
        pInsert->BindInt(2, nSpeaking);
        pInsert->BindDateTime(3, COleDateTime(2026, 7, nDay, nHour, nMinute, nSecond));
        pInsert->BindInt(4, bOverflow ? 1 : 0);
        pInsert->Execute();
    }
    static int Run(const char16_t* pszStatement)
    {
        CStatADO store(false);
        return store.RunStoredProcedure(CString(pszStatement));
    }

    // 13:10:20 local time in Berlin (summer time, UTC+2).
    CScopedTimeZone m_zone{"Europe/Berlin"};
    // The clock is set in UTC. Local 14 July began at 22:00 UTC on the 13th, so calls at 00:00 and
    // 01:40 local time count as today only if the day is taken in local time.
    CTestClock m_clock{2026, 7, 14, 11, 10, 20};
    LONG m_nRows = 0;
};

TEST_P(StatProcedureTest, TheShareOfTodaysAnsweredCallsPerGroupAndForAll)
{
    AddCall(4, 30, 13, 5, 0);
    AddCall(4, 0, 12, 10, 0);
    AddCall(4, 12, 1, 40, 0);
    AddCall(4, 9, 0, 0, 0);            // the first second of the day
    AddCall(4, 0, 23, 59, 59, false, 13);  // yesterday
    AddCall(4, 0, 13, 0, 0, true);     // overflowed for want of members: not counted
    AddCall(5, 0, 13, 9, 0);
    // Group 4 has four calls that count, with speaking times 30, 0, 12 and 9. Three are above
    // zero, which gives 75.
    EXPECT_EQ(Run(u"{call dbo.ZT5K_SLA1(4)}"), 75);
    EXPECT_EQ(Run(u"{call dbo.ZT5K_SLA1(5)}"), 0);
    EXPECT_EQ(Run(u"{call dbo.ZT5K_SLA1(0)}"), 60) << "3 of 5 over every group";
    // An empty group gives 100 rather than a division by zero.
    EXPECT_EQ(Run(u"{call dbo.ZT5K_SLA1(9)}"), 100) << "no calls";
}

TEST_P(StatProcedureTest, TheLastHalfHourCountsFewerThanThirtyMinuteBoundaries)
{
    // Now is 13:10:20; 12:41:00 is 29 boundaries back, 12:40:59 thirty.
    AddCall(4, 1, 12, 41, 0);
    // Only 29 minutes and 21 seconds have passed since this call, so a test on elapsed time would
    // count it. Counting the minute changes leaves it out.
    AddCall(4, 0, 12, 40, 59);
    AddCall(4, 0, 13, 9, 0);
    // One answered call of the two that count gives 50; with the 12:40:59 call it would be one of
    // three.
    EXPECT_EQ(Run(u"{call dbo.ZT5K_SLA2(4)}"), 50);
    EXPECT_EQ(Run(u"{call dbo.zt5k_sla2(0)}"), 50) << "names as the database compares them";
}

// The stores differ on purpose in this table: ADO cuts 2.9 to 2 and reads the text '12' as 0,
// while ODBC gives 0 and 12. 5000000000 is beyond a 32-bit int and gives 0 in both, not a wrapped
// number.
TEST_P(StatProcedureTest, TheFirstValueOfTheFirstRowAsEachStoreReadsIt)
{
    struct {
        const char16_t* pszStatement;
        int nAdo;
        int nOdbc;
    } cases[] = {
        {u"SELECT 7", 7, 7},
        {u"SELECT CAST(2.9 AS REAL)", 2, 0},
        {u"SELECT CAST(-2.9 AS REAL)", -2, 0},
        {u"SELECT 5000000000", 0, 0},
        {u"SELECT 'x'", 0, 0},
        {u"SELECT '12'", 0, 12},
        {u"SELECT NULL", 0, 0},
    };
    CStatODBC odbc(false);
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.pszStatement), c.nAdo) << CString(c.pszStatement).ToUtf8();
        EXPECT_EQ(odbc.RunStoredProcedure(CString(c.pszStatement)), c.nOdbc) << CString(c.pszStatement).ToUtf8();
    }
    // No row, NULL and an unreadable value give the same 0, so a caller can't tell them apart from
    // a real 0.
    EXPECT_EQ(Run(u"SELECT 1 WHERE 1 = 0"), 0) << "no row";
}

TEST_P(StatProcedureTest, FailuresGiveZeroAndAreLoggedUnderTheStoresName)
{
    CMemoryAppLog log;
    EXPECT_EQ(Run(u"{call dbo.NoSuchProcedure(0)}"), 0);
    EXPECT_EQ(Run(u"SELECT * FROM NoSuchTable"), 0);
    // One log line per failed call. The count is taken before the configuration is erased, so the
    // later failures can't add to it.
    EXPECT_EQ(log.CountContaining(u"CStatADO::RunStoredProcedure: "), 2u);
    CDatabaseConnectionConfiguration::EraseAll();
    EXPECT_EQ(Run(u"SELECT 7"), 0) << "no configuration, no connection";
    CStatODBC odbc(true);
    EXPECT_EQ(odbc.RunStoredProcedure(CString(u"SELECT 7")), 0);
    EXPECT_EQ(log.CountContaining(u"' in CStatODBC::RunStoredProcedure"), 1u);
}

QEL_INSTANTIATE_BACKENDS(StatProcedureTest);

}  // namespace
