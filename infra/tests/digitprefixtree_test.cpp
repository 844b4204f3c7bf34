/*
 * Checks a tree that maps digit prefixes to numbers and answers a lookup with the value of the
 * longest stored prefix. MakeTree gives three of the tests the same six rules. The empty prefix
 * acts as the default, and -1 means that no rule matched. Export and Import carry the rules
 * through a map.
 */
#include <gtest/gtest.h>

#include "infra/util/digitprefixtree.h"

namespace {

// The rules 3, 32 and 321 nest, while 4412 and 0049 have no values along their way. The empty
// prefix makes a miss give 0 instead of -1.
CDigitPrefixTree MakeTree()
{
    CDigitPrefixTree tree;
    for (auto [pszPrefix, nValue] : {std::pair{u"3", 1}, {u"32", 2}, {u"321", 3}, {u"4412", 44}, {u"0049", 49}, {u"", 0}})
        EXPECT_TRUE(tree.Insert(pszPrefix, nValue));
    return tree;
}

TEST(DigitPrefixTree, LongestPrefixWins)
{
    // The walk stops at the first character without a branch and keeps the last value passed: 329
    // passes 3 and 32 and gives 2, while 441 meets no value and falls back to 0.
    const CDigitPrefixTree tree = MakeTree();
    struct {
        const char16_t* pszNumber;
        LONGLONG nExpected;
    } const cases[] = {
        {u"321", 3},          {u"3215551234", 3}, {u"32", 2},   {u"329", 2},  {u"35", 1},
        {u"3", 1},            {u"44", 0},         {u"441", 0},  {u"4412", 44}, {u"44129", 44},
        {u"00491234", 49},    {u"004", 0},        {u"+321", 0}, {u"32-1", 2}, {u"3a21", 1},
        {u"", 0},             {u"9", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tree.Lookup(c.pszNumber), c.nExpected) << CString(c.pszNumber).ToUtf8();
    EXPECT_EQ(tree.Lookup(nullptr), 0);
}

TEST(DigitPrefixTree, EmptyTreeAndBadPrefixes)
{
    CDigitPrefixTree tree;
    EXPECT_EQ(tree.Lookup(u"123"), -1);
    EXPECT_EQ(tree.Lookup(u""), -1);
    EXPECT_FALSE(tree.Insert(nullptr, 5));
    EXPECT_FALSE(tree.Insert(u"12a", 5));
    EXPECT_FALSE(tree.Insert(u"+49", 5));
    // A refused prefix must leave no rule behind, even though 12a starts with valid digits.
    std::map<CString, LONGLONG> mapRules;
    tree.Export(mapRules);
    EXPECT_TRUE(mapRules.empty());
    EXPECT_TRUE(tree.Insert(u"12", 7));
    EXPECT_TRUE(tree.Insert(u"12", 8));  // overwrites
    EXPECT_EQ(tree.Lookup(u"123"), 8);
}

TEST(DigitPrefixTree, RemovePrunesTheBranch)
{
    CDigitPrefixTree tree = MakeTree();
    tree.Remove(u"4412");
    EXPECT_EQ(tree.Lookup(u"4412"), 0);
    tree.Remove(u"32");  // 321 below still holds its value
    // With 32 gone, 325 falls back to the rule for 3.
    EXPECT_EQ(tree.Lookup(u"325"), 1);
    EXPECT_EQ(tree.Lookup(u"3215"), 3);
    tree.Remove(u"77");  // no such path
    tree.Remove(u"3x");
    tree.Remove(nullptr);
    std::map<CString, LONGLONG> mapRules;
    tree.Export(mapRules);
    // The default is exported although its value is 0, so a stored 0 differs from no rule.
    const std::map<CString, LONGLONG> mapExpected{{u"", 0}, {u"0049", 49}, {u"3", 1}, {u"321", 3}};
    EXPECT_EQ(mapRules, mapExpected);
    tree.Remove(u"");
    EXPECT_EQ(tree.Lookup(u"9"), -1);
}

TEST(DigitPrefixTree, ExportImportAndCopyKeepTheLookups)
{
    const CDigitPrefixTree tree = MakeTree();
    std::map<CString, LONGLONG> mapRules;
    tree.Export(mapRules);
    EXPECT_EQ(mapRules.size(), 6u);
    CDigitPrefixTree imported;
    imported.Insert(u"5", 5);  // replaced by the import
    imported.Import(mapRules);
    CDigitPrefixTree copy;
    copy = tree;
    // The text 5 shows that Import replaces: a merge would still find 5 where the source tree
    // gives 0.
    for (const char16_t* psz : {u"321", u"35", u"44", u"4412", u"0049", u"5", u"", u"x"}) {
        EXPECT_EQ(imported.Lookup(psz), tree.Lookup(psz));
        EXPECT_EQ(copy.Lookup(psz), tree.Lookup(psz));
    }
    copy.Clear();
    EXPECT_EQ(copy.Lookup(u"321"), 0);  // the default survives Clear
    EXPECT_EQ(tree.Lookup(u"321"), 3);  // deep copy
}

}  // namespace
