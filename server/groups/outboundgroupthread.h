// COutboundGroupThread: the worker that hands an outbound group's idle agents their contacts. It checks
// the group's agents over and over (again at once after a hand-over, after 500 ms when nobody got a
// contact, after 30 s when the group cannot serve) and answers the telephony server's predictive batch
// requests. It keeps no pointer to its group: every message looks the group up by Id, so it always works
// with the current version, and what it changes of the group lives in the group's run-time state.
#pragma once

#include <atomic>

#include "infra/threads/winthreadex.h"
#include "platform/types.h"

class CAgent;
class CContact;
class CDiallingProperties;
class COutboundGroup;
template <class T>
class CSmartPtr;

class COutboundGroupThread : public CWinThreadEx {
public:
    static constexpr UINT WM_OUTBOUND_START = 1025;
    static constexpr UINT WM_OUTBOUND_CHECK_AGENTS = 1026;
    // wParam: the number of contacts wanted; lParam: the agent Id, or -1 for no particular agent.
    static constexpr UINT WM_OUTBOUND_PREDICTIVE_BATCH = 1027;

    static constexpr UINT RECHECK_NOBODY_SERVED_MS = 500;
    static constexpr UINT RECHECK_CANNOT_SERVE_MS = 30000;
    // A check later than this after the previous one is logged; the watchdog forces one after it.
    static constexpr ULONGLONG LATE_CHECK_MS = 10000;
    // An agent is served only this long after its last state change.
    static constexpr ULONGLONG STATE_SETTLE_MS = 1000;

    // Nothing runs until the group's state starts the thread.
    explicit COutboundGroupThread(LONG nGroupId);
    ~COutboundGroupThread() override;

    LONG GetGroupId() const { return m_nGroupId; }
    // Tick count of the start of the last agent check; 0 before the first.
    ULONGLONG GetLastCheckTick() const { return m_nLastCheckTick.load(); }
    // The main thread's per-second watchdog: forces a check when none began for more than 10 s.
    void CheckResponsive();

    int ExitInstance() override;
    BOOL OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) override;

protected:
    void GetThreadName() override;

private:
    // What one agent check reads once for all agents.
    struct CCheckContext {
        LONG nTaskId = -1;
        LONG nMethod = 0;
        bool bTaskBlocked = false;
        bool bBrief = false;
        bool bPreview = false;
        LONG nMaxVisibleCalls = 0;
    };

    void OnStart();
    void OnTimer(UINT_PTR nTimerId);
    void OnCheckAgents();
    void OnPredictiveBatch(LONG nCount, LONG nAgentId);

    // False when the group cannot serve now (the caller arms the long re-check).
    bool ReadCheckContext(const COutboundGroup& group, CCheckContext& context);
    bool IsEligible(LONG nAgentId) const;
    // True when the hand-over was posted.
    bool HandOverSingleContact(const COutboundGroup& group, const CCheckContext& context, LONG nAgentId);
    bool HandOverPreviewContacts(const COutboundGroup& group, const CCheckContext& context, LONG nAgentId);
    void PrepareContact(CContact& contact, const CCheckContext& context, LONG nAgentId);
    void LogRetrieved(const CCheckContext& context, const CContact& contact, LONG nAgentId, LONG nPosition);

    void ArmRecheck(UINT nElapseMs);
    void KillRecheck();

    const LONG m_nGroupId;
    UINT_PTR m_nTimerId = 0;
    std::atomic<ULONGLONG> m_nLastCheckTick{0};
};
