// A web-interviewing server: its address (the key of the process-wide web-server map), port, extension
// path and reconnect flag. The map is guarded by its own reader/writer lock ("Map Web Servers").
#pragma once

#include <memory>
#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

class CWebServer {
public:
    CWebServer() = default;

    const CString& GetAddress() const { return m_strAddress; }
    // Trailing white space is removed.
    void SetAddress(const CString& strAddress);
    LONG GetPort() const { return m_nPort; }
    void SetPort(LONG nPort) { m_nPort = nPort; }
    const CString& GetExtensionPath() const { return m_strExtensionPath; }
    void SetExtensionPath(const CString& str) { m_strExtensionPath = str; }
    bool GetReconnect() const { return m_bReconnect; }
    void SetReconnect(bool b) { m_bReconnect = b; }

    // The map: every server is removed; a server is added under its address (replacing one of the same
    // address), false when the map's lock could not be had within a second (reported).
    static void DeleteAll();
    static bool Add(std::shared_ptr<CWebServer> pServer);
    static std::shared_ptr<const CWebServer> Find(const CString& strAddress);
    static std::vector<std::shared_ptr<const CWebServer>> GetAll();

    // Retries the activation of the servers that are not active, through what the web link installs;
    // nothing without it.
    static void TryActivateAll();
    static void SetActivator(void (*pfnActivateAll)());

private:
    CString m_strAddress;
    LONG m_nPort = 80;
    CString m_strExtensionPath;
    bool m_bReconnect = false;
};
