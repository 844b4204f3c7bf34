// The server's start-up and shut-down, run in-process on the embedded configuration database: the loading
// passes in their order, a step that fails once or always, a stop while loading, and the shut-down's
// draining of the writer threads.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "infra/ini/inifilebase.h"
#include "infra/sockets/asyncsocketex.h"
#include "infra/threads/winthreadex.h"
#include "model/agents/agent.h"
#include "model/agents/pause.h"
#include "model/core/objecttype.h"
#include "model/core/storedpassword.h"
#include "model/settings/databaseconnectionconfiguration.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "model/settings/generalsetting.h"
#include "model/tasks/surveytask.h"
#include "platform/synch.h"
#include "testsupport/tempdir.h"
#include "platform/timeutil.h"
#include "server/stats/statmessages.h"
#include "server/app/configloader.h"
#include "server/app/delayedmessage.h"
#include "server/app/qelapp.h"
#include "server/configdb/configdbtarget.h"
#include "server/configdb/qeldbodbc.h"
#include "server/agents/agentsockets.h"
#include "server/agents/agentstate.h"
#include "server/agents/agentruntime.h"
#include "server/tests/agentconnectionstandins.h"
#include "server/update/supervisorsessions.h"

namespace {

// The configuration database with loads a test can make fail, and a count of the built-in user's saves.
class CScriptedDb : public CQelDbODBC {
public:
    // The callbacks are this object's own copies, while the counter is a reference into the
    // application, so the application must outlive the last save made here.
    CScriptedDb(bool bShowErrors, bool bConnectNow, std::function<bool()> fnSla, std::function<void()> fnJobs,
                std::atomic<int>& nUserSaves)
        : CQelDbODBC(false, bShowErrors, bConnectNow), m_fnSla(std::move(fnSla)), m_fnJobs(std::move(fnJobs)),
          m_nUserSaves(nUserSaves)
    {
    }
    // Without a callback the real load runs. A callback returning false short-circuits: the base
    // never reads the SLAs and the loader sees a failed step.
    bool GetSLAList() override { return (!m_fnSla || m_fnSla()) && CQelDbODBC::GetSLAList(); }
    bool GetJobList() override
    {
        // The callback cannot fail the step. It runs inside it, before the real load, which lets a
        // test act in the middle of a loading pass.
        if (m_fnJobs) m_fnJobs();
        return CQelDbODBC::GetJobList();
    }
    bool SaveAgentSettingList() override
    {
        // Counted before the base saves, so an attempt that fails counts as well.
        ++m_nUserSaves;
        return CQelDbODBC::SaveAgentSettingList();
    }

private:
    std::function<bool()> m_fnSla;
    std::function<void()> m_fnJobs;
    std::atomic<int>& m_nUserSaves;
};

// A writer thread that records what it handled and when it ended, into a journal both writers share.
class CRecordingWriter : public CWinThreadEx {
public:
    // WM_USER (1024) plus 1. The test messages are the three numbers 1025 to 1027, the range also
    // given to the base constructor.
    static constexpr UINT FIRST = 1025;
    // Journal and mutex belong to the application and are held by reference, so they must stay
    // alive until the thread has ended.
    CRecordingWriter(const char* pszName, std::vector<std::string>& journal, std::mutex& mtx)
        : CWinThreadEx(FIRST, FIRST + 2, 0), m_strName(pszName), m_journal(journal), m_mtx(mtx)
    {
        // The object must survive the end of its thread: one test stops a writer, then posts to it
        // and expects it to start again.
        m_bAutoDelete = FALSE;
    }
    BOOL OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) override
    {
        // The start-up's job-schedule ids are the statistics writer's to free.
        if (nMsg == WM_STAT_LOAD_JOB_SCHEDULE_STATES) {
            // The message carries ownership of a heap vector in wParam, so it is freed here. It
            // returns without a journal entry, which keeps the start-up's own message out of the
            // counts the tests make.
            delete reinterpret_cast<std::vector<LONG>*>(wParam);
            return TRUE;
        }
        // Messages outside the test range go to the base and leave no trace in the journal.
        if (nMsg < FIRST || nMsg > FIRST + 2) return CWinThreadEx::OnThreadMessage(nMsg, wParam, lParam);
        Sleep(5);  // a write that takes a while, so that the queue is still full at the stop
        // The wParam is the entry's number: message 1025 with wParam 3 sent to the database writer
        // is recorded as "db 3".
        Record(m_strName + " " + std::to_string(wParam));
        return TRUE;
    }
    int ExitInstance() override
    {
        // Recorded as the thread winds up, so an entry standing before this one in the journal was
        // handled before the thread ended.
        Record(m_strName + " ended");
        return CWinThreadEx::ExitInstance();
    }

protected:
    // This class has its own m_strName, which hides the base's member of the same name. The
    // qualified name is needed to reach the one the thread is known by.
    void GetThreadName() override { CWinThreadEx::m_strName = CString::FromUtf8(m_strName); }

private:
    void Record(const std::string& strEntry)
    {
        // Both writers append from their own threads, and their shared lock gives the journal one
        // overall order, which is what lets a test compare when each of them ended.
        std::lock_guard<std::mutex> lock(m_mtx);
        m_journal.push_back(strEntry);
    }
    std::string m_strName;
    std::vector<std::string>& m_journal;
    std::mutex& m_mtx;
};

