// Agents, locations, per-user settings and object skills in the configuration database, on both backends.
#include <gtest/gtest.h>

#include "model/blocks/objectskillsetting.h"
#include "model/core/storedpassword.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "server/tests/configtablestestenv.h"

namespace {

class ConfigAgentsTest : public CConfigTablesTest {
protected:
    static COleDateTimeSpan Seconds(LONG nSeconds) { return COleDateTimeSpan(0, 0, 0, nSeconds); }

    // An agent row as an older version wrote it.
    LONG InsertAgentRow(const char16_t* pszName, const char16_t* pszMoreColumns = u"", const char16_t* pszMoreValues = u"")
    {
        Exec(CString(u"INSERT INTO [Agents] ([Name]") + pszMoreColumns + u") VALUES ('" + pszName + u"'" + pszMoreValues + u")");
        return static_cast<LONG>(Int(CString(u"SELECT MAX([AgentID]) FROM [Agents]")));
    }
};

TEST_P(ConfigAgentsTest, AgentWithEverythingSavesAndReloadsEqual)
{
    // The kinds the agent refers to, as their registries will hold them.
    SetIds<EObjectType::OutboundGroup>({5});
    SetIds<EObjectType::Restriction>({2});
    SetIds<EObjectType::Route>({8});
    SetIds<EObjectType::Pause>({3, 4});
    CAgent agent;
    agent.SetFirstName(CString(u"Ann"));
    agent.SetLastName(CString(u"O'Lee"));
    agent.SetUserName(CString(u"ann"));
    agent.SetBroker(CString(u"Broker"));
    agent.SetAddress1(CString(u"Street 1"));
    agent.SetAddress2(CString(u"Town"));
    agent.SetEmailAddress(CString(u"ann@example.org"));
    agent.SetNTAccount(CString(u"DOM\\ann"));
    agent.SetDescription(CString(u"night shift"));
    agent.SetPassword(CString(u"pa'ss"));
    agent.SetMaxNumberOfSimultaneousContacts(3);
    agent.SetRecordAllCalls(true);
    agent.SetRecordAllCallsInStereo(true);
    agent.SetSoftPhoneTraceEnabled(false);
    agent.SetOutboundGroupId(5);
    agent.SetRestrictionId(2);
    agent.SetCoverageRouteId(8);
    agent.SetSkillValue(11, 3);
    agent.SetSkillValue(12, 9);
    agent.SetAlarm(CAgent::AGENT_ALARM_TALKING, true, Seconds(30));
    agent.SetAlarm(CAgent::AGENT_ALARM_NUMBER_SELECTING, true, Seconds(45));
    agent.SetPauseAlarm(3, true, Seconds(60));
    agent.SetPauseAlarm(4, false, Seconds(0));

    ASSERT_TRUE(m_pDb->SaveAgent(agent));
    const LONG nId = agent.GetId();
    EXPECT_EQ(nId, 4);  // after the three default accounts
    EXPECT_EQ(agent.GetDateCreated(), agent.GetDateModified());
    const CString strWhere = CString(u" FROM [Agents] WHERE [AgentID]=") + CString::FromUtf8(std::to_string(nId));
    EXPECT_EQ(Text(CString(u"SELECT [Alarms]") + strWhere), CString(u"101:30;109:45;"));
    EXPECT_EQ(Text(CString(u"SELECT [PauseAlarms]") + strWhere), CString(u"3:1:60;4:0:0;"));
    EXPECT_EQ(Text(CString(u"SELECT [EncryptedPassword]") + strWhere), agent.GetEncryptedPassword());
    EXPECT_TRUE(Value(CString(u"SELECT [Password]") + strWhere).IsNull());
    EXPECT_EQ(Int(CString(u"SELECT COUNT(*) FROM [AgentsSkills] WHERE [ObjectID]=4")), 2);

    ASSERT_TRUE(m_pDb->GetAgentList());
    std::shared_ptr<const CAgent> pLoaded = CAgent::GetObject(nId);
    ASSERT_NE(pLoaded, nullptr);
    // Versions of an agent are equal only with one run-time state.
    EXPECT_FALSE(pLoaded->IsEqualTo(agent));
    CAgent sameState(agent);
    sameState.SetObjectState(pLoaded->GetState());
    EXPECT_TRUE(pLoaded->IsEqualTo(sameState));
    EXPECT_EQ(pLoaded->GetName(), CString(u"ann"));
    EXPECT_EQ(pLoaded->GetDateCreated(), agent.GetDateCreated());
    CString strPlain;
    ASSERT_TRUE(DecryptString(pLoaded->GetEncryptedPassword(), strPlain));
    EXPECT_EQ(strPlain, CString(u"pa'ss"));

    // Saved again: the same row, the creation time kept, the skill rows rewritten.
    CAgent changed(*pLoaded);
    changed.SetSkillValues(CObjectSkillValue());
    changed.SetSkillValue(12, 1);
    ASSERT_TRUE(m_pDb->SaveAgent(changed));
    EXPECT_EQ(changed.GetId(), nId);
    EXPECT_EQ(changed.GetDateCreated(), agent.GetDateCreated());
    EXPECT_EQ(Int(CString(u"SELECT COUNT(*) FROM [AgentsSkills] WHERE [ObjectID]=4")), 1);
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();
}

TEST_P(ConfigAgentsTest, AlarmColumnTakesOnlyKnownEntriesOfTwoNumbers)
{
    const LONG nId = InsertAgentRow(u"Bo", u", [Alarms], [PauseAlarms]", u", '101:30;108:5;102:x;;7:1:2;104:20;', '3:1:60;5:120;'");
    ASSERT_TRUE(m_pDb->GetAgentList());
    std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nId);
    ASSERT_NE(pAgent, nullptr);
    EXPECT_EQ(pAgent->GetAlarmsString(), CString(u"101:30;104:20;"));
    EXPECT_EQ(pAgent->GetPauseAlarmsString(), CString(u"3:1:60;"));
}

