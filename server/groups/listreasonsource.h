// Why a contact list gives an outbound group no calls: the lists answer it, start-up links them to the
// groups (outboundgroup::SetListReasonSource).
#pragma once

#include "platform/types.h"

class CContactList;
struct CReasonNoCall;

class IListReasonSource {
public:
    // nAgentId 0 or less: no particular agent; nOutboundGroupId 0 or less: none. Changes nothing.
    virtual CReasonNoCall GetReasonNoCall(const CContactList& list, LONG nAgentId, LONG nOutboundGroupId) = 0;

protected:
    ~IListReasonSource() = default;
};
