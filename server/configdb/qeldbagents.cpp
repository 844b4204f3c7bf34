// Agents, locations and the per-user settings in the configuration database.
#include <map>
#include <memory>
#include <vector>

#include "model/agents/agent.h"
#include "model/agents/location.h"
#include "model/core/objecttype.h"
#include "model/core/storedpassword.h"
#include "model/core/stringtable.h"
#include "model/registry/lfobjectedit.h"
#include "model/settings/agentsetting.h"
#include "model/settings/settings.h"
#include "platform/debug.h"
#include "server/configdb/configrecord.h"
#include "server/configdb/configreferences.h"
#include "server/configdb/configsettingrow.h"
#include "server/configdb/qeldbodbc.h"
#include "server/configdb/qryagent.h"
#include "server/configdb/qryagentsettings.h"
#include "server/configdb/qryallowedlocation.h"
#include "tevcmn/statictools.h"

namespace {

// The skill read in UpdateAgentFromQry and the skill save in SaveAgent both use this code, so the
// values are read from where they were written.
constexpr SHORT kAgentSkills = static_cast<SHORT>(EObjectType::Agent);
// The application of the built-in user's settings.
constexpr LONG kBuiltinUserAppId = 0;

// Tells SaveObjectRecord which column is the key and which members hold the Id, the deleted mark
// and the two dates. The fill function in SaveAgent therefore sets none of these itself.
const CObjectColumns<CQryAgent> kAgentColumns = {u"AgentID", &CQryAgent::m_AgentID, &CQryAgent::m_Deleted,
                                                 &CQryAgent::m_CreationTime, &CQryAgent::m_LastModificationTime};

// The older layout's skill values: numbers separated by commas and ended by ";", one per skill in
// ascending skill Id.
CObjectSkillValue LegacySkillValues(CString strText)
{
    // A text without the closing ";" trips the assertion in a debug build, yet it is still read:
    // the terminator is cut off only when it is there.
    ASSERT(strText.Right(1) == CString(u";"));
    if (strText.Right(1) == CString(u";")) strText = strText.Left(strText.GetLength() - 1);
    CLongArray arrValues;
    CStaticTools::LireChaineSeparateurLong(strText, u',', arrValues);
    // The text names no skills, so position is the only link and the Ids must be in ascending
    // order. With skills 3, 7 and 12, the text "50,0,80;" gives 50 to skill 3, 0 to skill 7 and 80
    // to skill 12.
    std::vector<LONG> vecSkillIds;
    objecttype::TryGetSortedObjectIds(static_cast<SHORT>(EObjectType::Skill), vecSkillIds, false);
    CObjectSkillValue values;
    // The shorter list decides: a number without a skill is dropped, and a skill without a number
    // gets no value at all, which is not the same as a 0.
    for (size_t k = 0; k < vecSkillIds.size() && k < static_cast<size_t>(arrValues.GetSize()); ++k)
        values.SetValue(vecSkillIds[k], arrValues[static_cast<INT_PTR>(k)]);
    return values;
}

}  // namespace

// ---- Agents ---------------------------------------------------------------------------------------------

bool CQelDbODBC::GetAgentList()
{
    const CString strOperation = QelDbOperationName(u"GetAgentList");
    // Tested before anything is erased, so without a connection the agents already registered
    // stay.
    if (!CheckConnection()) return false;
    try {
        CAgent::EraseAll();
        // The built-in user is made here and not read from the table. It is registered first and
        // marked as deleted.
        auto pBuiltinUser = std::make_shared<CAgent>();
        pBuiltinUser->SetId(CAgent::BUILTIN_USER_ID);
        pBuiltinUser->SetLastName(LoadStringText(IDS_BUILTIN_USER_NAME));
        pBuiltinUser->SetDeleted(true);
        CAgent::Add(pBuiltinUser, true);

        CQryAgent rs(&m_database);
        // Row 0 is the default agent and is read separately below. Deleted agents are not loaded.
        rs.m_strFilter = CString(u"[Deleted]=0 And [AgentID]>0");
        rs.Open();
        for (; !rs.IsEOF(); rs.MoveNext()) {
            auto pAgent = std::make_shared<CAgent>();
            // A row whose skills cannot be read gives false and is left out, while the loop goes
            // on with the next one.
            if (UpdateAgentFromQry(*pAgent, rs, strOperation)) CAgent::Add(pAgent, true);
        }
        rs.Close();

        // The same recordset is opened again with another filter, hence the Close above. The
        // deleted mark is not tested here, so a marked row 0 is still found and no second one is
        // inserted.
        rs.m_strFilter = CString(u"[AgentID]=0");
        rs.Open();
        auto pDefault = std::make_shared<CAgent>();
        if (rs.IsEOF()) {
            rs.Close();
            // The row with Id 0 has to exist first; SaveAgent, called with Id 0 allowed, then
            // fills its columns from a newly constructed agent.
            InsertDefaultRecordRow(CString(u"Agents"), CString(u"AgentID"), strOperation);
            pDefault->SetId(0);
            SaveAgent(*pDefault, true);
            // The save wrote 0, as the rights profiles are loaded after the agents.
            pDefault->SetRestrictionId(CSettings::GetDefaultRestrictionId());
            CString strSql;
            strSql.Format(u"UPDATE [Agents] SET [RestrictionsID]=%ld WHERE [AgentID]=0", pDefault->GetRestrictionId());
            ExecuteSQL(strSql, strOperation);
        } else {
            const bool bRead = UpdateAgentFromQry(*pDefault, rs, strOperation);
            rs.Close();
            // An unreadable default row is neither replaced nor written over: the default stays as it was.
            if (!bRead) return true;
            // Whatever the column holds, the stored default ends up with the trace switched on.
            pDefault->SetSoftPhoneTraceEnabled(true);
        }
        // All changes to the default, such as its rights profile and the trace flag, are made
        // before this lock; only then is it handed over as the default object.
        pDefault->Lock();
        CAgent::SetDefaultObject(pDefault);
        return true;
    } catch (...) {
        ReportCaughtError(strOperation);
        return false;
    }
}

