// Loading and unloading a survey's run-time state: the questionnaire, the survey data's structure check,
// the interviews in memory, the quota's set-up, the default language and the question shortcuts.
#include <atomic>
#include <memory>

#include "infra/log/applog.h"
#include "model/core/stringtable.h"
#include "model/quota/quotaqel.h"
#include "model/settings/settings.h"
#include "model/tasks/surveytask.h"
#include "platform/archive.h"
#include "platform/file.h"
#include "platform/langid.h"
#include "platform/timeutil.h"
#include "server/base/serverservices.h"
#include "server/base/supervisoractionlog.h"
#include "server/surveys/dbdata.h"
#include "server/surveys/surveydata.h"
#include "server/surveys/surveytaskstate.h"
#include "server/surveys/surveytaskstore.h"
#include "server/surveys/surveythreads.h"
#include "server/update/postobjectupdate.h"
#include "tevcmn/questionnaire.h"

namespace {

// Read once, at the first load of any survey: later changes of the setting are not seen by loads.
std::atomic<LONG> g_nSlowLoadThresholdMs{-1};

// The first caller reads the setting and stores it. Threads that arrive together may each read it,
// but the exchange succeeds only while the stored value is still -1, so they all go on with one
// stored value. A negative setting counts as not yet read, and the next call asks again.
LONG SlowLoadThresholdMs()
{
    LONG nThreshold = g_nSlowLoadThresholdMs.load();
    if (nThreshold < 0) {
        LONG nExpected = -1;
        g_nSlowLoadThresholdMs.compare_exchange_strong(nExpected, CSettings::GetSlowProcessingWarningTime());
        // Read back from the atomic instead of using the value just fetched: when another thread
        // won the exchange, its value is the one to return.
        nThreshold = g_nSlowLoadThresholdMs.load();
    }
    return nThreshold;
}

// The default language tag of a questionnaire language id: "" for none; false when the id names no
// language and territory known here, which leaves the task's tag as it is.
bool DefaultLanguageTag(int nLanguageId, CString& strTag)
{
    strTag.Empty();
    // Zero and negative ids mean no default language. That is a valid answer with an empty tag, so
    // UpdateDefaultLanguage may clear the task's tag with it.
    if (nLanguageId <= 0) return true;
    const std::string strLocale = LocaleTagFromLangId(static_cast<LANGID>(nLanguageId));
    // LANGID has 16 bits, so the cast above cuts larger ids: 0x10409 would be looked up as 0x0409.
    // The range test turns such an id down before its tag can be used.
    if (strLocale.empty() || nLanguageId > 0xFFFF) return false;
    strTag = CString::FromUtf8(strLocale.c_str()).Left(20);
    return true;
}

}  // namespace

// The three survey locks as writers, taken in their order ("Questionnaire", "Quota", "Survey Data") and
// released together.
class CSurveyLoadLocks {
public:
    // The guards are created unlocked (false); nothing is held until Lock succeeds. This lets Load
    // drop the locks and take them again with the same object.
    explicit CSurveyLoadLocks(CSurveyTaskState& state)
        : m_questionnaire(state.GetSurveyLock(), false), m_quota(state.GetQuotaLock(), false),
          m_surveyData(state.GetSurveyDataLock(), false)
    {
    }
    // All three or none: if one cannot be had, those already taken are given back. Each lock gets
    // the full time-out, so a caller can wait up to three times dwTimeout.
    bool Lock(DWORD dwTimeout)
    {
        if (m_questionnaire.Lock(dwTimeout) && m_quota.Lock(dwTimeout) && m_surveyData.Lock(dwTimeout)) return true;
        Unlock();
        return false;
    }
    // Releases in the reverse order of Lock. It also runs when some or all of the guards hold
    // nothing, after a partial Lock and on Load's failure path once the locks were already
    // dropped.
    void Unlock()
    {
        m_surveyData.Unlock();
        m_quota.Unlock();
        m_questionnaire.Unlock();
    }

private:
    CWriteLockGuard m_questionnaire;
    CWriteLockGuard m_quota;
    CWriteLockGuard m_surveyData;
};

bool CSurveyTaskState::Load(bool bAnyThread)
{
    return Load(false, bAnyThread);
}

