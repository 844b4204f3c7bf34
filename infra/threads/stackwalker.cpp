#include "infra/threads/stackwalker.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <unwind.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/msgloop.h"

namespace {
constexpr int kFrameLimit = 1000;
constexpr int kRemoteWaitMs = 1000;

// Walks are serialised: one capture buffer, one signal handler state.
std::mutex& WalkLock()
{
    static auto* pMutex = new std::mutex;
    return *pMutex;
}

struct CUnwindState {
    uintptr_t* pFrames;
    int nMax;
    int nCount;
};

_Unwind_Reason_Code CollectFrame(struct _Unwind_Context* pContext, void* pArg)
{
    auto* pState = static_cast<CUnwindState*>(pArg);
    if (pState->nCount >= pState->nMax)
        return _URC_END_OF_STACK;
    int nBeforeInsn = 0;
    uintptr_t nIp = _Unwind_GetIPInfo(pContext, &nBeforeInsn);
    if (nIp == 0)
        return _URC_END_OF_STACK;
    // A return address points behind the call; look the call itself up.
    pState->pFrames[pState->nCount++] = nBeforeInsn ? nIp : nIp - 1;
    return _URC_NO_REASON;
}

// Frame 0 is this function itself: the unwinder starts at the caller of _Unwind_Backtrace.
__attribute__((noinline)) int CaptureFrames(uintptr_t* pFrames, int nMax)
{
    CUnwindState state{pFrames, nMax, 0};
    _Unwind_Backtrace(CollectFrame, &state);
    return state.nCount;
}

// Capture on another thread, run by that thread's signal handler.
struct CRemoteCapture {
    enum : int { Idle, Requested, Running, Done };
    std::atomic<int> nState{Idle};
    std::atomic<pid_t> nTarget{0};
    uintptr_t arrFrames[kFrameLimit + 1];
    int nFrames = 0;
    sem_t semDone;
};

CRemoteCapture* g_pRemote = nullptr;
int g_nSignal = 0;

void OnCaptureSignal(int, siginfo_t*, void*)
{
    int nSavedErrno = errno;
    CRemoteCapture* pRemote = g_pRemote;
    if (pRemote && static_cast<pid_t>(syscall(SYS_gettid)) == pRemote->nTarget.load()) {
        int nExpected = CRemoteCapture::Requested;
        if (pRemote->nState.compare_exchange_strong(nExpected, CRemoteCapture::Running)) {
            pRemote->nFrames = CaptureFrames(pRemote->arrFrames, kFrameLimit + 1);
            pRemote->nState.store(CRemoteCapture::Done);
            sem_post(&pRemote->semDone);
        }
    }
    errno = nSavedErrno;
}

bool InstallCaptureSignal()
{
    static bool s_bInstalled = [] {
        uintptr_t arrWarm[4];
        CaptureFrames(arrWarm, 4);  // loads the unwinder before any handler needs it
        auto* pRemote = new CRemoteCapture;
        if (sem_init(&pRemote->semDone, 0, 0) != 0)
            return false;
        // Stored before the handler exists, so that every run of the handler finds it (installing the
        // handler orders the store before the handler's read).
        g_pRemote = pRemote;
        struct sigaction sa {};
        sa.sa_sigaction = OnCaptureSignal;
        sa.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&sa.sa_mask);
        int nSignal = SIGRTMIN + 4;
        if (sigaction(nSignal, &sa, nullptr) != 0)
            return false;
        g_nSignal = nSignal;
        return true;
    }();
    return s_bInstalled;
}

