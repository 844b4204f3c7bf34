// CLogFile: an append-only UTF-16LE log file (byte-order mark first) with optional file periods, written
// by a writer thread of its own that starts on the first text, closes the file after 5 s without work
// and ends itself after 60 s without work; a later text starts it again. Callers only queue their text.
//
// With a file period of 1 to 1440 minutes the log writes one file per period, "<name without
// extension> [<period start, UTC>].txt", periods starting at midnight and every multiple of the period.
// A log writes only while active: enabled, with a name that is not empty and does not begin with ";".
#pragma once

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "platform/cstring.h"
#include "platform/oledatetime.h"
#include "platform/synch.h"
#include "platform/types.h"

constexpr UINT WM_LOGFILE_OPEN = 1025;
constexpr UINT WM_LOGFILE_CLOSE = 1026;
constexpr UINT WM_LOGFILE_FLUSH = 1027;
constexpr UINT WM_LOGFILE_WRITE = 1028;
constexpr UINT WM_LOGFILE_SETNAME = 1029;
constexpr UINT WM_LOGFILE_UPDATENAME = 1030;

// The open log file: a descriptor with a write buffer, other writers kept out by an open-file-description
// lock (the deny-write share mode), the byte-order mark written first into an empty file. Not
// CStdioFileEx: that asks the stream for its position before every text (a system call per line here),
// converts unit by unit and takes the share mode without enforcing it.
class CLogTextFile {
public:
    ~CLogTextFile() { Close(); }
    // Creates a missing file, never truncates, positions at the end. False with the Windows error code
    // (2, 3, 5, 32 sharing violation, ...).
    bool Open(const CString& strPath, DWORD& dwError);
    bool IsOpen() const { return m_nFd >= 0; }
    void WriteString(std::u16string_view svText);
    bool Flush();
    void Close();

private:
    int m_nFd = -1;
    ULONGLONG m_nPosition = 0;  // bytes in the file and the buffer
    std::string m_strBuffer;
};

class CLogFile {
public:
    class Thread;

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
    bool IsEnabled() const { return m_bEnabled; }
    void SetFlushLines(int nCount);
    // 1 to 1440 minutes; 0 or -1 switch periods off; above 1440 acts as 1440.
    void SetFilePeriod(int nMinutes);
    void SetThreaded(bool bThreaded);

    bool Open();
    // Threaded: stops the writer thread and waits until it has written everything queued.
    bool Close();
    bool Flush();
    bool Write(const CString& strText);

    bool IsOpen();
    CString GetCurrentFileName();
    // End of the period that contains tNowUtc (an unset date-time without periods).
    static COleDateTime GetNextBoundary(const COleDateTime& tNowUtc, int nPeriodMinutes);

    // Tests: a clock in place of the UTC time and shorter idle times of the writer thread.
    void SetClock(COleDateTime (*pfnNowUtc)()) { m_pfnNowUtc = pfnNowUtc; }
    void SetIdleTimes(UINT nCloseMs, UINT nQuitMs)
    {
        m_nCloseAfterMs = nCloseMs;
        m_nQuitAfterMs = nQuitMs;
    }
    void SetQueueCapacity(UINT nCapacity) { m_nQueueCapacity = nCapacity; }  // before the first text
    bool IsThreadRunning();

private:
    friend class Thread;

    bool IsFilePeriodActive() const;
    void UpdateFileName();
    void ChangeFileName(const CString& strName);
    bool OpenFile();
    // bMoreQueued: further texts wait in the writer thread's queue, so a due flush waits until the
    // queue runs dry (a crash loses the same texts either way: they are in memory until written).
    bool _Write(std::u16string_view svText, bool bMoreQueued = false);
    void FlushIfDue();
    bool IsPastBoundary();  // file lock held
    bool FlushFile();
    bool CloseFile();
    void PostToThread(UINT nMsg, const CString* pText);
    void PostText(Thread* pThread, UINT nMsg, const CString* pText);
    // Thread lock held: WM_QUIT behind everything queued, then waits for the thread's very end.
    void StopThread(Thread* pThread);
    void UpdateActive();

    std::recursive_mutex m_mtxFile;  // file state below, up to m_dtNextBoundary
    CString m_strConfiguredName;
    CString m_strCurrentName;
    CString m_strHeader;
    bool m_bHeaderNewFilesOnly = false;
    bool m_bHeaderWritten = false;
    CLogTextFile m_file;
    int m_nLinesSinceFlush = 0;
    bool m_bFlushDue = false;  // a flush was put off while texts were queued
    std::atomic<int> m_nFlushInterval{1};
    std::atomic<int> m_nQueuedTexts{0};  // texts posted to the writer thread and not yet written
    COleDateTime m_dtNextBoundary;

    std::atomic<bool> m_bThreaded{true};
    CCriticalSection m_csThread;  // the writer-thread pointer and the threaded flag
    CCriticalSection m_csPost;    // orders posts against the writer thread's decision to end
    CSyncHandle m_hGate;          // unsignalled while an idle writer thread is ending
    // Posts while the writer thread runs and nothing stops it take only this lock, shared; whoever
    // ends the thread (idle end, stop) clears m_bFastPost under it, exclusive, before its quit message.
    std::shared_mutex m_rwFastPost;
    bool m_bFastPost = false;
    std::atomic<bool> m_bGateOpen{true};  // mirrors the gate; reset only under m_csPost
    std::atomic<Thread*> m_pThread{nullptr};
    std::atomic<bool> m_bEnabled{false};
    std::atomic<int> m_nFilePeriod{0};  // minutes, 0 = unset
    std::atomic<bool> m_bActive{false};

    COleDateTime (*m_pfnNowUtc)();
    std::atomic<UINT> m_nCloseAfterMs{5000};
    std::atomic<UINT> m_nQuitAfterMs{60000};
    UINT m_nQueueCapacity = 10000;
};
