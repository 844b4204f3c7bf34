// The list database object: table names, the connection guard with its keep-open marks, the idle close,
// the failing open and the error report.
#include <gtest/gtest.h>

#include "db/connectstring.h"
#include "model/core/stringtable.h"
#include "model/lists/contactlist.h"
#include "model/settings/databaseconnectionconfiguration.h"
#include "model/settings/generalsetting.h"
#include "model/settings/settings.h"
#include "server/lists/contactlistdb.h"
#include "server/lists/listthreads.h"
#include "server/tests/servertestutil.h"
#include "testsupport/logcapture.h"
#include "testsupport/tempdir.h"

namespace {

using servertest::U;

class ContactListDBTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CSettings::CreateGeneralSettings();
        AddConfiguration(MakeSQLiteConnectString(m_dir.Path("lists.db")));
        AddList(7, U("Customers"), false);
    }
    void TearDown() override
    {
        CContactList::EraseAll();
        CDatabaseConnectionConfiguration::EraseAll();
        CGeneralSetting::EraseAll();
    }

    static void AddConfiguration(const CString& strConnect)
    {
        auto p = std::make_shared<CDatabaseConnectionConfiguration>();
        p->SetId(30);
        p->SetName(U("Lists"));
        p->SetConnectionString(strConnect);
        ASSERT_TRUE(CDatabaseConnectionConfiguration::Add(p, true));
    }
    static void AddList(LONG nId, const CString& strName, bool bDoNotContact,
                        std::vector<CContactListField> vecFields = {})
    {
        auto p = std::make_shared<CContactList>(nId);
        p->SetName(strName);
        p->SetDoNotContactList(bDoNotContact);
        p->SetDatabaseConnectionConfiguration(30);
        p->SetFields(std::move(vecFields), false);
        ASSERT_TRUE(CContactList::Add(p, true));
    }

    CTempDir m_dir;
    CMemoryAppLog m_log;
};

TEST_F(ContactListDBTest, TableNames)
{
    AddList(8, U("Blocked"), true);
    struct Case {
        LONG nList;
        bool bLst;
        const char* pszList;
        const char* pszCall;
        const char* pszEmail;
    } cases[] = {
        {7, false, "TevList7", "TevCall7", "TevEmail7"},
        {8, false, "TevDoNotContactList8", "TevCall8", "TevEmail8"},
        {99, true, "TevListe", "TevAppel", "TevEmail"},
        // A list that does not exist touches none of the outputs.
        {99, false, "untouched", "untouched", "untouched"},
    };
    for (const Case& c : cases) {
        CString strList = U("untouched"), strCall = U("untouched"), strEmail = U("untouched");
        CContactListDB::GetTableNames(c.nList, c.bLst, &strList, &strCall, &strEmail);
        EXPECT_EQ(U(c.pszList), strList) << c.nList;
        EXPECT_EQ(U(c.pszCall), strCall) << c.nList;
        EXPECT_EQ(U(c.pszEmail), strEmail) << c.nList;
    }
    // Absent outputs are skipped.
    CString strCall;
    CContactListDB::GetTableNames(7, false, nullptr, &strCall, nullptr);
    EXPECT_EQ(U("TevCall7"), strCall);
}

TEST_F(ContactListDBTest, GuardKeepsTheConnectionUntilReleasedAndIdleClose)
{
    CContactListDB db(7);
    EXPECT_FALSE(db.IsInitialized());
    ASSERT_TRUE(db.EnsureConnection(U("CContactListDB::Test")));
    EXPECT_TRUE(db.IsInitialized());
    EXPECT_EQ(U("TevList7"), db.GetListTableName());
    EXPECT_TRUE(db.GetListConnection().IsKeepOpen());
    EXPECT_EQ(900, db.GetListConnection().GetConnection()->GetCommandTimeout());

    // Re-targeted while open: the second guard only marks the connection and does not initialise.
    db.SetListId(7);
    ASSERT_TRUE(db.EnsureConnection(U("CContactListDB::Test")));
    EXPECT_FALSE(db.IsInitialized());

    // An owner's idle close closes nothing while a guard has marked the connection since the release.
    db.CloseConnections(false);
    EXPECT_TRUE(db.GetListConnection().IsOpen());
    EXPECT_TRUE(db.ReleaseConnections());
    db.CloseConnections(false);
    EXPECT_FALSE(db.GetListConnection().IsOpen());
    EXPECT_FALSE(db.ReleaseConnections());

    // Closed: the next guard initialises again before it opens.
    ASSERT_TRUE(db.EnsureConnection(U("CContactListDB::Test")));
    EXPECT_TRUE(db.IsInitialized());
    db.CloseConnections(true);
    EXPECT_FALSE(db.GetListConnection().IsOpen());
}

