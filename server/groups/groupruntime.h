// What the change notifications read and set of the groups' run-time state, by group Id. The run-time
// parts of the groups belong to their own subsystem; the application reaches them through this interface,
// and without it no group has run-time state.
#pragma once

#include "platform/types.h"

class IGroupRuntime {
public:
    virtual ~IGroupRuntime() = default;
    // Outbound group: the task for which predictive dialling runs at the telephony server; -1 none.
    virtual LONG GetPredictiveTaskId(LONG nGroupId) = 0;
    virtual void SetPredictiveTaskId(LONG nGroupId, LONG nTaskId) = 0;
    // Inbound group: the calls queued in it now and its current maximum queue length; 0 without state.
    virtual LONG GetQueuedCallCount(LONG /*nGroupId*/) { return 0; }
    virtual LONG GetCurrentMaxQueueLength(LONG /*nGroupId*/) { return 0; }
};
