// The application's side of an interviewer's session: the logon with and without a telephony server, the
// logon's completion, the close and the status changes with their pause records.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/agents/location.h"
#include "model/groups/inboundgroup.h"
#include "model/rights/restriction.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "server/agents/agentsockets.h"
#include "server/agents/agentstate.h"
#include "server/agents/roundrobinidlist.h"
#include "server/app/qelapp.h"
#include "server/stats/statpause.h"
#include "server/telephony/telephonylink.h"
#include "server/tests/agenttestenv.h"
#include "server/tests/telephonylinkstandin.h"

namespace {

// The telephony server's side: the lines the link was asked to send.
using CLogonLink = CStandInTelephonyLink;

// Keeps the pause records the statistics writer would store.
class CPauseRecordingApp : public updatetest::CUpdateTestApp {
public:
    // Takes over the heap record behind wParam for WM_STAT_SAVE_PAUSE_STAT: it is copied into
    // m_vecPauses, deleted, and TRUE is returned. For another message it returns FALSE before
    // touching wParam, so nothing is freed here.
    BOOL PostToStatDbThread(UINT nMessage, WPARAM wParam, LPARAM) override
    {
        if (nMessage != WM_STAT_SAVE_PAUSE_STAT) return FALSE;
        m_vecPauses.emplace_back(*reinterpret_cast<CStatPause*>(wParam));
        delete reinterpret_cast<CStatPause*>(wParam);
        return TRUE;
    }
    // Copies in the order they were posted; a test reads them through m_pApp, and the size tells
    // how many pauses have ended.
    std::vector<CStatPause> m_vecPauses;
};

// Each test starts with agent 1 on profile 10, three free locations and a connection that is not
// logged on. The application runs without a telephony link until a test calls UseTelephony().
class CatiSessionsTest : public agenttest::CAgentTest {
protected:
    void SetUp() override
    {
        agenttest::CAgentTest::SetUp();
        // The application built by the base fixture is released before its replacement is
        // constructed, so the two never exist side by side.
        m_app.reset();
        auto pApp = std::make_unique<CPauseRecordingApp>();
        // The plain pointer has to be taken before the move, because pApp is empty afterwards. It
        // stays valid only while m_app holds this object.
        m_pApp = pApp.get();
        m_app = std::move(pApp);
        // The replacement is a new object, so it has to be given the fixture's supervisor sessions
        // and running objects again.
        m_app->SetSupervisorSessions(&m_sessions);
        m_app->SetRunningObjects(&m_running);
        // Start-up pause 0 stands for no pause: agent 1 on profile 10 reaches status 1 right after
        // its logon.
        AddProfile(10, 0);
        AddProfile(11, 4);
        // Only location 6 carries the interviewing flag, so a logon that leaves the choice to the
        // server has one candidate. Locations 5 and 7 are reached by naming them or as a
        // supervisor location.
        AddLocation(5, false);
        AddLocation(6, true);
        AddLocation(7, false);
        m_pAgent = AddInterviewer(1, 10);
        m_pCati = std::make_shared<CStandInCati>();
        m_pCati->m_bLoggedOn = false;
    }
    void TearDown() override
    {
        // After UseTelephony() the application holds a plain pointer to m_link; it is taken away
        // before the base fixture is torn down.
        m_app->SetContactHandoverLinks(nullptr, nullptr, nullptr);
        // The registry is static and would carry locations 5 to 7 into the next test, whose
        // SetUp() adds the same ids.
        CLocation::GetRegistry().EraseAll();
        agenttest::CAgentTest::TearDown();
    }
    // ASSERT_TRUE leaves only this helper when it fails, not the test that called it.
    static void AddProfile(LONG nId, LONG nStartupPause)
    {
        auto pProfile = std::make_shared<CRestriction>();
        pProfile->SetId(nId);
        pProfile->SetName(CString::FromUtf8("profile " + std::to_string(nId)));
        pProfile->SetAllowedModules({1, 2});
        pProfile->GetCati().SetStartupPauseId(nStartupPause);
        ASSERT_TRUE(CRestriction::Add(pProfile, true));
    }
    static void AddLocation(LONG nId, bool bCati)
    {
        auto pLocation = std::make_shared<CLocation>();
        pLocation->SetId(nId);
        pLocation->SetName(CString::FromUtf8("desk " + std::to_string(nId)));
        pLocation->SetAllowForCati(bCati);
        ASSERT_TRUE(CLocation::Add(pLocation, true));
    }
    // Returns the object looked up in the registry, so a test watches the agent that the
    // application finds by its id. The check is an EXPECT because ASSERT macros can't be used in a
    // function that returns a value.
    static std::shared_ptr<const CAgent> AddInterviewer(LONG nId, LONG nProfile)
    {
        auto pAgent = std::make_shared<CAgent>();
        pAgent->SetId(nId);
        pAgent->SetUserName(CString::FromUtf8("agent" + std::to_string(nId)));
        pAgent->SetRestrictionId(nProfile);
        EXPECT_TRUE(CAgent::Add(pAgent, true));
        return CAgent::GetObject(nId);
    }
    // Gives -1 for a free location. The location must exist, since the lookup result is
    // dereferenced without a check.
    static LONG AgentOn(LONG nLocationId) { return CLocation::GetObject(nLocationId)->GetCurrentAgentId(); }
    // Only the third link is set; from then on a logon is sent as a line to m_link instead of
    // being completed locally.
    void UseTelephony() { m_app->SetContactHandoverLinks(nullptr, nullptr, &m_link); }

