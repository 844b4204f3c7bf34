#include "infra/log/logfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <bit>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "infra/threads/winthreadex.h"
#include "platform/debug.h"
#include "platform/file.h"
#include "platform/lasterror.h"
#include "platform/msgloop.h"
#include "platform/synch.h"
#include "platform/timeutil.h"
#include "platform/trace.h"
#include "platform/winthread.h"
#include "tevcmn/timetools.h"

namespace {
constexpr int kOpenAttempts = 5;
constexpr DWORD kSharingRetryMs = 100;
constexpr size_t kBufferLimit = 64 * 1024;  // written out early past this, whatever the flush interval
constexpr int kMaxPathChars = 259;

// A log holds what the server does with people's data: a new file is its owner's alone (or its folder's
// group's, GetPrivateFileMode), whatever the umask.
int SystemOpen(const char* pszPath, int nFlags, mode_t /*nMode*/) { return OpenPrivateFile(pszPath, nFlags); }
ssize_t SystemWrite(int nFd, const void* pData, size_t nBytes) { return write(nFd, pData, nBytes); }
int SystemTruncate(int nFd, off_t nLength) { return ftruncate(nFd, nLength); }
int SystemClose(int nFd) { return close(nFd); }
constexpr CLogFileCalls kSystemCalls{&SystemOpen, &SystemWrite, &SystemTruncate, &SystemClose};

// The heap copy of a text that travels with a thread message: one allocation, freed by the handler.
struct CQueuedText {
    size_t nLength;
    char16_t szText[1];

    static CQueuedText* New(const CString& strText)
    {
        size_t nLength = static_cast<size_t>(strText.GetLength());
        auto* p = static_cast<CQueuedText*>(std::malloc(offsetof(CQueuedText, szText) + (nLength + 1) * sizeof(char16_t)));
        if (!p)
            return nullptr;
        p->nLength = nLength;
        std::memcpy(p->szText, strText.GetString(), (nLength + 1) * sizeof(char16_t));
        return p;
    }
    static void Free(CQueuedText* p) { std::free(p); }
    std::u16string_view View() const { return std::u16string_view(szText, nLength); }
};

// The last path component without its extension ('/' and '\' both separate).
CString FileTitle(const CString& strPath)
{
    int nSlash = std::max(strPath.ReverseFind(u'/'), strPath.ReverseFind(u'\\'));
    CString strName = strPath.Mid(nSlash + 1);
    int nDot = strName.ReverseFind(u'.');
    return nDot >= 0 ? strName.Left(nDot) : strName;
}

// The path without the extension of its last component.
CString WithoutExtension(const CString& strPath)
{
    int nSlash = std::max(strPath.ReverseFind(u'/'), strPath.ReverseFind(u'\\'));
    int nDot = strPath.ReverseFind(u'.');
    return nDot > nSlash ? strPath.Left(nDot) : strPath;
}

bool IsNameActive(const CString& strName) { return !strName.IsEmpty() && strName[0] != u';'; }

// Start of the period that contains tNowUtc: midnight or the last multiple of the period after it.
COleDateTime GetPeriodStart(const COleDateTime& tNowUtc, int nPeriodMinutes)
{
    if (tNowUtc.GetStatus() != COleDateTime::valid)
        return tNowUtc;
    int nMinuteOfDay = tNowUtc.GetHour() * 60 + tNowUtc.GetMinute();
    int nStart = nMinuteOfDay - nMinuteOfDay % nPeriodMinutes;
    return COleDateTime(tNowUtc.GetYear(), tNowUtc.GetMonth(), tNowUtc.GetDay(), nStart / 60, nStart % 60, 0);
}
}  // namespace

// ---- CLogTextFile --------------------------------------------------------------------------------------

namespace {
// The open log file: a descriptor with a write buffer, other writers kept out by an open-file-description
// lock (the deny-write share mode), the byte-order mark written first into an empty file. Not
// CStdioFileEx: that asks the stream for its position before every text (a system call per line here),
// converts unit by unit and takes the share mode without enforcing it.
//
// A write that fails part-way cuts the file back to the end of the last text that reached it whole, so
// that the next text does not continue a torn one, and closes the file. Where the file cannot be cut
// back, the next text written into it starts on a new line.
class CLogTextFile {
public:
    ~CLogTextFile()
    {
        UINT nLost = 0;
        Close(nLost);
    }
    void SetCalls(const CLogFileCalls* pCalls) { m_pCalls = pCalls ? pCalls : &kSystemCalls; }

    // Creates a missing file, never truncates, positions at the end. False with the Windows error code
    // (32 sharing violation, ...).
    bool Open(const CString& strPath, DWORD& dwError);
    bool IsOpen() const { return m_nFd >= 0; }
    void Append(std::u16string_view svText);
    size_t GetBufferedBytes() const { return m_strBuffer.size(); }
    // Writes the buffer out. False, with the number of buffered texts that did not reach the file whole,
    // after a failure; the file is closed then.
    bool Flush(UINT& nLost);
    // Flush and close; false when either failed.
    bool Close(UINT& nLost);
    // The texts the last failed flushes lost, oldest first; taken once.
    std::vector<std::u16string> TakeLost() { return std::exchange(m_arrLost, {}); }

private:
    bool CloseDescriptor();

