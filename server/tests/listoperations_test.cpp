// The whole-list operations of a running list on both backends: what each request records and hands to
// the worker, and what the worker then does to the list's contacts: the export to a list file with its
// answer to the source, the switches between the channels with the list job's close, the update from the
// external data, the mail channel's records and questions, and the upkeep of the call-back suspension.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <mutex>
#include <string>
#include <vector>

#include "db/dbconnection.h"
#include "model/core/mainthreadmessages.h"
#include "model/lists/contactlist.h"
#include "model/lists/mailingoptions.h"
#include "model/settings/generalsetting.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "model/tasks/surveytask.h"
#include "platform/timeutil.h"
#include "server/base/mainthreadfeeds.h"
#include "server/app/qelapp.h"
#include "server/configdb/qeldb.h"
#include "server/lists/listoperations.h"
#include "server/lists/listruntimelink.h"
#include "server/lists/listthreads.h"
#include "server/lists/lsthelper.h"
#include "tevcmn/propertylist.h"
#include "server/tests/listdbfixture.h"
#include "server/tests/listoperationpeers.h"
#include "tevcmn/timetools.h"
#include "testsupport/tempdir.h"

// The file's own namespace keeps its names from the files compiled with it.
namespace listoperationstest {

using namespace listoperations;
using namespace listoperationpeers;

namespace {

// A list job as the operations see it. It names who gets the result mail and counts how often it
// is closed, so a test can tell a job closed once from one left open or closed twice.
class CJobInstance : public IListJobInstance {
public:
    CString GetNotificationRecipients() const override { return u"ops@example.org"; }
    bool HasSchedule() const override { return m_bScheduled; }
    void Finish() override { ++m_nFinished; }
    // Decides how the result mail's subject begins: the update tests expect "Scheduled update with
    // external data" when it is set and "Update with external data" when it is not.
    bool m_bScheduled = false;
    // Atomic because the worker may close the job while the test thread holds it too.
    std::atomic<int> m_nFinished{0};
};

// Runs list 7 with a real worker thread on the fixture's database, while the application and the
// survey, web and mail side are recorders. A test makes a request, calls Flush to let the worker
// finish, and then compares the records and the rows.
class ListOperationsTest : public CListDbTest {
protected:
    std::vector<CContactListField> Fields() const override
    {
        // The update from external data depends on the external unique id among these fields; one
        // test replaces them with Name alone to take it away.
        return {Field("ExtId", 4, 0, 1), Field("Name", 10, 50), Field("Phone", 10, 20, 2), Field("Mail", 10, 80, 3)};
    }
    void SetUp() override
    {
        // Has to come before EnsureListThreadStarted below, which needs the factory to make the
        // worker.
        listthreads::InstallThreadFactory();
        CListDbTest::SetUp();
        // A failed ASSERT in the base SetUp leaves only that function, so its outcome has to be
        // asked for here before the list is used.
        if (HasFatalFailure() || IsSkipped()) return;
        m_pApp = std::make_unique<CRecordingListApp>();
        SetAppLog(&m_log);
        MSG msg;
        PeekMessage(&msg, 0, 0, PM_NOREMOVE);  // this thread is the application's main thread here
        // The recorders are in place before the worker starts, so nothing it does can miss them.
        SetServices(&m_services);
        ASSERT_TRUE(m_pList->EnsureListThreadStarted(true));
        // A worker that started but could not verify the list's tables would make the later checks
        // fail for reasons that are hard to see, so the test stops here.
        ASSERT_EQ(CContactListState::TABLES_VERIFIED, m_pList->GetTableVerificationStatus());
    }
    void TearDown() override
    {
        // The worker goes first: after this it can neither call the services nor post to this
        // thread, so the recorders can be taken away and the queue emptied for good.
        if (m_pList) m_pList->StopThreads(true);
        SetServices(nullptr);
        MSG msg;
        // An export message owns the record in its wParam. One that the test did not take, for
        // example after a failed ASSERT, is freed here.
        while (PeekMessage(&msg, 0, 0, PM_REMOVE))
            if (msg.message == WM_MAIN_LIST_EXPORT_DONE) delete reinterpret_cast<CListExportRecord*>(msg.wParam);
        m_pApp.reset();
        // Tasks, settings and the thread factory are static and would otherwise carry over into
        // the next test.
        CSurveyTask::EraseAll(false);
        CTasks::EraseAll();
        CGeneralSetting::EraseAll();
        CContactListState::SetThreadFactory(nullptr);
        CListDbTest::TearDown();
    }

