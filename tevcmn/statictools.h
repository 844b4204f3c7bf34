// CStaticTools: number, text and separator-list conversions of the common class library.
//
// Numbers are decimal and locale-free. ToLong and its kin read like atol: leading white space, an
// optional sign, digits up to the first other character; a text without a number gives 0 and a number
// out of range is clamped. The separator-list readers are stricter: a piece is taken only when it is a
// whole number (white space around it allowed), so a malformed piece never becomes a bogus id 0.
#pragma once

#include <vector>

#include "platform/carray.h"
#include "platform/clist.h"
#include "platform/cstring.h"
#include "platform/oledatetime.h"
#include "platform/types.h"
#include "platform/variant.h"

typedef CArray<LONG, LONG> CLongArray;
typedef CList<LONG, LONG> CLongList;
typedef CArray<LONGLONG, LONGLONG> CLongLongArray;

class CStaticTools {
public:
    static LONG ToLong(LPCTSTR pszText);
    static int ToInt(LPCTSTR pszText);
    // An unsigned 32-bit value such as a checksum; the leading number, clamped to 0 ... 4294967295.
    static DWORD ToDWORD(LPCTSTR pszText);
    // "1", "0" and any other number (true when not 0), or "true"/"false" in any letter case; else false.
    static bool ToBool(LPCTSTR pszText);

    static CString ToString(int32_t nValue);
    static CString ToString(int64_t nValue);
    static CString ToString(uint32_t nValue);
    static CString ToString(uint64_t nValue);
    // The date-time in the property-list text form (docs/formats.md); the flag is accepted and changes
    // nothing, as with the property list's date-time values.
    static CString ToString(const COleDateTime& odtValue, bool bFlag);
    // Reads what ToString writes of a date-time, else a ParseDateTime form; an invalid date-time (value 0)
    // for any other text.
    static COleDateTime ToDateTime(LPCTSTR pszText);
    // The shortest text that reads back to the same number ("90" for a whole 90); the flag asks for a
    // point as the decimal separator, the only form there is.
    static CString ToString(double dValue, bool bEnglish);
    // Reads like atof with a point as the decimal separator whatever the locale: white space, the longest
    // leading number, 0 when there is none. The flag asks for that point-decimal reader; there is no
    // other.
    static double ToDouble(LPCTSTR pszText, bool bEnglish);
    // A value as text: numbers in decimal (decimals exactly, with their scale), texts as they are,
    // dates in the "YYYY-MM-DD HH:MM:SS" form, empty and null as the empty text. Booleans are "1" and
    // "0", with bDisplay "True" and "False"; bytes in hexadecimal after "0x"; other kinds give the empty text.
    static CString VariantToString(const _variant_t& value, bool bDisplay);

    // The text as a value of the variant type (Boolean, the integer kinds, currency and the floating kinds
    // as a double, date-time in the property-list form, text). An empty text, a text that is not of the
    // type and a type without a text form give an empty variant.
    static _variant_t StringToVariant(const CString& strText, VARTYPE vt, bool bFlag);

    // Position of pszFind in pszText at or after nStart, ignoring letter case; -1 when absent or empty.
    static int FindCaseInsensitive(LPCTSTR pszText, LPCTSTR pszFind, int nStart = 0);
    // Replaces every occurrence, left to right and non-overlapping; returns the count.
    static int ReplaceCaseInsensitive(CString& strText, LPCTSTR pszOld, LPCTSTR pszNew);

    // Split at every separator. An empty text gives no element and a separator at the very end gives
    // no final empty piece; empty pieces inside are kept by the text readers. The containers are emptied
    // first and filled in text order.
    static void LireChaineSeparateurString(LPCTSTR pszText, TCHAR chSep, CStringArray& arrOut);
    static void ReadStringSeparatorString(LPCTSTR pszText, TCHAR chSep, CStringArray& arrOut);
    static void ReadStringSeparatorListString(LPCTSTR pszText, TCHAR chSep, CStringList& lstOut);
    // Number readers skip empty pieces and pieces that are not whole 32-bit numbers.
    static void LireChaineSeparateurLong(LPCTSTR pszText, TCHAR chSep, CLongArray& arrOut);
    static void ReadStringSeparatorArrayLong(LPCTSTR pszText, TCHAR chSep, CLongArray& arrOut);
    // The same with 64-bit pieces.
    static void ReadStringSeparatorArrayLong(LPCTSTR pszText, TCHAR chSep, CLongLongArray& arrOut);
    static void ReadStringSeparatorListLong(LPCTSTR pszText, TCHAR chSep, CLongList& lstOut);

