// A call's result through a running list's worker, on both backends: the call in the call history with
// the shift it fell in, the contact's next call from its whole history written back, the contact out of
// the list's calls, the existing row of a call written again, and a contact that waits for its interview.
#include <gtest/gtest.h>

#include <optional>

#include "model/agents/agent.h"
#include "model/contacts/call.h"
#include "model/contacts/callbackoptions.h"
#include "model/contacts/contact.h"
#include "model/lists/contactlist.h"
#include "model/lists/contactlistevent.h"
#include "platform/timeutil.h"
#include "server/agents/agentstate.h"
#include "server/agents/serveragent.h"
#include "server/lists/listcallend.h"
#include "server/lists/listevents.h"
#include "server/lists/listthreads.h"
#include "server/tests/listdbfixture.h"
#include "testsupport/timezone.h"
#include "tevcmn/timetools.h"

namespace {

class ListCallEndTest : public CListDbTest {
protected:
    std::vector<CContactListField> Fields() const override { return {Field("Name", 10, 50), Field("Phone", 10, 20, 2)}; }

    void SetUp() override
    {
        listthreads::InstallThreadFactory();
        CListDbTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        auto pOptions = std::make_shared<CCallbackOptions>();
        pOptions->SetAttempts(4, 3);
        pOptions->SetDelay(4, 0, 2, 0);
        pOptions->SetAttempts(CCallbackOptions::RESULT_COUNT, 10);
        CShift shift;
        shift.SetShiftNumber(1);
        shift.AddShiftNode(CShiftNode(1, 0, 13 * 60, 15 * 60));  // Mondays 13:00 to 15:00, local time
        CShiftArray shifts;
        shifts.Add(shift);
        pOptions->SetShifts(shifts);
        m_pList->SetCallbackOptions(pOptions);
        ASSERT_TRUE(m_pList->EnsureListThreadStarted(true));
        ASSERT_EQ(CContactListState::TABLES_VERIFIED, m_pList->GetTableVerificationStatus());
        // From here on the calls' time is the test's: the start-up above waited in real time.
        m_clock.emplace(2026, 3, 2, 13, 0, 0);  // a Monday, 14:00 in Berlin: half-way through the shift
        Exec(U("INSERT INTO \"TevList7\" (\"TevInterview\",\"Name\",\"Phone\",\"TevInCall\") VALUES (1,'Ann','0301',1)"));
    }
    void TearDown() override
    {
        m_clock.reset();
        if (m_pList) m_pList->StopThreads(true);
        CContactListState::SetThreadFactory(nullptr);
        CListDbTest::TearDown();
    }

    // The contact as its call delivered it, held in call by the list.
    CSmartPtr<CContact> Delivered()
    {
        CSmartPtr<CContact> pContact(new CContact());
        pContact->SetId(1);
        pContact->SetListId(7);
        pContact->SetTimeZoneId(CTimeTools::FindTimeZone(u"Europe/Berlin"));
        pContact->SetFieldValue(0, _variant_t(U("Ann")));
        pContact->SetFieldValue(1, _variant_t(U("0301")));
        m_pList->AddContactInCall(pContact, false);
        return pContact;
    }
    static CCall Call(LONG nCallId, SHORT nResult)
    {
        CCall call;
        call.SetCallId(nCallId);
        call.SetTime(CTimeTools::GetCurrentTimeUTC());
        call.SetResult(nResult);
        call.SetAgentId(5);
        call.SetTelephone(CString(u"0301"));
        return call;
    }
    void Write(const CSmartPtr<CContact>& pContact, const CCall& call, SHORT nBefore = 4, bool bWait = false)
    {
        CSmartPtr<CContact> pBefore(new CContact(*pContact, false));
        pBefore->SetLastTelephonyResult(nBefore);
        m_pList->WriteCallResult(pBefore, CSmartPtr<CContact>(new CContact(*pContact)), call, bWait);
        // Messages run in order: once this one is answered the write-back has run.
        ASSERT_EQ(0u, m_pList->SendToListThread(listmessages::WM_LIST_START, 0, 0, 60));
    }
    bool HeldInCall()
    {
        std::vector<LONG> arrIds;
        m_pList->GetContactIdsInCall(arrIds);
        return !arrIds.empty();
    }
    CString CallColumn(const char* pszColumn)
    {
        return CString(Value(U("SELECT \"") + U(pszColumn) + U("\" FROM \"TevCall7\" ORDER BY \"TevTimeUTC\" DESC LIMIT 1")).AsText());
    }
    LONGLONG CallRows() { return Value(U("SELECT COUNT(*) FROM \"TevCall7\"")).AsInt64(); }