TEST_P(ConfigAgentsTest, LoadAddsTheBuiltInUserAndKeepsTheDefaultRecord)
{
    CSettings::SetInt(GS_DEFAULT_RESTRICTION_ID, 2);
    ASSERT_TRUE(m_pDb->GetAgentList());
    std::shared_ptr<const CAgent> pBuiltin = CAgent::GetObject(CAgent::BUILTIN_USER_ID);
    ASSERT_NE(pBuiltin, nullptr);
    EXPECT_TRUE(pBuiltin->IsDeleted());
    EXPECT_EQ(pBuiltin->GetName(), CString(u"QEL/Administrator"));
    EXPECT_NE(pBuiltin->GetState(), nullptr);
    EXPECT_EQ(CAgent::GetRegistry().GetCount(), 4);  // with the three default accounts
    EXPECT_EQ(CAgent::GetObject(0), nullptr);

    // The default record: a deleted row 0 holding the default rights profile.
    EXPECT_EQ(Int(CString(u"SELECT [Deleted] FROM [Agents] WHERE [AgentID]=0")), 1);
    EXPECT_EQ(Int(CString(u"SELECT [RestrictionsID] FROM [Agents] WHERE [AgentID]=0")), 2);
    std::shared_ptr<const CAgent> pDefault = CAgent::GetDefaultObject();
    ASSERT_NE(pDefault, nullptr);
    EXPECT_EQ(pDefault->GetId(), 0);
    EXPECT_EQ(pDefault->GetRestrictionId(), 2);

    // Found again, not inserted again; its softphone trace is always on.
    Exec(CString(u"UPDATE [Agents] SET [SoftphoneTrace]=0, [Broker]='b' WHERE [AgentID]=0"));
    ASSERT_TRUE(m_pDb->GetAgentList());
    EXPECT_EQ(Int(CString(u"SELECT COUNT(*) FROM [Agents] WHERE [AgentID]=0")), 1);
    pDefault = CAgent::GetDefaultObject();
    EXPECT_EQ(pDefault->GetBroker(), CString(u"b"));
    EXPECT_TRUE(pDefault->IsSoftPhoneTraceEnabled());
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();
}

