// What a user choosing a list's external data learns of the machine's ODBC data sources: their names, a data
// source's tables and views (without the system schemas) and a table's fields with their list-field types.
// The driver manager reads its data sources once per process, so the questions run in a process of their
// own, with an odbc.ini that names the test's PostgreSQL database.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "db/dbconnection.h"
#include "model/lists/contactlist.h"
#include "server/lists/externaldatadetails.h"
#include "server/tests/servertestutil.h"
#include "tevcmn/propertylist.h"
#include "testsupport/ownprocess.h"
#include "testsupport/tempdir.h"

namespace {

constexpr char kChildVar[] = "QEL_EXTERNAL_DATA_DETAILS_CHILD";

using servertest::U;

std::set<std::string> Tables(const CPropertyList& document)
{
    std::set<std::string> names;
    const LONG nCount = document.GetPropertyLong(u"Count", -1);
    for (LONG i = 0; i < nCount; ++i) {
        CString strKey;
        strKey.Format(u"Table%ld", i);
        names.insert(document.GetPropertyString(strKey).ToUtf8());
    }
    return names;
}

}  // namespace

TEST(ExternalDataDetails, DataSourcesTablesAndFields)
{
    const std::string strSection = PgSqlDataSourceSection("QelSource");
    if (strSection.empty()) {
        const char* pszCi = std::getenv("CI");
        if (pszCi && std::string(pszCi) == "true") FAIL() << "QEL_TEST_PGSQL is not set";
        GTEST_SKIP() << "QEL_TEST_PGSQL is not set; run under scripts/with-pgsql";
    }
    CTempDir dir;
    std::ofstream(dir.Utf8("user.ini")) << strSection << "[QelBroken]\nDriver = PostgreSQL Unicode\nServername = 127.0.0.1\nPort = 1\n";
    EXPECT_EQ(0, RunTestsInOwnProcess("ExternalDataDetailsInItsOwnProcess.*",
                                      {{"ODBCINI", dir.Utf8("user.ini")}, {kChildVar, "1"}}))
        << "see the child's output above";
}

// Without any data source there is only the count.
TEST(ExternalDataDetails, NoDataSources)
{
    CTempDir dir;
    EXPECT_EQ(0, RunTestsInOwnProcess("ExternalDataDetailsInItsOwnProcess.*",
                                      {{"ODBCINI", dir.Utf8("user.ini")}, {"ODBCSYSINI", dir.Dir()}, {kChildVar, "none"}}))
        << "see the child's output above";
}

