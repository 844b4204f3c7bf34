// The agent-monitoring service's connection over real sockets on its listener thread: the greeting with
// the offered update, the listing by CONFIG, the choice of a service for an agent, repeaters reported by
// the service and their see-in statistics, and the update download with its loop alarm.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "model/core/qxsharedapp.h"
#include "model/settings/generalsetting.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "platform/timeutil.h"
#include "qel_version_record.h"
#include "server/app/listensocketthread.h"
#include "server/sockets/agentmonitorsocket.h"
#include "server/stats/statseein.h"
#include "server/tests/agenttestenv.h"
#include "server/tests/handshakeclient.h"
#include "server/tests/testprofile.h"
#include "testsupport/tempdir.h"
#include "tevcmn/statictools.h"
#include "infra/ini/inifilebase.h"
#include "tools/agentmonitor/agentmonitorpeer.h"

namespace {

// One see-in record as the app received it, with the ids and times copied out of the message so
// that they outlive the structures it carried.
struct CSeeIn {
    CStatSeeInIds ids;
    CStatSeeInTimes times;
};

// Gives the listener thread an app whose outgoing effects can be read back: see-in records, alarms
// and the version of the offered setup. The overrides can run on the listener thread while the
// test thread reads, so both lists are touched only under m_mtx and handed out as copies.
class CSeeInApp : public updatetest::CUpdateTestApp {
public:
    BOOL PostToStatDbThread(UINT nMessage, WPARAM wParam, LPARAM lParam) override
    {
        // The parameters are read as pointers only once the message is known, since another
        // message may carry something else in them.
        if (nMessage != WM_STAT_SAVE_SEE_IN_STAT) return FALSE;
        // Both parameters carry heap objects that this override takes over. The unique_ptrs delete
        // them on return, after the copies have been stored.
        std::unique_ptr<CStatSeeInIds> pIds(reinterpret_cast<CStatSeeInIds*>(wParam));
        std::unique_ptr<CStatSeeInTimes> pTimes(reinterpret_cast<CStatSeeInTimes*>(lParam));
        std::lock_guard<std::mutex> lock(m_mtx);
        m_arrSeeIns.push_back({*pIds, *pTimes});
        return TRUE;
    }
    void RaiseAgentMonitoringServiceAlarm(LONG nCode, const CString& strText, LONG) override
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        // Code and text are joined with a space so that a test can check both with one prefix,
        // such as "95 Agentmonitoring Service:". The last argument is not kept.
        m_arrAlarms.push_back(std::to_string(nCode) + " " + strText.ToUtf8());
    }
    bool ReadExecutableVersion(const CString& strPath, CString& strVersion, CString& strCompany) override
    {
        // Only a file named monitor.exe has a version here; for another name the function reports
        // false and leaves both strings alone. The first three numbers and the company are this
        // build's own, and the fixed fourth number 77 is what the greeting test recognizes.
        if (std::filesystem::path(strPath.ToUtf8()).filename() != "monitor.exe") return false;
        strVersion.Format(u"%d.%d.%d.77", QEL_FILE_VERSION_MAJOR, QEL_FILE_VERSION_MINOR, QEL_FILE_VERSION_PATCH);
        strCompany = CString(QEL_COMPANY_NAME);
        return true;
    }
    std::vector<CSeeIn> SeeIns()
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        return m_arrSeeIns;
    }
    std::vector<std::string> Alarms()
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        return m_arrAlarms;
    }

private:
    std::mutex m_mtx;
    std::vector<CSeeIn> m_arrSeeIns;
    std::vector<std::string> m_arrAlarms;
};

