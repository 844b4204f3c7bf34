// The outbound group's thread with its state: stand-ins for the contact lists' run-time and the telephony
// server's link, the real agent registry and the main thread's hand-over. The thread's waits run on the
// test clock; the test waits for the thread's posts and for the thread to go idle, never for time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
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
#include "server/agents/agentsessions.h"
#include "server/agents/agentstate.h"
#include "server/agents/registryagentruntime.h"
#include "server/agents/serveragent.h"
#include "server/app/qelapp.h"
#include "server/base/requesterlinks.h"
#include "server/groups/outboundgroupserver.h"
#include "infra/sockets/socketsettings.h"
#include "server/telephony/telephonylink.h"
#include "server/telephony/vocatralink.h"
#include "server/telephony/vocatrasocketthread.h"
#include "server/tests/handshakeclient.h"
#include "server/tests/requesterpeers.h"
#include "testsupport/utf8.h"
#include "tools/telephony/telephonypeer.h"
#include "tevcmn/timetools.h"
#include "testsupport/assertcount.h"

// The file's own namespace keeps its names from the files compiled with it.
namespace outboundgroupthreadtest {

namespace {

constexpr LONG GROUP = 20;
constexpr LONG TASK = 30;
constexpr LONG OTHER_TASK = 31;
constexpr LONG LIST_A = 41;
constexpr LONG LIST_B = 42;
constexpr LONG LIST_C = 43;
// Upper limit in real time for waits on other threads. The waits end as soon as their condition
// holds, so the value matters only when a test fails.
constexpr auto kHandshake = std::chrono::seconds(20);

using testsupport::U8;

// What the real link needs to reach the stand-in telephony server.
class CPeerHost : public IVocatraLinkHost {
public:
    explicit CPeerHost(UINT nPort) : m_nPort(nPort) {}
    CString GetVocatraHost() override { return u"127.0.0.1"; }
    UINT GetVocatraPort() override { return m_nPort; }
    LONG GetQelId() override { return 1; }
    CString GetDatabaseIdentity() override { return u"{6F9619FF-8B86-D011-B42D-00C04FC964FF}"; }
    LONG GetMaxStatisticsCallId() override { return 1; }
    LONG GetMaxStatisticsSessionId() override { return 1; }
    LONG GetMaxStatisticsSupervisorSessionId() override { return 1; }
    DWORD GetSlowProcessingWarningTime() override { return 10000; }
    CString GetMessageText(UINT) override { return CString(); }
    void ReportErrorId(UINT) override {}
    void OnVocatraSocketClosed() override {}
    CString GetRecordingsFolder() override { return u"/nonexistent/recordings/"; }

    // The telephony server's batch requests go to the application, as the application's own host does.
    bool OnPredictiveContactRequest(LONG nGroupId, LONG nAgentId, LONG nCount) override
    {
        // Without an application the request is refused, which lets a test use the link for
        // dialling alone.
        return m_pApp && m_pApp->RequestPredictiveContacts(nGroupId, nAgentId, nCount);
    }
    LONG GetPredictiveDiallingValue() override { return m_pApp ? m_pApp->GetPredictiveDiallingValue() : 30; }
    void DescribePredictiveContact(LONG nGroupId, const CContact& contact, CPredictiveContactEntry& entry) override
    {
        if (m_pApp) m_pApp->DescribePredictiveContact(nGroupId, contact, entry);
    }
    CQelApp* m_pApp = nullptr;

private:
    UINT m_nPort;
};

// The stand-in telephony server with both channels, and the real link connected to it; the host hands
// batch requests to the application when it is given one.
struct CLinkToPeer {
    // Both peers must listen before anything else is built: the main peer's STARTS reply names the
    // file channel's port, and the host needs the main port. The host must exist before the socket
    // thread, which keeps a pointer to it, and the thread before the link. A failed start is only
    // remembered in bStarted; Connect then returns false.
    explicit CLinkToPeer(CQelApp* pApp)
    {
        filePeer.SetFileChannel();
        bStarted = peer.Start(static_cast<uint16_t>(FindFreePort())) &&
                   filePeer.Start(static_cast<uint16_t>(FindFreePort()));
        peer.SetStartsReply("STARTS 1 0 0 " + std::to_string(filePeer.GetPort()));
        pHost = std::make_unique<CPeerHost>(peer.GetPort());
        pHost->m_pApp = pApp;
        pThread = std::make_unique<CVocatraSocketThread>(pHost.get());
        pLink = std::make_unique<CVocatraLink>(pThread.get());
    }
    ~CLinkToPeer()
    {
        // Taken down in the reverse order of building: the link uses the thread, and the thread
        // uses the host and talks to the peers. The host goes last, as a member, after the thread
        // that points to it has ended.
        pLink.reset();
        pThread.reset();
        peer.Stop();
        filePeer.Stop();
    }
    bool Connect()
    {
        if (!bStarted) return false;
        pThread->Connect();
        // Measured on the steady clock, because the test clock stands still unless a test advances
        // it and the handshake runs over real sockets.
        const auto tEnd = std::chrono::steady_clock::now() + kHandshake;
        while (!pThread->IsConnected() && std::chrono::steady_clock::now() < tEnd) std::this_thread::yield();
        return pThread->IsConnected();
    }

    // Both peers take the pass phrase from the process's own socket settings, so that they match
    // what the real link uses.
    CTelephonyPeer peer{std::string(GetSocketSettings()->m_strPassPhrase.GetString())};
    CTelephonyPeer filePeer{std::string(GetSocketSettings()->m_strPassPhrase.GetString())};
    bool bStarted = false;
    std::unique_ptr<CPeerHost> pHost;
    std::unique_ptr<CVocatraSocketThread> pThread;
    std::unique_ptr<CVocatraLink> pLink;
};

// The telephony server's side of the link, as the lines it would receive.
class CStandInTelephony : public ITelephonyLink {
public:
    // Records the fields the tests compare: call, agent, number, task and list. Call 101 for agent
    // 1 reads "AUTDIA 101 1 555 a1 30 41". The number is kept as passed in, so its blank is still
    // there, which the real link's line no longer has.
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
        // vecAgentIds runs parallel to arrContacts and needs an entry for each contact. The text
        // shows the agent from both, since the batch's agent and the one stored in the contact are
        // separate values.
        std::string strLine = "PDLGNN " + std::to_string(nGroupId) + " " + std::to_string(nAgentId) + " " +
                              std::to_string(arrContacts.size());
        for (size_t i = 0; i < arrContacts.size(); ++i)
            strLine += " [" + std::to_string(arrContacts[i]->GetCallId()) + " " + U8(arrContacts[i]->GetLogText()) +
                       " agent " + std::to_string(vecAgentIds[i]) + " contact-agent " +
                       std::to_string(arrContacts[i]->GetAgentId()) + " task " +
                       std::to_string(arrContacts[i]->GetTaskId()) + (arrContacts[i]->IsAutomaticDial() ? " auto" : "") +
                       (arrContacts[i]->IsUsingTelephony() ? " telephony" : "") +
                       "]";
        Add(strLine);
    }

    // Returns a copy taken under the lock, because the group's thread can add a line while the
    // test still reads the result.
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

// The application as the tests need it: log lines are kept for searching instead of being written,
// and call ids come from a plain counter so that expected lines can name them.
class COutboundApp : public CQelApp {
public:
    COutboundApp() : CQelApp(RunMode::Debug)
    {
        // The fixture holds the object in a unique_ptr, so it must not delete itself.
        m_bAutoDelete = FALSE;
        SetDebugLevel(4);
    }
    void WriteLogLine(const CString& strText, int /*nLevel*/) override
    {
        std::lock_guard<std::mutex> lock(m_mtxLines);
        m_lines.push_back(U8(strText));
    }
    // Counts up before returning, so the first call id of each test is 101. The counter is atomic
    // because the group's thread draws ids while the test's thread reads it.
    LONG GetNextCallId() override { return ++m_nNextCallId; }
    // Counts lines, not occurrences: a line that holds the text twice adds one.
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

// The real link stays the application's only while it exists: the agents log off through the stand-in.
class CLinkInUse {
public:
    CLinkInUse(CQelApp& app, CRegistryAgentRuntime& agents, ITelephonyLink& link, ITelephonyLink& standIn)
        : m_app(app), m_agents(agents), m_standIn(standIn)
    {
        m_app.SetContactHandoverLinks(&m_agents, nullptr, &link);
    }
    ~CLinkInUse() { m_app.SetContactHandoverLinks(&m_agents, nullptr, &m_standIn); }

private:
    CQelApp& m_app;
    CRegistryAgentRuntime& m_agents;
    ITelephonyLink& m_standIn;
};

// The contact lists' run-time (each list a queue of contacts), the tasks' blocks and the main thread's
// queue; the rest goes to the application.
class CStandInServices : public IOutboundGroupServices {
public:
    // A message as the group's thread posted it. The parameters can hold raw pointers to payloads
    // on the heap, so a post must end either in the application's ProcessMessage or in FreePosts.
    struct CPost {
        UINT nMsg;
        WPARAM wParam;
        LPARAM lParam;
        ULONGLONG nTick = 0;  // the process clock when it was posted
    };

