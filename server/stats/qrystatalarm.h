// CQryStatAlarm: the binding of [Statistic_Alarms], one row per alarm; both statistics stores read the alarm list
// through it.
#pragma once

#include "server/stats/statbinding.h"

class CQryStatAlarm : public CStatDualBinding {
public:
    explicit CQryStatAlarm(CDatabase* pDatabase);

    // With a row limit: the SELECT of the first m_nTopRows rows of every bound column. The ADO side takes the
    // same text, so its users leave m_nTopRows at 0.
    CString GetDefaultSQL() override;

    // "[AlarmID] = %d"; -1 matches no row.
    BOOL FilterByAlarmID(LONG alarmId);
    // The row limit of the CRecordset side (0: none); the ADO side uses SetTop instead.
    void SetTopRows(LONG rows) { m_nTopRows = rows; }

    LONG m_AlarmID = 0;
    LONG m_AlarmCode = 0;
    CString m_Name;
    COleDateTime m_TimeUTC = StatNullDate();
    LONG m_UTCOffsetAgent = 0;
    LONG m_CallID = 0;
    LONG m_AgentID = 0;
    LONG m_InboundGroupID = 0;
    LONG m_OutboundGroupID = 0;
    LONG m_InboundNumberID = 0;
    LONG m_EmailBoxID = 0;
    LONG m_Value = 0;
    LONG m_Threshold = 0;
    BOOL m_Acknowledged = FALSE;
    BOOL m_Deleted = FALSE;
    LONG m_SurveyID = 0;
    CString m_Source;

    LONG m_nTopRows = 0;

protected:
    void BindColumns(CStatExchange& x) override;
};