// Runs the monitoring listener on its own thread against real sockets. SetUp replaces the app and
// picks a port, StartThread begins listening, Connect opens a peer, and Fence waits until the
// server has worked through what that peer sent. Only then may a test look at the server's list or
// the app's records.
class AgentMonitorTest : public agenttest::CAgentTest {
protected:
    void SetUp() override
    {
        agenttest::CAgentTest::SetUp();
        // The base fixture's app is destroyed before the new one is constructed, so two apps never
        // exist at the same time.
        m_app.reset();
        auto pApp = std::make_unique<CSeeInApp>();
        // m_app owns the object from here on; m_pApp only borrows it to reach SeeIns and Alarms.
        m_pApp = pApp.get();
        m_app = std::move(pApp);
        // The loop over the listeners' port settings has to come before the monitoring port is
        // stored, or it could set that port back to 0.
        for (const auto& info : CListenSocketThread::GetListeners()) CSettings::SetInt(info.nPortSetting, 0);
        m_nPort = FindFreePort();
        CSettings::SetInt(GS_AGENT_MONITORING_SERVICE_SOCKET_1_PORT_NUMBER, m_nPort);
    }
    void TearDown() override
    {
        // The order matters: the peers close first, then the thread ends, and only then does the
        // base fixture take down what the thread was using. The settings go last.
        ClosePeers();
        StopThread();
        agenttest::CAgentTest::TearDown();
        CGeneralSetting::EraseAll();
    }
    void StartThread()
    {
        m_pThread = new CListenSocketThread(CListenSocketThread::KIND_AGENT_MONITORING);
        ASSERT_NE(m_pThread->m_nThreadID, 0u);
        // Waits until the new thread is idle in its wait, so that a test does not connect before
        // the listener is ready.
        ASSERT_TRUE(m_clock.WaitUntilThreadWaits(m_pThread->m_nThreadID));
    }
    void StopThread()
    {
        // TearDown comes here even when a test ended before StartThread, and then there is nothing
        // to stop.
        if (!m_pThread) return;
        // The handle is copied before the quit message is posted, so the wait below does not touch
        // a thread object that may already be ending.
        CSyncHandle hThread = m_pThread->m_hThread;
        ASSERT_TRUE(m_pThread->PostThreadMessage(WM_QUIT, 0, 0));
        ASSERT_EQ(WaitForSingleObject(hThread, 10000), WAIT_OBJECT_0);
        m_pThread = nullptr;
    }
    CAgentMonitorPeer& Connect()
    {
        // The vector holds shared pointers, so the returned reference stays valid when later
        // connections make the vector grow. It ends with ClosePeers or when a test resets the
        // entry.
        m_arrPeers.push_back(std::make_shared<CAgentMonitorPeer>());
        EXPECT_TRUE(m_arrPeers.back()->Open(static_cast<UINT>(m_nPort)));
        return *m_arrPeers.back();
    }
    // The service announces itself; the answer to an update request after it shows it was handled.
    CAgentMonitorPeer& Configured(const char16_t* pszHost, int nSecurePort, const char16_t* pszPrefix)
    {
        CAgentMonitorPeer& peer = Connect();
        // After the name and host come the viewer port 5900 and the agent port 5500; the secure
        // viewer port follows a fixed 0, and the address prefix is last. A secure port of 0 means
        // the service offers no secure viewer.
        peer.SendConfig(CString(u"svc"), CString(pszHost), 5900, 5500, 0, nSecurePort, CString(pszPrefix));
        Fence(peer);
        return peer;
    }
    // Lines of one connection are handled in order, so the answer to this request shows that the
    // lines sent before it are done. It says nothing about lines sent by another peer.
    static void Fence(CAgentMonitorPeer& peer)
    {
        peer.Send(CString(u"UPDATE x nothing.exe"));
        CString strLine;
        std::string strBlock;
        EXPECT_TRUE(peer.WaitForBlock(CString(u"UPDATE"), strLine, strBlock));
    }
    // A call that finds a service also moves the point where the next walk starts, so an added
    // call changes the choices after it.
    static std::shared_ptr<CAgentMonitorSocket> Select(const char16_t* pszAddress, bool bSecure = false)
    {
        return CAgentMonitorSocket::SelectForAgent(CString(pszAddress), bSecure);
    }

