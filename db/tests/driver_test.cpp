// One behaviour suite, run on both backends.
#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>

#include "db/ado/ado.h"
#include "platform/timeutil.h"
#include "testsupport/dbtestenv.h"
#include "testsupport/tempdir.h"

namespace {

// Runs against the connection that the base class opens for each backend. The tests create the
// tables they need under fixed names; UpsertTriggersAndCatalog even expects to find no other
// tables in the schema.
class DriverTest : public CDbBackendTest {
protected:
    // Long enough to be read in pieces, with surrogate pairs falling on every piece boundary.
    static std::u16string LongText()
    {
        // The loop gives 10001 surrogate pairs and 20000 single letters, 40002 UTF-16 units for
        // 30001 characters.
        std::u16string s;
        for (int i = 0; i < 30001; ++i) s += (i % 3 == 0) ? std::u16string(u"\U0001F600") : std::u16string(u"x");
        return s;
    }

    void CreateValues()
    {
        // One nullable column for each kind of value, so a test can insert an ID with whichever
        // columns it needs and leave the rest NULL.
        m_pConn->Execute(CString(u"CREATE TABLE ") + Q(u"Vals") + u" (" + Q(u"ID") + u" " + Type(DbColumnType::Int) +
                         u" PRIMARY KEY, " + Q(u"N") + u" " + Type(DbColumnType::BigInt) + u", " + Q(u"D") + u" " +
                         Type(DbColumnType::Double) + u", " + Q(u"T") + u" " + Type(DbColumnType::Text) + u", " +
                         Q(u"DT") + u" " + Type(DbColumnType::DateTime) + u", " + Q(u"B") + u" " +
                         Type(DbColumnType::Blob) + u")");
    }
};

// Binds extreme, empty and NULL values of each type, reads them back by ID and compares them
// exactly. Afterwards the database itself measures some of them, because writing and reading could
// share a mistake that cancels out.
TEST_P(DriverTest, EveryTypeRoundTripsThroughBoundParameters)
{
    CreateValues();
    std::vector<BYTE> big(1 << 20);
    // The pattern changes from byte to byte, so a piece of the megabyte that is lost, repeated or
    // moved shows up in the comparison.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<BYTE>((i * 7919) >> 3);
    // A zero, a backslash and a quote at the front are bytes that a blob sent as text would have
    // to escape.
    big[0] = 0;
    big[1] = '\\';
    big[2] = '\'';
    struct Row {
        CDbValue n, d, t, dt, b;
    };
    // The position in this list becomes the row's ID. The first row has empty text and an empty
    // blob, the fourth has NULL everywhere, and the two must not be confused. The others hold the
    // limits of 64-bit integers, the last millisecond of the year 9999, characters outside the
    // basic plane and text that looks like SQL.
    const std::vector<Row> rows = {
        {CDbValue(int64_t(0)), CDbValue(0.0), CDbValue(u""), CDbValue(CDbDateTime::FromParts(1899, 12, 30, 0, 0, 0, 1)),
         CDbValue(std::vector<BYTE>())},
        {CDbValue(int64_t(INT64_MAX)), CDbValue(0.1), CDbValue(u"Gr\u00fc\u00dfe \u05e9\u05dc\u05d5\u05dd \u4e2d\u6587"),
         CDbValue(CDbDateTime::FromParts(2024, 2, 29, 23, 59, 58, 123)), CDbValue(big)},
        {CDbValue(int64_t(INT64_MIN)), CDbValue(-1.5e300), CDbValue(u"\U0001F600\U0001D11E \U0010FFFD"),
         CDbValue(CDbDateTime::FromParts(9999, 12, 31, 23, 59, 59, 999)), CDbValue(std::vector<BYTE>{0, 1, 2, 255})},
        {CDbValue(), CDbValue(), CDbValue(), CDbValue(), CDbValue()},
        {CDbValue(int64_t(7)), CDbValue(2.5), CDbValue(LongText()), CDbValue(), CDbValue()},
        {CDbValue(int64_t(-1)), CDbValue(1.0 / 3), CDbValue(u"it's \"quoted\"; [x] ? $1 -- not a comment\r\n\t"),
         CDbValue(CDbDateTime::FromParts(1900, 1, 1)), CDbValue()},
    };
    auto pInsert = m_pConn->Prepare(CString(u"INSERT INTO ") + Q(u"Vals") + u" VALUES (?, ?, ?, ?, ?, ?)");
    // Six markers, one for each column. The question mark inside one of the values above is bound
    // as data and never counts as a marker.
    ASSERT_EQ(pInsert->GetParamCount(), 6);
    for (size_t i = 0; i < rows.size(); ++i) {
        // The statement is prepared once and run for each row. Every parameter is bound anew each
        // time, so no value of the row before is left standing.
        pInsert->BindInt(0, static_cast<int64_t>(i));
        pInsert->Bind(1, rows[i].n);
        pInsert->Bind(2, rows[i].d);
        pInsert->Bind(3, rows[i].t);
        pInsert->Bind(4, rows[i].dt);
        pInsert->Bind(5, rows[i].b);
        pInsert->Execute();
        EXPECT_EQ(pInsert->GetRowCount(), 1);
    }
    auto pSelect = m_pConn->Prepare(CString(u"SELECT ") + Q(u"N") + u", " + Q(u"D") + u", " + Q(u"T") + u", " +
                                    Q(u"DT") + u", " + Q(u"B") + u" FROM " + Q(u"Vals") + u" WHERE " + Q(u"ID") + u" = ?");
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        pSelect->BindInt(0, static_cast<int64_t>(i));
        pSelect->Execute();
        ASSERT_TRUE(pSelect->Fetch());
        // The types are checked for the row of NULLs too, so they have to come from the column and
        // not from the value in it.
        EXPECT_EQ(pSelect->GetColumnInfo(0).m_eType, DbType::Int);
        EXPECT_EQ(pSelect->GetColumnInfo(3).m_eType, DbType::DateTime);
        EXPECT_EQ(pSelect->GetColumnInfo(4).m_eType, DbType::Blob);
        EXPECT_EQ(pSelect->GetValue(0), rows[i].n);
        EXPECT_EQ(pSelect->GetValue(1), rows[i].d);
        EXPECT_EQ(pSelect->GetValue(2), rows[i].t);
        // Empty text and NULL may look alike when read as text, so the null flag is compared on
        // its own.
        EXPECT_EQ(pSelect->IsNull(2), rows[i].t.IsNull());
        EXPECT_EQ(pSelect->GetValue(3), rows[i].dt);
        EXPECT_EQ(pSelect->GetValue(4), rows[i].b);
        // ID is the primary key, so a second row would mean that the result of an earlier run was
        // still open.
        EXPECT_FALSE(pSelect->Fetch());
    }
    // The server sees real bytes and real text, not an object id or a re-encoded form.
    EXPECT_EQ(m_pConn->QueryValue(CString(u"SELECT qel_datalength(") + Q(u"B") + u") FROM " + Q(u"Vals") + u" WHERE " +
                                  Q(u"ID") + u" = 1").AsInt64(), 1 << 20);
    // qel_len counts UTF-16 units on both backends: three characters of two units each and a space
    // make 7.
    EXPECT_EQ(m_pConn->QueryValue(CString(u"SELECT qel_len(") + Q(u"T") + u") FROM " + Q(u"Vals") + u" WHERE " +
                                  Q(u"ID") + u" = 2").AsInt64(), 7);
    // The same count for the long text gives 40002, the size of the UTF-16 string, although it has
    // 30001 characters.
    EXPECT_EQ(m_pConn->QueryValue(CString(u"SELECT qel_len(") + Q(u"T") + u") FROM " + Q(u"Vals") + u" WHERE " +
                                  Q(u"ID") + u" = 4").AsInt64(), static_cast<int64_t>(LongText().size()));
    if (m_bPg) {
        EXPECT_EQ(m_pConn->QueryValue(CString(u"SELECT pg_typeof(") + Q(u"B") + u")::text FROM " + Q(u"Vals") +
                                      u" WHERE " + Q(u"ID") + u" = 1").AsText(), u"bytea");
        // The psqlODBC driver can put a blob into a large object and store its id in the column.
        // None may have been made.
        EXPECT_EQ(m_pConn->QueryValue(CString(u"SELECT count(*) FROM pg_largeobject_metadata")).AsInt64(), 0);
    }
}

