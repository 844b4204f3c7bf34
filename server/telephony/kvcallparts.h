// The parts of a live call record: one per agent, inbound group, location, project and external number
// the call passes through, per route it follows, per transfer an agent starts and per monitored transfer.
// Each part times the call's states while its participant is involved and collects the marks events set
// for it. The record owns a part until it hands it to the statistics writer, which stores one row per
// part and deletes it.
#pragma once

#include <map>
#include <memory>

#include "model/contacts/stattimer.h"
#include "platform/cstring.h"
#include "platform/object.h"
#include "platform/oledatetime.h"
#include "platform/types.h"

class CKvCall;

// Alarm type to the id of the alarm raised for it.
class CKvCallAlarmIds {
public:
    bool GetAlarmId(LONG nAlarmType, LONG& nAlarmId) const;
    void SetAlarmId(LONG nAlarmType, LONG nAlarmId) { m_mapAlarmIds[nAlarmType] = nAlarmId; }
    void RemoveAlarmId(LONG nAlarmType) { m_mapAlarmIds.erase(nAlarmType); }
    const std::map<LONG, LONG>& GetAlarmIds() const { return m_mapAlarmIds; }
    // Each recorded alarm that still exists is re-evaluated by the alarm engine; then none is recorded.
    void PostAlarmUpdates();

private:
    std::map<LONG, LONG> m_mapAlarmIds;
};

class CKvCallAgent : public CObject, public CKvCallAlarmIds {
public:
    CKvCallAgent(LONG nCallKey, LONG nAgentId, const COleDateTime& odtStart);
    ~CKvCallAgent() override;

    void Update(const CKvCall& call, SHORT nCode, const COleDateTime& odtTime, LONG nUTCOffsetAgent,
                LONG nUTCOffsetRespondent, LONG nSessionIdAgent);

    LONG m_nCallKey;
    LONG m_nAgentId;
    LONG m_nOutboundGroupId = -1;
    bool m_bDiversionOnBusy = false;
    bool m_bDiversionOnNoAnswer = false;
    bool m_bDiversionOnAgentPaused = false;
    bool m_bOverflowNoMember = false;
    bool m_bAgentDisconnected = false;
    LONG m_nUTCOffsetAgent = 0;
    LONG m_nUTCOffsetRespondent = 0;
    CStatTimer m_timerProcessing;
    CStatTimer m_timerSpeaking;
    CStatTimer m_timerRinging;
    CStatTimer m_timerClerical;
    CStatTimer m_timerOnHold;
    CStatTimer m_timerNumberEntering;
    CStatTimer m_timerQueue;
    CStatTimer m_timerScenario;
    LONG m_nStatisticsRowId = -1;
    LONG m_nSessionIdAgent = 0;
};

class CKvCallInboundGroup : public CObject, public CKvCallAlarmIds {
public:
    CKvCallInboundGroup(LONG nGroupId, const COleDateTime& odtStart);

    void Update(const CKvCall& call, SHORT nCode, const COleDateTime& odtTime);

    LONG m_nInboundGroupId;
    LONG m_nStatisticsRowId = -1;
    LONG m_nAgentId = 0;
    CStatTimer m_timerProcessing;
    CStatTimer m_timerSpeaking;
    CStatTimer m_timerQueue;
    CStatTimer m_timerScenario;
    CStatTimer m_timerRinging;
    CStatTimer m_timerClerical;
    CStatTimer m_timerWaiting;
    CStatTimer m_timerOnHold;
    // Counted in the group's waiting calls.
    bool m_bWaiting = false;
    bool m_bOverflowNoMember = false;
    bool m_bOverflowQueueFull = false;
    bool m_bOverflowNoQualifiedMember = false;
    bool m_bCoverageRoute = false;
    bool m_bAgentDisconnected = false;
    // Whole seconds; -1 until the first event with code 12.
    LONG m_nTimeInQueueBeforeRecord = -1;
};

class CKvCallLocation : public CObject {
public:
    CKvCallLocation(LONG nLocationId, const COleDateTime& odtStart);

    void Update(const CKvCall& call, SHORT nCode, const COleDateTime& odtTime);

    LONG m_nLocationId;
    LONG m_nStatisticsRowId = -1;
    CStatTimer m_timerSpeaking;
    CStatTimer m_timerRinging;
    CStatTimer m_timerOnHold;
    CStatTimer m_timerNumberEntering;
    bool m_bDiversionOnBusy = false;
    bool m_bDiversionOnNoAnswer = false;
    bool m_bLocationDisconnected = false;
};

class CKvCallProject : public CObject {
public:
    CKvCallProject(LONG nProjectId, const COleDateTime& odtStart);

    void Update(const CKvCall& call, SHORT nCode, const COleDateTime& odtTime);

    LONG m_nProjectId;
    LONG m_nStatisticsRowId = -1;
    CStatTimer m_timerScenario;
    bool m_bProjectDisconnected = false;
};

class CKvCallNumber : public CObject, public CKvCallAlarmIds {
public:
    CKvCallNumber(const CString& strNumber, const COleDateTime& odtStart);

    void Update(const CKvCall& call, SHORT nCode, const COleDateTime& odtTime);

    CString m_strNumber;
    LONG m_nStatisticsRowId = -1;
    bool m_bDiversionOnBusy = false;
    bool m_bDiversionOnNoAnswer = false;
    CStatTimer m_timerSpeaking;
    CStatTimer m_timerRinging;
};

class CKvCallRoute : public CObject {
public:
    CKvCallRoute(LONG nRouteId, const COleDateTime& odtStart) : m_nRouteId(nRouteId), m_odtStart(odtStart) {}

    LONG m_nRouteId;
    COleDateTime m_odtStart;
    LONG m_nAgentRowId = 0;
    LONG m_nInboundGroupRowId = 0;
    LONG m_nLocationRowId = 0;
    LONG m_nNumberRowId = 0;
    LONG m_nProjectRowId = 0;
    LONG m_nTransferRowId = 0;
};

class CKvCallTransfer : public CObject {
public:
    CKvCallTransfer(LONG nAgentId, LONG nLocationId, LONG nAOCPulses, const COleDateTime& odtStart);

    void Update(const CKvCall& call, SHORT nCode, const COleDateTime& odtTime, LONG nInboundGroupId, LONG nAgentId,
                LONG nProjectId, LONG nLocationId, const CString& strNumber);

    LONG m_nAgentId;
    LONG m_nLocationId;
    LONG m_nAOCPulsesAtOpening;
    // Set by the statistics writer once it has stored the row.
    LONG m_nStatisticsRowId = 0;
    CStatTimer m_timerNumberEntering;
    CStatTimer m_timerRinging;
    CStatTimer m_timerBacktalk;
    CStatTimer m_timerOnHold;
    CStatTimer m_timerExternalSpeaking;
    CString m_strTransferNumber;
    LONG m_nTransferAgentId = 0;
    LONG m_nTransferLocationId = 0;
    LONG m_nTransferInboundGroupId = 0;
    LONG m_nTransferProjectId = 0;
    bool m_bTransferExecuted = false;
};

class CKvCallTransferMC : public CObject {
public:
    CKvCallTransferMC(LONG nCallId1, LONG nCallId2, LONG nAgentId, LONG nLocationId, const COleDateTime& odtStart);

    LONG m_nCallId1;
    LONG m_nCallId2;
    LONG m_nAgentId;
    LONG m_nLocationId;
    CStatTimer m_timerTotal;
    bool m_bDisconnectCall1 = false;
};
