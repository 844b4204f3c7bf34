// Authentication tokens, object groups and external notifications in the configuration database, and the
// table bindings of the settings, agents and API tables against the declared tables, on both backends.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "server/configdb/qryagentsettings.h"
#include "server/configdb/qryalarmgeneral.h"
#include "server/configdb/qryallowedlocation.h"
#include "server/configdb/qryauthenticationtokens.h"
#include "server/configdb/qryblacklist.h"
#include "server/configdb/qrydatabaseconnectionconfiguration.h"
#include "server/configdb/qryexternalnotifications.h"
#include "server/configdb/qrygeneralsettings.h"
#include "server/configdb/qrymodule.h"
#include "server/configdb/qryobjectgroup.h"
#include "server/configdb/qryobjectskills.h"
#include "server/configdb/qryobjectskillsvalues.h"
#include "server/configdb/qrypause.h"
#include "server/tests/configtablestestenv.h"

namespace {

// Runs against the database that the base fixture prepares. `Exec`, `Int` and `Value` look at the
// tables behind the back of `m_pDb`, so a test can tell what was stored from what the loading code
// makes of it.
class ConfigTokensTest : public CConfigTablesTest {};

// Saves go through `m_pDb`, while lookups go through the static functions of
// `CAuthenticationToken`, which are asked only after the list has been loaded.
TEST_P(ConfigTokensTest, TokensAreFoundByTheirTextAndDeletedOnesAreNotLoaded)
{
    CAuthenticationToken token;
    token.SetToken(CString(u"A-it's-a-token"));
    token.SetDescription(CString(u"for the portal"));
    token.SetUserId(3);
    token.SetModuleId(5);
    token.SetExpirationTime(COleDateTime(2030, 1, 2, 3, 4, 5));
    ASSERT_TRUE(m_pDb->SaveAuthenticationToken(token));
    // The test sets no creation time itself. The loaded token is later compared with this value,
    // so it has to be valid by now.
    EXPECT_EQ(token.GetCreationTime().GetStatus(), COleDateTime::valid);

    // Saved again under the same text (a quote in it): the same row; an expiry that is no valid date is NULL.
    CAuthenticationToken noExpiry(token);
    COleDateTime odtInvalid;
    odtInvalid.SetStatus(COleDateTime::invalid);
    noExpiry.SetExpirationTime(odtInvalid);
    ASSERT_TRUE(m_pDb->SaveAuthenticationToken(noExpiry));
    EXPECT_EQ(Int(CString(u"SELECT COUNT(*) FROM [AuthenticationTokens]")), 1);
    EXPECT_TRUE(Value(CString(u"SELECT [ExpirationDateUTC] FROM [AuthenticationTokens]")).IsNull());

    // Saving a token marked as deleted succeeds. Only its absence from the loaded list is checked,
    // not whether a row remains.
    CAuthenticationToken deleted;
    deleted.SetToken(CString(u"A-gone"));
    deleted.SetDeleted(true);
    ASSERT_TRUE(m_pDb->SaveAuthenticationToken(deleted));

    // This has to come before `FindToken` and `HasToken`, which search the loaded list.
    ASSERT_TRUE(m_pDb->GetAuthenticationTokenList());
    std::shared_ptr<const CAuthenticationToken> pLoaded = CAuthenticationToken::FindToken(CString(u"A-it's-a-token"));
    ASSERT_NE(pLoaded, nullptr);
    EXPECT_EQ(pLoaded->GetDescription(), CString(u"for the portal"));
    EXPECT_EQ(pLoaded->GetUserId(), 3);
    EXPECT_EQ(pLoaded->GetModuleId(), 5);
    // The invalid expiry does not come back as invalid: it was written as NULL, and NULL is read
    // as the null status.
    EXPECT_EQ(pLoaded->GetExpirationTime().GetStatus(), COleDateTime::null);
    // Compared as text down to the second, so a fraction of a second lost in either backend's
    // column does not matter.
    EXPECT_EQ(pLoaded->GetCreationTime().Format(u"%Y%m%d%H%M%S"), token.GetCreationTime().Format(u"%Y%m%d%H%M%S"));
    EXPECT_FALSE(CAuthenticationToken::HasToken(CString(u"A-gone")));
    EXPECT_FALSE(CAuthenticationToken::HasToken(CString(u"a-it's-a-token")));  // texts are compared exactly
    // The streamed part runs only when the expectation fails, so `front()` is not called on an
    // empty list.
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();
}

TEST_P(ConfigTokensTest, ObjectGroupsAreRewrittenAsAWhole)
{
    EXPECT_EQ(m_pDb->GetMaxObjectGroupId(), 0);  // an empty table: the conversion of an empty text
    ASSERT_TRUE(m_pDb->SaveObjectGroup(7, {10, 20, 30}));
    ASSERT_TRUE(m_pDb->SaveObjectGroup(9, {1}));
    // The 99 put in beforehand shows that reading adds to the vector instead of replacing it. That
    // is why the later reads call `clear()` first.
    std::vector<LONG> members = {99};
    m_pDb->GetObjectGroup(7, members);
    EXPECT_EQ(members, (std::vector<LONG>{99, 10, 20, 30}));  // appended
    EXPECT_EQ(m_pDb->GetMaxObjectGroupId(), 9);

    // An empty member list is a valid save: it empties group 7 instead of failing or leaving 10,
    // 20 and 30 in place.
    ASSERT_TRUE(m_pDb->SaveObjectGroup(7, {}));
    members.clear();
    m_pDb->GetObjectGroup(7, members);
    EXPECT_TRUE(members.empty());

    // A rewrite that fails keeps the group as it was: its members are not deleted first and lost.
    ASSERT_TRUE(m_pDb->SaveObjectGroup(7, {4, 5}));
    EXPECT_FALSE(m_pDb->SaveObjectGroup(7, {6, 6}));  // the same member twice breaks the key
    members.clear();
    m_pDb->GetObjectGroup(7, members);
    EXPECT_EQ(members, (std::vector<LONG>{4, 5}));
    // The refused save is the only step so far that may log. This is an assertion because the next
    // line indexes the first entry.
    ASSERT_EQ(m_log.Errors().size(), 1u);
    EXPECT_NE(m_log.Errors()[0].Find(u"' in CQelDbODBC::SaveObjectGroup"), -1);

    // With the connection closed and an empty target set, the answer is -1, which callers can tell
    // from the 0 of an empty table. Nothing after this point can use the database, so it stands
    // last.
    m_pDb->Disconnect();
    SetConfigDbTarget({});
    EXPECT_EQ(m_pDb->GetMaxObjectGroupId(), -1);
}

// Reading and removing are one call, so the table works as a queue that empties itself as it is
// read.
TEST_P(ConfigTokensTest, ExternalNotificationsAreTakenOneAtATime)
{
    CExternalNotification notification;
    // An empty table gives false, which is also what ends the loop below.
    EXPECT_FALSE(m_pDb->GetFirstExternalNotificationAndRemove(notification));
    // No time is given in either row, yet the loop expects a valid one, so it has to come from
    // somewhere other than these statements.
    Exec(CString(u"INSERT INTO [ExternalNotifications] ([Source], [Type], [Message]) VALUES ('backup', 2, 'disk full');"
                 u"INSERT INTO [ExternalNotifications] ([Source], [Type], [Message]) VALUES ('backup', 3, 'done')"));
    std::vector<CString> messages;
    // Ends only because each successful call removes its row; if the row stayed, the same
    // notification would be returned forever.
    while (m_pDb->GetFirstExternalNotificationAndRemove(notification)) {
        EXPECT_EQ(notification.m_strSource, CString(u"backup"));
        EXPECT_EQ(notification.m_odtTime.GetStatus(), COleDateTime::valid);
        messages.push_back(notification.m_strMessage);
    }
    // Only the number of messages is checked, so the order in which the two rows are taken is left
    // open.
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_EQ(Int(CString(u"SELECT COUNT(*) FROM [ExternalNotifications]")), 0);
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();
}

// Every binding names only columns its table declares, with members that hold their types; each opens,
// reads and filters on a database made by the create-and-check run.
TEST_P(ConfigTokensTest, BindingsOpenOnTheDeclaredTablesAndFilter)
{
    CDatabase& database = m_pDb->GetDatabase();
    // The table name serves only as a label in failure output. The lambdas capture `database` by
    // reference and run in the loop below, while it is still in scope.
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"AgentSettings", [&] {
             CQryAgentSettings rs(&database);
             EXPECT_TRUE(rs.FilterByAgentIDAndIDAndAppID(1, 2, 3));
             // Shows which argument goes to which column: 1 to the agent, 2 to the row, 3 to the
             // application. The text is already there before `Open`.
             EXPECT_EQ(rs.m_strFilter, CString(u"[AgentID] = 1 AND [ID] = 2 AND [AppID] = 3"));
             rs.Open();
             // Here the recordset is already open, and `IsEOF` is asked without another `Open`, so
             // the filter call must cope with an open recordset.
             EXPECT_TRUE(rs.FilterByAgentIDAndAppID(1, 3));
             EXPECT_TRUE(rs.IsEOF());
         }},
        {"AllowedLocations", [&] {
             CQryAllowedLocation rs(&database);
             // Checked before `Open`, so this is the value the constructor gives the member, not
             // one read from a row.
             EXPECT_EQ(rs.m_CatiUse, TRUE);
             rs.Open();
             // A new database already holds at least one allowed location.
             EXPECT_FALSE(rs.IsEOF());
         }},
        {"AuthenticationTokens", [&] {
             CQryAuthenticationTokens rs(&database);
             EXPECT_EQ(rs.GetDefaultSQL(), CString(u"[dbo].[AuthenticationTokens]"));
             rs.Open();
         }},
        {"BlackList", [&] {
             CQryBlackList rs(&database);
             rs.FilterByID(4);
             rs.Open();
         }},
        {"Pauses", [&] {
             CQryPause rs(&database);
             EXPECT_EQ(rs.m_CreationTime.GetStatus(), COleDateTime::null);
             rs.FilterByPauseID(4);
             rs.Open();
         }},
        {"InboundNumbersSkills", [&] {
             // This class and `CQryObjectSkillsValues` take the table name as an argument, so the
             // name given here must be a table with the columns they bind.
             CQryObjectSkills rs(CString(u"InboundNumbersSkills"), &database);
             EXPECT_EQ(rs.m_Weight, -1);
             rs.FilterByObjectID(4);
             rs.Open();
         }},
        {"AgentsSkills", [&] {
             CQryObjectSkillsValues rs(CString(u"AgentsSkills"), &database);
             EXPECT_EQ(rs.m_Value, -1);
             rs.FilterByObjectID(4);
             rs.Open();
         }},
        {"ObjectGroup", [&] {
             CQryObjectGroup rs(&database);
             EXPECT_EQ(rs.GetDefaultSQL(), CString(u"[dbo].[ObjectGroup]"));
             rs.Open();
         }},
        {"Alarm_General", [&] {
             CQryAlarmGeneral rs(&database);
             rs.FilterByAlarmId(1);
             rs.Open();
         }},
        {"DatabaseConnectionConfiguration", [&] { CQryDatabaseConnectionConfiguration(&database).Open(); }},
        {"ExternalNotifications", [&] {
             CQryExternalNotifications rs(&database);
             // Unlike `m_CreationTime` of the pauses, which starts as null, this time is valid
             // before any row is read.
             EXPECT_EQ(rs.m_Time.GetStatus(), COleDateTime::valid);
             rs.Open();
         }},
        {"GeneralSettings", [&] {
             CQryGeneralSettings rs(&database);
             rs.FilterByID(1);
             rs.Open();
             // A failed assertion returns from this lambda only, so the remaining tables are still
             // checked.
             ASSERT_FALSE(rs.IsEOF());
             EXPECT_EQ(rs.m_Value, 2);
         }},
        {"Modules", [&] {
             CQryModule rs(&database);
             EXPECT_EQ(rs.m_AllowUseAuthenticationTokens, TRUE);
             rs.FilterByModuleID(1);
             rs.Open();
         }},
    };
    for (const auto& [pszTable, check] : cases) {
        SCOPED_TRACE(pszTable);
        // Caught for each table, so one binding that does not open is reported under its name and
        // does not hide the ones after it.
        try {
            check();
        } catch (const CDBException& e) {
            ADD_FAILURE() << e.m_strError.ToUtf8();
        }
    }
}

// Supplies the backends as test parameters. Without it the `TEST_P` bodies above would have no
// values to run with.
QEL_INSTANTIATE_BACKENDS(ConfigTokensTest);

}  // namespace
