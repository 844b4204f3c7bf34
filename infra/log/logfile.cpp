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

#include "infra/threads/winthreadex.h"
#include "platform/debug.h"
#include "platform/lasterror.h"
#include "platform/msgloop.h"
#include "platform/timeutil.h"
#include "platform/trace.h"
#include "platform/winthread.h"
#include "tevcmn/timetools.h"

namespace {
constexpr int kOpenAttempts = 5;
constexpr DWORD kSharingRetryMs = 100;
constexpr size_t kBufferLimit = 64 * 1024;  // written out early past this, whatever the flush interval
constexpr int kMaxPathChars = 259;

DWORD WindowsError(int nErrno)
{
    switch (nErrno) {
    case ENOENT:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case EAGAIN:
        return ERROR_SHARING_VIOLATION;
    default:
        return ERROR_INVALID_FUNCTION;
    }
}

bool WriteAll(int nFd, const char* p, size_t n)
{
    while (n > 0) {
        ssize_t nWritten = write(nFd, p, n);
        if (nWritten < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += nWritten;
        n -= static_cast<size_t>(nWritten);
    }
    return true;
}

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
}  // namespace

// ---- CLogTextFile --------------------------------------------------------------------------------------

bool CLogTextFile::Open(const CString& strPath, DWORD& dwError)
{
    Close();
    std::string strUtf8 = strPath.ToUtf8();
    int nFd = open(strUtf8.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (nFd < 0) {
        dwError = WindowsError(errno);
        return false;
    }
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(nFd, F_OFD_SETLK, &lock) != 0) {
        dwError = (errno == EAGAIN || errno == EACCES) ? ERROR_SHARING_VIOLATION : WindowsError(errno);
        close(nFd);
        return false;
    }
    off_t nEnd = lseek(nFd, 0, SEEK_END);
    m_nFd = nFd;
    m_nPosition = nEnd > 0 ? static_cast<ULONGLONG>(nEnd) : 0;
    return true;
}

void CLogTextFile::WriteString(std::u16string_view svText)
{
    if (m_nFd < 0)
        return;
    if (m_nPosition == 0) {
        m_strBuffer.append("\xFF\xFE", 2);
        m_nPosition = 2;
    }
    // UTF-16 little-endian: the code units as they lie in memory on this (little-endian) machine.
    static_assert(std::endian::native == std::endian::little);
    size_t nBytes = svText.size() * sizeof(char16_t);
    m_strBuffer.append(reinterpret_cast<const char*>(svText.data()), nBytes);
    m_nPosition += nBytes;
    if (m_strBuffer.size() >= kBufferLimit)
        Flush();
}

bool CLogTextFile::Flush()
{
    if (m_nFd < 0 || m_strBuffer.empty())
        return true;
    bool bOk = WriteAll(m_nFd, m_strBuffer.data(), m_strBuffer.size());
    m_strBuffer.clear();
    return bOk;
}

void CLogTextFile::Close()
{
    if (m_nFd < 0)
        return;
    Flush();
    close(m_nFd);  // drops the lock with the last descriptor of the description
    m_nFd = -1;
    m_nPosition = 0;
}

// ---- CLogFile::Thread ----------------------------------------------------------------------------------

class CLogFile::Thread : public CWinThreadEx {
public:
    explicit Thread(CLogFile* pLogFile)
        : CWinThreadEx(WM_LOGFILE_OPEN, WM_LOGFILE_UPDATENAME, 0), m_pLogFile(pLogFile)
    {
        m_bAutoDelete = FALSE;
        m_nQueueCapacity = pLogFile->m_nQueueCapacity;
    }

    // Post and thread locks held: starts the thread, which opens the file first.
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

protected:
    void GetThreadName() override { m_strName = BuildName(); }
    void OnMessageDropped(UINT nMsg, WPARAM wParam, LPARAM lParam) override;

private:
    static bool IsOwnMessage(UINT nMsg) { return nMsg >= WM_LOGFILE_OPEN && nMsg <= WM_LOGFILE_UPDATENAME; }
    CString BuildName();
    void OnTimer(UINT_PTR nIdEvent);
    void KillTimers();

