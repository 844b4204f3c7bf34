// The server's side of an agent: companions in the registry, status texts, rights, the pause-alarm text,
// the merge of a supervisor's edit, outbound categories and the reasons for no call.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "model/agents/agentsharedstate.h"
#include "model/rights/skill.h"
#include "model/tasks/vbscripttask.h"
#include "tevcmn/statictools.h"
#include "server/agents/roundrobinidlist.h"
#include "server/agents/agentsockets.h"
#include "server/agents/registryagentruntime.h"
#include "server/agents/serveragent.h"
#include "server/stats/session.h"
#include "server/tests/agentconnectionstandins.h"
#include "server/tests/updatetestenv.h"

// The file's own namespace keeps its names from the files compiled with it.
namespace serveragenttest {

using namespace updatetest;

namespace {

// Answers the outbound questions as the test sets them and records the posts.
class CTestOutboundServices : public IAgentOutboundServices {
public:
    // The object installs itself in a process-wide slot, so a test gets these answers just by
    // declaring it as a local. It has to stay in scope for as long as the test calls into
    // serveragent.
    CTestOutboundServices() { serveragent::SetOutboundServices(this); }
    ~CTestOutboundServices() override
    {
        // The slot is emptied before the payloads go, so no call can reach this object while it is
        // being destroyed.
        serveragent::SetOutboundServices(nullptr);
        // Requests recorded here never reach a real handler, so nobody else frees them. The cast
        // fits only because each recorded lParam is a CAgentQuotaCategoriesRequest made with new;
        // recording another message kind here would need its own clean-up.
        for (const Post& post : m_vecPosts)
            delete reinterpret_cast<CAgentQuotaCategoriesRequest*>(post.lParam);
    }

    bool IsMainThread() override { return m_bMainThread; }
    bool PostToMainThread(UINT nMessage, WPARAM wParam, LPARAM lParam) override
    {
        // A task id of -1 marks a post to the main thread, which tells it apart from one made
        // through SetTaskReady. Returning true reports the post as delivered, so the record takes
        // charge of the payload.
        m_vecPosts.push_back({nMessage, wParam, lParam, -1});
        return true;
    }
    bool IsTaskLoaded(LONG) override { return m_bLoaded; }
    bool IsTaskImporting(LONG) override { return m_bImporting; }
    bool SetTaskReady(LONG nTaskId, UINT nMessage, LPARAM lParam) override
    {
        // SetTaskReady passes no wParam, so 0 is recorded. What the tests look at is the task id
        // and the payload to be sent once the task is loaded.
        m_vecPosts.push_back({nMessage, 0, lParam, nTaskId});
        return true;
    }
    void GetSurveySkillCategories(LONG, const CAgent&, CContactCategoryArray& arrOut) override
    {
        // Each byte becomes a category of its own that is one byte long: {0x01, 0x02} gives two
        // categories, not one of two bytes.
        for (BYTE b : m_vecSkillBytes) {
            CContactCategory c;
            c.SetBytes(&b, 1);
            arrOut.Add(c);
        }
    }
    bool IsSurveyTargetReached(LONG) override { return m_bTargetReached; }
    // The dump test expects this line unchanged as the last line of its text, tab and line end
    // included.
    CString GetSurveyQuotaStatus(LONG, const CAgent&) override { return CString(u"\tquota status\r\n"); }
    void GetOutboundGroupReasonsNoCall(LONG nGroupId, const CAgent&, CList<CReasonNoCall>& listOut) override
    {
        CReasonNoCall reason;
        // Adding 100 keeps these reasons apart from the codes 10 to 14 that the reasons test
        // expects from serveragent itself: group 3 answers 103.
        reason.m_nReason = static_cast<SHORT>(100 + nGroupId);
        listOut.AddTail(reason);
    }

    struct Post {
        UINT nMessage;
        WPARAM wParam;
        LPARAM lParam;
        LONG nTaskId;
    };
    // Takes the payloads over: {agent id, refill}.
    std::vector<std::pair<LONGLONG, LONGLONG>> TakePayloads()
    {
        // The payloads are only read here. They stay in m_vecPosts and the destructor frees them,
        // so the result holds plain copies of the numbers and this can be called more than once.
        std::vector<std::pair<LONGLONG, LONGLONG>> out;
        for (const Post& post : m_vecPosts) {
            const auto* p = reinterpret_cast<const CAgentQuotaCategoriesRequest*>(post.lParam);
            out.emplace_back(p->nAgentId, p->nRefill);
        }
        return out;
    }