// Fills only what is missing: a questionnaire, survey data or a set-up quota still in memory is
// kept, so fresh content needs an Unload of that part first. bReload matters only to SetUpQuota,
// which then also recalculates the stored quota categories. A false result means the survey is not
// loaded.
bool CSurveyTaskState::Load(bool bReload, bool bAnyThread)
{
    ASSERT(bAnyThread || AfxGetThread() == m_pSurveyThread.get());
    const LONG nId = GetParentId();
    const std::shared_ptr<const CSurveyTask> pTask = CSurveyTask::GetObject(nId);
    if (!pTask) {
        ASSERT(!"CSurveyTaskState::Load: the survey task is gone");
        return false;
    }
    const CString strName = pTask->GetName();
    CAppLog* pLog = GetAppLog();
    const LONG nSlowThreshold = SlowLoadThresholdMs();
    const ULONGLONG nStart = GetTickCount64();

    // Loading goes up before Loaded goes down, and at the successful end Loaded goes up before
    // Loading goes down. In between, a survey being loaded is never seen as neither loaded nor
    // loading.
    SetLoading(true);
    IncrementChangeCounter();
    // Has to be read before SetLoaded(false) below: the quota set-up and the skill categories need
    // to know whether this is a first load or a repeated one.
    const bool bWasLoaded = IsLoaded();
    SetLoaded(false);
    // Every exit that loads nothing clears the Loading flag, so that no caller waits on a load that
    // does not run; the survey stays not loaded.
    const auto failWithoutUnload = [this] {
        SetLoading(false);
        IncrementChangeCounter();
        return false;
    };

    const DWORD dwTimeout = GetObjectLockTimeout();
    CSurveyLoadLocks locks(*this);
    if (!locks.Lock(dwTimeout)) {
        ASSERT(!"CSurveyTaskState::Load: the survey locks could not be had");
        return failWithoutUnload();
    }
    const std::shared_ptr<CQuotaQel> pQuota = GetQuota();
    if (pLog)
        pLog->LogDebug(2, u"Loading survey %s (ID %ld): task:%d, data:%d, quota:%d", strName, nId, GetQuestionnaire() ? 0 : 1,
                       m_pSurveyData ? 0 : 1, pQuota ? 0 : 1);

    bool bFailed = false;
    bool bUpdatingCategories = false;
    try {
        // ReadQuestionnaire takes the "Questionnaire" lock as writer while this thread already
        // holds it, so that lock must allow the same thread to enter again.
        if (!GetQuestionnaire() && !ReadQuestionnaire()) {
            locks.Unlock();
            return failWithoutUnload();
        }
        // Needs the questionnaire, so it follows the read. Its errors are only logged and do not
        // fail the load. Unload clears the flag together with the questionnaire.
        if (!m_bDataStructureChecked.load()) CheckDataStructure(strName);
        // The locks are down while the interviews are read, because ReadCurrentData takes its own:
        // the first two as reader, only "Survey Data" as writer. pQuota keeps the quota object
        // alive across the gap.
        locks.Unlock();

        if (!m_pSurveyData) {
            if (CSettings::IsAutoImportDatFiles()) StoreWorkingDirectoryInterviews();
            // Only marks the failure. The quota, language and shortcut steps still run, and the
            // full Unload comes after the try block.
            if (!ReadCurrentData()) bFailed = true;
        }
        RefreshSkillCategoryDefinition(bWasLoaded);

        if (!locks.Lock(dwTimeout)) return failWithoutUnload();
        // IsSetUp is cleared by Unload with bQuota, so the quota is set up once per unload and not
        // at every load. A survey without a quota skips this step.
        if (pQuota && !pQuota->IsSetUp() && !SetUpQuota(*pQuota, strName, bWasLoaded, bReload, bUpdatingCategories)) {
            locks.Unlock();
            return failWithoutUnload();
        }
        UpdateDefaultLanguage(*pTask);
        // Coding groups keep nothing derived from the loaded questionnaire in this build: there is no
        // coding-group state to refresh here.
        std::unique_ptr<std::map<LONG, CString>> pShortcuts = std::make_unique<std::map<LONG, CString>>();
        // The map goes from question code to shortcut and is built whole before it replaces the
        // old one. If two questions share a code, the later one wins; without a questionnaire an
        // empty map is set, so no old shortcuts remain.
        if (const std::shared_ptr<const CQuestionnaire> pQuestionnaire = GetQuestionnaire()) {
            for (int i = 0; i < pQuestionnaire->GetNbreQuestion(); ++i)
                if (const CQuestion* pQuestion = pQuestionnaire->GetQuestion(i))
                    (*pShortcuts)[pQuestion->GetCodeQuestion()] = pQuestion->GetShortcut();
        }
        SetQuestionShortcuts(std::move(pShortcuts));
    } catch (const CFileException& e) {
        if (pLog) pLog->LogError(u"Error while loading survey %s (ID %ld): %s", strName, nId, e.GetErrorMessage().Left(1024));
        bFailed = true;
    } catch (const CArchiveException& e) {
        if (pLog) pLog->LogError(u"Error while loading survey %s (ID %ld): %s", strName, nId, e.GetErrorMessage().Left(1024));
        bFailed = true;
    } catch (...) {
        if (pLog) pLog->ReportCaughtError(__FILE__, __LINE__);
        bFailed = true;
    }

    if (pLog) pLog->LogDebug(2, u"Loading survey %s (ID %ld) completed with result %d", strName, nId, bFailed ? 0 : 1);
    // The locks must be released before Unload, which takes the same three through its own object.
    // With every part unloaded, the next Load reads all of it anew instead of building on a
    // half-read state.
    if (bFailed) {
        SetLoading(false);
        IncrementChangeCounter();
        locks.Unlock();
        Unload(true, true, true, true, true);
        return false;
    }
    // Runs with the three locks still held. It is left out while the quota's set-up reports that
    // its categories are being updated.
    if (!bUpdatingCategories) ReadQuotaRuntimeValues();
    locks.Unlock();
    // Comes after the release of the locks, so a slow helper call does not hold up other users of
    // the survey. Its outcome is only logged and the load succeeds either way.
    if (CSettings::IsMaintainQesInWorkingDirectory()) VerifySurveyFile(*pTask);
    SetLoaded(true);
    SetLoading(false);
    IncrementChangeCounter();
    // The 64-bit tick count does not wrap after 49.7 days as the 32-bit one does, so the
    // difference holds on a server that runs for months.
    const ULONGLONG nElapsed = GetTickCount64() - nStart;
    // One format for the name and the time: a name is never read as a format of its own.
    if (pLog && nElapsed > static_cast<ULONGLONG>(nSlowThreshold))
        pLog->LogDebug(1, u"Survey '%s': Processing SetTevraReady takes %u ms", strName, static_cast<UINT>(nElapsed));
    return true;
}

