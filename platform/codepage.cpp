#include "platform/codepage.h"

#include <array>
#include <atomic>

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// windows-1252 bytes 0x80..0x9F; the rest of the page is Latin-1. Undefined bytes map to themselves.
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

}  // namespace

std::u16string Utf8ToUtf16(std::string_view sv)
{
    std::u16string out;
    out.reserve(sv.size());
    const auto* p = reinterpret_cast<const unsigned char*>(sv.data());
    const auto* pEnd = p + sv.size();
    while (p < pEnd) {
        unsigned char b = *p;
        if (b < 0x80) {
            out += static_cast<char16_t>(b);
            ++p;
            continue;
        }
        int nExtra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
        if (nExtra < 0 || b > 0xF4 || pEnd - p <= nExtra) {
            out += kReplacement;
            ++p;
            continue;
        }
        char32_t cp = b & (0x3F >> nExtra);
        bool bOk = true;
        for (int i = 1; i <= nExtra; ++i) {
            if ((p[i] & 0xC0) != 0x80) { bOk = false; break; }
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (!bOk || cp < kMin[nExtra] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) {
            out += kReplacement;
            ++p;
            continue;
        }
        p += nExtra + 1;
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
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < sv.size() && sv[i + 1] >= 0xDC00 && sv[i + 1] < 0xE000) {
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

std::u16string AnsiToUtf16(std::string_view sv)
{
    UINT nCodePage = g_nAnsiCodePage;
    std::u16string out(sv.size(), u'\0');
    for (size_t i = 0; i < sv.size(); ++i) out[i] = AnsiByteToUnit(static_cast<unsigned char>(sv[i]), nCodePage);
    return out;
}

std::string Utf16ToAnsi(std::u16string_view sv, char chReplacement)
{
    UINT nCodePage = g_nAnsiCodePage;
    std::string out;
    out.reserve(sv.size());
    for (size_t i = 0; i < sv.size(); ++i) {
        int b = UnitToAnsiByte(sv[i], nCodePage);
        out += b < 0 ? chReplacement : static_cast<char>(b);
        // A surrogate pair is one character: one replacement, not two.
        if (b < 0 && sv[i] >= 0xD800 && sv[i] < 0xDC00 && i + 1 < sv.size() && sv[i + 1] >= 0xDC00 && sv[i + 1] < 0xE000)
            ++i;
    }
    return out;
}
