// Main-thread work after a change of time: the computer's clock, the telephony server's time
// synchronisation, and the alarm that an ERROR line raises, at most once per interval.

#include <memory>
#include <vector>

#include "model/agents/agent.h"
#include "model/core/mainthreadmessages.h"
#include "model/settings/settings.h"
#include "platform/msgloop.h"
#include "server/alarms/alarmthread.h"
#include "server/app/qelapp.h"
#include "server/base/requesterlinks.h"
#include "server/stats/statmessages.h"
#include "server/sockets/agentmonitorsocket.h"
#include "server/telephony/vocatrasocketthread.h"
#include "tevcmn/timetools.h"

namespace {

constexpr LONG ALARM_ERROR_LOGGED = 90;

}  // namespace

void CQelApp::OnSystemTimeChanged(WPARAM /*wParam*/, LPARAM /*lParam*/)
{
    if (CSettings::IsVocatraUsed()) {
        // The answer brings the new synchronisation, and with it the message that tells everybody.
        if (CVocatraSocketThread* pThread = GetVocatraSocketThread()) pThread->RequestTimeSync();
        return;
    }
    OnTimeSyncChanged(0, 0);
}

void CQelApp::OnTimeSyncChanged(WPARAM /*wParam*/, LPARAM /*lParam*/)
{
    PostToStatDbThread(WM_STAT_RECREATE_STORED_PROCEDURES, 0, 0);
    if (IAgentConnections* pConnections = m_pRequesterLinks->pAgentConnections) {
        // A snapshot: no registry lock is held while sending.
        std::vector<LONG> vecAgents;
        {
            CAgent::Loop loop(false);
            while (loop.HasNext())
                if (std::shared_ptr<const CAgent> pAgent = loop.GetNext()) vecAgents.push_back(pAgent->GetId());
        }
        for (LONG nId : vecAgents) pConnections->SendTimeSync(nId);
    }
    if (IApiSockets* pSockets = m_pRequesterLinks->pApiSockets) pSockets->SendTimeSyncToAll();
    CAgentMonitorSocket::SendTimeSyncAll();
}

void CQelApp::OnErrorLogged()
{
    if (IsStopRequested()) return;
    // One notice waiting is enough for any number of lines: the alarm comes at most once per interval,
    // and a flood of errors must not fill the main thread's queue. A failed post is not logged, which
    // would be an error line again.
    if (m_bLogErrorPosted.exchange(true)) return;
    if (!::PostThreadMessage(m_nThreadID, WM_MAIN_LOG_ERROR, 0, 0)) m_bLogErrorPosted = false;
}

void CQelApp::OnLogError(WPARAM /*wParam*/, LPARAM /*lParam*/)
{
    m_bLogErrorPosted = false;
    const LONG nInterval = CSettings::GetLogErrorAlarmInterval();
    if (nInterval <= 0 || !m_pAlarmThread) return;
    const COleDateTime odtNow = CTimeTools::GetCurrentTimeUTC();
    // Whole minutes since the last alarm; the first ERROR line after the start always raises one.
    if (m_bErrorAlarmRaised && static_cast<LONG>((odtNow - m_odtLastErrorAlarm).GetTotalMinutes()) < nInterval) return;
    m_pAlarmThread->AddAlarm(ALARM_ERROR_LOGGED, CString(), 0, 0, 0);
    m_bErrorAlarmRaised = true;
    m_odtLastErrorAlarm = odtNow;
}
