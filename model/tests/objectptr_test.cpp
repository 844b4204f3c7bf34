/*
 * Tests a pointer that can hold its target's reader-writer lock, by counting the holds the current
 * thread has after each step. A pointer that holds the lock adds a hold when it is copied or
 * assigned from and gives it back when it is destroyed or reassigned. Pointers without a target
 * use one lock common to the process, so that test must end with it free.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "model/core/objectptr.h"
#include "platform/synch.h"
#include "xmltestutil.h"

using xmltest::AssertsInDebug;
using xmltest::g_nAsserts;

namespace {

class CLockedRecord : public CLockObject {};

struct CHolds {
    DWORD dwReaders = 0;
    DWORD dwWriters = 0;
    // Lets a check compare both counts at once.
    bool operator==(const CHolds&) const = default;
};

CHolds HoldsOf(CReaderWriterLock& lock)
{
    CHolds holds;
    // Reports the holds of the calling thread alone; a hold of another thread does not show here.
    lock.GetCurrentThreadStatus(&holds.dwReaders, &holds.dwWriters);
    return holds;
}

// Whether another thread can take the writer side at once.
bool FreeForOthers(CReaderWriterLock& lock)
{
    // The question needs a second thread because the lock is re-entrant: the thread that holds it
    // would succeed anyway. The timeout of 0 gives an answer without waiting, a lock taken is
    // released again, and the join makes the result ready to read.
    bool bTaken = false;
    std::thread([&] {
        bTaken = lock.AcquireWriterLock(0) != FALSE;
        if (bTaken)
            lock.ReleaseWriterLock();
    }).join();
    return bTaken;
}

class ObjectPtrTest : public xmltest::CAssertCounter {};

}  // namespace

TEST_F(ObjectPtrTest, CopiesOfAHoldingPointerTakeReentrantHoldsAndReleaseThem)
{
    CLockedRecord record;
    CReaderWriterLock& lock = record.GetLock();
    {
        // The arguments are the target, reader mode, and whether to lock at once; a timeout may
        // follow.
        CObjectPtrBase writer(&record, false, true);
        EXPECT_TRUE(writer.IsLocked());
        EXPECT_FALSE(writer.IsReaderMode());
        EXPECT_EQ(&record, writer.GetTarget());
        EXPECT_EQ((CHolds{0, 1}), HoldsOf(lock));
        {
            CObjectPtrBase copy(writer);
            EXPECT_TRUE(copy.IsLocked());
            EXPECT_FALSE(copy.IsReaderMode());
            // The copy took a hold of its own, raising the count from 1 to 2. The end of its scope
            // brings it back to 1, so the record stays closed to others while the first pointer
            // lives.
            EXPECT_EQ((CHolds{0, 2}), HoldsOf(lock));
        }
        EXPECT_EQ((CHolds{0, 1}), HoldsOf(lock));
        EXPECT_FALSE(FreeForOthers(lock));
    }
    EXPECT_EQ((CHolds{0, 0}), HoldsOf(lock));
    EXPECT_TRUE(FreeForOthers(lock));

    // A copy of a pointer that holds nothing holds nothing either.
    CObjectPtrBase unlocked(&record, true, false);
    CObjectPtrBase copy(unlocked);
    EXPECT_FALSE(copy.IsLocked());
    EXPECT_TRUE(copy.IsReaderMode());
    EXPECT_EQ((CHolds{0, 0}), HoldsOf(lock));
    EXPECT_EQ(0, g_nAsserts);
}

TEST_F(ObjectPtrTest, ALockThatTimesOutLeavesThePointerUnlocked)
{
    CLockedRecord record;
    std::atomic<bool> bHeld{false}, bDone{false};
    std::thread holder([&] {
        record.GetLock().AcquireWriterLock();
        bHeld = true;
        while (!bDone)
            std::this_thread::yield();
        record.GetLock().ReleaseWriterLock();
    });
    // Waits until the other thread really has the lock; otherwise the attempts below could
    // succeed.
    while (!bHeld)
        std::this_thread::yield();

    CObjectPtrBase reader(&record, true, true, 20);
    // A timeout in the constructor is not thrown but leaves an unlocked pointer, so callers have
    // to ask IsLocked.
    EXPECT_FALSE(reader.IsLocked());
    EXPECT_FALSE(reader.Lock(true, 20));
    EXPECT_GE(g_nAsserts, AssertsInDebug(1));
    // Must come before the join, since the holder spins until it sees this. The checks above are
    // EXPECT ones for a related reason: leaving the test early would destroy a thread not yet
    // joined, which ends the process.
    bDone = true;
    holder.join();

    EXPECT_TRUE(reader.Lock(true, 1000));
    EXPECT_EQ((CHolds{1, 0}), HoldsOf(record.GetLock()));
}

TEST_F(ObjectPtrTest, LockingTwiceIsRefusedWithoutASecondHold)
{
    CLockedRecord record;
    {
        CObjectPtrBase writer(&record, false, true);
        EXPECT_FALSE(writer.Lock(false));
        EXPECT_EQ(AssertsInDebug(1), g_nAsserts);
        // The refused call added no hold, so the one release at the end of the scope is enough to
        // free the record.
        EXPECT_EQ((CHolds{0, 1}), HoldsOf(record.GetLock()));
    }
    EXPECT_TRUE(FreeForOthers(record.GetLock()));
}

TEST_F(ObjectPtrTest, PointersWithoutARecordShareOneProcessLock)
{
    CReaderWriterLock& shared = CObjectPtrBase::GetSharedLock();
    CObjectPtrBase second(true);
    {
        CObjectPtrBase first(false);
        EXPECT_EQ(nullptr, first.GetTarget());
        EXPECT_FALSE(first.IsLocked());
        ASSERT_TRUE(first.Lock(false));
        // The target takes over mode and hold: a reader pointer without a lock becomes a writer
        // with one, which makes two holds. It is declared outside the block so that its hold
        // outlives the first pointer's.
        second = first;
        EXPECT_FALSE(second.IsReaderMode());
        EXPECT_EQ((CHolds{0, 2}), HoldsOf(shared));
        EXPECT_FALSE(FreeForOthers(shared));
    }
    EXPECT_EQ((CHolds{0, 1}), HoldsOf(shared));
    // Assigning from a pointer without a lock drops the last hold on the shared lock.
    second = CObjectPtrBase(true);
    EXPECT_TRUE(FreeForOthers(shared));
}

TEST_F(ObjectPtrTest, AssignmentMovesTheHoldToTheOtherRecordAndMode)
{
    CLockedRecord a, b;
    CObjectPtrBase onA(&a, false, true);
    CObjectPtrBase onB(&b, true, true);
    onA = onB;
    EXPECT_EQ(&b, onA.GetTarget());
    EXPECT_TRUE(onA.IsReaderMode());
    EXPECT_TRUE(onA.IsLocked());
    EXPECT_EQ((CHolds{0, 0}), HoldsOf(a.GetLock()));
    // One reader hold for each of the two pointers now on b, while the writer hold on a is gone.
    EXPECT_EQ((CHolds{2, 0}), HoldsOf(b.GetLock()));

    // From an unlocked pointer: the hold goes and none is taken.
    CObjectPtrBase idle(&a, false, false);
    onA = idle;
    EXPECT_FALSE(onA.IsLocked());
    EXPECT_EQ(&a, onA.GetTarget());
    EXPECT_EQ((CHolds{1, 0}), HoldsOf(b.GetLock()));

    // A writer hold is copied over while the thread already holds the record.
    CObjectPtrBase writerA(&a, false, true);
    onB = writerA;
    EXPECT_EQ((CHolds{0, 0}), HoldsOf(b.GetLock()));
    // One writer hold belongs to writerA and one to onB, which gave up its reader hold on b to
    // take it.
    EXPECT_EQ((CHolds{0, 2}), HoldsOf(a.GetLock()));

    // Assigning a pointer to itself keeps its hold.
    CObjectPtrBase& self = onB;
    onB = self;
    EXPECT_TRUE(onB.IsLocked());
    // The count must still be 2: self-assignment may neither lose a hold nor add one.
    EXPECT_EQ((CHolds{0, 2}), HoldsOf(a.GetLock()));
    EXPECT_EQ(0, g_nAsserts);
}
