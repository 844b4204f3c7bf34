// Text forms of the XML attribute values: numbers, dates and id lists, read and written the way the
// common library does (atol-like readers, locale-free numbers, transfer-format dates). The library's
// conversions are used where it has them; the rest lives here, and the writers append in place because
// they are on the hot path of writing.
#pragma once

#include <set>
#include <vector>

#include "platform/cstring.h"
#include "platform/oledatetime.h"
#include "platform/types.h"

namespace xmlvalue {

// Appends the decimal text of the number ("%d" without the formatter: writing is on the hot path).
void AppendInteger(std::u16string& str, int64_t nValue);

LONG ToLong(LPCTSTR pszText);
int ToInt(LPCTSTR pszText);
SHORT ToShort(LPCTSTR pszText);
double ToDouble(LPCTSTR pszText);
// Shortest text that reads back to the same double.
CString DoubleToText(double dValue);
// True and the value when the whole text is a decimal number of 32 bits.
bool IsLong(LPCTSTR pszText, LONG& nValue);

// "YYYY-MM-DDTHH:MM:SS.mmm"; empty for a date that is not valid (the appending form then appends
// nothing and returns false).
CString DateTimeToText(const COleDateTime& odt);
bool AppendDateTime(std::u16string& str, const COleDateTime& odt);
// The date forms of the parser; a text that does not parse gives the invalid status.
COleDateTime TextToDateTime(LPCTSTR pszText);

// Numbers joined by ','. The readers skip empty pieces and pieces that are not whole 32-bit numbers.
CString LongVectorToText(const std::vector<LONG>& vec);
CString LongSetToText(const std::set<LONG>& set);
void TextToLongVector(LPCTSTR pszText, std::vector<LONG>& vec);
void TextToLongSet(LPCTSTR pszText, std::set<LONG>& set);

// GUID members (a CGuid), addressed untyped so that this header stays free of the GUID class.
CString GuidToText(const void* pGuid);
void TextToGuid(LPCTSTR pszText, void* pGuid);
bool EqualGuids(const void* pGuid, const void* pOtherGuid);

}  // namespace xmlvalue
