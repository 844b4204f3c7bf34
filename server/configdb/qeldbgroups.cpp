// Outbound, inbound, CAPI and coding groups in the configuration database. An outbound group keeps its
// dialling properties and list settings in its own row; the other three keep one row per agent membership
// beside the group's row, handled alike for the three families (a deleted membership has no row).
#include <memory>

#include "model/agents/agent.h"
#include "model/core/objecttype.h"
#include "model/groups/capigroup.h"
#include "model/groups/codinggroup.h"
#include "model/groups/inboundgroup.h"
#include "model/groups/outboundgroup.h"
#include "server/configdb/configdialling.h"
#include "server/configdb/configload.h"
#include "server/configdb/configrecord.h"
#include "server/configdb/configreferences.h"
#include "server/configdb/qeldbodbc.h"
#include "server/configdb/qrycapigroup.h"
#include "server/configdb/qrycapimembership.h"
#include "server/configdb/qrycodinggroup.h"
#include "server/configdb/qrycodingmembership.h"
#include "server/configdb/qryinboundgroup.h"
#include "server/configdb/qrymembership.h"
#include "server/configdb/qryoutboundgroup.h"

namespace {

// Gives the shared record code the key column's name and pointers to the key, deleted and time
// members of the binding. The save lambda in SaveOutboundGroup therefore sets none of these itself
// and fills only the group's own columns.
const CObjectColumns<CQryOutboundGroup> kOutboundColumns = {
    u"OutboundGroupID", &CQryOutboundGroup::m_OutboundGroupID, &CQryOutboundGroup::m_Deleted,
    &CQryOutboundGroup::m_CreationTime, &CQryOutboundGroup::m_LastModificationTime};
// The entries go by position: key column, key, deleted, creation time, last modification time. The
// two time members in particular have to stay in this order, as in the other three tables.
const CObjectColumns<CQryInboundGroup> kInboundColumns = {u"InboundGroupID", &CQryInboundGroup::m_InboundGroupID,
                                                          &CQryInboundGroup::m_Deleted, &CQryInboundGroup::m_CreationTime,
                                                          &CQryInboundGroup::m_LastModificationTime};
const CObjectColumns<CQryCapiGroup> kCapiColumns = {u"CapiGroupID", &CQryCapiGroup::m_CapiGroupID, &CQryCapiGroup::m_Deleted,
                                                    &CQryCapiGroup::m_CreationTime, &CQryCapiGroup::m_LastModificationTime};
const CObjectColumns<CQryCodingGroup> kCodingColumns = {u"CodingGroupID", &CQryCodingGroup::m_CodingGroupID,
                                                        &CQryCodingGroup::m_Deleted, &CQryCodingGroup::m_CreationTime,
                                                        &CQryCodingGroup::m_LastModificationTime};

// ---- The three membership families ----------------------------------------------------------------------

// What differs between the families: the binding, its key and group columns and the name they report under.
struct CInboundFamily {
    using Group = CInboundGroup;
    using Membership = CInboundMembership;
    using Qry = CQryMembership;
    // Sort key of the load in ReadMemberships. It has to name the column that Id() reads, or the
    // rows would no longer come in key order.
    static constexpr const char16_t* kMembershipIdColumn = u"MembershipID";
    // Goes into the DELETE text of RewriteMemberships. It has to be the same column that GroupId()
    // writes and FilterByGroup() filters on; otherwise the rewrite would clear other rows than
    // those it puts back.
    static constexpr const char16_t* kGroupIdColumn = u"InboundGroupID";
    // The single save and the group-wide rewrite both log their failures under this one name.
    static constexpr const char16_t* kOperation = u"SaveInboundGroupMembership";
    // The group-wide rewrite of inbound groups does not reconnect.
    static constexpr bool kRewriteReconnects = false;
    // Both accessors return references, so that one function serves for reading a column and for
    // assigning it between AddNew or Edit and Update.
    static LONG& Id(Qry& rs) { return rs.m_MembershipID; }
    static LONG& GroupId(Qry& rs) { return rs.m_InboundGroupID; }
    static void FilterByMembership(Qry& rs, LONG nId) { rs.FilterByMembershipID(nId); }
    static void FilterByGroup(Qry& rs, LONG nId) { rs.FilterByInboundGroupID(nId); }
};
// The templates below reach a family only through these member names, so each family struct has to
// offer the full set; a missing one shows up as a compile error where the template is used.
struct CCapiFamily {
    using Group = CCapiGroup;
    using Membership = CCapiMembership;
    using Qry = CQryCapiMembership;
    static constexpr const char16_t* kMembershipIdColumn = u"CapiMembershipID";
    static constexpr const char16_t* kGroupIdColumn = u"CapiGroupID";
    static constexpr const char16_t* kOperation = u"SaveCapiGroupMembership";
    // The group-wide rewrite goes through CheckConnection for this family, where the inbound one
    // only asks whether the connection stands.
    static constexpr bool kRewriteReconnects = true;
    static LONG& Id(Qry& rs) { return rs.m_CapiMembershipID; }
    static LONG& GroupId(Qry& rs) { return rs.m_CapiGroupID; }
    static void FilterByMembership(Qry& rs, LONG nId) { rs.FilterByCapiMembershipID(nId); }
    static void FilterByGroup(Qry& rs, LONG nId) { rs.FilterByCapiGroupID(nId); }
};
// A further family needs a struct like this one, plus its own load, update and save methods in
// CQelDbODBC; the membership templates then work for it unchanged.
struct CCodingFamily {
    using Group = CCodingGroup;
    using Membership = CCodingMembership;
    using Qry = CQryCodingMembership;
    static constexpr const char16_t* kMembershipIdColumn = u"CodingMembershipID";
    static constexpr const char16_t* kGroupIdColumn = u"CodingGroupID";
    static constexpr const char16_t* kOperation = u"SaveCodingGroupMembership";
    static constexpr bool kRewriteReconnects = true;
    static LONG& Id(Qry& rs) { return rs.m_CodingMembershipID; }
    static LONG& GroupId(Qry& rs) { return rs.m_CodingGroupID; }
    static void FilterByMembership(Qry& rs, LONG nId) { rs.FilterByCodingMembershipID(nId); }
    static void FilterByGroup(Qry& rs, LONG nId) { rs.FilterByCodingGroupID(nId); }
};

// Reads the memberships of one group, in row order, into the group; rows of agents that the agent
// registry does not hold are left out. The binding stays open for the next group.
template <class F>
void ReadMemberships(typename F::Qry& rs, typename F::Group& group, const CRegisteredIds& agents)
{
    // Runs for each group, also when the binding is already open. Nothing below requeries, so from
    // the second group on this call alone has to bring up the new group's rows.
    F::FilterByGroup(rs, group.GetId());
    // True only for the first group of a load. The sort has to be set before Open and then holds
    // for the later groups too.
    if (!rs.IsOpen()) {
        // Key order, as the original database gives the rows without a sort; PostgreSQL would not.
        rs.m_strSort.Format(u"[%s]", F::kMembershipIdColumn);
        rs.Open();
    }
    // A group without rows is at the end at once and simply gets no memberships.
    for (; !rs.IsEOF(); rs.MoveNext()) {
        // The row is skipped in memory only and stays in the table for now. Since
        // RewriteMemberships clears the group's rows and writes back only what the group holds,
        // the next rewrite of this group removes it.
        if (!agents.Holds(rs.m_AgentID)) continue;
        // A fresh object for each row, because the group takes a shared pointer and the binding's
        // members are overwritten by the next MoveNext.
        auto pMembership = std::make_shared<typename F::Membership>();
        // The Id must be kept, because SaveOneMembership finds the row by it. Without it, a later
        // save would miss the row and add a second one.
        pMembership->SetId(F::Id(rs));
        pMembership->SetAgentId(rs.m_AgentID);
        // Only TRUE counts as active; whatever else the field may hold loads as inactive.
        pMembership->SetActive(rs.m_Active == TRUE);
        group.AddMembership(pMembership);
    }
}

// Adds the membership's row and gives the membership the row's new Id.
template <class F>
void AddMembershipRow(typename F::Qry& rs, typename F::Membership& membership, LONG nGroupId)
{
    // Needs an open binding. The values assigned from here to Update form the new row; the key is
    // not among them, as the database supplies it.
    rs.AddNew();
    F::GroupId(rs) = nGroupId;
    rs.m_AgentID = membership.GetAgentId();
    rs.m_Active = AsBool(membership.IsActive());
    rs.Update();
    // The key is read from the binding's current row, so the binding first has to stand on the new
    // one. This counts on the new row being the last: in SaveOneMembership the filter matched no
    // row before, and in RewriteMemberships the rows are added one after the other.
    rs.MoveLast();
    membership.SetId(F::Id(rs));
}

// One membership: added when it has no row, deleted when it is marked deleted, rewritten otherwise.
template <class F>
bool SaveOneMembership(CQelDbODBC& db, typename F::Membership& membership, LONG nGroupId)
{
    // Stands before the try block, so a missing connection returns false without the error log of
    // the catch below.
    if (!db.CheckConnection()) return false;
    try {
        typename F::Qry rs(&db.GetDatabase());
        // The Id alone decides between adding and rewriting. A new membership must carry an Id
        // that no row has, or that row would be overwritten with its values.
        F::FilterByMembership(rs, membership.GetId());
        rs.Open();
        if (rs.IsEOF()) {
            // A membership that was marked deleted before it ever got a row needs no write; the
            // save still counts as successful.
            if (!membership.IsDeleted()) AddMembershipRow<F>(rs, membership, nGroupId);
        } else if (membership.IsDeleted()) {
            // Only the row goes. The membership object keeps its Id and its place in the group's
            // list.
            rs.Delete();
        } else {
            rs.Edit();
            rs.m_AgentID = membership.GetAgentId();
            // The group column is rewritten as well, so saving a membership with another group
            // moves its row there. The membership's Id stays the same.
            F::GroupId(rs) = nGroupId;
            rs.m_Active = AsBool(membership.IsActive());
            rs.Update();
        }
        rs.Close();
        return true;
    } catch (...) {
        // No exception object is passed, so the call belongs inside the handler, while the
        // exception is still the current one.
        db.LogCaughtError(QelDbOperationName(F::kOperation));
        return false;
    }
}

// All memberships of a group: the group's rows go and one row per kept membership comes, each membership
// taking its new row's Id. One transaction, so that a failure keeps the rows as they were.
template <class F>
bool RewriteMemberships(CQelDbODBC& db, typename F::Group& group)
{
    // The family's constant picks the test: CAPI and coding groups call CheckConnection, inbound
    // groups only IsConnected. In both cases a failure returns before any row is touched.
    if (F::kRewriteReconnects ? !db.CheckConnection() : !db.IsConnected()) return false;
    try {
        CDatabase& database = db.GetDatabase();
        // The DELETE and all the inserts have to stay inside this lambda. An exception from any of
        // them passes through RunInTransaction to the catch below; an insert moved outside could
        // fail after the old rows are already gone for good.
        RunInTransaction(database, [&] {
            typename F::Qry rs(&database);
            CString strSql;
            // The binding's default SQL serves as the table name here. For a CAPI group with Id 7
            // the condition reads WHERE [CapiGroupID]=7. All rows of the group match, including
            // those the load skipped for an unknown agent.
            strSql.Format(u"DELETE FROM %s WHERE [%s]=%ld", rs.GetDefaultSQL(), F::kGroupIdColumn, group.GetId());
            // The statement does not pass through the binding, so its bracketed names are put into
            // the connected database's dialect here.
            database.ExecuteSQL(database.GetConnection().GetDialect().TranslateFragment(strSql));
            // The group has no row left: the binding opens empty and only receives the new rows.
            F::FilterByGroup(rs, group.GetId());
            rs.Open();
            // Rows are added in the order of the group's list. As the load sorts by key, that
            // order comes back as long as the database hands out rising keys.
            for (INT_PTR i = 0; i < group.GetMembershipCount(); ++i) {
                std::shared_ptr<typename F::Membership> pMembership = group.GetEditableMembership(i);
                // Nothing to delete for these: their rows went with the DELETE above, and leaving
                // them out is enough. A group with only deleted memberships ends up with no rows.
                if (!pMembership || pMembership->IsDeleted()) continue;
                AddMembershipRow<F>(rs, *pMembership, group.GetId());
            }
            rs.Close();
        });
        return true;
    } catch (...) {
        db.LogCaughtError(QelDbOperationName(F::kOperation));
        return false;
    }
}

// The loads of the three families: each registered group with its memberships.
template <class F, class TGroupQry, class FCopy, class FSaveDefault>
bool LoadGroupsWithMemberships(CQelDbODBC& db, const char16_t* pszOperation, const char16_t* pszTable,
                               const char16_t* pszIdColumn, FCopy fnCopy, FSaveDefault fnSaveDefault)
{
    // Built once for the whole load and used for each membership. The agents have to be registered
    // before this point, since the memberships of agents missing here are not loaded.
    const CRegisteredIds agents(EObjectType::Agent);
    std::unique_ptr<typename F::Qry> pMemberships;
    auto fnMemberships = [&](typename F::Group& group) {
        // Created at the first group and then shared by the rest, so the membership query is
        // opened once per load and not once per group. A load that finds no group creates no
        // binding.
        if (!pMemberships) pMemberships = std::make_unique<typename F::Qry>(&db.GetDatabase());
        ReadMemberships<F>(*pMemberships, group, agents);
    };
    // The membership callback refers to the local agents and binding, so it is valid only during
    // this call and must not be kept beyond it.
    return LoadObjectTable<typename F::Group, TGroupQry>(db, pszOperation, pszTable, pszIdColumn, fnCopy, fnMemberships,
                                                         fnSaveDefault);
}

}  // namespace

