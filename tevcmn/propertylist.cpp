/*
 * Keeps named text values in order and converts them to and from one line of "name=value" entries
 * joined by '&'. SetString splits the line before it unescapes, and GetString escapes each part
 * before it joins, so separators inside values survive. The setters turn their value into text and
 * store it through Set; the getters look it up through Find and parse it on each call. The entry
 * array holds the data and the map holds positions in it, so both must change together.
 */
#include "tevcmn/propertylist.h"

#include <bit>
#include <climits>
#include <cmath>
#include <limits>

#include "platform/textcase.h"
#include "tevcmn/numtext.h"

namespace {

bool MustEscape(char16_t ch)
{
    return ch <= 0x20 || ch >= 0x7F || ch == u'%' || ch == u'=' || ch == u'&';
}

// A blank becomes "%20" and U+00E9 becomes "%u00E9"; U+0080 and up take the wide form, though
// Unescape reads "%E9" as well.
void AppendEscaped(CString& strOut, std::u16string_view sv)
{
    for (char16_t ch : sv) {
        if (!MustEscape(ch))
            strOut += ch;
        else if (ch < 0x80)
            strOut.AppendFormat(u"%%%02X", static_cast<unsigned>(ch));
        else
            strOut.AppendFormat(u"%%u%04X", static_cast<unsigned>(ch));
    }
}

int HexDigit(char16_t ch)
{
    if (ch >= u'0' && ch <= u'9')
        return ch - u'0';
    if (ch >= u'A' && ch <= u'F')
        return ch - u'A' + 10;
    if (ch >= u'a' && ch <= u'f')
        return ch - u'a' + 10;
    return -1;
}

bool ParseHex(std::u16string_view sv, unsigned& nValue)
{
    nValue = 0;
    for (char16_t ch : sv) {
        int nDigit = HexDigit(ch);
        if (nDigit < 0)
            return false;
        nValue = nValue * 16 + static_cast<unsigned>(nDigit);
    }
    return true;
}

// "%XX" is one unit up to 0xFF, "%uXXXX" one UTF-16 unit; a bare '%', '=' or '&' is malformed.
bool Unescape(std::u16string_view sv, CString& strOut)
{
    strOut.Empty();
    for (size_t i = 0; i < sv.size();) {
        char16_t ch = sv[i];
        // SetString cuts at '&' and at the first '=', so what this catches there is a second bare
        // '=', as in "a=b=c".
        if (ch == u'=' || ch == u'&')
            return false;
        if (ch != u'%') {
            strOut += ch;
            ++i;
            continue;
        }
        bool bWide = i + 1 < sv.size() && sv[i + 1] == u'u';
        size_t nDigits = bWide ? 4 : 2;
        size_t nStart = i + (bWide ? 2 : 1);
        unsigned nValue = 0;
        // The length is tested first, so an escape cut short by the end of the text, such as "%4",
        // fails before substr could give fewer digits.
        if (nStart + nDigits > sv.size() || !ParseHex(sv.substr(nStart, nDigits), nValue))
            return false;
        strOut += static_cast<char16_t>(nValue);
        i = nStart + nDigits;
    }
    return true;
}

// "YYYY-MM-DDTHH:MM:SS" or with ".mmm"; the milliseconds are added to the linear value.
bool ParseIsoDateTime(std::u16string_view sv, COleDateTime& odt)
{
    // The 19-character form ends just before the '.' of the pattern; the 23-character form needs
    // all three digits after it, so ".5" is refused.
    if (sv.size() != 19 && sv.size() != 23)
        return false;
    static const char16_t s_pattern[] = u"dddd-dd-ddTdd:dd:dd.ddd";
    int arrFields[7] = {};
    int nField = 0;
    bool bInNumber = false;
    for (size_t i = 0; i < sv.size(); ++i) {
        if (s_pattern[i] != u'd') {
            if (sv[i] != s_pattern[i])
                return false;
            bInNumber = false;
            continue;
        }
        if (sv[i] < u'0' || sv[i] > u'9')
            return false;
        // The first digit after a separator opens the next field. The pattern starts with a digit
        // run and has seven of them, matching arrFields, so the index stays within 0 to 6.
        if (!bInNumber) {
            bInNumber = true;
            ++nField;
        }
        arrFields[nField - 1] = arrFields[nField - 1] * 10 + (sv[i] - u'0');
    }
    COleDateTime odtRead;
    if (odtRead.SetDateTime(arrFields[0], arrFields[1], arrFields[2], arrFields[3], arrFields[4], arrFields[5]) !=
        COleDateTime::valid)
        return false;
    if (arrFields[6] != 0) {
        // A DATE before 30 December 1899 has a negative day but a time part that still counts
        // forward: -1.25 is 06:00 on the 29th, linear -0.75. Adding to the raw value would move
        // such a time backwards, so the sum is made on the linear scale.
        double dLinear = COleDateTime::DoubleFromDate(odtRead.m_dt) + arrFields[6] / 86400000.0;
        odtRead = COleDateTime(COleDateTime::DateFromDouble(dLinear));
    }
    odt = odtRead;
    return true;
}

}  // namespace

