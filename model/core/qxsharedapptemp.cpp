// The shared application's temporary files and its look-ups of installed programs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "infra/util/utilities.h"
#include "model/core/qxsharedapp.h"
#include "platform/debug.h"

namespace {

constexpr char16_t kAppPathSeparator = u'/';
// Build constants: the product's own entry in the register of installed programs, the survey suite's
// display name, the maker's folder and the suite's folder in it, the analysis tool's file names, and
// the telephony server's folder and script tool.
constexpr const char16_t* kProductEntry = u"QEL";
constexpr const char16_t* kSurveySuiteName = u"Vantrel Survey Suite";
constexpr const char16_t* kMakerFolder = u"Vantrel";
constexpr const char16_t* kSurveySuiteFolder = u"Vantrel/Survey Suite";
constexpr const char16_t* kAnalysisTool = u"SurveyAnalysis";
constexpr const char16_t* kAnalysisToolSecond = u"SurveyAnalysisU";
constexpr const char16_t* kScriptToolPrefix = u"VxScript";
constexpr const char16_t* kTelephonyFolder = u"Norvale";
constexpr const char16_t* kScriptTool = u"VxScript/VxScript";
// The longest value GetProductInstallInfo accepts; a longer one is refused, not cut.
constexpr int kValueBufferCharacters = 63;

// An unset or empty TMPDIR falls back to /tmp. The result ends in a slash, so names can be
// appended directly: /var/tmp becomes /var/tmp/.
CString SystemTempPath()
{
    const char* pszTmp = std::getenv("TMPDIR");
    CString strPath = CString::FromUtf8(pszTmp != nullptr && *pszTmp != 0 ? pszTmp : "/tmp");
    if (strPath.Right(1) != u"/")
        strPath += kAppPathSeparator;
    return strPath;
}

// The folder may be used only when it is a real folder of this user that nobody else can write to: the
// system temp folder is shared by every user, unlike the per-user temp folder the application expects.
bool IsPrivateFolder(const CString& strFolder)
{
    // lstat looks at the entry itself, so a symbolic link to a folder fails the S_ISDIR test. Mode
    // 0700 passes; 0775 fails for its group write bit.
    struct stat st {};
    return lstat(strFolder.ToUtf8().c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool IsFile(const CString& strPath)
{
    // Unlike the folder test above, stat follows links, so a link to a regular file counts as a
    // file.
    struct stat st {};
    return stat(strPath.ToUtf8().c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

CString JoinPath(const CString& strFolder, const CString& strName)
{
    if (strFolder.IsEmpty() || strFolder.Right(1) == u"/")
        return strFolder + strName;
    return strFolder + kAppPathSeparator + strName;
}

}  // namespace

// Works the folder out on the first call and keeps it, so a later change of TMPDIR has no effect.
// It takes m_mtxTemp, which is not recursive: a method that needs both the folder and the lock
// must call this before locking.
CString& CQxSharedApp::GetTempFolder()
{
    std::lock_guard<std::mutex> lock(m_mtxTemp);
    if (m_strTempFolder.IsEmpty()) {
        CString strTemp = SystemTempPath();
        // The plain system temp folder is the fallback. It stays when the application's own folder
        // exists but fails the test, since mkdir then fails too, and when the folder cannot be
        // made.
        m_strTempFolder = strTemp;
        CString strCandidate = strTemp + GetAppName();
        // The candidate is tested without a closing slash, because with one lstat would follow a
        // link to its target. The slash is added further down.
        if (IsPrivateFolder(strCandidate))
            m_strTempFolder = strCandidate;
        else if (mkdir(strCandidate.ToUtf8().c_str(), 0700) == 0)
            m_strTempFolder = strCandidate + kAppPathSeparator;
    }
    if (m_strTempFolder.Right(1) != u"/")
        m_strTempFolder += kAppPathSeparator;
    return m_strTempFolder;
}

CString CQxSharedApp::GetTempFileName(const CString& strPrefix)
{
    CString strFolder = GetTempFolder();
    if (strFolder.IsEmpty())
        return CString();
    // Time and process id give each run a different starting number; the atomic counter then hands
    // different numbers to threads calling at once.
    static std::atomic<unsigned> s_nNext{static_cast<unsigned>(std::time(nullptr) ^ getpid())};
    // The mask leaves 0x10000 different numbers, so this many tries go once round the range. The
    // added 1 makes them run from 1 to 10000 in hex: prefix "report" and a counter at 0x1F give
    // "rep20.tmp".
    for (int nTry = 0; nTry < 0x10000; ++nTry) {
        CString strName;
        strName.Format(u"%s%X.tmp", strPrefix.Left(3).GetString(), (s_nNext++ & 0xFFFF) + 1);
        CString strPath = strFolder + strName;
        // Made here, exclusively: a name that exists, or a link planted under it, is never used.
        int hFile = open(strPath.ToUtf8().c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (hFile >= 0) {
            // The file stays behind, empty and closed, to hold the name; the caller opens it again
            // by its path.
            close(hFile);
            RegisterTempFile(strPath);
            return strPath;
        }
        // Only a name already taken is worth another number. Other errors, such as a missing
        // folder or no write permission, would most likely repeat on each try.
        if (errno != EEXIST)
            break;
    }
    return CString();
}

void CQxSharedApp::RegisterTempFile(const CString& strPath)
{
    // Must stay ahead of the lock: GetTempFolder takes the same mutex, and the other order would
    // deadlock.
    CString strFolder = GetTempFolder();
    ASSERT(strPath.Left(strFolder.GetLength()) == strFolder);
    std::lock_guard<std::mutex> lock(m_mtxTemp);
    m_arrTempFiles.Add(strPath);
}

void CQxSharedApp::AddTempFolder(const CString& strFolder)
{
    CString strTemp = GetTempFolder();
    // The path must be longer than the temp folder's, so the temp folder itself is not entered.
    // RemoveTempFiles deletes an entered folder with its contents.
    ASSERT(strFolder.GetLength() > strTemp.GetLength() && strFolder.Left(strTemp.GetLength()) == strTemp);
    std::lock_guard<std::mutex> lock(m_mtxTemp);
    m_arrTempFiles.Add(strFolder);
}

bool CQxSharedApp::IsTempFileRegistered(const CString& strPath)
{
    std::lock_guard<std::mutex> lock(m_mtxTemp);
    for (INT_PTR i = 0; i < m_arrTempFiles.GetSize(); ++i) {
        if (m_arrTempFiles[i] == strPath)
            return true;
    }
    return false;
}

// Deletes only what was registered. True means that the path was in the list, not that the file
// was there or could be removed. The entry is taken out under the lock and the disk is touched
// after it.
bool CQxSharedApp::DeleteTempFile(const CString& strPath)
{
    {
        std::lock_guard<std::mutex> lock(m_mtxTemp);
        INT_PTR i = 0;
        while (i < m_arrTempFiles.GetSize() && m_arrTempFiles[i] != strPath)
            ++i;
        if (i == m_arrTempFiles.GetSize())
            return false;
        m_arrTempFiles.RemoveAt(i);
    }
    unlink(strPath.ToUtf8().c_str());
    return true;
}

void CQxSharedApp::RemoveTempFiles()
{
    CString strFolder;
    CStringArray arrFiles;
    {
        std::lock_guard<std::mutex> lock(m_mtxTemp);
        // Registering a path sets the folder first, so an empty folder means there is nothing to
        // clear.
        if (m_strTempFolder.IsEmpty())
            return;
        strFolder = m_strTempFolder;
        // Works on a copy so that the lock is not held during the deletions. The list itself keeps
        // its entries; a second call skips those already gone.
        arrFiles.Copy(m_arrTempFiles);
    }
    for (INT_PTR i = 0; i < arrFiles.GetSize(); ++i) {
        struct stat st {};
        std::string strPath = arrFiles[i].ToUtf8();
        // With lstat a registered path that is a link counts as a link and is unlinked, instead of
        // having its target folder emptied.
        if (lstat(strPath.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            CUtilities::DeleteDirectory(arrFiles[i]);
        else
            unlink(strPath.c_str());
    }
    // Only a folder ending in the application's name is removed, never the fallback: for the name
    // App, /tmp/App/ matches and /tmp/ does not. rmdir takes only an empty folder, so files not
    // registered here keep it in place.
    CString strOwn = GetAppName() + kAppPathSeparator;
    if (strFolder.GetLength() >= strOwn.GetLength() && strFolder.Right(strOwn.GetLength()).CompareNoCase(strOwn) == 0)
        rmdir(strFolder.ToUtf8().c_str());
}

void CQxSharedApp::GetInstalledProgramEntries(CStringArray& arrEntries)
{
    arrEntries.RemoveAll();
}

bool CQxSharedApp::GetInstalledProgramValue(const CString& /*strEntry*/, const CString& /*strValueName*/,
                                            CString& /*strValue*/)
{
    return false;
}

void CQxSharedApp::GetProgramFolders(CStringArray& arrFolders)
{
    arrFolders.RemoveAll();
    arrFolders.Add(CString(u"/opt"));
}

// Leaves strValue unchanged on failure, for a missing value as well as for one that is too long.
bool CQxSharedApp::GetProductInstallInfo(const CString& strValueName, CString& strValue)
{
    CString strRead;
    if (!GetInstalledProgramValue(kProductEntry, strValueName, strRead) || strRead.GetLength() > kValueBufferCharacters)
        return false;
    strValue = strRead;
    return true;
}

// An empty result can mean a missing value or an empty one; GetProductInstallInfo tells them
// apart.
CString CQxSharedApp::GetProductInstallValue(const CString& strValueName)
{
    CString strValue;
    return GetProductInstallInfo(strValueName, strValue) ? strValue : CString();
}

// The first matching entry with a location wins. The matcher is a plain function pointer, so a
// lambda passed here cannot capture anything.
CString CQxSharedApp::FindInstallLocation(bool (*pfnMatches)(const CString& strDisplayName))
{
    CStringArray arrEntries;
    GetInstalledProgramEntries(arrEntries);
    for (INT_PTR i = 0; i < arrEntries.GetSize(); ++i) {
        CString strName, strLocation;
        // An entry without a location does not end the search.
        if (GetInstalledProgramValue(arrEntries[i], u"DisplayName", strName) && pfnMatches(strName) &&
            GetInstalledProgramValue(arrEntries[i], u"InstallLocation", strLocation) && !strLocation.IsEmpty())
            return strLocation;
    }
    return CString();
}

// The search runs once per object and its result is kept, including an empty path when nothing was
// found. A tool installed afterwards is not noticed by the same object.
const CString& CQxSharedApp::GetAnalysisToolPath()
{
    std::call_once(m_onceAnalysisTool, [this] {
        CString strFolder = FindInstallLocation([](const CString& strName) { return strName == kSurveySuiteName; });
        CStringArray arrProgramFolders;
        GetProgramFolders(arrProgramFolders);
        // The shorter path is tried under all program folders before the longer one. A folder
        // already known from the installed programs makes the inner condition false at once and
        // skips the search.
        for (const char16_t* pszRelative : {kMakerFolder, kSurveySuiteFolder}) {
            for (INT_PTR i = 0; i < arrProgramFolders.GetSize() && strFolder.IsEmpty(); ++i) {
                CString strCandidate = JoinPath(arrProgramFolders[i], pszRelative);
                // A folder found by this search must hold the first tool name. The second name
                // therefore matters only for a folder that came from the installed programs.
                if (CUtilities::DirectoryExists(strCandidate) && IsFile(JoinPath(strCandidate, kAnalysisTool)))
                    strFolder = strCandidate;
            }
        }
        if (strFolder.IsEmpty())
            return;
        if (IsFile(JoinPath(strFolder, kAnalysisTool)))
            m_strAnalysisToolPath = JoinPath(strFolder, kAnalysisTool);
        else if (IsFile(JoinPath(strFolder, kAnalysisToolSecond)))
            m_strAnalysisToolPath = JoinPath(strFolder, kAnalysisToolSecond);
    });
    return m_strAnalysisToolPath;
}

const CString& CQxSharedApp::GetScriptToolPath()
{
    std::call_once(m_onceScriptTool, [this] {
        // The 8 is the length of kScriptToolPrefix; change both together, or no name will match.
        CString strFolder =
            FindInstallLocation([](const CString& strName) { return strName.Left(8) == kScriptToolPrefix; });
        CStringArray arrProgramFolders;
        GetProgramFolders(arrProgramFolders);
        for (INT_PTR i = 0; i < arrProgramFolders.GetSize() && strFolder.IsEmpty(); ++i) {
            CString strCandidate = JoinPath(arrProgramFolders[i], kTelephonyFolder);
            // Here the folder alone ends the search. The tool is looked for only afterwards, so a
            // first folder without it leaves the path empty.
            if (CUtilities::DirectoryExists(strCandidate))
                strFolder = strCandidate;
        }
        if (!strFolder.IsEmpty() && IsFile(JoinPath(strFolder, kScriptTool)))
            m_strScriptToolPath = JoinPath(strFolder, kScriptTool);
    });
    return m_strScriptToolPath;
}
