/*
 * Checks the map, list and array containers for stored values and for order, which in a map
 * follows from the hash and the number of buckets. KeysInOrder and the Items overloads flatten a
 * container into a std::vector, so one comparison covers content, order and count. The expected
 * map orders are worked out by hand from bucket numbers, so a change to the hash, to the default
 * of 17 buckets or to where a bucket takes new entries breaks them. Many steps build on the state
 * left by earlier ones, so moving a line changes later expected values.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/coll.h"

namespace {

// Walks the map through its own iteration calls, so the result shows bucket order and, within a
// bucket, chain order. An empty map gives an empty vector, since its start position is null.
template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
std::vector<KEY> KeysInOrder(const CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>& map)
{
    std::vector<KEY> keys;
    POSITION pos = map.GetStartPosition();
    while (pos) {
        KEY key{};
        VALUE value{};
        // Fills key and value and moves pos on to the next entry, or to null after the last one,
        // which ends the loop.
        map.GetNextAssoc(pos, key, value);
        keys.push_back(key);
    }
    return keys;
}

std::vector<int> Items(const CList<int, int>& list)
{
    std::vector<int> items;
    // GetNext returns the element at pos and then advances pos, so the loop header needs no step
    // of its own.
    for (POSITION pos = list.GetHeadPosition(); pos;) items.push_back(list.GetNext(pos));
    return items;
}

// Relies on begin() and end() of the array spanning exactly its elements; unused capacity would
// show up as extra items.
std::vector<int> Items(const CArray<int, int>& arr) { return std::vector<int>(arr.begin(), arr.end()); }

// Keys 1, 5 and -1 share bucket 0 of 17 (-1 widens to 0xFFFF...FF, >> 4 is 0xFFFFFFFF, divisible by 17);
// 16, 17 and 300 share bucket 1; 32 is alone in bucket 2.
const int c_aIntKeys[] = {1, 16, 17, 32, 300, -1, 5};

TEST(CMapTest, IntegerKeysIterateByBucketNewestFirst)
{
    CMap<LONG, LONG, int, int> map;
    for (int n : c_aIntKeys) map[n] = n * 10;
    EXPECT_EQ(map.GetHashTableSize(), 17u);
    // A new key goes to the front of its bucket: bucket 0 received 1, -1, 5 and reads back 5, -1,
    // 1, and bucket 1 received 16, 17, 300 and reads back 300, 17, 16.
    EXPECT_EQ(KeysInOrder(map), (std::vector<LONG>{5, -1, 1, 300, 17, 16, 32}));
    int nValue = 0;
    EXPECT_TRUE(map.Lookup(-1, nValue));
    EXPECT_EQ(nValue, -10);
    EXPECT_FALSE(map.Lookup(2, nValue));
}

TEST(CMapTest, StringKeysUseTimes33Hash)
{
    // "a"=97 -> 12, "r"=114 -> 12, "b" -> 13, "ab"=97*33+98 -> 1, "ba" -> 16, "q" -> 11, "bb" -> 0.
    CMapStringToString map;
    for (const char16_t* psz : {u"a", u"b", u"ab", u"ba", u"q", u"bb", u"r"}) map.SetAt(psz, CString(psz) + u"!");
    // The buckets visited are 0, 1, 11, 12, 13 and 16. Bucket 12 holds both "a" and "r", and "r"
    // comes first because it was added last.
    EXPECT_EQ(KeysInOrder(map), (std::vector<CString>{u"bb", u"ab", u"q", u"r", u"a", u"b", u"ba"}));
    CString str;
    EXPECT_TRUE(map.Lookup(u"ab", str));
    EXPECT_EQ(str, u"ab!");
    EXPECT_FALSE(map.Lookup(u"AB", str));  // case-sensitive

    CMap<CString, const CString&, int, int> map2;  // hashes a CString key the same way
    map2[CString(u"r")] = 1;
    map2[CString(u"a")] = 2;
    map2[CString(u"bb")] = 3;
    // "r" and "a" share bucket 12 again, but here "a" is the newer one and so leads; "bb" in
    // bucket 0 still precedes both.
    EXPECT_EQ(KeysInOrder(map2), (std::vector<CString>{u"bb", u"a", u"r"}));
}

TEST(CMapTest, InitHashTableSetsSizeAndRehashesFilledMap)
{
    CMap<int, int, int, int> empty;
    // On an empty map the call just fixes the table size that the following insertions hash into.
    empty.InitHashTable(7);
    for (int n : {3, 100, 20}) empty[n] = n;  // buckets 0, 6 (100>>4=6), 1
    EXPECT_EQ(KeysInOrder(empty), (std::vector<int>{3, 20, 100}));

    // Old order 5,-1,1,300,17,16,32 re-inserted into 7 buckets: 0:{1,5} 1:{16,17} 2:{32} 3:{-1} 4:{300}.
    CMap<int, int, int, int> map;
    for (int n : c_aIntKeys) map[n] = n;
    // Resizing a filled map must move the entries, because a lookup computes its bucket from the
    // new size. Reinsertion at the front reverses keys that meet again: 5 is moved before 1, so 1
    // now leads bucket 0.
    map.InitHashTable(7);
    EXPECT_EQ(map.GetHashTableSize(), 7u);
    EXPECT_EQ(KeysInOrder(map), (std::vector<int>{1, 5, 16, 17, 32, -1, 300}));
    for (int n : c_aIntKeys) {
        int nValue = 0;
        EXPECT_TRUE(map.Lookup(n, nValue)) << n;
        EXPECT_EQ(nValue, n);
    }
    EXPECT_EQ(map.GetCount(), 7);
}

TEST(CMapTest, RemoveCurrentKeyWhileIteratingAndOtherOperations)
{
    CMap<int, int, int, int> map;
    for (int n = 0; n < 100; ++n) map[n * 7] = n;
    int nVisited = 0;
    POSITION pos = map.GetStartPosition();
    while (pos) {
        int nKey = 0, nValue = 0;
        map.GetNextAssoc(pos, nKey, nValue);
        ++nVisited;
        // Removing the current key is allowed here because GetNextAssoc has already moved pos to
        // the next entry. The values are 0 to 99, so the 50 even ones go while all 100 entries are
        // still visited.
        if (nValue % 2 == 0) {
            EXPECT_TRUE(map.RemoveKey(nKey));
        }
    }
    EXPECT_EQ(nVisited, 100);
    EXPECT_EQ(map.GetCount(), 50);
    // Key 0 had value 0, which is even, so the loop removed it and a second removal reports FALSE.
    // Likewise key 14 (value 2) is gone while key 7 (value 1) remains.
    EXPECT_FALSE(map.RemoveKey(0));
    EXPECT_NE(map.PLookup(7), nullptr);
    EXPECT_EQ(map.PLookup(7)->value, 1);
    EXPECT_EQ(map.PLookup(14), nullptr);

    int nPairs = 0;
    // The second iteration style hands out pair pointers and ends on null; it must see the same 50
    // entries that GetCount reports.
    for (auto* pPair = map.PGetFirstAssoc(); pPair; pPair = map.PGetNextAssoc(pPair)) ++nPairs;
    EXPECT_EQ(nPairs, 50);

    map.SetAt(7, 99);  // replaces, keeps the count
    EXPECT_EQ(map.GetCount(), 50);
    EXPECT_EQ(map[7], 99);
    EXPECT_EQ(map[123456], 0);  // subscript adds a zero value
    EXPECT_EQ(map.GetCount(), 51);

    map.RemoveAll();
    EXPECT_TRUE(map.IsEmpty());
    EXPECT_EQ(map.GetStartPosition(), nullptr);
    // The map must accept entries again after RemoveAll.
    map[1] = 1;
    EXPECT_EQ(map.GetCount(), 1);
}

TEST(CMapTest, PointerKeysAndOwnedValues)
{
    int a = 0, b = 0;
    CMapPtrToPtr map;
    map[&a] = &b;
    void* pValue = nullptr;
    EXPECT_TRUE(map.Lookup(&a, pValue));
    EXPECT_EQ(pValue, &b);
    EXPECT_FALSE(map.Lookup(&b, pValue));

    CMapWordToPtr map2;
    // The largest WORD value must be found again when the lookup passes it as a plain int literal.
    map2[static_cast<WORD>(0xFFFF)] = &a;
    EXPECT_TRUE(map2.Lookup(0xFFFF, pValue));
}

TEST(CListTest, RemoveAtSavedPositionWhileWalking)
{
    CList<int, int> list;
    for (int n = 1; n <= 10; ++n) list.AddTail(n);
    POSITION pos = list.GetHeadPosition();
    while (pos) {
        // GetNext moves pos past the element, so its position is saved first. Removing at posCur
        // then leaves pos valid, because it already refers to the following node.
        POSITION posCur = pos;
        if (list.GetNext(pos) % 2 == 0) list.RemoveAt(posCur);
    }
    EXPECT_EQ(Items(list), (std::vector<int>{1, 3, 5, 7, 9}));
    EXPECT_EQ(list.GetCount(), 5);

    // Backwards walk after removals at both ends.
    list.RemoveAt(list.GetHeadPosition());
    // The removals at both ends leave 3, 5, 7. Walking back from the tail checks the backward
    // links, which a forward walk would not notice.
    list.RemoveAt(list.GetTailPosition());
    std::vector<int> back;
    for (POSITION p = list.GetTailPosition(); p;) back.push_back(list.GetPrev(p));
    EXPECT_EQ(back, (std::vector<int>{7, 5, 3}));
    EXPECT_EQ(list.GetHead(), 3);
    EXPECT_EQ(list.GetTail(), 7);
}

TEST(CListTest, InsertFindAndQueueOperations)
{
    CList<int, int> list;
    // The returned position stays bound to this element while others are inserted around it, and
    // Find later has to return the same one.
    POSITION pos5 = list.AddTail(5);
    list.AddHead(1);
    list.InsertBefore(pos5, 4);
    list.InsertAfter(pos5, 6);
    list.InsertBefore(nullptr, 0);  // null: at the head
    list.InsertAfter(nullptr, 9);   // null: at the tail
    list.InsertAfter(list.GetTailPosition(), 10);
    EXPECT_EQ(Items(list), (std::vector<int>{0, 1, 4, 5, 6, 9, 10}));

    list.AddTail(5);
    POSITION posFirst = list.Find(5);
    EXPECT_EQ(posFirst, pos5);
    // With a start position the search begins after it; otherwise it would find the same 5 again.
    // The second 5 is the one just added at the tail.
    POSITION posSecond = list.Find(5, posFirst);
    ASSERT_NE(posSecond, nullptr);
    EXPECT_EQ(posSecond, list.GetTailPosition());
    EXPECT_EQ(list.Find(5, posSecond), nullptr);
    EXPECT_EQ(list.Find(42), nullptr);

    // The list is now 0, 1, 4, 5, 6, 9, 10, 5, so index 2 holds 4. An index equal to the count, or
    // a negative one, gives null.
    EXPECT_EQ(list.GetAt(list.FindIndex(2)), 4);
    EXPECT_EQ(list.FindIndex(list.GetCount()), nullptr);
    EXPECT_EQ(list.FindIndex(-1), nullptr);
    list.SetAt(list.FindIndex(0), -1);

    EXPECT_EQ(list.RemoveHead(), -1);
    EXPECT_EQ(list.RemoveTail(), 5);
    CList<int, int> other;
    other.AddTail(100);
    other.AddTail(200);
    // Adding a whole list at the head keeps its order, 100 before 200, and leaves the source
    // filled, so it can be added again at the tail.
    list.AddHead(&other);
    list.AddTail(&other);
    EXPECT_EQ(Items(list), (std::vector<int>{100, 200, 1, 4, 5, 6, 9, 10, 100, 200}));

    while (!list.IsEmpty()) list.RemoveHead();
    EXPECT_EQ(list.GetHeadPosition(), nullptr);
    EXPECT_EQ(list.GetTailPosition(), nullptr);
    list.AddTail(1);  // usable again after being emptied
    EXPECT_EQ(Items(list), (std::vector<int>{1}));
}

TEST(CListTest, StringListFindsByText)
{
    CStringList list;
    list.AddTail(u"alpha");
    list.AddTail(CString(u"beta"));
    EXPECT_NE(list.Find(u"beta"), nullptr);
    EXPECT_EQ(list.Find(u"Beta"), nullptr);
    CStringList moved(std::move(list));
    EXPECT_EQ(moved.GetCount(), 2);
    EXPECT_EQ(moved.GetTail(), u"beta");
}

TEST(CArrayTest, InsertAtShiftsAndGrows)
{
    CArray<int, int> arr;
    for (int n : {10, 20, 30}) arr.Add(n);
    arr.InsertAt(1, 15);
    // Inserts two copies of 5, turning 10, 15, 20, 30 into 5, 5, 10, 15, 20, 30.
    arr.InsertAt(0, 5, 2);
    EXPECT_EQ(Items(arr), (std::vector<int>{5, 5, 10, 15, 20, 30}));
    arr.InsertAt(8, 99);  // past the end: zero-filled gap
    EXPECT_EQ(Items(arr), (std::vector<int>{5, 5, 10, 15, 20, 30, 0, 0, 99}));
    // The arguments are an index and a count, so this drops 5, 10 and 15 at indices 1 to 3.
    arr.RemoveAt(1, 3);
    EXPECT_EQ(Items(arr), (std::vector<int>{5, 20, 30, 0, 0, 99}));
    arr.RemoveAt(5);
    EXPECT_EQ(arr.GetUpperBound(), 4);

    CArray<int, int> more;
    more.Add(7);
    more.Add(8);
    arr.InsertAt(1, &more);
    EXPECT_EQ(Items(arr), (std::vector<int>{5, 7, 8, 20, 30, 0, 0}));
    // Append returns the index of the first element added, which is the old size 7, and not the
    // new size 9.
    EXPECT_EQ(arr.Append(more), 7);
    EXPECT_EQ(arr.GetSize(), 9);
    // Writing at index 11 of a 9-element array makes the size 12 and fills indices 9 and 10 with
    // zeros.
    arr.SetAtGrow(11, 4);
    EXPECT_EQ(arr.GetSize(), 12);
    EXPECT_EQ(arr[10], 0);
    arr.SetSize(2);
    EXPECT_EQ(Items(arr), (std::vector<int>{5, 7}));
    arr.Copy(more);
    EXPECT_EQ(Items(arr), (std::vector<int>{7, 8}));
    arr.RemoveAll();
    EXPECT_TRUE(arr.IsEmpty());
    EXPECT_EQ(arr.GetData(), nullptr);
}

TEST(CArrayTest, ElementsOfTheArrayItselfAsArguments)
{
    CStringArray arr;
    arr.Add(u"one");
    arr.Add(u"two");
    arr.Add(u"three");
    for (int n = 0; n < 20; ++n) arr.Add(arr[0]);  // reallocations while the argument lives in the array
    // The argument refers to an element that the insertion itself shifts, so its value has to be
    // taken beforehand. The 23 strings become 26: "three" at 0 to 2, then the old contents from
    // index 3.
    arr.InsertAt(0, arr[2], 3);
    // Growing from 26 to 41 elements may move the storage that arr[1] refers to; index 40 must
    // still get "three", and 26 to 39 become empty strings.
    arr.SetAtGrow(40, arr[1]);
    EXPECT_EQ(arr[0], u"three");
    EXPECT_EQ(arr[3], u"one");
    EXPECT_EQ(arr[25], u"one");
    EXPECT_EQ(arr[40], u"three");
    EXPECT_TRUE(arr[39].IsEmpty());

    CByteArray bytes;
    bytes.SetSize(4);
    EXPECT_EQ(bytes.GetData()[3], 0);
    // ElementAt gives a reference, so assigning through it changes the array. Reading 255 back
    // shows that the element is unsigned.
    bytes.ElementAt(3) = 0xFF;
    EXPECT_EQ(bytes[3], 0xFF);
}

}  // namespace