// ---- Outbound groups ------------------------------------------------------------------------------------

bool CQelDbODBC::GetOutboundGroupList()
{
    // Outbound groups have no membership table, hence kNoChildRows. The last callback passes true
    // so that a group with Id 0 may be saved; it drops the result, so a failed save is not
    // reported through it.
    return LoadObjectTable<COutboundGroup, CQryOutboundGroup>(
        *this, u"GetOutboundGroupList", u"OutboundGroups", u"OutboundGroupID",
        [this](COutboundGroup& group, CQryOutboundGroup& rs) { UpdateOutboundGroupFromQry(group, rs); }, kNoChildRows,
        [this](COutboundGroup& group) { SaveOutboundGroup(group, true); });
}

void CQelDbODBC::UpdateOutboundGroupFromQry(COutboundGroup& group, CQryOutboundGroup& rs)
{
    group.SetId(rs.m_OutboundGroupID);
    group.SetName(rs.m_Name);
    group.SetDescription(rs.m_Description);
    // A NULL interval leaves the value the group already has. A stored 0 is not NULL and is taken
    // over.
    group.SetSecBetweenChecks(ValueOr(rs, rs.m_NumSecBetweenChecks, group.GetSecBetweenChecks()));
    group.SetCLI(rs.m_CLI);
    group.SetAlarmsText(rs.m_Alarms);
    group.SetDeleted(false);
    group.SetDateCreated(rs.m_CreationTime);
    group.SetDateModified(rs.m_LastModificationTime);
    group.SetKeyIn(rs.m_IsKeyInGroup == TRUE);
    group.SetMandiaTriggersTask(rs.m_ManDiaTriggersOutboundTask == TRUE);
    group.SetOverrideTaskDialingSettings(rs.m_OverrideDiallingProperties == TRUE);

    // The dialling columns are read as one object, the counterpart of WriteDiallingProperties in
    // SaveOutboundGroup. A new dialling column needs both.
    group.SetDialingSettings(ReadDiallingProperties(rs));
    // IsFieldNull recognises a column by the address of its bound member. The argument must
    // therefore be the address of the member in rs itself; the address of a copy would match no
    // column.
    auto has = [&rs](const void* pMember) { return !rs.IsFieldNull(pMember); };

    // Unlike the flags above, the list settings are set only when the column holds a value, so
    // with a NULL the group keeps what it had.
    if (has(&rs.m_OverrideListsSettings)) group.SetOverrideTaskListsSettings(rs.m_OverrideListsSettings == TRUE);
    if (has(&rs.m_FinishListFirst)) group.SetListsFinishFirst(rs.m_FinishListFirst == TRUE);
    if (has(&rs.m_ListOrder)) group.SetListsOrder(rs.m_ListOrder);
    // The tasks are loaded before the outbound groups.
    group.SetTaskId(has(&rs.m_ScriptID) ? CRegisteredIds(EObjectType::Task).Checked(rs.m_ScriptID, -1) : -1);
    group.SetScript(rs.m_Script);
}

