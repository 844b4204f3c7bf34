// Set ready of a survey: the reply modes, loading on the survey thread (a wait request sent there and
// waited for, with the lock time-out), the requests queued while a reload runs on its own thread, the
// reload thread's failures, the application's reload request and the survey's completion.
#include <gtest/gtest.h>

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "model/core/mainthreadmessages.h"
#include "model/settings/settings.h"
#include "model/tasks/surveyreloadrecord.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/task.h"
#include "model/tasks/taskservices.h"
#include "platform/archive.h"
#include "platform/comerror.h"
#include "platform/file.h"
#include "platform/lasterror.h"
#include "platform/msgloop.h"
#include "platform/synch.h"
#include "platform/timeutil.h"
#include "server/app/qelapp.h"
#include "server/supervisor/supervisoractionsource.h"
#include "server/surveys/surveyruntime.h"
#include "server/surveys/surveytaskstate.h"
#include "server/surveys/surveythreads.h"
#include "server/surveys/taskservices.h"
#include "testsupport/assertcount.h"
#include "testsupport/timezone.h"
#include "tevcmn/timetools.h"

namespace surveysetreadytest {

namespace {

constexpr LONG kSurveyId = 41;
constexpr UINT WM_TEST_SURVEY_READY = WM_USER + 3901;

std::string U8(const CString& str)
{
    return str.ToUtf8();
}

// The application: this thread plays its main thread, and its log lines are kept.
class CSetReadyApp : public CQelApp {
public:
    CSetReadyApp() : CQelApp(RunMode::Debug)
    {
        m_bAutoDelete = FALSE;
        SetDebugLevel(5);
    }
    void WriteLogLine(const CString& strText, int /*nLevel*/) override
    {
        std::lock_guard lock(m_mtx);
        m_lines.push_back(U8(strText));
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard lock(m_mtx);
        return m_lines;
    }
    // Lines from the mark on.
    void Mark() { m_nMark = Lines().size(); }
    size_t Count(const std::string& strLine)
    {
        const std::vector<std::string> lines = Lines();
        size_t n = 0;
        for (size_t i = m_nMark; i < lines.size(); ++i) n += lines[i] == strLine ? 1 : 0;
        return n;
    }
    bool HasLineStarting(const std::string& strStart)
    {
        const std::vector<std::string> lines = Lines();
        for (size_t i = m_nMark; i < lines.size(); ++i)
            if (lines[i].rfind(strStart, 0) == 0) return true;
        return false;
    }

private:
    std::mutex m_mtx;
    std::vector<std::string> m_lines;
    size_t m_nMark = 0;
};

// What the scripted load of a test does: its result, whether it waits for the test first, what it throws.
enum class ELoadThrows { Nothing, ComError, FileError, ArchiveError, Other };
struct CLoadScript {
    std::atomic<bool> bResult{true};
    std::atomic<bool> bHold{false};
    std::atomic<ELoadThrows> nThrows{ELoadThrows::Nothing};
    std::atomic<int> nCalls{0};
    std::atomic<DWORD> dwThread{0};
    std::atomic<bool> bReloadArgument{false};
    std::atomic<bool> bAnyThreadArgument{false};
    CSyncHandle hEntered = CreateEvent(TRUE, FALSE);
    CSyncHandle hRelease = CreateEvent(TRUE, FALSE);
};
CLoadScript* g_pScript = nullptr;

// The server's survey state whose load follows the test's script; everything else is the state's own.
class CScriptedLoadState : public CSurveyTaskState {
public:
    using CSurveyTaskState::CSurveyTaskState;
    using CSurveyTaskState::Load;
    bool Load(bool bReload, bool bAnyThread) override
    {
        CLoadScript& script = *g_pScript;
        ++script.nCalls;
        script.dwThread = GetCurrentThreadId();
        script.bReloadArgument = bReload;
        script.bAnyThreadArgument = bAnyThread;
        SetEvent(script.hEntered);
        if (script.bHold) WaitForSingleObject(script.hRelease, INFINITE);
        switch (script.nThrows.load()) {
        case ELoadThrows::ComError: throw _com_error(E_FAIL, u"QEL.Survey", u"questionnaire locked");
        case ELoadThrows::FileError: throw CFileException(CFileException::fileNotFound, 2, u"Evening.qex");
        case ELoadThrows::ArchiveError: throw CArchiveException(CArchiveException::endOfFile);
        case ELoadThrows::Other: throw std::runtime_error("broken");
        case ELoadThrows::Nothing: break;
        }
        SetLoaded(script.bResult);
        return script.bResult;
    }
};

std::shared_ptr<CSurveyTaskSharedState> MakeScriptedState(LONG nTaskId)
{
    return std::make_shared<CScriptedLoadState>(nTaskId);
}

// Runs fn on the thread of the loop, as a descriptor's callback there, without waiting for it.
template <class Fn>
bool StartOnThread(DWORD dwThreadId, Fn fn)
{
    const int nFd = eventfd(1, EFD_NONBLOCK);
    if (nFd < 0) return false;
    return CallWithThreadEventLoop(dwThreadId, [nFd, fn](CEventLoop& loop) {
        loop.RegisterFd(nFd, EPOLLIN, [nFd, fn, pLoop = &loop](int, uint32_t) {
            pLoop->UnregisterFd(nFd);
            close(nFd);
            fn();
        });
    });
}

struct CPosted {
    UINT nMsg;
    WPARAM wParam;
    LPARAM lParam;
};

// Local time is Berlin's and the clock starts an hour before its clocks go forward.
class SurveySetReadyTest : public CAssertCounter {
protected:
    void SetUp() override
    {
        CAssertCounter::SetUp();
        CSettings::CreateGeneralSettings();
        g_pScript = &m_script;
        m_app = std::make_unique<CSetReadyApp>();
        m_app->m_nThreadID = GetCurrentThreadId();
        MSG msg;
        // Makes this thread's queue and drops what earlier tests left there.
        while (PeekMessage(&msg, 0, 0, PM_REMOVE)) {}
        taskservices::Install();
    }
    void TearDown() override
    {
        if (const auto pState = CSurveyTaskState::Find(kSurveyId)) pState->StopThreads(true, true);
        DropPosted();
        CSurveyTask::EraseAll(false);
        CTasks::EraseAll();
        CSurveyTask::SetStateFactory(nullptr);
        ITaskServices::Install(nullptr);
        m_app->m_nThreadID = 0;
        m_app.reset();
        g_pScript = nullptr;
        CAssertCounter::TearDown();
    }