    // Everything posted to the worker before has run once it answers.
    void Flush() { ASSERT_EQ(0u, m_pList->SendToListThread(listmessages::WM_LIST_START, 0, 0, 60)); }
    // Contact id, mode, calls, last result.
    void AddContact(int nId, int nMode, int nCalls = 0, int nLastResult = 0, const char* pszMail = "")
    {
        // Mode 0 is stored as NULL, and without calls the last result is NULL too, whatever
        // nLastResult says. The other columns follow from the id: contact 2 gets ExtId 102, name
        // n2 and phone 5552.
        Exec(U("INSERT INTO \"TevList7\" (\"TevInterview\",\"TevPriority\",\"TevMode\",\"TevCallCount\",\"TevLastTelephonyResult\","
               "\"TevLastTelephonySubResult\",\"ExtId\",\"Name\",\"Phone\",\"Mail\") VALUES (") +
             Num(nId) + u",1," + (nMode ? Num(nMode) : U("NULL")) + u"," + Num(nCalls) + u"," + (nCalls ? Num(nLastResult) : U("NULL")) + u",0," + Num(100 + nId) + u",'n" + Num(nId) +
             u"','555" + Num(nId) + u"','" + U(pszMail) + u"')");
    }
    // Gives the id and mode of each contact, ordered by id so the text can be compared whole:
    // contacts 1 and 2 in modes 2 and 1 give "1:2 2:1 " with a blank at the end.
    std::string Modes()
    {
        std::string str;
        auto p = m_pConn->Prepare(U("SELECT \"TevInterview\",\"TevMode\" FROM \"TevList7\" ORDER BY \"TevInterview\""));
        p->Execute();
        while (p->Fetch()) str += std::to_string(p->GetValue(0).AsInt64()) + ":" + std::to_string(p->GetValue(1).AsInt64()) + " ";
        return str;
    }
    // Task 12 is the survey that the recording services report as loaded and published on the web.
    void AddSurveyTask()
    {
        auto pTask = std::make_shared<CSurveyTask>();
        pTask->SetId(12);
        pTask->SetName(U("Survey 12"));
        ASSERT_TRUE(CTasks::Add(pTask, true));
    }
    void SetSetting(int nId, bool bValue)
    {
        // The settings are created before the value is set; TearDown erases them again.
        CGeneralSetting::SetLoaded();
        CSettings::CreateGeneralSettings();
        CSettings::SetBool(nId, bValue);
    }

    // Re-registers a changed copy of the list.
    template <class Fn>
    void ChangeList(Fn fn)
    {
        // Registered lists are const and shared, so a copy is changed and swapped in. m_pList is
        // not reassigned and still points to the object it had, so a test that depends on the
        // change fetches list 7 again with GetObject.
        const std::shared_ptr<const CContactList> pCurrent = CContactList::GetObject(7);
        auto p = std::make_shared<CContactList>(*pCurrent);
        fn(*p);
        ASSERT_TRUE(CContactList::Replace(pCurrent, p));
    }

    std::unique_ptr<CRecordingListApp> m_pApp;
    CRecordingListServices m_services;
};

}  // namespace

// Covers both ways to ask for an export: with a source that is answered by a message to the main
// thread, and with an event on which the caller waits.
TEST_P(ListOperationsTest, ExportWithoutPathWritesANewFileAndTellsTheSource)
{
    AddContact(1, 1);
    AddContact(2, 2);
    // The helper program is switched off, so this test needs none; the update test with a file
    // source switches it on.
    SetSetting(GS_LISTS_USE_EXTERNAL_PROCESS_FOR_LST_FILE_MANAGEMENT, false);
    // No path is given, so the export picks one itself. The source 44, the text and the final true
    // all come back in the record below.
    ASSERT_TRUE(m_pList->ExportToLst(44, false, U("export of the morning"), true));
    Flush();
    const std::vector<SAction> actions = m_pApp->TakeActions();
    ASSERT_EQ(1u, actions.size());
    EXPECT_EQ(44, actions[0].nSourceId);
    EXPECT_EQ(305, actions[0].nAction);
    EXPECT_EQ("", actions[0].strText);
    // The list's export flag must be off again once the worker is done.
    EXPECT_FALSE(m_pList->AreContactsBeingExported());

    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, WM_MAIN_LIST_EXPORT_DONE, WM_MAIN_LIST_EXPORT_DONE, PM_REMOVE));
    // The receiver of the message owns the record, which here is the test.
    const std::unique_ptr<CListExportRecord> pRecord(reinterpret_cast<CListExportRecord*>(msg.wParam));
    EXPECT_EQ(7, pRecord->nListId);
    EXPECT_TRUE(pRecord->bSuccess);
    EXPECT_EQ(44, pRecord->nSourceId);
    EXPECT_EQ("export of the morning", pRecord->strText.ToUtf8());
    EXPECT_TRUE(pRecord->bDeleteAfterExport);
    EXPECT_NE(std::string::npos, pRecord->strPath.ToUtf8().find("/LST"));
    // The list file is an SQLite database on both backends, so it is opened with an SQLite connect
    // string even when the list itself is in PostgreSQL. Both contacts are in it, although one is
    // in mode 1 and the other in mode 2.
    const std::unique_ptr<CDbConnection> pLst = CDbConnection::Open(MakeSQLiteConnectString(pRecord->strPath));
    EXPECT_EQ(2, pLst->QueryValue(u"SELECT COUNT(*) FROM \"TevListe\"").AsInt64());
    // The test took the record in the application's place, so removing the file falls to it.
    std::filesystem::remove(pRecord->strPath.ToUtf8());

    // The caller that waits is let go, and a file it named that could not be written is not left behind.
    CTempDir dir;
    const CString strBad = CString::FromUtf8(dir.Utf8("no/such/folder/list.lst"));
    // A manual-reset event, not signalled at first. The wait below is limited to 60 seconds, so a
    // missing signal fails the test instead of hanging it.
    CSyncHandle hDone = CreateEvent(TRUE, FALSE);
    ASSERT_TRUE(m_pList->ExportToLstAndWait(strBad, hDone, true));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(hDone, 60000));
    // A waiting caller is answered by the event alone; no message goes to the main thread.
    EXPECT_FALSE(PeekMessage(&msg, WM_MAIN_LIST_EXPORT_DONE, WM_MAIN_LIST_EXPORT_DONE, PM_NOREMOVE));
    // This call has no source parameter, so the action is recorded under the server's own id.
    EXPECT_EQ(m_pApp->GetServerActionSourceId(), m_pApp->TakeActions().at(0).nSourceId);
}