    // Runs fn under the lock and returns its result. The mutex is not recursive, so fn must not
    // call another member that takes the lock.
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
        // The contact names its own task, which can differ from the group's. An interview id above
        // 0 also gives it state 3 and position 7, so a test can see them being reset; otherwise
        // they start at -1 and 0.
        pContact->SetTaskId(nTaskId);
        pContact->SetSurveyInterviewId(nInterviewId);
        pContact->SetSurveyInterviewState(nInterviewId > 0 ? 3 : -1);
        pContact->SetSurveyPosition(nInterviewId > 0 ? 7 : 0);
        pContact->SetPhoneNumber(CString::FromUtf8(std::string("555 ") + pszName), CString());
        pContact->SetLogText(CString::FromUtf8(pszName));
        std::lock_guard<std::mutex> lock(m_mtx);
        m_lists[nListId].push_back(pContact);
    }

    // A list counts as running unless a test puts it in m_setStopped, even if no such list was
    // added. Likewise the next method reports a block only for lists in m_setBlocked.
    bool IsListTelephonyRunning(LONG nListId) override { return Locked([&] { return !m_setStopped.count(nListId); }); }
    bool IsListTemporarilyBlocked(LONG nListId) override { return Locked([&] { return m_setBlocked.count(nListId) != 0; }); }
    void EnsureListWorkerThread(LONG) override {}
    int RequestContactFromLists(const std::vector<LONG>& vecListIds, bool bFinishFirst,
                                const CTelephonyContactRequest& request, CSmartPtr<CContact>& pContact) override
    {
        // Asks the lists in the given order and takes the first contact found, so a list is
        // emptied before the next one is touched. Returns 1 when none has a contact; pContact then
        // stays as it was.
        std::lock_guard<std::mutex> lock(m_mtx);
        std::string strAsked;
        for (const LONG nId : vecListIds) strAsked += " " + std::to_string(nId);
        // Noted before any list is looked at, so a request that finds nothing counts too. An entry
        // reads like "agent 4 lists 42 finish-first call 55".
        m_requests.push_back("agent " + std::to_string(request.nAgentId) + " lists" + strAsked +
                             (bFinishFirst ? " finish-first" : "") + " call " + std::to_string(request.nCallId));
        for (const LONG nId : vecListIds) {
            std::deque<CSmartPtr<CContact>>& queue = m_lists[nId];
            if (queue.empty()) continue;
            CSmartPtr<CContact> pTaken = queue.front();
            queue.pop_front();
            // A call id of 0 means the request brings none, and the contact keeps its own.
            if (request.nCallId != 0) pTaken->SetCallId(request.nCallId);
            pTaken->SetAgentId(m_nAssignedAgent);
            pContact = pTaken;
            return m_nFoundResult;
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
        // Reason 0 stands for a list that can deliver. The test of the reasons relies on it: with
        // 40 for list 41 and nothing for list 42 the result is no reasons at all.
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
        // A refused post does not take over the payload. It remains with the caller, which has to
        // give the contact back; the refused hand-over test checks this.
        if (m_bRefusePosts.load()) return false;
        std::lock_guard<std::mutex> lock(m_mtx);
        // Stamped while posting, on the clock the test drives, so a test can take the post later
        // and still know when the thread made it.
        m_posts.push_back({nMessage, wParam, lParam, GetTickCount64()});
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
        // Waits for posts that still lie in the queue: after TakePosts the count starts again from
        // zero. Returns false when the limit runs out.
        std::unique_lock<std::mutex> lock(m_mtx);
        return m_cv.wait_for(lock, kHandshake, [&] { return m_posts.size() >= nCount; });
    }
    // Empties the queue in one step under the lock and passes the payloads' ownership to the
    // caller.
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
        // The message id tells where the payload is. A single contact hangs on wParam; a preview
        // batch has its record in lParam, and the array must be deleted before the record because
        // only the record holds the pointer to it. Posts with other ids are dropped without
        // freeing anything.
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
    // The agent written into each contact the lists hand out, whichever agent asked.
    LONG m_nAssignedAgent = 0;
    // What the lists answer with a contact: 0, or -1 when its dynamic fields could not be read again.
    int m_nFoundResult = 0;
    // Exceptions to the defaults: with these sets empty each list runs and is unblocked, and no
    // supervisor is connected.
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

// Fixture for the group's thread. Registries and services are process-wide, so SetUp and TearDown
// both clear them. Some tests call the pair again for each of their cases, so both have to work
// repeatedly on the same object. A test typically adds a group and contacts, logs agents on, which
// starts the thread, and then moves the clock and waits for the thread to go idle.
class OutboundGroupThread : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The factories are installed before any agent or group is added, because the tests expect
        // objects in the registries to have their server state from the start.
        ClearRegistries();
        serveragent::InstallCompanionFactory();
        outboundgroup::InstallStateFactory();
        // The clock is in place before the application, tasks and lists are made, so that no time
        // they read comes from the real clock.
        m_clock = std::make_unique<CTestClock>(m_start.wYear, m_start.wMonth, m_start.wDay, m_start.wHour,
                                               m_start.wMinute, m_start.wSecond);
        m_clock->AdvanceNs(m_nStartPhaseNs);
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
            // Works on a copy of the ids, since each removal below changes the state's own set.
            // After the last agent has gone the thread has stopped, which is checked before its
            // services are destroyed.
            outboundgroup::CopyLoggedOnAgentIds(*pGroup, setAgents);
            for (const LONG nAgentId : setAgents) outboundgroup::RemoveLoggedOnAgent(*pGroup, nAgentId);
            EXPECT_FALSE(Thread().IsRunning());
        }
        m_services->FreePosts();
        ClearRegistries();
        // The global pointer and the factories are withdrawn before the objects go. The services
        // hold a reference to the application and are therefore destroyed before it, and the clock
        // outlives both.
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
    static void AddList(LONG nId, LONG nTaskId = TASK)
    {
        // The list is tied to the task as its target. Lists of another task are made by passing
        // nTaskId; the tests use that to show that a group does not work on them.
        auto pList = std::make_shared<CContactList>(nId);
        pList->SetName(CString::FromUtf8("list" + std::to_string(nId)));
        pList->SetTargetType(CContactListBase::TARGET_TASK);
        pList->SetTargetId(nTaskId);
        ASSERT_TRUE(CContactList::Add(pList, true));
    }
    static std::shared_ptr<const COutboundGroup> AddGroup(LONG nMethod, LONG nMaxVisible = 10,
                                                          std::vector<ActiveList> lists = {{LIST_A, true},
                                                                                           {LIST_B, true}})
    {
        // The group overrides its task's dialling method and list selection, so the method, the
        // visible calls and the lists come from the arguments and not from task 30. EXPECT is used
        // instead of ASSERT because the method returns a value, and a fatal assertion needs a void
        // function.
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
        // The moment of the last change is kept twice, as a date and as a tick count, and both are
        // set back by the same amount. For 5 seconds that is 5 / 86400 of a day and 5000 ticks;
        // setting just one would leave the two contradicting each other.
        pStored->GetAgentState()->SetStatusChangeTime(CTimeTools::GetCurrentTimeUTC() -
                                                      COleDateTimeSpan(dSecondsSinceChange / 86400.0));
        pStored->GetAgentState()->SetStatusChangeTick(GetTickCount64() -
                                                      static_cast<ULONGLONG>(dSecondsSinceChange * 1000));
        return pStored;
    }
    // Two lists of two contacts, three idle agents: each agent is handed one contact, in the lists' order,
    // and the main thread dials each for its agent.
    void ServeThreeIdleAgents()
    {
        const auto pGroup = AddGroup(DIALING_PROGRESSIVE);
        for (const char* pszName : {"a1", "a2"}) m_services->AddContact(LIST_A, pszName);
        for (const char* pszName : {"b1", "b2"}) m_services->AddContact(LIST_B, pszName);
        // Changed state just now: nobody is served until the second has passed, so all three are logged on
        // when the first check serves anyone.
        for (const LONG nId : {3, 1, 2}) {
            // The agents log on in the order 3, 1, 2, yet the contacts are expected to go to 1, 2,
            // 3. So the hand-out follows the agents' ids and not the order in which they logged
            // on.
            AddAgent(nId);
            outboundgroup::AddLoggedOnAgent(*pGroup, nId);
        }
        EXPECT_TRUE(Thread().IsRunning());
        // Waiting for the thread to go idle makes the following zero meaningful: the check has run
        // and has found nobody to serve, rather than not having run yet.
        WaitIdle();
        EXPECT_EQ(0u, m_services->PostCount());
        // The pending 500 ms re-check is due as well.
        m_clock->Advance(1000);
        ASSERT_TRUE(m_services->WaitForPosts(3));
        // A further wait after the third post, so that a fourth one would be in the queue before
        // the count is compared.
        WaitIdle();

        const std::vector<CStandInServices::CPost> posts = m_services->TakePosts();
        ASSERT_EQ(3u, posts.size());
        std::vector<std::string> handed;
        for (const CStandInServices::CPost& post : posts) {
            ASSERT_EQ(WM_MAIN_CONTACT_FOR_AGENT, post.nMsg);
            // Looks into the payload without taking it; the posts are passed on to the application
            // further down.
            const auto* pContact = reinterpret_cast<CSmartPtr<CContact>*>(post.wParam);
            handed.push_back(U8((*pContact)->GetLogText()) + " to " + std::to_string((*pContact)->GetAgentId()));
        }
        EXPECT_EQ((std::vector<std::string>{"a1 to 1", "a2 to 2", "b1 to 3"}), handed);
        // The thread marks an agent when it hands over a contact and the main thread's handler
        // removes the mark. Until then the agent counts as being served, which is why both states
        // are checked around ProcessMessage.
        for (const LONG nId : {1, 2, 3}) EXPECT_TRUE(IsMarked(nId)) << nId;
        // Every request asked both usable lists in their order, finish first.
        for (const std::string& strRequest : m_services->Requests())
            EXPECT_NE(std::string::npos, strRequest.find("lists 41 42 finish-first")) << strRequest;
        // One entry per list although three agents logged on: just the first log-on makes the
        // lists recount.
        EXPECT_EQ((std::vector<std::string>{"availability 41", "availability 42"}), m_services->Events());

        // The main thread dials each for its agent and clears the mark.
        for (const CStandInServices::CPost& post : posts) m_app->ProcessMessage(post.nMsg, post.wParam, post.lParam);
        for (const LONG nId : {1, 2, 3}) EXPECT_FALSE(IsMarked(nId)) << nId;
    }
    // Looks the group up anew at each call, so the group must be in the registry and must have a
    // state.
    COutboundGroupThread& Thread() { return outboundgroup::GetState(*COutboundGroup::GetObject(GROUP))->GetThread(); }
    // The thread has handled everything it was given and waits for a message or its timer.
    void WaitIdle() { ASSERT_TRUE(m_clock->WaitUntilThreadWaits(Thread().m_nThreadID)); }
    // Moves the clock to the thread's pending timer, which starts the next check.
    void RunTimer() { ASSERT_TRUE(m_clock->AdvanceToDeadlineOf(Thread().m_nThreadID)); }
    static bool IsMarked(LONG nAgentId) { return CAgent::GetObject(nAgentId)->GetServerState()->IsNumberSelectionByDaemon(); }