bool CPropertyList::SetString(LPCTSTR pszText, bool bFlag)
{
    (void)bFlag;
    RemoveAll();
    std::u16string_view sv = tevcmn::TextView(pszText);
    if (sv.empty())
        return true;
    for (size_t nStart = 0;;) {
        size_t nEnd = sv.find(u'&', nStart);
        std::u16string_view svEntry = sv.substr(nStart, nEnd == std::u16string_view::npos ? sv.npos : nEnd - nStart);
        size_t nEq = svEntry.find(u'=');
        CString strName;
        CString strValue;
        // Every entry needs a '=', so "a=1&" fails on its empty last entry, while "=" alone is an
        // entry with empty name and value.
        if (nEq == std::u16string_view::npos || !Unescape(svEntry.substr(0, nEq), strName) ||
            !Unescape(svEntry.substr(nEq + 1), strValue)) {
            RemoveAll();
            return false;
        }
        // A repeated name keeps its first place and takes the last value: "a=1&b=2&a=3" becomes
        // "a=3&b=2".
        Set(strName, std::move(strValue));
        if (nEnd == std::u16string_view::npos)
            return true;
        nStart = nEnd + 1;
    }
}

CString CPropertyList::GetString() const
{
    CString str;
    for (const auto& [strName, strValue] : m_arrEntries) {
        // Every entry adds at least its '=', so the text is empty only before the first one, even
        // when names are empty.
        if (!str.IsEmpty())
            str += u'&';
        AppendEscaped(str, strName.view());
        str += u'=';
        AppendEscaped(str, strValue.view());
    }
    return str;
}

void CPropertyList::RemoveAll()
{
    m_arrEntries.clear();
    m_mapIndex.clear();
}

void CPropertyList::GetNamesAndValues(CStringArray& arrNames, CStringArray& arrValues) const
{
    arrNames.RemoveAll();
    arrValues.RemoveAll();
    for (const auto& [strName, strValue] : m_arrEntries) {
        arrNames.Add(strName);
        arrValues.Add(strValue);
    }
}

// The pointer leads into m_arrEntries and holds only until the list next changes. A null name is
// looked up as the empty name.
const CString* CPropertyList::Find(LPCTSTR pszName) const
{
    auto it = m_mapIndex.find(CString(tevcmn::TextView(pszName)));
    return it == m_mapIndex.end() ? nullptr : &m_arrEntries[it->second].second;
}

void CPropertyList::Set(LPCTSTR pszName, CString&& strValue)
{
    CString strName(tevcmn::TextView(pszName));
    auto it = m_mapIndex.find(strName);
    if (it != m_mapIndex.end()) {
        m_arrEntries[it->second].second = std::move(strValue);
        return;
    }
    // The index is the size before the append, and strName is copied here before the next line
    // moves it away; the two lines can't swap.
    m_mapIndex.emplace(strName, m_arrEntries.size());
    m_arrEntries.emplace_back(std::move(strName), std::move(strValue));
}

void CPropertyList::SetProperty(LPCTSTR pszName, LPCTSTR pszValue)
{
    Set(pszName, CString(tevcmn::TextView(pszValue)));
}

void CPropertyList::SetProperty(LPCTSTR pszName, const CString& strValue)
{
    Set(pszName, CString(strValue));
}

bool CPropertyList::ContainsNul() const
{
    for (const auto& [strName, strValue] : m_arrEntries) {
        if (strName.view().find(u'\0') != std::u16string_view::npos || strValue.view().find(u'\0') != std::u16string_view::npos)
            return true;
    }
    return false;
}

