// The per-kind change notifications: who gets which supervisor line, which reload is queued, the
// contact-list window notice, the location's two texts and its API state, and the interviewer clients'
// permissions after a rights-profile change.
#include <algorithm>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "infra/sockets/asyncsocketex.h"
#include "model/agents/blacklist.h"
#include "model/agents/location.h"
#include "model/core/notifier.h"
#include "model/rights/route.h"
#include "model/rights/skill.h"
#include "model/settings/settings.h"
#include "platform/window.h"
#include "server/tests/idleagentruntime.h"
#include "server/app/delayedmessage.h"
#include "server/groups/groupruntime.h"
#include "server/tests/updatetestenv.h"
#include "server/update/apisessions.h"

namespace {

using updatetest::Code;
using updatetest::U8;

// Group run-time without predictive dialling: each group reports task -1, and a task set is
// dropped.
class CQueueStates : public IGroupRuntime {
public:
    LONG GetPredictiveTaskId(LONG) override { return -1; }
    void SetPredictiveTaskId(LONG, LONG) override {}
};

// Agents whose interviewer connection the test chooses through m_setCati. Permissions sent to them
// are recorded in m_vecSent instead of going to a socket.
class CInterviewers : public CIdleAgentRuntime {
public:
    bool HasCatiSocket(LONG nAgentId) const override { return m_setCati.count(nAgentId) > 0; }
    void SendCatiPermissions(LONG nAgentId) override { m_vecSent.push_back("SETPER to " + std::to_string(nAgentId)); }
    std::set<LONG> m_setCati;
    std::vector<std::string> m_vecSent;
};

// Records state updates as text lines. Plain object updates are dropped, so the number of lines
// counts state updates alone.
class CStateApiClient : public IApiConnection {
public:
    void SendObjectUpdate(LONG, const CString&) override {}
    void SendObjectStateUpdate(LONG nOriginatorId, LONG nObjectId, const CString& strText) override
    {
        CString strLine;
        strLine.Format(u"UPSOBJ %ld %ld %s", nOriginatorId, nObjectId, strText.GetString());
        m_vecLines.push_back(U8(strLine));
    }
    std::vector<std::string> m_vecLines;
};

class CStateApiSessions : public IApiSessions {
public:
    // The same client is returned twice, standing for two connections: one state update sent to
    // both leaves two lines in m_vecLines.
    std::vector<std::shared_ptr<IApiConnection>> GetApiSockets() override { return {m_pClient, m_pClient}; }
    std::shared_ptr<CStateApiClient> m_pClient = std::make_shared<CStateApiClient>();
};

// Puts itself in as the process's window system for as long as it lives, so a test declares it
// before anything is posted and has the real functions out of the way until the end of its scope.
class CFakeWindows : public IWindowSystem {
public:
    CFakeWindows() { SetWindowSystem(this); }
    ~CFakeWindows() override { SetWindowSystem(nullptr); }
    BOOL IsWindow(HWND hWnd) override { return hWnd == m_hLive; }
    BOOL PostMessage(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) override
    {
        m_vecPosted.emplace_back(hWnd, nMsg, wParam, lParam);
        return TRUE;
    }
    // A made-up handle that is only compared, not used as a pointer.
    HWND m_hLive = reinterpret_cast<HWND>(0x40);
    std::vector<std::tuple<HWND, UINT, WPARAM, LPARAM>> m_vecPosted;
};

class KindNotifyTest : public updatetest::CUpdateTest {
protected:
    void SetUp() override
    {
        updatetest::CUpdateTest::SetUp();
        const SHORT nInbound = Code(EObjectType::InboundGroup), nLocation = Code(EObjectType::Location);
        // Black-list entries and routes are left out on purpose of the count: the tests rely on no
        // profile here granting sight of a route.
        AddProfile(1, u"Sees groups and locations", [&](CRestrictionManagement& m) {
            AllowAll(m, nInbound, false);
            AllowAll(m, nLocation, false);
            AllowAll(m, Code(EObjectType::ContactList), false);
        });
        // Grants no objects, only the restriction type, which is what brings supervisor 18 the
        // deleted copy of a location.
        AddProfile(2, u"By outbound group", [](CRestrictionManagement& m) {
            m.SetObjectRestrictionType(CRestrictionManagement::RESTRICT_BY_OUTBOUND_GROUP);
        });
        AddProfile(3, u"Blind", [](CRestrictionManagement&) {});
        AddSupervisor(17, u"sue", 1);  // may see, logged on
        AddSupervisor(18, u"tom", 2);  // may not see, restricted by outbound group, logged on
        AddSupervisor(19, u"ann", 1);  // may see, no connection
        AddSupervisor(20, u"bob", 3);  // may not see, logged on
        AddSupervisor(21, u"eve", 1);  // may see, connection open but not logged on
        AddSupervisor(7, u"walt", -1);  // an agent without a console
        // Connect gives a connection that is logged on, Open one that is not; 19 and 7 get
        // neither.
        m_sessions.Connect({17, 18, 20});
        m_sessions.Open({21});
        m_app->SetGroupRuntime(&m_queues);
        m_app->SetApiSessions(&m_api);
        CSettings::SetInt(104, 10);
    }
    void TearDown() override
    {
        // The application lets go of the link and the handover objects before the base class takes
        // the environment down. The registries emptied below are static and would carry their
        // entries into the next test.
        m_app->SetVocatraSocketThread(nullptr);
        m_app->SetContactHandoverLinks(nullptr, nullptr, nullptr);
        CBlackList::EraseAll();
        CRoute::EraseAll();
        CSkill::EraseAll();
        CLocation::EraseAll();
        updatetest::CUpdateTest::TearDown();
    }
    std::vector<std::string> Queued()
    {
        return m_app->QueuedCommands(true);
    }
    // Encodes a text as one parameter of a socket line, so that expected lines can be compared
    // whole.
    static std::string Escaped(const CString& strText) { return U8(CAsyncSocketEx::EncodeParameter(strText)); }

