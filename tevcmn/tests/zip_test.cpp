/*
 * Builds zip archives in memory, reads them back and damages them to see that the reader reports
 * errors. Zip writes one entry and Unzip reads the first one, and most tests are built on these
 * two. A writer goes through create, add, get memory and close, in that order; asking for the
 * memory finishes the archive, and its bytes are copied or read before the handle is closed.
 * Handles for writing and for reading are different kinds, each with its own close call.
 */
#include "tevcmn/zip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// The checks here are EXPECT because the ASSERT forms return without a value and do not compile in
// a function that returns one.
std::vector<BYTE> Zip(const std::vector<BYTE>& arrData, LPCTSTR pszName = u"data")
{
    // The capacity is fixed at creation. The 256 bytes above the data leave room for the headers
    // and the name, which take 106 bytes for "data".
    HZIP hz = CreateZipZ(static_cast<unsigned>(arrData.size() + 256), ZIP_MEMORY);
    EXPECT_FALSE(IsZipHandleU(hz));
    EXPECT_EQ(ZR_OK, ZipAdd(hz, pszName, arrData.data(), static_cast<unsigned>(arrData.size()), ZIP_MEMORY, 8));
    void* pZip = nullptr;
    unsigned long nZip = 0;
    EXPECT_EQ(ZR_OK, ZipGetMemory(hz, &pZip, &nZip));
    std::vector<BYTE> arrZip(static_cast<BYTE*>(pZip), static_cast<BYTE*>(pZip) + nZip);
    // After ZipGetMemory the archive is finished, so even an entry of no bytes is turned away with
    // ZR_ENDED.
    EXPECT_EQ(ZR_ENDED, ZipAdd(hz, u"late", arrData.data(), 0, ZIP_MEMORY));
    EXPECT_EQ(ZR_OK, CloseZipZ(hz));
    return arrZip;
}

// What a reader of a zipped buffer does: the first entry, unpacked into a block of its declared size.
ZRESULT Unzip(const std::vector<BYTE>& arrZip, std::vector<BYTE>& arrOut, CString* pName = nullptr)
{
    HZIP hz = OpenZipU(arrZip.data(), static_cast<unsigned>(arrZip.size()), ZIP_MEMORY);
    // An archive that does not open counts as corrupt, so callers get one kind of result whether
    // opening or unpacking fails.
    if (!hz)
        return ZR_CORRUPT;
    EXPECT_TRUE(IsZipHandleU(hz));
    ZIPENTRYW entry;
    ZRESULT zr = GetZipItemW(hz, 0, &entry);
    if (zr == ZR_OK) {
        if (pName)
            *pName = entry.name;
        // The limit of 1048576 bytes is above the largest buffer unpacked through here, 200000
        // bytes, so it cuts no undamaged entry.
        if (entry.unc_size > (1u << 20))  // a damaged size field: do not allocate gigabytes for it
            entry.unc_size = 1u << 20;
        arrOut.assign(entry.unc_size, 0);
        zr = UnzipItem(hz, 0, arrOut.data(), entry.unc_size, ZIP_MEMORY);
    }
    EXPECT_EQ(ZR_OK, CloseZipU(hz));
    return zr;
}

std::vector<BYTE> RandomBytes(size_t n)
{
    // The fixed seed gives the same bytes on every run, so a failure at some position can be
    // repeated.
    std::mt19937 rng(42);
    std::vector<BYTE> arr(n);
    for (auto& b : arr)
        b = static_cast<BYTE>(rng());
    return arr;
}

