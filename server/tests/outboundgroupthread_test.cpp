// The outbound group's thread with its state: stand-ins for the contact lists' run-time and the telephony
// server's link, the real agent registry and the main thread's hand-over. The thread's waits run on the
// test clock; the test waits for the thread's posts and for the thread to go idle, never for time.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "model/agents/agent.h"
#include "model/agents/agentsharedstate.h"
#include "model/callresults/diallingproperties.h"
#include "model/contacts/contact.h"
#include "model/core/mainthreadmessages.h"
#include "model/groups/outboundgroup.h"
#include "model/lists/contactlist.h"
#include "model/settings/settings.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/task.h"
#include "platform/timeutil.h"
#include "server/agents/agentstate.h"
#include "server/agents/registryagentruntime.h"
#include "server/agents/serveragent.h"
#include "server/app/qelapp.h"
#include "server/groups/outboundgroupserver.h"
#include "server/telephony/telephonylink.h"
#include "tevcmn/timetools.h"
#include "testsupport/assertcount.h"

namespace {

constexpr LONG GROUP = 20;
constexpr LONG TASK = 30;
constexpr LONG OTHER_TASK = 31;
constexpr LONG LIST_A = 41;
constexpr LONG LIST_B = 42;
constexpr auto kHandshake = std::chrono::seconds(20);

std::string U8(const CString& str)
{
    return str.ToUtf8();
}

// The telephony server's side of the link, as the lines it would receive.
class CStandInTelephony : public ITelephonyLink {
public:
    void SendAutoDial(LONG nCallId, LONG nAgentId, const CString& strPhoneNumber, const CString&, LONG nTaskId,
                      LONG nListId, bool, bool, const CString&, LONG) override
    {
        Add("AUTDIA " + std::to_string(nCallId) + " " + std::to_string(nAgentId) + " " + U8(strPhoneNumber) + " " +
            std::to_string(nTaskId) + " " + std::to_string(nListId));
    }
    void SendNotifyDial(LONG nCallId, LONG nAgentId, bool, bool, bool, LONG nTaskId, LONG nListId) override
    {
        Add("NOTDIA " + std::to_string(nCallId) + " " + std::to_string(nAgentId) + " " + std::to_string(nTaskId) + " " +
            std::to_string(nListId));
    }
    void SendAgentSelection(LONG nAgentId) override { Add("AGSSEL " + std::to_string(nAgentId)); }
    void SendDialBroadcast(const CContact&, const CPropertyList&, LONG) override {}
    void SendCallAcknowledgement(LONG, LONG) override {}
    void SendPredictiveContacts(LONG nGroupId, LONG nAgentId, const std::vector<LONG>& vecAgentIds,
                                const std::vector<CSmartPtr<CContact>>& arrContacts) override
    {
        std::string strLine = "PDLGNN " + std::to_string(nGroupId) + " " + std::to_string(nAgentId) + " " +
                              std::to_string(arrContacts.size());
        for (size_t i = 0; i < arrContacts.size(); ++i)
            strLine += " [" + std::to_string(arrContacts[i]->GetCallId()) + " " + U8(arrContacts[i]->GetLogText()) +
                       " agent " + std::to_string(vecAgentIds[i]) + " contact-agent " +
                       std::to_string(arrContacts[i]->GetAgentId()) + " task " +
                       std::to_string(arrContacts[i]->GetTaskId()) + (arrContacts[i]->IsAutomaticDial() ? " auto" : "") +
                       "]";
        Add(strLine);
    }

    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        return m_lines;
    }
    bool WaitForLines(size_t nCount)
    {
        std::unique_lock<std::mutex> lock(m_mtx);
        return m_cv.wait_for(lock, kHandshake, [&] { return m_lines.size() >= nCount; });
    }

private:
    void Add(const std::string& strLine)
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        m_lines.push_back(strLine);
        m_cv.notify_all();
    }
    std::mutex m_mtx;
    std::condition_variable m_cv;
    std::vector<std::string> m_lines;
};

class COutboundApp : public CQelApp {
public:
    COutboundApp() : CQelApp(RunMode::Debug)
    {
        m_bAutoDelete = FALSE;
        SetDebugLevel(4);
    }
    void WriteLogLine(const CString& strText, int /*nLevel*/) override
    {
        std::lock_guard<std::mutex> lock(m_mtxLines);
        m_lines.push_back(U8(strText));
    }
    LONG GetNextCallId() override { return ++m_nNextCallId; }
    size_t CountLinesContaining(const std::string& strPart)
    {
        std::lock_guard<std::mutex> lock(m_mtxLines);
        size_t n = 0;
        for (const std::string& strLine : m_lines) n += strLine.find(strPart) != std::string::npos ? 1 : 0;
        return n;
    }
    bool IsInCallMap(LONG nCallId) { return !FindCall(nCallId).IsEmpty(); }