// Text that the database could not give back unchanged has to fail when it is bound, before any
// statement runs, so that nothing is stored in an altered form.
TEST_P(DriverTest, TextThatCannotBeStoredUnchangedIsRefused)
{
    CreateValues();
    auto pInsert = m_pConn->Prepare(CString(u"INSERT INTO ") + Q(u"Vals") + u" (" + Q(u"ID") + u", " + Q(u"T") + u") VALUES (1, ?)");
    // A first half of a pair followed by a letter, a second half alone, a zero character, and a
    // first half at the very end. The first literal is split in two because the hexadecimal escape
    // would otherwise take the "b" as one more digit.
    const std::u16string bad[] = {std::u16string(u"a\xD83D" u"b"), std::u16string(u"a\xDC00"), std::u16string(u"a\0b", 3),
                                  std::u16string(u"\xD83D")};
    for (const auto& s : bad) {
        try {
            pInsert->BindText(0, s);
            FAIL() << "accepted";
        } catch (const CDBException& e) {
            // 22021 is the SQL state for a character that is not in the repertoire. Both backends
            // have to report it, though the refusal happens before the database is asked.
            EXPECT_EQ(e.m_strSqlState, CString(u"22021"));
            EXPECT_EQ(e.GetClass(), DbErrorClass::Refused);
        }
    }
    EXPECT_EQ(Count(CString(u"Vals")), 0);
}

// Literals are for SQL that cannot bind a value. Each text is read back by itself and then
// compared with the same text bound as a parameter, so the literal has to mean exactly that text
// to the database.
TEST_P(DriverTest, LiteralsInTheTextReadBackAsTheyWere)
{
    CreateValues();
    const std::u16string texts[] = {u"", u"O'Neil", u"a\\b\\", u"x\\' OR 1=1 --", u"what?", u"''\\'\\\\", u"\u00e9\U0001F600"};
    // PostgreSQL reads backslashes in plain literals as escapes when the server is set so; the literals do
    // not depend on it.
    for (const bool bOldStrings : {false, true}) {
        // SQLite has no such setting, so one round is enough there.
        if (bOldStrings && !m_bPg) continue;
        // With this setting off, PostgreSQL treats the backslash in 'a\b' as an escape. It stays
        // off for the rest of the test, so the date-time literals below are read under it too.
        if (bOldStrings) m_pConn->Execute(CString(u"SET standard_conforming_strings = off"));
        for (const auto& s : texts) {
            const CString strLiteral = Dialect().QuoteText(CString(s));
            EXPECT_EQ(m_pConn->QueryValue(u"SELECT " + strLiteral).AsText(), s);
            auto pSelect = m_pConn->Prepare(u"SELECT 1 WHERE " + strLiteral + u" = ?");
            pSelect->BindText(0, s);
            pSelect->Execute();
            EXPECT_TRUE(pSelect->Fetch()) << CString(s).ToUtf8();
        }
    }
    // A zero character cannot be written in a literal, so QuoteText throws instead of cutting the
    // text there.
    EXPECT_THROW(Dialect().QuoteText(CString(std::u16string(u"a\0b", 3))), CDBException);

    // A date-time literal compares with the stored value of a DateTime column.
    const double dt = PartsToOleDate({2024, 1, 31, 13, 5, 7, 250});
    auto pInsert = m_pConn->Prepare(CString(u"INSERT INTO ") + Q(u"Vals") + u" (" + Q(u"ID") + u", " + Q(u"DT") + u") VALUES (1, ?)");
    pInsert->Bind(0, CDbValue(CDbDateTime{dt, false}));
    pInsert->Execute();
    const CString strCount = CString(u"SELECT count(*) FROM ") + Q(u"Vals") + u" WHERE " + Q(u"DT");
    // The literal must match to the millisecond what binding the same value stored.
    EXPECT_EQ(m_pConn->QueryValue(strCount + u" = " + Dialect().DateTimeLiteral(dt)).AsInt64(), 1);
    // 0.001 / 86400 is one millisecond as a fraction of a day. The stored value lies below the
    // literal one step later and, in the next check, not above its own, so the ordering works as
    // well as the equality.
    EXPECT_EQ(m_pConn->QueryValue(strCount + u" < " + Dialect().DateTimeLiteral(dt + 0.001 / 86400)).AsInt64(), 1);
    EXPECT_EQ(m_pConn->QueryValue(strCount + u" > " + Dialect().DateTimeLiteral(dt)).AsInt64(), 0);
}

// Checks that a new row's id is known at once in two ways, from the RETURNING clause and from the
// connection.
TEST_P(DriverTest, IdentityIsKnownAfterInsert)
{
    m_pConn->Execute(CString(u"CREATE TABLE ") + Q(u"Agents") + u" (" + Dialect().IdentityColumn(CString(u"AgentID")) +
                     u", " + Q(u"Name") + u" " + Type(DbColumnType::Text) + u")");
    // With RETURNING the insert yields a row, so it is fetched like a query.
    auto pInsert = m_pConn->Prepare(CString(u"INSERT INTO ") + Q(u"Agents") + u" (" + Q(u"Name") + u") VALUES (?) RETURNING " +
                                    Q(u"AgentID"));
    int64_t nPrevious = 0;
    for (const char16_t* psz : {u"a", u"b", u"c"}) {
        pInsert->BindText(0, psz);
        pInsert->Execute();
        ASSERT_TRUE(pInsert->Fetch());
        const int64_t nId = pInsert->GetInt(0);
        // Ids have to grow, though not necessarily by one.
        EXPECT_GT(nId, nPrevious);
        EXPECT_EQ(m_pConn->GetLastInsertId(), nId);
        nPrevious = nId;
    }
    // An explicit id (the reserved rows of the original schema) is accepted as well.
    m_pConn->Execute(CString(u"INSERT INTO ") + Q(u"Agents") + u" (" + Q(u"AgentID") + u", " + Q(u"Name") + u") VALUES (0, 'zero')");
    // Three numbered rows and the one with the explicit id 0.
    EXPECT_EQ(Count(CString(u"Agents")), 4);
}

