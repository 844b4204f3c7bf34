// The pieces a survey load reads: the questionnaire from the task's cached file, the two cached
// questionnaire buffers, the interviews in memory; and the questionnaire file written to a path.
#include <algorithm>
#include <atomic>

#include "infra/log/applog.h"
#include "model/core/stringtable.h"
#include "model/quota/quotaqel.h"
#include "model/tasks/surveytask.h"
#include "platform/file.h"
#include "platform/memfile.h"
#include "server/surveys/surveydata.h"
#include "server/surveys/surveytaskstate.h"
#include "server/surveys/surveytaskstore.h"
#include "tevcmn/archiveversion.h"
#include "tevcmn/questionnaire.h"

namespace {

// The resource folder of the light questionnaire buffer: the image without its attached files.
constexpr const char16_t* kNoResources = u"*NO RESOURCES*";
// 1,048,576 bytes. LoadData logs a message for a light buffer longer than this but still keeps it.
constexpr ULONGLONG kLargeLightBuffer = 0x100000;

// Not owned here: whoever installs the store keeps it alive for as long as surveys may use it.
std::atomic<ISurveyTaskStore*> g_pTaskStore{nullptr};

// The questionnaire's image into a new memory file, read from its start.
void StoreQuestionnaireImage(CQuestionnaire& questionnaire, const CString& strFolder, CMemFile& file)
{
    CArchiveVersion ar(&file, CArchive::store, 4096);
    questionnaire.Serialize(ar, strFolder);
    // Close writes out what is still in the archive's 4096-byte buffer. Rewinding or using the
    // file before that would leave its tail missing.
    ar.Close();
    file.SeekToBegin();
}

}  // namespace

// Replaces the earlier store without deleting it. Pointers already handed out by GetTaskStore
// still point to the old one.
void surveystate::InstallTaskStore(ISurveyTaskStore* pStore)
{
    g_pTaskStore.store(pStore);
}

// Null until a store is installed, so callers test the result before each use.
ISurveyTaskStore* surveystate::GetTaskStore()
{
    return g_pTaskStore.load();
}

// Gets the questionnaire file into memory through WriteTaskData, reads it into a new object and
// makes that the survey's questionnaire only when everything worked. Load calls this with the
// survey lock already held as writer.
bool CSurveyTaskState::ReadQuestionnaire()
{
    const LONG nId = GetParentId();
    const std::shared_ptr<const CSurveyTask> pTask = CSurveyTask::GetObject(nId);
    if (!pTask) {
        ASSERT(!"CSurveyTaskState::ReadQuestionnaire: the survey task is gone");
        return false;
    }
    CWriteLockGuard lock(GetSurveyLock(), false);
    if (!lock.Lock(GetObjectLockTimeout())) return false;
    // Tested under the lock: another thread may have read the questionnaire while this one waited,
    // and a second read would replace an object already in use.
    if (GetQuestionnaire()) return true;

    CAppLog* pLog = GetAppLog();
    CMemFile file;
    CString strError;
    if (!WriteTaskData(true, &file, nullptr, &strError)) {
        if (pLog) pLog->LogError(u"Error while retrieving qex file for survey %s (ID %ld): %s", pTask->GetName(), nId, strError);
        return false;
    }
    // Kept local until SetQuestionnaire below, so other threads never see a questionnaire that is
    // half read or has no links prepared.
    auto pQuestionnaire = std::make_shared<CQuestionnaire>();
    CString strReadError;
    try {
        file.SeekToBegin();
        CArchiveVersion ar(&file, CArchive::load, 4096);
        pQuestionnaire->Serialize(ar, pTask->GetWorkingDirectory());
        ar.Close();
        // Inside the try block, so an exception while preparing the links is reported like a
        // damaged file and nothing is published.
        pQuestionnaire->PrepareLinks();
    } catch (const CArchiveException& e) {
        strReadError = e.GetErrorMessage().Left(255);
    } catch (const CFileException& e) {
        strReadError = e.GetErrorMessage().Left(255);
    } catch (...) {
        strReadError = LoadStringText(IDS_UNKNOWN_ERROR);
    }
    if (!strReadError.IsEmpty()) {
        if (pLog)
            pLog->LogError(u"Error while reading qex file for survey %s (ID %ld) [%s]: %s", pTask->GetName(), nId,
                           u"CSurveyTaskState::ReadQuestionnaire", strReadError);
        return false;
    }
    SetQuestionnaire(pQuestionnaire);
    return true;
}

