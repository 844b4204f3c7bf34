// The application's side of the calls the telephony server places, starts or reports: who hears of a live
// call's events, manual calls with the API clients' answers, interviews the telephony server starts, the
// dial results of agents', predictive and broadcast calls, availability answers and console logons.
#include <gtest/gtest.h>

#include "infra/sockets/asyncsocketex.h"
#include "model/contacts/calldetails.h"
#include "platform/msgloop.h"

#include <memory>
#include <string>
#include <vector>

#include "model/agents/location.h"
#include "model/callresults/diallingproperties.h"
#include "model/contacts/call.h"
#include "model/contacts/contact.h"
#include "model/core/mainthreadmessages.h"
#include "model/core/objecttype.h"
#include "model/groups/outboundgroup.h"
#include "model/lists/contactlist.h"
#include "model/rights/restriction.h"
#include "model/tasks/project.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/task.h"
#include "platform/timeutil.h"
#include "model/agents/annotation.h"
#include "model/jobs/speechjob.h"
#include "model/jobs/speechjoblink.h"
#include "server/agents/agentsessions.h"
#include "server/stats/statannotation.h"
#include "server/stats/stattelephony.h"
#include "tevcmn/guid.h"
#include "server/callflow/telephonycalls.h"
#include "server/supervisor/supervisoractionsource.h"
#include "server/telephony/kvcall.h"
#include "server/telephony/telephonylink.h"
#include "server/tests/kvcalltestenv.h"
#include "server/tests/requesterpeers.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"

// The file's own namespace keeps its names from the files compiled with it.
namespace telephonycallflowtest {

using namespace kvcalltest;
using Strings = std::vector<std::string>;

namespace {

// The four ids all differ (7, 5, 20, 4), so an argument passed in the wrong place shows up as a
// wrong number in the expected strings below.
constexpr LONG AGENT = 7;
constexpr LONG TASK = 5;
constexpr LONG GROUP = 20;
constexpr LONG LOCATION = 4;

// Stands in for the application under test and turns its outgoing effects into strings. Finished
// interviews go to m_ends and statistics messages to m_posts, so a test compares text instead of
// inspecting objects.
class CFlowApp : public updatetest::CUpdateTestApp {
public:
    // The fixture owns this object through a unique_ptr. It must therefore not delete itself the
    // way an MFC thread object does when this flag is set.
    CFlowApp() { m_bAutoDelete = FALSE; }

    // Counts up before returning, so the first id handed out is 1001. The manual call tests rely
    // on this when they expect 1001 and 1002.
    LONG GetNextCallId() override { return ++m_nLastCallId; }
    void OnEndInterview(LONG nAgentId, LONG nSecondAgentId, SHORT nResult, SHORT nSubResult, LONG nTaskId,
                        std::shared_ptr<CContact> pContact, bool bSaved, LONG nPosition, const CString&,
                        const COleDateTime&, SHORT, bool, bool, const CString& strAck, LONG, bool, const CString&) override
    {
        // A missing contact is written as -1. Only the presence of an acknowledgement text is
        // recorded, as a trailing " ack", so expected strings without that suffix also prove that
        // no text was passed.
        m_ends.push_back("end " + std::to_string(nAgentId) + "/" + std::to_string(nSecondAgentId) + " result " +
                         std::to_string(nResult) + "/" + std::to_string(nSubResult) + " task " + std::to_string(nTaskId) +
                         " contact " + std::to_string(pContact ? pContact->GetId() : -1) + " saved " +
                         std::to_string(bSaved) + " position " + std::to_string(nPosition) +
                         (strAck.IsEmpty() ? "" : " ack"));
    }

    // The writer's messages of recordings and annotations, their records copied.
    BOOL PostToStatDbThread(UINT nMessage, WPARAM wParam, LPARAM lParam) override
    {
        // The recording arrives as a raw pointer in wParam and its ownership comes with the
        // message. The unique_ptr frees it after the copy, so the caller must not touch it once
        // TRUE is returned. lParam holds the source id.
        if (nMessage == WM_STAT_SAVE_RECORDING_1050) {
            std::unique_ptr<CStatRecording> pRecording(reinterpret_cast<CStatRecording*>(wParam));
            m_recordings.push_back(*pRecording);
            m_posts.push_back("recording source " + std::to_string(lParam));
        } else if (nMessage == WM_STAT_SAVE_ANNOTATION) {
            // Unlike a recording, an annotation request travels in lParam. It is owned and freed
            // here in the same way, and only its type and source survive as text.
            std::unique_ptr<CStatAnnotationSave> pRequest(reinterpret_cast<CStatAnnotationSave*>(lParam));
            m_posts.push_back("annotation " + std::to_string(pRequest->pAnnotation->GetType()) + " by " +
                              std::to_string(pRequest->nSourceId));
        } else if (nMessage == WM_STAT_GET_CALL_DETAILS) {
            // No statistics writer runs: the request stays the caller's.
            m_posts.push_back("call details");
            // FALSE tells the caller that nobody took the request, so it keeps the ownership and
            // has to answer by itself. The call details test sees that answer as code 103 for call
            // 42.
            return FALSE;
        } else {
            m_posts.push_back("message " + std::to_string(nMessage));
        }
        return TRUE;
    }

