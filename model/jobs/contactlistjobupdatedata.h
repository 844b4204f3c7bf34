// A contact-list job that updates the list's data. Kept in the job registry and in its own view of it.
#pragma once

#include "model/registry/lffilteredobjectmap.h"
#include "model/jobs/job.h"

class CContactListJobUpdateData : public CJob, public CLFFilteredObjectMapClass<CContactListJobUpdateData, CJobs, CContactListJobUpdateData> {
public:
    using CQelObject::GetName;
    using CLFFilteredObjectMapClass<CContactListJobUpdateData, CJobs, CContactListJobUpdateData>::GetName;
    static constexpr bool kListsAscending = true;

    CContactListJobUpdateData() : CJob(EObjectType::ContactListJobUpdateData, JOBTYPE_LIST_UPDATE_DATA) {}
    CContactListJobUpdateData(const CContactListJobUpdateData& other) = default;
    ~CContactListJobUpdateData() override = default;
};

// Instantiated once, in the kind's source file.
extern template class CLFFilteredObjectMap<CContactListJobUpdateData, CJobs, CContactListJobUpdateData>;
