// The command channel to the telephony server, driven over real sockets through the stand-in telephony
// server: greeting, acceptance and refusal, heartbeats, the synchronous requests, dispatch, and the
// reconnect after a lost connection.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>

#include "infra/sockets/socketsettings.h"
#include "server/telephony/kvcommandtable.h"
#include "server/telephony/kvsocket.h"
#include "server/telephony/vocatrasocketthread.h"
#include "server/base/wavfile.h"
#include "server/tests/handshakeclient.h"
#include "server/tests/vocatralinktest.h"
#include "server/telephony/vocatrafilechannel.h"
#include "server/telephony/vocatralink.h"
#include "model/contacts/contact.h"
#include "tevcmn/propertylist.h"
#include "testsupport/logcapture.h"
#include "testsupport/tempdir.h"
#include "tools/telephony/telephonypeer.h"

namespace {

TEST_F(VocatraLinkTest, GreetsAfterTheHandshakeAndIsStartedByTheReply)
{
    m_peer.SetStartsReply("");
    EXPECT_FALSE(m_pLink->Connect());
    CTelephonyPeerLine line;
    ASSERT_TRUE(m_peer.WaitForLine("STARTS", line, c_nWaitMs));
    EXPECT_EQ(line.strLine, "STARTS 7 10 {6F9619FF-8B86-D011-B42D-00C04FC964FF} 11 12 13");
    EXPECT_FALSE(m_pLink->IsConnected());
    EXPECT_FALSE(m_pLink->HasConnectError());
    // Before the acceptance a logged-in command does not reach its handler, and "NOSESS" is ignored.
    m_peer.Send("BEATRE");
    m_peer.Send("NOSESS");
    m_peer.Send("STARTS 1 0 0 " + std::to_string(m_filePeer.GetPort()));
    ASSERT_TRUE(WaitFor([&] { return m_pLink->IsConnected(); }));
    EXPECT_EQ(m_log.CountContaining(u"ERROR - COMMAND BEATRE NOT ALLOWED"), 1u);
    EXPECT_EQ(m_log.CountContaining(u"Connected to Vocatra."), 1u);
    EXPECT_EQ(m_host.m_nClosed, 0);
    m_peer.Send("BEATRE");
    ASSERT_TRUE(m_peer.WaitForLine("HBEATS", line, c_nWaitMs));
    EXPECT_EQ(line.strLine, "HBEATS");
    EXPECT_EQ(m_peer.GetLines().size(), 2u);  // the greeting and one heartbeat answer
}

TEST_F(VocatraLinkTest, StartsReplyCodesAcceptOrRefuseAndTheFileChannelCompletesTheConnection)
{
    const std::string strPort = std::to_string(m_filePeer.GetPort());
    struct SCase {
        std::string strReply;
        bool bConnected;  // both channels up
        const char16_t* pszError;
        std::vector<UINT> arrReported;
        bool bFileChannel;
    } arrCases[] = {
        // Without a file channel the link does not count as connected.
        {"STARTS 1 0", false, u"", {}, false},
        {"STARTS 1 0 1", false, u"", {62965}, false},
        {"STARTS 1 0 5 " + strPort, true, u"", {}, true},
        {"STARTS 1 0 1 " + strPort, true, u"", {}, true},
        {"STARTS 1 1", false, u"text 62596", {}, false},
        {"STARTS 1 2", false, u"text 62595", {}, false},
        {"STARTS 1 4", false,
         u"QEL and Vocatra are not connected to the same database, or the database server is not running (yet).", {},
         false},
        {"STARTS 1 5", false, u"text 61414", {}, false},
        {"STARTS 1 9", false, u"text 61414", {}, false},
    };
    int nConnection = 0;
    for (const SCase& c : arrCases) {
        SCOPED_TRACE(c.strReply);
        {
            std::lock_guard lock(m_host.m_mtx);
            m_host.m_arrReported.clear();
        }
        const size_t nBefore = m_log.CountContaining(u"Connected to Vocatra.");
        m_peer.SetStartsReply(c.strReply);
        m_pLink->Connect();  // replaces the previous socket
        ++nConnection;
        ASSERT_TRUE(m_peer.WaitForConnections(nConnection, c_nWaitMs));
        const bool bRefused = c.pszError[0] != 0;
        // The reply's handler is done once everything it sets is there.
        EXPECT_TRUE(WaitFor([&] {
            return m_pLink->IsConnected() == c.bConnected && m_pLink->HasConnectError() == bRefused &&
                   m_pLink->GetConnectErrorText() == CString(c.pszError) && m_host.Reported() == c.arrReported &&
                   (bRefused || m_log.CountContaining(u"Connected to Vocatra.") == nBefore + 1);
        }));
        if (bRefused) {
            CString strWarning;
            strWarning.Format(u"Vocatra Socket error %s.", CString(c.pszError));
            EXPECT_GE(m_log.CountContaining(strWarning), 1u);
        }
    }
    // Replacing a socket is no lost connection.
    EXPECT_EQ(m_host.m_nClosed, 0);
    CTelephonyPeerLine line;
    ASSERT_TRUE(m_filePeer.WaitForLine("STARTS", line, c_nWaitMs));
    EXPECT_EQ(line.strLine, "STARTS 2 7 06:30 23:59 " + m_dir.Dir() + "/rec/");
}

TEST_F(VocatraLinkTest, FileChannelSendsAndStoresFilesInsideTheRecordingsFolderOnly)
{
    ConnectAndStart();
    namespace fs = std::filesystem;
    const std::string strRec = m_dir.Dir() + "/rec/";
    fs::create_directories(strRec);
    auto write = [](const std::string& strPath, size_t nLength) {
        std::string strBytes(nLength, '\0');
        for (size_t i = 0; i < nLength; ++i)
            strBytes[i] = static_cast<char>(i * 7);
        std::ofstream(strPath, std::ios::binary) << strBytes;
        return strBytes;
    };
    const std::string strSmall = write(strRec + "a.wav", 3073);  // one full block and one of a byte
    write(strRec + "big.wav", static_cast<size_t>(CVocatraFileSocket::MAX_FILE_LENGTH) + 1);
    const std::string strExact = write(strRec + "exact.wav", static_cast<size_t>(CVocatraFileSocket::MAX_FILE_LENGTH));
    write(m_dir.Dir() + "/secret.txt", 10);

    m_filePeer.Send("REQFIL 1 " + strRec + "a.wav echo");
    m_filePeer.Send("REQFIL 2 " + strRec + "missing.wav x");
    m_filePeer.Send("REQFIL 3 " + strRec + "big.wav x");
    m_filePeer.Send("REQFIL 4 " + strRec + "exact.wav x");
    m_filePeer.Send("REQFIL 5 " + strRec + "../secret.txt x");
    CTelephonyPeerLine line;
    ASSERT_TRUE(m_filePeer.WaitForLine("TXFILE", line, c_nWaitMs, 4));
    const auto arrLines = m_filePeer.GetLines();
    std::vector<CTelephonyPeerLine> arrTx;
    for (const auto& l : arrLines)
        if (l.Word() == "TXFILE")
            arrTx.push_back(l);
    ASSERT_EQ(arrTx.size(), 5u);
    EXPECT_EQ(arrTx[0].strLine, "TXFILE 1 1 " + strRec + "a.wav echo 3073");
    EXPECT_TRUE(arrTx[0].strPayload == strSmall);
    // Blanks in an encoded text travel as form feeds.
    EXPECT_EQ(arrTx[1].strLine, "TXFILE 2 0 " + strRec + "missing.wav File\fNot\fFound\f(" + strRec + "missing.wav) 0");
    EXPECT_EQ(arrTx[2].strLine.substr(0, 11), "TXFILE 3 0 ");
    EXPECT_NE(arrTx[2].strLine.find("too\fbig"), std::string::npos) << arrTx[2].strLine;
    EXPECT_EQ(arrTx[3].strLine, "TXFILE 4 1 " + strRec + "exact.wav x 15728640");
    EXPECT_TRUE(arrTx[3].strPayload == strExact);
    EXPECT_EQ(arrTx[4].strLine.substr(0, 11), "TXFILE 5 0 ");
    EXPECT_TRUE(arrTx[4].strPayload.empty());

    // Stored files: a missing subfolder of the recordings folder is made; data flag 0 writes nothing;
    // a path outside the folder is refused.
    m_filePeer.SendBytes("UPFILE 6 1 x " + strRec + "new/sub/b.wav 5\rHELLO");
    m_filePeer.SendBytes("UPFILE 7 0 x " + strRec + "c.wav 0\r");
    m_filePeer.SendBytes("UPFILE 8 1 x " + m_dir.Dir() + "/outside.wav 3\rabc");
    ASSERT_TRUE(m_filePeer.WaitForLine("TXQRES", line, c_nWaitMs, 2));
    std::vector<std::string> arrRes;
    for (const auto& l : m_filePeer.GetLines())
        if (l.Word() == "TXQRES")
            arrRes.push_back(l.strLine);
    ASSERT_EQ(arrRes.size(), 3u);
    EXPECT_EQ(arrRes[0], "TXQRES 6 1 " + strRec + "new/sub/b.wav 1");
    EXPECT_EQ(arrRes[1], "TXQRES 7 0 " + strRec + "c.wav 0");
    EXPECT_EQ(arrRes[2].substr(0, 11), "TXQRES 8 1 ");
    EXPECT_EQ(arrRes[2].substr(arrRes[2].size() - 2), " 0");
    std::ifstream stored(strRec + "new/sub/b.wav", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stored), {}), "HELLO");
    EXPECT_FALSE(fs::exists(strRec + "c.wav"));
    EXPECT_FALSE(fs::exists(m_dir.Dir() + "/outside.wav"));
}

