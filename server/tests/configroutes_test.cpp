// Skills, SLAs and inbound routes with their fall-back chain and parameter values in the configuration
// database, on both backends.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "server/tests/configtablestestenv.h"
#include "server/tests/servertestutil.h"

namespace {

using servertest::Num;

std::shared_ptr<CProjectParameterValue> ParameterValue(LONG nParameterId, const char16_t* pszValue, bool bDeleted = false)
{
    auto pValue = std::make_shared<CProjectParameterValue>();
    pValue->SetParameterId(nParameterId);
    pValue->SetValue(CString(pszValue));
    pValue->SetDeleted(bDeleted);
    return pValue;
}

class ConfigRoutesTest : public CConfigTablesTest {
protected:
    int64_t RouteInt(const char16_t* pszColumn, LONG nId)
    {
        return Int(CString(u"SELECT [") + pszColumn + u"] FROM [Routes] WHERE [RouteID]=" + Num(nId));
    }
    int64_t ValueCount(LONG nRouteId, const char16_t* pszMore = u"")
    {
        return Int(CString(u"SELECT COUNT(*) FROM [ParameterValues] WHERE [RouteID]=") + Num(nRouteId) + pszMore);
    }
};

TEST_P(ConfigRoutesTest, SkillsSaveAndReload)
{
    CSkill skill;
    skill.SetName(CString(u"French"));
    skill.SetDescription(CString(u"never stored"));
    skill.SetDefaultValue(-3);
    skill.SetDefaultWeight(5);
    skill.SetDefaultMinimum(2);
    skill.SetDynamic(true);
    ASSERT_TRUE(m_pDb->SaveSkill(skill));
    const LONG nId = skill.GetId();
    ASSERT_GT(nId, 1);  // after the database's own skill
    EXPECT_EQ(skill.GetDateCreated(), skill.GetDateModified());
    const COleDateTime odtCreated = skill.GetDateCreated();

    ASSERT_TRUE(m_pDb->GetSkillList());
    CSkill loaded(*CSkill::GetObject(nId));
    skill.SetDescription(CString());
    EXPECT_TRUE(loaded.IsEqualTo(skill));
    EXPECT_EQ(loaded.GetDateCreated(), odtCreated);
    // The database's own skill is registered beside it.
    ASSERT_NE(CSkill::GetObject(1), nullptr);
    EXPECT_TRUE(CSkill::GetObject(1)->IsDynamic());

    // Saved again: the same row; only the modification time moves.
    loaded.SetDynamic(false);
    ASSERT_TRUE(m_pDb->SaveSkill(loaded));
    EXPECT_EQ(loaded.GetId(), nId);
    EXPECT_EQ(loaded.GetDateCreated(), odtCreated);
    EXPECT_EQ(Int(CString(u"SELECT [Dynamic] FROM [Skills] WHERE [SkillID]=") + Num(nId)), 0);

    // A deleted skill keeps its row and is not loaded again.
    loaded.SetDeleted(true);
    ASSERT_TRUE(m_pDb->SaveSkill(loaded));
    ASSERT_TRUE(m_pDb->GetSkillList());
    EXPECT_EQ(CSkill::GetObject(nId), nullptr);
}

TEST_P(ConfigRoutesTest, SLAsSaveAndReload)
{
    CSLA sla;
    sla.SetName(CString(u"Answered in 20 s"));
    sla.SetDescription(CString(u"80/20"));
    sla.SetStoredProcedure(CString(u"sp_Sla8020"));
    ASSERT_TRUE(m_pDb->SaveSLA(sla));
    ASSERT_TRUE(m_pDb->GetSLAList());
    std::shared_ptr<const CSLA> pLoaded = CSLA::GetObject(sla.GetId());
    ASSERT_NE(pLoaded, nullptr);
    EXPECT_TRUE(pLoaded->IsEqualTo(sla));
    EXPECT_EQ(pLoaded->GetDateModified(), sla.GetDateModified());
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();
}

TEST_P(ConfigRoutesTest, RouteWithItsFallBackChainSavesAndReloads)
{
    SetIds<EObjectType::InboundGroup>({4});
    SetIds<EObjectType::Location>({5});
    SetIds<EObjectType::Agent>({6});
    SetIds<EObjectType::Project>({7});
    // The routes the chain falls back to, as their registry holds them.
    CRoute target;
    target.SetName(CString(u"Voicemail"));
    ASSERT_TRUE(m_pDb->SaveRoute(target));
    SetIds<EObjectType::Route>({target.GetId()});

    CRoute route;
    route.SetName(CString(u"Main"));
    route.SetDescription(CString(u"office hours"));
    route.SetType(1);
    route.SetInboundGroupId(4);
    route.SetLocationId(5);
    route.SetAgentId(6);
    route.SetProjectId(7);
    route.SetExternalPhoneNumber(CString(u"+4930123"));
    route.SetExternalRingingMessagePath(CString(u"ring.wav"));
    route.SetQueueFullRouteId(target.GetId());
    route.SetNoMembersRouteId(target.GetId());
    route.SetNoQualifiedMemberRouteId(target.GetId());
    route.SetBusyRouteId(target.GetId());
    route.SetNoAnswerRouteId(target.GetId());
    route.SetAgentInPauseRouteId(target.GetId());
    route.SetNextRouteId(target.GetId());
    route.AddParameterValue(ParameterValue(21, u"yes"));
    route.AddParameterValue(ParameterValue(22, u"dropped", true));
    route.AddParameterValue(ParameterValue(23, u"Route 1"));
    ASSERT_TRUE(m_pDb->SaveRoute(route));
    const LONG nId = route.GetId();
    // Two rows for the new route; the value marked deleted gets none.
    EXPECT_EQ(ValueCount(nId), 2);
    EXPECT_GT(route.GetParameterValue(0)->GetId(), 0);
    EXPECT_EQ(route.GetParameterValue(1)->GetId(), -1);
    EXPECT_GT(route.GetParameterValue(2)->GetId(), 0);

    ASSERT_TRUE(m_pDb->GetRouteList());
    std::shared_ptr<const CRoute> pLoaded = CRoute::GetObject(nId);
    ASSERT_NE(pLoaded, nullptr);
    CRoute expected(route);
    expected.RemoveAllParameterValues();
    expected.AddParameterValue(std::make_shared<CProjectParameterValue>(*route.GetParameterValue(0)));
    expected.AddParameterValue(std::make_shared<CProjectParameterValue>(*route.GetParameterValue(2)));
    EXPECT_TRUE(pLoaded->IsEqualTo(expected));
    EXPECT_EQ(pLoaded->GetDateCreated(), route.GetDateCreated());
    EXPECT_EQ(pLoaded->GetState(), nullptr);
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();
}

TEST_P(ConfigRoutesTest, ReferenceToAnAbsentObjectLoadsAsNoneAndSavesAsZero)
{
    SetIds<EObjectType::InboundGroup>({});
    SetIds<EObjectType::Location>({});
    SetIds<EObjectType::Agent>({});
    SetIds<EObjectType::Project>({});
    SetIds<EObjectType::Route>({});
    Exec(CString(u"INSERT INTO [Routes] ([Name], [Type], [InboundGroupID], [LocationID], [AgentID], [ProjectID], "
                 u"[NoAnswerRouteID], [NextRouteID]) VALUES ('Stale', 2, 40, 50, 60, 70, 80, 0)"));
    const LONG nId = static_cast<LONG>(Int(CString(u"SELECT MAX([RouteID]) FROM [Routes]")));
    ASSERT_TRUE(m_pDb->GetRouteList());
    CRoute loaded(*CRoute::GetObject(nId));
    // Targets are checked against registries loaded before the routes; the fall-back chain is taken as stored.
    EXPECT_EQ(loaded.GetInboundGroupId(), -1);
    EXPECT_EQ(loaded.GetLocationId(), -1);
    EXPECT_EQ(loaded.GetAgentId(), -1);
    EXPECT_EQ(loaded.GetProjectId(), -1);
    EXPECT_EQ(loaded.GetNoAnswerRouteId(), 80);
    EXPECT_EQ(loaded.GetNextRouteId(), 0);

    // Saved: every reference that names nothing in its registry is 0; -1 is stored as 0 and the fall-back
    // then loads as 0, a target as -1.
    loaded.SetBusyRouteId(-1);
    ASSERT_TRUE(m_pDb->SaveRoute(loaded));
    for (const char16_t* pszColumn : {u"InboundGroupID", u"LocationID", u"AgentID", u"ProjectID", u"NoAnswerRouteID",
                                      u"BusyRouteID", u"QueueFullRouteID", u"NextRouteID"})
        EXPECT_EQ(RouteInt(pszColumn, nId), 0) << CString(pszColumn).ToUtf8();
    ASSERT_TRUE(m_pDb->GetRouteList());
    EXPECT_EQ(CRoute::GetObject(nId)->GetBusyRouteId(), 0);
    EXPECT_EQ(CRoute::GetObject(nId)->GetInboundGroupId(), -1);

    // Before a kind is known to the process its references cannot be checked and are kept.
    CTestObjectIds::ResetAll();
    CRoute kept(*CRoute::GetObject(nId));
    kept.SetAgentId(61);
    kept.SetNextRouteId(81);
    ASSERT_TRUE(m_pDb->SaveRoute(kept));
    EXPECT_EQ(RouteInt(u"AgentID", nId), 61);
    EXPECT_EQ(RouteInt(u"NextRouteID", nId), 81);
}

TEST_P(ConfigRoutesTest, ParameterValuesAreEditedOrAddedButNeverRemoved)
{
    CRoute route;
    route.SetName(CString(u"IVR"));
    route.SetType(4);
    route.AddParameterValue(ParameterValue(1, u"a"));
    route.AddParameterValue(ParameterValue(2, u"b"));
    ASSERT_TRUE(m_pDb->SaveRoute(route));
    const LONG nId = route.GetId();
    const LONG nFirst = route.GetParameterValue(0)->GetId();

    // The first value is marked deleted, the second dropped from the list, a third added.
    CRoute changed(route);
    changed.GetParameterValueForEdit(0)->SetDeleted(true);
    changed.GetParameterValueForEdit(0)->SetValue(CString(u"A"));
    auto pKept = std::make_shared<CProjectParameterValue>(*changed.GetParameterValue(0));
    changed.RemoveAllParameterValues();
    changed.AddParameterValue(pKept);
    changed.AddParameterValue(ParameterValue(3, u"c"));
    ASSERT_TRUE(m_pDb->SaveRoute(changed));
    EXPECT_EQ(ValueCount(nId), 3);
    EXPECT_EQ(Text(CString(u"SELECT [Value] FROM [ParameterValues] WHERE [ParameterValueID]=") + Num(nFirst)), CString(u"A"));

    ASSERT_TRUE(m_pDb->GetRouteList());
    std::shared_ptr<const CRoute> pLoaded = CRoute::GetObject(nId);
    ASSERT_EQ(pLoaded->GetParameterValueCount(), 3);
    // In row order, the deleted one with its flag, the dropped one as it was.
    EXPECT_TRUE(pLoaded->GetParameterValue(0)->IsDeleted());
    EXPECT_EQ(pLoaded->GetParameterValue(1)->GetValue(), CString(u"b"));
    EXPECT_FALSE(pLoaded->GetParameterValue(1)->IsDeleted());
    EXPECT_EQ(pLoaded->GetParameterValue(2)->GetValue(), CString(u"c"));
}

TEST_P(ConfigRoutesTest, FailingSavesAreLoggedUnderTheirNames)
{
    struct {
        const char16_t* pszTable;
        const char* pszOperation;
        bool (*pfnSave)(CQelDbODBC& db);
    } const arrCases[] = {
        {u"Skills", "SaveSkill", [](CQelDbODBC& db) { CSkill o; return db.SaveSkill(o); }},
        {u"SLAs", "SaveSLA", [](CQelDbODBC& db) { CSLA o; return db.SaveSLA(o); }},
        {u"Routes", "SaveRoute", [](CQelDbODBC& db) { CRoute o; return db.SaveRoute(o); }},
        {u"OutboundGroups", "SaveOutboundGroup", [](CQelDbODBC& db) { COutboundGroup o; return db.SaveOutboundGroup(o); }},
        {u"InboundGroups", "SaveInboundGroup", [](CQelDbODBC& db) { CInboundGroup o; return db.SaveInboundGroup(o); }},
        {u"CapiGroups", "SaveCapiGroup", [](CQelDbODBC& db) { CCapiGroup o; return db.SaveCapiGroup(o); }},
        {u"CodingGroups", "SaveCodingGroup", [](CQelDbODBC& db) { CCodingGroup o; return db.SaveCodingGroup(o); }},
    };
    m_pDb->SetShowErrors(true);
    for (const auto& c : arrCases) {
        SCOPED_TRACE(c.pszOperation);
        Exec(CString(u"DROP TABLE [") + c.pszTable + u"]");
        m_log.Clear();
        EXPECT_FALSE(c.pfnSave(*m_pDb));
        const std::vector<CString> errors = m_log.Errors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_GT(errors[0].Find(CString(u"' in CQelDbODBC::") + CString::FromUtf8(c.pszOperation)), 0) << errors[0].ToUtf8();
        EXPECT_EQ(m_log.Reported(), 0);  // saves log, whatever the show-errors flag
    }
}

QEL_INSTANTIATE_BACKENDS(ConfigRoutesTest);

}  // namespace
