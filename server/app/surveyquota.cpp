// The survey quota's list of CAPI agents follows the membership of the CAPI groups that work on the
// survey. A quota that a supervisor is editing is left alone and marked, so that the end of the edit runs
// the recomputation.

#include <memory>

#include "model/core/mainthreadmessages.h"
#include "model/quota/quotaqel.h"
#include "model/settings/settings.h"
#include "model/tasks/surveytask.h"
#include "platform/debug.h"
#include "server/app/qelapp.h"
#include "server/base/requesterlinks.h"
#include "server/configdb/qeldb.h"
#include "tevcmn/quota.h"

void CQelApp::RecomputeSurveyQuota(LONG nSurveyId, bool bForceAnnouncement)
{
    const std::shared_ptr<const CSurveyTask> pSurvey = CSurveyTask::GetObject(nSurveyId);
    ISurveyRuntime* pSurveys = m_pRequesterLinks->pSurveys;
    if (!pSurvey || !pSurveys) return;
    if (!pSurveys->IsLoaded(nSurveyId)) {
        // Runs again from the message once the survey is loaded.
        pSurveys->SetReady(nSurveyId, WM_MAIN_RECOMPUTE_SURVEY_QUOTA, nSurveyId);
        return;
    }
    const std::shared_ptr<CQuota> pQuota = pSurvey->GetQuota();
    if (!pQuota) {
        ASSERT(FALSE);
        return;
    }
    if (pSurveys->IsQuotaBeingEdited(nSurveyId)) {
        CReaderWriterLock& lock = pSurvey->GetQuotaLock();
        if (lock.AcquireWriterLock(static_cast<DWORD>(CSettings::GetObjectLockTimeout()))) {
            pSurveys->SetQuotaRecomputePending(nSurveyId, true);
            lock.ReleaseWriterLock();
        } else {
            ASSERT(FALSE);
        }
        return;
    }
    pSurveys->SetQuotaRecomputePending(nSurveyId, false);
    const bool bChanged = pSurveys->SynchroniseQuotaAgents(nSurveyId);
    if (bChanged) {
        // The quota in memory stays changed and is announced even when the save fails.
        const std::shared_ptr<IQelDb> pDb = CreateConfigDb(false, true);
        VERIFY(pDb && pDb->SaveSurveyQuota(nSurveyId, *pQuota));
    }
    if (bChanged || bForceAnnouncement) pSurveys->BroadcastSurveyQuota(nSurveyId);
    if (bChanged) pSurveys->RefreshQuotaRuntimeValues(nSurveyId);
}

void CQelApp::OnRecomputeSurveyQuota(WPARAM wParam, LPARAM lParam)
{
    if (wParam != 0) RecomputeSurveyQuota(static_cast<LONG>(lParam), true);
}
