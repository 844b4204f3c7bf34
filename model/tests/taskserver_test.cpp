// The server layer of tasks: the neutral answers without a state, loading on demand with its replies,
// completion waking the outbound groups, exports through the server's services, and backup names.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "infra/log/applog.h"
#include "model/tasks/taskservices.h"
#include "model/tasks/vbscripttask.h"
#include "platform/memfile.h"
#include "platform/msgloop.h"
#include "platform/timeutil.h"
#include "testapp.h"
#include "testsupport/logcapture.h"
#include "testsupport/tempdir.h"
#include "testsupport/timezone.h"

namespace {

// The value has to be above 2, since SetReady takes 0, 1 and 2 as reply codes and the test tells a
// message id by nReply > 2. WM_USER is 1024, so this is 1335.
constexpr UINT WM_TEST_TASK_READY = WM_USER + 311;

// Records what the task layers ask of the server.
class CRecordingTaskServices : public ITaskServices {
public:
    // The object registers itself as the server's services for its lifetime. The destructor
    // installs null and not an earlier object, so two recorders must not overlap in one test.
    CRecordingTaskServices() { Install(this); }
    ~CRecordingTaskServices() { Install(nullptr); }

    // The line gives task, source, request, result and text in this order, so "result 12 5 9 0
    // applied" is request 9 of source 5 for task 12 with result 0.
    void DeliverUpdateResult(LONG nTaskId, int nSource, int nRequestId, int nResult, const CString& strText) override
    {
        m_vecCalls.push_back("result " + std::to_string(nTaskId) + " " + std::to_string(nSource) + " " +
                             std::to_string(nRequestId) + " " + std::to_string(nResult) + " " + strText.ToUtf8());
    }
    void NotifyAgentsTaskUpdated(LONG nTaskId) override { m_vecCalls.push_back("agents " + std::to_string(nTaskId)); }
    void WakeOutboundGroupsOfTask(LONG nTaskId) override { m_vecCalls.push_back("wake " + std::to_string(nTaskId)); }
    int ExportTaskData(int nRequester, LONG nTaskId, int nOption) override
    {
        m_vecCalls.push_back("export " + std::to_string(nRequester) + " " + std::to_string(nTaskId) + " " +
                             std::to_string(nOption));
        // A fixed number lets the caller check that the return value is handed through ExportData
        // unchanged.
        return 42;
    }
    int GetOwnSource() override { return 77; }

    // All kinds of calls go into one list, so the tests can also check the order between them,
    // such as a result before the agents.
    std::vector<std::string> m_vecCalls;
};

// A kind whose state loads at once, as a kind's Load would after reading its content.
class CLoadingTaskState : public CTaskState {
public:
    explicit CLoadingTaskState(LONG nTaskId) : CTaskState(nTaskId) {}
    // Setting the flag is all that loading means here, so SetReady finds the task loaded as soon
    // as this call returns.
    bool Load(bool /*bForce*/) override
    {
        SetLoaded(true);
        return true;
    }
};

class CLoadingTask : public CTask {
protected:
    // Lock gets the state from here, so it is built with the id the task has at that moment.
    std::shared_ptr<CTaskSharedState> CreateState() const override { return std::make_shared<CLoadingTaskState>(GetId()); }
};

// Id and name come before Lock: the state takes over the id, and the name Evening appears in the
// log lines SetReady is expected to write.
std::shared_ptr<CLoadingTask> LoadableStoredTask(LONG nId)
{
    auto pTask = std::make_shared<CLoadingTask>();
    pTask->SetId(nId);
    pTask->SetName(u"Evening");
    pTask->Lock();
    return pTask;
}

}  // namespace

