/*
 * Gives the application base its default behaviour on a machine without a screen, and carries work
 * from other threads to the application thread. Texts meant for the user end in the error log and
 * questions get a fixed refusal, so shared code can ask or report without a GUI. The free
 * functions start from AfxGetApp, so what they reach depends on the application object existing.
 */
#include "model/core/qxsharedapp.h"

#include <sys/utsname.h>

#include <cstdlib>

#include "infra/sockets/heldposts.h"
#include "model/core/objecttype.h"
#include "model/core/saveerror.h"
#include "platform/debug.h"
#include "platform/msgloop.h"

CQxSharedApp::CQxSharedApp(LPCTSTR pszAppName) : CWinApp(pszAppName) {}

CQxSharedApp::~CQxSharedApp() = default;

void CQxSharedApp::GetObjectIds(SHORT nObjectType, CList<LONG, LONG>& listIds, bool bIncludeDeleted)
{
    objecttype::GetObjectIds(nObjectType, listIds, bIncludeDeleted);
}

BOOL CQxSharedApp::InitInstance()
{
    // Set before the uname call, so the platform code is valid even when that call fails and the
    // version word keeps its 0.
    m_nPlatform = 2;
    utsname info{};
    if (uname(&info) != 0) {
        ASSERT(!"uname failed");
        return TRUE;
    }
    char* pszEnd = nullptr;
    unsigned long nMajor = std::strtoul(info.release, &pszEnd, 10);
    unsigned long nMinor = *pszEnd == '.' ? std::strtoul(pszEnd + 1, nullptr, 10) : 0;
    // One byte for each number: release "5.15.0-91" parses to 5 and 15 and gives 0x050F, that is
    // 1295. A release without a dot after the first number gets minor 0.
    m_nWindowsVersion = static_cast<int>(((nMajor & 0xFF) << 8) | (nMinor & 0xFF));
    return TRUE;
}

bool CQxSharedApp::SetBuildFlags(const CVersionInfo& versionInfo)
{
    m_bPreRelease = (versionInfo.GetFileFlags() & VS_FF_PRERELEASE) != 0;
    m_bDebug = (versionInfo.GetFileFlags() & VS_FF_DEBUG) != 0;
    return true;
}

void CQxSharedApp::ReportSaveError(int nCode, CString strName, CString strOtherName)
{
    UINT nType = MB_OK;
    const CString strText = GetSaveErrorText(nCode, strName, strOtherName, nullptr, &nType);
    if (strText.IsEmpty()) return;
    ShowMessageBox(strText, nType);
}

void CQxSharedApp::ShowMessageBox(const CString& strText, UINT /*nType*/)
{
    LogSharedError(u"%s", strText);
}

void CQxSharedApp::ShowCaptionedMessageBox(const CString& strText, const CString& /*strCaption*/, UINT nType)
{
    // The caption is dropped; going through the virtual call means an override of ShowMessageBox
    // receives these texts too.
    ShowMessageBox(strText, nType);
}

int CQxSharedApp::ShowQuestionBox(const CString& /*strText*/, UINT /*nType*/)
{
    // The refusing answer, so a caller such as OnTaskFileEdited changes nothing unless an override
    // really asks the user.
    return IDNO;
}

int CQxSharedApp::ShowTaskDialog(const CTaskDialog& /*dialog*/, int& /*nButton*/)
{
    return 1;
}

CQxSharedApp* GetSharedApp()
{
    // Null as well when there is no application object, because dynamic_cast passes a null pointer
    // through.
    return dynamic_cast<CQxSharedApp*>(AfxGetApp());
}

CMainFrame* GetMainFrame()
{
    ASSERT(AfxGetApp() != nullptr);
    return nullptr;
}

BOOL PostToMainThread(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    CWinApp* pApp = AfxGetApp();
    ASSERT(pApp != nullptr);
    if (!pApp)
        return FALSE;
    // No main window exists on Linux: the application thread takes the message directly. A handler of
    // a connection whose post finds the queue full has it held, and its peer waits.
    if (CHeldPosts::Post(pApp->m_nThreadID, nMsg, wParam, lParam) != CHeldPosts::refused)
        return TRUE;
    if (CQxSharedApp* pSharedApp = GetSharedApp()) {
        pSharedApp->LogSharedError(
            u"Message queue full for main thread: Posting message (message:%u, wparam:%llu, lparam:%llu) failed.", nMsg,
            wParam, static_cast<ULONGLONG>(lParam));
    }
    return FALSE;
}

BOOL PostToMainWindow(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    (void)nMsg;
    (void)wParam;
    (void)lParam;
    ASSERT(GetSharedApp() != nullptr);
    return TRUE;
}
