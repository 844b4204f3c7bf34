// The small kinds around the agents: skills, pause reasons and predefined messages in their XML and
// property-list forms, and locations with their shared record of who works there.
#include <gtest/gtest.h>

#include <memory>

#include "model/agents/location.h"
#include "model/agents/pause.h"
#include "model/messages/predefinedmessage.h"
#include "model/rights/skill.h"
#include "tevcmn/propertylist.h"
#include "xmltestutil.h"

using xmltest::AssertsInDebug;
using xmltest::g_nAsserts;
using xmltest::Parse;
using xmltest::U8;

namespace {

CString Keys(const CString& strList)
{
    CStringArray arrNames, arrValues;
    CPropertyList(strList, false).GetNamesAndValues(arrNames, arrValues);
    CString str;
    for (INT_PTR i = 0; i < arrNames.GetSize(); ++i)
        str += arrNames[i] + CString(u";");
    return str;
}

class AgentKindsTest : public xmltest::CAssertCounter {};

TEST_F(AgentKindsTest, SkillCarriesItsDefaultsInBothForms)
{
    CSkill skill;
    EXPECT_EQ(11, skill.GetObjectType());
    EXPECT_FALSE(skill.UsesSharedState());
    EXPECT_EQ(CString(u"Id;Name;DefaultValue;DefaultWeight;DefaultMinimum;Dynamic;Deleted;"), Keys(skill.ToPropertyList()));
    const CPropertyList defaults(skill.ToPropertyList(), false);
    EXPECT_EQ(0, defaults.GetPropertyLong(u"DefaultValue", 9));
    EXPECT_EQ(0, defaults.GetPropertyLong(u"DefaultMinimum", 9));
    EXPECT_FALSE(defaults.GetPropertyBool(u"Dynamic", true));

    skill.SetId(3);
    skill.SetName(CString(u"French"));
    skill.SetDefaultValue(-4);
    skill.SetDefaultWeight(2);
    skill.SetDefaultMinimum(1);
    skill.SetDynamic(true);
    CSkill read;
    read.FromPropertyList(skill.ToPropertyList());
    EXPECT_TRUE(read.IsEqualTo(skill));
    EXPECT_EQ(-4, read.GetDefaultValue());  // the sign survives the 16-bit read

    const CString strXml = CXmlSerializable::ObjectToXml(&skill);
    for (const char* psz : {"<Skill ", "DefaultMinimum=\"1\"", "DefaultValue=\"-4\"", "DefaultWeight=\"2\"", "Dynamic=\"true\""})
        EXPECT_NE(std::string::npos, U8(strXml).find(psz)) << psz << "\n" << U8(strXml);
    CSkill fromXml;
    fromXml.LoadFromXml(Parse(strXml).get());
    EXPECT_TRUE(fromXml.IsEqual(&skill));
    fromXml.SetDynamic(false);
    EXPECT_FALSE(fromXml.IsEqual(&skill));
}

TEST_F(AgentKindsTest, PauseAndPredefinedMessageUseTheirOwnKeys)
{
    CPause pause;
    EXPECT_EQ(-1, pause.GetId());
    EXPECT_FALSE(pause.UsesSharedState());
    pause.SetId(4);
    pause.SetName(CString(u"Lunch"));
    EXPECT_EQ(CString(u"Id;Name;Desc;Del;"), Keys(pause.ToPropertyList()));
    CPause read;
    read.SetDescription(CString(u"kept"));
    read.FromPropertyList(pause.ToPropertyList());
    EXPECT_EQ(4, read.GetId());
    EXPECT_EQ(CString(u"Lunch"), read.GetName());
    CPause partial;
    partial.SetDescription(CString(u"kept"));
    CPropertyList noDesc;
    noDesc.SetProperty(u"Name", CString(u"x"));
    partial.FromPropertyList(noDesc.GetString());
    EXPECT_EQ(CString(u"kept"), partial.GetDescription());
    EXPECT_EQ(0u, U8(CXmlSerializable::ObjectToXml(&pause)).find("<Pause "));

    CPredefinedMessage message;
    message.SetId(2);
    message.SetName(CString(u"Break"));
    message.SetText(CString(u"Take five"));
    EXPECT_EQ(CString(u"Id;Name;Text;Deleted;"), Keys(message.ToPropertyList()));
    CPredefinedMessage readMessage;
    readMessage.FromPropertyList(message.ToPropertyList());
    EXPECT_EQ(CString(u"Take five"), readMessage.GetText());
    EXPECT_EQ(2, readMessage.GetId());
    const std::string strXml = U8(CXmlSerializable::ObjectToXml(&message));
    EXPECT_EQ(0u, strXml.find("<UnknownObject "));
    EXPECT_EQ(std::string::npos, strXml.find("Text"));
    // Equality is the root's: the text does not count.
    readMessage.SetText(CString(u"other"));
    EXPECT_TRUE(readMessage.Equals(message));
    EXPECT_EQ(0, g_nAsserts);
}

TEST_F(AgentKindsTest, PredefinedMessageCopiesItsTextOnlyFromItsOwnKind)
{
    CPredefinedMessage source;
    source.SetId(8);
    source.SetText(CString(u"hello"));
    CPredefinedMessage target;
    target.CopyFrom(source);
    EXPECT_EQ(CString(u"hello"), target.GetText());
    EXPECT_EQ(8, target.GetId());

    CPause pause;
    pause.SetId(3);
    pause.SetName(CString(u"Lunch"));
    target.CopyFrom(pause);
    EXPECT_EQ(3, target.GetId());
    EXPECT_EQ(CString(u"Lunch"), target.GetName());
    EXPECT_EQ(CString(u"hello"), target.GetText());
    EXPECT_LE(AssertsInDebug(1), g_nAsserts);

    // Made through its run-time class.
    std::unique_ptr<CObject> pMade(RUNTIME_CLASS(CPredefinedMessage)->CreateObject());
    auto* pMessage = dynamic_cast<CPredefinedMessage*>(pMade.get());
    ASSERT_NE(nullptr, pMessage);
    EXPECT_EQ(27, pMessage->GetObjectType());
    EXPECT_TRUE(pMessage->GetText().IsEmpty());
}

class LocationTest : public xmltest::CAssertCounter {
protected:
    void SetUp() override
    {
        CAssertCounter::SetUp();
        CLocation::EraseAll();
    }
    void TearDown() override
    {
        CLocation::EraseAll();
        CAssertCounter::TearDown();
    }
};

TEST_F(LocationTest, DefaultsAndEqualityWithoutTheRunTimeState)
{
    CLocation location;
    EXPECT_EQ(3, location.GetObjectType());
    EXPECT_EQ(CLocation::TYPE_PHONE, location.GetType());
    EXPECT_TRUE(location.GetComputerName().IsEmpty());
    EXPECT_TRUE(location.GetPhoneNumber().IsEmpty());
    EXPECT_EQ(-1, location.GetRestrictionId());
    EXPECT_TRUE(location.IsAllowForCati());
    EXPECT_TRUE(location.IsAllowForSupervisor());
    // Never locked: no state, no "ObjectState", -1 for both users, setters ignored.
    location.SetCurrentAgentId(4);
    EXPECT_EQ(-1, location.GetCurrentAgentId());
    EXPECT_EQ(-1, location.GetCurrentSupervisorId());
    EXPECT_EQ(std::string::npos, U8(CXmlSerializable::ObjectToXml(&location)).find("ObjectState"));

    CLocation busy(location);
    busy.SetId(5);
    location.SetId(5);
    busy.Lock();
    busy.SetCurrentAgentId(17);
    EXPECT_TRUE(busy.IsEqual(&location));
    for (auto change : {+[](CLocation& l) { l.SetType(2); }, +[](CLocation& l) { l.SetPhoneNumber(CString(u"0301")); },
                        +[](CLocation& l) { l.SetRestrictionId(3); }, +[](CLocation& l) { l.SetAllowForCati(false); }}) {
        CLocation other(location);
        change(other);
        EXPECT_FALSE(other.IsEqual(&location));
    }
}

TEST_F(LocationTest, CurrentUsersAreSharedByEveryVersionAndWrittenOnly)
{
    auto pLocation = std::make_shared<CLocation>();
    pLocation->SetId(12);
    pLocation->SetName(CString(u"WS 12"));
    pLocation->SetComputerName(CString(u"ws12"));
    pLocation->SetType(CLocation::TYPE_EXTERNAL_NUMBER);
    ASSERT_TRUE(CLocation::Add(pLocation, true));
    const auto pStored = CLocation::GetObject(12);
    CLocation copy(*pStored);
    copy.SetCurrentAgentId(17);
    EXPECT_EQ(17, pStored->GetCurrentAgentId());
    EXPECT_EQ(-1, pStored->GetCurrentSupervisorId());

    const CString strXml = CXmlSerializable::ObjectToXml(pStored.get());
    EXPECT_NE(std::string::npos, U8(strXml).find("<ObjectState CurrentAgentId=\"17\" CurrentSupervisorId=\"-1\" />"))
        << U8(strXml);
    EXPECT_NE(std::string::npos, U8(strXml).find("Type=\"2\""));

    CLocation other;
    other.SetId(13);
    other.Lock();
    other.LoadFromXml(Parse(strXml).get());
    EXPECT_EQ(CString(u"ws12"), other.GetComputerName());
    EXPECT_EQ(-1, other.GetCurrentAgentId());
    EXPECT_EQ(-1, other.GetCurrentSupervisorId());

    // Two location states are never compared.
    CLocationSharedState a(1), b(1);
    EXPECT_FALSE(a.IsEqual(&b));
    EXPECT_EQ(AssertsInDebug(1), g_nAsserts);
}

}  // namespace
