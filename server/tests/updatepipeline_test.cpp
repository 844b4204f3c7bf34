// The typed update pipeline on both backends: what a stored change leaves in the database, the registry,
// the supervisor-action records, the supervisors' and API clients' lines and the telephony reload queue,
// and the hand-off of updates from worker threads to the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "model/core/saveerror.h"
#include "model/jobs/contactlistjobemail.h"
#include "model/jobs/jobschedule.h"
#include "model/settings/settings.h"
#include "platform/msgloop.h"
#include "server/app/delayedmessage.h"
#include "server/tests/configtablestestenv.h"
#include "server/tests/updatetestenv.h"
#include "server/update/apisessions.h"
#include "server/update/postobjectupdate.h"

namespace {

using updatetest::Code;
using updatetest::U8;

using updatetest::CTestApiSessions;

// Sets up three supervisors who differ in one respect each, so that the lines sent show who is
// left out and why. UpdateObject then runs against a real backend, with test doubles for the
// sessions, the API client and the telephony link, and the tests read what each of them received.
class UpdatePipelineTest : public updatetest::CUpdateTestT<CConfigTablesTest> {
protected:
    void SetUp() override
    {
        CUpdateTestT::SetUp();
        // A skip or fatal failure in the base set-up returns only from that function, so it is
        // checked here before the backend is used.
        if (IsSkipped() || HasFatalFailure()) return;
        const SHORT nAgentType = Code(EObjectType::Agent);
        AddProfile(1, u"Sees agents", [&](CRestrictionManagement& m) { AllowAll(m, nAgentType, false); });
        AddProfile(2, u"Blind", [](CRestrictionManagement&) {});
        AddSupervisor(17, u"sue", 1);  // may see agents, logged on
        AddSupervisor(18, u"tom", 2);  // logged on, may not see agents
        AddSupervisor(19, u"ann", 1);  // may see agents, not connected
        // 19 has the same profile as 17 but no connection, so a line to 19 would show that log-on
        // was ignored.
        m_sessions.Connect({17, 18});
        m_app->SetApiSessions(&m_api);
        m_app->SetVocatraSocketThread(&m_link);
        // Setting 104 is the delay before a queued reload is due. With 10 the reloads stay queued
        // long enough for QueuedReloads to see them; the last test sets 0.
        CSettings::SetInt(104, 10);
        m_nAgentId = StoreAgent(u"walt", u"Walters");
    }
    void TearDown() override
    {
        // The application keeps pointers to members of this fixture, so they are cleared before
        // those members go. After a skipped set-up there may be no application.
        if (m_app) {
            m_app->SetVocatraSocketThread(nullptr);
            m_app->SetApiSessions(nullptr);
        }
        CUpdateTestT::TearDown();
    }

    // The registry hands out shared const versions, so a change is made on a copy and published by
    // the update.
    std::shared_ptr<CAgent> WorkingCopy() { return std::make_shared<CAgent>(*CAgent::GetObject(m_nAgentId)); }
    CString StoredName()
    {
        CString strSql;
        // The [Name] column holds the last name, not the user name walt.
        strSql.Format(u"SELECT [Name] FROM [Agents] WHERE [AgentID]=%ld", m_nAgentId);
        return Text(strSql);
    }
    std::vector<std::string> QueuedReloads()
    {
        return m_app->QueuedCommands();
    }

