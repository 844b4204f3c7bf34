// Rights profiles in the configuration database, with the conversion of the older layouts, on both
// backends.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "model/agents/forbiddendestination.h"
#include "model/rights/restriction.h"
#include "server/tests/configtablestestenv.h"
#include "server/tests/servertestutil.h"

namespace {

using servertest::Num;

// Builds the list type that SetOptionSettings takes from a braced list and keeps its order. Empty
// braces give an empty list, which stands for an option without exceptions.
CList<LONG, LONG> Ids(std::initializer_list<LONG> ids)
{
    CList<LONG, LONG> list;
    for (LONG n : ids) list.AddTail(n);
    return list;
}

// Copies the exceptions of one option and object type into a vector, which EXPECT_EQ can compare
// and print. It takes the common base, so it works on the cati and the management part alike.
std::vector<LONG> Exceptions(const CRestrictionObjectSettings& table, LONG nOption, SHORT nType)
{
    CList<LONG, LONG> list;
    table.GetObjectExceptions(nOption, nType, list);
    std::vector<LONG> vec;
    // GetNext returns the current element and moves pos on; pos is null after the last one, and at
    // once for an empty list.
    for (POSITION pos = list.GetHeadPosition(); pos;) vec.push_back(list.GetNext(pos));
    return vec;
}

// Makes a destination that has no row yet. It gets its Id when the profile that holds it is saved.
std::shared_ptr<CForbiddenDestination> Destination(const char16_t* pszNumber, bool bDeleted = false)
{
    auto p = std::make_shared<CForbiddenDestination>();
    p->SetName(CString(pszNumber));
    p->SetDescription(CString(u"premium"));
    p->SetDeleted(bDeleted);
    return p;
}

// Supplies one fully filled profile and a row count per profile, on top of the tables and the
// connection of the base fixture. The loaded profiles are cleared after each test, as they are
// held outside the fixture.
class ConfigRightsTest : public CConfigTablesTest {
protected:
    void TearDown() override
    {
        ClearKind<CRestriction>();
        CConfigTablesTest::TearDown();
    }
    // pszMore is appended behind the condition on the profile, so it has to begin with " AND". The
    // table must have a RestrictionID column.
    int64_t Count(const char16_t* pszTable, LONG nId, const char16_t* pszMore = u"")
    {
        return Int(CString(u"SELECT COUNT(*) FROM [") + pszTable + u"] WHERE [RestrictionID]=" + Num(nId) + pszMore);
    }
    // Returns an unsaved profile with something set in each of its parts. The tests count on its
    // numbers: three modules, two destinations, two outbound groups, two exceptions in the cati
    // part and three in management.
    CRestriction FullProfile()
    {
        CRestriction profile;
        profile.SetName(CString(u"Team leads"));
        profile.SetAllowedModules({1, 4, 9});
        CRestrictionCati& cati = profile.GetCati();
        cati.SetAllowInternalCalls(true);
        cati.SetAllowExternalCallsDuringPause(true);
        cati.SetStartupPauseId(12);
        cati.SetLocationSelectionMode(2);
        cati.SetClientFullScreen(true);
        cati.SetOptionSettings(CRestrictionObjectSettings::OPTION_VIEW, 2, true, true, Ids({5, 6}));
        // The order matters: tests reach 0900 as destination 0 and 0190 as destination 1.
        cati.AddForbiddenDestination(Destination(u"0900"));
        cati.AddForbiddenDestination(Destination(u"0190"));
        cati.AddAllowedOutboundGroupId(7);
        cati.AddAllowedOutboundGroupId(8);
        profile.GetCapiRights().SetAllowSeeDesktop(false);
        profile.GetCoding().SetSupervisorByDefault(true);
        CRestrictionManagement& management = profile.GetManagement();
        management.SetObjectRestrictionType(1);
        management.SetAllowViewRecordings(true);
        management.SetEnvironmentEnableWeb(false);
        management.SetAllowViewEditDatabaseConnectionConfigurations(true);
        management.GetSupervisor().SetFileTransferQelRootPath(CString(u"/srv/files"));
        management.GetSupervisor().SetLocationSelectionMode(3);
        management.SetObjectSettings(0, true, false, true, false);
        management.SetOptionSettings(CRestrictionObjectSettings::OPTION_VIEW, 0, true, false, Ids({3, 4}));
        // An option with an empty exception list must survive too, although it adds no exception
        // row. Together the three options on type 0 have 2 + 0 + 1 = 3 exceptions.
        management.SetOptionSettings(CRestrictionObjectSettings::OPTION_EDIT, 0, true, true, Ids({}));
        management.SetOptionSettings(5, 0, false, true, Ids({11}));
        return profile;
    }
};

// Saves the full profile, counts the child rows, then loads it and compares it as a whole. The
// single checks after that cover values which are easier to trace when they fail than a difference
// between two complete profiles.
TEST_P(ConfigRightsTest, ProfileWithEveryPartRoundTrips)
{
    CRestriction profile = FullProfile();
    ASSERT_TRUE(m_pDb->SaveRestriction(profile));
    const LONG nId = profile.GetId();
    ASSERT_GT(nId, 0);
    EXPECT_EQ(profile.GetDateCreated(), profile.GetDateModified());
    EXPECT_EQ(Count(u"AgentRestrictionsAllowedModules", nId), 3);
    // The cati exceptions 5 and 6 have a table of their own; the three management exceptions are
    // counted in the next table.
    EXPECT_EQ(Count(u"AgentRestrictionsViewPermissions", nId), 2);
    EXPECT_EQ(Count(u"AgentRestrictionsSupervisorObjectsOptionsExceptions", nId), 3);
    // The save writes the new Id back into the destination held by the profile. A later save needs
    // it to find the row again.
    EXPECT_GT(profile.GetCati().GetForbiddenDestination(0)->GetId(), 0);

    ASSERT_TRUE(m_pDb->GetRestrictionList());
    std::shared_ptr<const CRestriction> pLoaded = CRestriction::GetObject(nId);
    ASSERT_NE(pLoaded, nullptr);
    EXPECT_TRUE(pLoaded->IsEqualTo(profile)) << pLoaded->ToPropertyList().ToUtf8() << "\n" << profile.ToPropertyList().ToUtf8();
    EXPECT_EQ(pLoaded->GetManagement().GetSupervisor().GetFileTransferQelRootPath(), CString(u"/srv/files"));
    // Option 1 is OPTION_VIEW, which the profile set for object type 2 with these two exceptions.
    EXPECT_EQ(Exceptions(pLoaded->GetCati(), 1, 2), (std::vector<LONG>{5, 6}));
    EXPECT_EQ(pLoaded->GetCati().GetForbiddenDestinationCount(), 2);
    EXPECT_EQ(pLoaded->GetDateCreated(), profile.GetDateCreated());
    // The default profile was made on the way.
    EXPECT_EQ(Int(CString(u"SELECT [Deleted] FROM [AgentRestrictions] WHERE [RestrictionID]=0")), 1);
    // The default row is marked as deleted and still yields the default object, so that mark does
    // not keep it from being loaded.
    ASSERT_NE(CRestriction::GetDefaultObject(), nullptr);
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();
}

// Shows that a second save treats the two child lists differently: a destination is marked through
// its own flag, while an outbound group is simply in the list or not.
TEST_P(ConfigRightsTest, DestinationsAndOutboundGroupsFollowTheList)
{
    CRestriction profile = FullProfile();
    ASSERT_TRUE(m_pDb->SaveRestriction(profile));
    const LONG nId = profile.GetId();
    // Both Ids are noted before the list is emptied; afterwards the removed destination can no
    // longer be asked for its own.
    const LONG nKept = profile.GetCati().GetForbiddenDestination(0)->GetId();
    const LONG nRemoved = profile.GetCati().GetForbiddenDestination(1)->GetId();

    // The first destination is marked deleted, the second taken out of the list, a new deleted one is
    // added; group 8 is taken out and 9 added.
    CRestrictionCati& cati = profile.GetCati();
    // The copy carries the Id along, so the save changes the existing row instead of adding
    // another for the same number.
    auto pKept = std::make_shared<CForbiddenDestination>(*cati.GetForbiddenDestination(0));
    pKept->SetDeleted(true);
    cati.RemoveAllForbiddenDestinations();
    cati.AddForbiddenDestination(pKept);
    cati.AddForbiddenDestination(Destination(u"0137", true));
    cati.RemoveAllAllowedOutboundGroupIds();
    cati.AddAllowedOutboundGroupId(7);
    cati.AddAllowedOutboundGroupId(9);
    ASSERT_TRUE(m_pDb->SaveRestriction(profile));
    EXPECT_EQ(Int(CString(u"SELECT [Deleted] FROM [ForBiddenDestinations] WHERE [ID]=") + Num(nKept)), 1);
    // Leaving a destination out of the list does not mark its row as deleted; that takes the flag,
    // as on the first one.
    EXPECT_EQ(Int(CString(u"SELECT [Deleted] FROM [ForBiddenDestinations] WHERE [ID]=") + Num(nRemoved)), 0);
    EXPECT_EQ(Count(u"ForBiddenDestinations", nId), 2);
    EXPECT_EQ(Count(u"AllowedOutboundGroups", nId), 2);
    // Group 8 loses its row because it is missing from the list; 7 stays and 9 is new, which again
    // makes two.
    EXPECT_EQ(Count(u"AllowedOutboundGroups", nId, u" AND [OutboundGroupID]=8"), 0);
    EXPECT_EQ(Count(u"AllowedOutboundGroups", nId, u" AND [OutboundGroupID]=9"), 1);
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();
}

// Makes a save fail part of the way through and checks that the child tables still hold the first,
// complete state of the profile.
TEST_P(ConfigRightsTest, FailedSaveKeepsWhatWasStored)
{
    CRestriction profile = FullProfile();
    ASSERT_TRUE(m_pDb->SaveRestriction(profile));
    const LONG nId = profile.GetId();
    // Without this table the save fails when it comes to the management exceptions, while the
    // other child tables can still be written.
    Exec(CString(u"DROP TABLE [AgentRestrictionsSupervisorObjectsOptionsExceptions]"));
    // The changed profile has one module instead of three and no view exceptions instead of two.
    // If a part of it stayed in the tables, the counts of 3 and 2 below would not be met.
    profile.SetAllowedModules({1});
    profile.GetCati().SetOptionSettings(CRestrictionObjectSettings::OPTION_VIEW, 2, true, true, Ids({}));
    m_log.Clear();
    EXPECT_FALSE(m_pDb->SaveRestriction(profile));
    ASSERT_EQ(m_log.Errors().size(), 1u);
    // Find gives -1 for a missing text and 0 for one at the very start, so the check asks for the
    // method name with some other text before it.
    EXPECT_GT(m_log.Errors()[0].Find(u"CQelDbODBC::SaveRestriction"), 0) << m_log.Errors()[0].ToUtf8();
    // The child rows that were rewritten before the failure are back as they were.
    EXPECT_EQ(Count(u"AgentRestrictionsAllowedModules", nId), 3);
    EXPECT_EQ(Count(u"AgentRestrictionsViewPermissions", nId), 2);
    EXPECT_GT(Count(u"AgentRestrictionsSupervisorObjects", nId), 0);
}

// Saves a plain profile to get a valid row, then changes the tables by SQL into states that older
// data can have, and checks what the load makes of them.
TEST_P(ConfigRightsTest, StoredValuesAreReadByTheirRules)
{
    CRestriction profile;
    profile.SetName(CString(u"Old"));
    ASSERT_TRUE(m_pDb->SaveRestriction(profile));
    const LONG nId = profile.GetId();
    const CString strWhere = CString(u" WHERE [RestrictionID]=") + Num(nId);
    // Rows of older versions: NULL flags fall back; a speech job's rights stand under 39; options 1 and 2
    // are always granted within the holder's own profile.
    Exec(CString(u"UPDATE [AgentRestrictions] SET [InternalCalls]=1,[InternalCallsDuringPause]=NULL,[OpenRecordView]=1,"
                 u"[DeleteRecording]=NULL,[EnvEnableWeb]=NULL") + strWhere);
    // Removes the rows written by the save, so that the rows for 39 inserted next are the one
    // source of the object rights.
    Exec(CString(u"DELETE FROM [AgentRestrictionsSupervisorObjects]") + strWhere);
    Exec(CString(u"DELETE FROM [AgentRestrictionsSupervisorObjectsOptions]") + strWhere);
    // There are no column names, so the values follow the column order of the table. The row is
    // stored under object type 39, but its rights are asked for under 101 below.
    Exec(CString(u"INSERT INTO [AgentRestrictionsSupervisorObjects] VALUES (") + Num(nId) + u",39,1,0,1,0)");
    Exec(CString(u"INSERT INTO [AgentRestrictionsSupervisorObjectsOptions] VALUES (") + Num(nId) + u",39,1,1,0)");
    Exec(CString(u"INSERT INTO [AgentRestrictionsSupervisorObjectsOptionsExceptions] VALUES (") + Num(nId) + u",39,1,44)");
    ASSERT_TRUE(m_pDb->GetRestrictionList());
    std::shared_ptr<const CRestriction> pLoaded = CRestriction::GetObject(nId);
    ASSERT_NE(pLoaded, nullptr);
    // The column for calls during a pause is NULL, so the value 1 of InternalCalls decides.
    EXPECT_TRUE(pLoaded->GetCati().GetAllowInternalCallsDuringPause());
    EXPECT_TRUE(pLoaded->GetManagement().GetAllowDeleteRecordings());
    // Compared with a newly built profile instead of a fixed value, so the check still holds if
    // the starting value changes.
    EXPECT_EQ(pLoaded->GetManagement().GetEnvironmentEnableWeb(), CRestriction().GetManagement().GetEnvironmentEnableWeb());
    const CRestrictionManagement& management = pLoaded->GetManagement();
    EXPECT_TRUE(management.GetAllowNew(101));
    EXPECT_TRUE(management.IsAllowedWithOwnRestriction(1, 101));
    // The exceptions follow their option: 44 was stored under 39 and is found under 101.
    EXPECT_EQ(Exceptions(management, 1, 101), (std::vector<LONG>{44}));
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();
}

// Builds the older layout by adding its columns to the current table, loads twice, and checks that
// the first load converts the rights and the second leaves them alone.
TEST_P(ConfigRightsTest, OlderPerKindLayoutIsConvertedOnce)
{
    CRestriction profile;
    profile.SetName(CString(u"Legacy"));
    ASSERT_TRUE(m_pDb->SaveRestriction(profile));
    const LONG nId = profile.GetId();
    const CString strWhere = CString(u" WHERE [RestrictionID]=") + Num(nId);
    // The older columns: the module flags, five per object kind, and the further rights.
    for (const char16_t* pszColumn : {u"Supervisor", u"APILogin", u"APIMultipleLogin", u"APISupervisor", u"SendMessage",
                                      u"Recording", u"SeeIn", u"ListenIn", u"ListenInParticipation", u"ModifyInterviews",
                                      u"DeleteInterviews", u"AnalyseLiveData", u"ModifyContactFields"})
        Exec(CString(u"ALTER TABLE [AgentRestrictions] ADD [") + pszColumn + u"] int NULL");
    // Adds five columns for each of 17 kinds, 85 in all: three number flags and two texts.
    for (const char16_t* pszKind : {u"Agent", u"OutboundGroup", u"InboundGroup", u"CapiGroup", u"CodingGroup", u"EmailBox",
                                    u"Route", u"Location", u"Report", u"InboundNumber", u"Restriction", u"Skill", u"Project",
                                    u"Survey", u"List", u"Web", u"SLA"}) {
        for (const char16_t* pszFlag : {u"AllowNew", u"AllowDelete", u"AllowEditDefault"})
            Exec(CString(u"ALTER TABLE [AgentRestrictions] ADD [") + pszKind + pszFlag + u"] int NULL");
        // View and edit are texts because they hold either the word all or a list of Ids such as
        // '3;5;7'.
        for (const char16_t* pszText : {u"AllowView", u"AllowEdit"})
            Exec(CString(u"ALTER TABLE [AgentRestrictions] ADD [") + pszKind + pszText + u"] varchar(255) NULL");
    }
    // The save above has already filled the current tables. Emptying them leaves the older columns
    // as the one source of these rights.
    Exec(CString(u"DELETE FROM [AgentRestrictionsAllowedModules]") + strWhere);
    Exec(CString(u"DELETE FROM [AgentRestrictionsSupervisorObjects]") + strWhere);
    Exec(CString(u"DELETE FROM [AgentRestrictionsSupervisorObjectsOptions]") + strWhere);
    Exec(CString(u"UPDATE [AgentRestrictions] SET [BasedType]=0,[Supervisor]=1,[APILogin]=0,[SendMessage]=1,[ModifyContactFields]=1,"
                 u"[OutboundGroupAllowNew]=1,[OutboundGroupAllowView]='all',[OutboundGroupAllowEdit]='2',"
                 u"[AgentAllowDelete]=1,[AgentAllowView]='3;5;7',[AgentAllowEdit]='4',[RouteAllowView]='All'") +
         strWhere);

    ASSERT_TRUE(m_pDb->GetRestrictionList());
    std::shared_ptr<const CRestriction> pLoaded = CRestriction::GetObject(nId);
    ASSERT_NE(pLoaded, nullptr);
    EXPECT_EQ(pLoaded->GetAllowedModules(), (std::set<LONG>{1, 2, 4}));
    const CRestrictionManagement& management = pLoaded->GetManagement();
    // Type 0 takes the OutboundGroup columns. The view text 'all' allows option 1 without
    // exceptions, while the edit text '2' becomes the single exception 2 of option 2.
    EXPECT_TRUE(management.GetAllowNew(0));
    EXPECT_TRUE(management.IsAllowed(1, 0));
    EXPECT_TRUE(Exceptions(management, 1, 0).empty());
    EXPECT_EQ(Exceptions(management, 2, 0), (std::vector<LONG>{2}));
    // Type 2 takes the Agent columns. A list of Ids leaves the option itself not allowed and keeps
    // the Ids as its exceptions, so '3;5;7' gives 3, 5 and 7.
    EXPECT_TRUE(management.GetAllowDelete(2));
    EXPECT_FALSE(management.IsAllowed(1, 2));
    EXPECT_EQ(Exceptions(management, 1, 2), (std::vector<LONG>{3, 5, 7}));
    EXPECT_EQ(Exceptions(management, 2, 2), (std::vector<LONG>{4}));
    // "All" is not "all": a list without numbers.
    EXPECT_FALSE(management.IsAllowed(1, 6));
    // Type 6 takes the Route column. The capital letter keeps 'All' from being taken as the word
    // for everything, and there is no number in it to become an exception.
    EXPECT_TRUE(Exceptions(management, 1, 6).empty());
    // The further rights, by object type for the restriction type 0.
    EXPECT_TRUE(management.IsAllowed(3, 2));
    EXPECT_TRUE(management.IsAllowed(11, 10));
    EXPECT_FALSE(management.IsAllowed(7, 2));

    // Written at once: the next load reads the current tables and converts nothing more.
    const int64_t nRows = Count(u"AgentRestrictionsSupervisorObjects", nId);
    // One row for each of the 17 kinds, including those whose older columns were all left NULL.
    EXPECT_EQ(nRows, 17);
    // If the older column were read again, 'all' would allow option 1 on type 2. That it stays
    // refused shows that the current tables are used.
    Exec(CString(u"UPDATE [AgentRestrictions] SET [AgentAllowView]='all'") + strWhere);
    ASSERT_TRUE(m_pDb->GetRestrictionList());
    EXPECT_FALSE(CRestriction::GetObject(nId)->GetManagement().IsAllowed(1, 2));
    EXPECT_EQ(Count(u"AgentRestrictionsSupervisorObjects", nId), nRows);
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();
}

// Supplies the backend parameter, without which the TEST_P bodies above would have nothing to run
// on.
QEL_INSTANTIATE_BACKENDS(ConfigRightsTest);

}  // namespace