// The application under test. It replaces the factory methods, so that the real start-up and
// shut-down code runs against the scripted database and recording writers, and it keeps the log in
// memory for the tests to search.
class CStartupApp : public CQelApp {
public:
    explicit CStartupApp(const std::string& strData) : CQelApp(RunMode::Debug)
    {
        // The folder is given by the caller, so two applications made with the same folder, one
        // after the other, work on the same stored configuration.
        SetDataFolder(CString::FromUtf8(strData));
        m_nThreadID = 0;
        // The tests create this object on the stack, so it must not delete itself when its thread
        // ends.
        m_bAutoDelete = FALSE;
    }

    void WriteLogLine(const CString& strText, int nLevel) override
    {
        // The main thread logs while the test polls the lines, hence the lock. The same mutex
        // guards the writers' journal.
        std::lock_guard<std::mutex> lock(m_mtx);
        m_lines.push_back({nLevel, strText.ToUtf8()});
    }
    std::shared_ptr<IQelDb> CreateConfigDb(bool bShowErrors, bool bConnectNow) override
    {
        // The callbacks are copied at this moment, so a test has to set them before Start. The
        // counter is passed by reference and keeps adding up over however many databases the
        // application creates.
        return std::make_shared<CScriptedDb>(bShowErrors, bConnectNow, m_fnSla, m_fnJobs, m_nUserSaves);
    }
    bool RunCreateAndCheckScript() override
    {
        // Counts the check and then runs the real one, which the passes after it depend on for
        // their tables.
        ++m_nChecks;
        return CQelApp::RunCreateAndCheckScript();
    }
    CWinThreadEx* CreateDbThread() override
    {
        // Null unless a test asks for writers. The application then runs without the thread, and a
        // post to it fails with a log line.
        return m_bWriters ? new CRecordingWriter("db", m_journal, m_mtx) : nullptr;
    }
    CWinThreadEx* CreateStatDbThread() override
    {
        return m_bWriters ? new CRecordingWriter("stat", m_journal, m_mtx) : nullptr;
    }
    // The listening-socket threads have tests of their own on free ports; the default ports are no
    // place for tests that run side by side.
    CListenSocketThread* CreateListenSocketThread(int /*nKind*/) override { return nullptr; }
    void OpenMainThreadListeners() override {}
    CBeaconThread* CreateBeaconThread() override { return nullptr; }

    // Starts the main thread and waits until its start-up has ended one way or the other, or (when the
    // test expects a start that cannot end) for nWaitSteps tenths of a second.
    void Start(int nWaitSteps = 600)
    {
        // Created suspended so that the handle is stored before the thread can run. Start and Stop
        // both wait on that stored handle, even for a start that ends at once.
        ASSERT_TRUE(CreateThread(CREATE_SUSPENDED));
        m_hMain = m_hThread;
        ResumeThread();
        // The completed flag is set before the start-up's last steps and its closing line: wait for both.
        for (int i = 0; i < nWaitSteps && !(IsStartupCompleted() && Count("QEL startup completed") > 0); ++i)
            if (WaitForSingleObject(m_hMain, 100) == WAIT_OBJECT_0) return;
    }
    // Stops it (when still running) and returns its exit code.
    DWORD Stop()
    {
        RequestStop();
        // A thread that already ended by itself is signaled, so this returns immediately and the
        // exit code read below is the one it ended with, such as 1 after a failed start.
        EXPECT_EQ(WaitForSingleObject(m_hMain, 60000), WAIT_OBJECT_0);
        // A value no test expects, so a failed query of the exit code cannot pass for 0 or 1.
        DWORD dwCode = 0xFFFF;
        GetExitCodeThread(m_hMain, &dwCode);
        return dwCode;
    }

