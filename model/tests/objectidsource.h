// A kind's registry as the object-type id query sees it, for tests of code that reaches kinds by their
// codes (the kinds this build does not hold yet among them).
#pragma once

#include <map>
#include <vector>

#include "model/core/objecttype.h"

class CTestObjectIds {
public:
    // Serves the Ids as the code's registry.
    template <EObjectType nType>
    static void Set(std::vector<LONG> vecIds)
    {
        Ids()[nType] = std::move(vecIds);
        objecttype::SetObjectIdsSource(nType, [](CList<LONG, LONG>& listIds, bool) {
            for (LONG nId : Ids()[nType]) listIds.AddTail(nId);
        });
    }
    // Every code set so far goes back to having no id query.
    static void ResetAll()
    {
        for (const auto& entry : Ids()) objecttype::SetObjectIdsSource(entry.first, nullptr);
        Ids().clear();
    }

private:
    static std::map<EObjectType, std::vector<LONG>>& Ids()
    {
        static std::map<EObjectType, std::vector<LONG>> s_ids;
        return s_ids;
    }
};