TEST(ExternalDataDetailsInItsOwnProcess, Questions)
{
    const char* pszCase = std::getenv(kChildVar);
    if (!pszCase) GTEST_SKIP() << "runs in a process of its own, started by ExternalDataDetails";
    CContactListExternalDataDetails details;
    if (std::string(pszCase) == "none") {
        const CPropertyList sources(details.GetDataSources());
        EXPECT_EQ(1, sources.GetCount());
        EXPECT_EQ(0, sources.GetPropertyLong(u"Count", -1));
        return;
    }
    const CPropertyList sources(details.GetDataSources());
    EXPECT_EQ(2, sources.GetPropertyLong(u"Count"));
    EXPECT_EQ(U("QelSource"), sources.GetPropertyString(u"DSN0"));
    EXPECT_EQ(U("QelBroken"), sources.GetPropertyString(u"DSN1"));

    // A table and a view of the test's own, one table each in a schema "sys" (left out) and "SYS" (listed).
    const std::string strPid = std::to_string(getpid());
    const std::string strTable = "Ext_" + strPid, strView = "ExtView_" + strPid;
    auto pSource = CDbConnection::Open(CString::FromUtf8(std::getenv("QEL_TEST_PGSQL")), CDbOpenOptions());
    pSource->ExecuteScript(U("CREATE TABLE \"" + strTable + "\" (\"Id\" integer, \"Name\" varchar(40), \"Key\" uuid);"
                             "CREATE VIEW \"" + strView + "\" AS SELECT \"Id\" FROM \"" + strTable + "\";"
                             "CREATE SCHEMA IF NOT EXISTS sys; CREATE TABLE sys.\"Hidden_" + strPid + "\" (a integer);"
                             "CREATE SCHEMA IF NOT EXISTS \"SYS\"; CREATE TABLE \"SYS\".\"Shown_" + strPid + "\" (a integer)"));

    const CPropertyList tables(details.GetTables(U("QelSource"), CContactListExternalDataDetails::kTables));
    EXPECT_EQ(0, tables.GetPropertyLong(u"IsAccess", -1));
    EXPECT_FALSE(tables.HasProperty(u"Error"));
    const std::set<std::string> setTables = Tables(tables);
    EXPECT_EQ(1u, setTables.count(strTable));
    EXPECT_EQ(0u, setTables.count(strView));
    EXPECT_EQ(0u, setTables.count("Hidden_" + strPid));
    EXPECT_EQ(1u, setTables.count("Shown_" + strPid));
    const std::set<std::string> setViews = Tables(CPropertyList(details.GetTables(U("QelSource"), CContactListExternalDataDetails::kViews)));
    EXPECT_EQ(0u, setViews.count(strTable));
    EXPECT_EQ(1u, setViews.count(strView));
    const std::set<std::string> setBoth =
        Tables(CPropertyList(details.GetTables(U("QelSource"), CContactListExternalDataDetails::kTablesAndViews)));
    EXPECT_EQ(2u, setBoth.count(strTable) + setBoth.count(strView));

    // A data source that cannot be reached: the driver's error text, nothing listed.
    const CPropertyList broken(details.GetTables(U("QelBroken"), CContactListExternalDataDetails::kTables));
    EXPECT_EQ(1, broken.GetPropertyLong(u"Error", -1));
    EXPECT_FALSE(broken.GetPropertyString(u"ErrorMessage").IsEmpty());
    EXPECT_FALSE(broken.HasProperty(u"Count"));
    // A name that would add keys of its own to the connection string names no data source.
    EXPECT_EQ(1, CPropertyList(details.GetTables(U("QelBroken;DSN=QelSource"), 1)).GetPropertyLong(u"Error", -1));

    // Fields in table order; a type no list field has (a GUID) is -1.
    const CPropertyList fields(details.GetTableFields(U("QelSource"), U(strTable)));
    EXPECT_EQ(3, fields.GetPropertyLong(u"Count", -1));
    EXPECT_EQ(U("Id"), fields.GetPropertyString(u"Name0"));
    EXPECT_EQ(4, fields.GetPropertyLong(u"Type0"));
    EXPECT_EQ(U("Name"), fields.GetPropertyString(u"Name1"));
    EXPECT_EQ(10, fields.GetPropertyLong(u"Type1"));
    EXPECT_EQ(40, fields.GetPropertyLong(u"Size1"));
    EXPECT_EQ(U("Key"), fields.GetPropertyString(u"Name2"));
    EXPECT_EQ(-1, fields.GetPropertyLong(u"Type2"));
    // A table the catalog does not hold: the catalog's error source and description, no count.
    const CPropertyList missing(details.GetTableFields(U("QelSource"), U("Missing_" + strPid)));
    EXPECT_EQ(1, missing.GetPropertyLong(u"Error", -1));
    EXPECT_EQ(0, missing.GetPropertyString(u"ErrorMessage").Find(u"["));
    EXPECT_FALSE(missing.HasProperty(u"Count"));

    // The records a selection would give: blanks are no condition; a value that is no count counts nothing.
    pSource->ExecuteScript(U("INSERT INTO \"" + strTable + "\" (\"Id\") VALUES (1),(2),(3)"));
    CString strError;
    EXPECT_EQ(3, CContactList::CountExternalRecords(U("QelSource"), U(strTable), U("   "), strError));
    EXPECT_EQ(2, CContactList::CountExternalRecords(U("QelSource"), U(strTable), U("\"Id\" > 1"), strError));
    EXPECT_EQ(-2, CContactList::CountExternalRecords(U("QelSource"), U(strTable), U("\"NoColumn\" > 1"), strError));
    EXPECT_FALSE(strError.IsEmpty());
    LONG nCount = -1;
    CString strMessage;
    EXPECT_TRUE(CContactList::GetExternalRecordCount(U("QelSource"), U(strTable), CString(), nCount, strMessage));
    EXPECT_EQ(3, nCount);
    EXPECT_TRUE(strMessage.IsEmpty());
    EXPECT_FALSE(CContactList::GetExternalRecordCount(U("QelSource"), U("Missing_" + strPid), CString(), nCount, strMessage));
    EXPECT_EQ(0, nCount);
    EXPECT_EQ(0, strMessage.Find(u"Database error: "));

    pSource->ExecuteScript(U("DROP VIEW \"" + strView + "\"; DROP TABLE \"" + strTable + "\"; DROP TABLE sys.\"Hidden_" + strPid +
                             "\"; DROP TABLE \"SYS\".\"Shown_" + strPid + "\""));
}
