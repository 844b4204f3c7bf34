// The shared helper functions give the same results on both backends.
#include <cmath>

#include "platform/oledatetime.h"
#include "platform/timeutil.h"
#include "testsupport/dbtestenv.h"

namespace {

class HelperFunctionsTest : public CDbBackendTest {};

// Turns a literal into a date value to bind, marked as not null. A text that does not parse is
// reported, but the case goes on, because EXPECT_TRUE does not leave the function.
CDbDateTime At(const char* psz)
{
    double dt = 0;
    EXPECT_TRUE(ParseDbDateTime(psz, dt)) << psz;
    return CDbDateTime{dt, false};
}

// The difference is the number of unit boundaries crossed, not the time elapsed: from 10:00:59 to
// 10:01:00 is one minute, from 10:00:00.000 to 10:00:59.999 is none. A second date before the
// first gives a negative count.
TEST_P(HelperFunctionsTest, DateDiffCountsBoundaries)
{
    // Units come in several spellings and in either case. The case from 1899-12-29 18:00 to
    // 1900-01-01 crosses three midnights and passes 1899-12-30, day 0 of the date numbers, so
    // dates before zero are covered. From 1950-06-15 to 1960-06-15 there are 3650 days plus the
    // leap days of 1952, 1956 and 1960, which makes 3653.
    struct Case {
        const char16_t* pszUnit;
        const char* pszA;
        const char* pszB;
        int64_t nExpected;
    } const cases[] = {
        {u"minute", "2024-01-01 10:00:59.000", "2024-01-01 10:01:00.000", 1},
        {u"mi", "2024-01-01 10:00:00.000", "2024-01-01 10:00:59.999", 0},
        {u"S", "2024-01-01 10:00:59.999", "2024-01-01 10:01:00.000", 1},
        {u"second", "2024-01-01 10:01:00.000", "2024-01-01 10:00:59.999", -1},
        {u"ms", "2024-01-01 10:00:00.000", "2024-01-01 10:00:00.123", 123},
        {u"hour", "2024-01-01 10:59:59.000", "2024-01-01 11:00:00.000", 1},
        {u"d", "2024-01-01 23:59:59.999", "2024-01-02 00:00:00.000", 1},
        {u"day", "2024-01-02 00:00:00.000", "2024-01-01 23:59:59.000", -1},
        {u"dd", "1899-12-29 18:00:00.000", "1900-01-01 00:00:00.000", 3},
        {u"day", "1950-06-15 12:00:00.000", "1960-06-15 00:00:00.000", 3653},
        {u"week", "2024-03-02 23:00:00.000", "2024-03-03 01:00:00.000", 1},  // Saturday to Sunday
        {u"wk", "2024-03-03 00:00:00.000", "2024-03-09 23:59:59.000", 0},   // Sunday to Saturday
        {u"month", "2024-01-31 00:00:00.000", "2024-02-01 00:00:00.000", 1},
        {u"quarter", "2024-03-31 00:00:00.000", "2024-04-01 00:00:00.000", 1},
        {u"year", "2023-12-31 23:59:59.999", "2024-01-01 00:00:00.000", 1},
        {u"yy", "2024-01-01 00:00:00.000", "2024-12-31 23:59:59.000", 0},
    };
    // Prepared once and executed for each case, so the three values must be bound anew before
    // every Execute.
    auto p = m_pConn->Prepare(CString(u"SELECT qel_datediff(?, ?, ?)"));
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.pszUnit).ToUtf8() + " " + c.pszA + " " + c.pszB);
        p->BindText(0, c.pszUnit);
        p->BindDateTime(1, At(c.pszA));
        p->BindDateTime(2, At(c.pszB));
        p->Execute();
        ASSERT_TRUE(p->Fetch());
        EXPECT_EQ(p->GetInt(0), c.nExpected);
        // The dialect writes the same call.
        EXPECT_EQ(m_pConn->QueryValue(CString(u"SELECT ") +
                                      Dialect().DateDiff(CString(c.pszUnit), CString(u"qel_dateadd('ms', 0, '") +
                                                                                 CString::FromUtf8(c.pszA) + u"')",
                                                         CString(u"qel_dateadd('ms', 0, '") + CString::FromUtf8(c.pszB) + u"')"))
                      .AsInt64(),
                  c.nExpected);
    }
}