bool CQelDbODBC::SaveOutboundGroup(COutboundGroup& group, bool bAllowIdZero)
{
    if (!CheckConnection()) return false;
    try {
        CQryOutboundGroup rs(&m_database);
        SaveObjectRecord(rs, group, kOutboundColumns, RecordSaveRule(bAllowIdZero), [&](CQryOutboundGroup& row) {
            row.m_Name = group.GetName();
            row.m_Description = group.GetDescription();
            row.m_NumSecBetweenChecks = group.GetSecBetweenChecks();
            // The load gives a group without a registered task the Id -1, and a save writes that
            // -1 to the row as it is.
            row.m_ScriptID = group.GetTaskId();
            row.m_Alarms = group.GetAlarmsText();
            row.m_CLI = group.GetCLI();
            row.m_IsKeyInGroup = AsBool(group.IsKeyIn());
            row.m_ManDiaTriggersOutboundTask = AsBool(group.IsMandiaTriggersTask());
            row.m_OverrideDiallingProperties = AsBool(group.IsOverrideTaskDialingSettings());
            row.m_OverrideListsSettings = AsBool(group.IsOverrideTaskListsSettings());
            // The flag in force, which the group takes from its task unless it overrides the task's lists.
            row.m_FinishListFirst = AsBool(group.IsListsFinishFirst());
            row.m_ListOrder = group.GetListsOrder();
            row.m_Script = group.GetScript();
            // The group's own settings, which may be absent. In that case the dialling columns are
            // not assigned here.
            const std::shared_ptr<const CDiallingProperties> pDialing = group.GetOwnDialingSettings();
            // Leaves only the lambda, not the save: the columns assigned above still belong to the
            // record. New columns have to be assigned before this line, or groups without own
            // dialling settings would skip them.
            if (!pDialing) return;
            WriteDiallingProperties(row, *pDialing);
        });
        return true;
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"SaveOutboundGroup"));
        return false;
    }
}

