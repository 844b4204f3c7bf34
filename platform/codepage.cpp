#include "platform/codepage.h"

#include <array>
#include <atomic>

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// windows-1252 bytes 0x80..0x9F; the rest of the page is Latin-1. Unassigned bytes map to themselves.
constexpr std::array<char16_t, 32> k1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::atomic<UINT> g_nAnsiCodePage{1252};

char16_t AnsiByteToUnit(unsigned char b, UINT nCodePage)
{
    if (nCodePage == 1252 && b >= 0x80 && b < 0xA0) return k1252High[b - 0x80];
    return b;
}

int UnitToAnsiByte(char16_t ch, UINT nCodePage)
{
    if (ch < 0x80 || (ch >= 0xA0 && ch < 0x100)) return ch;
    if (nCodePage == 1252) {
        for (size_t i = 0; i < k1252High.size(); ++i)
            if (k1252High[i] == ch) return static_cast<int>(0x80 + i);
        return -1;
    }
    return ch < 0x100 ? ch : -1;
}

bool IsHighSurrogate(char16_t ch) { return ch >= 0xD800 && ch < 0xDC00; }
bool IsLowSurrogate(char16_t ch) { return ch >= 0xDC00 && ch < 0xE000; }

}  // namespace

std::u16string Utf8ToUtf16(std::string_view sv)
{
    std::u16string out;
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
    if (nCodePage != 1252 && nCodePage != 28591) return false;
    g_nAnsiCodePage = nCodePage;
    return true;
}

UINT GetAnsiCodePage() { return g_nAnsiCodePage; }

void AppendAnsiToUtf16(std::u16string& strOut, std::string_view sv)
{
    UINT nCodePage = g_nAnsiCodePage;
    size_t nOld = strOut.size();
    strOut.resize(nOld + sv.size());
    char16_t* pOut = strOut.data() + nOld;
    for (size_t i = 0; i < sv.size(); ++i) pOut[i] = AnsiByteToUnit(static_cast<unsigned char>(sv[i]), nCodePage);
}

void AppendUtf16ToAnsi(std::string& strOut, std::u16string_view sv, char chReplacement)
{
    UINT nCodePage = g_nAnsiCodePage;
    strOut.reserve(strOut.size() + sv.size());
    for (size_t i = 0; i < sv.size(); ++i) {
        int b = UnitToAnsiByte(sv[i], nCodePage);
        strOut += b < 0 ? chReplacement : static_cast<char>(b);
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
