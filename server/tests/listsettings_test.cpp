// The list threads take the general settings' values as set; the caller's default holds only while the
// settings are not loaded.
#include <gtest/gtest.h>

#include "model/settings/generalsetting.h"
#include "model/settings/settingids.h"
#include "server/lists/listsettings.h"

namespace {

struct ListSettingsTest : ::testing::Test {
    void TearDown() override { CGeneralSetting::EraseAll(); }
};

TEST_F(ListSettingsTest, AValueSetIsTakenAndTheDefaultOnlyWhileNothingIsLoaded)
{
    EXPECT_EQ(listsettings::IntOr(GS_NON_CRITICAL_LOCK_TIME_OUT, 15000), 15000);
    EXPECT_TRUE(listsettings::BoolOr(GS_TASKS_SURVEYS_AUTOMATICALLY_RECALCULATE_QUOTA_CATEGORIES_IF_AN_INVALID_QUOTA_CATEGORY_IS_ENCOUNTERED, true));

    // Values other than the catalogue's defaults (15000 ms; recalculation on).
    CSettings::SetInt(GS_NON_CRITICAL_LOCK_TIME_OUT, 2500);
    CSettings::SetInt(GS_LISTS_UPDATE_STATUS_DELAY, 0);
    CSettings::SetBool(GS_TASKS_SURVEYS_AUTOMATICALLY_RECALCULATE_QUOTA_CATEGORIES_IF_AN_INVALID_QUOTA_CATEGORY_IS_ENCOUNTERED, false);
    EXPECT_EQ(listsettings::IntOr(GS_NON_CRITICAL_LOCK_TIME_OUT, 15000), 2500);
    EXPECT_EQ(listsettings::IntOr(GS_LISTS_UPDATE_STATUS_DELAY, 30000), 0) << "0 switches the timer off";
    EXPECT_FALSE(listsettings::BoolOr(GS_TASKS_SURVEYS_AUTOMATICALLY_RECALCULATE_QUOTA_CATEGORIES_IF_AN_INVALID_QUOTA_CATEGORY_IS_ENCOUNTERED, true));
}

}  // namespace
