// CAlarmBase: the shared part of an alarm record (object type 12): what was exceeded or reported, on
// which object, since when, and the table of alarm kinds with their standard titles and value formats.
// The title is the object's Name; alarms have no run-time state and are exchanged as property lists.
#pragma once

#include "model/contacts/stattimer.h"
#include "model/registry/clashrule.h"
#include "model/core/qelobject.h"
#include "platform/cstring.h"
#include "platform/oledatetime.h"
#include "platform/types.h"

// How a kind's value and threshold are shown.
enum EAlarmValueFormat : int {
    ALARM_VALUE_NONE,     // "---"
    ALARM_VALUE_TIME,     // minutes and seconds of the whole seconds
    ALARM_VALUE_PERCENT,
    ALARM_VALUE_NUMBER,
    ALARM_VALUE_DAYS,     // days and time of the whole seconds
    ALARM_VALUE_BYTES,    // the value taken as megabytes
};

// What a kind's ObjectId names; the statistics row keeps it in that kind's column.
enum EAlarmObject : int {
    ALARM_OBJECT_NONE,
    ALARM_OBJECT_AGENT,
    ALARM_OBJECT_INBOUND_GROUP,
    ALARM_OBJECT_OUTBOUND_GROUP,
    ALARM_OBJECT_INBOUND_NUMBER,
    ALARM_OBJECT_EMAIL_BOX,
    ALARM_OBJECT_SURVEY,
    ALARM_OBJECT_SOURCE_TEXT,  // the row keeps Source instead of an object id
};

struct SAlarmKind {
    LONG nCode;
    UINT nTitleId;          // the standard title in the string table; 0: the literal below, or none
    LPCTSTR pszTitle;       // a standard title that only this table holds
    EAlarmValueFormat nFormat;
    EAlarmObject nObject;
    bool bTitleSent;        // the property list carries the title
};

// The kind of a code; null for a code no alarm has.
const SAlarmKind* FindAlarmKind(LONG nCode);

// The values of an alarm's statistics row. Object ids go to the column of the kind; 0 elsewhere.
struct CAlarmStatisticsRow {
    LONG m_nAlarmId = 0;
    LONG m_nAlarmCode = 0;
    COleDateTime m_odtTime;
    bool m_bUTCOffsetAgentNull = true;
    LONG m_nUTCOffsetAgent = 0;
    CString m_strName;
    LONG m_nCallId = 0;
    LONG m_nAgentId = 0;
    LONG m_nInboundGroupId = 0;
    LONG m_nOutboundGroupId = 0;
    LONG m_nInboundNumberId = 0;
    LONG m_nEmailBoxId = 0;
    LONG m_nSurveyId = 0;
    double m_dValue = 0;
    double m_dThreshold = 0;
    bool m_bAcknowledged = false;
    bool m_bDeleted = false;
    CString m_strSource;
};

class CAlarmBase : public CQelObject {
public:
    static constexpr LONG NO_UTC_OFFSET = 2147483647;

    CAlarmBase();
    CAlarmBase(const CAlarmBase& other);
    CAlarmBase& operator=(const CAlarmBase& other);
    ~CAlarmBase() override = default;

    // Alarms never clash: many share a title.
    bool ValidateAgainst(const CQelObject& candidate, int& nError) const override;
    static constexpr lfobjectmap::CClashRule<CAlarmBase> kClash{lfobjectmap::EClash::Never};
    CString ToPropertyList() const override;
    void FromPropertyList(const CString& strText) override;

    LONG GetCode() const { return m_nCode; }
    void SetCode(LONG nCode) { m_nCode = nCode; }
    LONG GetCallId() const { return m_nCallId; }
    void SetCallId(LONG nCallId) { m_nCallId = nCallId; }
    LONG GetObjectId() const { return m_nObjectId; }
    void SetObjectId(LONG nObjectId) { m_nObjectId = nObjectId; }
    const CString& GetSource() const { return m_strSource; }
    void SetSource(const CString& strSource) { m_strSource = strSource; }
    double GetThreshold() const { return m_dThreshold; }
    void SetThreshold(double dThreshold) { m_dThreshold = dThreshold; }
    // Nothing while the value comes from the running time.
    void SetValue(double dValue);
    bool IsAcknowledged() const { return m_bAcknowledged; }
    void SetAcknowledged(bool bAcknowledged) { m_bAcknowledged = bAcknowledged; }
    const COleDateTime& GetTime() const { return m_odtTime; }
    void SetTime(const COleDateTime& odtTime) { m_odtTime = odtTime; }
    LONG GetUTCOff() const { return m_nUTCOff; }
    void SetUTCOff(LONG nUTCOff) { m_nUTCOff = nUTCOff; }
    bool IsValFromRunning() const { return m_bValFromRunning; }
    void SetValFromRunning(bool bValFromRunning) { m_bValFromRunning = bValFromRunning; }
    const CStatTimer& GetRunning() const { return m_timerRunning; }
    void SetRunning(const CStatTimer& timer) { m_timerRunning = timer; }

    // Name, or the standard title of the code (an empty name fills its placeholder).
    CString GetTitle() const;
    // The time the condition has run, in whole seconds, when that is the value; else the stored value.
    double GetValue() const;
    // A number in the value format of the alarm's kind.
    CString FormatAmount(double dAmount) const;
    CString GetValueText() const { return FormatAmount(GetValue()); }
    CString GetThresholdText() const { return FormatAmount(m_dThreshold); }
    void SetTimeNow();
    CAlarmStatisticsRow GetStatisticsRow() const;

protected:
    LONG m_nCode = 0;
    LONG m_nCallId = 0;
    LONG m_nObjectId = 0;
    CString m_strSource;
    double m_dThreshold = 0;
    double m_dValue = 0;
    bool m_bAcknowledged = false;
    COleDateTime m_odtTime;
    LONG m_nUTCOff = NO_UTC_OFFSET;
    bool m_bValFromRunning = false;
    CStatTimer m_timerRunning;

private:
    void CopyAlarmMembers(const CAlarmBase& other);
};
