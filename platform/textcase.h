// One fixed case mapping for the whole process, independent of the process locale: hashes and
// case-insensitive lookups must agree wherever they are computed. Per 16-bit unit; surrogates stay.
#pragma once

#include <string_view>

char16_t ToLower16(char16_t ch);
char16_t ToUpper16(char16_t ch);
// -1, 0 or 1 after lower-casing both sides unit by unit.
int CompareNoCase16(std::u16string_view a, std::u16string_view b);
// White space as Trim sees it: the Unicode White_Space set (ASCII tab to CR and blank, NEL, no-break
// space and the other space separators), fixed like the case mapping.
bool IsSpace16(char16_t ch);