    // Lets a test wait for the thread to become idle and move time on by minutes without real
    // waiting.
    CTestClock m_clock;
    CSeeInApp* m_pApp = nullptr;
    int m_nPort = 0;
    CListenSocketThread* m_pThread = nullptr;
    // A connected peer holds itself: closing lets it go.
    void ClosePeers()
    {
        // An entry can be null, because the choice test closes its last peer itself and resets the
        // pointer.
        for (const auto& pPeer : m_arrPeers)
            if (pPeer) pPeer->CloseConnection();
        m_arrPeers.clear();
    }

    std::vector<std::shared_ptr<CAgentMonitorPeer>> m_arrPeers;
    CTempDir m_dir;
};

TEST_F(AgentMonitorTest, TheGreetingCarriesTheServersVersionAndTheOfferedUpdate)
{
    StartThread();
    const CString strVersion = GetSharedApp() ? GetSharedApp()->GetVersionString() : CString();
    // The greeting holds the encoded server version, the version of the offered setup and its
    // path. A blank path is sent as a form feed so that it still counts as an argument.
    EXPECT_EQ(Connect().GetGreeting(), u"STARTS " + CAsyncSocketEx::EncodeParameter(strVersion) + u" 0.0.0.0 \f")
        << "no update folder: version 0.0.0.0 and a blank path";
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before the next peer connects. The thread is already running, which shows that the offer is
    // looked up for a new connection and not just once at the start.
    std::ofstream(m_dir.Utf8("monitor.exe")) << "setup";
    CSettings::SetString(GS_SETUPS_AGENT_MONITORING_SERVICE, CString::FromUtf8(m_dir.Dir()));
    const std::vector<CString> arrArgs = CInterviewerClient::Arguments(Connect().GetGreeting());
    // The word STARTS is not among the arguments, so the setup's version is at index 1 and its
    // path at index 2.
    ASSERT_EQ(arrArgs.size(), 3u);
    EXPECT_EQ(arrArgs[1].Right(3), CString(u".77"));
    EXPECT_EQ(arrArgs[2], CString::FromUtf8(m_dir.Utf8("monitor.exe")));
}

TEST_F(AgentMonitorTest, OnlyServicesFromTheAllowedAddressesAreTaken)
{
    testprofile::CTestProfile profile;
    ASSERT_TRUE(CIniFileBase::SetSettingString(u"Settings", u"AgentMonitoringServiceAddresses", u"127.0.0.2"));
    StartThread();
    // A rogue service elsewhere would be chosen for every agent's screen with its empty prefix.
    auto pRogue = std::make_shared<CAgentMonitorPeer>();
    m_arrPeers.push_back(pRogue);
    EXPECT_FALSE(pRogue->Open(static_cast<UINT>(m_nPort), 2000)) << "closed before its greeting";
    EXPECT_TRUE(CInterviewerClient::Pump([&] { return pRogue->IsClosed(); }, 5000));
    // The text stops at the colon because the peer's port differs from run to run.
    EXPECT_TRUE(m_pApp->HasLine("Agent-monitoring service connection from 127.0.0.1:"));
    EXPECT_TRUE(m_pApp->HasLine("refused: the address is not among the allowed service addresses"));
    EXPECT_EQ(CAgentMonitorSocket::GetConfiguredCount(), 0u);

    auto pService = std::make_shared<CAgentMonitorPeer>();
    m_arrPeers.push_back(pService);
    ASSERT_TRUE(pService->Open(static_cast<UINT>(m_nPort), 5000, u"127.0.0.2"));
    pService->SendConfig(CString(u"svc"), CString(u"mon"), 5900, 5500, 0, 0, CString());
    Fence(*pService);
    EXPECT_EQ(CAgentMonitorSocket::GetConfiguredCount(), 1u);
}

