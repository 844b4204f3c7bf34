/*
 * Carries out one browse request from start to end. Browse clears the results of the previous
 * request, settles the path against the allowed root, makes the requested change on disk and lists
 * the folder last, so that the listing shows the change. The helpers report a failure through
 * SetError, which keeps one item and one code, so a later error replaces an earlier one. A failed
 * change does not prevent the listing; only a path that is not a directory ends the request early.
 */
#include "model/files/virtualfilesystem.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "infra/util/utilities.h"
#include "model/core/stringtable.h"
#include "model/files/sadirread.h"
#include "platform/file.h"
#include "platform/lasterror.h"

namespace {

constexpr char16_t kVfsSeparator = u'/';
constexpr UINT IDS_NEW_FOLDER = 63057;
constexpr UINT IDS_NEW_FOLDER_NUMBERED = 63058;

bool Canonical(const CString& strPath, std::string& strCanonical)
{
    // With a null buffer realpath allocates the result, which therefore has to be freed here. It
    // fails for a path that does not exist.
    char* pszResolved = realpath(strPath.ToUtf8().c_str(), nullptr);
    if (pszResolved == nullptr)
        return false;
    strCanonical = pszResolved;
    std::free(pszResolved);
    return true;
}

bool Exists(const CString& strPath)
{
    // lstat examines the name itself, so a dangling link also counts as existing and its name as
    // taken.
    struct stat st {};
    return lstat(strPath.ToUtf8().c_str(), &st) == 0;
}

// A name from the console names one item of the browsed folder, nothing above or below it.
bool IsPlainName(const CString& strName)
{
    return !strName.IsEmpty() && strName != u"." && strName != u".." && strName.Find(u"/") < 0;
}

CString Join(const CString& strFolder, const CString& strName)
{
    // Trimming first gives exactly one separator: "/srv/" and "a" give "/srv/a", and "/" with "a"
    // gives "/a".
    CString strBase = strFolder;
    CSADirRead::TrimTrailingSeparators(strBase);
    return strBase + kVfsSeparator + strName;
}

DWORD LastOsError()
{
    // Reads errno, so it must be called directly after the failed system call, before another call
    // can change the value.
    return static_cast<DWORD>(CFileException::OsErrorFromErrno(errno));
}

}  // namespace

bool CVirtualFileSystem::IsInsideRoot(const CString& strPath, const CString& strRoot)
{
    std::string strCanonicalPath, strCanonicalRoot;
    if (!Canonical(strPath, strCanonicalPath) || !Canonical(strRoot, strCanonicalRoot))
        return false;
    if (strCanonicalPath == strCanonicalRoot)
        return true;
    // The closing separator makes the prefix test stop at a folder boundary. Without it the root
    // "/srv/data" would also admit "/srv/database". The root "/" already ends in one and stays as
    // it is.
    if (strCanonicalRoot.back() != '/')
        strCanonicalRoot += '/';
    return strCanonicalPath.compare(0, strCanonicalRoot.size(), strCanonicalRoot) == 0;
}

void CVirtualFileSystem::Browse(CString strPath, CString strAllowedRoot, CString strPatternList, bool bFoldersOnly,
                                bool bCreateOrOpen, CString strOldName, CString strNewName, bool bDelete)
{
    strPath.Trim();
    strAllowedRoot.Trim();
    strPatternList.Trim();
    strOldName.Trim();
    strNewName.Trim();
    m_arrEntries.clear();
    m_strPatternList = strPatternList;
    m_bFoldersOnly = bFoldersOnly;
    m_dwLastError = 0;
    m_strErrorItem.Empty();
    m_strNewFolderName.Empty();
    m_bPathReset = FALSE;
    // A delete passes its item in strOldName alone, so a rename is recognised only when both names
    // are present.
    m_bRename = !strOldName.IsEmpty() && !strNewName.IsEmpty();
    m_bCreateFolder = bCreateOrOpen && !m_bRename;
    m_bDelete = bDelete;

    if (!strAllowedRoot.IsEmpty()) {
        // An empty path moves to the root without the reset flag. The flag is set only for a given
        // path that lies outside the root or cannot be resolved.
        if (strPath.IsEmpty()) {
            strPath = strAllowedRoot;
        } else if (!IsInsideRoot(strPath, strAllowedRoot)) {
            strPath = strAllowedRoot;
            m_bPathReset = TRUE;
        }
    }
    m_strPath = strPath;
    m_bIsDirectory = TRUE;

    // Reached only without an allowed root, since with one an empty path has been replaced above.
    if (strPath.IsEmpty()) {
        AddLocation(u"\\");
        AddLocation(u"\\\\");
        return;
    }
    if (strPath == u"\\") {
        // One file-system root here, in place of a root per drive.
        AddLocation(u"/");
        return;
    }
    if (strPath.Left(2) == u"\\\\")
        return;  // no network servers or shares are browsed on this system

    m_bIsDirectory = CUtilities::DirectoryExists(strPath);
    if (!m_bIsDirectory)
        return;
    if (m_bCreateFolder)
        CreateNewFolder(strPath);
    if (m_bRename) {
        CString strRenamed;
        // strRenamed, not strNewName, is opened, because RenameItem trims the name: "Reports." is
        // on disk as "Reports".
        if (RenameItem(strPath, strOldName, strNewName, strRenamed) && bCreateOrOpen) {
            strPath = Join(strPath, strRenamed);
            m_strPath = strPath;
            m_bIsDirectory = CUtilities::DirectoryExists(strPath);
            if (!m_bIsDirectory)
                return;
        }
    }
    if (m_bDelete)
        DeleteItem(strPath, strOldName);
    ListFolder(strPath);
}

void CVirtualFileSystem::SetError(const CString& strItem, DWORD dwError)
{
    m_strErrorItem = strItem;
    m_dwLastError = dwError;
}

