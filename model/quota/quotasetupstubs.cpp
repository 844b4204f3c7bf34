// The quota's set-up, completion check and lock-timer answers that are not built yet: the definition is
// taken as it is, the target never counts as reached and the timers change nothing.
#include "model/quota/quotaqel.h"

bool CQuotaQel::SetUp(const CQuestionnaire& /*questionnaire*/, bool /*bFirstLoad*/, bool& bUpdatingCategories)
{
    bUpdatingCategories = false;
    SetSetUp(true);
    return true;
}

bool CQuotaQel::CheckCompleted(bool /*bFlag*/)
{
    return false;
}

void CQuotaQel::SetSurveyId(LONG nSurveyId)
{
    m_nSurveyId = nSurveyId;
}

int CQuotaQel::GetBrokerIndex(const CString& /*strBroker*/) const
{
    return -1;
}

void CQuotaQel::OnLockTimeout() {}

void CQuotaQel::OnPendingLockTimeout() {}
