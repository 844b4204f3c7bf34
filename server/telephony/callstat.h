// CallStat: one statistics event of one call, as the telephony server reports it ("STATIS" text line,
// "DSTATI" and "BDSTAT" binary records) or as the server builds it for the calls it handles without one.
// Its text and binary forms are shared with the telephony server, so both are byte for byte fixed.
#pragma once

#include <map>

#include "platform/cstring.h"
#include "platform/oledatetime.h"
#include "platform/types.h"

class CArchive;

// Named extra values of a call, in ordinal key order.
using CExtraCallInfo = std::map<CString, CString>;

// The application's handler of call statistics; the arguments in the order the record hands them on.
// The result is 0 when the record was taken over (or carries no call), else the live call record's refusal.
class ICallStatHandler {
public:
    virtual ~ICallStatHandler() = default;
    virtual SHORT OnCallStat(LONG nCallId, LONG nOtherCallId, SHORT nCallType, bool bInbound, SHORT nEvent,
                             const CString& strCLI, const CString& strDID, const COleDateTime& odtTime,
                             LONG nUTCOffsetAgent, LONG nUTCOffsetRespondent, LONG nInboundGroupId, LONG nAgentId,
                             const CString& strExternalNumber, LONG nProjectId, LONG nLocationId,
                             SHORT nDisconnectCause, SHORT nTaskResult, SHORT nTaskSubResult, SHORT nAOCPulses,
                             LONG nRouteId, LONG nInboundNumberId, LONG nBlackListId, bool bMaxIncomingCallsReached,
                             const CString& strTag, LONG nTaskId, SHORT nTelephonyChannel, LONG nListId,
                             SHORT nDialingMode, LONG nOutboundGroupId, LONG nSessionIdAgent,
                             const CExtraCallInfo& mapExtraCallInfo) = 0;
};

class CallStat {
public:
    static constexpr signed char CURRENT_VERSION = 4;
    // A blacklist id of -1 reports a call refused because its DID had reached its incoming-call maximum.
    static constexpr LONG MAX_INCOMING_CALLS_REACHED = -1;

    enum EDialingMode : SHORT {
        DIALINGMODE_NONE = 0,
        DIALINGMODE_MANUAL = 1,
        DIALINGMODE_PREVIEW = 2,
        DIALINGMODE_PROGRESSIVE = 3,
        DIALINGMODE_PREDICTIVE = 4,
        DIALINGMODE_BROADCAST = 5,
        DIALINGMODE_CALLOUT = 6,
        DIALINGMODE_IMPORT = 254,
    };
    // The standard tag of a dialling mode; "" for a code without one.
    static CString GetDialingModeName(SHORT nDialingMode);

    // Time is the current UTC time.
    CallStat();
    CallStat(LONG nCallId, const COleDateTime& odtTime, LONG nUTCOffsetAgent, LONG nUTCOffsetRespondent);
    CallStat(const CallStat& other) = default;
    CallStat& operator=(const CallStat& other) = default;

    signed char GetVersion() const { return m_nVersion; }
    LONG GetCallId() const { return m_nCallId; }
    SHORT GetCallType() const { return m_nCallType; }
    bool IsInbound() const { return m_bInbound; }
    const CString& GetCLI() const { return m_strCLI; }
    CString GetDID() const { return m_strDID; }
    const COleDateTime& GetTime() const { return m_odtTime; }
    LONG GetUTCOffsetAgent() const { return m_nUTCOffsetAgent; }
    LONG GetUTCOffsetRespondent() const { return m_nUTCOffsetRespondent; }
    SHORT GetEvent() const { return m_nEvent; }
    LONG GetInboundGroupId() const { return m_nInboundGroupId; }
    LONG GetOutboundGroupId() const { return m_nOutboundGroupId; }
    LONG GetAgentId() const { return m_nAgentId; }
    CString GetExternalNumber() const { return m_strExternalNumber; }
    LONG GetProjectId() const { return m_nProjectId; }
    LONG GetLocationId() const { return m_nLocationId; }
    SHORT GetDisconnectCause() const { return m_nDisconnectCause; }
    SHORT GetTaskResult() const { return m_nTaskResult; }
    SHORT GetAOCPulses() const { return m_nAOCPulses; }
    LONG GetRouteId() const { return m_nRouteId; }
    LONG GetInboundNumberId() const { return m_nInboundNumberId; }
    SHORT GetTaskSubResult() const { return m_nTaskSubResult; }
    LONG GetOtherCallId() const { return m_nOtherCallId; }
    LONG GetBlackListId() const { return m_nBlackListId; }
    LONG GetBlackListIdValue() const { return m_nBlackListId == MAX_INCOMING_CALLS_REACHED ? 0 : m_nBlackListId; }
    bool IsMaxIncomingCallsReached() const { return m_nBlackListId == MAX_INCOMING_CALLS_REACHED; }
    CString GetTag() const { return m_strTag; }
    LONG GetTaskId() const { return m_nTaskId; }
    SHORT GetTelephonyChannel() const { return m_nTelephonyChannel; }
    LONG GetListId() const { return m_nListId; }
    SHORT GetDialingMode() const { return m_nDialingMode; }
    LONG GetSessionIdAgent() const { return m_nSessionIdAgent; }
    const CExtraCallInfo& GetExtraCallInfo() const { return m_mapExtraCallInfo; }