bool WaitDone(sem_t* pSem, int nMs)
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    ts.tv_sec += nMs / 1000;
    ts.tv_nsec += static_cast<decltype(ts.tv_nsec)>(nMs % 1000) * 1000000;
    if (ts.tv_nsec >= 1000000000) {
        ++ts.tv_sec;
        ts.tv_nsec -= 1000000000;
    }
    for (;;) {
        if (sem_timedwait(pSem, &ts) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

// Frames of another thread, without the handler and the signal trampoline; false when it cannot be
// reached.
bool CaptureRemote(DWORD dwThreadId, std::vector<uintptr_t>& arrFrames)
{
    if (!InstallCaptureSignal())
        return false;
    CRemoteCapture& remote = *g_pRemote;
    remote.nTarget.store(static_cast<pid_t>(dwThreadId));
    remote.nState.store(CRemoteCapture::Requested);
    if (syscall(SYS_tgkill, getpid(), static_cast<pid_t>(dwThreadId), g_nSignal) != 0) {
        remote.nState.store(CRemoteCapture::Idle);
        return false;
    }
    if (!WaitDone(&remote.semDone, kRemoteWaitMs)) {
        int nExpected = CRemoteCapture::Requested;
        if (remote.nState.compare_exchange_strong(nExpected, CRemoteCapture::Idle))
            return false;  // the handler never ran; a late signal finds nothing requested
        while (sem_wait(&remote.semDone) != 0 && errno == EINTR) {
        }
    }
    // Frame 0 is the capture, 1 the handler, 2 the signal trampoline.
    for (int i = 3; i < remote.nFrames; ++i)
        arrFrames.push_back(remote.arrFrames[i]);
    remote.nState.store(CRemoteCapture::Idle);
    return true;
}

CString Demangle(const char* pszSymbol)
{
    int nStatus = 0;
    char* pszDemangled = abi::__cxa_demangle(pszSymbol, nullptr, nullptr, &nStatus);
    if (nStatus == 0 && pszDemangled) {
        CString strName = CString::FromUtf8(pszDemangled);
        std::free(pszDemangled);
        return strName;
    }
    std::free(pszDemangled);
    return CString::FromUtf8(pszSymbol);
}

CString FormatFrame(uintptr_t nAddress)
{
    Dl_info info{};
    CString strModule = u"(module-name not available)";
    CString strFunction = u"(function-name not available)";
    if (dladdr(reinterpret_cast<void*>(nAddress), &info) != 0) {
        if (info.dli_fname && *info.dli_fname) {
            const char* pszSlash = std::strrchr(info.dli_fname, '/');
            strModule = CString::FromUtf8(pszSlash ? pszSlash + 1 : info.dli_fname);
        }
        if (info.dli_sname && *info.dli_sname)
            strFunction = Demangle(info.dli_sname);
    }
    CString strLine;
    strLine.Format(u"%p (%s): %s: %s\n", reinterpret_cast<const void*>(nAddress), strModule.GetString(),
                   u"(filename not available)", strFunction.GetString());
    return strLine;
}
}  // namespace

// The walk always gives the function, file and line it can find: the options have nothing to choose.
StackWalker::StackWalker(int /*nOptions*/, LPCSTR pszSymPath, DWORD /*dwProcessId*/, HANDLE /*hProcess*/)
    : m_strSymPath(pszSymPath ? CString::FromUtf8(pszSymPath) : CString())
{
}

void StackWalker::OnOutput(const CString& strLine) { m_arrOutputLines.push_back(strLine); }

__attribute__((noinline)) bool StackWalker::Walk(DWORD dwThreadId, bool bCallingThread)
{
    m_arrFrameLines.clear();
    std::vector<uintptr_t> arrFrames;
    {
        std::lock_guard lock(WalkLock());
        if (bCallingThread) {
            arrFrames.resize(kFrameLimit + 1);
            int nCount = CaptureFrames(arrFrames.data(), kFrameLimit + 1);
            arrFrames.resize(static_cast<size_t>(nCount));
            // CaptureFrames itself and this walk are the walker's own frames.
            arrFrames.erase(arrFrames.begin(), arrFrames.begin() + std::min<size_t>(2, arrFrames.size()));
        } else if (!CaptureRemote(dwThreadId, arrFrames)) {
            return false;
        }
    }
    if (arrFrames.size() > static_cast<size_t>(kFrameLimit)) {
        arrFrames.resize(kFrameLimit);
        OnOutput(u"ERROR: StackWalk64-Endless-Callstack!\n");
    }
    for (uintptr_t nAddress : arrFrames) {
        CString strLine = FormatFrame(nAddress);
        m_arrFrameLines.push_back(strLine);
        OnOutput(strLine);
    }
    return true;
}

__attribute__((noinline)) CString StackWalker::GetStackTrace(LPCTSTR pszPrefix, int nMaxFrames, DWORD dwThreadId)
{
    bool bCallingThread = dwThreadId == GetCurrentThreadId();
    if (!Walk(dwThreadId, bCallingThread))
        return CString();
    // The calling thread's trace starts at this operation's caller.
    size_t nSkip = bCallingThread ? 1 : 0;
    size_t nLeft = m_arrFrameLines.size() > nSkip ? m_arrFrameLines.size() - nSkip : 0;
    size_t nCount = nMaxFrames < 0 || static_cast<size_t>(nMaxFrames) > nLeft ? nLeft : static_cast<size_t>(nMaxFrames);
    CString strText;
    for (size_t i = 0; i < nCount; ++i) {
        strText += pszPrefix;
        strText += m_arrFrameLines[nSkip + i];
    }
    strText.TrimRight(u"\r\n");
    return strText;
}

CString StackWalker::GetOutputText() const
{
    CString strText;
    for (const CString& strLine : m_arrOutputLines)
        strText += strLine;
    return strText;
}

CString StackWalker::GetFunctionName(const void* pAddress)
{
    Dl_info info{};
    if (dladdr(pAddress, &info) == 0 || !info.dli_sname)
        return CString();
    return Demangle(info.dli_sname);
}
