/*
 * Checks a timer that adds up the periods during which it was switched on. The tests pass in each
 * moment themselves, so nothing waits on a clock: the total at a moment is the finished periods
 * plus the running one up to then. That state must also survive a trip through a property list
 * string, where the duration is kept in whole seconds.
 */
#include <gtest/gtest.h>

#include "model/contacts/stattimer.h"
#include "tevcmn/propertylist.h"

namespace {

COleDateTime At(int nHour, int nMinute, int nSecond)
{
    return COleDateTime(2024, 3, 1, nHour, nMinute, nSecond);
}

double Seconds(const COleDateTimeSpan& span)
{
    return span.GetTotalSeconds();
}

TEST(StatTimer, AccumulatesTheRunningPeriodsOnly)
{
    CStatTimer never(At(10, 0, 0));
    EXPECT_EQ(Seconds(never.GetDurationAt(At(11, 0, 0))), 0);
    EXPECT_EQ(Seconds(never.GetCurrentPeriodAt(At(11, 0, 0))), 0);

    CStatTimer timer(At(9, 0, 0));
    timer.SetRunning(true, At(10, 0, 0));
    timer.SetRunning(false, At(10, 0, 30));
    timer.SetRunning(true, At(10, 1, 0));
    // The finished period gives 30 seconds and the one begun at 10:01:00 gives 10; the pause
    // between them is not counted.
    EXPECT_EQ(Seconds(timer.GetDurationAt(At(10, 1, 10))), 40);
    EXPECT_EQ(Seconds(timer.GetCurrentPeriodAt(At(10, 1, 10))), 10);
    EXPECT_EQ(timer.GetStartTime(), At(9, 0, 0));
}

TEST(StatTimer, RepeatedSwitchesChangeNothing)
{
    CStatTimer timer(At(10, 0, 0));
    timer.SetRunning(true, At(10, 0, 0));
    // Switching on again must not restart the period, or the total below would be 10 instead of
    // 30.
    timer.SetRunning(true, At(10, 0, 20));
    timer.SetRunning(false, At(10, 0, 30));
    EXPECT_EQ(Seconds(timer.GetDurationAt(At(10, 5, 0))), 30);
    timer.SetRunning(false, At(10, 1, 0));
    EXPECT_EQ(Seconds(timer.GetDurationAt(At(10, 5, 0))), 30);
    EXPECT_FALSE(timer.IsRunning());
    EXPECT_EQ(Seconds(timer.GetCurrentPeriodAt(At(10, 5, 0))), 0);
}

TEST(StatTimer, PropertyListKeepsWholeSecondsAndTheState)
{
    const struct {
        double dMilliseconds;
        LONG nWritten;
    } cases[] = {{12600, 13}, {12400, 12}, {0, 0}};
    for (const auto& c : cases) {
        CStatTimer timer(At(10, 0, 0));
        timer.SetRunning(true, At(10, 0, 0));
        // The span is given in days, hence the division by the 86400000 milliseconds of a day. The
        // duration is rounded to the nearest second: 12600 gives 13 and 12400 gives 12.
        timer.SetRunning(false, At(10, 0, 0) + COleDateTimeSpan(c.dMilliseconds / 86400000.0));
        CPropertyList list(timer.ToPropertyListString());
        // The fallback of -1 tells a missing entry from a written 0.
        EXPECT_EQ(list.GetPropertyLong(u"Duration", -1), c.nWritten) << c.dMilliseconds;
    }

    CStatTimer running(At(9, 0, 0));
    running.SetRunning(true, At(10, 0, 0));
    running.SetRunning(false, At(10, 0, 13));
    running.SetRunning(true, At(10, 1, 0));
    CStatTimer copy;
    copy.FromPropertyListString(running.ToPropertyListString());
    EXPECT_TRUE(copy.IsRunning());
    EXPECT_EQ(copy.GetStartTime(), At(9, 0, 0));
    EXPECT_EQ(copy.GetRestartTime(), At(10, 1, 0));
    // At the moment of the restart the running period is still zero, so only the 13 stored seconds
    // count.
    EXPECT_EQ(Seconds(copy.GetDurationAt(At(10, 1, 0))), 13);

    CStatTimer absent(At(10, 0, 0));
    absent.FromPropertyListString(u"");
    EXPECT_EQ(Seconds(absent.GetDurationAt(At(11, 0, 0))), 0);
}

TEST(StatTimer, CopiesAreIndependent)
{
    CStatTimer timer(At(10, 0, 0));
    CStatTimer copy(timer);
    copy.SetRunning(true, At(10, 0, 0));
    EXPECT_FALSE(timer.IsRunning());
    EXPECT_EQ(Seconds(timer.GetDurationAt(At(10, 1, 0))), 0);
    EXPECT_EQ(Seconds(copy.GetDurationAt(At(10, 1, 0))), 60);
}

}  // namespace
