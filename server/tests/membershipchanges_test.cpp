// One agent's place in the groups, on the embedded configuration database: memberships added and
// switched with their records, the group versions published by the membership apply (and undone), the
// move between outbound groups, the console's membership commands and the agent's own membership update.
// A refused step must leave the registry, the database, the undo list and the listeners untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "model/groups/capigroup.h"
#include "model/groups/codinggroup.h"
#include "model/groups/inboundgroup.h"
#include "model/groups/outboundgroup.h"
#include "model/lists/contactlist.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "platform/msgloop.h"
#include "server/agents/roundrobinidlist.h"
#include "server/base/requesterlinks.h"
#include "server/agents/registryagentruntime.h"
#include "server/groups/outboundgroupserver.h"
#include "server/supervisor/supervisoractionsource.h"
#include "server/supervisor/supervisorcommands.h"
#include "server/tests/agenttestenv.h"
#include "server/tests/configtablestestenv.h"

// The file's own namespace keeps its names from the files compiled with it.
namespace membershipchangestest {

namespace {

using updatetest::Code;
using updatetest::U8;

// The outbound move runs for real here; the other hooks of subsystems still to come stay recorded.
class CMembershipApp : public updatetest::CUpdateTestApp {
public:
    // The qualified call names CQelApp's own implementation, so it runs without virtual dispatch.
    // The outbound move tests therefore see real changes in the registry, the database and the
    // recorded actions, not just a note that a hook was reached.
    bool ChangeAgentOutboundGroup(int nSourceId, LONG nAgentId, LONG nGroupId) override
    {
        return CQelApp::ChangeAgentOutboundGroup(nSourceId, nAgentId, nGroupId);
    }
};

// Keeps each answer line in the order it was sent, converted to UTF-8. Nothing in the fixture
// clears the vector, so a test that compares it as a whole also proves that its earlier commands
// gave no answer.
class CConsole : public ISupervisorConsole {
public:
    void SendLine(const CString& strLine) override { m_vecLines.push_back(U8(strLine)); }
    std::vector<std::string> m_vecLines;
};

// This is the supervisor id, not the id of the action source. Lines to other supervisors carry it
// as their first argument, as in "UPDIGR 17", while the operations are called with m_nSue.
constexpr LONG SUE = 17;  // edits groups and agents
// SetUp gives this supervisor the same profile but does not connect it. The lock test has to call
// Connect for it before its lock on a group can hold anyone back.
constexpr LONG TOM = 18;  // the same rights: another supervisor who edits

// Runs every test on a fresh application with one connected supervisor, two agents and one empty
// inbound, CAPI and coding group, all stored and registered. The recording helpers (Actions, Sent,
// and the Take calls of the sessions and API client) empty what they read, so each check covers
// only what happened since the previous read.
class MembershipChangesTest : public updatetest::CUpdateTestT<CConfigTablesTest> {
protected:
    // The factories have to be in place before the first agent or group is created, because the
    // tests rely on the run-time state they attach, such as an agent's ring of groups or a group's
    // logged-on agents.
    void SetUp() override
    {
        serveragent::InstallCompanionFactory();
        outboundgroup::InstallStateFactory();
        CUpdateTestT::SetUp();
        // When the base set-up has skipped or failed there is nothing to build on. Returning here
        // leaves the ids at -1, and TearDown still runs afterwards.
        if (IsSkipped() || HasFatalFailure()) return;
        // Assigning the new application directly would construct it while the base's one still
        // exists. The reset makes sure the two are never alive together.
        m_app.reset();
        m_app = std::make_unique<CMembershipApp>();
        m_app->SetSupervisorSessions(&m_sessions);
        m_app->SetRunningObjects(&m_running);
        m_app->SetApiSessions(&m_api);
        MSG msg;
        PeekMessage(&msg, 0, 0, PM_NOREMOVE);  // this thread is the application's main thread here
        // One profile gives both supervisors full rights on agents and the four kinds of group, so
        // a refusal in these tests comes from the operation itself and not from missing rights.
        AddProfile(1, u"Leads", [&](CRestrictionManagement& m) {
            for (EObjectType nType : {EObjectType::Agent, EObjectType::InboundGroup, EObjectType::CapiGroup,
                                      EObjectType::CodingGroup, EObjectType::OutboundGroup}) {
                m.SetObjectSettings(Code(nType), true, true, true, true);
                AllowAll(m, Code(nType), true);
            }
        });
        AddSupervisor(SUE, u"sue", 1);
        AddSupervisor(TOM, u"tom", 1);
        m_sessions.Connect({SUE});
        // The returned number identifies the source of a change and is what the operations take as
        // their first argument. It has to be given back in TearDown.
        m_nSue = RegisterSupervisorActionSource(CSupervisorActionSource::SOURCE_SUPERVISOR, -1, 4, SUE, SUE);
        m_nAnn = StoreAgent(u"ann", u"Anders");
        m_nBob = StoreAgent(u"bob", u"Bauer");
        m_nInbound = StoreGroup<CInboundGroup>(&IQelDb::SaveInboundGroup, u"phones");
        m_nCapi = StoreGroup<CCapiGroup>(&IQelDb::SaveCapiGroup, u"doorstep");
        m_nCoding = StoreGroup<CCodingGroup>(&IQelDb::SaveCodingGroup, u"coders");
        // Storing agents and groups may record actions and hooks of its own. Emptying both here
        // lets a test compare the next Actions() or TakeHooks() with an exact list.
        m_app->TakeActions();
        m_app->TakeHooks();
    }
    // The order matters: agents leave their groups while the application still exists, then the
    // pointers to test objects are dropped, then the base tears down, and the factories go last
    // because objects may still need them until then.
    void TearDown() override
    {
        // Agents log off every outbound group, which stops the groups' threads.
        COutboundGroup::Loop loop(true);
        while (loop.HasNext()) {
            const std::shared_ptr<const COutboundGroup> pGroup = loop.GetNext();
            if (!pGroup) continue;
            // The ids are copied into a set first because RemoveLoggedOnAgent changes the very
            // collection that would otherwise be walked.
            std::set<LONG> setAgents;
            outboundgroup::CopyLoggedOnAgentIds(*pGroup, setAgents);
            for (LONG nAgentId : setAgents) outboundgroup::RemoveLoggedOnAgent(*pGroup, nAgentId);
        }
        // The application can be missing after an early return from SetUp. The thread object
        // handed over by some tests is a local of the test body and no longer exists at this
        // point, so the application's pointer to it is cleared before the base continues.
        if (m_app) {
            m_app->SetVocatraSocketThread(nullptr);
            m_app->SetApiSessions(nullptr);
        }
        RemoveSupervisorActionSource(m_nSue);
        CUpdateTestT::TearDown();
        // Both factories are static, so without this they would stay installed for whatever test
        // runs next in the same program.
        COutboundGroup::SetStateFactory(nullptr);
        CAgent::SetCompanionFactory(nullptr);
    }

