// The checks of an object update before it is stored: the acting source's rights, and the uniqueness of
// the new version among its kind's stored objects.
#include <gtest/gtest.h>

#include <memory>

#include "model/core/saveerror.h"
#include "model/settings/databaseconnectionconfiguration.h"
#include "server/update/membershipcontext.h"
#include "server/supervisor/supervisoractionsource.h"
#include "server/tests/updatetestenv.h"

namespace {

using updatetest::Code;
using updatetest::U8;

// Calls UpdateObject_CheckRights directly, so a result depends on the source's profile, the object
// and the two flags alone. Source builds the acting supervisor, Group the object to be judged, and
// Check reduces the answer to one number, 0 for passed.
class UpdateRightsTest : public updatetest::CUpdateTest {
protected:
    void SetUp() override
    {
        updatetest::CUpdateTest::SetUp();
        // Gives the rows for an existing object, which use Id 5, a stored group to refer to.
        AddOutboundGroup(5);
    }
    // A supervisor console's source for an agent with a profile built by fill (no profile when null).
    std::shared_ptr<CSupervisorActionSource> Source(const std::function<void(CRestrictionManagement&)>& fill)
    {
        // One number serves as agent Id, profile Id and name suffix, starting at 101. Each call
        // thus gets its own supervisor and profile, and no case inherits rights from another.
        const LONG nAgent = ++m_nNextAgent;
        CString strName;
        strName.Format(u"s%ld", nAgent);
        if (fill) AddProfile(nAgent, strName, fill);
        // -1 stands for no profile, which differs from a profile that grants nothing.
        AddSupervisor(nAgent, strName, fill ? nAgent : -1);
        // Registering yields only an Id; the rights check takes the source object, so it is looked
        // up at once.
        return FindSupervisorActionSource(
            RegisterSupervisorActionSource(CSupervisorActionSource::SOURCE_SUPERVISOR, -1, 4, nAgent, nAgent));
    }
    // The group is built but not stored, so a deleted version can be judged while the registry
    // keeps group 5 as it is.
    static std::shared_ptr<COutboundGroup> Group(LONG nId, bool bDeleted = false)
    {
        auto pGroup = std::make_shared<COutboundGroup>(nId);
        pGroup->SetDeleted(bDeleted);
        return pGroup;
    }
    int Check(std::shared_ptr<CSupervisorActionSource> pSource, std::shared_ptr<COutboundGroup> pGroup, bool bNew,
              bool bDefault)
    {
        int nError = 0;
        const bool bPassed = m_app->UpdateObject_CheckRights(pSource, pGroup, bNew, bDefault, nError);
        // The returned flag and the code must agree: since nError starts at 0, a refusal that sets
        // no code fails here, as does a pass that sets one.
        EXPECT_EQ(bPassed, nError == 0);
        return nError;
    }