// Three requests: one with nothing to do, one that the worker cannot fulfil, and one that is
// refused before it is recorded. The return value says whether the request was accepted, not
// whether the update worked.
TEST_P(ListOperationsTest, UpdateWithExternalDataIsRecordedAndNeedsAnExternalId)
{
    // Nothing to rewrite and nothing to add: recorded, nothing posted, and still a yes.
    std::vector<LONG> ids{3, 5};
    EXPECT_TRUE(m_pList->UpdateWithExternalData(9, &ids, {}, -1, nullptr, CTimeTools::GetCurrentTimeUTC()));
    std::vector<SAction> actions = m_pApp->TakeActions();
    ASSERT_EQ(1u, actions.size());
    EXPECT_EQ(306, actions[0].nAction);
    // The chosen contact ids are listed because a vector was passed; the second request passes
    // nullptr and has no Contacts element. The empty field list becomes a closed element, and -1
    // is recorded as given.
    EXPECT_EQ("\r\n<Details>\r\n\t<Contacts>3,5</Contacts>\r\n\t<FieldsToUpdate/>\r\n\t<ContactsToAdd>-1</ContactsToAdd>\r\n</Details>",
              actions[0].strText);

    // The fields to rewrite are listed with their type and size.
    std::vector<CContactListField> fields{Field("Name", 10, 50)};
    const auto pJob = std::make_shared<CJobInstance>();
    pJob->m_bScheduled = true;
    // Still true although the update will fail: the failure shows only later, in the mail to the
    // job's recipients.
    EXPECT_TRUE(m_pList->UpdateWithExternalData(9, nullptr, fields, 0, pJob, COleDateTime(2024, 3, 4, 5, 6, 7)));
    actions = m_pApp->TakeActions();
    ASSERT_EQ(1u, actions.size());
    EXPECT_EQ("\r\n<Details>\r\n\t<FieldsToUpdate>\r\n\t\t<Field Name=\"Name\" Type=\"10\" Size=\"50\" />\r\n\t</FieldsToUpdate>\r\n\t"
              "<ContactsToAdd>0</ContactsToAdd>\r\n</Details>",
              actions[0].strText);
    // The list has no data source: the update fails, and the job is told so and closed.
    Flush();
    // A failed update must close its job too, and exactly once.
    EXPECT_EQ(1, pJob->m_nFinished.load());
    const std::vector<std::string> notes = m_services.Take();
    ASSERT_EQ(1u, notes.size());
    // Finding the text at position 0 means that the note begins with it, so recipient, subject and
    // first body line are all checked while the rest stays open.
    EXPECT_EQ(0u, notes[0].find("mail ops@example.org\nScheduled update with external data failed for list 'List 7'\nList: List 7 (ID 7)"));
    EXPECT_NE(std::string::npos, notes[0].find("Contacts to add: 0\r\nContacts added: 0\r\nFields updated: Name\r\nRequested (UTC): 2024-03-04 05:06:07"));
    // The reason within the brackets is not checked, only that there is one.
    EXPECT_NE(std::string::npos, notes[0].find("Result: Failed("));
    // The mark that the data is being updated is taken off after a failure as well, not just after
    // a success.
    EXPECT_FALSE(m_pList->IsDataBeingUpdated());

    // Without an external unique id nothing is recorded or posted.
    ChangeList([](CContactList& list) { list.SetFields({Field("Name", 10, 50)}, false); });
    // Asked of the list fetched anew, because m_pList still has the fields with the external id.
    EXPECT_FALSE(CContactList::GetObject(7)->UpdateWithExternalData(9, nullptr, fields, 5, nullptr, CTimeTools::GetCurrentTimeUTC()));
    EXPECT_TRUE(m_pApp->TakeActions().empty());
    EXPECT_EQ(1u, m_log.CountContaining(u"Cancelling update with external data for list List 7 (ID 7); No external unique ID defined."));
}