    // Takes the save operation as a member pointer so that one body serves all three kinds of
    // group. The save comes first because it gives the group its id; the copy registered
    // afterwards carries that id, which is also returned.
    template <class TGroup>
    LONG StoreGroup(bool (IQelDb::*pfnSave)(TGroup&, bool), const char16_t* pszName)
    {
        TGroup group;
        group.SetName(CString(pszName));
        EXPECT_TRUE(((*m_pDb).*pfnSave)(group, false));
        EXPECT_TRUE(TGroup::Add(std::make_shared<TGroup>(group), true));
        return group.GetId();
    }
    // Does for outbound groups what StoreGroup does for the others: save with id 0, let the save
    // assign the id, then register a copy.
    LONG StoreOutboundGroup(const char16_t* pszName)
    {
        COutboundGroup group(0);
        group.SetName(CString(pszName));
        EXPECT_TRUE(m_pDb->SaveOutboundGroup(group, false));
        EXPECT_TRUE(COutboundGroup::Add(std::make_shared<COutboundGroup>(group), true));
        return group.GetId();
    }
    // "agent:active" per entry in list order, "x" after a deleted one, then "#id" when the entry has a row.
    template <class TGroup>
    static std::string Members(LONG nGroupId)
    {
        // An unknown group gives "none" and a group without entries gives an empty text, so the
        // two can be told apart. For example, agent 5 active with a stored row reads "5:1# ", and
        // after its removal "5:1x# ", since a removed entry stays in the list. Every entry ends
        // with a space.
        const std::shared_ptr<const TGroup> pGroup = TGroup::GetObject(nGroupId, false);
        if (!pGroup) return "none";
        std::string str;
        for (INT_PTR i = 0; i < pGroup->GetMembershipCount(); ++i) {
            const auto pMembership = pGroup->GetMembership(i);
            str += std::to_string(pMembership->GetAgentId()) + ":" + (pMembership->IsActive() ? "1" : "0") +
                   (pMembership->IsDeleted() ? "x" : "") + (pMembership->GetId() > 0 ? "#" : "") + " ";
        }
        return str;
    }
    // The rows of the membership table as "agent:active" in row order.
    std::string Rows(const char16_t* pszTable, const char16_t* pszGroupColumn, LONG nGroupId)
    {
        std::string str;
        CString strSql;
        strSql.Format(u"SELECT COUNT(*) FROM [%s] WHERE [%s]=%ld", pszTable, pszGroupColumn, nGroupId);
        const int64_t nCount = Int(strSql);
        for (int64_t i = 0; i < nCount; ++i) {
            // Each query fetches one row with agent and active flag packed into a single number:
            // agent 12, active, gives 121, which splits into 121 / 10 = 12 and 121 % 10 = 1.
            // Sorting by that number means sorting by agent id, so the text does not depend on the
            // order of insertion.
            CString strRow;
            strRow.Format(u"SELECT [AgentID]*10+[Active] FROM [%s] WHERE [%s]=%ld ORDER BY 1 LIMIT 1 OFFSET %ld",
                          pszTable, pszGroupColumn, nGroupId, static_cast<LONG>(i));
            const int64_t nValue = Int(strRow);
            str += std::to_string(nValue / 10) + ":" + std::to_string(nValue % 10) + " ";
        }
        return str;
    }
    // The supervisor actions recorded since the last call, as "type/id action".
    std::vector<std::string> Actions()
    {
        // Reading empties the record. Tests therefore also call this without using the result, to
        // drop the actions of their preparation steps.
        std::vector<std::string> vec;
        for (const auto& action : m_app->TakeActions())
            vec.push_back(std::to_string(action.nObjectType) + "/" + std::to_string(action.nObjectId) + " " +
                          std::to_string(action.nAction));
        return vec;
    }
    // Object type 2 stands for an agent here, and the id is always that of m_nAnn. A test about
    // another agent has to build its text itself.
    std::string Agent(LONG nAction) const { return "2/" + std::to_string(m_nAnn) + " " + std::to_string(nAction); }
    // Takes the numeric object type directly, since the outbound tests pass 0 for their groups
    // while the others pass Code() of the enumeration value.
    static std::string Group(SHORT nType, LONG nId, LONG nAction)
    {
        return std::to_string(nType) + "/" + std::to_string(nId) + " " + std::to_string(nAction);
    }
    // Lines to supervisors that start with the word.
    std::vector<std::string> Sent(const std::string& strWord)
    {
        // Takes all recorded lines and keeps those that start with the word, so lines with other
        // words are gone after the call. Two kinds of line caused by the same step cannot be read
        // with two calls.
        std::vector<std::string> vec;
        // The command words have six letters, so position 7 is where the first argument begins,
        // and cutting at the next space keeps word and first argument: "UPDIGR -3 ..." becomes
        // "UPDIGR -3". A line without a further space is kept whole.
        for (const auto& strLine : m_sessions.TakeSent())
            if (strLine.rfind(strWord, 0) == 0) vec.push_back(strLine.substr(0, strLine.find(' ', 7)));
        return vec;
    }
    // Runs the line as the supervisor behind m_nSue. The result does not tell whether anything
    // changed: switching an agent that is not a member, or deleting group 404, gives true as well.
    bool Send(const std::string& strLine)
    {
        return ProcessSupervisorCommand(*m_app, m_nSue, m_console, CString::FromUtf8(strLine));
    }
    // Only sets the status and, on request, attaches a recording client connection. It does not
    // enter the agent in its outbound group; a test that needs that calls AddLoggedOnAgent itself.
    void LogOn(LONG nAgentId, std::shared_ptr<CStandInCati>* ppCati = nullptr)
    {
        const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId, false);
        pAgent->SetStatusId(1);
        if (ppCati) {
            *ppCati = std::make_shared<CStandInCati>();
            pAgent->GetSockets()->SetCatiConnection(*ppCati, nAgentId);
        }
    }

