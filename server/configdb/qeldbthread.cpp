/*
 * Runs a worker thread with its own message loop and database connection, to which callers hand
 * work by posting messages. Quota writes first go into two mutex-guarded sets; a flush message
 * arms a timer, and its tick takes the whole set and writes it in one call. Stored agent messages
 * are read and passed on while their message is handled. A timer member of 0 means unarmed:
 * queueing callers read the quota ones to decide whether to post, and the idle pair first
 * disconnects, then ends the loop. Leaving the loop writes what is queued; a later post starts the
 * thread again.
 */
#include "server/configdb/qeldbthread.h"

#include <utility>

#include "infra/log/applog.h"
#include "model/agents/agent.h"
#include "model/messages/message.h"
#include "model/settings/settings.h"
#include "platform/debug.h"
#include "platform/msgloop.h"
#include "platform/timeutil.h"
#include "server/configdb/qeldbodbc.h"

CQelDbThread::CQelDbThread(CDbFactory fnMakeDb)
    : CWinThreadEx(WM_DB_SEND_AGENT_MESSAGES, WM_DB_FLUSH_QUOTA_CATEGORY_MAPPINGS, 0),
      m_fnMakeDb(std::move(fnMakeDb)),
      m_hEvent(CreateEvent(TRUE, FALSE))
{
    // The object outlives its thread, so Post can start it again after an idle exit.
    m_bAutoDelete = FALSE;
    // With an empty factory replaced here, InitInstance and the read retries call it unchecked;
    // calling an empty std::function throws.
    if (!m_fnMakeDb) m_fnMakeDb = [] { return std::make_shared<CQelDbODBC>(false, false, true); };
}

CQelDbThread::~CQelDbThread()
{
    CloseHandle(m_hEvent);
}

bool CQelDbThread::Post(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    if (!IsRunning() && !Start(true)) {
        if (CAppLog* pLog = GetAppLog())
            pLog->LogError(u"Failed to post QelDB thread message (message:%ld, wparam:%ld, lparam:%ld): thread not started.",
                           static_cast<LONG>(nMsg), static_cast<LONG>(wParam), static_cast<LONG>(lParam));
        return false;
    }
    // 1025 to 1027 lie in the range given to the base class; 1028, the running-count flush, falls
    // outside it and is queued plainly.
    if (nMsg >= m_nFirstMsg && nMsg <= m_nLastMsg) return PostRangeMessage(nMsg, wParam, lParam) != FALSE;
    return QueueMessage(nMsg, wParam, lParam) != FALSE;
}

void CQelDbThread::QueueQuotaCategoryMapping(LONG nSurveyId, const CContactCategory& category, const std::vector<int>& tokens)
{
    {
        std::lock_guard<std::mutex> lock(m_mtxCategoryMappings);
        m_categoryMappings.insert({nSurveyId, category, tokens});
    }
    // The item is in the set before the timer is read. A caller that still sees an armed timer can
    // therefore leave its item to that tick or to ExitInstance; one that sees 0 posts. Extra posts
    // from a burst are ignored once the timer is armed.
    if (m_nCategoryMappingTimer.load() == 0) Post(WM_DB_FLUSH_QUOTA_CATEGORY_MAPPINGS, 0, 0);
}

void CQelDbThread::QueueQuotaRunningCounts(LONG nSurveyId, const std::vector<int>& tokens)
{
    {
        std::lock_guard<std::mutex> lock(m_mtxRunningCounts);
        // Tokens 4 and 9 of survey 12 are inserted as (12, 4) and (12, 9).
        for (int nToken : tokens) m_runningCounts.insert({nSurveyId, nToken});
    }
    if (m_nRunningCountTimer.load() == 0) Post(WM_DB_FLUSH_QUOTA_RUNNING_COUNTS, 0, 0);
}

void CQelDbThread::UpdateRunningCountsPeriod()
{
    // Seconds become milliseconds: 30 gives 30000. The period is stored before the post because
    // the flush handler arms the new timer with it.
    m_nRunningCountPeriod = static_cast<UINT>(CSettings::GetQuotaRunningCountsSaveDelay()) * 1000u;
    Post(WM_DB_FLUSH_QUOTA_RUNNING_COUNTS, 0, 0);
}

void CQelDbThread::SetAgentMessageDelivery(std::shared_ptr<CAgentMessageDelivery> pDelivery)
{
    std::lock_guard<std::mutex> lock(m_mtxDelivery);
    m_pDelivery = std::move(pDelivery);
}

size_t CQelDbThread::GetQueuedCategoryMappingCount()
{
    std::lock_guard<std::mutex> lock(m_mtxCategoryMappings);
    return m_categoryMappings.size();
}

