// The survey's working folder: interview files left there are stored at a load, and the interviews held
// in memory are written there when a deleted survey lets its state go.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "infra/log/applog.h"
#include "model/core/stringtable.h"
#include "model/tasks/surveytask.h"
#include "platform/file.h"
#include "platform/memfile.h"
#include "server/surveys/dbdata.h"
#include "server/surveys/surveytaskstate.h"
#include "server/surveys/surveythreads.h"
#include "tevcmn/dodevesaisie.h"
#include "tevcmn/questionnaire.h"

namespace {

constexpr const char* kStoredInterviewsFolder = "QEL-Interviews";

std::filesystem::path FolderPath(const CString& strFolder)
{
    std::string str = strFolder.ToUtf8();
    // Working folders may be written with backslashes, which are ordinary name characters here and
    // not separators.
    std::replace(str.begin(), str.end(), '\\', '/');
    return std::filesystem::path(str);
}

// The interview files of the folder ("Intvw*"), in name order.
std::vector<std::filesystem::path> InterviewFiles(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> arrFiles;
    std::error_code ec;
    // The error_code forms keep a missing or unreadable folder from throwing: the loop ends and
    // the files found so far are returned.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string strName = it->path().filename().string();
        // rfind with position 0 is a prefix test: "Intvw12.dat" passes, while the QEL-Interviews
        // subfolder fails both by name and by type.
        if (strName.rfind("Intvw", 0) == 0 && it->is_regular_file(ec)) arrFiles.push_back(it->path());
    }
    // Directory order is unspecified, so sorting makes the processing order repeatable. It is text
    // order: "Intvw10.dat" comes before "Intvw9.dat".
    std::sort(arrFiles.begin(), arrFiles.end());
    return arrFiles;
}

// Moves the file into the folder; a file of that name already there is never replaced. 0 or errno.
int MoveWithoutReplacing(const std::filesystem::path& file, const std::filesystem::path& folder)
{
    const std::filesystem::path target = folder / file.filename();
    // link fails with EEXIST when the target name is taken, where a rename would silently replace
    // that file.
    if (link(file.c_str(), target.c_str()) != 0) return errno;
    // If the old name can't be removed, the new link is taken back, so the file is left under its
    // old name only.
    if (unlink(file.c_str()) != 0) {
        const int nError = errno;
        unlink(target.c_str());
        return nError;
    }
    return 0;
}

CString FileNameText(const std::filesystem::path& file)
{
    return CString::FromUtf8(file.filename().string().c_str());
}

}  // namespace

// Each file is read, matched by GUID with an interview already stored, written to the survey data
// and then moved to the subfolder. The move is what keeps a file from being stored again at the
// next load, so it follows only a successful write or the decision that the file is outdated.
void CSurveyTaskState::StoreWorkingDirectoryInterviews()
{
    const LONG nId = GetParentId();
    const std::shared_ptr<const CSurveyTask> pTask = CSurveyTask::GetObject(nId);
    if (!pTask) {
        ASSERT(!"CSurveyTaskState::StoreWorkingDirectoryInterviews: the survey task is gone");
        return;
    }
    const CString strName = pTask->GetName();
    CAppLog* pLog = GetAppLog();
    // Each return from here on has to release the writer first.
    CDBData* pData = GetDBDataWriter();
    if (!pData->IsOpenFlag()) {
        if (pLog) pLog->LogError(LoadStringText(IDS_SURVEY_DATA_NOT_OPENED), strName, nId, pData->GetLastError());
        pData->Release();
        return;
    }
    const std::shared_ptr<const CQuestionnaire> pQuestionnaire = GetQuestionnaire();
    const std::filesystem::path folder = FolderPath(pTask->GetWorkingDirectory());
    // Without a questionnaire the records can't be read, so the list stays empty and the subfolder
    // isn't created either.
    const std::vector<std::filesystem::path> arrFiles = pQuestionnaire ? InterviewFiles(folder) : std::vector<std::filesystem::path>();
    const std::filesystem::path storedFolder = folder / kStoredInterviewsFolder;
    if (!arrFiles.empty()) {
        std::error_code ec;
        // Settled before the first write: with no folder to move to, stored files would stay
        // behind and be picked up again. is_directory is asked first because create_directory also
        // returns false for a folder that exists.
        if (!std::filesystem::is_directory(storedFolder, ec) && !std::filesystem::create_directory(storedFolder, ec)) {
            if (pLog)
                pLog->LogError(u"Error %ld when creating QEL-Interviews directory for survey %s (ID %ld) - storing dat-files in survey aborted",
                               CFileException::OsErrorFromErrno(ec.value()), strName, nId);
            pData->Release();
            return;
        }
    }
    const auto move = [&](const std::filesystem::path& file) {
        // A failed move is only logged; the interview is already dealt with and the loop goes on
        // to the next file.
        const int nError = MoveWithoutReplacing(file, storedFolder);
        if (nError != 0 && pLog)
            pLog->LogError(u"Error %ld when moving %s to QEL-Interviews - file could be processed multiple times!",
                           CFileException::OsErrorFromErrno(nError), FileNameText(file));
    };
    for (const std::filesystem::path& file : arrFiles) {
        const CString strFile = FileNameText(file);
        CDodeveSaisie record(pQuestionnaire.get());
        if (!record.ReadFromFile(CString::FromUtf8(file.string().c_str()))) {
            if (pLog)
                pLog->LogError(u"Failed to read interview '%s' from working directory for survey %s (ID %ld) - Error message: %s",
                               strFile, strName, nId, record.GetLastError());
            // The unreadable file stays where it is and is tried again at the next load.
            continue;
        }
        LONG nInterviewId = -1;
        COleDateTime odtStored;
        odtStored.SetStatus(COleDateTime::null);
        if (!pData->FindInterviewByGuid(record.GetGUID(), nInterviewId, &odtStored)) {
            if (pLog)
                pLog->LogError(u"Error while searching for interview with GUID %s for survey %s (ID %ld); This could cause a duplicate interview. - Error message: %s",
                               record.GetGUID().ToString(), strName, nId, pData->GetLastError());
            // After a failed search no id can be relied on, so the record is written as one
            // without an existing interview, rather than being left out.
            nInterviewId = -1;
        }
        const COleDateTime& odtEnd = record.GetEndTimeUTC();
        // Skipped only when a stored interview was found, both times are valid and the file's is
        // strictly earlier. With 14:00 stored, a file ending 13:30 is just moved, while one ending
        // 14:00 is written to the existing id.
        if (nInterviewId != -1 && odtStored.GetStatus() == COleDateTime::valid && odtEnd.GetStatus() == COleDateTime::valid &&
            odtEnd < odtStored) {
            if (pLog)
                pLog->LogWarning(u"Interview '%s' from working directory is not stored in survey %s (ID %ld) because it's older than the existing interview with ID %ld - File will just be moved to QEL-Interviews.",
                                 strFile, strName, nId, nInterviewId);
            move(file);
            continue;
        }
        if (pData->WriteInterview(*pQuestionnaire, record, nInterviewId, record.GetCallId(), record.GetAgentId(), record.IsCompleted())) {
            if (pLog)
                pLog->LogInfo(u"Interview '%s' successfully saved from working directory to survey %s (ID %ld)", strFile, strName, nId);
            move(file);
        } else if (pLog) {
            // No move here: the file remains in the working folder, so the next load can try it
            // again.
            pLog->LogError(u"Error when saving interview '%s' from working directory to survey %s (ID %ld) - Error message: %s", strFile,
                           strName, nId, pData->GetLastError());
        }
    }
    pData->Release();
}

