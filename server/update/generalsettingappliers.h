// What a changed general setting changes in the running server, by setting id. Settings without a row
// are read through the settings access each time and need nothing.
#pragma once

#include "platform/types.h"

namespace generalsettingappliers {

enum EApply : int {
    APPLY_COPY,                 // the application's copy of the value is read again
    APPLY_LOG_PATHS,            // the main and debug log paths
    APPLY_DEBUG_LEVEL,          // the debug level, and the debug log on from level 1
    APPLY_DEBUG_FLUSH,          // the debug log's flush interval in lines
    APPLY_DEBUG_ROLLOVER,       // the debug log's roll-over period
    APPLY_LOG_MAINTENANCE,      // the log-file maintenance runs at once
    APPLY_QUEUE_STATUS_TIMER,   // timer 103 with the new period
    APPLY_MONITORING_ENDPOINT,  // the monitoring endpoint's port and local-only flag
    APPLY_CONNECT_VOCATRA,      // the telephony server is to be connected
    APPLY_QUOTA_FLUSH_PERIOD,   // the configuration-database thread's quota save period
    APPLY_SOFTPHONE_TRACE,      // interviewer clients told their effective soft-phone trace
    APPLY_TASK_TIMEOUTS,        // every task's copies of the wait and object-lock time-outs
    APPLY_SURVEY_DATA_IDLE_TIME, // the survey-data engines' idle time
    APPLY_RESOURCE_CACHE,       // the task resource cache made again with the new capacity
    APPLY_NOT_YET,              // its holders are not part of the server yet
};

struct SApplier {
    LONG nSettingId;
    EApply nApply;
};

// The rows in setting-id order; nCount receives their number.
const SApplier* GetAppliers(int& nCount);
const SApplier* Find(LONG nSettingId);

}  // namespace generalsettingappliers
