// One change of a contact's appointment, handed in a list to the statistics writer as its thread message
// WM_STAT_SAVE_STAT_APPOINTMENT_1086; the writer stores each as a row of [Statistic_Appointment].
#pragma once

#include "platform/cstring.h"
#include "platform/oledatetime.h"
#include "platform/types.h"
#include "server/stats/statmessages.h"

struct CStatAppointment {
    // One record behind a heap copy of its shared pointer; a list of them.

    // From list fields: 1 an appointment set or changed with a valid time, 3 otherwise. At a call's end:
    // 0 the call made the appointment, 2 the call was one of a held appointment.
    SHORT nEventType = 0;
    LONG nListId = -1;
    LONG nContactId = -1;
    LONG nCallId = -1;
    COleDateTime odtTimeUTC;
    LONG nAgentId = 0;
    bool bAppointmentOnlyForAgent = false;
    COleDateTime odtAppointmentTimeUTC;
    CString strAppointmentMessage;
    CString strAppointmentAckMessage;
    LONG nImportance = -1;
    // No call belongs to a change made from list fields: the missing result.
    SHORT nCallResult = -32768;
    SHORT nCallSubResult = -32768;
};