    CScopedTimeZone m_zone{"Europe/Berlin"};
    std::optional<CTestClock> m_clock;
};

TEST_P(ListCallEndTest, TheCallAndTheContactsNextCallAreWrittenAndTheContactLeavesTheCall)
{
    const CSmartPtr<CContact> pContact = Delivered();
    Write(pContact, Call(900, 4));
    EXPECT_EQ(1, CallRows());
    EXPECT_EQ(U("4"), CallColumn("TevState"));
    EXPECT_EQ(U("1"), CallColumn("TevShift")) << "the shift the call fell in, in the contact's zone";
    EXPECT_EQ(U("4"), ColumnText(1, "TevLastTelephonyResult"));
    EXPECT_EQ(U("1"), ColumnText(1, "TevCallCount"));
    EXPECT_EQ(U("1"), ColumnText(1, "TevLastTelephonyShift"));
    EXPECT_EQ(U("50"), ColumnText(1, "TevLastTelephonyShiftPercentage"));
    EXPECT_EQ(U("0"), ColumnText(1, "TevInCall"));
    EXPECT_EQ(COleDateTime(2026, 3, 2, 15, 0, 0), ToOleDateTime(Column(1, "TevTimeAvailableUTC").AsDateTime()))
        << "the result's delay of two hours";
    EXPECT_FALSE(HeldInCall());

    // The third call with the result uses the contact's calls up: no further call.
    m_clock->Advance(3 * 3600 * 1000);
    Write(Delivered(), Call(901, 4));
    m_clock->Advance(3 * 3600 * 1000);
    Write(Delivered(), Call(902, 4));
    EXPECT_EQ(3, CallRows());
    EXPECT_EQ(U("3"), ColumnText(1, "TevCallCount"));
    EXPECT_EQ(U("1"), ColumnText(1, "TevIsOverCallback"));
    EXPECT_TRUE(Column(1, "TevTimeAvailableUTC").IsNull());
    EXPECT_EQ(0u, m_log.CountContaining(u"could not")) << "nothing was reported";
}

TEST_P(ListCallEndTest, ACallWrittenAgainKeepsItsRowAndAWaitingContactIsNotWrittenYet)
{
    Write(Delivered(), Call(900, 4));
    // The contact's last result 15 before the call: its call already has a row, which takes the result.
    m_clock->Advance(60 * 1000);
    Write(Delivered(), Call(900, 7), 15);
    EXPECT_EQ(1, CallRows());
    EXPECT_EQ(U("7"), CallColumn("TevState"));
    EXPECT_EQ(U("7"), ColumnText(1, "TevLastTelephonyResult"));

    // Waiting for the interview's result: the call is in the history, the contact row is not written.
    m_clock->Advance(60 * 1000);
    Write(Delivered(), Call(903, 5), 7, true);
    EXPECT_EQ(2, CallRows());
    EXPECT_EQ(U("7"), ColumnText(1, "TevLastTelephonyResult"));
    EXPECT_TRUE(HeldInCall()) << "the contact stays in call until its interview's result comes";
}

TEST_P(ListCallEndTest, TheCallAndItsInterviewsResultMeetInEitherOrder)
{
    CContactCategory quota;
    const BYTE q[] = {3, 4};
    quota.SetBytes(q, 2);
    const GUID guid{0x1234, 5, 6, {1, 2, 3, 4, 5, 6, 7, 8}};
    // The call first: the contact waits, then takes the interview's values and is written.
    Write(Delivered(), Call(900, 4), 4, true);
    EXPECT_EQ(U("NULL"), ColumnText(1, "TevLastTelephonyResult"));
    m_pList->PostInterviewResult(1, true, 77, 2, guid, quota, CContactCategory(), false);
    ASSERT_EQ(0u, m_pList->SendToListThread(listmessages::WM_LIST_START, 0, 0, 60));
    EXPECT_EQ(U("4"), ColumnText(1, "TevLastTelephonyResult"));
    EXPECT_EQ(U("77"), ColumnText(1, "TevSurveyInterviewId"));
    EXPECT_EQ(std::vector<BYTE>({3, 4}), Column(1, "TevQuotaCategory").AsBlob());
    EXPECT_FALSE(HeldInCall());

    // The interview's result first: it waits without a list, and the call's write-back takes it over.
    m_pList->PostInterviewResult(1, true, 78, 1, guid, quota, CContactCategory(), false);
    m_clock->Advance(60 * 1000);
    Write(Delivered(), Call(901, 7), 4, true);
    EXPECT_EQ(U("7"), ColumnText(1, "TevLastTelephonyResult"));
    EXPECT_EQ(U("78"), ColumnText(1, "TevSurveyInterviewId"));
    EXPECT_EQ(U("1"), ColumnText(1, "TevSurveyInterviewState"));
    EXPECT_FALSE(HeldInCall());
}

// A call-now contact's call ends its agent's outbound request, unless the call was written by a client
// after its connection was lost: the agent has moved on since.
TEST_P(ListCallEndTest, ACallNowContactsEndFreesItsAgentUnlessWrittenAfterTheConnectionWasLost)
{
    serveragent::InstallCompanionFactory();
    auto pAgent = std::make_shared<CAgent>();
    pAgent->SetId(5);
    pAgent->SetUserName(U("sue"));
    ASSERT_TRUE(CAgent::Add(pAgent, true));
    const std::shared_ptr<CAgentState> pState = CAgent::GetObject(5)->GetServerState();
    ASSERT_TRUE(pState);
    for (const bool bLost : {false, true}) {
        SCOPED_TRACE(bLost);
        pState->SetOutboundCallRequestInProgress(true);
        pState->SetNumberSelectionByDaemon(true);
        const CSmartPtr<CContact> pContact = Delivered();
        pContact->SetCallNow(true);
        pContact->SetAgentId(5);
        pContact->SetWrittenAfterConnectionLost(bLost);
        m_clock->Advance(60 * 1000);
        Write(pContact, Call(900 + (bLost ? 1 : 0), 4));
        EXPECT_EQ(bLost, pState->IsOutboundCallRequestInProgress());
        EXPECT_EQ(bLost, pState->IsNumberSelectionByDaemon());
        EXPECT_FALSE(HeldInCall());
    }
    CAgent::EraseAll();
    CAgent::SetCompanionFactory(nullptr);
}

// The list's events after a call and about a contact's last response, each run with the values of that
// response: result, sub-result and the respondent's time by the response's own offset. The events' data
// source does not exist, so each run ends in the log with its statement as it would have run.
class ListCallEndEventsTest : public ListCallEndTest {
protected:
    void SetUp() override
    {
        ListCallEndTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        listevents::InstallEventExecutor();
        for (const int nKind : {EventCallResult, EventContactResult}) {
            CContactListEvent event(nKind);
            event.SetDSN(U("QelNoSuchEventSource"));
            event.SetActionCode(U("UPDATE t SET k = [System.EventID], r = [System.ResultCode], s = [System.SubResultCode], c = "
                                  "[List.ContactID], d = '[System.EventDateResponent] [System.EventTimeResponent]'"));
            m_pList->SetEvent(event);
        }
    }
    void TearDown() override
    {
        CContactList::SetListEventExecutor(nullptr);
        listevents::StopListEventsExecutionThread();
        ListCallEndTest::TearDown();
    }
    // The statements the events ran so far, in their order.
    std::vector<std::string> Statements()
    {
        listevents::StopListEventsExecutionThread();
        std::vector<std::string> arr;
        for (const auto& [nLevel, strLine] : m_log.Lines()) {
            const int n = strLine.Find(u"Statement: ");
            if (n >= 0) arr.push_back(strLine.Mid(n + 11).ToUtf8());
        }
        return arr;
    }
};

TEST_P(ListCallEndEventsTest, AnEndedCallRunsTheContactAndTheCallResultEventsWithItsResponse)
{
    CCall call = Call(900, 4);
    call.SetSubResult(2);
    call.SetRespondentUTCOffset(3600);
    Write(Delivered(), call);
    // The contact's event first, then the call's; 13:00 UTC is 14:00 at the respondent's offset.
    EXPECT_EQ((std::vector<std::string>{"UPDATE t SET k = 8, r = 4, s = 2, c = 1, d = '2026-03-02 14:00:00'",
                                        "UPDATE t SET k = 1, r = 4, s = 2, c = 1, d = '2026-03-02 14:00:00'"}),
              Statements());
}

TEST_P(ListCallEndEventsTest, PostedEventsOfAContactRunOnTheWorkerWithItsLastResponse)
{
    // A web contact's last response is its web response, without a sub-result.
    CContact web;
    web.SetId(1);
    web.SetListId(7);
    web.SetMode(CContactBase::MODE_WEB);
    web.SetLastWebResult(1002);
    web.SetLastWebResponse(COleDateTime(2026, 3, 1, 9, 0, 0));
    web.SetLastWebResponseOffsetRespondent(-3600);
    web.SetLastTelephonyResult(4);
    ASSERT_TRUE(m_pList->PostToListThread(listmessages::WM_LIST_RUN_CONTACT_EVENT, reinterpret_cast<WPARAM>(new CContactCell(new CContact(web))),
                                          0));
    // The call's event at the time it is given, with the telephony response's values.
    CContact phone(web);
    phone.SetMode(CContactBase::MODE_TELEPHONY);
    phone.SetLastTelephonySubResult(3);
    phone.SetLastTelephonyResponseOffsetRespondent(7200);
    ASSERT_TRUE(m_pList->PostToListThread(listmessages::WM_LIST_RUN_CALL_EVENT, reinterpret_cast<WPARAM>(new CContactCell(new CContact(phone))),
                                          reinterpret_cast<LPARAM>(new COleDateTime(2026, 3, 2, 8, 30, 0))));
    ASSERT_EQ(0u, m_pList->SendToListThread(listmessages::WM_LIST_START, 0, 0, 60));
    EXPECT_EQ((std::vector<std::string>{"UPDATE t SET k = 8, r = 1002, s = 0, c = 1, d = '2026-03-01 08:00:00'",
                                        "UPDATE t SET k = 1, r = 4, s = 3, c = 1, d = '2026-03-02 10:30:00'"}),
              Statements());
}

QEL_INSTANTIATE_BACKENDS(ListCallEndTest);
QEL_INSTANTIATE_BACKENDS(ListCallEndEventsTest);

}  // namespace
