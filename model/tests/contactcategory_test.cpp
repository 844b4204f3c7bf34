// Contact category values: value or none, ordering, hexadecimal text, variants, stretches counted from the
// end, collapsing doubled bytes, the archive form and the collection helpers.
#include <gtest/gtest.h>

#include <map>

#include "model/contacts/contactcategory.h"
#include "model/tests/modeltestutil.h"
#include "platform/archive.h"
#include "platform/memfile.h"
#include "testsupport/assertcount.h"

namespace {

// These tests pin the behaviour of a category as two separate things, its bytes and a flag that
// says whether it has a value. Bytes builds a category that has a value, even from an empty list,
// while a default constructed one has none. BytesOf takes the bytes out again for comparison.
// Misuse is observed through the shared counter g_nAsserts, which some tests set back between
// cases, so the expected counts depend on the order of the calls.
CContactCategory Bytes(std::vector<BYTE> arr)
{
    CContactCategory category;
    category.SetBytes(arr);
    return category;
}

using modeltest::BytesOf;

}  // namespace

// Keeps the two states without bytes apart: no value, reached by construction or Clear, and a
// value of zero bytes.
TEST(ContactCategory, NoValueAndEmptyValueDiffer)
{
    CContactCategory none;
    CContactCategory cleared = Bytes({1, 2});
    cleared.Clear();
    for (const CContactCategory* p : {&none, &cleared}) {
        EXPECT_FALSE(p->HasValue());
        // The size is -1 without a value and 0 for an empty one, so code that uses the size as a
        // length has to handle the negative case.
        EXPECT_EQ(-1, p->GetSize());
        EXPECT_EQ(nullptr, p->GetData());
        EXPECT_EQ(CString(u"0x"), p->ToHexString());
        EXPECT_EQ(CString(u"0x"), p->ToHexString(true));
        // With false a category without a value gives an empty text. An empty value still gives
        // "0x" with the same argument, as checked further down.
        EXPECT_EQ(CString(), p->ToHexString(false));
        EXPECT_EQ(VT_NULL, p->ToVariant().vt);
        _variant_t into;
        p->ToVariant(into);
        EXPECT_EQ(VT_NULL, into.vt);
    }
    EXPECT_TRUE(none == cleared);

    CContactCategory empty;
    empty.SetBytes(nullptr, 0);
    EXPECT_TRUE(empty.HasValue());
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(0, empty.GetSize());
    // The data pointer is null here just as it is without a value, so it cannot tell the two
    // states apart. HasValue or GetSize can.
    EXPECT_EQ(nullptr, empty.GetData());
    EXPECT_EQ(CString(u"0x"), empty.ToHexString(false));
    EXPECT_EQ(VT_ARRAY | VT_UI1, empty.ToVariant().vt);
    EXPECT_FALSE(empty == none);
    // No value sorts before an empty one, and the two are not equal, so they are separate keys in
    // a map.
    EXPECT_TRUE(none < empty);
    EXPECT_FALSE(empty < none);

    // Three bytes from no pointer are three zeros, also over bytes already there.
    CContactCategory zeros = Bytes({7, 8, 9});
    zeros.SetBytes(nullptr, 3);
    EXPECT_EQ(CString(u"0x000000"), zeros.ToHexString());

    // Copies take the flag with the bytes.
    CContactCategory copy(empty);
    EXPECT_TRUE(copy.HasValue());
    // Assigning a category without a value takes the value away from the target.
    copy = none;
    EXPECT_FALSE(copy.HasValue());
}

