// One change of an agent's membership in a group, handed to the statistics writer as its thread message
// WM_STAT_SAVE_STAT_GROUP_MEMBERSHIP; the writer stores it as a row of [Statistic_GroupMembership] and
// deletes it.
#pragma once

#include "platform/oledatetime.h"
#include "platform/types.h"
#include "server/stats/statmessages.h"

struct CStatGroupMembership {

    // 1 joined, 2 left, 3 and 4 an existing membership changed.
    SHORT nKind = 0;
    COleDateTime odtTime;  // UTC
    LONG nSupervisorId = -1;
    SHORT nGroupType = -1;
    LONG nGroupId = -1;
    LONG nAgentId = -1;
};
