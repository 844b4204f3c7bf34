/*
 * Gives the alarm engine its default application services: new alarms enter the registry, updates
 * go to the main thread as a bare Id, and memory use is summed from Linux's process status file.
 */
#include "server/alarms/alarmcentre.h"

#include <fstream>
#include <string>

#include "model/alarms/alarm.h"
#include "model/core/qxsharedapp.h"

void CAlarmCentre::AddAlarm(const std::shared_ptr<CAlarm>& pAlarm, bool bNotify)
{
    (void)bNotify;
    CAlarm::Add(pAlarm, true);
}

void CAlarmCentre::PostAlarmUpdate(LONG nAlarmId)
{
    PostToMainThread(WM_MAIN_ALARM_UPDATE, static_cast<WPARAM>(nAlarmId), 0);
}

void CAlarmCentre::AddAlarmToView(LONG nAlarmId)
{
    (void)nAlarmId;
}

LONG CAlarmCentre::GetMemoryUsage()
{
    // Private memory is the anonymous memory in use, resident or swapped out: what a leak makes grow.
    std::ifstream status("/proc/self/status");
    if (!status)
        return 0;
    unsigned long long nKilobytes = 0;
    bool bFound = false;
    std::string strLine;
    while (std::getline(status, strLine)) {
        if (strLine.rfind("RssAnon:", 0) == 0 || strLine.rfind("VmSwap:", 0) == 0) {
            // The number parser skips the padding after the colon and stops at the unit.
            nKilobytes += std::stoull(strLine.substr(strLine.find(':') + 1));
            bFound = true;
        }
    }
    // Rounds down to whole megabytes: 300000 kilobytes give 292. Zero also means that neither line
    // was found.
    return bFound ? static_cast<LONG>(nKilobytes * 1024ULL / 1048576ULL) : 0;
}