// Months, quarters and years keep the day where the target month has it and otherwise take that
// month's last day: 2024-01-31 plus one month is 2024-02-29, and 2024-11-30 plus one quarter is
// 2025-02-28. The unit "m" means the month, not the minute.
TEST_P(HelperFunctionsTest, DateAddKeepsTheDayWithinTheMonth)
{
    // The shorter units carry into the larger ones: 90 minutes before 00:30 on 1 January is 23:00
    // of the old year, and one millisecond after 23:59:59.999 on 31 December is midnight of the
    // new one.
    struct Case {
        const char16_t* pszUnit;
        int64_t n;
        const char* pszFrom;
        const char* pszExpected;
    } const cases[] = {
        {u"month", 1, "2024-01-31 10:00:00.000", "2024-02-29 10:00:00.000"},
        {u"m", -1, "2024-03-31 00:00:00.000", "2024-02-29 00:00:00.000"},
        {u"year", 1, "2024-02-29 00:00:00.000", "2025-02-28 00:00:00.000"},
        {u"quarter", 1, "2024-11-30 00:00:00.000", "2025-02-28 00:00:00.000"},
        {u"minute", -90, "2024-01-01 00:30:00.000", "2023-12-31 23:00:00.000"},
        {u"s", 86400, "2024-02-28 12:00:00.000", "2024-02-29 12:00:00.000"},
        {u"ms", 1, "2024-12-31 23:59:59.999", "2025-01-01 00:00:00.000"},
        {u"week", 2, "2024-01-01 00:00:00.000", "2024-01-15 00:00:00.000"},
    };
    auto p = m_pConn->Prepare(CString(u"SELECT qel_dateadd(?, ?, ?)"));
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.pszUnit).ToUtf8() + " " + c.pszFrom);
        p->BindText(0, c.pszUnit);
        p->BindInt(1, c.n);
        p->BindDateTime(2, At(c.pszFrom));
        p->Execute();
        ASSERT_TRUE(p->Fetch());
        // Comparing the formatted text and not the double keeps a difference below the printed
        // milliseconds from failing the case.
        EXPECT_EQ(FormatDbDateTime(p->GetDateTime(0).m_dt), c.pszExpected);
    }
}

// qel_len leaves out trailing spaces but counts leading ones, while qel_datalength counts
// everything at two bytes per UTF-16 unit. So "ab" with two spaces behind gives 2 and 8, with two
// in front 4 and 8. The character U+1F600 takes a surrogate pair, so together with "a" it gives 3
// units and 6 bytes.
TEST_P(HelperFunctionsTest, LengthsCountUtf16UnitsAndBytes)
{
    struct Case {
        std::u16string text;
        int64_t nLen, nDataLength;
    } const cases[] = {
        {u"ab  ", 2, 8}, {u"  ab", 4, 8}, {u"", 0, 0}, {u"\U0001F600a", 3, 6}, {u"\u00e9t\u00e9 ", 3, 8},
    };
    auto p = m_pConn->Prepare(CString(u"SELECT qel_len(?), qel_datalength(?)"));
    for (const Case& c : cases) {
        p->BindText(0, c.text);
        // The statement has two markers, so the same text is bound once for each.
        p->BindText(1, c.text);
        p->Execute();
        ASSERT_TRUE(p->Fetch());
        EXPECT_EQ(p->GetInt(0), c.nLen) << CString(c.text).ToUtf8();
        EXPECT_EQ(p->GetInt(1), c.nDataLength) << CString(c.text).ToUtf8();
    }
    // A blob reaches an overloaded function through a typed column: PostgreSQL would take an untyped
    // parameter for text there.
    m_pConn->Execute(CString(u"CREATE TABLE ") + Q(u"B") + u" (" + Q(u"B") + u" " + Type(DbColumnType::Blob) + u")");
    auto pInsert = m_pConn->Prepare(CString(u"INSERT INTO ") + Q(u"B") + u" VALUES (?)");
    const BYTE bytes[] = {0, 1, 2};
    pInsert->BindBlob(0, bytes, 3);
    pInsert->Execute();
    auto pBlob = m_pConn->Prepare(CString(u"SELECT qel_datalength(") + Q(u"B") + u"), qel_len(NULL) FROM " + Q(u"B"));
    pBlob->Execute();
    ASSERT_TRUE(pBlob->Fetch());
    // For a blob the length is its stored bytes; the leading zero byte does not end it.
    EXPECT_EQ(pBlob->GetInt(0), 3);
    EXPECT_TRUE(pBlob->IsNull(1));
}