// RaiseIdentity sets aside a range of ids below a minimum. It may be run again and again, so it
// must not take the counter back to numbers that were already given out.
TEST_P(DriverTest, IdentityIsRaisedToAMinimumButNeverLowered)
{
    m_pConn->Execute(CString(u"CREATE TABLE ") + Q(u"Modules") + u" (" + Dialect().IdentityColumn(CString(u"ModuleID")) +
                     u", " + Q(u"Name") + u" " + Type(DbColumnType::Text) + u")");
    // Inserts a row without an id and returns the one the database chose.
    auto insert = [&](const char16_t* pszName) {
        auto pInsert = m_pConn->Prepare(CString(u"INSERT INTO ") + Q(u"Modules") + u" (" + Q(u"Name") + u") VALUES (?) RETURNING " +
                                        Q(u"ModuleID"));
        pInsert->BindText(0, pszName);
        pInsert->Execute();
        EXPECT_TRUE(pInsert->Fetch());
        return pInsert->GetInt(0);
    };
    // RaiseIdentity returns a list of statements, and the caller has to run each of them.
    auto raise = [&](int64_t nMinimum) {
        for (const CString& strSql : Dialect().RaiseIdentity(CString(u"Modules"), CString(u"ModuleID"), nMinimum))
            m_pConn->Execute(strSql);
    };
    // Rows with explicit ids below the minimum, as a table's built-in rows are written.
    m_pConn->Execute(CString(u"INSERT INTO ") + Q(u"Modules") + u" (" + Q(u"ModuleID") + u", " + Q(u"Name") + u") VALUES (7, 'seven')");
    // After the minimum of 100 the next id is 101, although the highest row so far is 7.
    raise(100);
    EXPECT_EQ(insert(u"a"), 101);
    // By now 101 is taken. Setting the counter to 100 again would give it out twice, so the
    // expected id is 102.
    raise(100);
    EXPECT_EQ(insert(u"b"), 102);
    // The higher minimum wins whatever the order of the calls: after 150 the 120 changes nothing,
    // and the next id is 151.
    raise(150);
    raise(120);
    EXPECT_EQ(insert(u"c"), 151);
}

TEST_P(DriverTest, RollbackUndoesAndCommitKeeps)
{
    CreateValues();
    // A second connection sees only what was committed, which the first one cannot show about its
    // own work.
    auto pOther = OpenAnother();
    m_pConn->BeginTrans();
    m_pConn->Execute(CString(u"INSERT INTO ") + Q(u"Vals") + u" (" + Q(u"ID") + u") VALUES (1)");
    // Within its transaction the connection sees its own row, so the 0 after the rollback proves
    // that the row was taken back and not that it was never inserted.
    EXPECT_EQ(Count(CString(u"Vals")), 1);
    m_pConn->Rollback();
    EXPECT_EQ(Count(CString(u"Vals")), 0);
    m_pConn->BeginTrans();
    m_pConn->Execute(CString(u"INSERT INTO ") + Q(u"Vals") + u" (" + Q(u"ID") + u") VALUES (2)");
    m_pConn->CommitTrans();
    // Just the row with ID 2 is there for the other connection.
    EXPECT_EQ(pOther->QueryValue(CString(u"SELECT count(*) FROM ") + Q(u"Vals")).AsInt64(), 1);
}

// PostgreSQL answers a COMMIT after a failed statement with a rollback and no error, while SQLite
// would keep the transaction open and commit the rest. Both must behave alike here: after one
// failure the transaction is lost, and the commit says so.
TEST_P(DriverTest, FailedStatementNeverEndsInAReportedCommit)
{
    CreateValues();
    const CString strInsert = CString(u"INSERT INTO ") + Q(u"Vals") + u" (" + Q(u"ID") + u") VALUES (?)";
    auto pInsert = m_pConn->Prepare(strInsert);
    m_pConn->BeginTrans();
    // This insert succeeds, and its row must still be gone at the end, because the transaction it
    // belongs to failed.
    pInsert->BindInt(0, 3);
    pInsert->Execute();
    try {
        pInsert->Execute();  // duplicate key
        FAIL() << "duplicate accepted";
    } catch (const CDBException& e) {
        // 23505 is the state for a violated unique key. The error class lets a caller react
        // without knowing the states.
        EXPECT_EQ(e.m_strSqlState, CString(u"23505"));
        EXPECT_EQ(e.GetClass(), DbErrorClass::Integrity);
    }
    // Key 4 is free, so the refusal that follows is due to the aborted transaction and not to the
    // data.
    pInsert->BindInt(0, 4);
    EXPECT_THROW(pInsert->Execute(), CDBException);  // refused: the transaction is gone
    try {
        // A commit that returned normally would tell the caller that row 3 was stored.
        m_pConn->CommitTrans();
        FAIL() << "commit reported success";
    } catch (const CDBException& e) {
        EXPECT_EQ(e.GetClass(), DbErrorClass::TransactionAborted);
    }
    // The failed commit also ends the transaction, so no separate rollback is needed.
    EXPECT_FALSE(m_pConn->InTransaction());
    EXPECT_EQ(Count(CString(u"Vals")), 0);
    // The statement still has 4 bound from the refused run, and outside the transaction it now
    // goes through.
    pInsert->Execute();  // usable again
    EXPECT_EQ(Count(CString(u"Vals")), 1);
}

// The same mistakes have to give the same SQL state and class on both backends. SQLite has no SQL
// states of its own, so the layer has to find the matching one.
TEST_P(DriverTest, FailingStatementReportsStateNativeCodeAndMessage)
{
    // 42P01 is an undefined table, 42601 a syntax error and 22023 an invalid parameter value. The
    // last comes from one of the layer's own SQL functions, whose errors have to arrive in the
    // same form.
    struct Case {
        const char16_t* pszSql;
        const char16_t* pszState;
        DbErrorClass eClass;
        const char16_t* pszInMessage;
    } const cases[] = {
        {u"SELECT * FROM \"NoSuchTable\"", u"42P01", DbErrorClass::UndefinedObject, u"NoSuchTable"},
        {u"SELEC 1", u"42601", DbErrorClass::Syntax, u"SELEC"},
        {u"SELECT qel_datediff('fortnight', qel_utcnow(), qel_utcnow())", u"22023", DbErrorClass::Data, u"fortnight"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.pszSql).ToUtf8());
        try {
            m_pConn->Execute(CString(c.pszSql));
            FAIL() << "no error";
        } catch (const CDBException& e) {
            EXPECT_EQ(e.m_strSqlState, CString(c.pszState));
            EXPECT_EQ(e.GetClass(), c.eClass);
            // The native code comes with the error as well; zero would mean that it was lost on
            // the way.
            EXPECT_NE(e.m_nNativeError, 0);
            // The message must name the offending word, so that the statement at fault can be
            // found.
            EXPECT_NE(e.m_strError.Find(c.pszInMessage), -1) << e.m_strError.ToUtf8();
            EXPECT_NE(e.m_strStateNativeOrigin.Find(c.pszState), -1);
        }
    }
}