// Follows an update through the helper program: the worker writes a description file, starts the
// program with its path, reads the number of added contacts from its output and mails the result.
// A shell script takes the helper's place.
TEST_P(ListOperationsTest, UpdateFromAFileSourceRunsInTheHelperWithSetting512)
{
    // A stand-in for the helper: it keeps its arguments and the description it was given, and has added 25.
    CTempDir dir;
    const std::string strScript = dir.Utf8("helper.sh");
    // The third argument has the form "-lst-update_data:7;path", and the script cuts it after the
    // first semicolon to get the path. It copies the description while it runs, so the test does
    // not depend on the file being there afterwards.
    std::ofstream(strScript) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << dir.Utf8("args.txt") << "'\nf=\"${3#*;}\"\ncp \"$f\" '"
                             << dir.Utf8("update.xml") << "'\nprintf 25\n";
    // The script has to be executable to be started as a program.
    std::filesystem::permissions(strScript, std::filesystem::perms::owner_all);
    lsthelper::SetHelperProgram(CString::FromUtf8(strScript));
    SetSetting(GS_LISTS_USE_EXTERNAL_PROCESS_FOR_LST_FILE_MANAGEMENT, true);
    // The path of a list file as data source, together with the setting above, sends the update to
    // the helper.
    ChangeList([](CContactList& list) { list.SetExternalDataPath(U("/data/source.lst")); });
    const auto pJob = std::make_shared<CJobInstance>();
    const std::vector<LONG> ids{4, 8};
    EXPECT_TRUE(CContactList::GetObject(7)->UpdateWithExternalData(9, &ids, {Field("Name", 10, 50)}, 10, pJob, COleDateTime(2024, 3, 4, 5, 6, 7)));
    Flush();
    // The program path is shared by the whole process. It is put back before the first ASSERT that
    // could leave the test early.
    lsthelper::SetHelperProgram(CString());
    std::stringstream args, update;
    // If the helper was not run, both strings stay empty and the searches below fail with that
    // shown.
    args << std::ifstream(dir.Utf8("args.txt")).rdbuf();
    update << std::ifstream(dir.Utf8("update.xml")).rdbuf();
    // The script prints one argument per line, so the leading line break shows that the option
    // begins an argument of its own. The 7 is the list id.
    EXPECT_NE(std::string::npos, args.str().find("\n-lst-update_data:7;")) << args.str();
    EXPECT_NE(std::string::npos, update.str().find("<Update Contacts=\"4,8\" Add=\"10\" Update=\"1\"")) << update.str();
    EXPECT_NE(std::string::npos, update.str().find("<Field Name=\"Name\" Type=\"10\" Size=\"50\"")) << update.str();
    const std::vector<std::string> notes = m_services.Take();
    ASSERT_EQ(1u, notes.size());
    EXPECT_EQ(0u, notes[0].find("mail ops@example.org\nUpdate with external data completed for list 'List 7'\n")) << notes[0];
    // The count of added contacts is the 25 the script printed, though 10 were asked for: the
    // helper's answer is reported as it came.
    EXPECT_NE(std::string::npos, notes[0].find("Contacts to add: 10\r\nContacts added: 25\r\n")) << notes[0];
    EXPECT_NE(std::string::npos, notes[0].find("Result: Completed")) << notes[0];
    EXPECT_EQ(1, pJob->m_nFinished.load());
}

// Three requests in turn: refused without a web survey, recorded but without effect when no kind
// of contact is chosen, and finally carried out for two of four contacts.
TEST_P(ListOperationsTest, TelephonyContactsMoveToWebByCallState)
{
    AddContact(1, 1);           // never called
    AddContact(2, 1, 2, 14);    // called, last result 14
    AddContact(3, 1, 1, 15);    // called, last result 15
    AddContact(4, 2);           // web already

    // No web survey: nothing recorded.
    m_services.m_bWeb = false;
    // After the source come the never-called contacts, all called ones, and the results that
    // select among the called ones. The missing web survey is found before anything is recorded.
    m_pList->SwitchContactsFromTelephonyToWeb(3, true, false, {}, nullptr, CTimeTools::GetCurrentTimeUTC());
    EXPECT_TRUE(m_pApp->TakeActions().empty());
    EXPECT_EQ(1u, m_log.CountContaining(u"Skipping 'switch telephony to web' request for list List 7 (ID 7) because the list isn't attached to a web survey"));
    // No contact kind chosen: recorded, nothing moved.
    m_services.m_bWeb = true;
    // Unlike the refused request above, this one is recorded, since it is valid but selects
    // nobody.
    m_pList->SwitchContactsFromTelephonyToWeb(3, false, false, {}, nullptr, CTimeTools::GetCurrentTimeUTC());
    std::vector<SAction> actions = m_pApp->TakeActions();
    ASSERT_EQ(1u, actions.size());
    EXPECT_EQ(304, actions[0].nAction);
    EXPECT_EQ("\r\n<Details>\r\n\t<NotCalled>false</NotCalled>\r\n\t<AllCalled>false</AllCalled>\r\n\t<CalledResults/>\r\n</Details>", actions[0].strText);
    EXPECT_EQ(1u, m_log.CountContaining(u"because no contact type is included"));

    // The never-called ones and those called with result 14 move; the job hears which.
    const auto pJob = std::make_shared<CJobInstance>();
    // The pair is a last result and its sub-result. Contact 1 goes as never called, contact 2
    // because it has 14 and sub-result 0; contact 3 has 15 and stays.
    m_pList->SwitchContactsFromTelephonyToWeb(3, true, false, {{14, 0}}, pJob, CTimeTools::GetCurrentTimeUTC());
    Flush();
    EXPECT_EQ("\r\n<Details>\r\n\t<NotCalled>true</NotCalled>\r\n\t<AllCalled>false</AllCalled>\r\n\t<CalledResults>14:0;</CalledResults>\r\n</Details>",
              m_pApp->TakeActions().at(0).strText);
    // Contact 4 was in mode 2 before, so its mode here says nothing about the switch; that it was
    // not moved shows in the notes, which name 1 and 2 only.
    EXPECT_EQ("1:2 2:2 3:1 4:2 ", Modes());
    const std::vector<std::string> notes = m_services.Take();
    // The order counts: the contacts are unblocked on the web, then offered to the survey for list
    // 7, and the job's mail comes last.
    ASSERT_EQ(3u, notes.size());
    EXPECT_EQ("unblock 12 1 2", notes[0]);
    EXPECT_EQ("offer 12 7 1 2", notes[1]);
    EXPECT_EQ("mail ops@example.org\nSwitch of contacts from telephony to web completed for list 'List 7'\n"
              "List: List 7 (ID 7)\r\nContacts moved: 2\r\nContact IDs: 1, 2",
              notes[2]);
    EXPECT_EQ(1, pJob->m_nFinished.load());
}