// Fills the agent from the current row and may write to the database on the way, for a password or
// skill values of the older layout. False means the skills could not be read; the other fields are
// set by then, but both calls in GetAgentList drop the object.
bool CQelDbODBC::UpdateAgentFromQry(CAgent& agent, CQryAgent& rs, const CString& strOperation)
{
    agent.SetId(rs.m_AgentID);
    agent.SetLastName(rs.m_Name);
    agent.SetFirstName(rs.m_FirstName);
    agent.SetUserName(rs.m_UserName);
    agent.SetDateCreated(rs.m_CreationTime);
    agent.SetDateModified(rs.m_LastModificationTime);

    // A plain password of the older layout is stored encrypted and emptied; the agent never holds it.
    if (rs.m_EncryptedPassword.IsEmpty()) {
        CString strEncrypted;
        if (EncryptString(rs.m_Password, strEncrypted)) {
            rs.Edit();
            rs.m_EncryptedPassword = strEncrypted;
            rs.m_Password.Empty();
            rs.Update();
        }
    }
    agent.SetEncryptedPassword(rs.m_EncryptedPassword);

    agent.SetBroker(rs.m_Broker);
    agent.SetAddress1(rs.m_Address1);
    agent.SetAddress2(rs.m_Address2);
    agent.SetEmailAddress(rs.m_Email);
    agent.SetNTAccount(rs.m_NTAccount);
    agent.SetMaxNumberOfSimultaneousContacts(rs.m_MaxNumberOfContacts);
    agent.SetRecordAllCalls(rs.m_Record != FALSE);
    agent.SetRecordAllCallsInStereo(rs.m_RecordStereo != FALSE);
    agent.SetSoftPhoneTraceEnabled(rs.m_SoftphoneTrace != FALSE);
    agent.SetAlarmsFromString(rs.m_Alarms);
    agent.SetPauseAlarmsFromString(rs.m_PauseAlarms);
    agent.SetDeleted(false);
    agent.SetDescription(rs.m_Description);
    // The outbound groups are loaded before the agents; routes and rights profiles after them.
    agent.SetOutboundGroupId(CRegisteredIds(EObjectType::OutboundGroup).Checked(rs.m_OutboundGroupID, -1));
    // These two Ids are taken as stored, because checking them against registries that are still
    // empty would lose every reference. SaveAgent checks them when it writes the row.
    agent.SetCoverageRouteId(rs.m_CoverageRoute);
    agent.SetRestrictionId(rs.m_RestrictionsID);

    CObjectSkillValue values;
    // This inner handler separates a fault in one agent's skills from one that concerns the whole
    // load. The latter is thrown on to the handler in GetAgentList, which ends the load with
    // false.
    try {
        ReadObjectSkillsValues(agent.GetId(), GetObjectSkillsTable(kAgentSkills), values);
    } catch (const CDBException& e) {
        if (IsLoadError(e)) throw;
        // Registered without its skills, the agent would lose them at its next save.
        ReportRowLeftOut(strOperation, u"Agents", agent.GetId(), e.m_strError);
        return false;
    }
    // The older text counts only when the skill table gave no values, so it cannot replace values
    // that were saved since.
    if (!values.HasSkillValues() && !rs.m_SkillValues.IsEmpty()) {
        values = LegacySkillValues(rs.m_SkillValues);
        // The column stays: once the skill table holds the agent's values it is not read again. Without a
        // skill to give a value to there is nothing to store, and the column is read again next time.
        if (values.HasSkillValues()) SaveObjectSkillsValues(agent.GetId(), kAgentSkills, values);
    }
    agent.SetSkillValues(values);
    return true;
}

