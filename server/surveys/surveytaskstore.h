// What a survey's state keeps in the configuration database: the copy of its questionnaire file, its
// quota definition and its quota category mapping. Served by the configuration database's side and
// installed at start-up; without it a survey reads its questionnaire from its own file and keeps no copy.
#pragma once

#include <map>
#include <vector>

#include "model/contacts/contactcategory.h"
#include "platform/types.h"

class CMemFile;
class CQuota;

class ISurveyTaskStore {
public:
    // False when there is no copy (or no connection); the file is then left as it was.
    virtual bool GetTaskFile(LONG nTaskId, CMemFile& file) = 0;
    virtual bool SaveTaskFile(LONG nTaskId, CMemFile& file) = 0;
    virtual bool SaveSurveyQuota(LONG nSurveyId, const CQuota& quota) = 0;
    virtual bool GetSurveyQuotaCategoryMapping(LONG nSurveyId, int nCategoryLength,
                                               std::map<CContactCategory, std::vector<int>>& mapCategories) = 0;

protected:
    ~ISurveyTaskStore() = default;
};

namespace surveystate {

// Process-wide; the installer keeps it alive while installed.
void InstallTaskStore(ISurveyTaskStore* pStore);
ISurveyTaskStore* GetTaskStore();

}  // namespace surveystate