    LONG m_nLastCallId = 1000;
    Strings m_ends;
    Strings m_posts;
    std::vector<CStatRecording> m_recordings;
};

// The telephony server's side of the lines the call flow sends.
class CFlowLink : public ITelephonyLink {
public:
    void SendManualDial(LONG nCallId, LONG nAgentId, const CString& strNumber, const CString& strText) override
    {
        // The call id comes first and then the agent id. A request without a link still uses up an
        // id, which is why the first line a test sees here can carry 1002.
        m_lines.push_back("MANDIA " + std::to_string(nCallId) + " " + std::to_string(nAgentId) + " " +
                          strNumber.ToUtf8() + " " + strText.ToUtf8());
    }
    void SendStartInterviewResult(LONG nCallId, LONG nAgentId, LONG nTaskId, SHORT nResult) override
    {
        m_lines.push_back("STAINT " + std::to_string(nCallId) + " " + std::to_string(nAgentId) + " " +
                          std::to_string(nTaskId) + " " + std::to_string(nResult));
    }
    void SendOutboundRequest(LONG nAgentId) override { m_lines.push_back("AREQOU " + std::to_string(nAgentId)); }
    void SendKeyInRequest(LONG nAgentId, bool bKeyIn) override
    {
        m_lines.push_back("AREQKI " + std::to_string(nAgentId) + " " + std::to_string(bKeyIn ? 1 : 0));
    }
    void SendStreamStartAnswer(LONG nCallId, SHORT nStatus, const CString& strServer, const CString& strIds) override
    {
        // The brackets make empty strings visible: a refused stream reads "STARTP 4711 103 [] []"
        // instead of ending in blanks that are easy to miss.
        m_lines.push_back("STARTP " + std::to_string(nCallId) + " " + std::to_string(nStatus) + " [" +
                          strServer.ToUtf8() + "] [" + strIds.ToUtf8() + "]");
    }
    void SendStreamStopAnswer(LONG nCallId, SHORT nStatus) override
    {
        m_lines.push_back("STORTP " + std::to_string(nCallId) + " " + std::to_string(nStatus));
    }
    void SendLine(const CString& strLine) override { m_lines.push_back("line " + strLine.ToUtf8()); }
    void SendDiallingTrigger(bool bStart, LONG nCallId, LONG nAgentId, LONG nTaskId, LONG nValue) override
    {
        // Start and cancel share one function and differ only in the leading word, PDTRIG for true
        // and PDCTRI for false. The four numbers keep the same order in both.
        m_lines.push_back(std::string(bStart ? "PDTRIG " : "PDCTRI ") + std::to_string(nCallId) + " " +
                          std::to_string(nAgentId) + " " + std::to_string(nTaskId) + " " + std::to_string(nValue));
    }
    void SendQuestionRecording(LONG nQuestion, LONG nCallId, LONG nAgentId, const CString& strPath) override
    {
        m_lines.push_back("QRESTA " + std::to_string(nQuestion) + " " + std::to_string(nCallId) + " " +
                          std::to_string(nAgentId) + " " + strPath.ToUtf8());
    }
    void SendQuestionRecordingEnd(LONG nQuestion, LONG nCallId, LONG nAgentId) override
    {
        m_lines.push_back("QREEND " + std::to_string(nQuestion) + " " + std::to_string(nCallId) + " " +
                          std::to_string(nAgentId));
    }
    Strings m_lines;
};

// Surveys that load on request, and lists that take written calls.
class CFlowPeers : public requesterpeers::CTestPeers {
public:
    // Just one survey can be in the loading state, the one whose id is in m_nLoadingSurvey. With
    // the default of -1 the surveys of the other tests count as loaded, and m_bLoaded set to true
    // ends the waiting.
    bool IsLoaded(LONG nSurveyId) override { return m_bLoaded || nSurveyId != m_nLoadingSurvey; }
    bool SetReady(LONG nSurveyId, UINT nMessage, LPARAM lParam) override
    {
        m_lines.push_back("SetReady " + std::to_string(nSurveyId) + " " + std::to_string(nMessage));
        // Nothing is loaded here. The parameter is kept so that the test can deliver the
        // notification itself through OnNotifyStaInt. There is one slot, so a second request
        // overwrites the first.
        m_lParam = lParam;
        return true;
    }
    void PrepareContact(LONG nSurveyId, CContact& contact) override
    {
        m_lines.push_back("PrepareContact " + std::to_string(nSurveyId) + " " + std::to_string(contact.GetId()));
    }
    bool WriteBroadcastInterview(LONG nSurveyId, CContact& contact) override
    {
        m_lines.push_back("WriteBroadcastInterview " + std::to_string(nSurveyId) + " " + std::to_string(contact.GetId()));
        return true;
    }
    bool SaveInterviewResponses(LONG nSurveyId, const CGuid&, const std::vector<CString>& arrQuestions,
                                const std::vector<CString>& arrValues) override
    {
        // Only the first question and its value are recorded. at() throws on an empty vector, so a
        // caller that passes no question fails the test instead of reading past the end.
        m_lines.push_back("save " + std::to_string(nSurveyId) + " " + arrQuestions.at(0).ToUtf8() + "=" +
                          arrValues.at(0).ToUtf8());
        // The value "refused" plays a survey that rejects the answer. Any other value is accepted.
        return arrValues.at(0) != u"refused";
    }
    bool GetInterviewResponses(LONG, const CGuid&, const std::vector<CString>& arrQuestions,
                               std::vector<CString>& arrValues) override
    {
        // Q2 yields two values and every other question one, with success reported in both cases.
        // The caller therefore has to check the number of values itself, since the return value
        // does not tell them apart.
        arrValues.assign(arrQuestions.at(0) == u"Q2" ? 2 : 1, CString(u"v"));
        return true;
    }
    LONG m_nLoadingSurvey = -1;
    bool m_bLoaded = false;
    LPARAM m_lParam = 0;
};

// An API connection that notes the live call lines sent to it and can be switched between
// subscribed and not subscribed.
class CSubscribedApi : public updatetest::CTestApiConnection {
public:
    bool IsCallInfoSubscribed() const override { return m_bSubscribed; }
    void SendCallInfo(LONG nCallId, LONG nAgentId, LONG nCode, const COleDateTime&, const CString& strXml) override
    {
        // The XML is not compared in full. The line only says whether it contains a StatLiveCall
        // element, so the tests do not depend on the attributes inside.
        m_lines.push_back("CALINF " + std::to_string(nCallId) + " " + std::to_string(nAgentId) + " " +
                          std::to_string(nCode) + (strXml.Find(u"<StatLiveCall") >= 0 ? " xml" : " no xml"));
    }
    bool m_bSubscribed = true;
    Strings m_lines;
};

// Offers one subscribed and one unsubscribed client side by side, so a test can see both that the
// line is sent and that the other client is left out.
class CTwoApiClients : public IApiSessions {
public:
    std::vector<std::shared_ptr<IApiConnection>> GetApiSockets() override { return {m_pSubscribed, m_pOther}; }
    std::shared_ptr<CSubscribedApi> m_pSubscribed = std::make_shared<CSubscribedApi>();
    // The lambda runs once for each object as the member's initializer, which allows the
    // subscription to be cleared without writing a constructor.
    std::shared_ptr<CSubscribedApi> m_pOther = [] {
        auto p = std::make_shared<CSubscribedApi>();
        p->m_bSubscribed = false;
        return p;
    }();
};

// Keeps the text lines a location's connection receives, including the closing carriage return, so
// the expected strings must contain it too.
class CRecordingTsp : public ITspConnection {
public:
    void SendText(const CString& strText) override { m_lines.push_back(strText.ToUtf8()); }
    Strings m_lines;
};

// Runs the call flow on a CFlowApp in place of the application the base fixture creates. By
// default there is no telephony link, so a test sees the behaviour without a telephony server
// until it calls UseLink.
class TelephonyCallFlowTest : public CKvCallTest {
protected:
    void SetUp() override
    {
        CKvCallTest::SetUp();
        // A skip or a fatal failure inside the base SetUp only returns from that function. Without
        // this check the rest would run on a fixture that is half set up.
        if (IsSkipped() || HasFatalFailure()) return;
        // The base's application goes before the new one is built, so the two do not exist at the
        // same time.
        m_app.reset();
        m_flow = std::make_unique<CFlowApp>();
        m_flow->SetSupervisorSessions(&m_sessions);
        m_flow->SetDebugLevel(4);
        CRequesterLinks links;
        links.pApiSockets = &m_apiSockets;
        // The surveys and the lists are served by the same object, so their calls land in one
        // vector and their relative order can be checked.
        links.pSurveys = &m_peers;
        links.pLists = &m_peers;
        m_flow->SetRequesterLinks(links);
    }
    void TearDown() override
    {
        // The application holds plain pointers to m_link, m_peers and m_apiSockets. These are
        // declared after m_flow and would be destroyed before it, so the application has to go
        // here, while they still exist.
        m_flow.reset();
        // The objects were added to static tables that outlive the fixture. Leaving them would let
        // the next test meet a survey, project or list with the same id.
        CSurveyTask::EraseAll(false);
        CTasks::EraseAll();
        CProject::EraseAll();
        CContactList::EraseAll();
        CKvCallTest::TearDown();
    }
    // Passes only the telephony link and leaves the other two null. Some tests call it halfway
    // through to compare the behaviour before and after.
    void UseLink() { m_flow->SetContactHandoverLinks(nullptr, nullptr, &m_link); }

    // Adds an agent and returns the stored object, not the one that was built. A group id of -1
    // means no outbound group, and the default status 1 is that of an agent who is logged on.
    static std::shared_ptr<const CAgent> AddGroupAgent(LONG nId, LONG nGroupId, LONG nStatus = 1)
    {
        auto pAgent = std::make_shared<CAgent>();
        pAgent->SetId(nId);
        pAgent->SetUserName(CString(u"agent") + CStaticTools::ToString(static_cast<int32_t>(nId)));
        pAgent->SetOutboundGroupId(nGroupId);
        // This has to be an EXPECT, because a gtest ASSERT can only be used in a function that
        // returns void.
        EXPECT_TRUE(CAgent::Add(pAgent, true));
        std::shared_ptr<const CAgent> pStored = CAgent::GetObject(nId, false);
        // The status is set on the object fetched from the table, after Add, because that is the
        // object the application looks up.
        pStored->SetStatusId(nStatus);
        return pStored;
    }
    static void AddSurvey(LONG nId)
    {
        auto pTask = std::make_shared<CSurveyTask>();
        pTask->SetId(nId);
        pTask->SetName(CString(u"survey") + CStaticTools::ToString(static_cast<int32_t>(nId)));
        // A failed ASSERT in a helper returns from the helper only. The calling test goes on, and
        // its later checks then fail as well.
        ASSERT_TRUE(CSurveyTask::Add(pTask, true));
    }
    // bBrief decides whether calls of the group's agents prepare an interview, and bKeyIn whether
    // its agents are also made available for key-in. The group has to be added before the
    // application looks it up through the agent.
    static void AddGroup(LONG nId, LONG nTaskId, bool bBrief, bool bKeyIn = false)
    {
        auto pGroup = std::make_shared<COutboundGroup>(nId);
        pGroup->SetName(CString(u"group") + CStaticTools::ToString(static_cast<int32_t>(nId)));
        pGroup->SetTaskId(nTaskId);
        pGroup->SetOverrideTaskDialingSettings(true);
        pGroup->SetKeyIn(bKeyIn);
        auto pSettings = std::make_shared<CDiallingProperties>();
        pSettings->SetBrief(bBrief);
        pGroup->SetDialingSettings(pSettings);
        ASSERT_TRUE(COutboundGroup::Add(pGroup, true));
    }
    // Builds a contact as the dialler would hold it. Predictive calls pass 0 as the agent because
    // none is chosen before the result arrives. The broadcast test passes -1 as the task, which is
    // then found through the contact's project.
    static CSmartPtr<CContact> NewContact(LONG nId, LONG nCallId, LONG nAgentId, LONG nTaskId)
    {
        CSmartPtr<CContact> pContact(new CContact());
        pContact->SetId(nId);
        pContact->SetCallId(nCallId);
        pContact->SetAgentId(nAgentId);
        pContact->SetTaskId(nTaskId);
        return pContact;
    }
    // An API client's action source, with its connection under the key.
    int RegisterApiClient(LONG nAgentId, LONGLONG nKey)
    {
        // The socket is filed under the same key that the action source carries, which is how an
        // answer finds its connection. All sockets write to one shared vector, so the order
        // between clients is kept.
        m_apiSockets.m_mapSockets[nKey] = std::make_shared<requesterpeers::CTestApiSocket>(m_apiSockets.m_lines);
        return RegisterSupervisorActionSource(CSupervisorActionSource::SOURCE_API, nKey, 0, nAgentId, 900);
    }
    // Moving the vector out leaves it empty, so each check sees only the lines added since the
    // last one. An empty result means that nothing new was sent.
    Strings TakeApiLines() { return std::move(m_apiSockets.m_lines); }

