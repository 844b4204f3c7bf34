// CQxSharedApp: the application base shared by the server and GUI code. Code outside the application
// object reaches the running application through GetSharedApp and the operations declared here; what
// needs the server is left to the application object (pure virtual).
//
// Main-thread posting: any thread hands work to the application thread with PostToMainThread. There
// is no main window on Linux, so every message goes to the application thread as a thread message.
#pragma once

#include "model/versioninfo.h"
#include "platform/carray.h"
#include "platform/clist.h"
#include "platform/cstring.h"
#include "platform/format.h"
#include "platform/winapp.h"

class CMainFrame;

class CQxSharedApp : public CWinApp {
public:
    explicit CQxSharedApp(LPCTSTR pszAppName = nullptr);
    ~CQxSharedApp() override;

    // Fills the platform code (2: not Windows) and the version word (the kernel's major and minor
    // release numbers); does not call the CWinApp base operation.
    BOOL InitInstance() override;

    // Formats the text and writes it to the log as one error line.
    template <class... A>
    void LogSharedError(LPCTSTR pszFormat, const A&... args)
    {
        LogSharedErrorV(pszFormat, MakeFormatArgs(args...));
    }
    virtual void LogSharedErrorV(LPCTSTR pszFormat, CFormatArgs args) = 0;

    // The server's edit lock of an object: true when the result code is 0 or 2.
    virtual bool LockObject(SHORT nObjectType, LONG nId, int& nResult, CString& strText, bool bFlag) = 0;
    virtual void UnlockObject(SHORT nObjectType, LONG nId) = 0;
    virtual bool IsMailingEnabled() = 0;
    // Id of the active memory-usage alarm, -1 when none.
    virtual int GetMemoryAlarmId() = 0;
    // The ids of the kind of an object-type code, in its registry's order (model/objecttype.h).
    virtual void GetObjectIds(SHORT nObjectType, CList<LONG, LONG>& listIds, bool bIncludeDeleted);

    // Tells the local user why saving an object failed (code 0: nothing to tell).
    virtual void ReportSaveError(int nCode, CString strName, CString strOtherName);
    // Shows a text to the local user. There is no screen on Linux: the text becomes an error line.
    virtual void ShowMessageBox(const CString& strText, UINT nType);

    virtual bool IsPreReleaseBuild() { return m_bPreRelease; }
    virtual bool IsDebugBuild() { return m_bDebug; }
    // Consistency checks and their messages run only when this is true.
    virtual bool IsCheckBuild() { return m_bPreRelease || m_bDebug; }

    // Yes/no queries of the shared GUI before it offers a command; all true here.
    virtual bool PermissionHookA() { return true; }
    virtual bool PermissionHookB() { return true; }
    virtual bool PermissionHookC() { return true; }
    virtual bool PermissionHookD() { return true; }
    virtual bool CanStopOtherUsersReports() { return true; }
    virtual bool CanSendMessageToAgent(int /*nAgentId*/) { return true; }
    virtual bool CanSendMessageToAgents(const CArray<LONG, LONG>& /*arrAgentIds*/) { return true; }
    virtual bool CanSeeAgentScreen(int /*nAgentId*/) { return true; }
    virtual bool PermissionHookE(int /*nValue*/) { return true; }
    virtual bool PermissionHookF(int /*nValue*/) { return true; }
    virtual bool CanRecordAgent(int /*nAgentId*/) { return true; }
    virtual bool PermissionHookG(int /*nValue*/) { return true; }
    virtual bool PermissionHookH(int /*nValue*/) { return true; }
    virtual bool PermissionHookI(int /*nValue*/) { return true; }
    virtual bool PermissionHookJ(int /*nValue*/) { return true; }

    int GetPlatform() const { return m_nPlatform; }
    int GetWindowsVersion() const { return m_nWindowsVersion; }
    // Pre-release flag from VS_FF_PRERELEASE, debug flag from VS_FF_DEBUG; always true.
    bool SetBuildFlags(const CVersionInfo& versionInfo);
    CString& GetLatestInstalledSetup() { return m_strLatestInstalledSetup; }
    CVersionInfo& GetVersionInfo() { return m_versionInfo; }
    CVersionInfo& GetLibraryVersionInfo() { return m_libraryVersionInfo; }
    CString GetVersionString() const { return m_versionInfo.GetVersion(); }
    bool IsServerMode() const { return m_bServerMode; }
    int GetCurrentUserId() const { return m_nCurrentUserId; }
    int GetBrand() const { return m_nBrand; }
    void SetBrand(int nBrand) { m_nBrand = nBrand; }

protected:
    int m_nCurrentUserId = -1;  // no user; the application object sets -3, the server itself
    int m_nPlatform = 0;
    int m_nWindowsVersion = 0;
    CString m_strLatestInstalledSetup;
    CVersionInfo m_versionInfo;
    CVersionInfo m_libraryVersionInfo;
    bool m_bServerMode = false;
    bool m_bPreRelease = false;
    bool m_bDebug = false;
    int m_nBrand = 0;
};

// The application object when it is a CQxSharedApp, else null.
CQxSharedApp* GetSharedApp();
// The main frame; there is no main window on Linux, so always null. Requires an application object.
CMainFrame* GetMainFrame();

// Queues the message for the application thread. FALSE, with one error line
// "Message queue full for main thread: ..." and the payload still the caller's, when the queue refuses it.
BOOL PostToMainThread(UINT nMsg, WPARAM wParam, LPARAM lParam);
// Posts to the main window only. Without one (always, on Linux) it posts nothing and returns TRUE: a
// heap payload then stays the caller's to free.
BOOL PostToMainWindow(UINT nMsg, WPARAM wParam, LPARAM lParam);
