// Outbound, inbound, CAPI and coding groups with their memberships in the configuration database, on both
// backends.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "server/tests/configtablestestenv.h"
#include "server/tests/servertestutil.h"

namespace {

// Takes groups through save, reload and comparison, and through their failure routes. A group is
// saved before its memberships, whose rows carry its Id; the list load brings both back and leaves
// out references to objects that SetIds has not registered. ConfigMembershipsTest builds on the
// helpers of ConfigGroupsTest and puts three families through one shared template. The tables
// kKinds and kFamilies hold what differs from kind to kind, so a further kind is a further row.
// Whether telephony is in use comes from static state set by SetTelephony, so tests that depend on
// it call that first.
bool TelephonyOn()
{
    return true;
}
// The settings source takes functions and not flags, so each answer needs a function of its own.
bool TelephonyOff()
{
    return false;
}

using servertest::Num;

// The static helpers build SQL text or work on a group alone. OutboundInt queries the database and
// so needs the running test.
class ConfigGroupsTest : public CConfigTablesTest {
protected:
    // General setting 85 (the telephony server is used), with the settings counted as loaded.
    static void SetTelephony(bool bOn)
    {
        // The first function answers whether the settings are loaded, the second whether telephony
        // is used. The source is static and stays in force until it is set again.
        CDiallingProperties::SetSettingsSource({&TelephonyOn, bOn ? &TelephonyOn : &TelephonyOff});
    }

    // Begins with a blank and WHERE, so it can follow an UPDATE as well as a FROM clause. The
    // result is for one row, chosen by its Id column.
    static CString IdIs(const char16_t* pszIdColumn, LONG nId) { return CString(u" WHERE [") + pszIdColumn + u"]=" + Num(nId); }
    // Leaves the SELECT part to the caller, who can put a column, a count or a COALESCE in front
    // of it.
    static CString Where(const char16_t* pszTable, const char16_t* pszIdColumn, LONG nId)
    {
        return CString(u" FROM [") + pszTable + u"]" + IdIs(pszIdColumn, nId);
    }
    // Reads a column past the model classes, so that what the save wrote can be told from what the
    // load makes of it.
    int64_t OutboundInt(const char16_t* pszColumn, LONG nId)
    {
        return Int(CString(u"SELECT [") + pszColumn + u"]" + Where(u"OutboundGroups", u"OutboundGroupID", nId));
    }