    std::unique_ptr<CFlowApp> m_flow;
    CFlowLink m_link;
    CFlowPeers m_peers;
    requesterpeers::CTestApiSockets m_apiSockets;
};

}  // namespace

// ---- Live call events ----

TEST_F(TelephonyCallFlowTest, ALiveCallEventReachesWhoMaySeeTheCall)
{
    CTestClock clock(2026, 3, 1, 10, 0, 0);
    // Sue gets profile 20, which may see agents. Sam's profile 99 is never added here, so he has
    // no such right and should miss the first event.
    AddProfile(20, CString(u"agents"), [](CRestrictionManagement& rights) {
        AllowAll(rights, static_cast<SHORT>(EObjectType::Agent), false);
    });
    AddSupervisor(30, CString(u"sue"), 20);
    AddSupervisor(31, CString(u"sam"), 99);
    m_sessions.Connect({30, 31});
    AddNamed<CLocation>(LOCATION, u"desk");
    const std::shared_ptr<const CAgent> pAgent = AddAgent(AGENT);
    pAgent->SetLocationId(LOCATION);
    CTwoApiClients api;
    m_flow->SetApiSessions(&api);
    auto pTsp = std::make_shared<CRecordingTsp>();
    m_flow->AddTspConnection(LOCATION, pTsp);

    auto pCall = NewCall(true, 40);
    CKvCallEvent event = Event(2, 0, AGENT);
    event.strCaller = CString(u"0301");
    event.strCalled = CString(u"0800");
    event.nLocationId = LOCATION;
    event.nTaskId = TASK;
    Apply(*pCall, event);
    // Applying the event may already have written call infos. Clearing them leaves only what
    // OnLiveCallEvent itself adds.
    m_writer.m_vecCallInfos.clear();

    m_flow->OnLiveCallEvent(2, At(0), AGENT, *pCall);
    // The suffix "to 30" is the recipient. The event 2 stands behind the two durations, both 0 at
    // this moment, and is followed by the agent 7, -1, the task 5 and the location 4.
    EXPECT_EQ(m_sessions.TakeSent(), Strings{"CALINF 40 2 1 0301 0800 0 0 2 7 -1 5 4\rto 30"});
    EXPECT_EQ(api.m_pSubscribed->m_lines, Strings{"CALINF 40 7 0 xml"});
    EXPECT_TRUE(api.m_pOther->m_lines.empty());
    EXPECT_EQ(m_writer.m_vecCallInfos, Strings{"2 A7"});
    // The location of the call and the agent's location are both the desk's.
    EXPECT_EQ(pTsp->m_lines, (Strings{"CALINF 40 2 1 0800 0301\r", "CALINF 40 2 1 0800 0301\r"}));

    // 65,400 milliseconds pass and the console line shows 65, so the duration is given in whole
    // seconds with the fraction dropped.
    clock.Advance(65400);
    m_flow->OnLiveCallEvent(3, At(65), AGENT, *pCall);
    EXPECT_EQ(m_sessions.TakeSent(), (Strings{"CALINF 40 2 1 0301 0800 65 0 3 7 -1 5 4\rto 30",
                                              "CALINF 40 2 1 0301 0800 65 0 3 7 -1 5 4\rto 31"}))
        << "the end of a call reaches every console";
    // The API line carries the mapped code, not the event: event 2 was sent as 0 above, and event
    // 3 is sent as 2 here.
    EXPECT_EQ(api.m_pSubscribed->m_lines.back(), "CALINF 40 7 2 xml");
}

TEST_F(TelephonyCallFlowTest, TheLiveCallsSnapshotGoesToASubscribingClient)
{
    AddAgent(AGENT);
    auto pSubscriber = std::make_shared<CSubscribedApi>();
    // An empty table of live calls produces no line at all, not even an end marker, so a client
    // cannot wait for one.
    m_flow->SendLiveCallsToApiClient(pSubscriber);
    EXPECT_TRUE(pSubscriber->m_lines.empty()) << "no live call, no line";

    auto* pCall = new CKvCall(false);
    // The stored id is negative, but the client gets 41. Ids that leave the server for an API
    // client lose their sign.
    pCall->SetId(-41);
    pCall->StartTimers(At(0));
    {
        // The table of live calls is shared, so adding to it needs the section. The block ends the
        // lock before Apply and the snapshot run.
        CSingleLock section(&GetLiveCallSection(), TRUE);
        CKvCall::Add(pCall);
    }
    Apply(*pCall, Event(13, 1, AGENT));
    m_flow->SendLiveCallsToApiClient(pSubscriber);
    EXPECT_EQ(pSubscriber->m_lines, Strings{"CALINF 41 7 0 xml"});
}

// Both tables include an input of -1, which must map to a defined code instead of failing: 0 for
// an event and 101 for a dial result. Result 10 becoming 112 is seen again in the manual call
// test.
TEST_F(TelephonyCallFlowTest, EventCodesAndManualDialResultsMapToTheApiCodes)
{
    const std::pair<SHORT, LONG> events[] = {{-1, 0}, {0, 1}, {2, 0}, {3, 2}, {12, 9}, {36, 22}, {38, 23}, {40, 0}, {41, 0}};
    for (const auto& [nEvent, nCode] : events) EXPECT_EQ(callflow::MapApiCallEvent(nEvent), nCode) << nEvent;
    const std::pair<SHORT, LONG> results[] = {{0, 0}, {1, 901}, {6, 101}, {10, 112}, {12, 906}, {15, 907}, {16, 101}, {-1, 101}};
    for (const auto& [nResult, nCode] : results) EXPECT_EQ(callflow::MapManualDialResult(nResult), nCode) << nResult;
}

// ---- Manual calls ----

TEST_F(TelephonyCallFlowTest, AnApiClientsManualCallIsAnsweredOnceWhenTheAgentsCallStarts)
{
    const std::shared_ptr<const CAgent> pAgent = AddAgent(AGENT);
    auto pCati = ConnectCati(*pAgent);
    const int nSource = RegisterApiClient(AGENT, 555);

    // The 12 is the client's own request number and comes back in the answer. The server gives the
    // call its own id, here 1001, and the second request gets 1002.
    m_flow->StartApiManualCall(nSource, 12, CString(u"301234"), CString(u"call back"));
    EXPECT_NE(pCati->Stream().find("STAMNC 1001 301234 call"), std::string::npos) << pCati->Stream();
    m_flow->StartApiManualCall(nSource, 13, CString(u"301234"), CString(u"again"));
    LONG nCallId = 0;
    // The numbers are compared from the end over the length of the shorter one. "+49301234" ends
    // in "301234" and matches, while "+49301235" differs in its last digit. Both requests fit, so
    // the order of the ids decides.
    ASSERT_TRUE(m_flow->FindApiManualCall(AGENT, CString(u"+49301234"), nCallId)) << "only the shorter length counts";
    EXPECT_EQ(nCallId, 1001) << "the lower call id first";
    EXPECT_FALSE(m_flow->FindApiManualCall(AGENT, CString(u"+49301235"), nCallId));
    EXPECT_FALSE(m_flow->FindApiManualCall(8, CString(u"301234"), nCallId));

    auto pCall = NewCall(false, -77);
    CKvCallEvent event = Event(2, 0, AGENT);
    // The international form "0049301234" again ends in the requested "301234", so the agent's
    // call is recognised although the number is written differently.
    event.strCalled = CString(u"0049301234");
    Apply(*pCall, event);
    // The agent's live call answers the oldest matching request, number 12. The answer carries the
    // call id 77 without its sign.
    m_flow->OnLiveCallEvent(0, At(1), AGENT, *pCall);
    EXPECT_EQ(TakeApiLines(), Strings{"api: CSMNCL 12 1 77"});

    // The other request ends with the telephony server's outcome.
    m_flow->OnResultManualDial(1002, -78, AGENT, 10);
    EXPECT_EQ(TakeApiLines(), Strings{"api: CSMNCL 13 112 78"});
    EXPECT_TRUE(Has(pCati->Calls(), "ManualDial 10"));
    // Both requests are used up by now. A repeated event and a repeated result for 1002 find
    // nothing left to answer.
    m_flow->OnLiveCallEvent(0, At(2), AGENT, *pCall);
    m_flow->OnResultManualDial(1002, -78, AGENT, 0);
    EXPECT_TRUE(TakeApiLines().empty()) << "each request is answered once";
}

TEST_F(TelephonyCallFlowTest, AManualDialGoesToTheTelephonyServerOrFailsAtOnceWithoutIt)
{
    const std::shared_ptr<const CAgent> pAgent = AddAgent(AGENT);
    auto pCati = ConnectCati(*pAgent);
    // The call id 0 asks for a new id. This attempt uses up 1001 even though it fails at once, and
    // the agent's client hears -1.
    m_flow->RequestManualCall(AGENT, 0, CString(u"0301"), CString(u"x"));
    EXPECT_TRUE(Has(pCati->Calls(), "ManualDial -1"));

    UseLink();
    m_flow->RequestManualCall(AGENT, 0, CString(u"0301"), CString(u"x"));
    m_flow->RequestManualCall(AGENT, 55, CString(u"0302"), CString(u"y"));
    // The id 0 is replaced by the next free one, 1002, while a given id such as 55 is sent
    // unchanged.
    EXPECT_EQ(m_link.m_lines, (Strings{"MANDIA 1002 7 0301 x", "MANDIA 55 7 0302 y"}));

    // An automatic dial under the same id answers through its own dial result.
    m_flow->AddCall(NewContact(1, 60, AGENT, TASK));
    m_flow->OnResultManualDial(60, 9, AGENT, 3);
    EXPECT_FALSE(Has(pCati->Calls(), "ManualDial 3"));
}

// ---- Calls the telephony server starts ----

TEST_F(TelephonyCallFlowTest, AnInterviewWithoutListContactStartsForAnAgentWhoIsThere)
{
    AddSurvey(TASK);
    // Status 0 is an agent who is logged off. The same agent is logged on further down, so the
    // codes 3 and 0 differ only by that status.
    const std::shared_ptr<const CAgent> pAgent = AddGroupAgent(AGENT, -1, 0);
    auto pCati = ConnectCati(*pAgent);
    CPropertyList properties;
    properties.SetProperty(u"Caller", CString(u"0301"));
    EXPECT_EQ(m_flow->OnStartInterview(90, 99, TASK, properties), 1);
    EXPECT_EQ(m_flow->OnStartInterview(90, AGENT, TASK, properties), 3) << "logged off";
    pAgent->SetStatusId(1);
    // Each refusal has its own code: 1 for an unknown agent, 3 for one who is logged off and 2 for
    // an unknown task. Only 0 means that the interview has started.
    EXPECT_EQ(m_flow->OnStartInterview(90, AGENT, 98, properties), 2);
    EXPECT_EQ(m_flow->OnStartInterview(90, AGENT, TASK, properties), 0);
    EXPECT_TRUE(Has(pCati->Calls(), "StartInbound 5 contact"));
}

TEST_F(TelephonyCallFlowTest, AnInterviewWaitsForItsSurveyAndIsAnsweredOnceLoaded)
{
    UseLink();
    AddSurvey(TASK);
    const std::shared_ptr<const CAgent> pAgent = AddGroupAgent(AGENT, -1);
    auto pCati = ConnectCati(*pAgent);
    m_peers.m_nLoadingSurvey = TASK;
    // The result -1 is not a refusal but "not yet decided". The caller must send no answer for it,
    // because STAINT follows once the survey has been loaded.
    EXPECT_EQ(m_flow->OnStartInterview(90, AGENT, TASK, CPropertyList()), -1);
    EXPECT_EQ(m_peers.m_lines, Strings{"SetReady 5 " + std::to_string(WM_MAIN_NOTIFY_STAINT)});
    EXPECT_TRUE(m_link.m_lines.empty());

    m_peers.m_bLoaded = true;
    // The request travels through the survey side as an opaque parameter and is taken back here.
    // It is consumed by this call, so the same m_lParam must not be delivered twice.
    m_flow->OnNotifyStaInt(1, m_peers.m_lParam);
    EXPECT_EQ(m_link.m_lines, Strings{"STAINT 90 7 5 0"});
    EXPECT_TRUE(Has(pCati->Calls(), "StartInbound 5 contact"));

    // A survey that could not be loaded leaves the request unanswered; it is freed all the same.
    m_peers.m_bLoaded = false;
    EXPECT_EQ(m_flow->OnStartInterview(91, AGENT, TASK, CPropertyList()), -1);
    // The 0 reports a failed load. The notification still has to be delivered, because this is
    // where the waiting request is freed.
    m_flow->OnNotifyStaInt(0, m_peers.m_lParam);
    EXPECT_EQ(m_link.m_lines.size(), 1u);
}

TEST_F(TelephonyCallFlowTest, AManualCallOfABriefGroupReachesTheAgentWithoutAPreparedInterview)
{
    AddSurvey(TASK);
    AddGroup(GROUP, TASK, true);
    const std::shared_ptr<const CAgent> pAgent = AddGroupAgent(AGENT, GROUP);
    auto pCati = ConnectCati(*pAgent);
    EXPECT_TRUE(m_flow->OnStartOutboundCall(91, AGENT, TASK));
    EXPECT_TRUE(Has(pCati->Calls(), "StartOutbound 5 contact"));
    // The agent's brief group skips the preparation, so the survey side hears nothing although the
    // call itself reaches the client.
    EXPECT_TRUE(m_peers.m_lines.empty());

    AddGroup(GROUP + 1, TASK, false);
    AddGroupAgent(AGENT + 1, GROUP + 1);
    EXPECT_TRUE(m_flow->OnStartOutboundCall(92, AGENT + 1, TASK));
    // The second agent's group is not brief, so the survey is asked to prepare a contact. Its id
    // is 0 because this call comes from no list. The agent has no client connected, and the call
    // is accepted all the same.
    EXPECT_EQ(m_peers.m_lines, Strings{"PrepareContact 5 0"});
}

// ---- Dial results ----

TEST_F(TelephonyCallFlowTest, AnInterimResultKeepsTheCallAndAConnectedOneHandsItToTheAgent)
{
    AddSurvey(TASK);
    const std::shared_ptr<const CAgent> pAgent = AddGroupAgent(AGENT, -1);
    auto pCati = ConnectCati(*pAgent);
    CSmartPtr<CContact> pContact = NewContact(1, 60, AGENT, TASK);
    m_flow->AddCall(pContact);
    // Result 1 is an interim state. It already carries the telephony server's id 900, which is
    // stored in the contact, but the call stays in the table and waits for a final result.
    m_flow->ProcessDialResult(60, 900, 1);
    EXPECT_EQ(m_flow->GetCallCount(), 1u);
    EXPECT_EQ(pContact->GetVocatraCallId(), 900);
    EXPECT_FALSE(Has(pCati->Calls(), "StartOutbound 5 contact"));

    // Result 0 means connected and is final. The call leaves the table, the interview is prepared
    // and the agent's client gets the contact.
    m_flow->ProcessDialResult(60, 900, 0);
    EXPECT_EQ(m_flow->GetCallCount(), 0u);
    EXPECT_TRUE(Has(pCati->Calls(), "StartOutbound 5 contact"));
    EXPECT_EQ(m_peers.m_lines, Strings{"PrepareContact 5 1"});
    EXPECT_EQ(pAgent->GetStatusId(), 4) << "without a telephony server the server sets the status";

    CSmartPtr<CContact> pBrief = NewContact(2, 61, AGENT, TASK);
    pBrief->SetBrief(true);
    m_flow->AddCall(pBrief);
    m_flow->ProcessDialResult(61, 901, 0);
    EXPECT_EQ(m_peers.m_lines.size(), 1u) << "a brief call prepares no interview";
    // A brief call puts the agent in status 17 instead of 4.
    EXPECT_EQ(pAgent->GetStatusId(), 17);
    // The call has already been removed from the table, so a repeated final result finds nothing
    // to work on.
    m_flow->ProcessDialResult(61, 901, 0);
    EXPECT_TRUE(m_flow->m_ends.empty()) << "a late final result does nothing";
}

TEST_F(TelephonyCallFlowTest, FailedDialsEndWithTheirCallResults)
{
    AddSurvey(TASK);
    const std::shared_ptr<const CAgent> pAgent = AddGroupAgent(AGENT, -1);
    // Each pair is the dial result and the call result it must end with, so a busy table stays
    // readable. Results 15 and 10 end with -1, which means the contact is closed without a call
    // result of its own.
    const std::pair<SHORT, SHORT> cases[] = {{2, 1},   {3, 2},   {4, 3},   {7, 4},   {13, 8},  {15, -1},
                                             {16, 16}, {19, 25}, {20, 26}, {21, 27}, {22, 28}, {10, -1}};
    LONG nCallId = 100;
    for (const auto& [nDial, nResult] : cases) {
        // The dial result doubles as the contact id, which makes the expected string show the
        // failing case. The counter goes up before use, so the next line refers to the same call.
        m_flow->AddCall(NewContact(nDial, ++nCallId, AGENT, TASK));
        m_flow->ProcessDialResult(nCallId, 900, nDial);
        ASSERT_EQ(m_flow->m_ends.size(), 1u) << "dial result " << nDial;
        EXPECT_EQ(m_flow->m_ends[0], "end 7/7 result " + std::to_string(nResult) + "/0 task 5 contact " +
                                         std::to_string(nDial) + " saved 0 position -1");
        // The check above always reads entry 0, so the list has to be emptied before the next
        // case.
        m_flow->m_ends.clear();
    }
    // These results end no interview, yet the calls must still leave the table. The count of 0
    // after the loop covers them as well as the cases above.
    for (SHORT nUnexpected : {6, 14, 23}) {
        m_flow->AddCall(NewContact(nUnexpected, ++nCallId, AGENT, TASK));
        m_flow->ProcessDialResult(nCallId, 900, nUnexpected);
        EXPECT_TRUE(m_flow->m_ends.empty()) << nUnexpected;
    }
    EXPECT_EQ(m_flow->GetCallCount(), 0u);
}

TEST_F(TelephonyCallFlowTest, LinesRunningShortHoldTheTasksRequestsBackWithoutExtendingTheHold)
{
    CTestClock clock;
    AddSurvey(TASK);
    AddGroupAgent(AGENT, -1);
    const std::shared_ptr<CTaskSharedState> pState = CTasks::GetObject(TASK)->GetTaskState();
    ASSERT_TRUE(pState);
    m_flow->AddCall(NewContact(1, 60, AGENT, TASK));
    // Dial results 5 and 11 both report a lack of lines. The first one suspends the whole task,
    // not only this contact.
    m_flow->ProcessDialResult(60, 900, 5);
    EXPECT_TRUE(pState->IsSuspended());
    clock.Advance(2000);
    m_flow->AddCall(NewContact(2, 61, AGENT, TASK));
    m_flow->ProcessDialResult(61, 901, 11);
    // Now 3.1 seconds have passed since the first failure and 1.1 since the second. Had the second
    // one restarted the hold, any hold longer than 1.1 seconds would still be running.
    clock.Advance(1100);
    EXPECT_FALSE(pState->IsSuspended()) << "the second failure did not move the end (general setting 12)";
    EXPECT_EQ(m_flow->m_ends.size(), 2u);
}

TEST_F(TelephonyCallFlowTest, ANotAvailableAgentIsDisconnectedAfterTheAttemptEnds)
{
    AddSurvey(TASK);
    const std::shared_ptr<const CAgent> pAgent = AddGroupAgent(AGENT, -1);
    auto pCati = ConnectCati(*pAgent);
    CSmartPtr<CContact> pContact = NewContact(1, 60, AGENT, TASK);
    // The text is only needed to be non-empty here: it makes the recorded end carry " ack".
    pContact->SetCallAcknowledgementMessage(CString(u"Press OK"));
    m_flow->AddCall(pContact);
    m_flow->ProcessDialResult(60, 900, 8);
    EXPECT_EQ(m_flow->m_ends, Strings{"end 7/7 result -1/0 task 5 contact 1 saved 0 position -1 ack"});
    EXPECT_NE(pCati->Stream().find("CALRAC 900 1"), std::string::npos) << pCati->Stream();
    EXPECT_TRUE(Has(pCati->Calls(), "Close"));
    // The mark for a running request is still set after the disconnect, so code that checks it
    // must not take it for a sign that the agent is connected.
    EXPECT_TRUE(pAgent->GetServerState()->IsOutboundCallRequestInProgress());
    EXPECT_TRUE(m_flow->HasLine("Automatic dial failed with VCL_NOTAVAILABLE - Disconnecting agent"));
}

// ---- Predictive and broadcast calls ----

TEST_F(TelephonyCallFlowTest, PredictiveResultsConnectReleaseOrEndTheContact)
{
    AddSurvey(TASK);
    const std::shared_ptr<const CAgent> pAgent = AddGroupAgent(AGENT, -1);
    auto pCati = ConnectCati(*pAgent);
    m_flow->AddCall(NewContact(1, 60, 0, TASK));
    // The contact was added without an agent. The agent who takes the call arrives only with the
    // result, as the last argument.
    m_flow->OnPredictiveDialResult(60, 900, 0, AGENT);
    EXPECT_TRUE(Has(pCati->Calls(), "StartOutbound 5 contact"));
    EXPECT_EQ(m_peers.m_lines, Strings{"PrepareContact 5 1"});

    m_flow->AddCall(NewContact(2, 61, 0, TASK));
    m_flow->OnPredictiveDialResult(61, 901, 9, AGENT);
    EXPECT_TRUE(m_flow->m_ends.empty()) << "an unused contact is only released";

    CSmartPtr<CContact> pReset = NewContact(3, 62, 0, TASK);
    // The starting position 14 lets the reset be seen: result 7 puts it to 0, both in the recorded
    // end and in the contact itself.
    pReset->SetSurveyPosition(14);
    m_flow->AddCall(pReset);
    m_flow->OnPredictiveDialResult(62, 902, 7, AGENT);
    m_flow->AddCall(NewContact(4, 63, 0, TASK));
    m_flow->OnPredictiveDialResult(63, 903, 4, AGENT);
    // Predictive calls have their own mapping. Result 4 ends with 5 here but with 3 for an agent's
    // call, and result 7 with 23 instead of 4. The agents are recorded as 0/0 although agent 7 was
    // passed.
    EXPECT_EQ(m_flow->m_ends, (Strings{"end 0/0 result 23/0 task 5 contact 3 saved 0 position 0",
                                       "end 0/0 result 5/0 task 5 contact 4 saved 0 position -1"}));
    EXPECT_EQ(pReset->GetSurveyPosition(), 0);
    m_flow->AddCall(NewContact(5, 64, 0, TASK));
    // For an agent's own call result 13 ends the contact with 8. Here it only removes the call, so
    // the number of recorded ends stays at 2.
    m_flow->OnPredictiveDialResult(64, 904, 13, AGENT);
    EXPECT_EQ(m_flow->m_ends.size(), 2u);
    EXPECT_EQ(m_flow->GetCallCount(), 0u);
}

TEST_F(TelephonyCallFlowTest, ABroadcastCallIsConnectedThenWrittenBackAtItsEnd)
{
    CTestClock clock;
    AddSurvey(TASK);
    auto pProject = std::make_shared<CProject>();
    // The contact has no task of its own. The survey 5 is reached from the contact's target,
    // project 3, whose task is TASK, so project and list must exist before the call is dialled.
    pProject->SetId(3);
    pProject->SetTaskId(TASK);
    ASSERT_TRUE(CProject::Add(pProject, true));
    auto pList = std::make_shared<CContactList>(8);
    pList->SetTargetType(CContactListBase::TARGET_PROJECT);
    pList->SetTargetId(3);
    ASSERT_TRUE(CContactList::Add(pList, true));

    CSmartPtr<CContact> pContact = NewContact(1, 70, 0, -1);
    pContact->SetListId(8);
    pContact->SetTarget(CContactBase::TARGET_PROJECT, 3);
    m_flow->AddBroadcastCall(pContact);
    m_flow->OnResultDialBroadcast(70, 800, 1);
    EXPECT_EQ(m_flow->GetBroadcastCallCount(), 1u) << "still dialling";
    // Once connected, the call leaves the table of calls being dialled. From here on it is found
    // by the telephony server's id 800, no longer by the call id 70.
    m_flow->OnResultDialBroadcast(70, 800, 0);
    EXPECT_EQ(m_flow->GetBroadcastCallCount(), 0u);
    EXPECT_EQ(m_peers.m_lines, Strings{"PrepareContact 5 1"});

    // An end for an id that was never connected is logged and otherwise ignored.
    m_flow->OnEndBroadcast(801, 4, CPropertyList());
    EXPECT_TRUE(m_flow->HasLine("CQelApp::OnEndBroadcast Contact VocatraCallId 801 not found"));
    CPropertyList collected;
    m_flow->OnEndBroadcast(800, 0, collected);
    EXPECT_EQ(m_peers.m_lines, (Strings{"PrepareContact 5 1", "WriteBroadcastInterview 5 1"}))
        << "a completed call stores the collected answers";
    // The list runs no worker here: the write-back takes the call's result and says it could go no further.
    EXPECT_EQ(pContact->GetLastTelephonyResult(), 0);
    EXPECT_TRUE(m_flow->HasLine("The call of contact 1 could not be handed to the worker of list 8"));

    // No line: the project's broadcasts are held back and the contact is given back without a write.
    CSmartPtr<CContact> pShort = NewContact(2, 71, 0, -1);
    pShort->SetListId(8);
    pShort->SetTarget(CContactBase::TARGET_PROJECT, 3);
    m_flow->AddBroadcastCall(pShort);
    // Result 5 blocks the project as a whole, in the same way as a lack of lines suspends the task
    // of an agent's call. No interview is prepared, so the survey side still shows two lines.
    m_flow->OnResultDialBroadcast(71, 802, 5);
    EXPECT_TRUE(CProject::GetObject(3)->IsTemporarilyBlocked());
    EXPECT_EQ(m_peers.m_lines.size(), 2u);
    EXPECT_FALSE(m_flow->HasLine("The call of contact 2 could not be handed")) << "no write-back";
    m_flow->OnResultDialBroadcast(72, 803, 0);
    EXPECT_TRUE(m_flow->HasLine("CQelApp::OnResultDialBroadcast Contact QelCallId 72 not found"));
}

// ---- Availability and console logons ----

TEST_F(TelephonyCallFlowTest, WithoutATelephonyServerAvailabilityIsAnsweredAtOnce)
{
    AddGroup(GROUP, TASK, false, true);
    const std::shared_ptr<const CAgent> pAgent = AddGroupAgent(AGENT, GROUP);
    auto pCati = ConnectCati(*pAgent);
    // There is no link in this test, so the server grants the request itself. It sets the
    // availability, tells the client with AGASKI and leaves no request pending.
    m_flow->RequestOutboundAvailability(AGENT);
    EXPECT_TRUE(pAgent->IsAvailableForOutbound());
    EXPECT_TRUE(pAgent->IsAvailableForKeyIn()) << "an agent of a key-in group is made available for key-in";
    EXPECT_NE(pCati->Stream().find("AGASKI 1"), std::string::npos);
    EXPECT_FALSE(pAgent->GetServerState()->IsOutboundRequestPending());

    const std::shared_ptr<const CAgent> pFree = AddGroupAgent(AGENT + 1, -1);
    // Both flags are set first, because otherwise the checks below would pass even if
    // OnAgentAssignedKeyIn did nothing.
    pFree->SetAvailableForKeyIn(true);
    serveragent::SetAvailableForOutbound(*pFree, true);
    m_flow->OnAgentAssignedKeyIn(AGENT + 1, false);
    EXPECT_FALSE(pFree->IsAvailableForKeyIn());
    EXPECT_FALSE(pFree->IsAvailableForOutbound()) << "no outbound group: the agent is asked for inbound";
}

TEST_F(TelephonyCallFlowTest, LeavingKeyInWhileWaitingForItWaitsForThePauseRequest)
{
    UseLink();
    // Status 14 is the state in which the agent waits for key-in. It is what makes the first
    // request to leave be held back.
    const std::shared_ptr<const CAgent> pAgent = AddGroupAgent(AGENT, -1, 14);
    m_flow->RequestAgentKeyIn(AGENT, false);
    EXPECT_TRUE(m_link.m_lines.empty());
    EXPECT_TRUE(pAgent->GetServerState()->IsKeyInLeaveDeferred());
    // The deferral holds only once. The second request to leave is sent as "AREQKI 7 0", so the
    // caller can insist.
    m_flow->RequestAgentKeyIn(AGENT, false);
    m_flow->RequestAgentKeyIn(AGENT, true);
    EXPECT_EQ(m_link.m_lines, (Strings{"AREQKI 7 0", "AREQKI 7 1"}));
    m_flow->RequestOutboundAvailability(AGENT);
    EXPECT_EQ(m_link.m_lines.back(), "AREQOU 7");
    // With a link the request is only on its way, so it stays pending until the telephony server
    // answers. Without one, as in the test before, the flag is never left set.
    EXPECT_TRUE(pAgent->GetServerState()->IsOutboundRequestPending());
}

TEST_F(TelephonyCallFlowTest, AConsoleLogonTheTelephonyServerRefusesIsClosedAndFreesItsLocation)
{
    AddNamed<CLocation>(LOCATION, u"desk");
    AddSupervisor(30, CString(u"sue"), 0);
    const std::shared_ptr<const CAgent> pSupervisor = CAgent::GetObject(30);
    auto pConsole = ConnectSupervisor(*pSupervisor);
    // The link between supervisor and location is kept on both objects. Both sides are filled here
    // because the refusal has to clear both of them.
    pSupervisor->SetSupervisorLocationId(LOCATION);
    CLocation::GetObject(LOCATION)->SetCurrentSupervisorId(30);

    m_flow->OnResultSupervisorLogon(30, LOCATION, 60, 5, CString(u"busy"), 88);
    // The line carries the refusal code 5, the supervisor 30, the location 4 and the reason. It is
    // sent before the connection is closed, so the console can still show why.
    EXPECT_EQ(pConsole->Stream(), "ALOGON 5 30 4 busy\r");
    EXPECT_TRUE(Has(pConsole->Calls(), "Close"));
    EXPECT_EQ(CLocation::GetObject(LOCATION)->GetCurrentSupervisorId(), -1);
    EXPECT_EQ(pSupervisor->GetSupervisorLocationId(), -1);
    // A refused logon leaves no entry in the action log.
    EXPECT_TRUE(m_flow->TakeActions().empty());
}

TEST_F(TelephonyCallFlowTest, AnAcceptedConsoleLogonBindsTheLocationAndIsRecorded)
{
    AddNamed<CLocation>(LOCATION, u"desk");
    AddNamed<CLocation>(LOCATION + 1, u"taken");
    CLocation::GetObject(LOCATION + 1)->SetCurrentSupervisorId(31);
    AddSupervisor(30, CString(u"sue"), 0);
    const std::shared_ptr<const CAgent> pSupervisor = CAgent::GetObject(30);
    auto pConsole = ConnectSupervisor(*pSupervisor);

    // The telephony server accepts this logon with 0, but the location belongs to supervisor 31.
    // The server's own check comes on top and must leave that owner in place.
    m_flow->OnResultSupervisorLogon(30, LOCATION + 1, 60, 0, CString(), 88);
    EXPECT_TRUE(pConsole->Stream().empty()) << "a location another supervisor holds is refused quietly";
    EXPECT_TRUE(m_flow->HasLine("OnResultSupervisorLogon invalid location"));

    m_flow->OnResultSupervisorLogon(30, LOCATION, 60, 0, CString(), 88);
    // The text is empty, so the line ends in a blank before the carriage return. The blank belongs
    // to the format.
    EXPECT_EQ(pConsole->Stream(), "ALOGON 0 30 4 \r");
    EXPECT_EQ(CLocation::GetObject(LOCATION)->GetCurrentSupervisorId(), 30);
    EXPECT_EQ(pSupervisor->GetServerState()->GetSupervisorUTCOffset(), 60);
    const auto actions = m_flow->TakeActions();
    // The actions are taken once, after both logons. A single entry therefore also shows that the
    // refused one was not recorded.
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].nAction, 1);
    EXPECT_EQ(actions[0].nObjectType, -1);
}