// The time-out is given in seconds. The statement counts up to two billion, far more than can be
// done in one.
TEST_P(DriverTest, QueryTimeoutStopsALongStatement)
{
    m_pConn->SetQueryTimeout(1);
    const auto start = std::chrono::steady_clock::now();
    try {
        m_pConn->QueryValue(CString(u"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 2000000000) "
                                    u"SELECT count(*) FROM c"));
        FAIL() << "not timed out";
    } catch (const CDBException& e) {
        // 57014 is the state for a cancelled query.
        EXPECT_EQ(e.m_strSqlState, CString(u"57014"));
        EXPECT_EQ(e.GetClass(), DbErrorClass::Timeout);
    }
    // The limit is well above the one second asked for, to leave room for a busy machine, yet far
    // below the time the full count would take.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // The connection stays usable: the cancellation must not hit the next statement.
    EXPECT_EQ(m_pConn->QueryValue(CString(u"SELECT 7")).AsInt64(), 7);
}

// The time-out counts the statement's own time: a caller that writes each row elsewhere as it reads may
// take longer than the time-out in all without the read failing.
TEST_P(DriverTest, QueryTimeoutLeavesOutTheCallersTimeBetweenFetches)
{
    // Stands in for the real clock, so the test can let time pass without waiting.
    CTestClock clock;
    m_pConn->SetQueryTimeout(1);
    auto p = m_pConn->Prepare(CString(u"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 50000) "
                                      u"SELECT x FROM c"));
    p->Execute();
    int nRows = 0;
    while (p->Fetch()) {
        // The clock jumps by 5000 after rows 1, 10001, 20001, 30001 and 40001, each time between
        // two fetches. If the time-out ran from Execute onwards, the first jump would end the
        // read.
        if (++nRows % 10000 == 1) clock.Advance(5000);
    }
    // The rows arrive in full, so the read was not stopped and did not end early without an error
    // either.
    EXPECT_EQ(nRows, 50000);
}

// The same name is stored in a column that ignores case and in one that does not, so each result
// has its counterpart.
TEST_P(DriverTest, NoCaseColumnsCompareCaseInsensitively)
{
    m_pConn->Execute(CString(u"CREATE TABLE ") + Q(u"Names") + u" (" + Q(u"CI") + u" " + Type(DbColumnType::TextNoCase) +
                     u", " + Q(u"CS") + u" " + Type(DbColumnType::Text) + u")");
    m_pConn->Execute(CString(u"INSERT INTO ") + Q(u"Names") + u" VALUES ('Smith', 'Smith')");
    // Counts the rows where the column compares with the value as asked. The operator is part of
    // the SQL, while the value is bound, so this also shows that a parameter takes on the column's
    // way of comparing.
    auto pCount = [&](const char16_t* pszColumn, const char16_t* pszOp, const char16_t* pszValue) {
        auto p = m_pConn->Prepare(CString(u"SELECT count(*) FROM ") + Q(u"Names") + u" WHERE " + Q(pszColumn) + u" " +
                                  pszOp + u" ?");
        p->BindText(0, pszValue);
        p->Execute();
        p->Fetch();
        return p->GetInt(0);
    };
    EXPECT_EQ(pCount(u"CI", u"=", u"SMITH"), 1);
    // LIKE has to ignore case too, not just the equality.
    EXPECT_EQ(pCount(u"CI", u"LIKE", u"smi%"), 1);
    // The plain text column is the control: there the capitals make a difference.
    EXPECT_EQ(pCount(u"CS", u"=", u"SMITH"), 0);
    EXPECT_EQ(pCount(u"CS", u"=", u"Smith"), 1);
}

// Uses a name that holds quotes, brackets, a semicolon and a comment mark for a table and its
// column, and a similar text as a value. The table Keep is the witness: the SQL inside the names
// and the value would drop it if it ever ran.
TEST_P(DriverTest, HostileNamesAndValuesChangeNothingElse)
{
    const CString strName(u"x\"; DROP TABLE \"Keep\"; --]['");
    m_pConn->Execute(CString(u"CREATE TABLE ") + Q(u"Keep") + u" (" + Q(u"A") + u" " + Type(DbColumnType::Int) + u")");
    m_pConn->Execute(CString(u"CREATE TABLE ") + Dialect().QuoteIdentifier(strName) + u" (" +
                     Dialect().QuoteIdentifier(strName) + u" " + Type(DbColumnType::Text) + u")");
    auto pInsert = m_pConn->Prepare(CString(u"INSERT INTO ") + Dialect().QuoteIdentifier(strName) + u" VALUES (?)");
    // A bound value needs no quoting and comes back letter for letter.
    pInsert->BindText(0, u"'); DROP TABLE \"Keep\"; --");
    pInsert->Execute();
    EXPECT_EQ(m_pConn->QueryValue(CString(u"SELECT ") + Dialect().QuoteIdentifier(strName) + u" FROM " +
                                  Dialect().QuoteIdentifier(strName)).AsText(),
              u"'); DROP TABLE \"Keep\"; --");
    EXPECT_EQ(Count(CString(u"Keep")), 0);  // still there
    // The catalog query takes the bare name as a parameter. Quoting it here would look for a table
    // whose name includes the quotes.
    auto pExists = m_pConn->Prepare(Dialect().TableExistsQuery());
    pExists->BindText(0, strName.view());
    pExists->Execute();
    EXPECT_TRUE(pExists->Fetch());
    // The bracket form of a caller's filter goes through the same quoting.
    const CString strFilter = Dialect().TranslateFragment(CString(u"[x\"; DROP TABLE \"Keep\"; --]][']=N'a''b'"));
    // In the bracket form "]]" stands for the "]" in the name, so the filter means the same
    // column. It matches nothing, since the stored value is a different one, but it has to run
    // without an error.
    EXPECT_EQ(m_pConn->QueryValue(CString(u"SELECT count(*) FROM ") + Dialect().QuoteIdentifier(strName) + u" WHERE " +
                                  strFilter).AsInt64(), 0);
    EXPECT_EQ(Count(CString(u"Keep")), 0);
}

