// The application's end of a call: what it tells the telephony server, the agent's next status, the
// contact's new state, and whether the contact goes to its list's write-back or is given back unwritten.
// The lists here have no threads, so a write-back shows as the contact still held in call by its list.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/callresults/callresultsettings.h"
#include "model/contacts/appointmentsettings.h"
#include "model/contacts/contact.h"
#include "model/lists/contactlist.h"
#include "model/tasks/surveytask.h"
#include "server/agents/agentsessions.h"
#include "server/agents/agentstate.h"
#include "server/app/qelapp.h"
#include "server/callflow/callflow.h"
#include "server/telephony/telephonylink.h"
#include "server/tests/agenttestenv.h"
#include "server/tests/telephonylinkstandin.h"
#include "testsupport/timezone.h"
#include "tevcmn/timetools.h"

// The file's own namespace keeps its names from the files compiled with it.
namespace endinterviewtest {

namespace {

constexpr LONG SURVEY = 31;
constexpr LONG LIST = 44;
constexpr LONG CALL = 700;

std::string N(long long n) { return std::to_string(n); }

// Keeps only the call statistics; the other callbacks do nothing, so a test cannot tell from this
// class whether they were called.
class CEndCallFlow : public ICallFlow {
public:
    void OnResultDial(LONG, LONG, LONG, LONG) override {}
    void OnCallStat(const CCallStatRecord& r) override
    {
        // One line per record, with result and sub-result joined by a hyphen: result 3 with
        // sub-result 0 reads "3-0".
        m_vecStats.push_back("kind " + N(r.nKind) + " call " + N(r.nCallId) + " state " + N(r.nCallState) + " result " +
                             N(r.nResult) + "-" + N(r.nSubResult) + " agent " + N(r.nAgentId) + " task " +
                             N(r.nTaskId) + " list " + N(r.nListId));
    }
    void ChangeAgentStatus(LONG, LONG) override {}
    void ReleaseContactInList(CContact&) override {}
    std::vector<std::string> m_vecStats;
};

// Registers one survey and one list that targets it, and two agents. The survey holds the same
// appointment settings object as m_pAppointments, so a test can still change them after SetUp.
class EndInterviewTest : public agenttest::CAgentTest {
protected:
    void SetUp() override
    {
        agenttest::CAgentTest::SetUp();
        auto pSurvey = std::make_shared<CSurveyTask>();
        pSurvey->SetId(SURVEY);
        pSurvey->SetName(CString(u"Survey"));
        const auto pResults = agenttest::BuiltInCallResults();
        pSurvey->SetCallResultSettings(pResults);
        pSurvey->SetAppointmentSettings(m_pAppointments);
        // A failed assertion here ends SetUp, and gtest then skips the test body, so no test runs
        // on a half-built survey or list.
        ASSERT_TRUE(CSurveyTask::Add(pSurvey, true));
        m_pList = std::make_shared<CContactList>(LIST);
        m_pList->SetName(CString(u"List"));
        m_pList->SetTargetType(CContactListBase::TARGET_TASK);
        m_pList->SetTargetId(SURVEY);
        ASSERT_TRUE(CContactList::Add(m_pList, true));
        m_pAgent = AddAgent(1);
        m_pCati = ConnectCati(*m_pAgent);
        // The second agent gets no client connection; it is there for the case where somebody
        // other than the call's agent writes the call.
        AddAgent(2, u"bob");
        // Start values for each test; the appointment test turns 504 and 507 on for itself.
        m_app->SetSetting504(false);
        m_app->SetSetting507(false);
        m_app->SetSetting351(false);
    }
    void TearDown() override
    {
        // The application was given the addresses of m_flow and m_link, which die with the
        // fixture, so they are taken away before anything is torn down.
        m_app->SetContactHandoverLinks(nullptr, nullptr, nullptr);
        agenttest::CAgentTest::TearDown();
    }
    void UseTelephony() { m_app->SetContactHandoverLinks(nullptr, &m_flow, &m_link); }
    // The call flow stays connected and only the link is left out, so the statistics can still be
    // observed.
    void WithoutTelephony() { m_app->SetContactHandoverLinks(nullptr, &m_flow, nullptr); }