// ---- Relays, listen-in, recordings, survey queries, call-me requests and alarms ----

TEST_F(TelephonyCallFlowTest, RelayedLinesReachTheAgentsClientOrTheConsoleOfASupervisor)
{
    const std::shared_ptr<const CAgent> pAgent = AddAgent(AGENT);
    auto pCati = ConnectCati(*pAgent);
    AddSupervisor(30, CString(u"sue"), 0);
    auto pConsole = ConnectSupervisor(*CAgent::GetObject(30));
    AddAgent(31, u"noview");
    // Agent 31 is connected with a console but was not set up as a supervisor, which separates
    // having a console from belonging to the supervisor view.
    auto pOther = ConnectSupervisor(*CAgent::GetObject(31));

    m_flow->RelayToAgent(AGENT, CString(u"ONHOLD 3\r"));
    m_flow->RelayToAgent(99, CString(u"ONHOLD 3\r"));
    m_flow->RelayToSupervisor(30, CString(u"SUPDIA a b\r"), true);
    // The flag true limits the line to members of the supervisor view, so this one is dropped. The
    // next line is sent with false and reaches the same console.
    m_flow->RelayToSupervisor(31, CString(u"SUPDIA a b\r"), true);
    m_flow->RelayToSupervisor(31, CString(u"LISSTO 1 2 3\r"), false);
    EXPECT_EQ(pCati->Stream(), "ONHOLD 3\r");
    EXPECT_EQ(pConsole->Stream(), "SUPDIA a b\r");
    EXPECT_EQ(pOther->Stream(), "LISSTO 1 2 3\r") << "only the supervisor view's members get dialog requests";
    EXPECT_TRUE(m_flow->StartAgentKeyIn(AGENT, TASK, 77, 4711));
    EXPECT_FALSE(m_flow->StartAgentKeyIn(99, TASK, 77, 4711));
}

