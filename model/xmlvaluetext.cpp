#include "model/xmlvaluetext.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "tevcmn/statictools.h"

namespace xmlvalue {
namespace {

bool IsAsciiSpace(char16_t ch)
{
    return ch == u' ' || (ch >= u'\t' && ch <= u'\r');
}

template <class Container>
CString JoinLongs(const Container& c)
{
    CString str;
    for (LONG n : c) {
        if (!str.IsEmpty())
            str += u',';
        AppendInteger(str.str(), n);
    }
    return str;
}

void AppendDigits(std::u16string& str, unsigned nValue, int nDigits)
{
    char16_t buf[10];
    for (int i = nDigits - 1; i >= 0; --i, nValue /= 10)
        buf[i] = static_cast<char16_t>(u'0' + nValue % 10);
    str.append(buf, static_cast<size_t>(nDigits));
}

}  // namespace

void AppendInteger(std::u16string& str, int64_t nValue)
{
    char16_t buf[24];
    int n = 0;
    uint64_t nAbs = nValue < 0 ? 0 - static_cast<uint64_t>(nValue) : static_cast<uint64_t>(nValue);
    do {
        buf[sizeof(buf) / sizeof(buf[0]) - 1 - n++] = static_cast<char16_t>(u'0' + nAbs % 10);
        nAbs /= 10;
    } while (nAbs);
    if (nValue < 0)
        buf[sizeof(buf) / sizeof(buf[0]) - 1 - n++] = u'-';
    str.append(buf + sizeof(buf) / sizeof(buf[0]) - n, static_cast<size_t>(n));
}

LONG ToLong(LPCTSTR pszText)
{
    return CStaticTools::ToLong(pszText);
}

int ToInt(LPCTSTR pszText)
{
    return CStaticTools::ToInt(pszText);
}

SHORT ToShort(LPCTSTR pszText)
{
    // Clamped like the library's long reader.
    return static_cast<SHORT>(std::clamp<LONG>(CStaticTools::ToLong(pszText), std::numeric_limits<SHORT>::min(),
                                               std::numeric_limits<SHORT>::max()));
}

double ToDouble(LPCTSTR pszText)
{
    if (!pszText)
        return 0;
    const char16_t* p = pszText;
    while (IsAsciiSpace(*p))
        ++p;
    if (*p == u'+')
        ++p;
    std::string str;
    for (; *p > 0 && *p < 0x80; ++p)
        str += static_cast<char>(*p);
    double d = 0;
    std::from_chars(str.data(), str.data() + str.size(), d);
    return d;
}

CString DoubleToText(double dValue)
{
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof(buf), dValue);
    CString str;
    for (char* p = buf; p < res.ptr; ++p)
        str += static_cast<char16_t>(*p);
    return str;
}

bool IsLong(LPCTSTR pszText, LONG& nValue)
{
    return pszText && CStaticTools::IsLong(pszText, nValue);
}

CString DateTimeToText(const COleDateTime& odt)
{
    CString str;
    AppendDateTime(str.str(), odt);
    return str;
}

bool AppendDateTime(std::u16string& out, const COleDateTime& odt)
{
    if (odt.GetStatus() != COleDateTime::valid)
        return false;
    // Round to the millisecond on the linear value, then split off whole seconds.
    constexpr double c_dSecondsPerDay = 86400.0;
    double dLinear = COleDateTime::DoubleFromDate(odt.m_dt);
    double dMs = std::floor(dLinear * c_dSecondsPerDay * 1000.0 + 0.5);
    double dSeconds = std::floor(dMs / 1000.0);
    int nMs = static_cast<int>(dMs - dSeconds * 1000.0);
    COleDateTime odtSeconds(COleDateTime::DateFromDouble(dSeconds / c_dSecondsPerDay));
    SYSTEMTIME st{};
    if (!odtSeconds.GetAsSystemTime(st))
        return false;
    // "%04u-%02u-%02uT%02u:%02u:%02u.%03d", spelled out: dates are on the hot path of writing.
    AppendDigits(out, st.wYear, 4);
    out += u'-';
    AppendDigits(out, st.wMonth, 2);
    out += u'-';
    AppendDigits(out, st.wDay, 2);
    out += u'T';
    AppendDigits(out, st.wHour, 2);
    out += u':';
    AppendDigits(out, st.wMinute, 2);
    out += u':';
    AppendDigits(out, st.wSecond, 2);
    out += u'.';
    AppendDigits(out, static_cast<unsigned>(nMs), 3);
    return true;
}

COleDateTime TextToDateTime(LPCTSTR pszText)
{
    COleDateTime odt;
    odt.ParseDateTime(pszText);
    return odt;
}

CString LongVectorToText(const std::vector<LONG>& vec)
{
    return CStaticTools::WriteStringSeparatorVectorLong(vec, u',');
}

CString LongSetToText(const std::set<LONG>& set)
{
    return JoinLongs(set);
}

void TextToLongVector(LPCTSTR pszText, std::vector<LONG>& vec)
{
    CLongArray arr;
    CStaticTools::ReadStringSeparatorArrayLong(pszText ? pszText : u"", u',', arr);
    vec.assign(arr.GetData(), arr.GetData() + arr.GetSize());
}

void TextToLongSet(LPCTSTR pszText, std::set<LONG>& set)
{
    CLongArray arr;
    CStaticTools::ReadStringSeparatorArrayLong(pszText ? pszText : u"", u',', arr);
    set.clear();
    set.insert(arr.GetData(), arr.GetData() + arr.GetSize());
}

}  // namespace xmlvalue
