/*
 * Checks how a set of number prefixes picks a time zone for a phone number, and how that set
 * travels through XML, property lists, copies and the registry. Most tests start from the same
 * three rules, a default plus the nested prefixes "3" and "32", and either look numbers up in the
 * prefix tree or flatten the rules to text for comparison. The zone ids are found by name at
 * start-up and used both in the rules and in the expected values. The property list cases also
 * feed in counts and keys that do not agree, to pin down which rules survive.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/settings/timezonematchingset.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/timetools.h"
#include "xmltestutil.h"

namespace {

using RuleMap = CTimezoneMatchingSetBase::RuleMap;

const LONGLONG A = CTimeTools::FindTimeZone(u"Europe/Berlin");
const LONGLONG B = CTimeTools::FindTimeZone(u"America/New_York");
const LONGLONG C = CTimeTools::FindTimeZone(u"Australia/Sydney");

CTimezoneMatchingSet MakeSet()
{
    CTimezoneMatchingSet set;
    set.SetId(4);
    set.SetName(u"Numbers");
    // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void. The
    // empty prefix in the last rule is the default for numbers that no other prefix matches.
    EXPECT_TRUE(set.AddRule(u"3", A));
    EXPECT_TRUE(set.AddRule(u"32", B));
    EXPECT_TRUE(set.AddRule(u"", C));
    return set;
}

// Flattens the rules in map order to "[prefix]id " with a space after each, the last one included,
// so expected strings must end in a space. A default sorts first and shows as "[]".
std::string Rules(const CTimezoneMatchingSetBase& set)
{
    RuleMap map;
    set.GetRules(map);
    std::string str;
    for (const auto& [strPrefix, nId] : map) str += "[" + strPrefix.ToUtf8() + "]" + std::to_string(nId) + " ";
    return str;
}

class TimezoneMatchingSets : public xmltest::CAssertCounter {};

TEST_F(TimezoneMatchingSets, LongestPrefixElseTheDefault)
{
    CTimezoneMatchingSet set = MakeSet();
    const struct {
        const char16_t* pszNumber;
        LONGLONG nId;
    } s_cases[] = {
        {u"3245", B}, {u"35", A}, {u"4", C}, {u"", C}, {u"+3245", C}, {u"3", A}, {u"32", B}, {u"3-2", A},
    };
    // Traced: "3245" matches both "3" and "32" and the longer wins, giving B; "35" gets no further
    // than "3", giving A. In "3-2" the hyphen ends the match after "3". A leading "+" is not
    // skipped, so "+3245" falls to the default C.
    for (const auto& c : s_cases) {
        EXPECT_EQ(c.nId, set.GetPrefixTree().Lookup(c.pszNumber)) << CString(c.pszNumber).ToUtf8();
    }

    // Without a default a number that matches nothing has no zone.
    RuleMap map;
    // The rules are changed in a copy and put back whole. The lookups below go through the prefix
    // tree, so SetRules has to bring the tree in line with the new map.
    set.GetRules(map);
    map.erase(CString());
    set.SetRules(map);
    EXPECT_EQ(-1, set.GetPrefixTree().Lookup(u"4"));
    EXPECT_EQ(B, set.GetPrefixTree().Lookup(u"321"));
    set.RemoveRule(u"32");
    // With "32" gone the same number falls back to the shorter prefix "3".
    EXPECT_EQ(A, set.GetPrefixTree().Lookup(u"321"));

    // Bad ids and prefixes change nothing.
    std::string strBefore = Rules(set);
    EXPECT_FALSE(set.AddRule(u"44", 0));
    EXPECT_FALSE(set.AddRule(u"44", 100000));
    // The low 32 bits equal A, so a check made after narrowing the id to int would wrongly accept
    // it.
    EXPECT_FALSE(set.AddRule(u"44", 0x100000000LL + A));
    EXPECT_FALSE(set.AddRule(u"4a", A));
    EXPECT_FALSE(set.AddRule(u"+44", A));
    EXPECT_EQ(strBefore, Rules(set));
}

// The number's zone, then its local time from the system database, across the clock changes.
TEST_F(TimezoneMatchingSets, NumbersGetTheirLocalTime)
{
    CTimezoneMatchingSet set = MakeSet();
    const struct {
        const char16_t* pszNumber;
        COleDateTime odtUTC;
        COleDateTime odtLocal;
    } s_cases[] = {
        {u"3512", COleDateTime(2026, 3, 29, 0, 59, 0), COleDateTime(2026, 3, 29, 1, 59, 0)},
        {u"3512", COleDateTime(2026, 3, 29, 1, 0, 0), COleDateTime(2026, 3, 29, 3, 0, 0)},     // gap
        {u"3512", COleDateTime(2026, 10, 25, 0, 30, 0), COleDateTime(2026, 10, 25, 2, 30, 0)},  // overlap, first
        {u"3512", COleDateTime(2026, 10, 25, 1, 30, 0), COleDateTime(2026, 10, 25, 2, 30, 0)},  // and second
        {u"3245", COleDateTime(2026, 11, 1, 5, 30, 0), COleDateTime(2026, 11, 1, 1, 30, 0)},
        {u"0800", COleDateTime(2026, 10, 3, 16, 30, 0), COleDateTime(2026, 10, 4, 3, 30, 0)},
    };
    for (const auto& c : s_cases) {
        LONGLONG nZone = set.GetPrefixTree().Lookup(c.pszNumber);
        COleDateTime odtLocal;
        // Berlin goes from UTC+1 to UTC+2 at 01:00 UTC on 29 March, so 00:59 UTC reads 01:59 and
        // one minute later reads 03:00. "0800" matches no prefix and takes Sydney, already at
        // UTC+11: 16:30 plus 11 hours is 03:30 the next day.
        ASSERT_TRUE(CTimeTools::DateTimeUTCToZone(c.odtUTC, static_cast<int>(nZone), odtLocal));
        EXPECT_EQ(CTimeTools::Format(c.odtLocal).ToUtf8(), CTimeTools::Format(odtLocal).ToUtf8())
            << CString(c.pszNumber).ToUtf8();
    }
    // A local call time that the clocks skip, and one they repeat.
    COleDateTime odtUTC;
    ASSERT_TRUE(CTimeTools::DateTimeZoneToUTC(COleDateTime(2026, 3, 29, 2, 30, 0), static_cast<int>(set.GetPrefixTree().Lookup(u"3512")), odtUTC));
    // 02:30 does not exist on that day. It is taken at the winter offset of one hour, giving 01:30
    // UTC, which reads 03:30 when converted back.
    EXPECT_EQ("2026-03-29 01:30:00", CTimeTools::Format(odtUTC).ToUtf8());
    ASSERT_TRUE(CTimeTools::DateTimeZoneToUTC(COleDateTime(2026, 10, 25, 2, 30, 0), static_cast<int>(set.GetPrefixTree().Lookup(u"3512")), odtUTC));
    // 02:30 happens at 00:30 and at 01:30 UTC; the first, still in summer time, is the one
    // expected.
    EXPECT_EQ("2026-10-25 00:30:00", CTimeTools::Format(odtUTC).ToUtf8());
}

TEST_F(TimezoneMatchingSets, XmlPropertyListAndDifferences)
{
    CTimezoneMatchingSet set = MakeSet();
    std::string strXml = CXmlSerializable::ObjectToXml(&set).ToUtf8();
    std::string strRules = "<Rules><Rule Prefix=\"\" TimezoneId=\"" + std::to_string(C) + "\" /><Rule Prefix=\"3\" TimezoneId=\"" +
                           std::to_string(A) + "\" /><Rule Prefix=\"32\" TimezoneId=\"" + std::to_string(B) + "\" /></Rules>";
    EXPECT_EQ(0u, strXml.find("<TimezoneMatchingSet ")) << strXml;
    // The whole block is matched as one string, so the order of the rules, the attribute order and
    // the spacing are fixed here too.
    EXPECT_NE(std::string::npos, strXml.find(strRules)) << strXml;
    CTimezoneMatchingSet read;
    read.LoadFromXml(xmltest::Parse(CString::FromUtf8(strXml)).get());
    EXPECT_TRUE(read.IsEqualTo(set));

    // Malformed rules are skipped, the others read; names match in any case.
    CTimezoneMatchingSet partial;
    partial.LoadFromXml(xmltest::Parse(CString::FromUtf8(
                                           "<TimezoneMatchingSet Id=\"4\"><Rules>"
                                           "<Rule Prefix=\"1\" TimezoneId=\"" + std::to_string(A) + "\" Extra=\"x\" />"
                                           "<Rule Prefix=\"2\" Zone=\"" + std::to_string(A) + "\" />"
                                           "<Anything prefix=\"7\" timezoneid=\"" + std::to_string(B) + "\" />"
                                           "</Rules></TimezoneMatchingSet>"))
                            .get());
    // The first rule fails for its extra attribute, the second for having Zone in place of
    // TimezoneId. The third is read although its element is not called Rule.
    EXPECT_EQ("[7]" + std::to_string(B) + " ", Rules(partial));
    EXPECT_EQ(xmltest::AssertsInDebug(1), xmltest::g_nAsserts);

    CPropertyList list(set.ToPropertyList());
    EXPECT_EQ(3, list.GetPropertyLong(u"RC"));
    // The fallback "none" tells a key that is present but empty from one that is absent.
    EXPECT_EQ("", list.GetPropertyString(u"RK0", u"none").ToUtf8());
    EXPECT_EQ(C, list.GetPropertyLong(u"RV0"));
    EXPECT_EQ("3", list.GetPropertyString(u"RK1").ToUtf8());
    EXPECT_EQ("32", list.GetPropertyString(u"RK2").ToUtf8());
    CTimezoneMatchingSet fromList;
    fromList.FromPropertyList(set.ToPropertyList());
    EXPECT_TRUE(fromList.IsEqualTo(set));
    EXPECT_EQ("Numbers", fromList.GetName().ToUtf8());

    // One changed zone: unequal, and the difference carries every rule of the newer set.
    CTimezoneMatchingSet newer(set);
    EXPECT_TRUE(newer.IsEqualTo(set));
    // Adding a prefix that is already there replaces its zone, so the set still has three rules.
    newer.AddRule(u"32", A);
    EXPECT_FALSE(newer.IsEqualTo(set));
    std::string strDelta = CXmlSerializable::WriteDeltaXml(&newer, &set).ToUtf8();
    EXPECT_NE(std::string::npos, strDelta.find("<Rule Prefix=\"\" ")) << strDelta;
    EXPECT_NE(std::string::npos, strDelta.find("<Rule Prefix=\"32\" TimezoneId=\"" + std::to_string(A))) << strDelta;
    EXPECT_EQ("", CXmlSerializable::WriteDeltaXml(&set, &set).ToUtf8());
}

// The rule count comes from the client: rules are read as the keys present say, an index without keys
// reads as the empty prefix with -1 (no default), and no count makes work beyond the text.
TEST_F(TimezoneMatchingSets, RuleCountsDriveNothingBeyondTheKeysPresent)
{
    const std::string a = std::to_string(A), b = std::to_string(B);
    const struct {
        std::string strText;
        std::string strRules;
    } s_cases[] = {
        {"RC=10000000", ""},
        {"RC=2147483647&RK0=3&RV0=", "[3]-1 "},
        {"RC=2147483647&RK2147483646=3&RV2147483646=" + a, "[3]" + a + " "},
        {"RC=2&RK0=3&RV0=" + a + "&RK1=&RV1=" + b + "&RK7=4&RV7=" + a, "[]" + b + " [3]" + a + " "},
        {"RC=3&RK0=&RV0=" + b + "&RK2=4&RV2=" + a, "[4]" + a + " "},
        {"RC=3&RK0=&RV0=" + b + "&RK1=4&RV1=" + a, "[4]" + a + " "},
        {"RC=2&RK0=&RV0=" + b + "&RK1=4&RV1=" + a, "[]" + b + " [4]" + a + " "},
        {"RC=1&RK0=5&RV0=x&RK00=6&RV00=" + a + "&rk0=7", "[5]-1 "},
        {"RC=-4&RK0=5&RV0=1", ""},
    };
    // The last write to a prefix wins. With RC=3 and only indexes 0 and 2 present, index 1 reads
    // as the empty prefix with -1 and so removes the default that index 0 had set; with RC=2 and
    // both present the default stays. Indexes at or above the count are ignored, as RK7 is under
    // RC=2. An empty or non-numeric value reads as -1, and neither "RK00" nor "rk0" stands in for
    // "RK0".
    for (const auto& c : s_cases) {
        // Starting from a filled set shows that the list replaces the old rules: an empty result
        // means they were dropped.
        CTimezoneMatchingSet set = MakeSet();
        set.FromPropertyList(CString::FromUtf8(c.strText));
        EXPECT_EQ(c.strRules, Rules(set)) << c.strText;
    }
}

TEST_F(TimezoneMatchingSets, CopiesShareTheLockTokenAndStayOutOfTheRegistry)
{
    using Registry = CLFObjectMapClass<CTimezoneMatchingSet, CTimezoneMatchingSet>;
    // The registry is reached through static calls and outlives a test, so it is emptied before
    // and after.
    Registry::EraseAll();
    auto pSet = std::make_shared<CTimezoneMatchingSet>(MakeSet());
    ASSERT_TRUE(Registry::Add(pSet, true));
    // 4 is the id that MakeSet gives. The copy is made from the registered object itself, so a
    // failed Add must end the test first.
    CTimezoneMatchingSet copy(*Registry::GetRegistry().Lookup(4));
    EXPECT_TRUE(copy.HasSameToken(*pSet));
    EXPECT_TRUE(copy.IsEqualTo(*pSet));
    EXPECT_EQ(36, copy.GetObjectType());
    EXPECT_FALSE(copy.UsesSharedState());
    EXPECT_EQ("Numbers", Registry::GetName(4).ToUtf8());
    Registry::EraseAll();
}

}  // namespace