TEST_F(TelephonyCallFlowTest, AListenInResultGoesToTheConsoleOrApiClientOfItsSource)
{
    AddSupervisor(30, CString(u"sue"), 0);
    const int nApiSource = RegisterApiClient(30, 556);
    // The flag chooses the answer's word, LISTIN for false and LISAGE for true. Agent 99 and
    // source 9999 do not exist, and each of them alone is enough to suppress the answer.
    m_flow->OnListenInResult(false, 30, nApiSource, 4711, 12, 0, 703);
    m_flow->OnListenInResult(true, 30, nApiSource, 4711, 12, 0, 0);
    m_flow->OnListenInResult(false, 99, nApiSource, 4711, 12, 0, 703);
    m_flow->OnListenInResult(false, 30, 9999, 4711, 12, 0, 703);
    EXPECT_EQ(TakeApiLines(), (Strings{"api: LISTIN 4711 703", "api: LISAGE 4711 0"}));
}

TEST_F(TelephonyCallFlowTest, RecordingResultsAreReportedAndFinishedRecordingsStored)
{
    UseLink();
    const std::shared_ptr<const CAgent> pAgent = AddAgent(AGENT);
    auto pCati = ConnectCati(*pAgent);
    AddSupervisor(30, CString(u"sue"), 0);
    auto pConsole = ConnectSupervisor(*CAgent::GetObject(30));

    m_flow->OnRecordListenResult(30, 55, 700);
    m_flow->OnRecordListenResult(30, 55, 103);
    m_flow->OnRecordCallResult(4711, AGENT, 30, 2);
    // The agent's own client comes first: result 2 goes there and not to the console. Agent 99
    // does not exist, so result 3 goes to supervisor 30 instead. With neither of them present,
    // result 1 is dropped.
    m_flow->OnRecordCallResult(4711, 99, 30, 3);
    m_flow->OnRecordCallResult(4711, 99, 98, 1);
    EXPECT_EQ(pConsole->Stream(), "RECERR 1 103 55\rRECRES 3 \r") << "700 and 701 change nothing";
    EXPECT_NE(pCati->Stream().find("RECCAL 4711 2"), std::string::npos) << pCati->Stream();

    m_flow->OnRecordingEnded(4711, AGENT, CString(u"/rec/a.wav"), COleDateTime(2026, 12, 19, 8, 15, 0), 4, 12,
                             CString(u"0800"), 2);
    m_flow->OnRecordingEnded(4712, AGENT, CString(u"/rec/b.wav"), COleDateTime(2026, 12, 19, 8, 15, 0), 4, 0,
                             CString(u"0800"), 1);
    ASSERT_EQ(m_flow->m_recordings.size(), 2u);
    // One field holds both kinds of group and the sign tells them apart. The outbound group 12 is
    // stored as -12 and takes precedence over group 4. With an outbound group of 0 the 4 is stored
    // as it is.
    EXPECT_EQ(m_flow->m_recordings[0].GroupId, -12) << "the outbound group wins, negated";
    EXPECT_EQ(m_flow->m_recordings[1].GroupId, 4);
    EXPECT_EQ(m_flow->m_recordings[0].NrOfChannels, 2);
    EXPECT_EQ(m_flow->m_recordings[0].DeletionDate.GetStatus(), COleDateTime::null) << "setting 38 keeps them";

    CAnnotation annotation;
    annotation.SetType(9);
    m_flow->QueueRecordingAnnotation(annotation);
    // No user asked for this annotation, so it is booked under the server's own action source.
    EXPECT_EQ(m_flow->m_posts.back(), "annotation 9 by " + std::to_string(m_flow->GetServerActionSourceId()));
}

