// Task files and the messages about them: the working copy's path, the background edit with its end on
// the application thread, the supervisor export dialog and the results of exports, imports and package
// imports as the local user sees them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "infra/util/utilities.h"
#include "model/core/qxsharedapp.h"
#include "model/core/saveerror.h"
#include "model/core/stringtable.h"
#include "model/tasks/surveysynchroniseresult.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/vbscripttask.h"
#include "model/tasks/vxscripttask.h"
#include "platform/msgloop.h"
#include "platform/synch.h"
#include "testsupport/assertcount.h"
#include "testsupport/tempdir.h"
#include "testsupport/timezone.h"
#include "testapp.h"
#include "tevcmn/timetools.h"

namespace {

// A path that does not exist makes stat fail and so counts as no folder.
bool IsFolder(const std::string& strPath)
{
    struct stat st {};
    return stat(strPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// True for files and folders alike; the tests use it for both.
bool Exists(const std::string& strPath)
{
    struct stat st {};
    return stat(strPath.c_str(), &st) == 0;
}

// The local user: records what is shown and answers questions and dialogs as told. Thread messages reach
// the application's own handlers.
class CUserApp : public CTestSharedApp {
public:
    CUserApp() : CTestSharedApp(u"qeltasks") {}

    // Texts are kept as UTF-8 so they can be compared with plain literals. The caption stays empty
    // for boxes that have none.
    struct CShown {
        std::string strText;
        UINT nType;
        std::string strCaption;
    };

    // The qualified call goes past CTestSharedApp straight to CQxSharedApp. The edit tests depend
    // on the real handling, since that is where the end of an edit leads to the question and the
    // release.
    BOOL OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) override
    {
        return CQxSharedApp::OnThreadMessage(nMsg, wParam, lParam);
    }
    // Runs while the test may be waiting in WaitUnlocked. The inner block gives the mutex back
    // before the notification, so the woken thread does not run into a lock that is still held.
    void UnlockObjectLocal(SHORT nLockCode, LONG nId) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mtxUser);
            m_vecUnlocked.push_back({nLockCode, nId});
        }
        m_cvUnlocked.notify_all();
    }
    // No lock is taken for the shown boxes or the task dialogs: the tests that read them call the
    // showing methods on their own thread.
    void ShowMessageBox(const CString& strText, UINT nType) override { m_vecShown.push_back({strText.ToUtf8(), nType, ""}); }
    void ShowCaptionedMessageBox(const CString& strText, const CString& strCaption, UINT nType) override
    {
        m_vecShown.push_back({strText.ToUtf8(), nType, strCaption.ToUtf8()});
    }
    // A question about an edit is asked on the application's thread, so the record is written
    // under the lock. The answer must be set before that thread starts.
    int ShowQuestionBox(const CString& strText, UINT nType) override
    {
        std::lock_guard<std::mutex> lock(m_mtxUser);
        m_vecQuestions.push_back({strText.ToUtf8(), nType, ""});
        return m_nAnswer;
    }
    // Two separate results: the button pressed goes out through the reference, while the return
    // value says whether the dialog worked at all. A test can thus let the dialog fail and still
    // name a button.
    int ShowTaskDialog(const CTaskDialog& dialog, int& nButton) override
    {
        m_vecDialogs.push_back(dialog);
        nButton = m_nButton;
        return m_nDialogStatus;
    }

    // Counts the releases since the app was created, not since the last call. Because the
    // condition is checked before waiting, a release that came earlier is not missed. After ten
    // seconds it gives up and returns false, so a lost release fails the test instead of hanging
    // it.
    bool WaitUnlocked(size_t nCount)
    {
        std::unique_lock<std::mutex> lock(m_mtxUser);
        return m_cvUnlocked.wait_for(lock, std::chrono::seconds(10), [&] { return m_vecUnlocked.size() >= nCount; });
    }

    std::mutex m_mtxUser;
    std::condition_variable m_cvUnlocked;
    std::vector<std::pair<SHORT, LONG>> m_vecUnlocked;
    std::vector<CShown> m_vecQuestions;
    std::vector<CShown> m_vecShown;
    std::vector<CTaskDialog> m_vecDialogs;
    int m_nAnswer = IDNO;
    int m_nButton = 0;
    int m_nDialogStatus = 0;
};

