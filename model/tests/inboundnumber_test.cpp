// Inbound numbers: fields and comparison, their XML, property-list and alarm-text forms, the run-time
// state that all versions share, skill defaults, the merge of a client's update and the look-up by DID.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/agents/agent.h"
#include "model/core/objecttype.h"
#include "model/groups/inboundnumber.h"
#include "model/groups/inboundnumberstate.h"
#include "model/rights/restriction.h"
#include "model/rights/route.h"
#include "model/rights/skill.h"
#include "model/tests/xmltestutil.h"
#include "platform/clist.h"
#include "referencefixtures.h"
#include "tevcmn/propertylist.h"
#include "xmltestutil.h"

using xmltest::Parse;
using xmltest::U8;
using reffixture::AddRoute;
using reffixture::AddSkill;

namespace {

using xmltest::Xml;

// Fixture for tests that use the static registries of numbers, routes, skills, agents and
// restrictions. A test fills them through Store, AddRoute, AddSkill or Add, and TearDown empties
// them again. Tests that only need plain objects build CInboundNumber on the stack and never
// register it.
class InboundNumberTest : public xmltest::CAssertCounter {
protected:
    void TearDown() override
    {
        // The registries are static and outlive the test object, so an entry left behind would
        // show up in the next test, for example as a second match for a DID or as a skill that a
        // merge adds.
        CInboundNumber::EraseAll();
        CRoute::EraseAll();
        CSkill::EraseAll();
        CAgent::EraseAll();
        CRestriction::EraseAll();
        xmltest::CAssertCounter::TearDown();
    }

    // Registers a number and returns the registry's own object, looked up again by id, so that
    // tests work on the registered version. The check is an EXPECT because the fatal ASSERT macros
    // can only be used in functions returning void.
    static std::shared_ptr<const CInboundNumber> Store(LONG nId, const char16_t* pszDID, bool bDeleted = false)
    {
        auto pNumber = std::make_shared<CInboundNumber>();
        pNumber->SetId(nId);
        CString strName;
        strName.Format(u"Number %ld", nId);
        pNumber->SetName(strName);
        pNumber->SetDID(CString(pszDID));
        pNumber->SetDeleted(bDeleted);
        EXPECT_TRUE(CInboundNumber::Add(pNumber, true));
        return CInboundNumber::GetObject(nId);
    }
};

}  // namespace

TEST_F(InboundNumberTest, DefaultsAndAlarmText)
{
    CInboundNumber number;
    EXPECT_EQ(14, number.GetObjectType());
    EXPECT_EQ(1, number.GetPriority());
    EXPECT_EQ(5, number.GetMaxOverflowDepth());
    EXPECT_EQ(-1, number.GetRouteId());
    EXPECT_EQ(-1, number.GetVoiceTaskId());
    EXPECT_EQ(-1, number.GetDefaultTimezone());
    EXPECT_TRUE(number.GetTimezoneMatchingSetIds().empty());
    EXPECT_FALSE(number.GetObjectSkillSettings().HasSkillSettings());
    EXPECT_EQ(CString(), number.GetAlarmsString());

    // The text lists just the alarms that are switched on, each as id:seconds. The overflow alarm
    // is set without seconds and so appears as 413:0.
    number.GetAlarms().Set(CInboundNumber::ALARM_402, true, 90);
    number.GetAlarms().Set(CInboundNumber::ALARM_OVERFLOW, true);
    EXPECT_EQ(CString(u"402:90;413:0;"), number.GetAlarmsString());
    number.GetAlarms().Set(CInboundNumber::ALARM_404, false, 30);
    // The text replaces the whole set of enabled alarms. Of the four entries only 401:125 is well
    // formed and known: 9999 is no alarm id, abc is no number and 404:x:1 has the wrong shape. 402
    // and 413 were on before and go off because no valid entry names them. The seconds of alarms
    // that are not set survive, 30 for 404 and 90 for 402.
    number.SetAlarmsFromString(CString(u"401:125;9999:3;413:abc;404:x:1;"));
    EXPECT_EQ(CString(u"401:125;"), number.GetAlarmsString());
    EXPECT_EQ(30, number.GetAlarms().GetSeconds(CInboundNumber::ALARM_404));
    EXPECT_EQ(90, number.GetAlarms().GetSeconds(CInboundNumber::ALARM_402));
}