TEST(Zip, BuffersRoundTripAsTheSingleEntryData)
{
    // Empty, one zero byte, highly compressible, incompressible, and data that begins like a zip
    // end record, which the reader must not take for the real one.
    const std::vector<std::vector<BYTE>> s_buffers = {
        {}, {0}, std::vector<BYTE>(100000, 'A'), RandomBytes(200000), {'P', 'K', 5, 6, 0, 0}};
    for (const auto& arrData : s_buffers) {
        std::vector<BYTE> arrZip = Zip(arrData);
        ASSERT_LE(arrZip.size(), arrData.size() + 256);  // incompressible data is stored, never grown
        std::vector<BYTE> arrBack;
        CString strName;
        ASSERT_EQ(ZR_OK, Unzip(arrZip, arrBack, &strName));
        EXPECT_EQ(CString(u"data"), strName);
        EXPECT_EQ(arrData, arrBack);
        // Nothing that differs between two calls may get into the archive.
        EXPECT_EQ(arrZip, Zip(arrData));  // same content, same bytes
    }
    EXPECT_LT(Zip(std::vector<BYTE>(100000, 'A')).size(), 1000u);
    // Incompressible data of any size is stored: the archive grows by its headers alone, as the
    // zipped-buffer form's limit of 256 bytes needs.
    for (size_t n : {size_t(300), size_t(3) << 20}) {
        // The 98 header bytes and twice the 4 of "data" make 106, so 300 bytes become 406.
        // Deflate's own stored blocks would not do: they hold at most 65535 bytes and cost 5 each,
        // so 3145728 bytes would need 49 blocks and 245 bytes more, past the limit of 256.
        const std::vector<BYTE> arrNoise = RandomBytes(n);
        EXPECT_EQ(Zip(arrNoise).size(), n + 106) << n;  // 30 + 46 + 22 header bytes and the name twice
    }
}

TEST(Zip, SeveralEntriesNamesAndPartialReads)
{
    HZIP hz = CreateZipZ(100000, ZIP_MEMORY);
    const std::vector<BYTE> arrA(5000, 'a');
    const std::vector<BYTE> arrB = RandomBytes(3000);
    ASSERT_EQ(ZR_OK, ZipAdd(hz, u"a.txt", arrA.data(), 5000, ZIP_MEMORY, 8));
    // Accented letters and a character that takes two UTF-16 units must come back unchanged.
    ASSERT_EQ(ZR_OK, ZipAdd(hz, u"\u00e9t\u00e9 \U0001F600", arrB.data(), 3000, ZIP_MEMORY, 0));
    void* pZip = nullptr;
    unsigned long nZip = 0;
    ASSERT_EQ(ZR_OK, ZipGetMemory(hz, &pZip, &nZip));
    std::vector<BYTE> arrZip(static_cast<BYTE*>(pZip), static_cast<BYTE*>(pZip) + nZip);
    CloseZipZ(hz);

    HZIP hu = OpenZipU(arrZip.data(), static_cast<unsigned>(arrZip.size()), ZIP_MEMORY);
    ASSERT_NE(nullptr, hu);
    ZIPENTRYW entry;
    ASSERT_EQ(ZR_OK, GetZipItemW(hu, 1, &entry));
    EXPECT_EQ(CString(u"\u00e9t\u00e9 \U0001F600"), entry.name);
    EXPECT_EQ(3000u, entry.unc_size);
    // With two entries the valid indexes are 0 and 1.
    EXPECT_EQ(ZR_ARGS, GetZipItemW(hu, 2, &entry));
    EXPECT_EQ(ZR_ARGS, GetZipItemW(hu, -1, &entry));
    for (int nIndex : {0, 1}) {
        const std::vector<BYTE>& arrExpected = nIndex == 0 ? arrA : arrB;
        std::vector<BYTE> arrPart(100);
        // A block that is too small is filled with the start of the entry and reported as ZR_MORE.
        // The next call begins at the first byte again, not at byte 100, and a block larger than
        // the entry gives ZR_OK.
        EXPECT_EQ(ZR_MORE, UnzipItem(hu, nIndex, arrPart.data(), 100, ZIP_MEMORY));
        EXPECT_TRUE(std::equal(arrPart.begin(), arrPart.end(), arrExpected.begin()));
        std::vector<BYTE> arrRoomy(arrExpected.size() + 10, 0);
        EXPECT_EQ(ZR_OK, UnzipItem(hu, nIndex, arrRoomy.data(), static_cast<unsigned>(arrRoomy.size()), ZIP_MEMORY));
        EXPECT_TRUE(std::equal(arrExpected.begin(), arrExpected.end(), arrRoomy.begin()));
    }
    // The refused call must leave the handle open, or the proper close after it would fail.
    EXPECT_EQ(ZR_ARGS, CloseZipZ(hu));  // the wrong kind of handle is refused
    EXPECT_EQ(ZR_OK, CloseZipU(hu));

    HZIP hSmall = CreateZipZ(100, ZIP_MEMORY);
    // Random bytes do not shrink, so 3000 of them cannot fit in a capacity of 100.
    EXPECT_EQ(ZR_MEMSIZE, ZipAdd(hSmall, u"data", arrB.data(), 3000, ZIP_MEMORY, 8));
    CloseZipZ(hSmall);
    EXPECT_EQ(nullptr, CreateZipZ(100, 1));
    // A name that is empty or already taken is refused, and the archive stays as it was.
    HZIP hNames = CreateZipZ(100000, ZIP_MEMORY);
    EXPECT_EQ(ZR_OK, ZipAdd(hNames, u"a", arrA.data(), 10, ZIP_MEMORY));
    EXPECT_EQ(ZR_ARGS, ZipAdd(hNames, u"a", arrA.data(), 10, ZIP_MEMORY));
    EXPECT_EQ(ZR_ARGS, ZipAdd(hNames, u"", arrA.data(), 10, ZIP_MEMORY));
    // One entry at index 0 and none at index 1 shows that the two refused names left nothing
    // behind.
    ASSERT_EQ(ZR_OK, ZipGetMemory(hNames, &pZip, &nZip));
    HZIP hNamesU = OpenZipU(pZip, static_cast<unsigned>(nZip), ZIP_MEMORY);
    EXPECT_EQ(ZR_OK, GetZipItemW(hNamesU, 0, &entry));
    EXPECT_EQ(ZR_ARGS, GetZipItemW(hNamesU, 1, &entry));
    CloseZipU(hNamesU);
    CloseZipZ(hNames);
    EXPECT_FALSE(IsZipHandleU(nullptr));
}