void CPropertyList::SetProperty(LPCTSTR pszName, int32_t nValue)
{
    CString str;
    str.Format(u"%d", nValue);
    Set(pszName, std::move(str));
}

void CPropertyList::SetProperty(LPCTSTR pszName, int64_t nValue)
{
    CString str;
    str.Format(u"%lld", nValue);
    Set(pszName, std::move(str));
}

void CPropertyList::SetProperty(LPCTSTR pszName, uint32_t nValue)
{
    CString str;
    str.Format(u"%u", nValue);
    Set(pszName, std::move(str));
}

void CPropertyList::SetProperty(LPCTSTR pszName, uint64_t nValue)
{
    CString str;
    str.Format(u"%llu", nValue);
    Set(pszName, std::move(str));
}

void CPropertyList::SetProperty(LPCTSTR pszName, bool bValue)
{
    Set(pszName, CString(bValue ? u"1" : u"0"));
}

void CPropertyList::SetProperty(LPCTSTR pszName, double dValue)
{
    Set(pszName, tevcmn::DoubleToText(dValue));
}

void CPropertyList::SetProperty(LPCTSTR pszName, const COleDateTime& odtValue, bool bFlag)
{
    (void)bFlag;
    Set(pszName, DateTimeToText(odtValue));
}

bool CPropertyList::GetProperty(LPCTSTR pszName, CString& strValue) const
{
    const CString* pValue = Find(pszName);
    if (!pValue)
        return false;
    strValue = *pValue;
    return true;
}

namespace {

// Covers the types whose whole range fits in int64_t, which is why uint64_t has its own getter.
// The limits of T make 40000 fail for int16_t instead of wrapping.
template <class T>
bool GetWhole(const CString* pValue, T& nValue)
{
    int64_t n = 0;
    if (!pValue || !tevcmn::ParseWholeInt(pValue->view(), std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), n))
        return false;
    nValue = static_cast<T>(n);
    return true;
}

}  // namespace

bool CPropertyList::GetProperty(LPCTSTR pszName, int16_t& nValue) const { return GetWhole(Find(pszName), nValue); }
bool CPropertyList::GetProperty(LPCTSTR pszName, int32_t& nValue) const { return GetWhole(Find(pszName), nValue); }
bool CPropertyList::GetProperty(LPCTSTR pszName, int64_t& nValue) const { return GetWhole(Find(pszName), nValue); }
bool CPropertyList::GetProperty(LPCTSTR pszName, uint32_t& nValue) const { return GetWhole(Find(pszName), nValue); }

bool CPropertyList::GetProperty(LPCTSTR pszName, uint64_t& nValue) const
{
    const CString* pValue = Find(pszName);
    uint64_t n = 0;
    if (!pValue || !tevcmn::ParseWholeUInt64(pValue->view(), n))
        return false;
    nValue = n;
    return true;
}

bool CPropertyList::GetProperty(LPCTSTR pszName, bool& bValue) const
{
    const CString* pValue = Find(pszName);
    if (!pValue)
        return false;
    int64_t n = 0;
    // Any whole number counts, zero being false, so "-1" and " 2 " are true. The words below are
    // compared in any letter case but without trimming.
    if (tevcmn::ParseWholeInt(pValue->view(), INT64_MIN, INT64_MAX, n)) {
        bValue = n != 0;
        return true;
    }
    if (CompareNoCase16(pValue->view(), u"true") == 0 || CompareNoCase16(pValue->view(), u"false") == 0) {
        bValue = CompareNoCase16(pValue->view(), u"true") == 0;
        return true;
    }
    return false;
}

bool CPropertyList::GetProperty(LPCTSTR pszName, double& dValue) const
{
    const CString* pValue = Find(pszName);
    return pValue && tevcmn::ParseWholeDouble(pValue->view(), dValue);
}

bool CPropertyList::GetProperty(LPCTSTR pszName, COleDateTime& odtValue, bool bFlag) const
{
    (void)bFlag;
    const CString* pValue = Find(pszName);
    return pValue && TextToDateTime(*pValue, odtValue);
}

