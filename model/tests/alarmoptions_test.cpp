// The general alarm options: their two texts, the database rows they are stored as and read from, and the
// pause alarms of the pause reasons that exist.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <tuple>
#include <vector>

#include "model/alarms/alarmoptionbase.h"
#include "model/tests/modeltestutil.h"
#include "testsupport/alarmtestsupport.h"

namespace {

using alarmtest::CAlarmTest;
using alarmtest::U8;

class AlarmOptions : public CAlarmTest {};

using modeltest::Seconds;

using CRowTuple = std::tuple<LONG, bool, LONG>;

std::vector<CRowTuple> Tuples(const std::vector<CAlarmGeneralRow>& rows)
{
    std::vector<CRowTuple> tuples;
    for (const CAlarmGeneralRow& row : rows)
        tuples.emplace_back(row.m_nAlarmId, row.m_bOn, row.m_nValue);
    return tuples;
}

TEST_F(AlarmOptions, DefaultsListOnlyTheAlarmThatCannotBeSwitchedOff)
{
    CAlarmOptionBase options;
    EXPECT_EQ(U8(options.GetString()), "83:0;");
    const struct {
        LONG nCode;
        LONG nThreshold;
    } thresholds[] = {{50, 1},   {10, 100},  {11, 0},   {12, 0},   {80, 1},  {91, 1024},
                      {808, 1},  {809, 100}, {810, 30}, {811, 40}, {812, 80}};
    for (const auto& t : thresholds)
        EXPECT_EQ(options.GetAlarmThreshold(t.nCode), t.nThreshold) << t.nCode;
    EXPECT_FALSE(options.IsAlarmOn(1));
    EXPECT_EQ(options.GetAlarmTime(1).GetTotalSeconds(), 0);
    options.SetAlarmOn(95, true);
    EXPECT_EQ(U8(options.GetString()), "83:0;95:0;");
}

TEST_F(AlarmOptions, EverySwitchOnGivesTheFixedOrder)
{
    CAlarmOptionBase options;
    options.SetFromString(u"1:60;2:61;3:62;4:63;6:64;8:65;9:66;12:3;11:40;10:90;50:2;51:0;52:0;53:0;54:0;55:0;"
                          u"56:0;57:0;58:0;59:0;80:2;81:0;82:0;91:2048;801:0;802:0;803:0;804:0;805:0;806:0;807:0;"
                          u"808:5;809:150;810:20;811:35;812:70;95:0;");
    EXPECT_EQ(U8(options.GetString()),
              "1:60;2:61;3:62;4:63;6:64;8:65;9:66;12:3;11:40;10:90;50:2;51:0;52:0;53:0;54:0;55:0;56:0;57:0;58:0;"
              "59:0;80:2;81:0;82:0;83:0;91:2048;801:0;802:0;803:0;804:0;805:0;806:0;807:0;808:5;809:150;810:20;"
              "811:35;812:70;95:0;");
    EXPECT_EQ(g_nAsserts, 0);
}

TEST_F(AlarmOptions, ReadingSkipsMalformedItemsAndKeepsThresholds)
{
    CAlarmOptionBase options;
    options.SetFromString(u"91:2048;9:90;10:80;");
    EXPECT_TRUE(options.IsAlarmOn(91));
    EXPECT_EQ(options.GetAlarmThreshold(91), 2048);
    EXPECT_TRUE(options.IsAlarmOn(9));
    EXPECT_EQ(options.GetAlarmTime(9).GetTotalSeconds(), 90);

    // An empty text turns every switch off and leaves every threshold as it was.
    options.SetFromString(u"");
    EXPECT_FALSE(options.IsAlarmOn(91));
    EXPECT_FALSE(options.IsAlarmOn(9));
    EXPECT_FALSE(options.IsAlarmOn(10));
    EXPECT_EQ(options.GetAlarmThreshold(91), 2048);
    EXPECT_EQ(options.GetAlarmTime(9).GetTotalSeconds(), 90);
    EXPECT_EQ(options.GetAlarmThreshold(10), 80);

    const char16_t* malformed[] = {u"91:x;", u"91;", u"x:5;", u"91:1:2;", u";;", u"91:", u":5"};
    for (const char16_t* pszText : malformed) {
        options.SetFromString(pszText);
        EXPECT_FALSE(options.IsAlarmOn(91)) << U8(pszText);
        EXPECT_EQ(options.GetAlarmThreshold(91), 2048) << U8(pszText);
    }
    EXPECT_EQ(g_nAsserts, 0);

    // 84 is the switch of 82; 83 is ignored; a code without an entry is a programming error.
    options.SetFromString(u"84:0;83:0;");
    EXPECT_TRUE(options.IsAlarmOn(82));
    EXPECT_EQ(U8(options.GetString()), "82:0;83:0;");
    options.SetFromString(u"7:5;");
    EXPECT_EQ(g_nAsserts, AssertsInDebug(1));
    EXPECT_EQ(U8(options.GetString()), "83:0;");
    options.SetFromString(u"4711:1;");
    EXPECT_EQ(g_nAsserts, AssertsInDebug(2));

    // A mixed text: good items count, bad ones are skipped, entries it does not name are off; 16-bit
    // thresholds take what fits.
    options.SetAlarmOn(95, true);
    options.SetFromString(u"91:2048;91:x;91;9:90;84:0;83:0;10:70000;807:0;809:250;12:-40000;");
    EXPECT_FALSE(options.IsAlarmOn(95));
    EXPECT_EQ(options.GetAlarmThreshold(10), 32767);
    EXPECT_EQ(options.GetAlarmThreshold(12), -32768);
    EXPECT_EQ(U8(options.GetString()),
              "9:90;12:-32768;10:32767;82:0;83:0;91:2048;807:0;808:1;809:250;810:30;811:40;812:80;");
    EXPECT_EQ(g_nAsserts, AssertsInDebug(2));
}

TEST_F(AlarmOptions, VoiceQualityThresholdsTravelOnlyWithItsSwitch)
{
    CAlarmOptionBase options;
    options.SetFromString(u"95:0;");
    EXPECT_EQ(U8(options.GetString()), "83:0;95:0;");

    options.SetFromString(u"807:0;809:250;");
    EXPECT_EQ(U8(options.GetString()), "83:0;807:0;808:1;809:250;810:30;811:40;812:80;");
    options.SetFromString(u"806:0;");  // without 808 to 812: their values stay
    EXPECT_EQ(U8(options.GetString()), "83:0;806:0;");
    EXPECT_EQ(options.GetAlarmThreshold(809), 250);
    // The thresholds can be set without turning voice quality on.
    options.SetFromString(u"810:7;");
    EXPECT_FALSE(options.IsAlarmOn(807));
    EXPECT_EQ(options.GetAlarmThreshold(810), 7);
}

TEST_F(AlarmOptions, PauseAlarmText)
{
    m_pauses.Set({{5, u"Lunch"}, {7, u"Coffee"}, {9, u"Training"}});
    CAlarmOptionBase options;
    EXPECT_EQ(U8(options.GetPauseString()), "5:0:0;7:0:0;9:0:0;");
    options.SetPauseString(u"5:1:300;7:0:60;");
    EXPECT_TRUE(options.IsPauseAlarmEnabled(5));
    EXPECT_EQ(options.GetPauseAlarmTime(5).GetTotalSeconds(), 300);
    EXPECT_FALSE(options.IsPauseAlarmEnabled(7));
    EXPECT_EQ(options.GetPauseAlarmTime(7).GetTotalSeconds(), 60);
    EXPECT_EQ(U8(options.GetPauseString()), "5:1:300;7:0:60;9:0:0;");

    // An item needs three numbers; the others stay as they are. A switch other than 1 is off.
    options.SetPauseString(u"5:1;9:2:30;");
    EXPECT_EQ(g_nAsserts, AssertsInDebug(1));
    EXPECT_EQ(U8(options.GetPauseString()), "5:1:300;7:0:60;9:0:30;");

    EXPECT_FALSE(options.IsPauseAlarmEnabled(-1));
    EXPECT_FALSE(options.IsPauseAlarmEnabled(42));
    EXPECT_EQ(options.GetPauseAlarmTime(42).GetTotalSeconds(), 0);
}

TEST_F(AlarmOptions, CopiesFollowThePauseRegistry)
{
    m_pauses.Set({{5, u"Lunch"}, {7, u"Coffee"}});
    CAlarmOptionBase options;
    CAlarmOptionBase::PauseAlarm entry;
    EXPECT_TRUE(options.FindPauseAlarm(5, entry));
    EXPECT_FALSE(entry.m_bEnabled);
    options.SetPauseString(u"5:1:300;7:1:60;");
    options.SetFromString(u"1:45;");

    m_pauses.Set({{5, u"Lunch"}, {8, u"Meeting"}});  // 7 deleted, 8 new
    CAlarmOptionBase copy(options);
    EXPECT_EQ(U8(copy.GetPauseString()), "5:1:300;8:0:0;");
    EXPECT_FALSE(copy.FindPauseAlarm(7, entry));
    EXPECT_TRUE(copy.FindPauseAlarm(8, entry));
    EXPECT_EQ(U8(copy.GetString()), "1:45;83:0;");
    // The original keeps its entry, but its text lists only reasons that exist.
    EXPECT_TRUE(options.IsPauseAlarmEnabled(7));
    EXPECT_EQ(U8(options.GetPauseString()), "5:1:300;");
}

TEST_F(AlarmOptions, WithoutKnownPauseReasonsNothingIsDropped)
{
    // A process that keeps no pause registry (tools, the configuration database on its own) cannot tell
    // a gone pause reason from a live one: copies and texts keep every entry.
    CAlarmOptionBase options;
    EXPECT_EQ(U8(options.GetPauseString()), "");
    options.SetPauseString(u"9:1:30;4:0:20;");
    const CAlarmOptionBase copy(options);
    EXPECT_EQ(U8(copy.GetPauseString()), "4:0:20;9:1:30;");
    EXPECT_TRUE(copy.IsPauseAlarmEnabled(9));
}

TEST_F(AlarmOptions, StoredRowsSetWhatTheirCodeHolds)
{
    CAlarmOptionBase options;
    const CRowTuple rows[] = {
        {1005, true, 90}, {7, true, 3},  {13, true, 3},   {83, true, 3},   {84, true, 3}, {10, true, 70000},
        {808, false, 12}, {807, true, 0}, {91, true, 70000}, {51, true, 0}, {2, false, 61},
    };
    for (const auto& [nId, bOn, nValue] : rows)
        options.ApplyStoredRow(nId, bOn, nValue);
    EXPECT_TRUE(options.IsPauseAlarmEnabled(5));
    EXPECT_EQ(options.GetPauseAlarmTime(5).GetTotalSeconds(), 90);
    // A stored level is taken as a 16-bit number.
    EXPECT_EQ(options.GetAlarmThreshold(10), 4464);
    EXPECT_EQ(options.GetAlarmThreshold(91), 70000);
    EXPECT_EQ(options.GetAlarmThreshold(808), 12);  // a threshold: its switch is 807's
    EXPECT_FALSE(options.IsAlarmOn(2));
    EXPECT_EQ(options.GetAlarmTime(2).GetTotalSeconds(), 61);
    EXPECT_FALSE(options.IsAlarmOn(82));  // 84 is not read from the table
    EXPECT_EQ(U8(options.GetString()), "10:4464;51:0;83:0;91:70000;807:0;808:12;809:100;810:30;811:40;812:80;");
    EXPECT_FALSE(options.IsPauseAlarmEnabled(6));
    EXPECT_EQ(options.GetPauseAlarmTime(6).GetTotalSeconds(), 0);
    EXPECT_EQ(g_nAsserts, 0);
}

TEST_F(AlarmOptions, RowsOfTheEntriesInTheirSavingOrder)
{
    const CAlarmOptionBase old;
    const std::vector<CAlarmGeneralRow> all = old.GetGeneralRows();
    std::vector<LONG> arrCodes;
    for (const CAlarmGeneralRow& row : all)
        arrCodes.push_back(row.m_nAlarmId);
    // Every entry but 83; 53 is saved before 52.
    const std::vector<LONG> arrExpected = {1,   2,   3,   4,   6,   8,   9,   12,  11,  10,  50,  51, 53,
                                           52,  54,  55,  56,  57,  58,  59,  80,  81,  82,  91,  801, 802,
                                           803, 804, 805, 806, 807, 808, 809, 810, 811, 812, 95};
    EXPECT_EQ(arrCodes, arrExpected);
    EXPECT_EQ(U8(all.front().m_strName), "General Talking");
    EXPECT_EQ(U8(CAlarmOptionBase::GetStoredName(11)), "General busy memeber");
    EXPECT_EQ(CAlarmOptionBase::GetEntryKind(91), CAlarmOptionBase::ENTRY_THRESHOLD32);

    // A span is stored in whole seconds; the thresholds of voice quality with its switch.
    CAlarmOptionBase options;
    options.SetFromString(u"807:0;");
    options.SetAlarmOn(2, true);
    options.SetAlarmTime(2, COleDateTimeSpan(90.6 / 86400.0));
    const std::vector<CRowTuple> rows = Tuples(options.GetGeneralRows());
    EXPECT_EQ(rows[1], CRowTuple(2, true, 91));
    EXPECT_EQ(rows[34], CRowTuple(811, true, 40));
    EXPECT_EQ(g_nAsserts, 0);

    const CAlarmGeneralRow pause = CAlarmOptionBase::MakePauseRow(3, true, COleDateTimeSpan(0, 0, 2, 0));
    EXPECT_EQ(pause.m_nAlarmId, 1003);
    EXPECT_TRUE(pause.m_bOn);
    EXPECT_EQ(pause.m_nValue, 120);
    EXPECT_EQ(U8(pause.m_strName), "Dynamic Pause");

    // A code that has no such member is a programming error.
    EXPECT_FALSE(options.IsAlarmOn(808));  // no switch of its own
    options.SetAlarmTime(10, Seconds(5));  // no time span
    EXPECT_EQ(g_nAsserts, AssertsInDebug(2));
}

TEST_F(AlarmOptions, ChangedRowsOnlyAndVoiceQualityAsAGroup)
{
    const CAlarmOptionBase old;
    CAlarmOptionBase changed(old);
    EXPECT_TRUE(changed.GetGeneralRows(&old).empty());
    changed.SetAlarmTime(2, COleDateTimeSpan(0.2 / 86400.0));  // within half a second: the same
    changed.SetAlarmOn(53, true);
    changed.SetAlarmThreshold(811, 35);
    std::vector<CAlarmGeneralRow> rows = changed.GetGeneralRows(&old);
    const std::vector<CRowTuple> expected = {
        {53, true, 0}, {807, false, 0}, {808, false, 1}, {809, false, 100}, {810, false, 30}, {811, false, 35}, {812, false, 80},
    };
    EXPECT_EQ(Tuples(rows), expected);
    EXPECT_EQ(U8(rows[5].m_strName), "Cati: Voip Voice Quality Mos Treshold");

    // Spans within half a second of each other, or both null, are the same.
    COleDateTimeSpan null;
    null.SetStatus(COleDateTimeSpan::null);
    EXPECT_TRUE(alarmtext::IsSameSpan(Seconds(90), COleDateTimeSpan(90.4 / 86400.0)));
    EXPECT_FALSE(alarmtext::IsSameSpan(Seconds(90), Seconds(91)));
    EXPECT_TRUE(alarmtext::IsSameSpan(null, null));
    EXPECT_FALSE(alarmtext::IsSameSpan(null, Seconds(0)));

    // Each kind by what it holds: a span, a threshold, a switch.
    const struct {
        const char16_t* pszBefore;
        const char16_t* pszAfter;
        std::vector<CRowTuple> rows;
    } cases[] = {
        {u"50:2;", u"50:5;", {{50, true, 5}}},
        {u"9:90;", u"9:91;", {{9, true, 91}}},
        {u"9:90;", u"", {{9, false, 90}}},
        {u"91:10;", u"91:11;", {{91, true, 11}}},
        {u"51:0;", u"52:0;", {{51, false, 0}, {52, true, 0}}},
        {u"807:0;", u"807:0;", {}},
        {u"807:0;", u"807:0;812:81;", {{807, true, 0}, {808, true, 1}, {809, true, 100}, {810, true, 30}, {811, true, 40}, {812, true, 81}}},
    };
    for (const auto& c : cases) {
        CAlarmOptionBase before;
        before.SetFromString(c.pszBefore);
        CAlarmOptionBase after(before);
        after.SetFromString(c.pszAfter);
        EXPECT_EQ(Tuples(after.GetGeneralRows(&before)), c.rows) << U8(c.pszBefore) << " -> " << U8(c.pszAfter);
    }
}

TEST_F(AlarmOptions, ReadersSeeWholeValuesWhileTextsAreApplied)
{
    // The alarm thread reads while a supervisor's texts are applied: every read sees one text or the other.
    m_pauses.Set({{5, u"Lunch"}});
    CAlarmOptionBase options;
    const CString strA = u"1:60;91:2048;807:0;809:250;";
    const CString strB = u"2:30;50:4;";
    options.SetFromString(strA);
    std::atomic<bool> bStop{false};
    std::thread writer([&] {
        for (int i = 0; !bStop.load(); ++i) {
            options.SetFromString(i % 2 ? strA : strB);
            options.SetPauseString(i % 2 ? u"5:1:60;" : u"5:0:30;");
        }
    });
    int nOdd = 0;
    for (int i = 0; i < 2000; ++i) {
        const CString str = options.GetString();
        if (str != CString(u"1:60;83:0;91:2048;807:0;808:1;809:250;810:30;811:40;812:80;") &&
            str != CString(u"2:30;50:4;83:0;"))
            ++nOdd;
        const CAlarmOptionBase copy(options);
        const CString strPause = copy.GetPauseString();
        if (strPause != CString(u"5:1:60;") && strPause != CString(u"5:0:30;") && strPause != CString(u"5:0:0;"))
            ++nOdd;
    }
    bStop = true;
    writer.join();
    EXPECT_EQ(nOdd, 0);
}

}  // namespace