TEST_P(ConfigAgentsTest, OlderRowsAreConvertedWhileTheyAreRead)
{
    SetIds<EObjectType::Skill>({7, 4});
    const LONG nId = InsertAgentRow(u"Old", u", [Password], [SkillValues]", u", 'plain', '5,3;'");
    ASSERT_TRUE(m_pDb->GetAgentList());
    std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nId);
    ASSERT_NE(pAgent, nullptr);

    // The plain password is stored encrypted and emptied; the agent holds the encrypted form only.
    const CString strWhere = CString(u" FROM [Agents] WHERE [AgentID]=") + CString::FromUtf8(std::to_string(nId));
    EXPECT_EQ(Text(CString(u"SELECT [EncryptedPassword]") + strWhere), pAgent->GetEncryptedPassword());
    EXPECT_EQ(Text(CString(u"SELECT COALESCE([Password], '')") + strWhere), CString());
    CString strPlain;
    ASSERT_TRUE(DecryptString(pAgent->GetEncryptedPassword(), strPlain));
    EXPECT_EQ(strPlain, CString(u"plain"));

    // The values of the older column go to the skills in ascending Id, and into the skill table.
    EXPECT_EQ(pAgent->GetSkillValue(4), 5);
    EXPECT_EQ(pAgent->GetSkillValue(7), 3);
    const CString strSkills = CString(u" FROM [AgentsSkills] WHERE [ObjectID]=") + CString::FromUtf8(std::to_string(nId));
    EXPECT_EQ(Int(CString(u"SELECT COUNT(*)") + strSkills), 2);

    // Converted once: the skill table's values count from now on.
    Exec(CString(u"UPDATE [AgentsSkills] SET [Value]=9 WHERE [SkillID]=4 AND [ObjectID]=") + CString::FromUtf8(std::to_string(nId)));
    ASSERT_TRUE(m_pDb->GetAgentList());
    EXPECT_EQ(CAgent::GetObject(nId)->GetSkillValue(4), 9);
}

TEST_P(ConfigAgentsTest, ReferencesKeepOnlyObjectsTheRegistriesHold)
{
    const LONG nId = InsertAgentRow(u"Ref", u", [OutboundGroupID], [RestrictionsID], [CoverageRoute]", u", 9, 6, 7");
    // Before the outbound groups are known to this process the reference cannot be checked: it is kept.
    ASSERT_TRUE(m_pDb->GetAgentList());
    EXPECT_EQ(CAgent::GetObject(nId)->GetOutboundGroupId(), 9);

    SetIds<EObjectType::OutboundGroup>({5});
    SetIds<EObjectType::Restriction>({6});
    SetIds<EObjectType::Route>({});
    ASSERT_TRUE(m_pDb->GetAgentList());
    CAgent agent(*CAgent::GetObject(nId));
    EXPECT_EQ(agent.GetOutboundGroupId(), -1);
    // Routes and rights profiles are loaded after the agents: taken as they stand.
    EXPECT_EQ(agent.GetCoverageRouteId(), 7);
    EXPECT_EQ(agent.GetRestrictionId(), 6);
    ASSERT_TRUE(m_pDb->SaveAgent(agent));
    const CString strWhere = CString(u" FROM [Agents] WHERE [AgentID]=") + CString::FromUtf8(std::to_string(nId));
    EXPECT_EQ(Int(CString(u"SELECT [OutboundGroupID]") + strWhere), 0);
    EXPECT_EQ(Int(CString(u"SELECT [RestrictionsID]") + strWhere), 6);
    EXPECT_EQ(Int(CString(u"SELECT [CoverageRoute]") + strWhere), 0);
}

TEST_P(ConfigAgentsTest, RowThatCannotBeReadIsReportedAndLeftOutAndTheRestLoads)
{
    ASSERT_TRUE(m_pDb->GetAgentList());  // the default record exists from now on
    const LONG nGood = InsertAgentRow(u"Good");
    const LONG nBad = InsertAgentRow(u"Bad");
    Exec(CString(u"INSERT INTO [AgentsSkills] ([ObjectID], [SkillID], [Value]) VALUES (") + CString::FromUtf8(std::to_string(nBad)) +
         u", 1, 4)");
    // The bad agent's skill values fail to read: the skill table becomes a view whose value cannot be
    // computed for that agent.
    const CString strFailing = m_bPg ? CString(u"CAST(CAST([ObjectID] AS text) || 'x' AS integer)")
                                     : CString(u"qel_dateadd('day', 1, 'x' || [ObjectID])");
    Exec(CString(u"ALTER TABLE [AgentsSkills] RENAME TO [AgentsSkillsData]"));
    Exec(CString(u"CREATE VIEW [AgentsSkills] AS SELECT [ID], [ObjectID], [SkillID], CASE WHEN [ObjectID] = ") +
         CString::FromUtf8(std::to_string(nBad)) + u" THEN " + strFailing + u" ELSE [Value] END AS [Value] FROM [AgentsSkillsData]");

    ASSERT_TRUE(m_pDb->GetAgentList());
    EXPECT_NE(CAgent::GetObject(nGood), nullptr);
    EXPECT_EQ(CAgent::GetObject(nBad), nullptr);
    const std::vector<CString> errors = m_log.Errors();
    ASSERT_EQ(errors.size(), 1u);
    const CString strExpected = CString(u"CQelDbODBC::GetAgentList: the row of [Agents] with the ID ") +
                                CString::FromUtf8(std::to_string(nBad)) + u" could not be read and is left out: ";
    EXPECT_EQ(errors[0].Find(strExpected), 0) << errors[0].ToUtf8();
    // Nothing of it was written back.
    EXPECT_EQ(Int(CString(u"SELECT COUNT(*) FROM [AgentsSkillsData]")), 1);

    // A table that is missing is no row's fault: the load fails, so that the database is repaired.
    Exec(CString(u"DROP VIEW [AgentsSkills]"));
    m_log.Clear();
    EXPECT_FALSE(m_pDb->GetAgentList());
    ASSERT_EQ(m_log.Errors().size(), 1u);
    EXPECT_EQ(m_log.Errors()[0].Find(u"Database error '"), 0);
}