    std::vector<std::string> Texts()
    {
        // Returns a copy so that callers can walk the lines without the lock. The mutex is not
        // recursive: StartupLines and Count call this and must not hold it themselves.
        std::lock_guard<std::mutex> lock(m_mtx);
        std::vector<std::string> out;
        for (const auto& [nLevel, strText] : m_lines) out.push_back(strText);
        return out;
    }
    std::vector<std::string> StartupLines()
    {
        std::vector<std::string> out;
        // Both ends of the line are tested. The closing error "Startup: Loading the configuration
        // failed in ... giving up" has the same beginning but no " ..." at its end, so it is not
        // taken for a step.
        for (const std::string& s : Texts())
            if (s.rfind("Startup: Loading ", 0) == 0 && s.size() > 4 && s.compare(s.size() - 4, 4, " ...") == 0)
                out.push_back(s);
        return out;
    }
    int Count(const std::string& strText)
    {
        int n = 0;
        // Counts lines that contain the text, not occurrences: a line holding it twice adds one.
        for (const std::string& s : Texts()) n += s.find(strText) != std::string::npos;
        return n;
    }
    std::vector<std::string> Journal()
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        return m_journal;
    }

    std::function<bool()> m_fnSla;
    std::function<void()> m_fnJobs;
    // Atomic because the application's threads count while the test's thread reads.
    std::atomic<int> m_nUserSaves{0};
    std::atomic<int> m_nChecks{0};
    bool m_bWriters = false;

private:
    std::mutex m_mtx;
    std::vector<std::pair<int, std::string>> m_lines;
    std::vector<std::string> m_journal;
    CSyncHandle m_hMain;
};

// Gives each test its own temporary folder for both the user's profile and the server's data, and
// restores the process-wide state afterwards, since the tests share one process.
class QelAppStartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* pszConfig = getenv("XDG_CONFIG_HOME");
        // Copied because the setenv below may invalidate the pointer that getenv returned.
        if (pszConfig) m_strSavedConfig = pszConfig;
        // Kept apart from the text, because a variable that was set but empty has to be restored
        // as empty and not removed.
        m_bHadConfig = pszConfig != nullptr;
        setenv("XDG_CONFIG_HOME", m_folder.Utf8("config").c_str(), 1);
    }
    void TearDown() override
    {
        if (m_bHadConfig)
            setenv("XDG_CONFIG_HOME", m_strSavedConfig.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        // The database target and the general settings outlive the application object. Left in
        // place, they would reach the next test's start.
        SetConfigDbTarget({});
        CGeneralSetting::EraseAll();
    }
    std::string Data() const { return m_folder.Utf8("data"); }

    // One run of the server that is stopped once started; its exit code.
    DWORD RunOnce()
    {
        // Leaves a database with its tables behind in the data folder. A test that calls this
        // first can then attribute any later check to the failure it scripts.
        CStartupApp app(Data());
        app.Start();
        return app.Stop();
    }

    CTempDir m_folder;
    std::string m_strSavedConfig;
    bool m_bHadConfig = false;
};

std::vector<std::string> TableLines()
{
    size_t nCount = 0;
    // The expected lines come from the loader's own table, so the tests follow a reordering of
    // steps. The fixed count and the first and last line are asserted separately.
    const CConfigurationLoader::CStep* pSteps = CConfigurationLoader::GetSteps(nCount);
    std::vector<std::string> out;
    for (size_t i = 0; i < nCount; ++i) out.push_back(CString(pSteps[i].pszLogLine).ToUtf8());
    return out;
}

TEST_F(QelAppStartupTest, EmptyDatabaseIsCheckedThenEveryKindLoadsInItsOrder)
{
    CStartupApp app(Data());
    app.Start();
    ASSERT_TRUE(app.IsStartupCompleted()) << ::testing::PrintToString(app.Texts());
    // The first pass finds no tables: one check, then one whole pass.
    EXPECT_EQ(app.m_nChecks.load(), 1);
    // Equality with a single copy of the table also shows that the first, failed pass ended before
    // it logged any of these steps.
    EXPECT_EQ(app.StartupLines(), TableLines());
    EXPECT_EQ(TableLines().size(), 29u);
    EXPECT_EQ(TableLines().front(), "Startup: Loading skills ...");
    EXPECT_EQ(TableLines().back(), "Startup: Loading QEL workspace ...");
    EXPECT_EQ(app.Count("Startup: Loading tasks ..."), 1);
    EXPECT_EQ(app.Count("QEL startup completed"), 1);
    // Start-up may save too, so the stop is measured as a difference from this count.
    const int nSaves = app.m_nUserSaves.load();
    EXPECT_EQ(app.Stop(), 0u);
    EXPECT_EQ(app.Count("Closing Qel."), 1);
    EXPECT_EQ(app.m_nUserSaves.load(), nSaves + 1) << "the built-in user's settings are saved at the stop";
}

