// The shared containers: ordered map with MFC positions, vector-backed array, atomic version holder.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "model/registry/atomicsharedptr.h"
#include "model/core/stdarray.h"
#include "model/core/stdmap.h"
#include "model/xml/xmlserializationentry.h"
#include "platform/cstring.h"

// Keys go in as 7, 3, 5 and must come out as 3, 5, 7, so the order comes from the key and not from
// insertion.
TEST(StdMapTest, WalksInKeyOrderAndStepsFromEachPair)
{
    CStdMap<LONG, LONG, CString, const CString&> map;
    map[7] = u"seven";
    map[3] = u"three";
    map.SetAt(5, u"five");
    std::vector<LONG> keys;
    POSITION pos = map.GetStartPosition();
    // GetNextAssoc hands out the pair at pos and moves pos on; after the last pair pos is null,
    // which ends the loop.
    while (pos) {
        LONG nKey = 0;
        CString strValue;
        map.GetNextAssoc(pos, nKey, strValue);
        keys.push_back(nKey);
    }
    EXPECT_EQ(keys, (std::vector<LONG>{3, 5, 7}));

    // Removing the pair just returned keeps the walk going: the position already names the next pair.
    pos = map.GetStartPosition();
    LONG nKey = 0;
    CString strValue;
    map.GetNextAssoc(pos, nKey, strValue);
    EXPECT_TRUE(map.RemoveKey(nKey));
    map.GetNextAssoc(pos, nKey, strValue);
    EXPECT_EQ(nKey, 5);
    EXPECT_EQ(strValue.ToUtf8(), "five");
    EXPECT_FALSE(map.RemoveKey(3));

    CStdMap<LONG, LONG, CString, const CString&> empty;
    EXPECT_EQ(empty.GetStartPosition(), nullptr);
}

TEST(StdMapTest, SubscriptInsertsOneDefaultPair)
{
    CStdMap<LONG, LONG, atomic_shared_ptr<CString>, atomic_shared_ptr<CString>&> map;
    // The subscript creates the missing pair with an empty holder, so even this read raises the
    // count from 0 to 1.
    EXPECT_EQ(map[4].load(), nullptr);
    EXPECT_EQ(map.GetCount(), 1);
    map[4].store(std::make_shared<const CString>(u"x"));
    EXPECT_EQ(map[4].load()->ToUtf8(), "x");
    EXPECT_EQ(map.GetCount(), 1);

    atomic_shared_ptr<CString> entry;
    EXPECT_TRUE(map.Lookup(4, entry));
    EXPECT_EQ(entry.load()->ToUtf8(), "x");
    // Unlike the subscript, Lookup does not insert: the missing key 5 gives false and the count
    // stays at 1.
    EXPECT_FALSE(map.Lookup(5, entry));
    EXPECT_EQ(map.GetCount(), 1);
}

TEST(StdArrayTest, SizeAndData)
{
    CStdArray<int, int> arr;
    EXPECT_EQ(arr.GetData(), nullptr);
    // The second argument does not count towards the size: the array has 3 elements, not 10, and
    // the new ones start at 0.
    arr.SetSize(3, 10);
    EXPECT_EQ(arr.GetSize(), 3);
    EXPECT_EQ(arr.ElementAt(2), 0);
    arr.ElementAt(1) = 5;
    EXPECT_EQ(arr.GetData()[1], 5);
    arr.SetSize(0);
    EXPECT_EQ(arr.GetData(), nullptr);
}

TEST(AtomicSharedPtrTest, CompareExchangeMatchesTheObjectNotItsContent)
{
    atomic_shared_ptr<CString> entry;
    // An empty holder matches an expected null, so this form stores only if nothing has been
    // stored yet.
    EXPECT_TRUE(entry.compare_exchange(nullptr, std::make_shared<const CString>(u"a")));
    auto pHeld = entry.load();
    // Same text in another object: the exchange compares pointers, so it must refuse this one and
    // leave pHeld in place.
    auto pEqual = std::make_shared<const CString>(u"a");
    EXPECT_FALSE(entry.compare_exchange(pEqual, std::make_shared<const CString>(u"b")));
    EXPECT_EQ(entry.load(), pHeld);
    EXPECT_TRUE(entry.compare_exchange(pHeld, std::make_shared<const CString>(u"b")));
    EXPECT_EQ(entry.load()->ToUtf8(), "b");

    atomic_shared_ptr<CString> copy(entry);
    EXPECT_EQ(copy.load(), entry.load());
    const atomic_shared_ptr<CString>& self = copy;
    copy = self;
    EXPECT_EQ(copy.load(), entry.load());
}

TEST(AtomicSharedPtrTest, ReadersAlwaysSeeACompleteVersion)
{
    atomic_shared_ptr<std::vector<int>> entry;
    // Version 0 is stored before the writer starts, because the reader dereferences what it loads
    // without a null check.
    entry.store(std::make_shared<const std::vector<int>>(100, 0));
    std::thread writer([&] {
        for (int i = 1; i <= 2000; ++i)
            entry.store(std::make_shared<const std::vector<int>>(100, i));
    });
    int nLast = 0;
    for (int n = 0; n < 2000; ++n) {
        auto p = entry.load();
        ASSERT_EQ(p->size(), 100u);
        // Each version is 100 copies of one number, so a differing front and back would reveal a
        // half-written vector. The next check rules out going back to an older version.
        EXPECT_EQ(p->front(), p->back());
        EXPECT_GE(p->front(), nLast);
        nLast = p->front();
    }
    writer.join();
}

TEST(XmlEntryPoolTest, BlocksMoveBetweenThreads)
{
    // Maps made on one thread and dropped on another, and threads that end holding kept blocks.
    std::vector<XmlEntryMapPtr> maps;
    std::thread maker([&] {
        for (int i = 0; i < 200; ++i) {
            XmlEntryMapPtr pMap = MakeXmlEntryMap();
            (*pMap)[u"SomeLongAttributeName"] = std::make_shared<CXmlSerializationEntry>(CString(u"x"));
            maps.push_back(pMap);
        }
    });
    // The vector of maps has no lock; joining the maker before the dropper starts is what hands it
    // over.
    maker.join();
    std::thread dropper([&] { maps.clear(); });
    dropper.join();
    // Sizes run from 1 to 300 and begin again, ten times each; the free must be given the same
    // size as the allocation.
    for (int i = 0; i < 3000; ++i) {
        void* p = XmlEntryPoolAllocate(static_cast<size_t>(1 + i % 300));
        XmlEntryPoolFree(p, static_cast<size_t>(1 + i % 300));
    }
    XmlEntryMapPtr pMap = MakeXmlEntryMap();
    (*pMap)[u"a"] = nullptr;
    EXPECT_EQ(pMap->size(), 1u);
}