// ---- Inbound groups -------------------------------------------------------------------------------------

bool CQelDbODBC::GetInboundGroupList()
{
    return LoadGroupsWithMemberships<CInboundFamily, CQryInboundGroup>(
        *this, u"GetInboundGroupList", u"InboundGroups", u"InboundGroupID",
        [this](CInboundGroup& group, CQryInboundGroup& rs) { UpdateInboundGroupFromQry(group, rs); },
        [this](CInboundGroup& group) { SaveInboundGroup(group, true); });
}

// The deleted mark is left as the group brought it in, whereas the update methods of the outbound,
// CAPI and coding groups reset it.
void CQelDbODBC::UpdateInboundGroupFromQry(CInboundGroup& group, CQryInboundGroup& rs)
{
    // A NULL keeps the group's default.
    group.SetId(rs.m_InboundGroupID);
    group.SetName(rs.m_Name);
    group.SetDescription(rs.m_Description);
    group.SetDateCreated(rs.m_CreationTime);
    group.SetDateModified(rs.m_LastModificationTime);
    // ValueOr gets the group's present value as the fallback, so the group has to carry its
    // defaults before this method runs.
    group.SetQueueType(static_cast<SHORT>(ValueOr(rs, rs.m_QueueType, group.GetQueueType())));
    group.SetMinQueueLength(ValueOr(rs, rs.m_QueueMin, group.GetMinQueueLength()));
    group.SetMaxQueueLength(ValueOr(rs, rs.m_QueueMax, group.GetMaxQueueLength()));
    group.SetQueueConstant(ValueOr(rs, rs.m_QueueConstant, group.GetQueueConstant()));
    group.SetEntranceMessagePath(rs.m_EntranceMessage);
    group.SetQueueMessagePath(rs.m_QueueMessage);
    // The projects are loaded before the inbound groups.
    group.SetQueueProjectId(CRegisteredIds(EObjectType::Project).Checked(rs.m_QueueProjectID, -1));
    group.SetMinAgentPercentage(ValueOr(rs, rs.m_MinAgentsInbound, group.GetMinAgentPercentage()));
    group.SetMoveAgentToOutboundFloorLevel(ValueOr(rs, rs.m_OutFreeQueueOccupation, group.GetMoveAgentToOutboundFloorLevel()));
    group.SetRecoverAgentFromOutboundLevel(ValueOr(rs, rs.m_RecoverQueueOccupation, group.GetRecoverAgentFromOutboundLevel()));
    group.SetSecondsBetweenRecovers(ValueOr(rs, rs.m_NumSecBetweenRecovers, group.GetSecondsBetweenRecovers()));
    // Flags are compared with TRUE and do not go through ValueOr, so the group's previous setting
    // plays no part here or for the automatic allocation below.
    group.SetHarmonicMean(rs.m_HarmonicMean == TRUE);
    group.SetMaxRecoverValue(ValueOr(rs, rs.m_MaxRecoverValue, group.GetMaxRecoverValue()));
    group.SetMaxReleaseValue(ValueOr(rs, rs.m_MaxReleaseValue, group.GetMaxReleaseValue()));
    group.SetAllocateToAgentImmediately(rs.m_AutoAllocation == TRUE);
    // Inbound alarms are set from a string that GetAlarmsString produces again on saving, so the
    // two have to agree on its format.
    group.SetAlarmsFromString(rs.m_Alarms);
    group.SetScript(rs.m_Script);
}

