/*
 * Checks the helpers that write and take apart SQL and connection strings: quoting and column
 * types in each dialect, bracketed fragments, script splitting, and parsing and masking of
 * connection strings. These tests compare text with text and need no database. The last two go
 * through the ODBC driver manager instead: one lists the data sources of a temporary odbc.ini, the
 * other looks at the error of a connection that cannot succeed.
 */
#include <gtest/gtest.h>

#include "db/connectstring.h"
#include "db/dbconnection.h"
#include "db/dialect.h"
#include "testsupport/tempdir.h"

namespace {

const CDbDialect& Lite() { return CDbDialect::Get(DbDialectKind::SQLite); }
const CDbDialect& Pg() { return CDbDialect::Get(DbDialectKind::PgSql); }

// A quote inside a name is doubled, so the name stays one identifier whatever it contains. A name
// that the database would shorten or could not hold is refused with an exception.
TEST(Dialect, QuotingDoublesQuotesAndRefusesWhatWouldBeAltered)
{
    EXPECT_EQ(Pg().QuoteIdentifier(CString(u"Agents")), CString(u"\"Agents\""));
    EXPECT_EQ(Lite().QuoteIdentifier(CString(u"a\"b]; --")), CString(u"\"a\"\"b]; --\""));
    EXPECT_EQ(Pg().QuoteQualified(CString(u"s"), CString(u"t")), CString(u"\"s\".\"t\""));
    // PostgreSQL keeps 63 bytes of a name and cuts the rest. The limit is in bytes, not
    // characters: 32 letters of two bytes each make 64 and are one too many.
    const CString str63(u'x', 63), str64(u'x', 64), strWide(u'\u00e9', 32);  // 64 bytes in UTF-8
    EXPECT_NO_THROW(Pg().QuoteIdentifier(str63));
    EXPECT_THROW(Pg().QuoteIdentifier(str64), CDBException);
    EXPECT_THROW(Pg().QuoteIdentifier(strWide), CDBException);
    EXPECT_NO_THROW(Lite().QuoteIdentifier(str64));
    // An empty name, one with a zero character inside and one with half a surrogate pair. The
    // length 3 is passed because the literal would otherwise end at the zero.
    for (const auto& bad : {std::u16string(), std::u16string(u"a\0b", 3), std::u16string(u"a\xD800")})
        EXPECT_THROW(Lite().QuoteIdentifier(CString(bad)), CDBException);
    try {
        Pg().QuoteIdentifier(str64);
    } catch (const CDBException& e) {
        // The message has to name the limit, so that the reader knows how far to shorten the name.
        EXPECT_NE(e.m_strError.Find(u"63"), -1);
    }
}

// Brackets become double quotes, a leading [dbo] is dropped and the N before a string goes. Text
// inside strings stays as it is, brackets included. "]]" within brackets stands for one "]", and
// the N that ends MAIN is part of a word, not a string prefix.
TEST(Dialect, FragmentsOfTheOriginalStyleAreRewritten)
{
    struct Case {
        const char16_t* pszIn;
        const char16_t* pszOut;
    } const cases[] = {
        {u"[Deleted]=0 And [AgentID]>0", u"\"Deleted\"=0 And \"AgentID\">0"},
        {u"[dbo].[AuthenticationTokens]", u"\"AuthenticationTokens\""},
        {u"SELECT * FROM [dbo].[Statistic_TransferMC] WHERE ([a].[b]=1)", u"SELECT * FROM \"Statistic_TransferMC\" WHERE (\"a\".\"b\"=1)"},
        {u"[Name]=N'O''Brien [x]'", u"\"Name\"='O''Brien [x]'"},
        {u"[a]]b]='N''x'", u"\"a]b\"='N''x'"},
        {u"[we\"ird] DESC", u"\"we\"\"ird\" DESC"},
        {u"MAIN='x'", u"MAIN='x'"},
    };
    for (const Case& c : cases) EXPECT_EQ(Lite().TranslateFragment(CString(c.pszIn)), CString(c.pszOut));
}

TEST(Dialect, DdlDiffersWhereTheDatabasesDiffer)
{
    EXPECT_EQ(Lite().ColumnType(DbColumnType::TextNoCase), CString(u"TEXT COLLATE NOCASE"));
    EXPECT_EQ(Pg().ColumnType(DbColumnType::TextNoCase), CString(u"citext"));
    EXPECT_EQ(Pg().ColumnType(DbColumnType::DateTime), CString(u"timestamp(3)"));
    EXPECT_EQ(Pg().ColumnType(DbColumnType::Bit), CString(u"smallint"));
    // A date-time cast in SQLite would give the text numeric affinity: its marker stays bare.
    EXPECT_EQ(Lite().TypedParameter(DbColumnType::DateTime), CString(u"?"));
    EXPECT_EQ(Pg().TypedParameter(DbColumnType::DateTime), CString(u"CAST(? AS timestamp(3))"));
    EXPECT_EQ(Lite().IdentityColumn(CString(u"ID")), CString(u"\"ID\" INTEGER PRIMARY KEY AUTOINCREMENT"));
    // The unit goes into the SQL in lower case as a literal: MI becomes 'mi'.
    EXPECT_EQ(Pg().DateDiff(CString(u"MI"), CString(u"a"), CString(u"b")), CString(u"qel_datediff('mi', a, b)"));
    // Because the unit becomes part of the statement, anything that is not a known unit has to
    // throw.
    EXPECT_THROW(Pg().DateAdd(CString(u"x'); DROP"), CString(u"1"), CString(u"a")), CDBException);
}

TEST(ConnectString, ParseBuildAndMask)
{
    // The password holds both special characters: the ";" needs the braces, and "}}" stands for
    // one "}", so the value is "a;b}c".
    const CString str(u"Driver={PostgreSQL Unicode};Server=127.0.0.1;Pwd={a;b}}c};Uid=app");
    const auto parts = ParseConnectString(str);
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[0].m_strValue, CString(u"PostgreSQL Unicode"));
    EXPECT_EQ(parts[2].m_strValue, CString(u"a;b}c"));
    // Building puts the braces and the doubling back where the values need them, so the string
    // comes out as it went in.
    EXPECT_EQ(BuildConnectString(parts), str);
    EXPECT_EQ(MaskConnectStringPassword(str), CString(u"Driver={PostgreSQL Unicode};Server=127.0.0.1;Pwd=***;Uid=app"));
    // The first "=" ends the key and the value runs up to the next ";", so the whole of "p=q " is
    // masked. PASSWORD counts as well as Pwd.
    EXPECT_EQ(MaskConnectStringPassword(CString(u"DSN=x;PASSWORD=p=q ")), CString(u"DSN=x;PASSWORD=***"));
    EXPECT_EQ(MaskConnectStringPassword(CString(u"DSN=x")), CString(u"DSN=x"));
    // Keys are found whatever their case.
    EXPECT_EQ(GetConnectStringValue(CString(u"dsn=Lists;uid=u"), CString(u"DSN")), CString(u"Lists"));
    // Braces: "}}" is one '}', a lone '}' closes (also as the last character), an unclosed brace runs to
    // the end and what follows a closing brace up to the ';' is dropped.
    const struct {
        const char16_t* pszText;
        const char16_t* pszPwd;
        const char16_t* pszUid;
    } s_braces[] = {
        {u"Pwd={ab};Uid=u", u"ab", u"u"},
        {u"Uid=u;Pwd={a}}b}", u"a}b", u"u"},
        {u"Pwd={a}}b;Uid=u", u"a}b;Uid=u", u""},
        {u"Pwd={a}x;Uid=u", u"a", u"u"},
        {u"Pwd= {};Uid=u", u"", u"u"},
        {u"Pwd={", u"", u""},
    };
    for (const auto& c : s_braces) {
        EXPECT_EQ(GetConnectStringValue(CString(c.pszText), CString(u"PWD")), CString(c.pszPwd)) << CString(c.pszText).ToUtf8();
        EXPECT_EQ(GetConnectStringValue(CString(c.pszText), CString(u"UID")), CString(c.pszUid)) << CString(c.pszText).ToUtf8();
    }
    // The result is the position after the closing brace. The opening one is at 2, "}}" at 4 and 5
    // is skipped, and the closing one is at 7, hence 8.
    EXPECT_EQ(FindConnectStringBraceEnd(u"x={a}}b}c", 2), 8u);
    // Here "}}" is an escaped brace, so nothing closes the value.
    EXPECT_EQ(FindConnectStringBraceEnd(u"x={a}}", 2), std::u16string_view::npos);
    CString strFile;
    EXPECT_TRUE(IsSQLiteConnectString(DefaultConnectString(CString(u"/var/lib/qel"), CString(u"config")), strFile));
    EXPECT_EQ(strFile, CString(u"/var/lib/qel/config.db"));
    EXPECT_FALSE(IsSQLiteConnectString(CString(u"DSN=x"), strFile));
}

