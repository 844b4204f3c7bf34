// CListenSocketThread: the thread of one kind of listening sockets. It opens the kind's listeners (one
// or two ports, each a general setting; 0 switches one off) and runs its message loop; every connection
// a listener accepts is served on this thread, so one kind's notifications never run in parallel.
// Other threads have a connection closed here by posting WM_SOCKET_CLOSE with its serial.
//
// The thread starts when it is built and deletes itself when it ends (WM_QUIT).
#pragma once

#include <memory>
#include <vector>

#include "platform/cstring.h"
#include "platform/winthread.h"
#include "server/sockets/connectionkeeper.h"

class CAsyncSocketEx;

class CListenSocketThread : public CWinThread, public IConnectionKeeper {
public:
    enum EKind {
        KIND_WEB = 1,
        KIND_CATI = 2,
        KIND_CATI_DATA = 3,
        KIND_SUPERVISOR = 4,
        KIND_SUPERVISOR_DATA = 5,
        KIND_RECORDING_MANAGEMENT = 6,
        KIND_API = 7,
        KIND_AGENT_MONITORING = 8,
    };

    // One listener of a kind: its name in reports, its port setting and the instance number its
    // connections are made with.
    struct CListenerInfo {
        int nKind;
        const char16_t* pszThreadName;  // on the kind's first listener only
        const char16_t* pszName;
        int nPortSetting;
        int nInstance;
    };
    static const std::vector<CListenerInfo>& GetListeners();

    // Builds the thread and starts it; check m_nThreadID (0 when the thread could not be made).
    explicit CListenSocketThread(int nKind);
    ~CListenSocketThread() override;

    int GetKind() const { return m_nKind; }

    BOOL InitInstance() override;
    int ExitInstance() override;
    BOOL PreTranslateMessage(MSG& msg) override;
    BOOL OnIdle(LONG lCount) override;
    BOOL OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) override;

    // Opens the connection object as a listener on the port, for all interfaces, backlog 5. Empty, and
    // the object dropped, for a port of 0 or above 65535 (silently) or a port that cannot be opened
    // ("%s socket on port %ld is blocked. Please, reboot your computer!").
    std::shared_ptr<CAsyncSocketEx> CreateListener(const CString& strName, std::shared_ptr<CAsyncSocketEx> pSocket,
                                                   LONG nPort);

    // Keeps track of a connection accepted on this thread, so that the thread's end closes it.
    void AddConnection(const std::shared_ptr<CAsyncSocketEx>& pConnection) override;

    // The connection object of a kind's listener: the protocol's own class once that protocol exists,
    // until then a connection that speaks the common handshake and the base commands.
    static std::shared_ptr<CAsyncSocketEx> MakeConnection(int nKind, int nInstance);

private:
    int m_nKind;
    std::vector<std::shared_ptr<CAsyncSocketEx>> m_arrListenSockets;
    std::vector<std::weak_ptr<CAsyncSocketEx>> m_arrConnections;
};
