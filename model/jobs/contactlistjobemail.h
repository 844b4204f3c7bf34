// A contact-list job that sends a mail campaign. Kept in the job registry and in its own view of it.
#pragma once

#include "model/jobs/job.h"
#include "model/lists/contactlistmailingparameters.h"
#include "model/registry/lffilteredobjectmap.h"

class CContactListJobEmail : public CJob, public CLFFilteredObjectMapClass<CContactListJobEmail, CJobs, CContactListJobEmail> {
public:
    using CQelObject::GetName;
    using CLFFilteredObjectMapClass<CContactListJobEmail, CJobs, CContactListJobEmail>::GetName;
    static constexpr bool kListsAscending = true;

    CContactListJobEmail() : CJob(EObjectType::ContactListJobEmail, JOBTYPE_LIST_EMAIL) {}
    CContactListJobEmail(const CContactListJobEmail& other) = default;
    ~CContactListJobEmail() override = default;

    const CContactListMailingParameters& GetMailingParameters() const { return m_mailingParameters; }
    CContactListMailingParameters& GetMailingParameters() { return m_mailingParameters; }
    void SetMailingParameters(const CContactListMailingParameters& parameters) { m_mailingParameters = parameters; }

private:
    CContactListMailingParameters m_mailingParameters;
};

// Instantiated once, in the kind's source file.
extern template class CLFFilteredObjectMap<CContactListJobEmail, CJobs, CContactListJobEmail>;