    // The defaults describe the simplest case: on the main thread, with the task loaded and not
    // importing, so categories are computed at once and nothing is posted. A test changes one
    // answer at a time to reach the other paths.
    bool m_bMainThread = true;
    bool m_bLoaded = true;
    bool m_bImporting = false;
    bool m_bTargetReached = false;
    std::vector<BYTE> m_vecSkillBytes;
    std::vector<Post> m_vecPosts;
};

// Session saves go nowhere: the copies are freed at once.
class CStatsPostSink : public IAgentStateServices {
public:
    CStatsPostSink() { CAgentState::SetServices(this); }
    ~CStatsPostSink() override { CAgentState::SetServices(nullptr); }
    SHORT GetSessionSaveInterval() const override { return 30; }
    bool PostToStatistics(UINT, WPARAM, LPARAM) override { return false; }
    void RequestNextCallStats(ULONGLONG, UINT, LONG, const CContactListIdList&, bool, LONG) override {}
    void RequestCallsStats(ULONGLONG, UINT, LONG, const CContactListIdList&, const COleDateTime&, LONG) override {}
};

// Agents, skills, pauses, tasks and groups are stored through static Add methods, so they outlive
// the test object. That is why the helpers are static and why TearDown has to empty registries for
// the next test.
class ServerAgentTest : public CUpdateTest {
protected:
    void SetUp() override
    {
        // The factory has to be in place before the base set-up, because agents get their
        // companions when they are stored. The first test checks this on the built-in user, whom
        // no code in this file adds.
        serveragent::InstallCompanionFactory();
        CUpdateTest::SetUp();
    }
    void TearDown() override
    {
        // The base clears up first, and the factory goes last, once the registries named here have
        // been emptied.
        CUpdateTest::TearDown();
        CSkill::EraseAll();
        CVBScriptTask::EraseAll(false);
        CAgent::SetCompanionFactory(nullptr);
    }

