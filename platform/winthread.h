// CWinThread: a thread with the MFC life cycle (InitInstance, Run, ExitInstance) on top of its event loop.
//
// Thread messages reach the derived class through the virtual OnThreadMessage (return TRUE when
// handled); a class with a band of messages can route them with a CThreadMessageEntry table and
// DispatchThreadMessageTable. PreTranslateMessage sees every message first, as in MFC.
#pragma once

#include <atomic>
#include <cstddef>

#include "platform/msgloop.h"
#include "platform/synch.h"
#include "platform/types.h"

constexpr DWORD CREATE_SUSPENDED = 0x00000004;

constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;

typedef UINT (*AFX_THREADPROC)(LPVOID pParam);

class CWinThread {
public:
    CWinThread();
    CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam);  // a worker function instead of Run
    virtual ~CWinThread() = default;
    CWinThread(const CWinThread&) = delete;
    CWinThread& operator=(const CWinThread&) = delete;

    // Returns once the thread exists and has its id and event loop (so posts to it are queued), even
    // when created suspended. The stack size is ignored.
    BOOL CreateThread(DWORD dwCreateFlags = 0, UINT nStackSize = 0);
    // Previous suspend count (1 for a thread created suspended, then 0); 0xFFFFFFFF before CreateThread.
    DWORD ResumeThread();
    BOOL PostThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam);
    // Best effort (a raised priority needs rights the service may lack); always TRUE for a live thread.
    BOOL SetThreadPriority(int nPriority);

    virtual BOOL InitInstance() { return FALSE; }
    virtual int Run();
    virtual int ExitInstance();  // default: wParam of the last message (the exit code WM_QUIT carried)
    virtual BOOL OnIdle(LONG lCount);
    virtual BOOL PreTranslateMessage(MSG& msg);  // TRUE: consumed, not dispatched
    virtual BOOL PumpMessage();                   // FALSE once WM_QUIT was taken
    virtual BOOL OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam);
    virtual void Delete();  // deletes the object when m_bAutoDelete is set

    // For an outside main loop that waits on GetEventLoop()->GetEpollFd(): handles every message that is
    // ready now. FALSE once WM_QUIT was taken (the caller then calls ExitInstance). Thread of the loop only.
    BOOL DispatchReady();
    // The loop of the calling thread; call it on the thread itself (InitInstance and later).
    CEventLoop* GetEventLoop() const { return GetCurrentEventLoop(); }

    CSyncHandle m_hThread;    // waitable; signalled with the exit code once the thread has ended
    DWORD m_nThreadID = 0;
    BOOL m_bAutoDelete = TRUE;  // set FALSE for objects that are not on the heap or outlive the thread
    UINT m_nQueueCapacity = DEFAULT_MESSAGE_QUEUE_CAPACITY;  // read when the thread starts
    MSG m_msgCur;
    AFX_THREADPROC m_pfnThreadProc = nullptr;
    LPVOID m_pThreadParams = nullptr;

private:
    static void ThreadMain(CWinThread* pThread, CSyncHandle hStarted, CSyncHandle hResume, CSyncHandle hThread,
                           UINT nCapacity);

    CSyncHandle m_hResume;
    std::atomic<DWORD> m_nSuspendCount{0};
};

// Created with auto-delete; nullptr when the thread cannot be created.
CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority = THREAD_PRIORITY_NORMAL,
                           UINT nStackSize = 0, DWORD dwCreateFlags = 0);
// The CWinThread running on the calling thread, or nullptr.
CWinThread* AfxGetThread();
// One message through the calling thread's CWinThread (PreTranslateMessage first), or taken and
// dispatched directly on a thread without one. FALSE when it took WM_QUIT.
BOOL AfxPumpMessage();

// The name shown by ps/top/debuggers; Linux keeps 15 bytes, cut at a UTF-8 character boundary.
void SetOsThreadName(const char* pszName);

template <class T>
struct CThreadMessageEntry {
    UINT nMsg;
    void (T::*pfnHandler)(WPARAM wParam, LPARAM lParam);
};

// Runs the handler of nMsg from the table; FALSE when the table has none.
template <class T, size_t N>
BOOL DispatchThreadMessageTable(T* pThis, const CThreadMessageEntry<T> (&arrEntries)[N], UINT nMsg, WPARAM wParam,
                                LPARAM lParam)
{
    for (const auto& entry : arrEntries) {
        if (entry.nMsg == nMsg) {
            (pThis->*entry.pfnHandler)(wParam, lParam);
            return TRUE;
        }
    }
    return FALSE;
}