    CLogFile* m_pLogFile;
    UINT_PTR m_nIdleTimer = 0;
    UINT_PTR m_nCloseTimer = 0;
    // The last run's thread handle: the base lets go of its own at the end of ExitInstance, before the
    // thread has closed the file and left the object.
    CSyncHandle m_hRun;
};

bool CLogFile::Thread::Launch()
{
    if (!Start(false))  // not reported: errors of the writer thread object are not logged
        return false;
    m_hRun = m_hThread;  // no run can end meanwhile: an ending one needs the post or the thread lock
    PostRangeMessage(WM_LOGFILE_OPEN, 0, 0);
    return true;
}

CString CLogFile::Thread::BuildName()
{
    CString strName;
    strName.Format(u"Logging thread %s", FileTitle(m_pLogFile->GetCurrentFileName()).GetString());
    return strName;
}

BOOL CLogFile::Thread::InitInstance()
{
    SetName(BuildName());  // the file may have changed since the last run
    return CWinThreadEx::InitInstance();
}

BOOL CLogFile::Thread::OnIdle(LONG lCount)
{
    CWinThreadEx::OnIdle(lCount);
    m_pLogFile->FlushIfDue();
    if (m_nIdleTimer == 0)
        m_nIdleTimer = ::SetTimer(0, m_pLogFile->m_nQuitAfterMs);
    if (m_nCloseTimer == 0 && m_pLogFile->IsOpen())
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
    if (nMsg == WM_LOGFILE_WRITE && pText)
        --m_pLogFile->m_nQueuedTexts;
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
    m_pLogFile->m_bGateOpen = true;
    SetEvent(m_pLogFile->m_hGate);
    return nResult;
}

// ---- CLogFile --------------------------------------------------------------------------------------

CLogFile::CLogFile() : m_hGate(CreateEvent(TRUE, TRUE)), m_pfnNowUtc(&CTimeTools::GetCurrentTimeUTC)
{
    m_dtNextBoundary.SetStatus(COleDateTime::null);
}

CLogFile::CLogFile(LPCTSTR pszFileName) : CLogFile()
{
    m_strConfiguredName = pszFileName;
}

CLogFile::~CLogFile()
{
    Close();
    CSingleLock lock(&m_csThread, TRUE);
    if (Thread* pThread = m_pThread.exchange(nullptr)) {
        pThread->WaitEnded(INFINITE);
        delete pThread;
    }
}

void CLogFile::UpdateActive()
{
    std::lock_guard lock(m_mtxFile);
    m_bActive = m_bEnabled && !m_strConfiguredName.IsEmpty() && m_strConfiguredName[0] != u';';
}

void CLogFile::Enable(bool bEnable)
{
    m_bEnabled = bEnable;
    UpdateActive();
}

void CLogFile::SetFlushLines(int nCount) { m_nFlushInterval = nCount; }

bool CLogFile::IsThreadRunning()
{
    CSingleLock lock(&m_csThread, TRUE);
    Thread* pThread = m_pThread;
    return pThread && pThread->IsAlive();
}

bool CLogFile::IsOpen()
{
    std::lock_guard lock(m_mtxFile);
    return m_file.IsOpen();
}

CString CLogFile::GetCurrentFileName()
{
    std::lock_guard lock(m_mtxFile);
    return m_strCurrentName;
}

void CLogFile::SetFileName(LPCTSTR pszFileName)
{
    CString strName(pszFileName);
    if (m_bThreaded && IsThreadRunning()) {
        PostToThread(WM_LOGFILE_SETNAME, &strName);
        return;
    }
    ChangeFileName(strName);
}

void CLogFile::SetHeader(LPCTSTR pszHeader, bool bNewFilesOnly)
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

void CLogFile::SetFilePeriod(int nMinutes)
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

void CLogFile::SetThreaded(bool bThreaded)
{
    CSingleLock lock(&m_csThread, TRUE);
    if (m_bThreaded && !bThreaded) {
        if (Thread* pThread = m_pThread)
            StopThread(pThread);
    }
    m_bThreaded = bThreaded;
}

bool CLogFile::Open()
{
    if (!m_bThreaded)
        return OpenFile();
    PostToThread(WM_LOGFILE_OPEN, nullptr);
    return true;
}

bool CLogFile::Close()
{
    if (!m_bThreaded)
        return CloseFile();
    CSingleLock lock(&m_csThread, TRUE);
    if (Thread* pThread = m_pThread)
        StopThread(pThread);
    return true;
}

void CLogFile::StopThread(Thread* pThread)
{
    if (!pThread->IsAlive())
        return;
    {
        std::unique_lock lock(m_rwFastPost);
        m_bFastPost = false;  // later posts wait for the thread lock, and so come after the quit
    }
    pThread->Stop(false);
    pThread->WaitEnded(CWinThreadEx::WAIT_LIMIT_MS);
}

bool CLogFile::Flush()
{
    if (!m_bThreaded)
        return FlushFile();
    PostToThread(WM_LOGFILE_FLUSH, nullptr);
    return true;
}

bool CLogFile::Write(const CString& strText)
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

void CLogFile::PostToThread(UINT nMsg, const CString* pText)
{
    {
        std::shared_lock lock(m_rwFastPost);
        if (m_bFastPost) {
            PostText(m_pThread, nMsg, pText);
            return;
        }
    }
    CSingleLock lockPost(&m_csPost, TRUE);
    if (!m_bGateOpen)
        WaitForSingleObject(m_hGate, INFINITE);  // an ending writer thread has ended
    CSingleLock lockThread(&m_csThread, TRUE);
    Thread* pThread = m_pThread;
    if (!pThread) {
        pThread = new Thread(this);
        m_pThread = pThread;
    }
    if (!pThread->IsRunning() && !pThread->Launch())
        return;
    std::unique_lock lock(m_rwFastPost);
    PostText(pThread, nMsg, pText);
    m_bFastPost = true;
}

void CLogFile::PostText(Thread* pThread, UINT nMsg, const CString* pText)
{
    CQueuedText* pCopy = pText && !pText->IsEmpty() ? CQueuedText::New(*pText) : nullptr;
    if (nMsg == WM_LOGFILE_WRITE && pCopy)
        ++m_nQueuedTexts;
    pThread->PostRangeMessage(nMsg, 0, reinterpret_cast<LPARAM>(pCopy));  // a refused copy is freed on drop
}

bool CLogFile::IsFilePeriodActive() const
{
    int nPeriod = m_nFilePeriod;
    return nPeriod > 0 && nPeriod <= 1440;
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

void CLogFile::UpdateFileName()
{
    std::lock_guard lock(m_mtxFile);
    CString strOldName = m_strCurrentName;
    COleDateTime tNow = m_pfnNowUtc();
    int nPeriod = m_nFilePeriod;
    if (IsFilePeriodActive()) {
        CString strBase = WithoutExtension(m_strConfiguredName.Left(kMaxPathChars));
        COleDateTime tStart = GetNextBoundary(tNow, nPeriod) - COleDateTimeSpan(0, 0, nPeriod, 0);
        CString strStart = tStart.Format(nPeriod < 1440 ? u"%Y-%m-%d %Hh%M" : u"%Y-%m-%d");
        m_strCurrentName.Format(u"%s [%s].txt", strBase.GetString(), strStart.GetString());
    } else {
        m_strCurrentName = m_strConfiguredName;
    }
    m_dtNextBoundary = GetNextBoundary(tNow, IsFilePeriodActive() ? nPeriod : 0);
    if (m_strCurrentName != strOldName)
        CloseFile();
}

void CLogFile::ChangeFileName(const CString& strName)
{
    {
        std::lock_guard lock(m_mtxFile);
        if (strName.CompareNoCase(m_strConfiguredName) == 0)
            return;
        CloseFile();
        m_strConfiguredName = strName;
        UpdateFileName();
    }
    UpdateActive();
}

bool CLogFile::OpenFile()
{
    std::lock_guard lock(m_mtxFile);
    if (m_file.IsOpen())
        return true;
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
        _Write(m_strHeader.view());
        m_bHeaderWritten = true;
    }
    return true;
}

bool CLogFile::IsPastBoundary()
{
    return m_dtNextBoundary.GetStatus() == COleDateTime::valid && m_dtNextBoundary < m_pfnNowUtc();
}

void CLogFile::FlushIfDue()
{
    std::lock_guard lock(m_mtxFile);
    if (m_bFlushDue)
        FlushFile();
}

bool CLogFile::_Write(std::u16string_view svText, bool bMoreQueued)
{
    std::lock_guard lock(m_mtxFile);
    if (!m_file.IsOpen() && !OpenFile()) {
        TRACE(u"CLogFile::_Write - FAILED TO OPEN FILE! Text: %s\r\n", CString(svText).GetString());
        return false;
    }
    m_file.WriteString(svText);
    if (++m_nLinesSinceFlush >= m_nFlushInterval) {
        // A flush that would move to the next period's file is never put off.
        if (bMoreQueued && !IsPastBoundary())
            m_bFlushDue = true;
        else
            FlushFile();
    }
    return true;
}

bool CLogFile::FlushFile()
{
    std::lock_guard lock(m_mtxFile);
    if (m_file.IsOpen())
        m_file.Flush();
    m_nLinesSinceFlush = 0;
    m_bFlushDue = false;
    if (IsPastBoundary())
        UpdateFileName();
    return true;
}

bool CLogFile::CloseFile()
{
    std::lock_guard lock(m_mtxFile);
    if (!m_file.IsOpen())
        return true;
    FlushFile();
    if (m_file.IsOpen())
        m_file.Close();
    return true;
}
