// What the live calls ask of the server beyond the statistics: their events to the consoles, the API
// clients and the agents, and the contact the server dials for a telephony call.
#pragma once

#include "platform/types.h"

class CContact;
class CKvCall;
class COleDateTime;
template <class T>
class CSmartPtr;

class ILiveCallHost {
public:
    virtual void OnLiveCallEvent(SHORT nEvent, const COleDateTime& odtTime, LONG nAgentId, const CKvCall& call) = 0;
    // Empty while no contact is dialled for the call.
    virtual CSmartPtr<CContact> GetContactInCall(LONG nVocatraCallId) = 0;

protected:
    ~ILiveCallHost() = default;
};
