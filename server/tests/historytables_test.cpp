// A list's call-history and e-mail tables and an LST file's field-role table: made new with the current
// layout (the same on both backends), brought up from older layouts with their data, and left alone by a
// second run.
#include <gtest/gtest.h>

#include "db/ado/accessconnectionpool.h"
#include "db/ado/ado.h"
#include "db/ado/adox.h"
#include "model/lists/contactlist.h"
#include "model/settings/databaseconnectionconfiguration.h"
#include "model/settings/generalsetting.h"
#include "model/settings/settings.h"
#include "server/lists/contactlistdb.h"
#include "server/tests/adocatalogtest.h"
#include "server/tests/servertestutil.h"
#include "testsupport/dbtestenv.h"
#include "testsupport/logcapture.h"
#include "testsupport/timezone.h"

namespace {

using servertest::U;

// Columns ("name type[(size)] NULL|NOT NULL", ADO type numbers) and indexes ("index [unique] (columns)"),
// one a line, in table order and by index name: what both backends must agree on.
std::string Layout(const std::shared_ptr<ado::Connection>& pConnection, const CString& strTable)
{
    // Reads the schema through a catalog of its own on the caller's connection, so the catalog
    // under test plays no part in the check.
    auto pCatalog = std::make_shared<adox::Catalog>();
    pCatalog->PutActiveConnection(pConnection);
    std::shared_ptr<adox::Table> pTable = pCatalog->GetTable(strTable);
    std::string str;
    for (LONG i = 0; i < pTable->GetColumnCount(); ++i) {
        const auto pCol = pTable->GetColumn(i);
        str += pCol->GetName().ToUtf8() + " " + std::to_string(pCol->GetType());
        // Only adVarWChar columns show a size, as in "TevTelephone 202(255) NULL"; for other types
        // the size is left out of the comparison.
        if (pCol->GetType() == ado::adVarWChar) str += "(" + std::to_string(pCol->GetDefinedSize()) + ")";
        str += (pCol->GetAttributes() & adox::adColNullable) ? " NULL\n" : " NOT NULL\n";
    }
    for (LONG i = 0; i < pTable->GetIndexCount(); ++i) {
        const auto pIndex = pTable->GetIndex(i);
        // A key is a unique index to SQLite, which adds no key to a table that exists.
        str += "index " + pIndex->GetName().ToUtf8() + (pIndex->GetUnique() || pIndex->GetPrimaryKey() ? " unique (" : " (");
        // The comma goes before every column but the first, which gives
        // "(TevInterview,TevTimeUTC)". Column order matters, as it decides what an index can
        // serve.
        for (LONG j = 0; j < pIndex->GetColumnCount(); ++j) str += (j ? "," : "") + pIndex->GetColumn(j)->GetName().ToUtf8();
        str += ")\n";
    }
    // Detaches this catalog before it goes; the connection stays open for the caller.
    pCatalog->PutActiveConnection(nullptr);
    return str;
}

// Columns of a newly made call table, in table order. The indexes are added by each test, since a
// list database and an LST file differ in them.
const char kCallLayout[] =
    "TevInterview 3 NOT NULL\nTevTelephone 202(255) NULL\nTevTimeUTC 135 NOT NULL\nTevUTCOffsetAgent 3 NULL\n"
    "TevUTCOffsetRespondent 3 NULL\nTevShift 3 NULL\nTevState 2 NULL\nTevSubState 2 NULL\nAgentID 3 NULL\n"
    "CallID 3 NOT NULL\nTevDerivation 3 NULL\nTevLastRecoverUTC 135 NULL\n";
// Columns of a newly made e-mail table, shared by list databases and LST files in the same way.
const char kEmailLayout[] =
    "TevInterview 3 NOT NULL\nTevType 3 NOT NULL\nTevEmail 202(255) NULL\nTevTimeUTC 135 NOT NULL\nTevState 2 NULL\n"
    "TevLastRecoverUTC 135 NULL\nReadCount 3 NULL\nLastReadTimeUTC 135 NULL\nLastResponseTimeUTC 135 NULL\n"
    "LastResponseUTCOffsetRespondent 3 NULL\nLastResult 3 NULL\n";

// The list registry with list 7 (and a do-not-contact list 8) whose database the test's connection holds.
class CListRegistry {
public:
    CListRegistry()
    {
        CSettings::CreateGeneralSettings();
        // List 7 is an ordinary list, which gets history tables; list 8 differs in its
        // do-not-contact flag and gets none.
        for (auto [nId, bDnc] : {std::pair<LONG, bool>{7, false}, {8, true}}) {
            auto p = std::make_shared<CContactList>(nId);
            p->SetName(nId == 7 ? U("Customers") : U("Blocked"));
            p->SetDoNotContactList(bDnc);
            CContactList::Add(p, true);
        }
    }
    ~CListRegistry()
    {
        // Both registries are static and outlive the fixture, so they are emptied here in reverse
        // order of filling, or the next test would start with these entries.
        CContactList::EraseAll();
        CGeneralSetting::EraseAll();
    }
};

class HistoryTablesTest : public CAdoCatalogTest {
protected:
    void Run(const CString& strSql) { m_pConn->Execute(strSql); }
    // Rows of a query as text, one a line, columns separated by blanks.
    std::string Rows(const CString& strSql)
    {
        // Turns a result into one string, so a test can compare values and row order at once. Each
        // row ends with a line break, and an empty result gives an empty string.
        auto pStmt = m_pConn->Prepare(strSql);
        pStmt->Execute();
        std::string str;
        while (pStmt->Fetch()) {
            for (int i = 0; i < pStmt->GetColumnCount(); ++i) {
                const CDbValue v = pStmt->GetValue(i);
                str += i ? " " : "";
                // Null is asked for first, so a missing date prints as NULL and is not formatted
                // as a date.
                if (v.IsNull())
                    str += "NULL";
                else if (v.GetType() == DbType::DateTime)
                    str += FormatDbDateTime(v.AsDateTime().m_dt);
                else
                    str += CString(v.AsText()).ToUtf8();
            }
            str += "\n";
        }
        return str;
    }

