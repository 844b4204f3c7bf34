// Survey skill minimums in XML ("SurveySkillMinimum" with its "SkillMinimums" list), their equality, and
// the malformed texts that debug builds report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/tasks/surveyskillminimum.h"
#include "model/tests/xmltestutil.h"

namespace {

using xmltest::AssertsInDebug;
using xmltest::Parse;

class SurveySkillMinimumXmlTest : public xmltest::CAssertCounter {};

// Flattens a requirement into question, response and then key, skill, minimum for each map entry,
// in the map's order. One vector comparison thus covers codes, keys, values and the number of
// entries: codes 12 and 3 with key -1 holding {7, 2} give {12, 3, -1, 7, 2}.
std::vector<LONG> SkillEntries(const CSurveySkillMinimum& requirement)
{
    std::vector<LONG> vec{requirement.GetCodeQuestion(), requirement.GetCodeResponse()};
    for (const auto& [nKey, skill] : requirement.GetSkillMinimums())
        vec.insert(vec.end(), {nKey, skill.m_nSkillId, skill.m_nMinimumValue});
    return vec;
}

}  // namespace

TEST_F(SurveySkillMinimumXmlTest, WrittenWithItsListEvenWhenEmpty)
{
    CSurveySkillMinimum empty(12, 3);
    EXPECT_EQ("<SurveySkillMinimum CodeQuestion=\"12\" CodeResponse=\"3\"><SkillMinimums></SkillMinimums></SurveySkillMinimum>",
              xmltest::Xml(empty));

    // The key is not written; the entries come in the map's order.
    CSurveySkillMinimum requirement(12, 3);
    // Key 42 goes in before -1, yet the entry under -1 (skill 7) is expected first in the text:
    // the order comes from the keys, not from the insertion.
    requirement.GetSkillMinimums()[42] = {9, 1};
    requirement.GetSkillMinimums()[-1] = {7, 2};
    EXPECT_EQ("<SurveySkillMinimum CodeQuestion=\"12\" CodeResponse=\"3\"><SkillMinimums>"
              "<SkillMinimum MinimumValue=\"2\" SkillId=\"7\" /><SkillMinimum MinimumValue=\"1\" SkillId=\"9\" />"
              "</SkillMinimums></SurveySkillMinimum>",
              xmltest::Xml(requirement));
}

TEST_F(SurveySkillMinimumXmlTest, ReadingKeysEntriesBySkillAndTheLaterOneWins)
{
    const struct {
        const char16_t* pszXml;
        std::vector<LONG> vecExpected;  // q, r, then key, skill, minimum ...
    } cases[] = {
        {u"<SurveySkillMinimum CodeQuestion=\"5\" CodeResponse=\"6\"><SkillMinimums>"
         u"<SkillMinimum SkillId=\"7\" MinimumValue=\"2\"/><SkillMinimum SkillId=\"3\" MinimumValue=\"4\"/>"
         u"</SkillMinimums></SurveySkillMinimum>",
         {5, 6, 3, 3, 4, 7, 7, 2}},
        {u"<SurveySkillMinimum CodeQuestion=\"5\" CodeResponse=\"6\"><SkillMinimums>"
         u"<SkillMinimum SkillId=\"7\" MinimumValue=\"2\"/><SkillMinimum SkillId=\"7\" MinimumValue=\"9\"/>"
         u"</SkillMinimums></SurveySkillMinimum>",
         {5, 6, 7, 7, 9}},
        // An empty list empties the map read into.
        {u"<SurveySkillMinimum CodeQuestion=\"1\" CodeResponse=\"2\"><SkillMinimums/></SurveySkillMinimum>", {1, 2}},
    };
    for (const auto& c : cases) {
        // The codes 8/8 and the entry under -1 are there to be replaced. If reading merged into
        // the map, the triple -1, 1, 1 would turn up right after the codes.
        CSurveySkillMinimum requirement(8, 8);
        requirement.GetSkillMinimums()[-1] = {1, 1};
        requirement.LoadFromXml(Parse(CString(c.pszXml)).get());
        EXPECT_EQ(c.vecExpected, SkillEntries(requirement)) << CString(c.pszXml).ToUtf8();
    }

    // A written requirement reads back equal once its keys are its skills.
    CSurveySkillMinimum written(4, 5);
    // Reading takes the skill as the key, so the keys here must equal the skills. Skill 7 stored
    // under key 5 would come back under 7, and equality compares keys.
    written.GetSkillMinimums()[7] = {7, 2};
    written.GetSkillMinimums()[9] = {9, 1};
    CSurveySkillMinimum read;
    read.LoadFromXml(Parse(xmltest::XmlOf(written)).get());
    EXPECT_TRUE(read.IsEqual(written));
    EXPECT_TRUE(read.IsEqual(static_cast<const CXmlSerializable*>(&written)));
}

