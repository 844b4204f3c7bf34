// Rights profiles in the configuration database: the profile's own row in [AgentRestrictions], and its
// allowed modules, the interviewer part's view permissions, the management part's rights per object type
// (with their options and exceptions), the forbidden destinations and the allowed outbound groups in child
// tables. A save runs as one transaction, so that a failure never leaves a profile with its child rows
// deleted and not written again.
//
// Loading also reads two older layouts of [AgentRestrictions]: modules given by single flag columns, and
// rights held in columns per object kind, which are converted into the per-object-type tables on the spot.
#include <memory>
#include <set>
#include <vector>

#include "model/agents/forbiddendestination.h"
#include "model/rights/restriction.h"
#include "server/configdb/configcatalog.h"
#include "server/configdb/configload.h"
#include "server/configdb/configrecord.h"
#include "server/configdb/qeldbodbc.h"
#include "server/configdb/qryallowedoutboundgroups.h"
#include "server/configdb/qryforbiddendestination.h"
#include "server/configdb/qryrestriction.h"
#include "tevcmn/statictools.h"

namespace {

// Names the key column of [AgentRestrictions] and the members that hold the key, the deletion flag
// and the two time stamps. SaveRestriction gives it to SaveObjectRecord, whose callback fills the
// remaining columns.
const CObjectColumns<CQryRestriction> kRestrictionColumns = {u"RestrictionID", &CQryRestriction::m_RestrictionID,
                                                             &CQryRestriction::m_Deleted, &CQryRestriction::m_CreationTime,
                                                             &CQryRestriction::m_LastModificationTime};

// One flag of a profile and its column. A NULL in the column keeps the value the new profile was
// constructed with.
struct CFlagColumn {
    // A pointer to member rather than an address, so one constant table serves whichever recordset
    // object is passed to ReadFlags or WriteFlags.
    BOOL CQryRestriction::*pColumn;
    // A plain function pointer, which the lambdas in the tables convert to because they capture
    // nothing. A flag that needs outside state cannot be put into these tables.
    bool (*pfnGet)(const CRestriction&);
    void (*pfnSet)(CRestriction&, bool);
};

// Builds one table entry from a column and a property name. CATI_FLAG(InternalCalls,
// AllowInternalCalls) gives the column m_InternalCalls with GetAllowInternalCalls and
// SetAllowInternalCalls of the part returned by GetCati(). Column and property may differ in name,
// so both are spelled out.
#define CATI_FLAG(column, name)                                                                   \
    {&CQryRestriction::m_##column, [](const CRestriction& r) { return r.GetCati().Get##name(); }, \
     [](CRestriction& r, bool b) { r.GetCati().Set##name(b); }}
#define MANAGEMENT_FLAG(column, name)                                                                   \
    {&CQryRestriction::m_##column, [](const CRestriction& r) { return r.GetManagement().Get##name(); }, \
     [](CRestriction& r, bool b) { r.GetManagement().Set##name(b); }}
// The supervisor settings are reached through the management part. That is why the entries made
// with this macro stand in kManagementFlags and are read and written together with it.
#define SUPERVISOR_FLAG(column, name)                                                                                  \
    {&CQryRestriction::m_##column, [](const CRestriction& r) { return r.GetManagement().GetSupervisor().Get##name(); }, \
     [](CRestriction& r, bool b) { r.GetManagement().GetSupervisor().Set##name(b); }}
#define CAPI_FLAG(column, name)                                                                         \
    {&CQryRestriction::m_##column, [](const CRestriction& r) { return r.GetCapiRights().Get##name(); }, \
     [](CRestriction& r, bool b) { r.GetCapiRights().Set##name(b); }}

// In the order a load applies them: the interviewer part, the management part, then the CAPI and coding
// parts. The two during-pause flags and the right to delete recordings follow their own NULL rule.
const CFlagColumn kCatiFlags[] = {
    CATI_FLAG(InternalCalls, AllowInternalCalls),
    CATI_FLAG(ExternalCalls, AllowExternalCalls),
    CATI_FLAG(ChangeGroup, AllowChangeOutboundGroup),
    CATI_FLAG(ChangeGroupAllowAll, AllowChangeToAnyOutboundGroup),
    CATI_FLAG(ChangeGroupAllowNone, AllowChangeToNoOutboundGroup),
    CATI_FLAG(CatiShowToolbar, ShowCatiToolbar),
    CATI_FLAG(CatiAllowSendMessage, AllowSendMessage),
    CATI_FLAG(TevraClientFullScreen, ClientFullScreen),
    CATI_FLAG(TevraClientHideCati, ClientHidesCati),
    CATI_FLAG(CatiAllowManualAnonymization, AllowManualAnonymization),
    CATI_FLAG(CatiAllowStartRecording, AllowStartRecording),
};
// OpenRecordView has to be read from this table before the right to delete recordings is set,
// since a NULL in DeleteRecording falls back to the right to view them.
const CFlagColumn kManagementFlags[] = {
    MANAGEMENT_FLAG(GeneralChanges, AllowGeneralChanges),
    MANAGEMENT_FLAG(ChangeLoggingSettings, AllowChangeLoggingSettings),
    MANAGEMENT_FLAG(ViewLog, AllowViewLoggingSettings),
    MANAGEMENT_FLAG(StopAnyReport, AllowStopAnyReport),
    MANAGEMENT_FLAG(OpenAlarmView, AllowViewAlarms),
    MANAGEMENT_FLAG(OpenRecordView, AllowViewRecordings),
    MANAGEMENT_FLAG(OpenCallView, AllowViewLiveCalls),
    MANAGEMENT_FLAG(OpenWebConnectionsView, AllowViewWebConnections),
    MANAGEMENT_FLAG(ModifyModules, AllowViewEditModules),
    MANAGEMENT_FLAG(ViewAuthenticationTokens, AllowViewAuthTokens),
    MANAGEMENT_FLAG(EditAuthenticationTokens, AllowEditAuthTokens),
    MANAGEMENT_FLAG(ModifyDatabaseConnectionConfigurations, AllowViewEditDatabaseConnectionConfigurations),
    MANAGEMENT_FLAG(DirectAccessTaskData, AllowDirectAccessData),
    MANAGEMENT_FLAG(EnvEnableCapi, EnvironmentEnableCapi),
    MANAGEMENT_FLAG(EnvEnableInbound, EnvironmentEnableInbound),
    MANAGEMENT_FLAG(EnvEnableOutbound, EnvironmentEnableOutbound),
    MANAGEMENT_FLAG(EnvEnableCoding, EnvironmentEnableCoding),
    MANAGEMENT_FLAG(EnvEnableWeb, EnvironmentEnableWeb),
    SUPERVISOR_FLAG(OpenQueueHistoryView, AllowViewQueueOccupation),
    SUPERVISOR_FLAG(EnableFTP, EnableFileTransferQel),
};
// The last entry is written out by hand because its value belongs to the coding part, which none
// of the macros reaches.
const CFlagColumn kCapiFlags[] = {
    CAPI_FLAG(FexaAllowChangeSettings, AllowChangeSettings),
    CAPI_FLAG(FexaAllowModifyInterview, AllowModifyInterview),
    CAPI_FLAG(FexaAllowSeeDesktop, AllowSeeDesktop),
    {&CQryRestriction::m_CodingSupervisor, [](const CRestriction& r) { return r.GetCoding().GetSupervisorByDefault(); },
     [](CRestriction& r, bool b) { r.GetCoding().SetSupervisorByDefault(b); }},
};

#undef CATI_FLAG
#undef MANAGEMENT_FLAG
#undef SUPERVISOR_FLAG
#undef CAPI_FLAG

// The table's length is deduced from the array, so an added entry is picked up with no count to
// maintain. A flag in a table needs no further code for loading or saving.
template <size_t N>
void ReadFlags(const CQryRestriction& rs, CRestriction& restriction, const CFlagColumn (&flags)[N])
{
    for (const CFlagColumn& flag : flags)
        if (!rs.IsFieldNull(&(rs.*flag.pColumn))) flag.pfnSet(restriction, rs.*flag.pColumn != FALSE);
}

// Writes a definite TRUE or FALSE for each entry. A column that was NULL before a save is no
// longer NULL after it, so the constructed default stops applying to that profile from then on.
template <size_t N>
void WriteFlags(CQryRestriction& rs, const CRestriction& restriction, const CFlagColumn (&flags)[N])
{
    for (const CFlagColumn& flag : flags) rs.*flag.pColumn = flag.pfnGet(restriction) ? TRUE : FALSE;
}

// Gives a LONG because the values go through Format with %ld, where the argument has to have the
// width the format names.
LONG Flag(bool b) { return b ? 1 : 0; }

// Runs a statement in the bracketed style on the connection itself, so that a failure throws to the save.
void Execute(CDatabase& database, const CString& strSql)
{
    // The statements are written with bracketed names, and TranslateFragment puts them into the
    // dialect of the connection in use.
    database.ExecuteSQL(database.GetConnection().GetDialect().TranslateFragment(strSql));
}

// Each row of a read-only query; the values of the row by column.
template <class FRow>
void ForEachRow(CDatabase& database, const CString& strSql, FRow fnRow)
{
    CRecordset rs(&database);
    rs.Open(CRecordset::forwardOnly, strSql.GetString(), CRecordset::readOnly);
    std::vector<CDbValue> row;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        // Refilled with empty values for each record, so nothing is carried over from the one
        // before. The vector itself is reused, so a callback has to copy whatever it wants to
        // keep.
        row.assign(static_cast<size_t>(rs.GetODBCFieldCount()), CDbValue());
        for (short i = 0; i < static_cast<short>(row.size()); ++i) rs.GetFieldValue(i, row[static_cast<size_t>(i)]);
        // Runs while the recordset is still open. A callback that needs further queries should
        // gather its rows first, as ReadRestrictionSupervisorObjects does with the options.
        fnRow(row);
    }
    rs.Close();
}

// A NULL counts as 0 and so reads as "not allowed" wherever the result is compared with 0.
LONG Number(const CDbValue& value)
{
    return value.IsNull() ? 0 : static_cast<LONG>(value.AsInt64());
}

// The text of a column, whatever its type; NULL gives the empty text.
CString ReadTextColumn(const CDbValue& value)
{
    return value.IsNull() ? CString() : CString(value.AsText());
}

// The object kinds of the older per-kind layout: column prefix and object-type code.
struct CLegacyKind {
    // Put in front of AllowNew, AllowDelete, AllowEditDefault, AllowView and AllowEdit to form the
    // column names: "Agent" gives [AgentAllowNew].
    const char16_t* pszPrefix;
    SHORT nType;
};
constexpr CLegacyKind kLegacyKinds[] = {
    {u"Agent", 2},   {u"OutboundGroup", 0}, {u"InboundGroup", 1}, {u"CapiGroup", 29}, {u"CodingGroup", 33},
    {u"EmailBox", 8}, {u"Route", 6},         {u"Location", 3},     {u"Report", 30},    {u"InboundNumber", 14},
    {u"Restriction", 4}, {u"Skill", 11},     {u"Project", 5},      {u"Survey", 7},     {u"List", 10},
    {u"Web", 9},     {u"SLA", 26},
};

// The nine further rights of the per-kind layout: column, option, object type when ObjectRestrictionType
// is 0 and when it is 1.
struct CLegacyRight {
    const char16_t* pszColumn;
    LONG nOption;
    // The same right applies to another kind of object depending on the profile's restriction
    // type: SendMessage goes to the object type 2 when that is 0 and to the object type 0 when it
    // is 1.
    SHORT nType0;
    SHORT nType1;
};
// The positions matter. ConvertLegacyRestrictionRights takes the entries 0 to 6 as present and
// treats 7 (AnalyseLiveData) and 8 (ModifyContactFields) as columns that may be missing, so an
// entry inserted before them would shift that test.
constexpr CLegacyRight kLegacyRights[] = {
    {u"SendMessage", 3, 2, 0},      {u"Recording", 7, 2, 0},        {u"SeeIn", 4, 2, 0},
    {u"ListenIn", 5, 2, 0},         {u"ListenInParticipation", 6, 2, 0}, {u"ModifyInterviews", 9, 7, 0},
    {u"DeleteInterviews", 10, 7, 0}, {u"AnalyseLiveData", 8, 7, 0}, {u"ModifyContactFields", 11, 10, 0},
};

// A speech job's rights are stored under the code 39.
constexpr SHORT kStoredSpeechJobType = 39;
// The code under which a loaded profile holds these rights. ReadRestrictionSupervisorObjects turns
// a stored 39 into it, for the settings as well as for the options.
constexpr SHORT kSpeechJobType = 101;

// Option 1 or 2 from a per-kind text: "all" (exactly) grants it on every object, else the listed ids
// (separated by ';') are the only ones it is granted on.
void SetLegacyOption(CRestrictionObjectSettings& table, LONG nOption, SHORT nType, const CString& strText)
{
    CList<LONG, LONG> listIds;
    // With "all" the option is set as allowed, with an empty list. The comparison is exact, so
    // "All" or a text with a blank in it is taken for a list of ids.
    if (strText == CString(u"all")) {
        table.SetOptionSettings(nOption, nType, true, true, listIds);
        return;
    }
    CStaticTools::ReadStringSeparatorListLong(strText, u';', listIds);
    // Not allowed in general, with the listed ids as the exceptions: "12;15" grants the option on
    // the objects 12 and 15. An empty text, which also stands for a NULL column, gives no ids and
    // so grants it on nothing.
    table.SetOptionSettings(nOption, nType, false, false, listIds);
}

}  // namespace

// ---- Saving ---------------------------------------------------------------------------------------------

bool CQelDbODBC::SaveRestriction(CRestriction& restriction, bool bAllowIdZero)
{
    try {
        // The helpers called inside catch nothing, so a failure in any child table ends the whole
        // transaction and is logged once below.
        RunInTransaction(m_database, [&] {
            CQryRestriction rs(&m_database);
            // The profile's own row comes first, because the child rows are stored under its Id.
            SaveObjectRecord(rs, restriction, kRestrictionColumns, RecordSaveRule(bAllowIdZero), [&](CQryRestriction& row) {
                const CRestrictionCati& cati = restriction.GetCati();
                const CRestrictionManagement& management = restriction.GetManagement();
                const CRestrictionSupervisor& supervisor = management.GetSupervisor();
                row.m_RestrictionName = restriction.GetName();
                WriteFlags(row, restriction, kCatiFlags);
                row.m_InternalCallsDuringPause = cati.GetAllowInternalCallsDuringPause() ? TRUE : FALSE;
                row.m_ExternalCallsDuringPause = cati.GetAllowExternalCallsDuringPause() ? TRUE : FALSE;
                row.m_StartUpState = cati.GetStartupPauseId();
                row.m_CatiLocationSelectionMode = cati.GetLocationSelectionMode();
                WriteFlags(row, restriction, kManagementFlags);
                row.m_DeleteRecording = management.GetAllowDeleteRecordings() ? TRUE : FALSE;
                row.m_BasedType = static_cast<SHORT>(management.GetObjectRestrictionType());
                row.m_SupervisorLocationSelectionMode = supervisor.GetLocationSelectionMode();
                row.m_VFSRootPath = supervisor.GetFileTransferQelRootPath();
                WriteFlags(row, restriction, kCapiFlags);
            });
            // Read after the row was saved and not before, so that a new profile's child rows get
            // the Id it has by then.
            const LONG nId = restriction.GetId();

            CString strSql;
            // The module list is stored by deleting the old rows and inserting the current set, so
            // a module taken away needs no handling of its own.
            strSql.Format(u"DELETE FROM [AgentRestrictionsAllowedModules] WHERE [RestrictionID]=%ld", nId);
            Execute(m_database, strSql);
            for (LONG nModuleId : restriction.GetAllowedModules()) {
                strSql.Format(u"INSERT INTO [AgentRestrictionsAllowedModules]([RestrictionID],[ModuleID])\tVALUES (%ld,%ld)", nId,
                              nModuleId);
                Execute(m_database, strSql);
            }
            SaveRestrictionViewPermissions(restriction);
            SaveRestrictionSupervisorObjects(restriction);
            SaveForbiddenDestinations(restriction);
            SaveAllowedOutboundGroups(restriction);
        });
        return true;
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"SaveRestriction"));
        return false;
    }
}

// Rewrites one row per object type and visible object. It opens no transaction and relies on that
// of SaveRestriction to keep the DELETE and the INSERTs together.
void CQelDbODBC::SaveRestrictionViewPermissions(const CRestriction& restriction)
{
    const LONG nId = restriction.GetId();
    CString strSql;
    strSql.Format(u"DELETE FROM [AgentRestrictionsViewPermissions] WHERE [RestrictionID]=%ld", nId);
    Execute(m_database, strSql);
    // Only the objects the holder may see are stored; the part's flags are not.
    const CRestrictionCati& cati = restriction.GetCati();
    CList<SHORT, SHORT> listTypes;
    cati.GetObjectTypes(listTypes);
    // GetNext returns the current element and moves pos on, and pos becomes null after the last
    // one. The other list loops here work the same way.
    for (POSITION pos = listTypes.GetHeadPosition(); pos;) {
        const SHORT nType = listTypes.GetNext(pos);
        const CRestrictionObjectSettings::OptionSettings* pOption =
            cati.FindOptionSettings(CRestrictionObjectSettings::OPTION_VIEW, nType);
        // A type may be listed for other options alone; without a view option it has nothing to
        // store in this table.
        if (!pOption) continue;
        CList<LONG, LONG> listIds;
        cati.GetObjectExceptions(CRestrictionObjectSettings::OPTION_VIEW, nType, listIds);
        // One row is written per id, so a type whose list is empty leaves no row at all.
        for (POSITION posId = listIds.GetHeadPosition(); posId;) {
            strSql.Format(u"INSERT INTO [AgentRestrictionsViewPermissions]([RestrictionID],[ObjectType],[ObjectId])\tVALUES (%ld,%ld,%ld)",
                          nId, static_cast<LONG>(nType), listIds.GetNext(posId));
            Execute(m_database, strSql);
        }
    }
}

// Rewrites the management part's rights in three tables: one row per object type, one per option
// of that type, and one per exception to that option. It opens no transaction itself;
// SaveRestriction and ConvertLegacyRestrictionRights both call it inside one.
void CQelDbODBC::SaveRestrictionSupervisorObjects(const CRestriction& restriction)
{
    const LONG nId = restriction.GetId();
    CString strSql;
    // The three tables are cleared before the first insert, so options and exceptions of a type
    // the profile no longer has go as well.
    for (const char16_t* pszTable : {u"AgentRestrictionsSupervisorObjects", u"AgentRestrictionsSupervisorObjectsOptions",
                                     u"AgentRestrictionsSupervisorObjectsOptionsExceptions"}) {
        strSql.Format(u"DELETE FROM [%s] WHERE [RestrictionID]=%ld", pszTable, nId);
        Execute(m_database, strSql);
    }
    const CRestrictionManagement& management = restriction.GetManagement();
    CList<SHORT, SHORT> listTypes;
    management.GetObjectTypes(listTypes);
    for (POSITION pos = listTypes.GetHeadPosition(); pos;) {
        const SHORT nType = listTypes.GetNext(pos);
        bool bAllowNew = false, bAllowDelete = false, bAllowViewDefault = false, bAllowEditDefault = false;
        CList<LONG, LONG> listOptions;
        // A type without settings of its own is passed over together with its options, because the
        // load reads options only for a profile that has rows in the settings table.
        if (!management.GetObjectSettings(nType, bAllowNew, bAllowDelete, bAllowViewDefault, bAllowEditDefault, listOptions))
            continue;
        strSql.Format(u"INSERT INTO [AgentRestrictionsSupervisorObjects]([RestrictionID],[ObjectType],[AllowNew],[AllowDelete],"
                      u"[AllowViewDefault],[AllowEditDefault])\tVALUES (%ld,%ld,%ld,%ld,%ld,%ld)",
                      nId, static_cast<LONG>(nType), Flag(bAllowNew), Flag(bAllowDelete), Flag(bAllowViewDefault),
                      Flag(bAllowEditDefault));
        Execute(m_database, strSql);
        for (POSITION posOption = listOptions.GetHeadPosition(); posOption;) {
            // Each option gives one row, and each of its exceptions one more in the third table.
            // An option with the exceptions 12 and 15 therefore takes one option row and two
            // exception rows.
            const LONG nOption = listOptions.GetNext(posOption);
            bool bOwn = false, bAllowed = false;
            CList<LONG, LONG> listIds;
            management.GetOptionSettings(nOption, nType, bOwn, bAllowed, listIds);
            strSql.Format(u"INSERT INTO [AgentRestrictionsSupervisorObjectsOptions]([RestrictionID],[ObjectType],[Option],[Allowed],"
                          u"[AllowedOwnRestriction])\tVALUES (%ld,%ld,%ld,%ld,%ld)",
                          nId, static_cast<LONG>(nType), nOption, Flag(bAllowed), Flag(bOwn));
            Execute(m_database, strSql);
            for (POSITION posId = listIds.GetHeadPosition(); posId;) {
                strSql.Format(u"INSERT INTO [AgentRestrictionsSupervisorObjectsOptionsExceptions]([RestrictionID],[ObjectType],"
                              u"[Option],[Object])\tVALUES (%ld,%ld,%ld,%ld)",
                              nId, static_cast<LONG>(nType), nOption, listIds.GetNext(posId));
                Execute(m_database, strSql);
            }
        }
    }
}

// A destination taken out of the list keeps its row; one marked deleted gets the flag; a new one gets a row
// (unless it is deleted) and takes the row's Id.
void CQelDbODBC::SaveForbiddenDestinations(CRestriction& restriction)
{
    CRestrictionCati& cati = restriction.GetCati();
    const INT_PTR nCount = cati.GetForbiddenDestinationCount();
    // Runs parallel to the profile's list and records which entries already have a row; the second
    // loop adds rows only for the others.
    std::vector<bool> vecSeen(static_cast<size_t>(nCount), false);
    CQryForbiddenDestination rs(&m_database);
    rs.m_strFilter.Format(u"[RestrictionID] = %d", restriction.GetId());
    rs.Open();
    for (; !rs.IsEOF(); rs.MoveNext()) {
        // A row marked deleted is left as it is and is not matched again, even if an entry in the
        // list carries its Id.
        if (rs.m_Deleted) continue;
        for (INT_PTR i = 0; i < nCount; ++i) {
            std::shared_ptr<CForbiddenDestination> pDestination = cati.GetForbiddenDestinationForEdit(i);
            // Rows and entries are matched by Id and not by the destination text, so a changed
            // destination updates its row and does not create a second one.
            if (!pDestination || pDestination->GetId() != rs.m_ID) continue;
            rs.Edit();
            rs.m_Destination = pDestination->GetName();
            rs.m_Description = pDestination->GetDescription();
            rs.m_Deleted = pDestination->IsDeleted() ? TRUE : FALSE;
            rs.Update();
            vecSeen[static_cast<size_t>(i)] = true;
            // One row belongs to one entry, so the search ends with the first match.
            break;
        }
    }
    for (INT_PTR i = 0; i < nCount; ++i) {
        std::shared_ptr<CForbiddenDestination> pDestination = cati.GetForbiddenDestinationForEdit(i);
        // Leaves out empty places, entries updated above, and entries that were added and deleted
        // again before they were ever stored.
        if (!pDestination || vecSeen[static_cast<size_t>(i)] || pDestination->IsDeleted()) continue;
        rs.AddNew();
        rs.m_RestrictionID = restriction.GetId();
        rs.m_Destination = pDestination->GetName();
        rs.m_Description = pDestination->GetDescription();
        rs.m_Deleted = FALSE;
        rs.Update();
        // Moves to the row just added so that m_ID holds the key it was given. With that Id set on
        // the entry, the next save finds the row and updates it.
        rs.MoveLast();
        pDestination->SetId(rs.m_ID);
    }
    rs.Close();
}

// Compares the rows with the profile and changes only the differences, unlike the tables that are
// rewritten in full. With the groups 4 and 7 stored and 7 and 9 allowed, the row of 4 is deleted,
// that of 7 stays and one for 9 is added. Rows that stay keep their ID, by which the load sorts.
void CQelDbODBC::SaveAllowedOutboundGroups(const CRestriction& restriction)
{
    const CRestrictionCati& cati = restriction.GetCati();
    std::set<LONG> setPresent;
    CQryAllowedOutboundGroups rs(&m_database);
    rs.m_strFilter.Format(u"[RestrictionID] = %d", restriction.GetId());
    rs.Open();
    for (; !rs.IsEOF(); rs.MoveNext()) {
        if (!cati.IsOutboundGroupAllowed(rs.m_OutboundGroupID))
            rs.Delete();
        else
            setPresent.insert(rs.m_OutboundGroupID);
    }
    for (INT_PTR i = 0; i < cati.GetAllowedOutboundGroupCount(); ++i) {
        const LONG nGroupId = cati.GetAllowedOutboundGroupId(i);
        // The insert fails both for a group that already has a row and for one that occurs twice
        // in the profile's list, so no group gets a second row.
        if (!setPresent.insert(nGroupId).second) continue;
        rs.AddNew();
        rs.m_RestrictionID = restriction.GetId();
        rs.m_OutboundGroupID = nGroupId;
        rs.Update();
    }
    rs.Close();
}

// ---- Loading --------------------------------------------------------------------------------------------

bool CQelDbODBC::GetRestrictionList()
{
    // The older layouts are probed once per load.
    m_nLegacyRightsColumns = -1;
    // LoadObjectTable calls UpdateRestrictionFromQry to fill a profile from its row. That method
    // reads the child tables itself, hence kNoChildRows. The last callback saves with bAllowIdZero
    // set, so that a profile with the Id 0 can be stored.
    return LoadObjectTable<CRestriction, CQryRestriction>(
        *this, u"GetRestrictionList", u"AgentRestrictions", u"RestrictionID",
        [this](CRestriction& restriction, CQryRestriction& rs) { UpdateRestrictionFromQry(restriction, rs); }, kNoChildRows,
        [this](CRestriction& restriction) { SaveRestriction(restriction, true); });
}

// Fills a profile from the current row and its child tables. The order counts: several values fall
// back to others read earlier, and the conversion of older rights needs the restriction type. It
// catches nothing itself, so errors go to the caller.
void CQelDbODBC::UpdateRestrictionFromQry(CRestriction& restriction, CQryRestriction& rs)
{
    restriction.SetId(rs.m_RestrictionID);
    restriction.SetName(rs.m_RestrictionName);
    restriction.SetDateCreated(rs.m_CreationTime);
    restriction.SetDateModified(rs.m_LastModificationTime);
    const LONG nId = restriction.GetId();

    CString strSql;
    strSql.Format(u"SELECT [ModuleID] FROM [AgentRestrictionsAllowedModules] WHERE [RestrictionID]=%ld", nId);
    std::set<LONG> setModules;
    ForEachRow(m_database, strSql, [&](const std::vector<CDbValue>& row) { setModules.insert(Number(row[0])); });
    // An empty result is taken as the sign of the older layout, so the single flag columns are
    // consulted instead. As a set, the result also drops a module that is listed twice.
    if (!setModules.empty())
        restriction.SetAllowedModules(setModules);
    else
        ReadLegacyRestrictionModules(restriction);

    CRestrictionCati& cati = restriction.GetCati();
    // Has to come before the two during-pause rights, which take over the values read here when
    // their own columns are NULL.
    ReadFlags(rs, restriction, kCatiFlags);
    // ValueOr gets the profile's present value as its fallback, so a NULL leaves the constructed
    // setting unchanged. The other ValueOr calls here follow the same pattern.
    cati.SetStartupPauseId(ValueOr(rs, rs.m_StartUpState, cati.GetStartupPauseId()));
    cati.SetLocationSelectionMode(ValueOr(rs, rs.m_CatiLocationSelectionMode, cati.GetLocationSelectionMode()));
    // Rows of before the during-pause flags: as outside a pause.
    cati.SetAllowInternalCallsDuringPause(rs.IsFieldNull(&rs.m_InternalCallsDuringPause) ? cati.GetAllowInternalCalls()
                                                                                         : rs.m_InternalCallsDuringPause != FALSE);
    // Example: with ExternalCalls 1 and ExternalCallsDuringPause NULL external calls are allowed
    // during a pause too; with a stored 0 they are not, whatever ExternalCalls says.
    cati.SetAllowExternalCallsDuringPause(rs.IsFieldNull(&rs.m_ExternalCallsDuringPause) ? cati.GetAllowExternalCalls()
                                                                                         : rs.m_ExternalCallsDuringPause != FALSE);
    ReadRestrictionViewPermissions(restriction);

    CQryForbiddenDestination destinations(&m_database);
    destinations.m_strFilter.Format(u"[RestrictionID] = %d", nId);
    // Sorting by ID gives the destinations a stable order from one load to the next.
    destinations.m_strSort = CString(u"[ID]");
    destinations.Open();
    for (; !destinations.IsEOF(); destinations.MoveNext()) {
        // SaveForbiddenDestinations marks rows as deleted and leaves them in the table, so they
        // have to be skipped here.
        if (destinations.m_Deleted) continue;
        auto pDestination = std::make_shared<CForbiddenDestination>();
        pDestination->SetId(destinations.m_ID);
        pDestination->SetName(destinations.m_Destination);
        pDestination->SetDescription(destinations.m_Description);
        cati.AddForbiddenDestination(pDestination);
    }
    destinations.Close();

    CQryAllowedOutboundGroups groups(&m_database);
    groups.m_strFilter.Format(u"[RestrictionID] = %d", nId);
    groups.m_strSort = CString(u"[ID]");
    groups.Open();
    for (; !groups.IsEOF(); groups.MoveNext()) cati.AddAllowedOutboundGroupId(groups.m_OutboundGroupID);
    groups.Close();

    CRestrictionManagement& management = restriction.GetManagement();
    // Set before the rights are read, because ConvertLegacyRestrictionRights uses this type to
    // decide to which object type the older rights belong.
    management.SetObjectRestrictionType(static_cast<SHORT>(ValueOr(rs, rs.m_BasedType, management.GetObjectRestrictionType())));
    ReadFlags(rs, restriction, kManagementFlags);
    // Rows of before the right to delete recordings: whoever may view them.
    management.SetAllowDeleteRecordings(rs.IsFieldNull(&rs.m_DeleteRecording) ? management.GetAllowViewRecordings()
                                                                              : rs.m_DeleteRecording != FALSE);
    CRestrictionSupervisor& supervisor = management.GetSupervisor();
    supervisor.SetLocationSelectionMode(ValueOr(rs, rs.m_SupervisorLocationSelectionMode, supervisor.GetLocationSelectionMode()));
    // A NULL keeps the root path with which the profile was constructed, while a stored empty text
    // replaces it.
    if (!rs.IsFieldNull(&rs.m_VFSRootPath)) supervisor.SetFileTransferQelRootPath(rs.m_VFSRootPath);
    // The conversion runs only for a profile that has no row in
    // [AgentRestrictionsSupervisorObjects]. It fills that table, so a converted profile takes the
    // first path on the next load.
    if (!ReadRestrictionSupervisorObjects(restriction)) ConvertLegacyRestrictionRights(restriction);

    ReadFlags(rs, restriction, kCapiFlags);
}

bool CQelDbODBC::ReadRestrictionViewPermissions(CRestriction& restriction)
{
    CString strSql;
    // The sort by object type is what makes the grouping below work; unsorted rows would split one
    // type over several SetOptionSettings calls.
    strSql.Format(u"SELECT [ObjectType],[ObjectId] FROM [AgentRestrictionsViewPermissions] WHERE [RestrictionID]=%ld ORDER BY 1",
                  restriction.GetId());
    CRestrictionCati& cati = restriction.GetCati();
    bool bAny = false;
    SHORT nType = 0;
    CList<LONG, LONG> listIds;
    // Hands over the ids gathered for one type. The rows (2,5), (2,8) and (7,3) lead to one call
    // for type 2 with 5 and 8 and one for type 7 with 3.
    auto flush = [&] {
        if (bAny) cati.SetOptionSettings(CRestrictionObjectSettings::OPTION_VIEW, nType, true, true, listIds);
        listIds.RemoveAll();
    };
    ForEachRow(m_database, strSql, [&](const std::vector<CDbValue>& row) {
        const SHORT nRowType = static_cast<SHORT>(Number(row[0]));
        // On the first row bAny is still false, so the initial nType of 0 is not mistaken for a
        // group that has ended.
        if (bAny && nRowType != nType) flush();
        nType = nRowType;
        bAny = true;
        listIds.AddTail(Number(row[1]));
    });
    // The last group has no following row to end it, so it is handed over here. Without any rows
    // this sets nothing.
    flush();
    return bAny;
}

// Reads the settings per object type, then the options, then the exceptions of each option. False
// means that no settings row exists, which tells the caller to try the older layout.
bool CQelDbODBC::ReadRestrictionSupervisorObjects(CRestriction& restriction)
{
    const LONG nId = restriction.GetId();
    CRestrictionManagement& management = restriction.GetManagement();
    CString strSql;
    strSql.Format(u"SELECT [ObjectType],[AllowNew],[AllowDelete],[AllowViewDefault],[AllowEditDefault] FROM "
                  u"[AgentRestrictionsSupervisorObjects] WHERE [RestrictionID]=%ld",
                  nId);
    bool bAny = false;
    ForEachRow(m_database, strSql, [&](const std::vector<CDbValue>& row) {
        bAny = true;
        SHORT nType = static_cast<SHORT>(Number(row[0]));
        if (nType == kStoredSpeechJobType) nType = kSpeechJobType;
        management.SetObjectSettings(nType, Number(row[1]) != 0, Number(row[2]) != 0, Number(row[3]) != 0, Number(row[4]) != 0);
    });
    if (!bAny) return false;

    struct COptionRow {
        // Kept as stored, because the query for the exceptions has to use the code in the table
        // and not the one in the profile.
        LONG nStoredType, nOption;
        bool bAllowed, bOwn;
    };
    // The options are gathered first and their exceptions queried afterwards, so that no query
    // runs inside the callback of another.
    std::vector<COptionRow> vecOptions;
    strSql.Format(u"SELECT [ObjectType],[Option],[Allowed],[AllowedOwnRestriction] FROM [AgentRestrictionsSupervisorObjectsOptions] "
                  u"WHERE [RestrictionID]=%ld",
                  nId);
    ForEachRow(m_database, strSql, [&](const std::vector<CDbValue>& row) {
        vecOptions.push_back({Number(row[0]), Number(row[1]), Number(row[2]) != 0, Number(row[3]) != 0});
    });
    for (const COptionRow& option : vecOptions) {
        CList<LONG, LONG> listIds;
        // The exceptions stand under the type as stored.
        strSql.Format(u"SELECT [Object] FROM [AgentRestrictionsSupervisorObjectsOptionsExceptions] WHERE [RestrictionID]=%ld AND "
                      u"[ObjectType]=%ld AND [Option]=%ld",
                      nId, option.nStoredType, option.nOption);
        ForEachRow(m_database, strSql, [&](const std::vector<CDbValue>& row) { listIds.AddTail(Number(row[0])); });
        // Translated only now, after the exceptions were read: they are looked up under 39, while
        // the profile gets the option under 101.
        const SHORT nType = option.nStoredType == kStoredSpeechJobType ? kSpeechJobType : static_cast<SHORT>(option.nStoredType);
        // Viewing and editing are always granted within the holder's own profile.
        const bool bOwn = option.nOption == CRestrictionObjectSettings::OPTION_VIEW ||
                          option.nOption == CRestrictionObjectSettings::OPTION_EDIT || option.bOwn;
        // For viewing and editing the stored AllowedOwnRestriction has no effect: a 0 there still
        // arrives as true, and the next save writes it as 1.
        management.SetOptionSettings(option.nOption, nType, bOwn, option.bAllowed, listIds);
    }
    return true;
}

// Derives the allowed modules from the single flag columns. It is reached only when the profile
// has no rows in the modules table, and it changes the profile in memory without storing anything.
void CQelDbODBC::ReadLegacyRestrictionModules(CRestriction& restriction)
{
    const CString strTable(u"AgentRestrictions");
    // A SELECT on a missing column would fail and end the load, so the layout is tested first.
    // Without the column the profile keeps the modules it was constructed with.
    if (!ConfigTableHasColumn(m_database, strTable, CString(u"Supervisor"))) return;
    CString strSql;
    strSql.Format(u"SELECT [Supervisor],[APILogin],[APIMultipleLogin],[APISupervisor] FROM [AgentRestrictions] WHERE [RestrictionID] = %ld",
                  restriction.GetId());
    ForEachRow(m_database, strSql, [&](const std::vector<CDbValue>& row) {
        // The modules 1 and 2 are given in any case. A set Supervisor flag adds 4, and a set
        // APILogin adds 3, 5 and 6, so both together give 1 to 6.
        std::set<LONG> setModules = {1, 2};
        if (Number(row[0]) != 0) setModules.insert(4);
        if (Number(row[1]) != 0) setModules.insert({3, 5, 6});
        restriction.SetAllowedModules(setModules);
    });
}

// Builds the management rights from the columns of [AgentRestrictions] and stores them in the
// per-object-type tables. The restriction type must already be set on the profile. Where the older
// columns do not exist it returns without changing anything.
void CQelDbODBC::ConvertLegacyRestrictionRights(CRestriction& restriction)
{
    const CString strTable(u"AgentRestrictions");
    // The member has three states: -1 for not yet tested, 0 for columns absent and 1 for present.
    // GetRestrictionList resets it, so the table is probed for the first profile that needs it and
    // the answer serves the rest of that load.
    if (m_nLegacyRightsColumns < 0)
        m_nLegacyRightsColumns = ConfigTableHasColumn(m_database, strTable, CString(u"OutboundgroupAllowNew")) ? 1 : 0;
    if (m_nLegacyRightsColumns == 0) return;
    // The layout grew in steps, so the column tested first stands for the highest level: 2 has
    // each of the columns used below, 1 lacks ModifyContactFields and the default-edit columns,
    // and 0 also lacks AnalyseLiveData and the delete columns.
    const int nLevel = ConfigTableHasColumn(m_database, strTable, CString(u"ModifyContactFields")) ? 2
                       : ConfigTableHasColumn(m_database, strTable, CString(u"AnalyseLiveData")) ? 1
                                                                                                 : 0;
    const LONG nId = restriction.GetId();
    CRestrictionManagement& management = restriction.GetManagement();
    CString strSql;
    for (const CLegacyKind& kind : kLegacyKinds) {
        const char16_t* k = kind.pszPrefix;
        // The three forms return five values in the same order, with a literal 0 in place of a
        // column the level lacks. The callback can therefore use fixed positions, and a missing
        // right reads as not granted.
        if (nLevel == 2)
            strSql.Format(u"SELECT [%sAllowNew],[%sAllowDelete],[%sAllowEditDefault],[%sAllowView],[%sAllowEdit] FROM [AgentRestrictions] "
                          u"WHERE [RestrictionID]=%ld",
                          k, k, k, k, k, nId);
        else if (nLevel == 1)
            strSql.Format(u"SELECT [%sAllowNew],[%sAllowDelete],0,[%sAllowView],[%sAllowEdit] FROM [AgentRestrictions] WHERE "
                          u"[RestrictionID]=%ld",
                          k, k, k, k, nId);
        else
            strSql.Format(u"SELECT [%sAllowNew],0,0,[%sAllowView],[%sAllowEdit] FROM [AgentRestrictions] WHERE [RestrictionID]=%ld", k,
                          k, k, nId);
        ForEachRow(m_database, strSql, [&](const std::vector<CDbValue>& row) {
            // The right to view the defaults is given as true because these layouts are not
            // queried for it; the right to edit them comes from the third value.
            management.SetObjectSettings(kind.nType, Number(row[0]) != 0, Number(row[1]) != 0, true, Number(row[2]) != 0);
            SetLegacyOption(management, CRestrictionObjectSettings::OPTION_VIEW, kind.nType, ReadTextColumn(row[3]));
            SetLegacyOption(management, CRestrictionObjectSettings::OPTION_EDIT, kind.nType, ReadTextColumn(row[4]));
        });
    }

    const int nRestrictionType = management.GetObjectRestrictionType();
    // The table of further rights names an object type only for these two restriction types; with
    // another type there is nothing to assign them to.
    if (nRestrictionType == 0 || nRestrictionType == 1) {
        strSql = CString(u"SELECT ");
        for (size_t i = 0; i < std::size(kLegacyRights); ++i) {
            if (i > 0) strSql += u",";
            // At level 0 the list is made of seven columns followed by 0,0; level 1 adds the
            // eighth column and level 2 the ninth. The number of values stays at nine, so row[i]
            // belongs to kLegacyRights[i].
            const bool bPresent = i < 7 || (i == 7 && nLevel >= 1) || (i == 8 && nLevel >= 2);
            strSql += bPresent ? CString(u"[") + kLegacyRights[i].pszColumn + u"]" : CString(u"0");
        }
        strSql.AppendFormat(u" FROM [AgentRestrictions] WHERE [RestrictionID]=%ld", nId);
        ForEachRow(m_database, strSql, [&](const std::vector<CDbValue>& row) {
            const CList<LONG, LONG> listNone;
            for (size_t i = 0; i < std::size(kLegacyRights); ++i) {
                const bool bAllowed = Number(row[i]) != 0;
                const SHORT nType = nRestrictionType == 0 ? kLegacyRights[i].nType0 : kLegacyRights[i].nType1;
                // These rights were plain yes or no values, so the same flag goes into both the
                // own-profile and the general setting, and there are no exceptions.
                management.SetOptionSettings(kLegacyRights[i].nOption, nType, bAllowed, bAllowed, listNone);
            }
        });
    }
    // Written at once, so that the next load reads the current tables and converts nothing.
    RunInTransaction(m_database, [&] { SaveRestrictionSupervisorObjects(restriction); });
}