    const CLogFileCalls* m_pCalls = &kSystemCalls;
    int m_nFd = -1;
    CString m_strPath;
    ULONGLONG m_nOnDisk = 0;            // bytes in the file
    std::string m_strBuffer;            // bytes not yet written
    std::vector<size_t> m_arrTextStarts;  // where each buffered text starts in m_strBuffer
    std::vector<size_t> m_arrTextEnds;    // where each buffered text ends in m_strBuffer
    std::vector<std::u16string> m_arrLost;
    CString m_strTornPath;              // a file left ending inside a text
    bool m_bTorn = false;               // the open file is that one: the next text starts a new line
};

bool CLogTextFile::Open(const CString& strPath, DWORD& dwError)
{
    IgnoreFileSizeLimitSignal();
    std::string strUtf8 = strPath.ToUtf8();
    int nFd = m_pCalls->pfnOpen(strUtf8.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (nFd < 0) {
        dwError = static_cast<DWORD>(CFileException::OsErrorFromErrno(errno));
        return false;
    }
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(nFd, F_OFD_SETLK, &lock) != 0) {
        dwError = (errno == EAGAIN || errno == EACCES) ? ERROR_SHARING_VIOLATION
                                                      : static_cast<DWORD>(CFileException::OsErrorFromErrno(errno));
        m_pCalls->pfnClose(nFd);
        return false;
    }
    // A log an older install left readable by others is made private like a new one.
    RestrictPrivateFileMode(nFd, strUtf8);
    off_t nEnd = lseek(nFd, 0, SEEK_END);
    m_nFd = nFd;
    m_strPath = strPath;
    m_nOnDisk = nEnd > 0 ? static_cast<ULONGLONG>(nEnd) : 0;
    m_bTorn = !m_strTornPath.IsEmpty() && m_strTornPath == strPath;
    return true;
}

void CLogTextFile::Append(std::u16string_view svText)
{
    if (m_nFd < 0)
        return;
    if (m_strBuffer.empty()) {
        if (m_nOnDisk == 0)
            m_strBuffer.append("\xFF\xFE", 2);
        if (m_bTorn) {
            if (m_nOnDisk % 2 != 0)
                m_strBuffer.push_back('\0');  // back in step with the UTF-16 code units
            m_strBuffer.append("\r\0\n\0", 4);
        }
    }
    // UTF-16 little-endian: the code units as they lie in memory on this (little-endian) machine.
    static_assert(std::endian::native == std::endian::little);
    m_arrTextStarts.push_back(m_strBuffer.size());
    m_strBuffer.append(reinterpret_cast<const char*>(svText.data()), svText.size() * sizeof(char16_t));
    m_arrTextEnds.push_back(m_strBuffer.size());
}

bool CLogTextFile::Flush(UINT& nLost)
{
    nLost = 0;
    if (m_nFd < 0 || m_strBuffer.empty())
        return true;
    size_t nDone = 0;
    while (nDone < m_strBuffer.size()) {
        ssize_t nWritten = m_pCalls->pfnWrite(m_nFd, m_strBuffer.data() + nDone, m_strBuffer.size() - nDone);
        if (nWritten < 0 && errno == EINTR)
            continue;
        if (nWritten <= 0)
            break;
        nDone += static_cast<size_t>(nWritten);
    }
    const size_t nTexts = m_arrTextEnds.size();
    if (nDone == m_strBuffer.size()) {
        m_nOnDisk += nDone;
        m_bTorn = false;
        m_strTornPath.Empty();
    } else {
        size_t nKeep = 0;
        size_t nWhole = 0;
        while (nWhole < nTexts && m_arrTextEnds[nWhole] <= nDone)
            nKeep = m_arrTextEnds[nWhole++];
        if (nWhole > 0) {  // the new line of a torn file went out with the first text
            m_bTorn = false;
            m_strTornPath.Empty();
        }
        if (nDone > nKeep && m_pCalls->pfnTruncate(m_nFd, static_cast<off_t>(m_nOnDisk + nKeep)) != 0)
            m_strTornPath = m_strPath;
        nLost = static_cast<UINT>(nTexts - nWhole);
        for (size_t i = nWhole; i < nTexts; ++i) {
            std::u16string strText((m_arrTextEnds[i] - m_arrTextStarts[i]) / sizeof(char16_t), u'\0');
            std::memcpy(strText.data(), m_strBuffer.data() + m_arrTextStarts[i], strText.size() * sizeof(char16_t));
            m_arrLost.push_back(std::move(strText));
        }
    }
    m_strBuffer.clear();
    m_arrTextStarts.clear();
    m_arrTextEnds.clear();
    if (nLost == 0)
        return true;
    CloseDescriptor();  // the next text opens the file again, wherever the failure came from
    return false;
}

bool CLogTextFile::Close(UINT& nLost)
{
    if (m_nFd < 0)
        return true;
    bool bFlushed = Flush(nLost);
    return CloseDescriptor() && bFlushed;
}

bool CLogTextFile::CloseDescriptor()
{
    if (m_nFd < 0)
        return true;
    int nFd = m_nFd;
    m_nFd = -1;
    m_nOnDisk = 0;
    m_bTorn = false;
    return m_pCalls->pfnClose(nFd) == 0;  // drops the lock with the last descriptor of the description
}
}  // namespace