// Upgrades the stored structure first and then verifies it against the questionnaire, since the
// check should see the upgraded form. Verification runs even when the upgrade failed, and both
// errors reach the log only.
void CSurveyTaskState::CheckDataStructure(const CString& strName)
{
    CAppLog* pLog = GetAppLog();
    const LONG nId = GetParentId();
    CDBData* pData = GetDBDataWriter();
    if (pData->IsOpenFlag()) {
        if (!pData->UpgradeDataStructure() && pLog)
            pLog->LogError(u"Error while upgrading survey data structure for survey %s (ID %ld). Error: %s.", strName, nId,
                           pData->GetLastError());
        const std::shared_ptr<const CQuestionnaire> pQuestionnaire = GetQuestionnaire();
        if (pQuestionnaire && !pData->VerifyDataStructure(*pQuestionnaire) && pLog)
            pLog->LogError(u"Error while verifying\tsurvey data entry structure for survey %s (ID %ld). Error: %s.", strName,
                           nId, pData->GetLastError());
    } else if (pLog) {
        pLog->LogError(LoadStringText(IDS_SURVEY_DATA_NOT_OPENED), strName, nId, pData->GetLastError());
    }
    // Pairs with GetDBDataWriter above; an early return added in between would skip it.
    pData->Release();
    // Also after a failure: the check runs once per load of the questionnaire.
    m_bDataStructureChecked.store(true);
}

