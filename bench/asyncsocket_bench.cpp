// Round trips of one short line over loopback on one thread: CAsyncSocket on the event loop (notification,
// Receive, Send on both ends) against a bare epoll echo doing the same reads and writes.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "platform/asyncsocket.h"
#include "platform/msgloop.h"

namespace {
constexpr char g_szLine[] = "HEARTB 1 00000000010000000002\r";
constexpr int g_nLine = sizeof g_szLine - 1;

class CEchoSocket : public CAsyncSocket {
public:
    bool m_bEcho = false;
    int m_nReceived = 0;
    CAsyncSocket* m_pListenerTarget = nullptr;

protected:
    void OnAccept(int) override { Accept(*m_pListenerTarget); }
    void OnReceive(int) override
    {
        char buf[4096];
        int n = Receive(buf, sizeof buf);
        if (n <= 0)
            return;
        m_nReceived += n;
        if (m_bEcho)
            Send(buf, n);
    }
};

template <class F>
void PumpUntil(CEventLoop* pLoop, F fnDone)
{
    MSG msg;
    while (!fnDone()) {
        if (PeekMessage(&msg, 0, 0, PM_REMOVE)) {
            DispatchMessage(&msg);
            continue;
        }
        if (pLoop->PrepareWait()) {
            pollfd pfd{pLoop->GetEpollFd(), POLLIN, 0};
            poll(&pfd, 1, 100);
        }
    }
}

void BM_AsyncSocketRoundTrip(benchmark::State& state)
{
    CEventLoop* pLoop = GetCurrentEventLoop();
    CEchoSocket listener, client, server;
    server.m_bEcho = true;
    listener.m_pListenerTarget = &server;
    listener.Create(0, SOCK_STREAM, FD_ALL_EVENTS, u"127.0.0.1");
    listener.Listen();
    CString strAddress;
    UINT nPort = 0;
    listener.GetSockName(strAddress, nPort);
    client.Create();
    client.Connect(u"127.0.0.1", nPort);
    int nOne = 1;
    client.SetSockOpt(TCP_NODELAY, &nOne, sizeof nOne, IPPROTO_TCP);
    PumpUntil(pLoop, [&] { return server.m_hSocket != INVALID_SOCKET; });
    server.SetSockOpt(TCP_NODELAY, &nOne, sizeof nOne, IPPROTO_TCP);
    for (auto _ : state) {
        int nTarget = client.m_nReceived + g_nLine;
        client.Send(g_szLine, g_nLine);
        PumpUntil(pLoop, [&] { return client.m_nReceived >= nTarget; });
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AsyncSocketRoundTrip);

void BM_BareEpollRoundTrip(benchmark::State& state)
{
    int hListener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(hListener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(hListener, 5);
    socklen_t nLen = sizeof addr;
    getsockname(hListener, reinterpret_cast<sockaddr*>(&addr), &nLen);
    int hClient = socket(AF_INET, SOCK_STREAM, 0);
    connect(hClient, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    pollfd pfdListen{hListener, POLLIN, 0};
    poll(&pfdListen, 1, 1000);
    int hServer = accept4(hListener, nullptr, nullptr, SOCK_NONBLOCK);
    int nOne = 1;
    setsockopt(hClient, IPPROTO_TCP, TCP_NODELAY, &nOne, sizeof nOne);
    setsockopt(hServer, IPPROTO_TCP, TCP_NODELAY, &nOne, sizeof nOne);
    int hEpoll = epoll_create1(0);
    for (int h : {hClient, hServer}) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = h;
        epoll_ctl(hEpoll, EPOLL_CTL_ADD, h, &ev);
    }
    char buf[4096];
    for (auto _ : state) {
        send(hClient, g_szLine, g_nLine, MSG_NOSIGNAL);
        int nGot = 0;
        while (nGot < g_nLine) {
            epoll_event arrEvents[4];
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
    close(hEpoll);
    close(hServer);
    close(hClient);
    close(hListener);
}
BENCHMARK(BM_BareEpollRoundTrip);
}  // namespace