// Fills the cached full or light buffer. The store's image comes first and the task's file second.
// A light request served from the file caches the bytes as they are; in the other cases the image
// is parsed and both buffers are written anew from it.
bool CSurveyTaskState::LoadData(bool bFull, bool bForce, CString* pError)
{
    const LONG nId = GetParentId();
    const std::shared_ptr<const CSurveyTask> pTask = CSurveyTask::GetObject(nId);
    if (!pTask) return false;
    CData& target = bFull ? GetFullData() : GetLightData();
    // Without bForce a filled buffer is returned as it stands. This looks at the requested buffer
    // only, not at the other one.
    if (target.HasData() && !bForce) return true;

    CAppLog* pLog = GetAppLog();
    ISurveyTaskStore* pDb = surveystate::GetTaskStore();
    CMemFile work(255000);
    bool bFromDb = false;
    {
        CMemFile stored(1024);
        if (pDb && pDb->GetTaskFile(nId, stored)) {
            // Copies the first GetLength() bytes, because the vector behind a memory file need not
            // end where the file's content ends.
            work.SetData(std::vector<BYTE>(stored.GetData().begin(),
                                           stored.GetData().begin() + static_cast<std::ptrdiff_t>(stored.GetLength())));
            bFromDb = true;
        }
    }
    if (!bFromDb) {
        CString strError;
        if (!pTask->ReadTaskFile(bFull ? 1 : 0, pTask->GetPath(), work, strError)) {
            if (pError) *pError = strError;
            // With bForce the buffer may still hold an earlier image; it is emptied so that old
            // content is not taken for the result of this failed load.
            target.Clear();
            if (pLog) pLog->LogError(LoadStringText(IDS_TASK_CONTENT_LOAD_FAILED), pTask->GetName(), strError);
            return false;
        }
    }
    if (bFull || bFromDb) {
        // An image from the store is read and rewritten with an empty folder, one from the file
        // with the task's working directory. The full image below uses the same folder as the
        // read.
        const CString strFolder = bFromDb ? CString() : pTask->GetWorkingDirectory();
        CQuestionnaire questionnaire;
        try {
            work.SeekToBegin();
            CArchiveVersion ar(&work, CArchive::load, 4096);
            questionnaire.Serialize(ar, strFolder);
            ar.Close();
        } catch (const CArchiveException& e) {
            // A short or damaged image must not be cached as the survey's questionnaire.
            const CString strText = e.GetErrorMessage().Left(1024);
            // The caller's error text takes the place of the log entry: the log is written only
            // when no pError was given. Both buffers keep what they held before.
            if (pError) pError->Format(u"Error while reading qex : %s", strText);
            else if (pLog) pLog->LogError(u"Error while reading qex for survey %s (ID %ld): %s", pTask->GetName(), nId, strText);
            return false;
        }
        questionnaire.PrepareLinks();
        CMemFile full;
        try {
            StoreQuestionnaireImage(questionnaire, strFolder, full);
        } catch (const CArchiveException&) {
        }
        // An image that came from the file is put into the store, so a later LoadData finds it
        // there. One that came from the store is not written back, and a failed save does not fail
        // the load.
        if (!bFromDb && pDb && !pDb->SaveTaskFile(nId, full) && pLog)
            pLog->LogError(u"Failed to save task %s (ID %ld) in database", pTask->GetName(), nId);
        // Saving may have moved the file position, so the file is rewound before it is copied. The
        // light image needs no rewind, as StoreQuestionnaireImage leaves it at its start.
        full.SeekToBegin();
        GetFullData().LoadFromMemFile(full);
        CMemFile light;
        try {
            StoreQuestionnaireImage(questionnaire, kNoResources, light);
        } catch (const CArchiveException&) {
        }
        GetLightData().LoadFromMemFile(light);
    } else {
        work.SeekToBegin();
        GetLightData().LoadFromMemFile(work);
    }
    if (!bFull) {
        const LONG nLength = GetLightData().GetLength();
        // Exactly 1,048,576 bytes passes silently; one byte more is logged. The check applies only
        // when the light buffer was asked for.
        if (static_cast<ULONGLONG>(nLength) > kLargeLightBuffer && pLog)
            pLog->LogInfo(LoadStringText(IDS_QEX_TOO_LARGE), pTask->GetName(), static_cast<UINT>(nLength));
    }
    return true;
}