// A survey task as the server's would update itself from a file and take supervisor export files.
class CRecordingSurvey : public CSurveyTask {
public:
    // Held by a shared pointer, so the records can be read without going through the task. It also
    // lets the overrides below record at all: they are const and could not add to plain members.
    struct CCalls {
        std::mutex mtx;
        std::vector<std::pair<std::string, bool>> vecUpdates;
        std::vector<std::pair<std::string, LONG>> vecExports;
    };
    explicit CRecordingSurvey(std::shared_ptr<CCalls> pCalls) : m_pCalls(std::move(pCalls)) {}

    // Records the request and reports success, but leaves the file where it is even when told to
    // delete it. That is why the edit test finds the copy still there after an update.
    bool UpdateFromFileInteractive(const CString& strPath, bool bDeleteFile) const override
    {
        std::lock_guard<std::mutex> lock(m_pCalls->mtx);
        m_pCalls->vecUpdates.push_back({strPath.ToUtf8(), bDeleteFile});
        return true;
    }
    // Called on the test's own thread, so no lock is needed here.
    void HandleSupervisorExportFile(const CString& strPath, LONG nCount) const override
    {
        m_pCalls->vecExports.push_back({strPath.ToUtf8(), nCount});
    }

    std::shared_ptr<CCalls> m_pCalls;
};

// The editor of the desktop, a program outside the process: changes the file or leaves it.
class CStandInEditor : public CUtilities::IFileEditor {
public:
    // Returns true whether or not the file was changed, as an editor does that was opened and
    // closed. What happened to the file has to be found out from the file itself.
    bool EditAndWait(const CString& strPath) override
    {
        m_vecOpened.push_back(strPath.ToUtf8());
        // Appending makes the file longer, so the change shows in its size as well as its content.
        // The stream is a temporary and is closed before the method returns.
        if (m_bChange)
            std::ofstream(strPath.ToUtf8(), std::ios::app) << "edited";
        return true;
    }
    bool m_bChange = false;
    std::vector<std::string> m_vecOpened;
};

class TaskFilesTest : public ::testing::Test {
protected:
    // The editor is handed over as a bare pointer to a member of this fixture. TearDown has to
    // take it back before the member is destroyed.
    void SetUp() override { CUtilities::SetFileEditor(&m_editor); }
    void TearDown() override
    {
        CUtilities::SetFileEditor(nullptr);
        CTasks::EraseAll();
    }

    // The order of these members matters: the temp folder setting is built from the directory and
    // so must come after it. On destruction the setting goes first and the directory after it.
    CTempDir m_dir;
    CScopedTmpDir m_tmp{m_dir.Dir()};
    CStandInEditor m_editor;
};

// The edits run on their own thread and end on the application's.
class TaskFileEditTest : public TaskFilesTest {};

}  // namespace