// ---- CLogFile::Core ----------------------------------------------------------------------------------

// Everything a log is: its file state and its writer thread. Shared by the log and each run of the
// writer thread, so that a run stuck in the file system outlives a log that gave up waiting for it.
class CLogFile::Core : public std::enable_shared_from_this<Core> {
public:
    explicit Core(const CString& strName);
    ~Core();

    bool IsFilePeriodActive() const;
    void UpdateActive();
    void UpdateFileName();
    void ChangeFileName(const CString& strName);
    bool OpenFile();
    // bMoreQueued: further texts wait in the writer thread's queue, so a due flush waits until the
    // queue runs dry (a crash loses the same texts either way: they are in memory until written).
    bool _Write(std::u16string_view svText, bool bMoreQueued = false);
    // File lock held, file open: one text into the file, with the flush it may bring.
    bool WriteText(std::u16string_view svText, bool bMoreQueued);
    // File lock held, file open: the line that reports lost texts, written out at once.
    bool WriteLostLines();
    bool WriteOut();  // file lock held: the buffer to the file, without the flush's period check
    void FlushIfDue();
    bool IsPastBoundary();  // file lock held
    bool FlushFile();
    bool CloseFile();
    bool IsThreadRunning();
    void PostToThread(UINT nMsg, const CString* pText);
    void PostText(Thread* pThread, UINT nMsg, const CString* pText);
    // Thread lock held: WM_QUIT behind everything queued, then waits for the thread's very end, up to
    // the stop time-out; false when it did not end.
    bool StopThread(Thread* pThread);
    // A text that will never be written.
    void CountLost(UINT nMsg, const CString* pText);
    // Counts a lost text and hands it to the owner's handler.
    void OnTextLost(std::u16string_view svText);
    // File lock held: the texts the failed flushes lost, each counted and handed on.
    void OnFlushLost();

    bool Open();
    bool Close();
    bool Flush();
    bool Write(const CString& strText);
    void SetFileName(const CString& strName);
    void SetHeader(LPCTSTR pszHeader, bool bNewFilesOnly);
    void SetFilePeriod(int nMinutes);
    void SetThreaded(bool bThreaded);

    std::recursive_mutex m_mtxFile;  // file state below, up to m_dtNextBoundary
    CString m_strConfiguredName;
    CString m_strCurrentName;
    CString m_strHeader;
    bool m_bHeaderNewFilesOnly = false;
    bool m_bHeaderWritten = false;
    CLogTextFile m_file;
    int m_nLinesSinceFlush = 0;
    bool m_bFlushDue = false;  // a flush was put off while texts were queued
    std::function<CString(UINT)> m_fnLostFormat;
    COleDateTime m_dtNextBoundary;
    std::mutex m_mtxLostHandler;
    std::function<void(std::u16string_view, UINT)> m_fnLostHandler;

    std::atomic<int> m_nFlushInterval{1};
    std::atomic<int> m_nQueuedTexts{0};  // texts posted to the writer thread and not yet written
    std::atomic<UINT> m_nLostLines{0};   // texts lost and not yet reported in the file

    std::atomic<bool> m_bThreaded{true};
    CCriticalSection m_csThread;  // the writer-thread pointer and the threaded flag
    CCriticalSection m_csPost;    // orders posts against the writer thread's decision to end
    CSyncHandle m_hGate;          // unsignalled while an idle writer thread is ending
    // Posts while the writer thread runs and nothing stops it take only this lock, shared; whoever
    // ends the thread (idle end, stop) clears m_bFastPost under it, exclusive, before its quit message.
    std::shared_mutex m_rwFastPost;
    bool m_bFastPost = false;
    std::atomic<bool> m_bGateOpen{true};  // mirrors the gate; reset only under m_csPost
    // A stop or an end of the writer thread was given up on; nobody waits for it again until it ends.
    std::atomic<bool> m_bWriterStuck{false};
    std::atomic<Thread*> m_pThread{nullptr};

    std::mutex m_mtxActive;  // the three flags below change together
    std::atomic<bool> m_bEnabled{false};
    std::atomic<bool> m_bNameActive{false};
    std::atomic<bool> m_bActive{false};
    std::atomic<int> m_nFilePeriod{0};  // minutes, 0 = unset

    std::atomic<UINT> m_nCloseAfterMs{5000};
    std::atomic<UINT> m_nQuitAfterMs{60000};
    std::atomic<DWORD> m_dwStopTimeoutMs{CWinThreadEx::WAIT_LIMIT_MS};
    UINT m_nQueueCapacity = 10000;
};

// ---- CLogFile::Thread ----------------------------------------------------------------------------------

class CLogFile::Thread : public CWinThreadEx {
public:
    explicit Thread(Core* pLogFile)
        : CWinThreadEx(WM_LOGFILE_OPEN, WM_LOGFILE_UPDATENAME, 0), m_pLogFile(pLogFile)
    {
        m_bAutoDelete = FALSE;
        m_nQueueCapacity = pLogFile->m_nQueueCapacity;
    }