// Replaces the interviews in memory with a fresh read. It takes the locks in the order of
// CSurveyLoadLocks, which keeps the two from waiting on each other, but needs the questionnaire
// and quota only as reader.
bool CSurveyTaskState::ReadCurrentData()
{
    const LONG nId = GetParentId();
    const std::shared_ptr<const CSurveyTask> pTask = CSurveyTask::GetObject(nId);
    if (!pTask) {
        ASSERT(!"CSurveyTaskState::ReadCurrentData: the survey task is gone");
        return false;
    }
    CAppLog* pLog = GetAppLog();
    const DWORD dwTimeout = GetObjectLockTimeout();
    CReadLockGuard questionnaireLock(GetSurveyLock(), false);
    CReadLockGuard quotaLock(GetQuotaLock(), false);
    CWriteLockGuard surveyDataLock(GetSurveyDataLock(), false);
    // Logs which lock timed out and returns false, so each lock line below can report and leave in
    // one statement.
    const auto reportBreak = [&](LPCTSTR pszLock, UINT nLine) {
        if (pLog) pLog->ReportSoftLockBreak(pszLock, LOCK_SOURCE, nLine, u"CSurveyTaskState::ReadCurrentData");
        return false;
    };
    if (!questionnaireLock.Lock(dwTimeout)) return reportBreak(LOCK_QUESTIONNAIRE, __LINE__);
    if (!quotaLock.Lock(dwTimeout)) return reportBreak(LOCK_QUOTA, __LINE__);
    if (!surveyDataLock.Lock(dwTimeout)) return reportBreak(LOCK_SURVEY_DATA, __LINE__);

    // Set before the reading starts. If that fails, the object stays behind until Load's failure
    // path drops it through Unload with bData.
    m_pSurveyData = std::make_shared<CSurveyData>(nId);
    const std::shared_ptr<const CQuestionnaire> pQuestionnaire = GetQuestionnaire();
    if (pQuestionnaire && m_pSurveyData->Load(*pQuestionnaire)) {
        // The count is read while the data is still locked. The follow-up calls come after all
        // three locks are released, in reverse order, so they run without holding up other
        // threads.
        const LONG nCompleted = m_pSurveyData->GetCompletedCount();
        surveyDataLock.Unlock();
        quotaLock.Unlock();
        questionnaireLock.Unlock();
        SetInterviewsCompletedCount(nCompleted);
        if (const std::shared_ptr<CQuotaQel> pQuota = GetQuota()) pQuota->RequestCompletedCheck(false);
        return true;
    }
    if (pLog) pLog->LogError(u"%s", LoadStringText(IDS_INTERVIEWS_READ_ERROR));
    return false;
}

// Writes the questionnaire file to a new file at strPath. A survey that is not loaded is made
// ready first, and if that fails the questionnaire's own last error is passed on.
bool CSurveyTaskState::SaveToFile(const CString& strPath, CString* pError)
{
    const LONG nId = GetParentId();
    const std::shared_ptr<const CSurveyTask> pTask = CSurveyTask::GetObject(nId);
    if (!pTask) return false;
    // A loaded survey is ready as it is.
    if (!IsLoaded() && !pTask->SetReady(2)) {
        // Emptied first, so that a lock time-out below does not leave the caller with a text from
        // an earlier call.
        if (pError) pError->Empty();
        CReadLockGuard lock(GetSurveyLock(), false);
        if (!lock.Lock(GetObjectLockTimeout())) return false;
        if (pError) {
            const std::shared_ptr<const CQuestionnaire> pQuestionnaire = GetQuestionnaire();
            *pError = pQuestionnaire ? pQuestionnaire->GetLastError() : LoadStringText(IDS_UNKNOWN_ERROR);
        }
        return false;
    }
    CMemFile file;
    if (!WriteTaskData(true, &file, nullptr, pError)) {
        ASSERT(!"CSurveyTaskState::SaveToFile: the loaded survey has no questionnaire file");
        return false;
    }
    // Created anew: a file already at the path is never written over.
    const std::vector<BYTE>& arrBytes = file.GetData();
    const size_t nLength = static_cast<size_t>(file.GetLength());
    // The smaller of the file length and the vector size is written, so the write never reads past
    // the vector's end. The result is 0 or an errno value, which is turned into a file exception
    // just to get its message.
    const int nError = WriteNewFile(strPath.ToUtf8(), arrBytes.data(), std::min(nLength, arrBytes.size()));
    if (nError != 0) {
        if (pError)
            *pError = CFileException(CFileException::CauseFromErrno(nError), CFileException::OsErrorFromErrno(nError), strPath)
                          .GetErrorMessage()
                          .Left(255);
        return false;
    }
    return true;
}
