// Small text and arithmetic helpers shared by the library's sources (internal).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline char16_t DbLowerAscii(char16_t ch) { return (ch >= u'A' && ch <= u'Z') ? static_cast<char16_t>(ch + 32) : ch; }

inline std::u16string DbLowerAscii(std::u16string_view sv)
{
    std::u16string s(sv);
    for (char16_t& ch : s) ch = DbLowerAscii(ch);
    return s;
}

// Names and keys compare without regard to ASCII case, as the original database and driver manager did.
inline bool DbEqualsNoCase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (DbLowerAscii(a[i]) != DbLowerAscii(b[i])) return false;
    return true;
}

inline int64_t DbFloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

constexpr int64_t kDbMsPerDay = 86400000;
