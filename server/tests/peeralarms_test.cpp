// The alarm hooks of the peer connections: which codes each peer may raise, which of them wait for their
// alarm option, and what the queued request carries.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "infra/log/logfile.h"
#include "model/core/mainthreadmessages.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "platform/msgloop.h"
#include "platform/timeutil.h"
#include "server/alarms/alarmoption.h"
#include "server/alarms/alarmthread.h"
#include "server/tests/alarmtestcentre.h"
#include "server/tests/catilinesocket.h"
#include "server/tests/updatetestenv.h"
#include "testsupport/tempdir.h"

namespace {

using updatetest::U8;

// The requests as "code|text|number|value", in order.
class CRecordingAlarmThread : public CAlarmThread {
public:
    using CAlarmThread::CAlarmThread;
    // Keeps the request as text for the tests to compare. The threshold follows the value as a
    // fifth field, and both are cut to whole numbers: 1.0 becomes "1", 0.5 would become "0".
    void AddAlarm(LONG nCode, const CString& strText, LONG nNumber, double dValue, double dThreshold) override
    {
        m_vecRequests.push_back(std::to_string(nCode) + "|" + U8(strText) + "|" + std::to_string(nNumber) + "|" +
                                std::to_string(static_cast<int>(dValue)) + "|" +
                                std::to_string(static_cast<int>(dThreshold)));
    }
    // Moving the vector out leaves the member empty, so each call returns just the requests made
    // since the previous one.
    std::vector<std::string> Take() { return std::move(m_vecRequests); }

private:
    std::vector<std::string> m_vecRequests;
};

class PeerAlarmsTest : public updatetest::CUpdateTest {
protected:
    void SetUp() override
    {
        updatetest::CUpdateTest::SetUp();
        m_pOption = std::make_unique<CAlarmOption>(m_centre);
        m_pThread = std::make_unique<CRecordingAlarmThread>(m_centre);
        // Switched off explicitly, so that the tests do not depend on the options' initial state
        // and turn on just what they examine.
        for (LONG nCode : {81, 82, 801, 802, 803, 804, 805, 806, 807}) m_pOption->SetAlarmOn(nCode, false);
        m_app->SetAlarmOption(m_pOption.get());
        m_app->SetAlarmThread(m_pThread.get());
    }
    void TearDown() override
    {
        // The application holds plain pointers to objects this fixture owns, so they are withdrawn
        // before the members are destroyed.
        m_app->SetAlarmOption(nullptr);
        m_app->SetAlarmThread(nullptr);
        updatetest::CUpdateTest::TearDown();
    }