TEST(AgentMonitorAddresses, TheDefaultIsThisMachineAndTheTelephonyServersHost)
{
    testprofile::CTestProfile profile;
    CSettings::SetString(GS_VOCATRA_REMOTE_HOST, CString(u"10.1.2.3"));
    const struct {
        const char16_t* pszList;
        const char16_t* pszPeer;
        bool bAllowed;
    } cases[] = {
        {u"", u"127.0.0.1", true},
        {u"", u"127.3.4.5", true},
        {u"", u"10.1.2.3", true},
        {u"", u"10.1.2.4", false},
        {u"10.9.9.9, localhost;10.8.8.8", u"10.9.9.9", true},
        {u"10.9.9.9, localhost;10.8.8.8", u"10.8.8.8", true},
        {u"10.9.9.9, localhost;10.8.8.8", u"127.0.0.1", true},  // a host name by its addresses
        {u"10.9.9.9, localhost;10.8.8.8", u"10.1.2.3", false},  // a list replaces the default
        {u"10.9.9.9", u"127.0.0.1", false},
        {u"  ", u"127.0.0.1", true},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(CIniFileBase::SetSettingString(u"Settings", u"AgentMonitoringServiceAddresses", c.pszList));
        EXPECT_EQ(CAgentMonitorSocket::IsAllowedServiceAddress(CString(c.pszPeer)), c.bAllowed)
            << CString(c.pszList).ToUtf8() << " / " << CString(c.pszPeer).ToUtf8();
    }
    // This test runs without the fixture, so it has to clear the settings itself.
    CGeneralSetting::EraseAll();
}

TEST_F(AgentMonitorTest, AServiceIsListedOnceByItsConfigurationAndUnlistedWhenItGoes)
{
    StartThread();
    CAgentMonitorPeer& peer = Connect();
    EXPECT_EQ(CAgentMonitorSocket::GetConfiguredCount(), 0u) << "not listed before its CONFIG";
    peer.SendConfig(CString(u"svc"), CString(u"mon1"), 5900, 5500, 0, 0, CString(u"10."));
    // The second CONFIG on the same connection must replace the first and not add an entry; host
    // and ports differ so that the checks below can tell which one holds. The space in the host
    // name also has to survive the escaping.
    peer.SendConfig(CString(u"svc"), CString(u"mon one"), 5901, 5501, 0, 5443, CString(u"10."));
    Fence(peer);
    EXPECT_EQ(CAgentMonitorSocket::GetConfiguredCount(), 1u);
    const auto pService = Select(u"10.0.0.1");
    ASSERT_NE(pService, nullptr);
    EXPECT_EQ(pService->GetHost(), CString(u"mon one")) << "the last configuration holds";
    EXPECT_EQ(pService->GetViewerPort(), 5901);
    EXPECT_EQ(pService->GetAgentPort(), 5501);
    EXPECT_EQ(pService->GetSecureViewerPort(), 5443);
    ClosePeers();
    // The server notices the close on its own thread, hence the polling for up to five seconds.
    // pService still holds the socket object, so the count falls because the service is unlisted
    // and not because the object is gone.
    ASSERT_TRUE(CInterviewerClient::Pump([] { return CAgentMonitorSocket::GetConfiguredCount() == 0; }, 5000));
}

