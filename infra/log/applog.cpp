/*
 * Turns formatted messages into finished log lines and hands them to the main and debug logs that
 * SetLogFiles stored. The printf-style entry points format their text first and meet in
 * WriteLogLine, which adds time, thread and level and picks the logs by level. The global pointer
 * and both log pointers are atomics, so lines can be written without a lock while they are set.
 * Error lines that a log loses come back through WriteLostErrorLine.
 */
#include "infra/log/applog.h"

#include <cstdio>

#include "infra/log/logfile.h"
#include "platform/msgloop.h"
#include "tevcmn/timetools.h"

namespace {
std::atomic<CAppLog*> g_pAppLog{nullptr};

// Indexed by ELogLevel and padded to seven characters so that the texts line up.
const char16_t* const kLevelWords[] = {u"ERROR  ", u"WARNING", u"INFO   ", u"DEBUG1 ",
                                       u"DEBUG2 ", u"DEBUG3 ", u"DEBUG4 ", u"DEBUG5 "};

// An error line that its log could not take (a full disk, say) is still seen: it goes to standard error, the
// journal under a service manager, with the count of lines that log has lost.
void WriteLostErrorLine(std::u16string_view svLine, UINT nLost)
{
    // Must match the padded word for level 0 with the tabs FormatLogLine puts around it; other
    // levels are dropped here.
    if (svLine.find(u"\tERROR  \t") == std::u16string_view::npos) return;
    CString strNotice;
    // The line ends in "\r\n"; trimming it keeps the count on the same line as the text.
    strNotice.Format(u"%s (lines that could not be written to the log file: %u)", CString(svLine).TrimRight().GetString(),
                     nLost);
    std::fputs((strNotice.ToUtf8() + "\n").c_str(), stderr);
    std::fflush(stderr);
}
}  // namespace

CAppLog* GetAppLog() { return g_pAppLog.load(std::memory_order_acquire); }

void SetAppLog(CAppLog* pAppLog) { g_pAppLog.store(pAppLog, std::memory_order_release); }

CString FormatLogLine(const SYSTEMTIME& stUtc, DWORD dwThreadId, int nLevel, LPCTSTR pszText)
{
    const char16_t* pszWord = nLevel >= 0 && nLevel < static_cast<int>(_countof(kLevelWords)) ? kLevelWords[nLevel] : u"";
    CString strLine;
    strLine.Format(u"%04hu-%02hu-%02hu %02hu:%02hu:%02hu.%03hu\tThread %u\t%s\t%s\r\n", stUtc.wYear, stUtc.wMonth,
                   stUtc.wDay, stUtc.wHour, stUtc.wMinute, stUtc.wSecond, stUtc.wMilliseconds, dwThreadId, pszWord,
                   pszText);
    return strLine;
}

void CAppLog::SetLogFiles(CLogFile* pMainLog, CLogFile* pDebugLog)
{
    // Lines a log lost are reported in it as an error line of its own.
    for (CLogFile* pLog : {pMainLog, pDebugLog}) {
        if (pLog) {
            pLog->SetLostLinesFormat([](UINT nLost) {
                // Runs when the loss is reported, on the thread doing the file work, so time and
                // thread id are those of the report, not of the lost lines.
                return FormatLogLine(CTimeTools::GetCurrentSystemTimeUTC(), GetCurrentThreadId(), LOG_LEVEL_ERROR,
                                     CLogFile::FormatLostLines(nLost));
            });
            // The debug log repeats the main log's error lines: it speaks only when there is no main log.
            if (pLog == pMainLog || !pMainLog) pLog->SetLostTextHandler(&WriteLostErrorLine);
            else pLog->SetLostTextHandler({});
        }
    }
    // Stored after the handlers are set, so a line that reaches a log through these pointers finds
    // them in place.
    m_pMainLog.store(pMainLog);
    m_pDebugLog.store(pDebugLog);
}

void CAppLog::WriteLogLine(const CString& strText, int nLevel)
{
    // Returning here also skips OnErrorLogged, as does having no log at all.
    if (m_nRunMode == RUN_MODE_TOOL)
        return;
    CLogFile* pMainLog = m_pMainLog.load();
    CLogFile* pDebugLog = m_pDebugLog.load();
    if (!pMainLog && !pDebugLog)
        return;
    CString strLine = FormatLogLine(CTimeTools::GetCurrentSystemTimeUTC(), GetCurrentThreadId(), nLevel, strText);
    if (pMainLog && nLevel >= LOG_LEVEL_ERROR && nLevel <= LOG_LEVEL_INFO)
        pMainLog->Write(strLine);
    if (pDebugLog)
        pDebugLog->Write(strLine);
    if (nLevel == LOG_LEVEL_ERROR)
        OnErrorLogged();
}

void CAppLog::LogErrorV(LPCTSTR pszFormat, CFormatArgs args)
{
    CString strText;
    strText.FormatV(pszFormat, args);
    WriteLogLine(strText, LOG_LEVEL_ERROR);
}

void CAppLog::LogWarningV(LPCTSTR pszFormat, CFormatArgs args)
{
    CString strText;
    strText.FormatV(pszFormat, args);
    WriteLogLine(strText, LOG_LEVEL_WARNING);
}

void CAppLog::LogInfoV(LPCTSTR pszFormat, CFormatArgs args)
{
    CString strText;
    strText.FormatV(pszFormat, args);
    WriteLogLine(strText, LOG_LEVEL_INFO);
}

void CAppLog::LogDebugV(int nDebugLevel, LPCTSTR pszFormat, CFormatArgs args)
{
    // Repeats the LogDebug template's check for direct callers of this virtual method.
    if (GetDebugLevel() < nDebugLevel)
        return;
    CString strText;
    strText.FormatV(pszFormat, args);
    // Debug level 1 becomes 3 (LOG_LEVEL_DEBUG1) and 5 becomes 7, above the main log's limit of 2.
    WriteLogLine(strText, nDebugLevel + 2);
}

void CAppLog::ReportErrorV(LPCTSTR pszFormat, CFormatArgs args)
{
    CString strText;
    strText.FormatV(pszFormat, args);
    // Goes through the virtual method, so an override receives the finished text.
    ReportErrorText(strText);
}

// The text is not used as a format again, so a percent sign in it stays as it is.
void CAppLog::ReportErrorText(LPCTSTR pszText) { WriteLogLine(CString(pszText), LOG_LEVEL_ERROR); }

void CAppLog::ReportSoftLockBreak(LPCTSTR pszLockName, LPCTSTR pszFile, UINT nLine, LPCTSTR pszFunction)
{
    LogDebug(1, u"Critical lock (%s) soft broken in src: %s line: %u (function %s)", pszLockName, pszFile, nLine,
             pszFunction);
}

void CAppLog::ReportCaughtError(LPCSTR pszFile, LONG nLine)
{
    CString strFile = CString::FromAnsi(pszFile ? pszFile : "");
    LogDebug(1, u"Error Catched on src: %s line: %ld", strFile.GetString(), nLine);
}
