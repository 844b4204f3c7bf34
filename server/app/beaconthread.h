// CBeaconThread: the discovery beacon. Clients and services on the local network send one datagram to
// UDP port 1918 naming the service they look for (or "LSTLOC" for the locations) and get back the server's
// computer name with the ports and link options of that kind of listener, or the list of locations. Both
// directions are UTF-16 text; a reply ends with one zero character. Between requests the beacon keeps
// only how many each source address may still have answered: a few a second, so that nobody can make it
// send a flood (to itself, or to an address it names falsely).
#pragma once

#include <cstdint>
#include <unordered_map>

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

    // Whether a request from the address is answered now (the socket settings' rate per second, up
    // to as many at once); the first one refused in a row is logged at debug level 1.
    bool Admit(const CString& strAddress);

    // Source addresses the beacon remembers at most; more push out those heard of least recently.
    static constexpr size_t MAX_SOURCES = 4096;

protected:
    void OnReceive(int nErrorCode) override;

private:
    struct CSource {
        double dAllowance = 0;  // requests that may be answered now
        int64_t nLastNs = 0;    // process clock when it was last filled up
        bool bReported = false;
    };
    void MakeRoomForSource(int64_t nNowNs);
    std::unordered_map<CString, CSource> m_mapSources;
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