// A PCM WAV image: 16-bit mono at the rate, the samples counting up from nFirst.
std::string WavImage(DWORD nRate, size_t nSamples, int nFirst)
{
    std::string strData;
    for (size_t i = 0; i < nSamples; ++i) {
        const int n = nFirst + static_cast<int>(i);
        strData += static_cast<char>(n & 0xFF);
        strData += static_cast<char>((n >> 8) & 0xFF);
    }
    auto le32 = [](DWORD n) { return std::string{char(n & 0xFF), char(n >> 8 & 0xFF), char(n >> 16 & 0xFF), char(n >> 24)}; };
    auto le16 = [](WORD n) { return std::string{char(n & 0xFF), char(n >> 8)}; };
    return "RIFF" + le32(static_cast<DWORD>(36 + strData.size())) + "WAVE" + "fmt " + le32(16) + le16(1) + le16(1) +
           le32(nRate) + le32(nRate * 2) + le16(2) + le16(16) + "data" + le32(static_cast<DWORD>(strData.size())) +
           strData;
}

std::string ReadAll(const std::string& strPath)
{
    std::ifstream file(strPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST_F(VocatraLinkTest, FileChannelJoinsRecordingsInsideTheRecordingsFolder)
{
    ConnectAndStart();
    namespace fs = std::filesystem;
    const std::string strRec = m_dir.Dir() + "/rec/";
    fs::create_directories(strRec);
    auto write = [](const std::string& strPath, const std::string& strBytes) {
        std::ofstream(strPath, std::ios::binary) << strBytes;
    };
    const std::string strPiece = WavImage(8000, 800, 0);  // 100 ms: 16 bytes a millisecond
    write(strRec + "p1.wav", strPiece);
    write(strRec + "p2.wav", strPiece);
    write(strRec + "p3.wav", WavImage(8000, 800, 1000));
    write(strRec + "p4.wav", strPiece);
    write(strRec + "fast.wav", WavImage(16000, 160, 5000));
    write(m_dir.Dir() + "/outside.wav", strPiece);

    struct SCase {
        std::string strLine;
        std::string strAnswer;
    } arrCases[] = {
        // A missing target with the whole source: renamed with the delete flag, else copied.
        {"WAVAPP 1 " + strRec + "a.wav " + strRec + "p1.wav 0 -1 1", "TXQRES 1 0 \b 1"},
        {"WAVAPP 2 " + strRec + "b.wav " + strRec + "p2.wav 0 -1 0", "TXQRES 2 0 \b 1"},
        // 25 ms from 50 ms on, appended to a; the source is deleted after the target was written.
        {"WAVAPP 3 " + strRec + "a.wav " + strRec + "p3.wav 50 25 1", "TXQRES 3 0 \b 1"},
        // An offset more than a second past the source's end.
        {"WAVAPP 4 " + strRec + "b.wav " + strRec + "p4.wav 1200 -1 0",
         "TXQRES 4 0 Error\fduring\fappend\fwave\ffile\f" + strRec + "b.wav\fwith\f" + strRec +
             "p4.wav:\fCan't\fconcatenate\fwaves\fwhere\foffset\fis\fbigger\fthen\fdatasize 0"},
        // Another rate: the old recording is kept as "_orig"; the converter is missing, the append goes on.
        {"WAVAPP 5 " + strRec + "b.wav " + strRec + "fast.wav 0 5 0", "TXQRES 5 0 \b 1"},
    };
    for (const SCase& c : arrCases) m_filePeer.Send(c.strLine);
    m_filePeer.Send("WAVAPP 6 " + strRec + "c.wav " + m_dir.Dir() + "/outside.wav 0 -1 1");
    CTelephonyPeerLine line;
    ASSERT_TRUE(m_filePeer.WaitForLine("TXQRES", line, c_nWaitMs, 5));
    std::vector<std::string> arrRes;
    for (const auto& l : m_filePeer.GetLines())
        if (l.Word() == "TXQRES") arrRes.push_back(l.strLine);
    ASSERT_EQ(arrRes.size(), 6u);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(arrRes[i], arrCases[i].strAnswer) << i;
    EXPECT_EQ(arrRes[5].substr(0, 11), "TXQRES 6 0 ");
    EXPECT_EQ(arrRes[5].substr(arrRes[5].size() - 2), " 0");

    EXPECT_FALSE(fs::exists(strRec + "p1.wav"));
    EXPECT_TRUE(fs::exists(strRec + "p2.wav"));
    EXPECT_FALSE(fs::exists(strRec + "p3.wav"));
    EXPECT_TRUE(fs::exists(strRec + "p4.wav"));
    EXPECT_TRUE(fs::exists(m_dir.Dir() + "/outside.wav"));
    EXPECT_FALSE(fs::exists(strRec + "c.wav"));
    CWavFile a(CString::FromUtf8(strRec + "a.wav"));
    a.ReadFile();
    const std::string strExpected = WavImage(8000, 800, 0).substr(44) + WavImage(8000, 800, 1000).substr(44 + 800, 400);
    EXPECT_TRUE(std::string(a.GetSoundData().begin(), a.GetSoundData().end()) == strExpected);
    EXPECT_EQ(ReadAll(strRec + "b.wav_orig"), strPiece);
    CWavFile b(CString::FromUtf8(strRec + "b.wav"));
    b.ReadFile();
    EXPECT_EQ(b.GetSampleRate(), 16000u);
    EXPECT_EQ(b.GetSoundData().size(), 160u);  // 5 ms of the faster source
    EXPECT_EQ(m_log.CountContaining(u"RunProgram \"/nonexistent/audio-converter\" -y -i \""), 1u);
}

TEST_F(VocatraLinkTest, SynchronousRequestsGetTheirRepliesAndAShortReplyFailsAtOnce)
{
    ConnectAndStart();
    m_peer.SetNextSessionId(4711);
    m_peer.SetNextCallId(815);
    EXPECT_EQ(m_pLink->GetNewSessionId(42), 4711);
    LONG nCallId = -1;
    EXPECT_EQ(m_pLink->GetNewCallId(nCallId), 815);
    EXPECT_EQ(nCallId, 815);
    CTelephonyPeerLine line;
    ASSERT_TRUE(m_peer.WaitForLine("NEWSES", line, c_nWaitMs));
    EXPECT_EQ(line.strLine, "NEWSES 1 42");
    ASSERT_TRUE(m_peer.WaitForLine("NEWCID", line, c_nWaitMs));
    EXPECT_EQ(line.strLine, "NEWCID 2 ");

    // A reply without the session id fails as soon as it arrives, long before the time-out.
    m_peer.SetAnswerRequests(false);
    const auto tStart = std::chrono::steady_clock::now();
    auto result = std::async(std::launch::async, [&] { return m_pLink->GetNewSessionId(43); });
    ASSERT_TRUE(m_peer.WaitForLine("NEWSES", line, c_nWaitMs, 1));
    EXPECT_EQ(line.strLine, "NEWSES 3 43");
    m_peer.Send("NEWSES 3");
    EXPECT_EQ(result.get(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - tStart, std::chrono::milliseconds(2500));
    EXPECT_EQ(m_log.CountContaining(u"Error while getting new sessionId for AgentId 43"), 1u);

    // A reply to a request nobody waits for any more changes nothing; the next request works.
    m_peer.Send("NEWCID 99 1");
    m_peer.SetAnswerRequests(true);
    EXPECT_EQ(m_pLink->GetNewSessionId(44), 4712);
}

TEST_F(VocatraLinkTest, RequestIdsAreUniqueAcrossThreadsAndTheFirstIsOne)
{
    CVocatraSocketThread link(&m_host);
    EXPECT_EQ(link.NewRequest(), 1);
    std::set<LONG> setIds;
    std::mutex mtx;
    std::vector<std::thread> arrThreads;
    for (int t = 0; t < 4; ++t)
        arrThreads.emplace_back([&] {
            for (int i = 0; i < 100; ++i) {
                const LONG nId = link.NewRequest();
                std::lock_guard lock(mtx);
                setIds.insert(nId);
            }
        });
    for (auto& th : arrThreads)
        th.join();
    EXPECT_EQ(setIds.size(), 400u);
    EXPECT_EQ(*setIds.begin(), 2);
    // A completed request hands its reply over; one that is gone is not completed.
    CStringArray arrReply;
    arrReply.Add(u"x");
    link.CompleteRequest(1, arrReply);
    EXPECT_EQ(WaitForSingleObject(link.GetRequestEvent(1), 0), static_cast<DWORD>(WAIT_OBJECT_0));
    CStringArray arrGot;
    EXPECT_TRUE(link.WaitForReply(1, arrGot, 1, 1));
    ASSERT_EQ(arrGot.GetSize(), 1);
    EXPECT_EQ(arrGot[0], CString(u"x"));
    EXPECT_FALSE(link.GetRequestReply(1, arrGot));
}

TEST_F(VocatraLinkTest, LostConnectionIsReconnectedAndGreetedAgain)
{
    ConnectAndStart();
    CTelephonyPeerLine line;
    // The telephony server goes away.
    m_peer.DropConnection();
    ASSERT_TRUE(m_peer.WaitForLine("STARTS", line, c_nWaitMs, 1));
    EXPECT_EQ(line.nConnection, 2);
    EXPECT_EQ(line.strLine, "STARTS 7 10 {6F9619FF-8B86-D011-B42D-00C04FC964FF} 11 12 13");
    ASSERT_TRUE(WaitFor([&] { return m_pLink->IsConnected(); }));
    EXPECT_EQ(m_host.m_nClosed, 1);
    // "NOSESS" once started closes the connection; the application connects again.
    m_peer.Send("NOSESS");
    ASSERT_TRUE(m_peer.WaitForLine("STARTS", line, c_nWaitMs, 2));
    EXPECT_EQ(line.nConnection, 3);
    EXPECT_EQ(m_log.CountContaining(u"COMMAND NOSESS received while we should be authenticated"), 1u);
    ASSERT_TRUE(WaitFor([&] { return m_pLink->IsConnected(); }));
    EXPECT_EQ(m_host.m_nClosed, 2);
    m_peer.Send("BEATRE");
    ASSERT_TRUE(m_peer.WaitForLine("HBEATS", line, c_nWaitMs));
    EXPECT_EQ(line.nConnection, 3);
}

TEST_F(VocatraLinkTest, DispatchChecksTheTableAndKeepsTheStreamInStepPastRecords)
{
    ConnectAndStart();
    // Wrong counts are refused by the table; a known word with the right count is taken silently.
    m_peer.Send("AUTDIA 1 2 3");
    m_peer.Send("PDSTAT 1 2 3 4 5 6 7 8 9 10");
    m_peer.Send("XXXXXX 1");
    // A binary record behind "DSTATI" (a 16-bit count and the bytes) and a batch whose size the line
    // names; the carriage returns inside them are no line ends.
    m_peer.SendBytes(std::string("DSTATI\r\x00\x03", 9) + "\r\r\r");
    m_peer.SendBytes("BDSTAT 4\r\r\r\r\r");
    m_peer.Send("BEATRE");
    CTelephonyPeerLine line;
    ASSERT_TRUE(m_peer.WaitForLine("HBEATS", line, c_nWaitMs));
    EXPECT_EQ(m_log.CountContaining(u"ERROR - COMMAND AUTDIA RECEIVED WITH INCORRECT NR OF PARAMETERS"), 1u);
    EXPECT_EQ(m_log.CountContaining(u"ERROR - UNKNOWN COMMAND XXXXXX"), 1u);
    EXPECT_EQ(m_log.CountContaining(u"PDSTAT"), 0u);
    EXPECT_EQ(m_log.CountContaining(u"UNKNOWN COMMAND"), 1u);
}

TEST_F(VocatraLinkTest, CommandMapHoldsTheBaseCommandsAndEveryWordOfTheTable)
{
    CKvSocket socket(nullptr);
    socket.InitCommandMap();
    const CSocketCommandMap& map = *socket.GetCommandMap();
    for (const char16_t* psz : {u"CURTIM", u"CNPROP", u"TTSYNC", u"HEARTB"})
        EXPECT_NE(map.Lookup(psz), nullptr) << CString(psz).ToUtf8();
    for (const SKvCommandRow& row : GetKvCommandTable()) {
        SCOPED_TRACE(CString(row.pszWord).ToUtf8());
        const CSocketCommand* pCommand = map.Lookup(row.pszWord);
        ASSERT_NE(pCommand, nullptr);
        EXPECT_EQ(pCommand->m_bRequiresLogon, row.bRequiresLogon);
        EXPECT_EQ(pCommand->m_nCheck, row.nCheck);
        const int nKind = row.eKind == EKvHandlerKind::list ? 0 : row.eKind == EKvHandlerKind::text ? 2 : 1;
        EXPECT_EQ(pCommand->m_nKind, nKind);
        if (row.nCheck != CSocketCommand::check_none) {
            ASSERT_FALSE(pCommand->m_arrCounts.empty());
            EXPECT_EQ(pCommand->m_arrCounts[0], row.nCount);
        }
    }
    EXPECT_EQ(map.GetCount(), GetKvCommandTable().size() + 4);
    // "NEWCID" shares the handler of "NEWSES".
    EXPECT_EQ(map.Lookup(u"NEWCID")->m_pfnArgs, map.Lookup(u"NEWSES")->m_pfnArgs);
}

TEST_F(VocatraLinkTest, PredictiveDiallingKeepsItsStartAndAStopOfAnUnknownGroupMakesNoEntry)
{
    ConnectAndStart();
    m_pLink->StartPredictiveDialling(5);
    PredictiveDiallingEntry first;
    ASSERT_TRUE(m_pLink->GetPredictiveEntry(5, first));
    EXPECT_EQ(first.Active, 1);
    m_pLink->StopPredictiveDialling(5);
    m_pLink->StartPredictiveDialling(5);
    PredictiveDiallingEntry again;
    ASSERT_TRUE(m_pLink->GetPredictiveEntry(5, again));
    EXPECT_EQ(again.Active, 1);
    EXPECT_EQ(again.StartTime, first.StartTime);
    m_pLink->StopPredictiveDialling(9);
    EXPECT_FALSE(m_pLink->GetPredictiveEntry(9, again));
    CTelephonyPeerLine line;
    ASSERT_TRUE(m_peer.WaitForLine("PDLSTO", line, c_nWaitMs, 1));
    EXPECT_EQ(line.strLine, "PDLSTO 9");
    std::vector<std::string> arrSent;
    for (const auto& l : m_peer.GetLines())
        if (l.Word() != "STARTS")
            arrSent.push_back(l.strLine);
    EXPECT_EQ(arrSent, (std::vector<std::string>{"PDLSTA 5", "PDLSTO 5", "PDLSTA 5", "PDLSTO 9"}));
}

}  // namespace

namespace {

TEST_F(VocatraLinkTest, AgentDialAndCallCommandsReachTheTelephonyServerFieldByField)
{
    ConnectAndStart();
    CVocatraLink link(m_pLink.get());
    m_pLink->SendALOGON(12, 3, u"10.0.0.7", 5);
    // The agent chose the contact and it carries an acknowledgement message: flags 3; the group served
    // it: 2. The number goes out raw without blanks; the other texts encoded.
    link.SendAutoDial(900, 12, u"+41 44 123\r45", u"", 7, 8, true, true, u"Hans Muster", -60);
    link.SendAutoDial(901, 12, u"0441234", u"rec/all_901.wav", 7, 8, false, true, u"", 60);
    // A brief contact served by the group without acknowledgement message: flags 0.
    link.SendNotifyDial(902, 12, false, false, false, 7, 8);
    link.SendNotifyDial(903, 12, true, true, true, 7, 8);
    link.SendAgentSelection(12);
    link.SendCallAcknowledgement(4711, 12);
    link.SendLogoff(12);
    m_pLink->SendONHOLD(-4711, 12);
    m_pLink->SendTAKBAC(-4711, 12);
    m_pLink->SendTAKCAL(4711, 12);
    m_pLink->SendENDINTChecked(4711, 12, 99, false, 3, -1, 120);
    m_pLink->SendREQPAU(12, 0, 4);
    m_pLink->SendAREQKI(12, true);
    m_pLink->SendVOMAIL(2, -7);
    m_pLink->SendCALLOU(4711, 12, 7, u"ivr1", u"a b");
    CContact contact;
    contact.SetCallId(905);
    contact.SetListId(8);
    contact.SetPhoneNumber(u"123", u"0");
    CPropertyList properties;
    link.SendDialBroadcast(contact, properties, 30);
    // A contact of a project's list: the project and the text of its CLI field.
    contact.SetCallId(906);
    contact.SetTarget(CContactBase::TARGET_PROJECT, 44);
    contact.SetFieldValue(2, _variant_t(u"Hans Muster"));
    contact.SetCliFieldIndex(2);
    link.SendDialBroadcast(contact, properties, 30);
    const std::vector<std::string> arrExpected = {
        "ALOGON 12 3 10.0.0.7 5",
        "AUTDIA 900 12 +414412345 \b 7 8 3 Hans\fMuster -60",
        "AUTDIA 901 12 0441234 rec/all_901.wav 7 8 2 \b 60",
        "NOTDIA 902 12 0 7 8",
        "NOTDIA 903 12 7 7 8",
        "AGSSEL 12",
        "CALACK 4711 12",
        "LOGOFF 12",
        "ONHOLD 4711 12",
        "TAKBAC 4711 12",
        "TAKCAL 4711 12",
        "ENDINT 4711 12 -1 3 -1 120",
        "REQPAU 12 0 4",
        "AREQKI 12 1",
        "VOMAIL 2 7",
        "CALLOU 4711 12 7 ivr1 a\fb",
        "DIALBR 905 -1 0123 \b 30 8 \b",
        "DIALBR 906 44 0123 \b 30 8 Hans\fMuster",
    };
    CTelephonyPeerLine line;
    ASSERT_TRUE(m_peer.WaitForLine("DIALBR", line, c_nWaitMs, 1));
    std::vector<std::string> arrSent;
    for (const auto& l : m_peer.GetLines())
        if (l.Word() != "STARTS")
            arrSent.push_back(l.strLine);
    EXPECT_EQ(arrSent, arrExpected);

    // The dial result comes back on the same channel and is taken by the table.
    m_peer.Send("AUTDIA 900 12 4711 0");
    m_peer.Send("BEATRE");
    ASSERT_TRUE(m_peer.WaitForLine("HBEATS", line, c_nWaitMs));
    EXPECT_EQ(m_log.CountContaining(u"ERROR - "), 0u);
}

TEST_F(VocatraLinkTest, WithoutASocketNothingIsSent)
{
    CVocatraLink link(m_pLink.get());
    link.SendLogoff(12);
    m_pLink->SendENDSES();
    EXPECT_FALSE(m_pLink->IsConnected());
    ConnectAndStart();
    m_pLink->SendNEXCAL(12);
    CTelephonyPeerLine line;
    ASSERT_TRUE(m_peer.WaitForLine("NEXCAL", line, c_nWaitMs));
    EXPECT_EQ(m_peer.GetLines().size(), 2u);  // the greeting and NEXCAL
}

TEST_F(VocatraLinkTest, DroppedFileChannelComesBackOnItsRetryTimer)
{
    CTestClock clock;
    ConnectAndStart();
    ASSERT_TRUE(m_filePeer.WaitForConnections(1, c_nWaitMs));
    m_filePeer.DropConnection();
    ASSERT_TRUE(WaitFor([&] { return !m_pLink->IsConnected(); }));
    // The command channel stays; the file channel waits for its timer, not for the command channel.
    EXPECT_EQ(m_host.m_nClosed, 0);
    clock.Advance(CVocatraFileSocketThread::RETRY_MS);
    ASSERT_TRUE(m_filePeer.WaitForConnections(2, c_nWaitMs));
    ASSERT_TRUE(WaitFor([&] { return m_pLink->IsConnected(); }));
    CTelephonyPeerLine line;
    ASSERT_TRUE(m_filePeer.WaitForLine("STARTS", line, c_nWaitMs, 1));
    EXPECT_EQ(line.nConnection, 2);
    EXPECT_EQ(m_log.CountContaining(u"Vocatra File Socket Closed"), 1u);
    EXPECT_TRUE(WaitFor([&] { return m_log.CountContaining(u"Vocatra File Socket Connected") == 2; }));
}

// A telephony server that is not there: each attempt is logged with the system text and the next
// attempt replaces the socket; no lost connection is reported, since none was made.
TEST_F(VocatraLinkTest, RefusedConnectAttemptsAreLoggedAndReplaced)
{
    m_peer.Stop();
    for (int i = 0; i < 3; ++i) {
        m_pLink->Connect();
        ASSERT_TRUE(WaitFor([&] { return m_log.CountContaining(u"Connection with Vocatra failed: error 10061: No connection could be made because the target machine actively refused it.") == size_t(i + 1); }));
    }
    EXPECT_FALSE(m_pLink->IsConnected());
    EXPECT_EQ(m_host.m_nClosed, 0);
}

}  // namespace