    CQueueStates m_queues;
    CStateApiSessions m_api;
    CWinThread m_link;
};

TEST_F(KindNotifyTest, FilteredLinesReachLoggedOnViewersAndBroadcastsEveryConsole)
{
    auto pGroup = std::make_shared<CInboundGroup>();
    pGroup->SetId(5);
    pGroup->SetName(CString(u"sales desk"));
    ASSERT_TRUE(CInboundGroup::Add(pGroup, true));
    auto pEntry = std::make_shared<CBlackList>();
    pEntry->SetId(9);
    pEntry->SetCLI(CString(u"0800 111"));
    ASSERT_TRUE(CBlackList::Add(pEntry, true));

    const std::string strGroup = Escaped(pGroup->ToPropertyList());
    // The group's own run-time state gives the queue figures.
    const std::shared_ptr<const CInboundGroup> pStored = CInboundGroup::GetObject(5);
    pStored->SetQueuedCallCount(2);
    pStored->SetCurrentMaxQueueLength(8);
    // Of the five supervisors only 17 meets all conditions: 18 and 20 lack the right, 19 has no
    // connection and 21 is not logged on. The queue figures 2 and 8 precede the group's property
    // list as parameters of their own.
    m_app->SendInboundGroupUpdateToSupervisors(-3, 5, false);
    EXPECT_EQ(std::vector<std::string>{"UPDIGR -3 2 8 " + strGroup + "\rto 17"}, m_sessions.TakeSent());
    m_app->SendInboundGroupUpdateToSupervisors(-3, 5, true);
    EXPECT_EQ(std::vector<std::string>{"UPDIGR -3 2 8 " + strGroup + "\rto 17"}, m_sessions.TakeSent());

    m_app->SendBlackListUpdateToSupervisors(18, 9);
    // Unlike the group's, the entry's property list is expected unencoded. Supervisor 18 is the
    // originator and still receives the line.
    const std::string strEntry = U8(pEntry->ToPropertyList());
    std::vector<std::string> vecExpected;
    for (LONG nAgent : {17, 18, 20, 21}) vecExpected.push_back("UPDBLI 18 " + strEntry + "\rto " + std::to_string(nAgent));
    auto vecSent = m_sessions.TakeSent();
    // The order of sending is not tested. The lines differ only in the two-digit id at their end,
    // so sorting as text gives the ascending order of the expected list.
    std::sort(vecSent.begin(), vecSent.end());
    EXPECT_EQ(vecExpected, vecSent) << "unchecked, to every console with a connection";
}

TEST_F(KindNotifyTest, ReloadsAreQueuedOnlyWithTheTelephonyLinkAndOnlyForKindsThatHaveOne)
{
    auto pRoute = std::make_shared<CRoute>();
    pRoute->SetId(6);
    pRoute->SetName(CString(u"main"));
    ASSERT_TRUE(CRoute::Add(pRoute, true));
    auto pEntry = std::make_shared<CBlackList>();
    pEntry->SetId(9);
    ASSERT_TRUE(CBlackList::Add(pEntry, true));

    // The route is stored, so the missing link alone keeps its reload out of the queue.
    m_app->SendRouteUpdateToSupervisors(-3, 6);
    EXPECT_TRUE(Queued().empty()) << "no telephony link";

    // The thread object is not started; it only has to be there for the application to count the
    // link as present.
    m_app->SetVocatraSocketThread(&m_link);
    m_app->SendRouteUpdateToSupervisors(-3, 6);
    m_app->SendInboundGroupUpdateToSupervisors(-3, 5, false);
    m_app->SendCapiGroupUpdateToSupervisors(-3, 5);
    m_app->SendBlackListUpdateToSupervisors(-3, 9);
    m_app->SendSkillUpdateToSupervisors(-3, 44);  // not in the registry: its reload still goes
    m_app->SendTaskUpdateToSupervisors(-3, 70);   // must exist: nothing at all
    m_app->SendWebUpdateToSupervisors(-3, 71);    // must exist
    m_app->ScheduleProjectParameterValueReload(15);
    // The reloads stand in the order of the calls. The inbound group, the CAPI group, the task and
    // the web object add nothing between them.
    EXPECT_EQ((std::vector<std::string>{"RELROU 6\r", "RELBLI 9\r", "RELSKI 44\r", "REPAVA 15\r"}), Queued());
    // Counts everything since the start of the test, the first route update included: the
    // black-list entry went to 17, 18, 20 and 21.
    EXPECT_EQ(4u, m_sessions.TakeSent().size()) << "the entry to every console; nobody may see the route";
}

TEST_F(KindNotifyTest, AContactListChangeTellsTheWindowsRegisteredForIt)
{
    auto pList = std::make_shared<CContactList>(40);
    pList->SetName(CString(u"spring"));
    ASSERT_TRUE(CContactList::Add(pList, true));
    CFakeWindows windows;
    CNotifier<CContactList>::RegisterWindow(40, windows.m_hLive, 0);
    m_app->SendContactListUpdateToSupervisors(-3, 40);
    // The registration is static and would outlast the local window system, so it is taken back
    // within the test.
    CNotifier<CContactList>::UnregisterWindow(40, windows.m_hLive, 0);
    // Exactly one message is posted, with the list's id in wParam.
    EXPECT_EQ((std::vector<std::tuple<HWND, UINT, WPARAM, LPARAM>>{{windows.m_hLive, 1569, 40, 0}}), windows.m_vecPosted);
    const auto vecSent = m_sessions.TakeSent();
    ASSERT_EQ(1u, vecSent.size());
    // Searching backwards from position 0 can match only at the start, which makes this a test of
    // the line's beginning.
    EXPECT_EQ(0u, vecSent[0].rfind("UPDLST -3 40 ", 0)) << vecSent[0];
}

TEST_F(KindNotifyTest, ALocationGoesAsStoredToViewersAndDeletedToConsolesByOutboundGroup)
{
    auto pLocation = std::make_shared<CLocation>();
    pLocation->SetId(3);
    pLocation->SetName(CString(u"desk"));
    ASSERT_TRUE(CLocation::Add(pLocation, true));
    // The deleted mark is set on a copy, so the stored location stays undeleted and both expected
    // texts can be built.
    CLocation gone(*pLocation);
    gone.SetDeleted(true);
    const std::string strStored = "UPDLOC -3 " + Escaped(pLocation->ToPropertyList()) + "\rto ";
    const std::string strGone = "UPDLOC -3 " + Escaped(gone.ToPropertyList()) + "\rto ";
    // Were the two texts equal, the next check could not tell who got which one.
    ASSERT_NE(strStored, strGone);

    // Location 3 changes for agent 7, who has no console: 17 may see locations and gets the stored
    // text, 18 gets the deleted copy, and 20, without either, gets nothing.
    m_app->SendLocationUpdate(3, 7);
    EXPECT_EQ((std::vector<std::string>{strStored + "17", strGone + "18"}), m_sessions.TakeSent());
    ASSERT_EQ(2u, m_api.m_pClient->m_vecLines.size()) << "one line per API connection";
    EXPECT_EQ(0u, m_api.m_pClient->m_vecLines[0].rfind("UPSOBJ -3 3 <Locations><Location Id=\"3\"><ObjectState ", 0))
        << m_api.m_pClient->m_vecLines[0];
    EXPECT_EQ(std::string::npos, m_api.m_pClient->m_vecLines[0].find("desk")) << "the state alone, not the name";

    m_app->SendLocationUpdate(3, 0);
    EXPECT_EQ(std::vector<std::string>{strStored + "17"}, m_sessions.TakeSent()) << "no agent: no deleted copy";
    m_app->SendLocationUpdate(4, 7);
    EXPECT_TRUE(m_sessions.TakeSent().empty());
    // Two lines from each of the first two updates make four, so the API clients are told even
    // when no agent is given.
    EXPECT_EQ(4u, m_api.m_pClient->m_vecLines.size()) << "an unknown location sends nothing";
}

TEST_F(KindNotifyTest, ARightsProfileChangeSendsThePermissionsToItsHoldersInterviewerClients)
{
    CInterviewers interviewers;
    m_app->SetContactHandoverLinks(&interviewers, nullptr, nullptr);
    for (auto [nId, nProfile] : {std::pair<LONG, LONG>{30, 1}, {31, 1}, {32, 2}}) {
        auto pAgent = std::make_shared<CAgent>();
        pAgent->SetId(nId);
        pAgent->SetUserName(CString::FromUtf8("i" + std::to_string(nId)));
        pAgent->SetRestrictionId(nProfile);
        ASSERT_TRUE(CAgent::Add(pAgent, true));
    }
    // Each of the other two fails one condition: 31 holds profile 1 but has no interviewer client,
    // 32 has a client but holds profile 2. That leaves 30.
    interviewers.m_setCati = {30, 32};
    m_app->SendRestrictionUpdateToSupervisors(-3, 1);
    EXPECT_EQ(std::vector<std::string>{"SETPER to 30"}, interviewers.m_vecSent);
}

TEST_F(KindNotifyTest, ARightsProfileGoesToItsHoldersWithItsMarksWhichAreThenReset)
{
    const SHORT nAgents = static_cast<SHORT>(EObjectType::Agent);
    AddProfile(40, CString(u"marked"), [&](CRestrictionManagement& rights) {
        AllowAll(rights, nAgents, true);
        rights.SetAllChanged();
    });
    AddSupervisor(41, CString(u"holder"), 40);
    m_sessions.Connect({41});
    // Throws away what was sent so far, so that only the update's own lines are looked at.
    m_sessions.TakeSent();
    m_app->SendRestrictionUpdateToSupervisors(-3, 40);
    const auto vecSent = m_sessions.TakeSent();
    // The line says "marked", so the profile must go out before its marks are reset; the check
    // below sees them gone afterwards.
    EXPECT_NE(std::find(vecSent.begin(), vecSent.end(), "own profile 40 marked to 41"), vecSent.end())
        << ::testing::PrintToString(vecSent);
    EXPECT_FALSE(CRestriction::GetObject(40, false)->GetManagement().IsChanged(nAgents))
        << "announced: the stored profile's marks start afresh";
}

}  // namespace
