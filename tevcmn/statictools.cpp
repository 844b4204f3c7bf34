#include "tevcmn/statictools.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <climits>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/textcase.h"
#include "tevcmn/crc32.h"
#include "platform/timeutil.h"
#include "tevcmn/numtext.h"
#include "tevcmn/propertylist.h"

namespace {

// atol rules: white space, sign, digits up to the first other character; clamped to the range.
int64_t LeadingNumber(LPCTSTR psz, int64_t nMin, int64_t nMax)
{
    std::u16string_view sv = tevcmn::TextView(psz);
    size_t i = 0;
    while (i < sv.size() && IsSpace16(sv[i]))
        ++i;
    bool bNegative = false;
    // One sign at most is taken. In "+-5" the minus is then no digit, and the result is 0.
    if (i < sv.size() && (sv[i] == u'+' || sv[i] == u'-'))
        bNegative = sv[i++] == u'-';
    int64_t n = 0;
    for (; i < sv.size() && sv[i] >= u'0' && sv[i] <= u'9'; ++i) {
        n = n * 10 + (sv[i] - u'0');
        // Stopping here also keeps n far from overflowing 64 bits, however many digits follow.
        if (n > nMax + 1)  // enough to know it is out of range either way
            break;
    }
    if (bNegative)
        n = -n;
    // With the limits of ToDWORD, "-5" gives 0 and "99999999999" gives 4294967295. Text without
    // leading digits gives 0.
    return n < nMin ? nMin : (n > nMax ? nMax : n);
}

// Hands each piece to add in order, empty ones included. With ';' as separator, "a;;b;" gives "a",
// an empty piece and "b".
template <class Add>
void Split(LPCTSTR pszText, TCHAR chSep, Add add)
{
    std::u16string_view sv = tevcmn::TextView(pszText);
    // Empty text means no pieces at all, whereas a lone separator gives one empty piece.
    if (sv.empty())
        return;
    // Drops one trailing separator, the one that writers add with bLast. Only one goes, so "a;;"
    // still yields "a" and an empty piece.
    if (sv.back() == chSep)
        sv.remove_suffix(1);
    size_t nStart = 0;
    for (;;) {
        size_t nPos = sv.find(chSep, nStart);
        add(sv.substr(nStart, nPos == std::u16string_view::npos ? std::u16string_view::npos : nPos - nStart));
        if (nPos == std::u16string_view::npos)
            return;
        nStart = nPos + 1;
    }
}

// Pieces that are not whole numbers in the LONG range are left out without notice: "1;x;3" gives 1
// and 3. Positions in the result therefore need not match positions in the text.
template <class Add>
void SplitLong(LPCTSTR pszText, TCHAR chSep, Add add)
{
    Split(pszText, chSep, [&](std::u16string_view piece) {
        int64_t n = 0;
        if (tevcmn::ParseWholeInt(piece, INT32_MIN, INT32_MAX, n))
            add(static_cast<LONG>(n));
    });
}

// With bLast, 1 and 2 become "1;2;", which Split reads back as two pieces.
template <class Range>
CString Join(const Range& range, TCHAR chSep, bool bLast)
{
    CString str;
    bool bFirst = true;
    for (LONG n : range) {
        if (!bFirst)
            str += chSep;
        str.AppendFormat(u"%ld", n);
        bFirst = false;
    }
    // bFirst is still true when the range was empty, so an empty list gives empty text and not a
    // lone separator.
    if (bLast && !bFirst)
        str += chSep;
    return str;
}

}  // namespace

CString CStaticTools::ToString(const COleDateTime& odtValue, bool /*bFlag*/)
{
    return CPropertyList::DateTimeToText(odtValue);
}

// Tries the property-list form first and general date parsing second. Failure shows only in the
// status of the result, so callers have to check it.
COleDateTime CStaticTools::ToDateTime(LPCTSTR pszText)
{
    const CString strText = CString(pszText ? pszText : u"").Trim();
    COleDateTime odt;
    if (CPropertyList::TextToDateTime(strText, odt)) return odt;
    if (odt.ParseDateTime(strText)) return odt;
    // Starts from a fresh value so that nothing a failed parse left in odt is returned.
    odt = COleDateTime();
    odt.SetStatus(COleDateTime::invalid);
    return odt;
}

