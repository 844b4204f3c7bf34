/*
 * Maps the id of a general setting to the kind of step that makes a change of it take effect. The
 * table carries no code of its own: ApplyGeneralSetting looks up the row with Find and switches on
 * its nApply. An id without a row and an id marked APPLY_NOT_YET both lead to no step, but the
 * second records that something in the server will hold the value.
 */
#include "server/update/generalsettingappliers.h"

namespace generalsettingappliers {

namespace {

// clang-format off
const SApplier s_appliers[] = {
    {1, APPLY_NOT_YET},
    {11, APPLY_COPY},
    {15, APPLY_LOG_PATHS},
    {16, APPLY_LOG_MAINTENANCE},
    {18, APPLY_COPY},
    {21, APPLY_TASK_TIMEOUTS},
    {22, APPLY_TASK_TIMEOUTS},
    {24, APPLY_COPY},
    {25, APPLY_NOT_YET},
    {30, APPLY_LOG_PATHS},
    {31, APPLY_DEBUG_LEVEL},
    {32, APPLY_DEBUG_FLUSH},
    {33, APPLY_DEBUG_ROLLOVER},
    {35, APPLY_LOG_MAINTENANCE},
    {36, APPLY_NOT_YET},
    {41, APPLY_MONITORING_ENDPOINT},
    {42, APPLY_MONITORING_ENDPOINT},
    {46, APPLY_LOG_MAINTENANCE},
    {47, APPLY_LOG_MAINTENANCE},
    {85, APPLY_CONNECT_VOCATRA},
    {102, APPLY_NOT_YET},
    {103, APPLY_NOT_YET},
    {108, APPLY_NOT_YET},
    {109, APPLY_NOT_YET},
    {114, APPLY_NOT_YET},
    {115, APPLY_NOT_YET},
    {117, APPLY_COPY},
    {118, APPLY_COPY},
    {119, APPLY_COPY},
    {152, APPLY_NOT_YET},
    {153, APPLY_NOT_YET},
    {155, APPLY_QUEUE_STATUS_TIMER},
    {162, APPLY_NOT_YET},
    {163, APPLY_NOT_YET},
    {172, APPLY_NOT_YET},
    {173, APPLY_NOT_YET},
    {176, APPLY_COPY},
    {182, APPLY_NOT_YET},
    {183, APPLY_NOT_YET},
    {192, APPLY_NOT_YET},
    {193, APPLY_NOT_YET},
    {212, APPLY_NOT_YET},
    {213, APPLY_NOT_YET},
    {232, APPLY_NOT_YET},
    {233, APPLY_NOT_YET},
    {238, APPLY_NOT_YET},
    {241, APPLY_NOT_YET},
    {242, APPLY_NOT_YET},
    {251, APPLY_NOT_YET},
    {252, APPLY_NOT_YET},
    {301, APPLY_COPY},
    {302, APPLY_COPY},
    {303, APPLY_COPY},
    {304, APPLY_COPY},
    {305, APPLY_COPY},
    {306, APPLY_COPY},
    {307, APPLY_COPY},
    {308, APPLY_COPY},
    {309, APPLY_COPY},
    {310, APPLY_COPY},
    {311, APPLY_COPY},
    {312, APPLY_COPY},
    {313, APPLY_COPY},
    {314, APPLY_COPY},
    {315, APPLY_COPY},
    {316, APPLY_COPY},
    {317, APPLY_COPY},
    {318, APPLY_COPY},
    {319, APPLY_COPY},
    {321, APPLY_COPY},
    {350, APPLY_COPY},
    {351, APPLY_COPY},
    {403, APPLY_RESOURCE_CACHE},
    {404, APPLY_NOT_YET},
    {410, APPLY_SURVEY_DATA_IDLE_TIME},
    {420, APPLY_QUOTA_FLUSH_PERIOD},
    {501, APPLY_NOT_YET},
    {504, APPLY_COPY},
    {507, APPLY_COPY},
    {513, APPLY_NOT_YET},
    {805, APPLY_NOT_YET},
    {807, APPLY_SOFTPHONE_TRACE},
};
// clang-format on

}  // namespace

// Hands out the table itself, not a copy; the pointer stays valid while the program runs. The
// count comes from the array's size, so adding a row needs no other change here.
const SApplier* GetAppliers(int& nCount)
{
    nCount = static_cast<int>(sizeof(s_appliers) / sizeof(s_appliers[0]));
    return s_appliers;
}

// Returns the first row with the id. Each id occurs once in the table; a second row for the same
// id would never be reached. Null is a normal answer, and callers must test for it.
const SApplier* Find(LONG nSettingId)
{
    for (const SApplier& applier : s_appliers)
        if (applier.nSettingId == nSettingId)
            return &applier;
    return nullptr;
}

}  // namespace generalsettingappliers
