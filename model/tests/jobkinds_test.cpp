// The job kinds' own values: call-result pair texts, schedule timings and their copies, keyword groups
// that are either leaves or composites.
#include <gtest/gtest.h>

#include "model/jobs/contactlistjobupdatedata.h"
#include "model/jobs/jobschedule.h"
#include "model/jobs/speechkeywordgroup.h"
#include "model/lists/contactlistmailingparameters.h"

TEST(JobKinds, CallResultPairTextsKeepOnlyEntriesOfTwoNumbers)
{
    const struct {
        const char16_t* pszText;
        const char16_t* pszReadBack;
    } cases[] = {
        {u"", u""},
        {u"7:2;5:0;9;", u"5:0;7:2;"},        // sorted; an entry of one number is skipped
        {u"5:2;7;8:1:2;", u"5:2;"},           // three numbers are skipped too
        {u"5:-1;x:1;5:-1;", u"5:-1;"},        // a word is no number; a repeated pair is kept once
        {u"70000:1", u"4464:1;"},             // cut to 16 bits
    };
    for (const auto& c : cases) {
        CCallResultPairs pairs{{1, 1}};
        CallResultPairsFromText(CString(c.pszText), pairs);
        EXPECT_EQ(CallResultPairsToText(pairs), CString(c.pszReadBack)) << CString(c.pszText).ToUtf8();
    }
}

TEST(JobKinds, MailingSpanIsReadAndWrittenInWholeMinutes)
{
    CContactListMailingParameters parameters;
    EXPECT_EQ(parameters.m_odtsTimeSinceLastReminder.GetStatus(), COleDateTimeSpan::null);
    EXPECT_EQ(parameters.GetTimeSinceLastReminderMinutes(), 0);
    parameters.SetTimeSinceLastReminderMinutes(90);
    EXPECT_EQ(parameters.m_odtsTimeSinceLastReminder.GetStatus(), COleDateTimeSpan::valid);
    EXPECT_EQ(parameters.m_odtsTimeSinceLastReminder.GetHours(), 1);
    EXPECT_EQ(parameters.m_odtsTimeSinceLastReminder.GetMinutes(), 30);
    EXPECT_EQ(parameters.GetTimeSinceLastReminderMinutes(), 90);
    // Just under a minute counts as the whole minute (half a second away from zero).
    parameters.m_odtsTimeSinceLastReminder = COleDateTimeSpan(59.6 / 86400.0);
    EXPECT_EQ(parameters.GetTimeSinceLastReminderMinutes(), 1);
}

TEST(JobKinds, UpdateFieldsFromTextSelectNamedFields)
{
    CContactListJobUpdateData job;
    EXPECT_EQ(job.GetFieldUpdateType(), CContactListJobUpdateData::FieldUpdateAll);
    job.SetUpdateFieldsText(CString(u"Name\rCity"));
    EXPECT_EQ(job.GetFieldUpdateType(), CContactListJobUpdateData::FieldUpdateSelected);
    EXPECT_EQ(job.GetUpdateFields(), (std::vector<CString>{CString(u"Name"), CString(u"City")}));
}

TEST(JobKinds, ScheduleTimingsTakeTheirKindAndCopiesOwnTheirTiming)
{
    for (int nType : {-1, 0, 1, 2, 3, 7}) {
        CJobSchedule schedule(nType);
        EXPECT_EQ(schedule.GetTimingType(), nType >= 0 && nType <= 3 ? nType : 0) << nType;
        EXPECT_EQ(schedule.GetJobLinkId(), -1);
        EXPECT_FALSE(schedule.IsEnabled());
    }

    CJobSchedule weekly(CJobScheduleTiming::TIMING_WEEKLY);
    CTimingFlags<7>& days = weekly.GetWeeklyTiming()->GetWeekDays();
    EXPECT_EQ(days.GetMask(), 127);  // every day by default
    days.SetMask(69);
    EXPECT_TRUE(days.Get(0) && days.Get(2) && days.Get(6) && !days.Get(1));
    days.Set(7, true);  // outside the week: nothing
    days.Set(-1, true);
    EXPECT_EQ(days.GetMask(), 69);
    EXPECT_EQ(weekly.GetDailyTiming(), nullptr);

    // Repeat settings outside one day are not taken.
    const std::shared_ptr<CJobScheduleTiming>& pTiming = weekly.GetTiming();
    pTiming->SetRepeatInterval(15);
    pTiming->SetRepeatInterval(1440);
    pTiming->SetRepeatTime(-1);
    EXPECT_EQ(pTiming->GetRepeatInterval(), 15);
    EXPECT_EQ(pTiming->GetRepeatTime(), 0);

    // An edited copy never changes the version it was made from.
    CJobSchedule copy(weekly);
    copy.GetWeeklyTiming()->GetWeekDays().SetMask(1);
    copy.GetTiming()->SetRepeatInterval(30);
    EXPECT_EQ(weekly.GetWeeklyTiming()->GetWeekDays().GetMask(), 69);
    EXPECT_EQ(weekly.GetTiming()->GetRepeatInterval(), 15);
    CJobSchedule assigned;
    assigned = copy;
    EXPECT_EQ(assigned.GetTimingType(), CJobScheduleTiming::TIMING_WEEKLY);
    EXPECT_NE(assigned.GetTiming(), copy.GetTiming());
    EXPECT_EQ(assigned.GetWeeklyTiming()->GetWeekDays().GetMask(), 1);
}

TEST(JobKinds, KeywordGroupIsEitherLeafOrComposite)
{
    CSpeechKeywordGroup composite;
    EXPECT_TRUE(composite.AddKeywordGroupId(5));
    EXPECT_TRUE(composite.AddKeywordGroupId(5));  // repeats are the caller's matter
    EXPECT_FALSE(composite.AddKeywordVariant(CSpeechKeywordVariant(CString(u"en"), CString(u"hello"), 0.5)));

    CSpeechKeywordGroup leaf;
    EXPECT_TRUE(leaf.AddKeywordVariant(CSpeechKeywordVariant(CString(u"en"), CString(u"hello"), 0.5)));
    EXPECT_FALSE(leaf.AddKeywordGroupId(5));
    EXPECT_EQ(composite.GetKeywordGroupIds().size(), 2u);
    EXPECT_EQ(leaf.GetKeywordVariants().size(), 1u);
}
