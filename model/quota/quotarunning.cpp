// The interviews running now, telephone and web, and their running counts.
#include "model/quota/quotaqel.h"

void CQuotaQel::UpdateCategoryForRunningCatiInterview(const CContact& /*contact*/, const CContactCategory& /*category*/,
                                                      int /*nType*/, bool /*bLockAndCount*/)
{
}

void CQuotaQel::UpdateCategoryForRunningWebInterview(const GUID& /*guidInterview*/, const CContactCategory& /*category*/,
                                                     int /*nType*/, const CString& /*strBroker*/, const bool* /*pNew*/)
{
}

bool CQuotaQel::GetRunningCatiInterviewCategory(const CContact& /*contact*/, CContactCategory& /*category*/) { return false; }

bool CQuotaQel::GetRunningWebInterviewCategory(const GUID& /*guidInterview*/, CContactCategory& /*category*/) { return false; }

void CQuotaQel::CollectRunningCatiInterviewGuids(CGuidSet& /*setGuids*/) {}

void CQuotaQel::CollectRunningWebInterviews(CGuidSet& /*setGuids*/) {}

void CQuotaQel::ForgetRunningCatiCategories() {}

void CQuotaQel::ForgetRunningWebCategories() {}

void CQuotaQel::RestoreRunningCatiCategories(const CGuidCategoryMap& /*mapCategories*/) {}

void CQuotaQel::RestoreRunningWebCategories(const CGuidCategoryMap& /*mapCategories*/) {}

void CQuotaQel::RestoreListCatiCategories(LONG /*nListId*/, const std::map<LONG, CContactCategory>& /*mapCategories*/) {}

void CQuotaQel::CountRunningCatiInterviews() {}

void CQuotaQel::CountRunningWebInterviews() {}
