// Log-file maintenance of the main thread: dated trace, debug and agent log files are deleted after
// their retention period and those of earlier days compressed by the 7-Zip program, once a day (timer
// 102) and whenever a retention setting changes.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "infra/util/utilities.h"
#include "model/core/versioninfo.h"
#include "model/settings/settings.h"
#include "platform/msgloop.h"
#include "server/app/qelapp.h"
#include "tevcmn/timetools.h"

namespace fs = std::filesystem;

namespace {

constexpr ULONGLONG SECONDS_AFTER_MIDNIGHT = 300;
constexpr LONG SECONDS_PER_DAY = 86400;

// The socket trace files in their order: label and path setting of input, then of output.
struct CTraceLog {
    const char16_t* pszLabel;
    int nSetting;
};
const CTraceLog s_traceLogs[] = {
    {u"Cati socket input", 152},
    {u"Cati socket output", 153},
    {u"TevraFexa socket input", 162},
    {u"TevraFexa socket output", 163},
    {u"Vocatra socket input", 102},
    {u"Vocatra socket output", 103},
    {u"Supervisor socket input", 114},
    {u"Supervisor socket output", 115},
    {u"WebLive socket input", 172},
    {u"WebLive socket output", 173},
    {u"AgentMonitoringService socket input", 251},
    {u"AgentMonitoringService socket output", 252},
    {u"API socket input", 182},
    {u"API socket output", 183},
    {u"RecordingManagementService socket input", 232},
    {u"RecordingManagementService socket output", 233},
    {u"SpeechService socket input", 241},
    {u"SpeechService socket output", 242},
    {u"ReportingService socket input", 192},
    {u"ReportingService socket output", 193},
    {u"ExportService socket input", 212},
    {u"ExportService socket output", 213},
};

constexpr int GS_TRACE_DAYS = 16;
constexpr int GS_TRACE_COMPRESS = 46;
constexpr int GS_DEBUG_DAYS = 35;
constexpr int GS_DEBUG_COMPRESS = 47;
constexpr int GS_AGENT_LOG_FOLDER = 804;

const char16_t* const AGENT_LOG_PREFIX = u"Norvale_KIVO";
const char16_t* const AGENT_LOG_SUFFIX = u".txt";

CString PathText(const fs::path& path)
{
    return CString::FromUtf8(path.string());
}

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

// The number of exactly nDigits digits at nAt; -1 when there are not that many.
int FixedNumber(const std::string& str, size_t nAt, size_t nDigits)
{
    if (nAt + nDigits > str.size()) return -1;
    int nValue = 0;
    for (size_t i = nAt; i < nAt + nDigits; ++i) {
        if (!IsDigit(str[i])) return -1;
        nValue = nValue * 10 + (str[i] - '0');
    }
    return nValue;
}

// The run of 1 to 4 digits at nAt, which must end with chEnd (nAt moves past it); -1 when there is none.
int DigitRun(const std::string& str, size_t& nAt, char chEnd)
{
    size_t nEnd = nAt;
    while (nEnd < str.size() && IsDigit(str[nEnd])) ++nEnd;
    if (nEnd == nAt || nEnd - nAt > 4 || nEnd >= str.size() || str[nEnd] != chEnd) return -1;
    const int nValue = FixedNumber(str, nAt, nEnd - nAt);
    nAt = nEnd + 1;
    return nValue;
}

// The date of a dated log file's full path: the last "[YYYY-MM-DD" that a "]" follows somewhere; false when
// it has none. Names come from peers too (uploaded traces), so they are read by hand in linear time.
bool GetDatedFileDate(const CString& strPath, COleDateTime& odtDate)
{
    const std::string strText = strPath.ToUtf8();
    const size_t nClose = strText.rfind(']');
    if (nClose == std::string::npos) return false;
    for (size_t nAt = strText.rfind('[', nClose); nAt != std::string::npos; nAt = nAt ? strText.rfind('[', nAt - 1) : std::string::npos) {
        const int nYear = FixedNumber(strText, nAt + 1, 4), nMonth = FixedNumber(strText, nAt + 6, 2), nDay = FixedNumber(strText, nAt + 9, 2);
        if (nYear < 0 || nMonth < 0 || nDay < 0 || strText[nAt + 5] != '-' || strText[nAt + 8] != '-' || nAt + 11 > nClose) continue;
        odtDate.SetDate(nYear, nMonth, nDay);
        return odtDate.GetStatus() == COleDateTime::valid;
    }
    return false;
}

// The date and time of an agent log file's full path: the first "[YYYY-MM-DD HHhMM]" with runs of 1 to 4
// digits; false when it has none.
bool GetAgentLogDate(const CString& strPath, COleDateTime& odtDate)
{
    const std::string strText = strPath.ToUtf8();
    for (size_t nOpen = strText.find('['); nOpen != std::string::npos; nOpen = strText.find('[', nOpen + 1)) {
        size_t nAt = nOpen + 1;
        int arrValues[5];
        const char arrEnds[5] = {'-', '-', ' ', 'h', ']'};
        bool bRead = true;
        for (int i = 0; i < 5 && bRead; ++i) bRead = (arrValues[i] = DigitRun(strText, nAt, arrEnds[i])) >= 0;
        if (!bRead) continue;
        odtDate.SetDateTime(arrValues[0], arrValues[1], arrValues[2], arrValues[3], arrValues[4], 0);
        return odtDate.GetStatus() == COleDateTime::valid;
    }
    return false;
}

bool IsAgentLogName(const std::string& strName)
{
    const std::string strPrefix = CString(AGENT_LOG_PREFIX).ToUtf8(), strSuffix = CString(AGENT_LOG_SUFFIX).ToUtf8();
    return strName.size() >= strPrefix.size() + strSuffix.size() && strName.compare(0, strPrefix.size(), strPrefix) == 0 &&
           strName.compare(strName.size() - strSuffix.size(), strSuffix.size(), strSuffix) == 0;
}

// Quoted as the 7-Zip command line's arguments stand, and so that the splitter gives each back whole
// whatever characters a file name holds.
CString QuoteAlways(const CString& strArgument)
{
    const CString strQuoted = CUtilities::QuoteArgument(strArgument);
    return !strQuoted.IsEmpty() && strQuoted[0] == u'"' ? strQuoted : u"\"" + strQuoted + u"\"";
}

COleDateTime DateOnly(const COleDateTime& odt)
{
    COleDateTime odtDate;
    odtDate.SetDate(odt.GetYear(), odt.GetMonth(), odt.GetDay());
    return odtDate;
}

// A configured log path with its environment expanded; empty when nothing is configured.
CString ConfiguredPath(int nSetting)
{
    return CSettings::GetString(nSetting).IsEmpty() ? CString() : CSettings::GetPath(nSetting, true, true, false);
}

}  // namespace

