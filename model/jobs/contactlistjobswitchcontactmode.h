// A contact-list job that switches the contact mode of a list. Kept in the job registry and in its own view
// of it.
#pragma once

#include "model/registry/lffilteredobjectmap.h"
#include "model/jobs/job.h"

class CContactListJobSwitchContactMode : public CJob, public CLFFilteredObjectMapClass<CContactListJobSwitchContactMode, CJobs, CContactListJobSwitchContactMode> {
public:
    using CQelObject::GetName;
    using CLFFilteredObjectMapClass<CContactListJobSwitchContactMode, CJobs, CContactListJobSwitchContactMode>::GetName;
    static constexpr bool kListsAscending = true;

    CContactListJobSwitchContactMode() : CJob(EObjectType::ContactListJobSwitchContactMode, JOBTYPE_LIST_SWITCH_CONTACT_MODE) {}
    CContactListJobSwitchContactMode(const CContactListJobSwitchContactMode& other) = default;
    ~CContactListJobSwitchContactMode() override = default;
};

// Instantiated once, in the kind's source file.
extern template class CLFFilteredObjectMap<CContactListJobSwitchContactMode, CJobs, CContactListJobSwitchContactMode>;