bool CQelDbODBC::SaveInboundGroup(CInboundGroup& group, bool bAllowIdZero)
{
    // Only tests the flag and does not try to reconnect, in line with the membership rewrite of
    // inbound groups. The other three group saves call CheckConnection instead.
    if (!m_bConnected) return false;
    try {
        // Deleted always follows the group, also for the default record's row.
        CRecordSaveRule rule;
        // With bAllowIdZero false only Ids above 0 qualify; with true, as the load's callback
        // passes it, Id 0 does too.
        rule.m_bPositiveIdOnly = !bAllowIdZero;
        CQryInboundGroup rs(&m_database);
        SaveObjectRecord(rs, group, kInboundColumns, rule, [&](CQryInboundGroup& row) {
            row.m_Name = group.GetName();
            row.m_Description = group.GetDescription();
            row.m_QueueType = group.GetQueueType();
            row.m_QueueMin = group.GetMinQueueLength();
            row.m_QueueMax = group.GetMaxQueueLength();
            row.m_QueueConstant = group.GetQueueConstant();
            row.m_EntranceMessage = group.GetEntranceMessagePath();
            row.m_QueueMessage = group.GetQueueMessagePath();
            // As with the outbound task, a group without a registered project carries -1 after
            // loading, and that value is what gets stored.
            row.m_QueueProjectID = group.GetQueueProjectId();
            row.m_MinAgentsInbound = group.GetMinAgentPercentage();
            row.m_OutFreeQueueOccupation = group.GetMoveAgentToOutboundFloorLevel();
            row.m_RecoverQueueOccupation = group.GetRecoverAgentFromOutboundLevel();
            row.m_NumSecBetweenRecovers = group.GetSecondsBetweenRecovers();
            row.m_HarmonicMean = AsBool(group.IsHarmonicMean());
            row.m_MaxRecoverValue = group.GetMaxRecoverValue();
            row.m_MaxReleaseValue = group.GetMaxReleaseValue();
            row.m_Alarms = group.GetAlarmsString();
            row.m_AutoAllocation = AsBool(group.IsAllocateToAgentImmediately());
            row.m_Script = group.GetScript();
        });
        return true;
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"SaveInboundGroup"));
        return false;
    }
}

