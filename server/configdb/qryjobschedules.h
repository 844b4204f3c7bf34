// CQryJobSchedules: the binding of [dbo].[JobSchedules]: the job schedules, one row per schedule.
//
// A schedule's dates and times of day travel as text: a date "%Y-%m-%d", a time "%H:%M:%S", no value as an
// empty text. The columns are typed (date, time); the binding converts between the texts and the stored
// values, so that both backends keep a real date-time and read back exactly the text that was written.
// A time of day is stored on 1900-01-01.
#pragma once

#include "server/configdb/configbinding.h"

class CQryJobSchedules : public CConfigBinding {
public:
    explicit CQryJobSchedules(CDatabase* pDatabase);
    ~CQryJobSchedules() override;

    void DoFieldExchange(CFieldExchange* pFX) override;
    // "[JobScheduleID] = %d"
    BOOL FilterByJobScheduleID(int nId);
    // Writes the texts of the dates and times into their columns first.
    BOOL Update();
    // A date or time in the format of its column; empty for no value.
    static CString ToText(const COleDateTime& odt, const char16_t* pszFormat);

    LONG m_JobScheduleID = 0;
    LONG m_JobLinkId = 0;
    LONG m_Enabled = 0;
    LONG m_ScheduleType = 0;
    CString m_StartDate;
    CString m_EndDate;
    CString m_StartTime;
    CString m_EndTime;
    LONG m_DailyInterval = 0;
    LONG m_WeeklyInterval = 0;
    LONG m_MonthlyDay = 0;
    LONG m_MonthlyMonths = 0;
    LONG m_TimeZoneId = 0;
    BOOL m_Deleted = FALSE;
    LONG m_WeeklyDays = 0;
    LONG m_RepeatTime = 0;
    LONG m_RepeatInterval = 0;

private:
    // The stored values behind the four texts.
    COleDateTime m_odtStartDate;
    COleDateTime m_odtEndDate;
    COleDateTime m_odtStartTime;
    COleDateTime m_odtEndTime;
};
