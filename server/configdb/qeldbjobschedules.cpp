// Job schedules in the configuration database, and the one-time conversion of the older contact-list
// schedules ([ListsSchedules]) into jobs, job links and job schedules.
#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "db/dbvalue.h"
#include "db/dialect.h"
#include "model/core/nulldatetime.h"
#include "model/core/objecttype.h"
#include "model/jobs/contactlistjobemail.h"
#include "model/jobs/contactlistjobswitchcontactmode.h"
#include "model/jobs/contactlistjobupdatedata.h"
#include "model/jobs/joblink.h"
#include "model/jobs/jobschedule.h"
#include "server/configdb/configcatalog.h"
#include "server/configdb/configrecord.h"
#include "server/configdb/configreferences.h"
#include "server/configdb/qeldbodbc.h"
#include "server/configdb/qryjobschedules.h"
#include "tevcmn/statictools.h"
#include "tevcmn/timetools.h"

namespace {

// MonthlyDay of a schedule on a week day of the month: 100 + 10 x the week (0 to 4) + the day (0 to 6).
constexpr LONG kMonthlyDayOfWeekBase = 100;

// The three parts of a stored date or time, split at the first and the second separator; each part (the
// last one up to what is not a digit) read as an integer.
std::optional<std::array<LONG, 3>> SplitParts(const CString& strText, char16_t chSep)
{
    // For 2024-03-09 and a hyphen the separators are at positions 4 and 7, which gives 2024, 3 and
    // 9.
    const int nFirst = strText.Find(chSep);
    const int nSecond = nFirst < 0 ? -1 : strText.Find(chSep, nFirst + 1);
    // A missing first separator sets nSecond to -1 as well, so this one test covers both cases.
    if (nSecond < 0) return std::nullopt;
    return std::array<LONG, 3>{CStaticTools::ToLong(strText.Left(nFirst)),
                               CStaticTools::ToLong(strText.Mid(nFirst + 1, nSecond - nFirst - 1)),
                               CStaticTools::ToLong(strText.Mid(nSecond + 1))};
}

// A stored date: that day at 00:00:00; null for no value.
COleDateTime DateFromText(const CString& strText)
{
    // The word NULL stored as text counts as no value, just like an empty string.
    if (strText.IsEmpty() || strText == CString(u"NULL")) return NullDateTime();
    const auto parts = SplitParts(strText, u'-');
    if (!parts) return NullDateTime();
    // Text with two separators but an impossible day, such as 2023-02-30, gives a date with
    // invalid status and not a null one.
    return COleDateTime((*parts)[0], (*parts)[1], (*parts)[2], 0, 0, 0);
}

// A stored time of day: that time on 2000-01-01; null for no value.
COleDateTime TimeFromText(const CString& strText)
{
    if (strText.IsEmpty() || strText == CString(u"NULL")) return NullDateTime();
    const auto parts = SplitParts(strText, u':');
    if (!parts) return NullDateTime();
    // The day only carries the time. The conversion of old schedules uses the same day as its
    // base, so loaded and converted times of day can be compared.
    return COleDateTime(2000, 1, 1, (*parts)[0], (*parts)[1], (*parts)[2]);
}

// ---- The older contact-list schedules ----

// One row of [ListsSchedules] made into the objects that replace it.
struct CConvertedSchedule {
    std::shared_ptr<CJob> m_pJob;  // none for a link that only names its list
    // Saved after the job and before the schedule, because it stores the job's Id and the schedule
    // stores the link's.
    std::shared_ptr<CJobLink> m_pLink;
    std::shared_ptr<CJobSchedule> m_pSchedule;
};

// The job of an old schedule of the given Type; sets the link's job type. Empty for a link without job.
std::shared_ptr<CJob> ConvertedJob(LONG nOldType, LONG nTypeParameter, LONG nMailParameter, LONG nAddCount,
                                   const CString& strUpdateFields, CJobLink& link)
{
    // The meaning of the two parameters depends on the old type. An unknown type gives no job and
    // leaves the link's job type as it was constructed, which the conversion checks before it
    // registers the link.
    switch (nOldType) {
    case 1: link.SetJobType(CJob::JOBTYPE_LIST_TELEPHONY); return nullptr;
    case 2:
    case 3: {
        link.SetJobType(CJob::JOBTYPE_LIST_EMAIL);
        auto pJob = std::make_shared<CContactListJobEmail>();
        CContactListMailingParameters& parameters = pJob->GetMailingParameters();
        // Type 2 ignores TypeParameter and is an invitation with mail number 0. Type 3 with
        // TypeParameter 2 is a reminder with mail number 2, while type 3 with 0 becomes an
        // invitation like type 2.
        const LONG nEmailType = nOldType == 3 ? nTypeParameter : 0;
        parameters.m_nType = nEmailType != 0 ? CContactListMailingParameters::MAILTYPE_REMINDER
                                             : CContactListMailingParameters::MAILTYPE_INVITATION;
        parameters.m_nMailNumber = nEmailType;
        parameters.SetTimeSinceLastReminderMinutes(nMailParameter);
        // The old row has no column for the number of mails, so the largest signed 32-bit value is
        // used.
        parameters.m_nNumberOfMails = 2147483647;
        return pJob;
    }
    case 4: {
        link.SetJobType(CJob::JOBTYPE_LIST_UPDATE_DATA);
        auto pJob = std::make_shared<CContactListJobUpdateData>();
        pJob->SetAddCount(nAddCount);
        pJob->SetUpdateFieldsText(strUpdateFields);
        return pJob;
    }
    case 5: {
        link.SetJobType(CJob::JOBTYPE_LIST_SWITCH_CONTACT_MODE);
        auto pJob = std::make_shared<CContactListJobSwitchContactMode>();
        pJob->SetSwitchContactModeType(CContactListJobSwitchContactMode::SwitchWebToTelephony);
        // Comes from MailParameter, the same column that gives the mail types their minutes since
        // the last reminder.
        pJob->SetTimeSinceLastActivity(nMailParameter);
        // TypeParameter is a set of bits for this type: 1 includes the mailed without reply, 2 the
        // abandoned, and 3 both.
        pJob->SetWebIncludeMailedNoReply((nTypeParameter & 1) != 0);
        pJob->SetWebIncludeAbandoned((nTypeParameter & 2) != 0);
        return pJob;
    }
    default: return nullptr;
    }
}

// The schedule of an old Timing; empty for a Timing that has none (the row is not converted).
std::shared_ptr<CJobSchedule> ConvertedSchedule(LONG nTiming, LONG nParameter1, LONG nParameter2)
{
    // Parameter1 is the interval for daily and weekly timings and the day for monthly ones.
    // Parameter2 is the mask of week days or of months. A schedule that runs once uses neither.
    switch (nTiming) {
    case 1: return std::make_shared<CJobSchedule>(CJobScheduleTiming::TIMING_ONCE);
    case 2: {
        auto pSchedule = std::make_shared<CJobSchedule>(CJobScheduleTiming::TIMING_DAILY);
        // The getter can be used without a test because the schedule was just constructed with the
        // daily type; the weekly and monthly cases rely on the same.
        pSchedule->GetDailyTiming()->SetInterval(nParameter1);
        return pSchedule;
    }
    case 3: {
        auto pSchedule = std::make_shared<CJobSchedule>(CJobScheduleTiming::TIMING_WEEKLY);
        pSchedule->GetWeeklyTiming()->SetInterval(nParameter1);
        // The mask is taken over bit for bit, without translation from the old column.
        pSchedule->GetWeeklyTiming()->GetWeekDays().SetMask(nParameter2);
        return pSchedule;
    }
    case 4: {
        auto pSchedule = std::make_shared<CJobSchedule>(CJobScheduleTiming::TIMING_MONTHLY);
        const std::shared_ptr<CJobScheduleMonthly> pMonthly = pSchedule->GetMonthlyTiming();
        // A positive value is the day of the month itself, so 15 means the 15th. Zero and negative
        // values go to the week day form.
        if (nParameter1 > 0) {
            pMonthly->SetMonthlyType(CJobScheduleMonthly::MONTHLY_DAY_OF_MONTH);
            pMonthly->SetDayOfMonth(nParameter1);
        } else {
            // -Parameter1: the tens the week (1 to 4 the first to the fourth, 9 the last), the units the day + 1.
            pMonthly->SetMonthlyType(CJobScheduleMonthly::MONTHLY_DAY_OF_WEEK);
            // For a Parameter1 of -23 the value is 23: the tens digit 2 gives week index 1, the
            // second week, and the units digit 3 gives day index 2. SaveJobSchedule then stores
            // this as 100 + 10 + 2 = 112.
            const LONG nValue = -nParameter1;
            const LONG nTens = (nValue / 10) % 10;
            // A tens digit other than 1 to 4 or 9 sets no week, and the timing keeps the one it
            // was constructed with.
            if (nTens >= 1 && nTens <= 4)
                pMonthly->SetDayXOfMonth(nTens - 1);
            else if (nTens == 9)
                pMonthly->SetDayXOfMonth(CJobScheduleMonthly::kLastWeekOfMonth);
            pMonthly->SetDayYOfWeek(nValue % 10 - 1);
        }
        pMonthly->GetMonths().SetMask(nParameter2);
        return pSchedule;
    }
    default: return nullptr;
    }
}

COleDateTime DateTimeOf(const CDbValue& value)
{
    // A NULL or a value of another type becomes a null date, which the callers recognise by its
    // status.
    return value.GetType() == DbType::DateTime ? ToOleDateTime(value.AsDateTime()) : NullDateTime();
}

}  // namespace

