// The ranking of the categories a contact list should call next.
#include "model/quota/quotaqel.h"

int CQuotaQel::GetNextBestCategories(std::vector<CContactCategory>& /*arrCategories*/, double& /*dDistanceDiff*/,
                                     bool& /*bIsListFirstPriority*/, CQuotaCategoryTable& /*mapData*/,
                                     const std::vector<CContactCategory>& /*lstUnavailable*/,
                                     std::list<CContactCategory>& /*lstReached*/, const CQuotaImpact::Vector* /*pPending*/,
                                     LONG /*nPendingCount*/, const std::map<CContactCategory, LONG>* /*pInUse*/,
                                     bool /*bNotifyLists*/, LONG /*nAgentId*/)
{
    return NEXT_BEST_NO_QUOTA;
}

bool CQuotaQel::CalculateTokenDistance(int /*nToken*/, TokenDifference& /*difference*/,
                                       const CQuotaImpact::Vector* /*pPending*/, LONG /*nPendingCount*/)
{
    return false;
}

bool CQuotaQel::UpdateTokenDistance(int /*nToken*/) { return false; }

void CQuotaQel::ResetTokenDistances() {}

double CQuotaQel::CalculateDistanceDifference(const CQuotaImpact::Vector& /*values*/,
                                              const CQuotaImpact::Vector* /*pPending*/, LONG /*nPendingCount*/)
{
    return 0;
}

bool CQuotaQel::HasFirstPriorityResponseOpen(const CQuotaImpact::Vector& /*values*/, const CQuotaImpact::Vector* /*pPending*/)
{
    return false;
}

bool CQuotaQel::IsCategoryAllowedForAgent(const CSurveyTask& /*survey*/, const CAgent& /*agent*/,
                                          const CContactCategory& /*category*/)
{
    return false;
}

double CQuotaQel::GetPriorityWeight(SHORT /*nPriority*/) { return 0; }
