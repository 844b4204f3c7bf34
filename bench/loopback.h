// Helpers shared by the socket benchmarks: a bare TCP pair on loopback watched by one epoll descriptor,
// and a pump that drives the calling thread's event loop until a condition holds.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/msgloop.h"

// Connects two TCP sockets through a loopback listener and registers both ends for reading on one
// epoll descriptor, which a benchmark can then wait on. The destructor closes every descriptor
// that was opened. PumpUntil does not use the pair: it serves the message queue and an event loop.
struct CBareLoopbackPair {
    int hListener = -1;
    int hClient = -1;
    int hServer = -1;
    int hEpoll = -1;  // both ends, EPOLLIN, data.fd = the descriptor

    explicit CBareLoopbackPair(bool bNonBlockingClient)
    {
        hListener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(hListener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(hListener, 5);
        // The port was left at 0, so the system picked a free one; connect needs it read back.
        socklen_t nLen = sizeof addr;
        getsockname(hListener, reinterpret_cast<sockaddr*>(&addr), &nLen);
        hClient = socket(AF_INET, SOCK_STREAM | (bNonBlockingClient ? SOCK_NONBLOCK : 0), 0);
        connect(hClient, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        // The listener does not block, so accept4 would fail if the connection were not queued
        // yet; wait up to a second.
        pollfd pfdListen{hListener, POLLIN, 0};
        poll(&pfdListen, 1, 1000);
        hServer = accept4(hListener, nullptr, nullptr, SOCK_NONBLOCK);
        int nOne = 1;
        setsockopt(hClient, IPPROTO_TCP, TCP_NODELAY, &nOne, sizeof nOne);
        setsockopt(hServer, IPPROTO_TCP, TCP_NODELAY, &nOne, sizeof nOne);
        hEpoll = epoll_create1(0);
        for (int h : {hClient, hServer}) {
            epoll_event ev{};
            ev.events = EPOLLIN;
            ev.data.fd = h;
            epoll_ctl(hEpoll, EPOLL_CTL_ADD, h, &ev);
        }
    }
    ~CBareLoopbackPair()
    {
        for (int h : {hEpoll, hServer, hClient, hListener})
            if (h >= 0)
                close(h);
    }
    // A copy would close the same descriptors twice.
    CBareLoopbackPair(const CBareLoopbackPair&) = delete;
    CBareLoopbackPair& operator=(const CBareLoopbackPair&) = delete;
};

template <class F>
void PumpUntil(CEventLoop* pLoop, F fnDone)
{
    MSG msg;
    // The condition is tested before each message, so later messages stay queued once it holds.
    while (!fnDone()) {
        if (PeekMessage(&msg, 0, 0, PM_REMOVE)) {
            DispatchMessage(&msg);
            continue;
        }
        // Sleeps only when PrepareWait agrees, and at most 100 ms, so fnDone is tested again even
        // without events.
        if (pLoop->PrepareWait()) {
            pollfd pfd{pLoop->GetEpollFd(), POLLIN, 0};
            poll(&pfd, 1, 100);
        }
    }
}
