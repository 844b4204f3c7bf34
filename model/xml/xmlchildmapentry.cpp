/*
 * Turns a map item's key text into a LONG; empty, overflowing or partly numeric text such as "12a"
 * fails and leaves nKey unchanged.
 */
#include "model/xml/xmlchildmapentry.h"

#include <charconv>
#include <string>

bool XmlMapKeyFromText(const CString& strText, LONG& nKey)
{
    const std::string str = strText.ToUtf8();
    if (str.empty()) return false;
    LONG nValue = 0;
    const auto [pEnd, ec] = std::from_chars(str.data(), str.data() + str.size(), nValue);
    if (ec != std::errc() || pEnd != str.data() + str.size()) return false;
    nKey = nValue;
    return true;
}
