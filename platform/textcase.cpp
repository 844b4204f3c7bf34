#include "platform/textcase.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

namespace {
locale_t FixedLocale()
{
    static locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        return l ? l : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
    }();
    return loc;
}
bool IsSurrogate(char16_t ch) { return ch >= 0xD800 && ch < 0xE000; }
}  // namespace

char16_t ToLower16(char16_t ch)
{
    if (ch < 0x80) return (ch >= u'A' && ch <= u'Z') ? static_cast<char16_t>(ch + 32) : ch;
    if (IsSurrogate(ch)) return ch;
    wint_t w = towlower_l(static_cast<wint_t>(ch), FixedLocale());
    return w <= 0xFFFF ? static_cast<char16_t>(w) : ch;
}

char16_t ToUpper16(char16_t ch)
{
    if (ch < 0x80) return (ch >= u'a' && ch <= u'z') ? static_cast<char16_t>(ch - 32) : ch;
    if (IsSurrogate(ch)) return ch;
    wint_t w = towupper_l(static_cast<wint_t>(ch), FixedLocale());
    return w <= 0xFFFF ? static_cast<char16_t>(w) : ch;
}

int CompareNoCase16(std::u16string_view a, std::u16string_view b)
{
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        char16_t ca = ToLower16(a[i]), cb = ToLower16(b[i]);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool IsSpace16(char16_t ch)
{
    if (ch <= 0x20) return ch == 0x20 || (ch >= 0x09 && ch <= 0x0D);
    if (ch < 0x85) return false;
    return ch == 0x85 || ch == 0xA0 || ch == 0x1680 || (ch >= 0x2000 && ch <= 0x200A) || ch == 0x2028 ||
           ch == 0x2029 || ch == 0x202F || ch == 0x205F || ch == 0x3000;
}
