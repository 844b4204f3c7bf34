// What others read of a live call: call details with timers at the current time and the agents' sessions,
// the API clients' snapshot, the rights check and the extra information as XML.
#include <gtest/gtest.h>

#include "infra/xml/xdoc.h"
#include "model/agents/location.h"
#include "model/contacts/calldetails.h"
#include "model/contacts/contact.h"
#include "model/contacts/statcall.h"
#include "model/core/objecttype.h"
#include "model/rights/restriction.h"
#include "platform/timeutil.h"
#include "server/stats/session.h"
#include "server/tests/kvcalltestenv.h"
#include "tevcmn/statictools.h"

// The file's own namespace keeps its names from the files compiled with it.
namespace kvcallqueriestest {

using namespace kvcalltest;

namespace {

// A writer that also knows the contacts the application holds in call.
class CContactSink : public CStatWriterSink {
public:
    // Knows a contact for one call id only; for another id the caller gets an empty pointer and
    // has to cope with it.
    CSmartPtr<CContact> FindContactInCall(LONG nVocatraCallId) override
    {
        return nVocatraCallId == m_nCallId ? m_pContact : CSmartPtr<CContact>();
    }
    LONG m_nCallId = 0;
    CSmartPtr<CContact> m_pContact;
};

// Adds what these queries look up outside the call itself: an agent's current session, and a
// rights profile that may view a single object.
class CKvCallQueriesTest : public CKvCallTest {
protected:
    // The agent's current login session, on a workstation at a location.
    static void StartSession(const CAgent& agent, LONG nSessionId, LONG nLocationId)
    {
        COleDateTime odtStart = At(0);
        auto pSession = std::make_shared<CSession>(nSessionId, agent.GetId(), odtStart);
        pSession->SetHostName(CString(u"desk7"));
        pSession->SetIPAddress(CString(u"192.0.2.7"));
        pSession->SetLocationId(nLocationId);
        // A fatal assertion leaves only this helper, not the test that called it, so the test runs
        // on and its checks of host name and location fail in turn. GoogleTest allows it here
        // because the helper returns void.
        ASSERT_TRUE(agent.GetServerState()->SetSession(pSession));
    }
    static void AddViewer(LONG nProfileId, EObjectType nType, LONG nObjectId)
    {
        // The profile gets the view option for one object of one type. When it sees a call, the
        // match must have come through that object.
        AddProfile(nProfileId, CString(u"viewer") + CStaticTools::ToString(static_cast<int32_t>(nProfileId)), [&](CRestrictionManagement& rights) {
            CList<LONG, LONG> listIds;
            listIds.AddTail(nObjectId);
            rights.SetOptionSettings(CRestrictionManagement::OPTION_VIEW, static_cast<SHORT>(nType), false, false, listIds);
        });
    }
};

}  // namespace

TEST_F(CKvCallQueriesTest, DetailsOfACallWithoutPartsNameOnlyTheOutboundGroup)
{
    CTestClock clock(2026, 3, 1, 10, 0, 30);
    auto pCall = NewCall(false, -77);
    CKvCallEvent event = Event(2, 0);
    event.nOutboundGroupId = -1;  // none, as the telephony server reports it
    Apply(*pCall, event);
    CCallDetails details;
    pCall->GetCallDetails(details);
    EXPECT_EQ(details.GetCallId(), 77) << "the call id without its sign";
    EXPECT_EQ(details.GetStatus(), 2);
    EXPECT_FALSE(details.IsInbound());
    EXPECT_EQ(details.GetResult(), -1);
    EXPECT_EQ(details.GetSubResult(), 0);
    EXPECT_EQ(details.GetStartTime(), At(0));
    EXPECT_TRUE(details.GetAgents().empty());
    EXPECT_TRUE(details.GetInboundGroupIds().empty());
    // The -1 is passed on, not filtered out, so readers of this list must expect it. Missing
    // agents and inbound groups give empty lists instead.
    EXPECT_EQ(details.GetOutboundGroupIds(), std::vector<LONG>{-1});
    EXPECT_EQ(details.GetContactId(), 0) << "no contact holds the call";
    EXPECT_TRUE(details.GetExtraInfo().IsEmpty());
}

TEST_F(CKvCallQueriesTest, DetailsShowRunningTimersAtTheTimeTheyAreTaken)
{
    // The clock stands 30 seconds after At(0) and is moved by Advance, in milliseconds. The queue
    // timer ran from 0 to 10 and stays there. Speaking runs since 10, so it shows 30 - 10 = 20
    // and, two seconds later, 22; the total goes from 30 to 32.
    CTestClock clock(2026, 3, 1, 10, 0, 30);
    auto pCall = NewCall(true);
    Apply(*pCall, Event(1, 0));
    Apply(*pCall, Event(2, 10));
    CCallDetails first;
    pCall->GetCallDetails(first);
    clock.Advance(2000);
    CCallDetails second;
    pCall->GetCallDetails(second);
    EXPECT_EQ(first.GetQueueTime(), 10);
    EXPECT_EQ(second.GetQueueTime(), 10) << "a stopped timer stands";
    EXPECT_EQ(first.GetSpeakingTime(), 20);
    EXPECT_EQ(second.GetSpeakingTime(), 22);
    EXPECT_EQ(first.GetTotalTime(), 30);
    EXPECT_EQ(second.GetTotalTime(), 32);
}

// The session id from the event is compared with the agent's current one: 501 equals 501 for agent
// 7, while 601 differs from 602 for agent 8. On a mismatch host name and address stay empty and
// the location stays 0, because the present workstation need not be the one where the call was
// taken.
TEST_F(CKvCallQueriesTest, AgentsCarryTheirWorkstationOnlyWhileInTheSessionOfTheCall)
{
    CTestClock clock(2026, 3, 1, 10, 1, 0);
    const std::shared_ptr<const CAgent> pInSession = AddAgent(7, u"ann");
    const std::shared_ptr<const CAgent> pMoved = AddAgent(8, u"bob");
    StartSession(*pInSession, 501, 4);
    StartSession(*pMoved, 602, 5);
    auto pCall = NewCall(true);
    CKvCallEvent event = Event(13, 0, 7);
    event.nSessionIdAgent = 501;
    event.nUTCOffsetAgent = 3600;
    event.nUTCOffsetRespondent = -7200;
    Apply(*pCall, event);
    event = Event(13, 5, 8);
    event.nSessionIdAgent = 601;  // the agent logged on again since
    Apply(*pCall, event);

    CCallDetails details;
    pCall->GetCallDetails(details);
    ASSERT_EQ(details.GetAgents().size(), 2u);
    const CCallDetailsAgentEntry& ann = details.GetAgents()[0];
    EXPECT_EQ(ann.GetAgentId(), 7);
    EXPECT_EQ(ann.GetOffsetAgent(), 3600);
    EXPECT_EQ(ann.GetOffsetRespondent(), -7200);
    EXPECT_EQ(ann.GetHostName(), CString(u"desk7"));
    EXPECT_EQ(ann.GetIPAddress(), CString(u"192.0.2.7"));
    EXPECT_EQ(ann.GetLocationId(), 4);
    const CCallDetailsAgentEntry& bob = details.GetAgents()[1];
    EXPECT_EQ(bob.GetAgentId(), 8);
    EXPECT_TRUE(bob.GetHostName().IsEmpty());
    EXPECT_EQ(bob.GetLocationId(), 0);

    CStatLiveCall snapshot;
    pCall->GetStatLiveCall(snapshot);
    ASSERT_EQ(snapshot.Agents.size(), 2u);
    EXPECT_EQ(snapshot.Agents[0].HostName, CString(u"desk7"));
    EXPECT_EQ(snapshot.Agents[0].LocationId, 4);
    EXPECT_TRUE(snapshot.Agents[1].IPAddress.IsEmpty());
}

// The table pairs the state an event sets with the status the snapshot shows: 4, 19 and 20 come
// out as 3, the other rows unchanged. A new call for each row keeps the state of one from reaching
// the next.
TEST_F(CKvCallQueriesTest, SnapshotsShowOnlyTheirOwnStates)
{
    const struct {
        SHORT nState;
        SHORT nShown;
    } cases[] = {{1, 1}, {2, 2}, {4, 3}, {13, 13}, {19, 3}, {20, 3}, {26, 26}, {40, 40}, {30, 30}};
    for (const auto& c : cases) {
        auto pCall = NewCall(true);
        CKvCallEvent event = Event(c.nState, 3);
        event.nTaskResult = 12;
        event.nTaskSubResult = 2;
        event.nListId = 9;
        event.nOutboundGroupId = -1;
        Apply(*pCall, event);
        CStatLiveCall snapshot;
        pCall->GetStatLiveCall(snapshot);
        CCallDetails details;
        pCall->GetCallDetails(details);
        EXPECT_EQ(snapshot.Status, c.nShown) << "state " << c.nState;
        EXPECT_EQ(snapshot.Result, 12);
        EXPECT_EQ(snapshot.SubResult, 2);
        EXPECT_EQ(snapshot.ListId, 9);
        EXPECT_EQ(snapshot.OutboundGroups, std::vector<LONG>{-1});
        // For a code that passes this check, the details must return the raw number even where the
        // snapshot shows 3 in its place, and the status must start with the event, at second 3.
        if (!CKvCallBase::IsEventCode(c.nState)) {
            EXPECT_EQ(details.GetStatus(), c.nState) << "call details keep the state as it is";
            EXPECT_EQ(snapshot.StatusStartTime, At(3));
        }
    }
}

// What makes a call visible depends on whether an agent has it. Without one, its location, task
// and list or inbound number are matched against the profile; once agent 7 has it, the profiles
// for location and task no longer see it and the agent's profile does.
TEST_F(CKvCallQueriesTest, ARightsProfileSeesACallThroughWhatItMayView)
{
    AddAgent(7);
    AddNamed<CLocation>(4, u"desk");
    AddViewer(10, EObjectType::Location, 4);
    AddViewer(11, EObjectType::Agent, 7);
    AddViewer(12, EObjectType::Task, 5);
    AddViewer(13, EObjectType::ContactList, 9);
    AddViewer(14, EObjectType::InboundNumber, 3);

    auto pCall = NewCall(true);
    // Speaking at the location puts the call there.
    CKvCallEvent event = Event(2, 0);
    event.nLocationId = 4;
    event.nTaskId = 5;
    event.nListId = 9;
    Apply(*pCall, event);
    // Asserted first, since the later loss of sight for profile 10 means something only if the
    // call really stood at location 4.
    ASSERT_EQ(pCall->GetLocationId(), 4);
    EXPECT_TRUE(pCall->IsVisibleForRestriction(10));
    EXPECT_TRUE(pCall->IsVisibleForRestriction(12));
    EXPECT_FALSE(pCall->IsVisibleForRestriction(11));
    EXPECT_FALSE(pCall->IsVisibleForRestriction(99)) << "an unknown profile sees nothing";

    // Location, task and list are given again, so agent 7 is what changes the outcome; an event
    // without them could hide the call from profiles 10 and 12 for another reason.
    event = Event(2, 2, 7);
    event.nLocationId = 4;
    event.nTaskId = 5;
    event.nListId = 9;
    Apply(*pCall, event);
    ASSERT_EQ(pCall->GetAgentId(), 7);
    EXPECT_TRUE(pCall->IsVisibleForRestriction(11));
    EXPECT_FALSE(pCall->IsVisibleForRestriction(10)) << "the location counts only while no agent has the call";
    EXPECT_FALSE(pCall->IsVisibleForRestriction(12));

    // Without an agent: an inbound number, when the call has one, stands in for the list.
    auto pListCall = NewCall(true, 41);
    event = Event(1, 0);
    event.nListId = 9;
    Apply(*pListCall, event);
    EXPECT_TRUE(pListCall->IsVisibleForRestriction(13));
    // List 9 is still in the event. Adding number 3 alone moves the call from the sight of profile
    // 13 to that of profile 14.
    event.nInboundNumberId = 3;
    Apply(*pListCall, event);
    EXPECT_TRUE(pListCall->IsVisibleForRestriction(14));
    EXPECT_FALSE(pListCall->IsVisibleForRestriction(13));
}

TEST_F(CKvCallQueriesTest, ExtraInformationIsAnElementPerEntryInKeyOrder)
{
    auto pCall = NewCall(true);
    Apply(*pCall, Event(1, 0));
    EXPECT_TRUE(pCall->GetExtraCallInfoXml().IsEmpty()) << "no empty element for no information";

    CKvCallEvent event = Event(2, 1);
    // Zone is entered before Account but has to come out after it, in key order. The ampersand
    // checks the escaping: written raw, it would make the XML malformed.
    event.mapExtraCallInfo = {{CString(u"Zone"), CString(u"B&1")}, {CString(u"Account"), CString(u"4711")}};
    Apply(*pCall, event);
    const CString strXml = pCall->GetExtraCallInfoXml();
    // The text is parsed, not compared as a string, so the check does not depend on layout or on
    // how the ampersand is escaped. The nodes read below are reached through doc, which has to
    // outlive them.
    XDoc doc;
    ASSERT_NE(doc.Parse(strXml), nullptr) << strXml.ToUtf8();
    const _tagXMLNode* pRoot = doc.GetRootElement();
    ASSERT_NE(pRoot, nullptr);
    EXPECT_EQ(pRoot->m_strName, u"ExtraCallInfo");
    ASSERT_EQ(pRoot->ChildCount(), 2);
    EXPECT_EQ(pRoot->ChildAt(0)->m_strName, u"Account");
    EXPECT_EQ(pRoot->ChildAt(0)->m_strValue, u"4711");
    EXPECT_EQ(pRoot->ChildAt(1)->m_strName, u"Zone");
    EXPECT_EQ(pRoot->ChildAt(1)->m_strValue, u"B&1");

    CCallDetails details;
    pCall->GetCallDetails(details);
    EXPECT_EQ(details.GetExtraInfo(), strXml);
}

TEST_F(CKvCallQueriesTest, TheContactInCallFillsTheContactPart)
{
    CContactSink sink;
    auto* pContact = new CContact();
    pContact->SetId(314);
    pContact->SetSurveyInterviewId(27);
    pContact->SetInterviewFiltered(true);
    pContact->SetDerivation(2);
    pContact->SetPhoneFieldIndex(1);
    // From here the sink's smart pointer holds the contact, so the test does not delete it itself.
    sink.m_pContact = pContact;
    // Has to equal the id given to NewCall below; otherwise FindContactInCall returns nothing and
    // the contact part has no source.
    sink.m_nCallId = 40;

    auto pCall = NewCall(true, 40);
    CKvCallEvent event = Event(2, 0);
    // Task 5 is set on the call but not registered. The task type is then -1, while the contact's
    // own fields are still filled in.
    event.nTaskId = 5;
    Apply(*pCall, event);
    CCallDetails details;
    pCall->GetCallDetails(details);
    EXPECT_EQ(details.GetContactId(), 314);
    EXPECT_EQ(details.GetSurveyInterviewId(), 27);
    EXPECT_TRUE(details.IsInterviewFiltered());
    EXPECT_EQ(details.GetContactStatus(), CCallDetails::CONTACT_STATUS_IN_CALL);
    EXPECT_EQ(details.GetContactMode(), CCallDetails::CONTACT_MODE_IN_CALL);
    EXPECT_EQ(details.GetDerivation(), 2);
    EXPECT_EQ(details.GetPhoneNumberFieldIndex(), 1);
    EXPECT_EQ(details.GetTaskType(), -1) << "the task registry does not hold the task";
    EXPECT_TRUE(details.GetFieldNames().empty()) << "no list: no fields";
}

TEST_F(CKvCallQueriesTest, PartArraysAreRefilledInMapOrder)
{
    AddAgent(8, u"bob");
    AddAgent(7, u"ann");
    auto pCall = NewCall(true);
    Apply(*pCall, Event(13, 0, 8));
    Apply(*pCall, Event(13, 1, 7));
    // Null entries are put in beforehand to show that the content is replaced: three nulls become
    // two agents, where appending would give five. The agents come in order of id, although 8
    // joined before 7. The route array likewise goes from one null to empty.
    std::vector<CKvCallAgent*> arrAgents{nullptr, nullptr, nullptr};
    pCall->GetAgents(arrAgents);
    ASSERT_EQ(arrAgents.size(), 2u);
    EXPECT_EQ(arrAgents[0]->m_nAgentId, 7);
    EXPECT_EQ(arrAgents[1]->m_nAgentId, 8);
    std::vector<CKvCallRoute*> arrRoutes{nullptr};
    pCall->GetRoutes(arrRoutes);
    EXPECT_TRUE(arrRoutes.empty());
}

}  // namespace kvcallqueriestest
