// A survey task's completion, its run-time values as a property list, the end of a data import and the
// questionnaire's last error.
#include "infra/threads/readerwriterlock.h"
#include "model/core/stringtable.h"
#include "model/quota/quotaqel.h"
#include "model/tasks/surveytask.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/questionnaire.h"

// A quota decides where there is one, otherwise the count does: with a minimum of 100, 99
// interviews give false and 100 give true, and the default minimum of 0 is met at once. The result
// is the current state, not whether it changed.
bool CSurveyTask::UpdateCompleted(bool bCheckFlag) const
{
    bool bCompleted = false;
    if (HasQuota()) {
        const std::shared_ptr<CQuotaQel> pQuota = GetQuota();
        bCompleted = pQuota && pQuota->CheckCompleted(bCheckFlag);
    } else {
        bCompleted = GetInterviewsCompletedCount() >= GetQuotaMinimumTargetCount();
    }
    if (bCompleted != IsCompleted()) {
        SetCompleted(bCompleted);
        NotifyStateChanged();
    }
    return bCompleted;
}

void CSurveyTask::CopyStateValuesFrom(const CSurveyTask& other)
{
    // Going through a property list copies just what the state writer puts in and the reader takes
    // back.
    CPropertyList list;
    other.WriteStateProperties(list);
    ReadStateProperties(list);
}

CString CSurveyTask::GetPropertiesString() const
{
    CPropertyList list;
    WriteStateProperties(list);
    return list.GetString();
}

int CSurveyTask::EndDataImport(bool bClearFlag) const
{
    // This result is returned only when no reload service is set; otherwise the reload's result
    // takes its place.
    const int nResult = CTask::EndDataImport(bClearFlag);
    ISurveyReloads* pReloads = GetReloads();
    if (!pReloads) return nResult;
    return pReloads->ReloadSurvey(pReloads->GetServerActionSourceId(), GetId(), RELOAD_AFTER_DATA_IMPORT);
}

void CSurveyTask::GetQuestionnaireError(CString& strError) const
{
    // Set first, so that the caller has a text when the lock times out or there is no
    // questionnaire.
    strError = LoadStringText(IDS_UNKNOWN_ERROR);
    CReadLockGuard guard(GetSurveyLock(), true, GetObjectLockTimeout());
    if (!guard.IsLocked()) return;
    if (const std::shared_ptr<const CQuestionnaire> pQuestionnaire = GetQuestionnaire())
        strError = pQuestionnaire->GetLastError();
}