TEST_F(InboundNumberTest, ASwitchedOffOverflowAlarmClearsAReachedOverflow)
{
    const std::shared_ptr<const CInboundNumber> pNumber = Store(3, u"100");
    // The copy shares its run-time state with the registered number, so a change of settings on
    // the copy is visible through pNumber. The text 413:0; leaves the overflow alarm on and the
    // flag stays, while the empty text switches the alarm off and clears the flag.
    CInboundNumber copy(*pNumber);
    pNumber->SetAlarmOverflowReached(true);
    copy.SetAlarmsFromString(CString(u"413:0;"));
    EXPECT_TRUE(pNumber->IsAlarmOverflowReached());
    copy.SetAlarmsFromString(CString());
    EXPECT_FALSE(pNumber->IsAlarmOverflowReached());

    // The flag has to be set again, as the step before cleared it. Reading XML that disables alarm
    // 413 must clear it in the same way as the text form does.
    pNumber->SetAlarmOverflowReached(true);
    copy.LoadFromXml(Parse(u"<InboundNumber><AlarmSettings><AlarmSetting Id=\"413\" Enabled=\"false\"/></AlarmSettings></InboundNumber>").get());
    EXPECT_FALSE(pNumber->IsAlarmOverflowReached());
}

TEST_F(InboundNumberTest, ComparisonIgnoresTheOrderOfTimeZoneSetsAndTheChangeFlags)
{
    CInboundNumber a, b;
    a.SetTimezoneMatchingSetIds({3, 5});
    b.SetTimezoneMatchingSetIds({5, 3});
    EXPECT_TRUE(a == b);
    b.SetTimezoneMatchingSetIds({3, 5, 7});
    EXPECT_FALSE(a == b);

    // The change flags belong to one object only: copying drops them, and comparison passes
    // although just one side has them set.
    a.SetRouteChanged(true);
    a.SetSurveyChanged(true);
    const CInboundNumber copy(a);
    EXPECT_FALSE(copy.IsRouteChanged());
    EXPECT_FALSE(copy.IsSurveyChanged());
    EXPECT_TRUE(copy == a);

    // Assigning a afresh before each change leaves exactly one difference per check, first a skill
    // minimum, then an alarm.
    b = a;
    b.SetSkillMinimum(4, 2);
    EXPECT_FALSE(a == b);
    b = a;
    // The alarm stays off and only its seconds change to 12, which is enough to make the numbers
    // unequal.
    b.GetAlarms().Set(CInboundNumber::ALARM_410, false, 12);
    EXPECT_FALSE(a == b);
}

TEST_F(InboundNumberTest, XmlCarriesRouteAndTaskAlwaysAndMarksThemOnReading)
{
    CInboundNumber number;
    number.SetId(4);
    number.SetTimezoneMatchingSetIds({3, 5});
    number.SetSkillMinimum(2, 10);
    const std::string strXml = Xml(number);
    // Both ids are written even at their default of -1, so a reader finds the attributes and marks
    // route and survey as changed.
    EXPECT_NE(strXml.find("RouteId=\"-1\""), std::string::npos);
    EXPECT_NE(strXml.find("VoiceTaskId=\"-1\""), std::string::npos);
    // The XML list ends with a comma, unlike the property-list form, which gives 3,5 for the same
    // sets.
    EXPECT_NE(strXml.find("TimezoneMatchingSetIds=\"3,5,\""), std::string::npos) << strXml;
    EXPECT_NE(strXml.find("<AlarmSetting Enabled=\"false\" Id=\"413\" />"), std::string::npos);
    EXPECT_NE(strXml.find("<ObjectSkillSettings>"), std::string::npos);

    CInboundNumber read;
    read.LoadFromXml(Parse(CString::FromUtf8(strXml.c_str())).get());
    EXPECT_TRUE(read == number);
    // Reading sets both flags because the attributes were there, whatever their value. MergeUpdate
    // relies on these flags to tell an id that was sent from one that was left out.
    EXPECT_TRUE(read.IsRouteChanged());
    EXPECT_TRUE(read.IsSurveyChanged());

    // The time-zone sets are never a difference of their own.
    CInboundNumber changed(number);
    changed.SetTimezoneMatchingSetIds({9});
    EXPECT_EQ(std::string::npos, U8(CXmlSerializable::WriteDeltaXml(&changed, &number)).find("TimezoneMatchingSetIds"));
}