    // Numbers joined by the separator; bLast also puts one after the last number (never on an empty
    // list). The readers above read either form back.
    static CString WriteStringSeparatorListLong(const CLongList& lst, TCHAR chSep, bool bLast = false);
    static CString WriteStringSeparatorArrayLong(const CLongArray& arr, TCHAR chSep, bool bLast = false);
    static CString WriteStringSeparatorVectorLong(const std::vector<LONG>& vec, TCHAR chSep, bool bLast = false);
    // Whole numbers of a token list: the same pieces as the number readers above take, into a vector.
    static void FindTokensInt(LPCTSTR pszText, TCHAR chSep, std::vector<int32_t>& vecOut);
    // The numbers joined by the separator, nothing after the last; an empty list gives the empty text.
    static CString WriteTokensInt(const std::vector<int32_t>& vec, TCHAR chSep);
    // Texts joined by the separator, read back by ReadStringSeparatorString. A text that holds the
    // separator, or an empty last text, does not survive the round trip.
    static CString WriteStringSeparatorString(const CStringArray& arr, TCHAR chSep, bool bLast = false);

    // Offset of local time from UTC now, in minutes, east of UTC positive.
    static LONG GetTimeShiftUTC();
    // The checksum that travels beside a block of bytes on the wire (docs/formats.md, "Block checksums").
    static DWORD GetChecksumForMemory(const void* pData, size_t nLength);
    // "0 bytes" ... "1023 bytes", then KB, MB, GB, TB, PB, EB (units of 1024) with three significant digits.
    static CString FormatBytes(ULONGLONG nBytes);
    // printf-style with a point as the decimal separator whatever the locale.
    static CString FormatDoubleAsEnglish(LPCTSTR pszFormat, double dValue);
    // True and the value when the text parses as a date-time (COleDateTime::ParseDateTime forms).
    static bool IsDateTime(LPCTSTR pszText, COleDateTime& odtOut);
    // A name usable as one file-name component: path separators, the characters Windows refuses
    // (\ / : * ? " < > |) and control characters become '_'; trailing dots and blanks go; a name left
    // with nothing but dots and blanks ("." or "..") becomes "_". An empty text stays empty.
    static CString GetValidFileName(LPCTSTR pszName);
    // Decodes &lt; &gt; &amp; &quot; &apos; and numeric references (&#65; &#x1F600;); anything else,
    // including a reference to an invalid code point, is kept as it stands.
    static CString CStringFromHTMLCompatibleText(LPCTSTR pszText);
    // The text a reader sees of an HTML body: tags dropped (with the content of style, script and head),
    // line breaks for <br> and the ends of paragraphs, list items, headings, table rows and divisions,
    // runs of white space as one blank, lines trimmed, entities decoded as above plus &nbsp;.
    static CString ConvertHTMLToPlainText(LPCTSTR pszHtml);

    // True and the value when the whole text (white space around it allowed) is a 32-bit decimal number.
    static bool IsLong(LPCTSTR pszText, LONG& nValue);
    static bool EstLong(LPCTSTR pszText, LONG& nValue) { return IsLong(pszText, nValue); }
    // True and the value when the whole text (white space around it allowed) is a finite decimal number
    // with a point as the decimal separator and an optional exponent; the flag asks for that point, the
    // only form there is.
    static bool EstDouble(LPCTSTR pszText, double& dValue, bool bEnglish);
    // True and the value when the text is a boolean in a form ToBool reads: a whole number, or "true" or
    // "false" in any letter case (white space around it allowed).
    static bool IsBool(LPCTSTR pszText, bool& bValue);
};
