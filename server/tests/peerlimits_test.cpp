// Hostile and heavy peers against the server's own connections: passwords of the interviewer protocol in
// its traces and the debug log, long lines before the logon, the interviewer's fixed 16-bit text, the
// agent-monitoring service's logon, and a burst of reloads from the telephony link while the main thread
// is busy.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "infra/sockets/asyncsocketex.h"
#include "infra/sockets/heldposts.h"
#include "infra/sockets/socketsettings.h"
#include "model/core/mainthreadmessages.h"
#include "model/core/qxsharedapp.h"
#include "model/settings/generalsetting.h"
#include "model/settings/settings.h"
#include "platform/timeutil.h"
#include "server/app/listensocketthread.h"
#include "server/sockets/agentmonitorsocket.h"
#include "server/sockets/catisocket.h"
#include "server/sockets/passwordguard.h"
#include "server/tests/handshakeclient.h"
#include "server/tests/servertestutil.h"
#include "server/tests/vocatralinktest.h"
#include "testsupport/logcapture.h"
#include "testsupport/tempdir.h"

namespace {

using servertest::Wide;

// The interviewer listener on its thread, with its traces in a folder of the test's own.
class InterviewerPeerLimitsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const auto& info : CListenSocketThread::GetListeners()) CSettings::SetInt(info.nPortSetting, 0);
        m_nPort = FindFreePort();
        CSettings::SetInt(150, m_nPort);
        CSettings::SetString(152, CString::FromUtf8(m_dir.Utf8("cati-in.txt")));
        CSettings::SetString(153, CString::FromUtf8(m_dir.Utf8("cati-out.txt")));
        m_pThread = new CListenSocketThread(CListenSocketThread::KIND_CATI);
        ASSERT_NE(m_pThread->m_nThreadID, 0u);
        ASSERT_TRUE(m_clock.WaitUntilThreadWaits(m_pThread->m_nThreadID));
    }
    void TearDown() override
    {
        StopThread();
        CAsyncSocketEx::CloseAllLogFiles();
        CGeneralSetting::EraseAll();
    }
    void StopThread()
    {
        if (!m_pThread) return;
        CSyncHandle hThread = m_pThread->m_hThread;
        ASSERT_TRUE(m_pThread->PostThreadMessage(WM_QUIT, 0, 0));
        ASSERT_EQ(WaitForSingleObject(hThread, 10000), WAIT_OBJECT_0);
        m_pThread = nullptr;
    }
    // Every line of the traces and of the application's log.
    std::vector<CString> Logged()
    {
        StopThread();
        CAsyncSocketEx::CloseAllLogFiles();
        std::vector<CString> arrLines;
        for (const std::string& strName : ListFolder(m_dir.Dir()))
            for (CString& str : SplitLines(ReadLogText(m_dir.Utf8(strName)))) arrLines.push_back(std::move(str));
        for (const auto& line : m_log.Lines()) arrLines.push_back(line.second);
        return arrLines;
    }
    static size_t Count(const std::vector<CString>& arrLines, const char16_t* pszPart)
    {
        size_t n = 0;
        for (const CString& str : arrLines) n += str.Find(pszPart) >= 0 ? 1 : 0;
        return n;
    }

    CTempDir m_dir;
    CTestClock m_clock;
    CMemoryAppLog m_log{5};
    int m_nPort = 0;
    CListenSocketThread* m_pThread = nullptr;
};

