// Job links, job schedules and speech keyword groups in the configuration database on both backends, and
// the conversion of the older contact-list schedules into jobs, links and schedules.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "server/configdb/qryjobschedules.h"
#include "server/tests/configjobstestenv.h"
#include "testsupport/timezone.h"
#include "tevcmn/timetools.h"

namespace {

// Writes job, link, schedule and keyword rows through the database's save calls or as raw SQL,
// loads them again, and compares both the stored columns and the objects in the registries. Raw
// SQL stands in for rows that other programs or older layouts left, which the save calls would not
// produce. The helpers below build such rows and read single columns back, and m_bPg picks the SQL
// dialect. Links refer to jobs by id and schedules refer to links by id, so a test that goes from
// a schedule to its job needs all three lists loaded.
class ConfigJobLinksTest : public CConfigJobsTest {
protected:
    // Names are told apart in a registry: each row gets its own.
    LONG InsertLinkRow(LONG nJobType, LONG nObjectType, LONG nJobId = 0)
    {
        // The target object id is 3 in every row made here; the tests check for that number after
        // loading.
        Exec(CString(u"INSERT INTO [JobLink] ([Name], [JobType], [JobId], [ObjectType], [ObjectId]) VALUES ('Link ") +
             Num(++m_nLinkRows) + u"', " + Num(nJobType) +
             u", " + Num(nJobId) + u", " + Num(nObjectType) + u", 3)");
        // The highest id is the new row's only because ids are handed out in ascending order and
        // nothing else inserts links in between.
        return static_cast<LONG>(Int(CString(u"SELECT MAX([JobLinkID]) FROM [JobLink]")));
    }
    // Starts at 0 in each test, as gtest builds a new fixture object for every one.
    int m_nLinkRows = 0;