    // Post and thread locks held: starts the thread, which opens the file first. True also while a
    // thread started earlier is still starting.
    bool Launch();
    // Thread lock held: from the start until the thread has ended, its last steps after ExitInstance
    // (closing the file) included.
    bool IsAlive() const { return !m_hRun.IsNull() && WaitForSingleObject(m_hRun, 0) == WAIT_TIMEOUT; }
    bool WaitEnded(DWORD dwMilliseconds) const
    {
        return m_hRun.IsNull() || WaitForSingleObject(m_hRun, dwMilliseconds) == WAIT_OBJECT_0;
    }

    // A line about the writer thread written from the writer thread would be posted back to it.
    void TraceDebugV(LPCTSTR /*pszFormat*/, CFormatArgs /*args*/) override {}
    void TraceErrorV(LPCTSTR /*pszFormat*/, CFormatArgs /*args*/) override {}

    BOOL InitInstance() override;
    BOOL OnIdle(LONG lCount) override;
    BOOL PreTranslateMessage(MSG& msg) override;
    BOOL OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) override;
    int ExitInstance() override;
    // The end of a run: it lets go of the log, which may delete the log and this object with it.
    void Delete() override;

protected:
    void GetThreadName() override { m_strName = BuildName(); }
    void OnMessageDropped(UINT nMsg, WPARAM wParam, LPARAM lParam) override;

private:
    static bool IsOwnMessage(UINT nMsg) { return nMsg >= WM_LOGFILE_OPEN && nMsg <= WM_LOGFILE_UPDATENAME; }
    CString BuildName();
    bool IsFileOpen()
    {
        std::lock_guard lock(m_pLogFile->m_mtxFile);
        return m_pLogFile->m_file.IsOpen();
    }
    void OnTimer(UINT_PTR nIdEvent);
    void KillTimers();

    // The running thread's hold on the log, taken over from m_pStartHold when the run starts.
    static thread_local std::shared_ptr<Core> s_pRunHold;

    Core* m_pLogFile;
    UINT_PTR m_nIdleTimer = 0;
    UINT_PTR m_nCloseTimer = 0;
    // From Launch until the new run has started: its hold on the log.
    std::shared_ptr<Core> m_pStartHold;
    std::atomic<bool> m_bStarting{false};
    // The last run's thread handle: the base lets go of its own at the end of ExitInstance, before the
    // thread has closed the file and left the object.
    CSyncHandle m_hRun;
};

thread_local std::shared_ptr<CLogFile::Core> CLogFile::Thread::s_pRunHold;

bool CLogFile::Thread::Launch()
{
    if (m_bStarting.load(std::memory_order_acquire))
        return true;
    m_pStartHold = m_pLogFile->shared_from_this();
    m_bStarting.store(true, std::memory_order_release);
    if (!Start(false)) {  // not reported: errors of the writer thread object are not logged
        m_bStarting = false;
        m_pStartHold.reset();
        return false;
    }
    m_hRun = m_hThread;  // no run can end meanwhile: an ending one needs the post or the thread lock
    PostRangeMessage(WM_LOGFILE_OPEN, 0, 0);
    return true;
}

CString CLogFile::Thread::BuildName()
{
    CString strName;
    std::lock_guard lock(m_pLogFile->m_mtxFile);
    strName.Format(u"Logging thread %s", FileTitle(m_pLogFile->m_strCurrentName).GetString());
    return strName;
}

BOOL CLogFile::Thread::InitInstance()
{
    s_pRunHold = std::move(m_pStartHold);
    SetName(BuildName());  // the file may have changed since the last run
    BOOL bResult = CWinThreadEx::InitInstance();
    m_bStarting.store(false, std::memory_order_release);  // running from here on
    return bResult;
}

void CLogFile::Thread::Delete()
{
    std::shared_ptr<Core> pHold = std::move(s_pRunHold);
    pHold.reset();  // nothing of this object is touched after this
}

BOOL CLogFile::Thread::OnIdle(LONG lCount)
{
    CWinThreadEx::OnIdle(lCount);
    m_pLogFile->FlushIfDue();
    if (m_nIdleTimer == 0)
        m_nIdleTimer = ::SetTimer(0, m_pLogFile->m_nQuitAfterMs);
    if (m_nCloseTimer == 0 && IsFileOpen())
        m_nCloseTimer = ::SetTimer(0, m_pLogFile->m_nCloseAfterMs);
    return FALSE;
}

BOOL CLogFile::Thread::PreTranslateMessage(MSG& msg)
{
    if (IsOwnMessage(msg.message))
        KillTimers();
    return CWinThreadEx::PreTranslateMessage(msg);
}