TEST_F(TaskFilesTest, EditCopyPathIsANewFolderWithTheTaskFilesName)
{
    CUserApp app;
    const std::string strTemp = app.GetTempFolder().ToUtf8();
    // The kind selects the class below: 0 survey, 1 VBScript, 2 VxScript. The first two replace
    // the extension or add one, the third keeps its own. A backslash separates folders too, and
    // the dot in "sur.veys" belongs to a folder, so it must not be taken for the start of an
    // extension.
    const struct {
        int nKind;
        const char16_t* pszPath;
        const char* pszName;
    } cases[] = {
        {0, u"/srv/surveys/Study.qes", "Study.qex"},
        {0, u"C:\\Surveys\\Study.QES", "Study.qex"},
        {0, u"/srv/sur.veys/Study", "Study.qex"},
        {1, u"/srv/scripts/Welcome.txt", "Welcome.sqx"},
        {1, u"/srv/scripts/Welcome", "Welcome.sqx"},
        {2, u"/srv/flows/Hotline.vxx", "Hotline.vxx"},
        {2, u"/srv/flows/Hotline.ctx", "Hotline.ctx"},
    };
    std::vector<std::string> vecFolders;
    for (const auto& c : cases) {
        std::unique_ptr<CTaskBase> pTask;
        if (c.nKind == 0)
            pTask = std::make_unique<CSurveyTask>();
        else if (c.nKind == 1)
            pTask = std::make_unique<CVBScriptTask>();
        else
            pTask = std::make_unique<CVxScriptTask>();
        pTask->SetPath(c.pszPath);
        CString strPath;
        ASSERT_TRUE(pTask->PrepareEditCopyPath(strPath)) << c.pszName;
        const std::string str = strPath.ToUtf8();
        ASSERT_EQ(strTemp, str.substr(0, strTemp.size()));
        // The temp folder's path must end with a slash for this to work: what follows it then
        // starts directly with the name of the new folder.
        const std::string strRest = str.substr(strTemp.size());
        const size_t nSlash = strRest.find('/');
        ASSERT_NE(std::string::npos, nSlash);
        const std::string strGuid = strRest.substr(0, nSlash);
        // A GUID has 32 hexadecimal digits and 4 hyphens, 36 characters together; braces would
        // make it 38.
        EXPECT_EQ(36u, strGuid.size()) << strGuid;  // without braces
        EXPECT_EQ(c.pszName, strRest.substr(nSlash + 1));
        EXPECT_TRUE(IsFolder(strTemp + strGuid));
        EXPECT_FALSE(Exists(str));  // the copy is the caller's to write
        // Three of the tasks give a copy named Study.qex. A folder of its own for each keeps one
        // edit from overwriting another's file.
        for (const std::string& strOther : vecFolders)
            EXPECT_NE(strOther, strGuid);
        vecFolders.push_back(strGuid);
    }
    // The folders go at exit.
    app.RemoveTempFiles();
    for (const std::string& strGuid : vecFolders)
        EXPECT_FALSE(Exists(strTemp + strGuid));
}

TEST_F(TaskFilesTest, EditCopyPathFailsWithoutTouchingThePath)
{
    CSurveyTask task;
    task.SetPath(u"/srv/surveys/Study.qes");
    {
        // Too long for the path buffers.
        CUserApp app;
        // Gives a path of 309 characters: 5 for the folder, 300 for the name and 4 for the
        // extension.
        task.SetPath(CString(u"/srv/") + CString(std::u16string(300, u'x').c_str()) + u".qes");
        CString strPath = u"untouched";
        EXPECT_FALSE(task.PrepareEditCopyPath(strPath));
        EXPECT_EQ(CString(u"untouched"), strPath);
    }
    {
        // A temp folder nobody, not even root, can make folders in.
        CScopedTmpDir proc("/proc");
        CUserApp app;
        // A path of ordinary length again, which leaves the temp folder as the sole reason to
        // fail.
        task.SetPath(u"/srv/surveys/Study.qes");
        CString strPath = u"untouched";
        EXPECT_FALSE(task.PrepareEditCopyPath(strPath));
        EXPECT_EQ(CString(u"untouched"), strPath);
    }
}

