// Skills, SLAs and inbound routes in the configuration database. A route keeps its fall-back chain in its
// own row (0 for none) and the values it gives to its project's parameters in rows of their own, which are
// edited or added but never removed.
#include <memory>
#include <vector>

#include "model/core/objecttype.h"
#include "model/rights/route.h"
#include "model/rights/skill.h"
#include "model/rights/sla.h"
#include "server/configdb/configload.h"
#include "server/configdb/configrecord.h"
#include "server/configdb/configreferences.h"
#include "server/configdb/qeldbodbc.h"
#include "server/configdb/qryparametervalue.h"
#include "server/configdb/qryroute.h"
#include "server/configdb/qryskill.h"
#include "server/configdb/qrysla.h"

namespace {

const CObjectColumns<CQrySkill> kSkillColumns = {u"SkillID", &CQrySkill::m_SkillID, &CQrySkill::m_Deleted,
                                                 &CQrySkill::m_CreationTime, &CQrySkill::m_LastModificationTime};
const CObjectColumns<CQrySLA> kSLAColumns = {u"SLAID", &CQrySLA::m_SLAID, &CQrySLA::m_Deleted, &CQrySLA::m_CreationTime,
                                             &CQrySLA::m_LastModificationTime};
const CObjectColumns<CQryRoute> kRouteColumns = {u"RouteID", &CQryRoute::m_RouteID, &CQryRoute::m_Deleted,
                                                 &CQryRoute::m_CreationTime, &CQryRoute::m_LastModificationTime};

// The seven fall-back references of a route, in the object and in its row.
struct CRouteReference {
    LONG (CRoute::*pGet)() const;
    void (CRoute::*pSet)(LONG);
    LONG CQryRoute::*pColumn;
};
constexpr CRouteReference kRouteReferences[] = {
    {&CRoute::GetQueueFullRouteId, &CRoute::SetQueueFullRouteId, &CQryRoute::m_QueueFullRouteID},
    {&CRoute::GetNoMembersRouteId, &CRoute::SetNoMembersRouteId, &CQryRoute::m_NoMembersRouteID},
    {&CRoute::GetNoQualifiedMemberRouteId, &CRoute::SetNoQualifiedMemberRouteId, &CQryRoute::m_NoQualifiedMembersRouteID},
    {&CRoute::GetBusyRouteId, &CRoute::SetBusyRouteId, &CQryRoute::m_BusyRouteID},
    {&CRoute::GetNoAnswerRouteId, &CRoute::SetNoAnswerRouteId, &CQryRoute::m_NoAnswerRouteID},
    {&CRoute::GetAgentInPauseRouteId, &CRoute::SetAgentInPauseRouteId, &CQryRoute::m_AgentPausedRouteID},
    {&CRoute::GetNextRouteId, &CRoute::SetNextRouteId, &CQryRoute::m_NextRouteID},
};

// The route's targets: which registry holds each kind, in the object and in its row.
struct CRouteTarget {
    EObjectType nType;
    LONG (CRoute::*pGet)() const;
    void (CRoute::*pSet)(LONG);
    LONG CQryRoute::*pColumn;
};
constexpr CRouteTarget kRouteTargets[] = {
    {EObjectType::InboundGroup, &CRoute::GetInboundGroupId, &CRoute::SetInboundGroupId, &CQryRoute::m_InboundGroupID},
    {EObjectType::Location, &CRoute::GetLocationId, &CRoute::SetLocationId, &CQryRoute::m_LocationID},
    {EObjectType::Agent, &CRoute::GetAgentId, &CRoute::SetAgentId, &CQryRoute::m_AgentID},
    {EObjectType::Project, &CRoute::GetProjectId, &CRoute::SetProjectId, &CQryRoute::m_ProjectID},
};

// Edits the rows whose Id matches a value of the route (the first such value) and adds a row for every
// other value that is not deleted, giving it the row's new Id. Rows that match no value stay as they are.
void SaveParameterValues(CDatabase& database, CRoute& route)
{
    CQryParameterValue rs(&database);
    rs.FilterByRouteID(route.GetId());
    rs.Open();
    std::vector<bool> vecWritten(static_cast<size_t>(route.GetParameterValueCount()), false);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        for (INT_PTR i = 0; i < route.GetParameterValueCount(); ++i) {
            std::shared_ptr<CProjectParameterValue> pValue = route.GetParameterValueForEdit(i);
            if (!pValue || pValue->GetId() != rs.m_ParameterValueID) continue;
            rs.Edit();
            rs.m_ParameterID = pValue->GetParameterId();
            rs.m_Value = pValue->GetValue();
            rs.m_Deleted = pValue->IsDeleted() ? TRUE : FALSE;
            rs.Update();
            vecWritten[static_cast<size_t>(i)] = true;
            break;
        }
    }
    for (INT_PTR i = 0; i < route.GetParameterValueCount(); ++i) {
        std::shared_ptr<CProjectParameterValue> pValue = route.GetParameterValueForEdit(i);
        if (!pValue || vecWritten[static_cast<size_t>(i)] || pValue->IsDeleted()) continue;
        rs.AddNew();
        rs.m_RouteID = route.GetId();
        rs.m_ParameterID = pValue->GetParameterId();
        rs.m_Value = pValue->GetValue();
        rs.m_Deleted = FALSE;
        rs.Update();
        rs.MoveLast();
        pValue->SetId(rs.m_ParameterValueID);
    }
    rs.Close();
}

}  // namespace