    CScopedAssertCount m_asserts;
    // Where the date and time start, down to the nanosecond.
    SYSTEMTIME m_start{2026, 3, 0, 2, 10, 0, 0, 0};
    int64_t m_nStartPhaseNs = 0;
    std::unique_ptr<CTestClock> m_clock;
    std::unique_ptr<COutboundApp> m_app;
    std::unique_ptr<CStandInServices> m_services;
    CRegistryAgentRuntime m_agents;
    CStandInTelephony m_telephony;
};

TEST_F(OutboundGroupThread, ThreeIdleAgentsEachGetOneContactInTheListsOrder)
{
    ServeThreeIdleAgents();
    // Call ids follow the order of serving. List 41 holds two contacts and is emptied first, so
    // calls 101 and 102 come from it and call 103 from list 42.
    EXPECT_EQ((std::vector<std::string>{"AUTDIA 101 1 555 a1 30 41", "AUTDIA 102 2 555 a2 30 41",
                                        "AUTDIA 103 3 555 b1 30 42"}),
              m_telephony.Lines());
}

TEST_F(OutboundGroupThread, ThreeIdleAgentsAreDialledAtTheTelephonyServerOverTheLink)
{
    CLinkToPeer telephony(nullptr);
    ASSERT_TRUE(telephony.Connect());
    CLinkInUse inUse(*m_app, m_agents, *telephony.pLink, m_telephony);
    ServeThreeIdleAgents();
    CTelephonyPeerLine line;
    // The last argument counts from 0, so 2 waits for the third dial line. With that one received
    // the other two are there as well.
    EXPECT_TRUE(telephony.peer.WaitForLine("AUTDIA", line, 10000, 2));
    std::vector<std::string> arrDials;
    for (const CTelephonyPeerLine& l : telephony.peer.GetLines())
        if (l.Word() == "AUTDIA") arrDials.push_back(l.strLine);
    // Numbers raw without blanks; no recording file and no CLI field: the empty text.
    EXPECT_EQ((std::vector<std::string>{"AUTDIA 101 1 555a1 \b 30 41 0 \b 0", "AUTDIA 102 2 555a2 \b 30 41 0 \b 0",
                                        "AUTDIA 103 3 555b1 \b 30 42 0 \b 0"}),
              arrDials);
}

TEST_F(OutboundGroupThread, PredictiveBatchRequestIsAnsweredOnTheGroupsThread)
{
    const auto pGroup = AddGroup(DIALING_PREDICTIVE);
    m_services->AddContact(LIST_A, "a1");
    m_services->m_nAssignedAgent = 0;
    // The agent has been idle for 5 seconds, long enough to be served by the other methods. That
    // nothing is posted therefore comes from the predictive method with telephony connected, not
    // from the agent.
    AddAgent(1, 1, 5);
    outboundgroup::AddLoggedOnAgent(*pGroup, 1);
    WaitIdle();
    // With the telephony server connected, agent checks hand out nothing.
    EXPECT_EQ(0u, m_services->PostCount());
    EXPECT_TRUE(m_services->Requests().empty());

    // Suspended so that the first request is still unanswered when the second arrives. On a
    // running thread the answer could come in between, and the second request would be accepted.
    // The third request is refused for another reason: there is no group 21.
    ASSERT_TRUE(outboundgroup::SuspendThread(*pGroup));
    EXPECT_TRUE(m_app->RequestPredictiveContacts(GROUP, 77, 3));  // no agent 77: the request names none
    EXPECT_FALSE(m_app->RequestPredictiveContacts(GROUP, 77, 3));
    EXPECT_FALSE(m_app->RequestPredictiveContacts(GROUP + 1, -1, 3));
    ASSERT_TRUE(outboundgroup::ResumeThread(*pGroup));
    ASSERT_TRUE(m_telephony.WaitForLines(1));
    WaitIdle();

    // Slot 2 asked twice, then the batch ended; both slots consumed a call id.
    EXPECT_EQ((std::vector<std::string>{"PDLGNN 20 -1 1 [101 a1 agent 0 contact-agent 0 task 30 auto telephony]"}),
              m_telephony.Lines());
    // Three requests to the lists for a batch of three: slot 1 got a1, slot 2 tried twice in vain,
    // and slot 3 was not reached.
    EXPECT_EQ(3u, m_services->Requests().size());
    // Ids 101 and 102 were drawn, the second for the slot that stayed empty. The repeated try in
    // slot 2 used no further id.
    EXPECT_EQ(102, m_app->m_nNextCallId.load());
    EXPECT_TRUE(m_app->IsInCallMap(101));
    EXPECT_EQ(1u, m_app->CountLinesContaining("Retrieved contact from database for telephony (predictive 1 / 3) - "
                                              "Agent ID: -1, Brief: no, a1"));
    // Answered: the next request is taken, and an empty batch is still answered.
    EXPECT_TRUE(m_app->RequestPredictiveContacts(GROUP, -1, 0));
    ASSERT_TRUE(m_telephony.WaitForLines(2));
    EXPECT_EQ("PDLGNN 20 -1 0", m_telephony.Lines()[1]);
    WaitIdle();
    // While the application stops a request gets no answer, but its mark goes.
    m_services->m_bStopping = true;
    EXPECT_TRUE(m_app->RequestPredictiveContacts(GROUP, 1, 2));
    WaitIdle();
    // The pending mark must go even without an answer, or the agent's later requests would be
    // refused as repeats.
    EXPECT_FALSE(outboundgroup::GetState(*pGroup)->IsPredictiveRequestPending(1));
    EXPECT_EQ(2u, m_telephony.Lines().size());
}


TEST_F(OutboundGroupThread, PredictiveBatchRequestOverTheLinkIsAnsweredInTheListsOrder)
{
    const auto pGroup = AddGroup(DIALING_PREDICTIVE);
    m_services->AddContact(LIST_A, "a1");
    m_services->AddContact(LIST_A, "a2");
    m_services->AddContact(LIST_B, "b1");
    m_services->m_nAssignedAgent = 0;
    // Three agents who could be served make the check sharper: none of them is handed a contact,
    // so all three contacts are left for the batches requested below.
    for (const LONG nId : {1, 2, 3}) {
        AddAgent(nId, 1, 5);
        outboundgroup::AddLoggedOnAgent(*pGroup, nId);
    }
    WaitIdle();
    EXPECT_EQ(0u, m_services->PostCount());

    // The application is passed in, so a request arriving from the peer travels from the socket
    // thread through the host to the application, then to the group's thread, and back over the
    // same link.
    CLinkToPeer telephony(m_app.get());
    ASSERT_TRUE(telephony.Connect());
    CLinkInUse inUse(*m_app, m_agents, *telephony.pLink, m_telephony);
    CTelephonyPeer& peer = telephony.peer;
    // Agent 2 asks for two: the first list is emptied before the second is asked. Unlike a dial, the
    // batch carries its numbers encoded.
    ASSERT_TRUE(peer.Send("PDLGNN 20 2 2"));
    CTelephonyPeerLine line;
    ASSERT_TRUE(peer.WaitForLine("PDLGNN", line, 10000));
    // After the word come group 20, agent 2, the number of contacts and task 30, then one block
    // per contact that begins with its call id. Both blocks name list 41.
    EXPECT_EQ("PDLGNN 20 2 2 30 101 555\fa1 0 0 ; \b 41 0 \b 0 102 555\fa2 0 0 ; \b 41 0 \b 0", line.strLine);
    EXPECT_TRUE(line.HasTableFieldCount());
    WaitIdle();
    // Then the rest for nobody in particular, and an empty list is still answered with the header.
    ASSERT_TRUE(peer.Send("PDLGNN 20 -1 3"));
    ASSERT_TRUE(peer.WaitForLine("PDLGNN", line, 10000, 1));
    // Three were asked for, but just b1 is left. The count gives what is delivered, not what was
    // requested.
    EXPECT_EQ("PDLGNN 20 -1 1 30 103 555\fb1 0 0 ; \b 42 0 \b 0", line.strLine);
    WaitIdle();
    ASSERT_TRUE(peer.Send("PDLGNN 20 -1 1"));
    ASSERT_TRUE(peer.WaitForLine("PDLGNN", line, 10000, 2));
    // The header alone: group 20, nobody in particular, 0 contacts, task 30.
    EXPECT_EQ("PDLGNN 20 -1 0 30", line.strLine);
    WaitIdle();
    for (const LONG nCallId : {101, 102, 103}) EXPECT_TRUE(m_app->IsInCallMap(nCallId)) << nCallId;
}


// The main thread's payload of a 1224 post: the contact's name, agent and the values the thread set.
std::string Describe(const CStandInServices::CPost& post)
{
    // Only reads the payload, so call it before the post is passed to ProcessMessage. Any other
    // message is read as a preview batch, so pass no further kinds of post.
    if (post.nMsg == WM_MAIN_CONTACT_FOR_AGENT) {
        const CContact& c = **reinterpret_cast<CSmartPtr<CContact>*>(post.wParam);
        return "contact " + U8(c.GetLogText()) + " agent " + std::to_string(c.GetAgentId()) + " task " +
               std::to_string(c.GetTaskId()) + " interview " + std::to_string(c.GetSurveyInterviewId()) + " state " +
               std::to_string(c.GetSurveyInterviewState()) + " position " + std::to_string(c.GetSurveyPosition()) +
               (c.IsBrief() ? " brief" : "");
    }
    const auto* pRecord = reinterpret_cast<CQelApp::CContactsForAgentRecord*>(post.lParam);
    std::string str = "preview for " + std::to_string(post.wParam) + " confirm " + std::to_string(pRecord->nConfirm) + ":";
    for (const CSmartPtr<CContact>& pContact : *pRecord->pContacts) str += " " + U8(pContact->GetLogText());
    return str;
}

// The contact comes from list 41 with task 31, interview 12, state 3 and position 7, while the
// group works on task 30. It must arrive with task 30 and the values of a contact without
// interview, 0, -1 and 0, and its list must be told to reset the link to the survey.
TEST_F(OutboundGroupThread, ContactOfAnotherTaskLosesItsInterviewBeforeTheHandOver)
{
    const auto pGroup = AddGroup(DIALING_PROGRESSIVE);
    m_services->AddContact(LIST_A, "a1", OTHER_TASK, 12);
    AddAgent(1, 1, 5);
    outboundgroup::AddLoggedOnAgent(*pGroup, 1);
    ASSERT_TRUE(m_services->WaitForPosts(1));
    WaitIdle();
    const std::vector<CStandInServices::CPost> posts = m_services->TakePosts();
    ASSERT_EQ(1u, posts.size());
    EXPECT_EQ("contact a1 agent 1 task 30 interview 0 state -1 position 0", Describe(posts[0]));
    const std::vector<std::string> events = m_services->Events();
    // Searched for instead of compared with the complete list, as the log-on adds its own
    // availability events.
    EXPECT_NE(events.end(), std::find(events.begin(), events.end(), "reset 41 a1"));
    EXPECT_EQ(1u, m_app->CountLinesContaining("Retrieved contact from database for telephony (progressive) - Agent ID: "
                                              "1, Brief: no, a1"));
    m_app->ProcessMessage(posts[0].nMsg, posts[0].wParam, posts[0].lParam);
}

TEST_F(OutboundGroupThread, PreviewBatchHoldsUpToTheVisibleCallsInRetrievalOrder)
{
    // Three visible calls but two contacts in the lists: the batch goes out with what was found
    // instead of waiting for a third.
    const auto pGroup = AddGroup(DIALING_PREVIEW, 3);
    m_services->AddContact(LIST_A, "a1");
    m_services->AddContact(LIST_B, "b1");
    // A blocked task stops single contacts only.
    m_services->m_bTaskBlocked = true;
    // This setting turns up as "confirm 1" in the record. It is put back once the post is there,
    // because settings outlast the fixture's objects.
    CSettings::SetBool(105, true);
    AddAgent(1, 1, 5);
    outboundgroup::AddLoggedOnAgent(*pGroup, 1);
    ASSERT_TRUE(m_services->WaitForPosts(1));
    WaitIdle();
    CSettings::SetBool(105, false);
    const std::vector<CStandInServices::CPost> posts = m_services->TakePosts();
    ASSERT_EQ(1u, posts.size());
    EXPECT_EQ(WM_MAIN_CONTACTS_FOR_AGENT, posts[0].nMsg);
    EXPECT_EQ("preview for 1 confirm 1: a1 b1", Describe(posts[0]));
    EXPECT_TRUE(IsMarked(1));
    // The log numbers the slot and the limit: b1 is the second contact of at most three.
    EXPECT_EQ(1u, m_app->CountLinesContaining("(preview 2 / 3) - Agent ID: 1, Brief: no, b1"));
    m_app->ProcessMessage(posts[0].nMsg, posts[0].wParam, posts[0].lParam);
    EXPECT_FALSE(IsMarked(1));
    // The agent is sent a selection and no dial line: with preview nothing is dialled by the
    // hand-over itself.
    EXPECT_EQ((std::vector<std::string>{"AGSSEL 1"}), m_telephony.Lines());
}

// Each case has a contact waiting and an agent logged on, and differs from a working set-up in one
// point. Two checks are run, so an agent who is merely served late would be noticed as well.
TEST_F(OutboundGroupThread, NothingIsHandedOutWhenNoContactOrNobodyCanTakeOne)
{
    struct CCase {
        const char* pszName;
        LONG nMethod;
        LONG nMaxVisible;
        LONG nStatus;
        double dSecondsSinceChange;
        bool bPauseRequested;
        bool bTaskBlocked;
    };
    const CCase cases[] = {
        {"preview showing no call", DIALING_PREVIEW, 0, 1, 5, false, false},
        {"status 18", DIALING_PROGRESSIVE, 10, 18, 5, false, false},
        {"pause requested", DIALING_PROGRESSIVE, 10, 1, 5, true, false},
        {"changed state within the second", DIALING_PROGRESSIVE, 10, 1, 0.2, false, false},
        {"task temporarily blocked", DIALING_PROGRESSIVE, 10, 1, 5, false, true},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        // The framework has already run SetUp once, and its own TearDown ends the last case. In
        // between, each case replaces the whole environment.
        TearDown();
        SetUp();
        const auto pGroup = AddGroup(c.nMethod, c.nMaxVisible);
        m_services->AddContact(LIST_A, "a1");
        m_services->m_bTaskBlocked = c.bTaskBlocked;
        // In the case of 0.2 seconds the second check comes half a second later, at 0.7 seconds,
        // which is still within the second. A longer timer would make this case fail.
        const auto pAgent = AddAgent(1, c.nStatus, c.dSecondsSinceChange);
        if (c.bPauseRequested) pAgent->GetServerState()->SetRequestedPauseId(-1);
        outboundgroup::AddLoggedOnAgent(*pGroup, 1);
        WaitIdle();
        // The check re-arms its short timer; the next check finds the same.
        RunTimer();
        WaitIdle();
        EXPECT_EQ(0u, m_services->PostCount());
        EXPECT_FALSE(IsMarked(1));
        // For these cases the lists must not even be asked, since a contact taken from a list
        // would have to be given back. The preview case is left out, so requests made there would
        // go unnoticed.
        if (c.nStatus != 1 || c.bPauseRequested || c.dSecondsSinceChange < 1 || c.bTaskBlocked) {
            EXPECT_TRUE(m_services->Requests().empty());
        }
    }
}

// Whole seconds of one day whose difference to the next second, as date-times of whole seconds, falls short
// of a one-second span: there an agent that changed state on the second waited two seconds.
std::vector<WORD> SecondsShortOfASpan(size_t nWanted)
{
    // Date-times are floating-point days, and 1 / 86400 has no exact binary form, so the
    // difference of two neighbouring seconds can come out slightly below the span of one second.
    // The loop ends at 86398 because it also builds the following second, which must belong to the
    // same day. It can return fewer than asked for.
    std::vector<WORD> arrFound;
    const COleDateTimeSpan spanSecond(0, 0, 0, 1);
    for (int n = 0; n < 86399 && arrFound.size() < nWanted; ++n) {
        // Splits the second of the day into hour, minute and second: 3661 gives 1, 1 and 1.
        const COleDateTime odt(2026, 3, 2, n / 3600, n / 60 % 60, n % 60);
        const COleDateTime odtNext(2026, 3, 2, (n + 1) / 3600, (n + 1) / 60 % 60, (n + 1) % 60);
        if (odtNext - odt < spanSecond) arrFound.push_back(static_cast<WORD>(n));
    }
    return arrFound;
}

// Runs the same course from many starting moments, as the waiting time must not depend on where in
// a second an agent's state changes. Four agents change state at different distances from the last
// check, and each must be served no earlier than 1000 ms and before 1500 ms after the change.
TEST_F(OutboundGroupThread, AnAgentIsServedOneToOneAndAHalfSecondsAfterItsStateChangedAtEveryPhase)
{
    struct CPhase {
        int nSecondOfDay;
        int nMs;
    };
    // Starts at 10:00:00 with several fractions of a second, and at 23:59:58.999, from where the
    // checks run past midnight.
    std::vector<CPhase> phases{{36000, 0}, {36000, 500}, {36000, 999}, {36000, 1}, {86398, 999}};
    const std::vector<WORD> arrShort = SecondsShortOfASpan(3);
    ASSERT_EQ(3u, arrShort.size()) << "the day has seconds whose span rounds short";
    for (const WORD n : arrShort) {
        // Each short second is tried at its beginning and in its last millisecond, which together
        // with the five fixed ones makes eleven phases.
        phases.push_back({n, 0});
        phases.push_back({n, 999});
    }
    // Each agent's change falls this far behind the thread's last check, so that the checks meet the
    // changes at every offset of their half-second cycle.
    const ULONGLONG offsets[] = {0, 1, 250, 499};
    for (const CPhase& phase : phases) {
        SCOPED_TRACE("start at second " + std::to_string(phase.nSecondOfDay) + " + " + std::to_string(phase.nMs) + " ms");
        // The order matters: the old environment goes first, then the start time is changed, and
        // SetUp reads it when it makes the new clock.
        TearDown();
        m_start.wHour = static_cast<WORD>(phase.nSecondOfDay / 3600);
        m_start.wMinute = static_cast<WORD>(phase.nSecondOfDay / 60 % 60);
        m_start.wSecond = static_cast<WORD>(phase.nSecondOfDay % 60);
        // Milliseconds to nanoseconds: 999 becomes 999000000. SetUp advances the fresh clock by
        // this amount.
        m_nStartPhaseNs = phase.nMs * 1000000LL;
        SetUp();
        const auto pGroup = AddGroup(DIALING_PROGRESSIVE);
        // Busy until now: nobody can be served before the state changes below.
        for (LONG nId = 1; nId <= 4; ++nId) {
            AddAgent(nId, 1, 0);
            outboundgroup::AddLoggedOnAgent(*pGroup, nId);
        }
        // The check re-arms its half-second timer.
        WaitIdle();
        // Added once the first check is over. Until then there was nothing to hand out, so no
        // agent can have been served before the change that is measured.
        for (const char* pszName : {"a1", "a2", "a3", "a4"}) m_services->AddContact(LIST_A, pszName);
        std::map<LONG, ULONGLONG> mapChanged;
        ULONGLONG nOffset = 0;
        for (LONG nId = 1; nId <= 4; ++nId) {
            // The offsets are absolute, so the clock moves by the difference to the one before: 0,
            // 1, 249 and 249 ms. The sum stays below 500, so no check falls due while the agents
            // change state.
            m_clock->Advance(static_cast<DWORD>(offsets[nId - 1] - nOffset));
            nOffset = offsets[nId - 1];
            // The end of a call: the agent waits anew.
            serveragent::SetStatus(*CAgent::GetObject(nId), 1);
            mapChanged[nId] = GetTickCount64();
        }
        // Each step lets the thread finish its check first; the posts carry their own time.
        std::map<LONG, ULONGLONG> mapServed;
        // Eight checks at half-second steps cover four seconds, well past the limit. The bound
        // keeps the test from running for ever when an agent is not served; the size check below
        // then fails.
        for (int nCheck = 0; nCheck < 8 && mapServed.size() < 4; ++nCheck) {
            RunTimer();
            for (const CStandInServices::CPost& post : m_services->TakePosts()) {
                const auto* pContact = reinterpret_cast<CSmartPtr<CContact>*>(post.wParam);
                // Keyed by the agent in the contact. The post's own tick is used, as the clock may
                // stand later by the time the post is taken.
                mapServed[(*pContact)->GetAgentId()] = post.nTick;
                m_app->ProcessMessage(post.nMsg, post.wParam, post.lParam);
            }
        }
        WaitIdle();
        ASSERT_EQ(4u, mapServed.size());
        for (const auto& [nId, nServed] : mapServed) {
            // With checks at 500, 1000 and 1500 ms, offset 0 is served at 1000, after exactly 1000
            // ms. Offset 1 has waited just 999 ms by then and is served at 1500, after 1499 ms.
            // Offsets 250 and 499 are also served at 1500, after 1250 and 1001 ms.
            const ULONGLONG nAfter = nServed - mapChanged[nId];
            EXPECT_GE(nAfter, 1000u) << "agent " << nId;
            EXPECT_LT(nAfter, 1500u) << "agent " << nId;
        }
    }
}

// The contact has already left its list and the agent is already marked when the post fails. Both
// steps must be undone, or the contact would be lost and the agent would not be served again.
TEST_F(OutboundGroupThread, RefusedHandOverGivesTheContactBackAndFreesTheAgent)
{
    const auto pGroup = AddGroup(DIALING_PROGRESSIVE);
    m_services->AddContact(LIST_A, "a1");
    m_services->m_bRefusePosts = true;
    AddAgent(1, 1, 5);
    outboundgroup::AddLoggedOnAgent(*pGroup, 1);
    WaitIdle();
    const std::vector<std::string> events = m_services->Events();
    EXPECT_NE(events.end(), std::find(events.begin(), events.end(), "release a1"));
    EXPECT_FALSE(IsMarked(1));
}

TEST_F(OutboundGroupThread, LateChecksAreLoggedAndTheWatchdogForcesOne)
{
    // Predictive with the telephony server: each check re-arms the 30 s timer.
    const auto pGroup = AddGroup(DIALING_PREDICTIVE);
    AddAgent(1, 1, 5);
    outboundgroup::AddLoggedOnAgent(*pGroup, 1);
    WaitIdle();
    // Exactly 10000 ms is still in time; one more millisecond makes the check late. The idle wait
    // before the count ensures that a forced check would already have been logged.
    m_clock->Advance(10000);
    outboundgroup::CheckThreadResponsive(*pGroup);
    WaitIdle();
    EXPECT_EQ(0u, m_app->CountLinesContaining("forcing check now"));
    m_clock->Advance(1);
    outboundgroup::CheckThreadResponsive(*pGroup);
    WaitIdle();
    // Two lines for one late check: the watchdog writes the first when it forces the check, and
    // the thread writes the second when it carries it out.
    EXPECT_EQ(1u, m_app->CountLinesContaining("Outbound group 20 hasn't checked the agents for 10001 ms - forcing check now"));
    EXPECT_EQ(1u, m_app->CountLinesContaining("Outbound group 20 hasn't checked the agents for 10001 ms - checking now"));
    // Without the telephony server the predictive method hands out single contacts.
    m_services->m_bTelephony = false;
    m_services->AddContact(LIST_A, "a1");
    // Measured from the forced check, and still short of the 30 second timer, so the check below
    // is the one asked for and not one of the timer's. It comes without the watchdog, so just the
    // thread's own line reports the 15000 ms.
    m_clock->Advance(15000);
    outboundgroup::CheckAgentsNow(*pGroup);
    ASSERT_TRUE(m_services->WaitForPosts(1));
    WaitIdle();
    EXPECT_EQ(1u, m_app->CountLinesContaining("Outbound group 20 hasn't checked the agents for 15000 ms - checking now"));
}

// The same environment under a name of its own, so that the tests of the state form a separate
// suite.
class OutboundGroupState : public OutboundGroupThread {};

// The first log-on starts the thread and the last log-off stops it; log-ons and log-offs in
// between change the set of agents and nothing else. The set is also shared by later versions of
// the group, which is why the test keeps using pState after the replacement.
TEST_F(OutboundGroupState, ThreadRunsWhileAgentsAreLoggedOn)
{
    const auto pGroup = AddGroup(DIALING_PREDICTIVE);
    AddAgent(1, 1, 5);
    AddAgent(2, 1, 5);
    const std::shared_ptr<COutboundGroupState> pState = outboundgroup::GetState(*pGroup);
    ASSERT_TRUE(pState);
    EXPECT_FALSE(pState->IsThreadRunning());
    pState->AddLoggedOnAgent(1);
    EXPECT_TRUE(pState->IsThreadRunning());
    pState->AddLoggedOnAgent(2);
    // Only the first agent makes the lists re-evaluate.
    EXPECT_EQ((std::vector<std::string>{"availability 41", "availability 42"}), m_services->Events());
    EXPECT_EQ(2, pState->GetLoggedOnAgentCount());
    CArray<LONG> arrIds;
    // An entry placed beforehand shows that the ids are appended and the array is not cleared: 9
    // stays first, followed by 1 and 2.
    arrIds.Add(9);
    pState->GetLoggedOnAgentIds(arrIds);
    ASSERT_EQ(3, arrIds.GetSize());
    EXPECT_EQ(1, arrIds[1]);
    EXPECT_EQ(2, arrIds[2]);

    // A second version of the group shares the state and its running thread.
    auto pCopy = std::make_shared<COutboundGroup>(*pGroup);
    pCopy->SetName(CString(u"renamed"));
    ASSERT_TRUE(COutboundGroup::Replace(pGroup, pCopy));
    EXPECT_EQ(pState, outboundgroup::GetState(*COutboundGroup::GetObject(GROUP)));

    pState->RemoveLoggedOnAgent(1);
    EXPECT_TRUE(pState->IsThreadRunning());
    pState->RemoveLoggedOnAgent(2);
    EXPECT_FALSE(pState->IsThreadRunning());
    EXPECT_FALSE(pState->HasLoggedOnAgents());
    // Two entries for the first log-on and two for the last log-off, one per list each time.
    EXPECT_EQ(4u, m_services->Events().size());
    // A post finds the thread stopped and starts it.
    EXPECT_TRUE(pState->PostThreadMessage(COutboundGroupThread::WM_OUTBOUND_CHECK_AGENTS, 0, 0));
    EXPECT_TRUE(pState->IsThreadRunning());
    // This thread was started by a post with nobody logged on, so no log-off will end it. Without
    // the explicit stop TearDown would find it still running.
    pState->StopThread();
    EXPECT_FALSE(pState->IsThreadRunning());
}

TEST_F(OutboundGroupState, LogOffClearsTheAgentsPendingBatchAndTheLastForgetsAll)
{
    const auto pGroup = AddGroup(DIALING_PREDICTIVE);
    m_services->m_bStopping = true;  // batches that still run are not answered
    AddAgent(1, 1, 5);
    AddAgent(2, 1, 5);
    const std::shared_ptr<COutboundGroupState> pState = outboundgroup::GetState(*pGroup);
    pState->AddLoggedOnAgent(1);
    pState->AddLoggedOnAgent(2);
    // Keeps the three accepted requests pending, so the marks can be looked at one by one.
    ASSERT_TRUE(pState->SuspendThread());
    EXPECT_TRUE(pState->RequestPredictiveBatch(1, 2));
    EXPECT_TRUE(pState->RequestPredictiveBatch(2, 2));
    EXPECT_TRUE(pState->RequestPredictiveBatch(-1, 2));
    // Agent 2 already has a request waiting. The different count does not make it a new one, since
    // pending requests are kept per agent.
    EXPECT_FALSE(pState->RequestPredictiveBatch(2, 5));
    // Clears the mark of this agent alone. The request for nobody in particular, -1, belongs to no
    // agent and stays until the last one logs off.
    pState->RemoveLoggedOnAgent(1);
    EXPECT_FALSE(pState->IsPredictiveRequestPending(1));
    EXPECT_TRUE(pState->IsPredictiveRequestPending(2));
    EXPECT_TRUE(pState->IsPredictiveRequestPending(-1));
    // The last log-off ends the thread, suspended or not, and drops the marks that are left.
    pState->RemoveLoggedOnAgent(2);
    EXPECT_FALSE(pState->IsThreadRunning());
    EXPECT_FALSE(pState->IsPredictiveRequestPending(2));
    EXPECT_FALSE(pState->IsPredictiveRequestPending(-1));
    EXPECT_EQ(0, pState->GetLoggedOnAgentCount());
    EXPECT_EQ((std::vector<std::string>{"availability 41", "availability 42", "availability 41", "availability 42"}),
              m_services->Events());
    EXPECT_TRUE(m_telephony.Lines().empty());
}

TEST_F(OutboundGroupState, StatisticsGoToConnectedListenersOnly)
{
    const auto pGroup = AddGroup(DIALING_PROGRESSIVE);
    const std::shared_ptr<COutboundGroupState> pState = outboundgroup::GetState(*pGroup);
    AddAgent(1, 1, 5);
    AddAgent(2, 4, 5);
    AddAgent(3, 2, 5);
    // Remembered before the clock moves, so an unchanged time proves that the update without
    // listeners did no work.
    const COleDateTime odtBefore = pState->CopyStatistics().StatisticsTime;
    m_clock->Advance(2000);
    pState->UpdateStatistics(1, 2, 3, 4, 5);
    // Nobody listens: nothing is refreshed.
    EXPECT_EQ(odtBefore, pState->CopyStatistics().StatisticsTime);
    EXPECT_EQ(0u, pState->CopyStatistics().ReadyAgents);

    pState->AddStatisticsListener(7);
    // Adding the same listener twice must not make it receive the statistics twice.
    pState->AddStatisticsListener(7);
    pState->AddStatisticsListener(8);
    pState->AddStatisticsListener(9);
    // Listener 8 is missing here. The update must leave it out and also remove it from the
    // listeners.
    m_services->m_setSupervisors = {7, 9};
    pState->UpdateStatistics(6, 11, 12, 13, 2);
    // The last number in the daemon lines follows the count of listeners. Adding 7 gives 1, adding
    // it again still 1, 8 gives 2 and 9 gives 3. During the update 7 is served, 8 is dropped,
    // which brings the count to 2, and 9 is served after it.
    EXPECT_EQ((std::vector<std::string>{"daemon 1027 1", "daemon 1027 1", "daemon 1027 2", "daemon 1027 3",
                                        "UPDOUS to 7 group 20 ready 1", "daemon 1027 2", "UPDOUS to 9 group 20 ready 1"}),
              m_services->Events());
    CArray<LONG> arrListeners;
    pState->GetStatisticsListeners(arrListeners);
    ASSERT_EQ(2, arrListeners.GetSize());
    EXPECT_EQ(9, arrListeners[1]);
    const COutboundGroupStatistics statistics = pState->CopyStatistics();
    // The three agents of the group are sorted by status: agent 1 with status 1 is ready, agent 3
    // with status 2 is paused, and agent 2 with status 4 has a counter of its own and is not among
    // the other busy ones.
    EXPECT_EQ(1u, statistics.ReadyAgents);
    EXPECT_EQ(1u, statistics.PausedAgents);
    EXPECT_EQ(1u, statistics.Status4Agents);
    EXPECT_EQ(0u, statistics.OtherBusyAgents);
    // The numbers passed in appear unchanged. The totals are given from the third to the first, so
    // 11 is PeriodicTotal3 and 13 is PeriodicTotal1.
    EXPECT_EQ(6, statistics.ActiveCalls);
    EXPECT_EQ(11, statistics.PeriodicTotal3);
    EXPECT_EQ(13, statistics.PeriodicTotal1);
    EXPECT_EQ(2, statistics.PeriodicCount);
    EXPECT_LT(odtBefore, statistics.StatisticsTime);
}

TEST_F(OutboundGroupState, PredictiveStatusKeepsTheLatestSample)
{
    const auto pGroup = AddGroup(DIALING_PREDICTIVE);
    CPredictiveStat sample;
    sample.m_nOutboundGroupId = GROUP;
    sample.m_nMaxTotalDialingNumbers = 9;
    const double dIntensity = 1.4;
    outboundgroup::SetPredictiveSample(*pGroup, &sample, &dIntensity, 70000, 5);
    const double dNext = 2.6;
    m_clock->Advance(3000);
    // This update brings no sample. The one stored before must stay, while the intensity and the
    // two values are replaced.
    outboundgroup::SetPredictiveStatus(*pGroup, &dNext, 6, 7);
    const COutboundGroupStatistics statistics = outboundgroup::GetState(*pGroup)->CopyStatistics();
    ASSERT_TRUE(statistics.PredictiveSample);
    EXPECT_EQ(9, statistics.PredictiveSample->m_nMaxTotalDialingNumbers);
    EXPECT_EQ(2.6, statistics.PredictiveIntensity);
    EXPECT_EQ(6, statistics.PredictiveValue1);
    EXPECT_EQ(7, statistics.PredictiveValue2);
    // Just the predictive part was stamped after the clock moved by 3 seconds; the general
    // statistics time stays behind it.
    EXPECT_LT(statistics.StatisticsTime, statistics.PredictiveTime);
    // Cut to 16 bits.
    outboundgroup::SetPredictiveSample(*pGroup, nullptr, &dNext, 70000, 5);
    // 70000 - 65536 = 4464 is what remains of the value in 16 bits.
    EXPECT_EQ(static_cast<SHORT>(70000), outboundgroup::GetState(*pGroup)->CopyStatistics().PredictiveValue1);
}

TEST_F(OutboundGroupState, OpenAlarmsAndCountersWithoutAStateAnswerNeutrally)
{
    const auto pGroup = AddGroup(DIALING_PROGRESSIVE);
    LONG nAlarmId = 0;
    EXPECT_FALSE(outboundgroup::GetOpenAlarmId(*pGroup, 311, nAlarmId));
    outboundgroup::SetOpenAlarmId(*pGroup, 311, 5);
    // A second id under the same alarm type replaces the first, so one removal is enough to clear
    // the entry.
    outboundgroup::SetOpenAlarmId(*pGroup, 311, 6);
    EXPECT_TRUE(outboundgroup::GetOpenAlarmId(*pGroup, 311, nAlarmId));
    EXPECT_EQ(6, nAlarmId);
    outboundgroup::RemoveOpenAlarmId(*pGroup, 311);
    EXPECT_FALSE(outboundgroup::GetOpenAlarmId(*pGroup, 311, nAlarmId));
    // A group with a state answers -1 until a task is set. The group without a state below answers
    // 0, so callers must not treat the two values as the same.
    EXPECT_EQ(-1, outboundgroup::GetPredictiveTaskId(*pGroup));
    outboundgroup::GetGroupRuntime()->SetPredictiveTaskId(GROUP, TASK);
    EXPECT_EQ(TASK, outboundgroup::GetGroupRuntime()->GetPredictiveTaskId(GROUP));

    // The default group (Id 0) has no state.
    COutboundGroup defaultGroup(0);
    EXPECT_FALSE(outboundgroup::GetState(defaultGroup));
    EXPECT_FALSE(outboundgroup::HasLoggedOnAgents(defaultGroup));
    EXPECT_EQ(0, outboundgroup::GetPredictiveTaskId(defaultGroup));
    EXPECT_FALSE(outboundgroup::RequestPredictiveBatch(defaultGroup, 1, 1));
}

TEST_F(OutboundGroupState, ContactRequestAsksOnlyActiveRunningUnblockedLists)
{
    const LONG LIST_C = 43;
    AddList(LIST_C);
    // Each list but 42 drops out for a different reason: 41 is blocked, 43 is not active in the
    // group, and 99 does not exist.
    const auto pGroup = AddGroup(DIALING_PROGRESSIVE, 10, {{LIST_A, true}, {LIST_B, true}, {LIST_C, false}, {99, true}});
    m_services->AddContact(LIST_B, "b1");
    m_services->m_setBlocked = {LIST_A};
    // Never on the main thread, which the request would block.
    const auto Request = [&](CSmartPtr<CContact>& pContact) {
        bool bFound = false;
        // Capturing by reference is sound because the thread is joined before the lambda returns.
        std::thread worker([&] { bFound = outboundgroup::RequestContactForTelephony(*pGroup, 4, pContact); });
        worker.join();
        return bFound;
    };
    CSmartPtr<CContact> pContact(new CContact);
    // The call id set beforehand must go into the request and come back on the contact found,
    // which is a different object from the one passed in.
    pContact->SetCallId(55);
    EXPECT_TRUE(Request(pContact));
    EXPECT_EQ("b1", U8(pContact->GetLogText()));
    EXPECT_EQ(55, pContact->GetCallId());
    EXPECT_EQ((std::vector<std::string>{"agent 4 lists 42 finish-first call 55"}), m_services->Requests());

    // A contact delivered without its dynamic fields read again is still the agent's: the lists hold it
    // for the agent either way.
    m_services->AddContact(LIST_B, "b2");
    m_services->m_nFoundResult = -1;
    CSmartPtr<CContact> pStale;
    EXPECT_TRUE(Request(pStale));
    EXPECT_EQ("b2", U8(pStale->GetLogText()));
    m_services->m_nFoundResult = 0;

    // Every list stopped for telephony: false at once, nothing asked, nothing logged.
    m_services->m_setStopped = {LIST_A, LIST_B, LIST_C};
    CSmartPtr<CContact> pNone;
    EXPECT_FALSE(Request(pNone));
    // Still the two requests from before: with no usable list left the call returns without asking
    // the services.
    EXPECT_EQ(2u, m_services->Requests().size());
    EXPECT_EQ(0u, m_app->CountLinesContaining("RequestContactForTelephony"));
}

// The checks have an order, and an early reason hides later ones. The group's agent counts come
// first, but only when no particular agent is asked about; then the group's entries, and at the
// end the reasons of the individual lists.
TEST_F(OutboundGroupState, ReasonsWhyNoCallIsMade)
{
    using Lists = std::vector<ActiveList>;
    struct CCase {
        const char* pszName;
        LONG nAgentId;
        LONG nAgentCount;
        LONG nLoggedOn;
        LONG nAgentStatus;  // of agent 1; -1 none
        // The group's own entries; every other list of the task serves it too.
        Lists lists;
        std::vector<LONG> taskLists;
        std::map<LONG, SHORT> listReasons;
        std::string strExpected;
    };
    // The expected text joins reason number and name for each reason. Reason 26 names the task,
    // since the group has no entries; 27 names the group, whose entry is switched off. Reasons of
    // lists are reported only if each usable list has one.
    const CCase cases[] = {
        {"no agents", 0, 0, 0, -1, {{LIST_A, true}}, {LIST_A}, {}, "20 calls"},
        {"none logged on", 0, 2, 0, -1, {{LIST_A, true}}, {LIST_A}, {}, "21 calls"},
        {"none available", 0, 2, 1, -1, {{LIST_A, true}}, {LIST_A}, {}, "22 calls"},
        {"none ready", 0, 2, 1, 2, {{LIST_A, true}}, {LIST_A}, {}, "23 calls"},
        {"agent asked: group counts skipped", 5, 0, 0, -1, {{LIST_A, true}}, {LIST_A}, {{LIST_A, 40}}, "40 list 41"},
        {"no entries", 5, 0, 0, -1, {}, {}, {}, "26 task30"},
        {"no entry active", 5, 0, 0, -1, {{LIST_A, false}}, {LIST_A}, {}, "27 calls"},
        {"a later list can deliver", 5, 0, 0, -1, {{LIST_A, true}, {LIST_B, true}}, {LIST_A, LIST_B}, {{LIST_A, 40}},
         "none"},
        {"every list has its reason", 0, 2, 1, 1, {{LIST_A, true}, {LIST_B, true}}, {LIST_A, LIST_B},
         {{LIST_A, 40}, {LIST_B, 41}}, "40 list 41; 41 list 42"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        TearDown();
        SetUp();
        // The lists made by SetUp all belong to task 30. They are rebuilt so that a list outside
        // the case's taskLists belongs to the other task and does not serve the group.
        CContactList::EraseAll();
        for (const LONG nListId : {LIST_A, LIST_B})
            AddList(nListId, std::count(c.taskLists.begin(), c.taskLists.end(), nListId) ? TASK : OTHER_TASK);
        const auto pGroup = AddGroup(DIALING_PROGRESSIVE, 10, c.lists);
        if (c.nAgentStatus >= 0) AddAgent(1, c.nAgentStatus, 5);
        // The counts are set directly, without logging anyone on, so no thread runs and a case can
        // combine counts freely.
        outboundgroup::SetAgentCount(*pGroup, c.nAgentCount);
        outboundgroup::SetLoggedOnAgentCount(*pGroup, c.nLoggedOn);
        m_services->m_mapListReasons = c.listReasons;
        // The caller owns the list. A null pointer means that nothing prevents a call, which the
        // test writes as "none".
        std::unique_ptr<CList<CReasonNoCall>> pReasons(outboundgroup::GetReasonsNoCall(*pGroup, c.nAgentId));
        std::string strGot = pReasons ? "" : "none";
        if (pReasons) {
            for (POSITION pos = pReasons->GetHeadPosition(); pos;) {
                const CReasonNoCall& r = pReasons->GetNext(pos);
                strGot += (strGot.empty() ? "" : "; ") + std::to_string(r.m_nReason) + " " + U8(r.m_strText1);
            }
        }
        EXPECT_EQ(c.strExpected, strGot);
    }
    // A group without a task; a survey at its target.
    auto pNoTask = std::make_shared<COutboundGroup>(*COutboundGroup::GetObject(GROUP));
    // Changed on a copy that is not stored, so the registry's group still has its task for the
    // last check.
    pNoTask->SetTaskId(-1);
    std::unique_ptr<CList<CReasonNoCall>> pReasons(outboundgroup::GetReasonsNoCall(*pNoTask, 5));
    ASSERT_TRUE(pReasons);
    EXPECT_EQ(24, pReasons->GetHead().m_nReason);
    // A reached target is reported as reason 25 with the task's name, although the lists of the
    // last case still have their own reasons.
    m_services->m_bTargetReached = true;
    pReasons.reset(outboundgroup::GetReasonsNoCall(*COutboundGroup::GetObject(GROUP), 5));
    ASSERT_TRUE(pReasons);
    EXPECT_EQ(25, pReasons->GetHead().m_nReason);
    EXPECT_EQ("task30", U8(pReasons->GetHead().m_strText1));
}

TEST(OutboundGroupServer, UpdateKeepsTheStoredTaskUnlessChosenAnew)
{
    struct CCase {
        LONG nCopyTask;
        bool bSurveyChanged;
        LONG nExpected;
    };
    // Without the changed flag the stored task 3 wins over 9. With the flag 7 is accepted, but -2
    // is not taken as a choice and the stored 3 stays in both of its cases.
    for (const CCase& c : {CCase{9, false, 3}, CCase{7, true, 7}, CCase{-2, true, 3}, CCase{-2, false, 3}}) {
        COutboundGroup stored(5);
        stored.SetTaskId(3);
        COutboundGroup copy(5);
        copy.SetTaskId(c.nCopyTask);
        copy.SetSurveyChanged(c.bSurveyChanged);
        outboundgroup::KeepStoredTask(copy, stored, 1);
        EXPECT_EQ(c.nExpected, copy.GetTaskId()) << c.nCopyTask << " " << c.bSurveyChanged;
    }
}

// ---- The application's answers (the production IOutboundGroupServices) ----

TEST_F(OutboundGroupThread, TheApplicationFindsTheTaskBlockedWhileTheHoldAfterATelephonyFailureLasts)
{
    outboundgroup::SetServices(nullptr);
    IOutboundGroupServices& services = outboundgroup::GetServices();
    const std::shared_ptr<CTaskSharedState> pState = CTasks::GetObject(TASK)->GetTaskState();
    ASSERT_TRUE(pState);
    EXPECT_FALSE(services.IsTaskTemporarilyBlocked(TASK));
    // What the dial results do when the telephony server could not dial for the task.
    pState->Suspend(3000);
    EXPECT_TRUE(services.IsTaskTemporarilyBlocked(TASK));
    // The hold lasts 3000 ms and the end is not part of it: blocked after 2999 ms, free after one
    // more.
    m_clock->Advance(2999);
    EXPECT_TRUE(services.IsTaskTemporarilyBlocked(TASK));
    m_clock->Advance(1);
    EXPECT_FALSE(services.IsTaskTemporarilyBlocked(TASK));
    EXPECT_FALSE(services.IsTaskTemporarilyBlocked(TASK + 5)) << "no such task";
}

// The recount looks at each list the group names but weighs only agents who can work on the list's
// task. List 43 is for task 31 while the group has task 30, so it stays idle with two agents in
// the group.
TEST_F(OutboundGroupThread, TheApplicationHasTheGroupsListsRecountTheAgentsThatWorkOnThem)
{
    outboundgroup::SetServices(nullptr);
    AddList(LIST_C, OTHER_TASK);
    const auto pGroup = AddGroup(DIALING_PROGRESSIVE, 10, {{LIST_A, true}, {LIST_C, false}});
    const auto isIdle = [](LONG nId) { return CContactList::GetObject(nId)->IsIdle(); };
    ASSERT_TRUE(isIdle(LIST_A)) << "a new list has nobody working on it";
    outboundgroup::SetAgentCount(*pGroup, 2);
    // The state's call when its first agent logs on: every list of the group, active or not, recounts.
    outboundgroup::UpdateListsAgentAvailability(*pGroup);
    EXPECT_FALSE(isIdle(LIST_A));
    EXPECT_TRUE(isIdle(LIST_C)) << "the group does not work on that list's task";
    // Going back to no agents and recounting must make the list idle again, so the recount works
    // in both directions.
    outboundgroup::SetAgentCount(*pGroup, 0);
    outboundgroup::UpdateListsAgentAvailability(*pGroup);
    EXPECT_TRUE(isIdle(LIST_A));
}

TEST_F(OutboundGroupThread, TheApplicationAsksTheSurveysRunTimeWhetherTheTargetIsReached)
{
    outboundgroup::SetServices(nullptr);
    IOutboundGroupServices& services = outboundgroup::GetServices();
    const auto pGroup = AddGroup(DIALING_PROGRESSIVE);
    EXPECT_FALSE(services.IsSurveyTargetReached(TASK)) << "no surveys' run-time: not reached";
    {
        const std::unique_ptr<CList<CReasonNoCall>> pWithout(outboundgroup::GetReasonsNoCall(*pGroup, 7));
        // Without the surveys' run-time there may be other reasons or none; the test only rules
        // out the one for a reached target.
        EXPECT_TRUE(!pWithout || pWithout->GetHead().m_nReason != 25);
    }
    requesterpeers::CTestPeers surveys;
    CRequesterLinks links;
    links.pSurveys = &surveys;
    m_app->SetRequesterLinks(links);
    // Answers for two queries in turn: the request for reasons gets true and the direct question
    // afterwards gets false, so the first must use up exactly one.
    surveys.m_arrCompleted = {true, false};
    const std::unique_ptr<CList<CReasonNoCall>> pReached(outboundgroup::GetReasonsNoCall(*pGroup, 7));
    ASSERT_TRUE(pReached);
    EXPECT_EQ(25, pReached->GetHead().m_nReason);
    EXPECT_EQ("task30", U8(pReached->GetHead().m_strText1));
    EXPECT_FALSE(services.IsSurveyTargetReached(TASK));
    m_app->SetRequesterLinks(CRequesterLinks());
}

}  // namespace

}  // namespace outboundgroupthreadtest
