// The interviewer client's command connection: its greeting, its link options, the dispatch of the
// interviewer protocol under the argument and logon rules, its contacts, and both listeners over real
// sockets.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "infra/sockets/socketsettings.h"
#include "model/contacts/contact.h"
#include "model/core/qxsharedapp.h"
#include "model/settings/generalsetting.h"
#include "model/settings/settings.h"
#include "platform/msgloop.h"
#include "server/app/listensocketthread.h"
#include "server/sockets/catisocket.h"
#include "server/tests/handshakeclient.h"
#include "server/tests/servertestenv.h"
#include "testsupport/logcapture.h"
#include "testsupport/tempdir.h"

namespace {

// A connection that is never connected: what it would send is kept, as text.
class CRecordingCatiSocket : public CCatiSocket {
public:
    explicit CRecordingCatiSocket(int nType) : CCatiSocket(nType)
    {
        // The client speaks 8-bit text, so that the expected lines read plainly.
        m_bWideText = false;
        // The width goes with the flag above: Feed hands over one byte per character, and a
        // two-byte width would read them in pairs.
        m_nCharWidth = 1;
    }
    // Stands in for the network write, so no peer is needed. Successive sends run together in
    // m_strSent, and an empty m_strSent means that nothing was answered.
    void SendBytes(const void* pData, int nLength) override
    {
        m_strSent.append(static_cast<const char*>(pData), static_cast<size_t>(nLength));
    }
    // Enters the receiving code as if the bytes had come from the network. One call may carry
    // several lines together with the blocks behind them.
    void Feed(const std::string& strBytes)
    {
        InjectReceivedBytes(reinterpret_cast<const BYTE*>(strBytes.data()), static_cast<int>(strBytes.size()));
    }
    std::string m_strSent;
};

class CatiSocketTest : public ::testing::Test {
protected:
    // Settings are shared by the whole process. Without this, a value such as 159 set to false
    // would reach a later test that relies on the default.
    void TearDown() override { CGeneralSetting::EraseAll(); }
    static CString ServerVersion() { return GetSharedApp() ? GetSharedApp()->GetVersionString() : CString(); }
    CCaptureLog m_log;
};

TEST_F(CatiSocketTest, GreetingCarriesEachTypesFlagsAndDataPortAndNoOfferWithoutASetupFolder)
{
    // The flags are a sum: 1 when the password setting is on, plus 2 when selecting from the list
    // is off. Password on and list off gives 1 + 2 = 3; password off and list on gives 0. The
    // ports are the defaults of each type, as neither 808 nor 809 is set yet.
    struct {
        int nType;
        bool bPassword;
        bool bSelectFromList;
        const char16_t* pszFlags;
        const char16_t* pszPort;
    } cases[] = {
        {1, true, true, u"1", u"923"},
        {1, false, false, u"2", u"923"},
        {2, true, false, u"3", u"1923"},
        {2, false, true, u"0", u"1923"},
    };
    for (const auto& c : cases) {
        CSettings::SetBool(c.nType == 1 ? 154 : 158, c.bPassword);
        CSettings::SetBool(c.nType == 1 ? 802 : 803, c.bSelectFromList);
        CRecordingCatiSocket socket(c.nType);
        CString strExpected;
        strExpected.Format(u"STARTS %s %s 0.0.0.0 2 \f %s\r", c.pszFlags, ServerVersion(), c.pszPort);
        EXPECT_EQ(socket.FormatGreeting(), strExpected) << "type " << c.nType;
    }
    CSettings::SetInt(808, 4711);
    CSettings::SetInt(702, 0);
    CRecordingCatiSocket socket(1);
    const CString strGreeting = socket.FormatGreeting();
    // The last ten characters cover three fields and the carriage return: setting 702 at 0 turns
    // the 2 of the greetings above into 0, and setting 808 replaces the default port 923.
    EXPECT_TRUE(strGreeting.Right(10) == CString(u" 0 \f 4711\r")) << strGreeting.ToUtf8();
}

TEST_F(CatiSocketTest, SecondListenerEncryptsByDefaultAndEachTypeReadsItsOwnLinkSettings)
{
    // Both start as true, so a false afterwards proves that the call wrote the value and did not
    // just leave it alone.
    bool bEncrypt = true, bCompress = true;
    CRecordingCatiSocket first(1), second(2);
    first.GetConnectionProperties(bEncrypt, bCompress);
    EXPECT_FALSE(bEncrypt);
    EXPECT_FALSE(bCompress);
    second.GetConnectionProperties(bEncrypt, bCompress);
    EXPECT_TRUE(bEncrypt);
    EXPECT_FALSE(bCompress);
    CSettings::SetBool(157, true);
    CSettings::SetBool(159, false);
    first.GetConnectionProperties(bEncrypt, bCompress);
    EXPECT_TRUE(bCompress);
    // bCompress is still true from the first connection here, so the false expected below must
    // come from this call.
    second.GetConnectionProperties(bEncrypt, bCompress);
    EXPECT_FALSE(bEncrypt);
    EXPECT_FALSE(bCompress) << "type 2 compresses by its own setting";
}

TEST_F(CatiSocketTest, RejectedLinesAreLoggedAndNeverAnsweredAndTheStreamStaysInStep)
{
    CRecordingCatiSocket socket(1);
    // Fills the table in which received words are looked up. The constructor above does not do it,
    // so it has to come before the first Feed.
    socket.InitCommandMap();
    // Before logon: a logon command (with its block behind it), a wrong count, an unknown word and the
    // data channel's word.
    socket.Feed("SNDINT 1 2 3 4 0\rLSTAGT 1 2\rFOOBAR 1\rALGDAT 5\rUPDATE x\rTSKRES 1\r");
    // Counts the captured lines that contain the text. The lines are fetched anew on each call, so
    // the same lambda serves again after the log is cleared.
    const auto Count = [&](const char16_t* psz) {
        const auto arrLines = m_log.Lines();
        return std::count_if(arrLines.begin(), arrLines.end(),
                             [&](const CCaptureLog::CLine& line) { return line.m_strText.Find(psz) >= 0; });
    };
    // The refused SNDINT carries 3 as its third argument, the block length, yet the LSTAGT right
    // behind its line is still recognized below. A refused command therefore skips nothing.
    EXPECT_EQ(Count(u"COMMAND SNDINT NOT ALLOWED"), 1);
    // The logon rule is applied before the argument count: TSKRES with one argument has a wrong
    // count too, as the second half shows, but is reported here as not allowed.
    EXPECT_EQ(Count(u"COMMAND TSKRES NOT ALLOWED"), 1);
    EXPECT_EQ(Count(u"COMMAND LSTAGT RECEIVED WITH INCORRECT NR OF PARAMETERS"), 1);
    EXPECT_EQ(Count(u"COMMAND UPDATE RECEIVED WITH INCORRECT NR OF PARAMETERS"), 1);
    EXPECT_EQ(Count(u"UNKNOWN COMMAND FOOBAR"), 1);
    EXPECT_EQ(Count(u"UNKNOWN COMMAND ALGDAT"), 1);
    EXPECT_TRUE(socket.m_strSent.empty());

    // Logged on: a data command takes its block whole, even a block that looks like lines.
    m_log.Clear();
    // The same connection goes on, so what follows also depends on the rejected lines having left
    // no remainder in the buffer.
    socket.SetLoggedOn(true);
    // The third argument gives the block length: A, B, CR, C, CR, D are 6 bytes, so the next line
    // starts exactly at TSKRES 1 2. Split at its carriage returns, the block would yield AB, C and
    // DTSKRES as commands.
    socket.Feed("SNDINT 1 2 6 4 0\rAB\rC\rDTSKRES 1 2\rTSKRES 1\rENDPAU\r");
    EXPECT_EQ(Count(u"ERROR"), 1) << "only the wrong count of the second TSKRES";
    EXPECT_EQ(Count(u"COMMAND TSKRES RECEIVED WITH INCORRECT NR OF PARAMETERS"), 1);
    EXPECT_TRUE(socket.m_strSent.empty());
}

TEST_F(CatiSocketTest, ContactsAreKeptByTelephonyCallIdAndFoundByEitherId)
{
    CRecordingCatiSocket socket(1);
    auto pFirst = std::make_shared<CContact>();
    pFirst->SetVocatraCallId(11);
    pFirst->SetCallId(101);
    auto pSecond = std::make_shared<CContact>();
    pSecond->SetVocatraCallId(11);
    pSecond->SetCallId(102);
    socket.AddContact(pFirst);
    EXPECT_EQ(socket.FindContactByCallId(101), pFirst);
    socket.AddContact(pSecond);  // same telephony call: replaces
    EXPECT_EQ(socket.FindContactByKvCallId(11), pSecond);
    // pFirst still holds the first contact, so the null result shows that the connection dropped
    // it when the second took over id 11, not that the object expired.
    EXPECT_EQ(socket.FindContactByCallId(101), nullptr);
    socket.RemoveContact(pSecond);
    EXPECT_EQ(socket.FindContactByKvCallId(11), nullptr);
}

// The traffic log names the connection's agent, which the hub may change from its own thread while the
// connection's thread writes lines.
TEST(CatiSocketLogTest, TrafficLinesCarryTheAgentBoundAtTheirTime)
{
    CTempDir dir;
    const std::string strPath = dir.Utf8("in.txt");
    {
        // The inner block ends the connection before the log files are closed and read back.
        CRecordingCatiSocket socket(1);
        socket.SetInputLogFile(CString::FromUtf8(strPath));
        socket.OpenLogFiles();
        socket.LogInput(u"before");
        socket.SetAgentId(7);
        socket.LogInput(u"bound");
        // Switches the agent between 0 and 7 while this thread logs. The prefix of the busy lines
        // depends on timing, so it is not checked; the run is there to exercise both threads at
        // once.
        std::thread binder([&] {
            for (LONG n = 0; n < 2000; ++n) socket.SetAgentId(n % 2 ? 7 : 0);
        });
        for (int n = 0; n < 2000; ++n) socket.LogInput(u"busy");
        binder.join();
        // The last round of the other thread, n = 1999, leaves agent 7. Resetting after the join
        // makes the prefix of the next line certain.
        socket.SetAgentId(0);
        socket.LogInput(u"after");
    }
    CAsyncSocketEx::CloseAllLogFiles();
    std::vector<CString> arrLines;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(dir.Dir()))
        arrLines = SplitLines(ReadLogText(entry.path().string()));
    const auto Find = [&](const char16_t* pszText) {
        for (const CString& strLine : arrLines)
            if (strLine.Right(static_cast<int>(std::u16string_view(pszText).size()) + 3) == CString(u" : ") + pszText)
                return strLine.Left(6);
        return CString(u"missing");
    };
    EXPECT_EQ(Find(u"before"), CString(u"??? : "));
    EXPECT_EQ(Find(u"bound"), CString(u"007 : "));
    EXPECT_EQ(Find(u"after"), CString(u"??? : "));
}