// Code that knows a kind only by its code reaches the kind's registry while the server runs.
TEST_F(QelAppStartupTest, EveryListedCodeReachesItsKindsRegistryWhileTheServerRuns)
{
    // Both helpers scan the same codes upwards, so their vectors can be compared directly. The
    // range begins at -1 to include a code below zero.
    auto listed = [] {
        std::vector<SHORT> vecCodes;
        for (SHORT nCode = -1; nCode <= 1000; ++nCode)
            if (objecttype::IsListed(nCode)) vecCodes.push_back(nCode);
        return vecCodes;
    };
    auto answering = [] {
        std::vector<SHORT> vecCodes;
        for (SHORT nCode = -1; nCode <= 1000; ++nCode) {
            CList<LONG, LONG> listIds;
            // The result tells whether a registry answered for the code, not whether it holds
            // objects: a kind with no objects still counts as answering.
            if (objecttype::TryGetObjectIds(nCode, listIds, true)) vecCodes.push_back(nCode);
        }
        return vecCodes;
    };
    CStartupApp app(Data());
    app.Start();
    ASSERT_TRUE(app.IsStartupCompleted());
    EXPECT_EQ(answering(), listed());
    EXPECT_EQ(listed().size(), 35u);

    auto pPause = std::make_shared<CPause>();
    pPause->SetId(4);
    pPause->SetName(u"Lunch");
    ASSERT_TRUE(CPause::Add(pPause, true));
    auto pSurvey = std::make_shared<CSurveyTask>();
    pSurvey->SetId(12);
    pSurvey->SetName(u"Survey");
    ASSERT_TRUE(CSurveyTask::Add(pSurvey, true));
    std::vector<LONG> vecIds;
    ASSERT_TRUE(objecttype::TryGetSortedObjectIds(SHORT(EObjectType::Pause), vecIds, true));
    EXPECT_EQ(vecIds, (std::vector<LONG>{4}));
    ASSERT_TRUE(objecttype::TryGetSortedObjectIds(SHORT(EObjectType::Task), vecIds, true));
    EXPECT_EQ(vecIds, (std::vector<LONG>{12}));
    // The vector still holds 12 from the call before, so finding it empty also proves that the
    // call clears its output.
    ASSERT_TRUE(objecttype::TryGetSortedObjectIds(SHORT(EObjectType::VBScriptTask), vecIds, true));
    EXPECT_TRUE(vecIds.empty()) << "a derived kind answers through its own view";

    EXPECT_EQ(app.Stop(), 0u);
    EXPECT_TRUE(answering().empty()) << "after the stop the codes reach no registry";
    // The fixture clears only the general settings, so the pause added here is erased by the test.
    CPause::EraseAll();
}

// Once started, the application reaches a supervisor's console through the supervisor's agent, and the
// agents' run-time state through the registry.
TEST_F(QelAppStartupTest, TheApplicationReachesConsolesThroughTheAgents)
{
    CStartupApp app(Data());
    app.Start();
    ASSERT_TRUE(app.IsStartupCompleted());
    auto pAgent = std::make_shared<CAgent>();
    pAgent->SetId(7);
    pAgent->SetUserName(CString(u"ann"));
    ASSERT_TRUE(CAgent::Add(pAgent, true));
    // The sockets and the run-time state used below hang on the agent that the registry returns
    // for id 7, the id the application is given in its calls.
    const std::shared_ptr<const CAgent> pStored = CAgent::GetObject(7, false);
    auto pConsole = std::make_shared<CStandInSupervisor>();
    pStored->GetSockets()->SetSupervisorConnection(pConsole, 7);
    ASSERT_NE(app.GetSupervisorSessions(), nullptr);
    EXPECT_TRUE(app.GetSupervisorSessions()->SendLineToSupervisor(7, CString(u"NOREST")));
    EXPECT_FALSE(app.GetSupervisorSessions()->SendLineToSupervisor(8, CString(u"NOREST"))) << "no such agent";
    // Exactly one text arrived, so the refused send to agent 8 did not end up at this console.
    EXPECT_EQ(pConsole->Stream(), "NOREST");
    // The hand-over and the updates reach the agent's run-time state through the registry.
    ASSERT_NE(app.GetAgentRuntime(), nullptr);
    app.GetAgentRuntime()->SetDialInProgress(7, true);
    EXPECT_TRUE(pStored->GetServerState()->IsOutboundCallRequestInProgress());
    EXPECT_EQ(app.Stop(), 0u);
    CAgent::EraseAll();
}

TEST_F(QelAppStartupTest, AStepThatFailsOnceIsRepairedAndTheNextPassCompletes)
{
    // Creates the tables beforehand. Without this run the empty database would cause a check of
    // its own and the single check expected below would be two.
    ASSERT_EQ(RunOnce(), 0u);
    CStartupApp app(Data());
    int nCalls = 0;
    // The first call compares 1 > 1 and fails, the second 2 > 1 and succeeds. The counter lives in
    // the test, so it carries on even if the second pass uses a new database object.
    app.m_fnSla = [&] { return ++nCalls > 1; };
    app.Start();
    ASSERT_TRUE(app.IsStartupCompleted());
    EXPECT_EQ(app.m_nChecks.load(), 1);
    // The second pass starts again from the first step.
    const std::vector<std::string> table = TableLines();
    // The end of the range is exclusive, so + 1 includes the SLA line itself: a step logs its line
    // before it loads, even when it then fails.
    std::vector<std::string> expected(table.begin(), std::find(table.begin(), table.end(), "Startup: Loading SLAs ...") + 1);
    expected.insert(expected.end(), table.begin(), table.end());
    EXPECT_EQ(app.StartupLines(), expected);
    EXPECT_EQ(app.Stop(), 0u);
}

