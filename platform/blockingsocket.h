// CBlockingSocket: a plain TCP client or accepted connection that waits, with time-outs, for simple
// peers (one-shot requests, links that send whole lines from any thread) and for tests. It takes the
// role of the blocking CSocket but is not a CAsyncSocket: no event loop, no notifications.
#pragma once

#include "platform/asyncsocket.h"
#include "platform/types.h"

class CBlockingSocket {
public:
    CBlockingSocket() = default;
    ~CBlockingSocket() { Close(); }
    CBlockingSocket(const CBlockingSocket&) = delete;
    CBlockingSocket& operator=(const CBlockingSocket&) = delete;

    // Connects within the time-out (a host name is resolved first, not counted in it).
    BOOL Connect(LPCTSTR lpszHostAddress, UINT nHostPort, DWORD dwTimeoutMs = INFINITE);
    // Takes over a connected handle (made blocking-style here); the object closes it.
    void Attach(SOCKET hSocket);
    // Sends every byte: nBufLen, or SOCKET_ERROR (WSAETIMEDOUT when the peer took nothing for the whole
    // time-out; some bytes may have gone). Any thread, one sender at a time.
    int Send(const void* lpBuf, int nBufLen, DWORD dwTimeoutMs = INFINITE);
    // Bytes read (at least 1), 0 when the peer closed, or SOCKET_ERROR (WSAETIMEDOUT, ...).
    int Receive(void* lpBuf, int nBufLen, DWORD dwTimeoutMs = INFINITE);
    BOOL ShutDown(int nHow = CAsyncSocket::sends);
    void Close();

    SOCKET m_hSocket = INVALID_SOCKET;
};