// ---- Skills ---------------------------------------------------------------------------------------------

bool CQelDbODBC::GetSkillList()
{
    return LoadObjectTable<CSkill, CQrySkill>(
        *this, u"GetSkillList", u"Skills", u"SkillID", [this](CSkill& skill, CQrySkill& rs) { UpdateSkillFromQry(skill, rs); },
        kNoChildRows, [this](CSkill& skill) { SaveSkill(skill, true); });
}

void CQelDbODBC::UpdateSkillFromQry(CSkill& skill, CQrySkill& rs)
{
    skill.SetId(rs.m_SkillID);
    skill.SetName(rs.m_SkillName);
    skill.SetDateCreated(rs.m_CreationTime);
    skill.SetDateModified(rs.m_LastModificationTime);
    // A NULL keeps the skill's default.
    skill.SetDefaultValue(static_cast<SHORT>(ValueOr(rs, rs.m_DefaultSkillValue, skill.GetDefaultValue())));
    skill.SetDefaultWeight(static_cast<SHORT>(ValueOr(rs, rs.m_DefaultSkillWeight, skill.GetDefaultWeight())));
    skill.SetDefaultMinimum(static_cast<SHORT>(ValueOr(rs, rs.m_DefaultSkillMinimum, skill.GetDefaultMinimum())));
    skill.SetDynamic(rs.m_Dynamic == TRUE);
}

bool CQelDbODBC::SaveSkill(CSkill& skill, bool bAllowIdZero)
{
    if (!m_bConnected) return false;
    try {
        CQrySkill rs(&m_database);
        SaveObjectRecord(rs, skill, kSkillColumns, RecordSaveRule(bAllowIdZero), [&](CQrySkill& row) {
            row.m_SkillName = skill.GetName();
            row.m_DefaultSkillValue = skill.GetDefaultValue();
            row.m_DefaultSkillWeight = skill.GetDefaultWeight();
            row.m_DefaultSkillMinimum = skill.GetDefaultMinimum();
            row.m_Dynamic = skill.IsDynamic() ? TRUE : FALSE;
        });
        return true;
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"SaveSkill"));
        return false;
    }
}

// ---- SLAs -----------------------------------------------------------------------------------------------

bool CQelDbODBC::GetSLAList()
{
    return LoadObjectTable<CSLA, CQrySLA>(
        *this, u"GetSLAList", u"SLAs", u"SLAID", [this](CSLA& sla, CQrySLA& rs) { UpdateSLAFromQry(sla, rs); }, kNoChildRows,
        [this](CSLA& sla) { SaveSLA(sla, true); });
}

void CQelDbODBC::UpdateSLAFromQry(CSLA& sla, CQrySLA& rs)
{
    sla.SetId(rs.m_SLAID);
    sla.SetName(rs.m_Name);
    sla.SetStoredProcedure(rs.m_StoredProcedure);
    sla.SetDescription(rs.m_Description);
    sla.SetDateCreated(rs.m_CreationTime);
    sla.SetDateModified(rs.m_LastModificationTime);
}

