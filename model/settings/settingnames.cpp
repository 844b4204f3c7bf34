/*
 * Orders setting names naturally and turns a flat list of them into a tree of groups. Compare
 * walks two names in step and hands digit runs to CompareNumbers, which moves both positions past
 * them. BuildTree first sorts by the whole names, order prefixes included, and only then cuts each
 * name at its '|' marks and strips the prefixes, so the order of groups and labels comes from that
 * sort alone. No state is kept between calls.
 */
#include "model/settings/settingnames.h"

#include <algorithm>

namespace settingnames {
namespace {

bool IsDigit(char16_t ch)
{
    return ch >= u'0' && ch <= u'9';
}

char16_t Upper(char16_t ch)
{
    return ch >= u'a' && ch <= u'z' ? static_cast<char16_t>(ch - u'a' + u'A') : ch;
}

// The position after blanks when a digit follows them, else nPos.
int SkipBlanksBeforeDigit(const CString& str, int nPos)
{
    // Only blanks that lead to a digit are dropped: in "Line  2" the position moves on to the 2,
    // while in "Line A" it stays on the blank, which then compares as an ordinary character.
    int nAfter = nPos;
    while (nAfter < str.GetLength() && str[nAfter] == u' ')
        ++nAfter;
    return nAfter < str.GetLength() && IsDigit(str[nAfter]) ? nAfter : nPos;
}

// Compares the digit runs starting at i and j and moves both past them.
int CompareNumbers(const CString& a, int& i, const CString& b, int& j)
{
    // The last digit of a run of zeros is kept, so "000" still counts as the one-digit number 0
    // and equals "0".
    while (i < a.GetLength() && a[i] == u'0' && i + 1 < a.GetLength() && IsDigit(a[i + 1]))
        ++i;
    while (j < b.GetLength() && b[j] == u'0' && j + 1 < b.GetLength() && IsDigit(b[j + 1]))
        ++j;
    const int nStartA = i;
    const int nStartB = j;
    while (i < a.GetLength() && IsDigit(a[i]))
        ++i;
    while (j < b.GetLength() && IsDigit(b[j]))
        ++j;
    const int nLengthA = i - nStartA;
    const int nLengthB = j - nStartB;
    // With leading zeros gone the longer run is the larger number: 9 sorts before 10, and runs too
    // long for an integer type still compare correctly.
    if (nLengthA != nLengthB)
        return nLengthA < nLengthB ? -1 : 1;
    for (int k = 0; k < nLengthA; ++k) {
        if (a[nStartA + k] != b[nStartB + k])
            return a[nStartA + k] < b[nStartB + k] ? -1 : 1;
    }
    return 0;
}

}  // namespace

int Compare(const CString& strA, const CString& strB)
{
    int i = 0;
    int j = 0;
    for (;;) {
        i = SkipBlanksBeforeDigit(strA, i);
        j = SkipBlanksBeforeDigit(strB, j);
        const bool bEndA = i >= strA.GetLength();
        const bool bEndB = j >= strB.GetLength();
        if (bEndA || bEndB)
            return bEndA && bEndB ? 0 : (bEndA ? -1 : 1);
        const bool bDigitA = IsDigit(strA[i]);
        const bool bDigitB = IsDigit(strB[j]);
        if (bDigitA && bDigitB) {
            const int nResult = CompareNumbers(strA, i, strB, j);
            if (nResult != 0)
                return nResult;
            continue;
        }
        if (bDigitA != bDigitB)
            return bDigitA ? -1 : 1;
        const char16_t chA = Upper(strA[i]);
        const char16_t chB = Upper(strB[j]);
        if (chA != chB)
            return chA < chB ? -1 : 1;
        ++i;
        ++j;
    }
}

CString StripOrderPrefix(const CString& strLevel)
{
    const int nTilde = strLevel.Find(u'~');
    return nTilde < 0 ? strLevel : strLevel.Mid(nTilde + 1);
}

CGroup* CGroup::FindChild(const CString& strChild) const
{
    for (const auto& pChild : children) {
        if (pChild->strName == strChild)
            return pChild.get();
    }
    return nullptr;
}

std::unique_ptr<CGroup> BuildTree(std::vector<CNamedSetting> settings, const CString& strRootName)
{
    // Names equal in natural order keep a fixed order by their exact text.
    std::stable_sort(settings.begin(), settings.end(), [](const CNamedSetting& a, const CNamedSetting& b) {
        const int nResult = Compare(a.strName, b.strName);
        return nResult != 0 ? nResult < 0 : a.strName < b.strName;
    });
    auto pRoot = std::make_unique<CGroup>();
    pRoot->strName = strRootName;
    for (const CNamedSetting& setting : settings) {
        CGroup* pGroup = pRoot.get();
        int nPos = 0;
        for (int nBar = setting.strName.Find(u'|'); nBar >= 0; nBar = setting.strName.Find(u'|', nPos)) {
            const CString strLevel = StripOrderPrefix(setting.strName.Mid(nPos, nBar - nPos));
            // The search uses the stripped name, so "1~Net|2~Port" and "3~Net|4~Host" share one
            // group "Net", which stands where the first of them in sort order created it.
            CGroup* pChild = pGroup->FindChild(strLevel);
            if (pChild == nullptr) {
                pGroup->children.push_back(std::make_unique<CGroup>());
                pChild = pGroup->children.back().get();
                pChild->strName = strLevel;
            }
            pGroup = pChild;
            nPos = nBar + 1;
        }
        // The text after the last '|' is the label; a name without '|' goes directly into the
        // root.
        pGroup->settings.push_back({StripOrderPrefix(setting.strName.Mid(nPos)), setting.nId});
    }
    return pRoot;
}

}  // namespace settingnames