TEST_F(InboundNumberTest, PropertyListChecksRoutesAndResetsAlarmsAndSkills)
{
    // Route 8 is registered as deleted. Writing and reading treat such a route differently, which
    // the steps below show.
    AddRoute(8, true);
    CInboundNumber number;
    number.SetId(4);
    number.SetDID(CString(u"0301234"));
    number.SetInternalNumber(CString(u"12"));
    number.SetPriority(7);
    number.SetMaxOverflowDepth(9);
    number.SetRecordAllCalls(true);
    number.SetRecordAllCallsInStereo(true);
    number.SetDefaultTimezone(4);
    number.SetTimezoneMatchingSetIds({3, 5});
    number.SetSkillMinimum(2, 10);
    number.SetSkillWeight(2, 30);
    number.GetAlarms().Set(CInboundNumber::ALARM_401, true, 60);
    // The reader starts from defaults, so equality proves that each field changed above and
    // compared by the operator travels through the list.
    CInboundNumber read;
    read.FromPropertyList(number.ToPropertyList());
    EXPECT_TRUE(read == number);
    EXPECT_EQ(CString(u"3,5"), CPropertyList(number.ToPropertyList(), false).GetPropertyString(u"ExtendedTimzonesSets"));

    number.SetRouteId(8);  // deleted: hidden on writing
    // The fallback of 99 tells a written -1 from a missing property: the list does contain
    // RouteId, with -1 in place of the deleted route 8.
    EXPECT_EQ(-1, CPropertyList(number.ToPropertyList(), false).GetPropertyLong(u"RouteId", 99));
    // This list holds just two ids, and neither is known: there is no route 42 and no survey 8,
    // since 8 is a route here. Unknown ids are read as -2, distinct from -1 for none. Missing
    // alarms and skills are reset, whereas a missing priority keeps its 7.
    CPropertyList list;
    list.SetProperty(u"RouteId", static_cast<int32_t>(42));
    list.SetProperty(u"SurveyId", static_cast<int32_t>(8));
    read.FromPropertyList(list.GetString());
    EXPECT_EQ(-2, read.GetRouteId());
    EXPECT_EQ(-2, read.GetVoiceTaskId());
    EXPECT_EQ(CString(), read.GetAlarmsString());
    EXPECT_FALSE(read.GetObjectSkillSettings().HasSkillSettings());
    EXPECT_EQ(7, read.GetPriority());
    list.SetProperty(u"RouteId", static_cast<int32_t>(8));  // deleted routes count as present
    read.FromPropertyList(list.GetString());
    EXPECT_EQ(8, read.GetRouteId());
}

TEST_F(InboundNumberTest, StateIsSharedWrittenAlwaysAndNeverRead)
{
    const std::shared_ptr<const CInboundNumber> pNumber = Store(3, u"100");
    // State can be changed through a const pointer. The second id for alarm 401 replaces the
    // first, so 21 is found, and removing an id for 402, which has none, does not disturb 401.
    pNumber->SetOpenAlarmId(401, 20);
    pNumber->SetOpenAlarmId(401, 21);
    pNumber->RemoveOpenAlarmId(402);
    LONG nAlarmId = 0;
    const CInboundNumber copy(*pNumber);
    EXPECT_TRUE(copy.GetOpenAlarmId(401, nAlarmId));
    EXPECT_EQ(21, nAlarmId);
    // The flag is set after the copy was made and still appears in the copy's XML, so the state is
    // shared and not taken over at copying time.
    pNumber->SetAlarmOverflowReached(true);
    EXPECT_NE(Xml(copy).find("<ObjectState AlarmOverflowReached=\"true\" />"), std::string::npos);
    CInboundNumber read(copy);
    read.LoadFromXml(Parse(u"<InboundNumber><ObjectState AlarmOverflowReached=\"false\"/></InboundNumber>").get());
    EXPECT_TRUE(pNumber->IsAlarmOverflowReached());
    // Always part of a difference.
    EXPECT_NE(U8(CXmlSerializable::WriteDeltaXml(&copy, pNumber.get())).find("<ObjectState "), std::string::npos);

    // A number that was never registered has no state to share: setting the flag does nothing and
    // the queries answer false.
    const CInboundNumber loose;
    loose.SetAlarmOverflowReached(true);
    EXPECT_FALSE(loose.IsAlarmOverflowReached());
    EXPECT_FALSE(loose.GetOpenAlarmId(401, nAlarmId));
}

TEST_F(InboundNumberTest, SkillDefaultsLeaveDynamicSkillsAlone)
{
    // Skill 1 has the defaults 3 and 40. Skill 2 has 5 and 60 but is dynamic.
    AddSkill(1, 3, 40);
    AddSkill(2, 5, 60, true);
    CInboundNumber number;
    number.SetSkillMinimum(1, 9);
    number.SetSkillWeight(2, 7);
    // Skill 1 ends at 3 and 40, so its own minimum of 9 is overwritten and not merely filled in.
    // Skill 2 keeps weight 7 and minimum 0 instead of taking 5 and 60.
    number.ApplySkillDefaults();
    EXPECT_EQ(3, number.GetSkillMinimum(1));
    EXPECT_EQ(40, number.GetSkillWeight(1));
    EXPECT_EQ(0, number.GetSkillMinimum(2));
    EXPECT_EQ(7, number.GetSkillWeight(2));
}