TEST(TaskServer, WithoutAStateEveryForwarderAnswersItsDefault)
{
    CRecordingTaskServices services;
    // The task is const, so the calls below also show that forwarders such as Load and
    // SetCompleted work through a pointer to a const task.
    const CVBScriptTask task;  // never stored: no state
    CMemFile file;
    CString strText = u"x";
    std::map<LONG, DWORD> mapChecksums;
    DWORD dwChecksum = 0;
    // The lambdas return int, so bool and int answers fit one table. The defaults are 0 except for
    // GetChangeCounter with -1 and Backup with 1. The locals above are captured by reference and
    // have to outlive the table.
    const struct {
        const char* pszOperation;
        std::function<int()> call;
        int nDefault;
    } cases[] = {
        {"Load", [&] { return task.Load(true); }, 0},
        {"Unload", [&] { return task.Unload(true, true); }, 0},
        {"SetCompleted", [&] { return task.SetCompleted(true); }, 0},
        {"LoadData", [&] { return task.LoadData(true, false, nullptr); }, 0},
        {"GetResourceChecksums text", [&] { return task.GetResourceChecksums(strText); }, 0},
        {"GetResourceChecksums map", [&] { return task.GetResourceChecksums(mapChecksums); }, 0},
        {"WriteResource", [&] { return task.WriteResource(1, &file); }, 0},
        {"GetResourceChecksum", [&] { return task.GetResourceChecksum(1, &dwChecksum); }, 0},
        {"WriteTaskData", [&] { return task.WriteTaskData(false, &file, &dwChecksum, nullptr); }, 0},
        {"GetTaskDataChecksum", [&] { return task.GetTaskDataChecksum(true, &dwChecksum, nullptr); }, 0},
        {"GetChangeCounter", [&] { return task.GetChangeCounter(); }, -1},
        {"IsSuspended", [&] { task.Suspend(1000); return static_cast<int>(task.IsSuspended()); }, 0},
        {"Backup", [&] { return task.Backup(nullptr); }, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.nDefault, c.call()) << c.pszOperation;
    // Without a state these two pass nothing on: the final list has no result or agents line,
    // although result 0 would otherwise reach the agents.
    task.NotifyStateChanged();
    task.NotifyUpdateResult(2, 5, 0, u"done");
    // Both writing cases were given this file, and neither may have put a byte into it.
    EXPECT_EQ(0u, file.GetLength());
    // Without a state the task is not completed afterwards, so its groups are told to look again.
    EXPECT_EQ(std::vector<std::string>{"wake -1"}, services.m_vecCalls);
}

// Reply code 0 and 1 answer by the result only, 2 expects the task loaded, and a message id is posted with
// the result and the caller's record: for a deleted task with 0, for a loaded or newly loaded one with 1.
TEST(TaskServer, SetReadyLoadsOnDemandAndPostsItsReply)
{
    CTestSharedApp app;
    ASSERT_TRUE(app.CreateThread());
    // The log has to keep lines of both debug levels, because the table expects LOG_LEVEL_DEBUG1
    // for deleted tasks and LOG_LEVEL_DEBUG2 for the others.
    CMemoryAppLog log(2);
    // The application keeps the messages of all cases, so the wait below needs the running total
    // and not a count per case.
    int nPosts = 0;
    // The second case is deleted and loaded at once: deletion decides first, so the result is
    // false and the posted value 0.
    const struct {
        const char* pszCase;
        bool bDeleted, bLoaded;
        int nReply;
        bool bResult;
        const char* pszLog;
    } cases[] = {
        {"deleted, code 0", true, false, 0, false, "SetReady received for deleted task Evening (ID 7)!"},
        {"deleted, message", true, true, WM_TEST_TASK_READY, false, "SetReady received for deleted task Evening (ID 7)!"},
        {"loaded, code 2", false, true, 2, true, "SetReady received for task Evening (ID 7), which is already loaded"},
        {"loaded, message", false, true, WM_TEST_TASK_READY, true,
         "SetReady received for task Evening (ID 7), which is already loaded"},
        {"not loaded, code 1", false, false, 1, true, "SetReady received for task Evening (ID 7) - loading task now"},
        {"not loaded, message", false, false, WM_TEST_TASK_READY, true,
         "SetReady received for task Evening (ID 7) - loading task now"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        // A new task per case keeps a loaded or deleted flag from reaching the next one.
        const auto pTask = LoadableStoredTask(7);
        pTask->SetDeleted(c.bDeleted);
        // The flag is set on the state directly, so the case starts as loaded without a call to
        // Load and without a log line.
        pTask->GetTaskState()->SetLoaded(c.bLoaded);
        const size_t nLinesBefore = log.Lines().size();
        const bool bMessage = c.nReply > 2;
        EXPECT_EQ(c.bResult, pTask->SetReady(c.nReply, bMessage ? 1234 : 0));
        const auto lines = log.Lines();
        ASSERT_EQ(nLinesBefore + 1, lines.size());
        EXPECT_EQ(c.pszLog, lines.back().second.ToUtf8());
        EXPECT_EQ(c.bDeleted ? LOG_LEVEL_DEBUG1 : LOG_LEVEL_DEBUG2, lines.back().first);
        // A deleted task keeps the loaded flag it had; a task that is not deleted is loaded
        // afterwards in either case.
        EXPECT_EQ(c.bLoaded || !c.bDeleted, pTask->IsLoaded()) << "a deleted task is not loaded";
        if (!bMessage)
            continue;
        ++nPosts;
        // The message is handled on the application's thread, so the test has to wait for it
        // before it looks at the last one received.
        ASSERT_TRUE(app.WaitReceived(static_cast<size_t>(nPosts)));
        const auto received = app.Received().back();
        EXPECT_EQ(WM_TEST_TASK_READY, received.nMsg);
        EXPECT_EQ(c.bResult ? 1u : 0u, received.wParam);
        EXPECT_EQ(1234, received.lParam);
    }
    // Ending the thread and waiting for it makes the number of received messages final, so a post
    // for code 0, 1 or 2 would show in the count.
    ASSERT_TRUE(::PostThreadMessage(app.m_nThreadID, WM_QUIT, 0, 0));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(app.m_hThread, 10000));
    EXPECT_EQ(static_cast<size_t>(nPosts), app.Received().size()) << "codes 0, 1 and 2 post nothing";
}

TEST(TaskServer, CompletionExportsAndTheOwnSourceGoThroughTheServices)
{
    CRecordingTaskServices services;
    const auto pTask = LoadableStoredTask(12);
    EXPECT_TRUE(pTask->SetCompleted(true));
    EXPECT_TRUE(services.m_vecCalls.empty()) << "a completed task wakes no group";
    // Taking the completion back is what wakes the groups, as there may be work for them again.
    EXPECT_TRUE(pTask->SetCompleted(false));
    // The task puts its own id between the two arguments, giving "export 3 12 0", and returns the
    // 42 of the services.
    EXPECT_EQ(42, pTask->ExportData(3, 0));
    EXPECT_EQ((std::vector<std::string>{"wake 12", "export 3 12 0"}), services.m_vecCalls);

    // Export ends: the flag goes only when asked, the change counts either way.
    pTask->SetDataBeingExported(true);
    // The counter is compared with its value here, so the test does not depend on how many changes
    // came before.
    const int nBefore = pTask->GetChangeCounter();
    pTask->EndDataExport(false);
    EXPECT_TRUE(pTask->IsDataBeingExported());
    EXPECT_EQ(nBefore + 1, pTask->GetChangeCounter());
    EXPECT_FALSE(pTask->Unload(true, true)) << "refused while exporting";
    pTask->EndDataExport(true);
    EXPECT_FALSE(pTask->IsDataBeingExported());
    EXPECT_EQ(nBefore + 2, pTask->GetChangeCounter());
    // With neither data nor resources chosen the unload succeeds but does not count as a change.
    EXPECT_TRUE(pTask->Unload(false, false));
    EXPECT_EQ(nBefore + 2, pTask->GetChangeCounter()) << "an unload of nothing changes nothing";

    // A successful update result reaches its sender and then the agents.
    services.m_vecCalls.clear();
    pTask->NotifyUpdateResult(5, 9, 0, u"applied");
    // A result other than 0 goes to its sender alone; the agents are told only about an update
    // that was applied.
    pTask->NotifyUpdateResult(5, 10, 113, u"bad checksum");
    EXPECT_EQ((std::vector<std::string>{"result 12 5 9 0 applied", "agents 12", "result 12 5 10 113 bad checksum"}),
              services.m_vecCalls);
}

// The names carry the UTC time (not local time), the extension inside the name gives way to it too, and
// only an existing plain backup moves the names on.
TEST(TaskServer, BackupNamesCountOnWhilePlainBackupsExist)
{
    // Berlin is two hours ahead of UTC on this day, so a name made from local time would show
    // 09-08-09 instead of 07-08-09.
    CScopedTimeZone zone("Europe/Berlin");
    CTestClock clock(2024, 5, 6, 7, 8, 9);
    CTempDir dir;
    auto pTask = std::make_shared<CVBScriptTask>();
    // The extension stands in the middle of the name on purpose: ".sqx" is replaced there by the
    // bracketed time, and the time is added once more at the end.
    pTask->SetName(u"Week.sqx plan");
    // Neither this folder nor the backups folder below it exists yet, so the call has to make
    // both.
    pTask->SetWorkingDirectory(CString::FromUtf8(dir.Dir()) + u"/work/");
    const std::string strFolder = dir.Dir() + "/work/QEL-Backups/";
    const std::string strBase = strFolder + "Week [2024-05-06 07-08-09] plan [2024-05-06 07-08-09]";

    CString strPlain, strZip, strError;
    ASSERT_TRUE(pTask->GetBackupFileNames(strPlain, strZip, &strError)) << strError.ToUtf8();
    EXPECT_EQ(strBase + ".sqx", strPlain.ToUtf8());
    EXPECT_EQ(strBase + ".zip", strZip.ToUtf8());
    struct stat st {};
    EXPECT_EQ(0, stat(strFolder.c_str(), &st)) << "the folders are made";

    // The temporary stream closes at the end of the statement, so the file exists before the next
    // call looks for it.
    std::ofstream(strBase + ".zip") << "zip";
    ASSERT_TRUE(pTask->GetBackupFileNames(strPlain, strZip, nullptr));
    EXPECT_EQ(strBase + ".zip", strZip.ToUtf8()) << "a zip alone does not move the names";

    // With the plain name and " (1)" taken, the next free number is 2. The zip name gets the same
    // number, although no numbered zip exists.
    std::ofstream(strBase + ".sqx") << "1";
    std::ofstream(strBase + " (1).sqx") << "2";
    ASSERT_TRUE(pTask->GetBackupFileNames(strPlain, strZip, nullptr));
    EXPECT_EQ(strBase + " (2).sqx", strPlain.ToUtf8());
    EXPECT_EQ(strBase + " (2).zip", strZip.ToUtf8());

    // A folder that cannot be made is reported in the caller's text.
    std::ofstream(dir.Dir() + "/file") << "x";
    // The path now names a regular file, so no folder can be made below it.
    pTask->SetWorkingDirectory(CString::FromUtf8(dir.Dir()) + u"/file");
    strError.Empty();
    EXPECT_FALSE(pTask->GetBackupFileNames(strPlain, strZip, &strError));
    EXPECT_EQ(0, strError.Find(u"Can not create directory '")) << strError.ToUtf8();
    // Find gives -1 for a missing text, so a result above 0 shows that the path and task name
    // follow the opening words.
    EXPECT_LT(0, strError.Find(u"/file' for backups of task 'Week.sqx plan'.\n")) << strError.ToUtf8();
}
