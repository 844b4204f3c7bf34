// A list's external data source: the statement that reads it under hostile names, the kind of database it
// is, the list fields it has, the connection with its file-database slot, and the first filling of a list
// from a data source (PostgreSQL through a data source name, in a process of its own).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "db/ado/accessconnectionpool.h"
#include "db/connectstring.h"
#include "model/lists/contactlist.h"
#include "model/settings/databaseconnectionconfiguration.h"
#include "model/settings/generalsetting.h"
#include "model/settings/settings.h"
#include "model/settings/timezonematchingset.h"
#include "server/lists/contactlistdb.h"
#include "platform/timeutil.h"
#include "server/tests/servertestutil.h"
#include "tevcmn/timetools.h"
#include "testsupport/dbtestenv.h"
#include "testsupport/logcapture.h"
#include "testsupport/ownprocess.h"
#include "testsupport/tempdir.h"

// The file's own namespace keeps its names from the files compiled with it.
namespace externalsourcetest {

namespace {

using servertest::U;

CContactListField Field(const char16_t* pszName, LONG nType, LONG nSize = 50, SHORT nRole = 0)
{
    CContactListField field;
    field.SetName(pszName);
    field.SetType(nType);
    field.SetSize(nSize);
    if (nRole) field.AddRole(nRole, 0);
    return field;
}

// A name that would end its quoting and run a statement of its own in every form of quoting.
const char16_t kHostile[] = u"Src\"]`; DROP TABLE \"Victim\"; --";

void AddList(std::vector<CContactListField> vecFields, const CString& strPath, const CString& strDSN,
             const CString& strTable, const std::function<void(CContactList&)>& fnMore = {}, LONG nId = 7)
{
    auto p = std::make_shared<CContactList>(nId);
    p->SetName(U("Customers"));
    p->SetFields(std::move(vecFields), false);
    p->SetExternalDataPath(strPath);
    p->SetExternalDataDSN(strDSN);
    p->SetExternalDataTable(strTable);
    if (fnMore) fnMore(*p);
    ASSERT_TRUE(CContactList::Add(p, true));
}

class ExternalSourceTest : public ::testing::Test {
protected:
    void SetUp() override { CSettings::CreateGeneralSettings(); }
    void TearDown() override
    {
        CContactList::EraseAll();
        CGeneralSetting::EraseAll();
    }
    // An LST file whose TevListe has the given columns (and a role table naming the first one's role 1).
    CString MakeLst(const char* pszColumns)
    {
        const CString strPath = m_dir.Path("source.lst");
        auto pConnection = OpenAccessConnection(strPath, nullptr, 0);
        pConnection->Execute(CString(u"CREATE TABLE \"TevListe\" (") + U(pszColumns) + u")");
        pConnection->Close();
        ReleaseAccessConnection();
        return strPath;
    }