    std::atomic<LONG> m_nNextCallId{100};

private:
    std::mutex m_mtxLines;
    std::vector<std::string> m_lines;
};

// The contact lists' run-time (each list a queue of contacts), the tasks' blocks and the main thread's
// queue; the rest goes to the application.
class CStandInServices : public IOutboundGroupServices {
public:
    struct CPost {
        UINT nMsg;
        WPARAM wParam;
        LPARAM lParam;
    };

    template <class F>
    auto Locked(F fn) -> decltype(fn())
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        return fn();
    }

    explicit CStandInServices(COutboundApp& app) : m_app(app) {}
    ~CStandInServices() override { FreePosts(); }

    void AddContact(LONG nListId, const char* pszName, LONG nTaskId = TASK, LONG nInterviewId = 0)
    {
        CSmartPtr<CContact> pContact(new CContact);
        pContact->SetListId(nListId);
        pContact->SetTaskId(nTaskId);
        pContact->SetSurveyInterviewId(nInterviewId);
        pContact->SetSurveyInterviewState(nInterviewId > 0 ? 3 : -1);
        pContact->SetSurveyPosition(nInterviewId > 0 ? 7 : 0);
        pContact->SetPhoneNumber(CString::FromUtf8(std::string("555 ") + pszName), CString());
        pContact->SetLogText(CString::FromUtf8(pszName));
        std::lock_guard<std::mutex> lock(m_mtx);
        m_lists[nListId].push_back(pContact);
    }

    bool IsListTelephonyRunning(LONG nListId) override { return Locked([&] { return !m_setStopped.count(nListId); }); }
    bool IsListTemporarilyBlocked(LONG nListId) override { return Locked([&] { return m_setBlocked.count(nListId) != 0; }); }
    void EnsureListWorkerThread(LONG) override {}
    int RequestContactFromLists(const std::vector<LONG>& vecListIds, bool bFinishFirst,
                                const CTelephonyContactRequest& request, CSmartPtr<CContact>& pContact) override
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        std::string strAsked;
        for (const LONG nId : vecListIds) strAsked += " " + std::to_string(nId);
        m_requests.push_back("agent " + std::to_string(request.nAgentId) + " lists" + strAsked +
                             (bFinishFirst ? " finish-first" : "") + " call " + std::to_string(request.nCallId));
        for (const LONG nId : vecListIds) {
            std::deque<CSmartPtr<CContact>>& queue = m_lists[nId];
            if (queue.empty()) continue;
            CSmartPtr<CContact> pTaken = queue.front();
            queue.pop_front();
            if (request.nCallId != 0) pTaken->SetCallId(request.nCallId);
            pTaken->SetAgentId(m_nAssignedAgent);
            pContact = pTaken;
            return 0;
        }
        return 1;
    }
    void ResetSurveyLink(LONG nListId, const CContact& contact) override
    {
        Locked([&] {
            m_events.push_back("reset " + std::to_string(nListId) + " " + U8(contact.GetLogText()));
            return 0;
        });
    }
    void UpdateListAgentAvailability(LONG nListId) override
    {
        Locked([&] {
            m_events.push_back("availability " + std::to_string(nListId));
            return 0;
        });
    }
    void ReleaseContact(CContact& contact) override
    {
        Locked([&] {
            m_events.push_back("release " + U8(contact.GetLogText()));
            return 0;
        });
    }
    CReasonNoCall GetListReasonNoCall(LONG nListId, LONG, LONG) override
    {
        CReasonNoCall reason;
        const auto it = m_mapListReasons.find(nListId);
        reason.m_nReason = it != m_mapListReasons.end() ? it->second : 0;
        reason.m_strText1 = CString::FromUtf8("list " + std::to_string(nListId));
        return reason;
    }
    bool IsTaskTemporarilyBlocked(LONG) override { return m_bTaskBlocked.load(); }
    void FillInterviewSeed(LONG, CContact&) override {}
    bool IsSurveyTargetReached(LONG) override { return m_bTargetReached; }
    bool IsStopRequested() override { return m_bStopping.load(); }
    bool HasTelephonyLink() override { return m_bTelephony.load(); }
    LONG GetNextCallId() override { return m_app.GetNextCallId(); }
    bool PostToMainThread(UINT nMessage, WPARAM wParam, LPARAM lParam) override
    {
        if (m_bRefusePosts.load()) return false;
        std::lock_guard<std::mutex> lock(m_mtx);
        m_posts.push_back({nMessage, wParam, lParam});
        m_cv.notify_all();
        return true;
    }
    bool PostToDaemonThread(UINT nMessage, WPARAM, LPARAM lParam) override
    {
        return Locked([&] {
            m_events.push_back("daemon " + std::to_string(nMessage) + " " + std::to_string(lParam));
            return true;
        });
    }
    void SendPredictiveContacts(LONG nGroupId, LONG nTaskId, LONG nAgentId, const std::vector<LONG>& vecAgentIds,
                                const CContactArray& arrContacts) override
    {
        m_app.SendPredictiveContacts(nGroupId, nTaskId, nAgentId, vecAgentIds, arrContacts);
    }
    bool IsSupervisorConnected(LONG nAgentId) override { return Locked([&] { return m_setSupervisors.count(nAgentId) != 0; }); }
    void SendOutboundStatistics(LONG nAgentId, LONG nGroupId, const COutboundGroupStatistics& statistics) override
    {
        m_events.push_back("UPDOUS to " + std::to_string(nAgentId) + " group " + std::to_string(nGroupId) + " ready " +
                           std::to_string(statistics.ReadyAgents));
    }

    bool WaitForPosts(size_t nCount)
    {
        std::unique_lock<std::mutex> lock(m_mtx);
        return m_cv.wait_for(lock, kHandshake, [&] { return m_posts.size() >= nCount; });
    }
    std::vector<CPost> TakePosts()
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        std::vector<CPost> posts;
        posts.swap(m_posts);
        return posts;
    }
    size_t PostCount() { return Locked([&] { return m_posts.size(); }); }
    std::vector<std::string> Requests() { return Locked([&] { return m_requests; }); }
    std::vector<std::string> Events() { return Locked([&] { return m_events; }); }
    // What the main thread would do with the payloads: hand them to the application's handlers.
    void DeliverPosts()
    {
        for (const CPost& post : TakePosts()) m_app.ProcessMessage(post.nMsg, post.wParam, post.lParam);
    }
    void FreePosts()
    {
        for (const CPost& post : TakePosts()) {
            if (post.nMsg == WM_MAIN_CONTACT_FOR_AGENT) delete reinterpret_cast<CSmartPtr<CContact>*>(post.wParam);
            if (post.nMsg == WM_MAIN_CONTACTS_FOR_AGENT) {
                auto* pRecord = reinterpret_cast<CQelApp::CContactsForAgentRecord*>(post.lParam);
                delete pRecord->pContacts;
                delete pRecord;
            }
        }
    }

    std::atomic<bool> m_bTaskBlocked{false};
    std::atomic<bool> m_bStopping{false};
    std::atomic<bool> m_bTelephony{true};
    std::atomic<bool> m_bRefusePosts{false};
    bool m_bTargetReached = false;
    LONG m_nAssignedAgent = 0;
    std::set<LONG> m_setStopped;
    std::set<LONG> m_setBlocked;
    std::set<LONG> m_setSupervisors;
    std::map<LONG, SHORT> m_mapListReasons;