    CTestApiSessions m_api;
    CWinThread m_link;
    LONG m_nAgentId = -1;
};

TEST_P(UpdatePipelineTest, ChangedAgentIsStoredPublishedRecordedAndAnnounced)
{
    const int nSource = m_app->GetLocalSupervisorSessionId();
    std::shared_ptr<const CAgent> pBefore = CAgent::GetObject(m_nAgentId);
    auto pAgent = WorkingCopy();
    pAgent->SetLastName(CString(u"Wolters"));
    pAgent->SetDescription(CString(u"night shift"));
    int nSaveError = SAVEERROR_NONE;
    // The last argument says whether the object is the kind's default; an ordinary agent passes
    // false.
    ASSERT_TRUE(m_app->UpdateObject<CAgent>(nSource, pAgent, nSaveError, false));
    EXPECT_EQ(SAVEERROR_NONE, nSaveError);

    EXPECT_EQ("Wolters", U8(StoredName()));
    std::shared_ptr<const CAgent> pNow = CAgent::GetObject(m_nAgentId);
    ASSERT_TRUE(pNow);
    EXPECT_EQ("Wolters", U8(pNow->GetLastName()));
    // Other holders of the old version go on reading Walters undisturbed, because publishing swaps
    // the pointer.
    EXPECT_NE(pBefore.get(), pNow.get()) << "the stored version is replaced, never changed";
    EXPECT_EQ("Walters", U8(pBefore->GetLastName()));

    const auto actions = m_app->TakeActions();
    ASSERT_EQ(1u, actions.size());
    EXPECT_EQ(nSource, actions[0].nSourceId);
    EXPECT_EQ(Code(EObjectType::Agent), actions[0].nObjectType);
    EXPECT_EQ(m_nAgentId, actions[0].nObjectId);
    EXPECT_EQ(11, actions[0].nAction);
    EXPECT_NE(std::string::npos, actions[0].strText.find("night shift")) << actions[0].strText;
    EXPECT_EQ(std::string::npos, actions[0].strText.find("walt\"")) << "a difference, not the whole object";

    const std::string strUpdate = "update -3 2/" + std::to_string(m_nAgentId);
    EXPECT_EQ(std::vector<std::string>{strUpdate + " to 17"}, m_sessions.TakeSent())
        << "only logged-on supervisors that may see the agent; the name stayed, so no object list";
    // The API client gets the very text that was recorded, after the acting agent's Id -3 and
    // before a carriage return.
    EXPECT_EQ(std::vector<std::string>{"UPDOBJ -3 " + actions[0].strText + "\r"}, m_api.m_pClient->Take());
    // A changed agent also queues a reload for the telephony server, under the agent's Id.
    EXPECT_EQ(std::vector<std::string>{"RELAGE " + std::to_string(m_nAgentId) + "\r"}, QueuedReloads());

    // The edit lock taken for the update is released again.
    int nResult = 0;
    CString strHolder;
    // Taken for 17, while the update ran under the server's own source, so this would clash with a
    // lock left behind.
    EXPECT_TRUE(m_app->LockObject(17, Code(EObjectType::Agent), m_nAgentId, nResult, strHolder, 4));
}

TEST_P(UpdatePipelineTest, CreatedAndDeletedAgentsAreRecordedWithTheirActionCodes)
{
    const int nSource = m_app->GetLocalSupervisorSessionId();
    auto pNew = std::make_shared<CAgent>();
    // -1 marks an object that has no row yet.
    pNew->SetId(-1);
    pNew->SetUserName(CString(u"nina"));
    pNew->SetLastName(CString(u"Novak"));
    int nSaveError = SAVEERROR_NONE;
    ASSERT_TRUE(m_app->UpdateObject<CAgent>(nSource, pNew, nSaveError, false));
    // The save writes the new number into the object passed in, so the caller reads it from there.
    const LONG nNewId = pNew->GetId();
    ASSERT_GT(nNewId, 0) << "numbered by the database";
    EXPECT_TRUE(CAgent::Exists(nNewId));
    CString strCount;
    strCount.Format(u"SELECT COUNT(*) FROM [Agents] WHERE [AgentID]=%ld", nNewId);
    EXPECT_EQ(1, Int(strCount));

    auto pGone = WorkingCopy();
    pGone->SetDeleted(true);
    ASSERT_TRUE(m_app->UpdateObject<CAgent>(nSource, pGone, nSaveError, false));
    // A deleted agent stays in the registry with its flag set; looking it up still returns an
    // object.
    EXPECT_TRUE(CAgent::GetObject(m_nAgentId)->IsDeleted());

    const auto actions = m_app->TakeActions();
    ASSERT_EQ(2u, actions.size());
    // The action codes are 10 for created, 11 for changed and 12 for deleted.
    EXPECT_EQ(10, actions[0].nAction);
    EXPECT_EQ(nNewId, actions[0].nObjectId);
    EXPECT_NE(std::string::npos, actions[0].strText.find("nina")) << "the full object";
    EXPECT_EQ(12, actions[1].nAction);
    EXPECT_EQ(m_nAgentId, actions[1].nObjectId);
    // Creation and deletion both queue a reload, in the order in which they were made.
    EXPECT_EQ((std::vector<std::string>{"RELAGE " + std::to_string(nNewId) + "\r",
                                        "RELAGE " + std::to_string(m_nAgentId) + "\r"}),
              QueuedReloads());
}

TEST_P(UpdatePipelineTest, FailedDatabaseWriteLeavesTheRegistryAndReturnsTheSaveError)
{
    std::shared_ptr<const CAgent> pBefore = CAgent::GetObject(m_nAgentId);
    // The agent was stored during set-up, so the registry still has it when the write fails for
    // want of a table.
    Exec(u"DROP TABLE [Agents]");
    auto pAgent = WorkingCopy();
    pAgent->SetLastName(CString(u"Wolters"));
    int nSaveError = SAVEERROR_NONE;
    EXPECT_FALSE(m_app->UpdateObject<CAgent>(m_app->GetLocalSupervisorSessionId(), pAgent, nSaveError, false));
    EXPECT_EQ(SAVEERROR_106, nSaveError);
    EXPECT_EQ(pBefore.get(), CAgent::GetObject(m_nAgentId).get());
    EXPECT_TRUE(m_app->TakeActions().empty());
    EXPECT_TRUE(m_sessions.TakeSent().empty());
    EXPECT_TRUE(m_api.m_pClient->Take().empty());
    // The reload queue must stay empty too, or the telephony server would be told of a change that
    // was not saved.
    EXPECT_TRUE(QueuedReloads().empty());
    int nResult = 0;
    CString strHolder;
    EXPECT_TRUE(m_app->LockObject(17, Code(EObjectType::Agent), m_nAgentId, nResult, strHolder, 4))
        << "the lock is released on the refusal";
}

TEST_P(UpdatePipelineTest, RenamedAgentSendsTheObjectListsEvenForACaseChange)
{
    auto pAgent = WorkingCopy();
    pAgent->SetUserName(CString(u"Walt"));
    int nSaveError = SAVEERROR_NONE;
    ASSERT_TRUE(m_app->UpdateObject<CAgent>(m_app->GetLocalSupervisorSessionId(), pAgent, nSaveError, false));
    const std::string strUpdate = "update -3 2/" + std::to_string(m_nAgentId);
    // The object list goes to 18 as well, who may not see agents, while the update of the single
    // agent goes only to 17.
    EXPECT_EQ((std::vector<std::string>{"UPDREN 2 to 17", "UPDREN 2 to 18", strUpdate + " to 17"}),
              m_sessions.TakeSent());
}

TEST_P(UpdatePipelineTest, DeletedAgentTakesItsJobLinksTheirSchedulesAndTheJobsOnlyTheyUsed)
{
    // The save comes first because it gives the job its Id, under which the registry then holds
    // it. EXPECT is used because the lambda returns a value, which ASSERT does not allow.
    auto addJob = [&](const char16_t* pszName) {
        auto pJob = std::make_shared<CContactListJobEmail>();
        pJob->SetName(CString(pszName));
        EXPECT_TRUE(m_pDb->SaveJob(*pJob));
        EXPECT_TRUE(CContactListJobEmail::Add(pJob, true));
        return pJob->GetId();
    };
    auto addLink = [&](const char16_t* pszName, LONG nJobId) {
        auto pLink = std::make_shared<CJobLink>();
        pLink->SetName(CString(pszName));
        pLink->SetJobType(3);
        pLink->SetJobId(nJobId);
        pLink->SetTargetObjectType(Code(EObjectType::Agent));
        // The link ties its job to the agent under test, which is why deleting the agent reaches
        // it.
        pLink->SetTargetObjectId(m_nAgentId);
        EXPECT_TRUE(m_pDb->SaveJobLink(*pLink));
        EXPECT_TRUE(CJobLinks::Add(pLink, true));
        return pLink->GetId();
    };
    const LONG nOwnJob = addJob(u"Own mailing");
    const LONG nSharedJob = addJob(u"Shared mailing");
    // One link for the own job and two for the shared one; all three target the same agent.
    const LONG nOwnLink = addLink(u"own", nOwnJob);
    const LONG nShared1 = addLink(u"shared 1", nSharedJob);
    const LONG nShared2 = addLink(u"shared 2", nSharedJob);
    auto pSchedule = std::make_shared<CJobSchedule>();
    pSchedule->SetName(CString(u"nightly"));
    // The schedule hangs on the own link, not on the agent, so it is reached only by way of that
    // link.
    pSchedule->SetJobLinkId(nOwnLink);
    ASSERT_TRUE(m_pDb->SaveJobSchedule(*pSchedule));
    ASSERT_TRUE(CJobSchedule::Add(pSchedule, true));
    auto pAgent = WorkingCopy();
    pAgent->SetDeleted(true);
    int nSaveError = SAVEERROR_NONE;
    ASSERT_TRUE(m_app->UpdateObject<CAgent>(m_app->GetLocalSupervisorSessionId(), pAgent, nSaveError, false));

    for (LONG nLink : {nOwnLink, nShared1, nShared2}) EXPECT_TRUE(CJobLinks::GetObject(nLink)->IsDeleted()) << nLink;
    EXPECT_TRUE(CJobSchedule::GetObject(pSchedule->GetId())->IsDeleted());
    EXPECT_TRUE(CJobs::GetObject(nOwnJob)->IsDeleted());
    // The shared job stays although both its links are gone, whereas the job with a single link is
    // deleted.
    EXPECT_FALSE(CJobs::GetObject(nSharedJob)->IsDeleted()) << "two deleted links used it";
    // Only deletions are collected, so other recorded actions do not affect the count: 1 agent, 3
    // links, 1 schedule and 1 job make 6.
    std::vector<std::pair<SHORT, LONG>> vecDeleted;
    for (const auto& action : m_app->TakeActions())
        if (action.nAction == 12) vecDeleted.push_back({action.nObjectType, action.nObjectId});
    EXPECT_EQ(6u, vecDeleted.size()) << "agent, three links, a schedule, a job: each recorded";
}

TEST_P(UpdatePipelineTest, DefaultAgentReplacesTheKindsDefaultAndIsRecordedUnderIdZero)
{
    ASSERT_TRUE(m_pDb->GetAgentList());  // writes the default row and holds it as the default agent
    std::shared_ptr<const CAgent> pOld = CAgent::GetDefaultObject();
    ASSERT_TRUE(pOld);
    // The copy keeps Id 0, and the true passed to UpdateObject below marks it as the default
    // object.
    auto pDefault = std::make_shared<CAgent>(*pOld);
    pDefault->SetDescription(CString(u"template"));
    pDefault->SetLastName(CString(u"Template"));
    int nSaveError = SAVEERROR_NONE;
    ASSERT_TRUE(m_app->UpdateObject<CAgent>(m_app->GetLocalSupervisorSessionId(), pDefault, nSaveError, true));
    EXPECT_EQ(pDefault.get(), CAgent::GetDefaultObject().get());
    EXPECT_FALSE(CAgent::Exists(0)) << "the default object stays outside the registry";
    EXPECT_EQ("Template", U8(Text(u"SELECT [Name] FROM [Agents] WHERE [AgentID]=0")));
    const auto actions = m_app->TakeActions();
    ASSERT_EQ(1u, actions.size());
    EXPECT_EQ(11, actions[0].nAction);
    // Unlike UpdateObject_Base, which records nothing for a default object with Id 0, this path
    // records the change under 0.
    EXPECT_EQ(0, actions[0].nObjectId);
    EXPECT_NE(std::string::npos, actions[0].strText.find("template"));
    EXPECT_TRUE(QueuedReloads().empty()) << "the default agent is no agent of the telephony server";
    // The default object is held by the class and would outlast this test.
    CAgent::SetDefaultObject(nullptr);
}

TEST_P(UpdatePipelineTest, UnregisteredSourceLeavesTheSaveErrorAlone)
{
    int nSaveError = 4711;
    // 9999 is not registered, and that refusal comes without a code of its own.
    EXPECT_FALSE(m_app->UpdateObject<CAgent>(9999, WorkingCopy(), nSaveError, false));
    EXPECT_EQ(4711, nSaveError);
}

TEST_P(UpdatePipelineTest, UpdatePostedFromAWorkerThreadRunsOnTheMainThread)
{
    // Posted updates go to the thread named here, so the test can take them from its own message
    // queue.
    m_app->m_nThreadID = GetCurrentThreadId();  // this thread plays the main thread
    const int nSource = m_app->GetLocalSupervisorSessionId();
    auto pNew = std::make_shared<CAgent>();
    pNew->SetUserName(CString(u"olga"));
    bool bCreated = false;
    // The flags start at the opposite of what is expected, so each must have been set by the
    // worker.
    bool bDuplicate = true;
    MSG msgFirst;
    // Windows creates a thread's message queue on first use, and posting to a thread that has none
    // fails.
    PeekMessage(&msgFirst, 0, 0, PM_NOREMOVE);  // the queue exists before the worker posts to it
    std::thread worker([&] {
        // The call blocks until the main thread has handled the update, so olga exists by the time
        // the second, clashing agent is posted.
        bCreated = CreateObjectAndWait(nSource, pNew, 0);
        auto pClash = std::make_shared<CAgent>();
        pClash->SetUserName(CString(u"olga"));
        bDuplicate = CreateObjectAndWait(nSource, pClash, 0);
    });
    std::thread::id idMain = std::this_thread::get_id();
    int nHandled = 0;
    // Both messages must be handled before the join, since the worker waits for each answer;
    // joining first would leave both threads waiting.
    while (nHandled < 2) {
        MSG msg;
        ASSERT_TRUE(GetMessage(&msg, 0, 0));
        // Other messages may be in the queue and do not count towards the two updates.
        if (msg.message != CQelApp::WM_MAIN_UPDATE_OBJECT) continue;
        EXPECT_EQ(idMain, std::this_thread::get_id());
        m_app->OnThreadMessage(msg.message, msg.wParam, msg.lParam);
        ++nHandled;
    }
    // The worker's flags and the new Id are read only after the join, when it can no longer write
    // them.
    worker.join();
    EXPECT_TRUE(bCreated);
    EXPECT_GT(pNew->GetId(), 0) << "the poster sees the Id the save gave its object";
    EXPECT_TRUE(CAgent::Exists(pNew->GetId()));
    EXPECT_FALSE(bDuplicate) << "a user name in use is refused and reported to the waiting poster";
    m_app->m_nThreadID = 0;
}

TEST_P(UpdatePipelineTest, UpdatePostedWithoutWaitingIsQueuedAndFreedByTheMainThread)
{
    m_app->m_nThreadID = GetCurrentThreadId();
    auto pNew = std::make_shared<CAgent>();
    pNew->SetUserName(CString(u"pete"));
    // Any Id will do here; posting the object as new must overwrite it with -1.
    pNew->SetId(77);
    // True means only that the update was queued. The save happens when the message is handled
    // below.
    EXPECT_TRUE(PostObjectUpdate(m_app->GetLocalSupervisorSessionId(), pNew, true, 0, false));
    EXPECT_EQ(-1, pNew->GetId()) << "a new object is posted with Id -1";
    EXPECT_FALSE(CAgent::Exists(pNew->GetId()));
    MSG msg;
    // The message was posted by this same thread and is already there, so a look without waiting
    // is enough.
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, PM_REMOVE));
    ASSERT_EQ(CQelApp::WM_MAIN_UPDATE_OBJECT, msg.message);
    EXPECT_EQ(0, msg.lParam) << "nobody waits";
    m_app->OnThreadMessage(msg.message, msg.wParam, msg.lParam);
    // The number appears only after the handler has run, in the object the poster still holds.
    EXPECT_GT(pNew->GetId(), 0);
    EXPECT_TRUE(CAgent::Exists(pNew->GetId()));
    m_app->m_nThreadID = 0;
}