TEST_F(AgentMonitorTest, TheChoiceFollowsPrefixLoadAndTheWalkFromTheLastChoice)
{
    StartThread();
    // Each service is fenced before the next one connects, which fixes the order of the list as a,
    // then b.
    Configured(u"a", 0, u"10.1.");
    Configured(u"b", 5443, u"10.2.");
    // Both idle: a visited first with load 0 is not replaced by b's equal load.
    EXPECT_EQ(Select(u"10.2.0.5")->GetHost(), CString(u"a"));
    // The walk now starts after a: b matches first and a, not matching, cannot replace it.
    EXPECT_EQ(Select(u"10.2.0.5")->GetHost(), CString(u"b"));
    const auto pB = Select(u"10.2.0.5");  // from a again
    ASSERT_EQ(pB->GetHost(), CString(u"a"));
    // The last choice was a, so this walk begins at b, which matches the prefix and is still idle.
    auto pBusy = Select(u"10.2.0.5");
    ASSERT_EQ(pBusy->GetHost(), CString(u"b"));
    // An open repeater is what counts as load, so b now stands at 1 and a at 0.
    pBusy->OpenRepeater(-3, 7, -1);
    // From a: a has load 0, b matches with load 1: only a lower load would replace a.
    EXPECT_EQ(Select(u"10.2.0.5")->GetHost(), CString(u"a"));
    // The address matches a's prefix, but a has no secure port and drops out. b is taken although
    // its prefix does not match, so the prefix is a preference while the secure port is a
    // condition.
    EXPECT_EQ(Select(u"10.1.3.3", true)->GetHost(), CString(u"b")) << "secure: only b has a secure viewer port";
    // The last peer connected is b, the only service with a secure port. Its entry is reset
    // because the test has closed it already.
    m_arrPeers.back()->CloseConnection();
    m_arrPeers.back().reset();
    ASSERT_TRUE(CInterviewerClient::Pump([] { return CAgentMonitorSocket::GetConfiguredCount() == 1; }, 5000));
    EXPECT_EQ(Select(u"10.2.0.5", true), nullptr) << "no service with a secure viewer port";
}

TEST_F(AgentMonitorTest, RepeatersReportedByTheServiceBecomeSeeInRecords)
{
    // The login session 31 must exist before a repeater is opened, since the repeater takes the
    // watched agent's session from it.
    AddAgent(7)->GetServerState()->StartSession(31, 7);
    StartThread();
    CAgentMonitorPeer& peer = Configured(u"mon", 0, u"");
    const auto pService = Select(u"10.0.0.1");
    ASSERT_NE(pService, nullptr);
    // The arguments are the watching user, the watched agent and the API session, with -1 for
    // none. The returned number, always eight digits in this check, is how the service names the
    // repeater in its reports.
    const DWORD nFirst = pService->OpenRepeater(-3, 7, 55);
    const DWORD nSecond = pService->OpenRepeater(-3, 7, -1);
    EXPECT_GE(nFirst, 10000000u);
    EXPECT_LE(nFirst, 99999999u);
    EXPECT_NE(nFirst, nSecond);
    EXPECT_EQ(pService->GetRepeaterCount(), 2);
    CAgentMonitorSocket::Repeater repeater;
    ASSERT_TRUE(pService->GetRepeater(nFirst, repeater));
    EXPECT_EQ(repeater.SessionIdAPI, 55);
    EXPECT_EQ(repeater.SessionIdAgent, 31) << "the watched agent's login session";
    EXPECT_EQ(repeater.SessionIdSupervisor, -1) << "the built-in user has no supervisor session";

    const COleDateTime odtStart(2026, 12, 19, 10, 0, 0), odtStop(2026, 12, 19, 10, 5, 0);
    peer.SendRepeaterStart(odtStart, nFirst);
    peer.SendRepeaterStart(odtStart, 12345678);  // unknown: ignored
    // A stop writes the record and removes the repeater. Of the five lines sent here only the
    // first stop of each known repeater counts, which gives two records.
    peer.SendRepeaterStop(odtStop, nFirst);
    peer.SendRepeaterStop(odtStop, nSecond);  // never started
    peer.SendRepeaterStop(odtStop, nSecond);  // already gone: ignored
    Fence(peer);
    std::vector<CSeeIn> arrSeeIns = m_pApp->SeeIns();
    ASSERT_EQ(arrSeeIns.size(), 2u);
    EXPECT_EQ(arrSeeIns[0].ids.SupervisorId, -3);
    EXPECT_EQ(arrSeeIns[0].ids.AgentId, 7);
    EXPECT_EQ(arrSeeIns[0].ids.SessionIdAPI, 55);
    // The times match those in the service's lines, so they are taken from the report and not from
    // the server's clock.
    EXPECT_EQ(static_cast<double>(arrSeeIns[0].times.Start), static_cast<double>(odtStart));
    EXPECT_EQ(static_cast<double>(arrSeeIns[0].times.Stop), static_cast<double>(odtStop));
    EXPECT_EQ(arrSeeIns[1].times.Start.GetStatus(), COleDateTime::null) << "a repeater that never started";
    EXPECT_EQ(pService->GetRepeaterCount(), 0);

    // A repeater never started is dropped without a record at the next opening ten minutes on.
    pService->OpenRepeater(-3, 7, -1);
    // The test clock moves 600000 ms, so the opening below finds the earlier repeater expired. One
    // repeater remains instead of two, and the records stay at two.
    m_clock.Advance(10 * 60 * 1000);
    pService->OpenRepeater(-3, 7, -1);
    EXPECT_EQ(pService->GetRepeaterCount(), 1);
    EXPECT_EQ(m_pApp->SeeIns().size(), 2u);

    // The close stops what is still open, each with the same stop time.
    pService->OpenRepeater(-3, 7, -1);
    pService->OpenRepeater(-3, 7, -1);
    ClosePeers();
    // Three repeaters are open at the close, the one left from the expiry check and the two just
    // opened, so the two records become five.
    ASSERT_TRUE(CInterviewerClient::Pump([&] { return m_pApp->SeeIns().size() == 5; }, 5000));
    arrSeeIns = m_pApp->SeeIns();
    EXPECT_EQ(static_cast<double>(arrSeeIns[2].times.Stop), static_cast<double>(arrSeeIns[4].times.Stop));
    EXPECT_EQ(arrSeeIns[3].times.Stop.GetStatus(), COleDateTime::valid);
}