TEST(SqlScript, SplitsOutsideLiteralsCommentsAndBodies)
{
    const auto parts = SplitSqlScript(CString(
        u"INSERT INTO t VALUES ('a;b'); -- c;d\nSELECT \"x;y\";;CREATE FUNCTION f() AS $f$ a; b $f$;"
        u"CREATE TRIGGER tr AFTER INSERT ON t BEGIN UPDATE t SET a = 1; DELETE FROM u; END; SELECT 2; -- the end\n"));
    // The empty statement between ";;" and the comment at the end give no part of their own, which
    // leaves five.
    ASSERT_EQ(parts.size(), 5u);
    EXPECT_EQ(parts[0], CString(u"INSERT INTO t VALUES ('a;b')"));
    // The ";" between the two $f$ marks belongs to the function's body.
    EXPECT_EQ(parts[2], CString(u"CREATE FUNCTION f() AS $f$ a; b $f$"));
    EXPECT_EQ(parts[3], CString(u"CREATE TRIGGER tr AFTER INSERT ON t BEGIN UPDATE t SET a = 1; DELETE FROM u; END"));
    EXPECT_EQ(parts[4], CString(u"SELECT 2"));

    // Each script with what it must split into ("|" between the statements).
    struct Case {
        const char16_t* pszScript;
        const char16_t* pszParts;
    };
    const Case cases[] = {
        {u"/* a; b */ SELECT 1 /* c; */; /* only; a comment */", u"SELECT 1 /* c; */"},
        {u"SELECT `a;b`, [c;d]; SELECT 'it''s;'", u"SELECT `a;b`, [c;d]|SELECT 'it''s;'"},
        // A CASE ... END inside a trigger body does not end the body.
        {u"CREATE TRIGGER t AFTER INSERT ON x BEGIN UPDATE x SET a = CASE WHEN 1 THEN 2 END; SELECT 3; END; SELECT 4",
         u"CREATE TRIGGER t AFTER INSERT ON x BEGIN UPDATE x SET a = CASE WHEN 1 THEN 2 END; SELECT 3; END|SELECT 4"},
        {u"create temp trigger t before delete on x begin delete from y; end;", u"create temp trigger t before delete on x begin delete from y; end"},
        // Only a trigger has a body: a table with a "begin" column splits at its ";".
        {u"CREATE TABLE x (begin_at INTEGER, \"BEGIN\" TEXT); SELECT 1", u"CREATE TABLE x (begin_at INTEGER, \"BEGIN\" TEXT)|SELECT 1"},
        {u"SELECT a$b$c; SELECT $1; SELECT $$x;y$$", u"SELECT a$b$c|SELECT $1|SELECT $$x;y$$"},
        {u"SELECT 'open; literal", u"SELECT 'open; literal"},
        {u" ; ;\n-- nothing\n", u""},
    };
    for (const Case& c : cases) {
        CString strJoined;
        // The parts are joined with "|", which occurs in none of the scripts, so one comparison
        // checks their number and their text.
        for (const CString& strPart : SplitSqlScript(CString(c.pszScript)))
            strJoined += (strJoined.IsEmpty() ? CString() : CString(u"|")) + strPart;
        EXPECT_EQ(strJoined, CString(c.pszParts)) << CString(c.pszScript).ToUtf8();
    }
}

