/*
 * Keeps each rule at the node reached by following its digits down from the root, one child slot
 * per digit. Below the root m_bHasValue tells a rule from a node that is merely passed through, so
 * -1 can be a stored value there; at the root m_nValue alone decides, with -1 for no default.
 * Insert builds the paths, Remove prunes them, and Export and Import carry the rules through a
 * map.
 */
#include "infra/util/digitprefixtree.h"

#include <vector>

namespace {
// ASCII digits only, which keeps the child index taken from a digit within 0 to 9.
bool IsDigit(char16_t ch)
{
    return ch >= u'0' && ch <= u'9';
}
}  // namespace

CDigitPrefixTree::CDigitPrefixTree(const CDigitPrefixTree& other) : m_nValue(other.m_nValue), m_bHasValue(other.m_bHasValue)
{
    for (int i = 0; i < 10; ++i) {
        if (other.m_arrChildren[i])
            m_arrChildren[i] = std::make_unique<CDigitPrefixTree>(*other.m_arrChildren[i]);
    }
}

CDigitPrefixTree& CDigitPrefixTree::operator=(const CDigitPrefixTree& other)
{
    if (this != &other) {
        // The copy is complete before the old children go, so a failed allocation leaves this tree
        // as it was, and assigning from one of its own subtrees works.
        CDigitPrefixTree copy(other);
        *this = std::move(copy);
    }
    return *this;
}

bool CDigitPrefixTree::Insert(LPCTSTR pszPrefix, LONGLONG nValue)
{
    if (!pszPrefix)
        return false;
    if (!*pszPrefix) {
        m_nValue = nValue;
        return true;
    }
    // The whole prefix is checked before the first node is created, so a refused one leaves no
    // partial path behind.
    for (LPCTSTR p = pszPrefix; *p; ++p) {
        if (!IsDigit(*p))
            return false;
    }
    CDigitPrefixTree* pNode = this;
    for (LPCTSTR p = pszPrefix; *p; ++p) {
        auto& pChild = pNode->m_arrChildren[*p - u'0'];
        if (!pChild)
            pChild = std::make_unique<CDigitPrefixTree>();
        pNode = pChild.get();
    }
    pNode->m_nValue = nValue;
    pNode->m_bHasValue = true;
    return true;
}

void CDigitPrefixTree::Remove(LPCTSTR pszPrefix)
{
    if (!pszPrefix)
        return;
    if (!*pszPrefix) {
        m_nValue = -1;
        return;
    }
    std::vector<CDigitPrefixTree*> arrPath{this};
    for (LPCTSTR p = pszPrefix; *p; ++p) {
        if (!IsDigit(*p))
            return;
        CDigitPrefixTree* pChild = arrPath.back()->m_arrChildren[*p - u'0'].get();
        if (!pChild)
            return;
        arrPath.push_back(pChild);
    }
    CDigitPrefixTree* pLast = arrPath.back();
    pLast->m_bHasValue = false;
    pLast->m_nValue = -1;
    // Back towards the root, drop every node of the path that now carries nothing.
    LPCTSTR pDigit = pszPrefix + (arrPath.size() - 2);
    // arrPath[i] hangs in arrPath[i - 1] under digit i - 1 of the prefix: for 4930 the path has 5
    // nodes, so i starts at 4 and pDigit at the final 0. Stopping at i = 0 keeps the root.
    for (size_t i = arrPath.size() - 1; i > 0; --i, --pDigit) {
        const CDigitPrefixTree* pNode = arrPath[i];
        if (pNode->m_bHasValue)
            break;
        bool bHasChildren = false;
        for (const auto& pChild : pNode->m_arrChildren)
            bHasChildren = bHasChildren || static_cast<bool>(pChild);
        if (bHasChildren)
            break;
        arrPath[i - 1]->m_arrChildren[*pDigit - u'0'].reset();
    }
}

LONGLONG CDigitPrefixTree::Lookup(LPCTSTR pszNumber) const
{
    if (!pszNumber)
        return 0;
    const CDigitPrefixTree* pNode = this;
    const CDigitPrefixTree* pRemembered = nullptr;
    for (LPCTSTR p = pszNumber; IsDigit(*p); ++p) {
        const CDigitPrefixTree* pChild = pNode->m_arrChildren[*p - u'0'].get();
        if (!pChild)
            break;
        // A value is remembered on leaving its node for a child. With rules 49 = 1 and 4930 = 2,
        // the number 49317 stops at 493, which has no value, and falls back to the 1 of 49; 49305
        // ends on 4930 and gives 2.
        if (pNode->m_bHasValue)
            pRemembered = pNode;
        pNode = pChild;
    }
    if (pNode->m_bHasValue)
        return pNode->m_nValue;
    return pRemembered ? pRemembered->m_nValue : m_nValue;
}

void CDigitPrefixTree::Clear()
{
    for (auto& pChild : m_arrChildren)
        pChild.reset();
}

void CDigitPrefixTree::Export(std::map<CString, LONGLONG>& mapRules) const
{
    if (m_nValue != -1)
        mapRules[CString()] = m_nValue;
    CString strPrefix;
    for (int i = 0; i < 10; ++i) {
        if (!m_arrChildren[i])
            continue;
        strPrefix.AppendChar(static_cast<char16_t>(u'0' + i));
        m_arrChildren[i]->ExportNode(strPrefix, mapRules);
        strPrefix.Truncate(strPrefix.GetLength() - 1);
    }
}

void CDigitPrefixTree::ExportNode(CString& strPrefix, std::map<CString, LONGLONG>& mapRules) const
{
    if (m_bHasValue)
        mapRules[strPrefix] = m_nValue;
    for (int i = 0; i < 10; ++i) {
        if (!m_arrChildren[i])
            continue;
        strPrefix.AppendChar(static_cast<char16_t>(u'0' + i));
        m_arrChildren[i]->ExportNode(strPrefix, mapRules);
        // One string serves the whole recursion, so each call must cut off the digit it added
        // before trying the next.
        strPrefix.Truncate(strPrefix.GetLength() - 1);
    }
}

void CDigitPrefixTree::Import(const std::map<CString, LONGLONG>& mapRules)
{
    Clear();
    for (const auto& [strPrefix, nValue] : mapRules) {
        Insert(strPrefix, nValue);
        if (strPrefix.IsEmpty())
            m_bHasValue = true;
    }
}