BOOL CLogFile::Thread::OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    if (nMsg == WM_TIMER) {
        OnTimer(static_cast<UINT_PTR>(wParam));
        return TRUE;
    }
    if (!IsOwnMessage(nMsg))
        return FALSE;
    std::unique_ptr<CQueuedText, void (*)(CQueuedText*)> pText(reinterpret_cast<CQueuedText*>(lParam),
                                                                &CQueuedText::Free);
    switch (nMsg) {
    case WM_LOGFILE_OPEN:
        m_pLogFile->OpenFile();
        break;
    case WM_LOGFILE_CLOSE:
        m_pLogFile->CloseFile();
        break;
    case WM_LOGFILE_FLUSH:
        m_pLogFile->FlushFile();
        break;
    case WM_LOGFILE_WRITE:
        if (pText)
            m_pLogFile->_Write(pText->View(), --m_pLogFile->m_nQueuedTexts > 0);
        break;
    case WM_LOGFILE_SETNAME:
        if (pText)
            m_pLogFile->ChangeFileName(CString(pText->View()));
        SetName(BuildName());
        break;
    case WM_LOGFILE_UPDATENAME:
        m_pLogFile->UpdateFileName();
        break;
    default:
        break;
    }
    return TRUE;
}

void CLogFile::Thread::OnMessageDropped(UINT nMsg, WPARAM /*wParam*/, LPARAM lParam)
{
    if (!IsOwnMessage(nMsg))
        return;
    auto* pText = reinterpret_cast<CQueuedText*>(lParam);
    if (nMsg == WM_LOGFILE_WRITE && pText) {
        --m_pLogFile->m_nQueuedTexts;
        m_pLogFile->OnTextLost(pText->View());
    }
    CQueuedText::Free(pText);
}

void CLogFile::Thread::OnTimer(UINT_PTR nIdEvent)
{
    if (nIdEvent == m_nIdleTimer && m_nIdleTimer != 0) {
        ::KillTimer(m_nIdleTimer);
        m_nIdleTimer = 0;
        // A poster holding the post lock is about to give this thread work (or waits for a Close that
        // stops it): no idle end then, and no waiting for that poster either.
        if (!m_pLogFile->m_csPost.TryLock())
            return;
        {
            std::unique_lock lock(m_pLogFile->m_rwFastPost);
            m_pLogFile->m_bFastPost = false;
        }
        m_pLogFile->m_bGateOpen = false;
        ResetEvent(m_pLogFile->m_hGate);
        m_pLogFile->m_csPost.Unlock();
        PostRangeMessage(WM_QUIT, 0, 0);  // behind whatever still waits in the backup queue
        return;
    }
    if (nIdEvent == m_nCloseTimer && m_nCloseTimer != 0) {
        ::KillTimer(m_nCloseTimer);
        m_nCloseTimer = 0;
        m_pLogFile->CloseFile();
    }
}

void CLogFile::Thread::KillTimers()
{
    if (m_nIdleTimer != 0) {
        ::KillTimer(m_nIdleTimer);
        m_nIdleTimer = 0;
    }
    if (m_nCloseTimer != 0) {
        ::KillTimer(m_nCloseTimer);
        m_nCloseTimer = 0;
    }
}

int CLogFile::Thread::ExitInstance()
{
    KillTimers();
    int nResult = CWinThreadEx::ExitInstance();
    m_pLogFile->CloseFile();
    m_pLogFile->m_bWriterStuck = false;
    m_pLogFile->m_bGateOpen = true;
    SetEvent(m_pLogFile->m_hGate);
    return nResult;
}

// ---- CLogFile::Core ----------------------------------------------------------------------------------

CLogFile::Core::Core(const CString& strName)
    : m_strConfiguredName(strName), m_hGate(CreateEvent(TRUE, TRUE)), m_bNameActive(IsNameActive(strName))
{
    m_dtNextBoundary.SetStatus(COleDateTime::null);
}

CLogFile::Core::~Core()
{
    // The last holder: no run of the writer thread is left (a run lets go of the log as its last step).
    delete m_pThread.exchange(nullptr);
}

void CLogFile::Core::UpdateActive()
{
    std::lock_guard lock(m_mtxActive);
    m_bActive = m_bEnabled && m_bNameActive;
}

bool CLogFile::Core::IsThreadRunning()
{
    CSingleLock lock(&m_csThread, TRUE);
    Thread* pThread = m_pThread;
    return pThread && pThread->IsAlive();
}

void CLogFile::Core::SetFileName(const CString& strName)
{
    if (m_bThreaded && IsThreadRunning()) {
        PostToThread(WM_LOGFILE_SETNAME, &strName);
        return;
    }
    ChangeFileName(strName);
}

void CLogFile::Core::SetHeader(LPCTSTR pszHeader, bool bNewFilesOnly)
{
    {
        std::lock_guard lock(m_mtxFile);
        m_strHeader = pszHeader;
        m_bHeaderNewFilesOnly = bNewFilesOnly;
        if (bNewFilesOnly && !m_strHeader.IsEmpty()) {
            m_strHeader.Trim(u" \r\n");
            m_strHeader += u"\r\n\r\n";
        }
    }
    if (!bNewFilesOnly && pszHeader && *pszHeader)
        Open();
}

void CLogFile::Core::SetFilePeriod(int nMinutes)
{
    ASSERT(nMinutes >= 0 || nMinutes == -1);
    ASSERT(nMinutes <= 1440);
    nMinutes = std::min(nMinutes, 1440);
    m_nFilePeriod = nMinutes <= 0 ? 0 : nMinutes;
    if (!m_bThreaded) {
        UpdateFileName();
        return;
    }
    if (IsThreadRunning())
        PostToThread(WM_LOGFILE_UPDATENAME, nullptr);
}