    // Fixes the local zone the older tables' times are converted from: one hour ahead of UTC in
    // winter, two in summer. The expected UTC values below depend on it.
    CScopedTimeZone m_zone{"Europe/Berlin"};
    // Collects what is logged during the test; the upgrades are expected to log nothing.
    CMemoryAppLog m_log;
    CListRegistry m_lists;
};

TEST_P(HistoryTablesTest, NewTablesHaveTheCurrentLayoutAndASecondRunChangesNothing)
{
    CContactListDB db(7);
    // The first pass makes the tables, the second finds them. Both compare with the same full
    // layout, so a column or index added twice would show.
    for (int nRun = 0; nRun < 2; ++nRun) {
        bool bLastResult = false;
        ASSERT_TRUE(db.VerifyCreateCallTable(m_pCatalog, m_pAdo, false));
        ASSERT_TRUE(db.VerifyCreateEmailTable(m_pCatalog, m_pAdo, false, bLastResult));
        // The flag reports that the LastResult column was newly made, which is so in the first
        // pass only. It is set to false before each pass.
        EXPECT_EQ(nRun == 0, bLastResult);
        EXPECT_EQ(std::string(kCallLayout) +
                      "index PK_TevCall7 unique (TevInterview,TevTimeUTC)\n"
                      "index TevCall7_IX_CallID (CallID)\n"
                      "index TevCall7_IX_Call_State (TevInterview,TevLastRecoverUTC,TevState)\n"
                      "index TevCall7_IX_ListCalls (TevState,TevInterview,TevTimeUTC,TevDerivation,TevLastRecoverUTC)\n",
                  Layout(m_pAdo, U("TevCall7")));
        EXPECT_EQ(std::string(kEmailLayout) +
                      "index PrimaryKey_TevEmail7 unique (TevInterview,TevTimeUTC)\n"
                      "index TevEmail7_IX_InterviewId_Type (TevInterview,TevType,TevLastRecoverUTC)\n",
                  Layout(m_pAdo, U("TevEmail7")));
    }
    // The key holds: a second call at the same time for the same contact is refused.
    Run(U("INSERT INTO \"TevCall7\" (\"TevInterview\",\"TevTimeUTC\",\"CallID\") VALUES (1,'2024-01-01 10:00:00.000',1)"));
    // Only CallID differs from the row before, so the refusal must come from the key on contact
    // and UTC time.
    EXPECT_THROW(Run(U("INSERT INTO \"TevCall7\" (\"TevInterview\",\"TevTimeUTC\",\"CallID\") VALUES (1,'2024-01-01 10:00:00.000',2)")),
                 CDBException);
    // The message indexes the first log line, which does not exist when the log is empty; the
    // macro evaluates it only after the check has failed.
    EXPECT_TRUE(m_log.Lines().empty()) << m_log.Lines()[0].second.ToUtf8();
}

TEST_P(HistoryTablesTest, ListsWithoutHistoryTablesSucceedWithoutTables)
{
    // List 8 is registered with the do-not-contact flag, 42 is not registered at all. Both calls
    // report success, so a caller cannot take true to mean that the tables exist.
    for (LONG nList : {8, 42}) {  // a do-not-contact list, a list that does not exist
        CContactListDB db(nList);
        bool bLastResult = false;
        EXPECT_TRUE(db.VerifyCreateCallTable(m_pCatalog, m_pAdo, false));
        EXPECT_TRUE(db.VerifyCreateEmailTable(m_pCatalog, m_pAdo, false, bLastResult));
        EXPECT_FALSE(bLastResult);
    }
    // Counts the whole catalog, so a table made under some other name would be noticed too.
    EXPECT_EQ(0, m_pCatalog->GetTableCount());
}

TEST_P(HistoryTablesTest, OlderCallTableGetsUtcTimesKeyAndRecoveryCycles)
{
    // The date type's name comes from the backend, so the same statements build the older table on
    // both.
    const CString strDate = Type(DbColumnType::DateTime);
    Run(U("CREATE TABLE \"TevList7\" (\"TevInterview\" integer NOT NULL, \"TevLastRecoverUTC\" ") + strDate + u")");
    // The contact table supplies the recovery times: contact 1 was recovered on 1 March, contact 2
    // never. The upgrade matches the calls against these rows.
    Run(U("INSERT INTO \"TevList7\" VALUES (1, '2024-03-01 00:00:00.000'), (2, NULL)"));
    // Local call times only, a nullable contact id, indexes on both.
    Run(U("CREATE TABLE \"TevCall7\" (\"TevInterview\" integer, \"TevTelephone\" varchar(255), \"TevTime\" ") + strDate +
        u" NOT NULL, \"TevState\" smallint, \"CallID\" integer NOT NULL)");
    // Bears the name of the current key but covers the local time, so finding the name is not
    // enough: the index has to be dropped and made again on UTC.
    Run(U("CREATE UNIQUE INDEX \"PK_TevCall7\" ON \"TevCall7\" (\"TevInterview\", \"TevTime\")"));
    Run(U("CREATE INDEX \"TevCall7_IX_Old\" ON \"TevCall7\" (\"TevInterview\")"));
    // Call 11 lies in winter time and before the recovery, call 12 in summer time and after it,
    // call 13 belongs to the contact without a recovery.
    Run(U("INSERT INTO \"TevCall7\" VALUES (1, '0301', '2024-02-10 09:00:00.000', 3, 11), (1, '0301', '2024-07-01 12:00:00.000', 0, 12), "
          "(2, '0302', '2024-07-02 08:00:00.000', 5, 13)"));

    CContactListDB db(7);
    ASSERT_TRUE(db.VerifyCreateCallTable(m_pCatalog, m_pAdo, false));
    // TevTime stays behind the current columns, nullable; its old indexes are gone, the key is on UTC.
    EXPECT_EQ("TevInterview 3 NOT NULL\nTevTelephone 202(255) NULL\nTevTime 135 NULL\nTevState 2 NULL\nCallID 3 NOT NULL\n"
              "TevTimeUTC 135 NOT NULL\nTevUTCOffsetAgent 3 NULL\nTevUTCOffsetRespondent 3 NULL\nTevShift 3 NULL\n"
              "TevSubState 2 NULL\nAgentID 3 NULL\nTevDerivation 3 NULL\nTevLastRecoverUTC 135 NULL\n"
              "index PK_TevCall7 unique (TevInterview,TevTimeUTC)\n"
              "index TevCall7_IX_CallID (CallID)\n"
              "index TevCall7_IX_Call_State (TevInterview,TevLastRecoverUTC,TevState)\n"
              "index TevCall7_IX_ListCalls (TevState,TevInterview,TevTimeUTC,TevDerivation,TevLastRecoverUTC)\n",
              Layout(m_pAdo, U("TevCall7")));
    // UTC = local time less the offset in force then; calls at or after the recovery belong to its cycle.
    const CString strRows = U("SELECT \"CallID\",\"TevTimeUTC\",\"TevLastRecoverUTC\" FROM \"TevCall7\" ORDER BY 1");
    // Berlin's winter 09:00 becomes 08:00 and its summer 12:00 becomes 10:00. Call 11 precedes the
    // recovery of 1 March and gets NULL, call 12 follows it and gets that date, and call 13 has no
    // recovery to take.
    const std::string strExpected = "11 2024-02-10 08:00:00.000 NULL\n"
                                    "12 2024-07-01 10:00:00.000 2024-03-01 00:00:00.000\n"
                                    "13 2024-07-02 06:00:00.000 NULL\n";
    EXPECT_EQ(strExpected, Rows(strRows));
    EXPECT_TRUE(m_log.Lines().empty()) << m_log.Lines()[0].second.ToUtf8();

    // Once current, the table is left as it is: the recovery times are not worked out again.
    Run(U("UPDATE \"TevList7\" SET \"TevLastRecoverUTC\" = '2024-01-01 00:00:00.000'"));
    // With the recovery moved to 1 January, working the cycles out again would give call 11 a date
    // and change that of call 12; unchanged rows show that this did not happen.
    const std::string strLayout = Layout(m_pAdo, U("TevCall7"));
    ASSERT_TRUE(db.VerifyCreateCallTable(m_pCatalog, m_pAdo, false));
    EXPECT_EQ(strLayout, Layout(m_pAdo, U("TevCall7")));
    EXPECT_EQ(strExpected, Rows(strRows));
}

TEST_P(HistoryTablesTest, OlderEmailTableGetsItsKeyOnUtcAndTheLastResultFlag)
{
    const CString strDate = Type(DbColumnType::DateTime);
    Run(U("CREATE TABLE \"TevEmail7\" (\"TevInterview\" integer NOT NULL, \"TevType\" integer NOT NULL, \"TevTime\" ") + strDate +
        u" NOT NULL, \"LastResult\" integer)");
    // The key's name is right but its columns are contact and type, so again the columns and not
    // the name must decide whether it is rebuilt.
    Run(U("CREATE UNIQUE INDEX \"PrimaryKey_TevEmail7\" ON \"TevEmail7\" (\"TevInterview\", \"TevType\")"));
    Run(U("INSERT INTO \"TevEmail7\" VALUES (1, 0, '2024-01-15 10:00:00.000', 4)"));

    CContactListDB db(7);
    bool bLastResult = false;
    ASSERT_TRUE(db.VerifyCreateEmailTable(m_pCatalog, m_pAdo, false, bLastResult));
    EXPECT_FALSE(bLastResult);  // LastResult was there with its type
    const std::string strLayout = Layout(m_pAdo, U("TevEmail7"));
    // Only the parts the upgrade must change are looked for, as the added columns stand behind the
    // older ones and the full text differs from a new table's.
    EXPECT_NE(std::string::npos, strLayout.find("index PrimaryKey_TevEmail7 unique (TevInterview,TevTimeUTC)\n")) << strLayout;
    // The local time has lost its NOT NULL, so a row that gives only the UTC time can be inserted.
    EXPECT_NE(std::string::npos, strLayout.find("TevTime 135 NULL\n")) << strLayout;
    // 10:00 in Berlin's winter is 09:00 UTC; the result 4 must come through the upgrade unchanged.
    EXPECT_EQ("1 2024-01-15 09:00:00.000 4\n",
              Rows(U("SELECT \"TevInterview\",\"TevTimeUTC\",\"LastResult\" FROM \"TevEmail7\"")));

    // A second run leaves key and flag alone.
    ASSERT_TRUE(db.VerifyCreateEmailTable(m_pCatalog, m_pAdo, false, bLastResult));
    EXPECT_FALSE(bLastResult);
    EXPECT_EQ(strLayout, Layout(m_pAdo, U("TevEmail7")));
    EXPECT_TRUE(m_log.Lines().empty()) << m_log.Lines()[0].second.ToUtf8();
}

QEL_INSTANTIATE_BACKENDS(HistoryTablesTest);

// LST files: the French legacy names, no list-database-only indexes, the field-role table.
class LstHistoryTablesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pAdo = OpenAccessConnection(m_dir.Path("list.lst"), nullptr, 0);
        ASSERT_TRUE(m_pAdo);
        m_pCatalog = std::make_shared<adox::Catalog>();
        m_pCatalog->PutActiveConnection(m_pAdo);
    }
    // The catalog lets go of the connection before it is closed, and the shared Access connection
    // is released last.
    void TearDown() override
    {
        m_pCatalog->PutActiveConnection(nullptr);
        m_pAdo->Close();
        ReleaseAccessConnection();
    }

    // Declared first and so destroyed last: the folder is still there while the connection and
    // catalog members go.
    CTempDir m_dir;
    // Five hours behind UTC in winter, so a conversion in the wrong direction or with another zone
    // gives a clearly different time.
    CScopedTimeZone m_zone{"America/New_York"};
    CMemoryAppLog m_log;
    CListRegistry m_lists;
    std::shared_ptr<ado::Connection> m_pAdo;
    std::shared_ptr<adox::Catalog> m_pCatalog;
};