TEST_P(ConfigAgentsTest, LocationsAreMergedKeepingTheirState)
{
    ASSERT_TRUE(m_pDb->GetAllowedLocationList());
    std::shared_ptr<const CLocation> pFirst = CLocation::GetObject(1);
    ASSERT_NE(pFirst, nullptr);
    EXPECT_EQ(pFirst->GetName(), CString(u"Agent VOIP"));
    EXPECT_TRUE(pFirst->IsAllowForCati());
    EXPECT_FALSE(pFirst->IsAllowForSupervisor());
    ASSERT_NE(pFirst->GetState(), nullptr);

    Exec(CString(u"UPDATE [AllowedLocations] SET [ComputerName]='pc-7', [SupervisorUse]=1 WHERE [LocationID]=1;"
                 u"DELETE FROM [AllowedLocations] WHERE [LocationID]=2;"
                 u"INSERT INTO [AllowedLocations] ([LocationID], [LocationName]) VALUES (9, 'Desk 9')"));
    ASSERT_TRUE(m_pDb->GetAllowedLocationList());
    std::shared_ptr<const CLocation> pChanged = CLocation::GetObject(1);
    EXPECT_EQ(pChanged->GetComputerName(), CString(u"pc-7"));
    EXPECT_TRUE(pChanged->IsAllowForSupervisor());
    EXPECT_EQ(pChanged->GetState(), pFirst->GetState());
    EXPECT_TRUE(CLocation::GetObject(2)->IsDeleted());
    EXPECT_FALSE(CLocation::GetObject(9)->IsDeleted());
    EXPECT_TRUE(CLocation::GetObject(9)->IsAllowForCati());  // the column's default

    Exec(CString(u"INSERT INTO [AllowedLocations] ([LocationID], [LocationName]) VALUES (2, 'Back')"));
    ASSERT_TRUE(m_pDb->GetAllowedLocationList());
    EXPECT_FALSE(CLocation::GetObject(2)->IsDeleted());
    EXPECT_EQ(CLocation::GetObject(2)->GetName(), CString(u"Back"));
}