ULONGLONG CQelApp::GetLogMaintenanceDelay(const SYSTEMTIME& stNowUtc)
{
    const double dSecondOfDay =
        stNowUtc.wHour * 3600.0 + stNowUtc.wMinute * 60.0 + stNowUtc.wSecond + stNowUtc.wMilliseconds / 1000.0;
    const auto nToMidnight = static_cast<ULONGLONG>(std::floor(SECONDS_PER_DAY - dSecondOfDay));
    return (nToMidnight + SECONDS_AFTER_MIDNIGHT) * 1000;
}

void CQelApp::RunLogMaintenance()
{
    LogDebug(3, u"%s", CString(u"Checking log files to be deleted/zipped ..."));
    if (m_nTimer102 != 0) {
        KillTimer(m_nTimer102);
        m_nTimer102 = 0;
    }

    LONG nDays = CSettings::GetInt(GS_TRACE_DAYS);
    bool bCompress = CSettings::GetBool(GS_TRACE_COMPRESS);
    if (nDays > 0 || bCompress) {
        for (const CTraceLog& log : s_traceLogs)
            CleanUpLogFiles(log.pszLabel, ConfiguredPath(log.nSetting), nDays, bCompress);
        CleanUpAgentLogFiles(nDays);
    }
    nDays = CSettings::GetInt(GS_DEBUG_DAYS);
    bCompress = CSettings::GetBool(GS_DEBUG_COMPRESS);
    if (nDays > 0) CleanUpLogFiles(u"Debug", CSettings::GetDebugFilePath(true), nDays, bCompress);

    const SYSTEMTIME stNow = CTimeTools::GetCurrentSystemTimeUTC();
    const ULONGLONG nDelay = GetLogMaintenanceDelay(stNow);
    m_nTimer102 = SetMainTimer(TIMER_LOG_MAINTENANCE, static_cast<UINT>(nDelay));
    COleDateTime odtNext(stNow);
    odtNext += COleDateTimeSpan(0, 0, 0, static_cast<int>(nDelay / 1000));
    LogDebug(3, u"Checking log files to be deleted/zipped completed. Next check will be done at %s.",
             CTimeTools::Format(odtNext, CTimeTools::df_log));
}

