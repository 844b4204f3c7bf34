/*
 * Runs each socket as a small state machine fed by epoll readiness. Create and Accept end in
 * Attach, which records the owner thread and enters the object in a process-wide registry; the
 * public calls then change state and flags under m_mtx, and UpdateInterest turns those into the
 * epoll set that the owner's loop watches. The loop calls OnReady, which clears the flags it uses
 * up, drops the lock, runs the handlers and works out the interest again. Where both locks are
 * needed, m_mtx is taken before the registry's mutex.
 */
#include "platform/asyncsocket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "platform/msgloop.h"
#include "platform/sockerr.h"

namespace {
// Handles and serials of every open socket with their owner; lookups answer only for the calling
// thread's own sockets, which is what the per-thread maps of Windows gave.
struct CSocketRegistry {
    std::mutex mtx;
    std::unordered_map<SOCKET, CAsyncSocket*> mapHandles;
    std::unordered_map<ULONGLONG, CAsyncSocket*> mapSerials;
};

CSocketRegistry& SocketRegistry()
{
    static auto* pRegistry = new CSocketRegistry;  // sockets may close during static destruction
    return *pRegistry;
}

// Counts from 1, so no open socket gets the 0 that Close leaves in m_nSerial.
std::atomic<ULONGLONG> g_nNextSocketSerial{1};

BOOL SockFail(DWORD dwError)
{
    SetLastError(dwError);
    return FALSE;
}

int SockFailInt(DWORD dwError)
{
    SetLastError(dwError);
    return SOCKET_ERROR;
}

// Reads errno as it stands, so a caller that does other work after the failed call has to save
// errno and restore it first.
int SockFailErrno()
{
    SetLastError(WsaErrorFromErrno(errno));
    return SOCKET_ERROR;
}

}  // namespace

// Tries the text as a dotted address first; getaddrinfo, which can block on a name lookup, runs
// only for what inet_pton refuses. The error is returned and not set as the last error, which is
// left to the callers.
DWORD ResolveIPv4(LPCTSTR lpszAddress, UINT nPort, sockaddr_in& addr)
{
    // The 16-bit cast below would wrap otherwise: 65537 would become port 1.
    if (nPort > 0xFFFF)
        return WSAEINVAL;
    addr = sockaddr_in{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(nPort));
    if (!lpszAddress || !*lpszAddress) {
        addr.sin_addr.s_addr = htonl(INADDR_ANY);
        return 0;
    }
    std::string strHost = CString(lpszAddress).ToUtf8();
    if (inet_pton(AF_INET, strHost.c_str(), &addr.sin_addr) == 1)
        return 0;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* pResult = nullptr;
    int nGai = getaddrinfo(strHost.c_str(), nullptr, &hints, &pResult);
    if (nGai != 0)
        return WsaErrorFromGai(nGai);
    // Takes the first result. The AF_INET hint is what makes the cast to sockaddr_in valid.
    addr.sin_addr = reinterpret_cast<const sockaddr_in*>(pResult->ai_addr)->sin_addr;
    freeaddrinfo(pResult);
    return 0;
}

CString IPv4AddressText(const sockaddr_in& addr)
{
    char szAddr[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &addr.sin_addr, szAddr, sizeof szAddr);
    return CString::FromUtf8(szAddr);
}

CAsyncSocket::CAsyncSocket() : m_pAlive(std::make_shared<bool>(true)) {}

CAsyncSocket::~CAsyncSocket()
{
    // Inside the destructor this reaches CAsyncSocket::Close even when a derived class overrides
    // it. The flag cleared next tells an OnReady still on the stack that the object is gone.
    Close();
    *m_pAlive = false;
}

