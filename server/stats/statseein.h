// One finished see-in session (a supervisor or API client watching an agent's screen through an
// agent-monitoring service), handed to the statistics writer as its thread message
// WM_STAT_SAVE_SEE_IN_STAT with the ids as wParam and the times as lParam; the writer stores it as one
// see-in record and deletes both.
#pragma once

#include "platform/oledatetime.h"
#include "platform/types.h"
#include "server/stats/statmessages.h"


struct CStatSeeInIds {
    LONG SupervisorId = -1;  // -3: the server's built-in user
    LONG SessionIdSupervisor = -1;
    LONG SessionIdAPI = -1;
    LONG AgentId = -1;
    LONG SessionIdAgent = -1;
};

struct CStatSeeInTimes {
    // UTC; Start is null for a session that never started.
    COleDateTime Start;
    COleDateTime Stop;
    LONG UTCOffsetSupervisor = 0;
    LONG UTCOffsetAgent = 0;
};