    static std::shared_ptr<const CAgent> AddAgent(LONG nId, const char16_t* pszUserName, LONG nProfileId = 1)
    {
        auto pAgent = std::make_shared<CAgent>();
        pAgent->SetId(nId);
        pAgent->SetUserName(CString(pszUserName));
        pAgent->SetRestrictionId(nProfileId);
        // EXPECT is used because the ASSERT macros return without a value and so do not compile in
        // a function that returns one. The agent is then fetched by id, so that tests work on the
        // object the registry hands out.
        EXPECT_TRUE(CAgent::Add(pAgent, true));
        return CAgent::GetObject(nId, false);
    }
    static void AddPause(LONG nId, const char16_t* pszName, const char16_t* pszDescription = u"", bool bDeleted = false)
    {
        auto pPause = std::make_shared<CPause>();
        pPause->SetId(nId);
        pPause->SetName(CString(pszName));
        pPause->SetDescription(CString(pszDescription));
        pPause->SetDeleted(bDeleted);
        // A failing ASSERT in a helper leaves only the helper; the calling test carries on and is
        // reported as failed.
        ASSERT_TRUE(CPause::Add(pPause, true));
    }
    static void AddSkill(LONG nId)
    {
        auto pSkill = std::make_shared<CSkill>();
        pSkill->SetId(nId);
        pSkill->SetName(CString(u"skill ") + CStaticTools::ToString(static_cast<int32_t>(nId)));
        ASSERT_TRUE(CSkill::Add(pSkill, true));
    }
    // The task type decides which registry takes the task, and the group is tied to it by task id
    // alone. Tests use this to set a survey against a script that is otherwise stored in the same
    // way.
    template <class Task>
    static void AddTaskWithGroup(LONG nTaskId, LONG nGroupId, const char16_t* pszTaskName)
    {
        auto pTask = std::make_shared<Task>();
        pTask->SetId(nTaskId);
        pTask->SetName(CString(pszTaskName));
        ASSERT_TRUE(Task::Add(pTask, true));
        auto pGroup = std::make_shared<COutboundGroup>(nGroupId);
        pGroup->SetName(CString(u"group ") + CStaticTools::ToString(static_cast<int32_t>(nGroupId)));
        pGroup->SetTaskId(nTaskId);
        ASSERT_TRUE(COutboundGroup::Add(pGroup, true));
    }
    // Gives the categories as hex text in the order the state holds them, so a test can compare
    // order as well as content. An empty category reads "0x".
    static std::vector<CString> SkillCategories(const CAgent& agent)
    {
        CContactCategoryArray arr;
        agent.GetServerState()->GetSkillCategories(arr);
        std::vector<CString> out;
        for (INT_PTR i = 0; i < arr.GetSize(); ++i)
            out.push_back(arr[i].ToHexString());
        return out;
    }
};

}  // namespace

// Storing an edited agent makes a new object under the same id, while the run-time companions are
// carried over. The test keeps the old version in pStored beside the new one in pNew and checks
// that a change through either shows in the other.
TEST_F(ServerAgentTest, StoredAgentsGetCompanionsThatEveryVersionShares)
{
    const auto pStored = AddAgent(7, u"ann");
    ASSERT_TRUE(pStored->GetServerState() && pStored->GetSockets() && pStored->GetMembershipsState());
    ASSERT_TRUE(pStored->GetAgentState());
    const auto pBuiltIn = CAgent::GetObject(CAgent::BUILTIN_USER_ID, false);
    ASSERT_TRUE(pBuiltIn && pBuiltIn->GetServerState()) << "the built-in user has them too";

    // A working copy, edited and stored back, keeps the logged-on agent's run-time state.
    pStored->GetServerState()->SetRequestedPauseId(4);
    {
        // The edit works on a copy and sits in its own block, so it is finished before the agent
        // is fetched again below.
        CLFObjectEdit<CAgent> edit(CAgent::GetObject(7, false));
        ASSERT_TRUE(edit.HasObject());
        edit->SetLastName(CString(u"Smith"));
        EXPECT_TRUE(edit->IsVersionOf(*pStored));
        ASSERT_TRUE(edit.Save(true));
    }
    const auto pNew = CAgent::GetObject(7, false);
    EXPECT_EQ(CString(u"Smith"), pNew->GetLastName());
    // This compares the pointers: both versions hold the very same state object, which is why the
    // pause id 4 set before the edit is still there after it.
    EXPECT_EQ(pStored->GetServerState(), pNew->GetServerState());
    EXPECT_EQ(4, pNew->GetServerState()->GetRequestedPauseId());

    // The quota engine's answers per quota category and the server state's are one store, every version's.
    CContactCategory allowed, refused;
    allowed.SetBytes(std::vector<BYTE>{1});
    refused.SetBytes(std::vector<BYTE>{2});
    // One answer is written through the agent and the other through the server state, and each is
    // then read back by the opposite route and from the newer version. Two separate stores would
    // fail one of the two reads.
    pStored->SetQuotaCategoryAllowed(allowed, true);
    pStored->GetServerState()->MarkQuotaCategoryNotInSkills(refused);
    bool bAllowed = false;
    ASSERT_TRUE(pNew->GetServerState()->GetQuotaCategoryInSkills(allowed, bAllowed));
    EXPECT_TRUE(bAllowed);
    ASSERT_TRUE(pNew->GetQuotaCategoryAllowed(refused, bAllowed));
    EXPECT_FALSE(bAllowed);
    pNew->GetServerState()->ClearQuotaCategories();
    EXPECT_FALSE(pStored->GetQuotaCategoryAllowed(allowed, bAllowed));

    CAgent assigned;
    assigned = *pStored;
    EXPECT_EQ(pStored->GetSockets(), assigned.GetSockets()) << "assignment shares them";
    // IsLocked goes with holding the companions: it is true after the assignment has shared them
    // and false once Unlock has dropped them.
    EXPECT_TRUE(assigned.IsLocked());

    // A default agent shares nothing with a stored one; another stored agent has companions of its own.
    CAgent defaults;
    EXPECT_TRUE(defaults.SharesNothingWith(*pStored));
    EXPECT_FALSE(defaults.GetServerState());
    defaults.SetQuotaCategoryAllowed(allowed, true);
    EXPECT_FALSE(defaults.GetQuotaCategoryAllowed(allowed, bAllowed)) << "no run-time state keeps no answers";
    const auto pOther = AddAgent(8, u"bob");
    EXPECT_TRUE(pOther->SharesNothingWith(*pStored));
    EXPECT_FALSE(pOther->IsVersionOf(*pStored));

    // Unlock drops them from the object it is called on only.
    assigned.Unlock();
    EXPECT_FALSE(assigned.GetServerState());
    EXPECT_FALSE(assigned.IsLocked());
    EXPECT_TRUE(pStored->GetServerState());
}

TEST_F(ServerAgentTest, StatusAndPauseTexts)
{
    AddPause(5, u"Lunch", u"Lunch break");
    AddPause(6, u"Smoke");
    AddPause(9, u"Old", u"", true);
    const auto pAgent = AddAgent(7, u"ann");
    // Status 2 takes its text from the current pause, the other rows from the status alone. Pause
    // 5 has a description, so the pause text is "Lunch break", while pause 6 has none and falls
    // back to its name. The deleted pause 9 gives an empty status text but still "Old" as pause
    // text. Of the ids without a stored pause, -2 reads "Coverage" in both texts, and -1 gets the
    // general wording.
    const struct {
        LONG nStatus;
        LONG nPause;
        const char16_t* pszStatus;
        const char16_t* pszPause;
        bool bWorking;
    } cases[] = {
        {0, 0, u"Logged off", u"No pause reason specified", false},
        {1, 0, u"Ready", u"No pause reason specified", false},
        {2, 5, u"Lunch", u"Lunch break", false},
        {2, 6, u"Smoke", u"Smoke", false},
        {2, 9, u"", u"Old", false},
        {2, -2, u"Coverage", u"Coverage", false},
        {2, -1, u"Having a break", u"No pause reason specified", false},
        {3, 0, u"Inbound call", u"No pause reason specified", true},
        {13, 0, u"Call me processing", u"No pause reason specified", true},
        {14, 0, u"Key-in", u"No pause reason specified", false},
        {18, 0, u"Predictive dialing", u"No pause reason specified", false},
    };
    for (const auto& c : cases) {
        // The status and the pause id are both set for every row, so nothing carries over from the
        // row before.
        pAgent->SetStatusId(c.nStatus);
        pAgent->GetAgentState()->SetCurrentPauseId(c.nPause);
        EXPECT_EQ(CString(c.pszStatus), serveragent::GetStatusText(*pAgent)) << c.nStatus << "/" << c.nPause;
        EXPECT_EQ(CString(c.pszPause), serveragent::GetPauseText(*pAgent)) << c.nStatus << "/" << c.nPause;
        EXPECT_EQ(c.bWorking, serveragent::IsWorking(*pAgent)) << c.nStatus;
    }
    pAgent->SetStatusId(4);
    const CString strState = serveragent::GetStateText(*pAgent);
    // Find returns -1 when the text is missing, so 0 or more means found; the rest of the wording
    // is left open.
    EXPECT_GE(strState.Find(u"State"), 0) << strState.ToUtf8();
}

TEST_F(ServerAgentTest, RightsWithoutAProfileAreTheBuiltInUsersAlone)
{
    // The profile grants viewing for all skills and not editing, so one agent shows both a granted
    // and a refused right.
    AddProfile(1, u"viewer", [](CRestrictionManagement& m) { AllowAll(m, Code(EObjectType::Skill), false); });
    const auto pWithProfile = AddAgent(7, u"ann", 1);
    // Profile -1 stands for no profile, and 55 is an id under which none is stored. For an
    // ordinary agent both refuse.
    const auto pWithout = AddAgent(8, u"bob", -1);
    const auto pMissing = AddAgent(9, u"cy", 55);
    const LONG nView = CRestrictionManagement::OPTION_VIEW, nEdit = CRestrictionManagement::OPTION_EDIT;
    const SHORT nSkill = Code(EObjectType::Skill);
    EXPECT_TRUE(serveragent::HasRight(*pWithProfile, nView, nSkill, 3));
    EXPECT_FALSE(serveragent::HasRight(*pWithProfile, nEdit, nSkill, 3));
    EXPECT_FALSE(serveragent::HasRight(*pWithout, nView, nSkill, 3));
    EXPECT_FALSE(serveragent::HasRight(*pMissing, nView, nSkill, 3));

    CAgent builtIn;
    builtIn.SetId(CAgent::BUILTIN_USER_ID);
    // Only the built-in user's id together with -1 grants everything. Giving the same user profile
    // 55 loses even the right to view, so the exception hangs on having no profile, not on the id
    // alone.
    builtIn.SetRestrictionId(-1);
    EXPECT_TRUE(serveragent::HasRight(builtIn, nEdit, nSkill, 3));
    builtIn.SetRestrictionId(55);
    EXPECT_FALSE(serveragent::HasRight(builtIn, nView, nSkill, 3)) << "a profile that is not there refuses all";
}

// The result has three forms: the agent's id, 0 for an empty name and -1 when no agent matches.
// Callers have to tell 0 from -1.
TEST_F(ServerAgentTest, FindIdByDisplayNameIgnoresCaseAndDeletedAgents)
{
    AddAgent(7, u"Ann");
    auto pGone = std::make_shared<CAgent>();
    pGone->SetId(8);
    pGone->SetUserName(CString(u"Bob"));
    pGone->SetDeleted(true);
    ASSERT_TRUE(CAgent::Add(pGone, true));
    EXPECT_EQ(0, serveragent::FindIdByDisplayName(CString()));
    EXPECT_EQ(7, serveragent::FindIdByDisplayName(u"aNN"));
    EXPECT_EQ(-1, serveragent::FindIdByDisplayName(u"bob"));
    EXPECT_EQ(-1, serveragent::FindIdByDisplayName(u"Nobody"));
}

// The text is a run of "pause id:seconds;" entries. Writing and reading are checked on separate
// agents, because reading also accepts a longer form that writing does not produce here.
TEST_F(ServerAgentTest, PauseAlarmTextWritesEnabledAlarmsBySecondsAndReadsBothForms)
{
    AddPause(3, u"p3");
    AddPause(4, u"p4");
    AddPause(5, u"p5");
    AddPause(7, u"p7");
    CAgent agent;
    agent.SetPauseAlarm(7, true, COleDateTimeSpan(0, 0, 5, 0));
    // A span built from a double counts days, hence the division by 86400. The 59.6 seconds are
    // written as 60, so seconds are rounded, not cut off.
    agent.SetPauseAlarm(3, true, COleDateTimeSpan(59.6 / 86400.0));
    agent.SetPauseAlarm(5, false, COleDateTimeSpan(0, 0, 0, 10));
    agent.SetPauseAlarm(12, true, COleDateTimeSpan(0, 0, 0, 10));  // no such pause
    // Pause 7 was set first but comes second, so entries are in order of pause id. The disabled
    // alarm for 5 and the one for the unknown pause 12 are left out.
    EXPECT_EQ(CString(u"3:60;7:300;"), serveragent::GetPauseAlarmsText(agent));

    CAgent read;
    read.SetPauseAlarm(7, true, COleDateTimeSpan(0, 0, 0, 42));
    // "3:60" sets an enabled alarm of 60 seconds, and "5:0:20" carries the enabled flag in the
    // middle, here 0 for off. The other entries are skipped one by one: "9:x" has no number,
    // "4:1:2:3" has too many parts and 12 is no pause. A bad entry does not stop the reading, as 5
    // comes after two of them and is still taken.
    serveragent::SetPauseAlarmsFromText(read, u"3:60;9:x;4:1:2:3;5:0:20;12:30;");
    bool bEnabled = false;
    COleDateTimeSpan span;
    ASSERT_TRUE(read.GetPauseAlarm(3, bEnabled, span));
    EXPECT_TRUE(bEnabled);
    // A span is kept as a fraction of a day, so seconds are compared within a tolerance.
    EXPECT_NEAR(60.0, span.GetTotalSeconds(), 0.01);
    ASSERT_TRUE(read.GetPauseAlarm(5, bEnabled, span)) << "the three-part form of older rows";
    EXPECT_FALSE(bEnabled);
    EXPECT_NEAR(20.0, span.GetTotalSeconds(), 0.01);
    ASSERT_TRUE(read.GetPauseAlarm(7, bEnabled, span)) << "pauses not named keep their alarm";
    EXPECT_NEAR(42.0, span.GetTotalSeconds(), 0.01);
    EXPECT_FALSE(read.GetPauseAlarm(4, bEnabled, span)) << "four parts";
    EXPECT_FALSE(read.GetPauseAlarm(12, bEnabled, span)) << "no such pause";
}

// The merge takes the supervisor's edit, the stored agent and the supervisor's id, and changes the
// edit in place. Which skills count as visible follows from the supervisor's own profile.
TEST_F(ServerAgentTest, ASupervisorsEditKeepsWhatItCouldNotSeeOrResolve)
{
    AddSkill(1);
    AddSkill(2);
    AddSkill(3);
    AddProfile(1, u"sees skill 1", [](CRestrictionManagement& m) {
        CList<LONG, LONG> listOnly;
        listOnly.AddTail(1);
        // Only skill 1 is listed for viewing, so for supervisor 20 the skills 2 and 3 are hidden.
        m.SetOptionSettings(CRestrictionManagement::OPTION_VIEW, Code(EObjectType::Skill), false, false, listOnly);
    });
    AddAgent(20, u"sue", 1);

    CAgent stored;
    stored.SetCoverageRouteId(4);
    stored.SetRestrictionId(5);
    stored.SetOutboundGroupId(6);
    stored.SetSkillValue(1, 10);
    stored.SetSkillValue(2, 20);
    stored.SetSkillValue(3, 30);
    CAgent edit;
    // In the coverage route and the outbound group, -2 means that the sender could not resolve the
    // value, so the stored 4 and 6 come back. The profile id 7 is an ordinary value and replaces
    // the stored 5.
    edit.SetCoverageRouteId(-2);
    edit.SetRestrictionId(7);
    edit.SetOutboundGroupId(-2);
    edit.SetSkillValue(1, -1);  // visible, sent as -1: the stored value
    edit.SetSkillValue(2, 99);  // not visible: the stored value whatever was sent
    serveragent::TakeHiddenValuesFrom(edit, stored, 20);
    EXPECT_EQ(4, edit.GetCoverageRouteId());
    EXPECT_EQ(7, edit.GetRestrictionId());
    EXPECT_EQ(6, edit.GetOutboundGroupId());
    EXPECT_EQ(10, edit.GetSkillValue(1));
    EXPECT_EQ(20, edit.GetSkillValue(2));
    // The edit never mentioned skill 3. It is hidden from this supervisor, so its stored 30 is
    // added; otherwise saving the edit would lose it.
    EXPECT_EQ(30, edit.GetSkillValue(3));

    CAgent visible;
    visible.SetSkillValue(1, 5);
    visible.SetSkillValue(2, 5);
    serveragent::TakeHiddenValuesFrom(visible, stored, 20);
    EXPECT_EQ(5, visible.GetSkillValue(1)) << "a visible skill keeps what was sent";
    EXPECT_EQ(20, visible.GetSkillValue(2));
    CAgent unknownSupervisor;
    unknownSupervisor.SetSkillValue(2, 5);
    serveragent::TakeHiddenValuesFrom(unknownSupervisor, stored, 99);
    EXPECT_EQ(5, unknownSupervisor.GetSkillValue(2)) << "no supervisor: skills untouched";
}

// The test walks through the places where the work can happen: at once on the main thread, by a
// post from another thread, after loading the task, or not at all during an import. The copies of
// the agent share its companions, so pState shows what any of them changed.
TEST_F(ServerAgentTest, OutboundCategoriesAreComputedOnTheMainThreadForALoadedTask)
{
    CTestOutboundServices services;
    AddTaskWithGroup<CSurveyTask>(30, 3, u"Survey");
    AddTaskWithGroup<CVBScriptTask>(31, 4, u"Script");
    auto pAgent = AddAgent(7, u"ann");
    const std::shared_ptr<CAgentState>& pState = pAgent->GetServerState();

    // No group, or a group without its task: nothing.
    serveragent::UpdateOutboundQuotaCategories(*pAgent, true);
    EXPECT_EQ(0, pState->GetSkillCategoryCount());

    CAgent withSurvey(*pAgent);
    withSurvey.SetOutboundGroupId(3);
    services.m_vecSkillBytes = {0x01, 0x02};
    // An entry is planted in the cache first, since an empty cache could not show that the update
    // clears it.
    pState->MarkQuotaCategoryInSkills(CAgentState::GetEmptyCategory());
    serveragent::UpdateOutboundQuotaCategories(withSurvey, true);
    // The services add 0x01 before 0x02, and the state gives them back last first.
    EXPECT_EQ((std::vector<CString>{u"0x02", u"0x01"}), SkillCategories(withSurvey));
    bool bIn = false;
    EXPECT_FALSE(pState->GetQuotaCategoryInSkills(CAgentState::GetEmptyCategory(), bIn)) << "cache emptied";

    // Without refill only the cache goes.
    pState->MarkQuotaCategoryInSkills(CAgentState::GetEmptyCategory());
    serveragent::UpdateOutboundQuotaCategories(withSurvey, false);
    // The two categories from the earlier refill are still there, so clearing the cache and
    // refilling the categories are separate steps.
    EXPECT_EQ(2u, SkillCategories(withSurvey).size());
    EXPECT_FALSE(pState->GetQuotaCategoryInSkills(CAgentState::GetEmptyCategory(), bIn));

    CAgent withScript(*pAgent);
    withScript.SetOutboundGroupId(4);
    serveragent::UpdateOutboundQuotaCategories(withScript, true);
    // The single empty category replaces the survey's two, so a refill starts from an empty list.
    EXPECT_EQ((std::vector<CString>{u"0x"}), SkillCategories(withScript)) << "other kinds: the empty category";

    // Another thread posts; a task that is not loaded is asked to load and posts the same payload.
    services.m_bMainThread = false;
    // Refill is false here and true in the next call, which makes the two payloads {7, 0} and {7,
    // 1} distinguishable at the end.
    serveragent::UpdateOutboundQuotaCategories(withScript, false);
    services.m_bMainThread = true;
    services.m_bLoaded = false;
    serveragent::UpdateOutboundQuotaCategories(withScript, true);
    services.m_bImporting = true;
    serveragent::UpdateOutboundQuotaCategories(withScript, true);  // importing: nothing
    ASSERT_EQ(2u, services.m_vecPosts.size());
    EXPECT_EQ(WM_MAIN_UPDATE_AGENT_QUOTA_CATEGORIES, services.m_vecPosts[0].nMessage);
    // A wParam of 1 tells the handler that the task is ready. The next test shows that with 0 the
    // handler leaves the categories alone.
    EXPECT_EQ(1u, services.m_vecPosts[0].wParam);
    EXPECT_EQ(31, services.m_vecPosts[1].nTaskId);
    EXPECT_EQ((std::vector<std::pair<LONGLONG, LONGLONG>>{{7, 0}, {7, 1}}), services.TakePayloads());
}

TEST_F(ServerAgentTest, TheMainThreadMessageRefreshesTheAgentWhenTheTaskIsReady)
{
    CTestOutboundServices services;
    AddTaskWithGroup<CVBScriptTask>(31, 4, u"Script");
    // The agent is built by hand because AddAgent sets no outbound group, and the handler looks
    // the agent up in the registry by the id in the payload.
    auto pAgent = std::make_shared<CAgent>();
    pAgent->SetId(7);
    pAgent->SetOutboundGroupId(4);
    ASSERT_TRUE(CAgent::Add(pAgent, true));
    const auto pStored = CAgent::GetObject(7, false);

    // The request is handed over with the message, so the test does not free it, whether or not
    // the handler goes on to refresh anything.
    serveragent::OnUpdateAgentQuotaCategories(0, reinterpret_cast<LPARAM>(new CAgentQuotaCategoriesRequest{7, 1}));
    EXPECT_EQ(0, pStored->GetServerState()->GetSkillCategoryCount()) << "task not ready";
    serveragent::OnUpdateAgentQuotaCategories(1, reinterpret_cast<LPARAM>(new CAgentQuotaCategoriesRequest{7, 1}));
    EXPECT_EQ(1, pStored->GetServerState()->GetSkillCategoryCount());
    serveragent::OnUpdateAgentQuotaCategories(1, reinterpret_cast<LPARAM>(new CAgentQuotaCategoriesRequest{99, 1}));  // agent gone
}

TEST_F(ServerAgentTest, ReasonsForNoCallFollowStatusAvailabilityAndTheSurveysTarget)
{
    CTestOutboundServices services;
    AddTaskWithGroup<CSurveyTask>(30, 3, u"Survey");
    AddTaskWithGroup<CVBScriptTask>(31, 4, u"Script");
    const auto pAgent = AddAgent(7, u"ann");
    CAgent agent(*pAgent);
    // The lambda holds the agent by reference, so each call sees the changes made just before it.
    // The returned list belongs to the caller, hence the unique_ptr.
    const auto reasons = [&]() {
        std::unique_ptr<CList<CReasonNoCall>> pList(serveragent::GetReasonsNoCall(agent));
        std::vector<std::pair<int, CString>> out;
        for (POSITION pos = pList->GetHeadPosition(); pos;) {
            const CReasonNoCall& r = pList->GetNext(pos);
            EXPECT_TRUE(r.m_strText2.IsEmpty() && r.m_strText3.IsEmpty());
            out.emplace_back(r.m_nReason, r.m_strText1);
        }
        return out;
    };
    using Reasons = std::vector<std::pair<int, CString>>;
    agent.SetStatusId(0);
    EXPECT_EQ((Reasons{{10, u"ann"}}), reasons());
    agent.SetStatusId(4);
    EXPECT_EQ((Reasons{{11, u"ann"}}), reasons());
    // With a fitting status and availability set, the checks go on to the group: none gives 14,
    // and group 3 hands the question to the services, which answer 103 without a text.
    agent.SetStatusId(18);
    agent.GetAgentState()->SetAvailableForOutbound(true);
    EXPECT_EQ((Reasons{{14, u"ann"}}), reasons()) << "no group";
    agent.SetOutboundGroupId(3);
    EXPECT_EQ((Reasons{{103, u""}}), reasons()) << "the group's own reasons";
    agent.SetStatusId(1);
    agent.GetAgentState()->SetAvailableForOutbound(false);
    EXPECT_EQ((Reasons{{13, u"ann"}}), reasons());
    services.m_bTargetReached = true;
    // The agent is still unavailable, yet the answer is 12 and not 13, so a reached target is
    // checked before availability. The text then names the task instead of the agent.
    EXPECT_EQ((Reasons{{12, u"Survey"}}), reasons());
    agent.SetOutboundGroupId(4);
    // The target still counts as reached, but the group now belongs to a script, so the check is
    // passed over and availability decides again.
    EXPECT_EQ((Reasons{{13, u"ann"}}), reasons()) << "not a survey";
}

TEST_F(ServerAgentTest, TheDumpListsTheStateFlagsAndCategories)
{
    CTestOutboundServices services;
    AddTaskWithGroup<CSurveyTask>(30, 3, u"Survey");
    const auto pAgent = AddAgent(7, u"ann");
    CAgent agent(*pAgent);
    agent.SetOutboundGroupId(3);
    agent.SetStatusId(5);
    const std::shared_ptr<CAgentState>& pState = agent.GetServerState();
    // A requested pause of -1 is enough for "Pause requested" in the dump, although no pause has
    // that id.
    pState->SetRequestedPauseId(-1);
    pState->SetNumberSelectionByDaemon(true);
    // The whole text is compared, so order, tabs and line ends count. The three category blocks
    // appear with a count of 0 even when empty, and the services' quota line closes the dump.
    EXPECT_EQ(CString(u"\tAgent 7 - state:\r\n"
                      u"\t\tState: 5\r\n"
                      u"\t\tOutbound group: 3\r\n"
                      u"\t\tCurrently working\r\n"
                      u"\t\tPause requested\r\n"
                      u"\t\tNot available for outbound\r\n"
                      u"\t\tNumber selection by deamon\r\n"
                      u"\tAgent 7 - outbound skill categories (count: 0):\r\n"
                      u"\tAgent 7 - outbound quota categories in skills (count: 0):\r\n"
                      u"\tAgent 7 - outbound quota categories not in skills (count: 0):\r\n"
                      u"\tquota status\r\n"),
              serveragent::DumpOutboundState(agent));

    // Logged at debug level 4 only.
    m_app->SetDebugLevel(4);
    // Only the log line matters here. The list is the caller's to free, so it is deleted at once.
    delete serveragent::GetReasonsNoCall(agent);
    EXPECT_TRUE(m_app->HasLine("Full dump of quota status for agent 7 ..."));
}

TEST_F(ServerAgentTest, ChangeOutboundGroupIgnoresIdsThatNameNoUsableGroup)
{
    const auto pAgent = AddAgent(7, u"ann");
    // No group is stored in this test, so 42 is unknown just as the negative ids are. The call
    // still reports success for each of them.
    for (LONG nGroupId : {-5, -2, 42})
        EXPECT_TRUE(serveragent::ChangeOutboundGroup(*pAgent, 1, nGroupId));
}

TEST_F(ServerAgentTest, TheInboundGroupRingTurnsRoundItsGroups)
{
    const auto pAgent = AddAgent(7, u"ann");
    CRoundRobinIdList& ring = *pAgent->GetMembershipsState();
    // The second 11 is ignored, so the ring holds 11, 12 and 13, and the count is 3.
    ring.Add(11);
    ring.Add(12);
    ring.Add(11);
    ring.Add(13);
    EXPECT_EQ(3, ring.GetCount());
    EXPECT_EQ(11, ring.GetNext());
    EXPECT_EQ(12, ring.GetNext());
    // After two calls the next position is index 2, where 13 stood. Removing 12 leaves 11 and 13,
    // so index 2 is past the end and the ring starts again at 11, then gives 13.
    ring.Remove(12);
    EXPECT_EQ(11, ring.GetNext()) << "the position is past the end now: the first";
    EXPECT_EQ(13, ring.GetNext());
    EXPECT_TRUE(ring.Contains(13));
    ring.Clear();
    ring.Add(14);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(14, ring.GetNext()) << "a single id every time";
    EXPECT_FALSE(ring.Contains(11));
    ring.Add(15);
    // With one id the position wraps to 0 after each call, so adding 15 behind it does not make
    // the ring skip 14.
    EXPECT_EQ(14, ring.GetNext()) << "the position stayed at the start";
}

TEST_F(ServerAgentTest, TheRegistryRuntimeAnswersFromTheAgentsCompanions)
{
    const auto pAgent = AddAgent(7, u"ann", 3);
    CRegistryAgentRuntime runtime;
    // Agent 99 is not stored: its status reads 0, the same as logged off, and its session -1.
    // Agent 7 exists but has no session yet, so its location is -1 too.
    EXPECT_EQ(0, runtime.GetStatusId(99));
    EXPECT_EQ(-1, runtime.GetSessionId(99));
    EXPECT_EQ(-1, runtime.GetLoggedOnLocationId(7));
    EXPECT_FALSE(runtime.HasCatiSocket(99));

    pAgent->SetStatusId(1);
    EXPECT_EQ(1, runtime.GetStatusId(7));
    // The setters go through the runtime and the flags are read from the agent's state, so each
    // setter is checked against the flag it has to reach.
    runtime.SetDialInProgress(7, true);
    runtime.SetAwaitingContactChoice(7, true);
    runtime.SetNumberSelectionByDaemon(7, true);
    const std::shared_ptr<CAgentState>& pState = pAgent->GetServerState();
    EXPECT_TRUE(pState->IsOutboundCallRequestInProgress() && pState->IsSelectingNumber() &&
                pState->IsNumberSelectionByDaemon());

    COleDateTime odtStart;
    auto pSession = std::make_shared<CSession>(41, 7, odtStart);
    pSession->SetLocationId(12);
    // The sink is in place before the state receives the session, and it goes out of scope before
    // TearDown runs.
    CStatsPostSink sink;
    pState->SetSession(pSession);
    EXPECT_EQ(41, runtime.GetSessionId(7));
    EXPECT_EQ(12, runtime.GetLoggedOnLocationId(7));

    auto pCati = std::make_shared<CStandInCati>();
    pAgent->GetSockets()->SetCatiConnection(pCati, 7);
    EXPECT_TRUE(runtime.HasCatiSocket(7));
    runtime.SendCatiPermissions(7);
    // The 3 is the profile id given to AddAgent above, so the permissions sent are those of the
    // agent's own profile.
    EXPECT_EQ("Permissions 3", pCati->Calls().back());
}

}  // namespace serveragenttest
