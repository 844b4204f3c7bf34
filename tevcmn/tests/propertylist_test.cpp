/*
 * Checks the text form of CPropertyList, name=value pairs joined by & with percent escapes, by
 * writing a list with GetString and reading it into a second list. Names, values, numbers and
 * dates must come back exactly, and the text must stay within printable ASCII. Other tests fix
 * what callers rely on when something is wrong: getters that fail leave their output alone, and a
 * malformed text leaves the list empty.
 */
#include "tevcmn/propertylist.h"

#include <gtest/gtest.h>

#include "tevcmn/tests/testdates.h"

#include <bit>
#include <cmath>
#include <limits>

namespace {

// Texts that a careless text form would break: separators, escapes, line and argument breaks,
// characters outside the BMP and outside ASCII, a nested list text.
const char16_t* const s_hostile[] = {
    u"",         u" ",          u"\r",         u"\n",       u"\r\n",     u"=",        u"&",
    u"%",        u"%41",        u"%u0041",     u"a b",      u"\t\b\f\a", u"\x7f",     u"\U0001F600",
    u"\xD800",   u"\xDFFF x",   u"\u00A0",     u"\u2028",   u"\xFFFF",   u";,:",      u"a=b&c=d",
    u"Ver=1.0&Cpy=%20",
};

// Accepts only 0x21 to 0x7E, so a space, a control character or anything outside ASCII fails. An
// empty text passes.
bool IsWireSafe(const CString& str)
{
    for (char16_t ch : str.view()) {
        if (ch <= 0x20 || ch >= 0x7F)
            return false;
    }
    return true;
}

TEST(PropertyList, HostileNamesAndValuesRoundTripAndStayWireSafe)
{
    CPropertyList list;
    int n = 0;
    for (const char16_t* psz : s_hostile) {
        CString strName;
        // The counter makes the name unique, so each hostile text is tested once as a value and
        // once as a name: 22 texts give 44 properties.
        strName.Format(u"%s#%d", psz, n++);
        list.SetProperty(strName, psz);
        list.SetProperty(psz, strName);
    }
    const CString strText = list.GetString();
    EXPECT_TRUE(IsWireSafe(strText)) << strText.ToUtf8();

    CPropertyList back;
    ASSERT_TRUE(back.SetString(strText));
    CStringArray arrNames, arrValues, arrNamesBack, arrValuesBack;
    // Names and values are compared by position, so the order of the properties must survive as
    // well.
    list.GetNamesAndValues(arrNames, arrValues);
    back.GetNamesAndValues(arrNamesBack, arrValuesBack);
    ASSERT_EQ(arrNames.GetSize(), arrNamesBack.GetSize());
    for (INT_PTR i = 0; i < arrNames.GetSize(); ++i) {
        EXPECT_EQ(arrNames[i], arrNamesBack[i]);
        EXPECT_EQ(arrValues[i], arrValuesBack[i]);
    }
    // Writing the list that was read gives the same text again, so the escaping has one fixed
    // form.
    EXPECT_EQ(strText, back.GetString());

    // None of the hostile texts holds U+0000, so the check must not react to the other control
    // characters.
    EXPECT_FALSE(back.ContainsNul());

    // A value given as a string keeps U+0000 and what follows it; a reader can tell such a list.
    const CString strNul(std::u16string_view(u"a\u0000b", 3));
    CPropertyList nul;
    nul.SetProperty(u"v", strNul);
    // The string view states the length 3 because a plain pointer would end at the U+0000. Its
    // escape is %00, and the b behind it must still be there after reading.
    EXPECT_EQ(CString(u"v=a%00b"), nul.GetString());
    CPropertyList nulBack(nul.GetString());
    EXPECT_EQ(strNul, nulBack.GetPropertyString(u"v"));
    EXPECT_TRUE(nulBack.ContainsNul());

    // The whole text nests as a value of another list and comes back unchanged.
    CPropertyList outer;
    // The inner text already holds =, & and % signs. They have to be escaped once more here, and
    // reading the outer list may take off only that one layer.
    outer.SetProperty(u"Inner", strText);
    CPropertyList outerBack(outer.GetString());
    EXPECT_EQ(strText, outerBack.GetPropertyString(u"Inner"));
}

TEST(PropertyList, ExtremeNumbersRoundTrip)
{
    CPropertyList list;
    list.SetProperty(u"i32min", std::numeric_limits<int32_t>::min());
    list.SetProperty(u"i32max", std::numeric_limits<int32_t>::max());
    list.SetProperty(u"i64min", std::numeric_limits<int64_t>::min());
    list.SetProperty(u"i64max", std::numeric_limits<int64_t>::max());
    list.SetProperty(u"u32max", std::numeric_limits<uint32_t>::max());
    list.SetProperty(u"u64max", std::numeric_limits<uint64_t>::max());
    list.SetProperty(u"t", true);
    list.SetProperty(u"f", false);
    CPropertyList back(list.GetString());

    // The variables are reused, but each expected value differs from what the variable held
    // before, so a getter that returned true without writing would be noticed.
    int32_t n32 = 0;
    int64_t n64 = 0;
    uint32_t u32 = 0;
    uint64_t u64 = 0;
    bool b = false;
    EXPECT_TRUE(back.GetProperty(u"i32min", n32));
    EXPECT_EQ(std::numeric_limits<int32_t>::min(), n32);
    EXPECT_TRUE(back.GetProperty(u"i32max", n32));
    EXPECT_EQ(std::numeric_limits<int32_t>::max(), n32);
    EXPECT_TRUE(back.GetProperty(u"i64min", n64));
    EXPECT_EQ(std::numeric_limits<int64_t>::min(), n64);
    EXPECT_TRUE(back.GetProperty(u"i64max", n64));
    EXPECT_EQ(std::numeric_limits<int64_t>::max(), n64);
    EXPECT_TRUE(back.GetProperty(u"u32max", u32));
    EXPECT_EQ(std::numeric_limits<uint32_t>::max(), u32);
    EXPECT_TRUE(back.GetProperty(u"u64max", u64));
    EXPECT_EQ(std::numeric_limits<uint64_t>::max(), u64);
    EXPECT_TRUE(back.GetProperty(u"t", b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(back.GetProperty(u"f", b));
    EXPECT_FALSE(b);

    // Includes the values that a decimal text form loses easily: negative zero, the smallest
    // subnormal (5e-324), both infinities and NaN.
    const double s_doubles[] = {0.0, -0.0, 0.1, -1e308, 1e308, 5e-324, std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                                12345.678901234567};
    for (double d : s_doubles) {
        CPropertyList one;
        one.SetProperty(u"d", d);
        double dBack = 1.5;
        ASSERT_TRUE(CPropertyList(one.GetString()).GetProperty(u"d", dBack)) << one.GetString().ToUtf8();
        // Bits are compared because == would take -0.0 for 0.0 and would find NaN unequal to
        // itself.
        EXPECT_EQ(std::bit_cast<uint64_t>(d), std::bit_cast<uint64_t>(dBack)) << one.GetString().ToUtf8();
    }
}

TEST(PropertyList, DateTimesRoundTripExactly)
{
    // The fractional entry falls on the same day as the 2026 date, serial day 46373. Its fraction
    // is about 10666.66657 seconds, or 02:57:46.66657, so a form limited to milliseconds would
    // change the value.
    const COleDateTime s_dates[] = {
        COleDateTime(0.0),                        // the zero date, 1899-12-30 00:00
        WithStatus(COleDateTime::null),
        WithStatus(COleDateTime::invalid),
        COleDateTime(2026, 12, 17, 8, 36, 54),
        COleDateTime(100, 1, 1, 0, 0, 0),
        COleDateTime(9999, 12, 31, 23, 59, 59),
        COleDateTime(-1.25),                      // 1899-12-29 06:00, before the epoch
        COleDateTime(46373.123456789012),         // not a whole millisecond
        COleDateTime::GetCurrentTimeUtcMs(),
    };
    for (const COleDateTime& odt : s_dates) {
        CPropertyList list;
        list.SetProperty(u"Dat", odt, false);
        const CString strText = list.GetString();
        EXPECT_TRUE(IsWireSafe(strText)) << strText.ToUtf8();
        // A start value that is not among the tested dates, so a read that wrote nothing cannot
        // pass.
        COleDateTime odtBack(777.0);
        ASSERT_TRUE(CPropertyList(strText).GetProperty(u"Dat", odtBack)) << strText.ToUtf8();
        EXPECT_EQ(odt.GetStatus(), odtBack.GetStatus()) << strText.ToUtf8();
        // Null and invalid dates are compared by status alone. A valid date must match to the last
        // bit, which catches rounding that a comparison of displayed times would hide.
        if (odt.GetStatus() == COleDateTime::valid) {
            EXPECT_EQ(std::bit_cast<uint64_t>(odt.m_dt), std::bit_cast<uint64_t>(odtBack.m_dt)) << strText.ToUtf8();
        }
    }
    // Whole seconds are written readably.
    EXPECT_EQ(CString(u"2026-12-17T08:36:54"), CPropertyList::DateTimeToText(COleDateTime(2026, 12, 17, 8, 36, 54)));
    // The zero date is a valid date and must not be written as if it were null.
    EXPECT_EQ(CString(u"1899-12-30T00:00:00"), CPropertyList::DateTimeToText(COleDateTime(0.0)));
}

TEST(PropertyList, GettersLeaveTheOutValueAloneWhenAbsentOrNotConvertible)
{
    CPropertyList list;
    list.SetProperty(u"Text", u"abc");
    // 40000 fits 32 bits but exceeds the int16_t maximum of 32767, and 5000000000 exceeds the
    // int32_t maximum of 2147483647. The getters must refuse both rather than cut off the upper
    // bits.
    list.SetProperty(u"Big", int64_t{40000});
    list.SetProperty(u"Huge", int64_t{5000000000});
    list.SetProperty(u"Empty", u"");

    // Recognisable start values, checked again after the failed calls below.
    int16_t n16 = 7;
    int32_t n32 = 7;
    uint32_t u32 = 7;
    double d = 7;
    bool b = true;
    COleDateTime odt(7.0);
    CString str(u"keep");
    EXPECT_FALSE(list.GetProperty(u"Missing", str));
    EXPECT_EQ(CString(u"keep"), str);
    EXPECT_FALSE(list.GetProperty(u"Text", n32));
    EXPECT_FALSE(list.GetProperty(u"Big", n16));
    EXPECT_FALSE(list.GetProperty(u"Huge", n32));
    EXPECT_FALSE(list.GetProperty(u"Text", u32));
    // An empty value is present, yet it does not convert to a number, so it is refused and not
    // read as 0.
    EXPECT_FALSE(list.GetProperty(u"Empty", d));
    EXPECT_FALSE(list.GetProperty(u"Text", b));
    EXPECT_FALSE(list.GetProperty(u"Text", odt));
    EXPECT_FALSE(list.GetProperty(u"text", str));  // names match exactly
    EXPECT_EQ(7, n16);
    EXPECT_EQ(7, n32);
    EXPECT_EQ(7u, u32);
    EXPECT_EQ(7.0, d);
    EXPECT_TRUE(b);
    EXPECT_EQ(7.0, odt.m_dt);

    // The getters with a default return it both for a missing name and for a value that does not
    // fit.
    EXPECT_EQ(-3, list.GetPropertyLong(u"Missing", -3));
    EXPECT_EQ(-3, list.GetPropertyLong(u"Huge", -3));
    EXPECT_EQ(SHORT{9}, list.GetPropertyShort(u"Big", 9));
    EXPECT_TRUE(list.GetPropertyBool(u"Text", true));
    EXPECT_EQ(CString(u"dflt"), list.GetPropertyString(u"Missing", u"dflt"));
    // A stored empty text counts as present, so the default is not used.
    EXPECT_EQ(CString(u""), list.GetPropertyString(u"Empty", u"dflt"));
    EXPECT_EQ(COleDateTime::null, list.GetPropertyDateTime(u"Missing").GetStatus());
    EXPECT_TRUE(list.HasProperty(u"Empty"));
    EXPECT_FALSE(list.HasProperty(u"Missing"));
}

TEST(PropertyList, OrderReplacementAndMalformedTexts)
{
    CPropertyList list;
    list.SetProperty(u"b", 1);
    list.SetProperty(u"a", 2);
    list.SetProperty(u"b", 3);  // replaced in place
    EXPECT_EQ(CString(u"b=3&a=2"), list.GetString());
    EXPECT_EQ(2, list.GetCount());

    // Reading follows the same rule as SetProperty: the later x wins but takes the place of the
    // first.
    CPropertyList dup(u"x=1&y=2&x=3");
    EXPECT_EQ(CString(u"x=3&y=2"), dup.GetString());

    CPropertyList empty;
    // An empty text is a valid list without properties, unlike the malformed texts below, for
    // which SetString returns false.
    EXPECT_TRUE(empty.SetString(u""));
    EXPECT_EQ(0, empty.GetCount());
    EXPECT_EQ(CString(), empty.GetString());

    // Covers a missing =, empty pairs at the start, middle and end, an unescaped = inside a value,
    // and escapes that are cut short or not hexadecimal. %u needs four hexadecimal digits, so both
    // %u12 and %u12G4 fail.
    const char16_t* const s_malformed[] = {u"a", u"a=1&b", u"a=1&", u"&a=1", u"a=%2", u"a=%zz", u"a=%u12",
                                           u"a=%u12G4", u"a==b", u"a=1&&b=2", u"%=1"};
    for (const char16_t* psz : s_malformed) {
        // The list starts with a property to show that a failed SetString drops the old content.
        // It keeps no partial result either: a=1&b starts with a good pair, yet the count is 0.
        CPropertyList bad(u"keep=1");
        EXPECT_FALSE(bad.SetString(psz)) << CString(psz).ToUtf8();
        EXPECT_EQ(0, bad.GetCount()) << CString(psz).ToUtf8();
    }
}

}  // namespace
