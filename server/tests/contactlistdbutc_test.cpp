// Local-time columns of older list tables filled into UTC and offset columns, on both backends, in a
// zone with daylight-saving time and under a hostile table name.
#include <gtest/gtest.h>

#include "db/ado/ado.h"
#include "server/lists/contactlistdb.h"
#include "testsupport/dbtestenv.h"
#include "testsupport/logcapture.h"
#include "testsupport/timezone.h"

namespace {

// Rows are written and read back through m_pConn, while the conversion under test gets m_pAdo, a
// second connection opened in SetUp on the same connect string. Each test starts from a new, empty
// table that has a local time, a UTC time and an offset column.
class ContactListDBUtcTest : public CDbBackendTest {
protected:
    void SetUp() override
    {
        CDbBackendTest::SetUp();
        // A skip or fatal failure in the base SetUp only leaves that function, so it has to be
        // asked for here before m_pConn is used.
        if (IsSkipped() || HasFatalFailure()) return;
        // The name holds a double quote and a closing bracket, characters that end a quoted
        // identifier in common SQL dialects, followed by a statement of its own. SQL that pastes
        // it without QuoteIdentifier breaks.
        m_strTable = CString(u"Tev\"List]; DROP TABLE x;--");
        m_pConn->Execute(CString(u"CREATE TABLE ") + Dialect().QuoteIdentifier(m_strTable) + u" (" + Q(u"Id") +
                         u" integer, " + Q(u"TevAppTime") + u" " + Type(DbColumnType::DateTime) + u", " +
                         Q(u"TevAppTimeUTC") + u" " + Type(DbColumnType::DateTime) + u", " + Q(u"TevOffset") + u" " +
                         Type(DbColumnType::Int) + u")");
        m_pAdo = std::make_shared<ado::Connection>();
        m_pAdo->PutSchema(m_options.m_strSchema);
        m_pAdo->Open(m_strConnect);
    }
    void TearDown() override
    {
        // gtest runs TearDown after a skipped or failed SetUp too, and m_pAdo is then still null.
        if (m_pAdo) m_pAdo->Close();
        CDbBackendTest::TearDown();
    }

    void Insert(int nId, const CDbDateTime& local, const CDbDateTime& utc)
    {
        // The offset column starts as NULL in every row, so an offset seen later comes from
        // SetUTCOffsetField.
        auto pStmt = m_pConn->Prepare(CString(u"INSERT INTO ") + Dialect().QuoteIdentifier(m_strTable) +
                                      u" VALUES (?, ?, ?, NULL)");
        pStmt->BindInt(0, nId);
        pStmt->BindDateTime(1, local);
        pStmt->BindDateTime(2, utc);
        pStmt->Execute();
    }
    // Id, UTC time and offset of every row, in id order.
    std::string Rows()
    {
        auto pStmt = m_pConn->Prepare(CString(u"SELECT ") + Q(u"Id") + u", " + Q(u"TevAppTimeUTC") + u", " +
                                      Q(u"TevOffset") + u" FROM " + Dialect().QuoteIdentifier(m_strTable) +
                                      u" ORDER BY 1");
        pStmt->Execute();
        std::string str;
        while (pStmt->Fetch()) {
            const CDbValue utc = pStmt->GetValue(1), off = pStmt->GetValue(2);
            str += std::to_string(pStmt->GetValue(0).AsInt64()) + " " +
                   (utc.IsNull() ? std::string("NULL") : FormatDbDateTime(utc.AsDateTime().m_dt)) + " " +
                   (off.IsNull() ? std::string("NULL") : std::to_string(off.AsInt64())) + "\n";
        }
        return str;
    }

    CScopedTimeZone m_zone{"Europe/Berlin"};
    CMemoryAppLog m_log;
    CString m_strTable;
    std::shared_ptr<ado::Connection> m_pAdo;
};

TEST_P(ContactListDBUtcTest, FillsUtcAndOffsetByStretchOfConstantOffset)
{
    Insert(1, CDbDateTime::FromParts(2024, 1, 15, 10, 0, 0), CDbDateTime::Null());   // winter, +1 h
    Insert(2, CDbDateTime::FromParts(2024, 7, 1, 12, 0, 0), CDbDateTime::Null());    // summer, +2 h
    Insert(3, CDbDateTime::FromParts(2024, 10, 27, 2, 30, 0), CDbDateTime::Null());  // repeated hour: the first
    Insert(4, CDbDateTime::FromParts(2024, 3, 1, 8, 0, 0), CDbDateTime::FromParts(2000, 1, 1));  // already set
    Insert(5, CDbDateTime::Null(), CDbDateTime::Null());
    CContactListDB db(7);
    for (int nRun = 0; nRun < 2; ++nRun) {  // a second run changes nothing
        ASSERT_TRUE(db.ConvertFieldToUTC(m_pAdo, false, m_strTable, u"TevAppTimeUTC", u"TevAppTime"));
        ASSERT_TRUE(db.SetUTCOffsetField(m_pAdo, false, m_strTable, u"TevAppTime", u"TevOffset"));
        // Row 1: 10:00 less 3600 s is 09:00. Row 3: 02:30 occurs twice on 27 October, and the
        // first one is still summer time, so 7200 s lead to 00:30. Row 4 keeps its UTC time of
        // 2000, yet its offset was NULL and is filled from the local time in March. Row 5 has no
        // local time and gets neither value.
        EXPECT_EQ("1 2024-01-15 09:00:00.000 3600\n"
                  "2 2024-07-01 10:00:00.000 7200\n"
                  "3 2024-10-27 00:30:00.000 7200\n"
                  "4 2000-01-01 00:00:00.000 3600\n"
                  "5 NULL NULL\n",
                  Rows());
    }
    EXPECT_TRUE(m_log.Lines().empty());
}

TEST_P(ContactListDBUtcTest, NothingToConvert)
{
    // False also means that there was nothing to do; the empty log is what tells this from an
    // error.
    CContactListDB db(7);
    // An empty table, a column holding only NULL.
    EXPECT_FALSE(db.ConvertFieldToUTC(m_pAdo, false, m_strTable, u"TevAppTimeUTC", u"TevAppTime"));
    Insert(1, CDbDateTime::Null(), CDbDateTime::Null());
    EXPECT_FALSE(db.SetUTCOffsetField(m_pAdo, false, m_strTable, u"TevAppTime", u"TevOffset"));
    EXPECT_TRUE(m_log.Lines().empty());
    // A local column that does not exist: the range error is logged.
    EXPECT_FALSE(db.ConvertFieldToUTC(m_pAdo, false, m_strTable, u"TevAppTimeUTC", u"TevRecover"));
    EXPECT_EQ(1u, m_log.CountContaining(u"Database error reading date/time range for Tev\"List]; DROP TABLE x;--.TevRecover : ["));
    EXPECT_EQ("1 NULL NULL\n", Rows());
}

QEL_INSTANTIATE_BACKENDS(ContactListDBUtcTest);

}  // namespace