_variant_t CStaticTools::StringToVariant(const CString& strText, VARTYPE vt, bool /*bFlag*/)
{
    if (strText.IsEmpty()) return _variant_t();
    LONGLONG n = 0;
    const std::string strUtf8 = strText.ToUtf8();
    // Parsing is strict: from_chars takes neither leading blanks nor a plus sign, and the end
    // pointer must reach the end of the text. " 5", "+5" and "5x" all leave bInteger false.
    const auto [pEnd, ec] = std::from_chars(strUtf8.data(), strUtf8.data() + strUtf8.size(), n);
    const bool bInteger = ec == std::errc() && pEnd == strUtf8.data() + strUtf8.size();
    switch (vt) {
    case VT_BOOL: return _variant_t(ToBool(strText));
    // Range checks come before the narrowing cast, so "256" gives an empty variant and not a
    // wrapped 0.
    case VT_UI1: return bInteger && n >= 0 && n <= 255 ? _variant_t::Byte(static_cast<BYTE>(n)) : _variant_t();
    case VT_I2: return bInteger && n >= -32768 && n <= 32767 ? _variant_t(static_cast<SHORT>(n)) : _variant_t();
    case VT_I4: return bInteger && n >= INT32_MIN && n <= INT32_MAX ? _variant_t(static_cast<int32_t>(n)) : _variant_t();
    case VT_I8: return bInteger ? _variant_t(static_cast<int64_t>(n)) : _variant_t();
    case VT_R4: return _variant_t(static_cast<float>(ToDouble(strText, true)));
    case VT_CY:
    case VT_R8: return _variant_t(ToDouble(strText, true));
    case VT_DATE: {
        COleDateTime odt;
        // The property-list form, or the form VariantToString writes.
        if ((CPropertyList::TextToDateTime(strText, odt) && odt.GetStatus() == COleDateTime::valid) || IsDateTime(strText, odt))
            return _variant_t(odt);
        return _variant_t();
    }
    case VT_BSTR: return _variant_t(strText);
    default: return _variant_t();
    }
}

// Reads the number at the start and ignores what follows: "12.5abc" gives 12.5. Text without a
// number, or with one out of range for a double, gives 0; use EstDouble to tell that from a real
// zero.
double CStaticTools::ToDouble(LPCTSTR pszText, bool /*bEnglish*/)
{
    std::u16string_view sv = tevcmn::TextView(pszText);
    size_t i = 0;
    while (i < sv.size() && IsSpace16(sv[i]))
        ++i;
    // from_chars does not accept a leading plus, so it is skipped here.
    if (i < sv.size() && sv[i] == u'+')
        ++i;
    // from_chars takes the longest leading number itself; only the ASCII run can hold one.
    std::string str;
    // Stops at the first blank or non-ASCII character, so "1 000" reads as 1. The limit also makes
    // the cast to char lossless.
    for (; i < sv.size() && sv[i] > u' ' && sv[i] < 0x7F; ++i)
        str += static_cast<char>(sv[i]);
    double d = 0;
    if (std::from_chars(str.data(), str.data() + str.size(), d).ec != std::errc())
        return 0;
    return d;
}

// Accepts the text only when all of it, apart from surrounding blanks, is one finite number.
// dValue is written only on success, so a caller's default survives a failure.
bool CStaticTools::EstDouble(LPCTSTR pszText, double& dValue, bool /*bEnglish*/)
{
    std::u16string_view sv = tevcmn::TextView(pszText);
    while (!sv.empty() && IsSpace16(sv.front()))
        sv.remove_prefix(1);
    while (!sv.empty() && IsSpace16(sv.back()))
        sv.remove_suffix(1);
    // The plus is dropped because from_chars refuses it. Checking the next character keeps "+-5"
    // from being read as -5.
    if (sv.size() > 1 && sv[0] == u'+' && sv[1] != u'-')
        sv.remove_prefix(1);
    std::string str;
    for (char16_t ch : sv) {
        // Digits, sign, point and exponent only: from_chars would also take "inf", "nan" and hex.
        if (!((ch >= u'0' && ch <= u'9') || ch == u'-' || ch == u'+' || ch == u'.' || ch == u'e' || ch == u'E'))
            return false;
        str += static_cast<char>(ch);
    }
    double d = 0;
    const auto result = std::from_chars(str.data(), str.data() + str.size(), d);
    // The end pointer catches leftovers: in "1e" only the 1 is consumed, so the text is refused.
    // "1e999" fails through the error code.
    if (str.empty() || result.ec != std::errc() || result.ptr != str.data() + str.size() || !std::isfinite(d))
        return false;
    dValue = d;
    return true;
}

