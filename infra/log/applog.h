// The logging operations every subsystem calls on the application object, and the log line format.
//
// The application object derives from CAppLog and registers itself with SetAppLog while it exists;
// infrastructure code reaches it through GetAppLog (null before and after). CAppLog writes the lines:
// "<UTC time>\tThread <id>\t<level word>\t<text>\r\n", levels 0 to 2 to the main log and every level to
// the debug log, debug lines only up to the configured debug level, nothing in run mode 4 (tool).
#pragma once

#include <atomic>

#include "platform/cstring.h"
#include "platform/timeutil.h"
#include "platform/types.h"

class CLogFile;

enum ELogLevel {
    LOG_LEVEL_ERROR = 0,
    LOG_LEVEL_WARNING = 1,
    LOG_LEVEL_INFO = 2,
    LOG_LEVEL_DEBUG1 = 3,
    LOG_LEVEL_DEBUG2 = 4,
    LOG_LEVEL_DEBUG3 = 5,
    LOG_LEVEL_DEBUG4 = 6,
    LOG_LEVEL_DEBUG5 = 7,
};

constexpr int RUN_MODE_TOOL = 4;

// One finished log line; a level outside 0 to 7 leaves the level field empty.
CString FormatLogLine(const SYSTEMTIME& stUtc, DWORD dwThreadId, int nLevel, LPCTSTR pszText);

class CAppLog {
public:
    explicit CAppLog(int nRunMode = 1) : m_nRunMode(nRunMode) {}
    virtual ~CAppLog() = default;
    CAppLog(const CAppLog&) = delete;
    CAppLog& operator=(const CAppLog&) = delete;

    template <class... Args>
    void LogError(LPCTSTR pszFormat, const Args&... args) { LogErrorV(pszFormat, MakeFormatArgs(args...)); }
    template <class... Args>
    void LogWarning(LPCTSTR pszFormat, const Args&... args) { LogWarningV(pszFormat, MakeFormatArgs(args...)); }
    template <class... Args>
    void LogInfo(LPCTSTR pszFormat, const Args&... args) { LogInfoV(pszFormat, MakeFormatArgs(args...)); }
    // Written only when the debug level is at least nDebugLevel (1 to 5), as level nDebugLevel + 2.
    template <class... Args>
    void LogDebug(int nDebugLevel, LPCTSTR pszFormat, const Args&... args)
    {
        if (GetDebugLevel() >= nDebugLevel)
            LogDebugV(nDebugLevel, pszFormat, MakeFormatArgs(args...));
    }
    template <class... Args>
    void ReportError(LPCTSTR pszFormat, const Args&... args) { ReportErrorV(pszFormat, MakeFormatArgs(args...)); }

    virtual void LogErrorV(LPCTSTR pszFormat, CFormatArgs args);
    virtual void LogWarningV(LPCTSTR pszFormat, CFormatArgs args);
    virtual void LogInfoV(LPCTSTR pszFormat, CFormatArgs args);
    virtual void LogDebugV(int nDebugLevel, LPCTSTR pszFormat, CFormatArgs args);
    virtual SHORT GetDebugLevel() const { return m_nDebugLevel.load(std::memory_order_relaxed); }
    // One line, without a debug-level check of its own.
    virtual void WriteLogLine(const CString& strText, int nLevel);
    virtual void ReportErrorV(LPCTSTR pszFormat, CFormatArgs args);
    // Logs at level 0; the application adds the message box (GUI mode) or the event-log entry (service).
    virtual void ReportErrorText(LPCTSTR pszText);
    virtual void ReportSoftLockBreak(LPCTSTR pszLockName, LPCTSTR pszFile, UINT nLine, LPCTSTR pszFunction);
    virtual void ReportCaughtError(LPCSTR pszFile, LONG nLine);

    void SetDebugLevel(SHORT nLevel) { m_nDebugLevel.store(nLevel, std::memory_order_relaxed); }
    int GetRunMode() const { return m_nRunMode; }
    // The logs the application has opened (null: not open); the application keeps them alive while set.
    // Each reports the lines it lost as an ERROR line in this format.
    void SetLogFiles(CLogFile* pMainLog, CLogFile* pDebugLog);

protected:
    // Whether SetLogFiles gave at least one log.
    bool HasLogFiles() const { return m_pMainLog.load() != nullptr || m_pDebugLog.load() != nullptr; }
    // After an error line was written: the application posts its log-problem notice to the main thread
    // unless its stop was requested.
    virtual void OnErrorLogged() {}

private:
    std::atomic<SHORT> m_nDebugLevel{2};
    int m_nRunMode;
    std::atomic<CLogFile*> m_pMainLog{nullptr};
    std::atomic<CLogFile*> m_pDebugLog{nullptr};
};

// The application object's logging, or null when there is none.
CAppLog* GetAppLog();
void SetAppLog(CAppLog* pAppLog);
