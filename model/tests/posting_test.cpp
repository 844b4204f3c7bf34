/*
 * Checks that messages posted to the main thread arrive in the order each sender posted them, that
 * a full queue is logged, and that a connection whose handler meets a full queue waits instead of
 * losing messages. The test application receives on a thread of its own. Created suspended it
 * takes nothing, so a small queue capacity fills in a predictable way; resumed, it drains what was
 * accepted. StopAndJoin then waits for the expected number, posts the quit message and joins the
 * thread.
 */
#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "infra/sockets/asyncsocketex.h"
#include "infra/sockets/heldposts.h"
#include "model/core/qxsharedapp.h"
#include "platform/msgloop.h"
#include "platform/synch.h"
#include "platform/timeutil.h"
#include "tevcmn/statictools.h"
#include "testapp.h"

namespace {

constexpr UINT WM_TEST_WORK = WM_USER + 107;

// Once the application has taken the nExpected messages, its queue has room for the quit message.
void StopAndJoin(CTestSharedApp& app, size_t nExpected)
{
    // A failed ASSERT leaves just this helper; the calling test runs on.
    ASSERT_TRUE(app.WaitReceived(nExpected));
    ASSERT_TRUE(::PostThreadMessage(app.m_nThreadID, WM_QUIT, 0, 0));
    // The limit of 10 seconds turns a thread that hangs into a failure.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(app.m_hThread, 10000));
}

TEST(MainThreadPosting, MessagesFromManyWorkersArriveInPerSenderOrder)
{
    CTestSharedApp app;
    ASSERT_TRUE(app.CreateThread());
    ASSERT_EQ(&app, GetSharedApp());

    constexpr int c_nSenders = 6;
    constexpr int c_nPerSender = 500;
    std::vector<std::thread> arrWorkers;
    // Each worker writes to its own slot and the slots are read after the joins, so no lock is
    // needed.
    std::vector<int> arrRefused(c_nSenders, 0);
    for (int nSender = 0; nSender < c_nSenders; ++nSender) {
        arrWorkers.emplace_back([nSender, &arrRefused] {
            for (int nSeq = 0; nSeq < c_nPerSender; ++nSeq) {
                if (!PostToMainThread(WM_TEST_WORK, static_cast<WPARAM>(nSender), nSeq))
                    ++arrRefused[static_cast<size_t>(nSender)];
            }
        });
    }
    for (auto& worker : arrWorkers)
        worker.join();
    StopAndJoin(app, c_nSenders * c_nPerSender);

    // Holds the next number due from each sender. Messages of different senders may mix freely;
    // within one sender the numbers must run without a gap.
    std::vector<LPARAM> arrNext(c_nSenders, 0);
    for (const auto& msg : app.Received()) {
        ASSERT_EQ(WM_TEST_WORK, msg.nMsg);
        // An ASSERT, because wParam is about to index the vector.
        ASSERT_LT(msg.wParam, static_cast<WPARAM>(c_nSenders));
        EXPECT_EQ(arrNext[msg.wParam], msg.lParam) << "sender " << msg.wParam;
        // Counting on from the number received makes one gap report one failure instead of one for
        // each message after it.
        arrNext[msg.wParam] = msg.lParam + 1;
    }
    for (int nSender = 0; nSender < c_nSenders; ++nSender) {
        EXPECT_EQ(0, arrRefused[static_cast<size_t>(nSender)]);
        // A missing last message leaves no gap behind it; this final count of 500 catches it.
        EXPECT_EQ(c_nPerSender, arrNext[static_cast<size_t>(nSender)]);
    }
    EXPECT_TRUE(app.Errors().empty());
}

TEST(MainThreadPosting, FullQueueLogsOneLinePerRefusalAndLosesNothingSilently)
{
    CTestSharedApp app;
    // With room for three and the thread suspended, the fourth post is certain to be refused.
    app.m_nQueueCapacity = 3;
    ASSERT_TRUE(app.CreateThread(CREATE_SUSPENDED));

    EXPECT_TRUE(PostToMainThread(1131, 1, 10));
    EXPECT_TRUE(PostToMainThread(1132, 2, 20));
    EXPECT_TRUE(PostToMainThread(1133, 3, 30));
    EXPECT_FALSE(PostToMainThread(1157, 12, 0));
    ASSERT_EQ(1u, app.Errors().size());
    EXPECT_EQ("Message queue full for main thread: Posting message (message:1157, wparam:12, lparam:0) failed.",
              app.Errors()[0]);
    // A payload pointer prints as its unsigned value.
    EXPECT_FALSE(PostToMainThread(1324, 0xFFFFFFFFFFFFFFFFull, -1));
    // Both arguments print as 2^64 - 1, the all-ones wParam as well as the lParam of -1.
    ASSERT_EQ(2u, app.Errors().size());
    EXPECT_EQ("Message queue full for main thread: Posting message (message:1324, wparam:18446744073709551615, "
              "lparam:18446744073709551615) failed.",
              app.Errors()[1]);

    app.ResumeThread();
    StopAndJoin(app, 3);
    const auto arrReceived = app.Received();
    ASSERT_EQ(3u, arrReceived.size());  // what was accepted arrives, in order; the refused stay the caller's
    for (size_t i = 0; i < arrReceived.size(); ++i) {
        // For i = 0 this expects 1131, 1 and 10, for i = 2 it expects 1133, 3 and 30.
        EXPECT_EQ(1131 + i, arrReceived[i].nMsg);
        EXPECT_EQ(i + 1, arrReceived[i].wParam);
        EXPECT_EQ(static_cast<LPARAM>(10 * (i + 1)), arrReceived[i].lParam);
    }
    EXPECT_EQ(2u, app.Errors().size());
}

// A connection whose handler posts its argument to the main thread, as the socket handlers do.
class CPostingSocket : public CAsyncSocketEx {
public:
    CPostingSocket() : CAsyncSocketEx(false, false) {}
    CSocketCommandMap* GetCommandMap() override { return &s_map; }
    void InitCommandMap() override
    {
        // The map is static and shared by listener, client and accepted connection, hence the
        // single filling. The base class fills its own map first, as its commands are copied from
        // there.
        s_map.FillOnce([this](CSocketCommandMap& map) {
            CAsyncSocketEx::InitCommandMap();
            map.CopyCommands(*CAsyncSocketEx::GetCommandMap());
            map.SetAt(u"POSTIT", CSocketCommand(&CPostingSocket::ProcessCommandPOSTIT, false, CSocketCommand::check_list, {1}));
        });
    }
    void GetConnectionProperties(bool& bEncryption, bool& bCompression) override
    {
        bEncryption = false;
        bCompression = false;
    }
    void OnHandshakeEnd(bool) override { m_bHandshakeEnded = true; }
    // Counts a post that was turned down. The test expects 0 although the queue does fill up.
    void ProcessCommandPOSTIT(CStringArray& arrArgs)
    {
        if (!PostToMainThread(WM_TEST_WORK, static_cast<WPARAM>(CStaticTools::ToInt(arrArgs[0])), 0))
            ++m_nRefused;
    }