    // Declared first because the option and the thread are both constructed from it; members are
    // destroyed in reverse order, so it outlives them.
    alarmtest::CTestAlarmCentre m_centre;
    std::unique_ptr<CAlarmOption> m_pOption;
    std::unique_ptr<CRecordingAlarmThread> m_pThread;
};

TEST_F(PeerAlarmsTest, WebServerCodesFollowTheirGates)
{
    for (LONG nCode : {81, 82, 83, 84, 85, 80, 95}) m_app->RaiseWebServerAlarm(nCode, CString(u"web1"), 4);
    // Every option off: only the ungated codes.
    EXPECT_EQ((std::vector<std::string>{"83|web1|4|0|0", "95|web1|4|0|0"}), m_pThread->Take());
    // Code 95 is also logged with the peer's name. The text is matched letter for letter, so this
    // literal has to change together with the message.
    EXPECT_TRUE(m_app->HasLine("Possbile update loop for web1"));

    // 81 is still off, so of the three codes raised next just 82 and 84 arrive.
    m_pOption->SetAlarmOn(82, true);  // 84 shares its switch
    for (LONG nCode : {81, 82, 84}) m_app->RaiseWebServerAlarm(nCode, CString(u"web1"), 9);
    EXPECT_EQ((std::vector<std::string>{"82|web1|9|0|0", "84|web1|9|0|0"}), m_pThread->Take());
    m_pOption->SetAlarmOn(81, true);
    m_app->RaiseWebServerAlarm(81, CString(u"old"), 0);
    EXPECT_EQ(std::vector<std::string>{"81|old|0|0|0"}, m_pThread->Take());
}

TEST_F(PeerAlarmsTest, ServiceErrorsNameTheirConnectionBeforeAVerticalTab)
{
    // Each service has its own error code: 701 passes for reporting and 750 for export, while 750
    // from the reporting service is dropped. For 95 the connection name is left out and the
    // request carries the text alone.
    m_app->RaiseReportingServiceAlarm(701, CString(u"Reports A"), CString(u"no printer"));
    m_app->RaiseReportingServiceAlarm(750, CString(u"Reports A"), CString(u"not mine"));
    m_app->RaiseExportServiceAlarm(750, CString(u"Export B"), CString(u"disk full"));
    m_app->RaiseExportServiceAlarm(95, CString(u"Export B"), CString(u"Export service B"));
    EXPECT_EQ((std::vector<std::string>{"701|Reports A\vno printer|0|0|0", "750|Export B\vdisk full|0|0|0",
                                        "95|Export service B|0|0|0"}),
              m_pThread->Take());
    EXPECT_TRUE(m_app->HasLine("Possbile update loop for Export service B"));

    // These two peers pass their number along with 95; 701 from the recording peer yields nothing.
    m_app->RaiseAgentMonitoringServiceAlarm(95, CString(u"monitor"), 2);
    m_app->RaiseRecordingManagementServiceAlarm(95, CString(u"recorder"), 3);
    m_app->RaiseRecordingManagementServiceAlarm(701, CString(u"recorder"), 3);
    EXPECT_EQ((std::vector<std::string>{"95|monitor|2|0|0", "95|recorder|3|0|0"}), m_pThread->Take());
}

TEST_F(PeerAlarmsTest, InterviewerClientCodesNeedTheirOwnOption)
{
    m_app->RaiseInterviewerClientAlarm(803, CString(u"cpu"), 12, 1.0);
    EXPECT_TRUE(m_pThread->Take().empty());
    m_pOption->SetAlarmOn(803, true);
    // The last argument is the state, and it becomes the request's value: 0.0 and 1.0 give two
    // requests that differ in the fourth field. Unlike with the other peers, 95 yields no request
    // here.
    m_app->RaiseInterviewerClientAlarm(803, CString(u"cpu"), 12, 0.0);
    m_app->RaiseInterviewerClientAlarm(803, CString(u"cpu"), 12, 1.0);
    m_app->RaiseInterviewerClientAlarm(808, CString(u"quality"), 12, 1.0);
    m_app->RaiseInterviewerClientAlarm(95, CString(u"loop"), 12, 1.0);
    EXPECT_EQ((std::vector<std::string>{"803|cpu|12|0|0", "803|cpu|12|1|0"}), m_pThread->Take());
    // The network-condition and microphone alarms carry no value, whatever the client's state.
    m_pOption->SetAlarmOn(801, true);
    m_pOption->SetAlarmOn(802, true);
    m_app->RaiseInterviewerClientAlarm(801, CString(u"net"), 12, 1.0);
    m_app->RaiseInterviewerClientAlarm(802, CString(u"mic"), 12, 1.0);
    EXPECT_EQ((std::vector<std::string>{"801|net|12|0|0", "802|mic|12|0|0"}), m_pThread->Take());
}

TEST_F(PeerAlarmsTest, TheInterviewerClientRaisesItsAlarmsWithItsStateAsValue)
{
    m_pOption->SetAlarmOn(801, true);
    m_pOption->SetAlarmOn(805, true);
    CLineSocket socket;
    socket.LogOn(12);
    // The fields are the code, the state and the text, in which a form feed stands for a space.
    // The logged-on agent, 12, becomes the number. 804 is dropped because its option is off, 900
    // yields nothing, and 801 arrives with value 0 despite its state of 1.
    for (const char* pszLine : {"ADDALA 805 1 no\fmicrophone", "ADDALA 805 0 back", "ADDALA 801 1 net",
                                "ADDALA 804 1 off", "ADDALA 900 1 other"})
        EXPECT_TRUE(socket.Ask(pszLine).empty()) << pszLine;
    EXPECT_EQ((std::vector<std::string>{"805|no microphone|12|1|0", "805|back|12|0|0", "801|net|12|0|0"}),
              m_pThread->Take());
}

TEST_F(PeerAlarmsTest, BeforeTheAlarmThreadExistsNothingIsRaisedOrLogged)
{
    // First the thread is absent, then the option with the thread back in place. Either one
    // missing is enough to suppress both the request and the log line of code 95.
    m_app->SetAlarmThread(nullptr);
    m_app->RaiseWebServerAlarm(95, CString(u"early"), 0);
    m_app->RaiseExportServiceAlarm(95, CString(), CString(u"early"));
    m_app->SetAlarmThread(m_pThread.get());
    m_app->SetAlarmOption(nullptr);
    m_app->RaiseAgentMonitoringServiceAlarm(95, CString(u"early"), 0);
    EXPECT_TRUE(m_pThread->Take().empty());
    EXPECT_FALSE(m_app->HasLine("Possbile update loop"));
}

// An ERROR line raises alarm 90 at once after the start, then again only once the interval has passed.
TEST_F(PeerAlarmsTest, LoggedErrorsRaiseTheirAlarmOncePerInterval)
{
    CTestClock clock(2026, 6, 1, 8, 0, 0);
    // The setting is static and outlives this test, so it is put back at the end. The checks in
    // between are EXPECTs, which do not leave the function, so a failed one does not skip the
    // restore.
    const LONG nDefault = CSettings::GetLogErrorAlarmInterval();
    CSettings::SetInt(GS_MINIMUM_TIME_BETWEEN_ALARMS_WHEN_WRITING_ERROR_TO_LOG_FILE, 5);
    m_app->ProcessMessage(WM_MAIN_LOG_ERROR, 0, 0);
    EXPECT_EQ(std::vector<std::string>{"90||0|0|0"}, m_pThread->Take());
    // With the first alarm at 8:00:00, this line comes at 8:04:59 and is suppressed, the next one
    // at 8:05:00 passes, and the last of the series is due at 8:10:00.
    clock.Advance(4 * 60 * 1000 + 59 * 1000);
    m_app->ProcessMessage(WM_MAIN_LOG_ERROR, 0, 0);
    EXPECT_TRUE(m_pThread->Take().empty()) << "four whole minutes are not five";
    clock.Advance(1000);
    m_app->ProcessMessage(WM_MAIN_LOG_ERROR, 0, 0);
    EXPECT_EQ(std::vector<std::string>{"90||0|0|0"}, m_pThread->Take());
    // The suppressed line did not move the time: five minutes after the second alarm, not the line.
    clock.Advance(5 * 60 * 1000);
    m_app->ProcessMessage(WM_MAIN_LOG_ERROR, 0, 0);
    EXPECT_EQ(1u, m_pThread->Take().size());

    CSettings::SetInt(GS_MINIMUM_TIME_BETWEEN_ALARMS_WHEN_WRITING_ERROR_TO_LOG_FILE, 0);
    clock.Advance(60 * 60 * 1000);
    m_app->ProcessMessage(WM_MAIN_LOG_ERROR, 0, 0);
    EXPECT_TRUE(m_pThread->Take().empty()) << "no alarm with an interval of 0";
    // A valid interval again, so that the missing thread is what the next call tests and not the
    // interval of 0.
    CSettings::SetInt(GS_MINIMUM_TIME_BETWEEN_ALARMS_WHEN_WRITING_ERROR_TO_LOG_FILE, 5);
    m_app->SetAlarmThread(nullptr);
    m_app->ProcessMessage(WM_MAIN_LOG_ERROR, 0, 0);  // no alarm thread: nothing, no crash
    CSettings::SetInt(GS_MINIMUM_TIME_BETWEEN_ALARMS_WHEN_WRITING_ERROR_TO_LOG_FILE, nDefault);
}

// An ERROR line that reaches the logs, from any thread, has the main thread raise alarm 90: one notice waits
// for any number of lines; warnings post none, nor do errors once the stop was requested.
TEST(LoggedErrorAlarm, AnErrorLineInTheLogsRaisesTheAlarmThroughTheMainThread)
{
    CTempDir dir;
    CLogFile main(dir.Path("QelLog.txt"));
    CLogFile debug(dir.Path("QelDebug.txt"));
    alarmtest::CTestAlarmCentre centre;
    CRecordingAlarmThread alarms(centre);
    const LONG nDefaultInterval = CSettings::GetLogErrorAlarmInterval();
    // Fixed at five minutes so that the outcome does not depend on the current setting. No test
    // clock is used here, so the second error counts as within the interval because the test runs
    // far faster than that.
    CSettings::SetInt(GS_MINIMUM_TIME_BETWEEN_ALARMS_WHEN_WRITING_ERROR_TO_LOG_FILE, 5);
    CQelApp app(RunMode::Debug);
    app.SetAlarmThread(&alarms);
    MSG msg;
    // On Windows a thread gets its message queue with its first call of this kind, and a message
    // posted to it before then would be lost. PM_NOREMOVE leaves the queue's content alone.
    PeekMessage(&msg, 0, 0, PM_NOREMOVE);  // this thread is the application's main thread here
    app.m_nThreadID = GetCurrentThreadId();
    app.SetLogFiles(&main, &debug);
    // Empties the queue, counts the error notices and has the application handle each, which is
    // what raises the alarm and lets a later error post a new notice. Other messages are
    // discarded.
    const auto takeNotices = [&] {
        int nNotices = 0;
        while (PeekMessage(&msg, 0, 0, PM_REMOVE)) {
            if (msg.message != WM_MAIN_LOG_ERROR) continue;
            ++nNotices;
            app.ProcessMessage(msg.message, msg.wParam, msg.lParam);
        }
        return nNotices;
    };

    // Joined at once, so both errors are logged before the queue is read: two lines, one of them
    // from another thread, leave a single notice.
    std::thread([&] { app.LogError(u"%s", CString(u"disk full")); }).join();
    app.LogError(u"%s", CString(u"disk still full"));
    EXPECT_EQ(1, takeNotices());
    EXPECT_EQ(std::vector<std::string>{"90||0|0|0"}, alarms.Take());

    app.LogWarning(u"%s", CString(u"only a warning"));
    EXPECT_EQ(0, takeNotices());
    app.LogError(u"%s", CString(u"again, within the interval"));
    // The notice arrives but raises no alarm: posting depends on the previous notice having been
    // handled, the alarm on the interval.
    EXPECT_EQ(1, takeNotices()) << "handled, the notice is posted again";
    EXPECT_TRUE(alarms.Take().empty());

    app.RequestStop();
    app.LogError(u"%s", CString(u"while stopping"));
    EXPECT_EQ(0, takeNotices());
    // The application is given plain pointers to these locals, so they are withdrawn before the
    // function ends.
    app.SetLogFiles(nullptr, nullptr);
    app.SetAlarmThread(nullptr);
    CSettings::SetInt(GS_MINIMUM_TIME_BETWEEN_ALARMS_WHEN_WRITING_ERROR_TO_LOG_FILE, nDefaultInterval);
}

}  // namespace