    LONG m_nNextAgent = 100;
};

TEST_F(UpdateRightsTest, EachRefusalHasItsCode)
{
    constexpr SHORT nGroup = Code(EObjectType::OutboundGroup);
    // One right missing at a time from a profile that has them all.
    enum EMissing { None, View, Edit, Delete, New, ViewDefault, EditDefault };
    // The inner lambda runs later, inside Source, so it captures nMissing by value; a reference
    // would outlive the parameter.
    auto profile = [](EMissing nMissing) {
        return [=](CRestrictionManagement& m) {
            // New, delete and the two default rights are set per object type, while view and edit
            // are options of their own, set below.
            m.SetObjectSettings(nGroup, nMissing != New, nMissing != Delete, nMissing != ViewDefault,
                                nMissing != EditDefault);
            Allow(m, CRestrictionManagement::OPTION_VIEW, nGroup, nMissing != View, true);
            Allow(m, CRestrictionManagement::OPTION_EDIT, nGroup, nMissing != Edit, true);
        };
    };
    // The codes show the order of the checks. An unseen object gives 111 even when it is to be
    // deleted, so view comes first. A new object that is already deleted gives 114, but 112 when
    // the right to create is missing, so that right is judged earlier. A missing delete right
    // matters only when the deleted flag is set.
    struct {
        EMissing nMissing;
        bool bDeleted;
        bool bNew;
        bool bDefault;
        int nError;
    } cases[] = {
        // existing object
        {None, false, false, false, 0},
        {View, false, false, false, 111},
        {Edit, false, false, false, 112},
        {Delete, false, false, false, 0},
        {Delete, true, false, false, 112},
        {View, true, false, false, 111},
        {None, true, false, false, 0},
        // new object
        {New, false, true, false, 112},
        {None, true, true, false, 114},
        {New, true, true, false, 112},
        {View, false, true, false, 0},
        // default object, judged by the default rights alone, also when new is passed too
        {ViewDefault, false, false, true, 112},
        {EditDefault, false, false, true, 112},
        {None, true, false, true, 115},
        {New, false, true, true, 0},
        {View, false, false, true, 0},
    };
    for (const auto& c : cases) {
        // The default flag wins over the new flag: the row with both gets Id 0, not -1. Other new
        // objects get -1 and existing ones 5.
        const LONG nId = c.bDefault ? 0 : (c.bNew ? -1 : 5);
        EXPECT_EQ(c.nError, Check(Source(profile(c.nMissing)), Group(nId, c.bDeleted), c.bNew, c.bDefault))
            << "missing " << c.nMissing << (c.bDeleted ? " deleted" : "") << (c.bNew ? " new" : "")
            << (c.bDefault ? " default" : "");
    }
}

TEST_F(UpdateRightsTest, SourcesWithoutRightsAndTheServersOwn)
{
    EXPECT_EQ(111, Check(nullptr, Group(5), false, false));
    EXPECT_EQ(111, Check(Source(nullptr), Group(5), false, false));  // an agent without a profile
    // Without a profile even a new object gives 111, whereas a profile that merely lacks the right
    // to create gives 112.
    EXPECT_EQ(111, Check(Source(nullptr), Group(-1), true, false));
    // The server's own sources pass everything, a deleted default object too.
    for (int nSourceId : {m_app->GetLocalSupervisorSessionId(), m_app->GetServerActionSourceId()}) {
        std::shared_ptr<CSupervisorActionSource> pSource = FindSupervisorActionSource(nSourceId);
        ASSERT_TRUE(pSource);
        // Both sources act as the built-in user -3, which is what exempts them from the rights
        // that a profile would grant.
        EXPECT_EQ(-3, pSource->GetAgentId());
        // The same combination, deleted and default, gives 115 for a supervisor who has every
        // right.
        EXPECT_EQ(0, Check(pSource, Group(0, true), false, true));
    }
}

// Sources live in a registry reached through free functions, so the Ids compared here are relative
// to each other; no fixed number is expected.
TEST(SupervisorActionSourceTest, SameIdentityKeepsItsIdAndRemovedIdsAreNotGivenAgain)
{
    const int nFirst = RegisterSupervisorActionSource(2, -1, 4, 501, 7);
    EXPECT_EQ(nFirst, RegisterSupervisorActionSource(2, -1, 9, 501, 7));  // the module is not compared
    // Only the last argument differs from the first registration, and that is enough for a new
    // identity.
    EXPECT_NE(nFirst, RegisterSupervisorActionSource(2, -1, 4, 501, 8));
    const int nApi = RegisterSupervisorActionSource(3, 77, 1, 501, 7);
    RegisterSupervisorActionSource(8, 77, -1, -3, -1);  // same key, another kind
    std::list<std::shared_ptr<CSupervisorActionSource>> listApi;
    GetApiActionSourcesOfConnection(77, listApi);
    // Two sources share connection 77, but only the one of kind 3 counts as an API source.
    ASSERT_EQ(1u, listApi.size());
    EXPECT_EQ(nApi, listApi.front()->GetId());

    EXPECT_TRUE(RemoveSupervisorActionSource(nFirst));
    // The second removal finds nothing and says so, so a double removal is harmless.
    EXPECT_FALSE(RemoveSupervisorActionSource(nFirst));
    EXPECT_FALSE(FindSupervisorActionSource(nFirst));
    // 0 and -1 do not name a source, so callers may use them as "none", as Run further down does
    // with 0.
    EXPECT_FALSE(FindSupervisorActionSource(0));
    EXPECT_FALSE(FindSupervisorActionSource(-1));
    // The identity is that of nFirst, yet it gets a number above nApi. An Id kept from before the
    // removal therefore cannot reach the new source.
    EXPECT_GT(RegisterSupervisorActionSource(2, -1, 4, 501, 7), nApi);
}

// Puts objects in the registry with Add and asks whether another version may join them. Agents
// have a builder of their own because they are compared by user name and account, the other kinds
// by name.
class UniquenessTest : public updatetest::CUpdateTest {
protected:
    template <class T>
    static std::shared_ptr<T> Named(LONG nId, const char16_t* pszName, bool bDeleted = false)
    {
        auto p = std::make_shared<T>();
        p->SetId(nId);
        p->SetName(CString(pszName));
        p->SetDeleted(bDeleted);
        return p;
    }
    static std::shared_ptr<CAgent> Agent(LONG nId, const char16_t* pszUser, const char16_t* pszAccount = u"")
    {
        auto p = std::make_shared<CAgent>();
        p->SetId(nId);
        p->SetUserName(CString(pszUser));
        p->SetNTAccount(CString(pszAccount));
        return p;
    }
    // Returns 0 for unique, else the code. The type is normally the object's own; passing another
    // one shows how the check treats a kind it does not handle.
    int Validate(std::shared_ptr<const CQelObject> pObject, SHORT nType = -1)
    {
        // -7 marks a code that was left untouched. The check may leave it or write 0 when the
        // object is unique, but a clash must put a code of its own there.
        int nError = -7;
        const bool bUnique = m_app->UpdateObject_ValidateUniqueness(pObject, nType < 0 ? pObject->GetObjectType() : nType,
                                                                   nError);
        EXPECT_EQ(bUnique, nError == 0 || nError == -7) << nError;
        return bUnique ? 0 : nError;
    }
};

TEST_F(UniquenessTest, ClashRulesFollowTheStoredObjectsKind)
{
    ASSERT_TRUE(CAgent::Add(Agent(1, u"Sue", u"CORP\\sue"), true));
    EXPECT_EQ(601, Validate(Agent(2, u"sue")));  // agents ignore case
    EXPECT_EQ(0, Validate(Agent(1, u"SUE")));    // the stored version itself
    // Tom is a free user name, so the clash comes from the account alone and has its own code,
    // 602.
    EXPECT_EQ(602, Validate(Agent(2, u"Tom", u"corp\\SUE")));
    // Vic is stored without an account, so agent 4 below, also without one, would clash if empty
    // accounts were compared.
    ASSERT_TRUE(CAgent::Add(Agent(3, u"Vic"), true));
    EXPECT_EQ(0, Validate(Agent(4, u"Bea")));  // an empty account never clashes

    ASSERT_TRUE(CModule::Add(Named<CModule>(100, u"Dialler"), true));
    EXPECT_EQ(0, Validate(Named<CModule>(101, u"dialler")));  // modules compare exactly
    EXPECT_EQ(601, Validate(Named<CModule>(101, u"Dialler")));
    // The name Old is stored only on a deleted module, so 103 may take it.
    ASSERT_TRUE(CModule::Add(Named<CModule>(102, u"Old", true), true));
    EXPECT_EQ(0, Validate(Named<CModule>(103, u"Old")));  // a deleted stored object never clashes

    // Jobs of every kind share one name space; a job without a name never clashes.
    ASSERT_TRUE(CContactListJobEmail::Add(Named<CContactListJobEmail>(10, u"Nightly"), true));
    // Stores a nameless job for the nameless speech job 12 to be compared with.
    ASSERT_TRUE(CContactListJobEmail::Add(Named<CContactListJobEmail>(11, u""), true));
    // The stored Nightly is an e-mail job and the new one a speech job, so the search must cross
    // the job kinds.
    EXPECT_EQ(601, Validate(Named<CSpeechJob>(12, u"Nightly")));
    EXPECT_EQ(0, Validate(Named<CSpeechJob>(12, u"")));

    // A kind this check does not handle, the plain job code among them.
    EXPECT_EQ(114, Validate(Named<CSpeechJob>(13, u"x"), Code(EObjectType::Job)));
    // The passed type code decides, not the object's class: a module checked as a skill is
    // refused.
    EXPECT_EQ(114, Validate(Named<CModule>(13, u"x"), Code(EObjectType::Skill)));
}


// Calls UpdateObject_BeforeSave, the step that completes an object, checks its references and may
// still refuse it. The objects it refers to are put in the registry first; the step may also
// change the object passed in, which several tests read back.
class BeforeSaveTest : public updatetest::CUpdateTest {
protected:
    void SetUp() override
    {
        updatetest::CUpdateTest::SetUp();
        // 17 may edit inbound group 2 but not 3; it sees outbound group 5 and not 6; 7 is deleted.
        AddProfile(1, u"Leads", [](CRestrictionManagement& m) {
            const SHORT nInbound = Code(EObjectType::InboundGroup), nOutbound = Code(EObjectType::OutboundGroup);
            // The lists hold exceptions: the option is granted for the whole type except the Ids
            // listed, so 3 is withheld from the inbound groups and 6 from the outbound ones.
            CList<LONG, LONG> listThree, listSix;
            listThree.AddTail(3);
            listSix.AddTail(6);
            m.SetOptionSettings(CRestrictionManagement::OPTION_VIEW, nInbound, true, true, listThree);
            m.SetOptionSettings(CRestrictionManagement::OPTION_EDIT, nInbound, true, true, listThree);
            // Outbound groups get only the view option here, the one that decides below whether 17
            // may assign such a group.
            m.SetOptionSettings(CRestrictionManagement::OPTION_VIEW, nOutbound, true, true, listSix);
        });
        AddSupervisor(17, u"sue", 1);
        m_nSource = RegisterSupervisorActionSource(CSupervisorActionSource::SOURCE_SUPERVISOR, -1, 4, 17, 1);
        for (LONG nId : {2, 3}) AddGroup<CInboundGroup>(nId);
        // Id 4 exists, but as a CAPI group, so a coding group membership in 4 must fail because of
        // the kind.
        AddGroup<CCapiGroup>(4);
        AddOutboundGroup(5, u"five");
        AddOutboundGroup(6, u"six");
        auto pDeleted = std::make_shared<COutboundGroup>(7);
        pDeleted->SetName(CString(u"seven"));
        // Stored with the deleted flag, so group 7 can be found and must be refused for its state,
        // unlike the missing 8.
        pDeleted->SetDeleted(true);
        ASSERT_TRUE(COutboundGroup::Add(pDeleted, true));
    }
    template <class T>
    static void AddGroup(LONG nId)
    {
        auto p = std::make_shared<T>();
        p->SetId(nId);
        CString strName;
        strName.Format(u"g%ld", nId);
        p->SetName(strName);
        // ASSERT_TRUE leaves only this helper, so the set-up goes on after a failure here, though
        // the test is marked as failed.
        ASSERT_TRUE(T::Add(p, true));
    }
    static std::shared_ptr<CAgent> Agent(const char16_t* pszUser, const char16_t* pszFirst = u"",
                                         const char16_t* pszLast = u"")
    {
        auto p = std::make_shared<CAgent>();
        // Agent 40 is not stored; its Id serves to recognise the log lines.
        p->SetId(40);
        p->SetUserName(CString(pszUser));
        p->SetFirstName(CString(pszFirst));
        p->SetLastName(CString(pszLast));
        return p;
    }
    static CMembershipMap Groups(std::initializer_list<LONG> ids)
    {
        CMembershipMap map;
        // The memberships are empty because these tests look only at the group Ids, the keys of
        // the map.
        for (LONG nId : ids) map[nId] = std::make_shared<CGroupMembership>();
        return map;
    }
    // Three outcomes fit in one number: -1 for passed, 0 for a refusal that sets no code, and
    // otherwise the save error. A source of 0 stands for supervisor 17's.
    int Run(std::shared_ptr<CQelObject> pObject, CMembershipContext* pContext = nullptr, int nSource = 0)
    {
        int nError = 0;
        const bool bPassed = m_app->UpdateObject_BeforeSave(nSource ? nSource : m_nSource, pObject, pContext, nError);
        return bPassed ? -1 : nError;  // -1: passed
    }

