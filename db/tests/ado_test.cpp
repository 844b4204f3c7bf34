// The ADO-shaped layer on both backends.
#include <functional>

#include "db/ado/ado.h"
#include "testsupport/dbtestenv.h"

namespace {

// Works with two connections to the test database: m_pConn prepares tables and checks results,
// while m_pAdo is the layer under test.
class AdoTest : public CDbBackendTest {
protected:
    void SetUp() override
    {
        CDbBackendTest::SetUp();
        if (!m_pConn) return;
        m_pConn->Execute(CString(u"CREATE TABLE ") + Q(u"Statistic_Alarms") + u" (" +
                         Dialect().IdentityColumn(CString(u"ID")) + u", " + Q(u"Text") + u" " + Type(DbColumnType::Text) +
                         u", " + Q(u"Deleted") + u" " + Type(DbColumnType::Bit) + u" DEFAULT 0, " + Q(u"TimeUTC") + u" " +
                         Type(DbColumnType::DateTime) + u")");
        m_pAdo = std::make_shared<ado::Connection>();
        m_pAdo->PutSchema(m_options.m_strSchema);
        m_pAdo->Open(m_strConnect);
    }

    // Gives the code of the _com_error that f throws, or S_OK when it throws nothing. Other
    // exception types pass through and fail the test.
    HRESULT CodeOf(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const _com_error& e) {
            return e.Error();
        }
        return S_OK;
    }

    std::shared_ptr<ado::Connection> m_pAdo;
};

TEST_P(AdoTest, CommandWithTypedParametersRunsManyTimes)
{
    ado::Command cmd;
    cmd.PutActiveConnection(m_pAdo);
    cmd.PutCommandText(CString(u"INSERT INTO \"Statistic_Alarms\" (\"Text\", \"Deleted\", \"TimeUTC\") VALUES (?, ?, ?)"));
    cmd.PutPrepared(true);
    // The declared size of 5 is what cuts "abcdefgh" to "abcde" when the value is stored.
    cmd.AppendParameter(cmd.CreateParameter(CString(), ado::adVarWChar, ado::adParamInput, 5));
    cmd.AppendParameter(cmd.CreateParameter(CString(), ado::adSmallInt, ado::adParamInput, -1));
    cmd.AppendParameter(cmd.CreateParameter(CString(), ado::adDBTimeStamp, ado::adParamInput, -1));
    for (int i = 0; i < 3; ++i) {
        cmd.GetParameter(0).PutValue(CDbValue(u"abcdefgh"));
        cmd.GetParameter(1).PutValue(CDbValue(int64_t(i % 2)));
        // The rounds give Deleted 0, 1, 0 and the times 10:00, 10:01, NULL. The query below
        // therefore counts two rows, and its latest time is 10:00, because 10:01 belongs to the
        // deleted row and NULL is passed over by max.
        cmd.GetParameter(2).PutValue(i == 2 ? CDbValue() : CDbValue(CDbDateTime::FromParts(2024, 5, 1, 10, i)));
        LONG nAffected = 0;
        cmd.Execute(&nAffected, ado::adExecuteNoRecords);
        EXPECT_EQ(nAffected, 1);
    }
    LONG nAffected = 0;
    auto pRs = m_pAdo->Execute(CString(u"SELECT \"Text\", count(*) AS \"N\", max(\"TimeUTC\") AS \"Last\" "
                                       u"FROM \"Statistic_Alarms\" WHERE \"Deleted\" = 0 GROUP BY \"Text\""),
                               &nAffected);
    // A statement that gives rows reports -1 and not a number of affected rows.
    EXPECT_EQ(nAffected, -1);
    ASSERT_FALSE(pRs->IsEOF());
    // The column is called "Text"; asking for "text" shows that field names are matched without
    // regard to case.
    EXPECT_EQ(pRs->GetField(CString(u"text")).GetValue().AsText(), u"abcde");  // cut to the declared size
    EXPECT_EQ(pRs->GetField(1).GetValue().AsInt64(), 2);
    EXPECT_EQ(FormatDbDateTime(pRs->GetField(2).GetValue().AsDateTime().m_dt), "2024-05-01 10:00:00.000");
    EXPECT_EQ(pRs->GetFieldCount(), 3);
    EXPECT_EQ(m_pAdo->Execute(CString(u"UPDATE \"Statistic_Alarms\" SET \"Deleted\" = 1"), &nAffected, ado::adExecuteNoRecords),
              nullptr);
    EXPECT_EQ(nAffected, 3);
    EXPECT_EQ(m_pAdo->GetProperty(CString(u"DBMS Name")), m_bPg ? CString(u"PostgreSQL") : CString(u"SQLite"));

    // A prepared command survives its connection being closed and opened again.
    m_pAdo->Close();
    m_pAdo->Open(m_strConnect);
    // Just the text is set again; the other two parameters keep their values from the last round,
    // 0 and NULL.
    cmd.GetParameter(0).PutValue(CDbValue(u"again"));
    cmd.Execute(&nAffected, ado::adExecuteNoRecords);
    EXPECT_EQ(nAffected, 1);
}

