// CAlarmOption: the server's one alarm options object and the alarm engine on it. Besides the general
// options it holds the periodic checks of the centre's objects, the raisers of reported alarms and the
// state of the two server-wide checks (web-interviewing connections, memory). Checks and raisers run on
// the alarm thread; RaiseServerAlarm also on the thread of the database checks. A change of the options
// saves every changed entry's row.
//
// Every periodic check follows one pattern on its owner's open-alarm map: raise when the condition holds
// and the map has no alarm of the code, refresh while it holds, close when it no longer does. Conditions
// are strict (greater than, or less than, the threshold).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "model/alarms/alarmoptionbase.h"
#include "model/core/qelobject.h"
#include "platform/cstring.h"
#include "platform/oledatetime.h"
#include "platform/types.h"
#include "server/alarms/alarmcentre.h"
#include "server/alarms/alarmgeneralstore.h"

class CAlarm;
class CStatTimer;

// The Ids of the alarms a round raised, for the administration GUI's alarm list.
using CAlarmIdList = std::vector<LONG>;

class CAlarmOption : public CAlarmOptionBase, public CQelLockerObject {
public:
    // The two server-wide conditions must last this long before they raise their alarm.
    static constexpr int SERVER_CHECK_DELAY_SECONDS = 30;

    // fnStore: where changed entries are saved; the configuration database unless a test puts its own.
    explicit CAlarmOption(CAlarmCentre& centre, CAlarmGeneralStoreFactory fnStore = &CQelDbAlarmGeneralStore::Open);
    // The options and the edit-lock token; the evaluation state starts anew.
    CAlarmOption(const CAlarmOption& other);
    ~CAlarmOption() override;

    // Applies the text, then saves the row of every entry that changed.
    void SetFromString(const CString& strText) override;
    // Sets the entry and saves its row when it changed.
    void SetPauseAlarm(LONG nPauseId, bool bEnabled, const COleDateTimeSpan& spanTime) override;

    // ---- Server-wide checks ----
    void CheckWebConnections(CAlarmIdList& listNew);
    void CheckMemoryUsage(CAlarmIdList& listNew);
    // -1 while there is no open alarm.
    LONG GetWebAlarmId() const { return m_nWebAlarmId.load(); }
    LONG GetMemoryAlarmId() const { return m_nMemoryAlarmId.load(); }

    // ---- Periodic checks of the centre's objects ----
    void CheckCall(IAlarmCall& call, CAlarmIdList& listNew);
    void CheckAgent(LONG nAgentId, CAlarmIdList& listNew);
    void CheckInboundGroup(LONG nGroupId, CAlarmIdList& listNew);
    void CheckOutboundGroup(LONG nGroupId, CAlarmIdList& listNew);
    void CheckEmailBox(LONG nBoxId, CAlarmIdList& listNew);
    void CheckInboundNumber(LONG nNumberId, CAlarmIdList& listNew);

    // ---- Reported alarms: true when the report was handled, false to have it tried again later ----
    // Code 50: raises (bRaise) an alarm aged nAgeSeconds, or refreshes the alarm nAlarmId; answers the
    // alarm's Id, -1 when it could not be recorded.
    LONG UpdateUnreadEmailAlarm(LONG nCode, bool bRaise, LONG nAlarmId, LONG nAgeSeconds, const CString& strText);
    bool RaiseTelephonyServerAlarm(LONG nCode, const CString& strText, double dValue, double dThreshold);
    bool RaiseWebServerAlarm(LONG nCode, const CString& strText, LONG nNumber, double dValue, double dThreshold);
    bool RaiseServerAlarm(LONG nCode, const CString& strText, double dValue, double dThreshold);
    bool RaiseInterviewerAlarm(LONG nCode, const CString& strText, LONG nAgentId, double dValue, double dThreshold);
    bool RaiseReportingServiceAlarm(const CString& strSource, const CString& strText);
    bool RaiseExportServiceAlarm(const CString& strSource, const CString& strText);

private:
    using CFillAlarm = std::function<void(CAlarm&)>;
    // How an open alarm is refreshed while its condition holds.
    enum ERefresh { REFRESH_VALUE, REFRESH_POST_ONLY };

