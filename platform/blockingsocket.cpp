/*
 * Runs one non-blocking TCP socket so that it looks blocking to the caller. Send and Receive try
 * the system call first, poll only when it would block, then try again; Connect starts the
 * connection and polls for its outcome. Failures come back as FALSE or SOCKET_ERROR, with a
 * Winsock code left through SetLastError. m_hSocket is the shared state: Connect and Attach close
 * the old handle before storing a new one, and Send, Receive and ShutDown fail with WSAENOTSOCK
 * while there is none.
 */
#include "platform/blockingsocket.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/sockerr.h"
#include "platform/timeutil.h"

namespace {
// Waits for the events until the deadline (process clock): 0 ready, else a Winsock error.
DWORD WaitForSocket(SOCKET hSocket, short nEvents, int64_t nDeadlineNs)
{
    for (;;) {
        pollfd pfd{hSocket, nEvents, 0};
        int nReady = PollUntil(&pfd, 1, nDeadlineNs);
        if (nReady > 0)
            return 0;
        if (nReady == 0)
            return WSAETIMEDOUT;
        // A signal only restarts the poll; the deadline is absolute, so repeated signals cannot
        // stretch the wait.
        if (errno != EINTR)
            return WsaErrorFromErrno(errno);
    }
}

int64_t WaitDeadline(DWORD dwTimeoutMs)
{
    // The cast comes before the multiplication because 32 bits would overflow from 4295 ms up;
    // 1500 ms adds 1500000000 ns.
    return dwTimeoutMs == INFINITE ? clockwait::NO_DEADLINE : GetClockNs() + static_cast<int64_t>(dwTimeoutMs) * 1000000;
}

int BlockingFail(DWORD dwError)
{
    SetLastError(dwError);
    return SOCKET_ERROR;
}

BOOL BlockingFailBool(DWORD dwError)
{
    SetLastError(dwError);
    return FALSE;
}
}  // namespace

BOOL CBlockingSocket::Connect(LPCTSTR lpszHostAddress, UINT nHostPort, DWORD dwTimeoutMs)
{
    Close();
    sockaddr_in addr{};
    if (!lpszHostAddress || !*lpszHostAddress)
        return BlockingFailBool(WSAEINVAL);
    if (DWORD dwError = ResolveIPv4(lpszHostAddress, nHostPort, addr))
        return BlockingFailBool(dwError);
    SOCKET hSocket = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (hSocket < 0)
        return BlockingFailBool(WsaErrorFromErrno(errno));
    m_hSocket = hSocket;
    if (connect(hSocket, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0)
        return TRUE;
    DWORD dwError = errno == EINPROGRESS ? WaitForSocket(hSocket, POLLOUT, WaitDeadline(dwTimeoutMs))
                                         : WsaErrorFromErrno(errno);
    if (dwError == 0) {
        // Writable only means that the attempt has ended. SO_ERROR tells how: 0 for connected,
        // otherwise the errno of the failure.
        int nError = 0;
        socklen_t nLen = sizeof nError;
        getsockopt(hSocket, SOL_SOCKET, SO_ERROR, &nError, &nLen);
        dwError = WsaErrorFromErrno(nError);
    }
    if (dwError != 0) {
        Close();
        // Set after Close, so that closing cannot replace the code the caller reads.
        SetLastError(dwError);
        return FALSE;
    }
    return TRUE;
}

void CBlockingSocket::Attach(SOCKET hSocket)
{
    Close();
    int nFlags = fcntl(hSocket, F_GETFL);
    fcntl(hSocket, F_SETFL, nFlags | O_NONBLOCK);  // the waits are ours, with time-outs
    m_hSocket = hSocket;
}

int CBlockingSocket::Send(const void* lpBuf, int nBufLen, DWORD dwTimeoutMs)
{
    if (m_hSocket == INVALID_SOCKET)
        return BlockingFail(WSAENOTSOCK);
    const char* p = static_cast<const char*>(lpBuf);
    int nDone = 0;
    while (nDone < nBufLen) {
        // MSG_NOSIGNAL turns a write to a broken connection into an EPIPE error instead of a
        // SIGPIPE, which would end the process by default.
        ssize_t nSent = send(m_hSocket, p + nDone, static_cast<size_t>(nBufLen - nDone), MSG_NOSIGNAL);
        if (nSent >= 0) {
            nDone += static_cast<int>(nSent);
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return BlockingFail(WsaErrorFromErrno(errno));
        // The time-out runs per wait: a slow peer that keeps taking bytes is not cut off.
        if (DWORD dwError = WaitForSocket(m_hSocket, POLLOUT, WaitDeadline(dwTimeoutMs)))
            return BlockingFail(dwError);
    }
    return nBufLen;
}

int CBlockingSocket::Receive(void* lpBuf, int nBufLen, DWORD dwTimeoutMs)
{
    if (m_hSocket == INVALID_SOCKET)
        return BlockingFail(WSAENOTSOCK);
    // Fixed once for the whole call, unlike in Send: the first bytes to arrive end the call, so
    // there is no progress to reward.
    const int64_t nDeadlineNs = WaitDeadline(dwTimeoutMs);
    for (;;) {
        ssize_t nRead = recv(m_hSocket, lpBuf, static_cast<size_t>(std::max(nBufLen, 0)), 0);
        if (nRead >= 0)
            return static_cast<int>(nRead);
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return BlockingFail(WsaErrorFromErrno(errno));
        if (DWORD dwError = WaitForSocket(m_hSocket, POLLIN, nDeadlineNs))
            return BlockingFail(dwError);
    }
}

BOOL CBlockingSocket::ShutDown(int nHow)
{
    if (m_hSocket == INVALID_SOCKET)
        return BlockingFailBool(WSAENOTSOCK);
    // A value other than receives or sends shuts down both directions.
    int nShut = nHow == CAsyncSocket::receives ? SHUT_RD : nHow == CAsyncSocket::sends ? SHUT_WR : SHUT_RDWR;
    if (shutdown(m_hSocket, nShut) != 0)
        return BlockingFailBool(WsaErrorFromErrno(errno));
    return TRUE;
}

void CBlockingSocket::Close()
{
    if (m_hSocket != INVALID_SOCKET)
        close(m_hSocket);
    // Makes a second Close, such as the destructor's, do nothing.
    m_hSocket = INVALID_SOCKET;
}