TEST(Zip, DamagedArchivesGiveErrorsNeverSuccessOrAReadOutside)
{
    // Random bytes end up stored and the repeating "abcdefg" text compresses, so the damage meets
    // both ways of reading an entry.
    const std::vector<BYTE> arrData = RandomBytes(2000);
    std::vector<BYTE> arrText(3000);
    for (size_t i = 0; i < arrText.size(); ++i)
        arrText[i] = static_cast<BYTE>('a' + i % 7);
    for (const auto& arrSource : {arrData, arrText}) {
        const std::vector<BYTE> arrZip = Zip(arrSource);
        std::vector<BYTE> arrOut;
        // Every truncation, and every single flipped byte.
        for (size_t n = 0; n < arrZip.size(); ++n) {
            // The end record is the last thing in the archive, so every cut takes away at least
            // part of it.
            std::vector<BYTE> arrCut(arrZip.begin(), arrZip.begin() + static_cast<ptrdiff_t>(n));
            EXPECT_NE(ZR_OK, Unzip(arrCut, arrOut)) << n;
        }
        for (size_t i = 0; i < arrZip.size(); ++i) {
            std::vector<BYTE> arrBad = arrZip;
            // XOR with a value other than zero changes the byte whatever it was.
            arrBad[i] ^= 0x5A;
            // A size made smaller must come back as an error, not as ZR_MORE, which a caller could
            // take for a good first part. For 2000, which is 0x7D0, the flip of the low byte gives
            // 0x78A, or 1930, less than the data holds.
            ZRESULT zr = Unzip(arrBad, arrOut);
            // A flip in a field the reader does not need (version, time) still unpacks correctly.
            if (zr == ZR_OK)
                EXPECT_EQ(arrSource, arrOut) << i;
            else
                EXPECT_NE(ZR_MORE, zr) << i;
        }
    }
    // An end record that counts more entries than the directory holds (65535 here) is refused.
    std::vector<BYTE> arrCounts = Zip(arrData);
    // The end record is 22 bytes long here, with its two entry counts at offsets 8 and 10, so they
    // lie 14 and 12 bytes before the end.
    for (size_t nField : {arrCounts.size() - 14, arrCounts.size() - 12}) arrCounts[nField] = arrCounts[nField + 1] = 0xFF;
    EXPECT_EQ(nullptr, OpenZipU(arrCounts.data(), static_cast<unsigned>(arrCounts.size()), ZIP_MEMORY));
    // The 22 zero bytes have the length of an end record but not its signature.
    const std::vector<BYTE> s_notZip[] = {{}, {'P', 'K'}, std::vector<BYTE>(22, 0), RandomBytes(500)};
    for (const auto& arr : s_notZip)
        EXPECT_EQ(nullptr, OpenZipU(arr.data(), static_cast<unsigned>(arr.size()), ZIP_MEMORY));
    EXPECT_EQ(nullptr, OpenZipU(nullptr, 0, ZIP_MEMORY));
}

