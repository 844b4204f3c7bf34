#include <gtest/gtest.h>

#include "db/connectstring.h"
#include "db/dbconnection.h"
#include "infra/sqlsyntaxvalidator.h"
#include "testlog.h"

namespace {

TEST(SQLSyntaxValidator, EmbeddedDatabaseJudgesWithoutRunning)
{
    CTempDir dir;
    auto pDb = CDbConnection::Open(MakeSQLiteConnectString(dir.Path("check.db")));
    pDb->ExecuteScript(CString(u"CREATE TABLE t (a INTEGER); INSERT INTO t (a) VALUES (1)"));

    struct {
        const char16_t* pszSql;
        bool bAccepted;
        const char16_t* pszErrorPart;  // in the database's text
    } cases[] = {
        {u"  \r\n\t ", true, nullptr},
        {u"UPDATE t SET a = 5", true, nullptr},
        {u"DELETE FROM t", true, nullptr},
        {u"DROP TABLE t", true, nullptr},
        {u"SELEC a FROM t", false, u"syntax error"},
        {u"SELECT a FROM missing_table", false, u"missing_table"},
        {u"UPDATE t SET nope = 1", false, u"nope"},
        {u"SELECT 1; DELETE FROM t", false, u"one statement"},
    };
    for (const auto& c : cases) {
        CString strError(u"unchanged");
        EXPECT_EQ(CSQLSyntaxValidator::Validate(*pDb, CString(c.pszSql), strError), c.bAccepted)
            << CString(c.pszSql).ToUtf8();
        if (c.pszErrorPart) {
            EXPECT_GE(strError.Find(c.pszErrorPart), 0) << strError.ToUtf8();
        } else {
            EXPECT_EQ(strError, CString(u"unchanged"));
        }
    }
    // Nothing ran: the table and its row are as they were.
    EXPECT_EQ(pDb->QueryValue(CString(u"SELECT a FROM t")).AsInt64(), 1);
    EXPECT_EQ(pDb->QueryValue(CString(u"SELECT COUNT(*) FROM t")).AsInt64(), 1);
}

}  // namespace
