// One pause an agent took, handed to the statistics writer as its thread message WM_STAT_SAVE_PAUSE_STAT
// when the pause ends; the writer stores it as a row of [Statistic_Pause] and deletes it.
#pragma once

#include "platform/cstring.h"
#include "platform/oledatetime.h"
#include "platform/types.h"
#include "server/stats/statmessages.h"

struct CStatPause {

    CString strPauseName;
    LONG nSessionId = -1;
    COleDateTime odtStart;  // UTC
    COleDateTime odtEnd;    // UTC
    LONG nLocationId = -1;
    LONG nUTCOffsetAgent = 0;
    LONG nOutboundTaskId = -1;
    LONG nPauseId = 0;
};