bool CQelDbODBC::GetJobScheduleList()
{
    if (!CheckConnection()) return false;
    try {
        CJobSchedule::EraseAll();
        CQryJobSchedules rs(&m_database);
        rs.m_strFilter = CString(u"[Deleted]=0");
        rs.Open();
        for (; !rs.IsEOF(); rs.MoveNext()) {
            // A NULL type is passed on as -1, so that it is not mistaken for whatever number the
            // field happens to hold.
            const int nTimingType = rs.IsFieldNull(&rs.m_ScheduleType) ? -1 : static_cast<int>(rs.m_ScheduleType);
            auto pSchedule = std::make_shared<CJobSchedule>(nTimingType);
            // Each getter gives a pointer only when the schedule has that timing, so at most one
            // branch runs. A schedule that runs once takes none of them and has only the common
            // values below.
            if (auto pDaily = pSchedule->GetDailyTiming()) {
                pDaily->SetInterval(rs.m_DailyInterval);
            } else if (auto pWeekly = pSchedule->GetWeeklyTiming()) {
                pWeekly->SetInterval(rs.m_WeeklyInterval);
                pWeekly->GetWeekDays().SetMask(rs.m_WeeklyDays);
            } else if (auto pMonthly = pSchedule->GetMonthlyTiming()) {
                // Days of the month end at 31 and so stay below the base of 100, which keeps the
                // two forms apart. A stored 112 leaves 12, which is week 1 and day 2, both counted
                // from 0.
                if (rs.m_MonthlyDay >= kMonthlyDayOfWeekBase) {
                    pMonthly->SetMonthlyType(CJobScheduleMonthly::MONTHLY_DAY_OF_WEEK);
                    pMonthly->SetDayXOfMonth((rs.m_MonthlyDay - kMonthlyDayOfWeekBase) / 10);
                    pMonthly->SetDayYOfWeek((rs.m_MonthlyDay - kMonthlyDayOfWeekBase) % 10);
                } else {
                    pMonthly->SetMonthlyType(CJobScheduleMonthly::MONTHLY_DAY_OF_MONTH);
                    pMonthly->SetDayOfMonth(rs.m_MonthlyDay);
                }
                pMonthly->GetMonths().SetMask(rs.m_MonthlyMonths);
            }
            pSchedule->SetId(rs.m_JobScheduleID);
            pSchedule->SetJobLinkId(rs.m_JobLinkId);
            pSchedule->SetEnabled(rs.m_Enabled != 0);
            const std::shared_ptr<CJobScheduleTiming>& pTiming = pSchedule->GetTiming();
            // Dates and times are stored as text, each in its own column. An empty column gives a
            // null bound.
            pTiming->SetStartDate(DateFromText(rs.m_StartDate));
            pTiming->SetEndDate(DateFromText(rs.m_EndDate));
            pTiming->SetStartTime(TimeFromText(rs.m_StartTime));
            pTiming->SetEndTime(TimeFromText(rs.m_EndTime));
            pTiming->SetTimezoneId(rs.m_TimeZoneId);
            pTiming->SetRepeatTime(rs.m_RepeatTime);
            pTiming->SetRepeatInterval(rs.m_RepeatInterval);
            CJobSchedule::Add(pSchedule, true);
            // The HasSchedules flag of the contact list a schedule's link targets is refreshed here once
            // contact lists are held in a registry.
        }
        rs.Close();
        // An empty registry is not proof enough, since deleted rows are not loaded. The table is
        // counted too, so a database whose schedules were all deleted does not get the old ones
        // converted again.
        if (CJobSchedule::GetRegistry().GetCount() == 0 &&
            m_database.GetConnection().QueryValue(m_database.GetConnection().GetDialect().TranslateFragment(
                                                      CString(u"SELECT COUNT(*) FROM [JobSchedules]"))).AsInt64() == 0)
            ConvertListsSchedulesToJobSchedules();
        return true;
    } catch (...) {
        ReportCaughtError(QelDbOperationName(u"GetJobScheduleList"));
        return false;
    }
}

