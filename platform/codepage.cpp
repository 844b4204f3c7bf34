// Kept as our own: the conversion itself is iconv's; the Windows code-page numbers and the rules around
// unmappable characters are this layer's, which iconv does not know.
#include "platform/codepage.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <vector>

#include <iconv.h>

namespace {

// Converts text between UTF-16, UTF-8 and one process-wide 8-bit code page. The UTF-8 pair
// computes its results directly and shares no state, while the ANSI functions look characters up
// in the table that CurrentTable returns. A table is built in full, the forward array first and
// the reverse list from it, before an atomic pointer makes it visible to readers, and it is not
// changed afterwards. Switching pages swaps that pointer under a mutex, which conversions do not
// take. Until a page has been set, a built-in 1252 table serves.
constexpr char16_t kReplacement = 0xFFFD;

// windows-1252 bytes 0x80..0x9F; the rest of the page is Latin-1. Unassigned bytes map to themselves.
constexpr std::array<char16_t, 32> k1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// One code page: each byte's unit, and the way back for units from 0x80 up, sorted by unit.
struct CCodePageTable {
    UINT nCodePage = 0;
    char16_t aUnits[256] = {};
    std::vector<std::pair<char16_t, unsigned char>> vecBack;

    // Needs aUnits filled in first. Bytes that read as U+FFFD are left out, so an unassigned byte
    // is never the result of converting U+FFFD back.
    void BuildBack()
    {
        for (int b = 0x80; b < 0x100; ++b)
            if (aUnits[b] != kReplacement) vecBack.emplace_back(aUnits[b], static_cast<unsigned char>(b));
        std::sort(vecBack.begin(), vecBack.end());
    }
    // Returns -1 when the page has no byte for the unit. Units below 0x80 skip the search because
    // both builders keep ASCII as identity.
    int ToByte(char16_t ch) const
    {
        if (ch < 0x80) return ch;
        // Pairing the unit with byte 0 lands on its first entry, so if two bytes share a unit the
        // lower byte wins. With 1252, 0x20AC finds the pair (0x20AC, 0x80) and gives 0x80.
        auto it = std::lower_bound(vecBack.begin(), vecBack.end(), std::make_pair(ch, static_cast<unsigned char>(0)));
        return it != vecBack.end() && it->first == ch ? it->second : -1;
    }
};

std::unique_ptr<CCodePageTable> Make1252()
{
    auto pTable = std::make_unique<CCodePageTable>();
    pTable->nCodePage = 1252;
    for (int b = 0; b < 256; ++b) pTable->aUnits[b] = static_cast<char16_t>(b);
    for (size_t i = 0; i < k1252High.size(); ++i) pTable->aUnits[0x80 + i] = k1252High[i];
    pTable->BuildBack();
    return pTable;
}

std::string IconvName(UINT nCodePage)
{
    // The ISO pages are numbered from 28590 plus the part: 28605 gives ISO-8859-15.
    if ((nCodePage >= 28591 && nCodePage <= 28599) || nCodePage == 28603 || nCodePage == 28605)
        return "ISO-8859-" + std::to_string(nCodePage - 28590);
    if (nCodePage == 20866) return "KOI8-R";
    if (nCodePage == 21866) return "KOI8-U";
    return "CP" + std::to_string(nCodePage);
}

// Other pages come from the C library's converters, byte by byte. A page is refused unless every
// byte stands alone (no lead bytes) and 0x00..0x7F are ASCII. Bytes the page leaves unassigned
// read as U+FFFD.
std::unique_ptr<CCodePageTable> MakeFromIconv(UINT nCodePage)
{
    // Naming the byte order keeps iconv from writing a byte order mark, which would upset the
    // two-byte check below.
    iconv_t cd = iconv_open("UTF-16LE", IconvName(nCodePage).c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
    auto pTable = std::make_unique<CCodePageTable>();
    pTable->nCodePage = nCodePage;
    bool bOk = true;
    for (int b = 0; b < 256 && bOk; ++b) {
        // Puts the converter back in its initial state, so that nothing left by the previous byte
        // affects this one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char chIn = static_cast<char>(b);
        char achOut[8];
        char* pIn = &chIn;
        char* pOut = achOut;
        size_t nIn = 1, nOut = sizeof(achOut);
        size_t nRes = iconv(cd, &pIn, &nIn, &pOut, &nOut);
        size_t nWritten = sizeof(achOut) - nOut;
        char16_t ch = kReplacement;
        if (nRes == static_cast<size_t>(-1)) {
            // EINVAL means an incomplete sequence. Any other failure leaves ch at U+FFFD, which
            // marks the byte as unassigned without refusing the page.
            if (errno == EINVAL) bOk = false;  // a lead byte: a multi-byte page
        } else if (nWritten == 2) {
            ch = static_cast<char16_t>(static_cast<unsigned char>(achOut[0]) | (static_cast<unsigned char>(achOut[1]) << 8));
        } else {
            bOk = false;  // one byte giving other than one unit
        }
        // ToByte returns units below 0x80 unchanged, so a page that differs from ASCII there would
        // not convert back correctly.
        if (b < 0x80 && ch != b) bOk = false;
        pTable->aUnits[b] = ch;
    }
    iconv_close(cd);
    if (!bOk) return nullptr;
    pTable->BuildBack();
    return pTable;
}

std::mutex g_mutexTables;
// CurrentTable hands out bare references, so freeing a table on a page switch could pull it from
// under a conversion still running.
std::vector<std::unique_ptr<CCodePageTable>> g_vecTables;  // every table made stays for readers
std::atomic<const CCodePageTable*> g_pTable{nullptr};

const CCodePageTable& CurrentTable()
{
    // The acquire load pairs with the release store in SetAnsiCodePage: a reader that sees the
    // pointer also sees the finished table behind it.
    const CCodePageTable* pTable = g_pTable.load(std::memory_order_acquire);
    if (pTable) return *pTable;
    static const std::unique_ptr<CCodePageTable> s_p1252 = Make1252();
    return *s_p1252;
}

bool IsHighSurrogate(char16_t ch) { return ch >= 0xD800 && ch < 0xDC00; }
bool IsLowSurrogate(char16_t ch) { return ch >= 0xDC00 && ch < 0xE000; }

}  // namespace

std::u16string Utf8ToUtf16(std::string_view sv)
{
    std::u16string out;
    // Enough for any input, since no byte yields more than one unit: a four-byte sequence gives
    // two units and an invalid byte gives one.
    out.reserve(sv.size());
    const auto* p = reinterpret_cast<const unsigned char*>(sv.data());
    const auto* pEnd = p + sv.size();
    while (p < pEnd) {
        unsigned char b = *p++;
        if (b < 0x80) {
            out += static_cast<char16_t>(b);
            continue;
        }
        // Well-formed sequences only: the second byte's range excludes overlong forms, surrogates
        // and code points above U+10FFFF.
        int nExtra;
        char32_t cp;
        // The narrowed range applies to the second byte only; the loop below widens it again after
        // that byte.
        unsigned char lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            nExtra = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            nExtra = 2;
            cp = b & 0x0F;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            nExtra = 3;
            cp = b & 0x07;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            out += kReplacement;
            continue;
        }
        int i = 0;
        // A byte that does not fit is not consumed but starts the next round. E2 82 41 accepts 82,
        // stops at 41, and gives U+FFFD followed by 'A'.
        for (; i < nExtra && p < pEnd && *p >= lo && *p <= hi; ++i, ++p) {
            cp = (cp << 6) | (*p & 0x3F);
            lo = 0x80;
            hi = 0xBF;
        }
        if (i < nExtra) {
            out += kReplacement;
            continue;
        }
        if (cp >= 0x10000) {
            // Splits the 20 bits left after the subtraction into two halves. U+1F600 becomes
            // 0xF600, whose upper part 0x3D gives D83D and lower part 0x200 gives DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view sv)
{
    std::string out;
    out.reserve(sv.size());
    for (size_t i = 0; i < sv.size(); ++i) {
        char32_t cp = sv[i];
        if (IsHighSurrogate(sv[i]) && i + 1 < sv.size() && IsLowSurrogate(sv[i + 1])) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (sv[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = kReplacement;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            // Three bytes carry 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

bool SetAnsiCodePage(UINT nCodePage)
{
    if (nCodePage == CurrentTable().nCodePage) return true;
    std::lock_guard<std::mutex> lock(g_mutexTables);
    // Reuses a table made earlier, so switching back and forth between pages does not add a new
    // one each time.
    for (const auto& pTable : g_vecTables) {
        if (pTable->nCodePage == nCodePage) {
            g_pTable.store(pTable.get(), std::memory_order_release);
            return true;
        }
    }
    std::unique_ptr<CCodePageTable> pTable = nCodePage == 1252 ? Make1252() : MakeFromIconv(nCodePage);
    if (!pTable) return false;
    g_pTable.store(pTable.get(), std::memory_order_release);
    g_vecTables.push_back(std::move(pTable));
    return true;
}

UINT GetAnsiCodePage() { return CurrentTable().nCodePage; }

void AppendAnsiToUtf16(std::u16string& strOut, std::string_view sv)
{
    // The table is fetched once per call, so a page switch in another thread cannot mix two pages
    // within one result.
    const CCodePageTable& table = CurrentTable();
    size_t nOld = strOut.size();
    strOut.resize(nOld + sv.size());
    char16_t* pOut = strOut.data() + nOld;
    // The cast to unsigned char matters where char is signed: byte 0x80 would otherwise become a
    // negative index.
    for (size_t i = 0; i < sv.size(); ++i) pOut[i] = table.aUnits[static_cast<unsigned char>(sv[i])];
}

// Appends at most one byte per UTF-16 unit and keeps what strOut already holds. With 1252 and '?',
// the units 0x0041 D83D DE00 append "A?".
void AppendUtf16ToAnsi(std::string& strOut, std::u16string_view sv, char chReplacement)
{
    const CCodePageTable& table = CurrentTable();
    strOut.reserve(strOut.size() + sv.size());
    for (size_t i = 0; i < sv.size(); ++i) {
        int b = table.ToByte(sv[i]);
        strOut += b < 0 ? chReplacement : static_cast<char>(b);
        // A surrogate pair is one character: one replacement, not two.
        if (b < 0 && IsHighSurrogate(sv[i]) && i + 1 < sv.size() && IsLowSurrogate(sv[i + 1])) ++i;
    }
}

std::u16string AnsiToUtf16(std::string_view sv)
{
    std::u16string out;
    AppendAnsiToUtf16(out, sv);
    return out;
}

std::string Utf16ToAnsi(std::u16string_view sv, char chReplacement)
{
    std::string out;
    AppendUtf16ToAnsi(out, sv, chReplacement);
    return out;
}