    // A contact of the list in call, as a delivered call holds it.
    std::shared_ptr<CContact> InCall(LONG nId = 3)
    {
        auto pContact = std::make_shared<CContact>();
        pContact->SetId(nId);
        pContact->SetListId(LIST);
        pContact->SetTaskId(SURVEY);
        pContact->SetCallId(70);
        // Differs from the call id 70 above on purpose of the checks: the telephony lines and the
        // statistics must show 700, so a mix-up of the two ids would fail.
        pContact->SetVocatraCallId(CALL);
        pContact->SetAgentId(1);
        pContact->SetPhoneNumber(CString(u"0301234"), CString());
        // The list gets a copy. What the end of the call changes is read from the returned
        // contact, while the list is only asked whether it still holds the id.
        m_pList->AddContactInCall(CSmartPtr<CContact>(new CContact(*pContact)), false);
        return pContact;
    }
    // Compares ids, not objects, because the list holds its own copy of the contact.
    bool HeldInCall(LONG nId = 3) const
    {
        std::vector<LONG> arrIds;
        m_pList->GetContactIdsInCall(arrIds);
        return std::find(arrIds.begin(), arrIds.end(), nId) != arrIds.end();
    }
    // nAgentId is the agent whose client writes the call, nCallAgentId the agent the call belongs
    // to; they differ only when one agent writes another's call.
    void End(LONG nAgentId, LONG nCallAgentId, SHORT nResult, SHORT nSubResult, const std::shared_ptr<CContact>& pContact,
             bool bAfterLoss = false, const COleDateTime& odtAppointment = COleDateTime(), bool bSaved = true,
             LONG nPosition = 12)
    {
        COleDateTime odtNull = odtAppointment;
        // A valid date of value 0 stands for "no time given" and is passed on as null. Both the
        // default argument and COleDateTime(0.0) take this way; a real date such as 3 March 15:00
        // passes unchanged.
        if (odtAppointment.GetStatus() == COleDateTime::valid && odtAppointment.m_dt == 0) odtNull.SetStatus(COleDateTime::null);
        // The fixed values reappear in the expectations: 5 as the appointment's importance, 60 as
        // the last number of the ENDINT line, "call back" and "ack" as the two messages.
        m_app->OnEndInterview(nAgentId, nCallAgentId, nResult, nSubResult, SURVEY, pContact, bSaved, nPosition,
                              CString(u"call back"), odtNull, 5, false, false, CString(u"ack"), 60, bAfterLoss, CString());
    }
    CAgentState& State() { return *m_pAgent->GetServerState(); }
    std::string Stream() { return m_pCati->Stream(); }