    void SetAgentId(LONG nAgentId) { m_nAgentId = nAgentId; }
    void SetSessionIdAgent(LONG nSessionId) { m_nSessionIdAgent = nSessionId; }
    void SetListId(LONG nListId) { m_nListId = nListId; }
    void SetLocationId(LONG nLocationId) { m_nLocationId = nLocationId; }
    void SetOutboundGroupId(LONG nGroupId) { m_nOutboundGroupId = nGroupId; }
    void SetEvent(SHORT nEvent) { m_nEvent = nEvent; }
    void SetTaskResult(SHORT nTaskResult) { m_nTaskResult = nTaskResult; }
    void SetTaskSubResult(SHORT nTaskSubResult) { m_nTaskSubResult = nTaskSubResult; }
    void SetTaskId(LONG nTaskId) { m_nTaskId = nTaskId; }

    // The arguments of "STATIS": begins with a blank, ends with "\r". Texts are not escaped: a blank in
    // CLI or DID or a double quote in a quoted text breaks the line, as the telephony server expects.
    CString FormatLine() const;
    // Never fails: fewer than 18 tokens change nothing, a malformed date stops after DID, and later
    // tokens that are missing leave their fields as they were.
    void ParseLine(const CString& strLine);

    // Stores the run-length-packed image with no length in front; loading takes the whole file as one
    // record. Data that end early raise CArchiveException, with the fields read so far kept.
    void SerializeArchive(CArchive& ar);

    static CString FormatExtraCallInfo(const CExtraCallInfo& mapExtraCallInfo);
    // Pairs are merged into the map; a trailing part without both separators is ignored.
    static void ParseExtraCallInfo(const CString& strText, CExtraCallInfo& mapExtraCallInfo);

    // Hands the record to the application's handler; without one (no application) there is nothing to
    // refuse it.
    SHORT Dispatch(ICallStatHandler* pHandler) const;

private:
    void StoreImage(CArchive& ar) const;
    void LoadImage(CArchive& ar);

    signed char m_nVersion = CURRENT_VERSION;
    LONG m_nCallId = 0;
    SHORT m_nCallType = 0;
    bool m_bInbound = false;
    CString m_strCLI;
    CString m_strDID;
    COleDateTime m_odtTime;
    LONG m_nUTCOffsetAgent = 0;
    LONG m_nUTCOffsetRespondent = 0;
    SHORT m_nEvent = 0;
    LONG m_nInboundGroupId = 0;
    LONG m_nOutboundGroupId = 0;
    LONG m_nAgentId = 0;
    CString m_strExternalNumber;
    LONG m_nProjectId = 0;
    LONG m_nLocationId = 0;
    SHORT m_nDisconnectCause = 0;
    SHORT m_nTaskResult = -1;
    SHORT m_nAOCPulses = 0;
    LONG m_nRouteId = 0;
    LONG m_nInboundNumberId = 0;
    SHORT m_nTaskSubResult = 0;
    LONG m_nOtherCallId = 0;
    LONG m_nBlackListId = 0;
    CString m_strTag;
    LONG m_nTaskId = 0;
    SHORT m_nTelephonyChannel = 0;
    LONG m_nListId = 0;
    SHORT m_nDialingMode = 0;
    LONG m_nSessionIdAgent = 0;
    CExtraCallInfo m_mapExtraCallInfo;
};
