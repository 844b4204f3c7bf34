// A contact-list job that sends a mail campaign. Kept in the job registry and in its own view of it.
#pragma once

#include "model/registry/lffilteredobjectmap.h"
#include "model/jobs/job.h"

class CContactListJobEmail : public CJob, public CLFFilteredObjectMapClass<CContactListJobEmail, CJobs, CContactListJobEmail> {
public:
    using CQelObject::GetName;
    using CLFFilteredObjectMapClass<CContactListJobEmail, CJobs, CContactListJobEmail>::GetName;
    static constexpr bool kListsAscending = true;

    CContactListJobEmail() : CJob(EObjectType::ContactListJobEmail, JOBTYPE_LIST_EMAIL) {}
    CContactListJobEmail(const CContactListJobEmail& other) = default;
    ~CContactListJobEmail() override = default;
};

// Instantiated once, in the kind's source file.
extern template class CLFFilteredObjectMap<CContactListJobEmail, CJobs, CContactListJobEmail>;