TEST_F(SurveySkillMinimumXmlTest, EqualityNeedsCodesKeysAndValues)
{
    CSurveySkillMinimum base(1, 2);
    base.GetSkillMinimums()[5] = {7, 2};
    // Every row but "same" alters exactly one of the five numbers of the base (1, 2, 5, 7, 2), so
    // a failing row names the value that the comparison ignores.
    const struct {
        const char* pszCase;
        LONG nQuestion, nResponse, nKey, nSkill, nMinimum;
        bool bEqual;
    } cases[] = {
        {"same", 1, 2, 5, 7, 2, true},     {"question", 9, 2, 5, 7, 2, false}, {"response", 1, 9, 5, 7, 2, false},
        {"key", 1, 2, 6, 7, 2, false},     {"skill", 1, 2, 5, 8, 2, false},    {"minimum", 1, 2, 5, 7, 3, false},
    };
    for (const auto& c : cases) {
        CSurveySkillMinimum other(c.nQuestion, c.nResponse);
        other.GetSkillMinimums()[c.nKey] = {c.nSkill, c.nMinimum};
        EXPECT_EQ(c.bEqual, base.IsEqual(other)) << c.pszCase;
        EXPECT_EQ(c.bEqual, other.IsEqual(static_cast<const CXmlSerializable*>(&base))) << c.pszCase;
    }
    // The larger map is compared from both sides, because a loop over one side's entries alone
    // would find all of them in the other and call the two equal.
    CSurveySkillMinimum more(base);
    more.GetSkillMinimums()[6] = {8, 1};
    EXPECT_FALSE(base.IsEqual(more));
    EXPECT_FALSE(more.IsEqual(base));
    const CSurveySkillMinimum::SkillMinimum skill(7, 2);
    // An object of another class behind the base pointer must compare unequal instead of being
    // read as a requirement.
    EXPECT_FALSE(base.IsEqual(static_cast<const CXmlSerializable*>(&skill)));
    // The key is not part of an entry: {7, 2} equals the entry stored under key 5.
    EXPECT_TRUE(skill.IsEqual(&base.GetSkillMinimums().at(5)));
}

TEST_F(SurveySkillMinimumXmlTest, MalformedTextsAreReportedAndChangeNothingOrLeaveAnEmptyEntry)
{
    // An entry has the form key:skill:minimum. One with two or four parts leaves {0, 0} under a
    // made-up key and reports once. A lone number is a skill with minimum 1, so "8" in the second
    // row is valid. Made-up keys count down: the bad entry gets -1, the 8 gets -2, and the map
    // lists -2 first.
    const struct {
        const char16_t* pszText;
        std::vector<LONG> vecExpected;
        int nAsserts;
    } cases[] = {
        {u"12;3;1:2", {12, 3, -1, 0, 0}, 1},
        {u"12;3;1:2:3:4;8", {12, 3, -2, 8, 1, -1, 0, 0}, 1},
        {u"12;3", {4, 4, 9, 9, 9}, 0},  // two pieces: nothing changes
        {u"12", {4, 4, 9, 9, 9}, 1},
        {u"", {4, 4, 9, 9, 9}, 1},
    };
    for (const auto& c : cases) {
        CSurveySkillMinimum requirement(4, 4);
        requirement.GetSkillMinimums()[9] = {9, 9};
        // The counter is shared by the rows, so it is cleared right before the call whose reports
        // are counted.
        xmltest::g_nAsserts = 0;
        CSurveySkillMinimum::FromText(requirement, CString(c.pszText));
        EXPECT_EQ(c.vecExpected, SkillEntries(requirement)) << CString(c.pszText).ToUtf8();
        EXPECT_EQ(AssertsInDebug(c.nAsserts), xmltest::g_nAsserts) << CString(c.pszText).ToUtf8();
    }
    // The array reader skips pieces without skills and reports none of them.
    CSurveySkillMinimumArray arr;
    xmltest::g_nAsserts = 0;
    // The three pieces give two requirements: "3;4" names no skill and is dropped, while the bare
    // 8 in "5;6;8" counts as a skill.
    EXPECT_TRUE(SkillMinimumsFromText(arr, u"1;2;5:7:2|3;4|5;6;8"));
    EXPECT_EQ(2u, arr.size());
    EXPECT_EQ(0, xmltest::g_nAsserts);
}