    // The pattern: raise (fnFill sets what the kind carries; code and time are set here), refresh with
    // dMeasure, or close.
    void Evaluate(IOpenAlarms& owner, LONG nCode, bool bCondition, double dMeasure, ERefresh nRefresh,
                  const CFillAlarm& fnFill, CAlarmIdList& listNew);
    // A timer that runs and has run strictly longer than the threshold.
    void CheckTime(IOpenAlarms& owner, LONG nCode, const CStatTimer* pTimer, bool bCurrentPeriod,
                   const COleDateTimeSpan& spanThreshold, const CFillAlarm& fnFill, CAlarmIdList& listNew);
    // What a time alarm of a call tells of the object it concerns.
    struct CSubject {
        LONG m_nObjectId;
        CString m_strSource;
        LONG m_nUTCOff;
    };
    void CheckCallTime(IOpenAlarms& owner, LONG nCallId, const CSubject& subject, LONG nCode, UINT nTitleId,
                       const CStatTimer* pTimer, const COleDateTimeSpan& spanThreshold, CAlarmIdList& listNew);
    // The time checks of a call's agent legs or of its inbound group legs, the e-mail ones included.
    void CheckLegs(IAlarmCall& call, bool bAgentLegs, const CMailAlarms& mail, CAlarmIdList& listNew);
    void CheckAgentSessionTime(LONG nAgentId, LONG nCode, UINT nTitleId, const CStatTimer& timer,
                               const COleDateTimeSpan& spanThreshold, LONG nPauseId, CAlarmIdList& listNew);
    // Value checks of a group the registry still holds.
    void CheckGroupValue(const std::shared_ptr<IAlarmObject>& pGroup, LONG nCode, UINT nTitleId, double dValue,
                         double dThreshold, bool bAbove, CAlarmIdList& listNew);
    // A general entry (codes below 100) or the object's own entry of a time kind; false when it is off.
    bool GetTimeThreshold(LONG nCode, const CAlarmSettingsOwner& own, COleDateTimeSpan& spanThreshold) const;
    void CheckOverflow(IAlarmObject& object, LONG nCode, UINT nTitleId, LONG nDepth, bool bReached,
                       CAlarmIdList& listNew);

    // One server-wide check: the condition debounced by the timer, raised once, refreshed every round.
    struct CServerCheck;
    void CheckServer(const CServerCheck& check, bool bOn, bool bCondition, double dValue, double dThreshold,
                     CAlarmIdList& listNew);

    // Records a new alarm and enters it into the registry; its Id, or -1 when it could not be recorded.
    LONG StoreNewAlarm(const std::shared_ptr<CAlarm>& pAlarm);
    // A one-off reported alarm: recorded, entered, posted and shown.
    bool RaiseReported(LONG nCode, const CString& strTitle, LONG nObjectId, const CString& strSource, double dValue,
                       double dThreshold, LONG nAgentId = -1);
    // A new version of the stored alarm with fnChange applied; false when the registry no longer holds it.
    static bool ChangeStoredAlarm(LONG nAlarmId, const CFillAlarm& fnChange);
    // Writes the alarm's last version; false while the statistics writer could not take it, so that the
    // close is tried again in the next round.
    static bool WriteClosedAlarm(LONG nAlarmId);
    // Saves the rows in order on one store; a failed row does not stop the others.
    void SaveRows(const std::vector<CAlarmGeneralRow>& rows);

    CAlarmCentre* m_pCentre;
    CAlarmGeneralStoreFactory m_fnStore;
    std::atomic<LONG> m_nWebAlarmId{-1};
    std::unique_ptr<CStatTimer> m_pWebAlarmTimer;
    std::atomic<LONG> m_nMemoryAlarmId{-1};
    std::unique_ptr<CStatTimer> m_pMemoryAlarmTimer;
};
