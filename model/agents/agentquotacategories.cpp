// The agent's cache of the quota categories its skills allow.
#include "model/agents/agent.h"

bool CAgent::GetQuotaCategoryAllowed(const CContactCategory& /*category*/, bool& /*bAllowed*/) const { return false; }

void CAgent::SetQuotaCategoryAllowed(const CContactCategory& /*category*/, bool /*bAllowed*/) const {}