bool CSurveyTaskState::StoreInterviewFromCati(LONG nCallId, const BYTE* pData, UINT nLength)
{
    auto pFile = std::make_shared<CMemFile>(pData, nLength);
    std::lock_guard<std::mutex> lock(m_csCatiInterviews);
    // One entry is held per call: a second interview for the same call id replaces the first. The
    // entries are written out by WriteMemoryInterviewsAndRelease.
    m_mapCatiInterviews[nCallId] = std::move(pFile);
    return true;
}

// Expects the survey to be out of the task lookup already, which is why the task comes in as a
// parameter. The interviews are saved first, then threads, data and locks are taken down in that
// order.
void CSurveyTaskState::WriteMemoryInterviewsAndRelease(const CSurveyTask& task)
{
    ASSERT(!CSurveyTask::GetObject(GetParentId()));
    CAppLog* pLog = GetAppLog();
    try {
        std::string strFolder = task.GetWorkingDirectory().ToUtf8();
        std::replace(strFolder.begin(), strFolder.end(), '\\', '/');
        if (strFolder.empty() || strFolder.back() != '/') strFolder += '/';
        // Held from the first write to the clear, so no interview can be added in between and be
        // cleared unwritten.
        std::lock_guard<std::mutex> lock(m_csCatiInterviews);
        for (const auto& [nCallId, pFile] : m_mapCatiInterviews) {
            if (!pFile || pFile->GetLength() == 0) continue;
            // Call 57 gives "Intvw57.dat", a name that InterviewFiles accepts when a working
            // folder is read at a load.
            const std::string strPath = strFolder + "Intvw" + std::to_string(nCallId) + ".dat";
            // Takes the smaller of file length and buffer size, so the write can't read past the
            // buffer: 500 against 480 gives 480.
            const size_t nLength = std::min(static_cast<size_t>(pFile->GetLength()), pFile->GetData().size());
            // Created anew: an older file of the same call is never written over. A failure loses the
            // interview's bytes, so it is told.
            const int nError = WriteNewFile(strPath, pFile->GetData().data(), nLength);
            // A failed file is logged and the remaining interviews are still written.
            if (nError != 0 && pLog) {
                const CString strPathText = CString::FromUtf8(strPath.c_str());
                pLog->LogError(u"Error when writing the interview of call %ld of survey %s (ID %ld) to %s: %s", nCallId, task.GetName(),
                               task.GetId(), strPathText,
                               CFileException(CFileException::CauseFromErrno(nError), CFileException::OsErrorFromErrno(nError),
                                              strPathText)
                                   .GetErrorMessage());
            }
        }
        m_mapCatiInterviews.clear();
    } catch (...) {
        // Caught here so that the teardown below runs even when saving the interviews threw.
        if (pLog) pLog->ReportCaughtError(__FILE__, __LINE__);
    }
    // The threads' handlers work through this state, so they are stopped before its data is
    // deleted.
    StopThreads(true, true);
    DeleteAllDBData();
    {
        // Taking the write lock and letting it go at once waits for current holders to leave
        // before the array is cleared.
        CWriteLockGuard lock(m_lckSubSurveyLocks);
    }
    m_arrSubSurveyLocks.clear();
}