// Saves a single membership and needs the group only for its Id. The group's own list is neither
// read nor changed.
bool CQelDbODBC::SaveInboundGroupMembership(CInboundMembership& membership, const CInboundGroup& group)
{
    return SaveOneMembership<CInboundFamily>(*this, membership, group.GetId());
}

// Replaces all rows of the group, so even unchanged memberships get new Ids; an Id noted before
// the call no longer finds its row. To keep the Ids, save the memberships one by one with the
// overload above.
bool CQelDbODBC::SaveInboundGroupMembership(CInboundGroup& group)
{
    return RewriteMemberships<CInboundFamily>(*this, group);
}

// ---- CAPI groups ----------------------------------------------------------------------------------------

bool CQelDbODBC::GetCapiGroupList()
{
    return LoadGroupsWithMemberships<CCapiFamily, CQryCapiGroup>(
        *this, u"GetCapiGroupList", u"CapiGroups", u"CapiGroupID",
        [this](CCapiGroup& group, CQryCapiGroup& rs) { UpdateCapiGroupFromQry(group, rs); },
        [this](CCapiGroup& group) { SaveCapiGroup(group, true); });
}

void CQelDbODBC::UpdateCapiGroupFromQry(CCapiGroup& group, CQryCapiGroup& rs)
{
    group.SetId(rs.m_CapiGroupID);
    group.SetName(rs.m_Name);
    group.SetDescription(rs.m_Description);
    group.SetAlarmsText(rs.m_Alarms);
    // Whatever mark the object carried before, a group filled from a row counts as present again.
    group.SetDeleted(false);
    group.SetDateCreated(rs.m_CreationTime);
    group.SetDateModified(rs.m_LastModificationTime);
    // The tasks are loaded before the CAPI groups.
    group.SetSurveyId(CRegisteredIds(EObjectType::SurveyTask).Checked(rs.m_SurveyID, -1));
}