void CLogFile::Core::SetThreaded(bool bThreaded)
{
    CSingleLock lock(&m_csThread, TRUE);
    if (m_bThreaded && !bThreaded) {
        // A writer thread stuck in the file system keeps the file work: the caller would wait for it.
        if (Thread* pThread = m_pThread; pThread && !StopThread(pThread))
            return;
    }
    m_bThreaded = bThreaded;
}

bool CLogFile::Core::Open()
{
    if (!m_bActive)
        return true;
    if (!m_bThreaded)
        return OpenFile();
    PostToThread(WM_LOGFILE_OPEN, nullptr);
    return true;
}

bool CLogFile::Core::Close()
{
    if (!m_bThreaded)
        return CloseFile();
    CSingleLock lock(&m_csThread, TRUE);
    Thread* pThread = m_pThread;
    return !pThread || StopThread(pThread);
}

bool CLogFile::Core::StopThread(Thread* pThread)
{
    if (!pThread->IsAlive())
        return true;
    {
        std::unique_lock lock(m_rwFastPost);
        m_bFastPost = false;  // later posts wait for the thread lock, and so come after the quit
    }
    pThread->Stop(false);
    if (pThread->WaitEnded(m_bWriterStuck ? 0 : m_dwStopTimeoutMs.load()))
        return true;
    m_bWriterStuck = true;
    return false;
}

bool CLogFile::Core::Flush()
{
    if (!m_bThreaded)
        return FlushFile();
    if (!m_bActive && !IsThreadRunning())
        return true;  // no file open, and none to open
    PostToThread(WM_LOGFILE_FLUSH, nullptr);
    return true;
}

bool CLogFile::Core::Write(const CString& strText)
{
    if (!m_bActive || strText.IsEmpty())
        return true;
    if (!m_bThreaded)
        return _Write(strText.view());
    Thread* pThread = m_pThread;
    if (pThread && AfxGetThread() == pThread) {
        // A line the writer thread logs itself (its own start or end, say): written at once.
        FlushFile();
        bool bWritten = _Write(strText.view());
        bool bClosed = CloseFile();
        return bWritten && bClosed;
    }
    PostToThread(WM_LOGFILE_WRITE, &strText);
    return true;
}

void CLogFile::Core::CountLost(UINT nMsg, const CString* pText)
{
    if (nMsg == WM_LOGFILE_WRITE && pText && !pText->IsEmpty())
        OnTextLost(pText->view());
}

void CLogFile::Core::OnTextLost(std::u16string_view svText)
{
    const UINT nLost = ++m_nLostLines;
    std::function<void(std::u16string_view, UINT)> fnHandler;
    {
        std::lock_guard lock(m_mtxLostHandler);
        fnHandler = m_fnLostHandler;
    }
    if (fnHandler)
        fnHandler(svText, nLost);
}

void CLogFile::Core::OnFlushLost()
{
    for (const std::u16string& strText : m_file.TakeLost())
        OnTextLost(strText);
}

void CLogFile::Core::PostToThread(UINT nMsg, const CString* pText)
{
    {
        std::shared_lock lock(m_rwFastPost);
        if (m_bFastPost) {
            PostText(m_pThread, nMsg, pText);
            return;
        }
    }
    CSingleLock lockPost(&m_csPost, TRUE);
    // An ending writer thread must have ended before the next one starts. One that does not end (stuck
    // in the file system) is waited for once, up to the stop time-out; its texts are lost meanwhile.
    if (!m_bGateOpen &&
        WaitForSingleObject(m_hGate, m_bWriterStuck ? 0 : m_dwStopTimeoutMs.load()) != WAIT_OBJECT_0) {
        m_bWriterStuck = true;
        CountLost(nMsg, pText);
        return;
    }
    CSingleLock lockThread(&m_csThread, TRUE);
    Thread* pThread = m_pThread;
    if (!pThread) {
        pThread = new Thread(this);
        m_pThread = pThread;
    }
    if (!pThread->IsRunning() && !pThread->Launch()) {
        CountLost(nMsg, pText);
        return;
    }
    std::unique_lock lock(m_rwFastPost);
    PostText(pThread, nMsg, pText);
    m_bFastPost = true;
}

void CLogFile::Core::PostText(Thread* pThread, UINT nMsg, const CString* pText)
{
    // A new name travels even when empty: no parameter would mean no change.
    CQueuedText* pCopy = nullptr;
    if (pText && (!pText->IsEmpty() || nMsg == WM_LOGFILE_SETNAME)) {
        pCopy = CQueuedText::New(*pText);
        if (!pCopy) {
            CountLost(nMsg, pText);
            return;
        }
    }
    if (nMsg == WM_LOGFILE_WRITE && pCopy)
        ++m_nQueuedTexts;
    pThread->PostRangeMessage(nMsg, 0, reinterpret_cast<LPARAM>(pCopy));  // a refused copy is freed on drop
}

