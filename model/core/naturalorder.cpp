/*
 * Orders two texts by walking them side by side with an index for each, since skipped blanks and
 * zeros can put the two indexes at different places. Each step of CompareNatural passes over
 * blanks and zeros, lets CompareDigitRuns decide where two digit runs meet, and otherwise compares
 * one character from each text.
 */
#include "model/core/naturalorder.h"

#include <cwctype>

#include "model/core/qelobject.h"

namespace {

// Past the end this yields 0, which both comparison loops take as the end mark.
char16_t At(std::u16string_view s, size_t i)
{
    return i < s.size() ? s[i] : u'\0';
}

bool IsBlank(char16_t ch)
{
    return ch != 0 && std::iswspace(static_cast<wint_t>(ch));
}

bool IsDigit(char16_t ch)
{
    return ch != 0 && std::iswdigit(static_cast<wint_t>(ch));
}

}  // namespace

int CompareDigitRuns(std::u16string_view a, std::u16string_view b)
{
    // Keeps the first difference until the lengths are known: "12" against "9" stores -8, but the
    // second run ends first, so the result is 1; "12" against "15" returns the stored -3.
    int nBias = 0;
    for (size_t k = 0;; ++k) {
        const char16_t ca = At(a, k);
        const char16_t cb = At(b, k);
        const bool bDigitA = IsDigit(ca);
        const bool bDigitB = IsDigit(cb);
        if (!bDigitA && !bDigitB) return nBias;
        if (!bDigitA) return -1;
        if (!bDigitB) return 1;
        if (ca != cb && nBias == 0) nBias = static_cast<int>(ca) - static_cast<int>(cb);
    }
}

int CompareNatural(const CString& strA, const CString& strB, bool bIgnoreCase)
{
    const std::u16string_view a = strA.view();
    const std::u16string_view b = strB.view();
    size_t i = 0;
    size_t j = 0;
    for (;;) {
        int nZerosA = 0;
        int nZerosB = 0;
        char16_t ca = At(a, i);
        char16_t cb = At(b, j);
        // A blank resets the count, so only zeros after the last blank break a tie: "A 0" against
        // "A 00" gives 1 - 2 = -1.
        while (IsBlank(ca) || ca == u'0') {
            nZerosA = ca == u'0' ? nZerosA + 1 : 0;
            ca = At(a, ++i);
        }
        while (IsBlank(cb) || cb == u'0') {
            nZerosB = cb == u'0' ? nZerosB + 1 : 0;
            cb = At(b, ++j);
        }
        if (IsDigit(ca) && IsDigit(cb)) {
            const int nResult = CompareDigitRuns(i < a.size() ? a.substr(i) : std::u16string_view(),
                                                 j < b.size() ? b.substr(j) : std::u16string_view());
            // Equal runs are then stepped through digit by digit, and the text after them decides.
            if (nResult != 0) return nResult;
        }
        if (ca == 0 && cb == 0) return nZerosA - nZerosB;
        if (bIgnoreCase) {
            ca = static_cast<char16_t>(std::towupper(static_cast<wint_t>(ca)));
            cb = static_cast<char16_t>(std::towupper(static_cast<wint_t>(cb)));
        }
        if (ca != cb) return static_cast<int>(static_cast<uint16_t>(ca)) - static_cast<int>(static_cast<uint16_t>(cb));
        ++i;
        ++j;
    }
}

int CompareObjectNames(const std::shared_ptr<const CQelObject>& pA, const std::shared_ptr<const CQelObject>& pB)
{
    if (!pA || !pB) return pA ? 1 : (pB ? -1 : 0);
    return CompareNatural(pA->GetName(), pB->GetName(), true);
}
