/*
 * Checks how the shared application derives its build state from version flags, and which answers
 * it gives by default. A version info class with a fixed record supplies the flags, so no real
 * file is needed.
 */
#include <gtest/gtest.h>

#include <sys/utsname.h>

#include "model/core/qxsharedapp.h"
#include "testapp.h"

namespace {

class CFlagsVersionInfo : public CVersionInfo {
public:
    explicit CFlagsVersionInfo(DWORD dwFlags) : m_record{{8, 2, 1, 5}, dwFlags, u"C", u"P"} {}

protected:
    // Ignores the path, so reading any file name succeeds. The record belongs to this object, and
    // the pointer is valid only while the object lives.
    const CVersionRecord* FindRecord(const CString&) const override { return &m_record; }

private:
    CVersionRecord m_record;
};

TEST(SharedApp, CheckBuildOnlyForDebugOrPreReleaseFlags)
{
    // Only the two lowest bits matter: 0x5 contains the debug bit 0x1, while 0xFFFFFFFC has
    // neither bit set.
    const struct {
        DWORD dwFlags;
        bool bPreRelease;
        bool bDebug;
    } s_cases[] = {
        {0x0, false, false},         {VS_FF_DEBUG, false, true}, {VS_FF_PRERELEASE, true, false},
        {0x3, true, true},           {0x4, false, false},        {0x8 | 0x10 | 0x20, false, false},
        {0xFFFFFFFC, false, false},  {0xFFFFFFFF, true, true},   {0x5, false, true},
    };
    // Shared by all cases, so each call must replace the earlier flags: 0x4 directly after 0x3 has
    // to clear both states.
    CTestSharedApp app;
    for (const auto& c : s_cases) {
        CFlagsVersionInfo info(c.dwFlags);
        ASSERT_TRUE(info.ReadFromFile(u"/anything"));
        EXPECT_TRUE(app.SetBuildFlags(info));
        EXPECT_EQ(c.bPreRelease, app.IsPreReleaseBuild()) << c.dwFlags;
        EXPECT_EQ(c.bDebug, app.IsDebugBuild()) << c.dwFlags;
        EXPECT_EQ(c.bPreRelease || c.bDebug, app.IsCheckBuild()) << c.dwFlags;
    }
}

TEST(SharedApp, InitInstanceAndDefaults)
{
    CTestSharedApp app;
    EXPECT_TRUE(app.InitInstance());
    EXPECT_EQ(2, app.GetPlatform());
    utsname info{};
    ASSERT_EQ(0, uname(&info));
    // The major version sits above the low byte. atoi stops at the first dot, so a release of 5.15
    // gives 5.
    EXPECT_EQ(std::atoi(info.release), app.GetWindowsVersion() >> 8);
    EXPECT_FALSE(app.IsCheckBuild());
    EXPECT_FALSE(app.IsServerMode());

    CArray<LONG, LONG> arrIds;
    arrIds.Add(1);
    EXPECT_TRUE(app.PermissionHookA() && app.PermissionHookB() && app.PermissionHookC() && app.PermissionHookD());
    EXPECT_TRUE(app.CanStopOtherUsersReports() && app.CanSendMessageToAgents(arrIds));
    for (int n : {-1, 0, 7}) {
        EXPECT_TRUE(app.CanSendMessageToAgent(n) && app.CanSeeAgentScreen(n) && app.CanRecordAgent(n));
        EXPECT_TRUE(app.PermissionHookE(n) && app.PermissionHookF(n) && app.PermissionHookG(n));
        EXPECT_TRUE(app.PermissionHookH(n) && app.PermissionHookI(n) && app.PermissionHookJ(n));
    }
}

}  // namespace