private:
    COutboundApp& m_app;
    std::mutex m_mtx;
    std::condition_variable m_cv;
    std::map<LONG, std::deque<CSmartPtr<CContact>>> m_lists;
    std::vector<std::string> m_requests;
    std::vector<std::string> m_events;
    std::vector<CPost> m_posts;
};

class OutboundGroupThread : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearRegistries();
        serveragent::InstallCompanionFactory();
        outboundgroup::InstallStateFactory();
        // On a whole second: the agents' state-change times are kept to the second.
        m_clock = std::make_unique<CTestClock>(2026, 3, 2, 10, 0, 0);
        m_app = std::make_unique<COutboundApp>();
        m_services = std::make_unique<CStandInServices>(*m_app);
        outboundgroup::SetServices(m_services.get());
        m_app->SetContactHandoverLinks(&m_agents, nullptr, &m_telephony);
        AddTask(TASK);
        AddTask(OTHER_TASK);
        AddList(LIST_A);
        AddList(LIST_B);
    }
    void TearDown() override
    {
        // Every agent logs off, which stops the thread before the stand-ins go.
        if (auto pGroup = COutboundGroup::GetObject(GROUP)) {
            std::set<LONG> setAgents;
            outboundgroup::CopyLoggedOnAgentIds(*pGroup, setAgents);
            for (const LONG nAgentId : setAgents) outboundgroup::RemoveLoggedOnAgent(*pGroup, nAgentId);
            EXPECT_FALSE(Thread().IsRunning());
        }
        m_services->FreePosts();
        ClearRegistries();
        outboundgroup::SetServices(nullptr);
        COutboundGroup::SetStateFactory(nullptr);
        CAgent::SetCompanionFactory(nullptr);
        m_services.reset();
        m_app.reset();
        m_clock.reset();
        EXPECT_EQ(0, g_nAsserts.load());
    }
    static void ClearRegistries()
    {
        CAgent::EraseAll();
        COutboundGroup::EraseAll();
        CContactList::EraseAll();
        CSurveyTask::EraseAll(false);
        CTasks::EraseAll();
    }
    static void AddTask(LONG nId)
    {
        auto pTask = std::make_shared<CSurveyTask>();
        pTask->SetId(nId);
        pTask->SetName(CString::FromUtf8("task" + std::to_string(nId)));
        ASSERT_TRUE(CSurveyTask::Add(pTask, true));
    }
    static void AddList(LONG nId)
    {
        auto pList = std::make_shared<CContactList>(nId);
        pList->SetName(CString::FromUtf8("list" + std::to_string(nId)));
        pList->SetTargetType(CContactListBase::TARGET_TASK);
        pList->SetTargetId(TASK);
        ASSERT_TRUE(CContactList::Add(pList, true));
    }
    static std::shared_ptr<const COutboundGroup> AddGroup(LONG nMethod, LONG nMaxVisible = 10,
                                                          std::vector<ActiveList> lists = {{LIST_A, true},
                                                                                           {LIST_B, true}})
    {
        auto pGroup = std::make_shared<COutboundGroup>(GROUP);
        pGroup->SetName(CString(u"calls"));
        pGroup->SetTaskId(TASK);
        auto pSettings = std::make_shared<CDiallingProperties>();
        pSettings->SetDialingMethod(nMethod);
        pSettings->SetMaxVisibleCalls(nMaxVisible);
        pGroup->SetDialingSettings(pSettings);
        pGroup->SetOverrideTaskDialingSettings(true);
        pGroup->SetOverrideTaskListsSettings(true);
        pGroup->SetLists(CActiveListList(lists.begin(), lists.end()));
        pGroup->SetListsFinishFirst(true);
        EXPECT_TRUE(COutboundGroup::Add(pGroup, true));
        return COutboundGroup::GetObject(GROUP);
    }
    // An idle agent of the group, available for outbound; its status changed just now unless told.
    static std::shared_ptr<const CAgent> AddAgent(LONG nId, LONG nStatus = 1, double dSecondsSinceChange = 0)
    {
        auto pAgent = std::make_shared<CAgent>();
        pAgent->SetId(nId);
        pAgent->SetUserName(CString::FromUtf8("agent" + std::to_string(nId)));
        pAgent->SetOutboundGroupId(GROUP);
        EXPECT_TRUE(CAgent::Add(pAgent, true));
        std::shared_ptr<const CAgent> pStored = CAgent::GetObject(nId);
        pStored->SetStatusId(nStatus);
        pStored->GetAgentState()->SetAvailableForOutbound(true);
        pStored->GetAgentState()->SetStatusChangeTime(CTimeTools::GetCurrentTimeUTC() -
                                                      COleDateTimeSpan(dSecondsSinceChange / 86400.0));
        return pStored;
    }
    COutboundGroupThread& Thread() { return outboundgroup::GetState(*COutboundGroup::GetObject(GROUP))->GetThread(); }
    // The thread has handled everything it was given and waits for a message or its timer.
    void WaitIdle() { ASSERT_TRUE(m_clock->WaitUntilThreadWaits(Thread().m_nThreadID)); }
    // Moves the clock to the thread's pending timer, which starts the next check.
    void RunTimer() { ASSERT_TRUE(m_clock->AdvanceToDeadlineOf(Thread().m_nThreadID)); }
    static bool IsMarked(LONG nAgentId) { return CAgent::GetObject(nAgentId)->GetServerState()->IsNumberSelectionByDaemon(); }

    CScopedAssertCount m_asserts;
    std::unique_ptr<CTestClock> m_clock;
    std::unique_ptr<COutboundApp> m_app;
    std::unique_ptr<CStandInServices> m_services;
    CRegistryAgentRuntime m_agents;
    CStandInTelephony m_telephony;
};

