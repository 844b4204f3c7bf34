// The statistics writer's queue: a record posted here is the writer's to store and delete.
#pragma once

#include "platform/types.h"

class IStatisticsSink {
public:
    // Non-zero when the writer took the message (a writer that ended after its idle time is started
    // again); a failure is logged and the record stays the caller's.
    virtual BOOL PostToStatDbThread(UINT nMessage, WPARAM wParam, LPARAM lParam) = 0;

protected:
    ~IStatisticsSink() = default;
};
