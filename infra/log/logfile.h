// CLogFile: an append-only UTF-16LE log file (byte-order mark first) with optional file periods, written
// by a writer thread of its own that starts on the first text, closes the file after 5 s without work
// and ends itself after 60 s without work; a later text starts it again. Callers only queue their text.
//
// With a file period of 1 to 1440 minutes the log writes one file per period, "<name without
// extension> [<period start, UTC>].txt", periods starting at midnight and every multiple of the period
// (the last one of a day is cut at midnight). A log writes only while active: enabled, with a name that
// is not empty and does not begin with ";"; an inactive log creates no file, whatever is called.
//
// Texts that cannot be written (no file, full or failing storage, a file-size limit) are counted, and
// the count is written into the log, as one line of the owner's line format, before the next text
// that reaches the file. A failed write never leaves part of a text in the file. Close and the
// destructor wait for a writer thread stuck in the file system only up to their time-out.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string_view>

#include "platform/cstring.h"
#include "platform/oledatetime.h"
#include "platform/types.h"

constexpr UINT WM_LOGFILE_OPEN = 1025;
constexpr UINT WM_LOGFILE_CLOSE = 1026;
constexpr UINT WM_LOGFILE_FLUSH = 1027;
constexpr UINT WM_LOGFILE_WRITE = 1028;
constexpr UINT WM_LOGFILE_SETNAME = 1029;
constexpr UINT WM_LOGFILE_UPDATENAME = 1030;

// The system calls through which a log reaches its file; tests put failing or stalling ones in their
// place. Each returns what the system call returns and leaves errno set on failure.
struct CLogFileCalls {
    int (*pfnOpen)(const char* pszPath, int nFlags, mode_t nMode);
    ssize_t (*pfnWrite)(int nFd, const void* pData, size_t nBytes);
    int (*pfnTruncate)(int nFd, off_t nLength);
    int (*pfnClose)(int nFd);
};

class CLogFile {
public:
    CLogFile();
    explicit CLogFile(LPCTSTR pszFileName);
    ~CLogFile();
    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;

    void SetFileName(LPCTSTR pszFileName);
    // bNewFilesOnly: the header goes only into files this log creates (trimmed, followed by a blank
    // line); otherwise also once into the first existing file it opens, and it is written at once.
    void SetHeader(LPCTSTR pszHeader, bool bNewFilesOnly);
    void Enable(bool bEnable);
    bool IsEnabled() const;
    void SetFlushLines(int nCount);
    // 1 to 1440 minutes; 0 or -1 switch periods off; above 1440 acts as 1440.
    void SetFilePeriod(int nMinutes);
    void SetThreaded(bool bThreaded);
    // The line that reports lost texts, in the owner's line format (default: the bare text and "\r\n").
    void SetLostLinesFormat(std::function<CString(UINT nLost)> fnFormat);
    // Called with each text that will never reach the file and the count of texts lost and not yet
    // reported in it, so that the owner can show it elsewhere. On the thread that lost it (the writer
    // thread, or a poster whose text could not be queued); it must not write into this log.
    void SetLostTextHandler(std::function<void(std::u16string_view svText, UINT nLost)> fnHandler);

    bool Open();
    // Threaded: stops the writer thread and waits until it has written everything queued; false when
    // the thread did not end within the stop time-out (storage that does not answer).
    bool Close();
    bool Flush();
    // Direct mode: false when the text (or one buffered before it) could not be written.
    bool Write(const CString& strText);

    bool IsOpen();
    CString GetCurrentFileName();
    // End of the period that contains tNowUtc (an unset date-time without periods).
    static COleDateTime GetNextBoundary(const COleDateTime& tNowUtc, int nPeriodMinutes);

    // Tests: shorter idle and stop times of the writer thread, the system calls of the file layer (the
    // object must outlive the log's writer thread).
    void SetIdleTimes(UINT nCloseMs, UINT nQuitMs);
    void SetStopTimeout(DWORD dwMilliseconds);
    void SetQueueCapacity(UINT nCapacity);  // before the first text
    void SetFileCalls(const CLogFileCalls* pCalls);
    bool IsThreadRunning();

    // The default notice text for nLost lost texts, without line end.
    static CString FormatLostLines(UINT nLost);

private:
    class Core;
    class Thread;
    // Shared with the running writer thread: one that the destructor gave up on keeps it until it ends.
    std::shared_ptr<Core> m_pCore;
};
