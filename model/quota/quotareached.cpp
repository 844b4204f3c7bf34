// Whether a category's quota is full.
#include "model/quota/quotaqel.h"

CFraction CQuotaQel::CalculateFractionQuotaReached(const CQuotaImpact::FractionList& /*lines*/,
                                                   const CQuotaImpact::Vector* /*pPending*/, bool /*bIncludeRunning*/)
{
    return CFraction();
}

bool CQuotaQel::IsQuotaReached(const CContactCategory& /*category*/, bool /*bIncludeRunning*/,
                               const CQuotaImpact::Vector* /*pPending*/)
{
    return false;
}

void CQuotaQel::RemoveQuotaReached(const CContactCategory& /*category*/) {}

void CQuotaQel::ResetQuotaReached() {}

void CQuotaQel::GetReachedCategories(std::list<CContactCategory>& lstCategories) { lstCategories.clear(); }