// Follows an edit from the working copy to its end. The question depends on whether the file
// changed or the offer was demanded, the update on the answer, and the fate of the file on both
// the answer and the delete flag.
TEST_F(TaskFileEditTest, EndOfAnEditOffersTheUpdateAndReleasesTheTask)
{
    const struct {
        bool bChange, bOfferAlways, bDeleteAfterUse;
        int nAnswer;
        bool bAsked, bUpdated, bFileKept;
    } cases[] = {
        {false, false, true, IDYES, false, false, false},  // unchanged: nothing to offer; the copy goes
        {true, false, true, IDYES, true, true, true},      // the update deletes the copy itself
        {true, false, true, IDNO, true, false, false},
        {false, true, false, IDYES, true, true, true},     // a chosen file: offered anyway, never deleted
        {false, true, false, IDNO, true, false, true},
        {true, false, false, IDNO, true, false, true},
    };
    LONG nTaskId = 700;
    for (const auto& c : cases) {
        ++nTaskId;
        // A new app for each case, so its records start empty and entry 0 belongs to this case.
        CUserApp app;
        // Set before the thread is started, because the answer is read on that thread.
        app.m_nAnswer = c.nAnswer;
        ASSERT_TRUE(app.CreateThread());
        auto pCalls = std::make_shared<CRecordingSurvey::CCalls>();
        auto pTask = std::make_shared<CRecordingSurvey>(pCalls);
        pTask->SetId(nTaskId);
        // Names are unique in the registry; a '%' of one is no placeholder.
        const CString strName = CString(u"Sales 100% ") + CString::FromUtf8(std::to_string(nTaskId));
        pTask->SetName(strName);
        pTask->SetPath(u"/srv/surveys/Sales.qes");
        ASSERT_TRUE(CTasks::Add(pTask, true));

        CString strCopy;
        ASSERT_TRUE(pTask->PrepareEditCopyPath(strCopy));
        // PrepareEditCopyPath makes the folder but not the file, so the copy has to be written
        // before the edit begins.
        std::ofstream(strCopy.ToUtf8()) << "questionnaire";
        m_editor.m_bChange = c.bChange;
        pTask->EditFileInBackground(strCopy, c.bDeleteAfterUse, c.bOfferAlways);
        // The quit message may be posted only after the release has been seen. Sent earlier, it
        // could end the message loop before the end of the edit arrives there.
        ASSERT_TRUE(app.WaitUnlocked(1));
        ASSERT_TRUE(::PostThreadMessage(app.m_nThreadID, WM_QUIT, 0, 0));
        // Waits until the thread has ended. After that nothing writes to the records any more, and
        // they can be read below without the lock.
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(app.m_hThread, 10000));

        const std::string strCase = std::to_string(nTaskId);
        // Checked in each case: the task is released whether the update was offered or not,
        // accepted or declined.
        EXPECT_EQ((std::pair<SHORT, LONG>{7, nTaskId}), app.m_vecUnlocked.at(0)) << strCase;
        ASSERT_EQ(c.bAsked ? 1u : 0u, app.m_vecQuestions.size()) << strCase;
        if (c.bAsked) {
            CString strQuestion;
            // The name is an argument and not part of the format, so its '%' has to show up
            // unchanged in the question.
            strQuestion.Format(LoadStringText(IDS_UPDATE_TASK_FROM_EDIT), strName);
            EXPECT_EQ(strQuestion.ToUtf8(), app.m_vecQuestions[0].strText);
            EXPECT_EQ(MB_YESNO | MB_ICONQUESTION, app.m_vecQuestions[0].nType);
        }
        ASSERT_EQ(c.bUpdated ? 1u : 0u, pCalls->vecUpdates.size()) << strCase;
        // The update gets the path of the copy and the caller's delete flag unchanged. From then
        // on the deletion is the update's business.
        if (c.bUpdated)
            EXPECT_EQ((std::pair<std::string, bool>{strCopy.ToUtf8(), c.bDeleteAfterUse}), pCalls->vecUpdates[0]);
        // In the updated cases the file is still there because the recording task does not delete
        // it. In the declined case with the delete flag it is gone, so there the edit itself
        // cleaned up.
        EXPECT_EQ(c.bFileKept, Exists(strCopy.ToUtf8())) << strCase;
        app.RemoveTempFiles();
    }
    EXPECT_EQ(6u, m_editor.m_vecOpened.size());
}