// The way back from web to telephony, for contacts who broke off their web interview long enough
// ago.
TEST_P(ListOperationsTest, AbandonedWebContactsReturnToTelephony)
{
    // With the clock at 12:00 and a span of 90 minutes the limit is 10:30: a last response at
    // 10:00 is old enough, one at 11:00 is not.
    CTestClock clock(2024, 6, 1, 12, 0, 0);
    AddContact(1, 2);
    AddContact(2, 2);
    AddContact(3, 2);
    // The two backends need different time literals: a typed timestamp for PostgreSQL, a text with
    // milliseconds for SQLite.
    const CString strOld = m_bPg ? U("TIMESTAMP '2024-06-01 10:00:00'") : U("'2024-06-01 10:00:00.000'");
    const CString strRecent = m_bPg ? U("TIMESTAMP '2024-06-01 11:00:00'") : U("'2024-06-01 11:00:00.000'");
    // Abandoned (result 1001) two hours and one hour ago, and one that finished.
    Exec(U("UPDATE \"TevList7\" SET \"TevLastWebResult\"=1001,\"TevLastWebResponseUTC\"=") + strOld + U(" WHERE \"TevInterview\"=1"));
    Exec(U("UPDATE \"TevList7\" SET \"TevLastWebResult\"=1001,\"TevLastWebResponseUTC\"=") + strRecent + U(" WHERE \"TevInterview\"=2"));
    // As old as contact 1's response but with another result, so this contact shows that age alone
    // does not move anyone.
    Exec(U("UPDATE \"TevList7\" SET \"TevLastWebResult\"=1,\"TevLastWebResponseUTC\"=") + strOld + U(" WHERE \"TevInterview\"=3"));
    // 90 minutes: recorded as 01:30.
    m_pList->SwitchContactsFromWebToTelephony(COleDateTimeSpan(0, 1, 30, 0), false, true);
    Flush();
    const std::vector<SAction> actions = m_pApp->TakeActions();
    ASSERT_EQ(1u, actions.size());
    // The call names no source, so the action is recorded under the local supervisor session.
    EXPECT_EQ(m_pApp->GetLocalSupervisorSessionId(), actions[0].nSourceId);
    EXPECT_EQ("\r\n<Details>\r\n\t<TimeSinceLastWebActivity>01:30</TimeSinceLastWebActivity>\r\n\t<OnlyMailed>false</OnlyMailed>\r\n\t"
              "<Abandoned>true</Abandoned>\r\n</Details>",
              actions[0].strText);
    EXPECT_EQ("1:1 2:2 3:2 ", Modes());
    // The moved contact is blocked on the web, the reverse of the unblocking in the other
    // direction. No job was given, so there is no mail.
    EXPECT_EQ(std::vector<std::string>{"block 12 1"}, m_services.Take());
}

