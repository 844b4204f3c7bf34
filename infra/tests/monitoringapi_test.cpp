/*
 * Drives a thread monitor and its store of named text entries through their public calls.
 * Registering reserves a slot for the calling thread, a status report makes that thread show up in
 * GetThreads, and unregistering gives the slot back. Since the slot belongs to the thread, the
 * thread cases register, report and read inside one OnOwnThread call. The entries need no
 * registration, so that case runs on the test's own thread.
 */
#include <gtest/gtest.h>

#include <thread>

#include "infra/threads/monitoringapi.h"
#include "platform/msgloop.h"

namespace monitoringapi_test {

// The result points into the caller's vector and dies with it; with a temporary vector it can only
// be compared with null.
const CMonitoringApi::ThreadInfo* FindThread(const std::vector<CMonitoringApi::ThreadInfo>& arr, DWORD dwThreadId)
{
    for (const auto& info : arr) {
        if (info.m_dwThreadId == dwThreadId)
            return &info;
    }
    return nullptr;
}

// Each case on a thread of its own: a thread's slot is thread-local.
template <class Fn>
void OnOwnThread(Fn fn)
{
    // Joining before returning lets fn capture the test's locals by reference.
    std::thread(fn).join();
}

TEST(MonitoringApi, ThreadIsListedFromItsFirstReportUntilItUnregisters)
{
    CMonitoringApi api;
    OnOwnThread([&] {
        const DWORD dwSelf = GetCurrentThreadId();
        ASSERT_TRUE(api.RegisterThread(u"Worker %s"));
        EXPECT_EQ(api.GetRegisteredThreadCount(), 1);
        // Registration counts at once, but the thread is not listed before its first status.
        EXPECT_EQ(FindThread(api.GetThreads(), dwSelf), nullptr);

        api.SetThreadStatus(CMonitoringApi::ThreadStatusActive);
        // Kept in a local because pInfo points into it.
        auto arr = api.GetThreads();
        const auto* pInfo = FindThread(arr, dwSelf);
        ASSERT_NE(pInfo, nullptr);
        // The name is plain text: its %s comes back unformatted.
        EXPECT_EQ(pInfo->m_strName, CString(u"Worker %s"));
        EXPECT_EQ(pInfo->m_nStatus, CMonitoringApi::ThreadStatusActive);
        EXPECT_LE(pInfo->m_nLastCheckIn, GetTickCount64());

        api.UnregisterThread();
        EXPECT_EQ(api.GetRegisteredThreadCount(), 0);
        api.SetThreadStatus(CMonitoringApi::ThreadStatusIdle);  // no slot any more: ignored
        // A second unregister must not take the count below 0.
        api.UnregisterThread();
        EXPECT_TRUE(api.GetThreads().empty());
        EXPECT_EQ(api.GetRegisteredThreadCount(), 0);
    });
    OnOwnThread([&] {
        api.SetThreadStatus(CMonitoringApi::ThreadStatusBusy);  // never registered
        api.UnregisterThread();
        EXPECT_TRUE(api.GetThreads().empty());
        EXPECT_EQ(api.GetRegisteredThreadCount(), 0);
    });
}

TEST(MonitoringApi, SlotsRunOutAfter1024Registrations)
{
    CMonitoringApi api;
    OnOwnThread([&] {
        // One thread makes all the registrations without unregistering, so repeated calls take a
        // new slot each time; a null name is accepted.
        for (int i = 0; i < CMonitoringApi::MAX_THREADS; ++i)
            ASSERT_TRUE(api.RegisterThread(nullptr)) << i;
        EXPECT_FALSE(api.RegisterThread(u"one too many"));
        EXPECT_EQ(api.GetRegisteredThreadCount(), CMonitoringApi::MAX_THREADS);
    });
}

TEST(MonitoringApi, LongNamesAreCut)
{
    CMonitoringApi api;
    OnOwnThread([&] {
        CString strName(u'x', 300);
        ASSERT_TRUE(api.RegisterThread(strName));
        api.SetThreadStatus(CMonitoringApi::ThreadStatusIdle);
        auto arr = api.GetThreads();
        ASSERT_EQ(arr.size(), 1u);
        // 300 characters go in and the first 254 come out.
        EXPECT_EQ(arr[0].m_strName, CString(u'x', 254));
        api.UnregisterThread();
    });
}

TEST(MonitoringApi, ExtraInfoIsReplacedWholeAndOrderedByName)
{
    CMonitoringApi api;
    api.SetExtraInfo(CString(u"b/Item"), CString(u"application/json"), CString(u"{}"));
    api.SetExtraInfo(CString(u"AutoUpdate/Mode"), CString(u"text/plain"), CString(u"first"));
    // Fetched before the replacement, to show below that replacing an entry leaves earlier results
    // alone.
    auto pFirst = api.GetExtraInfo(CString(u"AutoUpdate/Mode"));
    api.SetExtraInfo(CString(u"AutoUpdate/Mode"), CString(u"text/html"), CString(u"second"));
    api.SetExtraInfo(CString(u"Count"), -5);

    auto map = api.GetExtraInfos();
    ASSERT_EQ(map.size(), 3u);
    std::vector<std::u16string> arrNames;
    for (const auto& entry : map)
        arrNames.push_back(entry.first);
    // 'C' (0x43) sorts before 'b' (0x62); an order that ignores case would put b/Item before
    // Count.
    EXPECT_EQ(arrNames, (std::vector<std::u16string>{u"AutoUpdate/Mode", u"Count", u"b/Item"}));  // ordinal

    auto pMode = api.GetExtraInfo(CString(u"AutoUpdate/Mode"));
    ASSERT_NE(pMode, nullptr);
    EXPECT_EQ(pMode->m_strContent, CString(u"second"));
    EXPECT_EQ(pMode->m_strContentType, CString(u"text/html"));
    EXPECT_EQ(pFirst->m_strContent, CString(u"first"));  // a reader's copy stays as it was
    auto pCount = api.GetExtraInfo(CString(u"Count"));
    EXPECT_EQ(pCount->m_strContent, CString(u"-5"));
    EXPECT_EQ(pCount->m_strContentType, CString(u"text/plain"));
    EXPECT_GE(pCount->m_stLastUpdate.wYear, 2024);
    EXPECT_EQ(api.GetExtraInfo(CString(u"missing")), nullptr);
}

}  // namespace monitoringapi_test