LONG CStaticTools::ToLong(LPCTSTR pszText)
{
    return static_cast<LONG>(LeadingNumber(pszText, INT32_MIN, INT32_MAX));
}

DWORD CStaticTools::ToDWORD(LPCTSTR pszText)
{
    return static_cast<DWORD>(LeadingNumber(pszText, 0, UINT32_MAX));
}

int CStaticTools::ToInt(LPCTSTR pszText)
{
    return static_cast<int>(LeadingNumber(pszText, INT_MIN, INT_MAX));
}

// A whole number is true when it is not 0; otherwise only "true", in any case and with blanks
// around it, counts. "2" is true, while "yes" and empty text are false.
bool CStaticTools::ToBool(LPCTSTR pszText)
{
    std::u16string_view sv = tevcmn::TextView(pszText);
    int64_t n = 0;
    if (tevcmn::ParseWholeInt(sv, INT64_MIN, INT64_MAX, n))
        return n != 0;
    CString str(sv);
    str.Trim();
    return CompareNoCase16(str.view(), u"true") == 0;
}

// Follows the rule of ToBool but reports text it does not recognise, such as "yes". bValue is left
// alone in that case.
bool CStaticTools::IsBool(LPCTSTR pszText, bool& bValue)
{
    std::u16string_view sv = tevcmn::TextView(pszText);
    int64_t n = 0;
    if (tevcmn::ParseWholeInt(sv, INT64_MIN, INT64_MAX, n)) {
        bValue = n != 0;
        return true;
    }
    CString str(sv);
    str.Trim();
    if (CompareNoCase16(str.view(), u"true") == 0 || CompareNoCase16(str.view(), u"false") == 0) {
        bValue = CompareNoCase16(str.view(), u"true") == 0;
        return true;
    }
    return false;
}

CString CStaticTools::ToString(double dValue, bool bEnglish)
{
    (void)bEnglish;
    return tevcmn::DoubleToText(dValue);
}

// Unlike ToLong, refuses text with trailing characters instead of reading its start, and leaves
// nValue unchanged on failure.
bool CStaticTools::IsLong(LPCTSTR pszText, LONG& nValue)
{
    int64_t n = 0;
    if (!tevcmn::ParseWholeInt(tevcmn::TextView(pszText), INT32_MIN, INT32_MAX, n))
        return false;
    nValue = static_cast<LONG>(n);
    return true;
}

CString CStaticTools::ToString(int32_t nValue)
{
    CString str;
    str.Format(u"%d", nValue);
    return str;
}

CString CStaticTools::ToString(int64_t nValue)
{
    CString str;
    str.Format(u"%lld", nValue);
    return str;
}

CString CStaticTools::ToString(uint32_t nValue)
{
    CString str;
    str.Format(u"%u", nValue);
    return str;
}

CString CStaticTools::ToString(uint64_t nValue)
{
    CString str;
    str.Format(u"%llu", nValue);
    return str;
}