// The numbers stored in the map are labels that show where each key ended up; they play no part in
// the sorting.
TEST(ContactCategory, OrderingKeysMapsShortFirstAndDescendingWithinALength)
{
    std::map<CContactCategory, int> counts;
    counts[Bytes({0x0A, 0xFF})] = 1;
    counts[Bytes({0x00, 0xFF, 0xFF})] = 2;
    counts[CContactCategory()] = 3;
    counts[Bytes({0x01, 0x02})] = 4;
    counts[Bytes({0xFF, 0x00})] = 5;
    std::vector<int> order;
    for (const auto& entry : counts)
        order.push_back(entry.second);
    // No value comes first, then the two-byte keys from FF 00 down through 0A FF to 01 02, and
    // last the three-byte key, although it starts with 00. Maps written with another order would
    // not match this one.
    EXPECT_EQ((std::vector<int>{3, 5, 1, 4, 2}), order);

    EXPECT_TRUE(Bytes({2}) < Bytes({1}));
    EXPECT_FALSE(Bytes({1}) < Bytes({2}));
    // A key must not be less than itself; std::map needs this to recognise an equal key.
    const CContactCategory same = Bytes({1});
    EXPECT_FALSE(same < same);
    EXPECT_TRUE(Bytes({1, 2}) == Bytes({1, 2}));
    EXPECT_TRUE(Bytes({1, 2}) != Bytes({1, 3}));
}

// Covers parsing with and without the prefix, texts that are refused in part or in whole, and the
// way back to text.
TEST(ContactCategory, HexadecimalTextBothWays)
{
    CScopedAssertCount asserts;
    const struct {
        const char16_t* pszText;
        bool bPrefix;
        std::vector<BYTE> expected;
        int nAsserts;
    } s_cases[] = {
        {u"0x0AFF", true, {0x0A, 0xFF}, 0},
        {u"0AFF", false, {0x0A, 0xFF}, 0},
        {u"0aff", false, {0x0A, 0xFF}, 3},  // lower case: refused, yet the low bits give the same byte
        {u"0x", true, {}, 0},
    };
    for (const auto& c : s_cases) {
        // The counter is shared by the whole run, so each row starts it again from zero.
        g_nAsserts = 0;
        CContactCategory category;
        category.FromHexString(c.pszText, c.bPrefix);
        // Holds for the bare "0x" too, which gives a value of zero bytes rather than no value.
        EXPECT_TRUE(category.HasValue());
        EXPECT_EQ(c.expected, BytesOf(category)) << CString(c.pszText).ToUtf8();
        // In "0aff" the digit 0 is accepted and each of the three letters raises one assert.
        EXPECT_EQ(AssertsInDebug(c.nAsserts), g_nAsserts) << CString(c.pszText).ToUtf8();
    }

    // An odd length leaves the bytes as they were, but the category has a value.
    g_nAsserts = 0;
    CContactCategory odd;
    odd.FromHexString(u"A", false);
    EXPECT_TRUE(odd.HasValue());
    EXPECT_EQ(0, odd.GetSize());
    CContactCategory kept = Bytes({5});
    // After the prefix one digit is left, so the old byte 5 stays. This and the single "A" above
    // raise one assert each, which makes the 2 expected below.
    kept.FromHexString(u"0x1", true);
    EXPECT_EQ(std::vector<BYTE>{5}, BytesOf(kept));
    EXPECT_EQ(AssertsInDebug(2), g_nAsserts);

    // Leading zero bytes are kept in the text, since the length is part of the value.
    EXPECT_EQ(CString(u"0x00AB7F"), Bytes({0x00, 0xAB, 0x7F}).ToHexString());
    EXPECT_EQ(CString(u"00AB7F"), CContactCategory::BytesToHex({0x00, 0xAB, 0x7F}, false));
}