    // A group whose members were all removed gives an empty vector, which is how the tests see
    // that an old group was emptied.
    std::vector<LONG> GroupMembers(LONG nGroupId)
    {
        std::vector<LONG> members;
        m_pDb->GetObjectGroup(nGroupId, members);
        return members;
    }
    // Reads the column itself and not the loaded link, so that a change of group between two saves
    // shows. It holds -1 when the link has no recordings.
    LONG SettingsGroup(LONG nLinkId)
    {
        return static_cast<LONG>(Int(CString(u"SELECT [RecordingObjectGroupID] FROM [JobLinkSpeechSettings] WHERE [JobLinkID]=") + Num(nLinkId)));
    }
    // Gives a quoted SQL literal with milliseconds: 2021-03-04 08:30:00 becomes '2021-03-04
    // 08:30:00.000'. The text passed in must hold both date and time.
    static CString Stamp(const char16_t* pszDateTime) { return CString(u"'") + pszDateTime + u".000'"; }
    // The old contact-list schedules, in the layout with UTC columns and a time zone or in the oldest one.
    void CreateListsSchedules(bool bOldest)
    {
        // The two backends name their date and time column type differently.
        const CString strDate = m_bPg ? CString(u"timestamp") : CString(u"datetime");
        CString strSql(u"CREATE TABLE [ListsSchedules] ([ListId] integer, [Type] integer, [TypeParameter] integer, [Timing] integer, "
                       u"[Parameter1] integer, [Parameter2] integer, ");
        // The column names are what tells the layouts apart: the plain names hold local time,
        // those ending in UTC hold UTC. InsertOldSchedule must be called with the same bOldest, or
        // its column list will not match the table.
        strSql += bOldest ? CString(u"[Start] ") + strDate + u", [End] " + strDate
                          : CString(u"[StartDateAndTimeUTC] ") + strDate + u", [EndDateAndTimeUTC] " + strDate;
        strSql += CString(u", [MailParameter] integer, [Enabled] integer, [LastAction] integer, ") +
                  (bOldest ? u"[LastActionTime] " : u"[LastActionTimeUTC] ") + strDate +
                  u", [UpdateDataAddCount] integer, [UpdateDataUpdateFields] varchar(1000), [NotificationRecipients] varchar(255)";
        // The oldest layout has no zone column, so the conversion has to supply a zone itself.
        if (!bOldest) strSql += u", [TimeZoneId] integer";
        Exec(strSql + u")");
        // List 5 is usable, list 6 is marked deleted, and list 7 is in the table but is left out
        // of the ids the conversion test sets as loaded. Only the first pair needs its type
        // spelled out; the others take it from there.
        for (const auto& [nList, nDeleted] : {std::pair{5, 0}, {6, 1}, {7, 0}})
            Exec(CString(u"INSERT INTO [Lists] ([ListID], [Deleted]) VALUES (") + Num(nList) + u", " + Num(nDeleted) + u")");
    }
    // The values are pasted in as raw SQL, so callers can pass NULL or an expression, and they
    // must follow the column order below. The zone id comes last and has to be left off when
    // bOldest is true. The last-action columns are not named and stay NULL.
    void InsertOldSchedule(const CString& strValues, bool bOldest = false)
    {
        Exec(CString(u"INSERT INTO [ListsSchedules] ([ListId], [Type], [TypeParameter], [Timing], [Parameter1], [Parameter2], ") +
             (bOldest ? u"[Start], [End]" : u"[StartDateAndTimeUTC], [EndDateAndTimeUTC]") +
             u", [MailParameter], [Enabled], [UpdateDataAddCount], [UpdateDataUpdateFields], [NotificationRecipients]" +
             (bOldest ? u"" : u", [TimeZoneId]") + u") VALUES (" + strValues + u")");
    }
    // The loaded schedule whose link has the job type.
    static std::shared_ptr<const CJobSchedule> ScheduleOfJobType(LONG nJobType)
    {
        // A schedule does not hold a job type, so it is found through its link in the link
        // registry. A schedule whose link is not loaded is passed over. The first match wins,
        // which is enough while each converted schedule has a job type of its own.
        CJobSchedule::Loop loop(false);
        while (loop.HasNext()) {
            std::shared_ptr<const CJobSchedule> pSchedule = loop.GetNext();
            auto pLink = CJobLinks::GetObject(pSchedule->GetJobLinkId());
            if (pLink && pLink->GetJobType() == nJobType) return pSchedule;
        }
        return nullptr;
    }
};

// Job types 1, 2 and 3 load, while 0 and 6 are left out without an error being logged. Only type 1
// becomes a CSpeechJobLink, which has its own count beside the general link registry.
TEST_P(ConfigJobLinksTest, LinksLoadByJobTypeAndOlderTargetCodesAreRenumbered)
{
    // Object type 39 is an older code. Loading turns it into 101, and the checks below look at the
    // row as well as the object, so the new code must be written back to the table.
    const LONG nSpeech = InsertLinkRow(1, 39, 8);
    const LONG nTelephony = InsertLinkRow(2, 10);
    const LONG nMail = InsertLinkRow(3, 10, 4);
    const LONG nNone = InsertLinkRow(0, 10);
    const LONG nUnknown = InsertLinkRow(6, 10);
    Exec(CString(u"UPDATE [JobLink] SET [NotificationRecipients]='ops@example.org' WHERE [JobLinkID]=") + Num(nMail));

    ASSERT_TRUE(m_pDb->GetJobLinkList());
    EXPECT_EQ(Int(CString(u"SELECT [ObjectType] FROM [JobLink] WHERE [JobLinkID]=") + Num(nSpeech)), 101);
    auto pSpeech = CSpeechJobLink::GetObject(nSpeech);
    ASSERT_NE(pSpeech, nullptr);
    EXPECT_EQ(pSpeech->GetTargetObjectType(), 101);
    EXPECT_EQ(pSpeech->GetJobId(), 8);
    // No settings row: the link's own starting values.
    EXPECT_EQ(pSpeech->GetPercentageToAnalyze(), 100.0);
    EXPECT_EQ(pSpeech->GetTimeBetweenProcessingAndDelete(), -1);
    EXPECT_EQ(pSpeech->GetStartTime().GetStatus(), COleDateTime::null);
    EXPECT_TRUE(pSpeech->GetRecordingIds().empty());

    auto pTelephony = CJobLinks::GetObject(nTelephony);
    ASSERT_NE(pTelephony, nullptr);
    // A link of another type is loaded as the plain class, so the cast to the speech class gives
    // null.
    EXPECT_EQ(std::dynamic_pointer_cast<const CSpeechJobLink>(pTelephony), nullptr);
    EXPECT_EQ(pTelephony->GetJobType(), 2);
    EXPECT_EQ(pTelephony->GetTargetObjectId(), 3);
    EXPECT_EQ(CJobLinks::GetObject(nMail)->GetNotificationRecipients(), CString(u"ops@example.org"));
    EXPECT_EQ(CJobLinks::GetObject(nNone), nullptr);
    EXPECT_EQ(CJobLinks::GetObject(nUnknown), nullptr);
    EXPECT_EQ(CSpeechJobLink::GetCount(), 1);

    // A new link (Id -1) gets a row of its own.
    CJobLink link;
    // The save must replace this -1 with the id of the new row, because the checks after it look
    // the row up by link.GetId().
    link.SetId(-1);
    link.SetName(CString(u"New"));
    link.SetJobType(CJob::JOBTYPE_LIST_UPDATE_DATA);
    link.SetJobId(4);
    link.SetTargetObjectType(10);
    link.SetTargetObjectId(5);
    ASSERT_TRUE(m_pDb->SaveJobLink(link));
    // nUnknown belongs to the last row inserted so far, so a larger id proves that a row was added
    // and no existing one overwritten.
    EXPECT_GT(link.GetId(), nUnknown);
    EXPECT_EQ(Int(CString(u"SELECT [JobType] FROM [JobLink] WHERE [JobLinkID]=") + Num(link.GetId())), 4);
    // The call to front() is harmless on an empty list: gtest evaluates the streamed message only
    // when the check fails, and then there is at least one error.
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();
}

// Follows one link through three saves: with two recordings, with another one, and with none. The
// recordings are not in the settings row itself, which only names an object group that holds their
// ids.
TEST_P(ConfigJobLinksTest, SpeechLinkSettingsKeepTheRecordingsInAFreshGroup)
{
    CSpeechJobLink link;
    link.SetName(CString(u"Calls of May"));
    link.SetJobId(8);
    link.SetTargetObjectType(7);
    link.SetTargetObjectId(2);
    link.SetStartTime(COleDateTime(2024, 5, 1, 0, 0, 0));
    link.SetEndTime(COleDateTime(2024, 5, 31, 23, 0, 0));
    // The column keeps single precision, so 33.3 comes back as about 33.2999992. The check after
    // loading therefore compares with 33.3f widened to double; a comparison with 33.3 would fail.
    link.SetPercentageToAnalyze(33.3);
    link.SetTimeBetweenProcessingAndDelete(14);
    link.AddRecordingId(11);
    link.AddRecordingId(12);
    ASSERT_TRUE(m_pDb->SaveJobLink(link));
    const LONG nGroup = SettingsGroup(link.GetId());
    EXPECT_GT(nGroup, 0);
    EXPECT_EQ(GroupMembers(nGroup), (std::vector<LONG>{11, 12}));

    ASSERT_TRUE(m_pDb->GetJobLinkList());
    auto pLoaded = CSpeechJobLink::GetObject(link.GetId());
    ASSERT_NE(pLoaded, nullptr);
    EXPECT_EQ(pLoaded->GetStartTime().Format(u"%Y-%m-%d %H:%M:%S"), CString(u"2024-05-01 00:00:00"));
    EXPECT_EQ(pLoaded->GetEndTime().Format(u"%Y-%m-%d %H:%M:%S"), CString(u"2024-05-31 23:00:00"));
    EXPECT_EQ(pLoaded->GetPercentageToAnalyze(), static_cast<double>(33.3f));
    EXPECT_EQ(pLoaded->GetTimeBetweenProcessingAndDelete(), 14);
    EXPECT_EQ(pLoaded->GetRecordingIds(), (std::vector<LONG>{11, 12}));

    // Saved with other recordings: a fresh group, and the old one is emptied.
    CSpeechJobLink changed(*pLoaded);
    // The change is made on a copy, and the copy carries the link's id. Saving it therefore
    // updates the same settings row, which SettingsGroup reads again below.
    changed.ClearRecordingIds();
    changed.AddRecordingId(13);
    ASSERT_TRUE(m_pDb->SaveJobLink(changed));
    const LONG nSecondGroup = SettingsGroup(link.GetId());
    // The settings row has to point to the new group and the old group has to lose its members; if
    // only the first happened, rows that nothing refers to would pile up.
    EXPECT_NE(nSecondGroup, nGroup);
    EXPECT_EQ(GroupMembers(nSecondGroup), (std::vector<LONG>{13}));
    EXPECT_TRUE(GroupMembers(nGroup).empty());
    // Without recordings: the group is emptied and none is named.
    changed.ClearRecordingIds();
    ASSERT_TRUE(m_pDb->SaveJobLink(changed));
    // Here -1 in the column means no group, so a reader must not take it for a group id.
    EXPECT_EQ(SettingsGroup(link.GetId()), -1);
    EXPECT_TRUE(GroupMembers(nSecondGroup).empty());
    // The reserved block's end is kept in the setting, above every group handed out.
    EXPECT_GT(Int(CString(u"SELECT [Value] FROM [GeneralSettings] WHERE [ID]=37")), nSecondGroup);

    // A period bound on or before 1900-01-01 loads as none.
    Exec(CString(u"UPDATE [JobLinkSpeechSettings] SET [StartDateUTC]=") + Stamp(u"1900-01-01 00:00:00") + u", [EndDateUTC]=" +
         Stamp(u"1899-12-31 00:00:00"));
    // The update above has no WHERE clause, which is enough because this link has the only
    // settings row in the test. The two bounds cover the limit itself and the day before it.
    ASSERT_TRUE(m_pDb->GetJobLinkList());
    EXPECT_EQ(CSpeechJobLink::GetObject(link.GetId())->GetStartTime().GetStatus(), COleDateTime::null);
    EXPECT_EQ(CSpeechJobLink::GetObject(link.GetId())->GetEndTime().GetStatus(), COleDateTime::null);
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();
}

// Saving a speech job also settles which links it keeps: a link of the job that is missing from
// its id list is marked deleted, and its settings row and recordings group are removed.
TEST_P(ConfigJobLinksTest, SpeechJobKeepsItsLinksInStep)
{
    CSpeechJob job;
    job.SetName(CString(u"Job"));
    // The job is saved first because the links need its id.
    ASSERT_TRUE(m_pDb->SaveJob(job));
    std::vector<LONG> vecLinkIds;
    for (LONG nRecording : {21, 22}) {
        CSpeechJobLink link;
        link.SetName(CString(u"Link ") + Num(nRecording));
        link.SetJobId(job.GetId());
        link.AddRecordingId(nRecording);
        ASSERT_TRUE(m_pDb->SaveJobLink(link));
        vecLinkIds.push_back(link.GetId());
    }
    ASSERT_TRUE(m_pDb->GetJobLinkList());
    ASSERT_TRUE(m_pDb->GetJobList());
    // The job was saved before it had any links and has not been saved since, so these ids can
    // only come from the links that name the job.
    EXPECT_EQ(CSpeechJob::GetObject(job.GetId())->GetSpeechJobLinkIds(), vecLinkIds);

    // The job names one link only: the other is marked deleted, its settings and recordings go.
    CSpeechJob keepFirst(*CSpeechJob::GetObject(job.GetId()));
    // The getter returns a reference to the list, so the assignment changes the copy. Only the
    // link with recording 21 stays named.
    keepFirst.GetSpeechJobLinkIds() = {vecLinkIds[0]};
    ASSERT_TRUE(m_pDb->SaveJob(keepFirst));
    // The link row itself stays in the table with its flag set; only what hangs on it is deleted.
    EXPECT_EQ(Int(CString(u"SELECT [Deleted] FROM [JobLink] WHERE [JobLinkID]=") + Num(vecLinkIds[1])), 1);
    EXPECT_EQ(Int(CString(u"SELECT [Deleted] FROM [JobLink] WHERE [JobLinkID]=") + Num(vecLinkIds[0])), 0);
    EXPECT_EQ(Count(u"JobLinkSpeechSettings"), 1);
    EXPECT_EQ(GroupMembers(SettingsGroup(vecLinkIds[0])), (std::vector<LONG>{21}));
    // Two recordings were stored, 21 and 22, so the one row left shows that the dropped link's
    // group is gone from the table.
    EXPECT_EQ(Count(u"ObjectGroup"), 1);

    // No links at all: every speech link of the job is marked deleted, with nothing left of its settings.
    keepFirst.GetSpeechJobLinkIds().clear();
    ASSERT_TRUE(m_pDb->SaveJob(keepFirst));
    EXPECT_EQ(Count(u"JobLink", CString(u"[Deleted]=0")), 0);
    EXPECT_EQ(Count(u"JobLinkSpeechSettings"), 0);
    EXPECT_EQ(Count(u"ObjectGroup"), 0);
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();
}

// Takes one schedule of each timing type through save, a check of the raw columns, a check through
// the recordset and a reload.
TEST_P(ConfigJobLinksTest, SchedulesOfEveryTimingSaveAndReloadEqual)
{
    const struct {
        int nType;
        // One string for each type, with a dash for NULL. Weekly days 69 is 1 + 4 + 64, for bits
        // 0, 2 and 6. Monthly months 2049 is 1 + 2048, for bits 0 and 11. MonthlyDay 145 stands
        // for week 4 and weekday 5, in the same column that holds a plain day of the month for the
        // other monthly kind.
        const char16_t* pszIntervals;  // DailyInterval, WeeklyInterval, WeeklyDays, MonthlyDay, MonthlyMonths as stored
    } cases[] = {
        {0, u"-,-,-,-,-"},
        {1, u"3,-,-,-,-"},
        {2, u"-,2,69,-,-"},
        {3, u"-,-,-,145,2049"},
    };
    for (const auto& c : cases) {
        // Names the timing type in a failure message, as the same checks run for all four.
        SCOPED_TRACE(c.nType);
        CJobSchedule schedule(c.nType);
        schedule.SetJobLinkId(44);
        schedule.SetEnabled(true);
        // Each of these getters gives null unless the schedule has that timing, so at most one
        // block runs, and none for type 0.
        if (auto pDaily = schedule.GetDailyTiming()) pDaily->SetInterval(3);
        if (auto pWeekly = schedule.GetWeeklyTiming()) {
            pWeekly->SetInterval(2);
            // The mask is cleared first so that it holds exactly the days set next, whatever days
            // a new schedule starts with.
            pWeekly->GetWeekDays().SetMask(0);
            for (int nDay : {0, 2, 6}) pWeekly->GetWeekDays().Set(nDay, true);
        }
        if (auto pMonthly = schedule.GetMonthlyTiming()) {
            pMonthly->SetMonthlyType(CJobScheduleMonthly::MONTHLY_DAY_OF_WEEK);
            pMonthly->SetDayXOfMonth(CJobScheduleMonthly::kLastWeekOfMonth);
            pMonthly->SetDayYOfWeek(5);
            pMonthly->GetMonths().SetMask(0);
            pMonthly->GetMonths().Set(0, true);
            pMonthly->GetMonths().Set(11, true);
        }
        const std::shared_ptr<CJobScheduleTiming>& pTiming = schedule.GetTiming();
        // Date and time of day are kept apart: the start date is at midnight, and the times sit on
        // the fixed day 2000-01-01, which loading uses too. No end date is set, so that a missing
        // one is covered as well.
        pTiming->SetStartDate(COleDateTime(2024, 3, 5, 0, 0, 0));
        pTiming->SetStartTime(COleDateTime(2000, 1, 1, 14, 30, 0));
        pTiming->SetEndTime(COleDateTime(2000, 1, 1, 22, 0, 15));
        pTiming->SetTimezoneId(CTimeTools::FindTimeZone(u"Europe/Berlin"));
        pTiming->SetRepeatInterval(15);
        pTiming->SetRepeatTime(60);
        ASSERT_TRUE(m_pDb->SaveJobSchedule(schedule));
        ASSERT_GT(schedule.GetId(), 0);

        // The interval columns of the other timings hold no value.
        const CString strWhere = CString(u" FROM [JobSchedules] WHERE [JobScheduleID]=") + Num(schedule.GetId());
        // Joins the five columns into one text, so type 2 gives -,2,69,-,- and a value left in
        // another timing's column shows up. NULL adds a dash, so the text is empty only before the
        // first column.
        CString strStored;
        for (const char16_t* pszColumn : {u"DailyInterval", u"WeeklyInterval", u"WeeklyDays", u"MonthlyDay", u"MonthlyMonths"}) {
            const CDbValue value = Value(CString(u"SELECT [") + pszColumn + u"]" + strWhere);
            if (!strStored.IsEmpty()) strStored += u",";
            strStored += value.IsNull() ? CString(u"-") : CString(value.AsText());
        }
        EXPECT_EQ(strStored, CString(c.pszIntervals));
        EXPECT_EQ(Int(CString(u"SELECT [ScheduleType]") + strWhere), c.nType);
        // What the binding writes reads back as the same text; no end date is no value.
        CQryJobSchedules rs(&m_pDb->GetDatabase());
        rs.FilterByJobScheduleID(schedule.GetId());
        rs.Open();
        ASSERT_FALSE(rs.IsEOF());
        EXPECT_EQ(rs.m_StartDate, CString(u"2024-03-05"));
        // The recordset shows a missing date as empty text; the raw query below is what proves
        // that the column holds NULL.
        EXPECT_EQ(rs.m_EndDate, CString());
        EXPECT_EQ(rs.m_StartTime, CString(u"14:30:00"));
        EXPECT_EQ(rs.m_EndTime, CString(u"22:00:15"));
        EXPECT_TRUE(Value(CString(u"SELECT [EndDate]") + strWhere).IsNull());

        ASSERT_TRUE(m_pDb->GetJobScheduleList());
        auto pLoaded = CJobSchedule::GetObject(schedule.GetId());
        ASSERT_NE(pLoaded, nullptr);
        EXPECT_EQ(pLoaded->GetTimingType(), c.nType);
        EXPECT_EQ(pLoaded->GetJobLinkId(), 44);
        EXPECT_TRUE(pLoaded->IsEnabled());
        const std::shared_ptr<const CJobScheduleTiming> pLoadedTiming = pLoaded->GetTiming();
        EXPECT_EQ(pLoadedTiming->GetStartDate().Format(u"%Y-%m-%d %H:%M:%S"), CString(u"2024-03-05 00:00:00"));
        EXPECT_EQ(pLoadedTiming->GetEndDate().GetStatus(), COleDateTime::null);
        EXPECT_EQ(pLoadedTiming->GetStartTime().Format(u"%Y-%m-%d %H:%M:%S"), CString(u"2000-01-01 14:30:00"));
        EXPECT_EQ(pLoadedTiming->GetEndTime().Format(u"%H:%M:%S"), CString(u"22:00:15"));
        EXPECT_EQ(pLoadedTiming->GetTimezoneId(), CTimeTools::FindTimeZone(u"Europe/Berlin"));
        EXPECT_EQ(pLoadedTiming->GetRepeatInterval(), 15);
        EXPECT_EQ(pLoadedTiming->GetRepeatTime(), 60);
        if (auto pDaily = pLoaded->GetDailyTiming()) {
            EXPECT_EQ(pDaily->GetInterval(), 3);
        }
        if (auto pWeekly = pLoaded->GetWeeklyTiming()) {
            EXPECT_EQ(pWeekly->GetInterval(), 2);
            EXPECT_EQ(pWeekly->GetWeekDays().GetMask(), 69);
        }
        if (auto pMonthly = pLoaded->GetMonthlyTiming()) {
            EXPECT_EQ(pMonthly->GetMonthlyType(), CJobScheduleMonthly::MONTHLY_DAY_OF_WEEK);
            EXPECT_EQ(pMonthly->GetDayXOfMonth(), 4);
            EXPECT_EQ(pMonthly->GetDayYOfWeek(), 5);
            EXPECT_EQ(pMonthly->GetMonths().GetMask(), 2049);
        }
    }
    // One entry for each case, although the list was reloaded on every pass.
    EXPECT_EQ(CJobSchedule::GetRegistry().GetCount(), 4);
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();
}

// Loads rows that SaveJobSchedule would not write, with missing or unknown values, and checks what
// they fall back to.
TEST_P(ConfigJobLinksTest, ScheduleRowsAreReadAsStored)
{
    // ScheduleType, MonthlyDay, RepeatInterval as another program may have left them.
    Exec(CString(u"INSERT INTO [JobSchedules] ([JobLinkId], [ScheduleType], [MonthlyDay], [RepeatInterval]) VALUES (1, NULL, NULL, 1440)"));
    // Type 7 is no known timing, so this row loads as a one-time schedule and its daily interval
    // of 4 plays no part.
    Exec(CString(u"INSERT INTO [JobSchedules] ([JobLinkId], [ScheduleType], [DailyInterval], [RepeatInterval]) VALUES (2, 7, 4, NULL)"));
    // A MonthlyDay of 31 is read as that day of the month, not as a week and weekday.
    Exec(CString(u"INSERT INTO [JobSchedules] ([JobLinkId], [ScheduleType], [MonthlyDay]) VALUES (3, 3, 31)"));
    Exec(CString(u"INSERT INTO [JobSchedules] ([JobLinkId], [ScheduleType], [Deleted]) VALUES (4, 1, 1)"));
    ASSERT_TRUE(m_pDb->GetJobScheduleList());
    EXPECT_EQ(CJobSchedule::GetRegistry().GetCount(), 3);  // not the deleted one
    // The slot is the link id minus 1. The fourth slot is there for the deleted row, so that
    // loading it by mistake would fail the count and not write past the array.
    std::shared_ptr<const CJobSchedule> pByLink[4];
    CJobSchedule::Loop loop(true);
    while (loop.HasNext()) {
        std::shared_ptr<const CJobSchedule> pSchedule = loop.GetNext();
        pByLink[pSchedule->GetJobLinkId() - 1] = pSchedule;
    }
    // Stops the test here if a row is missing, since the checks below dereference all three
    // pointers.
    ASSERT_TRUE(pByLink[0] && pByLink[1] && pByLink[2]);
    EXPECT_EQ(pByLink[0]->GetTimingType(), CJobScheduleTiming::TIMING_ONCE);
    // The row holds 1440, which loads as no repeat.
    EXPECT_EQ(pByLink[0]->GetTiming()->GetRepeatInterval(), 0);
    EXPECT_TRUE(pByLink[0]->IsEnabled());  // the column's default
    EXPECT_EQ(pByLink[0]->GetTiming()->GetStartDate().GetStatus(), COleDateTime::null);
    EXPECT_EQ(pByLink[1]->GetTimingType(), CJobScheduleTiming::TIMING_ONCE);
    const auto pMonthly = pByLink[2]->GetMonthlyTiming();
    ASSERT_NE(pMonthly, nullptr);
    EXPECT_EQ(pMonthly->GetMonthlyType(), CJobScheduleMonthly::MONTHLY_DAY_OF_MONTH);
    EXPECT_EQ(pMonthly->GetDayOfMonth(), 31);

    // A one-time schedule is written back as type 0 without interval values.
    CJobSchedule once(*pByLink[1]);
    // The row held type 7 and a daily interval of 4. Saving the loaded object replaces them with 0
    // and NULL, so what was unknown does not survive a save.
    ASSERT_TRUE(m_pDb->SaveJobSchedule(once));
    EXPECT_EQ(Int(CString(u"SELECT [ScheduleType] FROM [JobSchedules] WHERE [JobLinkId]=2")), 0);
    EXPECT_TRUE(Value(CString(u"SELECT [DailyInterval] FROM [JobSchedules] WHERE [JobLinkId]=2")).IsNull());

    // Only deleted rows: no conversion of older schedules either.
    Exec(CString(u"UPDATE [JobSchedules] SET [Deleted]=1"));
    // The old table gets a schedule while JobSchedules holds only deleted rows. Deleted rows must
    // count as a sign that the conversion is over; otherwise schedules a user had removed would
    // come back from the old table.
    CreateListsSchedules(false);
    InsertOldSchedule(CString(u"5, 1, 0, 1, 0, 0, NULL, NULL, 0, 1, 0, '', '', 1"));
    ASSERT_TRUE(m_pDb->GetJobScheduleList());
    EXPECT_EQ(CJobSchedule::GetRegistry().GetCount(), 0);
    EXPECT_EQ(Count(u"JobLink"), 0);
}

// Seven old rows go in and four come out as schedules, each with a link of its own. The old timing
// codes are one higher than the new types: 2 becomes daily (1), 3 weekly (2) and 4 monthly (3).
TEST_P(ConfigJobLinksTest, OlderListSchedulesBecomeJobsLinksAndSchedulesOnce)
{
    CreateListsSchedules(false);
    // List 7 is left out, so its schedule has no loaded list to belong to.
    SetIds<EObjectType::ContactList>({5, 6});
    // The old column holds all field names in one text with a carriage return between them, which
    // the conversion must split into Name and City. The function that makes the character differs
    // by backend.
    const CString strFields = m_bPg ? CString(u"'Name' || chr(13) || 'City'") : CString(u"'Name' || char(13) || 'City'");
    // A monthly e-mail schedule: type 3 with parameter 2 becomes a reminder with mail number 2,
    // and the 120 becomes the minutes since the last reminder. The -93 is the old code for week 4
    // and weekday 2, and 4095 has all twelve month bits set.
    InsertOldSchedule(CString(u"5, 3, 2, 4, -93, 4095, ") + Stamp(u"2021-03-04 08:30:00") + u", " + Stamp(u"2021-06-30 17:45:00") +
                      u", 120, 1, 0, '', 'a@example.org', 7");
    // A telephony schedule that runs every 3 days and is switched off.
    InsertOldSchedule(CString(u"5, 1, 0, 2, 3, 0, NULL, NULL, 0, 0, 0, '', '', 7"));
    // A weekly data update: 17 is 1 + 16, for weekday bits 0 and 4, and 10 is the add count.
    InsertOldSchedule(CString(u"5, 4, 0, 3, 2, 17, NULL, NULL, 0, 1, 10, ") + strFields + u", '', 7");
    // A switch of contact mode, where the type parameter 3 turns on both web flags checked at the
    // end.
    InsertOldSchedule(CString(u"5, 5, 3, 1, 0, 0, NULL, NULL, 30, 1, 0, '', '', 7"));
    InsertOldSchedule(CString(u"6, 1, 0, 1, 0, 0, NULL, NULL, 0, 1, 0, '', '', 7"));  // its list is deleted
    InsertOldSchedule(CString(u"7, 1, 0, 1, 0, 0, NULL, NULL, 0, 1, 0, '', '', 7"));  // its list is not loaded
    InsertOldSchedule(CString(u"5, 1, 0, 9, 0, 0, NULL, NULL, 0, 1, 0, '', '', 7"));  // a timing of no kind

    ASSERT_TRUE(m_pDb->GetJobScheduleList());
    EXPECT_EQ(Count(u"JobSchedules"), 4);
    EXPECT_EQ(Count(u"JobLink"), 4);
    // One job fewer than there are links: the e-mail, update and switch schedules each get a job,
    // the telephony one does not.
    EXPECT_EQ(Count(u"Jobs", CString(u"[JobID]>0")), 3);
    EXPECT_EQ(CJobSchedule::GetRegistry().GetCount(), 4);
    // Neither links nor jobs were loaded by the test, so the conversion must also have put its new
    // objects into the registries.
    EXPECT_EQ(CJobLinks::GetRegistry().GetCount(), 4);
    EXPECT_EQ(CJobs::GetRegistry().GetCount(), 3);
    EXPECT_EQ(Count(u"ListsSchedules"), 7);  // the old table stays as it was

    // Read back from the database, the converted objects are what the old rows said.
    ASSERT_TRUE(m_pDb->GetJobList());
    ASSERT_TRUE(m_pDb->GetJobLinkList());
    ASSERT_TRUE(m_pDb->GetJobScheduleList());
    // A second conversion would have made eight rows. The rows written by the first one are what
    // holds it back.
    EXPECT_EQ(Count(u"JobSchedules"), 4);  // converted once

    auto pMonthlySchedule = ScheduleOfJobType(CJob::JOBTYPE_LIST_EMAIL);
    ASSERT_NE(pMonthlySchedule, nullptr);
    auto pMailLink = CJobLinks::GetObject(pMonthlySchedule->GetJobLinkId());
    EXPECT_EQ(pMailLink->GetTargetObjectType(), 10);
    EXPECT_EQ(pMailLink->GetTargetObjectId(), 5);
    EXPECT_EQ(pMailLink->GetNotificationRecipients(), CString(u"a@example.org"));
    auto pMailJob = CContactListJobEmail::GetObject(pMailLink->GetJobId());
    ASSERT_NE(pMailJob, nullptr);
    EXPECT_EQ(pMailJob->GetMailingParameters().m_nType, CContactListMailingParameters::MAILTYPE_REMINDER);
    EXPECT_EQ(pMailJob->GetMailingParameters().m_nMailNumber, 2);
    EXPECT_EQ(pMailJob->GetMailingParameters().GetTimeSinceLastReminderMinutes(), 120);
    // The old row has no limit on the number of mails, so the job gets the largest 32-bit value.
    EXPECT_EQ(pMailJob->GetMailingParameters().m_nNumberOfMails, 2147483647);
    const auto pMonthly = pMonthlySchedule->GetMonthlyTiming();
    ASSERT_NE(pMonthly, nullptr);
    EXPECT_EQ(pMonthly->GetMonthlyType(), CJobScheduleMonthly::MONTHLY_DAY_OF_WEEK);
    EXPECT_EQ(pMonthly->GetDayXOfMonth(), 4);
    EXPECT_EQ(pMonthly->GetDayYOfWeek(), 2);
    EXPECT_EQ(pMonthly->GetMonths().GetMask(), 4095);
    // The one old stamp is split into a date at midnight and a time on 2000-01-01. The columns are
    // already in UTC, so 08:30 is not shifted, and the row's zone id 7 is carried over as it is.
    EXPECT_EQ(pMonthly->GetStartDate().Format(u"%Y-%m-%d %H:%M:%S"), CString(u"2021-03-04 00:00:00"));
    EXPECT_EQ(pMonthly->GetStartTime().Format(u"%Y-%m-%d %H:%M:%S"), CString(u"2000-01-01 08:30:00"));
    EXPECT_EQ(pMonthly->GetEndDate().Format(u"%Y-%m-%d"), CString(u"2021-06-30"));
    EXPECT_EQ(pMonthly->GetEndTime().Format(u"%H:%M:%S"), CString(u"17:45:00"));
    EXPECT_EQ(pMonthly->GetTimezoneId(), 7);
    EXPECT_TRUE(pMonthlySchedule->IsEnabled());

    auto pDaily = ScheduleOfJobType(CJob::JOBTYPE_LIST_TELEPHONY);
    ASSERT_NE(pDaily, nullptr);
    EXPECT_EQ(pDaily->GetDailyTiming()->GetInterval(), 3);
    EXPECT_FALSE(pDaily->IsEnabled());
    // A NULL start in the old row stays a null date and does not turn into some default day.
    EXPECT_EQ(pDaily->GetTiming()->GetStartDate().GetStatus(), COleDateTime::null);

    auto pWeekly = ScheduleOfJobType(CJob::JOBTYPE_LIST_UPDATE_DATA);
    ASSERT_NE(pWeekly, nullptr);
    EXPECT_EQ(pWeekly->GetWeeklyTiming()->GetWeekDays().GetMask(), 17);
    auto pUpdate = CContactListJobUpdateData::GetObject(CJobLinks::GetObject(pWeekly->GetJobLinkId())->GetJobId());
    ASSERT_NE(pUpdate, nullptr);
    EXPECT_EQ(pUpdate->GetAddCount(), 10);
    EXPECT_EQ(pUpdate->GetUpdateFields(), (std::vector<CString>{CString(u"Name"), CString(u"City")}));

    auto pOnce = ScheduleOfJobType(CJob::JOBTYPE_LIST_SWITCH_CONTACT_MODE);
    ASSERT_NE(pOnce, nullptr);
    auto pSwitch = CContactListJobSwitchContactMode::GetObject(CJobLinks::GetObject(pOnce->GetJobLinkId())->GetJobId());
    ASSERT_NE(pSwitch, nullptr);
    EXPECT_TRUE(pSwitch->IsWebIncludeMailedNoReply());
    EXPECT_TRUE(pSwitch->IsWebIncludeAbandoned());
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();
}

TEST_P(ConfigJobLinksTest, OldestListSchedulesAreReadInLocalTimeAndGreenwichZone)
{
    // Set before the conversion and held to the end of the test, because the oldest rows are read
    // as local time. Without it the expected values would depend on the zone of the machine.
    CScopedTimeZone zone("Europe/Berlin");  // UTC+1 in March
    CreateListsSchedules(true);
    InsertOldSchedule(CString(u"5, 1, 0, 1, 0, 0, ") + Stamp(u"2021-03-04 00:30:00") + u", " + Stamp(u"2021-03-05 10:00:00") +
                          u", 0, 1, 0, '', ''",
                      true);
    ASSERT_TRUE(m_pDb->GetJobScheduleList());
    // An assertion that stops the test, as GetNext is called below without asking HasNext first.
    ASSERT_EQ(CJobSchedule::GetRegistry().GetCount(), 1);
    CJobSchedule::Loop loop(false);
    const std::shared_ptr<const CJobScheduleTiming> pTiming = loop.GetNext()->GetTiming();
    // Local to UTC before the parts are taken: the start falls on the day before.
    EXPECT_EQ(pTiming->GetStartDate().Format(u"%Y-%m-%d"), CString(u"2021-03-03"));
    EXPECT_EQ(pTiming->GetStartTime().Format(u"%H:%M:%S"), CString(u"23:30:00"));
    // One hour is taken off 10:00, as with the start.
    EXPECT_EQ(pTiming->GetEndTime().Format(u"%H:%M:%S"), CString(u"09:00:00"));
    // The times have been turned into UTC, so the zone stored with them has to be one without an
    // offset. Any other would shift them a second time.
    EXPECT_EQ(pTiming->GetTimezoneId(), CTimeTools::FindTimeZone(u"Etc/GMT"));
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();
}

// A keyword group is stored either with child group ids or with variants of its own. Saving one
// kind clears rows of the other, and loading prefers the children when both are present.
TEST_P(ConfigJobLinksTest, KeywordGroupsSaveTheirChildrenOrVariants)
{
    ASSERT_TRUE(m_pDb->GetSpeechKeywordGroupList());
    auto pDefault = CSpeechKeywordGroup::GetDefaultObject();
    ASSERT_NE(pDefault, nullptr);
    EXPECT_EQ(pDefault->GetId(), 0);
    EXPECT_EQ(Int(CString(u"SELECT [Deleted] FROM [SpeechKeywordGroup] WHERE [SpeechKeywordGroupID]=0")), 1);
    // The default group is reached through its own getter and is not part of the registry; its row
    // with id 0 is marked deleted.
    EXPECT_EQ(CSpeechKeywordGroup::GetRegistry().GetCount(), 0);

    CSpeechKeywordGroup composite;
    composite.SetName(CString(u"Complaints"));
    // Child 5 is added twice but gives one row, so two rows are expected for the three calls.
    for (LONG nChild : {5, 5, 8}) composite.AddKeywordGroupId(nChild);
    ASSERT_TRUE(m_pDb->SaveSpeechKeywordGroup(composite));
    EXPECT_EQ(Count(u"SpeechKeywordGroupChildren"), 2);

    CSpeechKeywordGroup leaf;
    leaf.SetName(CString(u"Cancel"));
    leaf.AddKeywordVariant(CSpeechKeywordVariant(CString(u"en-GB"), CString(u"kansl"), 0.3));
    leaf.AddKeywordVariant(CSpeechKeywordVariant(CString(u"en-GB"), CString(u"kansl"), 0.3));  // equal ones are all kept
    ASSERT_TRUE(m_pDb->SaveSpeechKeywordGroup(leaf));
    EXPECT_EQ(Count(u"SpeechKeywordVariant"), 2);
    // Kept to tell later whether a second save replaced the variant rows or left them in place.
    const int64_t nFirstVariant = Int(CString(u"SELECT MIN([SpeechKeywordVariantID]) FROM [SpeechKeywordVariant]"));

    CSpeechKeywordGroup deleted;
    deleted.SetName(CString(u"Gone"));
    deleted.SetDeleted(true);
    ASSERT_TRUE(m_pDb->SaveSpeechKeywordGroup(deleted));
    // Rows of both kinds under one group: the child Ids win.
    Exec(CString(u"INSERT INTO [SpeechKeywordVariant] ([SpeechKeywordGroupID], [LanguageID], [ThresholdShift]) VALUES (") +
         Num(composite.GetId()) + u", 'de', 1)");

    ASSERT_TRUE(m_pDb->GetSpeechKeywordGroupList());
    // The composite and the leaf; the deleted group has a row but is not loaded.
    EXPECT_EQ(CSpeechKeywordGroup::GetRegistry().GetCount(), 2);
    EXPECT_EQ(CSpeechKeywordGroup::GetObject(deleted.GetId()), nullptr);
    auto pComposite = CSpeechKeywordGroup::GetObject(composite.GetId());
    ASSERT_NE(pComposite, nullptr);
    std::vector<LONG> vecChildren = pComposite->GetKeywordGroupIds();
    // Sorted because the test does not rely on the order in which the child ids load.
    std::sort(vecChildren.begin(), vecChildren.end());
    EXPECT_EQ(vecChildren, (std::vector<LONG>{5, 8}));
    EXPECT_TRUE(pComposite->GetKeywordVariants().empty());
    auto pLeaf = CSpeechKeywordGroup::GetObject(leaf.GetId());
    ASSERT_NE(pLeaf, nullptr);
    ASSERT_EQ(pLeaf->GetKeywordVariants().size(), 2u);
    EXPECT_EQ(pLeaf->GetKeywordVariants()[0].GetLanguageId(), CString(u"en-GB"));
    EXPECT_EQ(pLeaf->GetKeywordVariants()[0].GetPhoneme(), CString(u"kansl"));
    // The threshold is kept in single precision too, so 0.3 comes back as 0.3f widened to double.
    EXPECT_EQ(pLeaf->GetKeywordVariants()[0].GetConfidenceThreshold(), static_cast<double>(0.3f));

    // A leaf saved again gets its variants anew and loses any child rows.
    Exec(CString(u"INSERT INTO [SpeechKeywordGroupChildren] ([SpeechKeywordGroupID], [ChildSpeechKeywordGroupID]) VALUES (") +
         Num(leaf.GetId()) + u", 9)");
    CSpeechKeywordGroup again(*pLeaf);
    ASSERT_TRUE(m_pDb->SaveSpeechKeywordGroup(again));
    EXPECT_EQ(Count(u"SpeechKeywordGroupChildren", CString(u"[SpeechKeywordGroupID]=") + Num(leaf.GetId())), 0);
    // Even the lowest variant id of the leaf is now above the first one, so the rows were deleted
    // and inserted again, not updated. Nothing should therefore hold on to a variant id across a
    // save.
    EXPECT_GT(Int(CString(u"SELECT MIN([SpeechKeywordVariantID]) FROM [SpeechKeywordVariant] WHERE [SpeechKeywordGroupID]=") +
                  Num(leaf.GetId())),
              nFirstVariant);
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();
}

// Supplies the backends as the test parameter; without it the tests above would have no parameter
// to run with.
QEL_INSTANTIATE_BACKENDS(ConfigJobLinksTest);

}  // namespace