bool CQelDbODBC::SaveJobSchedule(CJobSchedule& schedule)
{
    if (!CheckConnection()) return false;
    try {
        CQryJobSchedules rs(&m_database);
        rs.FilterByJobScheduleID(schedule.GetId());
        rs.Open();
        // Remembered because the recordset is no longer at its end after AddNew and Update, and
        // only a new schedule needs its Id read back.
        const bool bNew = rs.IsEOF();
        if (bNew)
            rs.AddNew();
        else
            rs.Edit();
        // The const view selects the const getter, as the timing is only read here. The schedule
        // itself is not const because a new one receives its Id below.
        const std::shared_ptr<const CJobScheduleTiming> pTiming = std::as_const(schedule).GetTiming();
        rs.m_Deleted = schedule.IsDeleted() ? TRUE : FALSE;
        rs.m_JobLinkId = schedule.GetJobLinkId();
        rs.m_Enabled = schedule.IsEnabled() ? 1 : 0;
        rs.m_ScheduleType = pTiming->GetTimingType();
        // These formats have to match what DateFromText and TimeFromText split on loading: hyphens
        // in dates and colons in times.
        rs.m_StartDate = CQryJobSchedules::ToText(pTiming->GetStartDate(), u"%Y-%m-%d");
        rs.m_EndDate = CQryJobSchedules::ToText(pTiming->GetEndDate(), u"%Y-%m-%d");
        rs.m_StartTime = CQryJobSchedules::ToText(pTiming->GetStartTime(), u"%H:%M:%S");
        rs.m_EndTime = CQryJobSchedules::ToText(pTiming->GetEndTime(), u"%H:%M:%S");
        rs.m_TimeZoneId = pTiming->GetTimezoneId();
        rs.m_RepeatTime = pTiming->GetRepeatTime();
        rs.m_RepeatInterval = pTiming->GetRepeatInterval();
        // The interval columns of the other timing types hold no value.
        const auto daily = std::as_const(schedule).GetDailyTiming();
        const auto weekly = std::as_const(schedule).GetWeeklyTiming();
        const auto monthly = std::as_const(schedule).GetMonthlyTiming();
        if (daily) rs.m_DailyInterval = daily->GetInterval(); else rs.SetFieldNull(&rs.m_DailyInterval);
        if (weekly) {
            rs.m_WeeklyInterval = weekly->GetInterval();
            rs.m_WeeklyDays = weekly->GetWeekDays().GetMask();
        } else {
            rs.SetFieldNull(&rs.m_WeeklyInterval);
            rs.SetFieldNull(&rs.m_WeeklyDays);
        }
        // A day of the month is stored as it is. A week day is packed into one number, so week 1
        // and day 2 become 112, which GetJobScheduleList takes apart again.
        if (monthly) {
            // A monthly timing of neither form leaves the stored day as it is.
            if (monthly->GetMonthlyType() == CJobScheduleMonthly::MONTHLY_DAY_OF_MONTH)
                rs.m_MonthlyDay = monthly->GetDayOfMonth();
            else if (monthly->GetMonthlyType() == CJobScheduleMonthly::MONTHLY_DAY_OF_WEEK)
                rs.m_MonthlyDay = kMonthlyDayOfWeekBase + 10 * monthly->GetDayXOfMonth() + monthly->GetDayYOfWeek();
            rs.m_MonthlyMonths = monthly->GetMonths().GetMask();
        } else {
            rs.SetFieldNull(&rs.m_MonthlyDay);
            rs.SetFieldNull(&rs.m_MonthlyMonths);
        }
        rs.Update();
        // The Id given by the table is read from the last row after the update and put into the
        // schedule, so that a later save of the same object edits this row and does not add
        // another.
        if (bNew) {
            rs.MoveLast();
            schedule.SetId(rs.m_JobScheduleID);
        }
        rs.Close();
        return true;
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"SaveJobSchedule"));
        return false;
    }
}