// qel_id_at reads the n-th group of four bytes, counted from 1, as a signed 32-bit number with the
// high byte first. Group 2 is 80 00 00 00 and gives -2147483648. The lone last byte makes no full
// fifth group, so position 5 is NULL, as are 0 and negative positions.
TEST_P(HelperFunctionsTest, IdAtUnpacksBigEndianIdsOfAPackedSet)
{
    const BYTE bytes[] = {0, 0, 0, 7, 0x80, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFE, 0x12, 0x34, 0x56, 0x78, 0xAA};
    auto p = m_pConn->Prepare(CString(u"SELECT qel_id_at(?, ?)"));
    // The smallest 32-bit value is written as a subtraction because 2147483648 does not fit an
    // int. The marker -1000 works because none of the packed ids has that value.
    const struct {
        int64_t n;
        int64_t nExpected;  // -1000: NULL
    } cases[] = {{1, 7}, {2, -2147483647 - 1}, {3, -2}, {4, 0x12345678}, {5, -1000}, {0, -1000}, {-1, -1000}};
    for (const auto& c : cases) {
        p->BindBlob(0, bytes, sizeof(bytes));
        p->BindInt(1, c.n);
        p->Execute();
        ASSERT_TRUE(p->Fetch());
        if (c.nExpected == -1000)
            EXPECT_TRUE(p->IsNull(0)) << c.n;
        else
            EXPECT_EQ(p->GetInt(0), c.nExpected) << c.n;
    }
}

// Entry n of width nLen starts after (n - 1) * nLen bytes. With width 3, entry 2 skips three bytes
// and gives 4, 5, 6; entry 3 would need bytes 7 to 9 of a set of seven, so it is NULL and not a
// shortened slice. A width of 0 or less over a set that has bytes is NULL too.
TEST_P(HelperFunctionsTest, BytesAtCutsTheSlicesOfAPackedCategorySet)
{
    const BYTE bytes[] = {1, 2, 3, 4, 5, 6, 7};
    auto p = m_pConn->Prepare(CString(u"SELECT qel_bytes_at(?, ?, ?)"));
    const struct {
        int64_t nLen, n;
        std::vector<BYTE> expected;  // empty: NULL
    } cases[] = {{3, 1, {1, 2, 3}}, {3, 2, {4, 5, 6}}, {3, 3, {}}, {1, 7, {7}}, {7, 1, {1, 2, 3, 4, 5, 6, 7}},
                 {3, 0, {}},        {0, 0, {}},        {-2, 1, {}}};
    for (const auto& c : cases) {
        p->BindBlob(0, bytes, sizeof(bytes));
        p->BindInt(1, c.nLen);
        p->BindInt(2, c.n);
        p->Execute();
        ASSERT_TRUE(p->Fetch());
        // An empty vector can stand for NULL because no case here expects an empty blob.
        if (c.expected.empty())
            EXPECT_TRUE(p->IsNull(0)) << c.nLen << " " << c.n;
        else
            EXPECT_EQ(p->GetBlob(0), c.expected) << c.nLen << " " << c.n;
    }
}

TEST_P(HelperFunctionsTest, CategoriesWithoutBytesAreEachTheEmptyValue)
{
    // A set of categories without bytes has no bytes to cut; each of its entries is the empty value.
    auto p = m_pConn->Prepare(CString(u"SELECT qel_bytes_at(NULL, 0, 1), qel_bytes_at(NULL, 0, 3), length(qel_bytes_at(NULL, 0, 2))"));
    p->Execute();
    ASSERT_TRUE(p->Fetch());
    EXPECT_FALSE(p->IsNull(0));
    EXPECT_TRUE(p->GetBlob(0).empty());
    EXPECT_FALSE(p->IsNull(1));
    // The length is taken in SQL to show that the backend itself holds an empty value, since the
    // length of NULL would be NULL.
    EXPECT_EQ(0, p->GetInt(2));
}