    CPauseRecordingApp* m_pApp = nullptr;
    CLogonLink m_link;
    std::shared_ptr<const CAgent> m_pAgent;
    std::shared_ptr<CStandInCati> m_pCati;
};

TEST_F(CatiSessionsTest, WithoutTelephonyTheLogonCompletesAtOnceAtTheChosenLocation)
{
    // Location -1 leaves the choice to the server, and the result 0 means that the logon is
    // already complete.
    ASSERT_EQ(m_app->CreateCatiSession(m_pCati, 1, -1, 0), 0);
    EXPECT_EQ(AgentOn(6), 1) << "the first free location allowed for interviewing";
    EXPECT_EQ(m_pAgent->GetLocationId(), 6);
    EXPECT_EQ(m_pAgent->GetStatusId(), 1);
    EXPECT_TRUE(m_pAgent->GetSockets()->IsCatiConnection(m_pCati));
    EXPECT_GE(m_pAgent->GetServerState()->GetSessionId(), 0);
    const std::vector<std::string> calls = m_pCati->Calls();
    EXPECT_TRUE(Has(calls, "SetAgentId 1"));
    EXPECT_TRUE(Has(calls, "LogonResult 0 6"));
    EXPECT_TRUE(Has(calls, "AgentStatus 1 "));
    EXPECT_TRUE(Has(m_app->TakeHooks(), "PostToContactListGlobalThread 1026 1 -1"));

    // The agent is logged on: a second logon is refused, and so is another agent on its location.
    EXPECT_EQ(m_app->CreateCatiSession(std::make_shared<CStandInCati>(), 1, 5, 0), 6);
    // Agent 2 fails twice without being bound to anything: location 6 is taken by agent 1 (5), and
    // location 0 is no valid choice (2). It is therefore still free to log on at location 7.
    AddInterviewer(2, 10);
    EXPECT_EQ(m_app->CreateCatiSession(std::make_shared<CStandInCati>(), 2, 6, 0), 5);
    EXPECT_EQ(m_app->CreateCatiSession(std::make_shared<CStandInCati>(), 2, 0, 0), 2);
    EXPECT_EQ(m_app->CreateCatiSession(std::make_shared<CStandInCati>(), 2, 7, 0), 0)
        << "a location named by the client needs no interviewing flag";
    // The order matters: agent 3 is not registered yet, which gives 1. Once it is added with
    // profile 99, which does not exist, the same call gives 103.
    EXPECT_EQ(m_app->CreateCatiSession(std::make_shared<CStandInCati>(), 3, 5, 0), 1);
    AddInterviewer(3, 99);
    EXPECT_EQ(m_app->CreateCatiSession(std::make_shared<CStandInCati>(), 3, 5, 0), 103);
    // With -1 the agent's supervisor location is used although location 5 lacks the interviewing
    // flag, which a free choice would require.
    AddInterviewer(4, 10)->SetSupervisorLocationId(5);
    EXPECT_EQ(m_app->CreateCatiSession(std::make_shared<CStandInCati>(), 4, -1, 0), 0);
    EXPECT_EQ(AgentOn(5), 4) << "its supervisor location";
    // By now agent 1 holds location 6, agent 2 holds 7 and agent 4 holds 5, so the search for a
    // free one ends with 2.
    AddInterviewer(8, 10);
    EXPECT_EQ(m_app->CreateCatiSession(std::make_shared<CStandInCati>(), 8, -1, 0), 2) << "no free location";

    // The close has to undo both sides of the binding: the location forgets the agent and the
    // agent forgets the location.
    m_app->CloseCatiSession(1);
    EXPECT_EQ(m_pAgent->GetStatusId(), 0);
    EXPECT_EQ(AgentOn(6), -1);
    EXPECT_EQ(m_pAgent->GetLocationId(), -1);
    EXPECT_FALSE(m_pAgent->GetSockets()->HasCatiSocket(false));
    EXPECT_TRUE(Has(m_app->TakeHooks(), "PostToContactListGlobalThread 1029 1 0"));
}

// A completed logon tells the agent of the inbound groups it serves: those it is an active member of, and
// with general setting 805 on those it is inactive in too; a deleted membership never counts.
TEST_F(CatiSessionsTest, ALogonFillsTheAgentsRingOfInboundGroups)
{
    auto addGroup = [](LONG nId, bool bActive, bool bDeleted) {
        auto pGroup = std::make_shared<CInboundGroup>();
        pGroup->SetId(nId);
        pGroup->SetName(CString::FromUtf8("group " + std::to_string(nId)));
        auto pMembership = std::make_shared<CInboundMembership>();
        pMembership->SetId(nId * 10);
        pMembership->SetAgentId(1);
        pMembership->SetActive(bActive);
        pMembership->SetDeleted(bDeleted);
        pGroup->AddMembership(pMembership);
        ASSERT_TRUE(CInboundGroup::Add(pGroup, true));
    };
    // Group 31 is the plain case and group 32 differs only by being inactive. Group 33 is active
    // but deleted, so it shows that the deletion outweighs the active flag.
    addGroup(31, true, false);
    addGroup(32, false, false);
    addGroup(33, true, true);
    CRoundRobinIdList& ring = *m_pAgent->GetMembershipsState();
    for (const bool bAlsoInactive : {false, true}) {
        SCOPED_TRACE(bAlsoInactive);
        CSettings::SetBool(GS_CATI_QUEUE_UPDATE_DEACTIVE_GROUPS, bAlsoInactive);
        ASSERT_EQ(m_app->CreateCatiSession(m_pCati, 1, -1, 0), 0);
        EXPECT_TRUE(ring.Contains(31));
        EXPECT_EQ(bAlsoInactive, ring.Contains(32));
        EXPECT_FALSE(ring.Contains(33));
        // Without the close the second round would be refused with 6. Without the clearing, ids
        // left from the first round could pass for a result of the second.
        m_app->CloseCatiSession(1);
        ring.Clear();
    }
    // The setting and the groups are static state, so both are put back here for the tests that
    // follow.
    CSettings::SetBool(GS_CATI_QUEUE_UPDATE_DEACTIVE_GROUPS, false);
    CInboundGroup::EraseAll();
}

TEST_F(CatiSessionsTest, AStartUpPauseOrAMissingProfileLeavesTheAgentInAPauseThatIsRecordedWhenItEnds)
{
    // Profile 12 names pause 33, so the logon of agent 2 ends in status 2 instead of status 1.
    AddProfile(12, 33);
    AddPause(33, u"Briefing");
    const auto pPaused = AddInterviewer(2, 12);
    auto pCati = std::make_shared<CStandInCati>();
    ASSERT_EQ(m_app->CreateCatiSession(pCati, 2, 5, 0), 0);
    EXPECT_EQ(pPaused->GetStatusId(), 2);
    EXPECT_EQ(pPaused->GetCurrentPauseId(), 33);
    EXPECT_TRUE(Has(pCati->Calls(), "AgentStatus 2 Briefing"));
    // A running pause is not recorded yet; its end is known only when the status changes.
    ASSERT_TRUE(m_pApp->m_vecPauses.empty());

    // Setting the same status changes nothing while no other pause is asked for.
    m_app->SetAgentStatus(2, 2);
    EXPECT_TRUE(m_pApp->m_vecPauses.empty());
    // Status 0 ends the pause. The record must still name location 5 and the session, so these
    // have to be read before the session's data is reset.
    m_app->SetAgentStatus(2, 0);
    ASSERT_EQ(m_pApp->m_vecPauses.size(), 1u) << "the pause ended with the session";
    const CStatPause& pause = m_pApp->m_vecPauses[0];
    EXPECT_EQ(pause.nPauseId, 33);
    EXPECT_EQ(pause.strPauseName, CString(u"Briefing"));
    EXPECT_EQ(pause.nLocationId, 5);
    EXPECT_GE(pause.nSessionId, 0);
    // Start and end may be equal, as the whole pause can pass within one tick of the clock.
    EXPECT_LE(pause.odtStart, pause.odtEnd);
}

TEST_F(CatiSessionsTest, WithTelephonyTheLogonWaitsForTheTelephonyServersAnswer)
{
    UseTelephony();
    // With a link that is set but not connected the logon fails with 101; it does not fall back to
    // the local logon.
    m_link.m_bConnected = false;
    EXPECT_EQ(m_app->CreateCatiSession(m_pCati, 1, 5, 3), 101);
    m_link.m_bConnected = true;
    EXPECT_EQ(m_app->CreateCatiSession(m_pCati, 1, 0, 3), 2) << "location 0 is not the telephony server's choice";
    // As a result, -1 means that the request is under way, whereas the -1 passed in leaves the
    // location open.
    ASSERT_EQ(m_app->CreateCatiSession(m_pCati, 1, -1, 3), -1);
    // Exactly one line after three attempts: the two refused ones sent nothing to the telephony
    // server.
    ASSERT_EQ(m_link.m_vecLines.size(), 1u);
    EXPECT_EQ(m_link.m_vecLines[0], "ALOGON 1 -1 192.0.2.7 3") << "the telephony server chooses the location";
    EXPECT_EQ(m_pAgent->GetStatusId(), 0) << "nothing but the connection changes before the answer";
    EXPECT_EQ(m_pAgent->GetLocationId(), -1);

    // An answer with a voice-over-IP text: the client hears the settings first, then the logon.
    m_app->OnAgentLogon(1, 6, 3, 9, CString(u"sip:1"), 77);
    const std::vector<std::string> calls = m_pCati->Calls();
    const auto itVoice = std::find(calls.begin(), calls.end(), "VoiceIp 1 sip:1");
    const auto itLogon = std::find(calls.begin(), calls.end(), "LogonResult 0 6");
    // Both entries must be found before their positions are compared; with a missing one the
    // comparison would run against the end iterator.
    ASSERT_NE(itVoice, calls.end());
    ASSERT_NE(itLogon, calls.end());
    EXPECT_LT(itVoice, itLogon);
    EXPECT_EQ(AgentOn(6), 1);
    EXPECT_EQ(m_pAgent->GetServerState()->GetSessionId(), 77);
    EXPECT_GT(m_pAgent->GetSockets()->GetCatiActionSourceId(), 0) << "the session acts as a source";
    EXPECT_EQ(m_pAgent->GetStatusId(), 0) << "the telephony server sets the status";

    // The close goes to the telephony server, which answers with the status.
    m_app->CloseCatiSession(1);
    // The connection is dropped at once, without waiting for the telephony server to answer the
    // line.
    EXPECT_EQ(m_link.m_vecLines.back(), "LOGOFF 1");
    EXPECT_FALSE(m_pAgent->GetSockets()->HasCatiSocket(false));
}

TEST_F(CatiSessionsTest, ARefusedTelephonyLogonReleasesOnlyTheAgentsOwnLocation)
{
    UseTelephony();
    ASSERT_EQ(m_app->CreateCatiSession(m_pCati, 1, 5, 0), -1);
    // The agent holds location 5 from an earlier answer; location 6 is another agent's.
    m_pAgent->SetLocationId(5);
    CLocation::GetObject(5)->SetCurrentAgentId(1);
    // Location 6 serves as the control: the refusal must clear location 5 and leave this one with
    // agent 2.
    CLocation::GetObject(6)->SetCurrentAgentId(2);
    m_app->OnAgentLogon(1, 5, 0, 5, CString(), 0);
    EXPECT_TRUE(Has(m_pCati->Calls(), "LogonResult 5 5"));
    EXPECT_FALSE(m_pAgent->GetSockets()->HasCatiSocket(false));
    EXPECT_EQ(AgentOn(5), -1);
    EXPECT_EQ(AgentOn(6), 2);
    EXPECT_EQ(m_pAgent->GetLocationId(), -1);

    // A positive answer for a location that does not exist binds nothing.
    auto pCati = std::make_shared<CStandInCati>();
    // The refusal left the agent without a connection or a location, so a new logon can wait for
    // an answer again.
    ASSERT_EQ(m_app->CreateCatiSession(pCati, 1, -1, 0), -1);
    m_app->OnAgentLogon(1, -1, 0, 0, CString(), 12);
    // The client is told result 0, yet no location is bound and the session id stays negative,
    // although the answer carried 12.
    EXPECT_TRUE(Has(pCati->Calls(), "LogonResult 0 -1"));
    EXPECT_EQ(m_pAgent->GetLocationId(), -1);
    EXPECT_LT(m_pAgent->GetServerState()->GetSessionId(), 0);
}

TEST_F(CatiSessionsTest, WithTelephonyAnAgentWithoutLocationMayLogOnAgain)
{
    UseTelephony();
    // Status 1 alone does not count as logged on here, so the request goes out. Once the agent has
    // a location, the same call is refused with 6.
    m_pAgent->SetStatusId(1);
    EXPECT_EQ(m_app->CreateCatiSession(m_pCati, 1, 5, 0), -1);
    m_pAgent->SetLocationId(5);
    EXPECT_EQ(m_app->CreateCatiSession(m_pCati, 1, 5, 0), 6);
}

TEST_F(CatiSessionsTest, AFaceToFaceClientLogsOnByNameOnlyWhileTheAgentHasNoOtherClient)
{
    auto pCapi = std::make_shared<CStandInCapi>();
    // The name is looked up first and the profile checked second: an unknown name gives 1, a known
    // agent with a missing profile gives 103.
    EXPECT_EQ(m_app->CreateCapiSession(pCapi, CString(u"nobody"), 0), 1);
    AddInterviewer(3, 99);
    EXPECT_EQ(m_app->CreateCapiSession(pCapi, CString(u"agent3"), 0), 103);
    // The user name is stored as agent1, so the match does not depend on upper or lower case.
    ASSERT_EQ(m_app->CreateCapiSession(pCapi, CString(u"AGENT1"), 42), 0);
    EXPECT_EQ(m_pAgent->GetStatusId(), 15);
    EXPECT_TRUE(m_pAgent->GetSockets()->HasCapiSocket());
    EXPECT_EQ(m_pAgent->GetServerState()->GetCapiLogonValue(), 42);

    // A second client is refused, and the first one is probed.
    EXPECT_EQ(m_app->CreateCapiSession(std::make_shared<CStandInCapi>(), CString(u"agent1"), 0), 6);
    EXPECT_TRUE(Has(pCapi->Calls(), "HTBEAT"));
    // An interviewer logon of the same agent is refused too.
    EXPECT_EQ(m_app->CreateCatiSession(m_pCati, 1, 6, 0), 6);

    // Closing the face-to-face session frees the agent for the other kind of client, as the last
    // logon shows.
    m_app->CloseCapiSession(1);
    EXPECT_EQ(m_pAgent->GetStatusId(), 0);
    EXPECT_FALSE(m_pAgent->GetSockets()->HasCapiSocket());
    EXPECT_EQ(m_app->CreateCatiSession(m_pCati, 1, 6, 0), 0) << "the agent is free again";
}

}  // namespace