// ODBCINI points the driver manager to a file with one known source, so the result does not depend
// on the sources of the machine.
TEST(OdbcDataSources, EnumerationGoesThroughTheDriverManager)
{
    CTempDir dir;
    const std::string strIni = dir.Utf8("odbc.ini");
    FILE* f = fopen(strIni.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("[QelTestSource]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\n", f);
    fclose(f);
    const char* pszOld = getenv("ODBCINI");
    // Copied before setenv, which may make the pointer from getenv invalid.
    const std::string strOld = pszOld ? pszOld : "";
    setenv("ODBCINI", strIni.c_str(), 1);
    const auto sources = EnumerateOdbcDataSources();
    // Put back at once, so that later tests in the same process see the environment they started
    // with.
    if (pszOld) setenv("ODBCINI", strOld.c_str(), 1); else unsetenv("ODBCINI");
    bool bFound = false;
    // The source's Driver entry serves as its description, and a source from this file counts as
    // the user's, not the system's.
    for (const auto& s : sources)
        if (s.m_strName == CString(u"QelTestSource")) bFound = s.m_strDescription == CString(u"PostgreSQL Unicode") && !s.m_bSystem;
    EXPECT_TRUE(bFound);
}

// The driver does not exist, so the error comes from the driver manager. It must carry a state,
// and it must not quote the password that was in the string.
TEST(OdbcConnect, FailureReportsTheDriverManagersStateWithoutThePassword)
{
    try {
        CDbConnection::Open(CString(u"Driver={No Such Qel Driver};Pwd=secret123"));
        FAIL() << "connected";
    } catch (const CDBException& e) {
        EXPECT_FALSE(e.m_strSqlState.IsEmpty());
        EXPECT_EQ(e.m_strError.Find(u"secret123"), -1);
    }
    EXPECT_THROW(CDbConnection::Open(CString(u"Driver={PostgreSQL ANSI};Server=127.0.0.1")), CDBException);
}

}  // namespace
