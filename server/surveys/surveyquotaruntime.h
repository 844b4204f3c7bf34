// What the contact lists need of a loaded survey's run-time quota, served from the survey's state: its
// version, locks, impacts and appointment counts (ISurveyQuotaRuntime) and the inputs of the lists'
// category computation (IListCategorySource). Also where the quotas' changes are saved: the running
// counts and the survey's new categories go to the configuration-database thread.
#pragma once

#include <vector>

#include "model/contacts/contactcategory.h"
#include "platform/types.h"

class IListCategorySource;
class IQuotaRunningCounts;
class ISurveyQuotaRuntime;

class IQuotaCategoryStore {
public:
    virtual ~IQuotaCategoryStore() = default;
    // A category the survey met for the first time, with the tokens of its visible impact.
    virtual void QueueQuotaCategoryMapping(LONG nSurveyId, const CContactCategory& category, const std::vector<int>& arrTokens) = 0;
};

namespace surveyquota {

// The production servers; they live as long as the process.
ISurveyQuotaRuntime& GetQuotaRuntime();
IListCategorySource& GetCategorySource();

// Process-wide; null: nothing is saved. The installer keeps them alive while installed. A quota loaded
// from then on hands its running counts to the one installed.
void InstallRunningCounts(IQuotaRunningCounts* pRunningCounts);
IQuotaRunningCounts* GetRunningCounts();
void InstallCategoryStore(IQuotaCategoryStore* pStore);
IQuotaCategoryStore* GetCategoryStore();

}  // namespace surveyquota