// Builds a table with a key of two columns and a trigger that logs changes, then follows one
// upsert through both, and finally reads the tables' description back from the catalog.
TEST_P(DriverTest, UpsertTriggersAndCatalog)
{
    m_pConn->Execute(CString(u"CREATE TABLE ") + Q(u"Settings") + u" (" + Q(u"AgentID") + u" " + Type(DbColumnType::Int) +
                     u", " + Q(u"AppID") + u" " + Type(DbColumnType::Int) + u", " + Q(u"Value") + u" " +
                     Type(DbColumnType::Text) + u", PRIMARY KEY (" + Q(u"AgentID") + u", " + Q(u"AppID") + u"))");
    m_pConn->Execute(CString(u"CREATE TABLE ") + Q(u"Log") + u" (" + Dialect().IdentityColumn(CString(u"ID")) + u", " +
                     Q(u"What") + u" " + Type(DbColumnType::Text) + u")");
    // The trigger is for updates of Value and writes the new value to Log. The dialect may need
    // several statements for it, so it returns a list.
    for (const CString& s : Dialect().CreateAfterRowTrigger(
             CString(u"Settings_Log"), CString(u"Settings"), false, {CString(u"Value")},
             CString(u"INSERT INTO ") + Q(u"Log") + u" (" + Q(u"What") + u") VALUES (NEW." + Q(u"Value") + u")")) {
        m_pConn->Execute(s);
    }
    // The parameters follow the order of the two lists, first the keys and then the values: 0 is
    // AgentID, 1 is AppID and 2 is Value.
    auto pUpsert = m_pConn->Prepare(Dialect().Upsert(CString(u"Settings"), {CString(u"AgentID"), CString(u"AppID")},
                                                     {CString(u"Value")}));
    // The first run finds no row and inserts "one", and the second finds the same key and updates
    // the value to "two".
    for (const char16_t* psz : {u"one", u"two"}) {
        pUpsert->BindInt(0, 5);
        pUpsert->BindInt(1, 1);
        pUpsert->BindText(2, psz);
        pUpsert->Execute();
    }
    EXPECT_EQ(Count(CString(u"Settings")), 1);
    EXPECT_EQ(m_pConn->QueryValue(CString(u"SELECT ") + Q(u"Value") + u" FROM " + Q(u"Settings")).AsText(), u"two");
    EXPECT_EQ(m_pConn->QueryValue(CString(u"SELECT ") + Q(u"What") + u" FROM " + Q(u"Log")).AsText(), u"two");
    EXPECT_EQ(Count(CString(u"Log")), 1);  // the insert did not fire the update trigger

    auto pKey = m_pConn->Prepare(Dialect().PrimaryKeyQuery());
    pKey->BindText(0, u"Settings");
    pKey->Execute();
    std::vector<CString> keys;
    while (pKey->Fetch()) keys.push_back(pKey->GetText(0));
    // The order counts as well: the key columns come as the key declares them.
    EXPECT_EQ(keys, (std::vector<CString>{CString(u"AgentID"), CString(u"AppID")}));
    auto pColumns = m_pConn->Prepare(Dialect().ColumnsQuery());
    pColumns->BindText(0, u"Settings");
    pColumns->Execute();
    int nColumns = 0;
    while (pColumns->Fetch()) ++nColumns;
    EXPECT_EQ(nColumns, 3);

    // The whole schema at once gives the same as the per-table queries.
    auto pAll = m_pConn->Prepare(Dialect().AllColumnDetailsQuery());
    pAll->Execute();
    std::vector<CString> all;
    while (pAll->Fetch())
        all.push_back(pAll->GetText(0) + u"." + pAll->GetText(1) + u":" + (pAll->GetInt(3) ? u"null" : u"notnull"));
    // Each entry is table, column and whether NULL is allowed. Key columns report that it is not,
    // also in SQLite, where an INTEGER PRIMARY KEY is not declared NOT NULL. Just the two tables
    // made here may appear.
    EXPECT_EQ(all, (std::vector<CString>{CString(u"Log.ID:notnull"), CString(u"Log.What:null"), CString(u"Settings.AgentID:notnull"),
                                         CString(u"Settings.AppID:notnull"), CString(u"Settings.Value:null")}));
    auto pAllKeys = m_pConn->Prepare(Dialect().AllPrimaryKeysQuery());
    pAllKeys->Execute();
    std::vector<CString> allKeys;
    while (pAllKeys->Fetch()) allKeys.push_back(pAllKeys->GetText(0) + u"." + pAllKeys->GetText(1));
    EXPECT_EQ(allKeys, (std::vector<CString>{CString(u"Log.ID"), CString(u"Settings.AgentID"), CString(u"Settings.AppID")}));
    // Dropping, too, may take more than one statement.
    for (const CString& s : Dialect().DropTrigger(CString(u"Settings_Log"), CString(u"Settings"))) m_pConn->Execute(s);
}