bool CLogFile::Core::IsFilePeriodActive() const
{
    int nPeriod = m_nFilePeriod;
    return nPeriod > 0 && nPeriod <= 1440;
}

void CLogFile::Core::UpdateFileName()
{
    std::lock_guard lock(m_mtxFile);
    CString strOldName = m_strCurrentName;
    COleDateTime tNow = CTimeTools::GetCurrentTimeUTC();
    int nPeriod = m_nFilePeriod;
    if (m_strConfiguredName.IsEmpty()) {
        m_strCurrentName.Empty();  // no name: no period file either
    } else if (IsFilePeriodActive()) {
        CString strBase = WithoutExtension(m_strConfiguredName.Left(kMaxPathChars));
        CString strStart = GetPeriodStart(tNow, nPeriod).Format(nPeriod < 1440 ? u"%Y-%m-%d %Hh%M" : u"%Y-%m-%d");
        m_strCurrentName.Format(u"%s [%s].txt", strBase.GetString(), strStart.GetString());
    } else {
        m_strCurrentName = m_strConfiguredName;
    }
    m_dtNextBoundary = GetNextBoundary(tNow, IsFilePeriodActive() ? nPeriod : 0);
    if (m_strCurrentName != strOldName)
        CloseFile();
}

void CLogFile::Core::ChangeFileName(const CString& strName)
{
    {
        std::lock_guard lock(m_mtxFile);
        if (strName.CompareNoCase(m_strConfiguredName) == 0)
            return;
        CloseFile();
        m_strConfiguredName = strName;
        m_bNameActive = IsNameActive(strName);
        UpdateFileName();
    }
    UpdateActive();
}

bool CLogFile::Core::OpenFile()
{
    std::lock_guard lock(m_mtxFile);
    if (m_file.IsOpen())
        return true;
    if (!m_bActive)
        return false;  // an inactive log creates no file, not even for its header
    UpdateFileName();
    if (m_strCurrentName.IsEmpty())
        return false;
    std::string strUtf8 = m_strCurrentName.ToUtf8();
    bool bNewFile = access(strUtf8.c_str(), R_OK) != 0;
    for (int nAttempt = 1;; ++nAttempt) {
        DWORD dwError = 0;
        if (m_file.Open(m_strCurrentName, dwError))
            break;
        if (dwError != ERROR_SHARING_VIOLATION || nAttempt == kOpenAttempts)
            return false;
        Sleep(kSharingRetryMs);
    }
    if (!m_strHeader.IsEmpty() && (bNewFile || (!m_bHeaderNewFilesOnly && !m_bHeaderWritten))) {
        WriteText(m_strHeader.view(), false);
        m_bHeaderWritten = true;
    }
    return m_file.IsOpen();
}

bool CLogFile::Core::IsPastBoundary()
{
    return m_dtNextBoundary.GetStatus() == COleDateTime::valid && m_dtNextBoundary < CTimeTools::GetCurrentTimeUTC();
}

void CLogFile::Core::FlushIfDue()
{
    std::lock_guard lock(m_mtxFile);
    if (m_bFlushDue)
        FlushFile();
}

bool CLogFile::Core::_Write(std::u16string_view svText, bool bMoreQueued)
{
    std::lock_guard lock(m_mtxFile);
    if (!m_file.IsOpen() && !OpenFile()) {
        if (!m_bActive)
            return true;  // switched off after the text was queued: dropped as an inactive log drops it
        TRACE(u"CLogFile::_Write - FAILED TO OPEN FILE! Text: %s\r\n", CString(svText).GetString());
        OnTextLost(svText);
        return false;
    }
    if (m_nLostLines.load() > 0 && !WriteLostLines()) {
        OnTextLost(svText);
        return false;
    }
    return WriteText(svText, bMoreQueued);
}

bool CLogFile::Core::WriteText(std::u16string_view svText, bool bMoreQueued)
{
    m_file.Append(svText);
    if (++m_nLinesSinceFlush >= m_nFlushInterval) {
        // A flush that would move to the next period's file is never put off.
        if (!bMoreQueued || IsPastBoundary())
            return FlushFile();
        m_bFlushDue = true;
    }
    return m_file.GetBufferedBytes() < kBufferLimit || WriteOut();
}

bool CLogFile::Core::WriteLostLines()
{
    const UINT nLost = m_nLostLines.load();
    m_file.Append((m_fnLostFormat ? m_fnLostFormat(nLost) : FormatLostLines(nLost) + u"\r\n").view());
    UINT nFailed = 0;
    if (!m_file.Flush(nFailed)) {
        // The notice itself, always the last of the failed texts, is no lost text.
        std::vector<std::u16string> arrLost = m_file.TakeLost();
        if (!arrLost.empty())
            arrLost.pop_back();
        for (const std::u16string& strText : arrLost)
            OnTextLost(strText);
        m_nLinesSinceFlush = 0;
        m_bFlushDue = false;
        return false;
    }
    m_nLostLines -= nLost;
    return true;
}

bool CLogFile::Core::WriteOut()
{
    UINT nLost = 0;
    if (m_file.Flush(nLost))
        return true;
    OnFlushLost();
    return false;
}

