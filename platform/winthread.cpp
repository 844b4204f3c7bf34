/*
 * Runs a CWinThread on a detached std::thread and pumps its messages. CreateThread starts
 * ThreadMain and waits until it has set the thread id and prepared the event loop. ThreadMain then
 * waits for the resume event, runs either the worker function or InitInstance and Run, and tears
 * down in a fixed order. Run and DispatchReady both take messages through PumpMessage, which
 * offers each to PreTranslateMessage and dispatches it if not consumed. The current message stays
 * in m_msgCur, where the default ExitInstance finds the exit code.
 */
#include "platform/winthread.h"

#include <pthread.h>
#include <sys/resource.h>

#include <cstring>
#include <system_error>
#include <thread>

#include "platform/lasterror.h"

namespace {
// Set only by ThreadMain, so it stays null on a thread that CreateThread did not start.
thread_local CWinThread* t_pCurrentThread = nullptr;
}

CWinThread::CWinThread() = default;

CWinThread::CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam)
    : m_pfnThreadProc(pfnThreadProc), m_pThreadParams(pParam)
{
}

BOOL CWinThread::CreateThread(DWORD dwCreateFlags, UINT /*nStackSize*/)
{
    bool bSuspended = (dwCreateFlags & CREATE_SUSPENDED) != 0;
    CSyncHandle hStarted = CreateEvent(TRUE, FALSE);
    // Created already signalled unless suspended, so that ThreadMain's wait on it then passes at
    // once.
    m_hResume = CreateEvent(TRUE, !bSuspended);
    m_nSuspendCount = bSuspended ? 1 : 0;
    m_hThread = CreateThreadHandle();
    try {
        // The handles and the capacity go by value: ThreadMain still needs hThread after Delete,
        // when the object and its m_hThread may be gone.
        std::thread(&CWinThread::ThreadMain, this, hStarted, m_hResume, m_hThread, m_nQueueCapacity).detach();
    } catch (const std::system_error&) {
        m_hThread.Close();
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    // After this wait a thread that is not suspended may already have ended and deleted this object.
    WaitForSingleObject(hStarted, INFINITE);
    return TRUE;
}

void CWinThread::ThreadMain(CWinThread* pThread, CSyncHandle hStarted, CSyncHandle hResume, CSyncHandle hThread,
                            UINT nCapacity)
{
    t_pCurrentThread = pThread;
    pThread->m_nThreadID = GetCurrentThreadId();
    GetCurrentEventLoop()->SetCapacity(nCapacity);  // registered before InitInstance: it can post to itself
    SetEvent(hStarted);
    WaitForSingleObject(hResume, INFINITE);

    DWORD dwExitCode;
    // A worker function replaces the whole life cycle: InitInstance, Run and ExitInstance are not
    // called.
    if (pThread->m_pfnThreadProc)
        dwExitCode = pThread->m_pfnThreadProc(pThread->m_pThreadParams);
    else if (!pThread->InitInstance())
        dwExitCode = static_cast<DWORD>(pThread->ExitInstance());
    else
        dwExitCode = static_cast<DWORD>(pThread->Run());

    // Posts fail from here on; then the object goes, and only then do waiters on the handle wake. An
    // object that is not auto-deleted may be started again by now, so nothing but Delete touches it.
    ReleaseCurrentEventLoop();
    t_pCurrentThread = nullptr;
    pThread->Delete();
    SetThreadEnded(hThread, dwExitCode);
}

void CWinThread::Delete()
{
    if (m_bAutoDelete)
        delete this;
}

DWORD CWinThread::ResumeThread()
{
    if (m_hResume.IsNull()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0xFFFFFFFF;
    }
    // The exchange lets just one of several callers see 1 and set the event; later calls return 0.
    DWORD dwPrevious = m_nSuspendCount.exchange(0);
    if (dwPrevious != 0)
        SetEvent(m_hResume);
    return dwPrevious;
}

BOOL CWinThread::PostThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    return ::PostThreadMessage(m_nThreadID, nMsg, wParam, lParam);
}