// Called by Load with the three locks held as writer. False makes Load give up; problems in the
// final recalculation are logged and still return true. bUpdatingCategories is filled by the
// quota's own SetUp and steers later steps both here and in Load.
bool CSurveyTaskState::SetUpQuota(CQuotaQel& quota, const CString& strName, bool bWasLoaded, bool bReload,
                                  bool& bUpdatingCategories)
{
    CAppLog* pLog = GetAppLog();
    const LONG nId = GetParentId();
    if (pLog) pLog->LogDebug(2, u"%s[%ld] - Set quota usable: FALSE", u"CSurveyTaskState::Load", nId);
    // Marked before any step that can fail, so the failing exits below leave the quota marked as
    // not usable too.
    SetQuotaUsable(false);
    // Load holds this lock as writer on the same thread, so the lock has to grant a reader to its
    // own writer.
    CReadLockGuard quotaReader(GetQuotaLock(), false);
    if (!quotaReader.Lock(GetObjectLockTimeout())) return false;
    const std::shared_ptr<const CQuestionnaire> pQuestionnaire = GetQuestionnaire();
    if (!pQuestionnaire) return false;
    ISurveyTaskStore* pDb = surveystate::GetTaskStore();
    // False from SetUp is not yet a failure: the quota is then saved, and only a missing store or
    // a failed save ends the load. After true, the category mapping is read from the store if
    // there is one.
    if (!quota.SetUp(*pQuestionnaire, !bWasLoaded, bUpdatingCategories)) {
        if (!pDb || !pDb->SaveSurveyQuota(nId, quota)) return false;
    } else if (pDb) {
        const ULONGLONG nStart = GetTickCount64();
        std::map<CContactCategory, std::vector<int>> mapCategories;
        pDb->GetSurveyQuotaCategoryMapping(nId, static_cast<int>(quota.GetCategoryLength()), mapCategories);
        // Taken before the move below, after which the size of the local map can no longer be
        // relied on.
        const size_t nCount = mapCategories.size();
        {
            std::lock_guard<std::mutex> lock(m_mutexQuotaCategories);
            // The database read is finished by now, so the mutex is held just for the exchange and
            // readers of the map never wait for the query.
            m_mapQuotaCategories = std::move(mapCategories);
        }
        if (pLog)
            pLog->LogDebug(2, u"%s[%ld] - GetSurveyQuotaCategoryMapping takes %llu ms to load %u categories",
                           u"CSurveyTaskState::Load", nId, static_cast<unsigned long long>(GetTickCount64() - nStart),
                           static_cast<UINT>(nCount));
    }
    // Stored categories are recalculated only on a reload, and not while SetUp reports an update
    // of the categories under way.
    if (bReload && !bUpdatingCategories) {
        CDBData* pData = GetDBDataWriter();
        if (pData->IsOpenFlag()) {
            if (!pData->UpdateQuotaCategories() && pLog)
                pLog->LogError(u"Error when recalculating quota categories during reload survey '%s' (ID %ld): %s", strName, nId,
                               pData->GetLastError());
        } else if (pLog) {
            pLog->LogError(LoadStringText(IDS_SURVEY_DATA_NOT_OPENED), strName, nId, pData->GetLastError());
        }
        pData->Release();
    }
    return true;
}

// Brings the task's default language into line with the questionnaire's. A questionnaire language
// id of 0 gives an empty tag, so a task that still has "de" is cleared.
void CSurveyTaskState::UpdateDefaultLanguage(const CSurveyTask& task)
{
    const std::shared_ptr<const CQuestionnaire> pQuestionnaire = GetQuestionnaire();
    if (!pQuestionnaire) return;
    CString strTag;
    // Stops for an unknown language and for an unchanged tag; without the second test each load
    // would post an update of the task.
    if (!DefaultLanguageTag(pQuestionnaire->GetDefaultLanguage(), strTag) || strTag == task.GetDefaultLanguage()) return;
    if (CAppLog* pLog = GetAppLog())
        pLog->LogDebug(1, u"Default language for survey %s (ID %ld) is not up-to-date - updating now. Old value: '%s', new value: '%s'.",
                       task.GetName(), task.GetId(), task.GetDefaultLanguage(), strTag);
    // The task object is shared and const, so the change goes into a copy that is handed to
    // PostObjectUpdate. The source id is -1 when no action log is installed.
    auto pChanged = std::make_shared<CSurveyTask>(task);
    pChanged->SetDefaultLanguage(strTag);
    ISupervisorActionLog* pActionLog = ServerServices().pActionLog.load();
    PostObjectUpdate(pActionLog ? pActionLog->GetServerActionSourceId() : -1, pChanged, false, 0, false);
}