// Works in two steps, first the agent's row and then its skill values. The result speaks for the
// row alone: true can also mean that the skills were not stored.
bool CQelDbODBC::SaveAgent(CAgent& agent, bool bAllowIdZero)
{
    if (!CheckConnection()) return false;
    try {
        // A reference to an object that is not registered is written as 0. If the agent names
        // outbound group 12 and no such group is registered, the column gets 0 instead of 12.
        const CRegisteredIds outboundGroups(EObjectType::OutboundGroup);
        const CRegisteredIds restrictions(EObjectType::Restriction);
        const CRegisteredIds routes(EObjectType::Route);
        CQryAgent rs(&m_database);
        SaveObjectRecord(rs, agent, kAgentColumns, RecordSaveRule(bAllowIdZero), [&](CQryAgent& row) {
            row.m_Name = agent.GetLastName();
            row.m_FirstName = agent.GetFirstName();
            row.m_Address1 = agent.GetAddress1();
            row.m_Address2 = agent.GetAddress2();
            row.m_Email = agent.GetEmailAddress();
            row.m_Description = agent.GetDescription();
            row.m_OutboundGroupID = outboundGroups.Checked(agent.GetOutboundGroupId(), 0);
            row.m_RestrictionsID = restrictions.Checked(agent.GetRestrictionId(), 0);
            row.m_CoverageRoute = routes.Checked(agent.GetCoverageRouteId(), 0);
            // The encrypted text is copied as the agent holds it. The plain password column is not
            // assigned here; only the load empties it.
            row.m_EncryptedPassword = agent.GetEncryptedPassword();
            row.m_Record = agent.IsRecordAllCalls() ? TRUE : FALSE;
            row.m_RecordStereo = agent.IsRecordAllCallsInStereo() ? TRUE : FALSE;
            row.m_SoftphoneTrace = agent.IsSoftPhoneTraceEnabled() ? TRUE : FALSE;
            row.m_Alarms = agent.GetAlarmsString();
            row.m_NTAccount = agent.GetNTAccount();
            row.m_PauseAlarms = agent.GetPauseAlarmsString();
            row.m_MaxNumberOfContacts = agent.GetMaxNumberOfSimultaneousContacts();
            row.m_UserName = agent.GetUserName();
            row.m_Broker = agent.GetBroker();
        });
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"SaveAgent"));
        return false;
    }
    // A failure here is logged by the skill save; the agent's row is written.
    SaveObjectSkillsValues(agent.GetId(), kAgentSkills, agent.GetSkillValues());
    return true;
}

// ---- Locations ------------------------------------------------------------------------------------------

bool CQelDbODBC::GetAllowedLocationList()
{
    // Works in three passes: note the known Ids, merge the rows, then mark what no row mentioned.
    // With 1, 2 and 3 registered and rows 2, 3 and 4 in the table, 2 and 3 are updated, 4 is added
    // and 1 is marked as deleted.
    if (!CheckConnection()) return false;
    try {
        // Merged, not emptied: the locations keep their run-time state (who works there now).
        std::map<LONG, bool> mapSeen;
        CList<LONG, LONG> listIds;
        CLocation::GetIds(listIds, true);
        for (POSITION pos = listIds.GetHeadPosition(); pos;) mapSeen[listIds.GetNext(pos)] = false;

        CQryAllowedLocation rs(&m_database);
        rs.Open();
        for (; !rs.IsEOF(); rs.MoveNext()) {
            // New and known locations are filled by the same function. Clearing the deleted mark
            // brings back a location that an earlier load had marked and whose row has returned.
            auto fill = [&rs](CLocation& location) {
                location.SetId(rs.m_LocationID);
                location.SetName(rs.m_LocationName);
                location.SetComputerName(rs.m_ComputerName);
                location.SetAllowForCati(rs.m_CatiUse != FALSE);
                location.SetAllowForSupervisor(rs.m_SupervisorUse != FALSE);
                location.SetDeleted(false);
            };
            if (std::shared_ptr<const CLocation> pCurrent = CLocation::GetObject(rs.m_LocationID)) {
                CLFObjectEdit<CLocation> edit(pCurrent);
                // When Save returns false the fields are filled in again before the next attempt,
                // so a repeated attempt never saves without the row's values.
                do {
                    fill(*edit);
                } while (!edit.Save(true));
            } else {
                auto pLocation = std::make_shared<CLocation>();
                fill(*pLocation);
                CLocation::Add(pLocation, true);
            }
            // For a location added just now this also creates its map entry, so the pass below
            // leaves it alone.
            mapSeen[rs.m_LocationID] = true;
        }
        rs.Close();

        for (const auto& [nId, bSeen] : mapSeen) {
            if (bSeen) continue;
            CLFObjectEdit<CLocation> edit(CLocation::GetObject(nId));
            // An Id noted at the start may no longer have an object by now; there is nothing to
            // mark then.
            if (edit == nullptr) continue;
            do {
                edit->SetDeleted(true);
            } while (!edit.Save(true));
        }
        return true;
    } catch (...) {
        ReportCaughtError(QelDbOperationName(u"GetAllowedLocationList"));
        return false;
    }
}