TEST_P(AdoTest, RecordsetAddsRowsAndReadsTheIdentity)
{
    ado::Recordset rs;
    // The condition is false for all rows, so the recordset has the table's columns but no row and
    // serves for adding.
    rs.Open(CString(u"SELECT * FROM [Statistic_Alarms] WHERE (1=0)"), m_pAdo, ado::adOpenKeyset, ado::adLockOptimistic);
    EXPECT_TRUE(rs.IsEOF());
    rs.AddNew();
    rs.GetField(CString(u"Text")).PutValue(CDbValue(u"first"));
    rs.Update();
    // After Update the current row shows what the database filled in, here the new ID and, below,
    // the default of Deleted.
    const int64_t nFirst = rs.GetField(CString(u"ID")).GetValue().AsInt64();
    EXPECT_GT(nFirst, 0);
    EXPECT_EQ(rs.GetField(CString(u"Deleted")).GetValue().AsInt64(), 0);  // the table's default
    rs.AddNew();
    rs.GetField(CString(u"Text")).PutValue(CDbValue(u"second"));
    rs.Update();
    EXPECT_GT(rs.GetField(CString(u"ID")).GetValue().AsInt64(), nFirst);
    rs.Close();

    ado::Recordset read;
    read.Open(CString(u"SELECT * FROM [Statistic_Alarms] WHERE ([Deleted] = 0) ORDER BY [ID] DESC"), m_pAdo,
              ado::adOpenKeyset, ado::adLockOptimistic);
    ASSERT_FALSE(read.IsEOF());
    EXPECT_EQ(read.GetField(CString(u"Text")).GetValue().AsText(), u"second");
    read.GetField(CString(u"Deleted")).PutValue(CDbValue(int64_t(1)));
    read.Update();
    // The changed row no longer meets the WHERE condition, yet the open recordset is not queried
    // again: the next row is still "first", and that one is deleted. What remains is "second" with
    // Deleted = 1.
    read.MoveNext();
    ASSERT_FALSE(read.IsEOF());
    read.Delete();
    EXPECT_EQ(Count(CString(u"Statistic_Alarms")), 1);
    EXPECT_EQ(m_pConn->QueryValue(CString(u"SELECT \"Deleted\" FROM \"Statistic_Alarms\"")).AsInt64(), 1);
    // The code callers get for a field name that the recordset does not have.
    EXPECT_EQ(CodeOf([&] { read.GetField(CString(u"NoSuchField")); }), static_cast<HRESULT>(0x800A0CC1u));
}

TEST_P(AdoTest, DatabaseErrorsBecomeComErrorsWithTheCodesCallersTest)
{
    // The key 1 is already taken, so the first case below breaks the primary key.
    m_pConn->Execute(CString(u"CREATE TABLE \"U\" (\"K\" integer PRIMARY KEY)"));
    m_pConn->Execute(CString(u"INSERT INTO \"U\" VALUES (1)"));
    struct Case {
        const char16_t* pszSql;
        HRESULT hr;
    } const cases[] = {
        {u"INSERT INTO \"U\" VALUES (1)", DB_E_INTEGRITYVIOLATION},
        {u"SELECT * FROM \"NoTable\"", DB_E_NOTABLE},
        {u"SELEC 1", DB_E_ERRORSINCOMMAND},
    };
    for (const Case& c : cases) {
        try {
            m_pAdo->Execute(CString(c.pszSql));
            ADD_FAILURE() << "no error";
        } catch (const _com_error& e) {
            EXPECT_EQ(e.Error(), c.hr);
            EXPECT_FALSE(e.Description().IsEmpty());
            // The three failures run on one connection, so a size of 1 shows that each replaces
            // the errors of the one before.
            ASSERT_EQ(m_pAdo->GetErrors().size(), 1u);
            EXPECT_FALSE(m_pAdo->GetErrors()[0].m_strSqlState.IsEmpty());
        }
    }
    // A code without a system text is shown by its distance from 0x80040200: 0x80040E14 gives
    // 0xC14, which is 3092.
    EXPECT_EQ(_com_error(DB_E_ERRORSINCOMMAND, CString(), CString()).ErrorMessage(), CString(u"IDispatch error #3092"));
    EXPECT_EQ(_com_error(E_FAIL, CString(), CString()).ErrorMessage(), CString(u"Unspecified error"));
    m_pAdo->PutCommandTimeout(1);
    // The recursive query counts towards two billion so that it is sure to outlast the time limit
    // of 1 set above.
    EXPECT_EQ(CodeOf([&] {
                  m_pAdo->Execute(CString(u"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 2000000000) "
                                          u"SELECT count(*) FROM c"));
              }),
              DB_E_ABORTLIMITREACHED);
}

QEL_INSTANTIATE_BACKENDS(AdoTest);

}  // namespace
