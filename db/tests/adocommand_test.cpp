// The connection and command wrappers: parameter types and values, retries, errors and the open rules.
#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "db/ado/accessconnectionpool.h"
#include "db/ado/adocommand.h"
#include "db/tests/adotestenv.h"
#include "platform/msgloop.h"
#include "platform/timeutil.h"
#include "testsupport/tempdir.h"

namespace {

// qel_test_conflict(): fails as a deadlock (SQLite: busy) while conflicts are left, else gives 1. On SQLite
// it is registered on every connection the process opens; on PostgreSQL it is made in the test's schema.
std::atomic<int> g_nConflictsLeft{0};
// Counts failing calls as well as successful ones. PostgreSQL has a sequence for this instead.
std::atomic<int> g_nConflictCalls{0};

void TestConflict(sqlite3_context* pContext, int, sqlite3_value**)
{
    ++g_nConflictCalls;
    if (g_nConflictsLeft > 0) {
        --g_nConflictsLeft;
        // The order matters: sqlite3_result_error sets the code to SQLITE_ERROR, so the busy code
        // has to be set after the text or it would be lost.
        sqlite3_result_error(pContext, "database is locked", -1);
        sqlite3_result_error_code(pContext, SQLITE_BUSY);
        return;
    }
    sqlite3_result_int(pContext, 1);
}

// Has the signature SQLite calls for each new connection; a result other than SQLITE_OK would make
// the opening fail.
int RegisterTestConflict(sqlite3* pDb, char**, const sqlite3_api_routines*)
{
    return sqlite3_create_function(pDb, "qel_test_conflict", 0, SQLITE_UTF8, nullptr, &TestConflict, nullptr, nullptr);
}

// Gives the tests a table with one column for each kind of value and a function that fails on
// demand, so that retries can be provoked and counted on both backends.
class AdoCommandTest : public CAdoBackendTest {
protected:
    void SetUp() override
    {
        // The static makes the registration happen once in the process although SetUp runs for
        // each test. It comes before the base class's SetUp because SQLite applies it to
        // connections opened afterwards.
        static const int s_nRegistered =
            sqlite3_auto_extension(reinterpret_cast<void (*)()>(&RegisterTestConflict));
        ASSERT_EQ(s_nRegistered, SQLITE_OK);
        CAdoBackendTest::SetUp();
        if (!m_pConn) return;
        m_connection.Execute(CString(u"CREATE TABLE \"Calls\" (\"ID\" ") + Type(DbColumnType::Int) + u", \"Name\" " +
                             Type(DbColumnType::Text) + u", \"Started\" " + Type(DbColumnType::DateTime) + u", \"Big\" " +
                             Type(DbColumnType::BigInt) + u", \"Rate\" " + Type(DbColumnType::Double) + u", \"Data\" " +
                             Type(DbColumnType::Blob) + u", \"Key\" " + (m_bPg ? u"uuid" : u"UNIQUEIDENTIFIER") + u")");
        if (m_bPg) {
            // The sequence does the counting because a rollback does not undo nextval, so a call
            // that raises the error still counts; a counter kept in a table would be set back with
            // the failed statement. With a budget of 1, the first call gets 1 and fails, and the
            // second gets 2 and succeeds.
            m_pConn->ExecuteScript(CString(
                u"CREATE SEQUENCE \"ConflictCalls\"; CREATE TABLE \"ConflictBudget\" (\"N\" integer);"
                u"INSERT INTO \"ConflictBudget\" VALUES (0);"
                u"CREATE FUNCTION qel_test_conflict() RETURNS integer LANGUAGE plpgsql AS $f$ BEGIN "
                u"IF nextval('\"ConflictCalls\"') <= (SELECT \"N\" FROM \"ConflictBudget\") THEN "
                u"RAISE EXCEPTION 'deadlock detected' USING ERRCODE = '40P01'; END IF; RETURN 1; END $f$"));
        }
    }