// Checks which mailing requests are turned down, which state an accepted one leaves on the list,
// and that a survey still to be loaded delays the start without losing the request.
TEST_P(ListOperationsTest, MailingStartsOnlyForAValidRequestOnceItsSurveyIsReady)
{
    AddSurveyTask();
    CContactListMailingParameters request;
    // State and queue mark are reset before each request, so the mark afterwards belongs to this
    // request alone. The services' notes are returned, which also empties them for the next call.
    const auto check = [&](LONG nType, LONG nNumber, LONG nMinutes, bool bStarts) {
        request.m_nType = nType;
        request.m_nMailNumber = nNumber;
        request.SetTimeSinceLastReminderMinutes(nMinutes);
        m_pList->SetMailingState(CContactListSharedState::MAILING_NONE, 0);
        m_pList->SetMailingQueued(false);
        CContactList::StartListMailing(5, 7, request, nullptr, CTimeTools::GetCurrentTimeUTC());
        EXPECT_EQ(bStarts, m_pList->IsMailingQueued()) << nType << " " << nNumber << " " << nMinutes;
        return m_services.Take();
    };
    // The list has one reminder mail.
    EXPECT_TRUE(check(1, 0, 60, false).empty());
    // Number 2 is beyond the single reminder the list has; number 0 above is below the first.
    EXPECT_TRUE(check(1, 2, 60, false).empty());
    // A reminder needs a time since the last one above zero.
    EXPECT_TRUE(check(1, 1, 0, false).empty());
    EXPECT_EQ(std::vector<std::string>{"start 5 7 1"}, check(1, 1, 60, true));
    EXPECT_EQ(CContactListSharedState::MAILING_REMINDER, m_pList->GetMailingState());
    EXPECT_EQ(1, m_pList->GetMailingStateMailNumber());
    // Type 0 is the invitation. It passes with number 0 and 0 minutes, which would both be refused
    // for a reminder.
    EXPECT_EQ(std::vector<std::string>{"start 5 7 0"}, check(0, 0, 0, true));
    EXPECT_EQ(CContactListSharedState::MAILING_INVITATION, m_pList->GetMailingState());
    // A survey that is not loaded is asked to get ready first.
    m_services.m_bLoaded = false;
    // The list already counts as queued while the survey is only asked to get ready; the start
    // itself follows from the callback.
    EXPECT_EQ(std::vector<std::string>{"ready 12"}, check(0, 0, 0, true));
    ASSERT_TRUE(m_services.m_fnReady);
    m_services.m_fnReady();
    EXPECT_EQ(std::vector<std::string>{"start 5 7 0"}, m_services.Take());
    CContactList::StopListMailing(5, 7);
    EXPECT_EQ(std::vector<std::string>{"stop 5 7"}, m_services.Take());
}

// Follows two mail results from the call to the mail table and the count: a failed one with state
// 2 and a successful one with state 0.
TEST_P(ListOperationsTest, MailResultsAreRecordedAndCounted)
{
    AddContact(1, 0, 0, 0, "ann@example.org");
    AddContact(2, 0, 0, 0, "bob@example.org");
    CContact contact;
    contact.SetId(1);
    contact.SetListId(7);
    m_log.SetDebugLevel(3);
    // At debug level 3 the result is taken but no log line is written; the next one is recorded at
    // level 4 and logged.
    EXPECT_TRUE(m_pList->RecordMailResult(contact, 0, 2));
    m_log.SetDebugLevel(4);
    contact.SetId(2);
    EXPECT_TRUE(m_pList->RecordMailResult(contact, 0, 0));
    Flush();
    // Only the line of the level-4 log was written; both results are.
    EXPECT_EQ(0u, m_log.CountContaining(u"Send email to contact 1 on list 7 failed"));
    EXPECT_EQ(1u, m_log.CountContaining(u"Send email to contact 2 on list 7 succeeded - email type: 0, email address: "));
    EXPECT_EQ(2, Value(U("SELECT COUNT(*) FROM \"TevEmail7\" WHERE \"TevType\"=0")).AsInt64());
    // The state is stored as passed, here 2 for the failure.
    EXPECT_EQ(2, Value(U("SELECT \"TevState\" FROM \"TevEmail7\" WHERE \"TevInterview\"=1")).AsInt64());
    // Two rows are stored, but the failed mail does not count as mailed.
    EXPECT_EQ(1, m_pList->GetCountContactsMailed(0));
    EXPECT_TRUE(m_pList->MarkMailBounced(2, 0, true));
    Flush();
    // The bounce replaces the state 0 of the mail sent to contact 2 by 5.
    EXPECT_EQ(5, Value(U("SELECT \"TevState\" FROM \"TevEmail7\" WHERE \"TevInterview\"=2")).AsInt64());
    // A list without threads answers -1.
    m_pList->StopThreads(true);
    // A list object made on its own, not the one whose worker was just stopped.
    CContactList withoutState;
    EXPECT_EQ(-1, withoutState.GetCountContactsMailed(0));
}

