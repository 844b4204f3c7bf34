/*
 * Tests an id-to-pointer map in two settings: the map shared by a record class, reached through
 * the class's static functions, and separate maps local to a test. The record type counts its own
 * destructions and the times its deleted flag is read without its lock, which is how the tests see
 * ownership and locking. The fixture resets these counts before a test and empties the shared map
 * after it. One more test covers the small array class.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/registry/objectmap.h"
#include "model/core/stdarray.h"
#include "testapp.h"
#include "xmltestutil.h"

using xmltest::AssertsInDebug;
using xmltest::g_nAsserts;

// A live-call record in the shape the call flow uses.
class CCallRecord : public CLockObject, public CObjectMapClass<CCallRecord, CCallRecord> {
public:
    explicit CCallRecord(int nId) : m_nId(nId) {}
    ~CCallRecord() override { ++s_nDeleted; }

    LONG GetId() const { return m_nId; }
    void SetId(LONG nId) { m_nId = nId; }
    // Asked only under the record's own lock.
    bool IsDeleted() const
    {
        // The lock query fills this in, but its value is not used: a reader hold is as good as a
        // writer hold here. A read without a hold is counted, not asserted, so the test can check
        // the total at the end.
        bool bWriter = false;
        if (!IsLockedByCurrentThread(bWriter))
            ++s_nUnlockedAsks;
        return m_bDeleted;
    }

    LONG m_nId;
    bool m_bDeleted = false;
    static inline int s_nDeleted = 0;
    static inline int s_nUnlockedAsks = 0;
};

namespace {

class ObjectMapTest : public xmltest::CAssertCounter {
protected:
    void SetUp() override
    {
        CAssertCounter::SetUp();
        CCallRecord::s_nDeleted = 0;
        CCallRecord::s_nUnlockedAsks = 0;
    }
    void TearDown() override
    {
        // Deletes the records a test left in the shared map, which would otherwise turn up in the
        // next test's ids.
        CCallRecord::GetMap().DeleteAll();
        CAssertCounter::TearDown();
    }
    static std::vector<LONG> Ids(bool bIncludeDeleted)
    {
        CList<LONG, LONG> list;
        // A stray id placed in the list beforehand. The expected results do not contain 99, so
        // GetIds has to empty the list before filling it.
        list.AddTail(99);
        CCallRecord::GetIds(list, bIncludeDeleted);
        std::vector<LONG> vec;
        for (POSITION pos = list.GetHeadPosition(); pos;) vec.push_back(list.GetNext(pos));
        return vec;
    }

    CTestSharedApp m_app;
};

TEST_F(ObjectMapTest, KeepsLiveCallsByCallIdInHashOrder)
{
    // Call ids 1 to 3 share the first bucket, newest first; -20 hashes to a later one.
    for (LONG nId : {1, 2, -20, 3})
        CCallRecord::Add(new CCallRecord(nId));
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ((std::vector<LONG>{3, 2, 1, -20}), Ids(true));
    CCallRecord* pTwo = CCallRecord::Get(2);
    ASSERT_NE(nullptr, pTwo);
    EXPECT_TRUE(pTwo->IsInObjectMap());

    // Without deleted ones each record is asked under its own lock, inside the map's.
    pTwo->m_bDeleted = true;
    EXPECT_EQ((std::vector<LONG>{3, 1, -20}), Ids(false));
    EXPECT_EQ(0, CCallRecord::s_nUnlockedAsks);

    // Remove takes the record out and clears its mark but does not delete it, so the second call
    // finds nothing and the test deletes the record itself.
    EXPECT_TRUE(CCallRecord::Remove(2));
    EXPECT_FALSE(CCallRecord::Remove(2));
    EXPECT_FALSE(pTwo->IsInObjectMap());
    EXPECT_EQ(0, CCallRecord::s_nDeleted);
    delete pTwo;

    // With false a missing id gives null and nothing is stored. With true the first call files a
    // new record, and the next call returns that same record.
    EXPECT_EQ(nullptr, CCallRecord::GetOrCreate(7, false));
    CCallRecord* pSeven = CCallRecord::GetOrCreate(7, true);
    ASSERT_NE(nullptr, pSeven);
    EXPECT_EQ(7, pSeven->GetId());
    EXPECT_EQ(pSeven, CCallRecord::GetOrCreate(7, true));
    EXPECT_TRUE(CCallRecord::Exists(7));
    EXPECT_EQ(0, g_nAsserts);
}

TEST_F(ObjectMapTest, GetOfAWrongIdReportsAndHandsOutAnEmptyRecord)
{
    CCallRecord* pEmpty = CCallRecord::Get(42);
    ASSERT_NE(nullptr, pEmpty);
    EXPECT_EQ(0, pEmpty->GetId());
    EXPECT_FALSE(CCallRecord::Exists(42));
    // The substitute record is not in the map, as the Exists check shows, so the caller has to
    // delete it.
    delete pEmpty;
    ASSERT_EQ(1u, m_app.Errors().size());
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test; the stack trace that follows varies.
    EXPECT_EQ(0u, m_app.Errors()[0].rfind("Trying to get a(n) CCallRecord with wrong ID (42) in map !!!\n\tStack Trace:\n", 0))
        << m_app.Errors()[0];
    EXPECT_EQ(AssertsInDebug(1), g_nAsserts);
}

TEST_F(ObjectMapTest, TheMapOwnsNothingButDeleteAllDeletesEachOnce)
{
    std::vector<CCallRecord*> vecRecords;
    {
        CObjectMap<CCallRecord, CCallRecord> map;
        for (LONG nId : {4, 5, 6}) {
            vecRecords.push_back(new CCallRecord(nId));
            map.SetAt(vecRecords.back());
        }
    }
    // The first map is gone by now and its three records are still alive. They can therefore be
    // filed in a second map, whose DeleteAll does destroy them.
    EXPECT_EQ(0, CCallRecord::s_nDeleted);
    CObjectMap<CCallRecord, CCallRecord> map;
    for (CCallRecord* pRecord : vecRecords)
        map.SetAt(pRecord);
    map.DeleteAll();
    EXPECT_EQ(3, CCallRecord::s_nDeleted);
    EXPECT_EQ(0, map.GetCount());
}

TEST(StdArrayTest, AddAnswersTheNewIndex)
{
    CStdArray<std::string> arr;
    EXPECT_EQ(0, arr.GetSize());
    EXPECT_EQ(0, arr.Add("a"));
    EXPECT_EQ(1, arr.Add("b"));
    EXPECT_EQ("b", arr.GetAt(1));
    arr.RemoveAll();
    EXPECT_EQ(0, arr.GetSize());
}

TEST_F(ObjectMapTest, SetAtFilesARecordUnderItsIdAndMarksIt)
{
    CObjectMap<CCallRecord, CCallRecord> map;
    auto* pFirst = new CCallRecord(5);
    map.SetAt(pFirst);
    map.SetAt(pFirst);
    map.SetAt(nullptr);
    // Filing the same record again changes nothing and null is ignored, both without an assertion.
    EXPECT_EQ(1, map.GetCount());
    EXPECT_TRUE(pFirst->IsInObjectMap());
    EXPECT_EQ(0, g_nAsserts);

    // A copy, as the call view keeps one, starts unmarked and is marked in its own map only.
    auto* pCopy = new CCallRecord(*pFirst);
    // The original is marked at this point, so copying must not carry the mark over.
    EXPECT_FALSE(pCopy->IsInObjectMap());
    CObjectMap<CCallRecord, CCallRecord> viewMap;
    viewMap.SetAt(pCopy);
    EXPECT_TRUE(pCopy->IsInObjectMap());
    EXPECT_TRUE(pFirst->IsInObjectMap());

    // Another record under a taken id: a fault; it takes the entry, the first is left as it was.
    auto* pSecond = new CCallRecord(5);
    map.SetAt(pSecond);
    EXPECT_EQ(AssertsInDebug(1), g_nAsserts);
    EXPECT_EQ(pSecond, map.Lookup(5));
    EXPECT_TRUE(pFirst->IsInObjectMap());
    EXPECT_EQ(0, CCallRecord::s_nDeleted);
    // The first record lost its place in the map, so DeleteAll will not reach it and the test has
    // to delete it, although it still carries its mark.
    delete pFirst;
    map.DeleteAll();
    viewMap.DeleteAll();
}

}  // namespace
