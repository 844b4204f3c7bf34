// The impact of a category on the quota tree, and the tree's total target.
#include "model/quota/quotaqel.h"

bool CQuotaQel::GetCategoryImpact(LPCTSTR /*szCaller*/, const CContactCategory& /*category*/,
                                  std::unique_ptr<CQuotaImpact>& /*pCopy*/, bool /*bStoreInCache*/)
{
    return false;
}

bool CQuotaQel::GetCategoryImpact(LPCTSTR /*szCaller*/, const CContactCategory& /*category*/,
                                  std::shared_ptr<const CQuotaImpact>& /*pCached*/)
{
    return false;
}

void CQuotaQel::CalculateTotalTarget(LONG& nTotal) { nTotal = 0; }