// Covers the conversion from a variant, where the constructor and the assignment follow different
// rules.
TEST(ContactCategory, VariantsAsValues)
{
    CScopedAssertCount asserts;
    const _variant_t bytes(std::vector<BYTE>{1, 2});
    EXPECT_EQ(std::vector<BYTE>({1, 2}), BytesOf(CContactCategory(bytes)));
    EXPECT_EQ(bytes, Bytes({1, 2}).ToVariant());
    EXPECT_FALSE(CContactCategory(_variant_t::Null()).HasValue());

    // The constructor takes any other type as a value; assignment takes only byte arrays and empty
    // variants.
    const COleVariant number(int32_t(5));
    EXPECT_TRUE(CContactCategory(number).HasValue());
    CContactCategory assigned = Bytes({9});
    // The refused assignment does not keep the old byte 9: the category ends up without a value,
    // and one assert is raised.
    assigned = number;
    EXPECT_FALSE(assigned.HasValue());
    EXPECT_EQ(AssertsInDebug(1), g_nAsserts);
    // An empty variant means a value of zero bytes, whereas VT_NULL, assigned below, means no
    // value. Neither adds an assert.
    assigned = _variant_t();
    EXPECT_TRUE(assigned.HasValue());
    EXPECT_EQ(0, assigned.GetSize());
    assigned = bytes;
    EXPECT_EQ(2, assigned.GetSize());
    assigned = _variant_t::Null();
    EXPECT_FALSE(assigned.HasValue());
    EXPECT_EQ(AssertsInDebug(1), g_nAsserts);
}

// A distance counts back from the end of the category, so 1 is the last byte. Definitions locate
// their segments in the same way.
TEST(ContactCategory, StretchesCountedFromTheEnd)
{
    const CContactCategory category = Bytes({0x0A, 0x0B, 0x0C, 0x0D});
    // With four bytes, distance 3 starts at index 4 - 3 = 1 and gives 0B. Distance 6 lies before
    // the start and is moved to byte 0. A count of 0 or less means up to the end, and a count of 9
    // from distance 1 is cut to the one byte left. Distances of 0 and below find nothing.
    const struct {
        int nDistance, nCount;
        bool bFound;
        std::vector<BYTE> expected;
    } s_cases[] = {
        {2, 0, true, {0x0C, 0x0D}}, {6, 1, true, {0x0A}}, {0, 1, false, {}}, {-1, 1, false, {}},
        {3, 1, true, {0x0B}},       {1, 9, true, {0x0D}}, {4, -1, true, {0x0A, 0x0B, 0x0C, 0x0D}},
    };
    for (const auto& c : s_cases) {
        // Starts with a stray byte so that the rows without a result show that the output is
        // emptied too.
        std::vector<BYTE> out{0xEE};
        EXPECT_EQ(c.bFound, category.GetBytesCopy(c.nDistance, c.nCount, out)) << c.nDistance << "/" << c.nCount;
        EXPECT_EQ(c.expected, out) << c.nDistance << "/" << c.nCount;
    }
    std::vector<BYTE> out;
    EXPECT_FALSE(CContactCategory().GetBytesCopy(1, 1, out));
    EXPECT_FALSE(Bytes({}).GetBytesCopy(1, 1, out));

    CContactCategory target = Bytes({0, 0, 0, 0});
    const BYTE arr[] = {0x11, 0x22, 0x33};
    // Distance 3 in four bytes is index 1, so the first two source bytes land at indexes 1 and 2.
    // Writing never lengthens the target.
    target.SetBytesAt(arr, 3, 2);
    EXPECT_EQ(std::vector<BYTE>({0, 0x11, 0x22, 0}), BytesOf(target));
    target.SetBytesAt(arr, 9, 3);  // past the start: from byte 0
    EXPECT_EQ(std::vector<BYTE>({0x11, 0x22, 0x33, 0}), BytesOf(target));
    target.SetBytesAt(arr, 1, 3);  // limited to what is left
    EXPECT_EQ(std::vector<BYTE>({0x11, 0x22, 0x33, 0x11}), BytesOf(target));
    // Distance 0 lies behind the last byte, so nothing is written.
    target.SetBytesAt(arr, 0, 3);
    EXPECT_EQ(std::vector<BYTE>({0x11, 0x22, 0x33, 0x11}), BytesOf(target));

    CScopedAssertCount asserts;
    CContactCategory none;
    // Writing into a category without a value does not create one; it raises an assert and changes
    // nothing.
    none.SetBytesAt(arr, 1, 1);
    EXPECT_FALSE(none.HasValue());
    EXPECT_EQ(AssertsInDebug(1), g_nAsserts);
}

