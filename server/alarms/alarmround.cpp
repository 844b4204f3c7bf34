/*
 * Walks the centre's objects kind by kind: the ids are read into one reused vector, then each id
 * is checked by the alarm options. The checks collect the ids of new alarms in listNew, which goes
 * to the view once, at the end.
 */
#include "server/alarms/alarmround.h"

#include <vector>

#include "server/alarms/alarmcentre.h"
#include "server/alarms/alarmoption.h"
#include "server/alarms/unreademailalarms.h"

void CheckAlarms(CAlarmCentre& centre)
{
    CAlarmOption* pOption = centre.GetAlarmOption();
    if (pOption == nullptr)
        return;
    CAlarmIdList listNew;
    std::vector<LONG> arrIds;

    centre.GetCallIds(arrIds);
    for (LONG nCallId : arrIds)
        centre.CheckLockedCall(nCallId, [&](IAlarmCall& call) { pOption->CheckCall(call, listNew); });

    centre.GetAgentIds(arrIds);
    for (LONG nAgentId : arrIds) {
        // An agent can go between the reading of the ids and this look-up, so a null result is
        // skipped.
        std::shared_ptr<IAlarmAgent> pAgent = centre.GetAgent(nAgentId);
        if (pAgent && pAgent->GetStatusId() != 0)
            pOption->CheckAgent(nAgentId, listNew);
    }

    // Each row pairs the getter of a kind's ids with its check.
    static constexpr struct {
        void (CAlarmCentre::*pfnGetIds)(std::vector<LONG>&);
        void (CAlarmOption::*pfnCheck)(LONG, CAlarmIdList&);
    } kObjectChecks[] = {
        {&CAlarmCentre::GetInboundGroupIds, &CAlarmOption::CheckInboundGroup},
        {&CAlarmCentre::GetOutboundGroupIds, &CAlarmOption::CheckOutboundGroup},
        {&CAlarmCentre::GetEmailBoxIds, &CAlarmOption::CheckEmailBox},
        {&CAlarmCentre::GetInboundNumberIds, &CAlarmOption::CheckInboundNumber},
    };
    for (const auto& check : kObjectChecks) {
        (centre.*check.pfnGetIds)(arrIds);
        for (LONG nId : arrIds)
            (pOption->*check.pfnCheck)(nId, listNew);
    }

    // Takes no listNew, because UpdateUnreadEmailAlarm adds a new alarm to the view itself.
    centre.GetUnreadEmailAlarms().RefreshAll(*pOption);
    pOption->CheckWebConnections(listNew);
    pOption->CheckMemoryUsage(listNew);

    for (LONG nAlarmId : listNew)
        centre.AddAlarmToView(nAlarmId);
}