    int m_nSource = -1;
};

TEST_F(BeforeSaveTest, AgentNamesAreCompleted)
{
    auto pNoName = Agent(u"");
    EXPECT_EQ(0, Run(pNoName));  // refused, the save error untouched
    EXPECT_TRUE(m_app->HasLine("CQelApp::UpdateObject_BeforeSave<Agent>: Missing name info (username, firstname and "
                               "lastname are all empty)! Object ID <40>. Supervisor ID: <17>"));

    auto pNameOnly = Agent(u"");
    pNameOnly->SetName(CString(u" Ann "));
    // The name is trimmed and also fills the empty display name; both are read from the object the
    // caller passed in.
    EXPECT_EQ(-1, Run(pNameOnly));
    EXPECT_EQ("Ann", U8(pNameOnly->GetName()));
    EXPECT_EQ("Ann", U8(pNameOnly->GetDisplayName()));

    auto pFullName = Agent(u"", u"Ann", u"Lee");
    EXPECT_EQ(-1, Run(pFullName));
    // First and last name are joined with a space to make the missing name.
    EXPECT_EQ("Ann Lee", U8(pFullName->GetName()));
}

TEST_F(BeforeSaveTest, MembershipsAndOutboundGroupOfAnAgent)
{
    // Without a value the outbound group stays as it was, while 0 and -1 are stored although no
    // such group exists. Any other Id must name a live group that the supervisor sees.
    struct {
        std::optional<LONG> nOutbound;
        CMembershipMap mapInbound;
        CMembershipMap mapCoding;
        int nResult;
        LONG nStoredOutbound;
    } cases[] = {
        {0, {}, {}, -1, 0},
        {-1, {}, {}, -1, -1},
        {5, {}, {}, -1, 5},
        {6, {}, {}, 115, 9},   // not visible to 17
        {7, {}, {}, 115, 9},   // deleted
        {8, {}, {}, 115, 9},   // missing
        {std::nullopt, Groups({2}), {}, -1, 9},
        {std::nullopt, Groups({3}), {}, 112, 9},  // no edit right
        {std::nullopt, Groups({9}), {}, 110, 9},
        {std::nullopt, {}, Groups({4}), 110, 9},  // a CAPI group's id is no coding group
        {5, Groups({3}), {}, 112, 9},             // the outbound group is not reached
    };
    for (auto& c : cases) {
        auto pAgent = Agent(u"bob");
        // 9 is the group before the call: where it is still there afterwards, nothing was
        // assigned.
        pAgent->SetOutboundGroupId(9);
        CMembershipContext context;
        context.nOutboundGroupId = c.nOutbound;
        // An empty map leaves the context's member as constructed, so the row says nothing about
        // memberships instead of asking for none.
        if (!c.mapInbound.empty()) context.mapInbound = c.mapInbound;
        if (!c.mapCoding.empty()) context.mapCoding = c.mapCoding;
        EXPECT_EQ(c.nResult, Run(pAgent, &context)) << c.nOutbound.value_or(-99);
        EXPECT_EQ(c.nStoredOutbound, pAgent->GetOutboundGroupId()) << c.nOutbound.value_or(-99);
    }
    // Unusable but allowed fits groups 7 and 8, which fail for their state and not for a missing
    // right.
    EXPECT_TRUE(m_app->HasLine("Update outboundgroup failed! IsUsable: <0>, IsAllowed: <1>. Object ID <40>"));
    EXPECT_TRUE(m_app->HasLine("CQelApp::UpdateObject_BeforeSave<Agent>: Groups are not valid! Object ID <40>"));

    // The built-in user needs no rights, only groups that exist.
    CMembershipContext context;
    // Inbound group 3 and outbound group 6 are the two that were refused to supervisor 17 above.
    context.mapInbound = Groups({3});
    context.nOutboundGroupId = 6;
    EXPECT_EQ(-1, Run(Agent(u"bob"), &context, m_app->GetLocalSupervisorSessionId()));
    context.mapInbound = Groups({9});
    // Being exempt from rights does not make a missing group acceptable: inbound group 9 gives 110
    // here as well.
    EXPECT_EQ(110, Run(Agent(u"bob"), &context, m_app->GetLocalSupervisorSessionId()));
}

TEST_F(BeforeSaveTest, KindsAndSources)
{
    // An unknown source or a source whose agent is gone; a kind this step does not handle.
    int nError = 0;
    EXPECT_FALSE(m_app->UpdateObject_BeforeSave(9999, Agent(u"bob"), nullptr, nError));
    EXPECT_EQ(0, nError);
    // The source is registered, but no agent 55 was added, so the lookup of its agent fails.
    const int nGone = RegisterSupervisorActionSource(CSupervisorActionSource::SOURCE_SUPERVISOR, -1, 4, 55, 1);
    EXPECT_EQ(111, Run(Agent(u"bob"), nullptr, nGone));
    // 0 here means refused without a code: outbound groups are not handled by this step, whereas
    // the module below passes.
    EXPECT_EQ(0, Run(std::make_shared<COutboundGroup>(5)));
    EXPECT_EQ(-1, Run(std::make_shared<CModule>()));

    // A speech job link needs its speech job; a speech job that a link uses cannot be deleted.
    auto pJob = std::make_shared<CSpeechJob>();
    pJob->SetId(60);
    pJob->SetName(CString(u"Analytics"));
    ASSERT_TRUE(CSpeechJob::Add(pJob, true));
    auto pLink = std::make_shared<CSpeechJobLink>();
    pLink->SetId(61);
    pLink->SetJobId(60);
    EXPECT_EQ(-1, Run(pLink));
    pLink->SetJobId(62);
    EXPECT_EQ(110, Run(pLink));
    // The link points to job 60 again before it is stored, which makes it a live user of that job.
    pLink->SetJobId(60);
    ASSERT_TRUE(CSpeechJobLink::Add(pLink, true));
    // A copy carries the deleted flag, so the registry's job 60 stays undeleted while its deletion
    // is judged.
    auto pDeletedJob = std::make_shared<CSpeechJob>(*pJob);
    pDeletedJob->SetDeleted(true);
    EXPECT_EQ(105, Run(pDeletedJob));
}

TEST_F(BeforeSaveTest, DatabaseConnectionConfigurations)
{
    auto configuration = [](LONG nId, LONG nType, bool bDeleted, const char16_t* pszConnect) {
        auto p = std::make_shared<CDatabaseConnectionConfiguration>();
        p->SetId(nId);
        p->SetType(nType);
        p->SetDeleted(bDeleted);
        p->SetName(CString(u"Lists"));
        p->SetConnectionString(CString(pszConnect));
        return p;
    };
    const char16_t* pszStored = u"Driver={PostgreSQL Unicode};Server=db;Database=lists;Uid=qel;Pwd=secret";
    ASSERT_TRUE(CDatabaseConnectionConfiguration::Add(configuration(12, 3, false, pszStored), true));
    auto pTask = std::make_shared<CSurveyTask>();
    pTask->SetId(70);
    // The stored task makes configuration 12 one that is in use, which is what blocks its deletion
    // below.
    pTask->SetDatabaseConnectionConfigurationId(12);
    ASSERT_TRUE(CSurveyTask::Add(pTask, true));

    EXPECT_EQ(-1, Run(configuration(-1, 3, false, u"")));
    EXPECT_EQ(112, Run(configuration(-1, 2, false, u"")));
    // The stored configuration has type 3 and is in use, yet type 8 gives 112 and not 105, so the
    // type is judged before the use.
    EXPECT_EQ(112, Run(configuration(12, 8, true, u"")));
    EXPECT_EQ(105, Run(configuration(12, 3, true, pszStored)));
    // An Id other than -1 must belong to a stored configuration, and 13 does not.
    EXPECT_EQ(103, Run(configuration(13, 3, false, u"")));

    // The masked password a client sends back is replaced by the stored one; a new string needs its own.
    auto pMasked = configuration(12, 3, false, u"Driver={PostgreSQL Unicode};Server=db;Database=lists;Uid=qel;Pwd=***");
    // Apart from the password the string equals the stored one, so the stored password can stand
    // in for the mask.
    EXPECT_EQ(-1, Run(pMasked));
    EXPECT_EQ(CString(pszStored), pMasked->GetConnectionString());
    // Server and database differ from the stored string, so the mask is not filled in: the stored
    // password is not handed on to another server.
    EXPECT_EQ(110, Run(configuration(12, 3, false, u"Driver={PostgreSQL Unicode};Server=other;Uid=qel;Pwd=***")));

    // Once no live task uses it, it may be deleted.
    auto pDeletedTask = std::make_shared<CSurveyTask>(*pTask);
    pDeletedTask->SetDeleted(true);
    // The task is exchanged for a deleted copy, since a stored version is replaced and not edited
    // in place.
    ASSERT_TRUE(CSurveyTask::Replace(CSurveyTask::GetObject(70), pDeletedTask));
    // The same deletion gave 105 while the task was live.
    EXPECT_EQ(-1, Run(configuration(12, 3, true, pszStored)));
}

}  // namespace