size_t CQelDbThread::GetQueuedRunningCountCount()
{
    std::lock_guard<std::mutex> lock(m_mtxRunningCounts);
    return m_runningCounts.size();
}

BOOL CQelDbThread::InitInstance()
{
    // A thread that starts again gets a new instance, with a connection of its own.
    m_pDb = m_fnMakeDb();
    return CWinThreadEx::InitInstance();
}

BOOL CQelDbThread::OnIdle(LONG lCount)
{
    CWinThreadEx::OnIdle(lCount);
    // Arming only at 0 keeps repeated idle passes, such as those after a quota tick, from pushing
    // the deadlines back.
    if (m_nIdleDisconnectTimer == 0) m_nIdleDisconnectTimer = ::SetTimer(0, IDLE_DISCONNECT_MS);
    if (m_nIdleExitTimer == 0) m_nIdleExitTimer = ::SetTimer(0, IDLE_EXIT_MS);
    return FALSE;
}

// The strict upper bound leaves out 1027, and 1028 lies above the range, so 1025 and 1026 are the
// posted messages that stop the idle timers. The next OnIdle starts both periods afresh.
BOOL CQelDbThread::PreTranslateMessage(MSG& msg)
{
    // Work keeps the thread and its connection; the quota flushes and the timers do not count as work.
    if (msg.message >= m_nFirstMsg && msg.message < m_nLastMsg) KillIdleTimers();
    return CWinThreadEx::PreTranslateMessage(msg);
}

BOOL CQelDbThread::OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    switch (nMsg) {
    case WM_TIMER: OnTimer(static_cast<UINT_PTR>(wParam)); return TRUE;
    case WM_DB_SEND_AGENT_MESSAGES: OnSendAgentMessages(wParam, static_cast<LONG>(lParam)); return TRUE;
    case WM_DB_SET_EVENT: {
        const BOOL bSet = SetEvent(m_hEvent);
        ASSERT(bSet);
        (void)bSet;
        return TRUE;
    }
    case WM_DB_FLUSH_QUOTA_CATEGORY_MAPPINGS: OnFlushQuotaCategoryMappings(); return TRUE;
    case WM_DB_FLUSH_QUOTA_RUNNING_COUNTS: OnFlushQuotaRunningCounts(); return TRUE;
    default: return FALSE;
    }
}

int CQelDbThread::ExitInstance()
{
    KillIdleTimers();
    // The quota timers end with the thread: what they would have written goes now, and the next queued
    // item arms a timer of the restarted thread.
    if (UINT_PTR nTimer = m_nCategoryMappingTimer.exchange(0)) ::KillTimer(nTimer);
    if (UINT_PTR nTimer = m_nRunningCountTimer.exchange(0)) ::KillTimer(nTimer);
    // Both timers are 0 before the sets are taken: a caller that saw one armed had already
    // inserted its item, so it is written here. The saves need m_pDb, hence the reset after them.
    SaveQueuedCategoryMappings();
    SaveQueuedRunningCounts();
    m_pDb.reset();
    return CWinThreadEx::ExitInstance();
}

void CQelDbThread::KillIdleTimers()
{
    if (m_nIdleDisconnectTimer != 0) ::KillTimer(m_nIdleDisconnectTimer);
    if (m_nIdleExitTimer != 0) ::KillTimer(m_nIdleExitTimer);
    m_nIdleDisconnectTimer = 0;
    m_nIdleExitTimer = 0;
}

void CQelDbThread::OnTimer(UINT_PTR nIdEvent)
{
    // 0 marks an unarmed timer in the members, so an id of 0 would match one of those.
    if (nIdEvent == 0) return;
    if (nIdEvent == m_nIdleDisconnectTimer) {
        ::KillTimer(m_nIdleDisconnectTimer);
        // At 0, the next idle pass arms it again, so a connection reopened by a later quota write
        // is closed as well.
        m_nIdleDisconnectTimer = 0;
        // The next operation connects again through its connection check.
        if (m_pDb) m_pDb->Disconnect();
    } else if (nIdEvent == m_nIdleExitTimer) {
        ::KillTimer(m_nIdleExitTimer);
        m_nIdleExitTimer = 0;
        PostRangeMessage(WM_QUIT, 0, 0);  // after the messages already queued
    } else if (nIdEvent == m_nCategoryMappingTimer.load()) {
        // Cleared before the save, so that an item queued after the swap finds 0 and posts a new
        // flush.
        m_nCategoryMappingTimer = 0;
        ::KillTimer(nIdEvent);
        SaveQueuedCategoryMappings();
    } else if (nIdEvent == m_nRunningCountTimer.load()) {
        // This timer stays armed and ticks every period, so callers see it non-zero and need not
        // post.
        SaveQueuedRunningCounts();
    }
}

