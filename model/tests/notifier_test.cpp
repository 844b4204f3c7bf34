/*
 * Drives the notifier against a fake window system that records posts instead of sending them. A
 * registration joins an object id, a window and a message, where id -1 stands for every object and
 * message 0 for every message. Notify posts to the matching windows that the fake reports as live.
 * Registrations belong to the notifier's kind and outlast a test, so each test needs a kind number
 * of its own.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <tuple>
#include <vector>

#include "model/core/notifier.h"

namespace {

// A window system with a few live windows that records what is posted to them.
class CFakeWindows : public IWindowSystem {
public:
    // The fake installs itself for as long as it lives and takes itself out on destruction, so a
    // later test starts without a window system.
    CFakeWindows() { SetWindowSystem(this); }
    ~CFakeWindows() override { SetWindowSystem(nullptr); }

    // A window counts as live while its handle is in the set. Leaving a handle out plays a window
    // that has been destroyed.
    BOOL IsWindow(HWND hWnd) override { return m_setLive.count(hWnd) != 0; }
    BOOL PostMessage(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) override
    {
        m_arrPosted.emplace_back(hWnd, nMsg, wParam, lParam);
        return TRUE;
    }

    std::set<HWND> m_setLive;
    std::vector<std::tuple<HWND, UINT, WPARAM, LPARAM>> m_arrPosted;
};

HWND Window(uintptr_t n)
{
    return reinterpret_cast<HWND>(n);
}

// Each test uses a kind of its own, so registrations do not carry over.
template <int N>
struct CNotifyKind {};

}  // namespace

TEST(Notifier, DeliversToMatchingLiveWindows)
{
    using CNotify = CNotifier<CNotifyKind<1>>;
    CFakeWindows windows;
    HWND hAll = Window(0x10), hList42 = Window(0x20), hDead = Window(0x30);
    windows.m_setLive = {hAll, hList42};
    CNotify::RegisterWindow(-1, hAll, 0);
    CNotify::RegisterWindow(42, hList42, NOTIFY_LIST_UPDATED);
    CNotify::RegisterWindow(42, hDead, 0);  // destroyed without unregistering: skipped

    struct {
        LONG nId;
        UINT nMsg;
        std::vector<HWND> arrExpected;
    } const arrCases[] = {
        {42, NOTIFY_LIST_UPDATED, {hAll, hList42}},
        {42, NOTIFY_LIST_SUPERVISORS_INFORMED, {hAll}},
        {43, NOTIFY_LIST_UPDATED, {hAll}},
        {-1, NOTIFY_LIST_UPDATED, {hAll}},  // id -1 reaches only the registrations for every object
    };
    // For id 42 the second row drops hList42, which asked for another message. hDead matches both
    // of the first two rows by id and message, so only its missing entry in the live set keeps it
    // out.
    for (const auto& c : arrCases) {
        windows.m_arrPosted.clear();
        CNotify::Notify(c.nId, c.nMsg, static_cast<WPARAM>(c.nId), 0);
        std::vector<HWND> arrGot;
        for (const auto& [hWnd, nMsg, wParam, lParam] : windows.m_arrPosted) {
            arrGot.push_back(hWnd);
            EXPECT_EQ(c.nMsg, nMsg);
            EXPECT_EQ(static_cast<WPARAM>(c.nId), wParam);
            EXPECT_EQ(0, lParam);
        }
        // Compares the order as well: hAll registered first and is posted to first.
        EXPECT_EQ(c.arrExpected, arrGot) << c.nId << " " << c.nMsg;
    }
}

TEST(Notifier, RegistrationsCountTwiceAndUnregisterOneAtATime)
{
    using CNotify = CNotifier<CNotifyKind<2>>;
    CFakeWindows windows;
    HWND hWnd = Window(0x40);
    windows.m_setLive = {hWnd};
    CNotify::RegisterWindow(7, hWnd, NOTIFY_TASK_UPDATED);
    CNotify::RegisterWindow(7, hWnd, NOTIFY_TASK_UPDATED);
    CNotify::UnregisterWindow(7, hWnd, NOTIFY_TASK_UPDATED);
    CNotify::UnregisterWindow(8, hWnd, NOTIFY_TASK_UPDATED);  // never registered: nothing
    CNotify::UnregisterWindow(7, hWnd, 0);                    // other values: nothing
    CNotify::Notify(7, NOTIFY_TASK_UPDATED, 7, 0);
    // Two equal registrations less one leave one, hence a single post.
    EXPECT_EQ(1u, windows.m_arrPosted.size());
    CNotify::UnregisterWindow(7, hWnd, NOTIFY_TASK_UPDATED);
    CNotify::Notify(7, NOTIFY_TASK_UPDATED, 7, 0);
    // The record of posts is not cleared in between, so a count still at 1 means the second Notify
    // posted nothing.
    EXPECT_EQ(1u, windows.m_arrPosted.size());
}

TEST(Notifier, NoWindowSystemPostsNothing)
{
    using CNotify = CNotifier<CNotifyKind<3>>;
    // Registering must work without a window system too; the notification then finds no live
    // window.
    CNotify::RegisterWindow(-1, Window(0x50), 0);
    CNotify::Notify(1, NOTIFY_GROUP_LISTS_CHANGED, 1, 0);  // without a GUI nothing names a window
    EXPECT_FALSE(IsWindow(Window(0x50)));
    EXPECT_FALSE(PostMessageW(Window(0x50), NOTIFY_GROUP_LISTS_CHANGED, 1, 0));
}