TEST_F(ContactListDBTest, FailingOpenIsTriedTenTimesAndReported)
{
    CDatabaseConnectionConfiguration::EraseAll();
    AddConfiguration(MakeSQLiteConnectString(m_dir.Path("missing/lists.db")));
    CContactListDB db(7);
    db.SetOpenRetryWait(0);
    CString strError;
    EXPECT_FALSE(db.EnsureConnection(U("CContactListDB::GetContact"), &strError));
    EXPECT_TRUE(strError.Find(U("[CContactListDB::OpenConnectionForList] Opening connection failed 10 times. Error: ")) ==
                0)
        << strError.ToUtf8();
    EXPECT_EQ(1u, m_log.CountContaining(u"Error while connecting to database for list Customers (ID 7) "
                                        u"[CContactListDB::GetContact]: [CContactListDB::OpenConnectionForList]"));
    EXPECT_FALSE(db.GetListConnection().IsOpen());
}

// A list thread whose database does not answer gives up its attempts when it is told to stop, so that a
// stop never waits the 30 s pauses between them out (a stop would give up on the thread after 60 s).
TEST_F(ContactListDBTest, AStopEndsTheOpeningAttemptsOfAListThread)
{
    CDatabaseConnectionConfiguration::EraseAll();
    AddConfiguration(MakeSQLiteConnectString(m_dir.Path("missing/lists.db")));
    CContactListThread thread(7);
    ASSERT_TRUE(thread.Start(true));  // its first message opens the list's database
    EXPECT_TRUE(thread.Stop(true)) << "the thread waited out its attempts";
    EXPECT_GE(m_log.CountContaining(u"Opening connection given up after 1 attempts: the thread is stopping."), 1u);
    EXPECT_EQ(m_log.CountContaining(u"Opening connection failed 10 times"), 0u);
}

TEST_F(ContactListDBTest, ErrorReportNamesOperationListAndText)
{
    CContactListDB known(7), gone(42);
    known.ReportDatabaseError(U("CContactListDB::UpdateContact"), U("Code 80004005 - [qel.db] broken"));
    gone.ReportDatabaseError(U("CContactListDB::UpdateContact"), U("lost"));
    EXPECT_EQ(1u, m_log.CountContaining(
                      u"Database error in CContactListDB::UpdateContact for list Customers (ID 7): Code 80004005 - [qel.db] broken"));
    EXPECT_EQ(1u, m_log.CountContaining(u"Database error in CContactListDB::UpdateContact for list  (ID 42): lost"));
}

TEST_F(ContactListDBTest, InitializeFindsTheRoleFields)
{
    auto field = [](const char* pszName, LONG nType, std::initializer_list<SHORT> roles) {
        CContactListField f;
        f.SetName(U(pszName));
        f.SetType(nType);
        for (SHORT nRole : roles) f.AddRole(nRole, 0);
        return f;
    };
    AddList(9, U("Roles"), false,
            {field("Name", 10, {}), field("Phone", 10, {2}), field("Zone", 4, {6}), field("Mail", 10, {3}),
             field("Ref", 10, {1}), field("Cli", 10, {4})});
    CContactListDB db(9);
    EXPECT_TRUE(db.Initialize(true, true));
    EXPECT_EQ(4, db.GetExternalUniqueIdFieldIndex());
    EXPECT_EQ(1, db.GetPhoneFieldIndex());
    EXPECT_EQ(3, db.GetEmailFieldIndex());
    EXPECT_EQ(5, db.GetCliFieldIndex());
    EXPECT_EQ(2, db.GetTimeZoneFieldIndex());
    EXPECT_EQ(30.0, db.GetLookAheadSpan().GetTotalSeconds());

    // A list that is gone: initialised all the same, so that it is not retried before re-targeting.
    CContactListDB gone(42);
    EXPECT_FALSE(gone.Initialize(true, true));
    EXPECT_TRUE(gone.IsInitialized());
}

}  // namespace
