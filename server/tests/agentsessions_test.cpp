// An agent's login sessions, status, waiting, availability, live calls, call hand-over and the
// external-session tokens of its supervisor log-on.
#include <gtest/gtest.h>

#include <algorithm>

#include "model/agents/agentsharedstate.h"
#include "model/alarms/alarm.h"
#include "model/contacts/contact.h"
#include "model/lists/contactlist.h"
#include "model/lists/contactlistevent.h"
#include "model/settings/generalsetting.h"
#include "server/agents/roundrobinidlist.h"
#include "server/agents/agentsessions.h"
#include "server/agents/externalsessions.h"
#include "server/lists/listevents.h"
#include "server/supervisor/supervisoractionsource.h"
#include "server/tests/agenttestenv.h"

// The file's own namespace keeps its names from the files compiled with it.
namespace agentsessionstest {

using namespace agenttest;

namespace {

// The tests call the session functions directly and read the outcome from the agent's server
// state, from the calls recorded by the client object and from the messages collected in m_sink.
// The two helpers prepare what the token and alarm tests need.
class AgentSessionsTest : public CAgentTest {
protected:
    // A text in setting 129 turns on tokens for consoles of the default listener kind. Consoles of
    // kind 1 depend on setting 128, which the tests leave empty.
    static void SetTokenSetting(LONG nId, const char16_t* pszValue)
    {
        auto pSetting = std::make_shared<CGeneralSetting>(nId);
        pSetting->SetStringValue(CString(pszValue));
        CGeneralSetting::Add(pSetting, true);
    }
    // The alarm is already running when it is added, so finding it stopped later shows that the
    // code under test ended it.
    static void AddRunningAlarm(LONG nId)
    {
        auto pAlarm = std::make_shared<CAlarm>();
        pAlarm->SetId(nId);
        pAlarm->StartRunning();
        ASSERT_TRUE(CAlarm::Add(pAlarm, true));
    }
};

}  // namespace

TEST_F(AgentSessionsTest, InterviewerLogOnStartsASessionWithTheClientsAddress)
{
    const auto pAgent = AddAgent(7);
    const auto& pState = pAgent->GetServerState();
    // The three request flags are set as if left over from earlier work, so the check below shows
    // that the log-on clears them.
    pState->SetOutboundRequestPending(true);
    pState->SetKeyInRequestPending(true);
    pState->SetSelectingNumber(true);
    pState->SetUTCOffset(60);
    auto pCati = std::make_shared<CStandInCati>();

    serveragent::StartCatiSession(*pAgent, 4711, pCati);

    EXPECT_EQ(7, pCati->m_nAgentId);
    // Address and host name come from the client object, and the log-on copies them both to the
    // agent and into the new session.
    EXPECT_EQ(CString(u"192.0.2.7"), pAgent->GetIPAddress());
    EXPECT_EQ(CString(u"desk7"), pAgent->GetHostName());
    EXPECT_FALSE(pState->IsOutboundRequestPending() || pState->IsKeyInRequestPending() || pState->IsSelectingNumber());
    COleDateTime odtNone;
    // A blank session for GetSession to overwrite; the other tests read the current session the
    // same way.
    CSession session(0, 0, odtNone);
    ASSERT_TRUE(pState->GetSession(session));
    EXPECT_EQ(4711, session.GetSessionId());
    EXPECT_EQ(CString(u"desk7"), session.GetHostName());
    EXPECT_EQ(CString(u"192.0.2.7"), session.GetIPAddress());
    EXPECT_TRUE(Has(pCati->Calls(), "OutboundAvailability 0")) << "the client learns it is not available";
    EXPECT_GT(pState->GetChangeCount(), 0);
}

TEST_F(AgentSessionsTest, ActivationNeedsTheStoredConnection)
{
    const auto pAgent = AddAgent(7);
    // Without a stored connection the activation has to fail before it touches the session, so the
    // id stays at -1, the value for no session.
    EXPECT_FALSE(serveragent::ActivateCatiSession(*pAgent, 12));
    EXPECT_EQ(-1, pAgent->GetServerState()->GetSessionId());

    auto pCati = std::make_shared<CStandInCati>();
    // Here the connection is stored first and the session id follows with the activation, unlike
    // StartCatiSession, which takes both at once.
    pAgent->GetSockets()->SetCatiConnection(pCati, 0);
    EXPECT_TRUE(serveragent::ActivateCatiSession(*pAgent, 12));
    EXPECT_EQ(7, pCati->m_nAgentId);
    EXPECT_EQ(12, pAgent->GetServerState()->GetSessionId());
    EXPECT_TRUE(pAgent->GetSockets()->HasCatiSocket(false)) << "the stored connection stays";
}

TEST_F(AgentSessionsTest, InterviewerLogOffDropsConnectionFlagsRingAndActionSource)
{
    const auto pAgent = AddAgent(7);
    const auto pCati = ConnectCati(*pAgent);
    serveragent::StartCatiSession(*pAgent, 5, nullptr);
    const int nSource = RegisterSupervisorActionSource(CSupervisorActionSource::SOURCE_INTERVIEWER, 99, 2, 7, 5);
    // The log-off finds the action source through the id kept with the sockets, so registering it
    // alone would not be enough for it to be removed.
    pAgent->GetSockets()->SetCatiActionSourceId(nSource);
    pAgent->GetServerState()->SetOutboundCallRequestInProgress(true);
    pAgent->GetServerState()->SetNumberSelectionByDaemon(true);
    // Gives the log-off a membership to clear; the count has to be back at 0 afterwards.
    pAgent->GetMembershipsState()->Add(3);

    serveragent::EndCatiSession(*pAgent);

    EXPECT_FALSE(FindSupervisorActionSource(nSource));
    EXPECT_FALSE(pAgent->GetSockets()->HasCatiSocket(false));
    EXPECT_TRUE(pAgent->GetIPAddress().IsEmpty());
    EXPECT_FALSE(pAgent->GetServerState()->IsOutboundCallRequestInProgress());
    EXPECT_FALSE(pAgent->GetServerState()->IsNumberSelectionByDaemon());
    EXPECT_EQ(0, pAgent->GetMembershipsState()->GetCount());
    EXPECT_EQ(5, pAgent->GetServerState()->GetSessionId()) << "the session ends with the status change to 0";
}

TEST_F(AgentSessionsTest, PauseStatusNamesThePauseAndTakesTheRequest)
{
    AddPause(4, u"Lunch break");
    AddPause(5, u"Gone", true);
    // The client is told the pause by name: -2 is the built-in "Coverage" and 4 the pause stored
    // above. Pause 5, added with the extra flag, and -1 both give an empty name, yet the requested
    // id still becomes the current pause.
    const struct {
        LONG nRequested;
        const char* pszCall;
    } cases[] = {
        {-2, "AgentStatus 2 Coverage"},
        {4, "AgentStatus 2 Lunch break"},
        {5, "AgentStatus 2 "},
        {-1, "AgentStatus 2 "},
    };
    for (const auto& c : cases) {
        // Each round builds a new agent 7 and erases it at the end, so no pause or recorded call
        // carries over to the next case.
        const auto pAgent = AddAgent(7);
        const auto pCati = ConnectCati(*pAgent);
        pAgent->GetServerState()->SetRequestedPauseId(c.nRequested);
        serveragent::SetStatus(*pAgent, 2);
        EXPECT_TRUE(Has(pCati->Calls(), c.pszCall)) << c.nRequested;
        EXPECT_EQ(c.nRequested, pAgent->GetCurrentPauseId());
        // The request is used up by the status change, so a later pause does not take the same id
        // again.
        EXPECT_EQ(0, pAgent->GetServerState()->GetRequestedPauseId());
        EXPECT_FALSE(pAgent->GetAgentState()->IsWaiting());
        CAgent::EraseAll();
    }
}

TEST_F(AgentSessionsTest, LogOffStatusSavesAndDropsTheSessionAndEndsOpenAlarms)
{
    const auto pAgent = AddAgent(7);
    ConnectCati(*pAgent);
    serveragent::StartCatiSession(*pAgent, 5, nullptr);
    AddRunningAlarm(31);
    AddRunningAlarm(32);
    pAgent->GetServerState()->SetHighCpuAlarmId(31);
    pAgent->GetServerState()->SetVoiceQualityAlarmId(32);
    // The steps above may have saved already, so only growth from this count shows that the
    // log-off saves.
    const size_t nSavesBefore = m_sink.m_vecMessages.size();

    serveragent::SetStatus(*pAgent, 0);

    EXPECT_GT(m_sink.m_vecMessages.size(), nSavesBefore) << "saved at once";
    EXPECT_EQ(-1, pAgent->GetServerState()->GetSessionId());
    EXPECT_EQ(0, pAgent->GetServerState()->GetHighCpuAlarmId());
    // No sound device alarm was set, so this id must simply stay 0 while the other two are cleared
    // and their alarms stopped.
    EXPECT_EQ(0, pAgent->GetServerState()->GetSoundDeviceAlarmId());
    EXPECT_EQ(0, pAgent->GetServerState()->GetVoiceQualityAlarmId());
    EXPECT_FALSE(CAlarm::GetObject(31, false)->GetRunning().IsRunning());
    EXPECT_FALSE(CAlarm::GetObject(32, false)->GetRunning().IsRunning());
    // The alarms live in a list shared by the whole process, so they are removed here before
    // another test runs.
    CAlarm::EraseAll();
}

TEST_F(AgentSessionsTest, ReadyAgentWaitsOnlyWithoutLiveCalls)
{
    const auto pAgent = AddAgent(7);
    const auto pShared = pAgent->GetAgentState();
    // Followed through: call 900 is live, so status 1 does not make the agent wait. 901 joins,
    // then the flag true takes 900 out, and 901 still holds the agent back. Removing 901 leaves no
    // call, and the waiting begins.
    serveragent::UpdateCallPresence(*pAgent, 900, false);
    serveragent::SetStatus(*pAgent, 1);
    EXPECT_FALSE(pShared->IsWaiting());
    serveragent::UpdateCallPresence(*pAgent, 901, false);
    serveragent::UpdateCallPresence(*pAgent, 900, true);
    EXPECT_FALSE(pShared->IsWaiting());
    serveragent::RemoveCall(*pAgent, 901);
    EXPECT_TRUE(pShared->IsWaiting()) << "the last call is gone";
    // A paused agent does not wait, calls or no calls.
    serveragent::SetStatus(*pAgent, 2);
    EXPECT_FALSE(pShared->IsWaiting());
    // The last call going away starts the waiting only for a ready agent, so the same steps under
    // pause must change nothing.
    serveragent::UpdateCallPresence(*pAgent, 902, false);
    serveragent::RemoveCall(*pAgent, 902);
    EXPECT_FALSE(pShared->IsWaiting());
}

TEST_F(AgentSessionsTest, AvailabilityGoesToTheClientAndTheSession)
{
    const auto pAgent = AddAgent(7);
    const auto pCati = ConnectCati(*pAgent);
    serveragent::SetAvailableForOutbound(*pAgent, true);
    EXPECT_TRUE(pAgent->IsAvailableForOutbound());
    EXPECT_TRUE(Has(pCati->Calls(), "OutboundAvailability 1"));
    serveragent::SetAvailableForOutbound(*pAgent, false);
    EXPECT_TRUE(Has(pCati->Calls(), "OutboundAvailability 0"));
}

// The session must record the start of an outbound call even when no client is there to receive
// it; once a client is connected, the same function also tells the client.
TEST_F(AgentSessionsTest, OutboundCallWithoutClientStillMarksTheSession)
{
    const auto pAgent = AddAgent(7);
    serveragent::StartCatiSession(*pAgent, 5, nullptr);
    auto pContact = std::make_shared<CContact>();
    serveragent::StartOutboundCall(*pAgent, 41, pContact);
    // An interview end counts only an interview the session saw start.
    pAgent->GetServerState()->CountSessionInterviewEnd(1, false);
    COleDateTime odtNone;
    CSession session(0, 0, odtNone);
    ASSERT_TRUE(pAgent->GetServerState()->GetSession(session));
    // The interview end above would have counted nothing without a recorded start, so this 1 shows
    // that StartOutboundCall marked the session.
    EXPECT_EQ(1, session.GetOutboundInterviewsStarted());

    const auto pCati = ConnectCati(*pAgent);
    serveragent::StartOutboundCall(*pAgent, 41, pContact);
    EXPECT_TRUE(Has(pCati->Calls(), "StartOutbound 41 contact"));
}

// An outbound call handed to the agent tells its contact's list, which runs its event of a delivered
// contact; a contact of a list that is not there tells nobody. The event's data source does not exist, so
// its run ends in the log with its statement as it would have run.
TEST_F(AgentSessionsTest, AnOutboundCallRunsTheContactsListEventOfADeliveredContact)
{
    const auto pAgent = AddAgent(7);
    auto pList = std::make_shared<CContactList>(17);
    pList->SetName(CString(u"List 17"));
    CContactListEvent event(EventContactDelivered);
    event.SetDSN(CString(u"QelNoSuchEventSource"));
    event.SetActionCode(CString(u"UPDATE t SET k = [System.EventID], c = [List.ContactID]"));
    pList->SetEvent(event);
    ASSERT_TRUE(CContactList::Add(pList, true));
    listevents::InstallEventExecutor();
    // Contact 3 belongs to list 17, which exists, and contact 4 to list 18, which does not. Their
    // different ids tell the two apart in the log.
    for (const LONG nListId : {17, 18}) {
        auto pContact = std::make_shared<CContact>();
        pContact->SetId(nListId == 17 ? 3 : 4);
        pContact->SetListId(nListId);
        serveragent::StartOutboundCall(*pAgent, 41, pContact);
    }
    // The events run on a thread of their own, so it is stopped before the log is read; otherwise
    // the statement might not be there yet.
    listevents::StopListEventsExecutionThread();
    // The executor is shared by all lists, so it is taken out again to keep later tests from
    // running events.
    CContactList::SetListEventExecutor(nullptr);
    // The placeholders are filled in before the run: the event id becomes 0 and the contact id 3.
    EXPECT_TRUE(m_app->HasLine("Statement: UPDATE t SET k = 0, c = 3"));
    EXPECT_FALSE(m_app->HasLine("c = 4"));
    CContactList::EraseAll();
}

TEST_F(AgentSessionsTest, InboundCallEndsOutboundAvailabilityAndSavesAtOnce)
{
    const auto pAgent = AddAgent(7);
    const auto pCati = ConnectCati(*pAgent);
    // Starting a session without a client leaves the connection made by ConnectCati in place, as
    // the StartInbound call recorded below shows.
    serveragent::StartCatiSession(*pAgent, 5, nullptr);
    serveragent::SetAvailableForOutbound(*pAgent, true);
    pAgent->GetServerState()->SetOutboundRequestPending(true);
    // Taken after the preparation, so a save made by the steps above is not mistaken for the one
    // the inbound call must cause.
    const size_t nSavesBefore = m_sink.m_vecMessages.size();

    serveragent::StartInboundCall(*pAgent, 42, std::make_shared<CContact>());
    // Set only after the call has started, so that finding it cleared below is the work of
    // EndSessionInterview and not of StartInboundCall.
    pAgent->GetServerState()->SetSelectingNumber(true);

    EXPECT_FALSE(pAgent->IsAvailableForOutbound());
    EXPECT_FALSE(pAgent->GetServerState()->IsOutboundRequestPending());
    EXPECT_TRUE(Has(pCati->Calls(), "StartInbound 42 contact"));
    EXPECT_GT(m_sink.m_vecMessages.size(), nSavesBefore);
    // The flag true marks the interview as inbound, so the session's inbound counter is the one
    // that goes to 1.
    serveragent::EndSessionInterview(*pAgent, 1, true);
    EXPECT_FALSE(pAgent->GetServerState()->IsSelectingNumber());
    COleDateTime odtNone;
    CSession session(0, 0, odtNone);
    ASSERT_TRUE(pAgent->GetServerState()->GetSession(session));
    EXPECT_EQ(1, session.GetInboundInterviewsStarted());
}

TEST_F(AgentSessionsTest, TaskUpdateOnlyToClientsThatKnowTheTaskUnlessForced)
{
    const auto pAgent = AddAgent(7);
    const auto pCati = ConnectCati(*pAgent);
    // The client knows task 41 alone. The unforced update for 42 is therefore held back and the
    // one for 41 passes, while 43 goes out only because it is forced.
    pCati->m_nKnownTask = 41;
    serveragent::SendTaskUpdate(*pAgent, 42, false);
    serveragent::SendTaskUpdate(*pAgent, 41, false);
    serveragent::SendTaskUpdate(*pAgent, 43, true);
    const auto calls = pCati->Calls();
    EXPECT_FALSE(Has(calls, "TaskUpdate 42"));
    EXPECT_TRUE(Has(calls, "TaskUpdate 41"));
    EXPECT_TRUE(Has(calls, "TaskUpdate 43"));
}

// Follows a token through its life: the console's log-on creates it, callers turn it into action
// sources, and the log-off ends both the token and the sources made from it.
TEST_F(AgentSessionsTest, SupervisorTokenResolvesUntilLogOff)
{
    SetTokenSetting(129, u"on");
    const auto pAgent = AddAgent(7);
    auto pConsole = std::make_shared<CStandInSupervisor>();
    serveragent::StartSupervisorSession(*pAgent, 300, pConsole);
    EXPECT_EQ(CString(u"192.0.2.7"), pAgent->GetSupervisorIPAddress());
    const CString strToken = pAgent->GetServerState()->GetSupervisorSessionToken();
    // Find gives 0 when the text is at the very start and -1 when it is absent, so the token
    // begins with E- and contains no opening brace.
    ASSERT_EQ(0, strToken.Find(u"E-"));
    EXPECT_EQ(-1, strToken.Find(u'{'));

    // The second argument tells the callers of one token apart. 1001 and 1002 get action sources
    // of their own, and asking again with 1001 returns the same one instead of a new registration.
    // The sources carry the agent and the session of the log-on.
    const auto pFirst = serveragent::GetExternalSessionActionSource(strToken, 1001);
    const auto pSecond = serveragent::GetExternalSessionActionSource(strToken, 1002);
    ASSERT_TRUE(pFirst && pSecond);
    EXPECT_NE(pFirst->GetId(), pSecond->GetId());
    EXPECT_EQ(pFirst->GetId(), serveragent::GetExternalSessionActionSource(strToken, 1001)->GetId());
    EXPECT_EQ(7, pFirst->GetAgentId());
    EXPECT_EQ(300, pFirst->GetSessionId());

    serveragent::EndSupervisorSession(*pAgent);
    EXPECT_FALSE(serveragent::GetExternalSessionActionSource(strToken, 1001));
    // Both sources must be gone from the registry, not just the one used last. The pointers held
    // here keep the objects readable, so their ids can still be asked for.
    EXPECT_FALSE(FindSupervisorActionSource(pFirst->GetId()));
    EXPECT_FALSE(FindSupervisorActionSource(pSecond->GetId()));
    EXPECT_TRUE(pAgent->GetServerState()->GetSupervisorSessionToken().IsEmpty());
    EXPECT_FALSE(pAgent->GetSockets()->IsSupervisorConnected(false));
    EXPECT_TRUE(pAgent->GetSupervisorIPAddress().IsEmpty());
}

// Here the token is never resolved before the log-off, so no action source exists that could lead
// to it; the token has to be dropped on its own account.
TEST_F(AgentSessionsTest, UnusedTokenIsGoneAfterLogOffToo)
{
    SetTokenSetting(129, u"on");
    const auto pAgent = AddAgent(7);
    serveragent::StartSupervisorSession(*pAgent, 300, std::make_shared<CStandInSupervisor>());
    const CString strToken = pAgent->GetServerState()->GetSupervisorSessionToken();
    ASSERT_FALSE(strToken.IsEmpty());
    serveragent::EndSupervisorSession(*pAgent);
    EXPECT_FALSE(serveragent::GetExternalSessionActionSource(strToken, 1));
}

TEST_F(AgentSessionsTest, NoTokenWithoutSettingOrConsole)
{
    SetTokenSetting(129, u"on");
    const auto pAgent = AddAgent(7);
    auto pKindOne = std::make_shared<CStandInSupervisor>();
    pKindOne->m_nListenerKind = 1;  // setting 128 is empty
    serveragent::StartSupervisorSession(*pAgent, 300, pKindOne);
    // Setting 129 is on, so the empty token shows that a console of kind 1 is not judged by it.
    EXPECT_TRUE(pAgent->GetServerState()->GetSupervisorSessionToken().IsEmpty());
    serveragent::EndSupervisorSession(*pAgent);

    // Without a console the session itself still starts with its id 301, and only the token is
    // left out.
    serveragent::StartSupervisorSession(*pAgent, 301, nullptr);
    EXPECT_EQ(301, pAgent->GetServerState()->GetSupervisorSessionId());
    EXPECT_TRUE(pAgent->GetServerState()->GetSupervisorSessionToken().IsEmpty());
    serveragent::EndSupervisorSession(*pAgent);
}

TEST_F(AgentSessionsTest, SupervisorLogOffUnregistersTheConsolesActionSource)
{
    const auto pAgent = AddAgent(7);
    serveragent::StartSupervisorSession(*pAgent, 300, std::make_shared<CStandInSupervisor>());
    const int nSource = RegisterSupervisorActionSource(CSupervisorActionSource::SOURCE_SUPERVISOR, 77, 4, 7, 300);
    // The id has to be stored with the sockets, as this is where the log-off looks for the
    // console's own source; it was not made through a token.
    pAgent->GetSockets()->SetSupervisorActionSourceId(nSource);
    serveragent::EndSupervisorSession(*pAgent);
    EXPECT_FALSE(FindSupervisorActionSource(nSource));
    EXPECT_EQ(-1, pAgent->GetServerState()->GetSupervisorSessionId());
}

TEST_F(AgentSessionsTest, LogonResultNineSendsVoiceFirst)
{
    const auto pAgent = AddAgent(7);
    const auto pCati = ConnectCati(*pAgent);
    // Result 9 never reaches the client as such. It becomes a VoiceIp call with the given text and
    // then a LogonResult of 0, so the client has its voice data before it learns that it is logged
    // on. Result 2 goes through unchanged and without a VoiceIp call.
    EXPECT_TRUE(serveragent::SendCatiLogonResult(*pAgent, 9, 3, CString(u"sip")));
    EXPECT_TRUE(serveragent::SendCatiLogonResult(*pAgent, 2, 3, CString()));
    // The whole list is compared, so the order counts and an additional call would fail the test.
    const std::vector<std::string> expected = {"SetAgentId 7", "VoiceIp 1 sip", "LogonResult 0 3", "LogonResult 2 3"};
    EXPECT_EQ(expected, pCati->Calls());
}

// Renewing the session saves the old one, gives the agent a new session id and clears the pending
// mark, all without a new log-on by the client.
TEST_F(AgentSessionsTest, TheNewSessionMessageReplacesTheSessionWithTheSameAddress)
{
    const auto pAgent = AddAgent(7);
    serveragent::StartCatiSession(*pAgent, 4711, std::make_shared<CStandInCati>());
    const auto& pState = pAgent->GetServerState();
    pState->SetSessionRenewalPending(true);
    const size_t nSaves = m_sink.m_vecMessages.size();

    m_app->OnAgentNewSession(7, 0);
    m_app->OnAgentNewSession(99, 0);  // no such agent: nothing

    EXPECT_FALSE(pState->IsSessionRenewalPending());
    // The server picks the new id itself, so the test can only require that it differs from the
    // old one.
    EXPECT_NE(4711, pState->GetSessionId());
    EXPECT_LT(nSaves, m_sink.m_vecMessages.size()) << "the old session was saved";
    COleDateTime odtNone;
    CSession session(0, 0, odtNone);
    ASSERT_TRUE(pState->GetSession(session));
    // No client logs on again here, so the address must have been carried over to the new session.
    EXPECT_EQ(CString(u"192.0.2.7"), session.GetIPAddress());
}

}  // namespace agentsessionstest
