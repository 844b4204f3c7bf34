// CKvCallBase: the shared half of a live call record: who and what the call involves, its result, its
// current state with the time that state began, the agents in after-call work on it, the telephony
// server's extra information, and the one mutex that serialises all work on the record. The server's
// record (CKvCall) adds the timers and per-participant parts; the mutex is taken only through
// CLockedCallPtr, which records the holding thread here.
//
// Outbound records are kept under the negated call id; every consumer outside the live call map uses the
// absolute value.
#pragma once

#include <atomic>
#include <map>

#include "platform/cstring.h"
#include "platform/object.h"
#include "platform/oledatetime.h"
#include "platform/synch.h"
#include "platform/types.h"

// Named extra values of a call, in ordinal key order.
using CExtraCallInfo = std::map<CString, CString>;

class CKvCallBase : public CObject {
public:
    // The codes the state field takes; every other code is applied as an event.
    enum EState : SHORT {
        STATE_QUEUED = 1,
        STATE_SPEAKING = 2,
        STATE_ON_HOLD = 4,
        STATE_SCENARIO = 5,
        STATE_RINGING = 13,
        STATE_RINGING_AGENT = 14,
        STATE_CLERICAL = 15,
        STATE_SPEAKING_PROCESSING = 16,
        STATE_SPEAKING_OTHER = 19,
        STATE_ON_HOLD_TRANSFER = 20,
        STATE_RINGING_TRANSFER = 23,
        STATE_ON_HOLD_OTHER = 26,
        STATE_OUTBOUND_START = 30,
        STATE_RINGING_OTHER = 33,
    };
    static constexpr SHORT CALLTYPE_EMAIL = 3;

    explicit CKvCallBase(bool bInbound);
    // Copies every field but the call lock; the copy's lock is free.
    CKvCallBase(const CKvCallBase& other);
    // The target keeps its own call lock and owner.
    CKvCallBase& operator=(const CKvCallBase& other);
    ~CKvCallBase() override;

    // False for the state codes, true for every other code (those outside 0..40 included).
    static bool IsEventCode(SHORT nCode);

    bool IsQueued() const { return m_nState == 1; }
    bool IsSpeaking() const { return m_nState == 2 || m_nState == 16 || m_nState == 19; }
    bool IsOnHold() const { return m_nState == 4 || m_nState == 20 || m_nState == 26; }
    bool IsInScenario() const { return m_nState == 5; }
    bool IsRinging() const { return m_nState == 13 || m_nState == 14 || m_nState == 23 || m_nState == 33; }
    bool IsClerical() const { return m_nState == 15; }
    bool IsProcessing() const { return m_nState == 15 || m_nState == 16; }
    bool IsOutboundStart() const { return m_nState == 30; }

    // Whether the event ends that agent's part in the call: the closing rule of the record's parts.
    bool EndsLegFor(SHORT nCode, LONG nAgentId) const;
    // The display text of the current state; empty for a state without one.
    CString GetStateText() const;

    LONG GetCallId() const { return m_nCallId; }
    SHORT GetCallType() const { return m_nCallType; }
    bool IsInbound() const { return m_bInbound; }
    const CString& GetCLI() const { return m_strCLI; }
    const CString& GetDID() const { return m_strDID; }
    const CString& GetEmailReference() const { return m_strEmailReference; }
    LONG GetAgentId() const { return m_nAgentId; }
    LONG GetPreviousAgentId() const { return m_nPreviousAgentId; }
    LONG GetDisconnectCause() const { return m_nDisconnectCause; }
    LONG GetAOCPulses() const { return m_nAOCPulses; }
    LONG GetRouteId() const { return m_nRouteId; }
    LONG GetFirstRoutePathId() const { return m_nFirstRoutePathId; }
    LONG GetInboundNumberId() const { return m_nInboundNumberId; }
    LONG GetTaskId() const { return m_nTaskId; }
    SHORT GetTaskResult() const { return m_nTaskResult; }
    SHORT GetTaskSubResult() const { return m_nTaskSubResult; }
    SHORT GetCallState() const { return m_nState; }
    const COleDateTime& GetStateStartTime() const { return m_odtStateStart; }
    const COleDateTime& GetStartTime() const { return m_odtStart; }
    LONG GetInboundGroupId() const { return m_nInboundGroupId; }
    LONG GetOutboundGroupId() const { return m_nOutboundGroupId; }
    LONG GetLocationId() const { return m_nLocationId; }
    LONG GetEmailBoxId() const { return m_nEmailBoxId; }
    bool IsEvent8Seen() const { return m_bEvent8Seen; }
    bool IsEvent7Seen() const { return m_bEvent7Seen; }
    bool IsCallPartEnded() const { return m_bCallPartEnded; }
    // False for an agent without an entry.
    bool IsAgentProcessing(LONG nAgentId) const;
    LONG GetBlackListId() const { return m_nBlackListId; }
    bool IsMaxIncomingCallsReached() const { return m_bMaxIncomingCallsReached; }
    const CString& GetTag() const { return m_strTag; }
    const CExtraCallInfo& GetExtraCallInfo() const { return m_mapExtraCallInfo; }
    // 0 while no CLockedCallPtr holds the call lock.
    DWORD GetLockOwnerThreadId() const { return m_dwLockOwnerThreadId.load(); }

