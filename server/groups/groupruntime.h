// What the change notifications read and set of the outbound groups' predictive state, by group Id; the
// application installs it with the groups' run-time state. Inbound groups keep their queue figures in their
// own state.
#pragma once

#include "platform/types.h"

class IGroupRuntime {
public:
    virtual ~IGroupRuntime() = default;
    // Outbound group: the task for which predictive dialling runs at the telephony server; -1 none.
    virtual LONG GetPredictiveTaskId(LONG nGroupId) = 0;
    virtual void SetPredictiveTaskId(LONG nGroupId, LONG nTaskId) = 0;
};