// ---- Per-user settings ----------------------------------------------------------------------------------

bool CQelDbODBC::GetAgentSettingList(LONG nAgentId, std::vector<std::shared_ptr<CAgentSetting>>& settings, LONG nAppId)
{
    // The rows are appended to the caller's vector, which is not emptied first. After a failure it
    // can hold the settings read up to that point, so the result must be tested before it is used.
    try {
        CQryAgentSettings rs(&m_database);
        rs.FilterByAgentIDAndAppID(nAgentId, nAppId);
        rs.Open();
        for (; !rs.IsEOF(); rs.MoveNext()) {
            auto pSetting = std::make_shared<CAgentSetting>(rs.m_ID);
            pSetting->SetName(rs.m_Description);
            if (ReadSettingRow(*pSetting, rs)) settings.push_back(pSetting);
        }
        rs.Close();
        return true;
    } catch (...) {
        ReportCaughtError(QelDbOperationName(u"GetAgentSettingList"));
        return false;
    }
}

bool CQelDbODBC::GetAgentSettingList()
{
    std::vector<std::shared_ptr<CAgentSetting>> settings;
    // A failed read leaves the registry as it was.
    if (!GetAgentSettingList(CAgent::BUILTIN_USER_ID, settings, kBuiltinUserAppId)) return false;
    CAgentSetting::EraseAll();
    for (const auto& pSetting : settings) CAgentSetting::Add(pSetting, true);
    return true;
}

bool CQelDbODBC::SaveAgentSetting(LONG nAgentId, const CAgentSetting& setting, LONG nAppId)
{
    if (!CheckConnection()) return false;
    try {
        CQryAgentSettings rs(&m_database);
        rs.FilterByAgentIDAndIDAndAppID(nAgentId, setting.GetId(), nAppId);
        SaveSettingRow(rs, setting, [&](CQryAgentSettings& row) {
            // The agent and the application are part of the filter above. Writing them into the
            // row lets the next save of the same setting find it again instead of adding another.
            row.m_AgentID = nAgentId;
            row.m_AppID = nAppId;
            row.m_Type = setting.GetType();
        });
        return true;
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"SaveAgentSetting"));
        return false;
    }
}

bool CQelDbODBC::SaveAgentSetting(LONG nAgentId, const CAgentSetting& setting)
{
    // Without an application the built-in user's application is taken, whichever agent is given.
    return SaveAgentSetting(nAgentId, setting, kBuiltinUserAppId);
}

bool CQelDbODBC::SaveAgentSettingList(LONG nAgentId, const std::vector<std::shared_ptr<const CAgentSetting>>& settings, LONG nAppId)
{
    // Only a missing connection gives false. The results of the single saves are not collected, so
    // true does not prove that every setting was stored.
    if (!CheckConnection()) return false;
    // A setting that fails is logged by its save and the others are still saved.
    for (const auto& pSetting : settings) {
        if (!pSetting) {
            ASSERT(!"CQelDbODBC::SaveAgentSettingList: empty entry");
            continue;
        }
        SaveAgentSetting(nAgentId, *pSetting, nAppId);
    }
    return true;
}

bool CQelDbODBC::SaveAgentSettingList()
{
    std::vector<std::shared_ptr<const CAgentSetting>> settings;
    CAgentSetting::Loop loop(true);
    while (loop.HasNext()) {
        // Empty pointers are left out here, so the list save does not meet its assertion for empty
        // entries.
        if (std::shared_ptr<const CAgentSetting> pSetting = loop.GetNext()) settings.push_back(pSetting);
    }
    return SaveAgentSettingList(CAgent::BUILTIN_USER_ID, settings, kBuiltinUserAppId);
}