// Slides a window of the search text's length over the text and returns the first index where both
// compare equal without case. The index counts UTF-16 units from the start of the text, not from
// nStart.
int CStaticTools::FindCaseInsensitive(LPCTSTR pszText, LPCTSTR pszFind, int nStart)
{
    std::u16string_view svText = tevcmn::TextView(pszText);
    std::u16string_view svFind = tevcmn::TextView(pszFind);
    // An empty search text finds nothing, unlike an ordinary find. A start past the end needs no
    // test here, since the loop then never runs.
    if (svFind.empty() || nStart < 0 || svFind.size() > svText.size())
        return -1;
    for (size_t i = static_cast<size_t>(nStart); i + svFind.size() <= svText.size(); ++i) {
        if (CompareNoCase16(svText.substr(i, svFind.size()), svFind) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

// Copies the stretches between matches and puts the new text in place of each match; returns the
// number of replacements.
int CStaticTools::ReplaceCaseInsensitive(CString& strText, LPCTSTR pszOld, LPCTSTR pszNew)
{
    std::u16string_view svOld = tevcmn::TextView(pszOld);
    if (svOld.empty())
        return 0;
    CString strResult;
    int nCount = 0;
    int nFrom = 0;
    for (;;) {
        int nPos = FindCaseInsensitive(strText, pszOld, nFrom);
        if (nPos < 0)
            break;
        strResult += strText.Mid(nFrom, nPos - nFrom);
        strResult += pszNew;
        // Continues behind the match in the original text, so inserted text is never searched.
        // Replacing "a" with "aa" therefore ends.
        nFrom = nPos + static_cast<int>(svOld.size());
        ++nCount;
    }
    // Without a match strText is not assigned at all.
    if (nCount == 0)
        return 0;
    strResult += strText.Mid(nFrom);
    // The text may change only now, because nFrom and nPos are offsets into the original.
    strText = strResult;
    return nCount;
}

void CStaticTools::LireChaineSeparateurString(LPCTSTR pszText, TCHAR chSep, CStringArray& arrOut)
{
    arrOut.RemoveAll();
    // Empty pieces are kept as empty strings, so an index in the array matches the field's
    // position in the text.
    Split(pszText, chSep, [&](std::u16string_view piece) { arrOut.Add(CString(piece)); });
}

void CStaticTools::ReadStringSeparatorString(LPCTSTR pszText, TCHAR chSep, CStringArray& arrOut)
{
    LireChaineSeparateurString(pszText, chSep, arrOut);
}

void CStaticTools::ReadStringSeparatorListString(LPCTSTR pszText, TCHAR chSep, CStringList& lstOut)
{
    lstOut.RemoveAll();
    Split(pszText, chSep, [&](std::u16string_view piece) { lstOut.AddTail(CString(piece)); });
}

void CStaticTools::LireChaineSeparateurLong(LPCTSTR pszText, TCHAR chSep, CLongArray& arrOut)
{
    // The output is emptied first, so empty text leaves an empty array and not the old values.
    arrOut.RemoveAll();
    SplitLong(pszText, chSep, [&](LONG n) { arrOut.Add(n); });
}

void CStaticTools::ReadStringSeparatorArrayLong(LPCTSTR pszText, TCHAR chSep, CLongArray& arrOut)
{
    LireChaineSeparateurLong(pszText, chSep, arrOut);
}

void CStaticTools::ReadStringSeparatorArrayLong(LPCTSTR pszText, TCHAR chSep, CLongLongArray& arrOut)
{
    arrOut.RemoveAll();
    // Parses for itself because SplitLong is bound to the 32-bit range and would drop larger
    // values.
    Split(pszText, chSep, [&](std::u16string_view piece) {
        int64_t n = 0;
        if (tevcmn::ParseWholeInt(piece, INT64_MIN, INT64_MAX, n))
            arrOut.Add(n);
    });
}

void CStaticTools::ReadStringSeparatorListLong(LPCTSTR pszText, TCHAR chSep, CLongList& lstOut)
{
    lstOut.RemoveAll();
    SplitLong(pszText, chSep, [&](LONG n) { lstOut.AddTail(n); });
}

// Copies the list into a vector first, since the list is walked by POSITION while Join needs a
// range-based loop.
CString CStaticTools::WriteStringSeparatorListLong(const CLongList& lst, TCHAR chSep, bool bLast)
{
    std::vector<LONG> vec;
    for (POSITION pos = lst.GetHeadPosition(); pos;)
        vec.push_back(lst.GetNext(pos));
    return Join(vec, chSep, bLast);
}

CString CStaticTools::WriteStringSeparatorArrayLong(const CLongArray& arr, TCHAR chSep, bool bLast)
{
    return Join(arr, chSep, bLast);
}

CString CStaticTools::WriteStringSeparatorVectorLong(const std::vector<LONG>& vec, TCHAR chSep, bool bLast)
{
    return Join(vec, chSep, bLast);
}

void CStaticTools::FindTokensInt(LPCTSTR pszText, TCHAR chSep, std::vector<int32_t>& vecOut)
{
    vecOut.clear();
    SplitLong(pszText, chSep, [&](LONG n) { vecOut.push_back(n); });
}

CString CStaticTools::WriteTokensInt(const std::vector<int32_t>& vec, TCHAR chSep)
{
    return Join(vec, chSep, false);
}

// Strings are written unescaped, so one that contains chSep reads back as two. bLast matters when
// the last string is empty: "a" and "" give "a;" without it, which Split reads as one piece, but
// "a;;" with it, which reads back as two.
CString CStaticTools::WriteStringSeparatorString(const CStringArray& arr, TCHAR chSep, bool bLast)
{
    CString str;
    for (INT_PTR i = 0; i < arr.GetSize(); ++i) {
        if (i > 0)
            str += chSep;
        str += arr.GetAt(i);
    }
    if (bLast && arr.GetSize() > 0)
        str += chSep;
    return str;
}

// Minutes to add to UTC to get local time, so a zone two hours east gives 7200 / 60 = 120. The
// offset is the one in force now and can change with daylight saving time.
LONG CStaticTools::GetTimeShiftUTC()
{
    const std::time_t t = static_cast<std::time_t>(GetWallClockSeconds());
    std::tm tmLocal{};
    localtime_r(&t, &tmLocal);
    return static_cast<LONG>(tmLocal.tm_gmtoff / 60);
}

// Counts below 1024 are written exactly; larger ones are scaled by 1024 to the first unit that
// brings them below 1024. 1536 becomes "1.50 KB".
CString CStaticTools::FormatBytes(ULONGLONG nBytes)
{
    CString str;
    if (nBytes < 1024) {
        str.Format(u"%llu bytes", nBytes);
        return str;
    }
    static const char16_t* const s_units[] = {u"KB", u"MB", u"GB", u"TB", u"PB", u"EB"};
    double d = static_cast<double>(nBytes) / 1024.0;
    size_t nUnit = 0;
    // The second test keeps nUnit inside the table when the last unit is reached.
    while (d >= 1024.0 && nUnit + 1 < _countof(s_units)) {
        d /= 1024.0;
        ++nUnit;
    }
    // Decimals shrink as the number grows, to show about three digits: 1.50, 15.0, 150.
    const char16_t* pszFormat = d < 10.0 ? u"%.2f %s" : (d < 100.0 ? u"%.1f %s" : u"%.0f %s");
    str.Format(pszFormat, d, s_units[nUnit]);
    return str;
}

// The format has to contain a conversion that takes a double, since dValue is the one argument
// passed.
CString CStaticTools::FormatDoubleAsEnglish(LPCTSTR pszFormat, double dValue)
{
    // Our formatter never looks at the process locale, so the point is always a point.
    CString str;
    str.Format(pszFormat ? pszFormat : u"", dValue);
    return str;
}

// odtOut is assigned only when parsing succeeds.
bool CStaticTools::IsDateTime(LPCTSTR pszText, COleDateTime& odtOut)
{
    COleDateTime odt;
    if (!odt.ParseDateTime(pszText ? pszText : u""))
        return false;
    odtOut = odt;
    return true;
}

CString CStaticTools::GetValidFileName(LPCTSTR pszName)
{
    CString str(tevcmn::TextView(pszName));
    for (int i = 0; i < str.GetLength(); ++i) {
        char16_t ch = str[i];
        // Control characters and those Windows forbids in names are replaced one for one, so "a:b"
        // becomes "a_b" and the length stays the same.
        if (ch < 0x20 || ch == 0x7F || std::u16string_view(u"\\/:*?\"<>|").find(ch) != std::u16string_view::npos)
            str.SetAt(i, u'_');
    }
    // Empty input stays empty. Leaving here keeps it apart from a name that only becomes empty
    // through the trimming below.
    if (str.IsEmpty())
        return str;
    // Windows drops trailing dots and blanks from names, so they are removed here. A name such as
    // "..." has nothing left and becomes "_".
    str.TrimRight(u". ");
    if (str.IsEmpty())
        str = u"_";
    return str;
}

// Decodes numeric references and five named ones in a single pass; anything else is copied
// unchanged. Decoded output is not looked at again, so "&amp;lt;" becomes "&lt;" and not "<".
CString CStaticTools::CStringFromHTMLCompatibleText(LPCTSTR pszText)
{
    static const struct {
        std::u16string_view svName;
        char16_t ch;
    } s_entities[] = {{u"lt", u'<'}, {u"gt", u'>'}, {u"amp", u'&'}, {u"quot", u'"'}, {u"apos", u'\''}};

    std::u16string_view sv = tevcmn::TextView(pszText);
    CString strOut;
    size_t i = 0;
    while (i < sv.size()) {
        size_t nSemi = sv[i] == u'&' ? sv.find(u';', i + 1) : std::u16string_view::npos;
        // A semicolon more than 12 characters on is taken as unrelated, and the ampersand is then
        // plain text.
        if (nSemi == std::u16string_view::npos || nSemi - i > 12) {
            strOut += sv[i++];
            continue;
        }
        std::u16string_view svRef = sv.substr(i + 1, nSemi - i - 1);
        bool bDone = false;
        if (svRef.size() > 1 && svRef[0] == u'#') {
            bool bHex = svRef[1] == u'x' || svRef[1] == u'X';
            std::u16string_view svDigits = svRef.substr(bHex ? 2 : 1);
            uint32_t nCode = 0;
            bool bOk = !svDigits.empty();
            for (char16_t ch : svDigits) {
                int nDigit = ch >= u'0' && ch <= u'9' ? ch - u'0'
                             : bHex && ch >= u'a' && ch <= u'f' ? ch - u'a' + 10
                             : bHex && ch >= u'A' && ch <= u'F' ? ch - u'A' + 10
                                                                 : -1;
                // The size test comes before the multiplication, so nCode stays within 32 bits
                // however many digits there are.
                if (nDigit < 0 || nCode > 0x10FFFF) {
                    bOk = false;
                    break;
                }
                nCode = nCode * (bHex ? 16 : 10) + static_cast<uint32_t>(nDigit);
            }
            // Zero, values beyond Unicode and lone surrogates are not decoded; the reference then
            // stays in the output as written.
            if (bOk && nCode > 0 && nCode <= 0x10FFFF && (nCode < 0xD800 || nCode > 0xDFFF)) {
                if (nCode >= 0x10000) {
                    // Splits the code into a surrogate pair. For 0x1F600 the remainder is 0xF600,
                    // giving 0xD83D and 0xDE00.
                    nCode -= 0x10000;
                    strOut += static_cast<char16_t>(0xD800 + (nCode >> 10));
                    strOut += static_cast<char16_t>(0xDC00 + (nCode & 0x3FF));
                } else {
                    strOut += static_cast<char16_t>(nCode);
                }
                bDone = true;
            }
        } else {
            for (const auto& entity : s_entities) {
                // The comparison is case-sensitive, so "&LT;" stays as text.
                if (svRef == entity.svName) {
                    strOut += entity.ch;
                    bDone = true;
                    break;
                }
            }
        }
        if (!bDone) {
            // Only the ampersand is copied, and scanning goes on right behind it. A reference
            // inside the rejected stretch is still found: "&x&lt;" becomes "&x<".
            strOut += sv[i++];
            continue;
        }
        i = nSemi + 1;
    }
    return strOut;
}

namespace {

bool IsHtmlSpace(char16_t ch)
{
    return ch == u' ' || ch == u'\t' || ch == u'\r' || ch == u'\n' || ch == u'\f';
}

// The lower-case name of the tag that starts after '<' (without a leading '/').
std::u16string TagName(std::u16string_view svTag)
{
    // Dropping the slash gives start and end tags the same name. A later slash ends the name, so
    // "br/" gives "br".
    size_t i = 0;
    if (i < svTag.size() && svTag[i] == u'/') ++i;
    std::u16string strName;
    for (; i < svTag.size() && !IsHtmlSpace(svTag[i]) && svTag[i] != u'/' && svTag[i] != u'>'; ++i)
        strName += (svTag[i] >= u'A' && svTag[i] <= u'Z') ? static_cast<char16_t>(svTag[i] + 32) : svTag[i];
    return strName;
}

}  // namespace

// Removes tags, drops the content of hidden elements, turns block tags into line breaks and
// collapses white space. Entities are decoded only at the very end.
CString CStaticTools::ConvertHTMLToPlainText(LPCTSTR pszHtml)
{
    static const std::u16string_view s_breaks[] = {u"br", u"p", u"div", u"li", u"tr", u"h1", u"h2", u"h3",
                                                   u"h4", u"h5", u"h6", u"table", u"ul", u"ol"};
    static const std::u16string_view s_hidden[] = {u"style", u"script", u"head", u"title"};
    std::u16string_view sv = tevcmn::TextView(pszHtml);
    std::u16string strText;  // entities still encoded
    // Remembers a blank that is written only when a visible character follows. Runs of white space
    // thus shrink to one blank, and a blank before a line break disappears.
    bool bSpace = false;
    size_t i = 0;
    while (i < sv.size()) {
        const char16_t ch = sv[i];
        if (ch == u'<') {
            const size_t nEnd = sv.find(u'>', i + 1);
            if (nEnd == std::u16string_view::npos)
                break;  // an unclosed tag shows nothing
            const std::u16string_view svTag = sv.substr(i + 1, nEnd - i - 1);
            const std::u16string strName = TagName(svTag);
            i = nEnd + 1;
            // End tags are excluded, so a stray "</style>" does not start skipping.
            if (!svTag.empty() && svTag[0] != u'/' &&
                std::find(std::begin(s_hidden), std::end(s_hidden), strName) != std::end(s_hidden)) {
                // Skip to the matching end tag, or to the end when there is none.
                const std::u16string strClose = u"</" + strName;
                size_t nPos = i;
                size_t nClose = std::u16string_view::npos;
                while (nPos < sv.size()) {
                    nPos = sv.find(u"</", nPos);
                    if (nPos == std::u16string_view::npos) break;
                    // The view covers the slash, the name and one more character. That extra
                    // character is what tells "</styles>" from "</style>".
                    if (TagName(sv.substr(nPos + 1, strClose.size())) == strName) {
                        nClose = nPos;
                        break;
                    }
                    nPos += 2;
                }
                const size_t nCloseEnd = nClose == std::u16string_view::npos ? nClose : sv.find(u'>', nClose);
                // Without an end tag, or with one that is never closed, the rest of the text
                // counts as hidden.
                i = nCloseEnd == std::u16string_view::npos ? sv.size() : nCloseEnd + 1;
                continue;
            }
            if (std::find(std::begin(s_breaks), std::end(s_breaks), strName) != std::end(s_breaks)) {
                while (!strText.empty() && strText.back() == u' ') strText.pop_back();
                // br adds a line break each time, even a second one in a row. Block tags add one
                // only after text that does not already end in one, so "<p>a</p><p>b</p>" gives
                // two lines with no empty line between them.
                if (strName == u"br" || (!strText.empty() && strText.back() != u'\n'))
                    strText += u'\n';
                bSpace = false;
            }
            // Other tags leave bSpace alone: "a <b>b</b>" keeps its blank, and "a<b>b</b>" gets
            // none.
            continue;
        }
        if (IsHtmlSpace(ch)) {
            // White space at the start of the text or of a line is dropped.
            bSpace = !strText.empty() && strText.back() != u'\n';
            ++i;
            continue;
        }
        if (bSpace)
            strText += u' ';
        bSpace = false;
        strText += ch;
        ++i;
    }
    while (!strText.empty() && (strText.back() == u'\n' || strText.back() == u' ')) strText.pop_back();
    // A no-break space reads as a blank; replaced before decoding so that "&amp;nbsp;" stays text.
    for (size_t nPos = strText.find(u"&nbsp;"); nPos != std::u16string::npos; nPos = strText.find(u"&nbsp;", nPos))
        strText.replace(nPos, 6, u" ");
    // Decoding has to come after tag removal; otherwise "&lt;b&gt;" would turn into a tag and
    // vanish.
    return CStringFromHTMLCompatibleText(CString(std::u16string_view(strText)));
}

DWORD CStaticTools::GetChecksumForMemory(const void* pData, size_t nLength)
{
    return CCrc32::CalcCrc32(pData, nLength);
}

// Picks the text form from the variant's type; a type not listed gives empty text. bDisplay
// changes booleans only.
CString CStaticTools::VariantToString(const _variant_t& value, bool bDisplay)
{
    switch (value.vt) {
    case VT_BSTR:
        return value.GetString();
    case VT_I1:
        // The cast selects the integer overload, so the byte is written as a number.
        return ToString(static_cast<int32_t>(value.cVal));
    case VT_UI1:
        return ToString(static_cast<uint32_t>(value.bVal));
    case VT_I2:
        return ToString(static_cast<int32_t>(value.iVal));
    case VT_UI2:
        return ToString(static_cast<uint32_t>(value.uiVal));
    case VT_I4:
    case VT_INT:
        return ToString(static_cast<int32_t>(value.lVal));
    case VT_UI4:
    case VT_UINT:
        return ToString(static_cast<uint32_t>(value.ulVal));
    case VT_I8:
        return ToString(static_cast<int64_t>(value.llVal));
    case VT_UI8:
        return ToString(static_cast<uint64_t>(value.ullVal));
    case VT_R4:
        return ToString(static_cast<double>(value.fltVal), true);
    case VT_R8:
        return ToString(value.dblVal, true);
    case VT_BOOL:
        // ToBool reads back both forms.
        return value.boolVal ? CString(bDisplay ? u"True" : u"1") : CString(bDisplay ? u"False" : u"0");
    case VT_ARRAY | VT_UI1: {
        CString str(u"0x");
        // Two upper-case hex digits per byte, so the bytes 10 and 255 give "0x0AFF".
        for (BYTE b : value.GetBytes()) str.AppendFormat(u"%02X", static_cast<int>(b));
        return str;
    }
    case VT_DATE: {
        const COleDateTime odt(value.date);
        SYSTEMTIME st{};
        // A date that cannot be expressed as a system time gives empty text.
        if (!odt.GetAsSystemTime(st)) return CString();
        CString str;
        str.Format(u"%04u-%02u-%02u %02u:%02u:%02u", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
        return str;
    }
    case VT_DECIMAL: {
        // 96 bits of digits: exact in 128-bit arithmetic, the scale's point put in the text.
        unsigned __int128 nValue = (static_cast<unsigned __int128>(value.decVal.Hi32) << 64) | value.decVal.Lo64;
        std::u16string strDigits;
        // Digits come out lowest first, hence the insertion at the front. The loop body runs at
        // least once, so zero gives "0".
        do {
            strDigits.insert(strDigits.begin(), static_cast<char16_t>(u'0' + static_cast<int>(nValue % 10)));
            nValue /= 10;
        } while (nValue != 0);
        // The padding guarantees a digit before the point: value 5 with scale 3 becomes "0005" and
        // then "0.005". Trailing zeros are kept, so 1500 with scale 2 gives "15.00".
        const size_t nScale = value.decVal.scale;
        while (strDigits.size() <= nScale) strDigits.insert(strDigits.begin(), u'0');
        if (nScale > 0) strDigits.insert(strDigits.end() - static_cast<std::ptrdiff_t>(nScale), u'.');
        // The sign goes in last, so that the padding zeros cannot end up in front of it.
        if (value.decVal.sign & 0x80) strDigits.insert(strDigits.begin(), u'-');
        return CString(strDigits.c_str());
    }
    default:
        return CString();
    }
}
