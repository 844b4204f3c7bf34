/*
 * Exercises events, handle duplication, mutexes and critical sections through their Win32-style
 * calls, mostly by having one thread hold or signal an object while another waits for it.
 * Zero-time waits serve as probes of an object's state, but a successful probe of an auto-reset
 * event also takes its signal, so the order of the checks matters. Helper threads capture local
 * objects by reference and are therefore joined before the test ends.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/lasterror.h"
#include "platform/msgloop.h"
#include "platform/synch.h"
#include "platform/timeutil.h"

TEST(SynchTest, EventResetModes)
{
    struct Case {
        BOOL bManualReset;
        int nAfterSet;  // how many zero-time waits succeed after one SetEvent
    };
    for (Case c : {Case{TRUE, 3}, Case{FALSE, 1}}) {
        CSyncHandle hEvent = CreateEvent(c.bManualReset, FALSE);
        EXPECT_EQ(WaitForSingleObject(hEvent, 0), WAIT_TIMEOUT);
        SetEvent(hEvent);
        int nTaken = 0;
        // With manual reset the three probes add 1 + 1 + 1 = 3, because a wait leaves the event
        // set. With auto reset the first probe takes the signal and the other two time out, which
        // gives 1.
        for (int i = 0; i < 3; ++i)
            nTaken += WaitForSingleObject(hEvent, 0) == WAIT_OBJECT_0;
        EXPECT_EQ(nTaken, c.nAfterSet);
        // The manual-reset event is still set at this point; the auto-reset one lost its signal to
        // the probes and needs this call to have something for PulseEvent to clear.
        SetEvent(hEvent);
        PulseEvent(hEvent);  // leaves the event reset, with or without waiters
        EXPECT_EQ(WaitForSingleObject(hEvent, 0), WAIT_TIMEOUT);
    }
    CSyncHandle hNull;
    EXPECT_EQ(WaitForSingleObject(hNull, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(SynchTest, AutoResetEventReleasesExactlyOneWaiterPerSet)
{
    CTestClock clock;  // shows which threads still wait
    constexpr int nWaiters = 4;
    CSyncHandle hGate = CreateEvent(FALSE, FALSE);
    CSyncHandle hWoken = CreateEvent(FALSE, FALSE);
    std::mutex mtx;
    std::vector<DWORD> arrWaiting;  // the threads not yet woken
    std::vector<std::thread> arrThreads;
    for (int i = 0; i < nWaiters; ++i) {
        std::promise<DWORD> id;
        arrThreads.emplace_back([&, pId = &id] {
            pId->set_value(GetCurrentThreadId());
            EXPECT_EQ(WaitForSingleObject(hGate, INFINITE), WAIT_OBJECT_0);
            {
                // The erase comes before SetEvent(hWoken), so the main thread finds this waiter
                // already gone from the vector when it wakes.
                std::lock_guard lock(mtx);
                std::erase(arrWaiting, GetCurrentThreadId());
            }
            SetEvent(hWoken);
        });
        // Blocking in get() makes the list complete before the gate first opens. No lock is needed
        // here, because the waiters touch the vector only after hGate is set.
        arrWaiting.push_back(id.get_future().get());
    }
    for (int i = 1; i <= nWaiters; ++i) {
        // All remaining waiters must be blocked before the set; otherwise a single release could
        // just mean that the others had not arrived yet.
        for (DWORD dwThreadId : std::vector<DWORD>(arrWaiting))
            ASSERT_TRUE(clock.WaitUntilThreadWaits(dwThreadId));
        SetEvent(hGate);
        ASSERT_EQ(WaitForSingleObject(hWoken, INFINITE), WAIT_OBJECT_0);
        // A second waiter released by the same set would no longer wait (its release is immediate).
        std::lock_guard lock(mtx);
        // With four waiters, the rounds leave 3, 2, 1 and 0 ids.
        EXPECT_EQ(arrWaiting.size(), static_cast<size_t>(nWaiters - i));
        for (DWORD dwThreadId : arrWaiting)
            EXPECT_TRUE(clock.WaitUntilThreadWaits(dwThreadId));
    }
    for (auto& t : arrThreads)
        t.join();
}

TEST(SynchTest, ManualResetEventReleasesAllWaiters)
{
    CSyncHandle hGate = CreateEvent(TRUE, FALSE);
    std::vector<std::thread> arrThreads;
    std::atomic<int> nWoken{0};
    for (int i = 0; i < 3; ++i) {
        arrThreads.emplace_back([&] {
            EXPECT_EQ(WaitForSingleObject(hGate, 5000), WAIT_OBJECT_0);
            ++nWoken;
        });
    }
    // No need to wait for the threads to block first: the event stays set, so a thread that
    // arrives late passes as well.
    SetEvent(hGate);
    for (auto& t : arrThreads)
        t.join();
    EXPECT_EQ(nWoken.load(), 3);
}

TEST(SynchTest, WaitForMultipleObjectsAnyAndAll)
{
    CSyncHandle arrEvents[3] = {CreateEvent(TRUE, FALSE), CreateEvent(FALSE, FALSE), CreateEvent(FALSE, FALSE)};
    EXPECT_EQ(WaitForMultipleObjects(3, arrEvents, FALSE, 10), WAIT_TIMEOUT);

    // Any: the lowest signalled index, and only that auto-reset event is taken.
    SetEvent(arrEvents[1]);
    SetEvent(arrEvents[2]);
    // Events 1 and 2 are both set, so the calls report 1, then 2, then a timeout, as a success
    // resets just the event it reports.
    EXPECT_EQ(WaitForMultipleObjects(3, arrEvents, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, arrEvents, FALSE, 0), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(WaitForMultipleObjects(3, arrEvents, FALSE, 0), WAIT_TIMEOUT);

    // All: a partial set takes nothing.
    SetEvent(arrEvents[0]);
    SetEvent(arrEvents[1]);
    EXPECT_EQ(WaitForMultipleObjects(3, arrEvents, TRUE, 20), WAIT_TIMEOUT);
    // Shows that the failed wait left event 1 set, and takes it, which is why it is set again
    // below.
    EXPECT_EQ(WaitForSingleObject(arrEvents[1], 0), WAIT_OBJECT_0);
    SetEvent(arrEvents[1]);

    // All, completed by another thread while waiting: both auto-reset events are taken together.
    std::thread setter([&] { SetEvent(arrEvents[2]); });
    EXPECT_EQ(WaitForMultipleObjects(3, arrEvents, TRUE, 5000), WAIT_OBJECT_0);
    setter.join();
    EXPECT_EQ(WaitForSingleObject(arrEvents[0], 0), WAIT_OBJECT_0);  // manual reset stays set
    EXPECT_EQ(WaitForSingleObject(arrEvents[1], 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(arrEvents[2], 0), WAIT_TIMEOUT);
}

TEST(SynchTest, DuplicatedHandleOutlivesTheOriginal)
{
    CSyncHandle hEvent = CreateEvent(TRUE, FALSE);
    CSyncHandle hDup = DuplicateHandle(hEvent);
    EXPECT_TRUE(CloseHandle(hEvent));
    EXPECT_TRUE(hEvent.IsNull());
    std::thread setter([hDup] { SetEvent(hDup); });
    EXPECT_EQ(WaitForSingleObject(hDup, 5000), WAIT_OBJECT_0);
    setter.join();
}

TEST(SynchTest, MutexIsRecursiveForItsOwnerOnly)
{
    CMutex mutex;
    ASSERT_TRUE(mutex.Lock());
    ASSERT_TRUE(mutex.Lock());
    // The attempts need another thread, since the owner's own Lock would succeed recursively.
    std::thread other([&] {
        EXPECT_FALSE(mutex.Lock(10));
        EXPECT_FALSE(ReleaseMutex(mutex));
        EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
    });
    other.join();
    // The lock count falls from 2 to 1 here, so the mutex stays owned until the second Unlock.
    EXPECT_TRUE(mutex.Unlock());
    std::thread stillHeld([&] { EXPECT_FALSE(mutex.Lock(0)); });
    stillHeld.join();
    EXPECT_TRUE(mutex.Unlock());
    std::thread freed([&] {
        CSingleLock lock(&mutex, TRUE);
        EXPECT_TRUE(lock.IsLocked());
    });
    freed.join();
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // the guard released it
    mutex.Unlock();
}

TEST(SynchTest, CriticalSectionAndSingleLock)
{
    CCriticalSection cs;
    {
        CSingleLock lock(&cs, TRUE);
        EXPECT_TRUE(lock.IsLocked());
        ASSERT_TRUE(cs.TryLock());  // recursive for the owner
        // Undoes just the TryLock; the guard's own hold remains and keeps the other thread out.
        cs.Unlock();
        std::thread other([&] {
            EXPECT_FALSE(cs.TryLock());
            CSingleLock timed(&cs);
            EXPECT_FALSE(timed.Lock(10));
            EXPECT_FALSE(timed.IsLocked());
        });
        other.join();
    }
    // Needs a fresh thread: on this one TryLock would succeed even if the guard still held the
    // section.
    std::thread after([&] {
        ASSERT_TRUE(cs.TryLock());
        cs.Unlock();
    });
    after.join();
}