TEST_F(TelephonyCallFlowTest, AudioStreamRequestsAreAnsweredByWhatTheSpeechSideCanDo)
{
    UseLink();
    AddSurvey(TASK);
    AddSurvey(TASK + 1);
    auto pJob = std::make_shared<CSpeechJob>();
    pJob->SetId(60);
    pJob->SetEnableRealTimeProcessing(true);
    ASSERT_TRUE(CSpeechJob::Add(pJob, true));
    auto pLink = std::make_shared<CSpeechJobLink>();
    pLink->SetId(61);
    pLink->SetJobId(60);
    pLink->SetTargetObjectType(static_cast<LONG>(EObjectType::Task));
    // Only the second survey is linked to a job that works in real time. This is what separates
    // 119 from the 103 that an unknown task and a survey without a link get.
    pLink->SetTargetObjectId(TASK + 1);
    ASSERT_TRUE(CSpeechJobLink::Add(pLink, true));

    m_flow->OnStartRtpStream(4711, 99, 1);
    m_flow->OnStartRtpStream(4712, TASK, 1);
    m_flow->OnStartRtpStream(4713, TASK + 1, 1);
    m_flow->OnStopRtpStream(4713);
    EXPECT_EQ(m_link.m_lines, (Strings{"STARTP 4711 103 [] []", "STARTP 4712 103 [] []", "STARTP 4713 119 [] []",
                                       "STORTP 4713 119"}));
    // The fixture's TearDown list does not name the speech tables, so the test empties them
    // itself, the links before the jobs they point to.
    CSpeechJobLink::EraseAll(false);
    CJobLinks::EraseAll();
    CSpeechJob::EraseAll(false);
    CJobs::EraseAll();
}