TEST_F(LstHistoryTablesTest, NewFileTables)
{
    CContactListDB db(7);
    // Kept across both passes and not reset in between, so the check after the loop sees what the
    // two together left.
    bool bLastResult = false;
    for (int nRun = 0; nRun < 2; ++nRun) {
        // The last argument chooses the file's form: table names without the list number, and
        // fewer indexes than a list database gets.
        ASSERT_TRUE(db.VerifyCreateCallTable(m_pCatalog, m_pAdo, true));
        ASSERT_TRUE(db.VerifyCreateEmailTable(m_pCatalog, m_pAdo, true, bLastResult));
        ASSERT_TRUE(db.VerifyCreateListFieldRolesTable(m_pCatalog, m_pAdo));
        EXPECT_EQ(std::string(kCallLayout) + "index PK_TevAppel unique (TevInterview,TevTimeUTC)\n"
                                             "index TevAppel_IX_CallID (CallID)\n",
                  Layout(m_pAdo, U("TevAppel")));
        EXPECT_EQ(std::string(kEmailLayout) + "index TevEmail_PrimaryKey unique (TevInterview,TevTimeUTC)\n",
                  Layout(m_pAdo, U("TevEmail")));
        // The text ends after the columns, so the comparison also requires that this table has no
        // index or key.
        EXPECT_EQ("FieldName 202(255) NULL\nRole 3 NULL\nOrder 3 NULL\n", Layout(m_pAdo, U("TevListFieldRoles")));
    }
    EXPECT_TRUE(bLastResult);
    EXPECT_TRUE(m_log.Lines().empty()) << m_log.Lines()[0].second.ToUtf8();
}