TEST_F(InterviewerPeerLimitsTest, NoPasswordOfAPasswordCommandReachesATraceOrTheDebugLogWhateverItsCount)
{
    CHandshakeClient client(GetSocketSettings()->m_strPassPhrase.GetString(), true);
    ASSERT_TRUE(client.Connect(m_nPort));
    std::string strAfter, strError, strLine;
    ASSERT_TRUE(client.Handshake(strAfter, strError)) << strError;
    ASSERT_TRUE(client.ReadLine(strLine));  // the greeting
    for (const char* psz : {"CHKPWD 1 7 pw-one", "CHKPWD 7 pw-two", "CHKPWD 1 7 pw-three extra", "CHGPWD 1 7 pw-four",
                            "APPLGN 2 7 -1 0 pw-five", "TTSYNC"})
        ASSERT_TRUE(client.SendLine(psz));
    // The failed check's answer, and what follows it, wait for the password guard's first delay.
    for (int i = 0; i < 1000 && m_log.CountContaining(u"failed password check") == 0; ++i) Sleep(10);
    ASSERT_EQ(m_log.CountContaining(u"failed password check"), 1u);
    ASSERT_TRUE(m_clock.WaitUntilThreadWaits(m_pThread->m_nThreadID));
    m_clock.Advance(CPasswordGuard::FIRST_DELAY_MS);
    ASSERT_TRUE(client.ReadLine(strLine));
    EXPECT_EQ(strLine, "CHKPWD -1 1");  // no such agent: the right count reached its handler
    ASSERT_TRUE(client.ReadLine(strLine));
    EXPECT_EQ(strLine.rfind("TTSYNC ", 0), 0u) << strLine;

    const std::vector<CString> arrLogged = Logged();
    EXPECT_EQ(Count(arrLogged, u" : CHKPWD 1 7 ***"), 1u);
    EXPECT_EQ(Count(arrLogged, u"ERROR - COMMAND CHKPWD RECEIVED WITH INCORRECT NR OF PARAMETERS (Expected minimum 3, Received 2, Parameters: *** ***)."), 2u);
    EXPECT_EQ(Count(arrLogged, u"ERROR - COMMAND CHKPWD RECEIVED WITH INCORRECT NR OF PARAMETERS (Expected minimum 3, Received 4, Parameters: *** *** *** ***)."), 2u);
    EXPECT_EQ(Count(arrLogged, u"ERROR - COMMAND APPLGN RECEIVED WITH INCORRECT NR OF PARAMETERS (Expected minimum 6, Received 5, Parameters: *** *** *** *** ***)."), 2u);
    EXPECT_EQ(Count(arrLogged, u"pw-"), 0u);
}

TEST_F(InterviewerPeerLimitsTest, APeerThatHasNotLoggedOnCannotMakeTheServerHoldALongLine)
{
    CHandshakeClient client(GetSocketSettings()->m_strPassPhrase.GetString(), true);
    ASSERT_TRUE(client.Connect(m_nPort));
    std::string strAfter, strError, strLine;
    ASSERT_TRUE(client.Handshake(strAfter, strError)) << strError;
    ASSERT_TRUE(client.ReadLine(strLine));
    // A line of 14 MiB is what a logged-on client may send; before the logon the server stops reading
    // it at a few kilobytes and closes.
    const std::string strPiece = Wide(std::string(64 * 1024, 'A'));
    size_t nSent = 0;
    for (int i = 0; i < 112 && client.SendRaw(strPiece); ++i) nSent += strPiece.size();
    EXPECT_TRUE(client.WaitForClose());
    EXPECT_LT(nSent, 14u * 1024 * 1024);
    const std::vector<CString> arrLogged = Logged();
    EXPECT_EQ(Count(arrLogged, u"without terminator, maximum 8192). Closing connection."), 2u) << "the trace and the log";
}

// An interviewer connection that is never connected.
class CUnconnectedCatiSocket : public CCatiSocket {
public:
    CUnconnectedCatiSocket() : CCatiSocket(1) { InitCommandMap(); }
    void SendBytes(const void*, int) override {}
    void Feed(const std::string& strBytes)
    {
        InjectReceivedBytes(reinterpret_cast<const BYTE*>(strBytes.data()), static_cast<int>(strBytes.size()));
    }
};

TEST(InterviewerTextWidth, AnInterviewerConnectionStays16BitWhateverItsFirstBytesLookLike)
{
    CMemoryAppLog log{5};
    CUnconnectedCatiSocket socket;
    // 8-bit text, which the base would have taken for an 8-bit peer: here no line of it is framed.
    socket.Feed("TTSYNC 1\r");
    EXPECT_TRUE(socket.IsWideText());
    EXPECT_EQ(log.CountContaining(u"UNKNOWN COMMAND"), 0u);
    CUnconnectedCatiSocket fresh;
    fresh.Feed(Wide("NOSUCH 1\r"));
    EXPECT_TRUE(fresh.IsWideText());
    EXPECT_EQ(log.CountContaining(u"ERROR - UNKNOWN COMMAND NOSUCH RECEIVED (Parameters: 1)."), 1u);
}