void CQelApp::CleanUpLogFiles(const CString& strLabel, const CString& strPath, LONG nDays, bool bCompress)
{
    if (nDays > 0) {
        const COleDateTime odtLimit = CTimeTools::GetCurrentTimeUTC() - COleDateTimeSpan(nDays, 0, 0, 0);
        std::vector<CString> arrFiles;
        FindDatedLogFiles(strPath, CString(), odtLimit, arrFiles);
        FindDatedLogFiles(strPath, u".zip", odtLimit, arrFiles);
        for (const CString& strFile : arrFiles) {
            if (std::remove(strFile.ToUtf8().c_str()) == 0) {
                LogDebug(1, u"%s log file '%s' deleted", strLabel, strFile);
            } else {
                const int nError = errno;
                LogWarning(u"%s log file '%s' could not be deleted. Error: %s", strLabel, strFile,
                           CString::FromUtf8(std::strerror(nError)));
            }
        }
    }
    if (bCompress) {
        const COleDateTime odtToday = DateOnly(CTimeTools::GetCurrentTimeUTC());
        std::vector<CString> arrFiles;
        FindDatedLogFiles(strPath, CString(), odtToday, arrFiles);
        const CString str7Zip = Get7ZipPath();
        for (const CString& strFile : arrFiles) {
            const CString strTarget = PathText(fs::path(strFile.ToUtf8()).replace_extension(".zip"));
            CString strCommand;
            strCommand.Format(u"%s a -tzip %s %s -sdel", QuoteAlways(str7Zip), QuoteAlways(strTarget),
                              QuoteAlways(strFile));
            // Not waited for, and a failed start not reported: the file stays and the next run finds it.
            StartCompression(strCommand);
            LogDebug(1, u"%s log file '%s' will be compressed", strLabel, strFile);
        }
    }
}

bool CQelApp::StartCompression(const CString& strCommandLine)
{
    return CUtilities::StartProgram(strCommandLine, CString());
}

void CQelApp::FindDatedLogFiles(const CString& strPath, const CString& strExtension, const COleDateTime& odtLimit,
                                std::vector<CString>& arrFiles)
{
    if (strPath.Find(u'.') < 0) return;
    const fs::path path(strPath.ToUtf8());
    const std::string strSuffix = strExtension.IsEmpty() ? path.extension().string() : strExtension.ToUtf8();
    const std::string strPrefix = path.stem().string();
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    if (ec) return;
    // In name order, as the runs log them, whatever order the file system lists them in.
    std::vector<CString> arrFound;
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        if (!it->is_regular_file(ec)) continue;
        const std::string strName = it->path().filename().string();
        if (strName.size() < strPrefix.size() + strSuffix.size() || strName.compare(0, strPrefix.size(), strPrefix) != 0 ||
            strName.compare(strName.size() - strSuffix.size(), strSuffix.size(), strSuffix) != 0)
            continue;
        const CString strFull = PathText(it->path());
        COleDateTime odtDate;
        if (!GetDatedFileDate(strFull, odtDate)) continue;
        if (odtLimit.GetStatus() == COleDateTime::null || odtDate < odtLimit) arrFound.push_back(strFull);
    }
    std::sort(arrFound.begin(), arrFound.end(), [](const CString& a, const CString& b) { return a.Compare(b) < 0; });
    arrFiles.insert(arrFiles.end(), arrFound.begin(), arrFound.end());
}

