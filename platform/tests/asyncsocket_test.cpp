/*
 * Runs CAsyncSocket and CBlockingSocket over local connections and checks which handlers run, how
 * often, on which thread and with which error codes. A typical test starts a fresh thread, joins
 * two CTestSocket objects with ConnectPair and pumps that thread's messages until the counters in
 * the sockets reach an expected value. ConnectPair leaves OnSend counted once on both ends, and
 * later counts build on that. After a count is reached, a test may pump a little longer to show
 * that nothing more arrives.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "platform/asyncsocket.h"
#include "platform/blockingsocket.h"
#include "platform/lasterror.h"
#include "platform/msgloop.h"
#include "platform/sockerr.h"
#include "platform/timeutil.h"

namespace {
constexpr UINT WM_TEST_CLOSE_SERIAL = WM_USER + 90;
thread_local int t_nFdNotifications = 0;  // readiness messages the pump dispatched on this thread

// Each test body runs on a fresh thread, which owns the sockets it makes.
template <class F>
void OnSocketThread(F fn)
{
    std::thread(fn).join();
}

// Runs the calling thread's loop until fnDone holds (TRUE) or the time is up (FALSE). Posted
// WM_TEST_CLOSE_SERIAL closes the calling thread's socket with that serial, as an owner thread does.
bool PumpSocketsUntil(const std::function<bool()>& fnDone, DWORD dwTimeoutMs = 5000)
{
    CEventLoop* pLoop = GetCurrentEventLoop();
    ULONGLONG nEnd = GetTickCount64() + dwTimeoutMs;
    // Each round does at most one thing, a message or a short wait, and then asks fnDone again, so
    // a test sees the first moment its counter fits.
    while (!fnDone()) {
        if (GetTickCount64() >= nEnd)
            return false;  // checked first: a storm of notifications must not keep the pump going
        MSG msg;
        if (PeekMessage(&msg, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_TEST_CLOSE_SERIAL) {
                // A null result means the serial is no longer in use on this thread, and the
                // request is dropped.
                if (CAsyncSocket* pSocket = CAsyncSocket::LookupSerial(msg.wParam))
                    pSocket->Close();
            }
            if (msg.message == WM_FD_NOTIFY)
                ++t_nFdNotifications;
            DispatchMessage(&msg);
            continue;
        }
        // Nothing is queued here. The wait is cut to 10 ms because fnDone may depend on a flag
        // that another thread sets without waking this loop.
        if (pLoop->PrepareWait()) {
            pollfd pfd{pLoop->GetEpollFd(), POLLIN, 0};
            poll(&pfd, 1, 10);
        }
    }
    return true;
}

void PumpSocketsFor(DWORD dwMs)
{
    // With a condition that never holds, this pumps for the whole time, which is how the tests
    // show that something does not happen.
    PumpSocketsUntil([] { return false; }, dwMs);
}

// Counts handler calls and keeps what they were told. The tests read these fields on the thread
// that pumps, so they are plain ints. m_bRead and m_fnOnAccept let a test choose whether OnReceive
// drains the socket and what OnAccept does; by default it reads everything and accepts nothing.
class CTestSocket : public CAsyncSocket {
public:
    int m_nAccept = 0, m_nConnect = 0, m_nReceive = 0, m_nSend = 0, m_nClose = 0;
    // -1 stands for a handler that has not run, since 0 is the code for success.
    int m_nConnectError = -1, m_nCloseError = -1;
    bool m_bRead = true;              // OnReceive reads what waits
    bool m_bSawEndOfData = false;     // a Receive returned 0
    bool m_bClosedAfterEnd = false;   // OnClose came after that
    DWORD m_dwSendThread = 0;
    std::string m_strReceived;
    std::function<void()> m_fnOnAccept;

    void ReadAll()
    {
        char buf[65536];
        for (;;) {
            // Loops until Receive has nothing more to give. 0 is the peer's end of data; a
            // negative result, would-block when the socket is merely empty, ends the loop without
            // setting the flag.
            int n = Receive(buf, sizeof buf);
            if (n > 0) {
                m_strReceived.append(buf, static_cast<size_t>(n));
                continue;
            }
            if (n == 0)
                m_bSawEndOfData = true;
            return;
        }
    }

protected:
    void OnAccept(int) override
    {
        ++m_nAccept;
        if (m_fnOnAccept)
            m_fnOnAccept();
    }
    void OnConnect(int nErrorCode) override
    {
        ++m_nConnect;
        m_nConnectError = nErrorCode;
    }
    void OnReceive(int) override
    {
        ++m_nReceive;
        if (m_bRead)
            ReadAll();
    }
    void OnSend(int) override
    {
        ++m_nSend;
        m_dwSendThread = GetCurrentThreadId();
    }
    void OnClose(int nErrorCode) override
    {
        ++m_nClose;
        m_nCloseError = nErrorCode;
        // Copies the flag as it is now, so an end of data seen only after OnClose does not count.
        m_bClosedAfterEnd = m_bSawEndOfData;
    }
};

// Port 0 lets the system choose a free port, which GetSockName then reports, so tests do not
// compete for a fixed number. The checks are EXPECTs because ASSERT needs a void function.
UINT ListenOnEphemeralPort(CTestSocket& listener)
{
    EXPECT_TRUE(listener.Create(0, SOCK_STREAM, FD_ALL_EVENTS, u"127.0.0.1"));
    EXPECT_TRUE(listener.SetKeepAlive());
    EXPECT_TRUE(listener.Listen());
    CString strAddress;
    UINT nPort = 0;
    EXPECT_TRUE(listener.GetSockName(strAddress, nPort));
    EXPECT_NE(nPort, 0u);
    return nPort;
}

// A connected pair on the calling thread: client connected out, server accepted by the listener.
void ConnectPair(CTestSocket& listener, CTestSocket& client, CTestSocket& server)
{
    UINT nPort = ListenOnEphemeralPort(listener);
    // The callback stays on the listener after this helper returns, still referring to server. A
    // test that makes further connections to the same listener must replace it first, and server
    // must live as long as it can be called.
    listener.m_fnOnAccept = [&] { EXPECT_TRUE(listener.Accept(server)); };
    ASSERT_TRUE(client.Create());
    // Cleared so that the would-block code below can only come from Connect, whose FALSE means
    // that the connection is still under way.
    SetLastError(0);
    EXPECT_FALSE(client.Connect(u"127.0.0.1", nPort));
    EXPECT_EQ(GetLastError(), WSAEWOULDBLOCK);
    // Waits for the first OnSend on both ends as well, so a test starts with m_nSend at 1 and can
    // read a later 2 as one new notice.
    ASSERT_TRUE(PumpSocketsUntil([&] { return client.m_nConnect == 1 && server.m_nSend == 1 && client.m_nSend == 1; }));
    EXPECT_EQ(client.m_nConnectError, 0);
}
}  // namespace

TEST(AsyncSocketTest, ConnectAcceptExchangeAndPeerClose)
{
    OnSocketThread([] {
        CTestSocket listener, client, server;
        ConnectPair(listener, client, server);
        EXPECT_EQ(listener.m_nAccept, 1);
        EXPECT_NE(server.GetSerial(), 0u);
        EXPECT_NE(server.GetSerial(), client.GetSerial());
        EXPECT_EQ(server.GetOwnerThreadId(), GetCurrentThreadId());
        EXPECT_EQ(CAsyncSocket::FromHandle(server.m_hSocket), &server);
        EXPECT_EQ(CAsyncSocket::LookupSerial(client.GetSerial()), &client);

        CString strPeer, strLocal;
        UINT nPeerPort = 0, nLocalPort = 0;
        ASSERT_TRUE(server.GetPeerName(strPeer, nPeerPort));
        ASSERT_TRUE(client.GetSockName(strLocal, nLocalPort));
        EXPECT_EQ(strPeer, CString(u"127.0.0.1"));
        EXPECT_EQ(nPeerPort, nLocalPort);
        // Accepted connections take the listener's keep-alive settings.
        int nValue = 0, nLen = sizeof nValue;
        ASSERT_TRUE(server.GetSockOpt(SO_KEEPALIVE, &nValue, &nLen));
        EXPECT_EQ(nValue, 1);
        ASSERT_TRUE(server.GetSockOpt(TCP_KEEPIDLE, &nValue, &nLen, IPPROTO_TCP));
        EXPECT_EQ(nValue, 60);
        ASSERT_TRUE(server.GetSockOpt(TCP_KEEPINTVL, &nValue, &nLen, IPPROTO_TCP));
        EXPECT_EQ(nValue, 1);

        // Two lines in one send: one notification, both lines read.
        ASSERT_EQ(client.Send("LINE1\rLINE2\r", 12), 12);
        ASSERT_TRUE(PumpSocketsUntil([&] { return server.m_strReceived.size() == 12; }));
        PumpSocketsFor(50);
        EXPECT_EQ(server.m_nReceive, 1);
        EXPECT_EQ(server.m_strReceived, "LINE1\rLINE2\r");
        EXPECT_EQ(client.m_nSend, 1);  // no OnSend without a would-block

        client.Close();
        ASSERT_TRUE(PumpSocketsUntil([&] { return server.m_nClose == 1; }));
        EXPECT_EQ(server.m_nCloseError, 0);
        EXPECT_TRUE(server.m_bClosedAfterEnd);
        PumpSocketsFor(50);
        EXPECT_EQ(server.m_nClose, 1);  // once; the handle stays open until Close
        EXPECT_NE(server.m_hSocket, INVALID_SOCKET);
        EXPECT_EQ(client.m_nClose, 0);  // closing ourselves notifies nothing
        EXPECT_EQ(client.GetSerial(), 0u);
    });
}

TEST(AsyncSocketTest, APausedReceiverHearsNeitherDataNorThePeersEndUntilItResumes)
{
    OnSocketThread([] {
        CTestSocket listener, client, server;
        ConnectPair(listener, client, server);
        // The owner stops reading after a notification in which it read (reading stays enabled).
        server.PauseReceive();
        t_nFdNotifications = 0;
        ASSERT_EQ(client.Send("DATA\r", 5), 5);
        client.Close();
        PumpSocketsFor(100);
        EXPECT_EQ(server.m_nReceive, 0);
        EXPECT_EQ(server.m_nClose, 0);  // the end of the data waits behind the data
        EXPECT_EQ(t_nFdNotifications, 0) << "no storm while paused";
        DWORD dwWaiting = 0;
        EXPECT_TRUE(server.IOCtl(FIONREAD_CMD, &dwWaiting));
        EXPECT_EQ(dwWaiting, 5u);
        // The data came during the pause, so resuming must announce what already waits, not just
        // what comes next. OnReceive then reads DATA and the end, and OnClose follows.
        server.ResumeReceive();
        ASSERT_TRUE(PumpSocketsUntil([&] { return server.m_nClose == 1; }));
        EXPECT_EQ(server.m_strReceived, "DATA\r");
        EXPECT_TRUE(server.m_bClosedAfterEnd);
    });
}

TEST(AsyncSocketTest, NoStormWhileHandlersDoNotReadOrAccept)
{
    OnSocketThread([] {
        CTestSocket listener, client, server;
        ConnectPair(listener, client, server);
        server.m_bRead = false;
        ASSERT_EQ(client.Send("abc", 3), 3);
        ASSERT_TRUE(PumpSocketsUntil([&] { return server.m_nReceive == 1; }));
        // The three new bytes must not cause a second OnReceive, because the first three have not
        // been read.
        ASSERT_EQ(client.Send("def", 3), 3);
        t_nFdNotifications = 0;
        PumpSocketsFor(150);
        EXPECT_EQ(server.m_nReceive, 1);  // not again until the handler side reads
        EXPECT_LT(t_nFdNotifications, 3);

        DWORD dwWaiting = 0;
        ASSERT_TRUE(server.IOCtl(FIONREAD_CMD, &dwWaiting));
        EXPECT_EQ(dwWaiting, 6u);
        char buf[2];
        ASSERT_EQ(server.Receive(buf, 2), 2);  // a partial read re-enables: the rest is announced
        ASSERT_TRUE(PumpSocketsUntil([&] { return server.m_nReceive == 2; }));
        server.m_bRead = true;
        // The handler read nothing in either call, so abcdef less the two bytes taken into buf
        // leaves cdef.
        server.ReadAll();
        EXPECT_EQ(server.m_strReceived, "cdef");

        // A listener whose handler does not accept hears of the next connection only after Accept.
        listener.m_fnOnAccept = nullptr;
        CString strAddress;
        UINT nPort = 0;
        ASSERT_TRUE(listener.GetSockName(strAddress, nPort));
        CTestSocket client2, client3, server2, server3;
        ASSERT_TRUE(client2.Create());
        ASSERT_TRUE(client3.Create());
        client2.Connect(u"127.0.0.1", nPort);
        client3.Connect(u"127.0.0.1", nPort);
        // Both clients connect before anyone accepts, since the system completes connections that
        // wait in the listen queue. m_nAccept is 2: one from ConnectPair and one for the two that
        // wait.
        ASSERT_TRUE(PumpSocketsUntil([&] { return listener.m_nAccept == 2 && client2.m_nConnect && client3.m_nConnect; }));
        PumpSocketsFor(150);
        EXPECT_EQ(listener.m_nAccept, 2);
        // This Accept re-enables the notice, and as another client still waits, OnAccept runs a
        // third time.
        ASSERT_TRUE(listener.Accept(server2));
        ASSERT_TRUE(PumpSocketsUntil([&] { return listener.m_nAccept == 3; }));
        ASSERT_TRUE(listener.Accept(server3));
        SetLastError(0);
        CTestSocket none;
        EXPECT_FALSE(listener.Accept(none));  // nothing waits
        EXPECT_EQ(GetLastError(), WSAEWOULDBLOCK);

        // Data, then both directions shut while the handler has not read: the hang-up is held back,
        // without spinning, until the data is read; then the end and the close follow.
        ASSERT_TRUE(PumpSocketsUntil([&] { return server2.m_nSend == 1 && client2.m_nSend == 1; }));
        server2.m_bRead = false;
        ASSERT_EQ(client2.Send("tail", 4), 4);
        ASSERT_TRUE(PumpSocketsUntil([&] { return server2.m_nReceive == 1; }));
        // With the server's sending side shut and the client closed, both directions are ended.
        // epoll reports such a hang-up whether it was asked for or not, so just masking events
        // would leave the loop spinning.
        ASSERT_TRUE(server2.ShutDown(CAsyncSocket::sends));
        client2.Close();
        t_nFdNotifications = 0;
        PumpSocketsFor(150);
        EXPECT_LT(t_nFdNotifications, 5);
        EXPECT_EQ(server2.m_nReceive, 1);
        EXPECT_EQ(server2.m_nClose, 0);
        server2.m_bRead = true;
        server2.ReadAll();
        EXPECT_EQ(server2.m_strReceived, "tail");
        ASSERT_TRUE(PumpSocketsUntil([&] { return server2.m_nClose == 1; }));
        EXPECT_EQ(server2.m_nCloseError, 0);
        // Once OnClose has run, the hang-up still holds on the open handle but must stay quiet.
        t_nFdNotifications = 0;
        PumpSocketsFor(100);
        EXPECT_LT(t_nFdNotifications, 3);
    });
}

TEST(AsyncSocketTest, ErrorsReachTheHandlersWithWinsockCodes)
{
    OnSocketThread([] {
        // Refused: a port that was just free.
        CTestSocket probe;
        UINT nPort = ListenOnEphemeralPort(probe);
        // Closing the listener frees the port with nothing listening on it, so the connect is
        // refused.
        probe.Close();
        CTestSocket refused;
        ASSERT_TRUE(refused.Create());
        refused.Connect(u"127.0.0.1", nPort);
        ASSERT_TRUE(PumpSocketsUntil([&] { return refused.m_nConnect == 1; }));
        EXPECT_EQ(refused.m_nConnectError, static_cast<int>(WSAECONNREFUSED));
        EXPECT_EQ(refused.m_nSend, 0);

        // Reset by the peer (linger 0).
        CTestSocket listener, client, server;
        ConnectPair(listener, client, server);
        // Lingering on with a time of 0 makes close send a reset instead of the normal end of
        // stream, so OnClose gets an error code where a plain close gives 0.
        linger lingerNow{1, 0};
        ASSERT_TRUE(client.SetSockOpt(SO_LINGER, &lingerNow, sizeof lingerNow));
        client.Close();
        ASSERT_TRUE(PumpSocketsUntil([&] { return server.m_nClose == 1; }));
        EXPECT_EQ(server.m_nCloseError, static_cast<int>(WSAECONNRESET));

        // A second listener on a port in use fails; a name that does not resolve fails.
        CTestSocket second;
        CString strAddress;
        UINT nListenPort = 0;
        ASSERT_TRUE(listener.GetSockName(strAddress, nListenPort));
        SetLastError(0);
        EXPECT_FALSE(second.Create(nListenPort, SOCK_STREAM, FD_ALL_EVENTS, u"127.0.0.1") && second.Listen());
        EXPECT_EQ(GetLastError(), WSAEADDRINUSE);
        CTestSocket unresolved;
        ASSERT_TRUE(unresolved.Create());
        EXPECT_FALSE(unresolved.Connect(u"no-such-host.invalid", 80));
        // A would-block code would tell the caller to wait for OnConnect, which will not come for
        // a name that was not found.
        EXPECT_NE(GetLastError(), WSAEWOULDBLOCK);

        EXPECT_EQ(WsaErrorFromErrno(EAGAIN), WSAEWOULDBLOCK);
        EXPECT_EQ(WsaErrorFromErrno(ENOTCONN), WSAENOTCONN);
        EXPECT_EQ(WsaErrorFromErrno(ECONNABORTED), WSAECONNABORTED);
        EXPECT_EQ(WsaErrorFromErrno(ETIMEDOUT), WSAETIMEDOUT);
        // EDEADLK is 35 on Linux, and 10000 + 35 would be WSAEWOULDBLOCK, so codes without a
        // Winsock partner get a base of their own.
        EXPECT_EQ(WsaErrorFromErrno(EDEADLK), WSA_ERRNO_BASE + EDEADLK);  // not 10035
    });
}

TEST(AsyncSocketTest, ForeignThreadSendsUntilWouldBlockThenOwnerGetsOnSend)
{
    OnSocketThread([] {
        CTestSocket listener, client, server;
        ConnectPair(listener, client, server);
        server.m_bRead = false;
        int nSmall = 4096;
        // Small buffers and a server that does not read make the sender reach would-block soon.
        ASSERT_TRUE(client.SetSockOpt(SO_SNDBUF, &nSmall, sizeof nSmall));
        ASSERT_TRUE(server.SetSockOpt(SO_RCVBUF, &nSmall, sizeof nSmall));

        std::atomic<size_t> nSent{0};
        std::atomic<bool> bBlocked{false};
        std::thread sender([&] {
            std::string strChunk(1000, 'x');
            for (int i = 0; i < 100000; ++i) {
                strChunk[0] = static_cast<char>('a' + i % 26);
                // Send may take less than the chunk, so the sum uses n. The server's total is
                // compared with that sum, not with the number of chunks.
                int n = client.Send(strChunk.data(), static_cast<int>(strChunk.size()));
                if (n < 0) {
                    EXPECT_EQ(GetLastError(), WSAEWOULDBLOCK);
                    bBlocked = true;
                    return;
                }
                nSent += static_cast<size_t>(n);
            }
        });
        ASSERT_TRUE(PumpSocketsUntil([&] { return bBlocked.load(); }));
        sender.join();

        server.m_bRead = true;
        server.ReadAll();
        // Draining the server frees room in the client's buffer. Count 2 is the one from
        // connecting plus one for the would-block, and it arrives on the owner's thread although
        // another thread made the call.
        ASSERT_TRUE(PumpSocketsUntil([&] { return client.m_nSend == 2; }));
        EXPECT_EQ(client.m_dwSendThread, GetCurrentThreadId());
        ASSERT_TRUE(PumpSocketsUntil([&] { return server.m_strReceived.size() == nSent.load(); }));
        PumpSocketsFor(50);
        EXPECT_EQ(client.m_nSend, 2);  // once per would-block

        // A send the socket takes only in part announces the room for the rest the same way.
        std::string strBig(4 << 20, 'y');
        // 4 MiB is far more than the small buffers hold, so this is a partial send and not a full
        // one.
        int nTaken = client.Send(strBig.data(), static_cast<int>(strBig.size()));
        ASSERT_GT(nTaken, 0);
        ASSERT_LT(nTaken, static_cast<int>(strBig.size()));
        ASSERT_TRUE(PumpSocketsUntil([&] { return client.m_nSend == 3; }));
        ASSERT_TRUE(PumpSocketsUntil([&] { return server.m_strReceived.size() == nSent.load() + static_cast<size_t>(nTaken); }));
    });
}

TEST(AsyncSocketTest, CrossThreadCloseIsKeyedBySerialNotHandle)
{
    OnSocketThread([] {
        DWORD dwOwner = GetCurrentThreadId();
        CTestSocket listener, clientA, serverA;
        ConnectPair(listener, clientA, serverA);
        SOCKET hOld = serverA.m_hSocket;
        ULONGLONG nOldSerial = serverA.GetSerial();
        CTestSocket clientB, serverB;
        // Created before serverA closes, so that clientB takes another descriptor and the number
        // serverA gives up stays free for the accept. The system hands out the lowest free one.
        ASSERT_TRUE(clientB.Create());
        serverA.Close();

        // The next accepted connection gets the same descriptor number.
        listener.m_fnOnAccept = [&] { EXPECT_TRUE(listener.Accept(serverB)); };
        clientB.Connect(u"127.0.0.1", [&] {
            CString strAddress;
            UINT nPort = 0;
            listener.GetSockName(strAddress, nPort);
            return nPort;
        }());
        ASSERT_TRUE(PumpSocketsUntil([&] { return serverB.m_nSend == 1 && clientB.m_nSend == 1; }));
        EXPECT_EQ(serverB.m_hSocket, hOld);
        ULONGLONG nNewSerial = serverB.GetSerial();
        EXPECT_NE(nNewSerial, nOldSerial);

        // Lookups from another thread find nothing: only the owner may act on its sockets.
        std::thread([&] {
            EXPECT_EQ(CAsyncSocket::LookupSerial(nNewSerial), nullptr);
            EXPECT_EQ(CAsyncSocket::FromHandle(hOld), nullptr);
            // The old serial names the closed serverA, while its handle number now belongs to
            // serverB. A request keyed by handle would close the wrong connection.
            EXPECT_TRUE(PostThreadMessage(dwOwner, WM_TEST_CLOSE_SERIAL, nOldSerial, 0));
        }).join();
        PumpSocketsFor(100);
        EXPECT_EQ(serverB.m_hSocket, hOld);  // the stale request closed nothing
        EXPECT_EQ(clientB.m_nClose, 0);

        std::thread([&] { EXPECT_TRUE(PostThreadMessage(dwOwner, WM_TEST_CLOSE_SERIAL, nNewSerial, 0)); }).join();
        ASSERT_TRUE(PumpSocketsUntil([&] { return clientB.m_nClose == 1; }));
        EXPECT_EQ(serverB.m_hSocket, INVALID_SOCKET);
    });
}

TEST(AsyncSocketTest, DatagramsBothWays)
{
    OnSocketThread([] {
        CTestSocket a, b;
        ASSERT_TRUE(a.Create(0, SOCK_DGRAM, FD_ALL_EVENTS, u"127.0.0.1"));
        ASSERT_TRUE(b.Create(0, SOCK_DGRAM, FD_ALL_EVENTS, u"127.0.0.1"));
        CString strAddress;
        UINT nPortA = 0, nPortB = 0;
        ASSERT_TRUE(a.GetSockName(strAddress, nPortA));
        ASSERT_TRUE(b.GetSockName(strAddress, nPortB));
        // OnReceive must leave the datagram in place, because a plain Receive in ReadAll would
        // take it and lose the sender's address.
        a.m_bRead = b.m_bRead = false;
        ASSERT_EQ(a.SendTo("ping", 4, nPortB, u"127.0.0.1"), 4);
        ASSERT_TRUE(PumpSocketsUntil([&] { return b.m_nReceive == 1; }));
        char buf[16];
        CString strFrom;
        UINT nFromPort = 0;
        ASSERT_EQ(b.ReceiveFrom(buf, sizeof buf, strFrom, nFromPort), 4);
        EXPECT_EQ(std::string(buf, 4), "ping");
        EXPECT_EQ(strFrom, CString(u"127.0.0.1"));
        EXPECT_EQ(nFromPort, nPortA);
        ASSERT_EQ(b.SendTo("pong", 4, nFromPort, strFrom.GetString()), 4);
        ASSERT_TRUE(PumpSocketsUntil([&] { return a.m_nReceive == 1; }));
        ASSERT_EQ(a.ReceiveFrom(buf, sizeof buf, strFrom, nFromPort), 4);
        EXPECT_EQ(std::string(buf, 4), "pong");
        SetLastError(0);
        EXPECT_EQ(a.ReceiveFrom(buf, sizeof buf, strFrom, nFromPort), SOCKET_ERROR);
        EXPECT_EQ(GetLastError(), WSAEWOULDBLOCK);
    });
}

TEST(AsyncSocketTest, BlockingPeerWithTimeOuts)
{
    OnSocketThread([] {
        CTestSocket listener, server;
        UINT nPort = ListenOnEphemeralPort(listener);
        listener.m_fnOnAccept = [&] { EXPECT_TRUE(listener.Accept(server)); };

        std::atomic<bool> bDone{false};
        std::thread peer([&] {
            CBlockingSocket socket;
            // A failed ASSERT here only leaves this lambda, so bDone stays false and the check
            // after the join reports it too.
            ASSERT_TRUE(socket.Connect(u"127.0.0.1", nPort, 2000));
            EXPECT_EQ(socket.Send("PING\r", 5, 2000), 5);
            char buf[16];
            int n = socket.Receive(buf, sizeof buf, 2000);
            ASSERT_EQ(n, 5);
            EXPECT_EQ(std::string(buf, 5), "PONG\r");
            // Ends only the sending side, so the socket can still read. The server sees the end in
            // OnClose and closes, and the next Receive gets 0.
            EXPECT_TRUE(socket.ShutDown());
            EXPECT_EQ(socket.Receive(buf, sizeof buf, 2000), 0);  // the server closes after our end
            bDone = true;
        });
        ASSERT_TRUE(PumpSocketsUntil([&] { return server.m_strReceived == "PING\r"; }));
        ASSERT_EQ(server.Send("PONG\r", 5), 5);
        ASSERT_TRUE(PumpSocketsUntil([&] { return server.m_nClose == 1; }));
        server.Close();
        peer.join();
        EXPECT_TRUE(bDone);

        listener.Close();
        CBlockingSocket refused;
        // With the listener gone the port refuses, and the failed Connect must not leave a handle
        // behind.
        EXPECT_FALSE(refused.Connect(u"127.0.0.1", nPort, 2000));
        EXPECT_EQ(GetLastError(), WSAECONNREFUSED);
        EXPECT_EQ(refused.m_hSocket, INVALID_SOCKET);
    });
}

// The time-outs of the blocking socket run on the test clock: a wait ends at its time, not before.
TEST(AsyncSocketTest, BlockingTimeOutsFollowTheTestClock)
{
    CTestClock clock;
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    CBlockingSocket socket;
    socket.Attach(fds[0]);
    // 1 means still waiting: the timed-out Receive gives SOCKET_ERROR instead.
    std::atomic<int> nResult{1};
    std::atomic<DWORD> dwError{0};
    std::promise<DWORD> id;
    const ULONGLONG nStart = GetTickCount64();
    std::thread reader([&] {
        id.set_value(GetCurrentThreadId());
        char buf[8];
        nResult = socket.Receive(buf, sizeof buf, 300);
        dwError = GetLastError();
    });
    const DWORD dwReader = id.get_future().get();
    // The reader must be waiting before the clock moves; otherwise it would count its 300 ms from
    // the later time.
    ASSERT_TRUE(clock.WaitUntilThreadWaits(dwReader));
    // At 299 of 300 the reader must go back to waiting with nResult untouched. The next step
    // covers the last millisecond, so the total is exactly 300.
    clock.Advance(299);
    ASSERT_TRUE(clock.WaitUntilThreadWaits(dwReader));
    EXPECT_EQ(nResult, 1);
    ASSERT_TRUE(clock.AdvanceToDeadlineOf(dwReader));
    reader.join();
    EXPECT_EQ(nResult, SOCKET_ERROR);
    EXPECT_EQ(dwError, static_cast<DWORD>(WSAETIMEDOUT));
    EXPECT_EQ(GetTickCount64() - nStart, 300u);
    // What has come is read without waiting for the clock.
    ASSERT_EQ(write(fds[1], "ab", 2), 2);
    char buf[8];
    EXPECT_EQ(socket.Receive(buf, sizeof buf, 300), 2);
    EXPECT_EQ(GetTickCount64() - nStart, 300u);
    close(fds[1]);
}

// A connection that deletes itself from its own handlers (the auto-delete of the socket base).
TEST(AsyncSocketTest, HandlersMayDestroyTheirSocket)
{
    class CSelfDeleting : public CTestSocket {
    public:
        std::atomic<int>* m_pDeleted = nullptr;
        // The destructor counts itself through m_pDeleted, which must be set before the object can
        // be destroyed.
        ~CSelfDeleting() override { ++*m_pDeleted; }

    protected:
        void OnReceive(int nErrorCode) override
        {
            // The base handler runs first because it uses the object's fields; after delete
            // nothing of it may be touched.
            CTestSocket::OnReceive(nErrorCode);
            if (m_strReceived.find("BYE") != std::string::npos)
                delete this;
        }
        void OnClose(int nErrorCode) override
        {
            CTestSocket::OnClose(nErrorCode);
            delete this;
        }
    };
    OnSocketThread([] {
        std::atomic<int> nDeleted{0};
        CTestSocket listener, client1, client2;
        UINT nPort = ListenOnEphemeralPort(listener);
        listener.m_fnOnAccept = [&] {
            // Made with new because the handlers delete it; nobody else keeps the pointer.
            auto* pServer = new CSelfDeleting;
            pServer->m_pDeleted = &nDeleted;
            EXPECT_TRUE(listener.Accept(*pServer));
        };
        ASSERT_TRUE(client1.Create());
        ASSERT_TRUE(client2.Create());
        client1.Connect(u"127.0.0.1", nPort);
        client2.Connect(u"127.0.0.1", nPort);
        ASSERT_TRUE(PumpSocketsUntil([&] { return client1.m_nSend == 1 && client2.m_nSend == 1 && listener.m_nAccept == 2; }));
        ASSERT_EQ(client1.Send("BYE\r", 4), 4);  // deleted in OnReceive
        client2.Close();                          // deleted in OnClose
        ASSERT_TRUE(PumpSocketsUntil([&] { return nDeleted == 2; }));
        ASSERT_TRUE(PumpSocketsUntil([&] { return client1.m_nClose == 1; }));  // its handle went with it
    });
}

// A thread object that owns its sockets is deleted after its loop is gone (CWinThread ends the loop
// first); the sockets then close without the loop, and a late sender elsewhere only gets an error.
TEST(AsyncSocketTest, SocketsOutliveTheirThreadsLoop)
{
    // Declared outside the thread so that it is still there for the sender below after its owner
    // thread has ended.
    CTestSocket client;
    OnSocketThread([&] {
        CTestSocket listener, server;
        ConnectPair(listener, client, server);
        // Must come before the sockets leave scope, to make their destructors run without a loop.
        ReleaseCurrentEventLoop();
        // listener and server go now, the client with the test's end
    });
    std::thread([&] {
        std::string strBig(1 << 20, 'z');
        while (client.Send(strBig.data(), static_cast<int>(strBig.size())) > 0) {
        }
        EXPECT_NE(GetLastError(), 0u);
    }).join();
    client.Close();
}
