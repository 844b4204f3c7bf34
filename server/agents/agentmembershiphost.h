// What an update of an agent's group memberships asks of the application: the groups' edit locks, the
// membership operations of each kind and their announcements. The application serves it
// (server/base/serverservices.h); without it no membership changes.
#pragma once

#include <memory>

#include "platform/cstring.h"
#include "platform/types.h"

// Declarations are enough here, as the groups appear only inside shared_ptr parameters.
class CCapiGroup;
class CCodingGroup;
class CInboundGroup;

// Membership changes run between LockObject and UnlockObject for the same requester, lock code and
// group.
class IAgentMembershipHost {
public:
    // When it returns false, the caller reads nResult as the lock result and strText as the holder
    // for its error report.
    virtual bool LockObject(LONG nRequesterId, SHORT nLockCode, LONG nObjectId, int& nResult, CString& strText,
                            int nMode) = 0;
    virtual void UnlockObject(LONG nRequesterId, SHORT nLockCode, LONG nObjectId) = 0;

    // Also called for an agent who is already a member, to change only bActive.
    virtual bool AddAgentToInboundGroup(int nSourceId, LONG nAgentId, LONG nGroupId, bool bActive) = 0;
    virtual bool AddAgentToCapiGroup(int nSourceId, LONG nAgentId, LONG nGroupId, bool bActive) = 0;
    virtual bool AddAgentToCodingGroup(int nSourceId, LONG nAgentId, LONG nGroupId, bool bActive) = 0;
    // Takes the group object with the member already removed; the membership update passes bUndo
    // as true only for the built-in user.
    virtual bool ApplyInboundGroupMemberships(std::shared_ptr<CInboundGroup> pGroup, bool bUndo, bool bSave) = 0;
    virtual bool ApplyCapiGroupMemberships(std::shared_ptr<CCapiGroup> pGroup, bool bUndo, bool bSave) = 0;
    virtual bool ApplyCodingGroupMemberships(std::shared_ptr<CCodingGroup> pGroup, bool bUndo, bool bSave) = 0;
    virtual bool RecordGroupMembershipRemoved(int nSourceId, SHORT nGroupType, LONG nGroupId, LONG nAgentId) = 0;
    // Called after a CAPI group gains, changes or loses a member.
    virtual void UpdateCapiGroupSurveyQuota(LONG nGroupId) = 0;

    virtual void SendInboundGroupUpdateToSupervisors(LONG nOriginatorId, LONG nGroupId, bool bScheduleReload) = 0;
    virtual void SendCapiGroupUpdateToSupervisors(LONG nOriginatorId, LONG nGroupId) = 0;
    virtual void SendCodingGroupUpdateToSupervisors(LONG nOriginatorId, LONG nGroupId) = 0;
    virtual void SendInboundGroupMembershipUpdate(LONG nGroupId, LONG nAgentId) = 0;
    virtual void SendCapiGroupMembershipUpdate(LONG nGroupId, LONG nAgentId) = 0;
    virtual void SendCodingGroupMembershipUpdate(LONG nGroupId, LONG nAgentId) = 0;
    virtual void SendAgentMembershipToApi(LONG nAgentId) = 0;

protected:
    // Protected and not virtual, so nobody can delete the host through this interface; its
    // lifetime stays with the implementer.
    ~IAgentMembershipHost() = default;
};
