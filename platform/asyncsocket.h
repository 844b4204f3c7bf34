// CAsyncSocket: a non-blocking IPv4 socket whose notifications run on its owner thread's event loop.
//
// The owner is the thread that called Create or Accept (into this object). Notifications arrive there
// as descriptor readiness through the loop, in order with the thread's posted messages, and keep the
// Windows re-enable rules so that a handler that does not read cannot make the loop spin:
// - OnReceive fires again only after Receive was called (OnAccept: after Accept);
// - OnSend fires once after the connection is made or accepted, and then only after a Send that hit
//   would-block (or took fewer bytes than asked), once the socket is writable again;
// - OnClose fires once on a peer shutdown (when nothing is left to read, so after Receive returned 0)
//   or on an error; the handle stays open until Close.
// Send, SendTo and the option calls may come from any thread. Close belongs to the owner thread: a
// foreign thread asks the owner to close, naming the connection serial (never the handle, which
// Linux hands to the next socket at once), and the owner finds the object with LookupSerial.
// A socket may outlive its owner thread's loop (a thread object deleted after its loop ended): it is
// notified no more, and Close only closes the handle.
//
// Failures return FALSE / SOCKET_ERROR with a Winsock number in GetLastError() (platform/sockerr.h).
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <memory>
#include <mutex>

#include "platform/cstring.h"
#include "platform/types.h"

typedef int SOCKET;
constexpr SOCKET INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;

constexpr LONG FD_READ = 0x01;
constexpr LONG FD_WRITE = 0x02;
constexpr LONG FD_OOB = 0x04;
constexpr LONG FD_ACCEPT = 0x08;
constexpr LONG FD_CONNECT = 0x10;
constexpr LONG FD_CLOSE = 0x20;
constexpr LONG FD_ALL_EVENTS = FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE;

// IOCtl command for the number of bytes waiting to be read.
constexpr LONG FIONREAD_CMD = 0x4004667F;

// A dotted IPv4 address or a host name (resolved, blocking), or any address for none; 0 or a Winsock error.
DWORD ResolveIPv4(LPCTSTR lpszAddress, UINT nPort, sockaddr_in& addr);
// Dotted text of the address ("127.0.0.1").
CString IPv4AddressText(const sockaddr_in& addr);

class CAsyncSocket {
public:
    enum { receives = 0, sends = 1, both = 2 };

    CAsyncSocket();
    virtual ~CAsyncSocket();  // closes the handle without notification
    CAsyncSocket(const CAsyncSocket&) = delete;
    CAsyncSocket& operator=(const CAsyncSocket&) = delete;

    // Makes the handle, binds it to the port and address (any address when none; port 0: any port) and
    // registers it with the calling thread's loop. SOCK_STREAM with a port set gets SO_REUSEADDR, so a
    // restarted listener is not held off by TIME_WAIT (a second listener on the port still fails).
    BOOL Create(UINT nSocketPort = 0, int nSocketType = SOCK_STREAM, LONG lEvent = FD_ALL_EVENTS,
                LPCTSTR lpszSocketAddress = nullptr);
    BOOL Listen(int nConnectionBacklog = 5);
    // On a listener: accepts one pending connection into rConnectedSocket (which must have no handle),
    // registers it with the calling thread's loop and re-enables OnAccept. The address record is IPv4
    // (16 bytes) when asked for.
    virtual BOOL Accept(CAsyncSocket& rConnectedSocket, sockaddr* lpSockAddr = nullptr, int* lpSockAddrLen = nullptr);
    // Non-blocking: normally FALSE with WSAEWOULDBLOCK, then OnConnect(error) on the owner thread. The host
    // is a dotted address or a name (resolved here, blocking).
    BOOL Connect(LPCTSTR lpszHostAddress, UINT nHostPort);
    BOOL Connect(const sockaddr* lpSockAddr, int nSockAddrLen);

    // Bytes read, 0 when the peer closed, SOCKET_ERROR (WSAEWOULDBLOCK when nothing waits). Owner thread.
    virtual int Receive(void* lpBuf, int nBufLen, int nFlags = 0);
    // Bytes taken (maybe fewer than asked), or SOCKET_ERROR (WSAEWOULDBLOCK: OnSend follows once the
    // socket is writable). Any thread; never raises SIGPIPE. Callers that send from several threads
    // serialise with their own lock.
    virtual int Send(const void* lpBuf, int nBufLen, int nFlags = 0);
    int ReceiveFrom(void* lpBuf, int nBufLen, CString& rSocketAddress, UINT& rSocketPort, int nFlags = 0);
    int ReceiveFrom(void* lpBuf, int nBufLen, sockaddr* lpSockAddr, int* lpSockAddrLen, int nFlags = 0);
    int SendTo(const void* lpBuf, int nBufLen, UINT nHostPort, LPCTSTR lpszHostAddress = nullptr, int nFlags = 0);
    int SendTo(const void* lpBuf, int nBufLen, const sockaddr* lpSockAddr, int nSockAddrLen, int nFlags = 0);