// Socket threads queue reloads while the main thread's tick takes the due ones.
TEST_P(UpdatePipelineTest, ReloadsQueuedFromSeveralThreadsWhileTheTickSendsAreNeitherLostNorTorn)
{
    CSettings::SetInt(104, 0);  // due at once
    std::atomic<bool> bStop{false};
    std::vector<std::thread> vecThreads;
    for (int nThread = 0; nThread < 4; ++nThread)
        vecThreads.emplace_back([&, nThread] {
            // Thread number times 1000 plus i gives 0 to 499, 1000 to 1499 and so on: 2000
            // different Ids, so no two requests are for the same agent.
            for (int i = 0; i < 500; ++i) m_app->ScheduleDelayedMessage(0, nThread * 1000 + i);
        });
    // A fifth thread plays the tick and takes due reloads while the other four are still adding to
    // the queue.
    std::thread tick([&] {
        while (!bStop.load()) m_app->OnOneSecondTimer();
    });
    // The producers finish before the tick is told to stop, so nothing is queued after the last
    // call below.
    for (std::thread& thread : vecThreads) thread.join();
    bStop = true;
    tick.join();
    // Takes what was queued after the tick thread's last pass; without it a few reloads could
    // still be waiting.
    m_app->OnOneSecondTimer();
    EXPECT_TRUE(QueuedReloads().empty()) << "every due reload was taken";
}

// Gives each parameterised test above a run per backend; without it none of them would run.
QEL_INSTANTIATE_BACKENDS(UpdatePipelineTest);

}  // namespace