void CVirtualFileSystem::AddLocation(const CString& strName)
{
    auto pEntry = std::make_unique<CVirtualFileSystemObject>();
    pEntry->m_strName = strName;
    pEntry->m_bIsLocation = true;
    pEntry->m_bIsFolder = strName == u"/";
    AddEntry(std::move(pEntry));
}

void CVirtualFileSystem::CreateNewFolder(const CString& strFolder)
{
    CString strName = LoadStringText(IDS_NEW_FOLDER);
    // The plain name is tried first, then the numbered text with 1, 2 and so on until a name is
    // free. The numbered text must contain the placeholder for n; otherwise the loop would not end
    // once that name is taken.
    for (LONG n = 1; Exists(Join(strFolder, strName)); ++n)
        strName.Format(LoadStringText(IDS_NEW_FOLDER_NUMBERED), n);
    // mkdir fails if the name has been taken since the check, and this is then reported as an
    // error. The process umask reduces the mode 0777.
    if (mkdir(Join(strFolder, strName).ToUtf8().c_str(), 0777) == 0)
        m_strNewFolderName = strName;
    else
        SetError(strName, LastOsError());
}

bool CVirtualFileSystem::RenameItem(const CString& strFolder, const CString& strOldName, CString strNewName,
                                    CString& strRenamed)
{
    // Trimming comes before the name check, so a name of dots alone, such as "...", becomes empty
    // and is refused.
    strNewName.TrimRight(u". ");
    if (!IsPlainName(strOldName) || !IsPlainName(strNewName)) {
        SetError(strOldName, ERROR_INVALID_NAME);
        return false;
    }
    CString strTarget = Join(strFolder, strNewName);
    // rename() would replace an existing item silently.
    if (Exists(strTarget)) {
        // Renaming an item to its present name ends here as well, because the target exists.
        SetError(strOldName, ERROR_ALREADY_EXISTS);
        return false;
    }
    if (std::rename(Join(strFolder, strOldName).ToUtf8().c_str(), strTarget.ToUtf8().c_str()) != 0) {
        SetError(strOldName, LastOsError());
        return false;
    }
    strRenamed = strNewName;
    return true;
}

void CVirtualFileSystem::DeleteItem(const CString& strFolder, const CString& strName)
{
    if (!IsPlainName(strName)) {
        SetError(strName, ERROR_INVALID_NAME);
        return;
    }
    CString strItem = Join(strFolder, strName);
    struct stat st {};
    if (lstat(strItem.ToUtf8().c_str(), &st) != 0) {
        SetError(strName, LastOsError());
        return;
    }
    if (!S_ISDIR(st.st_mode)) {
        if (unlink(strItem.ToUtf8().c_str()) != 0)
            SetError(strName, LastOsError());
        return;
    }
    // DeleteTree only empties the folder, so the folder itself is removed here. If it fails, rmdir
    // is skipped and the error keeps naming the inner item.
    if (DeleteTree(strFolder, strName) && rmdir(strItem.ToUtf8().c_str()) != 0)
        SetError(strName, LastOsError());
}

bool CVirtualFileSystem::DeleteTree(const CString& strFolder, const CString& strRelative)
{
    // strRelative grows with the depth, so an error names the nested item as seen from the browsed
    // folder, for example "old/sub/a.txt".
    CString strPath = Join(strFolder, strRelative);
    DIR* pDir = opendir(strPath.ToUtf8().c_str());
    if (pDir == nullptr) {
        SetError(strRelative, LastOsError());
        return false;
    }
    // The names are gathered before anything is deleted, because removing entries while readdir
    // runs leaves it unspecified what it returns.
    std::vector<CString> arrNames;
    while (const dirent* pEntry = readdir(pDir)) {
        std::string strName = pEntry->d_name;
        if (strName != "." && strName != "..")
            arrNames.push_back(CString::FromUtf8(strName));
    }
    closedir(pDir);
    // The first failure ends the whole deletion; items removed before it stay removed.
    for (const CString& strName : arrNames) {
        CString strChild = strRelative + kVfsSeparator + strName;
        CString strChildPath = Join(strFolder, strChild);
        struct stat st {};
        if (lstat(strChildPath.ToUtf8().c_str(), &st) != 0) {
            SetError(strChild, LastOsError());
            return false;
        }
        if (S_ISDIR(st.st_mode)) {
            if (!DeleteTree(strFolder, strChild))
                return false;
            if (rmdir(strChildPath.ToUtf8().c_str()) != 0) {
                SetError(strChild, LastOsError());
                return false;
            }
        } else if (unlink(strChildPath.ToUtf8().c_str()) != 0) {
            SetError(strChild, LastOsError());
            return false;
        }
    }
    return true;
}

void CVirtualFileSystem::ListFolder(const CString& strFolder)
{
    CSADirRead reader;
    reader.ReadFolders(strFolder, false);
    // Folders are listed whatever the pattern list says, and hidden items are left out, although
    // DeleteTree does remove them with their folder.
    reader.ReadEntries(m_strPatternList, !m_bFoldersOnly, true, false);
    for (const DirReadEntry& item : reader.GetEntries()) {
        auto pEntry = std::make_unique<CVirtualFileSystemObject>();
        // Keeps the part after the last separator: "/srv/data/a.txt" has it at 9, so the name
        // starts at 10 and is "a.txt".
        pEntry->m_strName = item.m_strPath.Mid(item.m_strPath.ReverseFind(kVfsSeparator) + 1);
        pEntry->m_bIsFolder = item.m_bIsFolder;
        pEntry->m_ftLastWrite = item.m_ftLastWrite;
        pEntry->m_nSize = item.m_nSize;
        AddEntry(std::move(pEntry));
    }
}
