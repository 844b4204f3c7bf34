/*
 * Checks the path, folder, GUID, run-length and zip helpers of CUtilities, on real temporary
 * folders and on byte arrays. The folder tests build paths through TempFolder and make or read
 * files with Touch and ReadAll. The buffer tests pass through Transform, which gives the operation
 * a heap copy, checks the ownership rule on failure and returns the result in the same array. In
 * the sanitizer build, allocator hooks also record the largest single allocation, which the last
 * test compares with a limit.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <vector>

#include "infra/util/utilities.h"
#include "testsupport/tempdir.h"
#include "platform/sanitizer.h"

#if defined(QEL_ASAN)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*pfnMalloc)(const volatile void*, size_t),
                                                         void (*pfnFree)(const volatile void*));
#endif

namespace {

#if defined(QEL_ASAN)
// The hook is called for allocations anywhere in the process, on whichever thread makes them, so
// the flag limits what is recorded to the measured call and both values are atomic.
std::atomic<bool> g_bWatchAllocations{false};
std::atomic<size_t> g_nLargestAllocation{0};

void OnMalloc(const volatile void*, size_t nSize)
{
    if (!g_bWatchAllocations)
        return;
    size_t nLargest = g_nLargestAllocation;
    // A failed exchange reloads nLargest with the current maximum, so the loop ends as soon as
    // another thread has stored something at least as large.
    while (nSize > nLargest && !g_nLargestAllocation.compare_exchange_weak(nLargest, nSize)) {
    }
}

void OnFree(const volatile void*) {}
#endif

// The largest single allocation while fn runs; false when the build has no allocator hooks to tell.
template <class Fn>
bool LargestAllocation(Fn fn, size_t& nLargest)
{
#if defined(QEL_ASAN)
    // The static installs the hooks once per process, however often this instantiation is called;
    // zero from the install call means they could not be set.
    static const bool s_bInstalled = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
    if (!s_bInstalled)
        return false;
    // The maximum is cleared before watching starts, so an earlier measurement cannot leak into
    // this one.
    g_nLargestAllocation = 0;
    g_bWatchAllocations = true;
    fn();
    g_bWatchAllocations = false;
    nLargest = g_nLargestAllocation;
    return true;
#else
    // Without hooks fn still runs, but nLargest keeps the caller's value and must not be read
    // after the false.
    fn();
    (void)nLargest;
    return false;
#endif
}

class TempFolder {
public:
    CString operator/(const char16_t* psz) const { return m_str + u"/" + psz; }
    const CString& Path() const { return m_str; }

private:
    CTempDir m_dir;
    // Must stay declared after m_dir: members are initialised in declaration order, and this one
    // reads the folder's path.
    CString m_str = CString::FromUtf8(m_dir.Dir());
};

void Touch(const CString& strPath, const std::string& strContent = "x")
{
    // The temporary stream closes at the end of the statement, so the content is in the file on
    // return. The parent folder must exist already, since a stream creates none.
    std::ofstream(strPath.ToUtf8(), std::ios::binary) << strContent;
}

std::string ReadAll(const CString& strPath)
{
    std::ifstream in(strPath.ToUtf8(), std::ios::binary);
    // The empty braces are the end-of-stream iterator. A file that cannot be opened reads as an
    // empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(UtilitiesFiles, MakeUniqueFileNameTakesTheFirstFreeNumber)
{
    // Numbering starts at 2, and the number goes before the extension: with b.txt and b (2).txt
    // present, the answer is b (3).txt.
    struct {
        std::vector<const char16_t*> arrExisting;
        const char16_t* pszExpected;
    } const cases[] = {
        {{}, u"b.txt"},
        {{u"b.txt"}, u"b (2).txt"},
        {{u"b.txt", u"b (2).txt"}, u"b (3).txt"},
        {{u"b.txt", u"b (2).txt", u"b (3).txt"}, u"b (4).txt"},
        {{u"b.txt", u"b (2).txt", u"b (3).txt", u"b (4).txt", u"b (5).txt"}, u"b (6).txt"},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so files of the previous one cannot take up numbers.
        TempFolder dir;
        for (const char16_t* psz : c.arrExisting)
            Touch(dir / psz);
        CString strPath = dir / u"b.txt";
        CUtilities::MakeUniqueFileName(strPath);
        EXPECT_EQ(strPath, dir / c.pszExpected);
    }
    TempFolder dir;
    // With no extension to insert before, the number goes at the very end.
    Touch(dir / u"noext");
    CString strPath = dir / u"noext";
    CUtilities::MakeUniqueFileName(strPath);
    EXPECT_EQ(strPath, dir / u"noext (2)");
}

TEST(UtilitiesFiles, FolderOperations)
{
    TempFolder dir;
    const CString strDeep = dir / u"a/b/c";
    EXPECT_TRUE(CUtilities::CreateDirectoryPath(strDeep + u"/"));
    EXPECT_TRUE(CUtilities::DirectoryExists(strDeep));
    EXPECT_TRUE(CUtilities::CreateDirectoryPath(strDeep));  // exists already
    Touch(strDeep + u"/f.txt", "content");
    EXPECT_FALSE(CUtilities::CreateDirectoryPath(strDeep + u"/f.txt/sub"));  // a file in the way
    EXPECT_TRUE(CUtilities::PathExists(strDeep + u"/f.txt"));
    EXPECT_FALSE(CUtilities::DirectoryExists(strDeep + u"/f.txt"));

    // The order matters: each call creates the folder it returns, so the same request next gets
    // (1), then (2). The plain name counts as free first, and a trailing slash does not change the
    // name.
    EXPECT_EQ(CUtilities::CreateUniqueDirectory(dir / u"u", u" (%u)"), dir / u"u");
    EXPECT_EQ(CUtilities::CreateUniqueDirectory(dir / u"u", u" (%u)"), dir / u"u (1)");
    EXPECT_EQ(CUtilities::CreateUniqueDirectory(dir / u"u/", u" (%u)"), dir / u"u (2)");

    EXPECT_TRUE(CUtilities::CopyDirectory(dir / u"a", dir / u"copy"));
    EXPECT_EQ(ReadAll(dir / u"copy/b/c/f.txt"), "content");
    EXPECT_TRUE(CUtilities::CopyFileBinary(dir / u"copy/b/c/f.txt", dir / u"f2.txt"));
    EXPECT_EQ(ReadAll(dir / u"f2.txt"), "content");
    EXPECT_FALSE(CUtilities::CopyFileBinary(dir / u"missing", dir / u"f3.txt"));
    EXPECT_FALSE(CUtilities::CopyFileBinary(u"", dir / u"f3.txt"));

    EXPECT_TRUE(CUtilities::DeleteDirectory(dir / u"a"));
    EXPECT_FALSE(CUtilities::PathExists(dir / u"a"));
    EXPECT_FALSE(CUtilities::DeleteDirectory(dir / u"a"));
    EXPECT_TRUE(CUtilities::PathExists(dir / u"copy/b/c/f.txt"));
}

TEST(UtilitiesFiles, GuidStringIsLowerCaseWithoutBraces)
{
    const CString str = CUtilities::CreateGuidString();
    // 32 hex digits and four hyphens. An assertion, because the loop below indexes up to 35.
    ASSERT_EQ(str.GetLength(), 36);
    for (int i = 0; i < 36; ++i) {
        const char16_t ch = str[i];
        if (i == 8 || i == 13 || i == 18 || i == 23)
            EXPECT_EQ(ch, u'-');
        else
            EXPECT_TRUE((ch >= u'0' && ch <= u'9') || (ch >= u'a' && ch <= u'f')) << str.ToUtf8();
    }
    EXPECT_NE(str, CUtilities::CreateGuidString());
}

using Bytes = std::vector<BYTE>;

// Runs one of the buffer operations on a copy the operation owns, as the callers hand theirs over.
bool Transform(bool (*pfn)(BYTE*&, DWORD&, bool), Bytes& arr)
{
    // An empty array still gets a pointer that delete[] accepts; only the copy is skipped, as
    // data() may then be null.
    BYTE* p = new BYTE[arr.size()];
    if (!arr.empty())
        std::memcpy(p, arr.data(), arr.size());
    DWORD dw = static_cast<DWORD>(arr.size());
    BYTE* const pIn = p;
    // With true the operation frees its input on success and puts its own buffer in p, which must
    // come from new[] because it is released with delete[] below.
    bool bOk = pfn(p, dw, true);
    if (!bOk) {
        EXPECT_EQ(p, pIn);  // untouched, and still ours
        EXPECT_EQ(dw, arr.size());
    }
    // After a failure p still holds the input, so arr comes back unchanged.
    arr.assign(p, p + dw);
    delete[] p;
    return bOk;
}

TEST(UtilitiesData, RunLengthFormRoundTrips)
{
    // Two equal bytes are followed by a count of the whole run, at most 255; single bytes stand as
    // they are. 300 times 0x41 becomes 41 41 FF for 255 bytes, then 41 41 2D for the other 45.
    // With 256 sevens one byte is left over and stands alone.
    struct {
        Bytes arrPlain;
        Bytes arrEncoded;
    } const cases[] = {
        {Bytes(300, 0x41), {0x41, 0x41, 0xFF, 0x41, 0x41, 0x2D}},
        {{1, 2, 2, 3}, {1, 2, 2, 2, 3}},
        {Bytes(256, 7), {7, 7, 0xFF, 7}},
        {Bytes(255, 7), {7, 7, 0xFF}},
        {{}, {}},
        {{9}, {9}},
        {{0, 0, 1, 1, 1, 0}, {0, 0, 2, 1, 1, 3, 0}},
    };
    for (const auto& c : cases) {
        Bytes arr = c.arrPlain;
        ASSERT_TRUE(Transform(CUtilities::RunLengthEncode, arr));
        EXPECT_EQ(arr, c.arrEncoded);
        ASSERT_TRUE(Transform(CUtilities::RunLengthDecode, arr));
        EXPECT_EQ(arr, c.arrPlain);
    }
    Bytes arrMixed(5000);
    // Seven zeros alternate with fourteen bytes that each differ from their neighbour by 31 modulo
    // 256, mixing runs with unrepeated data.
    for (size_t i = 0; i < arrMixed.size(); ++i)
        arrMixed[i] = static_cast<BYTE>((i / 7) % 3 == 0 ? 0 : i * 31);
    Bytes arr = arrMixed;
    ASSERT_TRUE(Transform(CUtilities::RunLengthEncode, arr));
    ASSERT_TRUE(Transform(CUtilities::RunLengthDecode, arr));
    EXPECT_EQ(arr, arrMixed);
}

TEST(UtilitiesData, RunLengthDataCutInsideARunIsRefused)
{
    // Each ends in a pair whose count is missing; the last has one complete run of 255 before it.
    for (Bytes arr : {Bytes{1, 5, 5}, Bytes{5, 5}, Bytes{7, 7, 0xFF, 7, 7}}) {
        EXPECT_FALSE(Transform(CUtilities::RunLengthDecode, arr));
    }
}

// These fit the zip calls to Transform's function pointer; the fixed false picks the new[] form of
// the buffers, which its delete[] needs.
bool Zip(BYTE*& p, DWORD& dw, bool bFree) { return CUtilities::ZipBuffer(p, dw, bFree, false); }
bool Unzip(BYTE*& p, DWORD& dw, bool bFree) { return CUtilities::UnzipBuffer(p, dw, bFree, false); }

TEST(UtilitiesData, ZippedBufferRoundTrips)
{
    Bytes arrText(20000);
    // The text has exactly 12 characters, so its terminating zero is never copied.
    for (size_t i = 0; i < arrText.size(); ++i)
        arrText[i] = static_cast<BYTE>("survey data "[i % 12]);
    Bytes arrNoise(3000);
    unsigned n = 12345;
    // A generator with a fixed start value gives the same hard-to-compress bytes on each run; the
    // unsigned arithmetic wraps by definition.
    for (BYTE& by : arrNoise)
        by = static_cast<BYTE>((n = n * 1103515245u + 12345u) >> 16);
    for (const Bytes& arrPlain : {arrText, arrNoise, Bytes{}, Bytes{42}}) {
        Bytes arr = arrPlain;
        ASSERT_TRUE(Transform(Zip, arr));
        ASSERT_GE(arr.size(), 4u);
        EXPECT_EQ(std::memcmp(arr.data(), "PK\x03\x04", 4), 0);
        ASSERT_TRUE(Transform(Unzip, arr));
        EXPECT_EQ(arr, arrPlain);
    }
    // The C heap form.
    BYTE* p = static_cast<BYTE*>(malloc(3));
    std::memcpy(p, "abc", 3);
    DWORD dw = 3;
    // The last true selects malloc and free, so p, replaced by both calls, has to be released with
    // free.
    ASSERT_TRUE(CUtilities::ZipBuffer(p, dw, true, true));
    ASSERT_TRUE(CUtilities::UnzipBuffer(p, dw, true, true));
    ASSERT_EQ(dw, 3u);
    EXPECT_EQ(std::memcmp(p, "abc", 3), 0);
    free(p);
}

void PatchUncompressedSize(Bytes& arr, DWORD dwSize)
{
    // Overwrites four bytes at nOffset behind each place the signature is found; the loop bound
    // keeps that write inside the array.
    auto patch = [&](const char* pszSignature, size_t nOffset) {
        for (size_t i = 0; i + nOffset + 4 <= arr.size(); ++i) {
            if (std::memcmp(&arr[i], pszSignature, 4) == 0)
                std::memcpy(&arr[i + nOffset], &dwSize, 4);
        }
    };
    // The uncompressed size is stored twice, at offset 22 of the local header and 24 of the
    // central directory entry. Both are changed so that they agree.
    patch("PK\x03\x04", 22);
    patch("PK\x01\x02", 24);
}

TEST(UtilitiesData, DamagedZippedBuffersAreRefused)
{
    Bytes arrPlain(4000, 'q');
    Bytes arrZipped = arrPlain;
    ASSERT_TRUE(Transform(Zip, arrZipped));
    for (size_t nCut : {size_t{0}, size_t{1}, size_t{10}, arrZipped.size() / 2, arrZipped.size() - 1}) {
        Bytes arr(arrZipped.begin(), arrZipped.begin() + static_cast<std::ptrdiff_t>(nCut));
        EXPECT_FALSE(Transform(Unzip, arr)) << nCut;
    }
    Bytes arrNotZip(100, 'x');
    EXPECT_FALSE(Transform(Unzip, arrNotZip));
    // An archive that claims far more than its compressed bytes can hold is refused before allocating.
    for (DWORD dwClaim : {0xFFFFFFF0u, 0x7FFFFFFFu, 100000000u}) {
        Bytes arr = arrZipped;
        PatchUncompressedSize(arr, dwClaim);
        EXPECT_FALSE(Transform(Unzip, arr)) << dwClaim;
    }
    Bytes arrSmallClaim = arrZipped;
    // The opposite case: the data yields 4000 bytes but only 100 are claimed.
    PatchUncompressedSize(arrSmallClaim, 100);
    EXPECT_FALSE(Transform(Unzip, arrSmallClaim));
}

// A claimed size is only a claim: what is allocated follows the bytes the data yields.
TEST(UtilitiesData, UnzippingAllocatesWhatTheDataYieldsNotWhatTheArchiveClaims)
{
    Bytes arrSmall(100, 'q');
    ASSERT_TRUE(Transform(Zip, arrSmall));
    Bytes arrLarge(4000, 'q');
    ASSERT_TRUE(Transform(Zip, arrLarge));
    // The largest legal claim, with the compressed size in the directory inflated to match it.
    Bytes arrLying = arrSmall;
    PatchUncompressedSize(arrLying, CUtilities::MAX_UNZIPPED_SIZE);
    for (size_t i = 0; i + 24 <= arrLying.size(); ++i) {
        if (std::memcmp(&arrLying[i], "PK\x01\x02", 4) == 0) {
            const DWORD dwClaim = 0x7FFFFFFF;
            // Offset 20 of the directory entry is the compressed size; the local header keeps the
            // real one.
            std::memcpy(&arrLying[i + 20], &dwClaim, 4);
        }
    }
    Bytes arrLyingLarge = arrLarge;
    PatchUncompressedSize(arrLyingLarge, CUtilities::MAX_UNZIPPED_SIZE);
    for (Bytes* pArr : {&arrLying, &arrLyingLarge}) {
        size_t nLargest = 0;
        // Starts as true, so the check below passes only if the lambda ran and stored a refusal.
        bool bResult = true;
        if (!LargestAllocation([&] { bResult = Transform(Unzip, *pArr); }, nLargest))
            GTEST_SKIP() << "allocations are only watched in the sanitizer build";
        EXPECT_FALSE(bResult);
        // The limit is 1 MiB, and the measurement includes the small copies Transform itself
        // makes.
        EXPECT_LT(nLargest, 1u << 20) << pArr->size() << "-byte archive";
    }
}

}  // namespace
