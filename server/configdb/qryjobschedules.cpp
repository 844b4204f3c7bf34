/*
 * Binds the job schedules and translates their dates and times between typed columns and text. On
 * a load the columns arrive in the private date-time members, and DoFieldExchange then formats
 * them into the public texts. On a save the path runs backwards: Update parses the texts into the
 * private members before the recordset writes them. Callers therefore change only the texts, and
 * have to save through this class's Update.
 */
#include "server/configdb/qryjobschedules.h"

#include "platform/carray.h"
#include "tevcmn/statictools.h"

namespace {

// These formats must agree with FromText, which splits a date at '-' and a time at ':' and expects
// the parts in this order.
constexpr const char16_t* kDateFormat = u"%Y-%m-%d";
constexpr const char16_t* kTimeFormat = u"%H:%M:%S";

// The three numbers of a text split at chSep; false unless there are three.
bool ReadParts(const CString& strText, char16_t chSep, LONG (&nParts)[3])
{
    CStringArray arrParts;
    CStaticTools::ReadStringSeparatorString(strText, chSep, arrParts);
    // Guards the loop, which reads three elements: "12:30" gives two parts and is refused here.
    if (arrParts.GetSize() != 3) return false;
    // A failure in a later part leaves the earlier numbers already stored, so nParts has no
    // meaning after false.
    for (int i = 0; i < 3; ++i)
        if (!CStaticTools::IsLong(arrParts[i], nParts[i])) return false;
    return true;
}

// The stored value of a text the binding wrote; no value (NULL) for an empty text or any other.
COleDateTime FromText(const CString& strText, bool bTime)
{
    // The answer for text that cannot be used, prepared first so that both failure paths return
    // the same null value.
    COleDateTime odt;
    odt.SetStatus(COleDateTime::null);
    LONG n[3] = {};
    if (!ReadParts(strText, bTime ? u':' : u'-', n)) return odt;
    COleDateTime odtValue;
    // "08:30:00" becomes 1900-01-01 08:30:00; the fixed day is only a carrier, and kTimeFormat
    // drops it again.
    if (bTime)
        odtValue.SetDateTime(1900, 1, 1, n[0], n[1], n[2]);
    else
        odtValue.SetDateTime(n[0], n[1], n[2], 0, 0, 0);
    // Three numbers need not form a date: "2023-02-30" passes ReadParts, but SetDateTime marks it
    // invalid, so null is returned.
    return odtValue.GetStatus() == COleDateTime::valid ? odtValue : odt;
}

}  // namespace

// Checks the status first, since a null or invalid value has no date to format.
CString CQryJobSchedules::ToText(const COleDateTime& odt, const char16_t* pszFormat)
{
    return odt.GetStatus() == COleDateTime::valid ? odt.Format(pszFormat) : CString();
}

CQryJobSchedules::CQryJobSchedules(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"JobSchedules", ETableText::Dbo)
{
    m_nFields = 17;
    m_odtStartDate.SetStatus(COleDateTime::null);
    m_odtEndDate.SetStatus(COleDateTime::null);
    m_odtStartTime.SetStatus(COleDateTime::null);
    m_odtEndTime.SetStatus(COleDateTime::null);
}

CQryJobSchedules::~CQryJobSchedules() = default;

void CQryJobSchedules::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"JobScheduleID", m_JobScheduleID);
    Bind(pFX, u"JobLinkId", m_JobLinkId);
    Bind(pFX, u"Enabled", m_Enabled);
    Bind(pFX, u"ScheduleType", m_ScheduleType);
    Bind(pFX, u"StartDate", m_odtStartDate);
    Bind(pFX, u"EndDate", m_odtEndDate);
    Bind(pFX, u"StartTime", m_odtStartTime);
    Bind(pFX, u"EndTime", m_odtEndTime);
    Bind(pFX, u"DailyInterval", m_DailyInterval);
    Bind(pFX, u"WeeklyInterval", m_WeeklyInterval);
    Bind(pFX, u"MonthlyDay", m_MonthlyDay);
    Bind(pFX, u"MonthlyMonths", m_MonthlyMonths);
    Bind(pFX, u"TimeZoneId", m_TimeZoneId);
    Bind(pFX, u"Deleted", m_Deleted);
    Bind(pFX, u"WeeklyDays", m_WeeklyDays);
    Bind(pFX, u"RepeatTime", m_RepeatTime);
    Bind(pFX, u"RepeatInterval", m_RepeatInterval);
    // Runs after the Bind calls, which have just filled the date-time members. In other operations
    // the texts stay untouched, because they may hold changes that Update has not parsed yet.
    if (pFX->m_nOperation == CFieldExchange::Load || pFX->m_nOperation == CFieldExchange::SetPseudoNull) {
        m_StartDate = ToText(m_odtStartDate, kDateFormat);
        m_EndDate = ToText(m_odtEndDate, kDateFormat);
        m_StartTime = ToText(m_odtStartTime, kTimeFormat);
        m_EndTime = ToText(m_odtEndTime, kTimeFormat);
    }
}

BOOL CQryJobSchedules::FilterByJobScheduleID(int nId)
{
    CString strFilter;
    strFilter.Format(u"[JobScheduleID] = %d", nId);
    return ApplyFilter(strFilter);
}

// Converts all four texts, changed or not; an empty or unreadable one clears its column to null.
BOOL CQryJobSchedules::Update()
{
    m_odtStartDate = FromText(m_StartDate, false);
    m_odtEndDate = FromText(m_EndDate, false);
    m_odtStartTime = FromText(m_StartTime, true);
    m_odtEndTime = FromText(m_EndTime, true);
    return CRecordset::Update();
}
