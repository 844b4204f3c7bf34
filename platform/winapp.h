// CWinApp: the one application object of the process, a CWinThread whose thread runs the application.
//
// Constructing it makes it the process's application (AfxGetApp); destroying it ends that. Until
// CreateThread starts it on a thread of its own, its thread is the one that constructed it, so a
// program may also run it on the primary thread. It is not deleted when its thread ends: the process
// entry owns it.
#pragma once

#include "platform/cstring.h"
#include "platform/winthread.h"

class CWinApp : public CWinThread {
public:
    explicit CWinApp(LPCTSTR pszAppName = nullptr);
    ~CWinApp() override;

    const CString& GetAppName() const { return m_strAppName; }
    // The vendor key of the application's profile ("Software\<registry key>\<profile name>"); the
    // profile name is the application's name.
    void SetRegistryKey(LPCTSTR pszRegistryKey) { m_strRegistryKey = pszRegistryKey; }
    const CString& GetRegistryKey() const { return m_strRegistryKey; }
    const CString& GetProfileName() const { return m_strAppName; }

private:
    CString m_strAppName;
    CString m_strRegistryKey;
};

// The process's application object, or nullptr when none exists.
CWinApp* AfxGetApp();