// Runs while [JobSchedules] has no row at all, so once. The old table is read, never changed. The rows are
// converted and saved in one transaction and registered once it is kept: a conversion that fails keeps
// nothing and runs again at the next load.
void CQelDbODBC::ConvertListsSchedulesToJobSchedules()
{
    // Databases that never had the old table stop here. The name found is also the one used in the
    // FROM clause below.
    const CString strTable = FindConfigTable(m_database, CString(u"ListsSchedules"));
    if (strTable.IsEmpty()) return;
    // These two columns tell the layouts of the old table apart and decide how the query is put
    // together.
    const bool bHasTimeZone = ConfigTableHasColumn(m_database, strTable, CString(u"TimeZoneId"));
    const bool bHasUtc = ConfigTableHasColumn(m_database, strTable, CString(u"StartDateAndTimeUTC"));

    // The order of the columns is fixed, because the loop below reads them by position: 0 to 14
    // are listed here and 15 is the time zone.
    CString strSql(u"SELECT [ListId],[Type],[TypeParameter],[Timing],[Parameter1],[Parameter2],[StartDateAndTimeUTC],"
                   u"[EndDateAndTimeUTC],[MailParameter],[Enabled],[LastAction],[LastActionTimeUTC],[UpdateDataAddCount],"
                   u"[UpdateDataUpdateFields],[NotificationRecipients]");
    // A layout without the column gets the Id of Etc/GMT as a constant in the same place, so
    // position 15 exists either way.
    if (bHasTimeZone)
        strSql += u",[TimeZoneId]";
    else
        strSql.AppendFormat(u",%ld", static_cast<LONG>(CTimeTools::FindTimeZone(u"Etc/GMT")));
    // Only the names change, not their places, so the positions used in the loop hold for both
    // layouts.
    if (!bHasUtc) {
        strSql.Replace(CString(u"[StartDateAndTimeUTC]"), CString(u"[Start]"));
        strSql.Replace(CString(u"[EndDateAndTimeUTC]"), CString(u"[End]"));
        strSql.Replace(CString(u"[LastActionTimeUTC]"), CString(u"[LastActionTime]"));
    }
    strSql += u" FROM [" + strTable + u"] WHERE [ListId] IN (SELECT [ListID] FROM [Lists] WHERE [Deleted] = 0)";

    std::vector<CConvertedSchedule> vecConverted;
    const CRegisteredIds lists(EObjectType::ContactList);
    CRecordset rs(&m_database);
    // The rows are read once from front to back. Nothing is saved until the recordset is closed;
    // the loop only builds objects in memory.
    rs.Open(CRecordset::forwardOnly, strSql.GetString(), CRecordset::readOnly);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        std::vector<CDbValue> row(16);
        for (short i = 0; i < 16; ++i) rs.GetFieldValue(i, row[static_cast<size_t>(i)]);
        auto number = [&](size_t i) { return static_cast<LONG>(row[i].AsInt64()); };
        auto text = [&](size_t i) { return row[i].IsNull() ? CString() : CString(row[i].AsText()); };
        const LONG nListId = number(0);
        // The query already drops deleted lists. This also drops a row whose list is not among the
        // registered contact lists.
        if (!lists.Holds(nListId)) continue;
        CConvertedSchedule converted;
        // The timing is converted first, so that a row with an unknown Timing is dropped before a
        // link or job is made for it. Positions 3 to 5 are Timing, Parameter1 and Parameter2.
        converted.m_pSchedule = ConvertedSchedule(number(3), number(4), number(5));
        if (!converted.m_pSchedule) continue;
        converted.m_pLink = std::make_shared<CJobLink>();
        converted.m_pLink->SetTargetObjectType(static_cast<LONG>(EObjectType::ContactList));
        converted.m_pLink->SetTargetObjectId(nListId);
        converted.m_pLink->SetNotificationRecipients(text(14));
        // Also sets the job type of the link, which therefore has to exist already. The positions
        // are Type, TypeParameter, MailParameter, the add count and the update fields.
        converted.m_pJob = ConvertedJob(number(1), number(2), number(8), number(12), text(13), *converted.m_pLink);

        COleDateTime odtStart = DateTimeOf(row[6]);
        COleDateTime odtEnd = DateTimeOf(row[7]);
        if (!bHasUtc) {
            // The oldest layout kept the server's local time.
            if (odtStart.GetStatus() == COleDateTime::valid) odtStart = CTimeTools::DateTimeLocalToUTC_system(odtStart);
            if (odtEnd.GetStatus() == COleDateTime::valid) odtEnd = CTimeTools::DateTimeLocalToUTC_system(odtEnd);
        }
        const COleDateTime odtTimeBase(2000, 1, 1, 0, 0, 0);
        // A missing bound stays null here and does not turn into midnight. A start of 2012-05-03
        // 14:30 is split into the date 2012-05-03 and the time 14:30 on 2000-01-01.
        auto timeOfDay = [&](const COleDateTime& odt) {
            return odt.GetStatus() == COleDateTime::valid ? CTimeTools::CombineDateTimeParts(odtTimeBase, CTimeTools::GetTimePart(odt))
                                                          : NullDateTime();
        };
        const std::shared_ptr<CJobScheduleTiming>& pTiming = converted.m_pSchedule->GetTiming();
        pTiming->SetStartDate(CTimeTools::GetDatePart(odtStart));
        pTiming->SetEndDate(CTimeTools::GetDatePart(odtEnd));
        pTiming->SetStartTime(timeOfDay(odtStart));
        pTiming->SetEndTime(timeOfDay(odtEnd));
        pTiming->SetTimezoneId(number(15));
        converted.m_pSchedule->SetEnabled(number(9) != 0);
        converted.m_pSchedule->Lock();
        vecConverted.push_back(std::move(converted));
    }
    rs.Close();
    // With nothing to convert, no transaction is opened. As [JobSchedules] then stays empty, the
    // old table is read again at the next load.
    if (vecConverted.empty()) return;

    try {
        // SaveJob and SaveJobLink open transactions of their own inside this one. A failure in any
        // row throws and takes back the rows converted before it.
        RunInTransaction(m_database, [&] {
            for (CConvertedSchedule& converted : vecConverted) {
                if (converted.m_pJob) {
                    if (!SaveJob(*converted.m_pJob, false)) throw CReportedFailure{};
                    // Each object needs the Id of the one saved before it. If the job is given Id
                    // 8, the link stores 8; if the link is then given 21, the schedule stores 21.
                    converted.m_pLink->SetJobId(converted.m_pJob->GetId());
                }
                if (!SaveJobLink(*converted.m_pLink)) throw CReportedFailure{};
                converted.m_pSchedule->SetJobLinkId(converted.m_pLink->GetId());
                if (!SaveJobSchedule(*converted.m_pSchedule)) throw CReportedFailure{};
            }
        });
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"GetJobScheduleList"));
        // Returning here keeps objects out of the registries when their rows were rolled back.
        return;
    }
    for (const CConvertedSchedule& converted : vecConverted) {
        // Each job goes to the registry of its own class. A link without a job has a null pointer,
        // which fails all three casts, so only its schedule and perhaps the link are added.
        if (auto pEmail = std::dynamic_pointer_cast<CContactListJobEmail>(converted.m_pJob))
            CContactListJobEmail::Add(pEmail, true);
        else if (auto pUpdate = std::dynamic_pointer_cast<CContactListJobUpdateData>(converted.m_pJob))
            CContactListJobUpdateData::Add(pUpdate, true);
        else if (auto pSwitch = std::dynamic_pointer_cast<CContactListJobSwitchContactMode>(converted.m_pJob))
            CContactListJobSwitchContactMode::Add(pSwitch, true);
        CJobSchedule::Add(converted.m_pSchedule, true);
        // A link of no known job type is stored as the old row gives it, but not loaded (as at the next start).
        if (converted.m_pLink->GetJobType() != CJob::JOBTYPE_NONE) CJobLinks::Add(converted.m_pLink, true);
    }
}