    // Unregisters and closes the handle; no notification follows. Owner thread (or when no other
    // thread can notify or send any more).
    virtual void Close();
    BOOL ShutDown(int nHow = sends);
    // FIONREAD_CMD (or FIONREAD): bytes waiting. Other commands are refused with WSAEINVAL.
    BOOL IOCtl(LONG lCommand, DWORD* lpArgument);
    // Which notifications to deliver (FD_* bits); the re-enable rules still apply. The end of the data is
    // seen by reading, so without FD_READ only errors give OnClose.
    BOOL AsyncSelect(LONG lEvent = FD_ALL_EVENTS);
    // Owner thread: no OnReceive, and no OnClose for the peer's end of the data, until ResumeReceive;
    // what the peer sends waits in the system. Errors still give OnClose.
    void PauseReceive();
    void ResumeReceive();

    BOOL GetPeerName(CString& rPeerAddress, UINT& rPeerPort);
    BOOL GetPeerName(sockaddr* lpSockAddr, int* lpSockAddrLen);
    BOOL GetSockName(CString& rSocketAddress, UINT& rSocketPort);
    BOOL GetSockName(sockaddr* lpSockAddr, int* lpSockAddrLen);
    BOOL SetSockOpt(int nOptionName, const void* lpOptionValue, int nOptionLen, int nLevel = SOL_SOCKET);
    BOOL GetSockOpt(int nOptionName, void* lpOptionValue, int* lpOptionLen, int nLevel = SOL_SOCKET);
    // SO_KEEPALIVE on, first probe after dwIdleMs without traffic, then every dwIntervalMs (whole seconds,
    // at least 1).
    BOOL SetKeepAlive(DWORD dwIdleMs = 60000, DWORD dwIntervalMs = 1000);

    operator SOCKET() const { return m_hSocket; }
    // Process-unique, new for every handle this object gets (Create, Accept into it); 0 without one.
    ULONGLONG GetSerial() const { return m_nSerial; }
    DWORD GetOwnerThreadId() const { return m_dwOwnerThreadId; }

    // The calling thread's socket with that handle or connection serial, or nullptr. Owner thread only
    // destroys its sockets, so the pointer stays good while the caller runs on that thread.
    static CAsyncSocket* FromHandle(SOCKET hSocket);
    static CAsyncSocket* LookupHandle(SOCKET hSocket) { return FromHandle(hSocket); }
    static CAsyncSocket* LookupSerial(ULONGLONG nSerial);

    SOCKET m_hSocket = INVALID_SOCKET;

protected:
    virtual void OnAccept(int nErrorCode);
    virtual void OnConnect(int nErrorCode);
    virtual void OnReceive(int nErrorCode);
    virtual void OnSend(int nErrorCode);
    virtual void OnClose(int nErrorCode);

private:
    enum class EState { None, Created, Listening, Connecting, Connected, Closed };

    BOOL Attach(SOCKET hSocket, EState eState, LONG lEvent);
    void OnReady(uint32_t dwEvents);
    void UpdateInterest();  // under m_mtx
    void StopWatching();    // under m_mtx
    int SocketError();
    // getpeername or getsockname, with the lock and the error mapping of the public calls.
    using NameQuery = int (*)(int, sockaddr*, socklen_t*);
    BOOL QueryName(NameQuery pfnQuery, CString& rAddress, UINT& rPort);
    BOOL QueryName(NameQuery pfnQuery, sockaddr* lpSockAddr, int* lpSockAddrLen);

    // Guards the handle against a concurrent Close, and the interest flags, which Send changes from any
    // thread. Held only around non-blocking calls.
    std::mutex m_mtx;
    EState m_eState = EState::None;
    LONG m_lEvent = 0;
    bool m_bReadEnabled = false;   // OnReceive / OnAccept may fire
    bool m_bWriteWanted = false;   // connecting, just connected, or a Send hit would-block
    bool m_bWatched = false;       // registered with the owner thread's loop
    bool m_bHangUp = false;        // epoll reported both directions shut
    bool m_bReceivePaused = false; // the owner reads nothing for now
    bool m_bDatagram = false;
    uint32_t m_dwInterest = 0;     // what the loop has now
    DWORD m_dwOwnerThreadId = 0;
    ULONGLONG m_nSerial = 0;
    std::shared_ptr<bool> m_pAlive;  // false once destroyed, for the notification sequence in OnReady
};