bool CQelDbODBC::SaveCapiGroup(CCapiGroup& group, bool bAllowIdZero)
{
    if (!CheckConnection()) return false;
    try {
        CQryCapiGroup rs(&m_database);
        SaveObjectRecord(rs, group, kCapiColumns, RecordSaveRule(bAllowIdZero), [&](CQryCapiGroup& row) {
            row.m_Name = group.GetName();
            row.m_Description = group.GetDescription();
            row.m_Alarms = group.GetAlarmsText();
            // Holds -1 when the load did not find the survey among the registered survey tasks.
            row.m_SurveyID = group.GetSurveyId();
        });
        return true;
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"SaveCapiGroup"));
        return false;
    }
}

bool CQelDbODBC::SaveCapiGroupMembership(CCapiMembership& membership, const CCapiGroup& group)
{
    return SaveOneMembership<CCapiFamily>(*this, membership, group.GetId());
}

// Gives each kept membership a new Id, as for inbound groups, but calls CheckConnection first.
bool CQelDbODBC::SaveCapiGroupMembership(CCapiGroup& group)
{
    return RewriteMemberships<CCapiFamily>(*this, group);
}

// ---- Coding groups --------------------------------------------------------------------------------------

bool CQelDbODBC::GetCodingGroupList()
{
    return LoadGroupsWithMemberships<CCodingFamily, CQryCodingGroup>(
        *this, u"GetCodingGroupList", u"CodingGroups", u"CodingGroupID",
        [this](CCodingGroup& group, CQryCodingGroup& rs) { UpdateCodingGroupFromQry(group, rs); },
        [this](CCodingGroup& group) { SaveCodingGroup(group, true); });
}