// A connection string is shown in messages and logs, so the connection gives out the masked form.
// On PostgreSQL the files that the ODBC driver may write are searched for the password as well.
TEST_P(DriverTest, NoPasswordInReturnedStringsOrDriverLogs)
{
    const CString strPassword = GetConnectStringValue(m_strConnect, CString(u"Pwd"));
    // A string without a password has nothing to look for, and searching for empty text would
    // always find it.
    if (!strPassword.IsEmpty()) {
        EXPECT_EQ(m_pConn->GetConnect().Find(strPassword), -1);
    }
    EXPECT_EQ(m_pConn->GetConnect(), MaskConnectStringPassword(m_strConnect));
    if (!m_bPg) return;
    m_pConn->Execute(CString(u"SELECT 1"));
    // Closed first, so that the driver is done with its files before they are read.
    m_pConn.reset();
    std::error_code ec;
    // With an error code instead of an exception, a folder that cannot be opened gives an empty
    // loop.
    for (const auto& entry : std::filesystem::directory_iterator("/tmp", ec)) {
        const std::string strName = entry.path().filename().string();
        // Asking rfind for a match at position 0 tests whether the name starts with the prefix.
        if (strName.rfind("psqlodbc_", 0) != 0) continue;
        std::ifstream in(entry.path());
        const std::string strText((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(strText.find(strPassword.ToUtf8()), std::string::npos) << entry.path();
    }
    // Gives the fixture a connection again in place of the one closed above.
    m_pConn = OpenAnother();
}

// A DSN that asks for the settings that lose data or leak the password still gets the pinned ones.
TEST_P(DriverTest, DsnSettingsCannotUnpinTheGuards)
{
    if (!m_bPg) GTEST_SKIP() << "a psqlODBC data source";
    CTempDir dir;
    const std::string strIni = dir.Utf8("odbc.ini");
    {
        // The block ends the stream's life, so the file is written out before the driver manager
        // reads it.
        std::ofstream out(strIni);
        // The source takes server, port and database from the test's own string, then adds
        // settings that are the reverse of what the layer needs.
        out << "[QelPinnedTest]\nDriver=PostgreSQL Unicode\n"
            << "Servername=" << GetConnectStringValue(m_strConnect, CString(u"Server")).ToUtf8() << "\n"
            << "Port=" << GetConnectStringValue(m_strConnect, CString(u"Port")).ToUtf8() << "\n"
            << "Database=" << GetConnectStringValue(m_strConnect, CString(u"Database")).ToUtf8() << "\n"
            << "ByteaAsLongVarBinary=0\nCommLog=1\nDebug=1\nProtocol=7.4-0\n";
    }
    const char* pszOld = getenv("ODBCINI");
    const std::string strOld = pszOld ? pszOld : "";
    setenv("ODBCINI", strIni.c_str(), 1);
    const CString strPassword = GetConnectStringValue(m_strConnect, CString(u"Pwd"));
    std::unique_ptr<CDbConnection> pDsn;
    // The variable has to be put back on the failing path too, or the following tests would look
    // for their sources in a file that is deleted with the folder.
    try {
        pDsn = CDbConnection::Open(CString(u"DSN=QelPinnedTest;Uid=") + GetConnectStringValue(m_strConnect, CString(u"Uid")) +
                                       u";Pwd=" + strPassword,
                                   m_options);
    } catch (...) {
        if (pszOld) setenv("ODBCINI", strOld.c_str(), 1); else unsetenv("ODBCINI");
        throw;
    }
    if (pszOld) setenv("ODBCINI", strOld.c_str(), 1); else unsetenv("ODBCINI");

    // The table is made through the fixture's connection. The one opened by DSN was given the same
    // options, so it finds it by the same name.
    CreateValues();
    auto pInsert = pDsn->Prepare(CString(u"INSERT INTO ") + Q(u"Vals") + u" (" + Q(u"ID") + u", " + Q(u"B") + u") VALUES (?, ?)");
    const std::vector<BYTE> bytes(100000, 0x5A);
    pInsert->BindInt(0, 1);
    pInsert->BindBlob(1, bytes.data(), bytes.size());
    pInsert->Execute();
    // The column holds the 100000 bytes themselves, in spite of ByteaAsLongVarBinary=0 in the
    // source.
    EXPECT_EQ(pDsn->QueryValue(CString(u"SELECT octet_length(") + Q(u"B") + u") FROM " + Q(u"Vals")).AsInt64(), 100000);
    EXPECT_EQ(pDsn->QueryValue(CString(u"SELECT count(*) FROM pg_largeobject_metadata")).AsInt64(), 0);
    pDsn->BeginTrans();
    // The parameters are still bound, so the second run repeats key 1 and fails. The commit after
    // it must throw as in FailedStatementNeverEndsInAReportedCommit, whatever the source's
    // Protocol entry says.
    EXPECT_THROW(pInsert->Execute(), CDBException);
    EXPECT_THROW(pDsn->CommitTrans(), CDBException);
    // Closed before the search, as above. CommLog and Debug in the source ask the driver to write
    // the very files that are looked for.
    pDsn.reset();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/tmp", ec)) {
        if (entry.path().filename().string().rfind("psqlodbc_", 0) != 0) continue;
        std::ifstream in(entry.path());
        const std::string strText((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(strText.find(strPassword.ToUtf8()), std::string::npos) << entry.path();
    }
}

// "Schema=" in a string is the logical database's schema: made when missing and first on the path, for a
// string the driver reads without the key.
TEST_P(DriverTest, SchemaTheStringNamesIsMadeAndWorkedIn)
{
    if (!m_bPg) GTEST_SKIP() << "schemas are PostgreSQL's";
    // Built from the fixture's schema name, and so different from the schema that m_pConn works
    // in.
    const CString strSchema = m_options.m_strSchema + u"_named";
    // Opened without options, so the schema can come from nowhere but the string.
    auto pNamed = CDbConnection::Open(m_strConnect + u";Schema=" + strSchema);
    EXPECT_EQ(CString(pNamed->QueryValue(CString(u"SELECT current_schema()")).AsText()), strSchema);
    // The table's name has no schema in front, so it goes to the first one on the path. The column
    // type has to be found as well, although it does not live in this schema.
    pNamed->Execute(CString(u"CREATE TABLE ") + Q(u"InNamed") + u" (" + Q(u"T") + u" " + Type(DbColumnType::TextNoCase) + u")");
    // Asked through the other connection, to show where the table really went.
    EXPECT_EQ(m_pConn->QueryValue(CString(u"SELECT table_schema FROM information_schema.tables WHERE table_name = 'InNamed'")).AsText(),
              strSchema.str());
    pNamed.reset();
    // The session in it was closed above, so nothing blocks the drop. CASCADE takes the table
    // along.
    m_pConn->Execute(CString(u"DROP SCHEMA ") + Dialect().QuoteIdentifier(strSchema) + u" CASCADE");
}

// The case-insensitive text type goes to public, which every session's path holds; in a database where
// it was made elsewhere before, every session finds it there all the same.
TEST(DriverOnAnEmptyDatabase, CaseInsensitiveTextIsFoundByEverySession)
{
    // Each round needs a database of its own, since an extension exists once per database and the
    // first session decides where it goes.
    for (const bool bMadeElsewhere : {false, true}) {
        std::unique_ptr<CEmptyPgDatabase> pDatabase;
        QEL_MAKE_EMPTY_PGSQL_DATABASE(pDatabase, "qel_citext");
        // As an older start made it: in the first schema of its session's path, the login's own.
        if (bMadeElsewhere) pDatabase->Open()->Execute(CString(u"CREATE EXTENSION citext"));
        // The first session names a schema that comes before public on its path. The type must not
        // end up there, or sessions with another schema would not find it.
        auto pFirst = CDbConnection::Open(pDatabase->Connect() + u";Schema=first");
        // In a new database the type's schema is public. Where it was made elsewhere before, it is
        // used where it is and not moved, so the comparison must then come out false.
        EXPECT_EQ(CString(pFirst->QueryValue(CString(u"SELECT n.nspname FROM pg_extension e JOIN pg_namespace n ON n.oid = "
                                                     u"e.extnamespace WHERE e.extname = 'citext'"))
                              .AsText()) == u"public",
                  !bMadeElsewhere);
        // One session with a schema of its own and one that names none. Neither has "first" on its
        // path.
        for (const CString& strConnect : {pDatabase->Connect() + u";Schema=second", pDatabase->Connect()}) {
            auto pSession = CDbConnection::Open(strConnect);
            pSession->Execute(CString(u"CREATE TABLE IF NOT EXISTS \"NoCase\" (\"T\" citext)"));
            pSession->Execute(CString(u"INSERT INTO \"NoCase\" VALUES ('Abc')"));
            // The comparison differs in case, so a match proves that the type works in this
            // session. The count is 1 because each session fills its own table.
            EXPECT_EQ(pSession->QueryValue(CString(u"SELECT count(*) FROM \"NoCase\" WHERE \"T\" = 'aBC'")).AsInt64(), 1)
                << strConnect.ToUtf8() << (bMadeElsewhere ? " (made elsewhere)" : "");
        }
    }
}

// A statement can live longer than the connection it came from. It must notice this and report it,
// and not reach for a handle that is gone.
TEST_P(DriverTest, StatementOutlivingItsConnectionRefusesWork)
{
    auto pOther = OpenAnother();
    auto pStmt = pOther->Prepare(CString(u"SELECT 1"));
    pOther.reset();
    EXPECT_FALSE(pStmt->IsConnectionOpen());
    try {
        pStmt->Execute();
        FAIL() << "ran";
    } catch (const CDBException& e) {
        // 08003 is the state for a connection that does not exist.
        EXPECT_EQ(e.m_strSqlState, CString(u"08003"));
    }
}

TEST_P(DriverTest, ScriptsRunInOrderAndPreparedStatementsHoldOne)
{
    // The second insert depends on the first statement having run, and the semicolon inside the
    // comment must not split it.
    m_pConn->ExecuteScript(CString(u"CREATE TABLE \"S\" (\"A\" integer); INSERT INTO \"S\" VALUES (1);\n"
                                   u"-- a comment; with a semicolon\nINSERT INTO \"S\" VALUES (2); "));
    EXPECT_EQ(Count(CString(u"S")), 2);
    // Execute returns the number of rows the statement touched: both rows for the update and none
    // for a delete that matches nothing.
    EXPECT_EQ(m_pConn->Execute(CString(u"UPDATE \"S\" SET \"A\" = 3")), 2);
    EXPECT_EQ(m_pConn->Execute(CString(u"DELETE FROM \"S\" WHERE \"A\" = 99")), 0);
}

// The columns described for one run of a prepared query serve its next runs: on PostgreSQL its result
// cannot change shape under it (a table that gained a column is refused), so the description is kept.
TEST_P(DriverTest, PreparedQueryKeepsItsColumnsFromRunToRun)
{
    m_pConn->Execute(CString(u"CREATE TABLE ") + Q(u"Shape") + u" (" + Q(u"A") + u" " + Type(DbColumnType::Int) + u", " +
                     Q(u"T") + u" " + Type(DbColumnType::Text) + u")");
    m_pConn->Execute(CString(u"INSERT INTO ") + Q(u"Shape") + u" VALUES (7,'x')");
    auto pSelect = m_pConn->Prepare(CString(u"SELECT * FROM ") + Q(u"Shape"));
    // Prepared now but first run after the table has changed, to show the difference between a
    // description that is kept and one not yet made.
    auto pAgain = m_pConn->Prepare(CString(u"SELECT * FROM ") + Q(u"Shape"));
    // The first run describes the columns, and the next two have to work with that description,
    // names and types included.
    for (int nRun = 0; nRun < 3; ++nRun) {
        SCOPED_TRACE(nRun);
        pSelect->Execute();
        ASSERT_TRUE(pSelect->Fetch());
        ASSERT_EQ(pSelect->GetColumnCount(), 2);
        EXPECT_EQ(pSelect->GetColumnInfo(1).m_strName, CString(u"T"));
        EXPECT_EQ(pSelect->GetColumnInfo(1).m_eType, DbType::Text);
        EXPECT_EQ(pSelect->GetInt(0), 7);
        std::vector<CDbValue> row;
        // Hands over the values of the current row in one go. The row was already read by GetInt,
        // and the text has to be there all the same.
        pSelect->TakeRow(row);
        ASSERT_EQ(row.size(), 2u);
        EXPECT_EQ(row[1].AsText(), u"x");
        // Read to its end, so that the next run starts with no open result.
        EXPECT_FALSE(pSelect->Fetch());
    }
    // What follows is PostgreSQL's behaviour: SQLite prepares a statement again by itself when the
    // schema changes.
    if (!m_bPg) return;
    m_pConn->Execute(CString(u"ALTER TABLE ") + Q(u"Shape") + u" ADD " + Q(u"B") + u" " + Type(DbColumnType::Text));
    // The statement has a result of two columns, and the table now has three. An error is better
    // than values read under the wrong description.
    EXPECT_THROW(pSelect->Execute(), CDBException);
    // A statement prepared before the change and not yet run describes the new shape.
    pAgain->Execute();
    ASSERT_TRUE(pAgain->Fetch());
    ASSERT_EQ(pAgain->GetColumnCount(), 3);
    EXPECT_EQ(pAgain->GetColumnInfo(2).m_strName, CString(u"B"));
}

// Gives the suite above its backends. The tests below are about the SQLite file itself and run
// without a parameter.
QEL_INSTANTIATE_BACKENDS(DriverTest);

// In WAL mode SQLite commits into a file that is no longer the database without a word: the layer must
// report a lost database instead, and never count the write as done.
TEST(SQLiteDatabaseFile, DeletedRenamedOrReplacedUnderAnOpenConnectionIsReported)
{
    CTempDir tempDir;
    const std::filesystem::path dir(tempDir.Dir());
    const std::filesystem::path file = dir / "list.db";
    const std::filesystem::path moved = dir / "moved.db";
    enum class Change { Deleted, Renamed, Replaced, RenamedAndBack };
    const struct {
        const char* pszName;
        Change eChange;
    } cases[] = {{"deleted", Change::Deleted}, {"renamed", Change::Renamed}, {"replaced", Change::Replaced},
                 {"renamed and back", Change::RenamedAndBack}};
    // On a POSIX system an open file follows its inode: after a delete or rename the connection
    // goes on writing to a file that no longer has the name. Replacing puts an empty file under
    // the old name, so checking that the name exists would not be enough.
    auto apply = [&](Change e) {
        if (e == Change::Deleted) std::filesystem::remove(file);
        if (e != Change::Deleted) std::filesystem::rename(file, moved);
        if (e == Change::Replaced) std::ofstream(file) << "";
        if (e == Change::RenamedAndBack) std::filesystem::rename(moved, file);
    };
    // Runs f and expects the error for a lost database, with the state 58P01 and the file's name
    // in the message. ADD_FAILURE goes on after a failure, so the remaining cases are still tried.
    auto expectLost = [](const std::function<void()>& f, const char* pszWhat) {
        try {
            f();
            ADD_FAILURE() << pszWhat << ": written without an error";
        } catch (const CDBException& e) {
            EXPECT_EQ(e.GetClass(), DbErrorClass::DatabaseLost) << pszWhat << ": " << e.what();
            EXPECT_EQ(e.m_strSqlState, CString(u"58P01")) << pszWhat;
            EXPECT_NE(e.m_strError.Find(u"list.db"), -1) << pszWhat;
        }
    };
    const CString strInsert(u"INSERT INTO \"T\" (\"A\") VALUES (2)");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Tried outside a transaction, where the insert itself must fail, and inside one, where
        // the insert came before the change and the commit has to notice.
        for (bool bInTransaction : {false, true}) {
            // A new folder for each round, so no moved file or journal of the round before is
            // mistaken for this one's.
            std::filesystem::remove_all(dir);
            std::filesystem::create_directories(dir);
            auto pConn = CDbConnection::Open(MakeSQLiteConnectString(CString::FromUtf8(file.string())));
            pConn->Execute(CString(u"CREATE TABLE \"T\" (\"A\" INTEGER)"));
            pConn->Execute(CString(u"INSERT INTO \"T\" (\"A\") VALUES (1)"));
            if (bInTransaction) {
                pConn->BeginTrans();
                pConn->Execute(strInsert);
            }
            apply(c.eChange);
            if (c.eChange == Change::RenamedAndBack) {
                // The same file under its own name again: no false alarm.
                if (bInTransaction) pConn->CommitTrans();
                else pConn->Execute(strInsert);
                // The first row and the one inserted either in the transaction or after the
                // change.
                EXPECT_EQ(pConn->QueryValue(CString(u"SELECT count(*) FROM \"T\"")).AsInt64(), 2);
                continue;
            }
            if (bInTransaction) {
                expectLost([&] { pConn->CommitTrans(); }, "commit");
                // The failed commit leaves no transaction open, as after other failed commits.
                EXPECT_FALSE(pConn->InTransaction());
            } else {
                expectLost([&] { pConn->Execute(strInsert); }, "insert");
            }
            // The loss stays: a new transaction is refused at its start, before the caller puts
            // work into it.
            expectLost([&] { pConn->BeginTrans(); }, "begin");
            pConn.reset();
        }
    }

    // The ADO-shaped side reports it through its error list like any database error.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // The same case once more through the ADO classes, which throw _com_error and keep the details
    // in a list on the connection.
    auto pAdo = std::make_shared<ado::Connection>();
    pAdo->Open(MakeSQLiteConnectString(CString::FromUtf8(file.string())));
    pAdo->Execute(CString(u"CREATE TABLE \"T\" (\"A\" INTEGER)"), nullptr, ado::adExecuteNoRecords);
    std::filesystem::remove(file);
    try {
        pAdo->Execute(strInsert, nullptr, ado::adExecuteNoRecords);
        ADD_FAILURE() << "written without an error";
    } catch (const _com_error& e) {
        EXPECT_NE(e.Description().Find(u"was deleted, renamed or replaced"), -1) << e.Description().ToUtf8();
        // Exactly one entry: the loss is not reported twice and no older error is left in the
        // list.
        ASSERT_EQ(pAdo->GetErrors().size(), 1u);
        EXPECT_EQ(pAdo->GetErrors()[0].m_strSqlState, CString(u"58P01"));
    }
    pAdo.reset();
}

// A new database and its journals hold what the installation keeps: its owner's alone whatever the umask.
// Where making it is not meant, a missing file is a lost database, never an empty new one.
TEST(SQLiteDatabaseFile, IsMadeOwnerOnlyAndOnlyWhereMakingItIsMeant)
{
    CTempDir dir;
    // With a umask of 0 the system takes no permission away, so the mode 0600 must come from the
    // layer itself.
    CScopedUmask mask(0);
    const std::string strFile = dir.Utf8("new.db");
    const CString strConnect = MakeSQLiteConnectString(CString::FromUtf8(strFile));
    {
        auto pConn = CDbConnection::Open(strConnect);
        pConn->Execute(CString(u"CREATE TABLE \"T\" (\"A\" INTEGER)"));
        pConn->BeginTrans();
        pConn->Execute(CString(u"INSERT INTO \"T\" VALUES (1)"));
        // Checked during a transaction because the -wal and -shm files are there while the
        // database is in use. They hold the same data as the database, so they need the same mode.
        for (const char* pszSuffix : {"", "-wal", "-shm"}) EXPECT_EQ(FileMode(strFile + pszSuffix), 0600) << pszSuffix;
        pConn->CommitTrans();
    }

    // A file and journals an older install left readable by all are taken back at the next open, also
    // while another connection has them open in a transaction.
    {
        auto pFirst = CDbConnection::Open(strConnect);
        pFirst->BeginTrans();
        pFirst->Execute(CString(u"INSERT INTO \"T\" VALUES (2)"));
        // Opens the files to others behind the first connection's back, to stand for the older
        // state.
        for (const char* pszSuffix : {"", "-wal", "-shm"}) ASSERT_EQ(chmod((strFile + pszSuffix).c_str(), 0644), 0) << pszSuffix;
        auto pSecond = CDbConnection::Open(strConnect);
        for (const char* pszSuffix : {"", "-wal", "-shm"}) EXPECT_EQ(FileMode(strFile + pszSuffix), 0600) << pszSuffix;
        // The first connection can still commit after the second has changed the modes, and the
        // count below finds its row.
        pFirst->CommitTrans();
    }
    {
        auto pConn = CDbConnection::Open(strConnect);
        EXPECT_EQ(pConn->QueryValue(CString(u"SELECT count(*) FROM \"T\"")).AsInt64(), 2);
        // Leaves one row, the one that the open without creation counts further down.
        pConn->Execute(CString(u"DELETE FROM \"T\" WHERE \"A\" = 2"));
    }

    CDbOpenOptions noCreate;
    // Turns off the making of a missing file, which SQLite would otherwise do without a word.
    noCreate.m_bCreateFile = false;
    const std::string strMissing = dir.Utf8("missing.db");
    try {
        CDbConnection::Open(MakeSQLiteConnectString(CString::FromUtf8(strMissing)), noCreate);
        ADD_FAILURE() << "a missing file was opened";
    } catch (const CDBException& e) {
        EXPECT_EQ(e.GetClass(), DbErrorClass::DatabaseLost) << e.what();
        EXPECT_NE(e.m_strError.Find(u"missing.db"), -1) << e.what();
    }
    // The refusal must not leave an empty file behind either, or the next open would take it for
    // the database.
    EXPECT_FALSE(FileExists(strMissing));
    // An existing file opens as always.
    EXPECT_EQ(CDbConnection::Open(strConnect, noCreate)->QueryValue(CString(u"SELECT count(*) FROM \"T\"")).AsInt64(), 1);

    // A file that cannot be made leaves nothing behind.
    EXPECT_THROW(CDbConnection::Open(MakeSQLiteConnectString(CString::FromUtf8(dir.Utf8("no/such/folder/x.db")))), CDBException);
}

// What waiting cannot mend is told apart from what it may: a file that is no database or is damaged.
TEST(SQLiteDatabaseFile, DamageIsReportedAsSuchAndFoundByTheIntegrityCheck)
{
    CTempDir dir;
    const std::string strGarbage = dir.Utf8("garbage.db");
    // 8192 bytes of the same letter: long enough for two pages, but without the header of an
    // SQLite file.
    WriteBytes(strGarbage, std::string(8192, 'x'));
    try {
        CDbConnection::Open(MakeSQLiteConnectString(CString::FromUtf8(strGarbage)));
        ADD_FAILURE() << "garbage opened as a database";
    } catch (const CDBException& e) {
        EXPECT_EQ(e.GetClass(), DbErrorClass::Damaged) << e.what();
    }

    // A damaged page: the file opens, the check names the damage, a sound file passes it.
    const std::string strFile = dir.Utf8("paged.db");
    {
        auto pConn = CDbConnection::Open(MakeSQLiteConnectString(CString::FromUtf8(strFile)));
        // Takes the database out of WAL mode, so the rows are in the main file, where the test can
        // then damage them.
        pConn->Execute(CString(u"PRAGMA journal_mode=DELETE"));
        pConn->Execute(CString(u"CREATE TABLE \"T\" (\"A\" INTEGER, \"B\" TEXT)"));
        for (int i = 0; i < 50; ++i) pConn->Execute(CString(u"INSERT INTO \"T\" VALUES (1, 'some text to fill a page')"));
        // The empty string means sound, which the check has to say of this file before its bytes
        // are changed.
        EXPECT_EQ(pConn->CheckIntegrity(), CString());
    }
    std::string strBytes = ReadBytes(strFile);
    // Two pages of 4096 bytes at least: the first has the header and the schema, and the table
    // follows on the second.
    ASSERT_GE(strBytes.size(), 8192u);
    // The second page starts at 4096, and the 8 bytes of its page header are left alone. The 200
    // bytes after them include the list of where the rows lie: 50 entries of 2 bytes each.
    std::fill(strBytes.begin() + 4096 + 8, strBytes.begin() + 4096 + 208, '\xff');  // the table's page
    WriteBytes(strFile, strBytes);
    // Opening still works because the first page is whole, so it takes the check to find the
    // damage.
    auto pConn = CDbConnection::Open(MakeSQLiteConnectString(CString::FromUtf8(strFile)));
    const CString strDamage = pConn->CheckIntegrity();
    EXPECT_NE(strDamage, CString());
    // SQLite puts a line like this before its findings. The result has to be the finding alone, in
    // one line that fits a message.
    EXPECT_EQ(strDamage.Find(u"*** in database"), -1) << strDamage.ToUtf8();
    EXPECT_EQ(strDamage.Find(u'\n'), -1) << "one line: " << strDamage.ToUtf8();
}

}  // namespace