TEST_F(OutboundGroupThread, ThreeIdleAgentsEachGetOneContactInTheListsOrder)
{
    const auto pGroup = AddGroup(DIALING_PROGRESSIVE);
    for (const char* pszName : {"a1", "a2"}) m_services->AddContact(LIST_A, pszName);
    for (const char* pszName : {"b1", "b2"}) m_services->AddContact(LIST_B, pszName);
    // Changed state just now: nobody is served until the second has passed, so all three are logged on
    // when the first check serves anyone.
    for (const LONG nId : {3, 1, 2}) {
        AddAgent(nId);
        outboundgroup::AddLoggedOnAgent(*pGroup, nId);
    }
    EXPECT_TRUE(Thread().IsRunning());
    WaitIdle();
    EXPECT_EQ(0u, m_services->PostCount());
    // The pending 500 ms re-check is due as well.
    m_clock->Advance(1000);
    ASSERT_TRUE(m_services->WaitForPosts(3));
    WaitIdle();

    const std::vector<CStandInServices::CPost> posts = m_services->TakePosts();
    ASSERT_EQ(3u, posts.size());
    std::vector<std::string> handed;
    for (const CStandInServices::CPost& post : posts) {
        ASSERT_EQ(WM_MAIN_CONTACT_FOR_AGENT, post.nMsg);
        const auto* pContact = reinterpret_cast<CSmartPtr<CContact>*>(post.wParam);
        handed.push_back(U8((*pContact)->GetLogText()) + " to " + std::to_string((*pContact)->GetAgentId()));
    }
    EXPECT_EQ((std::vector<std::string>{"a1 to 1", "a2 to 2", "b1 to 3"}), handed);
    for (const LONG nId : {1, 2, 3}) EXPECT_TRUE(IsMarked(nId)) << nId;
    // Every request asked both usable lists in their order, finish first.
    for (const std::string& strRequest : m_services->Requests())
        EXPECT_NE(std::string::npos, strRequest.find("lists 41 42 finish-first")) << strRequest;
    EXPECT_EQ((std::vector<std::string>{"availability 41", "availability 42"}), m_services->Events());

    // The main thread dials each for its agent and clears the mark.
    for (const CStandInServices::CPost& post : posts) m_app->ProcessMessage(post.nMsg, post.wParam, post.lParam);
    EXPECT_EQ((std::vector<std::string>{"AUTDIA 101 1 555 a1 30 41", "AUTDIA 102 2 555 a2 30 41",
                                        "AUTDIA 103 3 555 b1 30 42"}),
              m_telephony.Lines());
    for (const LONG nId : {1, 2, 3}) EXPECT_FALSE(IsMarked(nId)) << nId;
}

