// The agent's cache of the quota categories its skills allow.
#include "model/agents/agent.h"
#include "model/agents/quotacategoryanswers.h"

bool CAgent::GetQuotaCategoryAllowed(const CContactCategory& category, bool& bAllowed) const
{
    return m_pQuotaAnswers && m_pQuotaAnswers->Get(category, bAllowed);
}

void CAgent::SetQuotaCategoryAllowed(const CContactCategory& category, bool bAllowed) const
{
    if (m_pQuotaAnswers) m_pQuotaAnswers->Set(category, bAllowed);
}
