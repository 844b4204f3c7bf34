// The survey states' store in the configuration database: each call on a connection of its own.
#include "server/configdb/surveytaskstore.h"

#include <memory>

#include "server/base/serverservices.h"
#include "server/configdb/configdbsource.h"
#include "server/configdb/qeldb.h"

namespace {

// Holds no state: each method gets a connection from Open, makes one call on it and drops its
// reference on return.
class CConfigDbSurveyTaskStore final : public ISurveyTaskStore {
public:
    bool GetTaskFile(LONG nTaskId, CMemFile& file) override
    {
        const std::shared_ptr<IQelDb> pDb = Open();
        // The test of pDb comes first, so without a connection the result is false and the file is
        // left untouched, just as a failed read also gives false.
        return pDb && pDb->GetTaskFile(nTaskId, file);
    }
    bool SaveTaskFile(LONG nTaskId, CMemFile& file) override
    {
        const std::shared_ptr<IQelDb> pDb = Open();
        return pDb && pDb->SaveTaskFile(nTaskId, file);
    }
    bool SaveSurveyQuota(LONG nSurveyId, const CQuota& quota) override
    {
        const std::shared_ptr<IQelDb> pDb = Open();
        return pDb && pDb->SaveSurveyQuota(nSurveyId, quota);
    }
    bool GetSurveyQuotaCategoryMapping(LONG nSurveyId, int nCategoryLength,
                                       std::map<CContactCategory, std::vector<int>>& mapCategories) override
    {
        const std::shared_ptr<IQelDb> pDb = Open();
        // Without a connection mapCategories keeps what the caller had in it.
        return pDb && pDb->GetSurveyQuotaCategoryMapping(nSurveyId, nCategoryLength, mapCategories);
    }

private:
    static std::shared_ptr<IQelDb> Open()
    {
        // Read once into a local, so that the null test and the call use the same pointer.
        IConfigDbSource* pSource = ServerServices().pConfigDb.load();
        return pSource ? pSource->OpenConfigDb() : nullptr;
    }
};

}  // namespace

ISurveyTaskStore& configdb::GetSurveyTaskStore()
{
    // Built on the first call, which C++ guards against several threads arriving at once.
    static CConfigDbSurveyTaskStore s_store;
    return s_store;
}