TEST_F(TelephonyCallFlowTest, ScriptsReadAndWriteResponsesOfSurveyTasksOnly)
{
    AddSurvey(TASK);
    const CString strGuid(u"{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
    // The codes are 0 for stored, 1 for a task that does not exist and 2 for a value the survey
    // did not accept. A caller can thus tell a wrong id from a refused answer.
    EXPECT_EQ(m_flow->SaveInterviewResponse(TASK, strGuid, CString(u"Q1"), CString(u"yes")), 0);
    EXPECT_EQ(m_flow->SaveInterviewResponse(TASK, strGuid, CString(u"Q1"), CString(u"refused")), 2);
    EXPECT_EQ(m_flow->SaveInterviewResponse(99, strGuid, CString(u"Q1"), CString(u"yes")), 1);
    CString strValue;
    EXPECT_TRUE(m_flow->GetInterviewResponse(TASK, strGuid, CString(u"Q1"), strValue));
    EXPECT_EQ(strValue, CString(u"v"));
    EXPECT_FALSE(m_flow->GetInterviewResponse(TASK, strGuid, CString(u"Q2"), strValue)) << "two values are none";
    EXPECT_EQ(m_flow->SetInterviewCompleted(99, strGuid), 1);
    EXPECT_EQ(m_flow->SetInterviewCompleted(TASK, strGuid), 2) << "the survey refused";
}

TEST_F(TelephonyCallFlowTest, ACallMeRequestFillsTheListsFieldsByNameOrRole)
{
    UseLink();
    // List 41 does not exist, so the request fails at once. Nothing is sent to the telephony
    // server for it, as the single line checked at the end shows.
    EXPECT_FALSE(m_flow->AddCallMeContact(41, CString(u"0301"), NullDateTime(), CPropertyList(), CString(u"CALLME 1 a 0301 "),
                                          *std::make_unique<CStringArray>()));
    auto pList = std::make_shared<CContactList>(40);
    std::vector<CContactListField> fields(2);
    fields[0].SetName(CString(u"Phone"));
    // The phone field is found by its role and not by its name, because the request delivers the
    // number separately and no property is called Phone.
    fields[0].AddRole(CContactListField::ROLE_PHONE_NUMBER, 0);
    fields[1].SetName(CString(u"Name"));
    pList->SetFields(fields, false);
    ASSERT_TRUE(CContactList::Add(pList, true));
    CPropertyList values;
    values.SetProperty(u"Name", u"Anna");
    values.SetProperty(u"Shoe", u"42");
    CStringArray arrTrace;
    EXPECT_TRUE(m_flow->AddCallMeContact(40, CString(u"0301"), NullDateTime(), values, CString(u"CALLME 2 a 0301 "), arrTrace));
    ASSERT_EQ(arrTrace.GetSize(), 1);
    // A property without a matching field does not stop the request. It is only reported in the
    // trace, while Name finds its field and leaves no entry.
    EXPECT_EQ(arrTrace[0], CString(u"CALLME data Shoe=42 not stored because no field with this name."));
    // The list runs no worker here: the contact could not be inserted, and the telephony server hears so.
    EXPECT_EQ(m_link.m_lines, Strings{"line CALLME 2 a 0301 5\r"});
}

// The alarm text is split at blanks, and its type decides what the parts mean. For type 57 the
// first four are the DID, the call, the DID again and the CLI, and the sixth and seventh are value
// and threshold.
TEST_F(TelephonyCallFlowTest, TelephonyAlarmsAreWordedByTheirType)
{
    const struct {
        LONG nType;
        const char16_t* pszText;
        const char16_t* pszAlarm;
        double dValue;
        double dThreshold;
    } cases[] = {
        {51, u"0800", u"Incomming DID:\"0800\" not supported", 0, 0},
        {53, u"0800", u"No Route found for DID:\"0800\"", 0, 0},
        {55, u"disk C: 2%", u"disk C: 2%", 0, 0},
        {57, u"0800 4711 0800 0301 x 12 20",
         u"Max incomming calls for DID \"0800\" reached. InboundCall 4711 (DID 0800 CLI 0301) rejected.", 12, 20},
        {57, u"0800 4711 0800 0301", u"Max incomming calls for DID \"0800\" reached. InboundCall 4711 (DID 0800 CLI 0301) rejected.", 0, 0},
        {58, u"no@calls 4711 0800", u"BlackList with description \"no calls\" rejected inboundCall 4711 (DID 0800 CLI ).", 0, 0},
    };
    for (const auto& c : cases) {
        CString strAlarm;
        // Starting at -1 shows that the function really writes both numbers. An alarm without them
        // has to set 0, not leave the old values.
        double dValue = -1, dThreshold = -1;
        ASSERT_TRUE(CQelApp::FormatVocatraAlarm(c.nType, CString(c.pszText), strAlarm, dValue, dThreshold)) << c.nType;
        EXPECT_EQ(strAlarm, CString(c.pszAlarm));
        EXPECT_EQ(dValue, c.dValue);
        EXPECT_EQ(dThreshold, c.dThreshold);
    }
    CString strAlarm;
    double dValue = 0, dThreshold = 0;
    // An unknown type is reported by the return value, so callers must check it before they use
    // the text.
    EXPECT_FALSE(CQelApp::FormatVocatraAlarm(60, CString(u"x"), strAlarm, dValue, dThreshold));
}

TEST_F(TelephonyCallFlowTest, CallDetailsOfALiveCallReachTheRequesterMaskedByItsRights)
{
    // The clock stands still, so the details worked out later in the test have the same durations
    // as those sent in the answers.
    CTestClock clock(2026, 3, 1, 10, 0, 30);
    MSG msg;
    PeekMessage(&msg, 0, 0, PM_NOREMOVE);  // this thread is the application's main thread here
    AddProfile(20, CString(u"agents"), [](CRestrictionManagement& rights) {
        AllowAll(rights, static_cast<SHORT>(EObjectType::Agent), false);
    });
    AddSupervisor(30, CString(u"sue"), 20);
    AddSupervisor(31, CString(u"sam"), 99);
    auto pSue = ConnectSupervisor(*CAgent::GetObject(30));
    auto pSam = ConnectSupervisor(*CAgent::GetObject(31));
    // The answers are addressed through these sources. Each one names the agent whose rights
    // decide how much of the call is shown.
    const int nSue = RegisterSupervisorActionSource(CSupervisorActionSource::SOURCE_SUPERVISOR, -1, 4, 30, 30);
    const int nSam = RegisterSupervisorActionSource(CSupervisorActionSource::SOURCE_SUPERVISOR, -1, 4, 31, 31);
    const int nApi = RegisterApiClient(30, 557);
    AddAgent(AGENT);
    auto* pCall = new CKvCall(false);
    pCall->SetId(-41);
    pCall->StartTimers(At(0));
    {
        CSingleLock section(&GetLiveCallSection(), TRUE);
        CKvCall::Add(pCall);
    }
    CKvCallEvent event = Event(2, 1, AGENT);
    event.nTaskId = event.nListId = event.nOutboundGroupId = -1;  // none, which the rights do not blank
    Apply(*pCall, event);
    // Answers travel through the message queue of this thread. Nothing reaches the consoles until
    // the queue is worked off, so the streams may only be checked after this has run.
    const auto pump = [&] {
        while (PeekMessage(&msg, 0, 0, PM_REMOVE)) m_flow->ProcessMessage(msg.message, msg.wParam, msg.lParam);
    };

    m_flow->RequestCallDetails(nSue, 41, 0);
    m_flow->RequestCallDetails(nSam, 41, 0);
    m_flow->RequestCallDetails(nApi, 41, 8);
    // Call 42 is not live, so the request goes on to the statistics writer. PostToStatDbThread
    // refuses it with FALSE, and the client gets its request number 9 back with 103.
    m_flow->RequestCallDetails(nApi, 42, 9);
    pump();
    CCallDetails expected;
    // The expected text comes from the call itself, so the test checks that Sue gets the details
    // unmasked without fixing the list of properties.
    pCall->GetCallDetails(expected);
    EXPECT_EQ(pSue->Stream(), "CALDET " + CAsyncSocketEx::EncodeParameter(expected.ToPropertyList()).ToUtf8() + "\r");
    EXPECT_EQ(pSam->Stream(), "CALDET " + CAsyncSocketEx::EncodeParameter(CCallDetails().ToPropertyList()).ToUtf8() + "\r")
        << "a call the requester may not see is answered with empty details";
    // The call that is not live would be the statistics writer's, which does not run here.
    EXPECT_EQ(TakeApiLines(), (Strings{"api: CALDET 8 0 xml", "api: CALDET 9 103 xml"}));
    const auto actions = m_flow->TakeActions();
    // Each of the four requests is recorded, including the one that showed Sam nothing and the one
    // for a call that was not found.
    ASSERT_EQ(actions.size(), 4u);
    EXPECT_EQ(actions[0].nObjectType, 1001);
    EXPECT_EQ(actions[0].nObjectId, 41);
    EXPECT_EQ(actions[0].nAction, 28);
}

TEST_F(TelephonyCallFlowTest, QuestionRecordingsAndDiallingTriggersGoToTheTelephonyServer)
{
    auto pTask = std::make_shared<CSurveyTask>();
    pTask->SetId(TASK);
    pTask->SetWorkingDirectory(CString(u"C:\\surveys\\s5\\"));
    ASSERT_TRUE(CSurveyTask::Add(pTask, true));
    m_flow->OnReceiveStartQuestionRecording(3, 4711, AGENT, TASK, CString(u"q3.wav"));
    EXPECT_TRUE(m_link.m_lines.empty()) << "nothing without a telephony link";
    UseLink();
    m_flow->OnReceiveStartQuestionRecording(3, 4711, AGENT, TASK, CString(u"q3.wav"));
    // The folder comes from the task, so without the task there is no path to send. The request is
    // dropped and logged.
    m_flow->OnReceiveStartQuestionRecording(3, 4711, AGENT, 99, CString(u"q3.wav"));
    // Ending a recording needs neither task nor path, and the question number is passed on
    // unchanged, even -1.
    m_flow->OnReceiveEndQuestionRecording(-1, 4711, AGENT);
    m_flow->OnStartDiallingTrigger(4711, AGENT, TASK, 2);
    m_flow->OnCancelDiallingTrigger(4711, AGENT, TASK, 2);
    EXPECT_EQ(m_link.m_lines, (Strings{"QRESTA 3 4711 7 C:\\surveys\\s5\\\\q3.wav", "QREEND -1 4711 7", "PDTRIG 4711 7 5 2",
                                       "PDCTRI 4711 7 5 2"}))
        << "folder and file name are joined with one backslash of their own";
    EXPECT_TRUE(m_flow->HasLine("CQelApp::OnReceiveStartQuestionRecording Task 99 not found."));
}

}  // namespace telephonycallflowtest
