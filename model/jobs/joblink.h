// Job links: a job joined to the object it works on (a contact list, a group), with whom to notify. All
// links live in the one job-link registry (tag CJobLinks); the speech job links also have a view of it.
// All versions of a link share its run-time state.
#pragma once

#include <memory>

#include "model/registry/lfobjectedit.h"
#include "model/registry/lfobjectmap.h"
#include "model/core/objecttype.h"
#include "model/core/qelobject.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CJobLinkState : public CQelObjectState {
public:
    using CQelObjectState::CQelObjectState;
};

class CJobLink : public CQelObject {
public:
    CJobLink();
    CJobLink(const CJobLink& other) = default;
    ~CJobLink() override = default;

    LONG GetJobType() const { return m_nJobType; }
    void SetJobType(LONG nJobType) { m_nJobType = nJobType; }
    LONG GetJobId() const { return m_nJobId; }
    void SetJobId(LONG nJobId) { m_nJobId = nJobId; }
    // The target: its object-type code (10 a contact list) and Id.
    LONG GetTargetObjectType() const { return m_nObjectType; }
    void SetTargetObjectType(LONG nObjectType) { m_nObjectType = nObjectType; }
    LONG GetTargetObjectId() const { return m_nObjectId; }
    void SetTargetObjectId(LONG nObjectId) { m_nObjectId = nObjectId; }
    const CString& GetNotificationRecipients() const { return m_strNotificationRecipients; }
    void SetNotificationRecipients(const CString& strRecipients) { m_strNotificationRecipients = strRecipients; }

    // A stored link (Id above 0) gets its run-time state with the token.
    void Lock() override;
    bool IsEqualTo(const CQelObject& other) const;
    // An unnamed candidate is not checked against the stored ones.
    bool ValidateAgainst(const CQelObject& candidate, int& nError) const override;
    static constexpr lfobjectmap::CClashRule<CJobLink> kClash{lfobjectmap::EClash::NameOnly};
    CString ToPropertyList() const override;

    // A copy of the version: a speech job link for job type 1, a plain link for the job types 2 to 5,
    // empty (a fault) for any other.
    static std::shared_ptr<CJobLink> CreateCopy(std::shared_ptr<const CJobLink> pLink);

protected:
    explicit CJobLink(EObjectType nObjectType, LONG nJobType);

private:
    LONG m_nJobType = 0;
    LONG m_nJobId = -1;
    LONG m_nObjectType = -1;
    LONG m_nObjectId = -1;
    CString m_strNotificationRecipients;
};

// The job-link registry's tag: its class-level functions reach the global job-link registry.
class CJobLinks : public CLFFilterBaseObjectMapClass<CJobLink, CJobLinks> {};

// Links are edited through the job-link registry, and their working copies keep the link's own kind.
template <>
struct CLFObjectEditTraits<CJobLink> {
    using Access = CJobLinks;
    static std::shared_ptr<CJobLink> Copy(const std::shared_ptr<const CJobLink>& pVersion)
    {
        return CJobLink::CreateCopy(pVersion);
    }
};

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CJobLink>;
extern template class CLFObjectMapAccess<CJobLink, CJobLinks>;
extern template class CLFObjectLoop<CJobLink>;
extern template class CLFObjectEdit<CJobLink>;