TEST_P(ConfigAgentsTest, PerUserSettingsSaveAndReloadByAgentAndApplication)
{
    CAgentSetting width(US_OPTIONS_MDI_SNAP_WIDTH);
    width.SetLongValue(40);
    CAgentSetting tray(US_ALARMS_SHOW_TRAY_ICON);
    tray.SetBoolValue(false);
    CAgentSetting atDefault(US_SETTINGS_TOOLBAR_ON_TOP);
    ASSERT_TRUE(m_pDb->SaveAgentSetting(5, width, 7));
    ASSERT_TRUE(m_pDb->SaveAgentSetting(5, tray, 7));
    ASSERT_TRUE(m_pDb->SaveAgentSetting(5, atDefault, 7));
    ASSERT_TRUE(m_pDb->SaveAgentSetting(6, width, 7));
    EXPECT_EQ(Int(CString(u"SELECT COUNT(*) FROM [AgentSettings]")), 3);
    EXPECT_EQ(Text(CString(u"SELECT [Description] FROM [AgentSettings] WHERE [ID]=501 AND [AgentID]=5")),
              CString(u"Options_MDISnapWidth"));
    EXPECT_EQ(Int(CString(u"SELECT [Type] FROM [AgentSettings] WHERE [ID]=501 AND [AgentID]=5")), 2);
    // A row whose Id the catalogue does not know is left out of the list.
    Exec(CString(u"INSERT INTO [AgentSettings] ([ID], [AgentID], [AppID], [Value]) VALUES (77777, 5, 7, 1)"));

    std::vector<std::shared_ptr<CAgentSetting>> settings;
    settings.push_back(std::make_shared<CAgentSetting>(US_SETTINGS_APPOINTMENT_SPAN));  // not emptied first
    ASSERT_TRUE(m_pDb->GetAgentSettingList(5, settings, 7));
    ASSERT_EQ(settings.size(), 3u);
    for (const auto& pSetting : settings) {
        if (pSetting->GetId() == US_OPTIONS_MDI_SNAP_WIDTH) {
            EXPECT_EQ(pSetting->GetLongValue(), 40);
        }
        if (pSetting->GetId() == US_ALARMS_SHOW_TRAY_ICON) {
            EXPECT_FALSE(pSetting->GetBoolValue());
            EXPECT_FALSE(pSetting->IsDefaultValue());
        }
    }

    // Back at its default, the setting has no row.
    width.SetIsDefaultValue(true);
    ASSERT_TRUE(m_pDb->SaveAgentSetting(5, width, 7));
    EXPECT_EQ(Int(CString(u"SELECT COUNT(*) FROM [AgentSettings] WHERE [AgentID]=5 AND [ID]=501")), 0);

    // The built-in user's settings: the registry, stored under agent -3 and application 0.
    CSettings::SetInt(US_OPTIONS_MDI_SNAP_WIDTH, 55, false, SETTING_KIND_AGENT);
    ASSERT_TRUE(m_pDb->SaveAgentSettingList());
    EXPECT_EQ(Int(CString(u"SELECT [Value] FROM [AgentSettings] WHERE [AgentID]=-3 AND [AppID]=0 AND [ID]=501")), 55);
    CAgentSetting::EraseAll();
    ASSERT_TRUE(m_pDb->GetAgentSettingList());
    EXPECT_EQ(CSettings::GetInt(US_OPTIONS_MDI_SNAP_WIDTH, false, SETTING_KIND_AGENT), 55);
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();
}

TEST_P(ConfigAgentsTest, ObjectSkillListsAreRewrittenPerObjectAndKind)
{
    CObjectSkillSetting chat, callMe;
    chat.SetSkillSetting(1, 2, 3);
    callMe.SetSkillSetting(1, 4, 5);
    callMe.SetSkillSetting(6, 0, 1);
    ASSERT_TRUE(m_pDb->SaveObjectSkills(7, 91, chat));
    ASSERT_TRUE(m_pDb->SaveObjectSkills(7, 92, callMe));
    CObjectSkillSetting read;
    ASSERT_TRUE(m_pDb->GetObjectSkills(7, 91, &read));
    EXPECT_TRUE(read.IsEqualTo(chat));
    ASSERT_TRUE(m_pDb->GetObjectSkills(7, 92, &read));
    EXPECT_TRUE(read.IsEqualTo(callMe));

    // Two rows of one skill: the later one wins.
    Exec(CString(u"INSERT INTO [AgentsSkills] ([ObjectID], [SkillID], [Value]) VALUES (9, 1, 3);"
                 u"INSERT INTO [AgentsSkills] ([ObjectID], [SkillID], [Value]) VALUES (9, 1, 4)"));
    CObjectSkillValue values;
    values.SetValue(8, 8);
    ASSERT_TRUE(m_pDb->GetObjectSkillsValues(9, 2, &values));
    EXPECT_EQ(values.GetValue(1), 4);
    EXPECT_EQ(values.GetValue(8), 0);  // the list is emptied first
    // An empty list leaves the object without rows.
    ASSERT_TRUE(m_pDb->SaveObjectSkillsValues(9, 2, CObjectSkillValue()));
    EXPECT_EQ(Int(CString(u"SELECT COUNT(*) FROM [AgentsSkills] WHERE [ObjectID]=9")), 0);

    // A code without an object-skill table (the web object's own type) is refused.
    EXPECT_FALSE(m_pDb->GetObjectSkills(7, 9, &read));
    EXPECT_TRUE(read.IsEqualTo(callMe));

    // Without the connected flag: false, and no connection is made.
    m_pDb->Disconnect();
    EXPECT_FALSE(m_pDb->GetObjectSkillsValues(9, 2, &values));
    EXPECT_FALSE(m_pDb->SaveObjectSkills(7, 91, chat));
    EXPECT_FALSE(m_pDb->IsConnected());
    EXPECT_TRUE(m_log.Lines().empty());
}

QEL_INSTANTIATE_BACKENDS(ConfigAgentsTest);

}  // namespace
