// What hostile and heavy peers can make a connection cost: passwords in logs, refused lines, long reads,
// connections beyond a listener's caps, send queues that nobody reads, posts to a full queue.
#include <gtest/gtest.h>

#include <sys/ioctl.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "infra/sockets/heldposts.h"
#include "infra/sockets/secretarguments.h"
#include "infra/tests/socketfixture.h"
#include "testsupport/tempdir.h"

// The file's own namespace keeps its names from the files compiled with it.
namespace socketlimitstest {

namespace {
using namespace sockettest;

class SocketLimitsTest : public CLoopbackSocketTest {};
class SocketLimitsReceiveTest : public CReceivePathTest {};

// Every line of the log files in the folder.
std::vector<CString> AllLogLines(const std::string& strDir)
{
    std::vector<CString> arrLines;
    for (const std::string& strName : ListFolder(strDir))
        for (CString& str : SplitLines(ReadLogText(strDir + "/" + strName)))
            arrLines.push_back(std::move(str));
    return arrLines;
}

size_t CountIn(const std::vector<CString>& arrLines, const char16_t* pszPart)
{
    return static_cast<size_t>(
        std::count_if(arrLines.begin(), arrLines.end(), [&](const CString& str) { return str.Find(pszPart) >= 0; }));
}

TEST(SecretArguments, KnownFormsLoseTheirPasswordsAndOtherFormsOfTheWordsLoseEverything)
{
    const auto pfn = +[](void*, LPTSTR*, int) {};
    const CSocketCommand interviewerCheck(pfn, nullptr, false, CSocketCommand::check_list, {3});
    const CSocketCommand faceToFaceCheck(pfn, nullptr, false, CSocketCommand::check_list, {4});
    const CSocketCommand interviewerChange(pfn, nullptr, false, CSocketCommand::check_list, {4});
    const CSocketCommand applicationLogon(pfn, nullptr, false, CSocketCommand::check_list, {6});
    const CSocketCommand unchecked(pfn, nullptr, false, CSocketCommand::check_none, {});
    const struct {
        const char16_t* pszWord;
        const char16_t* pszParameters;
        bool bFromClient;
        bool bReceived;
        const CSocketCommand* pCommand;
        const char16_t* pszLogged;
    } arrCases[] = {
        // What the accepting side receives, checked against its own entry for the word.
        {u"CHKPWD", u"1 7 s3cret", true, true, &interviewerCheck, u"1 7 ***"},
        {u"CHKPWD", u"7 s3cret", true, true, &interviewerCheck, u"*** ***"},           // too few
        {u"CHKPWD", u"name s3cret 12 0", true, true, &interviewerCheck, u"*** *** *** ***"},  // the face-to-face form, here wrong
        {u"CHKPWD", u"name s3cret 12 0", true, true, nullptr, u"*** *** *** ***"},           // a word the receiver does not know
        {u"CHGPWD", u"1 7 old new", true, true, nullptr, u"*** *** *** ***"},
        // The other protocols' forms, as their receivers accept them.
        {u"CHKPWD", u"name s3cret 12 0", true, true, &faceToFaceCheck, u"name *** 12 0"},
        {u"CHGPWD", u"1 7 old new", true, true, &interviewerChange, u"1 7 *** ***"},
        {u"APPLGN", u"2 7 -1 0 s3cret 0", true, true, &applicationLogon, u"2 7 -1 0 *** 0"},
        {u"ULOGIN", u"5 jo s3cret Api 1", true, true, &unchecked, u"5 jo *** Api 1"},
        // What a client sends: it cannot know the receiver's form.
        {u"CHKPWD", u"1 7 s3cret", true, false, nullptr, u"*** *** ***"},
        {u"CHKPWD", u"1 7 s3cret 9", true, false, nullptr, u"*** *** *** ***"},
        // A server's replies keep their codes; a session key goes.
        {u"CHKPWD", u"7 0", false, false, nullptr, u"7 0"},
        {u"CHGPWD", u"2", false, true, nullptr, u"2"},
        {u"ALOGIN", u"5 0 k3y 9", false, false, nullptr, u"5 0 *** 9"},
        // Other words pass as they are.
        {u"ALOGON", u"7 100 0", true, true, nullptr, u"7 100 0"},
        {u"TSTLIN", u"a b", true, true, nullptr, u"a b"},
    };
    for (const auto& c : arrCases) {
        SCOPED_TRACE(CString(c.pszWord).ToUtf8() + " " + CString(c.pszParameters).ToUtf8());
        EXPECT_EQ(secretarguments::LoggableParameters(c.pszWord, c.pszParameters, c.bFromClient, c.bReceived, c.pCommand),
                  CString(c.pszLogged));
    }
}

TEST_F(SocketLimitsTest, PasswordsReachNeitherTheTrafficLogsNorTheReportsOfRefusedLines)
{
    CTempDir dir;
    m_strLogDir = dir.Dir();
    m_bClientLogs = true;
    auto pClient = ConnectPair(false, false);
    auto pServer = Server();
    pClient->SendLine(u"CHKPWD 1 7 pw-right-count\r");
    pClient->SendLine(u"CHKPWD 7 pw-too-few\r");
    pClient->SendLine(u"CHKPWD 1 7 pw-too-many 9\r");
    pClient->SendLine(u"CHGPWD 1 7 pw-old pw-new\r");  // a word this end does not know
    pClient->SendLine(u"TSTLIN done\r");
    ASSERT_TRUE(PumpUntil([&] { return pServer->LineCount() == 2; }));
    EXPECT_EQ(pServer->Lines()[0], (std::vector<CString>{u"1", u"7", u"pw-right-count"}));  // the handler sees it
    pClient->CloseConnection();
    pServer->CloseConnection();
    CAsyncSocketEx::CloseAllLogFiles();

    const std::vector<CString> arrLogged = AllLogLines(dir.Dir());
    auto Ending = [&](const char16_t* pszEnd) {
        const CString strEnd(pszEnd);
        return std::count_if(arrLogged.begin(), arrLogged.end(),
                             [&](const CString& str) { return str.Right(strEnd.GetLength()) == strEnd; });
    };
    EXPECT_EQ(Ending(u" : CHKPWD 1 7 ***"), 1);  // as received; the sender cannot tell the receiver's form
    EXPECT_EQ(Ending(u" : CHKPWD *** *** ***"), 1);
    EXPECT_EQ(Ending(u" : CHKPWD *** *** *** ***"), 2);
    EXPECT_EQ(CountIn(arrLogged, u"ERROR - COMMAND CHKPWD RECEIVED WITH INCORRECT NR OF PARAMETERS (Expected minimum 3, Received 2, Parameters: *** ***)."), 1u);
    EXPECT_EQ(CountIn(arrLogged, u"ERROR - UNKNOWN COMMAND CHGPWD RECEIVED (Parameters: *** *** *** ***)."), 1u);
    std::vector<CString> arrAll = arrLogged;
    for (const auto& line : m_log.Lines())
        arrAll.push_back(line.second);
    EXPECT_EQ(CountIn(arrAll, u"Parameters: *** ***)."), 2u);  // the input log's report and the debug line
    EXPECT_EQ(CountIn(arrAll, u"pw-"), 0u);
}

TEST_F(SocketLimitsReceiveTest, RefusedLinesAreLoggedUpToABudgetAndARunOfThemClosesTheConnection)
{
    CSocketSettings settings = *GetSocketSettings();
    settings.m_nLoggedRefusedLines = 3;
    settings.m_nMaxRefusedLinesInRow = 20;
    SetSocketSettings(settings);
    m_socket.Use8Bit();
    // A handler that ran ends the run: nineteen refused, one good, nineteen refused again.
    std::string strInput;
    for (int i = 0; i < 19; ++i)
        strInput += "JUNK" + std::to_string(i) + " x\r";
    strInput += "TSTLIN good\r";
    for (int i = 0; i < 19; ++i)
        strInput += (i % 2 ? "SECRET x\r" : "CURTIM a b\r");  // not allowed before the logon, wrong count
    Feed(strInput);
    EXPECT_FALSE(m_socket.m_bClosed);
    EXPECT_EQ(m_socket.LineCount(), 1u);
    EXPECT_EQ(m_log.CountContaining(u"ERROR - UNKNOWN COMMAND JUNK"), 3u);  // the first three in full
    EXPECT_EQ(m_log.CountContaining(u"ERROR - MORE THAN 3 REFUSED LINES: FURTHER ONES ARE COUNTED, NOT LOGGED"), 1u);
    EXPECT_EQ(m_log.CountContaining(u"NOT ALLOWED"), 0u);
    EXPECT_EQ(m_log.CountContaining(u"INCORRECT NR OF PARAMETERS"), 0u);

    // The twentieth in a row closes the connection; its end tells how many went unlogged.
    Feed("JUNK x\rTSTLIN never\r");
    EXPECT_TRUE(m_socket.m_bClosed);
    EXPECT_EQ(m_socket.LineCount(), 1u);
    EXPECT_EQ(m_log.CountContaining(u"ERROR - 20 REFUSED LINES IN A ROW (maximum 20). Closing connection."), 1u);
    EXPECT_EQ(m_log.CountContaining(u"ERROR - 36 FURTHER REFUSED LINES NOT LOGGED"), 1u);
}

TEST_F(SocketLimitsReceiveTest, SixteenBitLinesOfOddLengthAreRefusedLinesToo)
{
    CSocketSettings settings = *GetSocketSettings();
    settings.m_nLoggedRefusedLines = 3;
    settings.m_nMaxRefusedLinesInRow = 20;
    SetSocketSettings(settings);
    const std::string strOdd = Wide(u"TSTLIN ab").substr(0, 17) + std::string("\r\0", 2);
    for (int i = 0; i < 25 && !m_socket.m_bClosed; ++i)
        Feed(strOdd);
    EXPECT_TRUE(m_socket.m_bClosed);
    EXPECT_EQ(m_log.CountContaining(u"ERROR - EXCEPTION WHILE CLEANING UP SOCKET (attempt to remove 19/19 bytes)"), 3u);
    EXPECT_EQ(m_log.CountContaining(u"ERROR - 20 REFUSED LINES IN A ROW (maximum 20). Closing connection."), 1u);
}

TEST_F(SocketLimitsTest, OneReadTakesABoundedShareSoThatTheThreadServesTheOtherConnections)
{
    auto pClient = ConnectPair(false, false);
    auto pServer = Server();
    pServer->SetLoggedOn(true);
    const int nBuffer = 1024 * 1024;
    ASSERT_TRUE(pServer->SetSockOpt(SO_RCVBUF, &nBuffer, sizeof nBuffer));
    // Lines of 100 bytes, 300 KB of them, all waiting before the server reads.
    CString strLines;
    const CString strLine = u"TSTLIN " + CString(u'x', 42) + u"\r";
    for (int i = 0; i < 3000; ++i)
        strLines += strLine;
    std::string strBytes = Wide(strLines.str());
    ASSERT_EQ(send(pClient->m_hSocket, strBytes.data(), strBytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(strBytes.size()));
    // Without pumping this thread's loop, which would read them.
    int nWaiting = 0;
    for (int i = 0; i < 500 && nWaiting < 4 * 64 * 1024; ++i) {
        pollfd pfd{pServer->m_hSocket, POLLIN, 0};
        poll(&pfd, 1, 10);
        ioctl(pServer->m_hSocket, FIONREAD, &nWaiting);
    }
    ASSERT_GE(nWaiting, 4 * 64 * 1024);
    const size_t nBefore = pServer->LineCount();
    pServer->ReadAndDispatch(0);
    const size_t nOneRead = pServer->LineCount() - nBefore;
    EXPECT_GT(nOneRead, 0u);
    EXPECT_LE(nOneRead, 64u * 1024 / 100 + 1);
    // The rest comes with the following turns of the loop, in order.
    ASSERT_TRUE(PumpUntil([&] { return pServer->LineCount() == nBefore + 3000; }));
    EXPECT_FALSE(pServer->m_bClosed);
}

TEST_F(SocketLimitsTest, AListenerClosesConnectionsBeyondItsCapsAndReportsThemSparingly)
{
    CTestClock clock;
    CSocketSettings settings = *GetSocketSettings();
    settings.m_nMaxConnectionsPerAddress = 2;
    settings.m_nMaxConnectionsPerListener = 3;
    SetSocketSettings(settings);
    std::vector<std::shared_ptr<CTestSocket>> arrAccepted;
    m_pListener->m_fnMake = [&] {
        auto p = std::make_shared<CTestSocket>();
        arrAccepted.push_back(p);
        m_arrOpen.push_back(p);
        return p;
    };
    // A peer from 127.0.0.N; true when the server end keeps its connection.
    std::vector<std::unique_ptr<CRawPeer>> arrPeers;
    auto Connect = [&](int nHost) {
        auto pPeer = std::make_unique<CRawPeer>();
        pPeer->m_hSocket = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(INADDR_LOOPBACK + static_cast<uint32_t>(nHost - 1));
        bind(pPeer->m_hSocket, reinterpret_cast<sockaddr*>(&from), sizeof from);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(m_nPort));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(pPeer->m_hSocket, reinterpret_cast<sockaddr*>(&to), sizeof to);
        const size_t nAccepted = arrAccepted.size();
        // Kept: the server end exists and is open; refused: the peer sees the end of the stream.
        bool bKept = false, bRefused = false;
        PumpUntil([&] {
            char ch;
            bRefused = recv(pPeer->m_hSocket, &ch, 1, MSG_DONTWAIT) == 0;
            bKept = arrAccepted.size() > nAccepted && arrAccepted.back()->m_hSocket != INVALID_SOCKET &&
                    arrAccepted.back()->GetHandshakeState() == CAsyncSocketEx::handshake_running;
            return bKept || bRefused;
        });
        arrPeers.push_back(std::move(pPeer));
        return bKept;
    };
    EXPECT_TRUE(Connect(1));
    EXPECT_TRUE(Connect(1));
    EXPECT_FALSE(Connect(1));  // a third from one address that has not logged on
    EXPECT_EQ(m_log.CountContaining(u"refused: 2 connections from that address not logged on (maximum 2)"), 1u);
    // A peer that logged on no longer counts under its address (clients behind one router).
    arrAccepted[1]->SetLoggedOn(true);
    EXPECT_TRUE(Connect(1));
    EXPECT_FALSE(Connect(3));  // a fourth on the listener
    EXPECT_EQ(m_log.CountContaining(u"refused:"), 1u);  // one report a minute
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(Connect(3));
    clock.Advance(60000);
    EXPECT_FALSE(Connect(2));
    EXPECT_EQ(m_log.CountContaining(u"refused: 3 connections open on this listener (maximum 3); 7 connections refused since the last report"), 1u);
    // A closed connection makes room.
    arrAccepted[0]->CloseConnection();
    EXPECT_TRUE(Connect(1));
}

TEST_F(SocketLimitsTest, TheSendQueuesOfAllConnectionsShareOneBudgetAndTheSlowestReaderGoes)
{
    CSocketSettings settings = *GetSocketSettings();
    settings.m_nSendQueueBudget = 8 * 1024 * 1024;
    SetSocketSettings(settings);
    std::vector<std::shared_ptr<CTestSocket>> arrServers;
    m_pListener->m_fnMake = [&] {
        auto p = std::make_shared<CTestSocket>(false, false);
        p->m_bAnnounceEncryption = false;
        arrServers.push_back(p);
        m_arrOpen.push_back(p);
        return p;
    };
    CRawPeer slow, slower;  // connect and never read
    slow.Connect(m_nPort);
    ASSERT_TRUE(PumpUntil([&] { return arrServers.size() == 1; }));
    slower.Connect(m_nPort);
    ASSERT_TRUE(PumpUntil([&] { return arrServers.size() == 2; }));
    // Another thread sends, twice as much to the second, until the budget closes one of them.
    std::atomic<bool> bStop{false};
    std::thread sender([&] {
        const CString strLine = u"TSTLIN " + CString(u'x', 16 * 1024) + u"\r";
        for (int i = 0; i < 4096 && !bStop; ++i) {
            arrServers[0]->SendLine(strLine);
            arrServers[1]->SendLine(strLine);
            arrServers[1]->SendLine(strLine);
        }
    });
    const bool bClosed = PumpUntil([&] { return arrServers[0]->m_bClosed || arrServers[1]->m_bClosed; }, 20000ms);
    bStop = true;
    sender.join();
    ASSERT_TRUE(bClosed);
    PumpFor(50ms);
    EXPECT_TRUE(arrServers[1]->m_bClosed);
    EXPECT_FALSE(arrServers[0]->m_bClosed);
    EXPECT_EQ(m_log.CountContaining(u": ERROR - SEND QUEUES OVER BUDGET ("), 1u);
    EXPECT_EQ(m_log.CountContaining(u"bytes waiting to be sent on all connections, maximum 8388608; "), 1u);
    EXPECT_LE(CAsyncSocketEx::GetQueuedBytesOfAll(), settings.m_nSendQueueBudget);
    arrServers[0]->CloseConnection();
    EXPECT_EQ(CAsyncSocketEx::GetQueuedBytesOfAll(), 0);
}

TEST_F(SocketLimitsTest, ABlockFromASourceLeavesAsThePeerReadsAndWhatOthersSendFollowsIt)
{
    auto pClient = ConnectPair(false, false);
    auto pServer = Server();
    pClient->SetLoggedOn(true);
    // 25 MiB of a counting pattern behind the block's line (three pieces), to a peer that reads only later.
    constexpr LONGLONG c_nTotal = 25LL * 1024 * 1024;
    LONGLONG nProduced = 0;
    pServer->SendLineAndSource(u"SNDBLK 26214400 big\r", c_nTotal, [&](BYTE* pBuffer, int nLength) {
        for (int i = 0; i < nLength; ++i)
            pBuffer[i] = static_cast<BYTE>((nProduced + i) % 251);
        nProduced += nLength;
        return nLength;
    });
    std::thread([&] { pServer->SendLine(u"TSTLIN behind\r"); }).join();
    EXPECT_LT(nProduced, c_nTotal);
    EXPECT_LE(CAsyncSocketEx::GetQueuedBytesOfAll(), 2 * 10 * 1024 * 1024 + 1024) << "one piece waits, not the file";
    ASSERT_TRUE(PumpUntil([&] { return pClient->LineCount() == 1; }, 20000ms));
    ASSERT_EQ(pClient->m_arrBlocks.size(), 1u);
    const std::string& strBlock = pClient->m_arrBlocks[0].second;
    ASSERT_EQ(strBlock.size(), static_cast<size_t>(c_nTotal));
    bool bPattern = true;
    for (size_t i = 0; i < strBlock.size() && bPattern; ++i)
        bPattern = static_cast<BYTE>(strBlock[i]) == i % 251;
    EXPECT_TRUE(bPattern);
    EXPECT_EQ(pClient->Lines()[0][0], CString(u"behind"));  // after the block, as it was sent after it
    EXPECT_EQ(CAsyncSocketEx::GetQueuedBytesOfAll(), 0);

    // A source that gives out before its end closes the connection.
    pServer->SendLineAndSource(u"SNDBLK 100 short\r", 100, [](BYTE*, int) { return 0; });
    ASSERT_TRUE(PumpUntil([&] { return pServer->m_bClosed && pClient->m_bClosed; }));
}

// A thread whose queue takes few messages and that takes them only when told.
class CSlowThread {
public:
    explicit CSlowThread(UINT nCapacity)
    {
        m_thread = std::thread([this, nCapacity] {
            SetMessageQueueCapacity(nCapacity);
            {
                std::lock_guard lock(m_mtx);
                m_dwId = GetCurrentThreadId();
            }
            m_cv.notify_all();
            MSG msg;
            while (GetMessage(&msg, 0, 0)) {
                std::unique_lock lock(m_mtx);
                m_cv.wait(lock, [&] { return m_bTaking; });
                m_arrTaken.push_back(msg.wParam);
            }
        });
        std::unique_lock lock(m_mtx);
        m_cv.wait(lock, [&] { return m_dwId != 0; });
    }
    ~CSlowThread()
    {
        Take();
        while (!::PostThreadMessage(m_dwId, WM_QUIT, 0, 0))
            std::this_thread::yield();
        m_thread.join();
    }
    DWORD GetId() const { return m_dwId; }
    void Take()
    {
        {
            std::lock_guard lock(m_mtx);
            m_bTaking = true;
        }
        m_cv.notify_all();
    }
    std::vector<WPARAM> Taken()
    {
        std::lock_guard lock(m_mtx);
        return m_arrTaken;
    }

private:
    std::thread m_thread;
    std::mutex m_mtx;
    std::condition_variable m_cv;
    DWORD m_dwId = 0;
    bool m_bTaking = false;
    std::vector<WPARAM> m_arrTaken;
};

TEST_F(SocketLimitsTest, AHandlerWhosePostFindsTheQueueFullStopsItsConnectionUntilThereIsRoom)
{
    CTestClock clock;
    CSlowThread target(5);
    auto pClient = ConnectPair(false, false);
    auto pServer = Server();
    pServer->m_dwPostTarget = target.GetId();
    // The first read: the target's queue takes five (one may already be on its way to the thread), the
    // next post is held and the connection stops.
    for (int i = 1; i <= 10; ++i)
        pClient->SendFormatted(u"POSTIT %d\r", i);
    ASSERT_TRUE(PumpUntil([&] { return pServer->IsReadingHeld(); }));
    const size_t nDispatched = pServer->LineCount();
    // What the peer sends now waits in the system.
    for (int i = 11; i <= 20; ++i)
        pClient->SendFormatted(u"POSTIT %d\r", i);
    pClient->SendLine(u"TSTLIN last\r");
    int nWaiting = 0;
    ASSERT_TRUE(PumpUntil([&] { return ioctl(pServer->m_hSocket, FIONREAD, &nWaiting) == 0 && nWaiting > 0; }));
    PumpFor(30ms);
    EXPECT_EQ(pServer->LineCount(), nDispatched);
    EXPECT_TRUE(pServer->IsReadingHeld());
    EXPECT_GT(CHeldPosts::GetWaitingCount(), 0u);

    // The target takes its messages; each retry on the clock passes what now fits.
    target.Take();
    ASSERT_TRUE(PumpUntil([&] {
        clock.Advance(CHeldPosts::RETRY_MS);
        return pServer->LineCount() == 1;
    }, 10000ms));
    ASSERT_TRUE(PumpUntil([&] { return target.Taken().size() == 20; }));
    std::vector<WPARAM> arrExpected;
    for (WPARAM n = 1; n <= 20; ++n)
        arrExpected.push_back(n);
    EXPECT_EQ(target.Taken(), arrExpected);  // nothing lost, in the peer's order
    EXPECT_EQ(pServer->m_nPostsRefused, 0);
    EXPECT_FALSE(pServer->IsReadingHeld());
    EXPECT_EQ(CHeldPosts::GetWaitingCount(), 0u);
    EXPECT_EQ(m_log.CountContaining(u"Message queue full"), 0u);
}

}  // namespace

}  // namespace socketlimitstest