    void SetCallId(LONG nCallId) { m_nCallId = nCallId; }
    void SetCallType(SHORT nCallType) { m_nCallType = nCallType; }
    void SetInbound(bool bInbound) { m_bInbound = bInbound; }
    void SetCLI(const CString& str) { m_strCLI = str; }
    void SetDID(const CString& str) { m_strDID = str; }
    void SetAgentId(LONG nAgentId) { m_nAgentId = nAgentId; }
    void SetDisconnectCause(LONG n) { m_nDisconnectCause = n; }
    // A negative count is no report and keeps the pulses.
    void SetAOCPulses(LONG n)
    {
        if (n >= 0) m_nAOCPulses = n;
    }
    void SetTaskId(LONG n) { m_nTaskId = n; }
    void SetTaskResult(SHORT n) { m_nTaskResult = n; }
    void SetTaskSubResult(SHORT n) { m_nTaskSubResult = n; }
    void SetOutboundGroupId(LONG n) { m_nOutboundGroupId = n; }
    void SetLocationId(LONG n) { m_nLocationId = n; }
    void SetEvent7Seen(bool b) { m_bEvent7Seen = b; }
    void SetEvent8Seen(bool b) { m_bEvent8Seen = b; }
    void SetTag(const CString& str) { m_strTag = str; }
    void SetExtraCallInfo(const CExtraCallInfo& map) { m_mapExtraCallInfo = map; }

protected:
    friend class CLockedCallPtr;

    void CopyFields(const CKvCallBase& other);

    LONG m_nCallId = 0;
    SHORT m_nCallType = 0;
    bool m_bInbound;
    CString m_strCLI;
    CString m_strDID;
    CString m_strEmailReference;
    LONG m_nAgentId = -1;
    LONG m_nPreviousAgentId = -1;
    LONG m_nDisconnectCause = 0;
    LONG m_nAOCPulses = 0;
    LONG m_nRouteId = -1;
    LONG m_nFirstRoutePathId = -1;
    LONG m_nInboundNumberId = -1;
    LONG m_nTaskId = -1;
    SHORT m_nTaskResult = 0;
    SHORT m_nTaskSubResult = 0;
    SHORT m_nState;
    COleDateTime m_odtStateStart;
    COleDateTime m_odtStart;
    LONG m_nInboundGroupId = -1;
    LONG m_nOutboundGroupId = -1;
    LONG m_nLocationId = -1;
    LONG m_nEmailBoxId = -1;
    bool m_bEvent8Seen = false;
    bool m_bEvent7Seen = false;
    bool m_bCallPartEnded = false;
    std::map<LONG, bool> m_mapAgentProcessing;
    LONG m_nBlackListId = -1;
    bool m_bMaxIncomingCallsReached = false;
    CString m_strTag;
    CExtraCallInfo m_mapExtraCallInfo;

private:
    CMutex m_mtxCall;
    // Read without the lock only for the log line of a lock that stays taken.
    std::atomic<DWORD> m_dwLockOwnerThreadId{0};
};