    // The next n calls of qel_test_conflict() fail; the count of calls starts again.
    void SetConflicts(int n)
    {
        g_nConflictsLeft = n;
        g_nConflictCalls = 0;
        if (!m_bPg) return;
        // After the restart the next call gets 1 again, so it is compared with the new budget from
        // the beginning.
        m_pConn->Execute(CString(u"ALTER SEQUENCE \"ConflictCalls\" RESTART"));
        m_pConn->Execute(CString(u"UPDATE \"ConflictBudget\" SET \"N\" = ") + CString::FromUtf8(std::to_string(n)));
    }
    int ConflictCalls()
    {
        if (!m_bPg) return g_nConflictCalls;
        // A restarted sequence already shows 1 as last_value before anything has called it;
        // is_called tells that state from one real call.
        return static_cast<int>(m_pConn->QueryValue(CString(
            u"SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM \"ConflictCalls\"")).AsInt64());
    }
};

// The command is set up once and run three times with new values, then a second command reads the
// rows back and compares them type by type.
TEST_P(AdoCommandTest, ParametersAreDeclaredOnceAndAssignedForEachExecution)
{
    CADOCommand cmd(true);
    cmd.SetCommand(CString(u"INSERT INTO \"Calls\" (\"ID\", \"Name\", \"Started\", \"Big\", \"Rate\", \"Key\") "
                           u"VALUES (?, ?, ?, ?, ?, ?)"),
                   Access());
    cmd.AddParameter(ado::adInteger, -1);
    cmd.AddParameter(ado::adVarWChar, 5);
    cmd.AddParameter(ado::adDate, -1);
    cmd.AddParameter(ado::adBigInt, -1);
    cmd.AddParameter(ado::adDouble, -1);
    // The result is the number of parameters so far, so the sixth gives 6 while its index in the
    // setters is 5.
    EXPECT_EQ(cmd.AddParameter(ado::adGUID, -1), 6);
    const COleDateTime odt(2024, 5, 1, 10, 30, 15);
    // All sixteen bytes differ, so a swapped byte order in any part of the GUID would show in the
    // comparison.
    const GUID guid = {0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
    for (int i = 0; i < 3; ++i) {
        cmd.SetParameterLong(0, i);
        cmd.SetParameterString(1, CString(u"abcdefgh"));
        if (i == 2) cmd.SetParameterDateTime(2, COleDateTime());  // the value 0: NULL
        else cmd.SetParameterDateTime(2, odt);
        // 2^53 + 1 cannot be held by a double, which would round it to 2^53; reading back the
        // exact number proves that the value took no detour through one.
        cmd.SetParameterInt64(3, (LONGLONG(1) << 53) + 1 + i);  // beyond a double's precision
        cmd.SetParameterDouble(4, 0.5 * i);
        cmd.SetParameterGuid(5, guid);
        EXPECT_EQ(cmd.Execute(m_connection), 1);
    }

    CADOCommand query;
    query.SetCommand(CString(u"SELECT \"Name\", \"Started\", \"Big\", \"Rate\", \"Key\" FROM \"Calls\" WHERE \"ID\" = ?"),
                     Access());
    query.AddParameter(ado::adInteger, -1);
    for (int i = 0; i < 3; ++i) {
        query.SetParameterLong(0, i);
        auto pRs = query.ExecuteRecord(m_connection);
        EXPECT_EQ(CADODatabase::GetFieldString(*pRs, 0, CString()), CString(u"abcde"));
        const COleDateTime got = CADODatabase::GetFieldDateTime(*pRs, 1);
        if (i == 2) {
            EXPECT_EQ(got.GetStatus(), COleDateTime::null);
        } else {
            EXPECT_EQ(got.GetStatus(), COleDateTime::valid);
            // Dates are fractions of a day, so they are compared with a tolerance: 1e-8 of a day
            // is a little under a millisecond.
            EXPECT_NEAR(static_cast<DATE>(got), static_cast<DATE>(odt), 1e-8);
        }
        EXPECT_EQ(CADODatabase::GetFieldInt64(*pRs, 2, 0), (LONGLONG(1) << 53) + 1 + i);
        EXPECT_DOUBLE_EQ(CADODatabase::GetFieldDouble(*pRs, 3, -1), 0.5 * i);
        // The GUID comes back whole: a server database's uuid column shows it in its own text form.
        const GUID got4 = CADODatabase::GetFieldGuid(*pRs, 4);
        EXPECT_EQ(std::memcmp(&got4, &guid, 16), 0);
        if (m_bPg) {
            EXPECT_EQ(CADODatabase::GetFieldString(*pRs, 4, CString()), CString(u"01020304-0506-0708-090A-0B0C0D0E0F10"));
        }
    }
    // No row for a record is an error, not an empty record.
    query.SetParameterLong(0, 99);
    EXPECT_THROW(query.ExecuteRecord(m_connection), _com_error);
}

// Checks the retry loop by itself: the failures are raised by hand on the ADO connection, without
// SQL, so the number of attempts is exact.
TEST_P(AdoCommandTest, DeadlocksAreRetriedAtOnceUpToFiveMoreTimes)
{
    struct Case {
        const char16_t* pszState;  // what the database reports on each failing attempt
        int nFailures;             // attempts that fail before one succeeds
        int nCallsExpected;
        bool bThrows;
    };
    const Case cases[] = {
        {u"40P01", 100, 6, true},   // a deadlock on every attempt: six calls, then the error
        {u"40P01", 1, 2, false},    // on the first attempt only: the second call succeeds
        {u"40001", 5, 6, false},    // serialization failures count as deadlocks; the sixth call succeeds
        {u"42601", 1, 1, true},     // any other error is not retried
    };
    for (const Case& c : cases) {
        int nCalls = 0;
        auto run = [&] {
            // E_FAIL and the native deadlock code together describe the error worth another
            // attempt; an error has to match both.
            CADOConnection::RunWithRetry(m_pAdo.get(), E_FAIL, CADOConnection::kNativeDeadlock, [&] {
                // The counter goes up before the comparison, so with nFailures = 5 the calls 1 to
                // 5 raise the error and the sixth gets through, which is the last attempt allowed.
                if (++nCalls <= c.nFailures) m_pAdo->Raise(CDBException(CString(c.pszState), 1, CString(u"conflict")));
            });
        };
        if (c.bThrows) EXPECT_THROW(run(), _com_error) << CString(c.pszState).ToUtf8();
        else EXPECT_NO_THROW(run());
        EXPECT_EQ(nCalls, c.nCallsExpected) << CString(c.pszState).ToUtf8();
    }
    // The native code alone is not enough: a deadlock number under another code is not retried.
    int nCalls = 0;
    // The same deadlock is raised as above, but the code asked for is a different one, so the
    // first error goes straight to the caller.
    EXPECT_THROW(CADOConnection::RunWithRetry(m_pAdo.get(), DB_E_ERRORSINCOMMAND, CADOConnection::kNativeDeadlock,
                                              [&] {
                                                  ++nCalls;
                                                  m_pAdo->Raise(CDBException(CString(u"40P01"), 1, CString(u"x")));
                                              }),
                 _com_error);
    EXPECT_EQ(nCalls, 1);
}

// Runs each way of sending a statement against the failing function and counts how often the
// database was really asked, which an outcome alone would not show.
TEST_P(AdoCommandTest, EveryCallThatMeetsADeadlockRetriesIt)
{
    CADOCommand insert(true);
    // The function sits inside the statement, so the conflict arises while the database runs it
    // and takes the same path as a real one.
    insert.SetCommand(CString(u"INSERT INTO \"Calls\" (\"ID\") VALUES (qel_test_conflict() + ?)"), Access());
    insert.AddParameter(ado::adInteger, -1);
    CADOCommand query(true);
    query.SetCommand(CString(u"SELECT qel_test_conflict() + ? AS \"N\""), Access());
    query.AddParameter(ado::adInteger, -1);
    const CString strSelect(u"SELECT qel_test_conflict() AS \"N\"");
    struct Call {
        const char* pszName;
        std::function<void()> run;
        bool bRetries;
    };
    const Call calls[] = {
        {"CADOCommand::Execute", [&] { insert.SetParameterLong(0, 1); insert.Execute(m_connection); }, true},
        {"CADOCommand::ExecuteQuery", [&] { query.SetParameterLong(0, 1); query.ExecuteQuery(m_connection); }, true},
        {"CADOCommand::ExecuteRecord", [&] { query.SetParameterLong(0, 1); query.ExecuteRecord(m_connection); }, true},
        {"CADOConnection::OpenRecordset",
         [&] { m_connection.OpenRecordset(strSelect, ado::adOpenForwardOnly, ado::adLockReadOnly); }, true},
        {"CADOConnection::OpenRecord", [&] { m_connection.OpenRecord(strSelect, ado::adModeRead); }, true},
        // Plain SQL text is retried only when an object changed under it, not on a deadlock.
        {"CADOConnection::Execute",
         [&] { m_connection.Execute(CString(u"INSERT INTO \"Calls\" (\"ID\") VALUES (qel_test_conflict())")); }, false},
    };
    // One conflict needs a second call, five need all six allowed calls, and a hundred outlast
    // them, so the sixth failure reaches the caller.
    const struct {
        int nConflicts;
        int nCalls;  // when retried
        bool bThrows;
    } rounds[] = {{1, 2, false}, {5, 6, false}, {100, 6, true}};
    for (const Call& call : calls) {
        for (const auto& r : rounds) {
            // Set anew for each round, because the round before may have left conflicts unused and
            // its calls counted.
            SetConflicts(r.nConflicts);
            // Each round has at least one conflict, so a call that does not retry fails in all
            // three.
            const bool bThrows = call.bRetries ? r.bThrows : true;
            if (bThrows) {
                try {
                    call.run();
                    ADD_FAILURE() << call.pszName << ": no error after " << r.nConflicts << " conflicts";
                } catch (const _com_error& e) {
                    EXPECT_EQ(e.Error(), E_FAIL) << call.pszName;
                    // The loop hands on the last error, and the ADO connection must still hold its
                    // details, as callers look there for the native code.
                    ASSERT_FALSE(m_pAdo->GetErrors().empty());
                    EXPECT_EQ(m_pAdo->GetErrors()[0].m_nNativeError, CADOConnection::kNativeDeadlock) << call.pszName;
                }
            } else {
                EXPECT_NO_THROW(call.run()) << call.pszName << " after " << r.nConflicts << " conflicts";
            }
            EXPECT_EQ(ConflictCalls(), call.bRetries ? r.nCalls : 1) << call.pszName << " after " << r.nConflicts << " conflicts";
        }
    }
    // The last round leaves 99 of its 100 conflicts unused. The SQLite counter belongs to the
    // whole process, so they would otherwise reach later tests.
    SetConflicts(0);
    // CADOCommand::Execute gets through with 1 and with 5 conflicts and fails with 100; the plain
    // CADOConnection::Execute fails in all rounds and adds nothing.
    EXPECT_EQ(Count(CString(u"Calls")), 2);  // the two inserts that got through
}

// A caller that relied on an output value would otherwise go on with an empty one, so the command
// has to fail, and the row count at the end shows that the insert left nothing behind.
TEST_P(AdoCommandTest, OutputParametersAreRefusedNotLeftEmpty)
{
    for (const ado::ParameterDirectionEnum eDirection : {ado::adParamOutput, ado::adParamInputOutput, ado::adParamReturnValue}) {
        CADOCommand cmd(true);
        cmd.SetCommand(CString(u"INSERT INTO \"Calls\" (\"ID\") VALUES (?)"), Access());
        cmd.AddParameter(ado::adInteger, -1, eDirection);
        cmd.SetParameterLong(0, 5);
        try {
            cmd.Execute(m_connection);
            ADD_FAILURE() << "direction " << eDirection << " ran";
        } catch (const _com_error& e) {
            EXPECT_EQ(e.Error(), E_NOTIMPL);
            EXPECT_NE(e.Description().Find(u"output parameters are not supported"), -1) << e.Description().ToUtf8();
        }
    }
    EXPECT_EQ(Count(CString(u"Calls")), 0);
}

TEST_P(AdoCommandTest, StepsShareTheCommandsParametersAndFillItsOutputs)
{
    // Insert unless the id is there, then update; the name before the update comes back as an output; the
    // rows of the last step are the result. Parameter 0 serves three markers.
    CADOCommand cmd(true);
    // Each step has its SQL text, the parameter index for each of its markers, and its kind. In
    // the first step {0, 1, 0} feeds the id to the first and third markers and the name to the
    // second. The markers in the select list are typed because, unlike the one compared with "ID",
    // they have no column beside them to take a type from.
    cmd.SetSteps({{CString(u"INSERT INTO \"Calls\" (\"ID\", \"Name\") SELECT ") + Dialect().TypedParameter(DbColumnType::Int) +
                       u", " + Dialect().TypedParameter(DbColumnType::Text) +
                       u" WHERE NOT EXISTS (SELECT 1 FROM \"Calls\" WHERE \"ID\" = ?)",
                   {0, 1, 0},
                   CADOCommand::stepCount},
                  {CString(u"SELECT \"Name\", \"Rate\" FROM \"Calls\" WHERE \"ID\" = ?"), {0}, CADOCommand::stepOutputs},
                  {CString(u"UPDATE \"Calls\" SET \"Rate\" = ? WHERE \"ID\" = ?"), {4, 0}, CADOCommand::stepQuiet},
                  {CString(u"SELECT \"ID\", \"Rate\" FROM \"Calls\" ORDER BY \"ID\""), {}, CADOCommand::stepResult}},
                 Access());
    cmd.AddParameter(ado::adInteger, -1);
    cmd.AddParameter(ado::adVarWChar, 10);
    // The step of kind stepOutputs fills the output parameters in column order: "Name" goes to
    // parameter 2 and "Rate" to parameter 3.
    cmd.AddParameter(ado::adVarWChar, 10, ado::adParamOutput);
    cmd.AddParameter(ado::adDouble, -1, ado::adParamOutput);
    cmd.AddParameter(ado::adDouble, -1);
    auto run = [&](LONG nId, const char16_t* pszName, double dRate) {
        cmd.SetParameterLong(0, nId);
        cmd.SetParameterString(1, CString(pszName));
        // The outputs get values no row contains, so a step that failed to fill them would be
        // noticed.
        cmd.SetParameterString(2, CString(u"none"));
        cmd.SetParameterDouble(3, -1);
        cmd.SetParameterDouble(4, dRate);
        return cmd.ExecuteQuery(m_connection);
    };
    auto pRs = run(1, u"first", 0.5);
    EXPECT_EQ(cmd.GetParameterValue(2).GetString(), CString(u"first"));
    // The outputs are read after the insert but before the update: the new row has its name
    // already and no rate yet. The result step runs last and therefore sees 0.5.
    EXPECT_EQ(cmd.GetParameterValue(3).vt, VT_NULL);
    ASSERT_FALSE(pRs->IsEOF());
    EXPECT_EQ(CADODatabase::GetFieldLong(*pRs, 0, -1), 1);
    EXPECT_DOUBLE_EQ(CADODatabase::GetFieldDouble(*pRs, 1, -1), 0.5);

    // The id is there: nothing inserted, the outputs carry the row as it was before the update.
    pRs = run(1, u"second", 2.0);
    // The name stays "first" because the insert is skipped and the update changes just the rate,
    // from 0.5 to 2.0.
    EXPECT_EQ(cmd.GetParameterValue(2).GetString(), CString(u"first"));
    EXPECT_DOUBLE_EQ(cmd.GetParameterValue(3).dblVal, 0.5);
    EXPECT_DOUBLE_EQ(CADODatabase::GetFieldDouble(*pRs, 1, -1), 2.0);
    EXPECT_EQ(Count(CString(u"Calls")), 1);

    // Execute counts the counted steps only; an output step without a row leaves the outputs as set.
    CADOCommand count(true);
    // Here the id is parameter 1 and the output parameter 0, so the lists show that markers follow
    // the indexes and not the order of declaration.
    count.SetSteps({{CString(u"SELECT \"Rate\" FROM \"Calls\" WHERE \"ID\" = ?"), {1}, CADOCommand::stepOutputs},
                    {CString(u"UPDATE \"Calls\" SET \"Rate\" = 3 WHERE \"ID\" >= ?"), {1}, CADOCommand::stepCount},
                    {CString(u"UPDATE \"Calls\" SET \"Rate\" = 4 WHERE \"ID\" >= ?"), {1}, CADOCommand::stepQuiet}},
                   Access());
    count.AddParameter(ado::adDouble, -1, ado::adParamOutput);
    count.AddParameter(ado::adInteger, -1);
    count.SetParameterDouble(0, 7.0);
    count.SetParameterLong(1, 5);
    // No id is 5 or more, so the counted update touches nothing and the output keeps its 7.0.
    EXPECT_EQ(count.Execute(m_connection), 0);
    EXPECT_DOUBLE_EQ(count.GetParameterValue(0).dblVal, 7.0);
    count.SetParameterDouble(0, 7.0);
    count.SetParameterLong(1, 1);
    // Both updates change the row with id 1, but the quiet one is left out of the count. The
    // output is 2.0, the rate before either update.
    EXPECT_EQ(count.Execute(m_connection), 1);
    EXPECT_DOUBLE_EQ(count.GetParameterValue(0).dblVal, 2.0);

    // Of two result steps the first that gives a row is the result; without one, the last step's rows.
    CADOCommand either(true);
    either.SetSteps({{CString(u"SELECT \"ID\", \"Rate\" FROM \"Calls\" WHERE \"ID\" = ?"), {0}, CADOCommand::stepResult},
                     {CString(u"SELECT 0"), {}, CADOCommand::stepResult}},
                    Access());
    either.AddParameter(ado::adInteger, -1);
    // Id 1 has a row, so the two-column query is the result. Id 9 has none, so the second step
    // answers with its single column holding 0. The number of columns tells which step it was.
    for (const auto& [nId, nColumns] : {std::pair<LONG, LONG>{1, 2}, {9, 1}}) {
        either.SetParameterLong(0, nId);
        auto pEither = either.ExecuteQuery(m_connection);
        ASSERT_FALSE(pEither->IsEOF());
        EXPECT_EQ(pEither->GetFieldCount(), nColumns);
        EXPECT_EQ(CADODatabase::GetFieldLong(*pEither, 0, -1), nId == 1 ? 1 : 0);
    }
}

TEST_P(AdoCommandTest, AFailingCommandCarriesCodeSourceAndDescription)
{
    CADOCommand cmd(true);
    cmd.SetCommand(CString(u"INSERT INTO \"NoSuchTable\" (\"ID\") VALUES (?)"), Access());
    cmd.AddParameter(ado::adInteger, -1);
    cmd.SetParameterLong(0, 12);
    try {
        cmd.Execute(m_connection);
        FAIL() << "no error";
    } catch (const _com_error& e) {
        EXPECT_TRUE(e.Error() == DB_E_NOTABLE || e.Error() == DB_E_ERRORSINCOMMAND) << std::hex << e.Error();
        EXPECT_FALSE(e.Description().IsEmpty());
        // Reports the caught error through the database object, which here collects its reports in
        // m_errors for the test to read.
        m_db.ReportComError(CString(u"CContactListDB::Insert"), e);
        ASSERT_EQ(m_db.m_errors.size(), 1u);
        CString strExpected;
        // The code is written in hexadecimal without a prefix, followed by the source in brackets
        // and the description.
        strExpected.Format(u"Code %X - [%s] %s", static_cast<DWORD>(e.Error()), e.Source().GetString(),
                           e.Description().GetString());
        EXPECT_EQ(m_db.m_errors[0].m_strMessage, strExpected);
        EXPECT_EQ(m_db.m_errors[0].m_strContext, CString(u"CContactListDB::Insert"));
        // The full query is the command text, a line break and the parameter values, so a log
        // entry shows what was sent; 12 is the value set above.
        EXPECT_EQ(cmd.GetFullQuery(), CString(u"INSERT INTO \"NoSuchTable\" (\"ID\") VALUES (?)\n 12"));
    }
    // Plain SQL text fails the same way through the connection wrapper.
    EXPECT_THROW(m_connection.Execute(CString(u"UPDATE \"NoSuchTable\" SET \"ID\" = 1")), _com_error);
    // A correct statement that matches no row gives 0 and no error; the format fills in 7 and 8
    // before the text is run.
    EXPECT_EQ(m_connection.ExecuteFormat(u"UPDATE \"Calls\" SET \"ID\" = %d WHERE \"ID\" = %d", 7, 8), 0);
}

QEL_INSTANTIATE_BACKENDS(AdoCommandTest);

// Needs no database: it looks at the values as the setters leave them, converted to the declared
// type and cut to the declared size.
TEST(AdoCommandValues, ParameterValuesFollowTheDeclaredTypes)
{
    CADOCommand cmd(true);
    cmd.SetCommand(CString(u"{ call P(?, ?, ?, ?, ?, ?, ?, ?) }"), false);
    cmd.AddParameter(ado::adVarWChar, 10);   // 0
    cmd.AddParameter(ado::adVarWChar, -1);   // 1: no size
    cmd.AddParameter(ado::adVarBinary, -1);  // 2
    cmd.AddParameter(ado::adVarBinary, -1);  // 3
    cmd.AddParameter(ado::adDBTimeStamp, -1);  // 4
    cmd.AddParameter(ado::adVarWChar, 24);   // 5
    cmd.AddParameter(ado::adInteger, -1);    // 6
    cmd.AddParameter(ado::adVarWChar, 3);    // 7
    // Twelve characters are cut to the declared ten here, while the same text in the next
    // parameter, declared with size -1, stays whole.
    cmd.SetParameterString(0, CString(u"123456789012"));
    cmd.SetParameterString(1, CString(u"123456789012"));
    // The last two arguments are the first element and the number of elements, with -1 for all
    // that remain. Each number takes four bytes, highest byte first, and the last element leads,
    // so {1, 2} becomes 0 0 0 2 0 0 0 1.
    cmd.SetParameterList(2, std::vector<LONG>{1, 2}, 0, -1);
    // A count of 0 selects nothing, and an empty list becomes NULL instead of a value of zero
    // bytes.
    cmd.SetParameterList(3, std::vector<LONG>{1, 2}, 0, 0);
    // In an OLE date the whole part counts days from 30 December 1899 and the fraction is the time
    // of day whatever the sign, so -1.5 is noon on 29 December 1899.
    COleDateTime odtNegative(-1.5);
    cmd.SetParameterDateTime(4, odtNegative);  // sent as a date
    cmd.SetParameterDateTime(5, odtNegative);  // NULL as text
    cmd.SetParameterBool(6, true);
    cmd.SetParameter(7, _variant_t(123456));   // converted to text and cut

    EXPECT_EQ(cmd.GetParameterValue(0).GetString(), CString(u"1234567890"));
    EXPECT_EQ(cmd.GetParameterValue(1).GetString(), CString(u"123456789012"));
    EXPECT_EQ(cmd.GetParameterValue(2).GetBytes(), (std::vector<BYTE>{0, 0, 0, 2, 0, 0, 0, 1}));
    EXPECT_EQ(cmd.GetParameterValue(3).vt, VT_NULL);
    EXPECT_EQ(cmd.GetParameterValue(4).vt, VT_DATE);
    EXPECT_EQ(cmd.GetParameterValue(5).vt, VT_NULL);
    EXPECT_EQ(cmd.GetParameterValue(6).lVal, 1);
    EXPECT_EQ(cmd.GetParameterValue(7).GetString(), CString(u"123"));
    // For a call only the procedure's name is shown. Text is quoted with N, NULL is written as
    // <null>, and the byte list at 2 and the bool at 6 leave an empty place between the commas, so
    // positions can still be counted.
    EXPECT_EQ(cmd.GetFullQuery(), CString(u"P\n N'1234567890', N'123456789012', , <null>, '1899-12-29T12:00:00.000', "
                                          u"<null>, , N'123'"));

    // A date sent as text has the transfer form; 64-bit lists are big-endian too, last element first.
    CADOCommand text(true);
    text.SetCommand(CString(u"{ call Q(?, ?, ?) }"), false);
    text.AddParameter(ado::adVarWChar, 24);
    text.AddParameter(ado::adVarBinary, -1);
    text.AddParameter(ado::adDouble, -1);
    text.SetParameterDateTime(0, COleDateTime(2024, 2, 29, 23, 59, 58));
    // Starts at element 1 and takes one, so the large first number is left out and 9 fills eight
    // bytes.
    text.SetParameterList(1, std::vector<LONGLONG>{0x0102030405060708LL, 9}, 1, 1);
    text.SetParameter(2, _variant_t(2.5));
    EXPECT_EQ(text.GetParameterValue(0).GetString(), CString(u"2024-02-29T23:59:58.000"));
    EXPECT_EQ(text.GetParameterValue(1).GetBytes(), (std::vector<BYTE>{0, 0, 0, 0, 0, 0, 0, 9}));
    EXPECT_EQ(text.GetFullQuery(), CString(u"Q\n N'2024-02-29T23:59:58.000', , 2.5"));
}

TEST(AdoConnectionOpen, OpensOnceRetriesAndClosesOnlyWhenForced)
{
    CTempDir tempDir;
    const std::filesystem::path dir(tempDir.Dir());
    const CString strA = MakeSQLiteConnectString(CString::FromUtf8((dir / "a.db").string()));
    const CString strB = MakeSQLiteConnectString(CString::FromUtf8((dir / "b.db").string()));
    CADOConnection conn;
    // With no wait between attempts, the ten failing attempts of each bad connection string below
    // do not slow the test down.
    conn.SetOpenRetryWait(0);
    CString strError;
    ASSERT_TRUE(conn.Open(strA, strError));
    const auto pFirst = conn.GetConnection();
    EXPECT_TRUE(conn.Open(strA, strError));
    EXPECT_EQ(conn.GetConnection(), pFirst);  // the same string: untouched
    EXPECT_TRUE(conn.Open(strB, strError));
    EXPECT_NE(conn.GetConnection(), pFirst);  // another string: closed and opened again
    // Without force, Close refuses and reports false, and the connection stays usable.
    EXPECT_FALSE(conn.Close(false));
    EXPECT_TRUE(conn.IsOpen());
    EXPECT_TRUE(conn.Close(true));
    EXPECT_FALSE(conn.IsOpen());

    // A database that cannot be opened: ten attempts, then false with the last error's text, which carries
    // the driver's reason, not only the code's system text.
    const struct {
        // The first case names a folder that does not exist, and SQLite creates a missing file but
        // not its folder. The second names an ODBC driver that is not installed, so the reason has
        // to come from the driver manager.
        CString strConnect;
        const char16_t* pszReason;
    } bad[] = {
        {MakeSQLiteConnectString(CString::FromUtf8((dir / "missing" / "x.db").string())), u"Cannot open the database file"},
        {CString(u"Driver={No Such Qel Driver};Server=127.0.0.1"), u"No Such Qel Driver"},
    };
    for (const auto& b : bad) {
        // Emptied for each case, so that a text left from the case before cannot satisfy the
        // checks.
        strError.Empty();
        EXPECT_FALSE(conn.Open(b.strConnect, strError));
        // The prefix is exactly 17 characters long: the code of E_FAIL in hexadecimal and the
        // bracket that opens the source.
        EXPECT_EQ(strError.Left(17), CString(u"Code 80004005 - [")) << strError.ToUtf8();
        EXPECT_NE(strError.Find(b.pszReason), -1) << strError.ToUtf8();
        EXPECT_FALSE(conn.IsOpen());
        EXPECT_EQ(conn.GetConnection(), nullptr);
    }
}

// Follows the count of free slots through opening, waiting, giving back and failing. Slots are
// counted apart from the connection objects: taking one does not need a connection, and they are
// given back by ReleaseAccessConnection.
TEST(AccessConnectionPool, AtMostFiftyFileConnectionsAreOpen)
{
    CTempDir tempDir;
    const std::filesystem::path dir(tempDir.Dir());
    const CString strFile = CString::FromUtf8((dir / "list.db").string());
    CString strError;
    auto pFirst = OpenAccessConnection(strFile, &strError, 0);
    ASSERT_NE(pFirst, nullptr);
    // The connection opened above already holds one slot, so the count starts at 1; the loop takes
    // the others until a wait of 0 finds none free.
    int nTaken = 1;
    while (WaitForFreeAccessConnection(0)) ++nTaken;
    EXPECT_EQ(nTaken, kMaxAccessConnections);

    CTestClock clock;
    const ULONGLONG nStart = GetTickCount64();
    {
        // Moves the test clock on while this thread waits, so the 20 milliseconds pass without
        // real waiting. The scope ends before the next wait, where the clock has to stand still.
        CTestClock::CAutoAdvance follow(clock, GetCurrentThreadId());
        EXPECT_EQ(OpenAccessConnection(strFile, &strError, 20), nullptr);
    }
    EXPECT_EQ(GetTickCount64() - nStart, 20u);  // it waited its time out
    EXPECT_EQ(strError, CString(u"No free access connection available"));
    // A missing slot gives a null pointer even when there is nowhere to put the error text, unlike
    // a file that cannot be opened, which throws in that case further down.
    EXPECT_EQ(OpenAccessConnection(strFile, nullptr, 0), nullptr);  // no error text: still no exception

    // A slot given back by another thread during the wait lets the opener proceed.
    const DWORD dwOpener = GetCurrentThreadId();
    std::thread releaser([&] {
        // The slot is given back only once the opener is really waiting; earlier, it would find a
        // free slot at once and the wait would go untested.
        EXPECT_TRUE(clock.WaitUntilThreadWaits(dwOpener));
        ReleaseAccessConnection();
    });
    auto pSecond = OpenAccessConnection(strFile, &strError, 5000);
    releaser.join();
    EXPECT_NE(pSecond, nullptr);
    // The clock has not moved since the first wait, so the opener was woken by the released slot
    // and not by the end of its 5000 milliseconds.
    EXPECT_EQ(GetTickCount64() - nStart, 20u);

    // A file that cannot be opened gives its slot back at once.
    ReleaseAccessConnection();
    const CString strBad = CString::FromUtf8((dir / "missing" / "x.db").string());
    strError.Empty();
    // Exactly one slot is free at this point, and a failed opening must not keep it, or the next
    // call would fail for lack of a slot and not because of the file.
    EXPECT_EQ(OpenAccessConnection(strBad, &strError, 0), nullptr);
    // The text starts with the source in brackets, without the code that CADOConnection::Open puts
    // in front.
    EXPECT_EQ(strError.Left(1), CString(u"["));
    EXPECT_THROW(OpenAccessConnection(strBad, nullptr, 0), _com_error);
    EXPECT_TRUE(WaitForFreeAccessConnection(0));  // the one slot is still free
    // The line above took the free slot, so none may be left; a second one would mean that a
    // failed opening had given back more than it took.
    EXPECT_FALSE(WaitForFreeAccessConnection(0));
    // All slots are taken again by now, and the full number is given back so that later code in
    // this process finds them free.
    for (int i = 0; i < kMaxAccessConnections; ++i) ReleaseAccessConnection();
}

}  // namespace
