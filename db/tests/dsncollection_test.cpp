/*
 * Checks how CDSNCollection walks the data source names known to the ODBC driver manager. The
 * outer tests prepare a temporary folder and start the listing test in a child process, handing it
 * the folder and a case name through the environment. The listing test picks its expectations by
 * that case name and skips itself when the variable is absent. The outer tests see just the
 * child's result, where 0 means that it passed. Refused types are checked in the parent process.
 */
#include "db/odbc/dsncollection.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "testsupport/ownprocess.h"
#include "testsupport/tempdir.h"

namespace {

// The driver manager reads the system's folder once per process, and this binary's other tests use it
// too: the listing is checked in a process of its own, started with the test's own odbc.ini files.
constexpr char kChildCase[] = "QEL_DSN_TEST_CASE";

// Three characters more than the 127 that the listing expects back, so the cut is exercised.
const std::string kLongName(130, 'L');

int RunChild(const CTempDir& dir, const char* pszCase)
{
    // ODBCSYSINI names the folder that holds odbc.ini, while ODBCINI names the user's file itself.
    // Without both, the machine's own data sources could enter the lists.
    return RunTestsInOwnProcess("DSNCollectionInItsOwnProcess.*",
                                {{"ODBCSYSINI", dir.Dir()}, {"ODBCINI", dir.Utf8("user.ini")}, {kChildCase, pszCase}});
}

TEST(DSNCollection, ListsTheDataSourcesOfTheDriverManager)
{
    CTempDir dir;
    std::ofstream(dir.Utf8("odbc.ini")) << "[SysOne]\nDriver = PostgreSQL Unicode\nDescription = first\n[SysTwo]\nDriver = X\n"
                                        << "[" << kLongName << "]\nDriver = X\n";
    std::ofstream(dir.Utf8("user.ini")) << "[UserOne]\nDriver = X\n";
    EXPECT_EQ(RunChild(dir, "listed"), 0) << "see the child's output above";
}

TEST(DSNCollection, NoDataSourcesIsTheEndAtOnce)
{
    CTempDir dir;
    // No ini file is written here, so both settings lead to nothing and a walk ends at its first
    // step.
    EXPECT_EQ(RunChild(dir, "none"), 0) << "see the child's output above";
}

TEST(DSNCollection, UnknownTypeIsRefusedWithoutAskingTheDriverManager)
{
    CDSNCollection collection;
    for (int nType : {0, 4, -1}) {
        // A refusal gives an empty name just as the end of a list does; the message and the -1
        // tell them apart.
        EXPECT_TRUE(collection.GetFirstDSN(nType).IsEmpty());
        EXPECT_EQ(collection.GetLastError(), u"Unknown DSN type");
        EXPECT_EQ(collection.GetLastResult(), -1);
    }
}

std::vector<std::string> ListAll(CDSNCollection& collection, int nType)
{
    std::vector<std::string> names;
    // GetFirstDSN sets the type that GetNextDSN goes on with. The empty name ends the loop, so
    // afterwards the collection still holds the message and result of the end.
    for (CString str = collection.GetFirstDSN(nType); !str.IsEmpty(); str = collection.GetNextDSN())
        names.push_back(str.ToUtf8());
    return names;
}

TEST(DSNCollectionInItsOwnProcess, Listing)
{
    const char* pszCase = std::getenv(kChildCase);
    if (!pszCase)
        GTEST_SKIP() << "runs in a process of its own, started by the DSNCollection tests";
    CDSNCollection collection;
    EXPECT_TRUE(collection.GetLastError().IsEmpty()) << collection.GetLastError().ToUtf8();
    if (std::string(pszCase) == "none") {
        for (int nType : {CDSNCollection::AllDSNs, CDSNCollection::SystemDSNs, CDSNCollection::UserDSNs}) {
            EXPECT_TRUE(collection.GetFirstDSN(nType).IsEmpty());
            EXPECT_EQ(collection.GetLastError(), u"No more DSNs to enumerate");
            EXPECT_EQ(collection.GetLastResult(), 100);
        }
        return;
    }
    // A name longer than the 127 characters the buffer holds comes back cut, with success with information.
    const std::string strCut = kLongName.substr(0, 127);
    // The user's sources come before the system's, each group in the order of its file.
    EXPECT_EQ(ListAll(collection, CDSNCollection::AllDSNs), (std::vector<std::string>{"UserOne", "SysOne", "SysTwo", strCut}));
    EXPECT_EQ(collection.GetLastError(), u"No more DSNs to enumerate");
    EXPECT_EQ(collection.GetLastResult(), 100);
    EXPECT_EQ(ListAll(collection, CDSNCollection::SystemDSNs), (std::vector<std::string>{"SysOne", "SysTwo", strCut}));
    EXPECT_EQ(ListAll(collection, CDSNCollection::UserDSNs), std::vector<std::string>{"UserOne"});

    EXPECT_EQ(collection.GetFirstDSN(CDSNCollection::SystemDSNs), u"SysOne");
    EXPECT_EQ(collection.GetNextDSN(), u"SysTwo");
    EXPECT_EQ(collection.GetNextDSN().ToUtf8(), strCut);
    EXPECT_EQ(collection.GetLastResult(), 1);

    // A direction the driver manager does not know: its diagnostic record.
    CString strName(u"kept");
    EXPECT_EQ(collection.FetchDSN(strName, 77), -1);
    // A failed fetch must leave the caller's string as it was.
    EXPECT_EQ(strName, u"kept");
    // The first 18 characters hold the result and the state; the text after the bracket is the
    // driver manager's own.
    EXPECT_EQ(collection.GetLastError().Left(18), u"SQL_ERROR: HY103:[") << collection.GetLastError().ToUtf8();
}

}  // namespace