TEST(AgentMonitorLogon, AServiceThatAnnouncedItselfCountsAsLoggedOn)
{
    CMemoryAppLog log{5};
    auto pSocket = std::make_shared<CAgentMonitorSocket>(1);
    pSocket->InitCommandMap();
    EXPECT_FALSE(pSocket->IsLoggedOn());
    const std::string strConfig = Wide("CONFIG svc 10.0.0.5 5900 5901 0 0 10.0.\r");
    pSocket->InjectReceivedBytes(reinterpret_cast<const BYTE*>(strConfig.data()), static_cast<int>(strConfig.size()));
    EXPECT_TRUE(pSocket->IsLoggedOn());
    pSocket->CloseConnection();  // leaves the configured list
    EXPECT_FALSE(pSocket->IsLoggedOn());
}

// The main thread of the application, as far as the posting routine needs it: it takes its messages
// only once it runs, and counts the reloads.
class CBusyMainApp : public CQxSharedApp {
public:
    void LogSharedErrorV(LPCTSTR pszFormat, CFormatArgs args) override
    {
        CString str;
        str.FormatV(pszFormat, args);
        std::lock_guard lock(m_mtx);
        m_arrErrors.push_back(str.ToUtf8());
    }
    bool LockObjectLocal(SHORT, LONG, int& nResult, CString*, int) override
    {
        nResult = 0;
        return true;
    }
    void UnlockObjectLocal(SHORT, LONG) override {}
    bool IsMailingEnabled() override { return false; }
    int GetMemoryAlarmId() override { return -1; }
    BOOL OnThreadMessage(UINT nMsg, WPARAM, LPARAM) override
    {
        if (nMsg == WM_MAIN_RELOAD_ALLOWED_LOCATIONS) ++m_nReloads;
        return TRUE;
    }
    std::vector<std::string> Errors()
    {
        std::lock_guard lock(m_mtx);
        return m_arrErrors;
    }
    std::atomic<int> m_nReloads{0};

private:
    std::mutex m_mtx;
    std::vector<std::string> m_arrErrors;
};

class TelephonyBurstTest : public VocatraLinkTest {};

TEST_F(TelephonyBurstTest, ABurstOfReloadsWaitsForTheMainThreadAndNoneIsLost)
{
    CTestClock clock;
    CBusyMainApp app;
    app.m_nQueueCapacity = 100;
    ASSERT_TRUE(app.CreateThread(CREATE_SUSPENDED));
    // What the application does when the telephony link's thread reports the reload.
    m_host.m_fnReloadLocations = [] { PostToMainThread(WM_MAIN_RELOAD_ALLOWED_LOCATIONS, 0, 0); };
    ConnectAndStart();
    constexpr int c_nLines = 3000;
    std::string strBurst;
    for (int i = 0; i < c_nLines; ++i) strBurst += "RELLOC\r";
    ASSERT_TRUE(m_peer.SendBytes(strBurst));
    // The link's thread stops at the first reload the main thread's queue cannot take.
    ASSERT_TRUE(WaitFor([&] { return m_host.Events().size() >= 101; }));
    EXPECT_LT(m_host.Events().size(), static_cast<size_t>(c_nLines));
    app.ResumeThread();
    ASSERT_TRUE(WaitFor([&] {
        clock.Advance(CHeldPosts::RETRY_MS);
        return app.m_nReloads == c_nLines;
    }));
    EXPECT_TRUE(app.Errors().empty());
    EXPECT_EQ(m_log.CountContaining(u"Message queue full"), 0u);
    EXPECT_TRUE(m_pLink->IsConnected());
    ASSERT_TRUE(::PostThreadMessage(app.m_nThreadID, WM_QUIT, 0, 0));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(app.m_hThread, 10000));
}

}  // namespace