bool CQelDbODBC::SaveSLA(CSLA& sla, bool bAllowIdZero)
{
    if (!CheckConnection()) return false;
    try {
        CQrySLA rs(&m_database);
        SaveObjectRecord(rs, sla, kSLAColumns, RecordSaveRule(bAllowIdZero), [&](CQrySLA& row) {
            row.m_Name = sla.GetName();
            row.m_StoredProcedure = sla.GetStoredProcedure();
            row.m_Description = sla.GetDescription();
        });
        return true;
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"SaveSLA"));
        return false;
    }
}

// ---- Routes ---------------------------------------------------------------------------------------------

bool CQelDbODBC::GetRouteList()
{
    return LoadObjectTable<CRoute, CQryRoute>(
        *this, u"GetRouteList", u"Routes", u"RouteID", [this](CRoute& route, CQryRoute& rs) { UpdateRouteFromQry(route, rs); },
        kNoChildRows, [this](CRoute& route) { SaveRoute(route, true); });
}

void CQelDbODBC::UpdateRouteFromQry(CRoute& route, CQryRoute& rs)
{
    route.SetId(rs.m_RouteID);
    route.SetName(rs.m_Name);
    route.SetDescription(rs.m_Description);
    route.SetDateCreated(rs.m_CreationTime);
    route.SetDateModified(rs.m_LastModificationTime);
    route.SetType(static_cast<SHORT>(ValueOr(rs, rs.m_Type, route.GetType())));
    // Targets are kept only when their registry, loaded before the routes, holds them (deleted or not).
    for (const CRouteTarget& target : kRouteTargets)
        (route.*target.pSet)(CRegisteredIds(target.nType).Checked(ValueOr(rs, rs.*target.pColumn, -1), -1));
    route.SetExternalPhoneNumber(rs.m_ExternalNumber);
    route.SetExternalRingingMessagePath(rs.m_ExternalRingingMessage);
    // The route registry is still being filled: the fall-back chain is taken as stored.
    for (const CRouteReference& reference : kRouteReferences)
        (route.*reference.pSet)(ValueOr(rs, rs.*reference.pColumn, 0));

    CQryParameterValue values(&m_database);
    values.FilterByRouteID(route.GetId());
    // Key order, as the original database gives the rows without a sort; PostgreSQL would not.
    values.m_strSort = CString(u"[ParameterValueID]");
    values.Open();
    for (; !values.IsEOF(); values.MoveNext()) {
        auto pValue = std::make_shared<CProjectParameterValue>();
        pValue->SetId(values.m_ParameterValueID);
        pValue->SetParameterId(values.m_ParameterID);
        pValue->SetValue(values.m_Value);
        pValue->SetDeleted(values.m_Deleted == TRUE);
        route.AddParameterValue(pValue);
    }
    values.Close();
}

bool CQelDbODBC::SaveRoute(CRoute& route, bool bAllowIdZero)
{
    if (!CheckConnection()) return false;
    try {
        // A reference is written only when its registry holds the object, else 0 (none).
        CQryRoute rs(&m_database);
        SaveObjectRecord(rs, route, kRouteColumns, RecordSaveRule(bAllowIdZero), [&](CQryRoute& row) {
            row.m_Name = route.GetName();
            row.m_Description = route.GetDescription();
            row.m_Type = route.GetType();
            for (const CRouteTarget& target : kRouteTargets)
                row.*target.pColumn = CRegisteredIds(target.nType).Checked((route.*target.pGet)(), 0);
            const CRegisteredIds routes(EObjectType::Route);
            for (const CRouteReference& reference : kRouteReferences)
                row.*reference.pColumn = routes.Checked((route.*reference.pGet)(), 0);
            row.m_ExternalNumber = route.GetExternalPhoneNumber();
            row.m_ExternalRingingMessage = route.GetExternalRingingMessagePath();
        });
        // After the route's row, so that a new route already has its Id.
        SaveParameterValues(m_database, route);
        return true;
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"SaveRoute"));
        return false;
    }
}