    updatetest::CTestApiSessions m_api;
    agenttest::CSessionSink m_sink;
    CConsole m_console;
    int m_nSue = -1;
    LONG m_nAnn = -1;
    LONG m_nBob = -1;
    LONG m_nInbound = -1;
    LONG m_nCapi = -1;
    LONG m_nCoding = -1;
};

// The agent's membership marked deleted in a copy of the group, written and published.
template <class TGroup>
bool RemoveMember(CQelApp& app, bool (CQelApp::*pfnApply)(std::shared_ptr<TGroup>, bool, bool), LONG nGroupId,
                  LONG nAgentId)
{
    // The registry hands out groups as const and shared, so a change is made on a copy that then
    // replaces the published version. The apply is called with undo off and save on, which deletes
    // the row as well.
    auto pCopy = std::make_shared<TGroup>(*TGroup::GetObject(nGroupId, false));
    pCopy->RemoveMember(nAgentId);
    return (app.*pfnApply)(pCopy, false, true);
}

// The three kinds, each with its add and activation operation, its rows and its statistics type.
struct CKindCase {
    const char* pszKind;
    EObjectType nType;
    // The arguments are source, agent, group, active. pfnRemove takes the group before the agent;
    // both ids are LONG, so the compiler does not notice when they are swapped.
    bool (CQelApp::*pfnAdd)(int, LONG, LONG, bool);
    bool (CQelApp::*pfnSet)(int, LONG, LONG, bool);
    const char16_t* pszTable;
    const char16_t* pszGroupColumn;
    bool (*pfnRemove)(CQelApp& app, LONG nGroupId, LONG nAgentId);
};
// The lambdas capture nothing, which is what lets them convert to the plain function pointer
// pfnRemove. They are needed because RemoveMember has a different group type for each kind.
const CKindCase KINDS[] = {
    {"inbound", EObjectType::InboundGroup, &CQelApp::AddAgentToInboundGroup, &CQelApp::SetInboundMembershipActive,
     u"Memberships", u"InboundGroupID",
     [](CQelApp& app, LONG nGroupId, LONG nAgentId) {
         return RemoveMember<CInboundGroup>(app, &CQelApp::ApplyInboundGroupMemberships, nGroupId, nAgentId);
     }},
    {"CAPI", EObjectType::CapiGroup, &CQelApp::AddAgentToCapiGroup, &CQelApp::SetCapiMembershipActive,
     u"CapiMemberships", u"CapiGroupID",
     [](CQelApp& app, LONG nGroupId, LONG nAgentId) {
         return RemoveMember<CCapiGroup>(app, &CQelApp::ApplyCapiGroupMemberships, nGroupId, nAgentId);
     }},
    {"coding", EObjectType::CodingGroup, &CQelApp::AddAgentToCodingGroup, &CQelApp::SetCodingMembershipActive,
     u"CodingMemberships", u"CodingGroupID",
     [](CQelApp& app, LONG nGroupId, LONG nAgentId) {
         return RemoveMember<CCodingGroup>(app, &CQelApp::ApplyCodingGroupMemberships, nGroupId, nAgentId);
     }},
};

TEST_P(MembershipChangesTest, AddActivateAndDeactivateAreStoredPublishedAndRecorded)
{
    // All kinds run in the same fixture on the same agent, so each pass has to start with empty
    // records; the three Take calls at the end of the loop see to that.
    for (const CKindCase& k : KINDS) {
        SCOPED_TRACE(k.pszKind);
        const SHORT nType = Code(k.nType);
        const LONG nGroupId = k.nType == EObjectType::InboundGroup ? m_nInbound
                              : k.nType == EObjectType::CapiGroup  ? m_nCapi
                                                                   : m_nCoding;
        // The group type is a template argument and has to be known at compile time, so the kind
        // read from the table is turned into one of three instantiations here. It is a lambda
        // because the entries are read again after every step.
        const auto members = [&] {
            return k.nType == EObjectType::InboundGroup ? Members<CInboundGroup>(nGroupId)
                   : k.nType == EObjectType::CapiGroup  ? Members<CCapiGroup>(nGroupId)
                                                        : Members<CCodingGroup>(nGroupId);
        };
        CQelApp& app = *m_app;

        // Not a member yet, an unknown group, an unknown agent: false, and nothing anywhere.
        EXPECT_FALSE((app.*k.pfnSet)(m_nSue, m_nAnn, nGroupId, true));
        EXPECT_FALSE((app.*k.pfnAdd)(m_nSue, m_nAnn, 404, true));
        EXPECT_FALSE((app.*k.pfnAdd)(m_nSue, 999, nGroupId, true));
        // The empty text, not "none", shows that the group itself is still registered and only has
        // no entries.
        EXPECT_EQ("", members());
        EXPECT_EQ("", Rows(k.pszTable, k.pszGroupColumn, nGroupId));
        EXPECT_TRUE(Actions().empty());
        EXPECT_TRUE(m_sessions.TakeSent().empty());
        EXPECT_TRUE(m_api.m_pClient->Take().empty());

        // Added inactive: the row's id is in the published entry; event 1 (actions 104 and 400).
        EXPECT_TRUE((app.*k.pfnAdd)(m_nSue, m_nAnn, nGroupId, false));
        EXPECT_EQ(std::to_string(m_nAnn) + ":0# ", members());
        EXPECT_EQ(std::to_string(m_nAnn) + ":0 ", Rows(k.pszTable, k.pszGroupColumn, nGroupId));
        // An add is recorded twice, once on the agent (104) and once on the group (400), with the
        // agent first. The same pairing holds for the other changes: 107 with 403 when
        // deactivated, 106 with 402 when activated.
        EXPECT_EQ((std::vector<std::string>{Agent(104), Group(nType, nGroupId, 400)}), Actions());

        // Added again: the same entry changes, no second one.
        EXPECT_TRUE((app.*k.pfnAdd)(m_nSue, m_nAnn, nGroupId, true));
        // The active flag went from 0 to 1 on the one existing entry, which still has its row. A
        // second entry would show up here as a longer text.
        EXPECT_EQ(std::to_string(m_nAnn) + ":1# ", members());
        EXPECT_EQ(std::to_string(m_nAnn) + ":1 ", Rows(k.pszTable, k.pszGroupColumn, nGroupId));
        EXPECT_EQ(2u, Actions().size());

        // Deactivated (event 4) and activated (event 3).
        EXPECT_TRUE((app.*k.pfnSet)(m_nSue, m_nAnn, nGroupId, false));
        EXPECT_EQ(std::to_string(m_nAnn) + ":0 ", Rows(k.pszTable, k.pszGroupColumn, nGroupId));
        EXPECT_EQ((std::vector<std::string>{Agent(107), Group(nType, nGroupId, 403)}), Actions());
        EXPECT_TRUE((app.*k.pfnSet)(m_nSue, m_nAnn, nGroupId, true));
        EXPECT_EQ(std::to_string(m_nAnn) + ":1# ", members());
        EXPECT_EQ((std::vector<std::string>{Agent(106), Group(nType, nGroupId, 402)}), Actions());
        // A supervisor's change leaves the administration window's undo list alone.
        EXPECT_EQ(0u, m_app->GetActionCount());

        // A removed membership comes back in place: one entry, no longer deleted.
        ASSERT_TRUE(k.pfnRemove(*m_app, nGroupId, m_nAnn));
        // The removed entry keeps its active flag and its former row id, so it reads ":1x#"
        // although the table no longer holds a row. Adding the agent again with false turns the
        // same entry into ":0#" and writes a row again.
        EXPECT_EQ(std::to_string(m_nAnn) + ":1x# ", members());
        EXPECT_EQ("", Rows(k.pszTable, k.pszGroupColumn, nGroupId));
        EXPECT_TRUE((app.*k.pfnAdd)(m_nSue, m_nAnn, nGroupId, false));
        EXPECT_EQ(std::to_string(m_nAnn) + ":0# ", members());
        EXPECT_EQ(std::to_string(m_nAnn) + ":0 ", Rows(k.pszTable, k.pszGroupColumn, nGroupId));
        Actions();
        m_sessions.TakeSent();
        m_api.m_pClient->Take();
    }
}

TEST_P(MembershipChangesTest, ActivationTellsSupervisorsApiClientsAndTheTelephonyServer)
{
    // A bare thread object is enough to act as the telephony connection: commands for it are
    // queued, and QueuedCommands(true) reads them and empties the queue. It has to outlive all use
    // by the application in this test.
    CWinThread link;
    m_app->SetVocatraSocketThread(&link);
    ASSERT_TRUE(m_app->AddAgentToInboundGroup(m_nSue, m_nAnn, m_nInbound, true));
    ASSERT_TRUE(m_app->AddAgentToCapiGroup(m_nSue, m_nAnn, m_nCapi, true));
    // The add operations leave the announcements to their callers.
    EXPECT_TRUE(m_sessions.TakeSent().empty());
    // Checked after the queue was given a thread to go to, so an empty result means that nothing
    // was announced, not that there was no receiver.
    EXPECT_TRUE(m_app->QueuedCommands(true).empty());

    ASSERT_TRUE(m_app->SetInboundMembershipActive(m_nSue, m_nAnn, m_nInbound, false));
    EXPECT_EQ(std::vector<std::string>{"UPDIGR -3"}, Sent("UPDIGR"));
    EXPECT_EQ(std::vector<std::string>{"RELMEM " + std::to_string(m_nInbound) + "\r"}, m_app->QueuedCommands(true));
    // The group's memberships, then the agent's.
    EXPECT_EQ(2u, m_api.m_pClient->Take().size());

    ASSERT_TRUE(m_app->SetCapiMembershipActive(m_nSue, m_nAnn, m_nCapi, false));
    EXPECT_EQ(std::vector<std::string>{"UPDCGR -3"}, Sent("UPDCGR"));
    EXPECT_TRUE(m_app->QueuedCommands(true).empty()) << "no reload for CAPI groups";
}

// Follows the counts and the ring through add, repeated add, recount and the switches. The order
// of the steps matters, because each expectation builds on the figures left by the one before.
TEST_P(MembershipChangesTest, InboundMembersCountAndJoinTheRingOfALoggedOnAgent)
{
    std::shared_ptr<CStandInCati> pCati;
    LogOn(m_nAnn, &pCati);
    // This version of the group is fetched once and read throughout, although every add publishes
    // a new one. The counts still move, which shows that they belong to run-time state shared by
    // all versions of the group.
    const auto pGroup = CInboundGroup::GetObject(m_nInbound, false);
    const auto pRing = CAgent::GetObject(m_nAnn, false)->GetMembershipsState();
    ASSERT_TRUE(m_app->AddAgentToInboundGroup(m_nSue, m_nAnn, m_nInbound, true));
    EXPECT_EQ(1, pGroup->GetMemberCount());
    // The logged-on count rises only because LogOn ran before the membership was added.
    EXPECT_EQ(1, pGroup->GetLoggedOnMemberCount());
    EXPECT_TRUE(pRing->Contains(m_nInbound));
    const auto calls = pCati->Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "GroupScript addInboundGroup " + std::to_string(m_nInbound)),
              calls.end())
        << "the client runs the group's script";
    // Raised again for a membership that existed; the recount puts the true figures back.
    ASSERT_TRUE(m_app->AddAgentToInboundGroup(m_nSue, m_nAnn, m_nInbound, true));
    EXPECT_EQ(2, pGroup->GetMemberCount());
    m_app->RecountInboundGroupMembers();
    EXPECT_EQ(1, pGroup->GetMemberCount());
    EXPECT_EQ(1, pGroup->GetLoggedOnMemberCount());

    // With general setting 805 on, a deactivated group stays in the ring; off, it leaves it.
    CSettings::SetBool(GS_CATI_QUEUE_UPDATE_DEACTIVE_GROUPS, true);
    ASSERT_TRUE(m_app->SetInboundMembershipActive(m_nSue, m_nAnn, m_nInbound, false));
    EXPECT_TRUE(pRing->Contains(m_nInbound));
    CSettings::SetBool(GS_CATI_QUEUE_UPDATE_DEACTIVE_GROUPS, false);
    // The membership is already inactive from the call above, so this second deactivation changes
    // no flag, yet it still takes the group out of the ring now that the setting is off.
    ASSERT_TRUE(m_app->SetInboundMembershipActive(m_nSue, m_nAnn, m_nInbound, false));
    EXPECT_FALSE(pRing->Contains(m_nInbound));
    ASSERT_TRUE(m_app->SetInboundMembershipActive(m_nSue, m_nAnn, m_nInbound, true));
    EXPECT_TRUE(pRing->Contains(m_nInbound));
}

