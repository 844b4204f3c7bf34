/*
 * Converts number texts strictly, both ways. Each parser trims the text, copies it to ASCII and
 * hands it to std::from_chars, then insists that the whole copy was used, so "12a" fails; the out
 * value is written only on success. No locale takes part, so the decimal point is always '.'.
 */
#include "tevcmn/numtext.h"

#include <charconv>
#include <cmath>
#include <string>

#include "platform/textcase.h"

namespace tevcmn {

namespace {

std::u16string_view TrimSpace(std::u16string_view sv)
{
    while (!sv.empty() && IsSpace16(sv.front()))
        sv.remove_prefix(1);
    while (!sv.empty() && IsSpace16(sv.back()))
        sv.remove_suffix(1);
    return sv;
}

// ASCII copy of an ASCII-only text; false for anything else, which no number contains.
bool ToAscii(std::u16string_view sv, std::string& str)
{
    str.clear();
    str.reserve(sv.size());
    for (char16_t ch : sv) {
        if (ch > 0x7F)
            return false;
        str.push_back(static_cast<char>(ch));
    }
    return true;
}

}  // namespace

bool ParseWholeInt(std::u16string_view sv, int64_t nMin, int64_t nMax, int64_t& nValue)
{
    std::string str;
    if (!ToAscii(TrimSpace(sv), str) || str.empty())
        return false;
    const char* pBegin = str.data();
    // from_chars takes no leading '+', so one is skipped here. In "+-5" it stays, and the parse
    // then fails on it instead of reading -5.
    if (*pBegin == '+' && str.size() > 1 && str[1] != '-')
        ++pBegin;
    int64_t n = 0;
    auto [ptr, ec] = std::from_chars(pBegin, str.data() + str.size(), n);
    // A value beyond int64_t sets ec; the range test then narrows to the caller's limits, both
    // ends included.
    if (ec != std::errc() || ptr != str.data() + str.size() || n < nMin || n > nMax)
        return false;
    nValue = n;
    return true;
}

bool ParseWholeUInt64(std::u16string_view sv, uint64_t& nValue)
{
    std::string str;
    if (!ToAscii(TrimSpace(sv), str) || str.empty())
        return false;
    const char* pBegin = str.data();
    if (*pBegin == '+' && str.size() > 1)
        ++pBegin;
    // Refuses a lone "+", "++5" and any minus sign, "-0" included.
    if (*pBegin == '-' || *pBegin == '+')
        return false;
    uint64_t n = 0;
    auto [ptr, ec] = std::from_chars(pBegin, str.data() + str.size(), n);
    if (ec != std::errc() || ptr != str.data() + str.size())
        return false;
    nValue = n;
    return true;
}

CString DoubleToText(double dValue)
{
    char buf[64];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof(buf), dValue);
    (void)ec;  // 64 characters always hold the shortest form
    return CString::FromUtf8(std::string_view(buf, static_cast<size_t>(ptr - buf)));
}

bool ParseWholeDouble(std::u16string_view sv, double& dValue)
{
    std::string str;
    if (!ToAscii(TrimSpace(sv), str) || str.empty())
        return false;
    double d = 0;
    auto [ptr, ec] = std::from_chars(str.data(), str.data() + str.size(), d);
    // An out-of-range text such as "1e999" sets ec and is refused; "+1.5" fails too, as no '+' is
    // skipped here.
    if (ec != std::errc() || ptr != str.data() + str.size())
        return false;
    dValue = d;
    return true;
}

}  // namespace tevcmn