// Each pair of bytes becomes one, so the length is halved. With an odd length the last byte has no
// partner and is dropped: five bytes give two.
TEST(ContactCategory, CollapsingDoubledBytes)
{
    CContactCategory doubled = Bytes({0x0A, 0x0A, 0x0B, 0x0B});
    doubled.CollapseDoubledBytes();
    EXPECT_EQ(std::vector<BYTE>({0x0A, 0x0B}), BytesOf(doubled));
    std::vector<BYTE> odd{1, 1, 2, 2, 3};
    CContactCategory::CollapseDoubledBytes(odd);
    EXPECT_EQ(std::vector<BYTE>({1, 2}), odd);
    CContactCategory none;
    none.CollapseDoubledBytes();
    EXPECT_FALSE(none.HasValue());
}

// Shows that the flag is not part of the archive, so whoever loads a category must know by other
// means whether it has a value.
TEST(ContactCategory, ArchiveFormIsTheBytesAlone)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        Bytes({0xAB, 0xCD}).Serialize(ar);
        CContactCategory().Serialize(ar);
    }
    // A count word comes before the bytes. The category without a value writes a zero count, the
    // same two bytes an empty value would.
    EXPECT_EQ(std::vector<BYTE>({2, 0, 0xAB, 0xCD, 0, 0}), file.GetData());

    file.SeekToBegin();
    CArchive ar(&file, CArchive::load);
    CContactCategory none;
    none.Serialize(ar);  // the flag stays as it was
    EXPECT_FALSE(none.HasValue());
    CContactCategory value = Bytes({1});
    // The second entry has a zero count, so the old byte 1 goes while the category still has a
    // value.
    value.Serialize(ar);
    EXPECT_TRUE(value.HasValue());
    EXPECT_EQ(0, value.GetSize());

    // A count beyond the data ends the load without taking the bytes.
    CMemFile shortFile;
    shortFile.SetData({0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2});
    CArchive arShort(&shortFile, CArchive::load);
    CContactCategory kept = Bytes({9});
    // The old byte survives, so the new bytes must be complete before they replace what is there.
    EXPECT_THROW(kept.Serialize(arShort), CArchiveException);
    EXPECT_EQ(std::vector<BYTE>{9}, BytesOf(kept));
}

// Runs the same three helpers over an array and a list, with entries that have no value mixed in.
TEST(ContactCategory, CollectionsPackTheValuesThatAreThere)
{
    CArray<CContactCategory> arr;
    arr.Add(Bytes({1, 2}));
    arr.Add(CContactCategory());
    arr.Add(Bytes({3, 4}));
    CList<CContactCategory> lst;
    lst.AddTail(CContactCategory());
    lst.AddTail(Bytes({1, 2, 3}));
    lst.AddTail(Bytes({4}));

    EXPECT_EQ(2, CContactCategory::GetCategorySize(arr));
    EXPECT_EQ(2, CContactCategory::CountWithValue(arr));
    EXPECT_EQ(_variant_t(std::vector<BYTE>{1, 2, 3, 4}), CContactCategory::PackToVariant(arr));
    // The list begins with an entry without a value, which is passed over; the 3 is the size of
    // the first entry that has one.
    EXPECT_EQ(3, CContactCategory::GetCategorySize(lst));
    EXPECT_EQ(2, CContactCategory::CountWithValue(lst));
    // The bytes are joined in order with no lengths between them, so 1 2 3 and 4 pack to the same
    // variant as 1 2 and 3 4 above. Unpacking needs the entry size from elsewhere.
    EXPECT_EQ(_variant_t(std::vector<BYTE>{1, 2, 3, 4}), CContactCategory::PackToVariant(lst));

    CArray<CContactCategory> nothing;
    nothing.Add(CContactCategory());
    EXPECT_EQ(0, CContactCategory::GetCategorySize(nothing));
    EXPECT_EQ(0, CContactCategory::CountWithValue(nothing));
    // With nothing to pack the result is still a byte array and not VT_NULL.
    EXPECT_EQ(VT_ARRAY | VT_UI1, CContactCategory::PackToVariant(nothing).vt);
}
