/*
 * Slows down password guessing by delaying the connection's input and answers. A failed check
 * raises the connection's count and, when the agent is known, a process-wide count under a mutex;
 * the larger sets the delay. Hold arms a one-shot timer on the current thread's event loop, and
 * OnTimer then sends the waiting answer and either closes the connection or resumes its input.
 * HoldForAgent uses the same timer without an answer to make a check wait for the agent's earlier
 * failures.
 */
#include "server/sockets/passwordguard.h"

#include <sys/epoll.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "infra/log/applog.h"
#include "platform/msgloop.h"
#include "platform/timeutil.h"
#include "server/base/inifile.h"

namespace {

struct CAgentFailures {
    int nCount = 0;
    ULONGLONG nLastMs = 0;
};

struct CAgentTable {
    std::mutex mtx;
    std::map<LONG, CAgentFailures> map;
};

// Built on first use and shared by the guards of all threads, so the map is touched only with the
// table's mutex held.
CAgentTable& Agents()
{
    static CAgentTable s_table;
    return s_table;
}

// The agent's count, forgetting one whose last failure is long past. Under the table's lock.
CAgentFailures* FindAgent(CAgentTable& table, LONG nAgentId, ULONGLONG nNowMs)
{
    const auto it = table.map.find(nAgentId);
    if (it == table.map.end()) return nullptr;
    if (nNowMs - it->second.nLastMs > CPasswordGuard::AGENT_MEMORY_MS) {
        table.map.erase(it);
        return nullptr;
    }
    // Points into the map, so it is valid only while the caller still holds the lock.
    return &it->second;
}

}  // namespace

CPasswordGuard::CPasswordGuard(CHooks hooks) : m_hooks(std::move(hooks)) {}

// The timer's callback captures this guard, so it must be unregistered before the guard goes.
CPasswordGuard::~CPasswordGuard()
{
    KillTimer();
}

DWORD CPasswordGuard::GetDelayMs(int nFailures)
{
    if (nFailures <= 0) return 0;
    // The first failure gives 500 ms, the second 1000, the sixth 500 << 5 = 16000; from the
    // seventh on the cap applies. Limiting the shift to 16 keeps a large count from shifting past
    // the width of the type.
    const int nShift = std::min(nFailures - 1, 16);
    return static_cast<DWORD>(std::min<ULONGLONG>(static_cast<ULONGLONG>(FIRST_DELAY_MS) << nShift, LONGEST_DELAY_MS));
}

bool CPasswordGuard::IsSamePassword(const CString& strGiven, const CString& strStored)
{
    // Every unit of the longer text is looked at, whatever differs first.
    const int nLength = std::max(strGiven.GetLength(), strStored.GetLength());
    // Unequal lengths count as a difference from the start. Otherwise a text and the same text
    // with a trailing zero unit would match, since the shorter one is padded with zeros below.
    unsigned nDiffer = strGiven.GetLength() == strStored.GetLength() ? 0u : 1u;
    for (int i = 0; i < nLength; ++i) {
        const char16_t chGiven = i < strGiven.GetLength() ? strGiven[i] : u'\0';
        const char16_t chStored = i < strStored.GetLength() ? strStored[i] : u'\0';
        nDiffer |= static_cast<unsigned>(chGiven ^ chStored);
    }
    return nDiffer == 0;
}

void CPasswordGuard::ForgetAgents()
{
    CAgentTable& table = Agents();
    std::lock_guard<std::mutex> lock(table.mtx);
    table.map.clear();
}

bool CPasswordGuard::HoldForAgent(LONG nAgentId)
{
    if (nAgentId < 1) return false;
    const ULONGLONG nNow = GetTickCount64();
    ULONGLONG nReady = 0;
    {
        // The lock ends with this block, before the log and the fnPeer hook run.
        CAgentTable& table = Agents();
        std::lock_guard<std::mutex> lock(table.mtx);
        if (const CAgentFailures* pAgent = FindAgent(table, nAgentId, nNow))
            nReady = pAgent->nLastMs + GetDelayMs(pAgent->nCount);
    }
    if (nReady <= nNow) return false;
    if (CAppLog* pLog = GetAppLog())
        pLog->LogDebug(1, u"A password check for agent %ld from %s waits %llu ms behind the agent's last failure", nAgentId,
                       m_hooks.fnPeer ? m_hooks.fnPeer() : CString(), static_cast<unsigned long long>(nReady - nNow));
    // No answer belongs to this wait, so OnTimer only resumes the input. HoldsLine asks IsHolding
    // first, which keeps an answer still waiting from being wiped here.
    m_strAnswer.Empty();
    m_bCloseAfterAnswer = false;
    // With three failures the delay is 2000 ms; if the last was 800 ms ago, the hold lasts the
    // remaining 1200 ms.
    return Hold(nReady - nNow);
}