BOOL CAsyncSocket::Create(UINT nSocketPort, int nSocketType, LONG lEvent, LPCTSTR lpszSocketAddress)
{
    if (m_hSocket != INVALID_SOCKET)
        return SockFail(WSAEINVAL);
    if (nSocketType != SOCK_STREAM && nSocketType != SOCK_DGRAM)
        return SockFail(WSAESOCKTNOSUPPORT);
    sockaddr_in addr{};
    if (DWORD dwError = ResolveIPv4(lpszSocketAddress, nSocketPort, addr))
        return SockFail(dwError);
    SOCKET hSocket = socket(AF_INET, nSocketType | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (hSocket < 0)
        return SockFail(WsaErrorFromErrno(errno));
    if (nSocketType == SOCK_STREAM && nSocketPort != 0) {
        int nOne = 1;
        setsockopt(hSocket, SOL_SOCKET, SO_REUSEADDR, &nOne, sizeof nOne);
    }
    // The handle stays in a local until the bind succeeds, so a failed Create leaves the object
    // without a handle and free for another try.
    if (bind(hSocket, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        // Read before close, which may change errno.
        DWORD dwError = WsaErrorFromErrno(errno);
        close(hSocket);
        return SockFail(dwError);
    }
    return Attach(hSocket, EState::Created, lEvent);
}

// Common end of Create and Accept. An object can be used again after Close, so the state of the
// previous handle is reset here; a PauseReceive made before this call is therefore lost. The
// calling thread becomes the owner.
BOOL CAsyncSocket::Attach(SOCKET hSocket, EState eState, LONG lEvent)
{
    std::lock_guard lock(m_mtx);
    m_hSocket = hSocket;
    m_eState = eState;
    m_lEvent = lEvent;
    GetCurrentEventLoop();  // notifications need the owner's loop; made here when the thread has none yet
    m_dwOwnerThreadId = GetCurrentThreadId();
    m_nSerial = g_nNextSocketSerial.fetch_add(1);
    m_bWatched = false;
    m_dwInterest = 0;
    m_bHangUp = false;
    m_bReceivePaused = false;
    int nType = 0;
    socklen_t nLen = sizeof nType;
    // If the query fails, nType stays 0 and the socket counts as a stream.
    getsockopt(hSocket, SOL_SOCKET, SO_TYPE, &nType, &nLen);
    m_bDatagram = nType == SOCK_DGRAM;
    // A new stream socket is not watched until it listens or connects: epoll reports an unconnected
    // TCP socket as hung up.
    m_bReadEnabled = eState == EState::Connected || m_bDatagram;
    m_bWriteWanted = eState == EState::Connected;  // OnSend once after accept
    {
        CSocketRegistry& registry = SocketRegistry();
        std::lock_guard lockRegistry(registry.mtx);
        registry.mapHandles[hSocket] = this;
        registry.mapSerials[m_nSerial] = this;
    }
    if (eState == EState::Connected || m_bDatagram)
        UpdateInterest();
    return TRUE;
}

BOOL CAsyncSocket::Listen(int nConnectionBacklog)
{
    std::lock_guard lock(m_mtx);
    if (m_hSocket == INVALID_SOCKET)
        return SockFail(WSAENOTSOCK);
    if (listen(m_hSocket, nConnectionBacklog) != 0)
        return SockFail(WsaErrorFromErrno(errno));
    // Set only after listen succeeded. UpdateInterest needs the new state to ask for EPOLLIN,
    // which puts a stream socket into the loop for the first time.
    m_eState = EState::Listening;
    m_bReadEnabled = true;
    UpdateInterest();
    return TRUE;
}

BOOL CAsyncSocket::Accept(CAsyncSocket& rConnectedSocket, sockaddr* lpSockAddr, int* lpSockAddrLen)
{
    // Checked before accept4, so that a refused call leaves the pending connection in the queue.
    if (rConnectedSocket.m_hSocket != INVALID_SOCKET)
        return SockFail(WSAEINVAL);
    sockaddr_in addr{};
    socklen_t nLen = sizeof addr;
    SOCKET hAccepted = INVALID_SOCKET;
    DWORD dwError = 0;
    {
        std::lock_guard lock(m_mtx);
        if (m_hSocket == INVALID_SOCKET)
            return SockFail(WSAENOTSOCK);
        hAccepted = accept4(m_hSocket, reinterpret_cast<sockaddr*>(&addr), &nLen, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (hAccepted < 0)
            dwError = WsaErrorFromErrno(errno);
        if (!m_bReadEnabled) {  // re-enabled by the call, whatever it gave
            m_bReadEnabled = true;
            UpdateInterest();
        }
    }
    if (hAccepted < 0)
        return SockFail(dwError);
    if (lpSockAddr) {
        // A short buffer gets the part that fits: a length of 8 copies 8 bytes and reports 8,
        // while 128 copies the 16 of sockaddr_in and reports 16. Without a length pointer the
        // buffer must hold all 16.
        int nCopy = lpSockAddrLen ? std::min<int>(*lpSockAddrLen, sizeof addr) : static_cast<int>(sizeof addr);
        memcpy(lpSockAddr, &addr, static_cast<size_t>(nCopy));
        if (lpSockAddrLen)
            *lpSockAddrLen = nCopy;
    }
    // The listener's lock is released by now, so this call never holds the locks of two sockets.
    // The new socket takes over the listener's event mask.
    return rConnectedSocket.Attach(hAccepted, EState::Connected, m_lEvent);
}

BOOL CAsyncSocket::Connect(LPCTSTR lpszHostAddress, UINT nHostPort)
{
    // ResolveIPv4 would turn an empty host into INADDR_ANY, which is meant for binding, so it is
    // refused here.
    if (!lpszHostAddress || !*lpszHostAddress)
        return SockFail(WSAEINVAL);
    sockaddr_in addr{};
    if (DWORD dwError = ResolveIPv4(lpszHostAddress, nHostPort, addr))
        return SockFail(dwError);
    return Connect(reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
}

BOOL CAsyncSocket::Connect(const sockaddr* lpSockAddr, int nSockAddrLen)
{
    std::lock_guard lock(m_mtx);
    if (m_hSocket == INVALID_SOCKET)
        return SockFail(WSAENOTSOCK);
    // EINPROGRESS is the usual answer for a non-blocking stream socket and means that the outcome
    // will show up as writability.
    if (connect(m_hSocket, lpSockAddr, static_cast<socklen_t>(nSockAddrLen)) != 0 && errno != EINPROGRESS)
        return SockFail(WsaErrorFromErrno(errno));
    if (m_bDatagram)
        return TRUE;  // a datagram socket only takes its default peer
    // Even an at once successful connect reports through OnConnect, as on Windows.
    m_eState = EState::Connecting;
    // Reading stays off until OnReady has seen the outcome; the pending write flag stands for the
    // wait for it.
    m_bReadEnabled = false;
    m_bWriteWanted = true;
    UpdateInterest();
    return SockFail(WSAEWOULDBLOCK);
}

int CAsyncSocket::Receive(void* lpBuf, int nBufLen, int nFlags)
{
    std::lock_guard lock(m_mtx);
    if (m_hSocket == INVALID_SOCKET)
        return SockFailInt(WSAENOTSOCK);
    ssize_t nRead = recv(m_hSocket, lpBuf, static_cast<size_t>(std::max(nBufLen, 0)), nFlags);
    // Saved because UpdateInterest makes further calls that can overwrite errno before it is
    // mapped.
    int nErrno = errno;
    // OnReady turned reading off before it called OnReceive. Any Receive turns it on again, even
    // one that fails with would-block; otherwise a handler that found nothing to read would get no
    // further OnReceive.
    if (!m_bReadEnabled) {
        m_bReadEnabled = true;
        UpdateInterest();
    }
    if (nRead < 0) {
        errno = nErrno;
        return SockFailErrno();
    }
    return static_cast<int>(nRead);
}

// May run on a thread other than the owner's; UpdateInterest then reaches the owner's loop by
// thread id. If 10000 bytes are offered and 4096 taken, it returns 4096 and arms OnSend for the
// rest. When m_bWriteWanted is already set, the OnSend still due serves this call too.
int CAsyncSocket::Send(const void* lpBuf, int nBufLen, int nFlags)
{
    std::lock_guard lock(m_mtx);
    if (m_hSocket == INVALID_SOCKET)
        return SockFailInt(WSAENOTSOCK);
    ssize_t nSent = send(m_hSocket, lpBuf, static_cast<size_t>(std::max(nBufLen, 0)), nFlags | MSG_NOSIGNAL);
    if (nSent >= 0) {
        // Linux takes part of a send where Windows would have buffered it all: the caller queues the
        // rest and waits for OnSend, so a short send arms it as a would-block does.
        if (nSent < nBufLen && !m_bWriteWanted) {
            m_bWriteWanted = true;
            UpdateInterest();
        }
        return static_cast<int>(nSent);
    }
    int nErrno = errno;
    if ((nErrno == EAGAIN || nErrno == EWOULDBLOCK) && !m_bWriteWanted) {
        m_bWriteWanted = true;
        UpdateInterest();
    }
    errno = nErrno;
    return SockFailErrno();
}

// The address and port are left as they were when the read fails.
int CAsyncSocket::ReceiveFrom(void* lpBuf, int nBufLen, CString& rSocketAddress, UINT& rSocketPort, int nFlags)
{
    sockaddr_in addr{};
    int nLen = sizeof addr;
    int nRead = ReceiveFrom(lpBuf, nBufLen, reinterpret_cast<sockaddr*>(&addr), &nLen, nFlags);
    if (nRead >= 0) {
        rSocketAddress = IPv4AddressText(addr);
        rSocketPort = ntohs(addr.sin_port);
    }
    return nRead;
}

int CAsyncSocket::ReceiveFrom(void* lpBuf, int nBufLen, sockaddr* lpSockAddr, int* lpSockAddrLen, int nFlags)
{
    std::lock_guard lock(m_mtx);
    if (m_hSocket == INVALID_SOCKET)
        return SockFailInt(WSAENOTSOCK);
    // An address buffer passed without a length counts as 0 bytes long, so no address is stored in
    // it. On success the length becomes the full size of the sender's address, which can be more
    // than the buffer took.
    socklen_t nLen = lpSockAddrLen ? static_cast<socklen_t>(*lpSockAddrLen) : 0;
    ssize_t nRead = recvfrom(m_hSocket, lpBuf, static_cast<size_t>(std::max(nBufLen, 0)), nFlags, lpSockAddr,
                             lpSockAddr ? &nLen : nullptr);
    int nErrno = errno;
    if (!m_bReadEnabled) {
        m_bReadEnabled = true;
        UpdateInterest();
    }
    if (nRead < 0) {
        errno = nErrno;
        return SockFailErrno();
    }
    if (lpSockAddrLen)
        *lpSockAddrLen = static_cast<int>(nLen);
    return static_cast<int>(nRead);
}

int CAsyncSocket::SendTo(const void* lpBuf, int nBufLen, UINT nHostPort, LPCTSTR lpszHostAddress, int nFlags)
{
    sockaddr_in addr{};
    // Resolved before SendTo takes m_mtx, so a slow name lookup does not hold up other threads
    // that use the socket.
    if (DWORD dwError = ResolveIPv4(lpszHostAddress, nHostPort, addr))
        return SockFailInt(dwError);
    // ResolveIPv4 has filled in family and port and left INADDR_ANY as the address, so only that
    // is replaced. The system refuses broadcasts until SO_BROADCAST is set on the socket.
    if (!lpszHostAddress || !*lpszHostAddress)
        addr.sin_addr.s_addr = htonl(INADDR_BROADCAST);  // as Windows: no address means broadcast
    return SendTo(lpBuf, nBufLen, reinterpret_cast<const sockaddr*>(&addr), sizeof addr, nFlags);
}

// Unlike Send, it arms OnSend only on would-block, not on a short count; a datagram goes out whole
// or not at all.
int CAsyncSocket::SendTo(const void* lpBuf, int nBufLen, const sockaddr* lpSockAddr, int nSockAddrLen, int nFlags)
{
    std::lock_guard lock(m_mtx);
    if (m_hSocket == INVALID_SOCKET)
        return SockFailInt(WSAENOTSOCK);
    ssize_t nSent = sendto(m_hSocket, lpBuf, static_cast<size_t>(std::max(nBufLen, 0)), nFlags | MSG_NOSIGNAL,
                           lpSockAddr, static_cast<socklen_t>(nSockAddrLen));
    if (nSent >= 0)
        return static_cast<int>(nSent);
    int nErrno = errno;
    if ((nErrno == EAGAIN || nErrno == EWOULDBLOCK) && !m_bWriteWanted) {
        m_bWriteWanted = true;
        UpdateInterest();
    }
    errno = nErrno;
    return SockFailErrno();
}

// A second call finds no handle and returns, so the destructor can follow an explicit Close.
void CAsyncSocket::Close()
{
    std::lock_guard lock(m_mtx);
    if (m_hSocket == INVALID_SOCKET)
        return;
    // Comes before close, because the loop is told to drop the descriptor by its number and that
    // number must still be this socket's.
    StopWatching();
    {
        // Out of the registry before the number can go to another socket.
        CSocketRegistry& registry = SocketRegistry();
        std::lock_guard lockRegistry(registry.mtx);
        registry.mapHandles.erase(m_hSocket);
        registry.mapSerials.erase(m_nSerial);
    }
    close(m_hSocket);
    m_hSocket = INVALID_SOCKET;
    m_eState = EState::None;
    // A changed serial makes OnReady skip its remaining handlers when one of them closed the
    // socket, even if the object has got a new handle since.
    m_nSerial = 0;
    m_bReadEnabled = m_bWriteWanted = false;
}

BOOL CAsyncSocket::ShutDown(int nHow)
{
    std::lock_guard lock(m_mtx);
    if (m_hSocket == INVALID_SOCKET)
        return SockFail(WSAENOTSOCK);
    // Any value other than receives or sends shuts both directions. The handle itself stays open
    // until Close.
    int nShut = nHow == receives ? SHUT_RD : nHow == sends ? SHUT_WR : SHUT_RDWR;
    if (shutdown(m_hSocket, nShut) != 0)
        return SockFail(WsaErrorFromErrno(errno));
    return TRUE;
}

BOOL CAsyncSocket::IOCtl(LONG lCommand, DWORD* lpArgument)
{
    // Both accepted numbers lead to the same FIONREAD request below, and no other command reaches
    // ioctl.
    if (lCommand != FIONREAD_CMD && lCommand != static_cast<LONG>(FIONREAD))
        return SockFail(WSAEINVAL);
    std::lock_guard lock(m_mtx);
    if (m_hSocket == INVALID_SOCKET)
        return SockFail(WSAENOTSOCK);
    int nWaiting = 0;
    if (ioctl(m_hSocket, FIONREAD, &nWaiting) != 0)
        return SockFail(WsaErrorFromErrno(errno));
    *lpArgument = static_cast<DWORD>(nWaiting);
    return TRUE;
}

BOOL CAsyncSocket::AsyncSelect(LONG lEvent)
{
    std::lock_guard lock(m_mtx);
    if (m_hSocket == INVALID_SOCKET)
        return SockFail(WSAENOTSOCK);
    // Takes effect at once: a connected socket whose mask asks for nothing that is enabled leaves
    // the loop.
    m_lEvent = lEvent;
    UpdateInterest();
    return TRUE;
}

void CAsyncSocket::PauseReceive()
{
    std::lock_guard lock(m_mtx);
    // Set even without a handle, but Attach clears it, so a pause has to be asked for after Create
    // or Accept.
    m_bReceivePaused = true;
    if (m_hSocket != INVALID_SOCKET)
        UpdateInterest();
}

// A hang-up seen during the pause has taken the socket out of the loop. Clearing the flag lets
// UpdateInterest register it again, epoll then repeats the hang-up, and OnReady can deliver the
// end of the data.
void CAsyncSocket::ResumeReceive()
{
    std::lock_guard lock(m_mtx);
    m_bReceivePaused = false;
    if (m_hSocket != INVALID_SOCKET && m_eState != EState::Closed)
        UpdateInterest();
}

BOOL CAsyncSocket::GetPeerName(CString& rPeerAddress, UINT& rPeerPort)
{
    return QueryName(&getpeername, rPeerAddress, rPeerPort);
}

BOOL CAsyncSocket::GetPeerName(sockaddr* lpSockAddr, int* lpSockAddrLen)
{
    return QueryName(&getpeername, lpSockAddr, lpSockAddrLen);
}

BOOL CAsyncSocket::GetSockName(CString& rSocketAddress, UINT& rSocketPort)
{
    return QueryName(&getsockname, rSocketAddress, rSocketPort);
}

BOOL CAsyncSocket::GetSockName(sockaddr* lpSockAddr, int* lpSockAddrLen)
{
    return QueryName(&getsockname, lpSockAddr, lpSockAddrLen);
}

// Fills the two outputs only on success. The lock is taken in the overload it calls, since
// std::mutex must not be locked twice by one thread.
BOOL CAsyncSocket::QueryName(NameQuery pfnQuery, CString& rAddress, UINT& rPort)
{
    sockaddr_in addr{};
    int nLen = sizeof addr;
    if (!QueryName(pfnQuery, reinterpret_cast<sockaddr*>(&addr), &nLen))
        return FALSE;
    rAddress = IPv4AddressText(addr);
    rPort = ntohs(addr.sin_port);
    return TRUE;
}

BOOL CAsyncSocket::QueryName(NameQuery pfnQuery, sockaddr* lpSockAddr, int* lpSockAddrLen)
{
    std::lock_guard lock(m_mtx);
    if (m_hSocket == INVALID_SOCKET)
        return SockFail(WSAENOTSOCK);
    // The length must hold the buffer size on entry and cannot be null. It returns the full
    // address size, which exceeds the buffer size when the address was cut off.
    socklen_t nLen = static_cast<socklen_t>(*lpSockAddrLen);
    if (pfnQuery(m_hSocket, lpSockAddr, &nLen) != 0)
        return SockFail(WsaErrorFromErrno(errno));
    *lpSockAddrLen = static_cast<int>(nLen);
    return TRUE;
}

BOOL CAsyncSocket::SetSockOpt(int nOptionName, const void* lpOptionValue, int nOptionLen, int nLevel)
{
    std::lock_guard lock(m_mtx);
    if (m_hSocket == INVALID_SOCKET)
        return SockFail(WSAENOTSOCK);
    if (setsockopt(m_hSocket, nLevel, nOptionName, lpOptionValue, static_cast<socklen_t>(nOptionLen)) != 0)
        return SockFail(WsaErrorFromErrno(errno));
    return TRUE;
}

BOOL CAsyncSocket::GetSockOpt(int nOptionName, void* lpOptionValue, int* lpOptionLen, int nLevel)
{
    std::lock_guard lock(m_mtx);
    if (m_hSocket == INVALID_SOCKET)
        return SockFail(WSAENOTSOCK);
    // In and out: the buffer size on entry, the bytes of the option value on return.
    socklen_t nLen = static_cast<socklen_t>(*lpOptionLen);
    if (getsockopt(m_hSocket, nLevel, nOptionName, lpOptionValue, &nLen) != 0)
        return SockFail(WsaErrorFromErrno(errno));
    *lpOptionLen = static_cast<int>(nLen);
    return TRUE;
}

BOOL CAsyncSocket::SetKeepAlive(DWORD dwIdleMs, DWORD dwIntervalMs)
{
    int nOn = 1;
    // Linux counts these in whole seconds, so the rest is cut off: 1500 ms gives 1, and 500 ms
    // gives 0, which is raised to 1 because the system refuses 0.
    int nIdle = static_cast<int>(std::max<DWORD>(dwIdleMs / 1000, 1));
    int nInterval = static_cast<int>(std::max<DWORD>(dwIntervalMs / 1000, 1));
    // Each SetSockOpt locks for itself, so no lock is held here. The chain stops at the first
    // failure, and options set before it stay set.
    return SetSockOpt(SO_KEEPALIVE, &nOn, sizeof nOn) && SetSockOpt(TCP_KEEPIDLE, &nIdle, sizeof nIdle, IPPROTO_TCP) &&
           SetSockOpt(TCP_KEEPINTVL, &nInterval, sizeof nInterval, IPPROTO_TCP);
}

// Another thread's socket counts as not found, because its owner could destroy it as soon as the
// registry lock is released. Attach writes the owner id before it enters the object in the
// registry, which is why the id can be read here without m_mtx; keep that order.
CAsyncSocket* CAsyncSocket::FromHandle(SOCKET hSocket)
{
    CSocketRegistry& registry = SocketRegistry();
    std::lock_guard lock(registry.mtx);
    auto it = registry.mapHandles.find(hSocket);
    if (it == registry.mapHandles.end() || it->second->m_dwOwnerThreadId != GetCurrentThreadId())
        return nullptr;
    return it->second;
}

// Serials are not handed out again, so a late request that names a closed connection finds
// nothing, where a handle number might already belong to the next socket.
CAsyncSocket* CAsyncSocket::LookupSerial(ULONGLONG nSerial)
{
    CSocketRegistry& registry = SocketRegistry();
    std::lock_guard lock(registry.mtx);
    auto it = registry.mapSerials.find(nSerial);
    if (it == registry.mapSerials.end() || it->second->m_dwOwnerThreadId != GetCurrentThreadId())
        return nullptr;
    return it->second;
}

// Reading SO_ERROR also clears it in the system, so one call uses up the pending error and its
// result must be kept. OnReady takes 0 as no error.
int CAsyncSocket::SocketError()
{
    int nError = 0;
    socklen_t nLen = sizeof nError;
    if (getsockopt(m_hSocket, SOL_SOCKET, SO_ERROR, &nError, &nLen) != 0)
        nError = errno;
    return static_cast<int>(WsaErrorFromErrno(nError));
}

// Works out the whole epoll set anew from state, flags and mask, so callers just change a flag and
// call it. With all events selected, a connected stream that waits for data has EPOLLIN and
// EPOLLRDHUP; once reading is off and no write is wanted the set is 0. The socket then leaves the
// loop altogether, since epoll reports errors and hang-ups even for a descriptor registered with
// no events.
void CAsyncSocket::UpdateInterest()
{
    uint32_t dwInterest = 0;
    switch (m_eState) {
    case EState::Listening:
        if (m_bReadEnabled && (m_lEvent & FD_ACCEPT))
            dwInterest = EPOLLIN;
        break;
    case EState::Connecting:
        // Watched whatever the mask says: OnReady must see the outcome to leave this state, even
        // when FD_CONNECT is off and OnConnect will not be called.
        dwInterest = EPOLLOUT;
        break;
    case EState::Connected:
    case EState::Created:
        // A stream in the Created state is left out here, while a datagram socket can read as soon
        // as it is bound.
        if (m_bReadEnabled && !m_bReceivePaused && (m_lEvent & FD_READ) && (m_bDatagram || m_eState == EState::Connected))
            dwInterest |= EPOLLIN | (m_bDatagram ? 0u : static_cast<uint32_t>(EPOLLRDHUP));
        if (m_bWriteWanted && (m_lEvent & FD_WRITE))
            dwInterest |= EPOLLOUT;
        break;
    default:
        break;
    }
    // A hang-up is reported whatever the interest; while it cannot be acted on (the handler has not
    // read yet) the socket leaves the loop, and comes back when Receive re-enables reading.
    if (m_bHangUp && (!m_bReadEnabled || m_bReceivePaused))
        dwInterest = 0;
    if (dwInterest == 0) {
        StopWatching();
        return;
    }
    // Send and Receive often come here with nothing changed; the loop is then left alone.
    if (m_bWatched && dwInterest == m_dwInterest)
        return;
    // Through the loop registry: the owner's loop may be gone (its thread ended before the socket).
    CallWithThreadEventLoop(m_dwOwnerThreadId, [&](CEventLoop& loop) {
        if (!m_bWatched) {
            // The callback holds the flag weakly, so it does not keep it alive. After destruction
            // the lock fails, or, while an outer OnReady still holds a copy, the flag reads false;
            // either way OnReady is not entered.
            std::weak_ptr<bool> pAlive = m_pAlive;
            m_bWatched = loop.RegisterFd(m_hSocket, dwInterest, [this, pAlive](int, uint32_t dwEvents) {
                if (auto p = pAlive.lock(); p && *p)
                    OnReady(dwEvents);
            });
        } else {
            loop.ModifyFd(m_hSocket, dwInterest);
        }
    });
    // If registration did not succeed this stays 0 with m_bWatched false, so the next call tries
    // again.
    m_dwInterest = m_bWatched ? dwInterest : 0;
}

void CAsyncSocket::StopWatching()
{
    if (m_bWatched)
        CallWithThreadEventLoop(m_dwOwnerThreadId, [&](CEventLoop& loop) { loop.UnregisterFd(m_hSocket); });
    m_bWatched = false;
    m_dwInterest = 0;
}

// Works in two phases. Under the lock it decides what to report and clears the matching flags;
// then it calls the handlers without the lock, because they call Receive, Send or Close, which
// take the same non-recursive mutex.
void CAsyncSocket::OnReady(uint32_t dwEvents)
{
    enum : unsigned { kConnect = 1, kAccept = 2, kSend = 4, kReceive = 8, kClose = 16 };
    unsigned nNotify = 0;
    int nConnectError = 0;
    int nCloseError = 0;
    // A copy of its own, so that the flag can still be read after a handler has destroyed the
    // object.
    std::shared_ptr<bool> pAlive = m_pAlive;
    ULONGLONG nSerial = 0;
    {
        std::lock_guard lock(m_mtx);
        // The event may have been collected before the socket was closed or taken out of the loop.
        if (m_hSocket == INVALID_SOCKET || !m_bWatched)
            return;
        nSerial = m_nSerial;
        switch (m_eState) {
        case EState::Listening:
            if ((dwEvents & EPOLLIN) && m_bReadEnabled) {
                // Cleared before the handler runs, so that an Accept inside OnAccept can set it
                // again. If none is made, the update at the end stops the watching.
                m_bReadEnabled = false;
                nNotify |= kAccept;
            }
            break;
        case EState::Connecting:
            if (dwEvents & (EPOLLOUT | EPOLLERR | EPOLLHUP)) {
                // Writability comes with success and failure alike; only SO_ERROR tells them
                // apart.
                nConnectError = SocketError();
                nNotify |= kConnect;
                m_bWriteWanted = false;
                if (nConnectError == 0) {
                    m_eState = EState::Connected;
                    m_bReadEnabled = true;
                    // The write flag was cleared above because the first OnSend is given in this
                    // same pass, right after OnConnect.
                    nNotify |= kSend;
                } else {
                    m_eState = EState::Created;  // unusable; the owner closes it
                    m_bReadEnabled = false;
                }
            }
            break;
        case EState::Connected:
        case EState::Created:
            if (dwEvents & EPOLLERR) {
                // For a datagram socket the pending error is taken from the system and dropped,
                // and the socket carries on. For a stream it ends the connection and skips the
                // send and receive notifications.
                if (int nError = SocketError(); nError != 0 && !m_bDatagram) {
                    nCloseError = nError;
                    nNotify |= kClose;
                    break;
                }
            }
            if ((dwEvents & EPOLLOUT) && m_bWriteWanted) {
                m_bWriteWanted = false;
                nNotify |= kSend;
            }
            if (dwEvents & EPOLLHUP)
                m_bHangUp = true;
            if ((dwEvents & (EPOLLIN | EPOLLRDHUP | EPOLLHUP)) && m_bReadEnabled && !m_bReceivePaused) {
                int nWaiting = 0;
                // The peer counts as gone only when it has shut down and nothing is left to read.
                // If it sends 100 bytes and closes, the first event finds 100 waiting and gives
                // OnReceive alone; after these are read, the next event finds 0 and gives
                // OnReceive and OnClose together.
                bool bPeerGone = !m_bDatagram && (dwEvents & (EPOLLRDHUP | EPOLLHUP)) &&
                                 ioctl(m_hSocket, FIONREAD, &nWaiting) == 0 && nWaiting == 0;
                if (bPeerGone) {
                    // A reader first learns of the end from Receive returning 0; the close
                    // notification follows at once, read or not.
                    nNotify |= kReceive | kClose;
                } else {
                    m_bReadEnabled = false;
                    nNotify |= kReceive;
                }
            }
            break;
        default:
            break;
        }
        // Done before the handlers run: a Receive in the last OnReceive sets the read flag again,
        // but in the Closed state UpdateInterest computes 0 and the socket cannot get back into
        // the loop.
        if (nNotify & kClose) {
            m_eState = EState::Closed;  // nothing more is reported; the handle stays until Close
            m_bReadEnabled = m_bWriteWanted = false;
            StopWatching();
        }
    }
    // Each handler may close, reuse or destroy this object; the rest is skipped then.
    auto Still = [&] { return *pAlive && m_nSerial == nSerial; };
    // Needs no Still check, as no handler has run yet. It goes first so that the owner hears of
    // the connection before OnSend.
    if ((nNotify & kConnect) && (m_lEvent & FD_CONNECT))
        OnConnect(nConnectError);
    if ((nNotify & kAccept) && Still())
        OnAccept(0);
    // Still has to be tested before m_lEvent, which must not be read once OnConnect has destroyed
    // the object.
    if ((nNotify & kSend) && Still() && (m_lEvent & FD_WRITE))
        OnSend(0);
    if ((nNotify & kReceive) && Still())
        OnReceive(0);
    if ((nNotify & kClose) && Still() && (m_lEvent & FD_CLOSE))
        OnClose(nCloseError);
    // Locking m_mtx in a destroyed object would be invalid, so this check comes before the lock.
    if (!Still())
        return;
    // What the handlers did not re-enable leaves the interest now.
    std::lock_guard lock(m_mtx);
    if (m_hSocket != INVALID_SOCKET && m_eState != EState::Closed)
        UpdateInterest();
}

// The defaults ignore the notification. A socket that keeps the default OnAccept or OnReceive
// calls neither Accept nor Receive from it, so after one event its read interest is dropped until
// such a call is made elsewhere.
void CAsyncSocket::OnAccept(int) {}
void CAsyncSocket::OnConnect(int) {}
void CAsyncSocket::OnReceive(int) {}
void CAsyncSocket::OnSend(int) {}
void CAsyncSocket::OnClose(int) {}
