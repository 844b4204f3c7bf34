// Round trips of one short line over loopback on one thread: CAsyncSocket on the event loop (notification,
// Receive, Send on both ends) against a bare epoll echo doing the same reads and writes.
#include <benchmark/benchmark.h>

#include <cstring>

#include "platform/asyncsocket.h"
#include "loopback.h"
#include "platform/msgloop.h"

namespace {
// The trailing \r is part of the message, while the terminating NUL counted by sizeof is not sent,
// so g_nLine is 30 of the array's 31 bytes.
constexpr char g_szLine[] = "HEARTB 1 00000000010000000002\r";
constexpr int g_nLine = sizeof g_szLine - 1;

class CEchoSocket : public CAsyncSocket {
public:
    bool m_bEcho = false;
    int m_nReceived = 0;
    // Must be set before the listener's OnAccept runs, because that handler dereferences it
    // unconditionally. The pointer does not own the socket.
    CAsyncSocket* m_pListenerTarget = nullptr;

protected:
    void OnAccept(int) override { Accept(*m_pListenerTarget); }
    void OnReceive(int) override
    {
        char buf[4096];
        int n = Receive(buf, sizeof buf);
        if (n <= 0)
            return;
        // Adds up across calls, so a line that arrives in pieces still reaches the expected total,
        // for example 10 + 20 = 30.
        m_nReceived += n;
        if (m_bEcho)
            Send(buf, n);
    }
};

void BM_AsyncSocketRoundTrip(benchmark::State& state)
{
    CEventLoop* pLoop = GetCurrentEventLoop();
    CEchoSocket listener, client, server;
    server.m_bEcho = true;
    listener.m_pListenerTarget = &server;
    // Port 0 lets the system pick a free port, which GetSockName reads back below for the client
    // to connect to.
    listener.Create(0, SOCK_STREAM, FD_ALL_EVENTS, u"127.0.0.1");
    listener.Listen();
    CString strAddress;
    UINT nPort = 0;
    listener.GetSockName(strAddress, nPort);
    client.Create();
    client.Connect(u"127.0.0.1", nPort);
    int nOne = 1;
    client.SetSockOpt(TCP_NODELAY, &nOne, sizeof nOne, IPPROTO_TCP);
    // The server socket gets its handle only when the pumped loop delivers OnAccept, so its option
    // cannot be set before this wait ends.
    PumpUntil(pLoop, [&] { return server.m_hSocket != INVALID_SOCKET; });
    server.SetSockOpt(TCP_NODELAY, &nOne, sizeof nOne, IPPROTO_TCP);
    for (auto _ : state) {
        // The target builds on the running total, since m_nReceived is never reset: after two
        // rounds it is 60 + 30 = 90.
        int nTarget = client.m_nReceived + g_nLine;
        client.Send(g_szLine, g_nLine);
        PumpUntil(pLoop, [&] { return client.m_nReceived >= nTarget; });
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AsyncSocketRoundTrip);

void BM_BareEpollRoundTrip(benchmark::State& state)
{
    CBareLoopbackPair pair(false);
    const int hClient = pair.hClient, hServer = pair.hServer, hEpoll = pair.hEpoll;
    char buf[4096];
    for (auto _ : state) {
        send(hClient, g_szLine, g_nLine, MSG_NOSIGNAL);
        int nGot = 0;
        // Only bytes that arrive back at the client count, so a round ends after the full echo,
        // even if that comes in several reads.
        while (nGot < g_nLine) {
            epoll_event arrEvents[4];
            // On a timeout or an error nReady is 0 or -1, the inner loop is skipped and the wait
            // starts again.
            int nReady = epoll_wait(hEpoll, arrEvents, 4, 100);
            for (int i = 0; i < nReady; ++i) {
                ssize_t n = recv(arrEvents[i].data.fd, buf, sizeof buf, MSG_DONTWAIT);
                if (n <= 0)
                    continue;
                if (arrEvents[i].data.fd == hServer)
                    send(hServer, buf, static_cast<size_t>(n), MSG_NOSIGNAL);
                else
                    nGot += static_cast<int>(n);
            }
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareEpollRoundTrip);
}  // namespace