TEST_F(QelAppStartupTest, AStepThatAlwaysFailsEndsTheStartAfterTheLastPassAndSavesNothing)
{
    CStartupApp app(Data());
    app.m_fnSla = [] { return false; };
    app.Start();
    EXPECT_FALSE(app.IsStartupCompleted());
    const int nSaves = app.m_nUserSaves.load();
    // The start failed by itself, and the later stop request does not change its exit code of 1.
    EXPECT_EQ(app.Stop(), 1u);
    // The empty database's pass ends at the general settings; the three after the checks at the SLAs.
    EXPECT_EQ(app.m_nChecks.load(), CConfigurationLoader::MAX_LOADING_PASSES - 1);
    const std::vector<std::string> lines = app.StartupLines();
    // One less than the number of passes, because the first pass met an empty database and never
    // got as far as the SLAs.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Startup: Loading SLAs ..."), CConfigurationLoader::MAX_LOADING_PASSES - 1);
    EXPECT_EQ(lines.back(), "Startup: Loading SLAs ...");
    // The 4 in the text is the limit on passes. Three checks ran between them, and none follows
    // the last pass because nothing would load after it.
    EXPECT_EQ(app.Count("Startup: Loading the configuration failed in 4 passes (last at 'Startup: Loading SLAs ...'); "
                        "giving up"),
              1);
    EXPECT_EQ(app.Count("QEL startup completed"), 0);
    EXPECT_EQ(app.Count("Closing Qel."), 1);
    EXPECT_EQ(app.m_nUserSaves.load(), nSaves) << "nothing of a start that did not complete is saved";
}

TEST_F(QelAppStartupTest, AStopWhileLoadingEndsTheStartBetweenTwoStepsWithNothingSaved)
{
    ASSERT_EQ(RunOnce(), 0u);
    CStartupApp app(Data());
    // The request comes from inside the job step, on the loading thread. That step still finishes,
    // and the loader notices the stop before it begins the next one.
    app.m_fnJobs = [&] { app.RequestStop(); };
    app.Start();
    EXPECT_FALSE(app.IsStartupCompleted());
    const int nSaves = app.m_nUserSaves.load();
    EXPECT_EQ(app.Stop(), 0u) << "a stop is no failed start";
    const std::vector<std::string> lines = app.StartupLines();
    // Asserted first because back() on an empty vector is undefined.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Startup: Loading jobs ...");
    EXPECT_EQ(app.Count("QEL startup completed"), 0);
    EXPECT_EQ(app.m_nUserSaves.load(), nSaves);
}

TEST_F(QelAppStartupTest, ShutDownDrainsTheStatisticsWriterThenTheDatabaseThread)
{
    CStartupApp app(Data());
    // Must be set before Start, when the application creates its writers.
    app.m_bWriters = true;
    app.Start();
    ASSERT_TRUE(app.IsStartupCompleted());
    constexpr int kMessages = 20;
    // Handling takes at least 5 ms a message, so 20 messages keep each writer busy for some 100
    // ms, while posting them is much quicker. The stop therefore meets a queue that still holds
    // work.
    for (int i = 0; i < kMessages; ++i) {
        ASSERT_TRUE(app.PostToQelDbThread(CRecordingWriter::FIRST, i, 0));
        ASSERT_TRUE(app.PostToStatDbThread(CRecordingWriter::FIRST, i, 0));
    }
    EXPECT_EQ(app.Stop(), 0u);
    const std::vector<std::string> journal = app.Journal();
    std::vector<std::string> db, stat;
    for (const std::string& s : journal) (s.rfind("db", 0) == 0 ? db : stat).push_back(s);
    // Twenty writes and the "ended" entry make 21. A write dropped at the stop would show up here.
    ASSERT_EQ(db.size(), kMessages + 1u) << ::testing::PrintToString(journal);
    ASSERT_EQ(stat.size(), kMessages + 1u);
    for (int i = 0; i < kMessages; ++i) {
        EXPECT_EQ(db[i], "db " + std::to_string(i));
        EXPECT_EQ(stat[i], "stat " + std::to_string(i));
    }
    // Every queued write was handled before its thread ended, and the statistics writer ended first.
    const auto ended = [&](const char* psz) { return std::find(journal.begin(), journal.end(), psz) - journal.begin(); };
    EXPECT_LT(ended("stat ended"), ended("db ended"));
    const std::vector<std::string> texts = app.Texts();
    const auto at = [&](const char* psz) { return std::find(texts.begin(), texts.end(), psz) - texts.begin(); };
    // A line that was not logged gets the index texts.size(). The check after this one rules that
    // out for the database line, and being smaller than it then proves that the statistics line
    // exists too.
    EXPECT_LT(at("Waiting on statistic messages to be written."), at("Waiting on database messages to be written."));
    EXPECT_LT(at("Waiting on database messages to be written."), static_cast<long>(texts.size()));
}

