// Callback options: the per-result flags and the list of results that wait out suspensions, the XML
// element with its per-result entries, and where callbacks fall in the shift plan.
#include <gtest/gtest.h>

#include <vector>

#include "model/contacts/call.h"
#include "model/contacts/callbackoptions.h"
#include "model/tests/xmltestutil.h"
#include "platform/coll.h"

namespace {

using xmltest::XmlOf;

// Counts overlapping hits too, because each search resumes one unit after the start of the last
// hit. A tag is therefore passed with its trailing space: "<CallbackOption " does not match the
// enclosing "<CallbackOptions" element, which would add one to every count.
int Count(const CString& strText, const char16_t* pszPart)
{
    int nCount = 0;
    for (int n = strText.Find(pszPart); n >= 0; n = strText.Find(pszPart, n + 1)) ++nCount;
    return nCount;
}

// Nodes are added in the order given, which the tests rely on when they speak of a shift's first
// window. In a node the first number is the weekday with Monday as 0, then come start and end in
// minutes of the day: (0, 480, 720) is Monday 08:00 to 12:00.
CShift Shift(SHORT nNumber, std::initializer_list<CShiftNode> nodes, bool bLastResort = false)
{
    CShift shift(nNumber);
    shift.SetLastResort(bLastResort);
    for (const CShiftNode& node : nodes) shift.AddShiftNode(node);
    return shift;
}

// Hands over a complete array, so the position in the list decides which shift is found first,
// while the number inside each shift is what the calls refer to.
void SetPlan(CCallbackOptions& options, std::initializer_list<CShift> shifts)
{
    CShiftArray arr;
    for (const CShift& shift : shifts) arr.Add(shift);
    options.SetShifts(arr);
}

// Builds a call history from shift numbers alone, oldest first, so the last number is the shift of
// the latest call. 0 marks a call made outside every shift. No time is set, so the tests built on
// this depend on order and counts only.
std::vector<CCall> Calls(std::initializer_list<LONG> shifts)
{
    std::vector<CCall> calls;
    for (LONG n : shifts) {
        calls.emplace_back();
        calls.back().SetShift(n);
    }
    return calls;
}

// 2026-03-02 is a Monday.
COleDateTime Monday(int nHour, int nMinute, int nDaysOn = 0)
{
    // nDaysOn is added to the day of the month, so the sum has to stay within March, which allows
    // at most 29. With 6 it gives Sunday, March 8.
    return COleDateTime(2026, 3, 2 + nDaysOn, nHour, nMinute, 0);
}

// Comparing as text to the minute avoids comparing the floating-point dates themselves and makes a
// failure readable.
std::string Text(const COleDateTime& odt)
{
    return CString(odt.Format(u"%Y-%m-%d %H:%M")).ToUtf8();
}

TEST(CallbackOptions, FlagsDelaysAndTheResultsThatWaitOutSuspensions)
{
    CCallbackOptions options;
    EXPECT_EQ(CString(), options.FormatDelaySuspendResults());
    // A result that nobody configured still has a delay: one hour.
    EXPECT_EQ(COleDateTimeSpan(0, 1, 0, 0), options.GetDelay(1));
    options.SetDelayDay(3, 2);
    options.SetDelayHour(3, 4);
    options.SetDelayMinute(3, 5);
    // The three setters each fill their own part and leave the others alone, giving 2 days, 4
    // hours and 5 minutes.
    EXPECT_EQ(COleDateTimeSpan(2, 4, 5, 0), options.GetDelay(3));
    // Type 1 and the suspension flag are one setting seen from two sides, as are type 2 and the
    // next-shift flag. So code 3 enters the list through its type and code 7 through its flag,
    // while code 8, being of type 2, stays out.
    options.SetNextAttemptType(3, 1);
    options.SetDelaySuspend(7, true);
    options.SetNextShift(8, true);
    EXPECT_EQ(CString(u"3,7"), options.FormatDelaySuspendResults());
    EXPECT_TRUE(options.GetNextShift(8));
    EXPECT_EQ(2, options.GetNextAttemptType(8));
    // A type set afterwards clears the other flag.
    options.SetNextAttemptType(8, 1);
    // Type 1 has replaced type 2 for code 8, so the two flags can't both be on for one result.
    EXPECT_FALSE(options.GetNextShift(8));
    EXPECT_TRUE(options.GetDelaySuspend(8));
    // The codes used here end at 29; asking for 30 answers false instead of failing.
    EXPECT_FALSE(options.GetDelaySuspend(30));
}

TEST(CallbackOptionsXml, ElementReadsBackWhole)
{
    CCallbackOptions options;
    // Code 29 is special: its attempts are the limit on all calls together and are written as
    // MaxTotalCalls, not as an entry of their own.
    options.SetAttempts(29, 12);
    options.SetAttempts(4, 7);
    options.SetDelay(4, 1, 2, 3);
    options.SetNextAttemptType(4, 2);
    options.SetNextAttemptType(6, 1);
    options.SetNoFreshCallsOutsideShifts(false);
    options.SetForceUnusedContacts(true);
    options.SetForceUnusedContactsLevel(0.25);
    // The script carries a less-than sign, quotes and line breaks, so both the escaping on writing
    // and the reading back are exercised.
    options.SetCallbackScript(u"If a < b Then\r\n  c = \"d\"\r\nEnd If");
    SetPlan(options, {Shift(1, {CShiftNode(0, 480, 720)}), Shift(2, {CShiftNode(4, 1080, 1440)}, true)});
    const CString strXml = XmlOf(options);
    // Position 0 means that nothing, such as an XML declaration, precedes the element. The
    // attributes are expected in alphabetical order, so a new one has to be fitted into this text
    // at its place.
    EXPECT_EQ(0, strXml.Find(u"<CallbackOptions ForceUnusedContacts=\"true\" ForceUnusedContactsLevel=\"0.25\" "
                             u"MaxTotalCalls=\"12\" NoFreshCallsOutsideShifts=\"false\">"))
        << xmltest::U8(strXml);
    // One entry per code 1 to 28; code 29 is the attribute.
    EXPECT_EQ(28, Count(strXml, u"<CallbackOption "));
    EXPECT_GE(strXml.Find(u"<CallbackOption Attempts=\"7\" CallResult=\"4\" DelayDay=\"1\" DelayHour=\"2\" DelayMinute=\"3\" "
                          u"NextAttemptType=\"2\" />"),
              0);
    EXPECT_EQ(-1, strXml.Find(u"CallResult=\"29\""));
    EXPECT_GE(strXml.Find(u"<CallbackScript>If a &lt; b Then"), 0);
    EXPECT_GE(strXml.Find(u"<Shifts><Shift "), 0);

    // Reads into fresh options, so whatever the XML failed to carry would show up as a default
    // value and break the equality.
    CCallbackOptions read;
    read.LoadFromXml(xmltest::Parse(strXml).get());
    EXPECT_TRUE(read.IsEqual(options)) << xmltest::U8(XmlOf(read));
    // Index 1 holds shift number 2: the order of the plan survives the round trip.
    EXPECT_EQ(2, read.GetShifts()[1].GetShiftNumber());
    EXPECT_TRUE(read.GetShifts()[1].IsLastResort());
}

TEST(CallbackOptionsXml, EntriesSetOnlyWhatTheyCarry)
{
    CCallbackOptions options;
    const CCallbackOptions defaults;
    // An entry without a code, one above the range and one below it. Each tries to set 9 attempts
    // and must be passed over without spoiling the load.
    const char16_t* const texts[] = {
        u"<CallbackOptions><CallbackOption Attempts=\"9\" /></CallbackOptions>",
        u"<CallbackOptions><CallbackOption CallResult=\"30\" Attempts=\"9\" /></CallbackOptions>",
        u"<CallbackOptions><CallbackOption CallResult=\"0\" Attempts=\"9\" /></CallbackOptions>",
    };
    // The same options go through all three loads, so a change made by an earlier text would still
    // be caught by the later comparisons.
    for (const char16_t* pszText : texts) {
        options.LoadFromXml(xmltest::Parse(pszText).get());
        EXPECT_TRUE(options.IsEqual(defaults)) << CString(pszText).ToUtf8();
    }
    options.LoadFromXml(xmltest::Parse(u"<CallbackOptions><CallbackOption CallResult=\"5\" Attempts=\"9\" /></CallbackOptions>").get());
    EXPECT_EQ(9, options.GetAttempts(5));
    CCallbackOptions expected;
    // The entry named only its attempts, so the expected options differ from the defaults in that
    // single value; delay and type stay as they were.
    expected.SetAttempts(5, 9);
    EXPECT_TRUE(options.IsEqual(expected));
    // Code 29 has an entry only when one is sent: it sets the calls in total.
    options.LoadFromXml(
        xmltest::Parse(u"<CallbackOptions><CallbackOption CallResult=\"29\" Attempts=\"3\" NextAttemptType=\"2\" /></CallbackOptions>").get());
    EXPECT_EQ(3, options.GetAttempts(29));
    EXPECT_EQ(2, options.GetNextAttemptType(29));
}

TEST(CallbackOptionsXml, SelectionsEntriesAndDifferences)
{
    CCallbackOptions options;
    CDWordArray arrCodes;
    // Of the four selected codes 0 and 29 yield no entry, and the remaining two keep the order of
    // the selection: 5 before 2, not sorted.
    for (DWORD n : {5u, 29u, 2u, 0u}) arrCodes.Add(n);
    XmlSharedObjectList list;
    XmlChildArgs args;
    args.pIds = &arrCodes;
    args.pSharedList = &list;
    options.WriteCallbackOptionEntries(args);
    ASSERT_EQ(2u, list.size());
    // The cast is to a reference, so an object of another type throws and fails the test instead
    // of giving a null pointer to read through.
    EXPECT_EQ(5, dynamic_cast<const CCallbackOptionSerializer&>(*list[0]).m_nCallResult);
    EXPECT_EQ(2, dynamic_cast<const CCallbackOptionSerializer&>(*list[1]).m_nCallResult);

    // Entries equal only in every value and presence.
    const CCallbackOptionSerializer& entry = dynamic_cast<const CCallbackOptionSerializer&>(*list[0]);
    CCallbackOptionSerializer other(entry);
    EXPECT_TRUE(other.Equals(entry));
    other.m_nCallResult = 6;
    EXPECT_FALSE(other.Equals(entry));
    CCallbackOptionSerializer absent(entry);
    // Only the presence flag changes and the delay value stays the same, yet the entries must
    // count as different: absent and present with an equal value are not the same thing in a
    // delta.
    absent.m_bHasDelayDay = false;
    EXPECT_FALSE(absent.IsEqual(&entry));
    // An entry that lacks a value does not write it; the code is written in every selection.
    CCallbackOptionSerializer partial(false);
    // Constructed with false, the entry starts with nothing marked as present, so the code is the
    // single attribute written.
    partial.m_bHasCallResult = true;
    partial.m_nCallResult = 4;
    EXPECT_EQ(CString(u"<CallbackOption CallResult=\"4\" />"), XmlOf(partial));

    // A changed entry sends all entries again; an unchanged script is left out.
    CCallbackOptions changed(options);
    // One changed value for code 3 brings back all 28 entries, since the entries are compared and
    // sent as one block.
    changed.SetAttempts(3, 8);
    const CString strDelta = CXmlSerializable::WriteDeltaXml(&changed, &options);
    EXPECT_EQ(28, Count(strDelta, u"<CallbackOption ")) << xmltest::U8(strDelta);
    EXPECT_EQ(-1, strDelta.Find(u"<CallbackScript>"));
    changed.SetCallbackScript(u"x");
    EXPECT_GE(CXmlSerializable::WriteDeltaXml(&changed, &options).Find(u"<CallbackScript>x</CallbackScript>"), 0);
}

// The search starts after the shift of the last call and wraps around. A last-resort shift is
// taken only if it has fewer calls than the least-used ordinary shift. With shift 2 as last resort
// and calls 3, 1, 1 the counts are 2, 0 and 1; 0 is below 1, so 2 is chosen. With calls 2, 3, 1, 1
// they are 2, 1 and 1; 1 is not below 1, so the search goes on to 3.
TEST(CallbackShifts, NextShiftRotatesAndSparesLastResortShifts)
{
    const CShiftNode node(0, 480, 720);
    const struct {
        const char* pszName;
        // Entry i belongs to shift number i + 1; its length also sets the number of shifts in the
        // plan.
        std::vector<bool> lastResort;
        std::initializer_list<LONG> calls;
        LONG nExpected;
    } cases[] = {
        {"after the last shift comes the first", {false, false, false}, {1, 2, 3}, 1},
        {"the shift after the last call's", {false, false, false}, {3, 1}, 2},
        {"a call outside every shift: the first", {false, false, false}, {2, 0}, 1},
        {"a last-resort shift used less than every ordinary one", {false, true, false}, {3, 1, 1}, 2},
        {"one used as often as the least-used ordinary one is passed over", {false, true, false}, {2, 3, 1, 1}, 3},
        {"every shift last-resort: the next one at once", {true, true, true}, {1, 1, 2, 3, 1}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        CCallbackOptions options;
        CShiftArray arr;
        // Every shift gets the same Monday window, so start and length are equal in all cases and
        // only the number tells which shift was chosen.
        for (size_t i = 0; i < c.lastResort.size(); ++i) arr.Add(Shift(static_cast<SHORT>(i + 1), {node}, c.lastResort[i]));
        options.SetShifts(arr);
        LONG nShift = -1;
        COleDateTime odtStart;
        LONG nLength = 0;
        EXPECT_TRUE(options.GetNextCallbackShift(Calls(c.calls), Monday(10, 0), nShift, odtStart, nLength));
        EXPECT_EQ(c.nExpected, nShift);
        EXPECT_EQ("2026-03-02 08:00", Text(odtStart));
        EXPECT_EQ(240, nLength);
    }
    // No calls, no shifts, or a chosen shift without windows: no next shift.
    CCallbackOptions options;
    LONG nShift = 0;
    COleDateTime odtStart;
    LONG nLength = 0;
    EXPECT_FALSE(options.GetNextCallbackShift(Calls({1}), Monday(10, 0), nShift, odtStart, nLength));
    // A plan whose only shift has no windows: it can be chosen, but there is no period to return.
    SetPlan(options, {Shift(1, {})});
    EXPECT_FALSE(options.GetNextCallbackShift(Calls({}), Monday(10, 0), nShift, odtStart, nLength));
    EXPECT_FALSE(options.GetNextCallbackShift(Calls({1}), Monday(10, 0), nShift, odtStart, nLength));
}

TEST(CallbackShifts, WindowOfAShift)
{
    CCallbackOptions options;
    // Shift 2 has Monday 08:00 to 12:00 and Wednesday 10:00 to 11:00, so the choice between
    // windows of one shift can be told apart by the start.
    SetPlan(options, {Shift(1, {CShiftNode(0, 480, 720)}), Shift(2, {CShiftNode(0, 480, 720), CShiftNode(2, 600, 660)})});
    const struct {
        LONG nShift;
        COleDateTime odt;
        const char* pszStart;
    } cases[] = {
        {1, Monday(10, 0), "2026-03-02 08:00"},   // running
        {1, Monday(12, 0), "2026-03-02 08:00"},   // the end is not below the time yet
        {1, Monday(12, 1), "2026-03-09 08:00"},   // over: next week
        {1, Monday(7, 0, 6), "2026-03-09 08:00"}, // Sunday
        {2, Monday(13, 0), "2026-03-04 10:00"},   // the first window of a later day
        {2, Monday(13, 0, 3), "2026-03-09 08:00"}, // none later this week: the first window
    };
    for (const auto& c : cases) {
        COleDateTime odtStart;
        LONG nLength = 0;
        ASSERT_TRUE(options.GetShiftWindow(c.nShift, c.odt, odtStart, nLength));
        EXPECT_EQ(c.pszStart, Text(odtStart)) << Text(c.odt);
    }
    COleDateTime odtStart;
    LONG nLength = 0;
    // Shifts are looked up by number, and neither 0 nor 3 is in the plan.
    EXPECT_FALSE(options.GetShiftWindow(0, Monday(10, 0), odtStart, nLength));
    EXPECT_FALSE(options.GetShiftWindow(3, Monday(10, 0), odtStart, nLength));
    // Weekdays run from Monday as 0 to Sunday as 6, as the shift nodes store them. COleDateTime's
    // own GetDayOfWeek counts from Sunday as 1, so the two must not be mixed.
    EXPECT_EQ(1, CCallbackOptions::GetWeekday(Monday(0, 0, 1)));
    EXPECT_EQ(6, CCallbackOptions::GetWeekday(Monday(0, 0, 6)));
}

TEST(CallbackShifts, CurrentShiftAndItsWindow)
{
    CCallbackOptions options;
    // The Monday windows overlap from 09:00 to 11:00, and shift 2 begins earlier. That shows that
    // the order in the plan, not the earlier start, decides between two running shifts.
    SetPlan(options, {Shift(1, {CShiftNode(0, 540, 660)}), Shift(2, {CShiftNode(0, 480, 1440), CShiftNode(3, 600, 720)})});
    LONG nShift = 0;
    int nPercentage = -1;
    COleDateTime odtStart, odtEnd;
    // Inside windows of both shifts: the first; 30 minutes into 120.
    EXPECT_TRUE(options.GetCurrentShift(Monday(9, 30), nShift, &nPercentage, &odtStart, &odtEnd));
    EXPECT_EQ(1, nShift);
    EXPECT_EQ(25, nPercentage);
    EXPECT_EQ("2026-03-02 09:00", Text(odtStart));
    EXPECT_EQ("2026-03-02 11:00", Text(odtEnd));
    // A window to midnight ends at the next day's start.
    EXPECT_TRUE(options.GetCurrentShift(Monday(12, 0), nShift, &nPercentage, &odtStart, &odtEnd));
    EXPECT_EQ(2, nShift);
    EXPECT_EQ(25, nPercentage);  // 240 of 960 minutes
    EXPECT_EQ("2026-03-03 00:00", Text(odtEnd));
    // Outside every window: the shift whose window comes first.
    EXPECT_FALSE(options.GetCurrentShift(Monday(8, 0, 1), nShift, nullptr, &odtStart, &odtEnd));
    // On Tuesday at 08:00 the next window is Thursday's, which belongs to shift 2; shift 1 would
    // come only on the following Monday.
    EXPECT_EQ(2, nShift);
    EXPECT_EQ("2026-03-05 10:00", Text(odtStart));
    EXPECT_EQ("2026-03-05 12:00", Text(odtEnd));
    // Without a window asked for, the shift number stays and the whole day is measured.
    nShift = 7;
    EXPECT_FALSE(options.GetCurrentShift(Monday(8, 0, 1), nShift, &nPercentage));
    EXPECT_EQ(7, nShift);
    // 08:00 is minute 480 and the day is measured to minute 1439, so integer division gives 33.
    EXPECT_EQ(480 * 100 / 1439, nPercentage);

    // Without shifts: shift 0 and the whole Monday, this one or the next.
    CCallbackOptions none;
    // Asked on Wednesday, March 4, so this week's Monday is over and the one on March 9 is
    // returned.
    EXPECT_FALSE(none.GetCurrentShift(Monday(10, 0, 2), nShift, nullptr, &odtStart, &odtEnd));
    EXPECT_EQ(0, nShift);
    EXPECT_EQ("2026-03-09 00:00", Text(odtStart));
    EXPECT_EQ("2026-03-09 23:59", Text(odtEnd));
    // On a Monday the day itself is returned, although it has already begun. The end can be left
    // out while the start is asked for.
    EXPECT_FALSE(none.GetCurrentShift(Monday(10, 0), nShift, nullptr, &odtStart));
    EXPECT_EQ("2026-03-02 00:00", Text(odtStart));
}

}  // namespace