BOOL CWinThread::SetThreadPriority(int nPriority)
{
    if (m_nThreadID == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Nice values run the other way: THREAD_PRIORITY_HIGHEST (2) gives -10, THREAD_PRIORITY_LOWEST
    // (-2) gives 10.
    setpriority(PRIO_PROCESS, static_cast<id_t>(m_nThreadID), -5 * nPriority);  // EPERM ignored
    return TRUE;
}

int CWinThread::Run()
{
    // MFC's loop: idle while nothing waits; any message handled re-enables idle with count 0.
    BOOL bIdle = TRUE;
    LONG lIdleCount = 0;
    for (;;) {
        // PM_NOREMOVE leaves the message queued for PumpMessage. Once OnIdle returns FALSE the
        // loop stops peeking and blocks in PumpMessage.
        while (bIdle && !::PeekMessage(&m_msgCur, 0, 0, PM_NOREMOVE)) {
            if (!OnIdle(lIdleCount++))
                bIdle = FALSE;
        }
        do {
            if (!PumpMessage())
                return ExitInstance();
            bIdle = TRUE;
            lIdleCount = 0;
        } while (::PeekMessage(&m_msgCur, 0, 0, PM_NOREMOVE));
    }
}

int CWinThread::ExitInstance() { return static_cast<int>(m_msgCur.wParam); }

BOOL CWinThread::OnIdle(LONG /*lCount*/) { return FALSE; }

BOOL CWinThread::PumpMessage()
{
    if (!::GetMessage(&m_msgCur, 0, 0))
        return FALSE;
    if (!PreTranslateMessage(m_msgCur))
        ::DispatchMessage(&m_msgCur);
    return TRUE;
}

BOOL CWinThread::PreTranslateMessage(MSG& msg)
{
    // Descriptor notifications bypass OnThreadMessage and go straight to DispatchMessage.
    if (msg.message == WM_FD_NOTIFY)
        return FALSE;
    return OnThreadMessage(msg.message, msg.wParam, msg.lParam);
}

BOOL CWinThread::OnThreadMessage(UINT /*nMsg*/, WPARAM /*wParam*/, LPARAM /*lParam*/) { return FALSE; }

BOOL CWinThread::DispatchReady()
{
    CEventLoop* pLoop = GetCurrentEventLoop();
    pLoop->CollectReady();
    // Goes round again while PrepareWait returns FALSE, so it returns TRUE only after an empty
    // queue and a successful PrepareWait.
    do {
        while (::PeekMessage(&m_msgCur, 0, 0, PM_NOREMOVE)) {
            if (!PumpMessage())
                return FALSE;
        }
    } while (!pLoop->PrepareWait());
    return TRUE;
}

CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority, UINT nStackSize,
                           DWORD dwCreateFlags)
{
    auto* pThread = new CWinThread(pfnThreadProc, pParam);
    // Always starts suspended: otherwise a short worker could end and delete pThread before the
    // priority is set.
    if (!pThread->CreateThread(dwCreateFlags | CREATE_SUSPENDED, nStackSize)) {
        delete pThread;
        return nullptr;
    }
    if (nPriority != THREAD_PRIORITY_NORMAL)
        pThread->SetThreadPriority(nPriority);
    if ((dwCreateFlags & CREATE_SUSPENDED) == 0)
        pThread->ResumeThread();
    // Unless it was created suspended, the thread may already have ended and deleted the object. A
    // caller that needs the object longer passes CREATE_SUSPENDED and clears m_bAutoDelete before
    // resuming.
    return pThread;
}

CWinThread* AfxGetThread() { return t_pCurrentThread; }

BOOL AfxPumpMessage()
{
    // Goes through the object so that overrides of PumpMessage and PreTranslateMessage take
    // effect.
    if (CWinThread* pThread = AfxGetThread())
        return pThread->PumpMessage();
    MSG msg;
    if (!::GetMessage(&msg, 0, 0))
        return FALSE;
    ::DispatchMessage(&msg);
    return TRUE;
}

void SetOsThreadName(const char* pszName)
{
    char szName[16];
    size_t nLen = std::strlen(pszName);
    if (nLen > 15) {
        nLen = 15;
        // Steps back while the first byte cut off is a continuation byte. With 14 ASCII letters
        // and a two-byte character, byte 15 is one, so nLen drops to 14 and the whole character
        // goes.
        while (nLen > 0 && (static_cast<unsigned char>(pszName[nLen]) & 0xC0) == 0x80)
            --nLen;  // do not split a UTF-8 sequence
    }
    std::memcpy(szName, pszName, nLen);
    szName[nLen] = '\0';
    pthread_setname_np(pthread_self(), szName);
}
