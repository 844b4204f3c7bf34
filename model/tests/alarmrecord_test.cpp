/*
 * Exercises alarms from their texts to their storage: title and amount by code, the property list,
 * the statistics row, the writer and the registry. The cases build alarms with MakeAlarm and move
 * CAlarmTestClock by hand, so running times come out as exact seconds. Store inserts an alarm
 * through the statistics writer and gives it its id; Add then publishes it in the registry, where
 * StopRunningAlarm and WriteOpenAlarms find it by that id. Writer and registry belong to CAlarm as
 * a whole, not to one alarm, so the order of the steps in a test matters.
 */
#include <gtest/gtest.h>

#include "model/alarms/alarm.h"
#include "model/alarms/openalarmmap.h"
#include "model/tests/alarmtestsupport.h"
#include "tevcmn/propertylist.h"

namespace {

using alarmtest::CAlarmTest;
using alarmtest::CAlarmTestClock;
using xmltest::AssertsInDebug;
using xmltest::g_nAsserts;

class AlarmRecord : public CAlarmTest {};

// Sets the code and the name only. With the default empty name the alarm falls back on the
// standard title of its code, which several cases rely on.
CAlarm MakeAlarm(LONG nCode, LPCTSTR pszName = u"")
{
    CAlarm alarm;
    alarm.SetCode(nCode);
    alarm.SetName(pszName);
    return alarm;
}

TEST_F(AlarmRecord, TitleIsTheNameOrTheStandardTitleOfTheKind)
{
    // Codes 55 and 7 both end with an empty title, but only 7, checked after the table, raises an
    // assert: 55 is a known kind without a standard title.
    const struct {
        LONG nCode;
        LPCTSTR pszName;
        LPCTSTR pszTitle;
    } cases[] = {
        {101, u"", u"Agent has been talking for too long"},
        {101, u"Own title", u"Own title"},
        {81, u"", u"TevraExt.dll version "},  // the placeholder is filled with the empty name
        {14, u"", u"Agent has been in pause for too long (general)"},
        {701, u"", u"ReportingService isseus"},
        {750, u"", u"Export Service issues"},
        {55, u"", u""},  // reported kinds bring their title
        {807, u"", u"Voip Soft Phone: Sound quality problems"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeAlarm(c.nCode, c.pszName).GetTitle(), CString(c.pszTitle)) << c.nCode;
    // The count must still be zero here, so that the assert expected below can only come from code
    // 7.
    EXPECT_EQ(g_nAsserts, 0);
    EXPECT_EQ(MakeAlarm(7).GetTitle(), CString());
    EXPECT_EQ(g_nAsserts, AssertsInDebug(1));
}

TEST_F(AlarmRecord, AmountsInTheFormatOfTheKind)
{
    // The code picks the unit and the layout. 3725 seconds are 1 h 2 min 5 s and show as 02:05
    // under code 1, while 90061 = 86400 + 3600 + 60 + 1 shows the day and the hours under code 50.
    // Code 91 takes megabytes: 4096 / 1024 gives 4.00 GB. Code 312 keeps three significant digits.
    const struct {
        LONG nCode;
        double dAmount;
        LPCTSTR pszText;
    } cases[] = {
        {1, 3725, u"02:05"},  // whole hours are not shown
        {1, 59.9, u"00:59"},  // truncated to whole seconds
        {10, 0.5, u"0.5%"},
        {10, 66.666666, u"66.7%"},
        {12, 3, u"3"},
        {312, 12345, u"1.23e+04"},
        {50, 90061, u"1 Day(s) 01:01:01"},
        {91, 4096, u"4.00 GB"},  // 4294967296 bytes: no 32-bit wrap
        {91, 2048, u"2.00 GB"},
        {90, 5, u"---"},
        {803, 61, u"01:01"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeAlarm(c.nCode).FormatAmount(c.dAmount), CString(c.pszText)) << c.nCode << " " << c.dAmount;
    EXPECT_EQ(g_nAsserts, 0);
    // A code without a format gives an empty text and an assert, unlike code 90, whose dashes are
    // a regular result.
    EXPECT_EQ(MakeAlarm(99).FormatAmount(1), CString());
    EXPECT_EQ(g_nAsserts, AssertsInDebug(1));
}

TEST_F(AlarmRecord, PropertyListCarriesTheTitleOnlyForKindsThatSendIt)
{
    // The alarm has a name of its own, so a missing Title below is due to its code and not to an
    // empty name.
    CAlarm talking = MakeAlarm(1, u"Talking");
    CPropertyList list(talking.ToPropertyList());
    EXPECT_FALSE(list.HasProperty(u"Title"));
    EXPECT_FALSE(list.HasProperty(u"Running"));
    EXPECT_TRUE(list.HasProperty(u"ValFromRunning"));

    talking.StartRunning();
    list.SetString(talking.ToPropertyList());
    EXPECT_TRUE(list.HasProperty(u"Running"));

    // The standard title of code 14 does not mention the pause reason, so a receiver could not
    // rebuild this name from the code; it has to travel in the list.
    CAlarm pause = MakeAlarm(14, u"Lunch (General)");
    list.SetString(pause.ToPropertyList());
    EXPECT_EQ(list.GetPropertyString(u"Title"), CString(u"Lunch (General)"));

    // A receiver without the title takes the standard one of the code.
    CAlarm received;
    // The standard title ends up in the name itself, as GetName shows, and is not just substituted
    // when GetTitle is called.
    received.FromPropertyList(u"Code=312");
    EXPECT_EQ(received.GetName(), CString(u"Outbound group does not have enough free members"));
}

TEST_F(AlarmRecord, PropertyListRoundTrip)
{
    // Code 55 has no standard title, so this name can only reach the copy through the list.
    CAlarm alarm = MakeAlarm(55, u"Disk D: 2% free");
    alarm.SetId(17);
    alarm.SetCallId(4);
    alarm.SetAcknowledged(true);
    alarm.SetThreshold(1.5);
    alarm.SetValue(2.25);
    alarm.SetTimeNow();
    alarm.SetUTCOff(-120);
    alarm.SetSource(u"Vocatra: Low free disk space");
    alarm.SetDeleted(true);
    alarm.SetObjectId(9);  // not part of the exchange form

    CAlarm copy;
    copy.FromPropertyList(alarm.ToPropertyList());
    EXPECT_EQ(copy.GetId(), 17);
    EXPECT_EQ(copy.GetCallId(), 4);
    EXPECT_EQ(copy.GetCode(), 55);
    EXPECT_TRUE(copy.IsAcknowledged());
    EXPECT_EQ(copy.GetThreshold(), 1.5);
    EXPECT_EQ(copy.GetValue(), 2.25);
    // The clock is not advanced in this test, so the time taken by SetTimeNow is still the current
    // one.
    EXPECT_EQ(copy.GetTime(), CAlarmTestClock::Get());
    EXPECT_EQ(copy.GetUTCOff(), -120);
    EXPECT_EQ(copy.GetName(), CString(u"Disk D: 2% free"));
    EXPECT_EQ(copy.GetSource(), CString(u"Vocatra: Low free disk space"));
    EXPECT_TRUE(copy.IsDeleted());
    EXPECT_EQ(copy.GetObjectId(), 0);
}

TEST_F(AlarmRecord, RunningValueIsTheWholeRunningTimeAndSurvivesTheStop)
{
    CAlarm alarm = MakeAlarm(803);
    // Set before the start, 70 becomes the reported value. It stays hidden behind the running time
    // but is what the property list carries at the end.
    alarm.SetValue(70);
    alarm.StartRunning();
    alarm.SetValue(99);  // ignored while the value is the running time
    CAlarmTestClock::Advance(42);
    EXPECT_EQ(alarm.GetValue(), 42);
    EXPECT_EQ(alarm.GetValueText(), CString(u"00:42"));
    alarm.StopRunning();
    CAlarmTestClock::Advance(100);
    // Still 42 and not 142: stopping freezes the running time, and the value does not fall back to
    // 70.
    EXPECT_EQ(alarm.GetValue(), 42);
    // The exchange form keeps the reported value, not the running time.
    CPropertyList list(alarm.ToPropertyList());
    // 70 shows two things at once: the 99 set during the run was dropped, and the 42 seconds did
    // not overwrite the reported value.
    EXPECT_EQ(list.GetPropertyDouble(u"Value"), 70);
}

TEST_F(AlarmRecord, StatisticsRowPutsTheObjectIntoTheColumnOfItsKind)
{
    const struct {
        LONG nCode;
        LONG CAlarmStatisticsRow::*pnColumn;  // null: no object column
        bool bSource;
    } cases[] = {
        {1, &CAlarmStatisticsRow::m_nAgentId, false},        {806, &CAlarmStatisticsRow::m_nAgentId, false},
        {8, &CAlarmStatisticsRow::m_nInboundGroupId, false}, {312, &CAlarmStatisticsRow::m_nOutboundGroupId, false},
        {413, &CAlarmStatisticsRow::m_nInboundNumberId, false}, {503, &CAlarmStatisticsRow::m_nEmailBoxId, false},
        {84, &CAlarmStatisticsRow::m_nSurveyId, false},      {57, nullptr, true},
        {601, nullptr, true},                                {750, nullptr, true},
        {91, nullptr, false},
    };
    // The object columns that are checked for each code. A column missing from this list could be
    // filled wrongly without a case failing.
    LONG CAlarmStatisticsRow::*const columns[] = {
        &CAlarmStatisticsRow::m_nAgentId,         &CAlarmStatisticsRow::m_nInboundGroupId,
        &CAlarmStatisticsRow::m_nOutboundGroupId, &CAlarmStatisticsRow::m_nInboundNumberId,
        &CAlarmStatisticsRow::m_nEmailBoxId,      &CAlarmStatisticsRow::m_nSurveyId,
    };
    for (const auto& c : cases) {
        CAlarm alarm = MakeAlarm(c.nCode);
        // Object id and source are set for all codes alike, so whatever the row leaves out was
        // left out because of the code.
        alarm.SetObjectId(33);
        alarm.SetSource(u"origin");
        const CAlarmStatisticsRow row = alarm.GetStatisticsRow();
        // Exactly the column of the case may hold 33 and the others must be 0. A null column
        // equals none of them, so there all six must be 0.
        for (auto pnColumn : columns)
            EXPECT_EQ(row.*pnColumn, pnColumn == c.pnColumn ? 33 : 0) << c.nCode;
        EXPECT_EQ(row.m_strSource, CString(c.bSource ? u"origin" : u"")) << c.nCode;
    }

    CAlarm alarm = MakeAlarm(1);
    EXPECT_TRUE(alarm.GetStatisticsRow().m_bUTCOffsetAgentNull);
    alarm.SetUTCOff(60);
    EXPECT_FALSE(alarm.GetStatisticsRow().m_bUTCOffsetAgentNull);
    EXPECT_EQ(alarm.GetStatisticsRow().m_nUTCOffsetAgent, 60);
    EXPECT_EQ(alarm.GetStatisticsRow().m_strName, CString(u"Agent has been talking for too long (general)"));
}

TEST_F(AlarmRecord, NewAlarmsGetTheirIdFromTheWriterStoredOnesArePosted)
{
    CAlarm alarm = MakeAlarm(90);
    EXPECT_EQ(alarm.Store(), 1);
    EXPECT_EQ(alarm.GetId(), 1);
    ASSERT_EQ(m_writer.Inserted().size(), 1u);
    EXPECT_EQ(m_writer.Inserted()[0].GetCode(), 90);

    alarm.SetValue(5);
    // Starts as false, so the true below must have been written by PostUpdate.
    bool bHandedOver = false;
    EXPECT_EQ(alarm.PostUpdate(&bHandedOver), 1);
    EXPECT_TRUE(bHandedOver);
    ASSERT_EQ(m_writer.Posted().size(), 1u);
    EXPECT_EQ(m_writer.Posted()[0].GetValue(), 5);
    EXPECT_EQ(m_writer.Inserted().size(), 1u);

    // A writer that cannot take the copy, a row that cannot be inserted, no writer at all.
    CAlarm refused = MakeAlarm(90);
    m_writer.Refuse(true);
    // The flag is still true from the successful post, so this call has to clear it as well as
    // return -1.
    EXPECT_EQ(refused.PostUpdate(&bHandedOver), -1);
    EXPECT_FALSE(bHandedOver);
    // Accepting again before the insert is made to fail leaves the failed insert as the one reason
    // for the -1 of Store.
    m_writer.Refuse(false);
    m_writer.FailInsert(true);
    EXPECT_EQ(refused.Store(), -1);
    // Removes the writer for all alarms, not just for this one, hence the last step of the test.
    CAlarm::SetStatisticsWriter(nullptr);
    EXPECT_EQ(alarm.PostUpdate(&bHandedOver), -1);
    EXPECT_FALSE(bHandedOver);
}

TEST_F(AlarmRecord, AlarmsWithOneTitleLiveSideBySideInTheRegistry)
{
    // Same code and same name, different ids: a registry that also demanded unique names would
    // refuse the second Add.
    for (LONG nId = 1; nId <= 3; ++nId) {
        auto pAlarm = std::make_shared<CAlarm>(MakeAlarm(90, u"Check log file for errors !"));
        pAlarm->SetId(nId);
        EXPECT_TRUE(CAlarm::Add(pAlarm, true)) << nId;
    }
    EXPECT_EQ(CAlarm::GetRegistry().GetCount(), 3);
}

TEST_F(AlarmRecord, StoppingARunningAlarmPublishesAndWritesTheStoppedVersion)
{
    auto pAlarm = std::make_shared<CAlarm>(MakeAlarm(803));
    pAlarm->StartRunning();
    // Has to come before Add, because the id given here is the one the registry and
    // StopRunningAlarm use. It counts as an insert, so Posted stays empty until the stop.
    pAlarm->Store();
    CAlarm::Add(pAlarm, true);
    CAlarmTestClock::Advance(30);

    CAlarm::StopRunningAlarm(pAlarm->GetId());
    std::shared_ptr<const CAlarm> pStored = CAlarm::GetObject(pAlarm->GetId());
    ASSERT_TRUE(pStored);
    EXPECT_FALSE(pStored->GetRunning().IsRunning());
    EXPECT_TRUE(pAlarm->GetRunning().IsRunning());  // published versions stay as they were
    ASSERT_EQ(m_writer.Posted().size(), 1u);
    EXPECT_EQ(m_writer.Posted()[0].GetValue(), 30);

    // An unknown id and -1 are ignored: nothing more is posted.
    CAlarm::StopRunningAlarm(999);
    CAlarm::StopRunningAlarm(-1);
    EXPECT_EQ(m_writer.Posted().size(), 1u);
}

TEST_F(AlarmRecord, OpenAlarmMapWritesTheAlarmsItStillHolds)
{
    COpenAlarmMap map;
    LONG nId = 0;
    EXPECT_FALSE(map.GetAlarmId(1, nId));
    // The codes are entered out of order, so that the sequence 2, 3 at the end proves sorting by
    // code and not by insertion.
    for (LONG nCode : {4, 2, 3}) {
        auto pAlarm = std::make_shared<CAlarm>(MakeAlarm(nCode));
        pAlarm->Store();
        CAlarm::Add(pAlarm, true);
        map.SetAlarmId(nCode, pAlarm->GetId());
    }
    map.SetAlarmId(6, 77);  // gone from the registry
    map.SetAlarmId(9, 5);
    map.SetAlarmId(9, 6);   // replaces
    EXPECT_TRUE(map.GetAlarmId(9, nId));
    EXPECT_EQ(nId, 6);
    map.RemoveAlarmId(9);
    map.RemoveAlarmId(4);
    EXPECT_FALSE(map.GetAlarmId(4, nId));

    // Of the codes 2, 3, 4, 6 and 9, the last and 4 were removed and the id of 6 is not in the
    // registry, which leaves two alarms to post.
    map.WriteOpenAlarms();
    const std::vector<CAlarm> arrPosted = m_writer.Posted();
    ASSERT_EQ(arrPosted.size(), 2u);
    EXPECT_EQ(arrPosted[0].GetCode(), 2);  // code order
    EXPECT_EQ(arrPosted[1].GetCode(), 3);
}

}  // namespace
