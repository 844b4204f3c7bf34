// The live call map and the pointer that holds a record's call lock, with a second thread that holds or
// wants the same lock.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "platform/msgloop.h"
#include "platform/timeutil.h"
#include "testsupport/logcapture.h"
#include "server/telephony/kvcall.h"
#include "server/telephony/livecalls.h"

namespace {

// Each test puts records into the one live call map, locks them through CLockedCallPtr and uses
// OtherThreadLocks to see the lock from outside. The probe needs a thread of its own because the
// owning thread is granted its lock again. TearDown empties the map, so a key used by two tests,
// such as 7, starts without a record.
class LiveCallsTest : public testing::Test {
protected:
    void TearDown() override { DeleteAllLiveCalls(); }

    // The section is held only for the lookup. The returned pointer stays good until the record is
    // deleted, since the map keeps it.
    static CKvCall* AddCall(LONG nKey)
    {
        CSingleLock section(&GetLiveCallSection(), TRUE);
        return LookupLiveCall(nKey, true);
    }
    // Whether another thread can take the record's lock within the time-out (and releases it again).
    static bool OtherThreadLocks(CKvCall* pRecord, DWORD dwTimeout)
    {
        // launch::async forces a real second thread; a deferred call would run on the caller's
        // thread, which may own the lock. pOther is destroyed before get() returns, so a
        // successful probe leaves the record unlocked.
        return std::async(std::launch::async, [=] {
                   CLockedCallPtr pOther;
                   pOther.Set(pRecord);
                   return pOther.Lock(dwTimeout);
               }).get();
    }
};

TEST_F(LiveCallsTest, LookupMakesAnOutboundRecordOnRequest)
{
    CSingleLock section(&GetLiveCallSection(), TRUE);
    EXPECT_EQ(LookupLiveCall(-5, false), nullptr);
    CKvCall* pRecord = LookupLiveCall(-5, true);
    ASSERT_NE(pRecord, nullptr);
    EXPECT_EQ(pRecord->GetCallId(), -5);
    EXPECT_TRUE(pRecord->IsOutboundStart());
    EXPECT_TRUE(pRecord->IsInObjectMap());
    EXPECT_EQ(LookupLiveCall(-5, true), pRecord);
}

TEST_F(LiveCallsTest, APointerTakesTheLockOnceAndReleasesItOnce)
{
    CKvCall* pRecord = AddCall(7);
    CLockedCallPtr pEmpty;
    EXPECT_FALSE(pEmpty.Lock(0));
    EXPECT_TRUE(pEmpty.Unlock());

    {
        CLockedCallPtr pCall;
        pCall.Set(pRecord);
        ASSERT_TRUE(pCall.Lock(INFINITE));
        EXPECT_TRUE(pCall.Lock(INFINITE));
        EXPECT_EQ(pRecord->GetLockOwnerThreadId(), GetCurrentThreadId());
        EXPECT_FALSE(OtherThreadLocks(pRecord, 0));
        EXPECT_TRUE(pCall.Unlock());
        EXPECT_EQ(pRecord->GetLockOwnerThreadId(), 0u);
        EXPECT_TRUE(OtherThreadLocks(pRecord, 0)) << "one Unlock undoes both Lock calls";

        // Left locked on purpose: the end of the scope has to release it.
        ASSERT_TRUE(pCall.Lock(INFINITE));
    }
    EXPECT_TRUE(OtherThreadLocks(pRecord, 0)) << "the pointer's end releases the lock, not the record";
    EXPECT_TRUE(CKvCall::Exists(7));
}

TEST_F(LiveCallsTest, CopiesHaveALockOfTheirOwn)
{
    CKvCall* pRecord = AddCall(7);
    pRecord->SetTag(CString(u"t"));
    CLockedCallPtr pCall;
    pCall.Set(pRecord);
    ASSERT_TRUE(pCall.Lock(INFINITE));

    CKvCall copy(*pRecord);
    EXPECT_EQ(copy.GetLockOwnerThreadId(), 0u);
    EXPECT_EQ(copy.GetTag(), CString(u"t"));
    EXPECT_FALSE(copy.IsInObjectMap());
    EXPECT_TRUE(OtherThreadLocks(&copy, 0));

    // Assignment is the other direction: here the target is locked, and its lock state must
    // survive the overwrite.
    CKvCall other(true);
    *pRecord = other;
    EXPECT_EQ(pRecord->GetLockOwnerThreadId(), GetCurrentThreadId()) << "the target keeps its lock and owner";
    EXPECT_FALSE(OtherThreadLocks(pRecord, 0));
}

TEST_F(LiveCallsTest, GetLockedCallGivesUpOnALockThatStaysTaken)
{
    CMemoryAppLog log;
    CLockedCallPtr pMissing;
    EXPECT_FALSE(GetLockedCall(8, pMissing));
    EXPECT_TRUE(log.Lines().empty()) << "a missing call is not logged";

    CKvCall* pRecord = AddCall(8);
    // The first promise reports the owner's thread id once the lock is held, so the attempt below
    // cannot run too early; the second keeps the holder from letting go.
    std::promise<DWORD> locked;
    std::promise<void> release;
    std::thread holder([&] {
        CLockedCallPtr pHolder;
        pHolder.Set(pRecord);
        pHolder.Lock(INFINITE);
        locked.set_value(GetCurrentThreadId());
        release.get_future().wait();
    });
    const DWORD dwHolder = locked.get_future().get();
    {
        // The wait for the lock runs out on the test clock, which advances by itself while this
        // thread waits.
        CTestClock clock;
        CTestClock::CAutoAdvance advance(clock, GetCurrentThreadId());
        CLockedCallPtr pCall;
        EXPECT_FALSE(GetLockedCall(8, pCall));
        EXPECT_FALSE(pCall.IsLocked());
    }
    // Must come before join(), as the holder waits for it and its pointer frees the lock on the
    // way out.
    release.set_value();
    holder.join();
    CString strExpected;
    strExpected.Format(u"Failed to get call lock for call ID 8 - lock currently held by thread %lu", dwHolder);
    EXPECT_EQ(log.CountContaining(strExpected), 1u);

    CLockedCallPtr pCall;
    EXPECT_TRUE(GetLockedCall(8, pCall));
    EXPECT_TRUE(pCall.IsLocked());
}

TEST_F(LiveCallsTest, ADetachedRecordIsFoundNoMore)
{
    CKvCall* pRecord = AddCall(9);
    CLockedCallPtr pCall;
    ASSERT_TRUE(DetachAndLockLiveCall(9, pCall));
    EXPECT_EQ(pCall.Get(), pRecord);
    EXPECT_TRUE(pCall.IsLocked());
    EXPECT_FALSE(pRecord->IsInObjectMap());
    CLockedCallPtr pOther;
    EXPECT_FALSE(GetLockedCall(9, pOther));
    EXPECT_FALSE(DetachAndLockLiveCall(9, pOther));
    EXPECT_FALSE(DeleteLiveCall(9));
    // A detached record is out of the map, so TearDown does not reach it and the test deletes it.
    // The unlock comes first because pCall outlives the record.
    pCall.Unlock();
    delete pRecord;
}

TEST_F(LiveCallsTest, ShutDownDeletesEveryRecord)
{
    AddCall(1);
    AddCall(-2);
    CList<LONG, LONG> listIds;
    GetLiveCallIds(listIds);
    EXPECT_EQ(listIds.GetCount(), 2);
    EXPECT_TRUE(DeleteLiveCall(1));
    EXPECT_FALSE(CKvCall::Exists(1));
    DeleteAllLiveCalls();
    // The list still holds the two ids from the first call, so a count of 0 also shows that it is
    // emptied before being filled.
    GetLiveCallIds(listIds);
    EXPECT_EQ(listIds.GetCount(), 0);
}

}  // namespace
