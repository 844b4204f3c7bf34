// What the alarm engine reads and calls of the rest of the server: the application's services and the
// live objects it checks (calls with their legs, agents, groups, numbers, e-mail boxes). The application
// object implements it over its registries and run-time states; the engine keeps no pointer to them.
//
// Every object that an alarm can concern is reached through IOpenAlarms, its open-alarm map: the owner
// guards it (an agent's map under its run-time state's lock; an e-mail box's map is part of the box and
// changes by saving a new version of the box).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "model/alarms/openalarmmap.h"
#include "model/contacts/stattimer.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CAlarm;
class CAlarmOption;
class CAlarmSettingsOwner;
class CPauseAlarmSettingsOwner;
class CUnreadEmailAlarms;

// The timers of live calls and their legs that the alarm checks measure.
enum EAlarmTimer : int {
    ALARM_TIMER_TALKING,
    ALARM_TIMER_CLERICAL,
    ALARM_TIMER_PARKED,
    ALARM_TIMER_RINGING,
    ALARM_TIMER_DIALING,
    ALARM_TIMER_RESPONSE,
    ALARM_TIMER_QUEUE,
};

// An agent leg (its object is the agent) or an inbound group leg (the group) of a live call.
class IAlarmCallLeg : public IOpenAlarms {
public:
    virtual LONG GetObjectId() = 0;
    // Null for a timer the leg does not keep.
    virtual const CStatTimer* GetTimer(EAlarmTimer nTimer) = 0;

protected:
    ~IAlarmCallLeg() = default;
};

// A live call, locked for its checks.
class IAlarmCall : public IOpenAlarms {
public:
    static constexpr SHORT CALL_STATE_EMAIL = 3;  // an e-mail handled as a call

    virtual LONG GetCallId() = 0;
    virtual SHORT GetCallState() = 0;
    // For an e-mail: the name of its e-mail box, and a text whose number is the box's Id.
    virtual CString GetTargetText() = 0;
    virtual CString GetTargetIdText() = 0;
    // -1 when the call has none.
    virtual LONG GetInboundNumberId() = 0;
    virtual const CStatTimer* GetTimer(EAlarmTimer nTimer) = 0;
    // In the call's order; a missing leg is null.
    virtual void GetAgentLegs(std::vector<IAlarmCallLeg*>& arrLegs) = 0;
    virtual void GetGroupLegs(std::vector<IAlarmCallLeg*>& arrLegs) = 0;

protected:
    ~IAlarmCall() = default;
};

// The timers of an agent's current login session, as copied for the checks.
struct CAlarmSessionTimers {
    CStatTimer m_timerPause;
    CStatTimer m_timerReady;
    CStatTimer m_timerSelectingNumber;
};

// A logged-on agent. Its open-alarm map lives in its current login session.
class IAlarmAgent : public IOpenAlarms {
public:
    virtual ~IAlarmAgent() = default;
    virtual LONG GetId() = 0;
    virtual CString GetDisplayName() = 0;
    // 0: not logged on.
    virtual LONG GetStatusId() = 0;
    // As the interviewer client gave it with its login.
    virtual LONG GetUTCOffset() = 0;
    // -1: no pause reason.
    virtual LONG GetCurrentPauseId() = 0;
    // False without a login session.
    virtual bool GetSession(CAlarmSessionTimers& timers) = 0;
    virtual const CAlarmSettingsOwner& GetAlarmSettings() = 0;
    virtual const CPauseAlarmSettingsOwner& GetPauseAlarmSettings() = 0;
    // Records the Id of the agent's open alarm of kind 803, 806 or 807 and answers the Id it replaces
    // (-1 without run-time state). The caller ends the replaced alarm.
    virtual LONG ExchangeRunningAlarmId(LONG nCode, LONG nAlarmId) = 0;
};

// A configured object with alarm entries of its own: an inbound or outbound group, an inbound number, an
// e-mail box.
class IAlarmObject : public IOpenAlarms {
public:
    virtual ~IAlarmObject() = default;
    virtual LONG GetId() = 0;
    virtual CString GetName() = 0;
    virtual const CAlarmSettingsOwner& GetAlarmSettings() = 0;
};