    // The survey, with the server's state (bScripted: its load follows the script).
    std::shared_ptr<const CSurveyTask> AddSurvey(bool bScripted)
    {
        if (bScripted)
            CSurveyTask::SetStateFactory(&MakeScriptedState);
        else
            surveystate::InstallStateFactory();
        auto pSurvey = std::make_shared<CSurveyTask>();
        pSurvey->SetId(kSurveyId);
        pSurvey->SetName(u"Evening");
        pSurvey->SetDatabaseConnectionConfigurationId(-1);
        EXPECT_TRUE(CSurveyTask::Add(pSurvey, true));
        return CSurveyTask::GetObject(kSurveyId);
    }
    std::shared_ptr<CSurveyTaskState> State() { return CSurveyTaskState::Find(kSurveyId); }

    // The next message posted to the main thread, waiting up to 10 s of real time.
    bool NextPosted(CPosted& posted)
    {
        for (int i = 0; i < 10000; ++i) {
            MSG msg;
            if (PeekMessage(&msg, 0, 0, PM_REMOVE)) {
                posted = {msg.message, msg.wParam, msg.lParam};
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // The end of a reload: its record, taken over from the message.
    std::unique_ptr<CSurveyReloadRecord> NextReloadDone(bool& bReady)
    {
        CPosted posted{};
        if (!NextPosted(posted) || posted.nMsg != WM_MAIN_SURVEY_RELOAD_DONE) {
            ADD_FAILURE() << "no reload end posted";
            return nullptr;
        }
        bReady = posted.wParam != 0;
        return std::unique_ptr<CSurveyReloadRecord>(reinterpret_cast<CSurveyReloadRecord*>(posted.lParam));
    }
    void DropPosted()
    {
        MSG msg;
        while (PeekMessage(&msg, 0, 0, PM_REMOVE))
            if (msg.message == WM_MAIN_SURVEY_RELOAD_DONE) delete reinterpret_cast<CSurveyReloadRecord*>(msg.lParam);
    }
    // Until the reload thread of the version has answered its queue and ended its mark.
    static bool WaitReloadEnded(const CSurveyTask& version)
    {
        for (int i = 0; i < 10000 && version.IsSetReadyOnThread(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return !version.IsSetReadyOnThread();
    }
    // Returns once the survey thread has handled everything posted before.
    void DrainSurveyThread()
    {
        ASSERT_TRUE(State()->GetSurveyThread()->SendRangeMessage(WM_SURVEY_STOP_QUOTA_LOCK_PENDING_TIMER + 1, 0, 0));
    }

    CScopedTimeZone m_zone{"Europe/Berlin"};
    CTestClock m_clock{2026, 3, 29, 0, 0, 0};
    CLoadScript m_script;
    std::unique_ptr<CSetReadyApp> m_app;
};

}  // namespace

// Codes 0 and 1 carry no reply data, 2 expects the survey loaded (and says so when it is not), a message
// is posted with the result and the caller's data; a deleted survey answers 0, a loaded one 1 at once, and
// any other is loaded on its survey thread, whose result the reply follows.
TEST_F(SurveySetReadyTest, EachReplyModeAnswersAsTheSurveyStands)
{
    const struct {
        const char* pszCase;
        bool bDeleted, bLoaded;
        int nReply;
        LPARAM lData;
        const char* pszLine;
        size_t nLines;  // a survey not loaded passes its survey thread, where the line comes again
    } cases[] = {
        {"loaded, code 2", false, true, 2, 77, "SetReady received for task Evening (ID 41), which is already loaded", 1},
        {"not loaded, code 2", false, false, 2, 77,
         "Survey Evening (41) not ready when it should be (action: 77) ... loading now", 1},
        {"not loaded, code 1", false, false, 1, 0, "SetReady received for task Evening (ID 41) - loading task now", 2},
        {"not loaded, code 0", false, false, 0, 0, "SetReady received for task Evening (ID 41) - loading task now", 2},
        {"loaded, message", false, true, WM_TEST_SURVEY_READY, 1234,
         "SetReady received for task Evening (ID 41), which is already loaded", 1},
        {"not loaded, message", false, false, WM_TEST_SURVEY_READY, 1234,
         "SetReady received for task Evening (ID 41) - loading task now", 2},
        {"deleted, message", true, false, WM_TEST_SURVEY_READY, 1234,
         "SetReady received for deleted survey Evening (ID 41)!", 1},
        {"deleted, code 0", true, false, 0, 0, "SetReady received for deleted survey Evening (ID 41)!", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        const auto pSurvey = AddSurvey(false);
        ASSERT_NE(nullptr, pSurvey);
        State()->SetLoaded(c.bLoaded);
        const_cast<CSurveyTask&>(*pSurvey).SetDeleted(c.bDeleted);
        m_app->Mark();
        const bool bMessage = c.nReply > 2;
        const bool bResult = pSurvey->SetReady(c.nReply, c.lData);
        if (!c.bDeleted && !c.bLoaded && (c.nReply == 0 || bMessage)) DrainSurveyThread();
        // The survey thread's load decides what a survey that was not loaded answers.
        const bool bReady = !c.bDeleted && pSurvey->IsLoaded();
        if (c.bDeleted)
            EXPECT_FALSE(bResult);
        else if (c.bLoaded)
            EXPECT_TRUE(bResult);
        else if (c.nReply == 1 || c.nReply == 2)
            EXPECT_EQ(bReady, bResult) << "a wait request answers the load";
        else
            EXPECT_FALSE(bResult) << "posted to the survey thread: no answer yet";
        EXPECT_EQ(c.nLines, m_app->Count(c.pszLine));
        if (c.bLoaded)
            EXPECT_FALSE(m_app->HasLineStarting("Survey Evening (41) not ready")) << "a loaded survey is ready";
        CPosted posted{};
        if (bMessage) {
            ASSERT_TRUE(NextPosted(posted));
            EXPECT_EQ(WM_TEST_SURVEY_READY, posted.nMsg);
            EXPECT_EQ(bReady ? 1u : 0u, posted.wParam);
            EXPECT_EQ(1234, posted.lParam);
        }
        MSG msg;
        EXPECT_FALSE(PeekMessage(&msg, 0, 0, PM_REMOVE)) << "one reply at most";
        State()->StopThreads(true, true);
        CSurveyTask::EraseAll(false);
        CTasks::EraseAll();
    }
}

// A wait request from another thread is sent to the survey thread and returns with its load; on the
// survey thread itself the survey loads at once, without a message.
TEST_F(SurveySetReadyTest, AWaitRequestLoadsOnTheSurveyThread)
{
    const auto pSurvey = AddSurvey(true);
    m_script.bHold = true;
    std::atomic<bool> bReturned{false};
    bool bResult = false;
    std::thread socket([&] {
        bResult = pSurvey->SetReady(1);
        bReturned = true;
    });
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(m_script.hEntered, 10000));
    const DWORD dwSurveyThread = State()->GetSurveyThread()->m_nThreadID;
    EXPECT_EQ(dwSurveyThread, m_script.dwThread.load()) << "loaded on the survey thread";
    EXPECT_FALSE(m_script.bAnyThreadArgument.load());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(bReturned.load()) << "the caller waits for the load";
    SetEvent(m_script.hRelease);
    socket.join();
    EXPECT_TRUE(bResult);
    EXPECT_EQ(1, m_script.nCalls.load());

    // On the survey thread: straight into the load.
    State()->SetLoaded(false);
    m_script.bHold = false;
    m_script.bResult = false;
    ResetEvent(m_script.hEntered);
    std::atomic<int> nOnThread{-1};
    ASSERT_TRUE(StartOnThread(dwSurveyThread, [&] { nOnThread = pSurvey->SetReady(1) ? 1 : 0; }));
    for (int i = 0; i < 10000 && nOnThread.load() < 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(0, nOnThread.load()) << "the load's own result";
    EXPECT_EQ(2, m_script.nCalls.load());
    EXPECT_EQ(dwSurveyThread, m_script.dwThread.load());
    EXPECT_FALSE(m_app->HasLineStarting("SetReady(WAIT) for survey")) << "no wait on its own thread";
}

// A survey thread that does not get to the request within the lock time-out (60 000 ms) leaves the wait
// request false with a line; the request still runs later, and its answer goes nowhere. Checked at
// several phases of the clock's second.
TEST_F(SurveySetReadyTest, AWaitRequestGivesUpAfterTheLockTimeOut)
{
    const auto pSurvey = AddSurvey(true);
    m_script.bResult = false;
    const DWORD dwSurveyThread = [&] {
        State()->StartThreads();
        return State()->GetSurveyThread()->m_nThreadID;
    }();
    for (DWORD dwPhase : {0u, 400u, 999u}) {
        SCOPED_TRACE(dwPhase);
        m_clock.Advance(dwPhase);
        CSyncHandle hBusy = CreateEvent(TRUE, FALSE);
        CSyncHandle hBlocked = CreateEvent(TRUE, FALSE);
        ASSERT_TRUE(StartOnThread(dwSurveyThread, [hBusy, hBlocked] {
            SetEvent(hBlocked);
            WaitForSingleObject(hBusy, INFINITE);
        }));
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(hBlocked, 10000));
        // A socket thread asks; the clock passes its waits at once.
        std::atomic<DWORD> dwCaller{0};
        CSyncHandle hGo = CreateEvent(TRUE, FALSE);
        bool bResult = true;
        ULONGLONG nWaited = 0;
        std::thread caller([&] {
            dwCaller = GetCurrentThreadId();
            WaitForSingleObject(hGo, INFINITE);
            const ULONGLONG nStart = GetTickCount64();
            bResult = pSurvey->SetReady(1);
            nWaited = GetTickCount64() - nStart;
        });
        while (dwCaller.load() == 0) std::this_thread::yield();
        {
            CTestClock::CAutoAdvance advance(m_clock, dwCaller.load());
            SetEvent(hGo);
            caller.join();
        }
        EXPECT_FALSE(bResult);
        EXPECT_GE(nWaited, 60000u);
        EXPECT_LT(nWaited, 61000u);
        EXPECT_TRUE(m_app->HasLineStarting("SetReady(WAIT) for survey (ID 41) failed: the survey thread did not answer"));
        SetEvent(hBusy);
        DrainSurveyThread();  // the late request writes its slot after the caller left
    }
    EXPECT_EQ(3, m_script.nCalls.load()) << "each late request still loaded";
}

// While a reload runs on its thread, replies by message are queued and posted in arrival order with the
// reload's result after its own end, a wait request fails at once and code 0 answers true.
TEST_F(SurveySetReadyTest, RequestsDuringAReloadWaitForItsEnd)
{
    for (bool bLoads : {true, false}) {
        SCOPED_TRACE(bLoads);
        const auto pSurvey = AddSurvey(true);
        m_app->Mark();
        m_script.bHold = true;
        m_script.bResult = bLoads;
        ResetEvent(m_script.hEntered);
        ResetEvent(m_script.hRelease);
        pSurvey->StartSetReadyOnThread(5, kSurveyId, {12, 13}, CSurveyTask::RELOAD_WITH_DATA);
        EXPECT_TRUE(pSurvey->IsSetReadyOnThread());
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(m_script.hEntered, 10000));
        EXPECT_TRUE(m_script.bReloadArgument.load()) << "option 0x200";
        EXPECT_TRUE(m_script.bAnyThreadArgument.load());
        for (LPARAM lData : {101, 102, 103}) EXPECT_TRUE(pSurvey->SetReady(WM_TEST_SURVEY_READY + static_cast<int>(lData - 101), lData));
        EXPECT_FALSE(pSurvey->SetReady(1));
        EXPECT_EQ(1u, m_app->Count("SetReady(WAIT) received for survey Evening (ID 41) while SetReadyOnThread is in "
                                   "progress - SetReady failed!"));
        EXPECT_TRUE(pSurvey->SetReady(0));
        EXPECT_EQ(4u, m_app->Count("SetReady received for survey Evening (ID 41) while SetReadyOnThread in progress!"));
        SetEvent(m_script.hRelease);

        bool bReady = !bLoads;
        const auto pRecord = NextReloadDone(bReady);
        ASSERT_NE(nullptr, pRecord);
        EXPECT_EQ(bLoads, bReady);
        EXPECT_EQ(5, pRecord->nSourceId);
        EXPECT_EQ(kSurveyId, pRecord->nSurveyId);
        EXPECT_EQ((std::vector<LONG>{12, 13}), pRecord->arrListIds);
        EXPECT_EQ(CSurveyTask::RELOAD_WITH_DATA, pRecord->nOptions);
        for (LPARAM lData : {101, 102, 103}) {
            CPosted posted{};
            ASSERT_TRUE(NextPosted(posted));
            EXPECT_EQ(WM_TEST_SURVEY_READY + static_cast<UINT>(lData - 101), posted.nMsg);
            EXPECT_EQ(bLoads ? 1u : 0u, posted.wParam);
            EXPECT_EQ(lData, posted.lParam);
        }
        ASSERT_TRUE(WaitReloadEnded(*pSurvey));
        MSG msg;
        EXPECT_FALSE(PeekMessage(&msg, 0, 0, PM_REMOVE)) << "code 0 queued nothing";
        EXPECT_EQ(1, m_script.nCalls.load());

        // Afterwards a request takes the ordinary way again.
        m_script.bHold = false;
        EXPECT_EQ(bLoads, pSurvey->SetReady(1));
        State()->StopThreads(true, true);
        CSurveyTask::EraseAll(false);
        CTasks::EraseAll();
        m_script.nCalls = 0;
    }
}

// A newer version that replaces the survey while it reloads does not take over the old version's queue:
// the requests queued on the old one are answered all the same, and the new one never waits.
TEST_F(SurveySetReadyTest, AReplacedVersionStillAnswersTheRequestsQueuedOnIt)
{
    const auto pOld = AddSurvey(true);
    m_script.bHold = true;
    pOld->StartSetReadyOnThread(5, kSurveyId, {}, 0);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(m_script.hEntered, 10000));
    EXPECT_TRUE(pOld->SetReady(WM_TEST_SURVEY_READY, 501));

    auto pNew = std::make_shared<CSurveyTask>(*pOld);
    pNew->SetName(u"Evening v2");
    ASSERT_TRUE(CSurveyTask::Replace(pOld, pNew));
    EXPECT_FALSE(pNew->IsSetReadyOnThread()) << "a copy starts without the mark";
    SetEvent(m_script.hRelease);

    bool bReady = false;
    const auto pRecord = NextReloadDone(bReady);
    EXPECT_TRUE(bReady);
    CPosted posted{};
    ASSERT_TRUE(NextPosted(posted));
    EXPECT_EQ(WM_TEST_SURVEY_READY, posted.nMsg);
    EXPECT_EQ(1u, posted.wParam);
    EXPECT_EQ(501, posted.lParam);
    EXPECT_TRUE(WaitReloadEnded(*pOld)) << "the old version's mark is cleared";
    EXPECT_TRUE(pNew->SetReady(1)) << "loaded by the reload";
}

// Every exception of the reload's load is an error line and a failure, for the main thread and for each
// queued requester; a survey that left the registry ends the reload as failed at once.
TEST_F(SurveySetReadyTest, TheReloadThreadTurnsFailuresIntoAFailedReload)
{
    const struct {
        ELoadThrows nThrows;
        const char* pszLine;
    } cases[] = {
        {ELoadThrows::ComError, "Error in SetReadyOnThread for survey 'Evening': [QEL.Survey] questionnaire locked"},
        {ELoadThrows::FileError, nullptr},  // the file error's own text follows
        {ELoadThrows::ArchiveError, "Error in SetReadyOnThread for survey 'Evening': archive exception"},
        {ELoadThrows::Other, "Error in SetReadyOnThread for survey 'Evening'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.nThrows));
        const auto pSurvey = AddSurvey(true);
        m_script.bHold = true;
        m_script.nThrows = c.nThrows;
        ResetEvent(m_script.hEntered);
        ResetEvent(m_script.hRelease);
        pSurvey->StartSetReadyOnThread(5, kSurveyId, {}, 0);
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(m_script.hEntered, 10000));
        EXPECT_TRUE(pSurvey->SetReady(WM_TEST_SURVEY_READY, 9));
        SetEvent(m_script.hRelease);
        bool bReady = true;
        EXPECT_NE(nullptr, NextReloadDone(bReady));
        EXPECT_FALSE(bReady);
        CPosted posted{};
        ASSERT_TRUE(NextPosted(posted));
        EXPECT_EQ(0u, posted.wParam);
        EXPECT_EQ(9, posted.lParam);
        const std::string strLine =
            c.pszLine ? c.pszLine
                      : "Error in SetReadyOnThread for survey 'Evening': " +
                            U8(CFileException(CFileException::fileNotFound, 2, u"Evening.qex").GetErrorMessage());
        EXPECT_EQ(1u, m_app->Count(strLine));
        EXPECT_TRUE(WaitReloadEnded(*pSurvey));
        CSurveyTask::EraseAll(false);
        CTasks::EraseAll();
    }

    // Gone before its reload starts: failed at once, and nothing loads.
    const auto pGone = AddSurvey(true);
    m_script.nThrows = ELoadThrows::Nothing;
    m_script.nCalls = 0;
    CSurveyTask::EraseAll(false);
    CTasks::EraseAll();
    pGone->StartSetReadyOnThread(5, kSurveyId, {7}, 0);
    bool bReady = true;
    const auto pRecord = NextReloadDone(bReady);
    ASSERT_NE(nullptr, pRecord);
    EXPECT_FALSE(bReady);
    EXPECT_EQ(std::vector<LONG>{7}, pRecord->arrListIds);
    EXPECT_FALSE(pGone->IsSetReadyOnThread());
    EXPECT_EQ(0, m_script.nCalls.load());
}

// The application's reload request: its refusals by code, the request's line with the options, the
// 20-second block after a reload (either side of it, at several distances; never for the server itself),
// and the start of the reload thread.
TEST_F(SurveySetReadyTest, ReloadRequestsAreCheckedLoggedAndStarted)
{
    const auto pSurvey = AddSurvey(false);
    ISurveyReloads& reloads = *m_app;
    const int nLocal = m_app->GetLocalSupervisorSessionId();
    const int nServer = m_app->GetServerActionSourceId();
    EXPECT_EQ(111, reloads.ReloadSurvey(99999, kSurveyId, CSurveyTask::RELOAD_ALL));
    EXPECT_EQ(103, reloads.ReloadSurvey(nLocal, kSurveyId + 1, CSurveyTask::RELOAD_ALL));

    const struct {
        const char* pszCase;
        bool bServer;
        int nLastReloadSeconds;  // relative to now; 0: none
        int nResult;
    } cases[] = {
        {"never reloaded", false, 0, 0},  {"19 s ago", false, -19, 201}, {"19 s ahead", false, 19, 201},
        {"21 s ago", false, -21, 0},     {"21 s ahead", false, 21, 0},   {"server, 5 s ago", true, -5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        State()->SetLoaded(true);
        State()->SetTimeLastReload(c.nLastReloadSeconds == 0
                                       ? COleDateTime(0.0)
                                       : CTimeTools::GetCurrentTimeUTC() + COleDateTimeSpan(0, 0, 0, c.nLastReloadSeconds));
        EXPECT_EQ(c.nResult, reloads.ReloadSurvey(c.bServer ? nServer : nLocal, kSurveyId, CSurveyTask::RELOAD_ALL));
        if (c.nResult == 0) {
            bool bReady = true;
            const auto pRecord = NextReloadDone(bReady);
            ASSERT_NE(nullptr, pRecord);
            EXPECT_EQ(c.bServer ? nServer : nLocal, pRecord->nSourceId);
            EXPECT_EQ(CSurveyTask::RELOAD_ALL, pRecord->nOptions);
            // The state's own load decides the result.
            EXPECT_EQ(pSurvey->IsLoaded(), bReady);
            EXPECT_TRUE(WaitReloadEnded(*pSurvey));
        }
        m_clock.Advance(250);
    }
    EXPECT_EQ(2u, m_app->Count("Reload of survey Evening (41) by QEL/Administrator blocked because of recent reload."));
    EXPECT_EQ(3u, m_app->Count("Reload of survey Evening (ID 41) requested by QEL/Administrator. Options: lists:0, "
                               "tasks:1, resources:1, data:1, quotas:1, semi-opens:1"));
    EXPECT_EQ(1u, m_app->Count("Internal reload of survey Evening (ID 41). Options: lists:0, tasks:1, resources:1, "
                               "data:1, quotas:1, semi-opens:1"));
    EXPECT_EQ(4u, m_app->Count("Reload of survey Evening (ID 41) : unload ..."));

    // An unload that is refused (the survey's data is being exported) ends the request.
    pSurvey->SetDataBeingExported(true);
    EXPECT_EQ(105, reloads.ReloadSurvey(nServer, kSurveyId, 0x14));
    EXPECT_EQ(1u, m_app->Count("Reload of survey Evening (ID 41) aborted - unload failed"));
    EXPECT_EQ(1u, m_app->Count("Internal reload of survey Evening (ID 41). Options: lists:0, tasks:1, resources:0, "
                               "data:1, quotas:1, semi-opens:0"));
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, PM_REMOVE)) << "no reload thread";
    EXPECT_FALSE(pSurvey->IsSetReadyOnThread());
}

// The second stage records the reload's time, which blocks the next request for 20 seconds; a survey that
// is not loaded has its threads stopped instead.
TEST_F(SurveySetReadyTest, TheReloadsSecondStageRecordsItsTime)
{
    const auto pSurvey = AddSurvey(false);
    ISurveyReloads& reloads = *m_app;
    const int nLocal = m_app->GetLocalSupervisorSessionId();
    State()->StartThreads();
    CSurveyRuntime::Get().CompleteSurveyReload(nLocal, kSurveyId, {}, CSurveyTask::RELOAD_ALL);
    EXPECT_EQ(0.0, State()->GetTimeLastReload().m_dt) << "not loaded: no reload time";
    for (int i = 0; i < 10000 && State()->GetSurveyThread()->IsRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(State()->GetSurveyThread()->IsRunning());

    State()->SetLoaded(true);
    CSurveyRuntime::Get().CompleteSurveyReload(nLocal, kSurveyId, {}, CSurveyTask::RELOAD_ALL);
    EXPECT_EQ(CTimeTools::GetCurrentTimeUTC().m_dt, State()->GetTimeLastReload().m_dt);
    // The times count in whole seconds.
    m_clock.Advance(19000);
    EXPECT_EQ(201, reloads.ReloadSurvey(nLocal, kSurveyId, CSurveyTask::RELOAD_ALL));
    m_clock.Advance(2000);
    EXPECT_EQ(0, reloads.ReloadSurvey(nLocal, kSurveyId, CSurveyTask::RELOAD_ALL));
    bool bReady = true;
    EXPECT_NE(nullptr, NextReloadDone(bReady));
    EXPECT_TRUE(WaitReloadEnded(*pSurvey));
}

// The administration window's reload asks for everything, with the lists or without; the end of a data
// import asks the server for its data, quotas and semi-open answers.
TEST_F(SurveySetReadyTest, ReloadCommandsPassTheirOptions)
{
    const auto pSurvey = AddSurvey(false);
    const struct {
        const char* pszCase;
        bool bWithLists;
        const char* pszLine;
    } cases[] = {
        {"with lists", true,
         "Reload of survey Evening (ID 41) requested by QEL/Administrator. Options: lists:1, tasks:1, resources:1, "
         "data:1, quotas:1, semi-opens:1"},
        {"without lists", false,
         "Reload of survey Evening (ID 41) requested by QEL/Administrator. Options: lists:0, tasks:1, resources:1, "
         "data:1, quotas:1, semi-opens:1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        auto pCopy = std::make_shared<CSurveyTask>(*pSurvey);
        EXPECT_TRUE(pCopy->Reload(c.bWithLists));
        bool bReady = true;
        const auto pRecord = NextReloadDone(bReady);
        ASSERT_NE(nullptr, pRecord);
        EXPECT_EQ(c.bWithLists ? 0xFFE : 0xFFC, pRecord->nOptions);
        EXPECT_EQ(1u, m_app->Count(c.pszLine));
        EXPECT_TRUE(WaitReloadEnded(*pSurvey));
    }

    pSurvey->SetDataBeingImported(true);
    EXPECT_EQ(0, pSurvey->EndDataImport(true));
    EXPECT_FALSE(pSurvey->IsDataBeingImported());
    bool bReady = true;
    const auto pRecord = NextReloadDone(bReady);
    ASSERT_NE(nullptr, pRecord);
    EXPECT_EQ(m_app->GetServerActionSourceId(), pRecord->nSourceId);
    EXPECT_EQ(0x70, pRecord->nOptions);
    EXPECT_EQ(1u, m_app->Count("Internal reload of survey Evening (ID 41). Options: lists:0, tasks:0, resources:0, "
                               "data:1, quotas:1, semi-opens:1"));
    EXPECT_TRUE(WaitReloadEnded(*pSurvey));
}

// Without a quota a survey is completed once its completed interviews reach the minimum target; a change
// of the flag counts once, an unchanged answer not at all.
TEST_F(SurveySetReadyTest, CompletionWithoutAQuotaFollowsTheMinimumTarget)
{
    const auto pSurvey = AddSurvey(false);
    const struct {
        const char* pszCase;
        LONG nTarget, nCompleted;
        bool bCompleted;
        int nChanges;
    } cases[] = {
        {"target 0, none done", 0, 0, true, 1}, {"again", 0, 0, true, 0},      {"target 5, 3 done", 5, 3, false, 1},
        {"target 5, 5 done", 5, 5, true, 1},    {"target 5, 6 done", 5, 6, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        auto pVersion = std::make_shared<CSurveyTask>(*CSurveyTask::GetObject(kSurveyId));
        pVersion->SetQuotaMinimumTargetCount(c.nTarget);
        ASSERT_TRUE(CSurveyTask::Replace(CSurveyTask::GetObject(kSurveyId), pVersion));
        pVersion->SetInterviewsCompletedCount(c.nCompleted);
        const int nBefore = pVersion->GetChangeCounter();
        EXPECT_EQ(c.bCompleted, CSurveyRuntime::Get().UpdateCompleted(kSurveyId, false));
        EXPECT_EQ(c.bCompleted, pVersion->IsCompleted());
        EXPECT_EQ(nBefore + c.nChanges, pVersion->GetChangeCounter());
    }
    EXPECT_FALSE(CSurveyRuntime::Get().UpdateCompleted(kSurveyId + 1, false)) << "unknown survey";
}

// The survey run-time the other areas call: a survey that is not there cannot be asked (the caller keeps
// its data), a present one answers by its reply message; a stop of its threads reaches them.
TEST_F(SurveySetReadyTest, TheSurveyRuntimeAsksTheSurveyTask)
{
    CSurveyRuntime& runtime = CSurveyRuntime::Get();
    EXPECT_FALSE(runtime.SetReady(kSurveyId, WM_TEST_SURVEY_READY, 55));
    EXPECT_FALSE(runtime.IsLoaded(kSurveyId));
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, PM_REMOVE));

    AddSurvey(false);
    State()->SetLoaded(true);
    EXPECT_TRUE(runtime.IsLoaded(kSurveyId));
    EXPECT_TRUE(runtime.SetReady(kSurveyId, WM_TEST_SURVEY_READY, 55));
    CPosted posted{};
    ASSERT_TRUE(NextPosted(posted));
    EXPECT_EQ(WM_TEST_SURVEY_READY, posted.nMsg);
    EXPECT_EQ(1u, posted.wParam);
    EXPECT_EQ(55, posted.lParam);
    EXPECT_TRUE(runtime.SetReady(kSurveyId, 1, 0));

    State()->StartThreads();
    runtime.StopSurveyThreads(kSurveyId, true, true);
    EXPECT_FALSE(State()->GetSurveyThread()->IsRunning());
    EXPECT_FALSE(State()->GetSurveyWriteThread()->IsRunning());
}

}  // namespace surveysetreadytest