// The edit accepts files below the app's own temp folder and refuses others, without opening,
// offering or deleting them.
TEST_F(TaskFileEditTest, OnlyWorkingCopiesAreOpened)
{
    CUserApp app;
    ASSERT_TRUE(app.CreateThread());
    auto pCalls = std::make_shared<CRecordingSurvey::CCalls>();
    auto pTask = std::make_shared<CRecordingSurvey>(pCalls);
    pTask->SetId(801);
    ASSERT_TRUE(CTasks::Add(pTask, true));
    const std::string strForeign = m_dir.Utf8("Study.qex");
    std::ofstream(strForeign) << "x";
    // Begins with the temp folder's path but leaves it again through "..". Comparing the beginning
    // of the path is therefore not enough to recognise a working copy.
    const std::string strEscape = app.GetTempFolder().ToUtf8() + "../Study.qex";
    // Both flags are on, so an accepted path would lead to a question and possibly a deletion.
    // That neither happens shows that the path was turned down.
    pTask->EditFileInBackground(CString::FromUtf8(strForeign), true, true);
    pTask->EditFileInBackground(CString::FromUtf8(strEscape), true, true);
    // A refused edit releases its task as well; otherwise the task would stay locked although no
    // editor is open.
    ASSERT_TRUE(app.WaitUnlocked(2));
    ASSERT_TRUE(::PostThreadMessage(app.m_nThreadID, WM_QUIT, 0, 0));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(app.m_hThread, 10000));
    EXPECT_TRUE(m_editor.m_vecOpened.empty());
    EXPECT_TRUE(app.m_vecQuestions.empty());
    EXPECT_TRUE(Exists(strForeign));  // not this process's to delete
    // Each of the two refusals leaves one error.
    EXPECT_EQ(2u, app.Errors().size());
}

TEST_F(TaskFilesTest, SupervisorExportDialogAnswers)
{
    // New York is four hours behind UTC in July, so 03:30 on the 1st must appear as 23:30 on June
    // 30. That a whole date changes makes a missing conversion easy to see.
    CScopedTimeZone zone("America/New_York");
    CSurveyTask task;
    task.SetName(u"Sales");
    COleDateTime odtExport;
    odtExport.SetDateTime(2026, 7, 1, 3, 30, 0);  // 23:30 the day before in New York
    // Button 101 is the one way to get false, and only if the dialog worked. An unknown button
    // such as 7 and a failed dialog both give true and one assertion; the last row names button
    // 101 to show that the failure outweighs it.
    const struct {
        int nStatus, nButton;
        bool bAnswer;
        int nAsserts;
    } cases[] = {
        {0, 101, false, 0}, {0, 102, true, 0}, {0, IDCANCEL, true, 0}, {0, IDCLOSE, true, 0},
        {0, 7, true, 1},    {1, 101, true, 1},
    };
    for (const auto& c : cases) {
        CScopedAssertCount asserts;
        CUserApp app;
        app.m_nDialogStatus = c.nStatus;
        app.m_nButton = c.nButton;
        EXPECT_EQ(c.bAnswer, task.ShowSupervisorExportDialog(odtExport)) << c.nButton;
        EXPECT_EQ(AssertsInDebug(c.nAsserts), g_nAsserts.load()) << c.nButton;
        ASSERT_EQ(1u, app.m_vecDialogs.size());
        const CQxSharedApp::CTaskDialog& dialog = app.m_vecDialogs[0];
        EXPECT_EQ(CString(u"Supervisor Export"), dialog.strTitle);
        EXPECT_EQ(LoadStringText(64351), dialog.strMainInstruction);
        CString strContent;
        // The time is expected as local time here, although the method was given UTC.
        strContent.Format(LoadStringText(64352), CString(u"Sales"), CString(u"2026-06-30 23:30:00"));
        EXPECT_EQ(strContent, dialog.strContent);
        EXPECT_EQ(MB_ICONINFORMATION, dialog.nIcon);
        EXPECT_TRUE(dialog.bCommandLinks);
        ASSERT_EQ(2u, dialog.vecButtons.size());
        EXPECT_EQ(101, dialog.vecButtons[0].nId);
        EXPECT_EQ(LoadStringText(64353), dialog.vecButtons[0].strText);
        EXPECT_EQ(102, dialog.vecButtons[1].nId);
        EXPECT_EQ(LoadStringText(64354), dialog.vecButtons[1].strText);
    }
}

