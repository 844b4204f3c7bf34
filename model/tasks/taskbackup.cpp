// Where a backup of a task's content goes: the working folder's "QEL-Backups", named after the task with
// a UTC time stamp and a counter while a plain backup of that name exists.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "model/core/stringtable.h"
#include "model/tasks/task.h"
#include "tevcmn/statictools.h"
#include "tevcmn/timetools.h"

namespace {

bool EnsureBackupFolder(const CString& strFolder, const CString& strTaskName, CString* pError)
{
    struct stat st {};
    const std::string strPath = strFolder.ToUtf8();
    if (stat(strPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return true;
    if (mkdir(strPath.c_str(), 0700) == 0 || (errno == EEXIST && stat(strPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
        return true;
    if (pError)
        pError->Format(LoadStringText(IDS_TASK_BACKUP_FOLDER_FAILED), strFolder.GetString(), strTaskName.GetString(),
                       CString::FromUtf8(std::strerror(errno)).GetString());
    return false;
}

bool BackupFileExists(const CString& strPath)
{
    struct stat st {};
    return stat(strPath.ToUtf8().c_str(), &st) == 0;
}

}  // namespace

bool CTask::GetBackupFileNames(CString& strPlainPath, CString& strZipPath, CString* pError) const
{
    CString strWorkingDirectory = GetWorkingDirectory();
    while (strWorkingDirectory.GetLength() > 1 && strWorkingDirectory.Right(1) == u"/")
        strWorkingDirectory.Truncate(strWorkingDirectory.GetLength() - 1);
    if (!EnsureBackupFolder(strWorkingDirectory, GetName(), pError))
        return false;
    CString strFolder;
    strFolder.Format(u"%s/QEL-Backups/", strWorkingDirectory.GetString());
    if (!EnsureBackupFolder(strFolder, GetName(), pError))
        return false;

    // The extension inside the name gives way to the time stamp as well.
    const CString strExtension = GetFileExtension();
    CString strBase = CStaticTools::GetValidFileName(GetName()) + strExtension;
    const CString strStamp = CTimeTools::GetCurrentTimeUTC().Format(u" [%Y-%m-%d %H-%M-%S]");
    if (strExtension.IsEmpty())
        strBase += strStamp;
    else
        strBase.Replace(strExtension.GetString(), strStamp.GetString());

    strPlainPath = strFolder + strBase + strExtension;
    strZipPath = strFolder + strBase + u".zip";
    // Only the plain file moves the names on: a second zip backup within the second targets the same zip.
    for (int nCounter = 1; BackupFileExists(strPlainPath); ++nCounter) {
        strPlainPath.Format(u"%s%s (%d)%s", strFolder.GetString(), strBase.GetString(), nCounter, strExtension.GetString());
        strZipPath.Format(u"%s%s (%d).zip", strFolder.GetString(), strBase.GetString(), nCounter);
    }
    return true;
}
