// CBeaconThread: the discovery beacon. Clients and services on the local network send one datagram to
// UDP port 1918 naming the service they look for (or "LSTLOC" for the locations) and get back the server's
// computer name with the ports and link options of that kind of listener, or the list of locations. Both
// directions are UTF-16 text; a reply ends with one zero character. The beacon keeps no state between
// requests.
#pragma once

#include "platform/asyncsocket.h"
#include "platform/cstring.h"
#include "platform/winthread.h"

class CBeaconSocket : public CAsyncSocket {
public:
    static constexpr int MAX_REQUEST_BYTES = 1024;

    // The answer to a request text: the location list for "LSTLOC" (exact, with case), else the computer
    // name and the port texts of the named service (one for "TSP" and "AGENTMONITORSERVICE", exact with
    // case; two for anything else).
    static CString MakeReply(const CString& strRequest);
    // The number of locations the registry holds (deleted ones too), then "\f<Id>\f<Name>\f<Description>"
    // for each that is not deleted.
    static CString ListLocations();
    // "port:encryption:compression" of the service's listener of instance 1 or 2; port -1 and both flags
    // 0 for a service nobody knows. The service name is matched without regard to case.
    static CString GetPortText(const CString& strService, int nInstance);
    static int GetPort(const CString& strService, int nInstance);
    static int GetEncryptFlag(const CString& strService, int nInstance);
    static int GetCompressFlag(const CString& strService, int nInstance);
    // The host's name as a NetBIOS name: up to its first dot, in capitals, at most 15 characters.
    static CString NetBiosName(const CString& strHostName);

protected:
    void OnReceive(int nErrorCode) override;
};

class CBeaconThread : public CWinThread {
public:
    static constexpr UINT BEACON_PORT = 1918;

    // Makes the thread suspended (m_nThreadID 0 when it could not be made); Start lets it open the socket
    // on the port (tests choose another).
    explicit CBeaconThread(UINT nPort = BEACON_PORT);
    ~CBeaconThread() override;
    // The thread's id, taken before the thread runs: a thread whose socket cannot be opened deletes itself
    // at once, so the caller must not touch the object after this.
    DWORD Start();

    BOOL InitInstance() override;
    int ExitInstance() override;

private:
    UINT m_nPort;
    CBeaconSocket m_socket;
};
