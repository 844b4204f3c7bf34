/*
 * Exercises the socket base in two ways: over real loopback connections, and by handing bytes
 * straight to a socket's receive path. In the connected tests nothing arrives until PumpUntil or
 * PumpFor runs the message loop on the test's thread, so a check on received data follows a pump.
 * The handshake comes first and settles text width, encryption and compression, which later lines
 * depend on. The receive-path tests choose where one read ends and the next begins. The socket
 * settings and the time synchronisation data are shared by the process, so tests that change them
 * affect what later code sees.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "infra/sockets/asyncsocketex.h"
#include "infra/sockets/socketsettings.h"
#include "infra/tests/socketfixture.h"
#include "platform/cryptkey.h"
#include "platform/msgloop.h"
#include "platform/timeutil.h"
#include "platform/zstream.h"
#include "testsupport/assertcount.h"
#include "testsupport/logcapture.h"
#include "testsupport/tempdir.h"
#include "tevcmn/statictools.h"
#include "tevcmn/timetools.h"

// The file's own namespace keeps its names from the files compiled with it.
namespace asyncsocketextest {

namespace {
using namespace sockettest;

// Empty on purpose: it gives the tests their own suite name while the set-up stays in the shared
// fixture.
class AsyncSocketExTest : public CLoopbackSocketTest {};

// Arguments that would damage a line if sent raw: a space separates arguments, a carriage return
// ends the line, and an empty text would vanish between two separators. The others try characters
// beyond 8 bits, a surrogate pair, and text that looks like a command.
const char16_t* const g_arrHostile[] = {
    u"", u" ", u"  ", u"a b", u" lead", u"trail ", u"\r", u"\r\n", u"a\r\nb", u"\n", u"x\r \r y", u"tab\there",
    u"CNPROP 1 1", u"\u00fcml\u00e4ut \u20ac", u"\u65e5\u672c", u"\U0001F600", u"\u0d41\u0100", u"a\u2028b",
};

TEST_F(AsyncSocketExTest, HandshakeSwitchesBothEndsToTheAnnouncedLayersAndCarriesEncodedArguments)
{
    // Bit 0 of the case number is encryption and bit 1 compression, so case 2 is compression
    // without encryption and the four cases cover every combination.
    for (int nCase = 0; nCase < 4; ++nCase) {
        const bool bEnc = (nCase & 1) != 0, bComp = (nCase & 2) != 0;
        SCOPED_TRACE(nCase);
        auto pClient = ConnectPair(bEnc, bComp);
        auto pServer = Server();
        // One successful end per side; an end by time-out shows up as 100 in the time-out test.
        EXPECT_EQ(pClient->m_nHandshakeEnds, 1);
        EXPECT_EQ(pServer->m_nHandshakeEnds, 1);
        EXPECT_EQ(pClient->GetHandshakeState(), CAsyncSocketEx::handshake_complete);
        EXPECT_EQ(pServer->GetHandshakeState(), CAsyncSocketEx::handshake_complete);
        EXPECT_EQ(pClient->IsEncryption(), bEnc);
        EXPECT_EQ(pClient->IsCompression(), bComp);
        EXPECT_EQ(pServer->IsEncryption(), bEnc);
        EXPECT_EQ(pServer->IsCompression(), bComp);
        EXPECT_TRUE(pClient->IsWideText());
        // Both ends run in this process, so each must see the process's own identity as its
        // peer's.
        CString strIdentity;
        ASSERT_TRUE(CAsyncSocketEx::GetMachineIdentity(strIdentity));
        EXPECT_EQ(pServer->GetPeerAddress(), strIdentity);
        EXPECT_EQ(pClient->GetPeerAddress(), strIdentity);

        CString strLine = u"TSTLIN";
        // The 18 texts travel as arguments of a single line, so one separator or terminator left
        // unescaped changes the argument count or the line count.
        for (const char16_t* psz : g_arrHostile)
            strLine += u" " + CAsyncSocketEx::EncodeParameter(psz);
        pClient->SendLine(strLine + u"\r");
        pServer->SendLine(strLine + u"\r");
        ASSERT_TRUE(PumpUntil([&] { return pClient->LineCount() == 1 && pServer->LineCount() == 1; }));
        for (auto* p : {pClient.get(), pServer.get()}) {
            const auto arr = p->Lines()[0];
            // Asserted before the loop, which indexes by the sent list's positions.
            ASSERT_EQ(arr.size(), std::size(g_arrHostile));
            for (size_t i = 0; i < arr.size(); ++i)
                EXPECT_EQ(arr[i], CString(g_arrHostile[i])) << i;
        }
        pClient->CloseConnection();
        pServer->CloseConnection();
    }
}

TEST_F(AsyncSocketExTest, WireBytesFollowTheAnnouncementAndAn8BitPeerIsAnsweredIn8Bit)
{
    // An 8-bit peer drives the handshake by hand: its CNPROP encrypted, the reply encrypted and 8-bit,
    // then its acknowledgement compressed and encrypted, and the server's TTSYNC the same way, before
    // the greeting its subclass sends when the handshake ends.
    m_pListener->m_fnMake = [] {
        // The greeting makes the end of the server's handshake visible on the wire, behind its
        // last handshake line.
        auto p = std::make_shared<CTestSocket>();
        p->m_bAnnounceCompression = true;
        p->m_strGreeting = u"STARTS\r";
        return p;
    };
    const CStringA strPass = GetSocketSettings()->m_strPassPhrase;
    // RC4 is a stream cipher whose state moves on with every byte, so each direction needs its own
    // state although both start from the same pass phrase.
    CRc4 rc4Send, rc4Receive;
    InitRc4FromPassPhrase(rc4Send, strPass.GetString(), static_cast<size_t>(strPass.GetLength()));
    InitRc4FromPassPhrase(rc4Receive, strPass.GetString(), static_cast<size_t>(strPass.GetLength()));
    CRawPeer peer;
    peer.Connect(m_nPort);
    peer.Send(Rc4(rc4Send, "CNPROP 2024-05-01T10:00:00+02:00 DOM\\HOST\r"));
    std::string strReply = peer.ReceiveUntil([&](const std::string& s) {
        // The check runs again as bytes arrive and decrypts from the start of the reply, so it
        // works on a copy. The real state moves on once, below, by the length of the whole reply.
        CRc4 rc4 = rc4Receive;
        return Rc4(rc4, s).find('\r') != std::string::npos;
    });
    strReply = Rc4(rc4Receive, strReply);
    ASSERT_EQ(strReply.substr(0, 7), "CNPROP ");
    // ASCII characters sent as 16-bit text would carry a zero byte each, so a reply without zeros
    // is 8-bit.
    EXPECT_EQ(strReply.find('\0'), std::string::npos);  // 8-bit, as the peer speaks
    // Both layers are announced as on; from the acknowledgement onward the peer has to use them.
    EXPECT_NE(strReply.find(" 1 1"), std::string::npos);
    auto pServer = Server();
    ASSERT_TRUE(pServer);
    EXPECT_FALSE(pServer->IsWideText());
    EXPECT_EQ(pServer->GetPeerAddress(), CString(u"DOM\\HOST"));
    // The offset is kept in minutes: +02:00 gives 120.
    EXPECT_EQ(pServer->GetPeerUtcOffset(), 120);

    CDeflateStream deflate;
    deflate.Init();
    std::vector<BYTE> arrPacked;
    deflate.Compress("CNPROP\r", 7, arrPacked);
    // Compressed first and encrypted second; the receiving end undoes the two in the opposite
    // order.
    peer.Send(Rc4(rc4Send, std::string(arrPacked.begin(), arrPacked.end())));
    std::vector<BYTE> arrPlain;
    peer.ReceiveUntil([&](const std::string& s) {
        CRc4 rc4 = rc4Receive;  // each try decrypts from the same point of the key stream
        const std::string str = Rc4(rc4, s);
        // The inflater keeps state as well, so each try starts a new one on the whole data
        // received so far.
        CInflateStream inflate;
        inflate.Init();
        // Emptied so that the output of an earlier, shorter try cannot remain in it.
        arrPlain.clear();
        return inflate.Decompress(str.data(), str.size(), arrPlain) &&
               std::string(arrPlain.begin(), arrPlain.end()).find("STARTS\r") != std::string::npos;
    });
    const std::string strPlain(arrPlain.begin(), arrPlain.end());
    EXPECT_EQ(strPlain.substr(0, 7), "TTSYNC ");
    // Nothing may stand between the TTSYNC line and the greeting, or behind the greeting: the
    // subclass speaks once the handshake lines are out.
    EXPECT_EQ(strPlain.substr(strPlain.find('\r') + 1), "STARTS\r");
    EXPECT_EQ(pServer->GetHandshakeState(), CAsyncSocketEx::handshake_complete);
    pServer->CloseConnection();
}

TEST_F(AsyncSocketExTest, BaseCommandsAreAnswered)
{
    auto pClient = ConnectPair(true, true);
    auto pServer = Server();
    pClient->SendCurrentTime();
    pClient->SendHeartbeat(CString(), true);
    ASSERT_TRUE(PumpUntil([&] { return pClient->m_arrDelays.size() == 1; }));
    EXPECT_LT(pClient->m_arrDelays[0], 1000u);
    EXPECT_LE(std::abs(pServer->GetPeerClockOffset()), 1);
    EXPECT_EQ(pServer->GetPeerUtcOffset(), CStaticTools::GetTimeShiftUTC());
    LONGLONG nDifference = 99;
    EXPECT_TRUE(pServer->GetPeerTimeDifference(nDifference));
    EXPECT_LE(std::abs(nDifference), 1);

    // An echo 1500 ms old is reported, one of 900 ms is not.
    for (ULONGLONG nAgeMs : {1500ull, 900ull}) {
        FILETIME ft;
        GetSystemTimeAsFileTime(&ft);
        // FILETIME counts units of 100 ns, so a millisecond is 10000 of them and 1500 ms are
        // 15,000,000.
        const ULONGLONG nThen = FileTimeToUInt64(ft) - nAgeMs * 10000;
        // The 64-bit time travels as two decimal halves, high one first. Ten digits fit the
        // largest DWORD, 4294967295, and the zero padding lets the receiver split the text at a
        // fixed place.
        pServer->SendFormatted(u"HEARTB 0 %010lu%010lu\r", static_cast<DWORD>(nThen >> 32), static_cast<DWORD>(nThen));
    }
    ASSERT_TRUE(PumpUntil([&] { return pClient->m_arrDelays.size() == 3; }));
    // Three delays were measured but one is reported: the 1500 ms echo. The 900 ms echo and the
    // first, real one stay below the limit.
    EXPECT_EQ(m_log.CountContaining(u"HEARTBEAT DELAY of"), 1u);

    // TTSYNC without an argument is answered; the connecting side adopts the data, the accepting
    // side never does.
    ASSERT_TRUE(CTimeTools::SetSyncData(u"250"));
    pClient->RequestTimeSync();
    // Waits a fixed time, because the expected result is an unchanged value and gives no event to
    // wait for.
    PumpFor(100ms);
    EXPECT_EQ(CTimeTools::GetSyncData(), CString(u"250"));
    // Here the connecting side sends data, so the accepting side must refuse it; the value stays
    // at 250.
    pClient->SendLine(u"TTSYNC 99999\r");
    ASSERT_TRUE(PumpUntil([&] { return m_log.CountContaining(u"time synchronisation data from a connecting peer ignored") == 1; }));
    EXPECT_EQ(CTimeTools::GetSyncData(), CString(u"250"));
    // The same command in the other direction is adopted, negative values included.
    pServer->SendLine(u"TTSYNC -1500\r");
    ASSERT_TRUE(PumpUntil([&] { return CTimeTools::GetSyncData() == CString(u"-1500"); }));
    // Put back because the value belongs to the process and would carry over into later tests.
    CTimeTools::SetSyncData(u"0");
}

TEST_F(AsyncSocketExTest, RejectedLinesAreOnlyLoggedAndLaterLinesStillRun)
{
    CTempDir dir;
    m_strLogDir = dir.Dir();
    auto pClient = ConnectPair(true, false);
    auto pServer = Server();
    // Lets the traffic that trails the handshake arrive before the counters are read; otherwise it
    // would look like an answer to the lines below.
    PumpFor(50ms);
    const size_t nClientBefore = pClient->LineCount();
    const ULONGLONG nReceivedBefore = pClient->GetReceivedBytes(false);
    // Five refusals for different reasons: an unknown word, a known word in lower case, a command
    // that needs a logon, one argument too many, and one too few. The sixth line is good and shows
    // that reading went on.
    pClient->SendLine(u"FOOBAR a b\r");
    pClient->SendLine(u"tstlin lower\r");
    pClient->SendLine(u"SECRET before-logon\r");
    pClient->SendLine(u"CURTIM a b\r");
    pClient->SendLine(u"SNDBLK 1\r");
    pClient->SendLine(u"TSTLIN after\r");
    ASSERT_TRUE(PumpUntil([&] { return pServer->LineCount() == 1; }));
    // Gives an unwanted answer time to arrive before the check that nothing was sent back.
    PumpFor(50ms);
    EXPECT_EQ(pServer->Lines()[0][0], CString(u"after"));
    EXPECT_EQ(pClient->LineCount(), nClientBefore);
    EXPECT_EQ(pClient->GetReceivedBytes(false), nReceivedBefore);  // nothing sent back
    EXPECT_EQ(m_log.CountContaining(u": ERROR - UNKNOWN COMMAND FOOBAR RECEIVED (Parameters: a b)."), 1u);
    EXPECT_EQ(m_log.CountContaining(u": ERROR - UNKNOWN COMMAND tstlin RECEIVED"), 1u);
    EXPECT_EQ(m_log.CountContaining(u": ERROR - COMMAND SECRET NOT ALLOWED (Parameters: before-logon)."), 1u);
    EXPECT_EQ(m_log.CountContaining(
                  u": ERROR - COMMAND CURTIM RECEIVED WITH INCORRECT NR OF PARAMETERS (Expected minimum 1, Received 2, Parameters: a b)."),
              1u);
    EXPECT_EQ(m_log.CountContaining(
                  u": ERROR - COMMAND SNDBLK RECEIVED WITH INCORRECT NR OF PARAMETERS (Expected minimum 2, Received 1, Parameters: 1)."),
              1u);
    // The same command that was refused above runs once the logged-on flag is set, so the flag
    // alone decided it.
    pServer->SetLoggedOn(true);
    pClient->SendLine(u"SECRET now\r");
    ASSERT_TRUE(PumpUntil([&] { return pServer->LineCount() == 2; }));

    // One input-log line per received command (and one per report), one output-log line per sent one.
    pServer->SendLine(u"TSTLIN out1\r");
    pServer->SendLine(u"TSTLIN out2\r");
    ASSERT_TRUE(PumpUntil([&] { return pClient->LineCount() == nClientBefore + 2; }));
    pClient->CloseConnection();
    pServer->CloseConnection();
    // The files are read next, so they must be closed and complete.
    CAsyncSocketEx::CloseAllLogFiles();
    std::vector<CString> arrIn, arrOut;
    for (const std::string& strName : ListFolder(dir.Dir()))
        (strName.rfind("in", 0) == 0 ? arrIn : arrOut) = SplitLines(ReadLogText(dir.Utf8(strName)));
    // Counts lines that contain the text, not occurrences: a line holding it twice counts once.
    auto Count = [](const std::vector<CString>& arr, const char16_t* psz) {
        size_t n = 0;
        for (const auto& s : arr)
            n += s.Find(psz) >= 0 ? 1 : 0;
        return n;
    };
    EXPECT_EQ(Count(arrIn, u" : TSTLIN after"), 1u);
    EXPECT_EQ(Count(arrIn, u" : SECRET now"), 1u);
    EXPECT_EQ(Count(arrIn, u" : FOOBAR a b"), 1u);
    EXPECT_EQ(Count(arrIn, u" : ERROR - UNKNOWN COMMAND FOOBAR RECEIVED (Parameters: a b)."), 1u);
    EXPECT_EQ(Count(arrIn, u"CNPROP"), 0u);  // the handshake's lines come before completion
    EXPECT_EQ(Count(arrIn, u"SOCKET ACCEPTED - IP Address: 127.0.0.1, Port: "), 1u);
    EXPECT_EQ(Count(arrIn, u"SOCKET CLOSED (error 0) - Received: "), 1u);
    EXPECT_EQ(Count(arrOut, u" : TSTLIN out1"), 1u);
    EXPECT_EQ(Count(arrOut, u" : TSTLIN out2"), 1u);
    // Unlike CNPROP, the server's TTSYNC line does appear in its log.
    EXPECT_EQ(Count(arrOut, u" : TTSYNC "), 1u);
    ASSERT_FALSE(arrIn.empty());
    // The header must be the very first line of the file, hence position 0.
    EXPECT_EQ(arrIn[0].Find(u"Socket from Peer to Qel - QEL v"), 0);
}

TEST_F(AsyncSocketExTest, CompressedEncryptedLinesStayIntactWhileSeveralThreadsSend)
{
    auto pClient = ConnectPair(true, true);
    auto pServer = Server();
    // Odd threads send from the client and even ones from the server, so each end receives the
    // lines of two threads: 2 * 300 = 600.
    constexpr int c_nThreads = 4, c_nLines = 300;
    std::vector<std::thread> arrThreads;
    for (int t = 0; t < c_nThreads; ++t) {
        arrThreads.emplace_back([&, t] {
            for (int i = 0; i < c_nLines; ++i) {
                CAsyncSocketEx* p = t % 2 ? static_cast<CAsyncSocketEx*>(pClient.get()) : pServer.get();
                // The argument lengths vary: i = 0 gives 1 x, i = 81 gives 2998, i = 82 wraps
                // round to 35. Cipher and compressor both carry state from line to line, so two
                // sends that mixed their bytes would spoil everything behind them, not just one
                // line.
                p->SendFormatted(u"TSTLIN %d %d %s\r", t, i,
                                 CAsyncSocketEx::EncodeParameter(CString(u'x', 1 + (i * 37) % 3000) + u" \r end"));
            }
        });
    }
    // Read after the threads have started, yet before their lines count: received lines are
    // dispatched when this thread pumps, which starts below.
    const size_t nClientBase = pClient->LineCount(), nServerBase = pServer->LineCount();
    bool bDone = PumpUntil([&] {
        return pClient->LineCount() == nClientBase + c_nThreads / 2 * c_nLines &&
               pServer->LineCount() == nServerBase + c_nThreads / 2 * c_nLines;
    }, 20000ms);
    // Joined before the assertion, which leaves the function on failure; destroying a thread that
    // is still joinable would end the whole program.
    for (auto& th : arrThreads)
        th.join();
    ASSERT_TRUE(bDone);
    for (auto* p : {pClient.get(), pServer.get()}) {
        // Holds the next number expected from each sending thread. Lines of different threads may
        // interleave freely, but within one thread they must run 0, 1, 2 without a gap or a
        // repeat.
        std::vector<int> arrNext(c_nThreads, 0);
        auto arrLines = p->Lines();
        for (size_t k = (p == pClient.get() ? nClientBase : nServerBase); k < arrLines.size(); ++k) {
            const auto& arr = arrLines[k];
            ASSERT_EQ(arr.size(), 3u);
            const int t = CStaticTools::ToInt(arr[0]), i = CStaticTools::ToInt(arr[1]);
            EXPECT_EQ(i, arrNext[static_cast<size_t>(t)]++);  // each thread's lines in its order
            EXPECT_EQ(arr[2], CString(u'x', 1 + (i * 37) % 3000) + u" \r end");
        }
    }
    // Long runs of one letter compress well, so a ratio near 1 would mean the lines went out
    // uncompressed.
    EXPECT_GT(pServer->GetSendCompressionRatio(), 2.0);
}

TEST_F(AsyncSocketExTest, HandshakeTimeOutsFallBackToTheDefaults)
{
    // The time-outs run on the test clock: they end at their time to the millisecond, not before.
    CTestClock clock;
    // Accepting side: a peer that says nothing; its late acknowledgement does not complete.
    m_pListener->m_fnMake = [] { return std::make_shared<CTestSocket>(false, true); };
    CRawPeer peer;
    peer.Connect(m_nPort);
    ASSERT_TRUE(PumpUntil([&] { return Server() != nullptr; }));
    auto pServer = Server();
    clock.Advance(399);
    // One millisecond short of the 400 ms limit: pumping gives the timer its chance to fire, and
    // it must not.
    PumpFor(20ms);
    EXPECT_EQ(pServer->m_nHandshakeEnds, 0);
    clock.Advance(1);
    ASSERT_TRUE(PumpUntil([&] { return pServer->m_nHandshakeEnds != 0; }));
    EXPECT_EQ(pServer->m_nHandshakeEnds, 100);
    EXPECT_EQ(pServer->GetHandshakeState(), CAsyncSocketEx::handshake_failed);
    EXPECT_FALSE(pServer->IsEncryption());
    EXPECT_TRUE(pServer->IsCompression());
    CDeflateStream deflate;
    deflate.Init();
    std::vector<BYTE> arr;
    // Compressed because the server already runs on its default compression; the acknowledgement
    // is readable and still comes too late.
    deflate.Compress("CNPROP\r", 7, arr);
    peer.Send(std::string(arr.begin(), arr.end()));
    PumpFor(100ms);
    EXPECT_EQ(pServer->GetHandshakeState(), CAsyncSocketEx::handshake_failed);

    // Connecting side: a listener that never answers; a late reply still completes and switches.
    int hListen = socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so the system picks a free one, which getsockname reads back for the
    // connect.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(hListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    listen(hListen, 1);
    socklen_t nLen = sizeof addr;
    getsockname(hListen, reinterpret_cast<sockaddr*>(&addr), &nLen);
    // The opposite defaults of the server above: encryption on, compression off.
    auto pClient = std::make_shared<CTestSocket>(true, false);
    ASSERT_TRUE(pClient->Create());
    pClient->Connect(u"127.0.0.1", ntohs(addr.sin_port));
    int hPeer = accept(hListen, nullptr, nullptr);
    // Its announcement has gone out, so its timer runs.
    ASSERT_TRUE(PumpUntil([&] {
        char c;
        // Peeking leaves the byte in the socket, and MSG_DONTWAIT keeps the check from blocking
        // the message loop that has to send it.
        return recv(hPeer, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 1;
    }));
    // The connecting side waits 600 ms, longer than the accepting side, and is checked just before
    // and exactly at that time.
    clock.Advance(599);
    PumpFor(20ms);
    EXPECT_EQ(pClient->m_nHandshakeEnds, 0);
    clock.Advance(1);
    ASSERT_TRUE(PumpUntil([&] { return pClient->m_nHandshakeEnds != 0; }));
    EXPECT_EQ(pClient->GetHandshakeState(), CAsyncSocketEx::handshake_failed);
    EXPECT_FALSE(pClient->IsCompression());
    const CStringA strPass = GetSocketSettings()->m_strPassPhrase;
    CRc4 rc4;
    InitRc4FromPassPhrase(rc4, strPass.GetString(), static_cast<size_t>(strPass.GetLength()));
    // Encrypted but not compressed, as the client's defaults ask. The two flags at the end then
    // switch compression on.
    std::string strReply = Rc4(rc4, Wide(u"CNPROP 2024-05-01T10:00:00-03:30 1 1\r"));
    ASSERT_EQ(send(hPeer, strReply.data(), strReply.size(), MSG_NOSIGNAL), static_cast<ssize_t>(strReply.size()));
    ASSERT_TRUE(PumpUntil([&] { return pClient->GetHandshakeState() == CAsyncSocketEx::handshake_complete; }));
    EXPECT_TRUE(pClient->IsCompression());
    // -03:30 is -(3 * 60 + 30) = -210 minutes; the sign applies to the half hour as well.
    EXPECT_EQ(pClient->GetPeerUtcOffset(), -210);
    // The late reply completes the state but does not report a second end, so code that reacts to
    // the end runs once.
    EXPECT_EQ(pClient->m_nHandshakeEnds, 100);
    close(hPeer);
    close(hListen);
    EXPECT_EQ(m_log.CountContaining(u"HEARTBEAT"), 0u);
    pClient->CloseConnection();
    pServer->CloseConnection();
}

TEST_F(AsyncSocketExTest, ForeignThreadClosesThroughTheOwner)
{
    auto pClient = ConnectPair(true, false);
    auto pServer = Server();
    // Names the message through which a close requested on another thread reaches the thread that
    // owns the socket.
    pServer->SetCloseMessage(WM_SOCKET_CLOSE);
    // Joined at once, so the call has returned before the next check and the open state is not a
    // matter of timing.
    std::thread([&] { pServer->CloseConnection(); }).join();
    EXPECT_FALSE(pServer->m_bClosed);  // posted, not closed on the foreign thread
    // Pumping delivers the posted close; the client then closes because its peer has gone.
    ASSERT_TRUE(PumpUntil([&] { return pServer->m_bClosed && pClient->m_bClosed; }));
    EXPECT_EQ(pServer->m_hSocket, INVALID_SOCKET);
    pClient->CloseConnection();
}

TEST_F(AsyncSocketExTest, AConnectionHeldOnlyByItselfIsFreedAfterItsLastHandler)
{
    // Both ends as every connection is made: by make_shared, with nothing set about ownership.
    std::weak_ptr<CTestSocket> wServer, wClient;
    {
        auto pClient = ConnectPair(true, false);
        wClient = pClient;
        wServer = Server();
        // The fixture's own references have to go, or they would keep the objects alive and the
        // test would prove nothing about the hold a connection has on itself.
        m_arrOpen.clear();
        m_pListener->m_pAccepted.reset();
    }
    ASSERT_FALSE(wServer.expired());  // an open connection holds itself
    ASSERT_FALSE(wClient.expired());
    // Locked again so that the client can send, and so that its object can still be looked at
    // after it has closed.
    auto pClient = wClient.lock();
    const int nClosedBefore = CTestSocket::s_nClosedInHandler;
    pClient->SendLine(u"CLOSIT\r");
    // The handler closes its own connection and goes on; the object goes once the dispatch is over.
    ASSERT_TRUE(PumpUntil([&] { return wServer.expired(); }));
    // The count shows that the handler carried on after closing its own connection, while the
    // object still existed.
    EXPECT_EQ(CTestSocket::s_nClosedInHandler, nClosedBefore + 1);
    // The peer's close drops the other end's hold on itself; its last holder frees it.
    ASSERT_TRUE(PumpUntil([&] { return pClient->m_bClosed; }));
    // The last strong reference: after it the weak pointer must be empty, so the connection no
    // longer holds itself.
    pClient.reset();
    EXPECT_TRUE(wClient.expired());
}

#ifndef NDEBUG
// An object on the stack has no shared pointer through which it could hold itself while connected.
// The test is confined to builds without NDEBUG, where asserts are compiled in.
TEST_F(AsyncSocketExTest, AConnectionNotOwnedThroughASharedPointerIsAsserted)
{
    CScopedAssertCount asserts;
    {
        CTestSocket onStack;
        ASSERT_TRUE(onStack.Create());
        onStack.Connect(u"127.0.0.1", m_nPort);
        EXPECT_TRUE(PumpUntil([&] { return g_nAsserts > 0; }));
        // Closed before the object leaves its scope; the count checked behind it shows that
        // closing adds no second assert.
        onStack.CloseConnection();
    }
    EXPECT_EQ(g_nAsserts, 1);
}
#endif

TEST_F(AsyncSocketExTest, APeerThatNeverReadsIsDisconnectedByTheOwnerThread)
{
    // Starts from a copy of the current settings so that the other limits stay as they are.
    CSocketSettings settings = *GetSocketSettings();
    // 1024 * 1024 is the 1048576 that the logged reason has to name.
    settings.m_nMaxSendQueueLength = 1024 * 1024;
    SetSocketSettings(settings);
    CRawPeer peer;  // connects and never reads
    peer.Connect(m_nPort);
    ASSERT_TRUE(PumpUntil([&] { return Server() != nullptr; }));
    auto pServer = Server();
    // Another thread sends until the kernel's buffers and the queue are full.
    std::atomic<bool> bStop{false};
    std::thread sender([&] {
        // A line has 7 + 32768 + 1 = 32776 characters, and 4096 of them make over 134 million, far
        // more than the queue may hold, so the loop's limit just stops a failing run.
        const CString strLine = u"TSTLIN " + CString(u'x', 32 * 1024) + u"\r";
        for (int i = 0; i < 4096 && !bStop; ++i)
            pServer->SendLine(strLine);
    });
    const bool bClosed = PumpUntil([&] { return pServer->m_bClosed; }, 20000ms);
    bStop = true;
    // Joined ahead of the assertion, since the thread uses variables of this function and must
    // have ended before it returns.
    sender.join();
    ASSERT_TRUE(bClosed);
    // The overflow happens on the sending thread, but the close has to run on the owner, which is
    // this thread.
    EXPECT_EQ(pServer->m_dwCloseThread, GetCurrentThreadId());
    EXPECT_EQ(m_log.CountContaining(u": ERROR - PEER NOT READING ("), 1u);
    EXPECT_EQ(m_log.CountContaining(u" bytes waiting to be sent, maximum 1048576). Closing connection."), 1u);
    pServer->SendLine(u"TSTLIN late\r");  // dropped without a word
}

// ---- receive path without a connection ----------------------------------------------------------

class ReceivePathTest : public CReceivePathTest {};

TEST_F(ReceivePathTest, WideFramingNeverSplitsACharacterAndWaitsForTheWholeTerminator)
{
    // U+0D41 U+0100 is 41 0D 00 01: a 0D 00 pair at an odd offset, which is no terminator.
    const std::string strLine = Wide(u"TSTLIN \u0d41\u0100 b\r");
    // The line is 24 bytes long and arrives as 1, 22 and 1. Its terminator is the pair at offsets
    // 22 and 23, while the misleading 0D stands at offset 15.
    Feed(strLine.substr(0, 1));
    Feed(strLine.substr(1, strLine.size() - 2));  // ends on the 0D of the terminator
    EXPECT_EQ(m_socket.LineCount(), 0u);
    // The last byte completes the terminator, and a second whole line in the same read has to be
    // dispatched too.
    Feed(strLine.substr(strLine.size() - 1) + Wide(u"TSTLIN 2\r"));
    ASSERT_EQ(m_socket.LineCount(), 2u);
    EXPECT_EQ(m_socket.Lines()[0][0], CString(u"\u0d41\u0100"));
    EXPECT_TRUE(m_socket.IsWideText());
    // An odd byte before the terminator and a lone word are read without running past the line.
    Feed(std::string("TSTLIN x", 1) + std::string("\0\r\0", 3) + Wide(u"TSTLIN\r"));
    EXPECT_EQ(m_socket.LineCount(), 3u);
}

TEST_F(ReceivePathTest, EightBitPeerIsDetectedFromItsFirstBytes)
{
    // Without zero bytes at the start the text is taken as 8-bit. Byte 80 becomes the euro sign as
    // in Windows-1252; Latin-1 has a control character there.
    Feed("TSTLIN caf\xe9 \x80\rTSTLIN 2\r");
    EXPECT_FALSE(m_socket.IsWideText());
    ASSERT_EQ(m_socket.LineCount(), 2u);
    EXPECT_EQ(m_socket.Lines()[0][0], CString(u"caf\u00e9"));
    EXPECT_EQ(m_socket.Lines()[0][1], CString(u"\u20ac"));
}

TEST_F(ReceivePathTest, PayloadsAndBlocksBehindTheLine)
{
    m_socket.Use8Bit();
    Feed("PAYLOD 5\rab");
    // The handler is called as soon as its line is complete, although just 2 of the 5 payload
    // bytes have come.
    EXPECT_EQ(m_socket.m_nPayloadCalls, 1);
    // One read ends the payload, brings a whole line with no separator before it, and starts a
    // block that needs two more reads.
    Feed("cdeTSTLIN z\rSNDBLK 6 name\r12");
    Feed("34");
    Feed("56TSTLIN y\r");
    ASSERT_EQ(m_socket.m_arrBlocks.size(), 2u);
    EXPECT_EQ(m_socket.m_arrBlocks[0], std::make_pair(std::string("payload"), std::string("abcde")));
    EXPECT_EQ(m_socket.m_arrBlocks[1], std::make_pair(std::string("name"), std::string("123456")));
    ASSERT_EQ(m_socket.LineCount(), 2u);
    EXPECT_EQ(m_socket.Lines()[1][0], CString(u"y"));
    // A whole block and the line behind it in one read.
    Feed("SNDBLK 2 two\rabTSTLIN w\r");
    ASSERT_EQ(m_socket.m_arrBlocks.size(), 3u);
    EXPECT_EQ(m_socket.m_arrBlocks[2], std::make_pair(std::string("two"), std::string("ab")));
    ASSERT_EQ(m_socket.LineCount(), 3u);
    EXPECT_EQ(m_socket.Lines()[2][0], CString(u"w"));
}

TEST_F(ReceivePathTest, AWaitingLineGetsItsArgumentsWithEveryPieceOfItsPayload)
{
    for (const bool bWide : {false, true}) {
        SCOPED_TRACE(bWide);
        // A new socket for each width, since the width belongs to the connection.
        CTestSocket socket(false, false);
        if (!bWide)
            socket.Use8Bit();
        // The payload is not widened: its announced length counts bytes, so 4 means "wxyz" in both
        // widths.
        const std::string strWire = bWide ? Wide(u"PAYLOD 4\r") + "wxyz" + Wide(u"TSTLIN after\r")
                                          : std::string("PAYLOD 4\rwxyzTSTLIN after\r");
        for (char ch : strWire)  // one byte per read: the line is dispatched again for each payload byte
            socket.InjectReceivedBytes(reinterpret_cast<const BYTE*>(&ch), 1);
        // One call when the line is complete with no payload yet, then one for each of the 4
        // bytes: 5 calls, and the argument must be there in all of them.
        EXPECT_EQ(socket.m_arrPayloadArgs, std::vector<CString>(5, CString(u"4")));
        ASSERT_EQ(socket.m_arrBlocks.size(), 1u);
        EXPECT_EQ(socket.m_arrBlocks[0].second, "wxyz");
        ASSERT_EQ(socket.LineCount(), 1u);
        EXPECT_EQ(socket.Lines()[0][0], CString(u"after"));
    }
}

TEST_F(ReceivePathTest, AFailedCommandDropsTheBufferedInputAndKeepsTheConnection)
{
    m_socket.Use8Bit();
    const struct {
        const char* pszInput;
        const char16_t* pszReport;
    } arrCases[] = {
        {"THROWS now\rTSTLIN lost\r", u"ERROR - EXCEPTION WHILE PROCESSING COMMAND THROWS (Parameters: now). Error: handler failed"},
        // No block follows a negative length.
        {"SNDBLK -1 name\rTSTLIN lost\r",
         u"ERROR - EXCEPTION WHILE PROCESSING COMMAND SNDBLK (Parameters: -1 name). Error: invalid data block length -1"},
    };
    // The running number of lines expected: a case adds "kept" and never "lost", so it goes 0, 1,
    // 2.
    size_t nLines = 0;
    for (const auto& c : arrCases) {
        SCOPED_TRACE(c.pszInput);
        Feed(c.pszInput);
        EXPECT_EQ(m_socket.LineCount(), nLines);
        EXPECT_EQ(m_log.CountContaining(c.pszReport), 1u);
        // Sent as a new read, because the failure discards what was buffered, not what comes
        // later.
        Feed("TSTLIN kept\r");
        EXPECT_EQ(m_socket.LineCount(), ++nLines);
    }
    // A failing command is no reason to disconnect, unlike the broken size limits tested further
    // down.
    EXPECT_FALSE(m_socket.m_bClosed);
    EXPECT_TRUE(m_socket.m_arrBlocks.empty());
}

TEST_F(ReceivePathTest, A16BitLineOfOddLengthResetsTheBufferAndTheConnectionGoesOn)
{
    // 17 bytes before the terminator: no removal takes it as whole characters. Both report lines, the
    // buffer starts afresh, and the peer's next line is read.
    CTempDir dir;
    // "TSTLIN ab" is 18 bytes wide; dropping one leaves 17, and the terminator makes 19. With the
    // 24 bytes of "TSTLIN lost" and its terminator behind it, the second case holds 43. The
    // terminator's length is given because a plain literal would stop at its zero byte.
    const std::string strOdd = Wide(u"TSTLIN ab").substr(0, 17) + std::string("\r\0", 2);
    const struct {
        std::string strInput;
        const char16_t* pszReport;
    } arrCases[] = {
        {strOdd, u"ERROR - EXCEPTION WHILE CLEANING UP SOCKET (attempt to remove 19/19 bytes). Resetting socket data ..."},
        {strOdd + Wide(u"TSTLIN lost\r"),
         u"ERROR - EXCEPTION WHILE CLEANING UP SOCKET (attempt to remove 19/43 bytes). Resetting socket data ..."},
    };
    for (const auto& c : arrCases) {
        SCOPED_TRACE(CString(c.pszReport).ToUtf8());
        const size_t nBefore = m_log.CountContaining(c.pszReport);
        CTestSocket socket(false, false);
        // A name that starts with a semicolon is inactive, so just the input log is written.
        socket.SetLogs(CString::FromUtf8(dir.Utf8("in.txt")), CString(u";off"));
        socket.OpenLogFiles();
        socket.InjectReceivedBytes(reinterpret_cast<const BYTE*>(c.strInput.data()), static_cast<int>(c.strInput.size()));
        EXPECT_FALSE(socket.m_bClosed);
        EXPECT_EQ(socket.LineCount(), 0u);
        EXPECT_EQ(m_log.CountContaining(c.pszReport), nBefore + 1);
        const std::string strNext = Wide(u"TSTLIN next\r");
        socket.InjectReceivedBytes(reinterpret_cast<const BYTE*>(strNext.data()), static_cast<int>(strNext.size()));
        ASSERT_EQ(socket.LineCount(), 1u);
        EXPECT_EQ(socket.Lines()[0][0], CString(u"next"));
        socket.CloseConnection();
    }
    CAsyncSocketEx::CloseAllLogFiles();
    size_t nInLog = 0;
    for (const std::string& strName : ListFolder(dir.Dir()))
        for (const CString& strLine : SplitLines(ReadLogText(dir.Utf8(strName))))
            nInLog += strLine.Find(u"ERROR - EXCEPTION WHILE CLEANING UP SOCKET (attempt to remove 19/") >= 0 ? 1 : 0;
    // One line per case: the searched text stops after "19/" and so fits both totals.
    EXPECT_EQ(nInLog, 2u);
}

TEST_F(ReceivePathTest, ACompressedBurstOfShortLinesBeyondTheLineLimitIsNoLongLine)
{
    // One read inflates to far more than the 1000-byte line limit; every line of it is dispatched.
    std::u16string strLines;
    // The lines run to 58890 characters together, but the longest has 11 before its terminator, so
    // a limit applied to the whole read instead of each line would fail here.
    for (int i = 0; i < 5000; ++i)
        strLines += u"TSTLIN " + std::u16string(CStaticTools::ToString(i).view()) + u"\r";
    {
        CTestSocket socket(false, true);
        CDeflateStream deflate;
        deflate.Init();
        // The sending compressor must start together with the socket's inflater and be used for
        // everything sent to it, as the stream continues from one feed to the next.
        FeedCompressed(socket, deflate, strLines);
        ASSERT_EQ(socket.LineCount(), 5000u);
        EXPECT_EQ(socket.Lines()[4999][0], CString(u"4999"));
        EXPECT_FALSE(socket.m_bClosed);
    }
    // A failing command drops the rest of its read, even what zlib still held; the next line is
    // framed as usual.
    CTestSocket socket(false, true);
    CDeflateStream deflate;
    deflate.Init();
    FeedCompressed(socket, deflate, u"THROWS x\r" + strLines);
    // The test leaves open how many lines still got through before the rest was dropped, and
    // counts on from there.
    const size_t nKept = socket.LineCount();
    EXPECT_LT(nKept, 5000u);
    // Readable just if the inflater stayed in step with the compressor, although the plain text of
    // the previous read was thrown away.
    FeedCompressed(socket, deflate, u"TSTLIN after\r");
    ASSERT_EQ(socket.LineCount(), nKept + 1);
    EXPECT_EQ(socket.Lines().back()[0], CString(u"after"));
    EXPECT_FALSE(socket.m_bClosed);
}

TEST_F(ReceivePathTest, ALongCompressedLineAndABurstOfShortLinesArriveWhole)
{
    // Back to the default limits: the long line takes about 6 MB as 16-bit text, which fits the
    // default 16 MB.
    SetSocketSettings(CSocketSettings());
    const std::u16string strLong(3 * 1024 * 1024, u'x');
    std::u16string strPlain = u"TSTLIN " + strLong + u"\r";
    for (int i = 0; i < 20000; ++i)
        strPlain += u"TSTLIN " + std::u16string(CStaticTools::ToString(i).view()) + u"\r";
    CDeflateStream deflate;
    deflate.Init();
    CTestSocket socket(false, true);
    // Without the logon the far shorter limit of 8 KB would apply and the long line would end the
    // connection.
    socket.SetLoggedOn(true);
    FeedCompressed(socket, deflate, strPlain);
    // The long line plus 20000 short ones; the last short one stands at index 20000 and carries
    // 19999.
    ASSERT_EQ(socket.LineCount(), 20001u);
    const auto arrLines = socket.Lines();
    EXPECT_EQ(arrLines[0][0], CString(strLong));
    EXPECT_EQ(arrLines[20000][0], CString(u"19999"));
    EXPECT_FALSE(socket.m_bClosed);
}

TEST_F(ReceivePathTest, PeersBreakingTheSizeLimitsAreDisconnected)
{
    // Before its logon a peer's lines and blocks are held to the shorter limit.
    CSocketSettings settings = *GetSocketSettings();
    settings.m_nMaxLineLengthBeforeLogon = 100;
    SetSocketSettings(settings);
    // The accepted lines stay just inside: 7 + 90 = 97 of 100 before the logon, 7 + 900 = 907 of
    // 1000 after it. The long ones have no terminator, so the limit has to act while the line is
    // still coming in. Before the logon the line limit also bounds a block: 101 is refused at 100,
    // after it 5001 at 5000.
    const struct {
        bool bLoggedOn;
        std::string strInput;
        const char16_t* pszReport;  // null: the connection stays
    } arrCases[] = {
        {false, "TSTLIN " + std::string(90, 'a') + "\r", nullptr},
        {false, std::string(150, 'A'), u"ERROR - LINE TOO LONG (150 bytes without terminator, maximum 100). Closing connection."},
        {false, "SNDBLK 101 name\r", u"ERROR - DATA BLOCK REFUSED (length 101, maximum 100). Closing connection."},
        {true, "TSTLIN " + std::string(900, 'a') + "\r", nullptr},
        {true, std::string(1500, 'A'), u"ERROR - LINE TOO LONG (1500 bytes without terminator, maximum 1000). Closing connection."},
        {true, "SNDBLK 5001 name\r", u"ERROR - DATA BLOCK REFUSED (length 5001, maximum 5000). Closing connection."},
    };
    for (const auto& c : arrCases) {
        SCOPED_TRACE(c.strInput.substr(0, 20));
        CTestSocket socket(false, false);
        // In 8-bit text a character is one byte, so the string lengths above can be compared with
        // the limits directly.
        socket.Use8Bit();
        socket.SetLoggedOn(c.bLoggedOn);
        socket.InjectReceivedBytes(reinterpret_cast<const BYTE*>(c.strInput.data()), static_cast<int>(c.strInput.size()));
        // Closed exactly when a reason is expected; an accepted line must leave the connection
        // open.
        EXPECT_EQ(socket.m_bClosed, c.pszReport != nullptr);
        EXPECT_EQ(socket.LineCount(), c.pszReport ? 0u : 1u);
        if (c.pszReport) {
            EXPECT_EQ(m_log.CountContaining(c.pszReport), 1u);
        }
        // A refused block is turned away on its announced length, before any of its bytes are
        // stored.
        EXPECT_TRUE(socket.m_arrBlocks.empty());
    }
}

TEST(AsyncSocketExTextTest, TimeTextAndEscaping)
{
    const CString str = CAsyncSocketEx::FormatCurrentTime();
    // "YYYY-MM-DDThh:mm:ss" has 19 characters and the offset "+hh:mm" adds 6, so the sign stands
    // at index 19.
    ASSERT_EQ(str.GetLength(), 25);
    EXPECT_EQ(str[10], u'T');
    EXPECT_TRUE(str[19] == u'+' || str[19] == u'-');
    EXPECT_EQ(CAsyncSocketEx::EncodeParameter(u""), CString(u"\b"));
    // Space and carriage return are replaced because they separate arguments and end lines; a line
    // feed does neither and passes unchanged.
    EXPECT_EQ(CAsyncSocketEx::EncodeParameter(u"a b\r\nc"), CString(u"a\fb\a\nc"));
    EXPECT_EQ(CAsyncSocketEx::MakeLogSafeText(u"ok\f\b\a \u20ac\u00e9"), CString(u"ok\f\b\a \u20ac\u00e9"));
    EXPECT_EQ(CAsyncSocketEx::MakeLogSafeText(u"bad\x1b"), CString(u"<invalid string>"));
    // A semicolon as the first character after the blanks switches a log off, as does a name of
    // blanks alone; leading blanks before a real name do no harm.
    EXPECT_FALSE(CAsyncSocketEx::IsLogFileNameActive(u" ;x.txt"));
    EXPECT_FALSE(CAsyncSocketEx::IsLogFileNameActive(u"   "));
    EXPECT_TRUE(CAsyncSocketEx::IsLogFileNameActive(u" x.txt"));
    // Refused values: a blank inside, which would split the argument on the wire, an empty text,
    // and sixteen digits.
    EXPECT_FALSE(CTimeTools::SetSyncData(u"12 3"));
    EXPECT_FALSE(CTimeTools::SetSyncData(u""));
    EXPECT_FALSE(CTimeTools::SetSyncData(u"1234567890123456"));
}

}  // namespace

}  // namespace asyncsocketextest