bool CLogFile::Core::FlushFile()
{
    std::lock_guard lock(m_mtxFile);
    bool bWritten = WriteOut();
    m_nLinesSinceFlush = 0;
    m_bFlushDue = false;
    if (IsPastBoundary())
        UpdateFileName();
    return bWritten;
}

bool CLogFile::Core::CloseFile()
{
    std::lock_guard lock(m_mtxFile);
    if (!m_file.IsOpen())
        return true;
    bool bOk = FlushFile();
    if (m_file.IsOpen()) {
        UINT nLost = 0;
        if (!m_file.Close(nLost))
            bOk = false;
        OnFlushLost();
    }
    return bOk;
}

// ---- CLogFile ----------------------------------------------------------------------------------------

CLogFile::CLogFile() : m_pCore(std::make_shared<Core>(CString())) {}

CLogFile::CLogFile(LPCTSTR pszFileName) : m_pCore(std::make_shared<Core>(CString(pszFileName))) {}

CLogFile::~CLogFile()
{
    // A writer thread that did not end within the stop time-out keeps the rest of the log alive and
    // lets go of it when it ends.
    m_pCore->Close();
}

void CLogFile::SetFileName(LPCTSTR pszFileName) { m_pCore->SetFileName(CString(pszFileName)); }

void CLogFile::SetHeader(LPCTSTR pszHeader, bool bNewFilesOnly) { m_pCore->SetHeader(pszHeader, bNewFilesOnly); }

void CLogFile::Enable(bool bEnable)
{
    m_pCore->m_bEnabled = bEnable;
    m_pCore->UpdateActive();
}

bool CLogFile::IsEnabled() const { return m_pCore->m_bEnabled; }

void CLogFile::SetFlushLines(int nCount) { m_pCore->m_nFlushInterval = nCount; }

void CLogFile::SetFilePeriod(int nMinutes) { m_pCore->SetFilePeriod(nMinutes); }

void CLogFile::SetThreaded(bool bThreaded) { m_pCore->SetThreaded(bThreaded); }

void CLogFile::SetLostLinesFormat(std::function<CString(UINT nLost)> fnFormat)
{
    std::lock_guard lock(m_pCore->m_mtxFile);
    m_pCore->m_fnLostFormat = std::move(fnFormat);
}

void CLogFile::SetLostTextHandler(std::function<void(std::u16string_view svText, UINT nLost)> fnHandler)
{
    std::lock_guard lock(m_pCore->m_mtxLostHandler);
    m_pCore->m_fnLostHandler = std::move(fnHandler);
}

bool CLogFile::Open() { return m_pCore->Open(); }

bool CLogFile::Close() { return m_pCore->Close(); }

bool CLogFile::Flush() { return m_pCore->Flush(); }

bool CLogFile::Write(const CString& strText) { return m_pCore->Write(strText); }

bool CLogFile::IsOpen()
{
    std::lock_guard lock(m_pCore->m_mtxFile);
    return m_pCore->m_file.IsOpen();
}

CString CLogFile::GetCurrentFileName()
{
    std::lock_guard lock(m_pCore->m_mtxFile);
    return m_pCore->m_strCurrentName;
}

COleDateTime CLogFile::GetNextBoundary(const COleDateTime& tNowUtc, int nPeriodMinutes)
{
    COleDateTime tNext;
    if (nPeriodMinutes <= 0 || nPeriodMinutes > 1440 || tNowUtc.GetStatus() != COleDateTime::valid) {
        tNext.SetStatus(COleDateTime::null);
        return tNext;
    }
    int nMinuteOfDay = tNowUtc.GetHour() * 60 + tNowUtc.GetMinute();
    int nStep = nPeriodMinutes - nMinuteOfDay % nPeriodMinutes;
    tNext = tNowUtc + COleDateTimeSpan(0, 0, nStep, -tNowUtc.GetSecond());
    if (tNext.GetDay() != tNowUtc.GetDay() || tNext.GetMonth() != tNowUtc.GetMonth() ||
        tNext.GetYear() != tNowUtc.GetYear())
        tNext.SetDate(tNext.GetYear(), tNext.GetMonth(), tNext.GetDay());
    return tNext;
}

CString CLogFile::FormatLostLines(UINT nLost)
{
    CString str;
    str.Format(u"Lines that could not be written to this log file: %u", nLost);
    return str;
}

void CLogFile::SetIdleTimes(UINT nCloseMs, UINT nQuitMs)
{
    m_pCore->m_nCloseAfterMs = nCloseMs;
    m_pCore->m_nQuitAfterMs = nQuitMs;
}

void CLogFile::SetStopTimeout(DWORD dwMilliseconds) { m_pCore->m_dwStopTimeoutMs = dwMilliseconds; }

void CLogFile::SetQueueCapacity(UINT nCapacity) { m_pCore->m_nQueueCapacity = nCapacity; }

void CLogFile::SetFileCalls(const CLogFileCalls* pCalls)
{
    std::lock_guard lock(m_pCore->m_mtxFile);
    m_pCore->m_file.SetCalls(pCalls);
}

bool CLogFile::IsThreadRunning() { return m_pCore->IsThreadRunning(); }
