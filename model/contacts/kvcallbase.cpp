/*
 * Sets up and copies the shared fields of a call record and answers questions that turn on its
 * state code. Copy construction and assignment share one hand-written field list. The leg check
 * combines an event code with the current state and the per-agent after-call-work map. No method
 * here takes the call lock itself.
 */
#include "model/contacts/kvcallbase.h"

#include "model/core/stringtable.h"
#include "tevcmn/timetools.h"

// The direction picks the first state, 5 for inbound and 30 for outbound, and that state counts as
// begun at construction, in UTC.
CKvCallBase::CKvCallBase(bool bInbound)
    : m_bInbound(bInbound),
      m_nState(bInbound ? STATE_SCENARIO : STATE_OUTBOUND_START),
      m_odtStateStart(CTimeTools::GetCurrentTimeUTC())
{
}

CKvCallBase::CKvCallBase(const CKvCallBase& other) : CObject(), m_bInbound(other.m_bInbound), m_nState(other.m_nState)
{
    CopyFields(other);
}

CKvCallBase& CKvCallBase::operator=(const CKvCallBase& other)
{
    if (this != &other)
        CopyFields(other);
    return *this;
}

CKvCallBase::~CKvCallBase() = default;

// A field added to the class must be added here too, or a copy keeps its default and an assignment
// target its old value. The mutex and its owner thread id stay out, because they belong to one
// object.
void CKvCallBase::CopyFields(const CKvCallBase& other)
{
    m_nCallId = other.m_nCallId;
    m_nCallType = other.m_nCallType;
    m_bInbound = other.m_bInbound;
    m_strCLI = other.m_strCLI;
    m_strDID = other.m_strDID;
    m_strEmailReference = other.m_strEmailReference;
    m_nAgentId = other.m_nAgentId;
    m_nPreviousAgentId = other.m_nPreviousAgentId;
    m_nDisconnectCause = other.m_nDisconnectCause;
    m_nAOCPulses = other.m_nAOCPulses;
    m_nRouteId = other.m_nRouteId;
    m_nFirstRoutePathId = other.m_nFirstRoutePathId;
    m_nInboundNumberId = other.m_nInboundNumberId;
    m_nTaskId = other.m_nTaskId;
    m_nTaskResult = other.m_nTaskResult;
    m_nTaskSubResult = other.m_nTaskSubResult;
    m_nState = other.m_nState;
    m_odtStateStart = other.m_odtStateStart;
    m_odtStart = other.m_odtStart;
    m_nInboundGroupId = other.m_nInboundGroupId;
    m_nOutboundGroupId = other.m_nOutboundGroupId;
    m_nLocationId = other.m_nLocationId;
    m_nEmailBoxId = other.m_nEmailBoxId;
    m_bEvent8Seen = other.m_bEvent8Seen;
    m_bEvent7Seen = other.m_bEvent7Seen;
    m_bCallPartEnded = other.m_bCallPartEnded;
    m_mapAgentProcessing = other.m_mapAgentProcessing;
    m_nBlackListId = other.m_nBlackListId;
    m_bMaxIncomingCallsReached = other.m_bMaxIncomingCallsReached;
    m_strTag = other.m_strTag;
    m_mapExtraCallInfo = other.m_mapExtraCallInfo;
}

bool CKvCallBase::IsEventCode(SHORT nCode)
{
    switch (nCode) {
    case 1: case 2: case 4: case 5: case 13: case 14: case 15: case 16: case 19:
    case 20: case 23: case 26: case 30: case 33: case 34: case 37: case 39: case 40:
        return false;
    default:
        return true;
    }
}

// Looks up with find so that asking about an unknown agent adds no entry; an entry holding false
// reads the same as none.
bool CKvCallBase::IsAgentProcessing(LONG nAgentId) const
{
    const auto it = m_mapAgentProcessing.find(nAgentId);
    return it != m_mapAgentProcessing.end() && it->second;
}

// For an agent whose entry is true, code 9 gives false but code 3 still gives true. Code 24
// ignores the agent and looks only at the record's state, so it must be asked before a new state
// replaces 15.
bool CKvCallBase::EndsLegFor(SHORT nCode, LONG nAgentId) const
{
    switch (nCode) {
    case 3: case 36:
        return true;
    case 9: case 10: case 11: case 22: case 25: case 27: case 28: case 29:
        // An agent in after-call work keeps the call through overflows and transfers.
        return !IsAgentProcessing(nAgentId);
    case 24:
        return m_nState == STATE_CLERICAL;
    default:
        return false;
    }
}

// States 13 and 15 also depend on the call type. An unlisted state returns before any string is
// loaded.
CString CKvCallBase::GetStateText() const
{
    UINT nId = 0;
    switch (m_nState) {
    case 1: nId = 61423; break;
    case 2: nId = 61424; break;
    case 4: nId = 61426; break;
    case 5: nId = 61427; break;
    case 13: nId = m_nCallType == 1 ? 61421 : 62457; break;
    case 14: nId = 61436; break;
    case 15: nId = m_nCallType == 2 ? 62457 : 62458; break;
    case 16: nId = 62459; break;
    case 19: nId = 62463; break;
    case 20: nId = 62513; break;
    case 23: nId = 62514; break;
    case 26: nId = 62515; break;
    case 30: nId = 62518; break;
    case 33: nId = 62652; break;
    case 34: nId = 62721; break;
    case 37: nId = 62978; break;
    case 38: nId = 62979; break;
    case 39: nId = 63962; break;
    case 40: nId = 63963; break;
    default: return CString();
    }
    return LoadStringText(nId);
}