TEST_F(AgentMonitorTest, UpdatesComeFromTheUpdateFolderAndARepeatRaisesTheLoopAlarm)
{
    // Written in binary so that the file has exactly the 11 bytes that the answer announces.
    std::ofstream(m_dir.Utf8("monitor.exe"), std::ios::binary) << "setup bytes";
    CSettings::SetString(GS_SETUPS_AGENT_MONITORING_SERVICE, CString::FromUtf8(m_dir.Dir()));
    // The first placeholder is replaced by the port the listener uses. The space between the two
    // must arrive escaped, as the arguments travel as one parameter.
    CSettings::SetString(GS_AUTO_UPDATER_AGENT_MONITORING_SERVICE_UPDATE_ARGUMENTS, CString(u"/port=%QelPort% %QelSecurePort%"));
    StartThread();
    CAgentMonitorPeer& peer = Connect();
    // Both requests come within a minute on the test clock. The second is answered like the first
    // but also raises the alarm, so one alarm is expected after two rounds.
    for (int i = 0; i < 2; ++i) {
        peer.Send(u"UPDATE x " + CAsyncSocketEx::EncodeParameter(CString::FromUtf8(m_dir.Utf8("monitor.exe"))));
        CString strLine;
        std::string strBlock;
        ASSERT_TRUE(peer.WaitForBlock(CString(u"UPDATE"), strLine, strBlock));
        EXPECT_EQ(strLine, CString::FromUtf8("UPDATE /port=" + std::to_string(m_nPort) + "\f%QelSecurePort% 11"))
            << "no secure listener: that placeholder stays";
        EXPECT_EQ(strBlock, "setup bytes") << "also when repeated";
    }
    const std::vector<std::string> arrAlarms = m_pApp->Alarms();
    ASSERT_EQ(arrAlarms.size(), 1u) << "the second request within a minute";
    EXPECT_EQ(arrAlarms[0].rfind("95 Agentmonitoring Service:", 0), 0u);
    peer.Send(CString(u"UPDATE x /etc/passwd"));
    CString strLine;
    std::string strBlock;
    ASSERT_TRUE(peer.WaitForBlock(CString(u"UPDATE"), strLine, strBlock));
    // The refusal is still a full answer, with blank arguments and a length of 0, so a waiting
    // service gets its reply.
    EXPECT_EQ(strLine, CString(u"UPDATE \f 0")) << "nothing outside the update folder";
}

}  // namespace