TEST_F(QelAppStartupTest, PostsToMissingOrStoppedWritersAreLoggedWithTheirMessage)
{
    // This application is never started, so it has no writers. The posts must return false and log
    // their parameters.
    CStartupApp app(Data());
    EXPECT_FALSE(app.PostToQelDbThread(1025, 7, 9));
    EXPECT_FALSE(app.PostToStatDbThread(1083, 1, 2));
    EXPECT_FALSE(app.SendToStatDbThread(1083, 3, 4));
    EXPECT_FALSE(app.PostToDaemonThread(1200, 0, 0));
    EXPECT_EQ(app.Count("Failed to post QelDB thread message (message:1025, wparam:7, lparam:9): no thread found."), 1);
    EXPECT_EQ(app.Count("Failed to post StatDB thread message (message:1083, wparam:1, lparam:2): no thread found."), 1);
    EXPECT_EQ(app.Count("Failed to send StatDB thread message (message:1083, wparam:3, lparam:4): no thread found."), 1);
}

TEST_F(QelAppStartupTest, DuringTheExitOnlyTheStatisticsWriterStaysEnded)
{
    CStartupApp app(Data());
    app.m_bWriters = true;
    app.Start();
    ASSERT_TRUE(app.IsStartupCompleted());
    // Both writers ended after their idle time; then the exit is requested.
    ASSERT_TRUE(app.GetStatDbThread()->Stop(true));
    ASSERT_TRUE(app.GetDbThread()->Stop(true));
    // Only sets the flag; the main thread keeps running. The refusal below therefore comes from
    // the exit request and not from an application that is already gone.
    app.SetExitRequested();
    EXPECT_FALSE(app.PostToStatDbThread(CRecordingWriter::FIRST, 5, 6));
    EXPECT_EQ(app.Count("Failed to post StatDB thread message (message:1025, wparam:5, lparam:6): thread not running "
                        "(and QEL exit requested, so thread can't be restarted)."),
              1);
    // A configuration write is never refused: its thread starts again.
    EXPECT_TRUE(app.PostToQelDbThread(CRecordingWriter::FIRST, 8, 0));
    // The restarted database thread is drained like any other, so "db 8" must be in the journal
    // once this returns.
    EXPECT_EQ(app.Stop(), 0u);
    const std::vector<std::string> journal = app.Journal();
    EXPECT_NE(std::find(journal.begin(), journal.end(), "db 8"), journal.end());
    EXPECT_EQ(std::find(journal.begin(), journal.end(), "stat 5"), journal.end());
}

TEST_F(QelAppStartupTest, AStopWhileTheDatabaseCannotBeReachedEndsTheStart)
{
    CStartupApp app(Data());
    // SQLite creates a missing file but not a missing folder, so every attempt to open this path
    // fails.
    app.SetDatabaseConnectionString(CString::FromUtf8("Driver=QelSQLite;Database=" + m_folder.Utf8("missing/folder/c.db")));
    app.Start(0);  // the start cannot end: the database is never reached
    // Waits at most 500 times 20 ms, ten seconds, for the first failure to be logged, so that the
    // stop arrives while the start is retrying.
    for (int i = 0; i < 500 && app.Count("Failed to connect to the configuration database") == 0; ++i) Sleep(20);
    EXPECT_EQ(app.Count("Failed to connect to the configuration database"), 1);
    EXPECT_FALSE(app.IsStartupCompleted());
    EXPECT_EQ(app.Stop(), 0u);
    EXPECT_EQ(app.Count("Failed to connect to the configuration database"), 1) << "logged once, not per attempt";
    // No loading step may begin before the database has been reached, and so nothing is there to
    // be saved either.
    EXPECT_EQ(app.Count("Startup: Loading"), 0);
    EXPECT_EQ(app.m_nUserSaves.load(), 0);
}