// First which unsubscribe settings apply to a list, then where its mailing log goes.
TEST_P(ListOperationsTest, UnsubscribeSettingsOfTheListOrTheGlobalOnesAndTheLogPath)
{
    CMailingOptions global = CMailingOptions::GetCurrentOptions();
    // The current options are shared by the whole process, so they are kept here and put back once
    // the checks are done.
    CMailingOptions saved = global;
    global.SetUnsubscribeListId(40);
    global.SetUnsubscribeTemplate(U("global.html"));
    CMailingOptions::SetCurrentOptions(global);
    CString strTemplate;
    m_pList->GetUnsubscribeTemplate(strTemplate);
    // The list has no template of its own, so both the list id and the template come from the
    // global options.
    EXPECT_EQ(40, m_pList->GetUnsubscribeListId());
    EXPECT_EQ("global.html", strTemplate.ToUtf8());
    // An own template with list 0 is the list's own setting, list 0 included.
    ChangeList([](CContactList& list) {
        CMailingOptions own = list.GetMailingOptions();
        own.SetUnsubscribeListId(0);
        own.SetUnsubscribeTemplate(U("own.html"));
        list.SetMailingOptions(own);
    });
    const auto pList = CContactList::GetObject(7);
    pList->GetUnsubscribeTemplate(strTemplate);
    // The global list 40 must not show through: once the list has its own template, its 0 is an
    // answer and not a gap to fill.
    EXPECT_EQ(0, pList->GetUnsubscribeListId());
    EXPECT_EQ("own.html", strTemplate.ToUtf8());
    CMailingOptions::SetCurrentOptions(saved);

    CTempDir dir;
    CGeneralSetting::SetLoaded();
    CSettings::CreateGeneralSettings();
    CSettings::SetString(GS_LISTS_ROOT_PATH_FOR_LIST_MAILING_LOG_FILES, CString::FromUtf8(dir.Utf8("logs")));
    CString strPath;
    CContactList::GetMailingLogPath(*pList, strPath);
    EXPECT_EQ(dir.Utf8("logs/List7.log"), strPath.ToUtf8());
    // A folder that cannot be made: no path, and the error once per call.
    std::ofstream(dir.Utf8("file")) << "x";
    // "file" is an ordinary file, so no folder can be made beneath it.
    CSettings::SetString(GS_LISTS_ROOT_PATH_FOR_LIST_MAILING_LOG_FILES, CString::FromUtf8(dir.Utf8("file/logs")));
    // strPath still holds the path from the successful call, so finding it empty shows that the
    // failing call clears it.
    CContactList::GetMailingLogPath(*pList, strPath);
    EXPECT_TRUE(strPath.IsEmpty());
    EXPECT_EQ(1u, m_log.CountContaining(u"Mailing log directory ("));
}

// Goes through two suspensions, one of three minutes that is too short to count and one of ten
// minutes that is added to the called contacts. The test clock moves the time, so nothing really
// waits.
TEST_P(ListOperationsTest, CallbacksWaitOutASuspensionOfMoreThanFiveMinutes)
{
    CTestClock clock(2024, 6, 1, 12, 0, 0);
    // A task list without working agents is idle; its call-backs are suspended from now.
    m_pList->SetTelephonyState(CContactListSharedState::TELEPHONY_RUNNING);
    // The idle state has to be worked out first, because UpdateCallbackSuspension goes by it.
    m_pList->UpdateIdle();
    EXPECT_TRUE(m_pList->IsIdle());
    m_pList->UpdateCallbackSuspension();
    EXPECT_EQ(COleDateTime(2024, 6, 1, 12, 0, 0), m_pList->GetStartTimeCallbacksSuspended());
    // Active again three minutes later: no offset, the time is cleared.
    clock.Advance(3 * 60 * 1000);
    // As a project list it is not idle for want of agents: its count of working agents is
    // INT32_MAX.
    ChangeList([](CContactList& list) { list.SetTargetType(CContactListBase::TARGET_PROJECT); });
    // The changed copy shares the running state with m_pList, so the suspension begun there is
    // ended through this object.
    const auto pProjectList = CContactList::GetObject(7);
    EXPECT_EQ(INT32_MAX, pProjectList->GetWorkingAgentCount());
    pProjectList->UpdateIdle();
    EXPECT_FALSE(pProjectList->IsIdle());
    // UpdateIdle alone has ended the suspension; an invalid time means that none is running.
    EXPECT_NE(COleDateTime::valid, pProjectList->GetStartTimeCallbacksSuspended().GetStatus());

    // Stopped for ten minutes: the called contacts collect them.
    AddContact(1, 1, 1, 14);
    AddContact(2, 1);
    // Stopping the telephony begins a suspension as idleness did before.
    pProjectList->SetTelephonyState(CContactListSharedState::TELEPHONY_STOPPED);
    pProjectList->UpdateCallbackSuspension();
    clock.Advance(10 * 60 * 1000);
    pProjectList->SetTelephonyState(CContactListSharedState::TELEPHONY_RUNNING);
    pProjectList->UpdateCallbackSuspension();
    // The minutes are written by the worker, so the rows can be read only after it has run.
    Flush();
    EXPECT_NE(COleDateTime::valid, pProjectList->GetStartTimeCallbacksSuspended().GetStatus());
    // Ten minutes are above the limit of five and are added in full, not just the part beyond the
    // limit.
    EXPECT_EQ(10, Column(1, "TevCallbackMinutesSuspended").AsInt64());
    // Contact 2 was not called and has no call-back to put off, so it gets no minutes; NULL and 0
    // both say so.
    EXPECT_TRUE(Column(2, "TevCallbackMinutesSuspended").IsNull() || Column(2, "TevCallbackMinutesSuspended").AsInt64() == 0);

    CString strName;
    // Codes 0 and 7 show that a value without a name of its own gives "unknown" instead of keeping
    // the name from the round before.
    for (auto [nState, pszName] : {std::pair{1, "stopped"}, {2, "running"}, {-1, "error"}, {0, "unknown"}, {7, "unknown"}}) {
        CContactList::GetTelephonyStateName(strName, nState);
        EXPECT_EQ(pszName, strName.ToUtf8());
    }
}

