/*
 * Checks how setting names are ordered and grouped. Compare and StripOrderPrefix are tried on
 * literal labels, while BuildTree gets the whole general catalogue and its result is searched with
 * FindChild. The second test depends on the catalogue's real texts and ids, so renaming an entry
 * can fail it although the tree code is unchanged.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/settings/settingcatalogue.h"
#include "model/settings/settingnames.h"
#include "model/core/stringtable.h"
#include "xmltestutil.h"

// The file's own namespace keeps its using-directive from the files compiled with it.
namespace settingnamestest {

using namespace settingnames;
using xmltest::U8;

namespace {

TEST(SettingNames, NaturalOrderIgnoringCase)
{
    // Sorted ascending by numeric value: 007x falls between 4 and 10, and 100 comes after 17,
    // where a plain text comparison would put 007x first and 100 before 17. A new label must go in
    // at its sorted place.
    const char16_t* ordered[] = {
        u"4~Time between alarm checks", u"007x", u"10~Automatically compress socket log files",
        u"17b~Query timeout for main database (s)", u"17~Prefix for linked servers",
        u"100~Environment|Enable inbound", u"abc", u"ABD", u"Use external process", u"ZZZ~Time-outs",
    };
    for (size_t i = 0; i + 1 < std::size(ordered); ++i) {
        // Only neighbours are compared, in both directions, so a result with the wrong sign shows
        // up as well as a false tie.
        EXPECT_LT(Compare(ordered[i], ordered[i + 1]), 0) << U8(ordered[i]) << " / " << U8(ordered[i + 1]);
        EXPECT_GT(Compare(ordered[i + 1], ordered[i]), 0);
    }
    EXPECT_EQ(Compare(u"Item 07", u"item 7"), 0);
    EXPECT_EQ(Compare(u"Item   7", u"Item7"), 0);
    EXPECT_EQ(U8(StripOrderPrefix(u"400~Lists")), "Lists");
    EXPECT_EQ(U8(StripOrderPrefix(u"Lists")), "Lists");
}

TEST(SettingNames, CatalogueTree)
{
    int nCount = 0;
    const settingcatalogue::SGeneralEntry* pEntries = settingcatalogue::GetGeneralEntries(nCount);
    std::vector<CNamedSetting> settings;
    for (int i = 0; i < nCount; ++i)
        settings.push_back({pEntries[i].nId, settingcatalogue::GetName(pEntries[i])});
    auto pRoot = BuildTree(settings, LoadStringText(IDS_GENERAL_SETTINGS));
    EXPECT_EQ(U8(pRoot->strName), "General Settings");

    // The prefixes 700, 701 and 702 make one group and order its members.
    const CGroup* pStatistics = pRoot->FindChild(u"Statistics");
    ASSERT_NE(pStatistics, nullptr);
    int nStatisticsGroups = 0;
    for (const auto& pChild : pRoot->children)
        nStatisticsGroups += pChild->strName == u"Statistics" ? 1 : 0;
    EXPECT_EQ(nStatisticsGroups, 1);
    ASSERT_GE(pStatistics->settings.size(), 3u);
    // Counted from the end, so entries added ahead of these two don't matter. The size check above
    // keeps the index from wrapping below zero.
    EXPECT_EQ(pStatistics->settings[pStatistics->settings.size() - 2].nId, 319);
    EXPECT_EQ(pStatistics->settings.back().nId, 320);

    // The same text under different parents is two groups.
    const CGroup* pUpdater = pRoot->FindChild(u"Auto-Updater");
    ASSERT_NE(pUpdater, nullptr);
    EXPECT_NE(pUpdater->FindChild(u"Agent Monitoring Service"), nullptr);
    EXPECT_NE(pRoot->FindChild(u"Agent Monitoring Service"), nullptr);

    // Settings without a level sit under the root, labels without their prefixes, in natural order.
    ASSERT_GE(pRoot->settings.size(), 3u);
    EXPECT_EQ(U8(pRoot->settings[0].strLabel), "Maximum age of results in find call (days)");
    const CGroup* pLists = pRoot->FindChild(u"Lists");
    ASSERT_NE(pLists, nullptr);
    EXPECT_EQ(U8(pLists->children.back()->strName), "Time-outs");
}

}  // namespace

}  // namespace settingnamestest