    // Changes the object only; rows appear with a membership save. The membership type is taken
    // from the group class, so the one helper serves all three families.
    template <class TGroup>
    static void AddMember(TGroup& group, LONG nAgentId, bool bActive = true, bool bDeleted = false)
    {
        auto pMembership = std::make_shared<typename TGroup::Membership>();
        pMembership->SetAgentId(nAgentId);
        pMembership->SetActive(bActive);
        pMembership->SetDeleted(bDeleted);
        group.AddMembership(pMembership);
    }
    // Reduces the memberships to agent and active flag, in the group's order, so a whole list can
    // be compared in one check. The membership Ids are left out because a rewrite changes them.
    template <class TGroup>
    static std::vector<std::pair<LONG, bool>> Members(const TGroup& group)
    {
        std::vector<std::pair<LONG, bool>> vec;
        for (INT_PTR i = 0; i < group.GetMembershipCount(); ++i)
            vec.emplace_back(group.GetMembership(i)->GetAgentId(), group.GetMembership(i)->IsActive());
        return vec;
    }
};

using MemberList = std::vector<std::pair<LONG, bool>>;

// ---- Outbound groups ------------------------------------------------------------------------------------

TEST_P(ConfigGroupsTest, OutboundGroupWithItsDiallingPropertiesAndListsSavesAndReloads)
{
    SetTelephony(true);
    SetIds<EObjectType::Task>({12});
    SetIds<EObjectType::ContactList>({5, 8});  // list 9 is deleted
    COutboundGroup group;
    // The apostrophe in the name has to get through the save and the load unchanged.
    group.SetName(CString(u"North'West"));
    group.SetDescription(CString(u"evenings"));
    group.SetCLI(CString(u"0301234"));
    group.SetSecBetweenChecks(9);
    group.SetTaskId(12);
    group.SetKeyIn(true);
    // The binding's member for this starts at TRUE, so a save that forgot the column would be
    // noticed.
    group.SetMandiaTriggersTask(false);
    group.SetBusyAgentsAlarm(true);
    group.SetBusyAgentsThreshold(40);
    group.SetAvailableAgentsThreshold(3);  // its alarm is off: not stored
    group.SetOverrideTaskDialingSettings(true);
    group.SetOverrideTaskListsSettings(true);
    group.SetListsFinishFirst(false);
    // The text holds list Ids, and the sign is not part of the Id that is looked up: -8 stays
    // because list 8 is registered. List 9 isn't, so the save shortens 5;-8;9 to 5;-8.
    group.SetListsOrder(CString(u"5;-8;9"));
    group.SetScript(CString(u"Sub Login\r\nEnd Sub"));
    auto pDialing = std::make_shared<CDiallingProperties>();
    pDialing->SetDialingMethod(DIALING_PREDICTIVE);
    pDialing->SetBrief(true);
    // The whole numbers set here, 7, 3, 4, 9 and 25, all differ, so two columns that were swapped
    // would fail the comparison after the load.
    pDialing->SetMaxVisibleCalls(7);
    pDialing->SetAllowFindNumber(false);
    pDialing->SetAllowRefuseNumber(true);
    pDialing->SetAllowChangeNumber(true);
    pDialing->SetNuisanceCeiling(3);
    // 0.5 and 0.25 are exact in binary, so rounding can't disturb the comparison after the reload.
    pDialing->SetMaxNuisanceCallLevel(0.5);
    pDialing->SetMaxAbandonedCallLevel(0.25);
    pDialing->SetOptimalWrapUpTime(4);
    pDialing->SetMaxSimultaneousCalls(9);
    pDialing->SetDetectAnsweringMachine(false);
    pDialing->SetFaxDetection(false);
    pDialing->SetTriggersEnabled(false);
    pDialing->SetGroupBased(true);
    pDialing->SetNuisanceMessage(CString(u"nuisance.wav"));
    pDialing->SetNuisanceMessageInterruptable(false);
    pDialing->SetAnsweringMachineMessage(CString(u"machine.wav"));
    pDialing->SetNoAnswerTime(25);
    pDialing->SetRecordWholeInterview(true);
    pDialing->SetRecordWholeInterviewInStereo(true);
    pDialing->SetAllowInterruptRecording(true);
    group.SetDialingSettings(pDialing);

    ASSERT_TRUE(m_pDb->SaveOutboundGroup(group));
    const LONG nId = group.GetId();
    ASSERT_GT(nId, 0);
    // The first save gives both times one and the same value.
    EXPECT_EQ(group.GetDateCreated(), group.GetDateModified());
    const CString strWhere = Where(u"OutboundGroups", u"OutboundGroupID", nId);
    EXPECT_EQ(Text(CString(u"SELECT [ListOrder]") + strWhere), CString(u"5;-8"));
    EXPECT_EQ(Text(CString(u"SELECT [Alarms]") + strWhere), CString(u"311:40;"));
    // The predictive method is stored as flags: telephony 1, predictive 1, manual selection 0. The
    // next test goes through all five methods.
    EXPECT_EQ(OutboundInt(u"IsUseTelephony", nId), 1);
    EXPECT_EQ(OutboundInt(u"IsPredictiveDialling", nId), 1);
    EXPECT_EQ(OutboundInt(u"IsManualSelection", nId), 0);
    EXPECT_EQ(OutboundInt(u"FinishListFirst", nId), 0);
    // The column ScriptID holds the Id of the task; the group's script text is a separate value.
    EXPECT_EQ(OutboundInt(u"ScriptID", nId), 12);
    EXPECT_EQ(OutboundInt(u"Deleted", nId), 0);

    ASSERT_TRUE(m_pDb->GetOutboundGroupList());
    std::shared_ptr<const COutboundGroup> pLoaded = COutboundGroup::GetObject(nId);
    ASSERT_NE(pLoaded, nullptr);
    const COutboundGroup& loaded = *pLoaded;
    // The common fields; the whole group differs where the stored alarm text keeps no threshold of an alarm
    // that is off.
    EXPECT_TRUE(loaded.CQelObject::IsEqualTo(group));
    EXPECT_EQ(loaded.GetDateCreated(), group.GetDateCreated());
    EXPECT_EQ(loaded.GetCLI(), group.GetCLI());
    EXPECT_EQ(loaded.GetSecBetweenChecks(), 9);
    EXPECT_EQ(loaded.GetTaskId(), 12);
    EXPECT_TRUE(loaded.IsKeyIn());
    EXPECT_FALSE(loaded.IsMandiaTriggersTask());
    EXPECT_EQ(loaded.GetAlarmsText(), CString(u"311:40;"));
    EXPECT_TRUE(loaded.IsOverrideTaskDialingSettings());
    EXPECT_TRUE(loaded.IsOverrideTaskListsSettings());
    EXPECT_FALSE(loaded.GetListsFinishFirst());
    EXPECT_EQ(loaded.GetListsOrder(), CString(u"5;-8"));
    EXPECT_EQ(loaded.GetScript(), group.GetScript());
    EXPECT_TRUE(loaded.GetOwnDialingSettings()->IsEqual(pDialing.get()));
    EXPECT_FALSE(loaded.GetOwnDialingSettings()->GetFaxDetection());
    // The test gave the saved group no state, so the load must have supplied this one.
    EXPECT_NE(loaded.GetState(), nullptr);
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();

    // Saved again: the same row, the creation time kept.
    COutboundGroup changed(loaded);
    changed.SetCLI(CString(u"999"));
    ASSERT_TRUE(m_pDb->SaveOutboundGroup(changed));
    EXPECT_EQ(changed.GetId(), nId);
    EXPECT_EQ(changed.GetDateCreated(), group.GetDateCreated());
    EXPECT_EQ(Text(CString(u"SELECT [CLI]") + strWhere), CString(u"999"));
}

TEST_P(ConfigGroupsTest, DiallingMethodTravelsAsThreeFlagsAndNeedsTheTelephonyServer)
{
    // Each row gives the method, the three flags expected in the database, and the method loaded
    // when telephony is off. In that case only the manual flag decides: preview (1,1,0) becomes
    // manual preview, while progressive (0,1,0) and predictive (0,1,1) become manual.
    struct {
        LONG nMethod;
        int nManual, nTelephony, nPredictive;
        LONG nWithoutTelephony;
    } const arrCases[] = {
        {DIALING_MANUAL_PREVIEW, 1, 0, 0, DIALING_MANUAL_PREVIEW}, {DIALING_MANUAL, 0, 0, 0, DIALING_MANUAL},
        {DIALING_PREVIEW, 1, 1, 0, DIALING_MANUAL_PREVIEW},        {DIALING_PROGRESSIVE, 0, 1, 0, DIALING_MANUAL},
        {DIALING_PREDICTIVE, 0, 1, 1, DIALING_MANUAL},
    };
    for (const auto& c : arrCases) {
        SCOPED_TRACE(c.nMethod);
        // Set for each case, since the case before ends with telephony off.
        SetTelephony(true);
        COutboundGroup group;
        group.SetName(CString(u"Method ") + Num(c.nMethod));
        auto pDialing = std::make_shared<CDiallingProperties>();
        pDialing->SetDialingMethod(c.nMethod);
        group.SetDialingSettings(pDialing);
        ASSERT_TRUE(m_pDb->SaveOutboundGroup(group));
        EXPECT_EQ(OutboundInt(u"IsManualSelection", group.GetId()), c.nManual);
        EXPECT_EQ(OutboundInt(u"IsUseTelephony", group.GetId()), c.nTelephony);
        EXPECT_EQ(OutboundInt(u"IsPredictiveDialling", group.GetId()), c.nPredictive);
        ASSERT_TRUE(m_pDb->GetOutboundGroupList());
        EXPECT_EQ(COutboundGroup::GetObject(group.GetId())->GetOwnDialingSettings()->GetDialingMethod(), c.nMethod);
        // Nothing is saved between the two loads, so a different method can only come from the
        // setting at load time.
        SetTelephony(false);
        ASSERT_TRUE(m_pDb->GetOutboundGroupList());
        EXPECT_EQ(COutboundGroup::GetObject(group.GetId())->GetOwnDialingSettings()->GetDialingMethod(), c.nWithoutTelephony);
    }
}

TEST_P(ConfigGroupsTest, NullDiallingColumnsKeepTheDefaultsOfNewDiallingProperties)
{
    SetTelephony(true);
    COutboundGroup group;
    group.SetName(CString(u"Nulls"));
    group.SetOverrideTaskDialingSettings(true);
    auto pDialing = std::make_shared<CDiallingProperties>();
    pDialing->SetDialingMethod(DIALING_PREDICTIVE);
    pDialing->SetMaxVisibleCalls(2);
    pDialing->SetNuisanceCeiling(1);
    group.SetDialingSettings(pDialing);
    ASSERT_TRUE(m_pDb->SaveOutboundGroup(group));
    // The columns are emptied directly, after a regular save. IsPredictiveDialling keeps its 1:
    // the missing telephony flag alone is enough to make the load fall back to the default method.
    Exec(CString(u"UPDATE [OutboundGroups] SET [IsUseTelephony]=NULL, [MaxVisibleCalls]=NULL, [NuisanceCeiling]=NULL, "
                 u"[OverrideDiallingProperties]=NULL, [OverrideListsSettings]=NULL, [ListOrder]=NULL, [ScriptID]=NULL") +
         IdIs(u"OutboundGroupID", group.GetId()));
    ASSERT_TRUE(m_pDb->GetOutboundGroupList());
    std::shared_ptr<const COutboundGroup> pLoaded = COutboundGroup::GetObject(group.GetId());
    ASSERT_NE(pLoaded, nullptr);
    // The comparison is with a new object and not with fixed numbers, so the test follows a change
    // of the defaults.
    const CDiallingProperties fresh;
    EXPECT_EQ(pLoaded->GetOwnDialingSettings()->GetDialingMethod(), fresh.GetDialingMethod());
    EXPECT_EQ(pLoaded->GetOwnDialingSettings()->GetMaxVisibleCalls(), fresh.GetMaxVisibleCalls());
    EXPECT_EQ(pLoaded->GetOwnDialingSettings()->GetNuisanceCeiling(), fresh.GetNuisanceCeiling());
    EXPECT_FALSE(pLoaded->IsOverrideTaskDialingSettings());
    // A NULL in ScriptID loads as no task, which is -1 in the object.
    EXPECT_EQ(pLoaded->GetTaskId(), -1);
}

TEST_P(ConfigGroupsTest, OutboundReferencesAndTheFlagInForce)
{
    // A group that follows its task stores the task's finish-first flag.
    auto pTask = std::make_shared<CSurveyTask>();
    pTask->SetId(12);
    pTask->SetName(CString(u"Survey"));
    pTask->SetLinkedListsFlag(true);
    ASSERT_TRUE(CSurveyTask::Add(pTask, true));
    SetIds<EObjectType::Task>({12});
    COutboundGroup follows;
    follows.SetName(CString(u"Follows"));
    follows.SetTaskId(12);
    // The group does not override the task's list settings, so its own false is not what gets
    // stored. The 1 below comes from the flag set on the task above.
    follows.SetListsFinishFirst(false);
    ASSERT_TRUE(m_pDb->SaveOutboundGroup(follows));
    EXPECT_EQ(OutboundInt(u"FinishListFirst", follows.GetId()), 1);

    // A task that is not registered: the group loads without it, and its -1 is stored as it stands.
    COutboundGroup orphan;
    orphan.SetName(CString(u"Orphan"));
    orphan.SetTaskId(44);
    ASSERT_TRUE(m_pDb->SaveOutboundGroup(orphan));
    // The save doesn't check the task: 44 is stored as it is, and only the load turns it into -1.
    // Saving the loaded group then overwrites the 44, so the tasks must be registered before
    // groups are loaded, or the reference is lost.
    EXPECT_EQ(OutboundInt(u"ScriptID", orphan.GetId()), 44);
    ASSERT_TRUE(m_pDb->GetOutboundGroupList());
    COutboundGroup loaded(*COutboundGroup::GetObject(orphan.GetId()));
    EXPECT_EQ(loaded.GetTaskId(), -1);
    ASSERT_TRUE(m_pDb->SaveOutboundGroup(loaded));
    EXPECT_EQ(OutboundInt(u"ScriptID", orphan.GetId()), -1);

    // Id 0 without the allow-Id-0 flag: a new row, never the default record's.
    COutboundGroup zero(0);
    zero.SetName(CString(u"Zero"));
    ASSERT_TRUE(m_pDb->SaveOutboundGroup(zero));
    // An Id above that of the last group shows that a new row was inserted.
    EXPECT_GT(zero.GetId(), orphan.GetId());
    EXPECT_EQ(Int(CString(u"SELECT COUNT(*) FROM [OutboundGroups] WHERE [Name]='Zero'")), 1);
    // COALESCE turns NULL into an empty string, so the check holds whether the default row has no
    // name or an empty one.
    EXPECT_EQ(Text(CString(u"SELECT COALESCE([Name], '')") + Where(u"OutboundGroups", u"OutboundGroupID", 0)), CString());
}

// ---- The default record and the failure routes, one row per kind -----------------------------------------

struct CKindCase {
    const char* pszKind;
    const char16_t* pszTable;
    const char16_t* pszIdColumn;
    // The list loads are members of one database class with the same signature, so a row can name
    // its load by a member pointer.
    bool (CQelDbODBC::*pfnLoad)();
    bool (*pfnHasDefault)();
    // The default record of inbound groups is stored with the group's own Deleted flag.
    int nDefaultDeleted;
};

// True if the class has a default object with Id 0 that is locked, while the ordinary lookup of Id
// 0 finds nothing. The default is thus reachable through GetDefaultObject only. If there is none,
// the first condition stops before the pointer is used.
template <class T>
bool HasDefault()
{
    std::shared_ptr<const T> pDefault = T::GetDefaultObject();
    return pDefault && pDefault->GetId() == 0 && pDefault->IsLocked() && T::GetObject(0) == nullptr;
}

// Both tests below walk through this table, so a kind added here is covered by both.
const CKindCase kKinds[] = {
    {"outbound", u"OutboundGroups", u"OutboundGroupID", &CQelDbODBC::GetOutboundGroupList, &HasDefault<COutboundGroup>, 1},
    {"inbound", u"InboundGroups", u"InboundGroupID", &CQelDbODBC::GetInboundGroupList, &HasDefault<CInboundGroup>, 0},
    {"capi", u"CapiGroups", u"CapiGroupID", &CQelDbODBC::GetCapiGroupList, &HasDefault<CCapiGroup>, 1},
    {"coding", u"CodingGroups", u"CodingGroupID", &CQelDbODBC::GetCodingGroupList, &HasDefault<CCodingGroup>, 1},
    {"skill", u"Skills", u"SkillID", &CQelDbODBC::GetSkillList, &HasDefault<CSkill>, 1},
    {"sla", u"SLAs", u"SLAID", &CQelDbODBC::GetSLAList, &HasDefault<CSLA>, 1},
    {"route", u"Routes", u"RouteID", &CQelDbODBC::GetRouteList, &HasDefault<CRoute>, 1},
};

TEST_P(ConfigGroupsTest, LoadsCreateTheDefaultRecordOnceAndLeaveDeletedRowsOut)
{
    for (const CKindCase& kind : kKinds) {
        SCOPED_TRACE(kind.pszKind);
        const CString strRowZero = CString(u"SELECT COUNT(*)") + Where(kind.pszTable, kind.pszIdColumn, 0);
        // If row 0 were there already, the load would not prove that it creates it.
        ASSERT_EQ(Int(strRowZero), 0);
        // A row with nothing but its deleted flag set; the registry counts after the loop show
        // that the loads pass over it.
        Exec(CString(u"INSERT INTO [") + kind.pszTable + u"] ([Deleted]) VALUES (1)");
        // A smart pointer has no ->* of its own, so the raw pointer is used. The inner parentheses
        // are needed because a call binds more tightly than ->*.
        ASSERT_TRUE((m_pDb.get()->*kind.pfnLoad)());
        EXPECT_EQ(Int(strRowZero), 1);
        EXPECT_EQ(Int(CString(u"SELECT [Deleted]") + Where(kind.pszTable, kind.pszIdColumn, 0)), kind.nDefaultDeleted);
        EXPECT_TRUE(kind.pfnHasDefault());
        // Found again, not inserted again.
        ASSERT_TRUE((m_pDb.get()->*kind.pfnLoad)());
        EXPECT_EQ(Int(strRowZero), 1);
        EXPECT_TRUE(kind.pfnHasDefault());
    }
    // Only undeleted rows with an Id above 0 are registered (the skill and the route of the new database).
    EXPECT_EQ(COutboundGroup::GetRegistry().GetCount(), 0);
    EXPECT_EQ(CInboundGroup::GetRegistry().GetCount(), 0);
    EXPECT_EQ(CSkill::GetRegistry().GetCount(), 1);
    EXPECT_EQ(CRoute::GetRegistry().GetCount(), 1);
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();
}

TEST_P(ConfigGroupsTest, AFailingLoadReportsUnderItsNameAndReturnsFalse)
{
    for (const CKindCase& kind : kKinds) {
        SCOPED_TRACE(kind.pszKind);
        // Without its table the load has to fail although the connection still works.
        Exec(CString(u"DROP TABLE [") + kind.pszTable + u"]");
        // Emptied for each kind, so the one error counted below belongs to this load.
        m_log.Clear();
        EXPECT_FALSE((m_pDb.get()->*kind.pfnLoad)());
        const std::vector<CString> errors = m_log.Errors();
        ASSERT_EQ(errors.size(), 1u);
        // Find returns the position, so 0 means that the message begins with this text, and the
        // method name has to come after it. The words between the quotes are left open.
        EXPECT_EQ(errors[0].Find(u"Database error '"), 0) << errors[0].ToUtf8();
        EXPECT_GT(errors[0].Find(u"' in CQelDbODBC::Get"), 0) << errors[0].ToUtf8();
    }
}

// ---- Inbound groups and the memberships of the three families --------------------------------------------

TEST_P(ConfigGroupsTest, InboundGroupWithMembershipsSavesAndReloads)
{
    SetIds<EObjectType::Agent>({4, 5, 6});
    SetIds<EObjectType::Project>({3});
    CInboundGroup group;
    group.SetName(CString(u"Support"));
    group.SetDescription(CString(u"first line"));
    group.SetQueueType(1);
    group.SetMinQueueLength(2);
    group.SetMaxQueueLength(20);
    group.SetQueueConstant(6);
    group.SetEntranceMessagePath(CString(u"C:\\wav\\enter.wav"));
    group.SetQueueMessagePath(CString(u"queue.wav"));
    group.SetQueueProjectId(3);
    // The values 11 to 16 run on from setter to setter, so a mix-up among these columns would
    // show.
    group.SetMinAgentPercentage(11);
    group.SetMoveAgentToOutboundFloorLevel(12);
    group.SetRecoverAgentFromOutboundLevel(13);
    group.SetSecondsBetweenRecovers(14);
    group.SetHarmonicMean(true);
    group.SetMaxRecoverValue(15);
    group.SetMaxReleaseValue(16);
    group.SetAllocateToAgentImmediately(true);
    group.SetResponseTimeAlarm(true);
    // One minute and thirty seconds is stored in whole seconds, which gives 208:90; in the alarm
    // text.
    group.SetResponseTimeThreshold(COleDateTimeSpan(0, 0, 1, 30));
    group.SetAvailableAgentsAlarm(true);
    group.SetAvailableAgentsThreshold(2);
    group.SetScript(CString(u"x = 1"));
    ASSERT_TRUE(m_pDb->SaveInboundGroup(group));
    EXPECT_EQ(Text(CString(u"SELECT [Alarms]") + Where(u"InboundGroups", u"InboundGroupID", group.GetId())),
              CString(u"208:90;212:2;"));
    // The three members cover the cases active, inactive and marked as deleted. They are added
    // after the group's save, since their rows need its Id.
    AddMember(group, 4);
    AddMember(group, 5, false);
    AddMember(group, 6, true, true);
    // Called with the group alone, this writes the whole list. The overload that also takes a
    // membership writes just that one.
    ASSERT_TRUE(m_pDb->SaveInboundGroupMembership(group));
    // The new Ids are written into the membership objects the group already holds.
    EXPECT_GT(group.GetMembership(0)->GetId(), 0);
    EXPECT_EQ(group.GetMembership(2)->GetId(), -1);  // deleted: no row
    EXPECT_EQ(Int(CString(u"SELECT COUNT(*)") + Where(u"Memberships", u"InboundGroupID", group.GetId())), 2);

    ASSERT_TRUE(m_pDb->GetInboundGroupList());
    std::shared_ptr<const CInboundGroup> pLoaded = CInboundGroup::GetObject(group.GetId());
    ASSERT_NE(pLoaded, nullptr);
    // A loaded group can't contain the deleted member, so the expected list is built without it.
    // The memberships are copied, so the two groups don't share objects.
    CInboundGroup expected(group);
    expected.RemoveAllMemberships();
    expected.AddMembership(std::make_shared<CInboundMembership>(*group.GetMembership(0)));
    expected.AddMembership(std::make_shared<CInboundMembership>(*group.GetMembership(1)));
    EXPECT_TRUE(pLoaded->IsEqualTo(expected));
    EXPECT_EQ(Members(*pLoaded), (MemberList{{4, true}, {5, false}}));
    EXPECT_NE(pLoaded->GetState(), nullptr);
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();

    // A queue project that is not registered loads as none; the save stores what the group holds.
    SetIds<EObjectType::Project>({});
    ASSERT_TRUE(m_pDb->GetInboundGroupList());
    EXPECT_EQ(CInboundGroup::GetObject(group.GetId())->GetQueueProjectId(), -1);
}

// The three families store their memberships alike; one row per family.
struct CFamilyCase;

// A fixture of its own, so that Run can use the inherited helpers and the members of the test. Run
// is static and public because kFamilies, outside the class, takes its address as a plain function
// pointer.
class ConfigMembershipsTest : public ConfigGroupsTest {
public:
    // The member pointers are template parameters with their full signatures. That is what selects
    // the right overload, since the save of a whole list and the save of one membership have the
    // same name.
    template <class TGroup, bool (CQelDbODBC::*pfnSaveGroup)(TGroup&, bool), bool (CQelDbODBC::*pfnLoad)(),
              bool (CQelDbODBC::*pfnRewrite)(TGroup&),
              bool (CQelDbODBC::*pfnSaveOne)(typename TGroup::Membership&, const TGroup&)>
    static void Run(ConfigMembershipsTest& test, const CFamilyCase& family);

