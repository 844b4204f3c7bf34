#include <gtest/gtest.h>

#include "testsupport/dbtestenv.h"
#include "db/sqlsyntaxvalidator.h"

namespace sqlsyntaxvalidator_test {

class SQLSyntaxValidator : public CDbBackendTest {};

TEST_P(SQLSyntaxValidator, DatabaseJudgesTheTextWithoutRunningIt)
{
    m_pConn->ExecuteScript(CString(u"CREATE TABLE t (a INTEGER); INSERT INTO t (a) VALUES (1)"));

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
    };
    for (const auto& c : cases) {
        CString strError(u"unchanged");
        EXPECT_EQ(CSQLSyntaxValidator::Validate(*m_pConn, CString(c.pszSql), strError), c.bAccepted)
            << CString(c.pszSql).ToUtf8();
        if (c.pszErrorPart) {
            EXPECT_GE(strError.Find(c.pszErrorPart), 0) << strError.ToUtf8();
        } else {
            EXPECT_EQ(strError, CString(u"unchanged"));
        }
    }
    // Nothing ran: the table and its row are as they were.
    EXPECT_EQ(m_pConn->QueryValue(CString(u"SELECT a FROM t")).AsInt64(), 1);
    EXPECT_EQ(Count(CString(u"t")), 1);
}

TEST_P(SQLSyntaxValidator, OneStatementPerCheck)
{
    m_pConn->ExecuteScript(CString(u"CREATE TABLE t (a INTEGER); INSERT INTO t (a) VALUES (1)"));
    for (const char16_t* pszSql : {u"SELECT 1; DELETE FROM t", u"UPDATE t SET a = 2; COMMIT; DELETE FROM t"}) {
        CString strError;
        EXPECT_FALSE(CSQLSyntaxValidator::Validate(*m_pConn, CString(pszSql), strError));
        EXPECT_EQ(strError, CString(u"Only one SQL statement can be checked at a time."));
    }
    CString strError;
    EXPECT_TRUE(CSQLSyntaxValidator::Validate(*m_pConn, CString(u"SELECT ';' FROM t;"), strError)) << strError.ToUtf8();
    EXPECT_EQ(m_pConn->QueryValue(CString(u"SELECT a FROM t")).AsInt64(), 1);
    EXPECT_EQ(Count(CString(u"t")), 1);
}

TEST_P(SQLSyntaxValidator, CallersTransactionIsLeftAlone)
{
    m_pConn->ExecuteScript(CString(u"CREATE TABLE t (a INTEGER)"));
    m_pConn->BeginTrans();
    m_pConn->Execute(CString(u"INSERT INTO t (a) VALUES (1)"));
    CString strError;
    const bool bAccepted = CSQLSyntaxValidator::Validate(*m_pConn, CString(u"UPDATE t SET a = 2"), strError);
    EXPECT_EQ(bAccepted, !m_bPg);  // ODBC: refused, the check needs a transaction of its own
    EXPECT_TRUE(m_pConn->InTransaction());
    m_pConn->CommitTrans();
    EXPECT_EQ(m_pConn->QueryValue(CString(u"SELECT a FROM t")).AsInt64(), 1);
}

QEL_INSTANTIATE_BACKENDS(SQLSyntaxValidator);

}  // namespace sqlsyntaxvalidator_test