    CScopedTimeZone m_zone{"Europe/Berlin"};
    // The clock stands still during a test, so an appointment made for now can be compared for
    // equality with the current time read afterwards.
    CTestClock m_clock{2026, 3, 2, 10, 0, 0};
    std::shared_ptr<CAppointmentSettings> m_pAppointments = std::make_shared<CAppointmentSettings>();
    std::shared_ptr<CContactList> m_pList;
    std::shared_ptr<const CAgent> m_pAgent;
    std::shared_ptr<CStandInCati> m_pCati;
    CStandInTelephonyLink m_link;
    CEndCallFlow m_flow;
};

TEST_F(EndInterviewTest, WithATelephonyServerTheEndAndThePauseGoToIt)
{
    UseTelephony();
    State().SetRequestedPauseId(4);
    State().SetOutboundCallRequestInProgress(true);
    auto pContact = InCall();
    End(1, 1, 3, 0, pContact);
    // The pause request must come before the end of the call. The ENDINT numbers are call 700,
    // agent 1, survey 31, result 3, sub-result 0 and the 60 from End.
    EXPECT_EQ(m_link.m_vecLines, (std::vector<std::string>{"REQPAU 1 4", "ENDINT 700 1 31 3 0 60 checked"}));
    EXPECT_TRUE(HeldInCall()) << "written back: the list's worker releases it";
    EXPECT_EQ(pContact->GetSurveyPosition(), 12);
    EXPECT_FALSE(State().IsOutboundCallRequestInProgress());
    EXPECT_EQ(m_pAgent->GetStatusId(), 0) << "the telephony server sets the status";
    EXPECT_EQ(Stream().find("ENDOUT"), std::string::npos) << "the client saved its interview";

    // An appointment to call back now cancels the requested pause instead.
    m_link.m_vecLines.clear();
    pContact = InCall();
    // Result 9 with sub-result 1 and no time is the call-back now. No new pause is set for this
    // round, so the request being cancelled is the 4 from the first one.
    End(1, 1, 9, 1, pContact, false, COleDateTime(0.0));
    EXPECT_EQ(m_link.m_vecLines, (std::vector<std::string>{"CREQPA 1", "ENDINT 700 1 31 9 1 60 checked"}));
    EXPECT_EQ(State().GetRequestedPauseId(), 0);
    EXPECT_TRUE(pContact->GetCallNow());
    EXPECT_TRUE(pContact->IsAppointmentForAgentOnly());
    EXPECT_EQ(pContact->GetAppointmentTime(), CTimeTools::GetCurrentTimeUTC());
}

// Each row ends a fresh contact with sub-result 0 and looks at whether the list still holds it:
// held means written back, not held means given back.
TEST_F(EndInterviewTest, ResultsThatWriteNothingBackAndCallsWrittenAgain)
{
    UseTelephony();
    const struct {
        const char* pszName;
        SHORT nResult;
        bool bAfterLoss;
        bool bWritten;
        std::vector<std::string> lines;
    } cases[] = {
        {"not called: given back, the telephony server told", -1, false, false, {"ENDINT 700 1 31 -1 0 60 checked"}},
        {"no connection: nothing to tell", -2, false, false, {}},
        {"an unknown result", 40, false, false, {"ENDINT 700 1 31 40 0 60 checked"}},
        {"a call written after a lost connection", 5, true, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_link.m_vecLines.clear();
        // The pause and the daemon flag are set anew in each round, so a row does not depend on
        // what the end before it left in the agent's state.
        State().SetRequestedPauseId(4);
        State().SetNumberSelectionByDaemon(true);
        End(1, 1, c.nResult, 0, InCall(), c.bAfterLoss);
        EXPECT_EQ(HeldInCall(), c.bWritten);
        if (c.bAfterLoss) {
            EXPECT_EQ(m_link.m_vecLines, c.lines) << "no end, no pause for the telephony server";
            EXPECT_TRUE(State().IsNumberSelectionByDaemon()) << "the agent's flags stay";
        }
        // No worker takes a written contact out of the list. Without this, contact 3 would still
        // be held when a following row asks for it.
        m_pList->GetListState()->ClearSet(CContactListState::SET_IN_CALL);
    }
}

// Four ends in a row on the same agent: with nothing pending the status becomes 1, with a
// requested pause 2, with key-in available 14, and when another agent writes the call it stays as
// it was.
TEST_F(EndInterviewTest, WithoutATelephonyServerTheServerSetsTheStatusAndMakesTheCallStatistics)
{
    WithoutTelephony();
    End(1, 1, 3, 0, InCall());
    EXPECT_EQ(m_pAgent->GetStatusId(), 1);
    ASSERT_EQ(m_flow.m_vecStats.size(), 1u);
    EXPECT_EQ(m_flow.m_vecStats[0], "kind 4 call 700 state 3 result 3-0 agent 1 task 31 list 44");

    State().SetRequestedPauseId(4);
    End(1, 1, 3, 0, InCall());
    EXPECT_EQ(m_pAgent->GetStatusId(), 2) << "the pause the agent asked for";

    // Pause and status are reset so that the 14 below can come only from the key-in flag.
    State().SetRequestedPauseId(0);
    serveragent::SetStatus(*m_pAgent, 1);
    m_pAgent->SetAvailableForKeyIn(true);
    End(1, 1, 3, 0, InCall());
    EXPECT_EQ(m_pAgent->GetStatusId(), 14);

    // Another agent's client writes the call: nobody's status changes.
    m_pAgent->SetAvailableForKeyIn(false);
    // Status 2 is set first because an ordinary end would give 1; finding 2 afterwards shows that
    // the status was left alone.
    serveragent::SetStatus(*m_pAgent, 2);
    End(2, 1, 3, 0, InCall());
    EXPECT_EQ(m_pAgent->GetStatusId(), 2);
    EXPECT_EQ(CAgent::GetObject(2)->GetStatusId(), 0);
}

TEST_F(EndInterviewTest, BriefCallsAndCallsWithoutAList)
{
    UseTelephony();
    State().SetRequestedPauseId(4);
    auto pBrief = InCall();
    pBrief->SetBrief(true);
    End(1, 1, 3, 0, pBrief);
    // The order is the reverse of an ordinary end: the brief call is ended first, and the pause
    // request follows.
    EXPECT_EQ(m_link.m_vecLines, (std::vector<std::string>{"ENDBRF 700 1", "REQPAU 1 4"})) << "no ENDINT";
    EXPECT_FALSE(HeldInCall()) << "released without write-back";
    // The closing \r belongs to the search, so that 700 is matched as the whole number.
    EXPECT_NE(Stream().find("ENDOUT 700\r"), std::string::npos);

    // An inbound call's contact: the survey and the telephony server only; result -1 still ends it there.
    m_link.m_vecLines.clear();
    // With no pause pending, the ENDINT line is the only one to expect.
    State().SetRequestedPauseId(0);
    auto pInbound = std::make_shared<CContact>();
    // List id -1 means no list, so there is nothing to write back or to release.
    pInbound->SetListId(-1);
    pInbound->SetAdHoc(true);
    pInbound->SetVocatraCallId(CALL);
    End(1, 1, -1, 0, pInbound);
    EXPECT_EQ(m_link.m_vecLines, (std::vector<std::string>{"ENDINT 700 1 31 -1 0 60"})) << "unchecked";
    m_link.m_vecLines.clear();
    End(1, 1, -2, 0, pInbound);
    EXPECT_TRUE(m_link.m_vecLines.empty());

    // Without a telephony server the agent is available again at once.
    WithoutTelephony();
    End(1, 1, 3, 0, pInbound);
    EXPECT_EQ(m_pAgent->GetStatusId(), 1);
}

TEST_F(EndInterviewTest, AppointmentsTakeTheirTimeMessageAndTheListsSettings)
{
    WithoutTelephony();
    // A switch to the web on a survey that is not online: logged, the mode kept, the appointment now.
    auto pContact = InCall();
    pContact->SetMode(CContactBase::MODE_TELEPHONY);
    // No time is given, so the appointment falls on the current time even though the switch of
    // mode is refused.
    End(1, 1, 9, 2, pContact);
    EXPECT_TRUE(m_app->HasLine("OnEndInterview: Request received to switch contact mode from cati to web but survey is "
                               "not online. Switch is not done!"));
    EXPECT_EQ(pContact->GetMode(), CContactBase::MODE_TELEPHONY);
    EXPECT_EQ(pContact->GetAppointmentTime(), CTimeTools::GetCurrentTimeUTC());

    // A later appointment: its time, importance and agent; the settings blank the position out and take
    // the acknowledgement message; with settings 504 and 507 the message tells who made it and the result.
    m_pAppointments->SetBlankOutAppointments(true);
    m_pAppointments->SetAllowCallAcknowledgement(true);
    m_app->SetSetting504(true);
    m_app->SetSetting507(true);
    pContact = InCall();
    End(1, 1, 9, 0, pContact, false, COleDateTime(2026, 3, 3, 15, 0, 0));
    EXPECT_EQ(pContact->GetAppointmentTime(), COleDateTime(2026, 3, 3, 15, 0, 0));
    EXPECT_EQ(pContact->GetSurveyPosition(), 0);
    EXPECT_EQ(pContact->GetCallAcknowledgementMessage(), CString(u"ack"));
    EXPECT_EQ(pContact->GetAppointmentImportance(), 5);
    EXPECT_EQ(pContact->GetAppointmentAgentId(), 1);
    EXPECT_FALSE(pContact->GetCallNow());
    const CString strMessage = pContact->GetAppointmentMessage();
    // "call back" has 9 characters and the line break 2, so the first 11 are the agent's own
    // message; the added text has to follow on a new line.
    EXPECT_EQ(strMessage.Left(11), CString(u"call back\r\n")) << strMessage.ToUtf8();
    EXPECT_NE(strMessage.Find(u"Appointment made by"), -1) << strMessage.ToUtf8();
    EXPECT_NE(strMessage.Find(u" : Appointment"), -1) << "the call's result text: " << strMessage.ToUtf8();
    EXPECT_TRUE(HeldInCall());

    // An unknown task ends nothing, but the call-now and manual marks are gone.
    auto pOther = InCall(4);
    pOther->SetCallNow(true);
    pOther->SetAppointmentManual(true);
    // Called directly because End always passes the registered survey; no task 99 is registered
    // here.
    m_app->OnEndInterview(1, 1, 3, 0, 99, pOther, true, 0, CString(), COleDateTime(), 0, false, false, CString(), 0,
                          false, CString());
    EXPECT_FALSE(pOther->GetCallNow());
    EXPECT_FALSE(pOther->IsAppointmentManual());
    EXPECT_TRUE(HeldInCall(4)) << "not released either";
}

}  // namespace

}  // namespace endinterviewtest