TEST_P(MembershipChangesTest, ARefusedWriteChangesNothing)
{
    // Bob's membership is stored while the table still exists, so that the deactivation and the
    // removal below have something to act on and fail at the write, not at the look-up.
    ASSERT_TRUE(m_app->AddAgentToCapiGroup(m_nSue, m_nBob, m_nCapi, true));
    Actions();
    const std::string strBefore = Members<CCapiGroup>(m_nCapi);
    // Without its table every later write of a CAPI membership fails in the database, which
    // exercises the path after the checks have passed.
    Exec(CString(u"DROP TABLE [CapiMemberships]"));
    // The local user's session is used because its successful changes go on the undo list. With a
    // supervisor's session the later check for zero undo actions would hold in any case.
    EXPECT_FALSE(m_app->AddAgentToCapiGroup(m_app->GetLocalSupervisorSessionId(), m_nAnn, m_nCapi, true));
    EXPECT_FALSE(m_app->SetCapiMembershipActive(m_app->GetLocalSupervisorSessionId(), m_nBob, m_nCapi, false));
    auto pCopy = std::make_shared<CCapiGroup>(*CCapiGroup::GetObject(m_nCapi, false));
    pCopy->RemoveMember(m_nBob);
    EXPECT_FALSE(m_app->ApplyCapiGroupMemberships(pCopy, true, true));
    EXPECT_EQ(strBefore, Members<CCapiGroup>(m_nCapi));
    EXPECT_TRUE(Actions().empty());
    EXPECT_EQ(0u, m_app->GetActionCount());
    EXPECT_TRUE(m_sessions.TakeSent().empty());
    EXPECT_TRUE(m_api.m_pClient->Take().empty());
}

