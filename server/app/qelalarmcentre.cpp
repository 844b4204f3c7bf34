/*
 * Hands the alarm engine the application's current option pointer, read afresh on each call.
 */
#include "server/app/qelalarmcentre.h"

#include "server/app/qelapp.h"

CAlarmOption* CQelAlarmCentre::GetAlarmOption()
{
    return m_app.m_pAlarmOption;
}