// A start that waits for its database says why at once and then once a minute of the clock, not at
// every attempt and not only once.
TEST_F(QelAppStartupTest, AWaitForTheDatabaseIsLoggedOnceAMinute)
{
    CTestClock clock;  // each 500 ms pause of the retry moves it on
    CStartupApp app(Data());
    app.SetDatabaseConnectionString(CString::FromUtf8("Driver=QelSQLite;Database=" + m_folder.Utf8("missing/folder/c.db")));
    app.Start(0);
    // Waits up to ten seconds of real time for the third line, which stands for two minutes on the
    // test clock.
    for (int i = 0; i < 1000 && app.Count("Failed to connect to the configuration database") < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(app.Stop(), 0u);
    // 120 attempts 500 ms apart make a minute.
    for (const char* pszAttempt : {"(attempt 1, ", "(attempt 121, ", "(attempt 241, "})
        EXPECT_EQ(app.Count(std::string("Failed to connect to the configuration database ") + pszAttempt), 1) << pszAttempt;
    // Attempt 2 comes half a second after the first, well within the minute, and must stay silent.
    EXPECT_EQ(app.Count("(attempt 2, "), 0);
}

TEST_F(QelAppStartupTest, LinkedServersAreNeededOnlyForADatabaseOnAnotherServer)
{
    CStartupApp app(Data());
    app.SetDatabaseConnectionString(u"Driver={PostgreSQL Unicode};Server=main.example;Database=qel;Uid=qel;Pwd=x");
    CDatabaseConnectionConfiguration::EraseAll();  // what an earlier start in this process loaded
    // ASSERT_TRUE returns from the function it stands in, so it needs a lambda without a result. A
    // failure ends only the lambda, not the test.
    const auto add = [](LONG nId, LONG nType, const char16_t* pszConnect) {
        auto pConfiguration = std::make_shared<CDatabaseConnectionConfiguration>();
        pConfiguration->SetId(nId);
        pConfiguration->SetName(CString::FromUtf8("Database " + std::to_string(nId)));
        pConfiguration->SetType(nType);
        pConfiguration->SetConnectionString(pszConnect);
        ASSERT_TRUE(CDatabaseConnectionConfiguration::Add(pConfiguration, false));
    };
    // Differs from the main database's server only in upper and lower case, which must count as
    // the same server.
    add(2, 2, u"Driver={PostgreSQL Unicode};Server=MAIN.example;Database=stats;Uid=qel;Pwd=x");
    app.UpdateLinkedServers();
    EXPECT_EQ(app.Count("No linked servers are necessary - skipping linked server creation"), 1);
    add(12, 3, u"Driver={PostgreSQL Unicode};Server=lists.example;Database=lists;Uid=qel;Pwd=x");
    app.UpdateLinkedServers();
    EXPECT_EQ(app.Count("Verifying linked servers on server main.example ..."), 1);
    // The connection strings contain passwords, and no part naming one may reach the log.
    EXPECT_EQ(app.Count("Pwd"), 0);
    CDatabaseConnectionConfiguration::EraseAll();
}

TEST_F(QelAppStartupTest, ListenSocketsOfASwitchedOffKindOrABusyPort)
{
    CStartupApp app(Data());
    EXPECT_EQ(app.OpenListenSocket(u"CAPI 1", new CAsyncSocketEx, 0), nullptr);
    // 70000 lies above the highest TCP port, 65535, and is treated like port 0: no socket and no
    // error line.
    EXPECT_EQ(app.OpenListenSocket(u"CAPI 2", new CAsyncSocketEx, 70000), nullptr);
    EXPECT_TRUE(app.Texts().empty()) << "a kind switched off is no error";

    CAsyncSocketEx* pFirst = app.OpenListenSocket(u"Export Service 1", new CAsyncSocketEx, 0x7FFF);
    // If another program holds the port, a failure of the second socket would prove nothing, so
    // the test is skipped.
    if (!pFirst) GTEST_SKIP() << "the test port is taken on this machine";
    // The first socket still holds port 0x7FFF, which is 32767 in the message, so the second
    // cannot be opened on it.
    EXPECT_EQ(app.OpenListenSocket(u"Export Service 2", new CAsyncSocketEx, 0x7FFF), nullptr);
    EXPECT_EQ(app.Count("Export Service 2 socket on port 32767 is blocked. Please, reboot your computer!"), 1);
}

// An older installation's profile values become general settings at the first start, converted as each
// needs, and never again.
TEST_F(QelAppStartupTest, OlderProfileValuesAreTakenOverOnce)
{
    const std::string strKey = "[Software\\Vantrel\\QEL\\";
    WriteBytes(m_folder.Utf8("config/qel/qel.profile"),
                  strKey + "Settings]\n\"ListSortDelay\"=dword:60000\n\"TimeOut\"=hex(3):01,02,03,04,05,06,07,08\n" + strKey +
                      "SMTP]\n\"GroupIntervalHours\"=dword:2\n\"Password\"=\"secret\"\n" + strKey +
                      "ApiSocket]\n\"Port\"=dword:5000\n" + strKey + "AgentSocket]\n\"RequestPassword\"=dword:1\n" +
                      strKey + "CallCenter]\n\"LastCall\"=dword:41\n");
    // A value only the machine's profile holds, when that is the data folder's (never /etc/qel here).
    const bool bMachine = CIniFileBase::GetDefaultMachineProfileFile(CString::FromUtf8(Data())).ToUtf8().rfind(Data(), 0) == 0;
    // Written only when the machine's profile lies in the test's data folder. The check of setting
    // 100 further down depends on the same condition.
    if (bMachine) WriteBytes(Data() + "/qel.profile", strKey + "KvSocket]\n\"RemoteHost\"=\"vocatra.example\"\n");

    {
        // The inner scope destroys this application before the profile is rewritten, so the second
        // start has to get its settings from the database.
        CStartupApp app(Data());
        app.Start();
        ASSERT_TRUE(app.IsStartupCompleted());
        EXPECT_TRUE(CSettings::GetBool(GS_SETTINGS_IMPORTED_FROM_REGISTRY));
        // The profile's 60000 is stored as 60, divided by 1000. The port is taken over
        // unconverted, 5000 as 5000.
        EXPECT_EQ(CSettings::GetInt(24), 60);
        EXPECT_EQ(CSettings::GetInt(25), 1800000);
        EXPECT_EQ(CSettings::GetInt(501), 60000);
        EXPECT_EQ(CSettings::GetInt(21), CSettings::GetInt(21, true)) << "a number too wide to read is not taken";
        EXPECT_EQ(CSettings::GetInt(608), CSettings::GetInt(608, true)) << "hours without minutes are not taken";
        EXPECT_EQ(CSettings::GetInt(180), 5000);
        EXPECT_EQ(CSettings::GetInt(181), 0);
        for (int nId : {154, 158, 184, 188}) EXPECT_TRUE(CSettings::GetBool(nId)) << nId;
        // The profile holds 41 as the last call, and the setting becomes one more.
        EXPECT_EQ(CSettings::GetInt(17), 42);
        const CString strStored = CSettings::GetString(604);
        EXPECT_NE(strStored.ToUtf8(), "secret") << "a password is stored encrypted";
        CString strPlain;
        // Being different from the plain text is not enough: the stored value must also decrypt
        // back to the profile's password.
        ASSERT_TRUE(DecryptString(strStored, strPlain));
        EXPECT_EQ(strPlain.ToUtf8(), "secret");
        if (bMachine) {
            EXPECT_EQ(CSettings::GetString(100).ToUtf8(), "vocatra.example");
        }
        EXPECT_EQ(app.Stop(), 0u);
    }
    // Saved with the mark: a changed profile value is not taken again.
    WriteBytes(m_folder.Utf8("config/qel/qel.profile"), strKey + "Settings]\n\"ListSortDelay\"=dword:1000\n");
    CStartupApp app(Data());
    app.Start();
    ASSERT_TRUE(app.IsStartupCompleted());
    // Taken over again, the new 1000 would have become 1. The 60 shows that the saved setting was
    // kept.
    EXPECT_EQ(CSettings::GetInt(24), 60);
    EXPECT_EQ(app.Stop(), 0u);
}

TEST(DelayedMessage, EachKindSendsItsReloadCommand)
{
    const struct {
        LONG nKind;
        const char* pszCommand;
    } cases[] = {{0, "RELAGE 12\r"}, {1, "RELGRO 12\r"}, {2, "REOUGR 12\r"}, {3, "REINNU 12\r"}, {4, "RELSCR 12\r"},
                 {5, "RELSKI 12\r"}, {6, "RELROU 12\r"}, {7, "RELARE 12\r"}, {8, "RELLOC 12\r"}, {9, "RELEMB 12\r"},
                 {10, "RELMEM 12\r"}, {11, "REPAVA 12\r"}, {12, "RELWEB 12\r"}, {13, "RELBLI 12\r"},
                 {14, "RELPRO 12\r"}, {15, "PDLSTA 12\r"}, {16, "RELTZM 12\r"}};
    // Kinds 0 to 16 each have a command of their own, followed by a space, the object id and a
    // carriage return: kind 5 with id 12 gives "RELSKI 12\r".
    for (const auto& c : cases) {
        CDelayedMessage message;
        message.SetKind(c.nKind);
        message.SetObjectId(12);
        CString strCommand;
        ASSERT_TRUE(message.FormatCommand(strCommand)) << c.nKind;
        EXPECT_EQ(strCommand.ToUtf8(), c.pszCommand);
    }
    // -1 and 17 lie just outside the valid kinds and must fail. 65536 + 3 keeps only its low 16
    // bits, becomes 3 and is formatted like that kind.
    for (LONG nKind : {-1L, 17L, 65536L + 3}) {
        CDelayedMessage message;
        message.SetKind(nKind);
        CString strCommand;
        EXPECT_EQ(message.FormatCommand(strCommand), nKind == 65536L + 3) << nKind << " is read as a 16-bit value";
    }
    CDelayedMessage fresh;
    // 0 is also a valid kind, so the kind alone does not tell a fresh message from one that was
    // filled in. The due time is null until it is set.
    EXPECT_EQ(fresh.GetKind(), 0);
    EXPECT_EQ(fresh.GetObjectId(), 0);
    EXPECT_EQ(fresh.GetDueTime().GetStatus(), COleDateTime::null);
}

}  // namespace