TEST_F(LstHistoryTablesTest, OlderFileCallTableKeepsItsDataUnderTheCurrentNames)
{
    // The older file names the call time TevHeureAppel and the state TevEtat; the upgrade must
    // carry both values over to the current columns.
    m_pAdo->Execute(U("CREATE TABLE \"TevAppel\" (\"TevInterview\" INT NOT NULL, \"TevHeureAppel\" DATETIME NOT NULL, "
                      "\"TevEtat\" SMALLINT, \"CallID\" INT NOT NULL)"));
    m_pAdo->Execute(U("INSERT INTO \"TevAppel\" VALUES (3, '2024-01-15 10:00:00.000', 7, 21)"));
    // The file's own contacts give the calls their recovery cycle; the list database is not reached.
    m_pAdo->Execute(U("CREATE TABLE \"TevListe\" (\"TevInterview\" INT NOT NULL, \"TevLastRecoverUTC\" DATETIME)"));
    // The contact was recovered on 2 January, before its call of 15 January, so the call must
    // receive this date.
    m_pAdo->Execute(U("INSERT INTO \"TevListe\" VALUES (3, '2024-01-02 00:00:00.000')"));
    CContactListDB db(7);
    ASSERT_TRUE(db.VerifyCreateCallTable(m_pCatalog, m_pAdo, true));
    auto pRs = std::make_shared<ado::Recordset>();
    // The fields are read below by their position in this SELECT, counted from 0: 1 is the UTC
    // time, 2 the state, 3 the recovery.
    pRs->Open(U("SELECT \"TevInterview\",\"TevTimeUTC\",\"TevState\",\"TevLastRecoverUTC\" FROM \"TevAppel\""), m_pAdo);
    ASSERT_FALSE(pRs->IsEOF());
    EXPECT_EQ("2024-01-02 00:00:00.000", FormatDbDateTime(pRs->GetField(3).GetValue().AsDateTime().m_dt));
    EXPECT_EQ(7, pRs->GetField(2).GetValue().AsInt64());
    // 10:00 in New York's winter plus five hours is 15:00 UTC.
    EXPECT_EQ("2024-01-15 15:00:00.000", FormatDbDateTime(pRs->GetField(1).GetValue().AsDateTime().m_dt));
    pRs->Close();
    const std::string strLayout = Layout(m_pAdo, U("TevAppel"));
    // The two older columns fare differently: TevEtat is gone, its 7 now found under TevState,
    // while TevHeureAppel stays beside TevTimeUTC and accepts nulls.
    EXPECT_EQ(std::string::npos, strLayout.find("TevEtat")) << strLayout;
    EXPECT_NE(std::string::npos, strLayout.find("TevHeureAppel 135 NULL\n")) << strLayout;
    EXPECT_TRUE(m_log.Lines().empty()) << m_log.Lines()[0].second.ToUtf8();
}

}  // namespace