void CQelDbThread::OnFlushQuotaCategoryMappings()
{
    if (m_nCategoryMappingTimer.load() == 0) m_nCategoryMappingTimer = ::SetTimer(0, CATEGORY_MAPPING_DELAY_MS);
}

void CQelDbThread::OnFlushQuotaRunningCounts()
{
    if (m_nRunningCountPeriod.load() == 0)
        m_nRunningCountPeriod = static_cast<UINT>(CSettings::GetQuotaRunningCountsSaveDelay()) * 1000u;
    // An armed timer is replaced, not kept as for the mappings: that is how a changed period takes
    // effect.
    if (UINT_PTR nTimer = m_nRunningCountTimer.exchange(0)) ::KillTimer(nTimer);
    m_nRunningCountTimer = ::SetTimer(0, m_nRunningCountPeriod.load());
}

void CQelDbThread::SaveQueuedCategoryMappings()
{
    CQuotaCategoryMappingSet mappings;
    {
        std::lock_guard<std::mutex> lock(m_mtxCategoryMappings);
        // The swap empties the shared set under the lock; the slow database write then runs
        // without blocking callers that queue.
        mappings.swap(m_categoryMappings);
    }
    if (!mappings.empty() && m_pDb) m_pDb->SaveSurveyQuotaCategoryMapping(mappings);
}

void CQelDbThread::SaveQueuedRunningCounts()
{
    CQuotaRunningCountSet counts;
    {
        std::lock_guard<std::mutex> lock(m_mtxRunningCounts);
        counts.swap(m_runningCounts);
    }
    if (!counts.empty() && m_pDb) m_pDb->SaveSurveyQuotaRunningCounts(counts);
}

void CQelDbThread::OnSendAgentMessages(WPARAM nKind, LONG nAgentId)
{
    if (!CAgent::GetObject(nAgentId)) {
        ASSERT(!"CQelDbThread: a message for an agent that is not registered");
        return;
    }
    // The read takes the messages out of the database: without a way to the client they stay there.
    std::shared_ptr<CAgentMessageDelivery> pDelivery;
    {
        std::lock_guard<std::mutex> lock(m_mtxDelivery);
        // The copy keeps the delivery object alive through the pauses below, even if another is
        // installed meanwhile, and the lock is not held while sending.
        pDelivery = m_pDelivery;
    }
    if (!pDelivery) return;
    // A failed read is tried again on a new connection after a pause; the read after the last pause is
    // taken whatever its result.
    std::vector<std::shared_ptr<CMessage>> messages;
    // With 5 in m_nMessageReadRetries, pauses follow the reads at nWait 0 to 5, and the read at 6
    // is the last: at most seven reads and six one-minute sleeps, during which the thread handles
    // no other message.
    for (int nWait = 0;; ++nWait) {
        // Drops what a failed read may have left, so that no message is delivered twice.
        messages.clear();
        if (m_pDb && m_pDb->GetMessageListForAgent(nAgentId, messages)) break;
        if (nWait > m_nMessageReadRetries) break;
        m_pDb.reset();
        Sleep(MESSAGE_READ_RETRY_MS);
        m_pDb = m_fnMakeDb();
    }

    if (!messages.empty()) {
        if (nKind == CLIENT_CAPI) {
            CString strLine;
            strLine.Format(u"SNDMSG %ld\r", static_cast<LONG>(messages.size()));
            pDelivery->SendCapiLine(nAgentId, strLine);
        }
        int nNumber = 1;
        for (const std::shared_ptr<CMessage>& pMessage : messages) {
            if (!pMessage) continue;
            switch (nKind) {
            case CLIENT_CATI:
                // The read mark is queued only after a successful send.
                if (pDelivery->SendMessageToCati(nAgentId, *pMessage)) pDelivery->QueueSetMessageRead(nAgentId, pMessage->GetId());
                break;
            case CLIENT_SUPERVISOR: pDelivery->SendMessageToSupervisor(nAgentId, *pMessage); break;
            case CLIENT_CAPI:
                if (pDelivery->HasCapiSocket(nAgentId)) pDelivery->SendMessageToCapi(nAgentId, *pMessage, nNumber);
                pDelivery->QueueSetMessageRead(nAgentId, pMessage->GetId());
                break;
            default: ASSERT(!"CQelDbThread: an unknown client kind"); break;
            }
            ++nNumber;
        }
    }
    // The closing line goes out even when there were no messages; it is then all the client
    // receives.
    if (nKind == CLIENT_CAPI) pDelivery->SendCapiLine(nAgentId, CString(u"SNDMSG\r"));
}
