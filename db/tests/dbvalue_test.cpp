/*
 * Checks the conversion between date-time text and OLE dates, doubles that count days from 30
 * December 1899. The tests parse a text and format the result again, so both directions are
 * covered, and they list texts that must be refused.
 */
#include <gtest/gtest.h>

#include "db/dbvalue.h"

TEST(DbDateTime, TextRoundTripsAndOleScale)
{
    struct Case {
        const char* pszText;
        double dt;
    } const cases[] = {
        {"1899-12-30 00:00:00.000", 0.0},
        {"1899-12-29 06:00:00.000", -1.25},  // before day 0 the time part keeps its sign apart
        {"1900-01-01 12:00:00.000", 2.5},
        {"2024-02-29 23:59:58.123", -1},
        {"9999-12-31 23:59:59.999", -1},
        {"1753-01-01 00:00:00.001", -1},
    };
    for (const Case& c : cases) {
        double dt = 0;
        ASSERT_TRUE(ParseDbDateTime(c.pszText, dt)) << c.pszText;
        // A dt of -1 in the table means that only the round trip is checked.
        if (c.dt != -1) {
            EXPECT_DOUBLE_EQ(dt, c.dt) << c.pszText;
        }
        EXPECT_EQ(FormatDbDateTime(dt), c.pszText);
    }
}

TEST(DbDateTime, ParseAcceptsShortFormsAndRefusesBadDates)
{
    double dt = 0;
    ASSERT_TRUE(ParseDbDateTime("2024-03-01", dt));
    EXPECT_EQ(FormatDbDateTime(dt), "2024-03-01 00:00:00.000");
    ASSERT_TRUE(ParseDbDateTime("2024-03-01T10:11", dt));
    EXPECT_EQ(FormatDbDateTime(dt), "2024-03-01 10:11:00.000");
    // The fourth decimal is rounded, not cut: 12.1236 seconds become 12.124.
    ASSERT_TRUE(ParseDbDateTime("2024-03-01 10:11:12.1236", dt));
    EXPECT_EQ(FormatDbDateTime(dt), "2024-03-01 10:11:12.124");
    for (const char* psz : {"2023-02-29", "2024-13-01", "2024-01-01 24:00", "2024-1-1", "abc", "2024-01-01 10:00:00."})
        EXPECT_FALSE(ParseDbDateTime(psz, dt)) << psz;
}