TEST_F(InboundNumberTest, MergeKeepsWhatTheUpdateDidNotSetOrMayNotChange)
{
    AddSkill(5, 0, 0);
    AddSkill(6, 0, 0);
    AddSkill(7, 0, 0);
    // Agent 30 gets a restriction that bars skill 7. Profile and agent must both be registered,
    // because the merge is given nothing but the agent's id.
    auto pProfile = std::make_shared<CRestriction>();
    pProfile->SetId(2);
    pProfile->SetName(CString(u"no skill 7"));
    CList<LONG, LONG> listIds;
    listIds.AddTail(7);
    pProfile->GetManagement().SetOptionSettings(1, static_cast<SHORT>(EObjectType::Skill), false, true, listIds);
    ASSERT_TRUE(CRestriction::Add(pProfile, true));
    auto pAgent = std::make_shared<CAgent>();
    pAgent->SetId(30);
    pAgent->SetName(CString(u"sue"));
    pAgent->SetRestrictionId(2);
    ASSERT_TRUE(CAgent::Add(pAgent, true));

    CInboundNumber stored;
    stored.SetRouteId(11);
    stored.SetVoiceTaskId(12);
    stored.GetObjectSkillSettings().SetSkillSetting(5, 4, 20);
    stored.GetObjectSkillSettings().SetSkillSetting(7, 6, 50);

    CInboundNumber update;
    update.SetRouteId(21);
    update.SetVoiceTaskId(-2);
    update.SetRouteChanged(true);
    update.SetSurveyChanged(true);
    // A minimum of -1 means not set, so the merge takes the stored 4 and keeps the new weight of
    // 40. For skill 7 both values are sent, but agent 30 may not change it and the stored 6 and 50
    // win.
    update.GetObjectSkillSettings().SetSkillSetting(5, -1, 40);
    update.GetObjectSkillSettings().SetSkillSetting(7, 3, 3);
    // The merge runs on the update and completes it from the stored version; the result is in the
    // update.
    update.MergeUpdate(stored, 30);
    EXPECT_EQ(21, update.GetRouteId());
    EXPECT_EQ(12, update.GetVoiceTaskId());  // -2 names nothing
    EXPECT_EQ(4, update.GetSkillMinimum(5));
    EXPECT_EQ(40, update.GetSkillWeight(5));
    EXPECT_EQ(6, update.GetSkillMinimum(7));
    EXPECT_EQ(50, update.GetSkillWeight(7));
    CObjectSkillSetting::SkillSetting setting;
    EXPECT_TRUE(update.GetObjectSkillSettings().Lookup(6, setting)) << "every skill of the registry";

    // Without the change flag the sent route 21 is discarded for the stored 11. Agent 404 does not
    // exist, so the skill part is skipped altogether: skill 7 keeps its 3 and skill 5 is not
    // brought in from the stored number.
    CInboundNumber unflagged;
    unflagged.SetRouteId(21);
    unflagged.GetObjectSkillSettings().SetSkillSetting(7, 3, 3);
    unflagged.MergeUpdate(stored, 404);  // nobody acting: the skills stay as sent
    EXPECT_EQ(11, unflagged.GetRouteId());
    EXPECT_EQ(3, unflagged.GetSkillMinimum(7));
    EXPECT_FALSE(unflagged.GetObjectSkillSettings().Lookup(5, setting));
}

TEST_F(InboundNumberTest, FindByDIDTakesTheLowestIdDeletedOrNot)
{
    // Number 2 has the lowest id, but its DID 5550 only begins with 555, and the whole DID must
    // match. Of the two real matches, 4 beats 9 although it is deleted.
    Store(9, u"555");
    Store(4, u"555", true);
    Store(2, u"5550");
    LONG nId = -7;
    EXPECT_TRUE(CInboundNumber::FindByDID(CString(u"555"), nId));
    EXPECT_EQ(4, nId);
    // The odd start value shows that a failed search leaves the output untouched.
    nId = -7;
    EXPECT_FALSE(CInboundNumber::FindByDID(CString(u"55"), nId));
    EXPECT_EQ(-7, nId);
}