// The whole-entry form grows with what the data yields: a claimed size sets nothing aside.
TEST(Zip, WholeEntriesFollowTheDataNotTheClaimedSize)
{
    // A long run followed by noise, 305000 bytes in all, makes the output grow far beyond the
    // compressed size.
    std::vector<BYTE> arrData(300000, 'A');
    const std::vector<BYTE> arrNoise = RandomBytes(5000);
    arrData.insert(arrData.end(), arrNoise.begin(), arrNoise.end());
    for (int nCompression : {8, 0}) {
        HZIP hz = CreateZipZ(static_cast<unsigned>(arrData.size() + 256), ZIP_MEMORY);
        ASSERT_EQ(ZR_OK, ZipAdd(hz, u"data", arrData.data(), static_cast<unsigned>(arrData.size()), ZIP_MEMORY, nCompression));
        void* pZip = nullptr;
        unsigned long nZip = 0;
        ASSERT_EQ(ZR_OK, ZipGetMemory(hz, &pZip, &nZip));
        std::vector<BYTE> arrZip(static_cast<BYTE*>(pZip), static_cast<BYTE*>(pZip) + nZip);
        CloseZipZ(hz);

        // One true size, two far too large and one too small; each false one has to end in
        // ZR_CORRUPT.
        const struct {
            uint32_t nClaim;
            bool bOk;
        } s_claims[] = {{static_cast<uint32_t>(arrData.size()), true}, {0x7FFFFFFF, false}, {512u << 20, false}, {100, false}};
        for (const auto& c : s_claims) {
            std::vector<BYTE> arr = arrZip;
            // The size is at offset 22 of a local header and 24 of a directory entry. Both get the
            // same claim, so the two records agree and only the data can disprove it. The bound of
            // 28 keeps the furthest write, 24 + 4, inside the buffer.
            for (size_t i = 0; i + 28 <= arr.size(); ++i) {
                if (std::memcmp(&arr[i], "PK\x03\x04", 4) == 0)
                    std::memcpy(&arr[i + 22], &c.nClaim, 4);
                if (std::memcmp(&arr[i], "PK\x01\x02", 4) == 0)
                    std::memcpy(&arr[i + 24], &c.nClaim, 4);
            }
            HZIP hu = OpenZipU(arr.data(), static_cast<unsigned>(arr.size()), ZIP_MEMORY);
            // A false size does not stop the archive from opening; it shows when the entry is
            // unpacked.
            ASSERT_NE(nullptr, hu);
            std::vector<BYTE> arrOut;
            EXPECT_EQ(c.bOk ? ZR_OK : ZR_CORRUPT, UnzipItem(hu, 0, arrOut, ZIP_MEMORY)) << c.nClaim;
            EXPECT_EQ(c.bOk ? arrData : std::vector<BYTE>(), arrOut) << c.nClaim;
            // On failure the output is empty, but its capacity still tells what was set aside: at
            // most 610000 bytes, even when 536870912 were claimed.
            EXPECT_LE(arrOut.capacity(), 2 * arrData.size()) << c.nClaim;
            EXPECT_EQ(ZR_ARGS, UnzipItem(hu, 1, arrOut, ZIP_MEMORY));
            CloseZipU(hu);
        }
    }
}

}  // namespace
