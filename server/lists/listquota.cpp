/*
 * Connects a list's contact selection with its survey's quota. The category length decides whether
 * the quota can be judged by at all: a negative length stops the ranking before the survey is
 * asked. The reached categories are read from the quota after a ranking run over the list's
 * telephony table, made under the survey's locks. A contact already delivered takes another path,
 * in which its own share is taken out of the counts before its category is tested.
 */
#include "server/lists/listquota.h"

#include <cfloat>

#include "infra/log/applog.h"
#include "model/contacts/appointmentsettings.h"
#include "model/lists/contactlist.h"
#include "model/quota/quotaimpact.h"
#include "model/quota/quotaqel.h"
#include "model/settings/settings.h"
#include "model/tasks/surveytask.h"
#include "tevcmn/quota.h"

CContactCategory listquota::EmptyCategory()
{
    CContactCategory category;
    category.SetBytes(nullptr, 0);
    return category;
}

int listquota::QuotaCategoryLength(const CSurveyTask& survey)
{
    const std::shared_ptr<CQuotaQel> pQuota = survey.GetQuota();
    if (!pQuota) return -1;
    const LONG nLength = pQuota->GetCategoryLength();
    // Length 0 has two meanings, told apart by the question count: with 3 questions and length 0
    // the result is -1, with no questions it is 0, which callers testing for a negative length let
    // through.
    return nLength == 0 && pQuota->GetQuestionCount() > 0 ? -1 : static_cast<int>(nLength);
}

int listquota::GetNextBestCategories(const CSurveyTask& survey, CContactListTypes::QuotaCategoryTable& table,
                                     const std::vector<CContactCategory>& arrUnavailable, std::list<CContactCategory>& lstReached,
                                     const std::map<CContactCategory, LONG>* pPicked, LONG nAgentId,
                                     std::vector<CContactCategory>& arrCategories, double& dDistance, bool& bFirstPriority)
{
    // Both results are set before the early return, so a caller that gets no category still reads
    // a defined distance and flag; arrCategories is left as it was passed.
    bFirstPriority = false;
    dDistance = DBL_MAX;
    if (!survey.GetSurveyState() || QuotaCategoryLength(survey) < 0) return SELECT_NO_CATEGORY;
    return survey.GetNextBestCategories(arrCategories, dDistance, bFirstPriority, table, arrUnavailable, lstReached, nullptr, 0,
                                        pPicked, true, nAgentId);
}

void listquota::GetReachedCategories(const CSurveyTask& survey, CContactListState& state, std::list<CContactCategory>& lstReached)
{
    const std::shared_ptr<CQuotaQel> pQuota = survey.GetQuota();
    if (!pQuota) return;
    const DWORD dwTimeout = static_cast<DWORD>(CSettings::GetObjectLockTimeout());
    // The survey lock comes first, and the quota guard is built unlocked so that its lock is tried
    // only once the survey's is held. Each of the two waits may take the full time-out.
    CReadLockGuard surveyLock(survey.GetSurveyLock(), true, dwTimeout);
    CReadLockGuard quotaLock(survey.GetQuotaLock(), false);
    if (surveyLock.IsLocked() && quotaLock.Lock(dwTimeout)) {
        state.RankQuotaTable(1, [&](CContactListTypes::QuotaCategoryTable& table) {
            std::vector<CContactCategory> arrCategories;
            double dDistance = 0;
            bool bFirstPriority = false;
            // The ranking runs for its effect on the quota, and its results are dropped. Its
            // reached categories go to a separate list so that they don't mix with those the
            // caller receives.
            std::list<CContactCategory> lstSkipped;
            survey.GetNextBestCategories(arrCategories, dDistance, bFirstPriority, table, {}, lstSkipped, nullptr, 0, nullptr, false,
                                         0);
        });
    }
    // Runs whether or not the locks were obtained; a guard that did lock holds on until the
    // function returns.
    pQuota->GetReachedCategories(lstReached);
}

listquota::CheckResult listquota::CheckDeliveredContact(const CContactList& list, const CContact& contact,
                                                        const std::vector<CContactCategory>& arrCandidates, const CString& strCaller)
{
    std::shared_ptr<const CAppointmentSettings> pSettings;
    list.GetAppointmentSettings(pSettings);
    if (pSettings) {
        const SHORT nMin = pSettings->GetIgnoreQuotaImportanceMin();
        // A negative minimum switches the importance test off. With a minimum of 5, importance 5
        // is kept at once and 4 goes on to the category checks.
        if ((nMin >= 0 && contact.GetAppointmentImportance() >= nMin) || contact.GetCallNow()) return CheckResult::Keep;
    }
    const CContactCategory& category = contact.GetQuotaCategory();
    if (std::find(arrCandidates.begin(), arrCandidates.end(), category) != arrCandidates.end()) return CheckResult::Keep;
    const LONG nTaskId = list.GetEffectiveTaskId();
    const std::shared_ptr<const CSurveyTask> pSurvey = nTaskId >= 0 ? CSurveyTask::GetObject(nTaskId) : nullptr;
    const std::shared_ptr<CQuotaQel> pQuota = pSurvey ? pSurvey->GetQuota() : nullptr;
    if (!pQuota) return CheckResult::Keep;
    std::unique_ptr<CQuotaImpact> pImpact;
    if (pQuota->GetCategoryImpact(strCaller.GetString(), category, pImpact, true) && pImpact) {
        // The contact's own share leaves the counts: is the category full without it?
        CQuotaImpact::Vector own = pImpact->m_InternalValue;
        // Works on a copy, so the impact itself stays unchanged. A share of 1 is handed over as
        // -1, so a count of 50 is judged as 49 and the contact can't push itself over the quota.
        own.MultiplyBy(-1);
        return pQuota->IsQuotaReached(category, true, &own) ? CheckResult::OverQuota : CheckResult::Keep;
    }
    // Reached only without an impact. A wrong length explains that and is returned as invalid;
    // with a valid length the cause is unknown, so the contact is kept and the case only logged.
    if (!pQuota->IsCategoryLengthValid(category)) return CheckResult::InvalidCategory;
    if (CAppLog* pLog = GetAppLog())
        pLog->LogDebug(1, u"%s : Could not get quota impact for category %s from survey %s", strCaller.GetString(),
                       category.ToHexString().GetString(), pSurvey->GetName().GetString());
    return CheckResult::Keep;
}