LONG CPropertyList::GetPropertyLong(LPCTSTR pszName, LONG nDefault) const
{
    // The default doubles as the out value: GetProperty leaves it alone on failure, so the result
    // needs no test. The short, bool, double and date-time versions below rely on this too.
    GetProperty(pszName, nDefault);
    return nDefault;
}

SHORT CPropertyList::GetPropertyShort(LPCTSTR pszName, SHORT nDefault) const
{
    GetProperty(pszName, nDefault);
    return nDefault;
}

bool CPropertyList::GetPropertyBool(LPCTSTR pszName, bool bDefault) const
{
    GetProperty(pszName, bDefault);
    return bDefault;
}

double CPropertyList::GetPropertyDouble(LPCTSTR pszName, double dDefault) const
{
    GetProperty(pszName, dDefault);
    return dDefault;
}

CString CPropertyList::GetPropertyString(LPCTSTR pszName, LPCTSTR pszDefault) const
{
    const CString* pValue = Find(pszName);
    return pValue ? *pValue : CString(tevcmn::TextView(pszDefault));
}

COleDateTime CPropertyList::GetPropertyDateTime(LPCTSTR pszName) const
{
    COleDateTime odtNull;
    // A stored "null" gives the same result, so a caller who must tell it from an absent name
    // needs GetProperty.
    odtNull.SetStatus(COleDateTime::null);
    return GetPropertyDateTime(pszName, odtNull);
}

COleDateTime CPropertyList::GetPropertyDateTime(LPCTSTR pszName, const COleDateTime& odtDefault) const
{
    COleDateTime odt = odtDefault;
    GetProperty(pszName, odt);
    return odt;
}

CString CPropertyList::DateTimeToText(const COleDateTime& odt)
{
    if (odt.GetStatus() == COleDateTime::null)
        return CString(u"null");
    if (odt.GetStatus() != COleDateTime::valid)
        return CString(u"invalid");
    // The readable form when it reads back to the very same value, else the day number itself.
    SYSTEMTIME st{};
    if (odt.GetAsSystemTime(st)) {
        CString str;
        str.Format(u"%04u-%02u-%02uT%02u:%02u:%02u", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
        // The first pass tries whole seconds, the second adds milliseconds; each text is kept only
        // if it parses back to the value.
        for (int nPass = 0; nPass < 2; ++nPass) {
            COleDateTime odtBack;
            // Bits are compared because == would take -0.0 for 0.0.
            if (ParseIsoDateTime(str.view(), odtBack) &&
                std::bit_cast<uint64_t>(odtBack.m_dt) == std::bit_cast<uint64_t>(odt.m_dt))
                return str;
            if (nPass == 1)
                break;
            // Milliseconds on top of the whole second below the value.
            double dLinear = COleDateTime::DoubleFromDate(odt.m_dt);
            // Rounds to the nearest millisecond, then floors to the second, so the remainder is 0
            // to 999 on either side of day zero: -500 ms gives second -1 plus 500 ms.
            double dMs = std::floor(dLinear * 86400000.0 + 0.5);
            double dSec = std::floor(dMs / 1000.0);
            COleDateTime odtSec(COleDateTime::DateFromDouble(dSec / 86400.0));
            if (!odtSec.GetAsSystemTime(st))
                break;
            str.Format(u"%04u-%02u-%02uT%02u:%02u:%02u.%03d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
                       st.wSecond, static_cast<int>(dMs - dSec * 1000.0));
        }
    }
    // Reached by values finer than a millisecond and by those GetAsSystemTime refuses.
    return tevcmn::DoubleToText(odt.m_dt);
}

bool CPropertyList::TextToDateTime(const CString& str, COleDateTime& odt)
{
    if (str == u"null") {
        odt = COleDateTime();
        odt.SetStatus(COleDateTime::null);
        return true;
    }
    if (str == u"invalid") {
        odt = COleDateTime();
        odt.SetStatus(COleDateTime::invalid);
        return true;
    }
    // Only the ISO form has a capital T; DoubleToText writes its exponent with a small e, so the
    // forms can't be confused.
    if (str.Find(u'T') >= 0)
        return ParseIsoDateTime(str.view(), odt);
    double d = 0;
    // The number parser accepts "inf" and "nan", which are no dates.
    if (!tevcmn::ParseWholeDouble(str.view(), d) || !std::isfinite(d))
        return false;
    odt = COleDateTime(d);
    return true;
}