void CPasswordGuard::OnFailure(LONG nAgentId, const CString& strAnswer, LPCTSTR pszCommand)
{
    const ULONGLONG nNow = GetTickCount64();
    int nAgentCount = 0;
    if (nAgentId > 0) {
        CAgentTable& table = Agents();
        std::lock_guard<std::mutex> lock(table.mtx);
        CAgentFailures* pAgent = FindAgent(table, nAgentId, nNow);
        if (!pAgent) pAgent = &table.map[nAgentId];
        ++pAgent->nCount;
        pAgent->nLastMs = nNow;
        nAgentCount = pAgent->nCount;
    }
    ++m_nFailures;
    // A first failure on this connection that is the agent's fourth waits 4000 ms, not 500.
    const DWORD dwDelay = GetDelayMs(std::max(m_nFailures, nAgentCount));
    const LONG nLimit = CIniFile::GetInt(CIniFile::PasswordFailuresBeforeClose);
    // A limit of 0 or less turns the closing off.
    m_bCloseAfterAnswer = nLimit > 0 && m_nFailures >= nLimit;
    const CString strPeer = m_hooks.fnPeer ? m_hooks.fnPeer() : CString();
    if (CAppLog* pLog = GetAppLog()) {
        pLog->LogWarning(u"%s: failed password check for agent %ld from %s (%d on this connection, %d for the agent); "
                         u"the answer waits %lu ms",
                         pszCommand, nAgentId, strPeer, m_nFailures, nAgentCount, static_cast<unsigned long>(dwDelay));
        if (m_bCloseAfterAnswer)
            pLog->LogWarning(u"Connection %s is closed after %d failed password checks", strPeer, m_nFailures);
    }
    m_strAnswer = strAnswer;
    if (Hold(dwDelay)) return;
    // Without a timer the answer cannot wait: it goes now rather than never.
    m_strAnswer.Empty();
    if (m_hooks.fnSend) m_hooks.fnSend(strAnswer);
    if (m_bCloseAfterAnswer && m_hooks.fnClose) m_hooks.fnClose();
    m_bCloseAfterAnswer = false;
}

void CPasswordGuard::OnSuccess(LONG nAgentId)
{
    m_nFailures = 0;
    if (nAgentId < 1) return;
    CAgentTable& table = Agents();
    std::lock_guard<std::mutex> lock(table.mtx);
    table.map.erase(nAgentId);
}

void CPasswordGuard::Cancel()
{
    KillTimer();
    m_strAnswer.Empty();
    m_bCloseAfterAnswer = false;
}

bool CPasswordGuard::Hold(ULONGLONG nDelayMs)
{
    // There is one timer per guard; a new hold replaces the old one.
    KillTimer();
    CEventLoop* pLoop = GetCurrentEventLoop();
    auto pTimer = std::make_unique<CClockTimerFd>();
    if (!pLoop || pTimer->GetFd() < 0) return false;
    pTimer->SetDeadline(GetClockNs() + static_cast<int64_t>(nDelayMs) * 1000000);
    if (!pLoop->RegisterFd(pTimer->GetFd(), EPOLLIN, [this](int, uint32_t) { OnTimer(); })) return false;
    m_pTimer = std::move(pTimer);
    // KillTimer needs this to unregister from the loop that holds the descriptor, whichever thread
    // it runs on.
    m_dwTimerThread = GetCurrentThreadId();
    return true;
}

void CPasswordGuard::KillTimer()
{
    if (!m_pTimer) return;
    // Moving the timer out ends IsHolding at once, while the local keeps the descriptor open until
    // it has been unregistered.
    std::unique_ptr<CClockTimerFd> pTimer = std::move(m_pTimer);
    const int nFd = pTimer->GetFd();
    CallWithThreadEventLoop(m_dwTimerThread, [nFd](CEventLoop& loop) { loop.UnregisterFd(nFd); });
}

void CPasswordGuard::OnTimer()
{
    KillTimer();
    // The state is copied and cleared before any hook runs, because resumed lines may fail a check
    // and start a new hold.
    const CString strAnswer = m_strAnswer;
    const bool bClose = m_bCloseAfterAnswer;
    m_strAnswer.Empty();
    m_bCloseAfterAnswer = false;
    if (!strAnswer.IsEmpty() && m_hooks.fnSend) m_hooks.fnSend(strAnswer);
    if (bClose) {
        if (m_hooks.fnClose) m_hooks.fnClose();
        return;
    }
    if (m_hooks.fnResume) m_hooks.fnResume();
}
