// Web boxes (call-me and chat): defaults, the channel children of their XML, comparison as a whole and per
// channel, the property list and skill defaults.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/groups/web.h"
#include "model/rights/skill.h"
#include "model/tests/xmltestutil.h"
#include "referencefixtures.h"
#include "tevcmn/propertylist.h"
#include "xmltestutil.h"

using xmltest::Parse;
using xmltest::U8;

namespace {

using xmltest::Xml;

// Checks CWeb, a box whose chat and call-me channels carry separate settings inside one object.
// Filled() supplies a box with non-default values, which the tests send through XML, the property
// list and copying and then compare with operator==, so a field lost on the way shows as
// inequality. Skill defaults come from the static CSkill store, which TearDown empties so that
// skills added by one test do not reach the next.
class WebTest : public xmltest::CAssertCounter {
protected:
    void TearDown() override
    {
        CSkill::EraseAll();
        xmltest::CAssertCounter::TearDown();
    }

    // Paired settings get different numbers for the two channels (11 and 12, 21 and 22, 3 and 4, 6
    // and 7), so a value read into the wrong channel breaks the comparison. Skill 1 has only a
    // chat minimum and skill 2 only a call-me weight.
    static CWeb Filled()
    {
        CWeb web;
        web.SetId(4);
        web.SetName(CString(u"Shop"));
        web.SetSubject(CString(u"Call me"));
        web.SetSurveyChat(11);
        web.SetSurveyCallMe(12);
        web.SetRouteChat(21);
        web.SetRouteCallMe(22);
        web.SetPriorityChat(3);
        web.SetPriorityCallMe(4);
        web.SetMaxOverflowDepthChat(6);
        web.SetMaxOverflowDepthCallMe(7);
        web.SetCallBackList(9);
        web.SetChatSkillMinimum(1, 5);
        web.SetCallMeSkillWeight(2, 8);
        return web;
    }
};

}  // namespace

TEST_F(WebTest, DefaultsAndChannelXml)
{
    const CWeb web;
    EXPECT_EQ(9, web.GetObjectType());
    EXPECT_FALSE(web.UsesSharedState());
    const std::string strXml = Xml(web);
    // The search text is the whole start tag, so an extra, missing or reordered attribute fails
    // just like a wrong default.
    EXPECT_NE(strXml.find("<CallMeSettings ListId=\"0\" MaxOverflowDepth=\"5\" Priority=\"1\" RouteId=\"0\" TaskId=\"0\">"),
              std::string::npos)
        << strXml;
    EXPECT_NE(strXml.find("<ChatSettings MaxOverflowDepth=\"5\" Priority=\"1\" RouteId=\"0\" TaskId=\"0\">"), std::string::npos);
    EXPECT_NE(strXml.find("Subject=\"\""), std::string::npos);

    const CWeb filled = Filled();
    CWeb read;
    read.LoadFromXml(Parse(CString::FromUtf8(Xml(filled).c_str())).get());
    EXPECT_TRUE(read == filled);
    EXPECT_EQ(5, read.GetChatSkillMinimum(1));
    EXPECT_EQ(8, read.GetCallMeSkillWeight(2));
    EXPECT_EQ(0, read.GetChatSkillWeight(2));
}

TEST_F(WebTest, ComparisonWholeAndPerChannel)
{
    CWeb a = Filled();
    CWeb b(a);
    EXPECT_TRUE(a == b);
    b.SetChatSkillWeight(1, 2);
    EXPECT_FALSE(a == b);
    // Each serializer compares only its own channel of the box it points to, so the new chat
    // weight leaves the call-me pair equal.
    EXPECT_FALSE(CWebChatSettingsSerializer(&a) == CWebChatSettingsSerializer(&b));
    EXPECT_TRUE(CWebCallMeSettingsSerializer(&a) == CWebCallMeSettingsSerializer(&b));
    b = a;
    // The call-back list counts as a call-me setting, so now the chat pair stays equal.
    b.SetCallBackList(10);
    EXPECT_FALSE(CWebCallMeSettingsSerializer(&a) == CWebCallMeSettingsSerializer(&b));
    EXPECT_TRUE(CWebChatSettingsSerializer(&a) == CWebChatSettingsSerializer(&b));
    EXPECT_FALSE(a == b);
    b = a;
    // Differs from the filled subject only in the case of its first letter: subjects are compared
    // case-sensitively.
    b.SetSubject(CString(u"call me"));
    EXPECT_FALSE(a == b);

    // Only the channel that changed shows in a difference.
    b = a;
    b.SetPriorityChat(9);
    const std::string strDelta = U8(CXmlSerializable::WriteDeltaXml(&b, &a));
    EXPECT_NE(strDelta.find("ChatSettings"), std::string::npos) << strDelta;
    EXPECT_EQ(strDelta.find("CallMeSettings"), std::string::npos) << strDelta;
}

TEST_F(WebTest, PropertyList)
{
    const CWeb filled = Filled();
    const CPropertyList written(filled.ToPropertyList(), false);
    EXPECT_EQ(9, written.GetPropertyLong(u"CallBackList"));
    // Each entry is skill, minimum and weight: minimum 5 for skill 1 and no weight give "1:5:0;".
    EXPECT_EQ(CString(u"1:5:0;"), written.GetPropertyString(u"SkillValuesChat"));
    CWeb read;
    read.FromPropertyList(filled.ToPropertyList());
    EXPECT_TRUE(read == filled);

    // An absent skill text keeps the list, an empty one empties it; other absent keys keep their fields.
    CPropertyList list;
    list.SetProperty(u"SkillValuesCallMe", CString());
    read.FromPropertyList(list.GetString());
    EXPECT_EQ(5, read.GetChatSkillMinimum(1));
    EXPECT_FALSE(read.GetCallMeSkillSettings().HasSkillSettings());
    EXPECT_EQ(9, read.GetCallBackList());
    EXPECT_EQ(CString(u"Call me"), read.GetSubject());
}

TEST_F(WebTest, SkillDefaultsInBothChannels)
{
    // Skill 1 has neither flag set; skills 2 and 3 each set one of the two, and either flag keeps
    // a skill's defaults out of the box.
    reffixture::AddSkill(1, 10, 20);
    reffixture::AddSkill(2, 20, 40, true);
    reffixture::AddSkill(3, 30, 60, false, true);
    CWeb web;
    web.SetChatSkillMinimum(1, 1);
    web.SetCallMeSkillMinimum(2, 2);
    web.SetChatSkillMinimum(3, 3);
    // A default overwrites a value already set: the chat minimum of skill 1 goes from 1 to 10, and
    // call-me gets skill 1 as well.
    web.ApplySkillDefaults();
    EXPECT_EQ(10, web.GetChatSkillMinimum(1));
    EXPECT_EQ(20, web.GetCallMeSkillWeight(1));
    EXPECT_EQ(2, web.GetCallMeSkillMinimum(2));
    EXPECT_EQ(0, web.GetChatSkillMinimum(2));
    EXPECT_EQ(3, web.GetChatSkillMinimum(3));
    EXPECT_EQ(0, web.GetCallMeSkillMinimum(3));
}