// The global list thread is asked for a survey's counts only after the given lists have worked off
// what was in their queues, and once for the whole set of lists.
TEST_P(ListOperationsTest, SurveyAppointmentCountsWaitForEveryListsQueue)
{
    // A list id without a list counts as done; the running list's worker finishes what it had first.
    CContactList::RequestAppointmentCountsAfterQueues({7, 999}, 12);
    Flush();
    // One post for two list ids: message 1036 with survey 12.
    EXPECT_EQ(std::vector<std::string>{"1036 12 1"}, m_pApp->TakeGlobal());
    CContactList::RequestAppointmentCountsAfterQueues({999}, 12);
    // No Flush is needed here: without a running list there is no queue to wait for, and the post
    // is made during the call.
    EXPECT_EQ(std::vector<std::string>{"1036 12 1"}, m_pApp->TakeGlobal());
    // Survey id 0 is refused.
    EXPECT_FALSE(CContactList::RequestSurveyAppointmentCounts(0, false));
    EXPECT_TRUE(CContactList::RequestSurveyCategorySizes(12, true));
    // The category sizes have a message of their own, 1037, with the same parameters.
    EXPECT_EQ(std::vector<std::string>{"1037 12 1"}, m_pApp->TakeGlobal());
}

// googletest expands the parameters when the program starts and not at this place, so the test
// defined below runs on the backends as well.
QEL_INSTANTIATE_BACKENDS(ListOperationsTest);

// Checks the text recorded for a contact search, in which the numeric codes of the criteria are
// turned into words.
TEST_P(ListOperationsTest, AContactSearchIsRecordedWithItsListsRangeAndCriteriaInWords)
{
    CPropertyList criteria;
    // The criteria are a flat property list: Count gives their number, and the properties of each
    // carry its number from 1 as a suffix.
    criteria.SetProperty(u"Count", int32_t{2});
    // The first criterion has codes with words: type 4 is "combo", action 0 is "only" and
    // condition 4 is "ends with".
    criteria.SetProperty(u"Type1", int32_t{4});
    criteria.SetProperty(u"Action1", int32_t{0});
    criteria.SetProperty(u"Param1", CString(u"qelContactMode"));
    criteria.SetProperty(u"Cond1", int32_t{4});
    criteria.SetProperty(u"Value1", CString(u"3"));
    // Codes outside the tables leave their words out; the value is escaped, then escaped again by the writer.
    criteria.SetProperty(u"Type2", int32_t{5});
    // Action 2 is "exclude". Type 5 and condition 7 have no words, so the second parameter appears
    // without these two attributes.
    criteria.SetProperty(u"Action2", int32_t{2});
    criteria.SetProperty(u"Param2", CString(u"Name"));
    criteria.SetProperty(u"Cond2", int32_t{7});
    criteria.SetProperty(u"Value2", CString(u"A<B & C"));
    // The search is asked of the runtime link and not of a list object, since it can cover several
    // lists.
    IContactListRuntime& lists = CContactListRuntimeLink::Get();
    const LONG nListId = m_pList->GetId();
    lists.FindContacts(0, {nListId}, 0, 0, criteria, 0, 5);
    // List 99 does not exist but is recorded as requested.
    lists.FindContacts(0, {nListId, 99}, 0, 0, criteria, -1, 0);
    EXPECT_FALSE(lists.FindContacts(0, {}, 0, 0, criteria, 0, 5)) << "no lists, nothing recorded";
    const std::vector<SAction> actions = m_pApp->TakeActions();
    ASSERT_EQ(2u, actions.size());
    // A search in one list is recorded on that list, with object type 10 and its id; the search
    // over two lists has -1 for both.
    EXPECT_EQ(10, actions[0].nObjectType);
    EXPECT_EQ(nListId, actions[0].nObjectId);
    EXPECT_EQ(15, actions[0].nAction);
    EXPECT_EQ(-1, actions[1].nObjectType);
    EXPECT_EQ(-1, actions[1].nObjectId);
    // Both records end with the same criteria; they differ in the range and in the Lists element,
    // which only the search over several lists has.
    const std::string strCriteria =
        "\t<Criteria>\r\n\t\t<Parameter Name=\"qelContactMode\" Type=\"combo\" Action=\"only\" Condition=\"ends with\" >3</Parameter>"
        "\r\n\t\t<Parameter Name=\"Name\" Action=\"exclude\" >A&amp;lt;B &amp;amp; C</Parameter>\r\n\t</Criteria>\r\n</FindContactParams>";
    EXPECT_EQ("\r\n<FindContactParams>\r\n\t<Range FirstContactId=\"0\" MaxResults=\"5\" />\r\n" + strCriteria, actions[0].strText);
    EXPECT_EQ("\r\n<FindContactParams>\r\n\t<Lists>\r\n\t\t<List>" + std::to_string(nListId) +
                  "</List>\r\n\t\t<List>99</List>\r\n\t</Lists>\r\n\t<Range FirstContactId=\"-1\" MaxResults=\"0\" />\r\n" +
                  strCriteria,
              actions[1].strText);
}

}  // namespace listoperationstest