CString CQelApp::Get7ZipPath()
{
    const CString strProgram = CVersionInfo::GetOwnExecutablePath();
    if (strProgram.IsEmpty()) return CString();
    // The installation's own copy beside the program; else the system's 7-Zip program.
    const fs::path own =
        (fs::path(strProgram.ToUtf8()).parent_path() / "../../../setups/shared/7zip/7za").lexically_normal();
    std::error_code ec;
    if (fs::exists(own, ec)) return PathText(own);
    // The names the system's 7-Zip packages give their command-line program.
    const char* const s_names[] = {"7za", "7zz", "7z"};
    if (const char* pszPath = std::getenv("PATH")) {
        const std::string strDirs(pszPath);
        for (const char* pszName : s_names) {
            for (size_t nStart = 0; nStart <= strDirs.size();) {
                const size_t nEnd = std::min(strDirs.find(':', nStart), strDirs.size());
                const fs::path candidate = fs::path(strDirs.substr(nStart, nEnd - nStart)) / pszName;
                if (nEnd > nStart && fs::exists(candidate, ec)) return PathText(candidate);
                nStart = nEnd + 1;
            }
        }
    }
    return PathText(own);
}

CString CQelApp::GetAgentLogFolder(bool bCreate)
{
    fs::path folder;
    if (!CSettings::GetString(GS_AGENT_LOG_FOLDER).IsEmpty()) {
        folder = CSettings::GetPath(GS_AGENT_LOG_FOLDER, false, true, false).ToUtf8();
    } else {
        // Beside the main log; with that log off, in the data folder, where the log would be.
        const CString strMain = m_strMainLogPath.IsEmpty() ? CSettings::GetLogFilePath(true) : m_strMainLogPath;
        if (!strMain.IsEmpty() && strMain[0] != u';') folder = fs::path(strMain.ToUtf8()).parent_path();
        folder /= "Softphone";
    }
    // A relative folder lies in the data folder, never in the process's current one.
    if (folder.is_relative() && !m_strDataFolder.IsEmpty()) folder = fs::path(m_strDataFolder.ToUtf8()) / folder;
    std::error_code ec;
    if (bCreate) fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec)) return CString();
    return CSettings::AddTrailingBackslash(PathText(folder.lexically_normal()));
}

void CQelApp::CleanUpAgentLogFiles(LONG nDays)
{
    const CString strRoot = GetAgentLogFolder();
    if (strRoot.IsEmpty()) return;
    std::error_code ec;
    std::vector<fs::path> arrFolders;
    for (fs::directory_iterator it(strRoot.ToUtf8(), ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory(ec)) arrFolders.push_back(it->path());
    if (arrFolders.empty()) return;
    // With 0 days every file dated before today is old.
    const COleDateTime odtLimit = DateOnly(CTimeTools::GetCurrentTimeUTC()) - COleDateTimeSpan(nDays, 0, 0, 0);
    for (const fs::path& folder : arrFolders) {
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->is_directory(ec)) continue;
            COleDateTime odtDate;
            if (!GetAgentLogDate(PathText(it->path()), odtDate) || !(odtDate < odtLimit)) continue;
            fs::remove(it->path(), ec);  // a file that cannot go is skipped
            ec.clear();
        }
        ec.clear();
        if (fs::is_empty(folder, ec)) fs::remove(folder, ec);
        ec.clear();
    }
}

bool CQelApp::HasAgentLogFiles(LONG nAgentId)
{
    const CString strRoot = GetAgentLogFolder();
    if (strRoot.IsEmpty()) return false;
    CString strFolder;
    strFolder.Format(u"%sAgent %d", strRoot, static_cast<int>(nAgentId));
    std::error_code ec;
    for (fs::directory_iterator it(strFolder.ToUtf8(), ec), end; !ec && it != end; it.increment(ec))
        if (!it->is_directory(ec) && IsAgentLogName(it->path().filename().string())) return true;
    return false;
}

CString CQelApp::GetNewestAgentLogFile(LONG /*nRequesterId*/, LONG nAgentId)
{
    const CString strRoot = GetAgentLogFolder();
    if (strRoot.IsEmpty()) return CString();
    // The supervisor action of the request is recorded here once the supervisor-action log exists.
    CString strFolder;
    strFolder.Format(u"%sAgent %d", strRoot, static_cast<int>(nAgentId));
    CString strNewest;
    COleDateTime odtNewest;
    std::error_code ec;
    for (fs::directory_iterator it(strFolder.ToUtf8(), ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_directory(ec) || !IsAgentLogName(it->path().filename().string())) continue;
        const CString strFile = PathText(it->path());
        COleDateTime odtDate;
        if (!GetAgentLogDate(strFile, odtDate)) continue;
        if (strNewest.IsEmpty() || odtDate > odtNewest) {
            strNewest = strFile;
            odtNewest = odtDate;
        }
    }
    return strNewest;
}
