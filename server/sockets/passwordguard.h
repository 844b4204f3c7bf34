// CPasswordGuard: what keeps the password checks of the interviewer and face-to-face connections from
// being hammered. Each connection and each agent counts its failed checks. A failure holds the
// connection's input, its answer included, for a delay that doubles with the larger of the two counts
// (0.5 s for the first, at most 16 s); a check for an agent waits until the agent's delay since its last
// failure has passed, whichever connection asks, so that many connections guess no faster than one. A
// successful check starts both counts again; an agent's count is also forgotten 15 minutes after its last
// failure. After the profile's number of failures on one connection (PasswordFailuresBeforeClose) the
// connection is closed once the answer has gone. Every failure is logged.
//
// The delays are timers of the connection's own thread (on the process clock): other clients of that
// thread go on meanwhile. One guard per connection, used on the connection's thread only; the agents'
// counts are process-wide.
#pragma once

#include <functional>
#include <memory>

#include "platform/cstring.h"
#include "platform/types.h"

class CClockTimerFd;

class CPasswordGuard {
public:
    static constexpr DWORD FIRST_DELAY_MS = 500;
    static constexpr DWORD LONGEST_DELAY_MS = 16000;
    static constexpr ULONGLONG AGENT_MEMORY_MS = 15 * 60 * 1000;

    // What the guard does through its connection: send a line, dispatch the lines held back, close.
    struct CHooks {
        std::function<void(const CString&)> fnSend;
        std::function<void()> fnResume;
        std::function<void()> fnClose;
        std::function<CString()> fnPeer;
    };

    explicit CPasswordGuard(CHooks hooks);
    ~CPasswordGuard();
    CPasswordGuard(const CPasswordGuard&) = delete;
    CPasswordGuard& operator=(const CPasswordGuard&) = delete;

    // While true the connection dispatches nothing: lines that arrive stay in its buffer for later.
    bool IsHolding() const { return m_pTimer != nullptr; }
    // Before a check for the agent (-1: none named): true when it must wait first; the input is then held
    // until the agent's delay has passed, and the line comes again.
    bool HoldForAgent(LONG nAgentId);
    // Before a line is dispatched (nAgentId: the agent it checks a password for, -1 for none): whether it
    // must stay in the buffer, the connection's input being held.
    bool HoldsLine(LONG nAgentId) { return IsHolding() || HoldForAgent(nAgentId); }
    // A check failed: the answer (a whole line, ending in "\r") goes after the delay; nAgentId -1 when the
    // command named no agent that exists.
    void OnFailure(LONG nAgentId, const CString& strAnswer, LPCTSTR pszCommand);
    // A check passed: the counts of the agent and of this connection start again.
    void OnSuccess(LONG nAgentId);
    // At the connection's close: nothing more is sent.
    void Cancel();

    int GetFailureCount() const { return m_nFailures; }
    static DWORD GetDelayMs(int nFailures);
    // The stored forms compared in a time that does not depend on where they differ.
    static bool IsSamePassword(const CString& strGiven, const CString& strStored);
    // Tests: every agent's count forgotten.
    static void ForgetAgents();

private:
    // False when no timer could be set.
    bool Hold(ULONGLONG nDelayMs);
    void OnTimer();
    void KillTimer();

    CHooks m_hooks;
    int m_nFailures = 0;
    CString m_strAnswer;  // sent when the hold ends; empty for a hold without an answer
    bool m_bCloseAfterAnswer = false;
    std::unique_ptr<CClockTimerFd> m_pTimer;
    DWORD m_dwTimerThread = 0;
};
