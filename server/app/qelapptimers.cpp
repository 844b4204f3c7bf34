// The main thread's timers: the one-second tick (101), the log maintenance (102) and the queue status of
// the inbound groups (103), and the queue of delayed telephony commands that the tick sends.
#include <memory>
#include <mutex>
#include <vector>

#include "model/settings/settings.h"
#include "platform/msgloop.h"
#include "server/app/delayedmessage.h"
#include "server/app/qelapp.h"
#include "tevcmn/timetools.h"

namespace {

constexpr UINT ONE_SECOND_MS = 1000;
constexpr UINT FIRST_LOG_MAINTENANCE_MS = 1000;
// The tick itself may come this late before the watchdog counts the delay as a stall.
constexpr ULONGLONG WATCHDOG_GRACE_MS = 2000;

}  // namespace

void CQelApp::SetTimers()
{
    m_nTimer101 = SetMainTimer(TIMER_ONE_SECOND, ONE_SECOND_MS);
    SetQueueStatusTimer(CSettings::GetInt(155));
    m_nTimer102 = SetMainTimer(TIMER_LOG_MAINTENANCE, FIRST_LOG_MAINTENANCE_MS);
}

void CQelApp::SetQueueStatusTimer(LONG nPeriod)
{
    if (m_nTimer103 != 0) {
        KillTimer(m_nTimer103);
        m_nTimer103 = 0;
    }
    // A period of 0 (the setting allows it) means no queue-status pushes at all, not a busy timer.
    if (nPeriod > 0) m_nTimer103 = SetMainTimer(TIMER_QUEUE_STATUS, static_cast<UINT>(nPeriod));
}

void CQelApp::OnTimer(WPARAM wParam, LPARAM /*lParam*/)
{
    const UINT_PTR nId = static_cast<UINT_PTR>(wParam);
    if (nId == 0) return;  // no stored id matches a timer that was never set
    if (nId == m_nTimer101)
        OnOneSecondTimer();
    else if (nId == m_nTimer103)
        SendQueueStatusToAgents();
    else if (nId == m_nTimer102)
        RunLogMaintenance();
}

void CQelApp::OnOneSecondTimer()
{
    // 1. Watchdog: a tick that comes much later than a second after the previous one means the main
    // thread was stuck in some handler.
    const ULONGLONG nNow = GetTickCount64();
    if (!m_bTickStarted) {
        m_bTickStarted = true;
        m_nLastTick = nNow;
        m_nTickSlowThreshold = static_cast<ULONGLONG>(CSettings::GetSlowProcessingWarningTime());
    }
    if (nNow - m_nLastTick > m_nTickSlowThreshold + WATCHDOG_GRACE_MS)
        LogDebug(1, u"QEL unresponsive for %llu ms", nNow - m_nLastTick - WATCHDOG_GRACE_MS);
    m_nLastTick = GetTickCount64();
    // Timer settings changed on another thread take effect here, on the timers' thread.
    ApplyPendingSettings();

    // 2. Delayed telephony commands whose time has come, in queue order.
    const COleDateTime odtNow = CTimeTools::GetCurrentTimeUTC();
    std::vector<CDelayedMessage*> arrDue;
    {
        std::lock_guard<std::mutex> lock(m_csDelayedMessages);
        auto it = m_arrDelayedMessages.begin();
        while (it != m_arrDelayedMessages.end() && *it && (*it)->GetDueTime() <= odtNow) ++it;
        arrDue.assign(m_arrDelayedMessages.begin(), it);
        m_arrDelayedMessages.erase(m_arrDelayedMessages.begin(), it);
    }
    // Sent outside the queue's lock: a send may wait on the telephony link.
    for (CDelayedMessage* pMessage : arrDue) {
        SendDelayedMessage(*pMessage);
        delete pMessage;
    }

    // 3. Pushes and per-second jobs, only while the server is not on its way out.
    if (!m_bExitRequested.load() && !m_bStopRequested.load()) {
        PushStatesToSupervisors();
        PushStatesToApiClients();
        ReevaluateAgents();
        CheckOutboundGroupThreads();
        PushInboundGroupStates();
        CheckWebConnections();
        EndTimedOutApiSessions();
        DistributeQuotaUpdates();
        CheckScheduledJobEvents();
    }

    // 4. A requested exit completes once no call is in progress any more.
    if (m_bExitRequested.load() && !HasCallsInProgress()) {
        StopSecondaryThreads();
        ::PostThreadMessage(m_nThreadID, WM_QUIT, 0, 0);
    }
}

void CQelApp::SendQueueStatusToAgents()
{
    // The inbound groups' run-time queues and the agents' client connections arrive with the call flow
    // and the interviewer protocol; until then there is no queue to report.
}

bool CQelApp::QueueDelayedMessage(LONG nKind, LONG nObjectId)
{
    if (!m_pVocatraSocketThread) return false;
    COleDateTime odtDue = CTimeTools::GetCurrentTimeUTC();
    odtDue += COleDateTimeSpan(0, 0, 0, CSettings::GetVocatraMessageDelay());
    auto pMessage = new CDelayedMessage;
    pMessage->SetKind(nKind);
    pMessage->SetObjectId(nObjectId);
    pMessage->SetDueTime(odtDue);
    // Behind every message due no later, so that messages due together go out in posting order.
    std::lock_guard<std::mutex> lock(m_csDelayedMessages);
    auto it = m_arrDelayedMessages.end();
    while (it != m_arrDelayedMessages.begin() && (*(it - 1))->GetDueTime() > odtDue) --it;
    m_arrDelayedMessages.insert(it, pMessage);
    return true;
}

void CQelApp::AddDelayedMessage(std::unique_ptr<CDelayedMessage> pMessage)
{
    std::lock_guard<std::mutex> lock(m_csDelayedMessages);
    m_arrDelayedMessages.push_back(pMessage.release());
}

size_t CQelApp::GetDelayedMessageCount()
{
    std::lock_guard<std::mutex> lock(m_csDelayedMessages);
    return m_arrDelayedMessages.size();
}

COleDateTime CQelApp::GetDelayedMessageDueTime(size_t nIndex)
{
    std::lock_guard<std::mutex> lock(m_csDelayedMessages);
    return m_arrDelayedMessages.at(nIndex)->GetDueTime();
}

std::vector<CString> CQelApp::FormatDelayedMessages(bool bTake)
{
    std::lock_guard<std::mutex> lock(m_csDelayedMessages);
    std::vector<CString> arrCommands;
    for (CDelayedMessage* pMessage : m_arrDelayedMessages) {
        CString strCommand;
        pMessage->FormatCommand(strCommand);
        arrCommands.push_back(strCommand);
    }
    if (bTake) {
        for (CDelayedMessage* pMessage : m_arrDelayedMessages) delete pMessage;
        m_arrDelayedMessages.clear();
    }
    return arrCommands;
}

