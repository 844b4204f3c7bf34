/*
 * Exercises a reader-writer lock that counts holds per thread, along with its guards, its stack
 * trace report and the simpler counting layer. Contenders run on threads of their own through
 * Async; StillWaiting proves that one is blocked and Finishes limits the wait for its end. Timed
 * waits follow a test clock that the tests move themselves. Where another thread must keep a hold,
 * one promise reports that it has it and a second tells it to let go. A closing stress case mixes
 * these operations at random and checks the lock with plain counters.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <random>
#include <thread>
#include <vector>

#include "infra/threads/readerwriterlock.h"
#include "platform/msgloop.h"
#include "platform/timeutil.h"
#include "testsupport/assertcount.h"
#include "testsupport/logcapture.h"

// The file's own namespace keeps its names from the files compiled with it.
namespace readerwriterlocktest {

namespace {
using namespace std::chrono_literals;

// fn on a thread of its own: the future tells when (and whether) it finished, the id names the thread.
template <class T>
struct CRun {
    std::future<T> future;
    DWORD dwThreadId;
};

// The thread sends its id before it calls fn, so Async returns once the thread has started, even
// if fn then blocks. A future from std::async waits in its destructor for the thread to end, so
// locals that fn captures by reference must be declared before the run.
template <class F>
auto Async(F fn)
{
    using T = decltype(fn());
    std::promise<DWORD> id;
    std::future<DWORD> idFuture = id.get_future();
    // The promise can only be moved, and set_value changes it, hence the move into a mutable
    // lambda.
    std::future<T> future = std::async(std::launch::async, [fn = std::move(fn), id = std::move(id)]() mutable {
        id.set_value(GetCurrentThreadId());
        return fn();
    });
    return CRun<T>{std::move(future), idFuture.get()};
}

// Called before future.get(), which has no time limit and would hang the test if the thread stayed
// blocked.
template <class T>
bool Finishes(CRun<T>& run)
{
    return run.future.wait_for(10s) == std::future_status::ready;
}

// The tests see threads block instead of sleeping, and move the clock for the timed waits.
class ReaderWriterLock : public ::testing::Test {
protected:
    // The thread blocks in the lock and has not been let through.
    template <class T>
    bool StillWaiting(CRun<T>& run)
    {
        // The order matters: an unfinished future alone could also mean that the thread has not
        // reached the lock yet. The wait of 0 s merely polls.
        return m_clock.WaitUntilThreadWaits(run.dwThreadId) && run.future.wait_for(0s) == std::future_status::timeout;
    }

    CTestClock m_clock;
};
using BasicReaderWriterLock = ReaderWriterLock;

TEST_F(ReaderWriterLock, WriterReentersBothModesAndReleasesInAnyOrder)
{
    CReaderWriterLock lock;
    ASSERT_TRUE(lock.AcquireWriterLock(INFINITE));
    // A time-out of 0 proves that re-entry does not wait: it would fail otherwise.
    ASSERT_TRUE(lock.AcquireReaderLock(0));
    ASSERT_TRUE(lock.AcquireWriterLock(0));
    DWORD dwReaders = 0, dwWriters = 0;
    lock.GetCurrentThreadStatus(&dwReaders, &dwWriters);
    EXPECT_EQ(dwReaders, 1u);
    EXPECT_EQ(dwWriters, 2u);

    auto other = Async([&] {
        bool b = lock.AcquireWriterLock(INFINITE);
        lock.ReleaseWriterLock();
        return b;
    });
    // Holds go from 2 writer and 1 reader to 1 and 1, then 1 and 0. The thread stays the writer
    // until its last writer hold goes, whatever the order in between.
    lock.ReleaseWriterLock();
    lock.ReleaseReaderLock();
    EXPECT_TRUE(lock.IsWriterLockHeld());
    EXPECT_TRUE(StillWaiting(other));
    lock.ReleaseWriterLock();
    EXPECT_FALSE(lock.IsHeldByCurrentThread());
    ASSERT_TRUE(Finishes(other));
    EXPECT_TRUE(other.future.get());
}

TEST_F(ReaderWriterLock, WriterWithReaderHoldDowngradesOnRelease)
{
    CReaderWriterLock lock;
    ASSERT_TRUE(lock.AcquireWriterLock(INFINITE));
    ASSERT_TRUE(lock.AcquireReaderLock(INFINITE));
    // The writer count drops to 0 with one reader hold left, so the thread turns into a plain
    // reader without a gap in which another writer could enter.
    lock.ReleaseWriterLock();
    EXPECT_TRUE(lock.IsReaderLockHeld());
    EXPECT_FALSE(lock.IsWriterLockHeld());

    // No writer waits: other readers enter at once.
    auto reader = Async([&] {
        bool b = lock.AcquireReaderLock(0);
        // A failed acquire leaves nothing to release.
        if (b)
            lock.ReleaseReaderLock();
        return b;
    });
    ASSERT_TRUE(Finishes(reader));
    EXPECT_TRUE(reader.future.get());

    // A waiting writer goes on only once this thread's reader hold is gone.
    auto writer = Async([&] {
        bool b = lock.AcquireWriterLock(INFINITE);
        lock.ReleaseWriterLock();
        return b;
    });
    EXPECT_TRUE(StillWaiting(writer));
    lock.ReleaseReaderLock();
    ASSERT_TRUE(Finishes(writer));
    EXPECT_TRUE(writer.future.get());
}

TEST_F(ReaderWriterLock, DowngradeWhileWriterWaitsWakesItOnlyAfterReaderRelease)
{
    CReaderWriterLock lock;
    ASSERT_TRUE(lock.AcquireWriterLock(INFINITE));
    // Set by the writer as soon as it gets in, so an early entry shows even before its thread
    // ends.
    std::atomic<bool> bWriterIn{false};
    auto writer = Async([&] {
        bool b = lock.AcquireWriterLock(INFINITE);
        bWriterIn = true;
        lock.ReleaseWriterLock();
        return b;
    });
    ASSERT_TRUE(m_clock.WaitUntilThreadWaits(writer.dwThreadId));
    // Taken while still the writer, so the waiting writer does not hold it up.
    ASSERT_TRUE(lock.AcquireReaderLock(INFINITE));
    // Now only a reader hold remains. The writer must stay blocked, since waking it here would let
    // it in beside a reader.
    lock.ReleaseWriterLock();
    EXPECT_TRUE(StillWaiting(writer));
    EXPECT_FALSE(bWriterIn);
    lock.ReleaseReaderLock();
    ASSERT_TRUE(Finishes(writer));
    EXPECT_TRUE(writer.future.get());
}

TEST_F(ReaderWriterLock, WaitingWriterBlocksNewReaders)
{
    CReaderWriterLock lock;
    ASSERT_TRUE(lock.AcquireReaderLock(INFINITE));
    auto writer = Async([&] {
        bool b = lock.AcquireWriterLock(INFINITE);
        lock.ReleaseWriterLock();
        return b;
    });
    ASSERT_TRUE(m_clock.WaitUntilThreadWaits(writer.dwThreadId));
    // Only a reader holds the lock, yet a new reader is refused because a writer is waiting;
    // otherwise a steady flow of readers could keep the writer out.
    auto tryReader = Async([&] { return lock.AcquireReaderLock(0); });
    ASSERT_TRUE(Finishes(tryReader));
    EXPECT_FALSE(tryReader.future.get());

    std::atomic<bool> bReaderIn{false};
    auto timedReader = Async([&] {
        // Nobody moves the test clock here, so the 5000 ms cannot run out while the reader waits
        // behind the writer.
        bool b = lock.AcquireReaderLock(5000);
        bReaderIn = true;
        if (b)
            lock.ReleaseReaderLock();
        return b;
    });
    EXPECT_TRUE(StillWaiting(timedReader));
    lock.ReleaseReaderLock();  // the writer goes first, then the timed reader
    ASSERT_TRUE(Finishes(writer));
    EXPECT_TRUE(writer.future.get());
    ASSERT_TRUE(Finishes(timedReader));
    EXPECT_TRUE(timedReader.future.get());
}

TEST_F(ReaderWriterLock, OnlyReaderUpgradesAtOnceAheadOfWaitingWriter)
{
    CReaderWriterLock lock;
    ASSERT_TRUE(lock.AcquireReaderLock(INFINITE));
    std::atomic<bool> bWriterIn{false};
    auto writer = Async([&] {
        bool b = lock.AcquireWriterLock(INFINITE);
        bWriterIn = true;
        lock.ReleaseWriterLock();
        return b;
    });
    ASSERT_TRUE(m_clock.WaitUntilThreadWaits(writer.dwThreadId));
    // The upgrade has to pass the waiting writer: that writer waits for this reader hold to go, so
    // queuing behind it would block both.
    EXPECT_TRUE(lock.AcquireWriterLock(0));
    EXPECT_TRUE(lock.IsWriterLockHeld());
    EXPECT_FALSE(bWriterIn);
    lock.ReleaseWriterLock();
    EXPECT_TRUE(StillWaiting(writer));  // this thread still reads
    lock.ReleaseReaderLock();
    ASSERT_TRUE(Finishes(writer));
    EXPECT_TRUE(writer.future.get());
}

TEST_F(ReaderWriterLock, UpgradeWithOtherReadersFailsAndKeepsTheReaderHold)
{
    CReaderWriterLock lock;
    std::promise<void> release;
    std::promise<void> reading;
    // Holds a reader lock until release is set, which makes this thread one of two readers.
    auto other = Async([&] {
        lock.AcquireReaderLock(INFINITE);
        reading.set_value();
        release.get_future().wait();
        lock.ReleaseReaderLock();
    });
    reading.get_future().wait();
    ASSERT_TRUE(lock.AcquireReaderLock(INFINITE));

    // A failed upgrade must leave the caller's reader hold in place, since the caller still has to
    // release it.
    EXPECT_FALSE(lock.AcquireWriterLock(0));
    EXPECT_TRUE(lock.IsReaderLockHeld());
    // The upgrade waits out its whole time-out, and not a millisecond less.
    const DWORD dwSelf = GetCurrentThreadId();
    // At 149 ms the upgrade must still be waiting; one more millisecond makes 150 and lets it time
    // out. Waiting for the thread to block before each step keeps the clock from moving ahead of
    // it.
    std::thread mover([&] {
        ASSERT_TRUE(m_clock.WaitUntilThreadWaits(dwSelf));
        m_clock.Advance(149);
        ASSERT_TRUE(m_clock.WaitUntilThreadWaits(dwSelf));
        m_clock.Advance(1);
    });
    const ULONGLONG nStart = GetTickCount64();
    EXPECT_FALSE(lock.AcquireWriterLock(150));
    EXPECT_EQ(GetTickCount64() - nStart, 150u);
    mover.join();
    EXPECT_TRUE(lock.IsReaderLockHeld());
    EXPECT_FALSE(lock.IsWriterLockHeld());

    release.set_value();
    ASSERT_TRUE(Finishes(other));
    // With the other reader gone, a time-out of 0 is enough.
    EXPECT_TRUE(lock.AcquireWriterLock(0));  // now the only reader
    lock.ReleaseAllLocks();
    EXPECT_FALSE(lock.IsHeldByCurrentThread());
}

TEST_F(ReaderWriterLock, TwoReadersUpgradingBothGetTheWriterLock)
{
    CReaderWriterLock lock;
    int nValue = 0;
    std::atomic<int> nReading{0};
    // Both threads hold the reader lock before either asks to upgrade, so each stands in the
    // other's way and the lock has to let one go first. The second then gets in after the first
    // has written, so anything read before an upgrade must be read again after it.
    auto fn = [&] {
        lock.AcquireReaderLock(INFINITE);
        ++nReading;
        while (nReading < 2)
            std::this_thread::yield();
        bool b = lock.AcquireWriterLock(INFINITE);
        if (b) {
            ++nValue;
            lock.ReleaseWriterLock();
        }
        // The upgrade did not use up the reader hold; it needs its own release.
        lock.ReleaseReaderLock();
        return b;
    };
    auto a = Async(fn);
    auto b = Async(fn);
    ASSERT_TRUE(Finishes(a));
    ASSERT_TRUE(Finishes(b));
    EXPECT_TRUE(a.future.get());
    EXPECT_TRUE(b.future.get());
    EXPECT_EQ(nValue, 2);
}

TEST_F(ReaderWriterLock, ReleaseAllLocksDropsNestedHoldsAndWakesWaiter)
{
    CReaderWriterLock lock;
    // Alternating the modes leaves two reader and two writer holds, which the single
    // ReleaseAllLocks below must drop together.
    ASSERT_TRUE(lock.AcquireReaderLock(INFINITE));
    ASSERT_TRUE(lock.AcquireWriterLock(INFINITE));
    ASSERT_TRUE(lock.AcquireReaderLock(INFINITE));
    ASSERT_TRUE(lock.AcquireWriterLock(INFINITE));
    auto writer = Async([&] {
        bool b = lock.AcquireWriterLock(INFINITE);
        lock.ReleaseWriterLock();
        return b;
    });
    EXPECT_TRUE(StillWaiting(writer));
    lock.ReleaseAllLocks();
    EXPECT_FALSE(lock.IsHeldByCurrentThread());
    ASSERT_TRUE(Finishes(writer));
    EXPECT_TRUE(writer.future.get());
}

TEST_F(ReaderWriterLock, GuardsTakeAndReleaseOnlyWhatTheyHold)
{
    CReaderWriterLock lock;
    {
        // With false the guard does not lock yet; it can be locked, unlocked and locked again
        // later.
        CReadLockGuard guard(lock, false, INFINITE);
        EXPECT_FALSE(lock.IsHeldByCurrentThread());
        EXPECT_TRUE(guard.Lock(INFINITE));
        EXPECT_TRUE(lock.IsReaderLockHeld());
        guard.Unlock();
        EXPECT_FALSE(lock.IsHeldByCurrentThread());
        // Left locked on purpose, for the destructor to release.
        EXPECT_TRUE(guard.Lock(0));
    }
    EXPECT_FALSE(lock.IsHeldByCurrentThread());
    {
        // The flag picks the mode: true reads, false writes. The guard is unlocked before it
        // changes over.
        CReaderWriterLockGuard guard(lock, true);
        EXPECT_TRUE(lock.IsReaderLockHeld());
        guard.Unlock();
        EXPECT_TRUE(guard.Lock(false, INFINITE));
        EXPECT_TRUE(lock.IsWriterLockHeld());
    }
    EXPECT_FALSE(lock.IsHeldByCurrentThread());

    // A guard whose Lock failed releases nothing: the other thread's hold stays.
    CMemoryAppLog app(0);
    std::promise<void> release;
    std::promise<void> holding;
    auto other = Async([&] {
        CWriteLockGuard guard(lock);
        holding.set_value();
        release.get_future().wait();
        return lock.IsWriterLockHeld();
    });
    holding.get_future().wait();
    {
        // Moves the clock for this thread's timed waits; the 10 ms below would not pass otherwise.
        CTestClock::CAutoAdvance follow(m_clock, GetCurrentThreadId());
        CWriteLockGuard guard(lock, true, 0);
        EXPECT_FALSE(guard.IsLocked());
        CReadLockGuard readGuard(lock, true, 10);
        EXPECT_FALSE(readGuard.IsLocked());
    }
    // Set after both failed guards are destroyed, so the other thread's answer shows that its
    // writer hold outlived them.
    release.set_value();
    ASSERT_TRUE(Finishes(other));
    EXPECT_TRUE(other.future.get());
}

TEST_F(ReaderWriterLock, TimedOutGuardLogsTheLineWithStackTracesAtDebugLevelOne)
{
    CReaderWriterLock lock;
    std::promise<void> release;
    std::promise<void> holding;
    auto other = Async([&] {
        lock.AcquireWriterLock(INFINITE);
        holding.set_value();
        release.get_future().wait();
        lock.ReleaseWriterLock();
    });
    // The writer is now parked with the lock held, so both guards below time out and its stack can
    // be reported.
    holding.get_future().wait();
    {
        CTestClock::CAutoAdvance follow(m_clock, GetCurrentThreadId());
        CMemoryAppLog app(1);
        CWriteLockGuard writeGuard(lock, true, 50);
        CReadLockGuard readGuard(lock, true, 0);
        // One line for each failed guard, in the order they were tried.
        auto lines = app.Lines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].first, LOG_LEVEL_DEBUG1);
        // A result of 0 means the line begins with this text; the checks for 0 or more accept it
        // anywhere.
        EXPECT_EQ(lines[0].second.Find(u"Failed to get writer lock (timeout 50 ms)\n\tStack Trace (current thread - "), 0)
            << lines[0].second.ToUtf8();
        EXPECT_GE(lines[0].second.Find(u"\tStack Trace (writer thread - Thread ID "), 0);
        EXPECT_GE(lines[0].second.Find(u"\n\t\t"), 0);  // frame lines: prefix plus one tab
        EXPECT_EQ(lines[1].second.Find(u"Failed to get reader lock (timeout 0 ms)\n"), 0);
    }
    {
        CMemoryAppLog app(0);  // walked, but the line is dropped below debug level 1
        CWriteLockGuard guard(lock, true, 0);
        EXPECT_TRUE(app.Lines().empty());
    }
    release.set_value();
    ASSERT_TRUE(Finishes(other));
}

TEST_F(ReaderWriterLock, StackTracesWithoutOtherHoldersShowOnlyTheCurrentThread)
{
    CReaderWriterLock lock;
    // The argument is put in front of the heading, so "#" shows up as the first character.
    CString strIdle = lock.GetStackTraces(u"#");
    EXPECT_EQ(strIdle.Find(u"#Stack Trace (current thread - "), 0);
    EXPECT_LT(strIdle.Find(u"writer thread"), 0);
    EXPECT_LT(strIdle.Find(u"reader thread"), 0);

    lock.AcquireReaderLock(INFINITE);
    // Starts at 1 so that the 0 below proves the call wrote it: there is no writer.
    DWORD dwWriter = 1;
    CArray<DWORD, DWORD> arrReaders;
    EXPECT_TRUE(lock.GetLockOwners(dwWriter, arrReaders));
    EXPECT_EQ(dwWriter, 0u);
    ASSERT_EQ(arrReaders.GetSize(), 1);
    EXPECT_EQ(arrReaders[0], GetCurrentThreadId());
    EXPECT_GE(lock.GetStackTraces(u"").Find(u"Stack Trace (reader thread - "), 0);
    lock.ReleaseReaderLock();
    // The result says whether anyone holds the lock, so it is false once the reader is gone.
    EXPECT_FALSE(lock.GetLockOwners(dwWriter, arrReaders));
}

// The thread-counting layer on its own: upgrade, downgrade, and a sole reader's upgrade (which would
// otherwise wait for a writer event nobody sets).
TEST_F(BasicReaderWriterLock, UpgradeDowngradeAndSoleReaderUpgrade)
{
    CBasicReaderWriterLock lock;
    ASSERT_TRUE(lock.AcquireReaderLock(0));
    // This layer counts holds without knowing whose they are, so another thread can upgrade the
    // one taken here.
    auto sole = Async([&] { return lock.UpgradeToWriterLock(INFINITE); });
    ASSERT_TRUE(Finishes(sole));  // not this thread's hold, but the only one counted
    EXPECT_TRUE(sole.future.get());
    EXPECT_FALSE(lock.AcquireReaderLock(0));
    // The downgrade leaves one reader hold and the next line adds another, so the writer below has
    // to wait for two releases.
    lock.DowngradeFromWriterLock();
    EXPECT_TRUE(lock.AcquireReaderLock(0));
    auto writer = Async([&] {
        bool b = lock.AcquireWriterLock(INFINITE);
        lock.ReleaseWriterLock();
        return b;
    });
    EXPECT_TRUE(StillWaiting(writer));
    lock.ReleaseReaderLock();
    EXPECT_TRUE(StillWaiting(writer));
    lock.ReleaseReaderLock();
    ASSERT_TRUE(Finishes(writer));
    EXPECT_TRUE(writer.future.get());
    ASSERT_TRUE(lock.AcquireReaderLock(0));
    // Unlike AcquireWriterLock(0) on the lock above it, which a sole reader gets at once, this
    // upgrade fails with a time-out of 0 even though only one hold is counted.
    EXPECT_FALSE(lock.UpgradeToWriterLock(0));  // time-out 0: the reader hold stays
    EXPECT_FALSE(lock.AcquireWriterLock(0));
    lock.ReleaseReaderLock();
    EXPECT_TRUE(lock.AcquireWriterLock(0));
    lock.ReleaseWriterLock();
}

#ifndef NDEBUG

// Built in debug builds only, where the assertions exist.
TEST_F(ReaderWriterLock, ParentWriterLockAfterChildIsAsserted)
{
    CReaderWriterLock parent;
    // Tying the child to its parent fixes the order: take the parent's writer lock first, then the
    // child's. Two threads taking them in opposite orders could block each other for good.
    CReaderWriterLock child(&parent);
    CScopedAssertCount asserts;
    ASSERT_TRUE(parent.AcquireWriterLock(INFINITE));
    ASSERT_TRUE(child.AcquireWriterLock(INFINITE));
    EXPECT_EQ(g_nAsserts, 0);
    child.ReleaseWriterLock();
    parent.ReleaseWriterLock();

    // The wrong way round: the child is already held when the parent's writer lock is asked for.
    // The lock reports this once and still grants it.
    ASSERT_TRUE(child.AcquireReaderLock(INFINITE));
    ASSERT_TRUE(parent.AcquireWriterLock(INFINITE));  // goes on after the report
    EXPECT_EQ(g_nAsserts, 1);
    parent.ReleaseWriterLock();
    child.ReleaseReaderLock();
}
#endif

// Many threads read, write, nest, upgrade and time out at random: writers are alone, readers never see
// a writer, and no increment is lost.
TEST(ReaderWriterLockStress, KeepsExclusionAndLosesNoUpdate)
{
    CMemoryAppLog app(0);
    CReaderWriterLock lock;
    std::atomic<int> nWritersIn{0};
    std::atomic<int> nReadersIn{0};
    std::atomic<int> nFaults{0};
    std::atomic<int> nDone{0};
    // Deliberately not atomic: the lock alone protects both counters, so a gap in exclusion can
    // show up as a wrong value.
    uint64_t nCounter = 0;
    uint64_t nShadow = 0;  // changed together with nCounter; a torn or lost update shows as a mismatch
    // Atomic, so it stays right even if the lock fails and can serve as the reference at the end.
    std::atomic<uint64_t> nExpected{0};
    constexpr int kThreads = 12;
    constexpr int kRounds = 3000;

    auto checkWriter = [&] {
        // fetch_add returns the count before the increment, so anything but 0 means that another
        // writer is already inside.
        if (nWritersIn.fetch_add(1) != 0 || nReadersIn.load() != 0)
            ++nFaults;
        if (nCounter != nShadow)
            ++nFaults;
        ++nCounter;
        ++nShadow;
        ++nExpected;
        --nWritersIn;
    };
    // Other readers may be inside at the same time, so only a writer or unequal counters are a
    // fault.
    auto checkReader = [&] {
        ++nReadersIn;
        if (nWritersIn.load() != 0)
            ++nFaults;
        if (nCounter != nShadow)
            ++nFaults;
        --nReadersIn;
    };

    std::vector<std::thread> arrThreads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs.
        arrThreads.emplace_back([&, t] {
            // A fixed seed per thread repeats the same choices on each run, though the
            // interleaving still varies.
            std::mt19937 rng(static_cast<unsigned>(t * 7919));
            for (int i = 0; i < kRounds; ++i) {
                // About one attempt in four gets a short limit of 0, 1 or 2 ms; the others wait
                // without limit.
                DWORD dwTimeout = (rng() % 4 == 0) ? static_cast<DWORD>(rng() % 3) : INFINITE;
                switch (rng() % 5) {
                case 0: {
                    CReadLockGuard guard(lock, true, dwTimeout);
                    if (guard.IsLocked())
                        checkReader();
                    break;
                }
                case 1: {
                    CWriteLockGuard guard(lock, true, dwTimeout);
                    if (guard.IsLocked())
                        checkWriter();
                    break;
                }
                case 2: {  // writer re-enters as reader and writer
                    CWriteLockGuard guard(lock, true, dwTimeout);
                    if (!guard.IsLocked())
                        break;
                    // The thread is already the writer, so the inner guards need no limit and no
                    // check.
                    CReadLockGuard inner(lock);
                    CWriteLockGuard inner2(lock);
                    checkWriter();
                    break;
                }
                case 3: {  // upgrade
                    CReadLockGuard guard(lock, true, dwTimeout);
                    if (!guard.IsLocked())
                        break;
                    checkReader();
                    // Declared after the reader guard and so destroyed before it: the writer hold
                    // goes first, and the thread is briefly a plain reader again. Two threads
                    // upgrading here at once must both get through, or the joins below would hang.
                    CWriteLockGuard up(lock, true, dwTimeout);
                    if (up.IsLocked())
                        checkWriter();
                    break;
                }
                default: {  // reader nested, then release all at once
                    // Uses the bare calls, because ReleaseAllLocks would take the hold away behind
                    // a guard's back and its destructor would then release again.
                    if (!lock.AcquireReaderLock(dwTimeout))
                        break;
                    // The thread already reads, so this must not queue behind a waiting writer,
                    // who in turn waits for this thread.
                    lock.AcquireReaderLock(INFINITE);
                    checkReader();
                    lock.ReleaseAllLocks();
                    break;
                }
                }
            }
            ++nDone;
        });
    }
    for (auto& th : arrThreads)
        th.join();
    EXPECT_EQ(nDone, kThreads);
    EXPECT_EQ(nFaults, 0);
    // A lost increment would leave nCounter below the number of writer passes.
    EXPECT_EQ(nCounter, nExpected.load());
    EXPECT_EQ(nShadow, nExpected.load());
    DWORD dwWriter = 0;
    CArray<DWORD, DWORD> arrReaders;
    // No hold may be left once the threads have ended.
    EXPECT_FALSE(lock.GetLockOwners(dwWriter, arrReaders));
}
}  // namespace

}  // namespace readerwriterlocktest
