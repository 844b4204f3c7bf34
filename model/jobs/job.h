// Jobs: the speech-analytics workflow and the contact-list jobs. Every job kind lives in the one job
// registry (tag CJobs), and each kind also has a filtered view of it that it joins through its own class
// side; a plain CJob has no class side of its own.
#pragma once

#include <memory>

#include "model/registry/lfobjectedit.h"
#include "model/registry/lfobjectmap.h"
#include "model/core/objecttype.h"
#include "model/core/qelobject.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CPropertyList;

class CJob : public CQelObject {
public:
    // The job types, which pick the job kind.
    enum : LONG {
        JOBTYPE_NONE = 0,
        JOBTYPE_SPEECH = 1,
        JOBTYPE_LIST_TELEPHONY = 2,  // only on job links: a list's telephony, no job object
        JOBTYPE_LIST_EMAIL = 3,
        JOBTYPE_LIST_UPDATE_DATA = 4,
        JOBTYPE_LIST_SWITCH_CONTACT_MODE = 5,
    };

    CJob();
    CJob(const CJob& other) = default;
    ~CJob() override = default;

    LONG GetJobType() const { return m_nJobType; }

    // The kind's own comparison (IsEqual), so that the registry compares every job kind in full.
    bool IsEqualTo(const CQelObject& other) const { return IsEqual(&other); }
    bool IsEqual(const CXmlSerializable* pOther) const override;
    // The job type and the object part.
    bool IsJobPartEqual(const CQelObject& other) const;
    // An unnamed candidate is not checked against the stored ones.
    bool ValidateAgainst(const CQelObject& candidate, int& nError) const override;
    static constexpr lfobjectmap::CClashRule<CJob> kClash{lfobjectmap::EClash::NameOnly};
    CString ToPropertyList() const override;
    void FromPropertyList(const CString& strText) override;
    // The text form is built on these; a kind adds its keys after the job's.
    virtual void WriteProperties(CPropertyList& list) const;
    virtual void ReadProperties(const CPropertyList& list);

    // A copy of the version as the job kind its job type names; empty (a fault) for any other type.
    static std::shared_ptr<CJob> CreateCopy(std::shared_ptr<const CJob> pJob);

protected:
    // A job kind: its own object type and job type, and no shared run-time state.
    CJob(EObjectType nObjectType, LONG nJobType);

private:
    LONG m_nJobType = 0;
};

// The job registry's tag: its class-level functions reach the global job registry.
class CJobs : public CLFFilterBaseObjectMapClass<CJob, CJobs> {};

// Jobs are edited through the job registry, and their working copies keep the job's own kind.
template <>
struct CLFObjectEditTraits<CJob> {
    using Access = CJobs;
    static std::shared_ptr<CJob> Copy(const std::shared_ptr<const CJob>& pVersion) { return CJob::CreateCopy(pVersion); }
};

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CJob>;
extern template class CLFObjectMapAccess<CJob, CJobs>;
extern template class CLFObjectLoop<CJob>;
extern template class CLFObjectEdit<CJob>;