    std::shared_ptr<CPostingSocket> m_pAccepted;  // on the listener
    bool m_bHandshakeEnded = false;
    int m_nRefused = 0;

protected:
    // Stores the new connection before accepting into it, which keeps it alive. A second
    // connection would replace the first.
    void OnAccept(int) override
    {
        m_pAccepted = std::make_shared<CPostingSocket>();
        Accept(*m_pAccepted);
    }

private:
    static inline CSocketCommandMap s_map;
};

// Runs this thread's loop until fnDone says so (up to 10 s of real time).
template <class F>
bool PumpUntil(F fnDone)
{
    // Uses the steady clock, so the limit is independent of the test clock that a caller advances
    // by hand.
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    MSG msg;
    while (!fnDone()) {
        if (std::chrono::steady_clock::now() > tEnd)
            return false;
        if (PeekMessage(&msg, 0, 0, PM_REMOVE)) {
            DispatchMessage(&msg);
            continue;
        }
        // Sleeps at most 10 ms at a time, since fnDone may depend on another thread that does not
        // wake this loop.
        if (GetCurrentEventLoop()->PrepareWait()) {
            pollfd pfd{GetCurrentEventLoop()->GetEpollFd(), POLLIN, 0};
            poll(&pfd, 1, 10);
        }
    }
    return true;
}

TEST(MainThreadPosting, AConnectionWhoseHandlerFindsTheQueueFullWaitsAndLosesNothing)
{
    CTestClock clock;
    CTestSharedApp app;
    app.m_nQueueCapacity = 4;
    ASSERT_TRUE(app.CreateThread(CREATE_SUSPENDED));
    auto pListener = std::make_shared<CPostingSocket>();
    // Port 0 lets the system choose a free port, which is read back for the client.
    ASSERT_TRUE(pListener->Create(0, SOCK_STREAM, FD_ALL_EVENTS, u"127.0.0.1"));
    ASSERT_TRUE(pListener->Listen());
    CString strAddress;
    UINT nPort = 0;
    pListener->GetSockName(strAddress, nPort);
    auto pClient = std::make_shared<CPostingSocket>();
    ASSERT_TRUE(pClient->Create());
    pClient->Connect(u"127.0.0.1", nPort);
    // Connecting and accepting finish inside the loop, so both ends must report the end of the
    // handshake before anything is sent.
    ASSERT_TRUE(PumpUntil([&] { return pClient->m_bHandshakeEnded && pListener->m_pAccepted && pListener->m_pAccepted->m_bHandshakeEnded; }));
    auto pServer = pListener->m_pAccepted;

    // The main thread takes nothing yet: four fit, the fifth waits with its connection.
    for (int i = 1; i <= 12; ++i)
        pClient->SendFormatted(u"POSTIT %d\r", i);
    ASSERT_TRUE(PumpUntil([&] { return pServer->IsReadingHeld(); }));
    // A held connection is not a refusal, so nothing is logged.
    EXPECT_TRUE(app.Errors().empty());
    app.ResumeThread();
    // Moves the test clock on by one retry interval per check, so the held post is retried without
    // real waiting.
    ASSERT_TRUE(PumpUntil([&] {
        clock.Advance(CHeldPosts::RETRY_MS);
        return app.Received().size() == 12;
    }));
    for (size_t i = 0; i < 12; ++i)
        EXPECT_EQ(i + 1, app.Received()[i].wParam);
    EXPECT_EQ(0, pServer->m_nRefused);
    EXPECT_TRUE(app.Errors().empty());
    EXPECT_FALSE(pServer->IsReadingHeld());
    pClient->CloseConnection();
    pServer->CloseConnection();
    pListener->Close();
    StopAndJoin(app, 12);
}

TEST(MainThreadPosting, NoMainWindowOnLinux)
{
    CTestSharedApp app;
    app.m_nQueueCapacity = 1;
    ASSERT_TRUE(app.CreateThread(CREATE_SUSPENDED));
    EXPECT_EQ(nullptr, GetMainFrame());
    // Nothing is posted: the one free slot is still free afterwards.
    EXPECT_TRUE(PostToMainWindow(1031, 5, 6));
    // With a capacity of 1 this succeeds just because the window message took no slot.
    EXPECT_TRUE(PostToMainThread(1134, 7, 8));
    app.ResumeThread();
    StopAndJoin(app, 1);
    ASSERT_EQ(1u, app.Received().size());
    EXPECT_EQ(1134u, app.Received()[0].nMsg);
    EXPECT_TRUE(app.Errors().empty());
}

TEST(ApplicationAccess, SharedAppOnlyForASharedApplication)
{
    EXPECT_EQ(nullptr, AfxGetApp());
    EXPECT_EQ(nullptr, GetSharedApp());
    {
        // A plain application is found by the general accessor but not by the shared one, and its
        // destructor clears the entry again.
        CWinApp plain(u"plain");
        EXPECT_EQ(&plain, AfxGetApp());
        EXPECT_EQ(nullptr, GetSharedApp());
    }
    EXPECT_EQ(nullptr, AfxGetApp());
    CTestSharedApp app;
    EXPECT_EQ(&app, GetSharedApp());
    EXPECT_EQ(static_cast<CWinApp*>(&app), AfxGetApp());
}

}  // namespace
