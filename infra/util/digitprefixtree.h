// CDigitPrefixTree: maps prefixes of decimal digit strings (phone-number prefixes) to 64-bit values and
// answers, for a whole number, the value of its longest prefix that has one. The root's value doubles as
// the default, set through the empty prefix and returned when no prefix matches (-1 when none).
#pragma once

#include <map>
#include <memory>

#include "platform/cstring.h"
#include "platform/types.h"

class CDigitPrefixTree {
public:
    CDigitPrefixTree() = default;
    CDigitPrefixTree(const CDigitPrefixTree& other);
    CDigitPrefixTree& operator=(const CDigitPrefixTree& other);
    CDigitPrefixTree(CDigitPrefixTree&&) noexcept = default;
    CDigitPrefixTree& operator=(CDigitPrefixTree&&) noexcept = default;
    ~CDigitPrefixTree() = default;

    // False, tree unchanged, for a null prefix or one with a character other than 0 to 9. The empty
    // prefix sets the default.
    bool Insert(LPCTSTR pszPrefix, LONGLONG nValue);
    // Prunes the nodes of the path left without value and children; the empty prefix clears the default.
    void Remove(LPCTSTR pszPrefix);
    // Walks the leading digits only: a number whose first character is no digit gets the default. A null
    // number gives 0.
    LONGLONG Lookup(LPCTSTR pszNumber) const;
    // Removes every rule below the root; the default stays.
    void Clear();

    // Adds every rule, the default under the empty prefix when it is not -1.
    void Export(std::map<CString, LONGLONG>& mapRules) const;
    // Replaces the rules by the map's.
    void Import(const std::map<CString, LONGLONG>& mapRules);

private:
    void ExportNode(CString& strPrefix, std::map<CString, LONGLONG>& mapRules) const;

    LONGLONG m_nValue = -1;
    bool m_bHasValue = false;
    std::unique_ptr<CDigitPrefixTree> m_arrChildren[10];
};
