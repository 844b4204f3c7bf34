// CUtilities: waits that keep messages flowing, external programs, process look-ups.
#include "infra/util/utilities.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "infra/log/applog.h"
#include "infra/threads/threadname.h"
#include "infra/util/nttools.h"
#include "platform/codepage.h"
#include "platform/lasterror.h"
#include "platform/msgloop.h"
#include "platform/timeutil.h"
#include "platform/winapp.h"
#include "platform/winthread.h"
#include "tevcmn/crc32.h"

// The caller's environment goes to execve as it stands, so a started program inherits every
// variable set in this process.
extern char** environ;

namespace {

// The longest command RunCommandWithFile starts, counted in CString characters after the path has
// been quoted and put in; exactly 520 is still accepted.
constexpr int MAX_COMMAND_LINE = 520;

// --- waits ---

DWORD SecondsToMs(DWORD dwSeconds)
{
    // INFINITE must pass through unmultiplied, since callers compare the result with it to tell
    // "no limit" from a number.
    if (dwSeconds == INFINITE)
        return INFINITE;
    // The product is formed in 64 bits and held below INFINITE, so a long finite time-out can't
    // wrap round or turn into an endless wait. 4294967 s gives 4294967000 ms; 4294968 s would give
    // 4294968000, above the limit, and becomes INFINITE - 1.
    ULONGLONG nMs = static_cast<ULONGLONG>(dwSeconds) * 1000u;
    return nMs >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(nMs);
}

// Processes one waiting message of the calling thread. False when none waits, or when WM_QUIT is next:
// that one stays queued for the thread's own loop.
bool PumpOneMessage()
{
    MSG msg;
    // The message is only peeked at. Removing WM_QUIT here would take it from the thread's own
    // loop, which would then never end.
    if (!PeekMessage(&msg, 0, 0, PM_NOREMOVE) || msg.message == WM_QUIT)
        return false;
    AfxPumpMessage();
    return true;
}

// --- processes ---

struct CSpawnRequest {
    // Program name first, then its arguments, all in UTF-8. Spawn passes pointers into these
    // strings to execve, so the request must stay unchanged until Spawn returns.
    std::vector<std::string> arrArgs;
    // Working directory of the program; empty leaves it in the directory of this process.
    std::string strFolder;
    int nOutputFd = -1;      // standard output and error of the program; -1 = inherit
    int nInputFd = -1;       // standard input of the program; -1 = inherit
    bool bOwnGroup = false;  // a process group of its own, so the run can end it with its helpers
    // Has the kernel kill the program when the thread that started it ends, so a run isn't left
    // behind.
    bool bDeathSignal = false;
    bool bDetach = false;    // a session of its own, reaped by init, never waited for
};

// Resolves the program before the fork, because execve does no PATH search and the child may not
// allocate memory. Returns an empty string when the name is empty or PATH holds no match; a name
// with a slash is returned without a test, and execve reports whether it exists.
std::string FindExecutable(const std::string& strProgram)
{
    if (strProgram.empty())
        return std::string();
    if (strProgram.find('/') != std::string::npos) {
        if (strProgram[0] == '/')
            return strProgram;
        char szCwd[PATH_MAX];
        // A relative path is tied to the current directory now, because the child changes to
        // strFolder before exec. With /srv as current directory, "bin/tool" becomes
        // "/srv/bin/tool" whatever folder was asked for.
        return getcwd(szCwd, sizeof(szCwd)) ? std::string(szCwd) + "/" + strProgram : strProgram;
    }
    const char* pszPath = getenv("PATH");
    std::string strPath = pszPath ? pszPath : "/usr/local/bin:/usr/bin:/bin";
    size_t nStart = 0;
    // Walks the entries between colons. For "/a:/b" (size 5) nStart is 0, then 3, then 6, which
    // ends the loop.
    while (nStart <= strPath.size()) {
        size_t nEnd = strPath.find(':', nStart);
        if (nEnd == std::string::npos)
            nEnd = strPath.size();
        std::string strDir = strPath.substr(nStart, nEnd - nStart);
        std::string strCandidate = (strDir.empty() ? std::string(".") : strDir) + "/" + strProgram;
        struct stat st;
        // The regular-file test is needed because access with X_OK also succeeds on a directory
        // that may be searched.
        if (stat(strCandidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(strCandidate.c_str(), X_OK) == 0)
            return strCandidate;
        nStart = nEnd + 1;
    }
    return std::string();
}

// Runs in the child between fork and exec: async-signal-safe calls only.
[[noreturn]] void ExecChild(const CSpawnRequest& req, const char* pszPath, char* const* argv, pid_t nParent,
                            int nErrorFd)
{
    // Done before exec, so the group already exists when Spawn returns and RunProgramWithInputPipe
    // can signal it by the program's id.
    if (req.bOwnGroup)
        setpgid(0, 0);
    if (req.bDeathSignal) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died before prctl took effect, and then no signal would ever come. A
        // changed parent id reveals that, and the child gives up.
        if (getppid() != nParent)
            _exit(127);
    }
    // A server started with its standard handles closed may have got descriptors 0 to 2 for the pipes:
    // move them out of the way before the standard handles are set.
    if (nErrorFd <= STDERR_FILENO)
        nErrorFd = fcntl(nErrorFd, F_DUPFD_CLOEXEC, 3);
    int nOutputFd = req.nOutputFd;
    if (nOutputFd >= 0 && nOutputFd <= STDERR_FILENO)
        nOutputFd = fcntl(nOutputFd, F_DUPFD_CLOEXEC, 3);
    int nInputFd = req.nInputFd;
    if (nInputFd >= 0 && nInputFd <= STDERR_FILENO)
        nInputFd = fcntl(nInputFd, F_DUPFD_CLOEXEC, 3);
    if (nOutputFd >= 0) {
        // dup2 leaves the close-on-exec flag off on the copy, so descriptors 0 to 2 survive exec
        // although the pipe ends themselves don't.
        dup2(nOutputFd, STDOUT_FILENO);
        dup2(nOutputFd, STDERR_FILENO);
    }
    if (nInputFd >= 0)
        dup2(nInputFd, STDIN_FILENO);
    // Only the standard handles go to the program: every other descriptor closes on exec.
    if (close_range(3, ~0u, CLOSE_RANGE_CLOEXEC) != 0) {
        // Fallback for a kernel that refuses close_range with this flag: the descriptors are
        // marked one at a time, up to 65535.
        for (int fd = 3; fd < 65536; ++fd)
            fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    // The signal mask is inherited through fork and exec. Without this a signal blocked in the
    // calling thread would stay blocked in the program.
    sigset_t set;
    sigemptyset(&set);
    sigprocmask(SIG_SETMASK, &set, nullptr);
    // An ignored signal stays ignored across exec, unlike a handler, so the default has to be put
    // back explicitly.
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);  // ignored by the server for its own writes only
    int nError = 0;
    if (!req.strFolder.empty() && chdir(req.strFolder.c_str()) != 0)
        nError = errno;
    else {
        // Returns only on failure. On success the close-on-exec flag closes nErrorFd, and Spawn
        // reads that end of data as "started".
        execve(pszPath, argv, environ);
        nError = errno;
    }
    ssize_t nIgnored = write(nErrorFd, &nError, sizeof(nError));
    (void)nIgnored;
    // _exit, not exit: the child must not run the parent's exit handlers or flush its copied stdio
    // buffers.
    _exit(127);
}

// The program's process id, or -1 with nError set (errno of the failed step).
pid_t Spawn(const CSpawnRequest& req, int& nError)
{
    // Start failures are reported through a pipe: the child writes errno if chdir or execve fails,
    // and a successful exec closes the pipe with nothing written. The call therefore blocks until
    // the program is really running or has failed, and a caller needs no guess from exit code 127.
    nError = 0;
    if (req.arrArgs.empty()) {
        nError = ENOENT;
        return -1;
    }
    std::string strPath = FindExecutable(req.arrArgs[0]);
    if (strPath.empty()) {
        nError = ENOENT;
        return -1;
    }
    // Built before the fork, because allocating in the child could deadlock on a heap lock that
    // another thread held at that moment.
    std::vector<char*> argv;
    for (const std::string& str : req.arrArgs)
        argv.push_back(const_cast<char*>(str.c_str()));
    // execve finds the end of the argument list by this null pointer.
    argv.push_back(nullptr);

    int fdsError[2];
    if (pipe2(fdsError, O_CLOEXEC) != 0) {
        nError = errno;
        return -1;
    }
    // Taken before the fork so that the child has a value to compare getppid with.
    const pid_t nParent = getpid();
    pid_t nPid = fork();
    if (nPid < 0) {
        nError = errno;
        close(fdsError[0]);
        close(fdsError[1]);
        return -1;
    }
    if (nPid == 0) {
        close(fdsError[0]);
        if (req.bDetach) {
            // The child starts a new session and forks again, then exits at once. The grandchild
            // loses its parent, so nobody here has to wait for it.
            setsid();
            pid_t nGrandchild = fork();
            if (nGrandchild != 0)
                _exit(nGrandchild < 0 ? 127 : 0);
        }
        ExecChild(req, strPath.c_str(), argv.data(), nParent, fdsError[1]);
    }
    // The parent's copy of the write end must go before the read, otherwise the read would never
    // see the end of data after a successful exec.
    close(fdsError[1]);
    int nChildError = 0;
    ssize_t nRead;
    do {
        nRead = read(fdsError[0], &nChildError, sizeof(nChildError));
    } while (nRead < 0 && errno == EINTR);
    close(fdsError[0]);
    if (req.bDetach) {
        int nStatus = 0;
        while (waitpid(nPid, &nStatus, 0) < 0 && errno == EINTR) {
        }
        // A failed second fork writes nothing to the pipe and shows only in the exit status 127 of
        // the first child, so it is turned into EAGAIN here.
        if (!WIFEXITED(nStatus) || WEXITSTATUS(nStatus) != 0)
            nChildError = nChildError ? nChildError : EAGAIN;
    }
    if (nRead > 0) {
        nError = nChildError ? nChildError : ENOEXEC;
        // The failed child is collected here so no zombie remains; a detached one was already
        // waited for above.
        if (!req.bDetach) {
            while (waitpid(nPid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        return -1;
    }
    if (req.bDetach && nChildError) {
        nError = nChildError;
        return -1;
    }
    // For a detached start this is the id of the first child, which has already been reaped. It
    // tells success only and must not be used to signal or wait.
    return nPid;
}

// False for a blank command line, which splits into no arguments. A caller may ignore that, as
// Spawn then fails with ENOENT.
bool MakeSpawnRequest(const CString& strCommandLine, const CString& strFolder, CSpawnRequest& req)
{
    for (const CString& strArg : CUtilities::SplitCommandLine(strCommandLine))
        req.arrArgs.push_back(strArg.ToUtf8());
    req.strFolder = strFolder.ToUtf8();
    return !req.arrArgs.empty();
}

// Windows' test: a byte-order mark, or text whose odd bytes are mostly zero (ASCII in UTF-16LE).
bool IsTextUnicode(const std::string& strBytes)
{
    if (strBytes.size() < 2 || strBytes.size() % 2 != 0)
        return false;
    // The casts matter: where char is signed, the byte FF would compare as -1.
    if (static_cast<BYTE>(strBytes[0]) == 0xFF && static_cast<BYTE>(strBytes[1]) == 0xFE)
        return true;
    size_t nZeroOdd = 0;
    size_t nZeroEven = 0;
    for (size_t i = 0; i + 1 < strBytes.size(); i += 2) {
        nZeroEven += strBytes[i] == 0;
        nZeroOdd += strBytes[i + 1] == 0;
    }
    const size_t nUnits = strBytes.size() / 2;
    // More than half the odd bytes must be zero and fewer than a quarter of the even ones. "Hi"
    // with CR LF in UTF-16 has 4 units and 4 zero odd bytes: 8 > 4 and 0 < 4, so it passes. The
    // same text in 8 bits has 2 units and no zeros: 0 > 2 fails.
    return nZeroOdd * 2 > nUnits && nZeroEven * 4 < nUnits;
}

// Tests by round trip: the bytes count as UTF-8 only if converting them to UTF-16 and back gives
// exactly the same bytes.
bool IsValidUtf8(const std::string& str)
{
    std::u16string strWide = Utf8ToUtf16(str);
    return Utf16ToUtf8(strWide) == str;
}

CString DecodeOutput(const std::string& strBytes, bool bUtf16)
{
    if (bUtf16) {
        std::u16string str;
        str.reserve(strBytes.size() / 2);
        // Low byte first: 41 00 gives 0x0041. A single byte left over at the end, as from output
        // cut off by a time-out, is dropped.
        for (size_t i = 0; i + 1 < strBytes.size(); i += 2)
            str.push_back(static_cast<char16_t>(static_cast<BYTE>(strBytes[i]) | (static_cast<BYTE>(strBytes[i + 1]) << 8)));
        if (!str.empty() && str[0] == 0xFEFF)
            str.erase(0, 1);
        return CString(std::move(str));
    }
    // Programs on this system write UTF-8; other 8-bit output is taken in the ANSI code page.
    return IsValidUtf8(strBytes) ? CString::FromUtf8(strBytes) : CString::FromAnsi(strBytes);
}

// Reads what the pipe holds now; false once every writer has closed it.
bool DrainPipe(int nFd, std::string& strBytes, std::string& strFirstChunk)
{
    // The descriptor must be non-blocking, or the read after the last waiting byte would hang
    // until the program writes again.
    char buf[1024];
    for (;;) {
        ssize_t n = read(nFd, buf, sizeof(buf));
        if (n > 0) {
            // The first read, at most 1024 bytes, is kept apart because RunProgramWithInputPipe
            // judges the encoding by it alone.
            if (strFirstChunk.empty() && strBytes.empty())
                strFirstChunk.assign(buf, static_cast<size_t>(n));
            strBytes.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0;  // EAGAIN: open and empty; 0: end of data
    }
}

// Created by RunProgramOnThread and deleted by the thread function, which owns it once the thread
// runs.
struct CRunProgramParams {
    CString m_strCommand;
    CString m_strFolder;
    // 0 sends the result to the application's thread.
    DWORD m_dwNotifyThreadId = 0;
    // 0 means that nobody is told: the program still runs, and its result is thrown away.
    UINT m_nMsg = 0;
    WPARAM m_wParam = 0;
    DWORD m_dwThreadId = 0;
};

UINT RunProgramOnThreadFnct(LPVOID pParam)
{
    auto* pRequest = static_cast<CRunProgramParams*>(pParam);
    SetThreadName(GetCurrentThreadId(), u"RunProgramOnThreadFnct Cmd %s - Workdir: %s",
                           pRequest->m_strCommand.GetString(), pRequest->m_strFolder.GetString());
    auto* pResult = new RunProgramResult;
    // No time limit: this thread lives as long as the program does.
    pResult->m_nExitCode = CUtilities::RunProgram(pRequest->m_strCommand, pRequest->m_strFolder, pResult->m_strOutput, INFINITE);
    bool bPosted = false;
    if (pRequest->m_nMsg != 0) {
        // A posted message carries the ownership of pResult with it, so the receiver has to delete
        // it.
        const LPARAM lParam = reinterpret_cast<LPARAM>(pResult);
        if (pRequest->m_dwNotifyThreadId != 0)
            bPosted = PostThreadMessage(pRequest->m_dwNotifyThreadId, pRequest->m_nMsg, pRequest->m_wParam, lParam);
        if (!bPosted) {
            // Second choice when no thread was named or the named one couldn't be posted to, for
            // example because it has ended.
            if (CWinApp* pApp = AfxGetApp())
                bPosted = pApp->PostThreadMessage(pRequest->m_nMsg, pRequest->m_wParam, lParam);
        }
    }
    if (!bPosted)
        delete pResult;
    delete pRequest;
    SetThreadName(GetCurrentThreadId(), u"");
    return 0;
}

// Not owned here: the editor must outlive every edit in progress. Atomic because it is set on one
// thread and read on the editing threads.
std::atomic<CUtilities::IFileEditor*> s_pFileEditor{nullptr};

struct CEditFileParams {
    CString m_strPath;
    CUtilities::PFN_FILE_EDITED m_pfnEnded;
    void* m_pContext;
};

// Finds out whether the user changed the file by comparing its CRC-32 before and after the edit,
// so saving identical content counts as no change. The callback is called on this worker thread,
// also when there is no editor or it couldn't be started.
UINT EditFileThreadFnct(LPVOID pParam)
{
    auto* pRequest = static_cast<CEditFileParams*>(pParam);
    CAppLog* pLog = GetAppLog();
    if (pLog)
        pLog->LogInfo(u"EditFileThreadFnct file %s", pRequest->m_strPath.GetString());
    const DWORD dwBefore = CCrc32::FileCrc32Win32(pRequest->m_strPath.GetString());
    // Loaded once, so the null test and the call use the same pointer even if SetFileEditor runs
    // in between.
    CUtilities::IFileEditor* pEditor = s_pFileEditor.load();
    if (!pEditor) {
        if (pLog)
            pLog->LogWarning(u"No program to edit files with: %s", pRequest->m_strPath.GetString());
    } else if (!pEditor->EditAndWait(pRequest->m_strPath) && pLog) {
        pLog->LogError(u"The editor of file %s could not be started", pRequest->m_strPath.GetString());
    }
    const DWORD dwAfter = CCrc32::FileCrc32Win32(pRequest->m_strPath.GetString());
    pRequest->m_pfnEnded(pRequest->m_pContext, dwBefore != dwAfter);
    delete pRequest;
    return 0;
}

}  // namespace

void CUtilities::SetFileEditor(IFileEditor* pEditor)
{
    s_pFileEditor.store(pEditor);
}

bool CUtilities::EditFileOnThread(const CString& strPath, PFN_FILE_EDITED pfnEnded, void* pContext)
{
    auto* pRequest = new CEditFileParams{strPath, pfnEnded, pContext};
    CWinThread* pThread = AfxBeginThread(EditFileThreadFnct, pRequest, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    // The request is deleted here only when no thread exists to do it; after ResumeThread it must
    // not be touched.
    if (!pThread) {
        delete pRequest;
        return false;
    }
    pThread->ResumeThread();
    return true;
}

bool CUtilities::WaitForObjectWithMessages(const CSyncHandle& hObject, DWORD dwSeconds)
{
    // Only the application's main thread handles messages while it waits. Other threads take the
    // plain blocking wait.
    CWinApp* pApp = AfxGetApp();
    if (!pApp || pApp->m_nThreadID != GetCurrentThreadId())
        return WaitForSingleObject(hObject, SecondsToMs(dwSeconds)) == WAIT_OBJECT_0;

    const bool bLimited = dwSeconds != INFINITE;
    const ULONGLONG nDeadline = GetTickCount64() + static_cast<ULONGLONG>(bLimited ? dwSeconds : 0) * 1000u;
    // A second limit beside the clock, counted in waits of 100 ms: 3 s gives 30. From 214748364 s
    // on, the count is fixed at 0x7FFFFFFF; for INFINITE it is never used up.
    ULONGLONG nSlices = dwSeconds >= 214748364u ? 0x7FFFFFFFu : static_cast<ULONGLONG>(dwSeconds) * 10u;
    for (;;) {
        // A spent budget still looks once: a handle signalled already counts, also for a time-out of 0.
        if (bLimited && nSlices-- == 0)
            return WaitForSingleObject(hObject, 0) == WAIT_OBJECT_0;
        // Messages that arrive during this wait are handled after at most 100 ms.
        DWORD dwWait = WaitForSingleObject(hObject, 100);
        // Everything but a time-out ends the wait, and only a signalled handle counts as success.
        if (dwWait != WAIT_TIMEOUT)
            return dwWait == WAIT_OBJECT_0;
        if (bLimited && GetTickCount64() >= nDeadline)
            return false;
        while (PumpOneMessage()) {
            // Checked after each message, so a steady stream of them can't hold the wait past its
            // deadline.
            if (bLimited && GetTickCount64() >= nDeadline)
                return WaitForSingleObject(hObject, 0) == WAIT_OBJECT_0;
        }
    }
}

// Unlike WaitForObjectWithMessages this handles messages on whichever thread calls it. The handle
// is tested before the time, so a time-out of 0 still looks at least once.
bool CUtilities::WaitForSingleObjectUsingDialog(const CSyncHandle& hObject, DWORD dwSeconds)
{
    // A hidden modal loop: the thread's messages are handled while the handle is polled every 5 ms.
    const DWORD dwTimeout = SecondsToMs(dwSeconds);
    const ULONGLONG nStart = GetTickCount64();
    for (;;) {
        DWORD dwWait = WaitForSingleObject(hObject, 0);
        if (dwWait == WAIT_OBJECT_0)
            return true;
        if (dwWait != WAIT_TIMEOUT)
            return false;
        if (dwTimeout != INFINITE && GetTickCount64() - nStart > dwTimeout)
            return false;
        // Stops at WM_QUIT too. The wait then goes on with that message still queued.
        while (PumpOneMessage()) {
        }
        Sleep(5);
    }
}

namespace {

// A write to the program's input that raises no SIGPIPE when the program has closed it: the signal is
// held for this thread and dropped, and the write fails with EPIPE.
ssize_t WriteInput(int nFd, const char* pData, size_t nSize)
{
    sigset_t setPipe, setOld;
    sigemptyset(&setPipe);
    sigaddset(&setPipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &setPipe, &setOld);
    ssize_t n = write(nFd, pData, nSize);
    // Saved because the signal calls below may change errno, by which the caller tells a closed
    // pipe from a full one.
    const int nError = errno;
    // If the caller had SIGPIPE blocked already, a pending one may be its own and is left alone.
    if (n < 0 && nError == EPIPE && !sigismember(&setOld, SIGPIPE)) {
        const timespec tsNoWait{};
        // The zero time-out makes this take a pending signal and return at once when there is
        // none.
        while (sigtimedwait(&setPipe, nullptr, &tsNoWait) > 0) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &setOld, nullptr);
    errno = nError;
    return n;
}

// RunProgram, with pInput (when not null) as the program's standard input.
int RunProgramWithInputPipe(const CString& strCommandLine, const CString& strFolder, const std::string* pInput,
                            CString& strOutput, DWORD dwTimeoutMs)
{
    strOutput.Empty();
    int fdsPipe[2];
    if (pipe2(fdsPipe, O_CLOEXEC) != 0)
        return RUNPROGRAM_ERROR_PIPE;
    // -1 stays in place when there is no input, and CSpawnRequest reads it as "inherit".
    int fdsInput[2] = {-1, -1};
    if (pInput && pipe2(fdsInput, O_CLOEXEC) != 0) {
        close(fdsPipe[0]);
        close(fdsPipe[1]);
        return RUNPROGRAM_ERROR_PIPE;
    }
    CSpawnRequest req;
    MakeSpawnRequest(strCommandLine, strFolder, req);
    req.nOutputFd = fdsPipe[1];
    req.nInputFd = fdsInput[0];
    req.bOwnGroup = true;
    req.bDeathSignal = true;
    int nError = 0;
    const pid_t nPid = Spawn(req, nError);
    // This process must not keep the ends handed to the program. An open write end would hide the
    // end of the output, and an open read end would hide that the program has closed its input.
    close(fdsPipe[1]);
    if (pInput)
        close(fdsInput[0]);
    int nInputFd = fdsInput[1];
    if (nPid < 0) {
        close(fdsPipe[0]);
        if (nInputFd >= 0)
            close(nInputFd);
        return RUNPROGRAM_ERROR_START;
    }
    // Set on this side's ends only. The two ends of a pipe have separate status flags, so the
    // program still sees ordinary blocking handles.
    fcntl(fdsPipe[0], F_SETFL, fcntl(fdsPipe[0], F_GETFL) | O_NONBLOCK);
    size_t nInputWritten = 0;
    if (nInputFd >= 0)
        fcntl(nInputFd, F_SETFL, fcntl(nInputFd, F_GETFL) | O_NONBLOCK);

    const bool bLimited = dwTimeoutMs != INFINITE;
    const ULONGLONG nDeadline = GetTickCount64() + (bLimited ? dwTimeoutMs : 0);
    std::string strBytes;
    std::string strFirstChunk;
    bool bPipeOpen = true;
    bool bEnded = false;
    bool bTimedOut = false;
    for (;;) {
        // The input goes in as the program takes it, the output is read meanwhile: neither pipe fills up
        // while the other waits. The input is closed once written, so the program sees its end.
        if (nInputFd >= 0 && nInputWritten == pInput->size()) {
            // Empty input gets here on the first pass (0 == 0), so the program reads end of data
            // at once.
            close(nInputFd);
            nInputFd = -1;
        }
        if (bPipeOpen || nInputFd >= 0) {
            pollfd pfds[2];
            nfds_t nFds = 0;
            if (bPipeOpen)
                pfds[nFds++] = pollfd{fdsPipe[0], POLLIN, 0};
            if (nInputFd >= 0)
                pfds[nFds++] = pollfd{nInputFd, POLLOUT, 0};
            // The result isn't needed, as both descriptors are non-blocking and are simply tried.
            // The 100 ms bound how late the end of the program or the time-out is noticed.
            poll(pfds, nFds, 100);
            if (bPipeOpen)
                bPipeOpen = DrainPipe(fdsPipe[0], strBytes, strFirstChunk);
            if (nInputFd >= 0) {
                const ssize_t n = WriteInput(nInputFd, pInput->data() + nInputWritten, pInput->size() - nInputWritten);
                if (n > 0) {
                    nInputWritten += static_cast<size_t>(n);
                } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                    close(nInputFd);  // the program closed its input
                    nInputFd = -1;
                }
            }
        } else {
            Sleep(10);
        }
        // Ended, not yet reaped: the zombie keeps the group id from being reused until the group is killed.
        siginfo_t info{};
        // With WNOHANG the call also returns 0 while the program still runs. info was zeroed, so
        // si_pid tells the two cases apart.
        const int nWait = waitid(P_PID, static_cast<id_t>(nPid), &info, WEXITED | WNOHANG | WNOWAIT);
        // ECHILD: children are reaped by the system (SIGCHLD ignored), so this one has ended.
        if ((nWait == 0 && info.si_pid == nPid) || (nWait < 0 && errno == ECHILD)) {
            // Collects what was written between the last read and the end. It doesn't wait for
            // descendants that still hold the pipe open.
            if (bPipeOpen)
                DrainPipe(fdsPipe[0], strBytes, strFirstChunk);
            bEnded = true;
            break;
        }
        // Tested after the end of the program, so one that finishes right at the deadline still
        // delivers its exit code.
        if (bLimited && GetTickCount64() >= nDeadline) {
            bTimedOut = true;
            break;
        }
    }
    // The program's own group goes with it, as a job would end its descendants.
    kill(-nPid, SIGKILL);
    int nStatus = 0;
    pid_t nReaped;
    do {
        nReaped = waitpid(nPid, &nStatus, 0);
    } while (nReaped < 0 && errno == EINTR);
    close(fdsPipe[0]);
    if (nInputFd >= 0)
        close(nInputFd);
    // Decoded before the time-out is handled, so the caller gets the partial output in that case
    // as well.
    strOutput = DecodeOutput(strBytes, IsTextUnicode(strFirstChunk));

    if (bTimedOut) {
        if (CAppLog* pLog = GetAppLog())
            pLog->LogDebug(2,
                           u"Timeout expired while waiting for external process:\r\n\tTimeout: %u ms\r\n\tProcess ID: "
                           u"%u\r\n\tCommand line: %s",
                           dwTimeoutMs, static_cast<DWORD>(nPid), strCommandLine.GetString());
        return RUNPROGRAM_ERROR_TIMEOUT;
    }
    // A program ended by a signal has no exit code, and one reaped by the system has lost it; both
    // give RUNPROGRAM_ERROR_EXITCODE.
    if (bEnded && nReaped == nPid && WIFEXITED(nStatus))
        return WEXITSTATUS(nStatus);
    return RUNPROGRAM_ERROR_EXITCODE;
}

}  // namespace

int CUtilities::RunProgram(const CString& strCommandLine, const CString& strFolder, CString& strOutput, DWORD dwTimeoutMs)
{
    // Null leaves the program with this process's standard input, whereas an empty string in
    // RunProgramWithInput gives it an input that ends immediately.
    return RunProgramWithInputPipe(strCommandLine, strFolder, nullptr, strOutput, dwTimeoutMs);
}

int CUtilities::RunProgramWithInput(const CString& strCommandLine, const CString& strFolder, const std::string& strInput,
                                    CString& strOutput, DWORD dwTimeoutMs)
{
    return RunProgramWithInputPipe(strCommandLine, strFolder, &strInput, strOutput, dwTimeoutMs);
}

// Runs this process's own executable again with other arguments. strArguments is appended as it
// stands, so the caller must quote where needed.
int CUtilities::RunHelperProcess(const CString& strArguments, CString& strOutput, DWORD dwTimeoutMs)
{
    char szExe[PATH_MAX];
    // readlink writes no terminating zero; the text is taken by the length n.
    ssize_t n = readlink("/proc/self/exe", szExe, sizeof(szExe) - 1);
    if (n <= 0)
        return RUNPROGRAM_ERROR_START;
    CString strCommand = QuoteArgument(CString::FromUtf8(std::string_view(szExe, static_cast<size_t>(n)))) + u" " + strArguments;
    CString strFolder;
    char szCwd[PATH_MAX];
    if (getcwd(szCwd, sizeof(szCwd))) {
        CString strCwd = CString::FromUtf8(szCwd);
        // A longer path leaves the folder empty, which comes to the same thing: the child then
        // simply keeps the inherited directory.
        if (strCwd.GetLength() < MAX_PATH_CHARS)
            strFolder = strCwd;
    }
    return RunProgram(strCommand, strFolder, strOutput, dwTimeoutMs);
}

bool CUtilities::StartProgram(const CString& strCommandLine, const CString& strFolder)
{
    CSpawnRequest req;
    if (!MakeSpawnRequest(strCommandLine, strFolder, req))
        return false;
    req.bDetach = true;
    int nError = 0;
    // True once the program has been executed; how it ends is never learned.
    return Spawn(req, nError) > 0;
}

DWORD CUtilities::RunProgramOnThread(const CString& strCommandLine, const CString& strFolder, DWORD dwNotifyThreadId,
                                     UINT nMsg, WPARAM wParam)
{
    auto* pRequest = new CRunProgramParams{strCommandLine, strFolder, dwNotifyThreadId, nMsg, wParam, 0};
    CWinThread* pThread = AfxBeginThread(RunProgramOnThreadFnct, pRequest, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    if (!pThread) {
        delete pRequest;
        return 0;
    }
    // Read while the thread is still suspended. Once resumed it may finish and delete the request,
    // and the thread object may be gone too.
    const DWORD dwThreadId = pThread->m_nThreadID;
    pRequest->m_dwThreadId = dwThreadId;
    pThread->ResumeThread();
    return dwThreadId;
}

bool CUtilities::RunCommandWithFile(const CString& strCommandTemplate, const CString& strPath)
{
    if (strPath.GetLength() >= MAX_PATH_CHARS)
        return false;
    // Quoted by the splitting rules, so the path stays one argument whatever characters it holds.
    const CString strQuoted = strPath.IsEmpty() ? CString() : QuoteArgument(strPath);
    CString strCommand;
    // Only the first %s is replaced. "edit %s -w" with the path "/a b" has nPos 5 and gives: edit
    // "/a b" -w. Without a placeholder the path is added at the end.
    int nPos = strCommandTemplate.Find(u"%s");
    if (nPos >= 0)
        strCommand = strCommandTemplate.Left(nPos) + strQuoted + strCommandTemplate.Mid(nPos + 2);
    else if (!strPath.IsEmpty())
        strCommand = strCommandTemplate + u" " + strQuoted;
    if (strCommand.IsEmpty() || strCommand.GetLength() > MAX_COMMAND_LINE)
        return false;
    return StartProgram(strCommand, CString());
}

// Looks only among the threads of this process; an id from another process gives false.
bool CUtilities::IsThreadRunning(DWORD dwThreadId)
{
    if (dwThreadId == 0)
        return false;
    char szPath[64];
    std::snprintf(szPath, sizeof(szPath), "/proc/self/task/%u/stat", dwThreadId);
    FILE* pFile = std::fopen(szPath, "re");
    if (!pFile)
        return false;
    char szStat[512] = {};
    size_t n = std::fread(szStat, 1, sizeof(szStat) - 1, pFile);
    std::fclose(pFile);
    // The state follows the name in brackets; a thread that has ended but is not yet joined shows Z or X.
    const char* pszClose = std::strrchr(szStat, ')');
    // Guards the read of the state, which stands two characters after the bracket: ") S" has S at
    // index 2.
    if (!pszClose || pszClose + 2 >= szStat + n)
        return false;
    const char chState = pszClose[2];
    return chState != 'Z' && chState != 'X';
}

bool CUtilities::GetProcessUser(DWORD dwProcessId, CString& strUser, CString& strDomain)
{
    // 0 stands for this process here, while GetProcessImagePath answers 0 with an empty string.
    const DWORD dwPid = dwProcessId ? dwProcessId : static_cast<DWORD>(getpid());
    char szPath[64];
    std::snprintf(szPath, sizeof(szPath), "/proc/%u", dwPid);
    struct stat st;
    if (stat(szPath, &st) != 0)
        return false;
    // The owner of the process's directory under /proc is taken as its user.
    return LookupUserAccount(static_cast<DWORD>(st.st_uid), &strUser, &strDomain);
}

CString CUtilities::GetProcessImagePath(DWORD dwProcessId)
{
    if (dwProcessId == 0)
        return CString();
    char szLink[64];
    std::snprintf(szLink, sizeof(szLink), "/proc/%u/exe", dwProcessId);
    char szPath[PATH_MAX];
    ssize_t n = readlink(szLink, szPath, sizeof(szPath) - 1);
    // Fails, and gives an empty path, for a process that has ended or whose link this user may not
    // read.
    if (n <= 0)
        return CString();
    return CString::FromUtf8(std::string_view(szPath, static_cast<size_t>(n)));
}

DWORD CUtilities::GetListeningProcessId(DWORD dwLocalPort)
{
    // The port comes in network byte order, so its two bytes are swapped. Port 8080 is 0x1F90 and
    // arrives as 0x901F: 0x1F shifted up, with 0x90 below it, gives 0x1F90.
    const unsigned nPort = ((dwLocalPort & 0xFF) << 8) | ((dwLocalPort >> 8) & 0xFF);
    FILE* pFile = std::fopen("/proc/net/tcp", "re");
    if (!pFile)
        return 0;
    unsigned long long nInode = 0;
    char szLine[512];
    while (!nInode && std::fgets(szLine, sizeof(szLine), pFile)) {
        unsigned nLocalPort = 0;
        unsigned nState = 0;
        unsigned long long nLineInode = 0;
        // sl local rem st tx:rx tr:when retrnsmt uid timeout inode
        if (std::sscanf(szLine, " %*u: %*x:%x %*x:%*x %x %*x:%*x %*x:%*x %*x %*u %*u %llu", &nLocalPort, &nState,
                        &nLineInode) == 3 &&
            nState == 0x0A && nLocalPort == nPort)
            nInode = nLineInode;
    }
    std::fclose(pFile);
    if (!nInode)
        return 0;
    char szTarget[64];
    // The table names no process, only the socket's inode. The owner is found by looking for a
    // descriptor whose link reads like this text.
    std::snprintf(szTarget, sizeof(szTarget), "socket:[%llu]", nInode);
    std::error_code ec;
    for (const auto& proc : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string strName = proc.path().filename().string();
        // Only directories with a purely numeric name are processes.
        if (strName.empty() || strName.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code ecFd;
        // With the error code, a process that has ended or whose descriptors may not be listed
        // yields no entries and is passed over.
        for (const auto& fd : std::filesystem::directory_iterator(proc.path() / "fd", ecFd)) {
            char szLink[64];
            ssize_t n = readlink(fd.path().c_str(), szLink, sizeof(szLink) - 1);
            // The first holder found is returned; a socket inherited across a fork can have
            // several.
            if (n > 0 && std::string_view(szLink, static_cast<size_t>(n)) == szTarget)
                return static_cast<DWORD>(std::stoul(strName));
        }
    }
    return 0;
}

std::vector<CString> CUtilities::SplitCommandLine(const CString& strCommandLine)
{
    std::vector<CString> arrArgs;
    const std::u16string_view sv = strCommandLine.view();
    auto isBlank = [](char16_t ch) { return ch == u' ' || ch == u'\t'; };
    size_t i = 0;
    while (i < sv.size() && isBlank(sv[i]))
        ++i;
    // A blank line gives an empty list; otherwise there is at least the program name.
    if (i >= sv.size())
        return arrArgs;
    // The program name: up to the closing quote or the first blank, backslashes as they stand.
    CString strProgram;
    if (sv[i] == u'"') {
        // With no closing quote the name runs to the end of the line.
        size_t nEnd = sv.find(u'"', i + 1);
        if (nEnd == std::u16string_view::npos)
            nEnd = sv.size();
        strProgram = CString(sv.substr(i + 1, nEnd - i - 1));
        i = nEnd < sv.size() ? nEnd + 1 : nEnd;
    } else {
        size_t nStart = i;
        while (i < sv.size() && !isBlank(sv[i]))
            ++i;
        strProgram = CString(sv.substr(nStart, i - nStart));
    }
    arrArgs.push_back(strProgram);
    for (;;) {
        while (i < sv.size() && isBlank(sv[i]))
            ++i;
        if (i >= sv.size())
            break;
        CString strArg;
        bool bQuoted = false;
        while (i < sv.size() && (bQuoted || !isBlank(sv[i]))) {
            if (sv[i] == u'\\') {
                size_t nSlashes = 0;
                while (i < sv.size() && sv[i] == u'\\') {
                    ++nSlashes;
                    ++i;
                }
                // Backslashes are special only before a quote: each pair gives one, and an odd one
                // left over makes the quote literal. Three and a quote give one backslash and a
                // quote character. After an even number i stays on the quote, and the next pass
                // treats it as a delimiter.
                if (i < sv.size() && sv[i] == u'"') {
                    strArg += CString(u'\\', static_cast<int>(nSlashes / 2));
                    if (nSlashes % 2) {
                        strArg += u'"';
                        ++i;
                    }
                } else {
                    strArg += CString(u'\\', static_cast<int>(nSlashes));
                }
                continue;
            }
            if (sv[i] == u'"') {
                // A doubled quote inside a quoted part gives one quote character, and the quoted
                // part goes on.
                if (bQuoted && i + 1 < sv.size() && sv[i + 1] == u'"') {
                    strArg += u'"';
                    i += 2;
                    continue;
                }
                // Quotes may open and close within an argument: a"b c"d is the single argument ab
                // cd. A lone pair gives an empty argument.
                bQuoted = !bQuoted;
                ++i;
                continue;
            }
            strArg += sv[i];
            ++i;
        }
        arrArgs.push_back(strArg);
    }
    return arrArgs;
}

// The counterpart of the argument rules in SplitCommandLine: what is quoted here is split back
// into the same single argument.
CString CUtilities::QuoteArgument(const CString& strArgument)
{
    // An empty argument has to be quoted or it would vanish. Backslashes alone need nothing, as
    // they are literal when no quote follows.
    if (!strArgument.IsEmpty() && strArgument.FindOneOf(u" \t\"") < 0)
        return strArgument;
    CString strQuoted(u'"');
    int nSlashes = 0;
    for (int i = 0; i < strArgument.GetLength(); ++i) {
        char16_t ch = strArgument[i];
        if (ch == u'\\') {
            ++nSlashes;
            continue;
        }
        // Before a quote the backslashes are doubled and one is added to escape it: one backslash
        // and a quote become three and a quote, which splitting turns back (3 / 2 = 1, remainder
        // 1).
        if (ch == u'"')
            strQuoted += CString(u'\\', nSlashes * 2 + 1);
        else
            strQuoted += CString(u'\\', nSlashes);
        nSlashes = 0;
        strQuoted += ch;
    }
    strQuoted += CString(u'\\', nSlashes * 2);
    strQuoted += u'"';
    return strQuoted;
}