struct CAlarmAgentDistribution {
    LONG m_nReadyMembers = 0;
    LONG m_nMembersBusyForThisInboundGroup = 0;
    LONG m_nMembersBusyForOtherInboundGroup = 0;
};

class IAlarmInboundGroup : public IAlarmObject {
public:
    // 100 times the calls waiting divided by the queue size; 0 for a queue size of 0.
    virtual double GetQueueOccupation() = 0;
    // False when the group's run-time state holds none.
    virtual bool GetAgentDistribution(CAlarmAgentDistribution& distribution) = 0;
};

struct CAlarmAgentCount {
    LONG m_nAll = 0;
    LONG m_nFree = 0;
    LONG m_nSetAside = 0;
    LONG m_nBusy = 0;
};

class IAlarmOutboundGroup : public IAlarmObject {
public:
    // Its agents available for outbound and logged on: all of them, free, set aside and busy.
    virtual void CountAgents(CAlarmAgentCount& count) = 0;
};

class IAlarmInboundNumber : public IAlarmObject {
public:
    virtual LONG GetMaxOverflowDepth() = 0;
    virtual bool IsOverflowReached() = 0;
};

class IAlarmEmailBox : public IAlarmObject {
public:
    virtual LONG GetMaxOverflowDepth() = 0;
    virtual bool IsAlarmMaxOverflowReached() = 0;
};

class CAlarmCentre {
public:
    // The main-thread message that sends an alarm's current version to the supervisors allowed to see it.
    static constexpr UINT WM_MAIN_ALARM_UPDATE = 1232;

    virtual ~CAlarmCentre() = default;

    // ---- The application ----
    // Null until start-up has created it.
    virtual CAlarmOption* GetAlarmOption() = 0;
    // Enters a new alarm into the alarm registry. There is no tray icon to signal it on.
    virtual void AddAlarm(const std::shared_ptr<CAlarm>& pAlarm, bool bNotify);
    virtual void PostAlarmUpdate(LONG nAlarmId);
    // Shows a new alarm in the administration GUI's alarm list; there is none without a display.
    virtual void AddAlarmToView(LONG nAlarmId);
    // The process's private memory in whole megabytes.
    virtual LONG GetMemoryUsage();
    virtual LONG GetConnectedWebServerCount() = 0;
    virtual CUnreadEmailAlarms& GetUnreadEmailAlarms() = 0;
    // The name of a survey task; empty when there is none.
    virtual CString GetSurveyTaskName(LONG nTaskId) = 0;

    // ---- The live objects ----
    virtual void GetCallIds(std::vector<LONG>& arrIds) = 0;
    // Runs fnCheck while the call is locked; false when the call is gone or cannot be locked.
    virtual bool CheckLockedCall(LONG nCallId, const std::function<void(IAlarmCall&)>& fnCheck) = 0;
    virtual void GetAgentIds(std::vector<LONG>& arrIds) = 0;
    // Null when the registry does not hold the object.
    virtual std::shared_ptr<IAlarmAgent> GetAgent(LONG nAgentId) = 0;
    virtual void GetInboundGroupIds(std::vector<LONG>& arrIds) = 0;
    virtual std::shared_ptr<IAlarmInboundGroup> GetInboundGroup(LONG nGroupId) = 0;
    virtual void GetOutboundGroupIds(std::vector<LONG>& arrIds) = 0;
    virtual std::shared_ptr<IAlarmOutboundGroup> GetOutboundGroup(LONG nGroupId) = 0;
    virtual void GetEmailBoxIds(std::vector<LONG>& arrIds) = 0;
    virtual std::shared_ptr<IAlarmEmailBox> GetEmailBox(LONG nBoxId) = 0;
    virtual void GetInboundNumberIds(std::vector<LONG>& arrIds) = 0;
    virtual std::shared_ptr<IAlarmInboundNumber> GetInboundNumber(LONG nNumberId) = 0;
};