void CSurveyTaskState::ReadQuotaRuntimeValues()
{
    CDBData* pData = GetDBDataReader();
    if (pData->IsOpenFlag()) pData->ReadQuotaRuntimeValues();
    pData->Release();
}

// Has the helper verify the .qes file beside the task's file. Success and failure both end in the
// log; the caller gets no result.
void CSurveyTaskState::VerifySurveyFile(const CSurveyTask& task)
{
    CString strPath = task.GetPath();
    const int nDot = strPath.ReverseFind(u'.');
    const int nSlash = std::max(strPath.ReverseFind(u'/'), strPath.ReverseFind(u'\\'));
    // A dot counts as the start of an extension only after the last slash. "C:\s\demo.qex" has its
    // dot at 9 and slash at 4 and becomes "C:\s\demo.qes"; in "C:\s.1\demo" the dot at 4 lies
    // before the slash at 6, so the name is kept and gives "C:\s.1\demo.qes".
    if (nDot > nSlash) strPath = strPath.Left(nDot);
    strPath += u".qes";
    CAppLog* pLog = GetAppLog();
    const CSurveyTaskBase::PFN_QES_HELPER pfnHelper = CSurveyTaskBase::GetQesHelper();
    CString strResult;
    if (!pfnHelper) strResult = u"The survey file helper process is not available";
    // Without a helper the call is skipped and the text set above goes out through the error
    // branch.
    if (pfnHelper && pfnHelper(u"verify", task.GetId(), strPath, strResult)) {
        if (pLog) pLog->LogDebug(2, u"Verified qes file for survey %s (ID %ld) on %s", task.GetName(), task.GetId(), strPath);
    } else if (pLog) {
        pLog->LogError(u"Error while verifying qes file for survey %s (ID %ld) on %s: %s", task.GetName(), task.GetId(), strPath,
                       strResult);
    }
}

// Drops the chosen parts so that the next Load finds them missing and reads them again. The task
// is needed here just for its name in the log, so unloading goes on even when it is gone.
bool CSurveyTaskState::Unload(bool bTask, bool bResources, bool bData, bool bQuota, bool bSemiOpens)
{
    const LONG nId = GetParentId();
    const std::shared_ptr<const CSurveyTask> pTask = CSurveyTask::GetObject(nId);
    ASSERT(pTask);
    CAppLog* pLog = GetAppLog();
    if (pLog)
        pLog->LogDebug(2, u"Unloading survey %s (ID %ld): task:%d, resources:%d, data:%d, quota:%d, semi-opens:%d",
                       pTask ? pTask->GetName() : CString(), nId, bTask ? 1 : 0, bResources ? 1 : 0, bData ? 1 : 0,
                       bQuota ? 1 : 0, bSemiOpens ? 1 : 0);
    // The base class goes first and can refuse; in that case nothing below is touched.
    if (!CTaskState::Unload(bTask, bResources)) return false;
    CSurveyLoadLocks locks(*this);
    if (!locks.Lock(GetObjectLockTimeout())) {
        ASSERT(!"CSurveyTaskState::Unload: the survey locks could not be had");
        return false;
    }
    if (bQuota) {
        if (pLog) pLog->LogDebug(2, u"%s[%ld] - Set quota usable: FALSE", u"CSurveyTaskState::Unload", nId);
        SetQuotaUsable(false);
        // The quota object stays; clearing its set-up mark is what makes the next Load run
        // SetUpQuota.
        if (const std::shared_ptr<CQuotaQel> pQuota = GetQuota()) pQuota->SetSetUp(false);
    }
    // Load tests this pointer to decide whether to read the interviews. Code that still holds the
    // shared pointer keeps its own object alive.
    if (bData) m_pSurveyData.reset();
    if (bTask) {
        SetQuestionnaire(nullptr);
        // The next questionnaire may differ, so the data structure has to be checked against it
        // again.
        m_bDataStructureChecked.store(false);
    }
    locks.Unlock();
    if (bSemiOpens) {
        m_bSemiOpensLoaded.store(false);
        SetSemiOpenResponseText(CString());
    }
    IncrementChangeCounter();
    return true;
}