    CTempDir m_dir;
    CMemoryAppLog m_log;
};

TEST(ExternalSelect, NamesStayNamesInEachFormOfQuoting)
{
    const std::vector<CString> columns{U("Name"), U("Na]me`\"x")};
    struct Case {
        LONG nType;
        const char* pszFilter;
        const char* pszOrder;
        LONG nLimit;
        const char16_t* pszExpected;
    } cases[] = {
        {0, "", "", 0, u"SELECT  [Name],[Na]]me`\"x] FROM [Src\"]]`; DROP TABLE \"Victim\"; --] "},
        {0, "[Region] = 'N'", "Id", 100,
         u"SELECT TOP 100 [Name],[Na]]me`\"x] FROM [Src\"]]`; DROP TABLE \"Victim\"; --] WHERE ([Region] = 'N') ORDER BY [Id] ASC"},
        {1, "", "Id", 5, u"SELECT TOP 5 [Name],[Na]]me`\"x] FROM [Src\"]]`; DROP TABLE \"Victim\"; --] ORDER BY [Id] ASC"},
        // MySQL: back-quotes everywhere, the filter's brackets included; no TOP, so two blanks follow SELECT.
        {3, "[Region] = 'N'", "Id", 100,
         u"SELECT  `Name`,`Na]me``\"x` FROM `Src\"]``; DROP TABLE \"Victim\"; --` WHERE (`Region` = 'N') ORDER BY `Id` ASC LIMIT 100"},
        // Any other database: the standard quotes and LIMIT.
        {4, "[Region] = 'N'", "Id", 100,
         u"SELECT  \"Name\",\"Na]me`\"\"x\" FROM \"Src\"\"]`; DROP TABLE \"\"Victim\"\"; --\" WHERE (\"Region\" = 'N') ORDER BY \"Id\" ASC LIMIT 100"},
        {4, "", "", 0, u"SELECT  \"Name\",\"Na]me`\"\"x\" FROM \"Src\"\"]`; DROP TABLE \"\"Victim\"\"; --\" "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CString(c.pszExpected),
                  CContactListDB::BuildExternalSelect(c.nType, kHostile, columns, U(c.pszFilter), U(c.pszOrder), c.nLimit))
            << c.nType;
}

// The statement of a standard-SQL source run against both backends: the hostile table and column are read
// as the names they are, and the table they try to drop stays.
class ExternalSelectOnBackendsTest : public CDbBackendTest {};

TEST_P(ExternalSelectOnBackendsTest, HostileNamesOnlyName)
{
    const CString strTable(kHostile), strColumn(u"Na]me`\"x");
    m_pConn->Execute(U("CREATE TABLE \"Victim\" (\"Id\" integer)"));
    m_pConn->Execute(CString(u"CREATE TABLE ") + Dialect().QuoteIdentifier(strTable) + u" (\"Id\" integer, " +
                     Dialect().QuoteIdentifier(strColumn) + u" varchar(20))");
    m_pConn->Execute(CString(u"INSERT INTO ") + Dialect().QuoteIdentifier(strTable) + u" VALUES (2, 'two'), (1, 'one')");
    auto pStmt = m_pConn->Prepare(CContactListDB::BuildExternalSelect(4, strTable, {U("Id"), strColumn},
                                                                      U("[Id] > 0"), U("Id"), 10));
    pStmt->Execute();
    std::string str;
    while (pStmt->Fetch()) str += pStmt->GetText(1).ToUtf8() + ";";
    EXPECT_EQ("one;two;", str);
    EXPECT_EQ(0, Count(U("Victim")));
}

QEL_INSTANTIATE_BACKENDS(ExternalSelectOnBackendsTest);

TEST_F(ExternalSourceTest, ListFileIsAnAccessSourceWithoutAConnection)
{
    AddList({Field(u"Name", 10)}, m_dir.Path("missing.lst"), CString(), CString());
    CContactListDB db(7);
    EXPECT_EQ(5, db.GetExternalDatabaseType());
    EXPECT_TRUE(db.ReadExternalDatabaseType());
    EXPECT_EQ(1, db.GetExternalDatabaseType());
    EXPECT_FALSE(db.GetExternalConnection().IsOpen());
}

TEST_F(ExternalSourceTest, FieldsOfTheSourceByNameInAnyLetterCase)
{
    AddList({Field(u"Name", 10), Field(u"Phone", 10, 20, 2), Field(u"Missing", 4)},
            MakeLst("\"TevInterview\" INT, \"NAME\" NVARCHAR(50), \"phone\" NVARCHAR(20), \"Extra\" INT"), CString(), CString());
    CContactListDB db(7);
    ASSERT_TRUE(db.ReadExternalFields(false));
    ASSERT_EQ(2u, db.GetExternalFields().size());
    EXPECT_EQ(U("Name"), db.GetExternalFields()[0].GetName());
    EXPECT_EQ(U("Phone"), db.GetExternalFields()[1].GetName());
    EXPECT_TRUE(db.AreExternalFieldsLoaded());

    // Read once: without force the source is not asked again; with force it is, and a failed reading
    // keeps the fields known before.
    std::remove(m_dir.Path("source.lst").ToUtf8().c_str());
    EXPECT_TRUE(db.ReadExternalFields(false));
    EXPECT_FALSE(db.ReadExternalFields(true));
    EXPECT_FALSE(db.AreExternalFieldsLoaded());
    EXPECT_EQ(2u, db.GetExternalFields().size());
}

TEST_F(ExternalSourceTest, ConnectionIsOpenedOnceAndGivesItsSlotBack)
{
    AddList({Field(u"Name", 10)}, MakeLst("\"Name\" NVARCHAR(50)"), CString(), CString());
    CContactListDB db(7);
    ASSERT_TRUE(db.ReadExternalDatabaseType());
    ASSERT_TRUE(db.OpenExternalConnection(U("Test")));
    const auto pFirst = db.GetExternalConnection().GetConnection();
    ASSERT_TRUE(db.OpenExternalConnection(U("Test")));
    EXPECT_EQ(pFirst, db.GetExternalConnection().GetConnection());
    EXPECT_TRUE(db.GetExternalConnection().IsKeepOpen());
    db.CloseConnections(true);
    EXPECT_FALSE(db.GetExternalConnection().IsOpen());
    // Every slot is free again: all of them can be taken without waiting.
    for (int i = 0; i < kMaxAccessConnections; ++i) ASSERT_TRUE(WaitForFreeAccessConnection(0)) << i;
    // With none left, the open waits its 5 s (on the test clock) and is refused with its line.
    {
        CTestClock clock;
        CTestClock::CAutoAdvance advance(clock, GetCurrentThreadId());
        const ULONGLONG nStart = GetTickCount64();
        EXPECT_FALSE(db.OpenExternalConnection(U("Test")));
        EXPECT_EQ(5000u, GetTickCount64() - nStart);
    }
    EXPECT_EQ(1u, m_log.CountContaining(u"Error while connecting to external database for list Customers (ID 7): no free access "
                                        u"connection available"));
    for (int i = 0; i < kMaxAccessConnections; ++i) ReleaseAccessConnection();
}

TEST_F(ExternalSourceTest, SourceThatCannotBeOpened)
{
    // Neither a file nor a data source name: false, and nothing to report.
    AddList({Field(u"Name", 10)}, CString(), CString(), CString());
    CContactListDB db(7);
    EXPECT_FALSE(db.OpenExternalConnection(U("Test")));
    EXPECT_TRUE(m_log.Lines().empty());
    // The list table is missing: the error is reported and handed back, and the source is not opened.
    CContactList::EraseAll();
    AddList({Field(u"Name", 10)}, CString(), U("QelSource"), U("T"));
    CContactListDB other(7);
    auto pList = std::make_shared<ado::Connection>();
    pList->Open(MakeSQLiteConnectString(m_dir.Path("lists.db")));
    CString strError;
    EXPECT_FALSE(other.ImportSqlData(pList, &strError));
    EXPECT_EQ(0, strError.Find(U("Code "))) << strError.ToUtf8();
    EXPECT_EQ(1u, m_log.CountContaining(u"Database error in CContactListDB::ImportSqlData for list Customers (ID 7): Code "));
    // A list that does not exist.
    CContactListDB gone(42);
    EXPECT_FALSE(gone.ImportSqlData(nullptr, &strError));
    EXPECT_EQ(U("Invalid list"), strError);
}

// ---------------------------------------------------------------------------------------------------------
// The import from a data source name. The driver manager reads its data sources once per process, so the
// import runs in a process of its own, started with an odbc.ini that names the test's PostgreSQL database.

constexpr char kChildVar[] = "QEL_EXTERNAL_SOURCE_CHILD";

TEST(ExternalSourceImport, FromADataSourceUnderHostileNames)
{
    const char* pszPg = std::getenv("QEL_TEST_PGSQL");
    if (!pszPg || !*pszPg) {
        const char* pszCi = std::getenv("CI");
        if (pszCi && std::string(pszCi) == "true") FAIL() << "QEL_TEST_PGSQL is not set";
        GTEST_SKIP() << "QEL_TEST_PGSQL is not set; run under scripts/with-pgsql";
    }
    CTempDir dir;
    std::ofstream(dir.Utf8("user.ini")) << PgSqlDataSourceSection("QelSource") << PgSqlDataSourceSection("QelAccessNamed")
                                        << "[QelBroken]\nDriver = PostgreSQL Unicode\nServername = 127.0.0.1\nPort = 1\n";
    // The user's data sources; the drivers stay those of the system.
    EXPECT_EQ(0, RunTestsInOwnProcess("ExternalSourceImportInItsOwnProcess.*",
                                      {{"ODBCINI", dir.Utf8("user.ini")}, {kChildVar, dir.Dir()}}))
        << "see the child's output above";
}

TEST(ExternalSourceImportInItsOwnProcess, Import)
{
    const char* pszDir = std::getenv(kChildVar);
    if (!pszDir) GTEST_SKIP() << "runs in a process of its own, started by ExternalSourceImport";
    CSettings::CreateGeneralSettings();
    CMemoryAppLog log;
    const int nBerlin = CTimeTools::FindTimeZone(u"Europe/Berlin"), nParis = CTimeTools::FindTimeZone(u"Europe/Paris"),
              nLondon = CTimeTools::FindTimeZone(u"Europe/London");

    // The source: a table and a column whose names would end their quoting.
    const CString strTable = CString(kHostile) + CString::FromUtf8(std::to_string(getpid())), strName(u"Full \"Name\"]");
    auto pSource = CDbConnection::Open(CString::FromUtf8(std::getenv("QEL_TEST_PGSQL")), CDbOpenOptions());
    const CDbDialect& pg = pSource->GetDialect();
    pSource->Execute(CString(u"CREATE TABLE ") + pg.QuoteIdentifier(strTable) + u" (\"ExtId\" integer, " +
                     pg.QuoteIdentifier(strName) + u" varchar(50), \"Phone\" varchar(20), \"Zone\" varchar(40), \"Secret\" varchar(20))");
    pSource->Execute(CString(u"INSERT INTO ") + pg.QuoteIdentifier(strTable) +
                     u" VALUES (5, 'Eve', '0049', 'Europe/Berlin', 's'), (1, 'Ann', '00331', '', 's'), (2, 'Bob', '0099', NULL, 's'), "
                     u"(2, 'Bob again', '0044', NULL, 's'), (7, 'Gus', NULL, 'Nowhere/Else', 's'), (9, 'Ida', '0033', 'x', 's')");

    // The list database: a SQLite file whose list table refuses a second contact with one external id.
    auto pSet = std::make_shared<CTimezoneMatchingSet>();
    pSet->SetId(3);
    pSet->AddRule(U("0033"), nParis);
    ASSERT_TRUE(CTimezoneMatchingSet::Add(pSet, true));
    CContactListField secret = Field(u"Secret", 10);
    secret.SetEncrypted(true);
    AddList({Field(u"ExtId", 4, 0, 1), Field(strName, 10), Field(u"Phone", 10, 20, 2), Field(u"Zone", 10, 40, 6), secret}, CString(),
            U("QelSource"), strTable, [&](CContactList& list) {
                list.SetTimezoneMatchingSetIds({3});
                list.SetDefaultTimezone(nLondon);
                list.SetSamplingScript(U("[List.Phone] IS NULL OR [List.Phone] <> '0033'"));
            });
    auto pList = std::make_shared<ado::Connection>();
    pList->Open(MakeSQLiteConnectString(CString::FromUtf8(std::string(pszDir) + "/lists.db")));
    const CDbDialect& lite = pList->GetDbConnection().GetDialect();
    pList->Execute(CString(u"CREATE TABLE \"TevList7\" (\"TevInterview\" INT NOT NULL PRIMARY KEY, \"ExtId\" INT, ") +
                   lite.QuoteIdentifier(strName) + u" NVARCHAR(50), \"Phone\" NVARCHAR(20), \"Zone\" NVARCHAR(40), "
                   u"\"Secret\" BLOB, \"TevTimeZoneId\" INT)");
    pList->Execute(U("CREATE UNIQUE INDEX \"TevList7_IX_TevExternalUniqueId\" ON \"TevList7\" (\"ExtId\")"));

    // A source that cannot be reached: the line names list, caller and error; the type stays unknown, so
    // that the next call tries again.
    AddList({Field(u"Name", 10)}, CString(), U("QelBroken"), U("T"), [](CContactList& list) { list.SetName(U("Broken")); }, 8);
    CContactListDB broken(8);
    EXPECT_FALSE(broken.ReadExternalDatabaseType());
    EXPECT_EQ(5, broken.GetExternalDatabaseType());
    EXPECT_EQ(1u, log.CountContaining(u"Error while connecting to external database for list Broken (ID 8) "
                                      u"[CContactListDB::ReadExternalDatabaseType]: Code "));

    CContactListDB db(7);
    ASSERT_TRUE(db.ReadExternalDatabaseType());
    EXPECT_EQ(4, db.GetExternalDatabaseType());  // PostgreSQL: any other database
    EXPECT_TRUE(db.GetExternalConnection().IsOpen());
    // The source's columns by name; kept for the object.
    ASSERT_TRUE(db.ReadExternalFields(false));
    EXPECT_EQ(5u, db.GetExternalFields().size());
    CString strError;
    ASSERT_TRUE(db.ImportSqlData(pList, &strError)) << strError.ToUtf8();

    // In external-id order; the second contact with id 2 is refused and its contact id skipped; the
    // filter leaves out Ida. Time zones: the source's, else the number's prefix rule, else the default.
    auto pRs = std::make_shared<ado::Recordset>();
    pRs->Open(CString(u"SELECT \"TevInterview\",\"ExtId\",") + lite.QuoteIdentifier(strName) +
                  u",\"TevTimeZoneId\" FROM \"TevList7\" ORDER BY 1",
              pList);
    std::string str;
    for (; !pRs->IsEOF(); pRs->MoveNext()) {
        for (LONG i = 0; i < 4; ++i) str += CString(pRs->GetField(i).GetValue().AsText()).ToUtf8() + (i < 3 ? " " : "\n");
    }
    EXPECT_EQ("1 1 Ann " + std::to_string(nParis) + "\n2 2 Bob " + std::to_string(nLondon) + "\n4 5 Eve " +
                  std::to_string(nBerlin) + "\n5 7 Gus " + std::to_string(nLondon) + "\n",
              str);
    EXPECT_EQ(1u, log.CountContaining(u"Database error in CContactListDB::ImportSqlData for list Customers (ID 7): Code "));
    EXPECT_EQ(1u, log.CountContaining(u" -- When trying to insert record 3 with external ID = 2"));
    // An encrypted field's values are not stored in the clear: the field stays empty, and that is reported.
    EXPECT_EQ(1u, log.CountContaining(u"ImportSqlData for list Customers (ID 7): The values of the encrypted field Secret are not imported"));
    EXPECT_EQ(0, pList->GetDbConnection().QueryValue(U("SELECT count(*) FROM \"TevList7\" WHERE \"Secret\" IS NOT NULL")).AsInt64());

    // A data source named like a file database takes a slot for the open and gives it back once the type
    // shows another database; its connection stays open.
    AddList({Field(u"Name", 10)}, CString(), U("QelAccessNamed"), strTable, [](CContactList& list) { list.SetName(U("Named")); }, 9);
    CContactListDB named(9);
    ASSERT_TRUE(named.ReadExternalDatabaseType());
    EXPECT_EQ(4, named.GetExternalDatabaseType());
    EXPECT_TRUE(named.GetExternalConnection().IsOpen());
    int nFree = 0;
    while (nFree <= kMaxAccessConnections && WaitForFreeAccessConnection(0)) ++nFree;
    EXPECT_EQ(kMaxAccessConnections, nFree);
    for (int i = 0; i < nFree; ++i) ReleaseAccessConnection();
    named.CloseConnections(true);

    pSource->Execute(CString(u"DROP TABLE ") + pg.QuoteIdentifier(strTable));
    CContactList::EraseAll();
    CTimezoneMatchingSet::EraseAll();
    CGeneralSetting::EraseAll();
}

}  // namespace

}  // namespace externalsourcetest
