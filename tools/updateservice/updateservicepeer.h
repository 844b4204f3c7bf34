// A stand-in for the local update service: it listens on 127.0.0.1 and records the requests it gets.
//
// The protocol: a client connects, sends one request and closes. A request is one or two lines, each
// ended by a carriage return; the fields of a line are separated by form feeds. The first line orders a
// setup: path, "S", "D" (delete the setup afterwards) or "-", "L", the setup's arguments, and options run
// together ("/sessionid:<n>" when known, "/delete", "/wait", then always "/user:system" and "/log"). An
// optional second line orders a restart: program path, "U", "R", "L", its arguments (one blank when
// none), and "/sessionid:<n>" or nothing. The bytes are in the system's ANSI code page.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct CUpdateServiceRequest {
    std::string strRaw;                             // the bytes as received
    std::vector<std::vector<std::string>> arrLines;  // the fields of each line
    std::string strError;                           // empty when the request has the protocol's form
};

class CUpdateServicePeer {
public:
    CUpdateServicePeer() = default;
    ~CUpdateServicePeer() { Stop(); }
    CUpdateServicePeer(const CUpdateServicePeer&) = delete;
    CUpdateServicePeer& operator=(const CUpdateServicePeer&) = delete;

    // Listens on 127.0.0.1 (port 0: a free port, see GetPort). False when it cannot.
    bool Start(uint16_t nPort = 0);
    void Stop();
    uint16_t GetPort() const { return m_nPort; }

    // Waits until at least nCount requests arrived or the time-out passed; returns what arrived.
    std::vector<CUpdateServiceRequest> WaitForRequests(size_t nCount, int nTimeoutMs);
    size_t GetConnectionCount();

    // Splits and checks a request against the protocol.
    static CUpdateServiceRequest Parse(const std::string& strRaw);

private:
    void Serve();

    int m_hListen = -1;
    int m_hWake[2] = {-1, -1};
    uint16_t m_nPort = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<CUpdateServiceRequest> m_arrRequests;
    size_t m_nConnections = 0;
};