TEST_P(HelperFunctionsTest, CategorySegmentsAndCommaListItems)
{
    // The integer's low-order bytes in the width, after the prefix; zeros in front beyond 8 bytes.
    auto pAppend = m_pConn->Prepare(CString(u"SELECT qel_append_int(?, ?, ?)"));
    const BYTE prefix[] = {9};
    // A width too small for the number drops its high bytes without an error: 0x0102 in width 1
    // becomes 2. Width 0 gives NULL, not the bare prefix. In width 9 the number 5 fills eight
    // bytes and one more zero goes in front.
    const struct {
        int64_t n, nWidth;
        std::vector<BYTE> expected;  // empty: NULL
    } appends[] = {{0x0102, 1, {9, 2}},          {0x0102, 2, {9, 1, 2}},       {0x0102, 3, {9, 0, 1, 2}},
                   {-1, 2, {9, 0xFF, 0xFF}},     {5, 9, {9, 0, 0, 0, 0, 0, 0, 0, 0, 5}}, {5, 0, {}}};
    for (const auto& c : appends) {
        pAppend->BindBlob(0, prefix, sizeof(prefix));
        pAppend->BindInt(1, c.n);
        pAppend->BindInt(2, c.nWidth);
        pAppend->Execute();
        ASSERT_TRUE(pAppend->Fetch());
        if (c.expected.empty())
            EXPECT_TRUE(pAppend->IsNull(0)) << c.n << " " << c.nWidth;
        else
            EXPECT_EQ(pAppend->GetBlob(0), c.expected) << c.n << " " << c.nWidth;
    }
    // The second column feeds the item straight into qel_int_or_null, so it covers both a missing
    // item and one that is no number.
    auto pItem = m_pConn->Prepare(CString(u"SELECT qel_list_item(?, ?), qel_int_or_null(qel_list_item(?, ?))"));
    // Positions count from 1 and repeated items keep their own places. Spaces in front of an item
    // are dropped but those behind it stay, so "-7 " keeps its space and still reads as -7. The
    // gap in "a,,b" is an empty item, whereas an empty list has no item at all. 99999999999 is a
    // valid item, but as a number it is NULL, although int64_t could hold it.
    const struct {
        const char16_t* pszList;
        int64_t n;
        const char16_t* pszItem;  // null: NULL
        int64_t nNumber;          // -1000: NULL
    } items[] = {{u" 2, 3,2", 1, u"2", 2},    {u" 2, 3,2", 2, u"3", 3},  {u" 2, 3,2", 3, u"2", 2}, {u" 2, 3,2", 4, nullptr, -1000},
                 {u"a,,b", 2, u"", -1000},     {u"-7 ,x", 1, u"-7 ", -7}, {u"-7 ,x", 2, u"x", -1000}, {u"", 1, nullptr, -1000},
                 {u"99999999999", 1, u"99999999999", -1000}, {u"1", 0, nullptr, -1000}};
    for (const auto& c : items) {
        pItem->BindText(0, c.pszList);
        pItem->BindInt(1, c.n);
        pItem->BindText(2, c.pszList);
        pItem->BindInt(3, c.n);
        pItem->Execute();
        ASSERT_TRUE(pItem->Fetch());
        const std::string strCase = CString(c.pszList).ToUtf8() + " " + std::to_string(c.n);
        // A null pointer stands for a missing item, so that an empty item can be expected as a
        // text of its own.
        if (c.pszItem)
            EXPECT_EQ(CString(pItem->GetText(0)), CString(c.pszItem)) << strCase;
        else
            EXPECT_TRUE(pItem->IsNull(0)) << strCase;
        if (c.nNumber == -1000)
            EXPECT_TRUE(pItem->IsNull(1)) << strCase;
        else
            EXPECT_EQ(pItem->GetInt(1), c.nNumber) << strCase;
    }
}

// A NULL set, position or width gives NULL. The exception is a missing set with width 0, whose
// entries are empty values, which is why the width here is 1.
TEST_P(HelperFunctionsTest, UnpackingAMissingSetGivesNull)
{
    const BYTE bytes[] = {0, 0, 0, 7};
    auto p = m_pConn->Prepare(CString(u"SELECT qel_id_at(NULL, 1), qel_id_at(?, NULL), qel_bytes_at(NULL, 1, 1), "
                                      u"qel_bytes_at(?, NULL, 1), qel_bytes_at(?, 1, NULL)"));
    // The three markers are numbered from left to right across the calls; the other arguments are
    // NULL in the SQL text itself.
    for (int i = 0; i < 3; ++i) p->BindBlob(i, bytes, sizeof(bytes));
    p->Execute();
    ASSERT_TRUE(p->Fetch());
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(p->IsNull(i)) << i;
}

TEST_P(HelperFunctionsTest, UtcNowIsTheCurrentUtcTime)
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // Day 25569 is 1970-01-01 counted from 1899-12-30, so adding the seconds since the epoch
    // divided by 86400 gives the current time as a date number.
    const double dNow = 25569.0 + std::chrono::duration<double>(now).count() / 86400.0;
    auto p = m_pConn->Prepare(CString(u"SELECT ") + Dialect().UtcNow());
    p->Execute();
    ASSERT_TRUE(p->Fetch());
    // The difference in days is turned into seconds. Five seconds leave room for the delay between
    // the two readings and for a server clock that is slightly off.
    EXPECT_LT(std::fabs(p->GetDateTime(0).m_dt - dNow) * 86400.0, 5.0);
    if (m_bPg) return;  // the server's clock
    // The embedded database's function reads the process's date and time, which a test clock sets.
    CTestClock clock(2024, 2, 29, 23, 59, 58);
    clock.Advance(1500);
    // The statement prepared before the clock was set is executed again, so the function has to
    // read the time at each execution. 23:59:58 plus 1500 milliseconds is 23:59:59.500, which lies
    // 500 milliseconds after the time compared with.
    p->Execute();
    ASSERT_TRUE(p->Fetch());
    EXPECT_NEAR((p->GetDateTime(0).m_dt - COleDateTime(2024, 2, 29, 23, 59, 59).m_dt) * 86400000.0, 500.0, 0.5);
}

QEL_INSTANTIATE_BACKENDS(HelperFunctionsTest);

}  // namespace