// Both listeners over real sockets: the handshake, then the greeting with the listener's data port;
// rejected lines get no answer.
class CatiListenerTest : public CatiSocketTest {
protected:
    void SetUp() override
    {
        // Sets the port of each listener to 0 first, so that none keeps a default port; a test
        // then sets those it wants.
        for (const auto& info : CListenSocketThread::GetListeners()) CSettings::SetInt(info.nPortSetting, 0);
    }
    void TearDown() override
    {
        if (m_pThread) {
            // The handle is copied before the quit message, so the wait does not have to reach
            // into the thread object while the thread is ending.
            CSyncHandle hThread = m_pThread->m_hThread;
            ASSERT_TRUE(m_pThread->PostThreadMessage(WM_QUIT, 0, 0));
            ASSERT_EQ(WaitForSingleObject(hThread, 10000), WAIT_OBJECT_0);
        }
        // Comes after the wait, so the settings are not erased under a running listener thread.
        CatiSocketTest::TearDown();
    }
    CTestClock m_clock;
    CListenSocketThread* m_pThread = nullptr;
};

TEST_F(CatiListenerTest, AClientOnEitherListenerIsGreetedAfterTheHandshake)
{
    const int nPort1 = FindFreePort(), nPort2 = FindFreePort();
    CSettings::SetInt(150, nPort1);
    CSettings::SetInt(151, nPort2);
    CSettings::SetInt(808, 5001);
    CSettings::SetInt(809, 5002);
    m_pThread = new CListenSocketThread(CListenSocketThread::KIND_CATI);
    ASSERT_NE(m_pThread->m_nThreadID, 0u);
    // Its listeners are open once it waits in its loop.
    ASSERT_TRUE(m_clock.WaitUntilThreadWaits(m_pThread->m_nThreadID));
    for (const auto& [nPort, strDataPort] : {std::pair{nPort1, std::string("5001")}, std::pair{nPort2, std::string("5002")}}) {
        CHandshakeClient client(GetSocketSettings()->m_strPassPhrase.GetString(), true);
        ASSERT_TRUE(client.Connect(nPort));
        std::string strAfter, strError, strGreeting;
        ASSERT_TRUE(client.Handshake(strAfter, strError)) << strError;
        EXPECT_EQ(strAfter.rfind("TTSYNC", 0), 0u);
        ASSERT_TRUE(client.ReadLine(strGreeting));
        // With the password and list settings untouched, both listeners send flag 1: password on,
        // selection from the list on.
        EXPECT_EQ(strGreeting.rfind("STARTS 1 ", 0), 0u) << strGreeting;
        EXPECT_EQ(strGreeting.substr(strGreeting.size() - strDataPort.size() - 1), " " + strDataPort);
        // Rejected lines are not answered: the next line is the answer to the time-sync request.
        ASSERT_TRUE(client.SendLine("ENDPAU"));
        // Together with its neighbours this covers three kinds of rejection: a command that needs
        // a logon, a wrong argument count and an unknown word.
        ASSERT_TRUE(client.SendLine("LSTAGT 1"));
        ASSERT_TRUE(client.SendLine("NOSUCH"));
        ASSERT_TRUE(client.SendLine("TTSYNC"));
        std::string strReply;
        ASSERT_TRUE(client.ReadLine(strReply));
        EXPECT_EQ(strReply.rfind("TTSYNC ", 0), 0u) << strReply;
    }
}

}  // namespace
