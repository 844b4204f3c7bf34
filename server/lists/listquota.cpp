#include "server/lists/listquota.h"

#include <cfloat>

#include "infra/log/applog.h"
#include "model/contacts/appointmentsettings.h"
#include "model/lists/contactlist.h"
#include "model/quota/quotaqel.h"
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
    const std::shared_ptr<CQuota> pQuota = survey.GetQuota();
    if (!pQuota) return -1;
    return pQuota->GetQuestionCount() == 0 ? 0 : -1;
}

int listquota::GetNextBestCategories(const CSurveyTask& survey, const CContactListTypes::QuotaCategoryTable& table,
                                     const std::vector<CContactCategory>& arrUnavailable,
                                     const std::vector<CContactCategory>& /*arrReached*/, const std::map<CContactCategory, LONG>* pPicked,
                                     LONG nAgentId, std::vector<CContactCategory>& arrCategories, double& dDistance,
                                     bool& bFirstPriority)
{
    bFirstPriority = false;
    dDistance = DBL_MAX;
    if (!survey.GetSurveyState() || QuotaCategoryLength(survey) != 0) return SELECT_NO_CATEGORY;
    const CContactCategory empty = EmptyCategory();
    if (!CContactListState::IsCategoryAvailableForAgent(empty, table, arrUnavailable, pPicked, nAgentId)) return SELECT_NO_CATEGORY;
    arrCategories.push_back(empty);
    return SELECT_FOUND;
}

listquota::CheckResult listquota::CheckDeliveredContact(const CContactList& list, const CContact& contact,
                                                        const std::vector<CContactCategory>& arrCandidates, const CString& strCaller)
{
    std::shared_ptr<const CAppointmentSettings> pSettings;
    list.GetAppointmentSettings(pSettings);
    if (pSettings) {
        const SHORT nMin = pSettings->GetIgnoreQuotaImportanceMin();
        if ((nMin >= 0 && contact.GetAppointmentImportance() >= nMin) || contact.GetCallNow()) return CheckResult::Keep;
    }
    const CContactCategory& category = contact.GetQuotaCategory();
    if (std::find(arrCandidates.begin(), arrCandidates.end(), category) != arrCandidates.end()) return CheckResult::Keep;
    const LONG nTaskId = list.GetEffectiveTaskId();
    const std::shared_ptr<const CSurveyTask> pSurvey = nTaskId >= 0 ? CSurveyTask::GetObject(nTaskId) : nullptr;
    if (!pSurvey || !pSurvey->GetQuota()) return CheckResult::Keep;
    const int nLength = QuotaCategoryLength(*pSurvey);
    // A quota without categories reaches no target: its one category is never over quota.
    if (nLength == 0 && category.GetSize() == 0) return CheckResult::Keep;
    if (nLength >= 0 && category.GetSize() != nLength) return CheckResult::InvalidCategory;
    if (CAppLog* pLog = GetAppLog())
        pLog->LogDebug(1, u"%s : Could not get quota impact for category %s from survey %s", strCaller.GetString(),
                       category.ToHexString().GetString(), pSurvey->GetName().GetString());
    return CheckResult::Keep;
}