    // Inserts into the table fail for agent 7.
    void RefuseAgentSeven(const char16_t* pszTable)
    {
        // The table name is part of the trigger name, so each family gets a trigger of its own.
        const CString strTrigger = CString(u"qel_no_seven_") + pszTable;
        if (m_bPg) {
            // PostgreSQL runs a function for a trigger. RETURN NEW lets the rows of other agents
            // through, and OR REPLACE is there because the function is defined again for each
            // family.
            m_pConn->Execute(CString(u"CREATE OR REPLACE FUNCTION qel_no_agent_seven() RETURNS trigger AS $$ BEGIN "
                                     u"IF NEW.\"AgentID\" = 7 THEN RAISE EXCEPTION 'agent seven'; END IF; RETURN NEW; END $$ "
                                     u"LANGUAGE plpgsql"));
            m_pConn->Execute(CString(u"CREATE TRIGGER ") + strTrigger + u" BEFORE INSERT ON " + Q(pszTable) +
                             u" FOR EACH ROW EXECUTE FUNCTION qel_no_agent_seven()");
        } else {
            // SQLite takes the statements in the trigger itself: the condition stands in WHEN, and
            // RAISE(ABORT) makes the insert fail.
            m_pConn->Execute(CString(u"CREATE TRIGGER ") + strTrigger + u" BEFORE INSERT ON " + Q(pszTable) +
                             u" WHEN NEW.\"AgentID\" = 7 BEGIN SELECT RAISE(ABORT, 'agent seven'); END");
        }
    }
};

// Holds the table and column names of one family together with the instance of Run made for it. It
// is declared before the fixture, whose Run takes it as a parameter, and defined after it.
struct CFamilyCase {
    const char* pszFamily;
    const char16_t* pszMembershipTable;
    const char16_t* pszMembershipId;
    const char16_t* pszGroupId;
    void (*pfnRun)(ConfigMembershipsTest& test, const CFamilyCase& family);
};

// Takes one family through a whole rewrite, a load, saves of one membership and a rewrite that
// fails. Each step starts from the rows the one before has left: the count goes 2, 3, 2, 3 and 2,
// and must end at 2. Moving a step therefore changes the numbers expected after it.
template <class TGroup, bool (CQelDbODBC::*pfnSaveGroup)(TGroup&, bool), bool (CQelDbODBC::*pfnLoad)(),
          bool (CQelDbODBC::*pfnRewrite)(TGroup&), bool (CQelDbODBC::*pfnSaveOne)(typename TGroup::Membership&, const TGroup&)>
void ConfigMembershipsTest::Run(ConfigMembershipsTest& test, const CFamilyCase& family)
{
    CQelDbODBC& db = *test.m_pDb;
    TGroup group;
    group.SetName(CString(u"Group"));
    // Default arguments don't apply to a call through a member pointer, so the second argument is
    // written out.
    ASSERT_TRUE((db.*pfnSaveGroup)(group, false));
    const CString strFrom = CString(u" FROM [") + family.pszMembershipTable + u"]";
    const CString strRows = CString(u"SELECT COUNT(*)") + strFrom + IdIs(family.pszGroupId, group.GetId());

    // Rewritten with A, B (deleted) and C: two rows, new Ids at every rewrite.
    AddMember(group, 4);
    AddMember(group, 5, true, true);
    AddMember(group, 6, false);
    ASSERT_TRUE((db.*pfnRewrite)(group));
    EXPECT_EQ(test.Int(strRows), 2);
    const LONG nFirstA = group.GetMembership(0)->GetId();
    EXPECT_GT(nFirstA, 0);
    EXPECT_EQ(group.GetMembership(1)->GetId(), -1);
    ASSERT_TRUE((db.*pfnRewrite)(group));
    // Unchanged members get new rows too, so a membership Id read before a rewrite is out of date
    // after it.
    EXPECT_GT(group.GetMembership(0)->GetId(), nFirstA);
    EXPECT_EQ(test.Int(strRows), 2);

    // A row of an agent that is not registered is not loaded, and goes at the next rewrite.
    test.Exec(CString(u"INSERT INTO [") + family.pszMembershipTable + u"] ([" + family.pszGroupId + u"], [AgentID], [Active]) VALUES (" +
              Num(group.GetId()) + u", 99, 1)");
    // The agents have to be registered before the load, which drops members whose agent it can't
    // find.
    SetIds<EObjectType::Agent>({4, 5, 6});
    ASSERT_TRUE((db.*pfnLoad)());
    TGroup loaded(*TGroup::GetObject(group.GetId()));
    EXPECT_EQ(Members(loaded), (MemberList{{4, true}, {6, false}}));
    // The load changes nothing in the table: the row of agent 99 still counts although the group
    // has only two members.
    EXPECT_EQ(test.Int(strRows), 3);
    ASSERT_TRUE((db.*pfnRewrite)(loaded));
    EXPECT_EQ(test.Int(strRows), 2);

    // One membership: added, rewritten, deleted, and then there is nothing to delete.
    typename TGroup::Membership one;
    one.SetAgentId(5);
    // The membership has no Id yet, so this inserts a row and writes the new Id into it; the same
    // call further down then updates that row. The group is passed as const, so its own member
    // list doesn't grow.
    ASSERT_TRUE((db.*pfnSaveOne)(one, loaded));
    ASSERT_GT(one.GetId(), 0);
    const CString strOne = CString(u"SELECT [Active]") + strFrom + IdIs(family.pszMembershipId, one.GetId());
    EXPECT_EQ(test.Int(strOne), 1);
    one.SetActive(false);
    ASSERT_TRUE((db.*pfnSaveOne)(one, loaded));
    EXPECT_EQ(test.Int(strOne), 0);
    EXPECT_EQ(test.Int(strRows), 3);
    // With the deleted flag set, the same save removes the row.
    one.SetDeleted(true);
    ASSERT_TRUE((db.*pfnSaveOne)(one, loaded));
    EXPECT_EQ(test.Int(strRows), 2);
    // Deleting a row that is already gone counts as success, and the count stays at 2.
    ASSERT_TRUE((db.*pfnSaveOne)(one, loaded));
    EXPECT_EQ(test.Int(strRows), 2);
    typename TGroup::Membership never;
    never.SetAgentId(6);
    never.SetDeleted(true);
    // A membership that was never stored and is marked deleted passes without an insert, and its
    // Id stays -1.
    ASSERT_TRUE((db.*pfnSaveOne)(never, loaded));
    EXPECT_EQ(never.GetId(), -1);
    EXPECT_EQ(test.Int(strRows), 2);

    // A rewrite that fails part-way keeps the rows as they were.
    test.Exec(CString(u"UPDATE [") + family.pszMembershipTable + u"] SET [Active]=1");
    TGroup failing(loaded);
    // Agent 7 comes last in the list, after two members that the table accepts, so the failure
    // comes when part of the list has been dealt with.
    AddMember(failing, 7);
    // Put in place only now, so the steps above run without the trigger.
    test.RefuseAgentSeven(family.pszMembershipTable);
    test.m_log.Clear();
    EXPECT_FALSE((db.*pfnRewrite)(failing));
    EXPECT_EQ(test.m_log.Errors().size(), 1u);
    EXPECT_EQ(test.Int(strRows), 2);
    EXPECT_EQ(test.Int(CString(u"SELECT COUNT(*)") + strFrom + u" WHERE [Active]=0"), 0);
}

// A further family needs a row here, and its group class must offer what Run uses: a Membership
// type, a lookup by Id and the four database methods.
const CFamilyCase kFamilies[] = {
    {"inbound", u"Memberships", u"MembershipID", u"InboundGroupID",
     &ConfigMembershipsTest::Run<CInboundGroup, &CQelDbODBC::SaveInboundGroup, &CQelDbODBC::GetInboundGroupList,
                                 &CQelDbODBC::SaveInboundGroupMembership, &CQelDbODBC::SaveInboundGroupMembership>},
    {"capi", u"CapiMemberships", u"CapiMembershipID", u"CapiGroupID",
     &ConfigMembershipsTest::Run<CCapiGroup, &CQelDbODBC::SaveCapiGroup, &CQelDbODBC::GetCapiGroupList,
                                 &CQelDbODBC::SaveCapiGroupMembership, &CQelDbODBC::SaveCapiGroupMembership>},
    {"coding", u"CodingMemberships", u"CodingMembershipID", u"CodingGroupID",
     &ConfigMembershipsTest::Run<CCodingGroup, &CQelDbODBC::SaveCodingGroup, &CQelDbODBC::GetCodingGroupList,
                                 &CQelDbODBC::SaveCodingGroupMembership, &CQelDbODBC::SaveCodingGroupMembership>},
};

TEST_P(ConfigMembershipsTest, EachFamilyStoresItsMembershipsAlike)
{
    for (const CFamilyCase& family : kFamilies) {
        SCOPED_TRACE(family.pszFamily);
        family.pfnRun(*this, family);
        // An ASSERT that fails in Run leaves only Run. Without this question the loop would go on
        // to the next family.
        if (HasFatalFailure()) return;
    }
}

TEST_P(ConfigGroupsTest, InboundSavesTestOnlyTheConnectedFlag)
{
    CInboundGroup group;
    group.SetName(CString(u"Offline"));
    // The inbound and skill saves below return false without connecting again, and the log stays
    // empty, so their caller learns of it by the return value alone.
    m_pDb->Disconnect();
    EXPECT_FALSE(m_pDb->SaveInboundGroup(group));
    EXPECT_FALSE(m_pDb->SaveInboundGroupMembership(group));
    // The save takes a reference it can write to, which a temporary object can't be bound to. The
    // object behind the pointer can, and it lives until the end of the statement.
    EXPECT_FALSE(m_pDb->SaveSkill(*std::make_shared<CSkill>()));
    EXPECT_FALSE(m_pDb->IsConnected());
    // The others reconnect.
    CCapiGroup capi;
    capi.SetName(CString(u"Online"));
    // This has to come last: once it has connected again, the three saves above would no longer
    // find the connection closed.
    EXPECT_TRUE(m_pDb->SaveCapiGroup(capi));
    EXPECT_TRUE(m_pDb->IsConnected());
    EXPECT_TRUE(m_log.Errors().empty());
}

// ---- CAPI and coding groups -------------------------------------------------------------------------------

TEST_P(ConfigGroupsTest, CapiGroupIgnoresItsAlarmsAndKeepsOnlyRegisteredSurveys)
{
    SetIds<EObjectType::SurveyTask>({8});
    CCapiGroup group;
    group.SetName(CString(u"Field"));
    group.SetDescription(CString(u"door to door"));
    group.SetSurveyId(8);
    ASSERT_TRUE(m_pDb->SaveCapiGroup(group));
    const CString strWhere = Where(u"CapiGroups", u"CapiGroupID", group.GetId());
    // Alarm text is put into the row directly. The loaded group must equal the saved one in spite
    // of it, and the save at the end of the test clears the column.
    Exec(CString(u"UPDATE [CapiGroups] SET [Alarms]='311:4;'") + IdIs(u"CapiGroupID", group.GetId()));
    ASSERT_TRUE(m_pDb->GetCapiGroupList());
    CCapiGroup loaded(*CCapiGroup::GetObject(group.GetId()));
    EXPECT_TRUE(loaded.IsEqualTo(group));
    EXPECT_EQ(loaded.GetSurveyId(), 8);

    SetIds<EObjectType::SurveyTask>({});
    ASSERT_TRUE(m_pDb->GetCapiGroupList());
    // Assigned from the registry anew, since the copy made before still holds survey 8.
    loaded = *CCapiGroup::GetObject(group.GetId());
    EXPECT_EQ(loaded.GetSurveyId(), -1);
    ASSERT_TRUE(m_pDb->SaveCapiGroup(loaded));
    // The load turned the unknown survey into -1, and the save has written that over the 8.
    EXPECT_EQ(Int(CString(u"SELECT [SurveyID]") + strWhere), -1);
    EXPECT_EQ(Text(CString(u"SELECT COALESCE([Alarms], '')") + strWhere), CString());
}

TEST_P(ConfigGroupsTest, CodingGroupKeepsItsContextAndReadsTheCodedQuestion)
{
    SetIds<EObjectType::SurveyTask>({8});
    CCodingGroup group;
    group.SetName(CString(u"Coders"));
    group.SetSurveyId(8);
    // The two lines are separated by a single carriage return, which has to come back as it is.
    group.SetContext(CString(u"Q1=source\rQ2=target"));
    group.SetIncludedInterviews(CCodingGroup::INCOMPLETE_ONLY);
    group.SetInterviewScript(CString(u"Age > 18"));
    ASSERT_TRUE(m_pDb->SaveCodingGroup(group));
    const CString strSet = IdIs(u"CodingGroupID", group.GetId());
    // The saves don't write this column, so the number is set directly. The load hands it out as
    // the text 17.
    Exec(CString(u"UPDATE [CodingGroups] SET [CodedQuestion]=17") + strSet);

    ASSERT_TRUE(m_pDb->GetCodingGroupList());
    CCodingGroup loaded(*CCodingGroup::GetObject(group.GetId()));
    EXPECT_EQ(loaded.GetSurveyId(), 8);
    EXPECT_EQ(loaded.GetContext(), group.GetContext());
    EXPECT_EQ(loaded.GetCodedQuestion(), CString(u"17"));
    EXPECT_EQ(loaded.GetIncludedInterviews(), CCodingGroup::INCOMPLETE_ONLY);
    EXPECT_EQ(loaded.GetInterviewScript(), group.GetInterviewScript());
    // The save leaves the coded question as it is stored.
    loaded.SetCodedQuestion(CString(u"Q9"));
    ASSERT_TRUE(m_pDb->SaveCodingGroup(loaded));
    // Had the save written the coded question, the 17 would be gone.
    EXPECT_EQ(Int(CString(u"SELECT [CodedQuestion]") + Where(u"CodingGroups", u"CodingGroupID", group.GetId())), 17);

    // No selection stored: all interviews.
    Exec(CString(u"UPDATE [CodingGroups] SET [InterviewSelection]=NULL, [CodedQuestion]=NULL") + strSet);
    ASSERT_TRUE(m_pDb->GetCodingGroupList());
    loaded = *CCodingGroup::GetObject(group.GetId());
    EXPECT_EQ(loaded.GetIncludedInterviews(), CCodingGroup::ALL_INTERVIEWS);
    // An empty column gives an empty text here and not a 0.
    EXPECT_EQ(loaded.GetCodedQuestion(), CString());
}

QEL_INSTANTIATE_BACKENDS(ConfigGroupsTest);
// Needed besides the line above: tests belong to the fixture they are written for, so the derived
// fixture is a suite of its own. For the same reason it doesn't run the group tests a second time.
QEL_INSTANTIATE_BACKENDS(ConfigMembershipsTest);

}  // namespace
