#include "model/xml/xmlvaluetext.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "tevcmn/statictools.h"
#include "tevcmn/timetools.h"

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

bool AppendDateTime(std::u16string& out, const COleDateTime& odt) { return CTimeTools::AppendTransferText(out, odt); }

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