TEST_F(OutboundGroupThread, PredictiveBatchRequestIsAnsweredOnTheGroupsThread)
{
    const auto pGroup = AddGroup(DIALING_PREDICTIVE);
    m_services->AddContact(LIST_A, "a1");
    m_services->m_nAssignedAgent = 0;
    AddAgent(1, 1, 5);
    outboundgroup::AddLoggedOnAgent(*pGroup, 1);
    WaitIdle();
    // With the telephony server connected, agent checks hand out nothing.
    EXPECT_EQ(0u, m_services->PostCount());
    EXPECT_TRUE(m_services->Requests().empty());

    ASSERT_TRUE(outboundgroup::SuspendThread(*pGroup));
    EXPECT_TRUE(m_app->RequestPredictiveContacts(GROUP, 77, 3));  // no agent 77: the request names none
    EXPECT_FALSE(m_app->RequestPredictiveContacts(GROUP, 77, 3));
    EXPECT_FALSE(m_app->RequestPredictiveContacts(GROUP + 1, -1, 3));
    ASSERT_TRUE(outboundgroup::ResumeThread(*pGroup));
    ASSERT_TRUE(m_telephony.WaitForLines(1));
    WaitIdle();

    // Slot 2 asked twice, then the batch ended; both slots consumed a call id.
    EXPECT_EQ((std::vector<std::string>{"PDLGNN 20 -1 1 [101 a1 agent 0 contact-agent 0 task 30 auto]"}),
              m_telephony.Lines());
    EXPECT_EQ(3u, m_services->Requests().size());
    EXPECT_EQ(102, m_app->m_nNextCallId.load());
    EXPECT_TRUE(m_app->IsInCallMap(101));
    EXPECT_EQ(1u, m_app->CountLinesContaining("Retrieved contact from database for telephony (predictive 1 / 3) - "
                                              "Agent ID: -1, Brief: no, a1"));
    // Answered: the next request is taken, and an empty batch is still answered.
    EXPECT_TRUE(m_app->RequestPredictiveContacts(GROUP, -1, 0));
    ASSERT_TRUE(m_telephony.WaitForLines(2));
    EXPECT_EQ("PDLGNN 20 -1 0", m_telephony.Lines()[1]);
}

}  // namespace