TEST_F(TaskFilesTest, ExportAndImportResultsForTheLocalUser)
{
    CUserApp app;
    auto pCalls = std::make_shared<CRecordingSurvey::CCalls>();
    CRecordingSurvey task(pCalls);
    // One result serves the whole test. Path, count and error text stay the same, and just the
    // code and the flag change, so the different outcomes come from those two.
    CSurveySynchroniseResult result;
    result.SetOutputText(u"/srv/exports/Sales [2026-03-01 08-00-00].zip");
    result.SetRecordCount(12);
    result.SetErrorText(u"disk full");

    // Export: a success hands the file on, a failure is shown with the error icon.
    result.SetResultCode(0);
    // On success the output text is taken as the path of the file and passed on together with the
    // count of 12, with no box shown.
    task.ShowExportResult(result);
    ASSERT_EQ(1u, pCalls->vecExports.size());
    EXPECT_EQ((std::pair<std::string, LONG>{"/srv/exports/Sales [2026-03-01 08-00-00].zip", 12}), pCalls->vecExports[0]);
    EXPECT_TRUE(app.m_vecShown.empty());
    result.SetResultCode(5);
    task.ShowExportResult(result);
    CString strText;
    // The second argument is true for the export's wording and false for the import's further
    // down. The expected text comes from the result itself, so the test checks which one is shown,
    // not how it is phrased.
    result.GetMessageText(strText, true);
    ASSERT_EQ(1u, app.m_vecShown.size());
    EXPECT_EQ(strText.ToUtf8(), app.m_vecShown[0].strText);
    EXPECT_EQ(MB_OK | MB_ICONERROR, app.m_vecShown[0].nType);
    // Still the one call from the success above: a failed export must not hand on a file, although
    // the result still carries a path.
    EXPECT_EQ(1u, pCalls->vecExports.size());

    // Import: shown with the icon of its outcome, unless the import asked for silence.
    app.m_vecShown.clear();
    for (int nCode : {0, 5}) {
        result.SetResultCode(nCode);
        // The flag silences the import's message for a failure just as for a success, which is why
        // both codes go through it.
        result.SetIntFlag(true);
        task.ShowImportResult(result);
        EXPECT_TRUE(app.m_vecShown.empty()) << nCode;
        result.SetIntFlag(false);
        task.ShowImportResult(result);
        ASSERT_EQ(1u, app.m_vecShown.size()) << nCode;
        result.GetMessageText(strText, false);
        EXPECT_EQ(strText.ToUtf8(), app.m_vecShown[0].strText);
        EXPECT_EQ(MB_OK | (nCode == 0 ? MB_ICONINFORMATION : MB_ICONERROR), app.m_vecShown[0].nType);
        // Emptied for the next round, which begins by expecting that nothing was shown.
        app.m_vecShown.clear();
    }
}

TEST_F(TaskFilesTest, PackageImportResult)
{
    CUserApp app;
    // The '%' in the name must come through as it is. The error text is given although the import
    // succeeded, and must not appear in the message.
    ShowPackageImportResult(u"Sales 100%.tsk", true, u"ignored");
    ShowPackageImportResult(u"Sales.tsk", false, u"The package is damaged");
    ASSERT_EQ(2u, app.m_vecShown.size());
    EXPECT_EQ("Package 'Sales 100%.tsk' has been successfully imported.", app.m_vecShown[0].strText);
    EXPECT_EQ(MB_OK | MB_ICONINFORMATION, app.m_vecShown[0].nType);
    EXPECT_EQ("An error has occurred while importing package 'Sales.tsk'.\nError: The package is damaged",
              app.m_vecShown[1].strText);
    EXPECT_EQ(MB_OK | MB_ICONERROR, app.m_vecShown[1].nType);
    for (const auto& shown : app.m_vecShown)
        EXPECT_EQ("Package Import Result", shown.strCaption);
}
