/*
 * Keeps the process's one application object in an atomic pointer, which the constructor claims
 * and the destructor gives up.
 */
#include "platform/winapp.h"

#include <atomic>

#include "platform/debug.h"

namespace {
std::atomic<CWinApp*> s_pApp{nullptr};
}

CWinApp::CWinApp(LPCTSTR pszAppName) : m_strAppName(pszAppName)
{
    m_bAutoDelete = FALSE;
    m_nThreadID = GetCurrentThreadId();
    CWinApp* pExpected = nullptr;
    VERIFY(s_pApp.compare_exchange_strong(pExpected, this));  // one application per process
}

CWinApp::~CWinApp()
{
    CWinApp* pExpected = this;
    // Clears the pointer only if it names this object.
    s_pApp.compare_exchange_strong(pExpected, nullptr);
}

CWinApp* AfxGetApp()
{
    return s_pApp.load();
}