void CQelDbODBC::UpdateCodingGroupFromQry(CCodingGroup& group, CQryCodingGroup& rs)
{
    group.SetId(rs.m_CodingGroupID);
    group.SetName(rs.m_Name);
    group.SetDescription(rs.m_Description);
    group.SetDeleted(false);
    group.SetDateCreated(rs.m_CreationTime);
    group.SetDateModified(rs.m_LastModificationTime);
    // Before the context and the coded question: another survey empties them.
    group.SetSurveyId(CRegisteredIds(EObjectType::SurveyTask).Checked(rs.m_SurveyID, -1));
    group.SetContext(rs.m_Context);
    CString strCodedQuestion;
    // The column is a number and the group holds text: 42 becomes "42", while a NULL leaves the
    // string empty and so distinct from a stored 0, which becomes "0".
    if (!rs.IsFieldNull(&rs.m_CodedQuestion)) strCodedQuestion.Format(u"%ld", rs.m_CodedQuestion);
    group.SetCodedQuestion(strCodedQuestion);
    // The fallback is the fixed ALL_INTERVIEWS and not the group's present value, so a NULL
    // selects all interviews even in a group that had another selection.
    group.SetIncludedInterviews(ValueOr(rs, rs.m_InterviewSelection, CCodingGroup::ALL_INTERVIEWS));
    group.SetInterviewScript(rs.m_InterviewScript);
}

bool CQelDbODBC::SaveCodingGroup(CCodingGroup& group, bool bAllowIdZero)
{
    if (!CheckConnection()) return false;
    try {
        CQryCodingGroup rs(&m_database);
        // The coded question keeps its stored value: the editor's text need not be the column's number.
        SaveObjectRecord(rs, group, kCodingColumns, RecordSaveRule(bAllowIdZero), [&](CQryCodingGroup& row) {
            row.m_Name = group.GetName();
            row.m_Description = group.GetDescription();
            // The load checks this Id against the registered survey tasks and uses -1 for an
            // unknown one, which a later save then stores.
            row.m_SurveyID = group.GetSurveyId();
            row.m_Context = group.GetContext();
            row.m_InterviewSelection = group.GetIncludedInterviews();
            row.m_InterviewScript = group.GetInterviewScript();
        });
        return true;
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"SaveCodingGroup"));
        return false;
    }
}

// Adds, rewrites or deletes one row, depending on whether the membership's Id has a row and
// whether it is marked deleted.
bool CQelDbODBC::SaveCodingGroupMembership(CCodingMembership& membership, const CCodingGroup& group)
{
    return SaveOneMembership<CCodingFamily>(*this, membership, group.GetId());
}

// The group is not const because its memberships receive the Ids of their new rows.
bool CQelDbODBC::SaveCodingGroupMembership(CCodingGroup& group)
{
    return RewriteMemberships<CCodingFamily>(*this, group);
}