TEST_P(MembershipChangesTest, UndoingTheLocalUsersCapiEditRestoresTheEarlierMembers)
{
    const int nLocal = m_app->GetLocalSupervisorSessionId();
    ASSERT_TRUE(m_app->AddAgentToCapiGroup(m_nSue, m_nBob, m_nCapi, true));
    const std::string strBefore = Members<CCapiGroup>(m_nCapi);
    // Registry and table are remembered separately, since an undo that restored only the published
    // group would leave the rows of the edit behind.
    const std::string strRowsBefore = Rows(u"CapiMemberships", u"CapiGroupID", m_nCapi);

    struct {
        const char* pszCase;
        std::function<bool()> fnEdit;
    } const cases[] = {
        {"membership operation", [&] { return m_app->AddAgentToCapiGroup(nLocal, m_nAnn, m_nCapi, true); }},
        {"group tree's activation, as the local user", [&] {
             // This form takes no source id and counts as the local user's change, so it too must
             // leave one action to undo. It is reached through a reference to the shared base
             // class.
             CQxSharedApp& shared = *m_app;
             return shared.SetCapiMembershipActive(m_nBob, m_nCapi, false);
         }},
        {"membership apply", [&] {
             // One removal and one addition go into a single new version, so the apply must record
             // one undo action that reverses both.
             auto pCopy = std::make_shared<CCapiGroup>(*CCapiGroup::GetObject(m_nCapi, false));
             pCopy->RemoveMember(m_nBob);
             auto pMembership = std::make_shared<CCapiMembership>();
             pMembership->SetAgentId(m_nAnn);
             pCopy->AddMembership(pMembership);
             return m_app->ApplyCapiGroupMemberships(pCopy, true, true);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        ASSERT_TRUE(c.fnEdit());
        // Makes sure the edit had an effect; otherwise the comparison after the undo would succeed
        // without proving anything.
        ASSERT_NE(strBefore, Members<CCapiGroup>(m_nCapi));
        ASSERT_EQ(1u, m_app->GetActionCount());
        EXPECT_TRUE(m_app->OnEditUndo());
        EXPECT_EQ(strBefore, Members<CCapiGroup>(m_nCapi));
        EXPECT_EQ(strRowsBefore, Rows(u"CapiMemberships", u"CapiGroupID", m_nCapi));
        // Each case expects exactly one action on the list, so whatever the edit and its undo left
        // there is dropped before the next one.
        m_app->ClearActions();
    }
}

TEST_P(MembershipChangesTest, AnApplyWithoutSaveChangesTheRegistryOnly)
{
    CWinThread link;
    m_app->SetVocatraSocketThread(&link);
    const auto pGroup = CInboundGroup::GetObject(m_nInbound, false);
    // The same copy is applied twice, first without and then with save. The second call therefore
    // works on a version that is already the published one.
    auto pCopy = std::make_shared<CInboundGroup>(*pGroup);
    auto pMembership = std::make_shared<CInboundMembership>();
    pMembership->SetAgentId(m_nAnn);
    pCopy->AddMembership(pMembership);

    ASSERT_TRUE(m_app->ApplyInboundGroupMemberships(pCopy, false, false));
    // There is no "#" because without a save the entry never received a row id.
    EXPECT_EQ(std::to_string(m_nAnn) + ":1 ", Members<CInboundGroup>(m_nInbound));
    EXPECT_EQ("", Rows(u"Memberships", u"InboundGroupID", m_nInbound));
    EXPECT_TRUE(m_sessions.TakeSent().empty());
    EXPECT_TRUE(m_app->QueuedCommands(true).empty());
    EXPECT_TRUE(m_api.m_pClient->Take().empty());
    EXPECT_EQ(0, pGroup->GetMemberCount()) << "no recount";

    // Saved: the rows, the recount, "UPDIGR" and "RELMEM".
    ASSERT_TRUE(m_app->ApplyInboundGroupMemberships(pCopy, false, true));
    EXPECT_EQ(std::to_string(m_nAnn) + ":1 ", Rows(u"Memberships", u"InboundGroupID", m_nInbound));
    EXPECT_EQ(std::vector<std::string>{"UPDIGR -3"}, Sent("UPDIGR"));
    EXPECT_EQ(std::vector<std::string>{"RELMEM " + std::to_string(m_nInbound) + "\r"}, m_app->QueuedCommands(true));
    // The apply sends one API text, for the group. Switching a single membership sends two,
    // because the agent's memberships follow.
    EXPECT_EQ(1u, m_api.m_pClient->Take().size());
    EXPECT_EQ(1, pGroup->GetMemberCount());

    // A CAPI group's version without save: no line, no API text.
    auto pCapi = std::make_shared<CCapiGroup>(*CCapiGroup::GetObject(m_nCapi, false));
    auto pCapiMember = std::make_shared<CCapiMembership>();
    pCapiMember->SetAgentId(m_nAnn);
    pCapi->AddMembership(pCapiMember);
    ASSERT_TRUE(m_app->ApplyCapiGroupMemberships(pCapi, false, false));
    EXPECT_TRUE(m_sessions.TakeSent().empty());
    EXPECT_TRUE(m_api.m_pClient->Take().empty());
    EXPECT_EQ("", Rows(u"CapiMemberships", u"CapiGroupID", m_nCapi));
}

TEST_P(MembershipChangesTest, AnInboundGroupTheRegistryLacksIsAddedWithoutUndoButACapiOneIsRefused)
{
    // Saved to the database but deliberately not registered, which is the situation under test.
    // The copy made from it afterwards has the id the save assigned.
    CInboundGroup stored;
    stored.SetName(CString(u"late"));
    ASSERT_TRUE(m_pDb->SaveInboundGroup(stored, false));
    auto pNew = std::make_shared<CInboundGroup>(stored);
    auto pMembership = std::make_shared<CInboundMembership>();
    pMembership->SetAgentId(m_nAnn);
    pNew->AddMembership(pMembership);
    ASSERT_TRUE(m_app->ApplyInboundGroupMemberships(pNew, true, true));
    EXPECT_EQ(std::to_string(m_nAnn) + ":1# ", Members<CInboundGroup>(stored.GetId()));
    // Undo was asked for in the apply, but there is no earlier version in the registry to return
    // to, so nothing is recorded.
    EXPECT_EQ(0u, m_app->GetActionCount());

    auto pCapi = std::make_shared<CCapiGroup>();
    pCapi->SetId(m_nCapi + 100);
    EXPECT_FALSE(m_app->ApplyCapiGroupMemberships(pCapi, true, true));
    EXPECT_EQ("none", Members<CCapiGroup>(m_nCapi + 100));
    EXPECT_EQ(0u, m_app->GetActionCount());
}

// The lists' run-time as the move reaches it: which agent's times which lists forget.
class CReleasingLists : public IContactListRuntime {
public:
    void StopThreads(LONG, bool) override {}
    // Notes each call as the agent id, a colon and the list ids in the order given, so agent 5
    // with lists 7 and 9 reads "5: 7 9". A call with no lists would still leave an entry.
    void ReleaseAgentContacts(LONG nAgentId, const std::vector<LONG>& arrListIds) override
    {
        std::string str = std::to_string(nAgentId) + ":";
        for (LONG nId : arrListIds) str += " " + std::to_string(nId);
        m_released.push_back(str);
    }
    std::vector<std::string> m_released;
};

TEST_P(MembershipChangesTest, MovingAnAgentOutOfAGroupClearsItsTimesInTheGroupsActiveLists)
{
    // Group 1 works for task 12 with list 7 active and list 8 inactive; the agent starts there.
    for (LONG nListId : {7, 8}) {
        auto pList = std::make_shared<CContactList>(nListId);
        pList->SetName(CString(nListId == 7 ? u"List 7" : u"List 8"));
        pList->SetTargetType(CContactListBase::TARGET_TASK);
        pList->SetTargetId(12);
        ASSERT_TRUE(CContactList::Add(pList, true));
    }
    const LONG nFirst = StoreOutboundGroup(u"mornings");
    {
        // The group is changed on a copy that replaces the registered version, as the registry
        // gives out const objects only.
        auto pGroup = std::make_shared<COutboundGroup>(*COutboundGroup::GetObject(nFirst, false));
        pGroup->SetTaskId(12);
        pGroup->SetOverrideTaskListsSettings(true);
        // The sign carries the active flag: 7 is list 7 switched on, -8 is list 8 switched off.
        pGroup->SetListsFromIds({7, -8});
        ASSERT_TRUE(COutboundGroup::Replace(COutboundGroup::GetObject(nFirst, false), pGroup));
    }
    const LONG nSecond = StoreOutboundGroup(u"evenings");
    CReleasingLists lists;
    CRequesterLinks links;
    links.pLists = &lists;
    m_app->SetRequesterLinks(links);
    ASSERT_TRUE(m_app->ChangeAgentOutboundGroup(m_nSue, m_nAnn, nFirst));
    EXPECT_TRUE(lists.m_released.empty()) << "no group before";
    ASSERT_TRUE(m_app->ChangeAgentOutboundGroup(m_nSue, m_nAnn, nSecond));
    // The agent is already in this group, so the repeated move must not release anything a second
    // time. Together with the first move that leaves exactly one entry, the agent with list 7.
    ASSERT_TRUE(m_app->ChangeAgentOutboundGroup(m_nSue, m_nAnn, nSecond));
    EXPECT_EQ((std::vector<std::string>{std::to_string(m_nAnn) + ": 7"}), lists.m_released) << "only the old group's active lists, once";
    // The links hold a pointer to the local object lists, so they are reset before it goes out of
    // scope.
    m_app->SetRequesterLinks(CRequesterLinks());
}

TEST_P(MembershipChangesTest, MovingALoggedOnAgentBetweenOutboundGroupsMovesItsPlaceAndIsRecorded)
{
    const LONG nFirst = StoreOutboundGroup(u"mornings");
    const LONG nSecond = StoreOutboundGroup(u"evenings");
    ASSERT_TRUE(m_app->ChangeAgentOutboundGroup(m_nSue, m_nAnn, nFirst));
    EXPECT_EQ((std::vector<std::string>{Agent(104), Group(0, nFirst, 400)}), Actions()) << "no group before";
    m_api.m_pClient->Take();
    std::shared_ptr<CStandInCati> pCati;
    LogOn(m_nAnn, &pCati);
    // Places the agent in the first group by hand, because LogOn only sets its status. Without
    // this the move would have no place to carry over.
    outboundgroup::AddLoggedOnAgent(*COutboundGroup::GetObject(nFirst, false), m_nAnn);
    m_app->TakeHooks();

    ASSERT_TRUE(m_app->ChangeAgentOutboundGroup(m_nSue, m_nAnn, nSecond));
    EXPECT_EQ(pCati->Calls().back(), "GroupScript changeOutboundGroup " + std::to_string(nSecond));
    std::set<LONG> setFirst, setSecond;
    outboundgroup::CopyLoggedOnAgentIds(*COutboundGroup::GetObject(nFirst, false), setFirst);
    outboundgroup::CopyLoggedOnAgentIds(*COutboundGroup::GetObject(nSecond, false), setSecond);
    EXPECT_TRUE(setFirst.empty());
    EXPECT_EQ(std::set<LONG>{m_nAnn}, setSecond);
    EXPECT_EQ(nSecond, CAgent::GetObject(m_nAnn, false)->GetOutboundGroupId());
    CString strSql;
    // The text is used again at the end of the test to compare the stored group after the undo.
    strSql.Format(u"SELECT [OutboundGroupID] FROM [Agents] WHERE [AgentID]=%ld", m_nAnn);
    EXPECT_EQ(nSecond, Int(strSql));
    // Leaving the old group (105 and 401) is recorded before joining the new one (104 and 400).
    // The very first move had no old group and so recorded only the second pair.
    EXPECT_EQ((std::vector<std::string>{Agent(105), Group(0, nFirst, 401), Agent(104), Group(0, nSecond, 400)}),
              Actions());
    EXPECT_EQ((std::vector<std::string>{"RecountGroupMembers", "ReevaluateOutboundWork"}), m_app->TakeHooks());
    const auto lines = m_api.m_pClient->Take();
    ASSERT_EQ(1u, lines.size());
    // rfind with position 0 can only match at the start, so this tests for a prefix and leaves the
    // rest of the XML open.
    EXPECT_EQ(0u, lines[0].rfind("UPDOBJ -3 <Agent Id=\"" + std::to_string(m_nAnn) + "\"><Memberships", 0)) << lines[0];

    // The group it already has: nothing saved, sent or recorded.
    m_sessions.TakeSent();
    ASSERT_TRUE(m_app->ChangeAgentOutboundGroup(m_nSue, m_nAnn, nSecond));
    EXPECT_TRUE(Actions().empty());
    EXPECT_TRUE(m_app->TakeHooks().empty());
    EXPECT_TRUE(m_sessions.TakeSent().empty());
    // An unknown agent.
    EXPECT_FALSE(m_app->ChangeAgentOutboundGroup(m_nSue, 999, nFirst));
    EXPECT_TRUE(Actions().empty());
    // Into a group that does not exist: saved, and recorded as added.
    ASSERT_TRUE(m_app->ChangeAgentOutboundGroup(m_nSue, m_nAnn, 4040));
    EXPECT_EQ((std::vector<std::string>{Agent(105), Group(0, nSecond, 401), Agent(104), Group(0, 4040, 400)}),
              Actions());
    // Emptied first so that the result reflects this copy alone and not the agent found there
    // earlier.
    setSecond.clear();
    outboundgroup::CopyLoggedOnAgentIds(*COutboundGroup::GetObject(nSecond, false), setSecond);
    EXPECT_TRUE(setSecond.empty());

    // The local user's move can be undone; a supervisor's could not.
    EXPECT_EQ(0u, m_app->GetActionCount());
    ASSERT_TRUE(m_app->ChangeAgentOutboundGroup(m_app->GetLocalSupervisorSessionId(), m_nAnn, nFirst));
    ASSERT_EQ(1u, m_app->GetActionCount());
    EXPECT_TRUE(m_app->OnEditUndo());
    // Undo returns to the previous group id even though no group 4040 is registered; registry and
    // table must agree on it.
    EXPECT_EQ(4040, CAgent::GetObject(m_nAnn, false)->GetOutboundGroupId());
    EXPECT_EQ(4040, Int(strSql));
}

TEST_P(MembershipChangesTest, ConsoleCommandsAddSwitchMoveAndDelete)
{
    const std::string strAnn = std::to_string(m_nAnn);
    const std::string strInbound = std::to_string(m_nInbound);
    const std::string strCapi = std::to_string(m_nCapi);
    const std::string strCoding = std::to_string(m_nCoding);
    // The add commands take the group id before the agent id, the reverse of the operations they
    // lead to. The carriage return ends the command.
    EXPECT_TRUE(Send("ADAIGR " + strInbound + " " + strAnn + "\r"));
    EXPECT_TRUE(Send("ADACAP " + strCapi + " " + strAnn + "\r"));
    EXPECT_TRUE(Send("ADACOD " + strCoding + " " + strAnn + "\r"));
    EXPECT_EQ(strAnn + ":1# ", Members<CInboundGroup>(m_nInbound));
    EXPECT_EQ(strAnn + ":1# ", Members<CCapiGroup>(m_nCapi));
    EXPECT_EQ(strAnn + ":1# ", Members<CCodingGroup>(m_nCoding));

    // Only "1" activates an inbound membership; the others read a boolean.
    struct {
        std::string strLine;
        // A function, not a ready text, because the table is built before any command runs; the
        // members have to be read after the line was sent.
        std::function<std::string()> fnMembers;
        std::string strExpected;
    } const switches[] = {
        {"AAIMSH " + strInbound + " " + strAnn + " true\r", [&] { return Members<CInboundGroup>(m_nInbound); }, ":0# "},
        {"AAIMSH " + strInbound + " " + strAnn + " 1\r", [&] { return Members<CInboundGroup>(m_nInbound); }, ":1# "},
        {"AACMSH " + strCapi + " " + strAnn + " 0\r", [&] { return Members<CCapiGroup>(m_nCapi); }, ":0# "},
        {"AACMSH " + strCapi + " " + strAnn + " true\r", [&] { return Members<CCapiGroup>(m_nCapi); }, ":1# "},
        {"AAKMSH " + strCoding + " " + strAnn + " false\r", [&] { return Members<CCodingGroup>(m_nCoding); }, ":0# "},
    };
    for (const auto& s : switches) {
        EXPECT_TRUE(Send(s.strLine));
        // The rows depend on each other: each leaves the state the next one switches. The inbound
        // group reads "true" as inactive first and then "1" as active, while the CAPI group
        // accepts "true".
        EXPECT_EQ(strAnn + s.strExpected, s.fnMembers()) << s.strLine;
    }
    // Not a member: nothing changes.
    EXPECT_TRUE(Send("AAIMSH " + strInbound + " " + std::to_string(m_nBob) + " 1\r"));
    EXPECT_EQ(strAnn + ":1# ", Members<CInboundGroup>(m_nInbound));

    const LONG nOutbound = StoreOutboundGroup(u"mornings");
    EXPECT_TRUE(Send("ADAOGR " + std::to_string(nOutbound) + " " + strAnn + "\r"));
    EXPECT_EQ(nOutbound, CAgent::GetObject(m_nAnn, false)->GetOutboundGroupId());

    // The CAPI group's handler refuses until it exists: answered with 0 and the empty text.
    EXPECT_TRUE(Send("DELCAP " + strCapi + "\r"));
    EXPECT_TRUE(Send("DELCOD 404\r"));
    // The whole vector is compared, so this also shows that the add, switch and move commands
    // before it sent no answer to the console.
    EXPECT_EQ((std::vector<std::string>{"DELCAP 0 \b\r", "DELCOD 0 \b\r"}), m_console.m_vecLines);
    EXPECT_FALSE(CCapiGroup::GetObject(m_nCapi, false)->IsDeleted());

    // A group whose members the console changed itself goes to the other supervisors, once per kind; a
    // group that does not exist to nobody.
    struct SShown {
        const char* pszCommand;
        LONG nGroupId;
        const char* pszWord;
    };
    const SShown shown[] = {{"MEMSHI", m_nInbound, "UPDIGR"}, {"MEMSHC", m_nCapi, "UPDCGR"}, {"MEMSHO", m_nCoding, "UPDCOD"}};
    for (const SShown& c : shown) {
        SCOPED_TRACE(c.pszCommand);
        m_sessions.TakeSent();
        EXPECT_TRUE(Send(std::string(c.pszCommand) + " " + std::to_string(c.nGroupId) + "\r"));
        // The line names the supervisor who made the change, SUE, where the changes made through
        // the operations above carried -3.
        EXPECT_EQ(std::vector<std::string>{std::string(c.pszWord) + " " + std::to_string(SUE)}, Sent(c.pszWord));
        // The check before this one emptied the recorded lines, so anything found now was caused
        // by the unknown group.
        EXPECT_TRUE(Send(std::string(c.pszCommand) + " 4040\r"));
        EXPECT_TRUE(Sent(c.pszWord).empty());
    }
}

TEST_P(MembershipChangesTest, TheAgentsOwnUpdateAddsSwitchesAndRemovesButSkipsALockedGroup)
{
    const LONG nSecond = StoreGroup<CInboundGroup>(&IQelDb::SaveInboundGroup, u"second");
    const LONG nThird = StoreGroup<CInboundGroup>(&IQelDb::SaveInboundGroup, u"third");
    const LONG nFourth = StoreGroup<CInboundGroup>(&IQelDb::SaveInboundGroup, u"fourth");
    ASSERT_TRUE(m_app->AddAgentToInboundGroup(m_nSue, m_nAnn, m_nInbound, true));
    ASSERT_TRUE(m_app->AddAgentToInboundGroup(m_nSue, m_nAnn, nSecond, true));
    Actions();
    m_sessions.Connect({TOM});  // a lock of a supervisor without connection counts as free
    int nResult = 0;
    CString strHolder;
    ASSERT_TRUE(m_app->LockObject(TOM, Code(EObjectType::InboundGroup), nFourth, nResult, strHolder, 2));

    // Wanted: the first inactive, the second gone, the third and fourth new.
    CMembershipMap mapWanted;
    // The map holds the complete wish: a group that is missing from it, as nSecond is, counts as
    // one to leave. The fourth is wanted too, but TOM holds its lock.
    for (const auto& [nGroupId, bActive] : {std::pair<LONG, bool>{m_nInbound, false}, {nThird, true}, {nFourth, true}}) {
        auto pMembership = std::make_shared<CGroupMembership>();
        pMembership->SetActive(bActive);
        mapWanted[nGroupId] = pMembership;
    }
    CRegistryAgentRuntime agents;
    agents.ApplyGroupMemberships(m_nSue, m_nAnn, Code(EObjectType::InboundGroup), mapWanted);

    const std::string strAnn = std::to_string(m_nAnn);
    EXPECT_EQ(strAnn + ":0# ", Members<CInboundGroup>(m_nInbound));
    // The removed entry stays in the published group marked as deleted, while its row is gone.
    EXPECT_EQ(strAnn + ":1x# ", Members<CInboundGroup>(nSecond));
    EXPECT_EQ("", Rows(u"Memberships", u"InboundGroupID", nSecond));
    EXPECT_EQ(strAnn + ":1# ", Members<CInboundGroup>(nThird));
    EXPECT_EQ("", Members<CInboundGroup>(nFourth)) << "held by another supervisor";
    const SHORT nType = Code(EObjectType::InboundGroup);
    // Three groups give three pairs, and the locked fourth gives none. The first group only became
    // inactive, yet it is recorded as added (104 and 400), not as deactivated (107 and 403), so
    // this path differs from SetInboundMembershipActive.
    EXPECT_EQ((std::vector<std::string>{Agent(104), Group(nType, m_nInbound, 400), Agent(105),
                                        Group(nType, nSecond, 401), Agent(104), Group(nType, nThird, 400)}),
              Actions());
    // Every lock taken was given back.
    for (LONG nGroupId : {m_nInbound, nSecond, nThird}) {
        // TOM can obtain a lock only if the update no longer holds it, so success shows the
        // release. The lock is returned at once, to leave nothing held for the following groups.
        ASSERT_TRUE(m_app->LockObject(TOM, nType, nGroupId, nResult, strHolder, 2)) << nGroupId;
        m_app->UnlockObject(TOM, nType, nGroupId);
    }
    m_app->UnlockObject(TOM, nType, nFourth);
}

// The suite has one parameter value, the embedded database. The name function uses it as the
// suffix, so a test reads Embedded/MembershipChangesTest.ARefusedWriteChangesNothing/sqlite and
// not a bare index.
INSTANTIATE_TEST_SUITE_P(Embedded, MembershipChangesTest, ::testing::Values("sqlite"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace

}  // namespace membershipchangestest
