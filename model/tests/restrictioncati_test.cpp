// The interviewer part of a rights profile: its defaults (every pause allowed), comparison, copies, the
// pauses the rights pages list and its XML form; and the forbidden destinations it holds.
#include <gtest/gtest.h>

#include <map>

#include "model/core/objecttype.h"
#include "model/rights/restrictioncati.h"
#include "model/rights/rightsobjects.h"
#include "rightstestsupport.h"
#include "xmltestutil.h"

using rightstest::Ids;
using xmltest::AssertsInDebug;
using xmltest::g_nAsserts;
using xmltest::Parse;
using xmltest::U8;

namespace {

// Builds a destination as the rights part stores it: the number pattern goes into the name and the
// explanation into the description.
std::shared_ptr<CForbiddenDestination> Destination(LONG nId, const char16_t* pszNumber, const char16_t* pszText)
{
    auto pDestination = std::make_shared<CForbiddenDestination>();
    pDestination->SetId(nId);
    pDestination->SetName(pszNumber);
    pDestination->SetDescription(pszText);
    return pDestination;
}

// Pauses stand in for their registry, which this build does not hold yet.
std::map<LONG, CString>& Pauses()
{
    // One map shared by the fixture's callbacks and the tests. It lives until the program ends, so
    // whatever a test puts in has to be cleared after it.
    static std::map<LONG, CString> s_pauses;
    return s_pauses;
}

// Registers a source for pauses before each test and removes it afterwards. A test then fills
// Pauses(), and the rights part reaches the entries through the source when it lists its objects.
class CatiRightsTest : public xmltest::CAssertCounter {
protected:
    void SetUp() override
    {
        CAssertCounter::SetUp();
        // The first callback lists the pauses as rows, the second gives the name for an id, or an
        // empty text if it is unknown. Both read the map when called, so a test may fill it after
        // SetUp.
        rightsobjects::SetKindSource(
            EObjectType::Pause,
            [](std::vector<rightsobjects::CObjectRow>& rows) {
                for (const auto& [nId, strName] : Pauses())
                    rows.push_back({nId, strName, 17, -1});
            },
            [](LONG nId) { return Pauses().count(nId) ? Pauses()[nId] : CString(); });
    }
    void TearDown() override
    {
        // The source is registered outside the fixture object, so it has to be withdrawn here or
        // it would stay in force for later tests.
        rightsobjects::SetKindSource(EObjectType::Pause, nullptr, nullptr);
        Pauses().clear();
        CAssertCounter::TearDown();
    }
};

}  // namespace

TEST_F(CatiRightsTest, DefaultsAllowEveryPauseAndStartInAPause)
{
    CRestrictionCati cati;
    EXPECT_TRUE(cati.GetAllowInternalCalls());
    EXPECT_TRUE(cati.GetAllowInternalCallsDuringPause());
    EXPECT_FALSE(cati.GetAllowExternalCalls());
    EXPECT_FALSE(cati.GetAllowExternalCallsDuringPause());
    EXPECT_FALSE(cati.GetAllowChangeOutboundGroup());
    EXPECT_FALSE(cati.GetAllowChangeToAnyOutboundGroup());
    EXPECT_FALSE(cati.GetAllowChangeToNoOutboundGroup());
    EXPECT_EQ(-2, cati.GetStartupPauseId());
    EXPECT_EQ(2, cati.GetLocationSelectionMode());
    EXPECT_TRUE(cati.GetAllowStartRecording());
    EXPECT_FALSE(cati.GetShowCatiToolbar() || cati.GetAllowSendMessage() || cati.GetClientHidesCati() ||
                 cati.GetClientFullScreen() || cati.GetAllowManualAnonymization() || cati.GetSendChangesToManager());
    EXPECT_EQ(0, cati.GetForbiddenDestinationCount());
    EXPECT_EQ(0, cati.GetAllowedOutboundGroupCount());
    // An index outside the list gives -1 and no failure.
    EXPECT_EQ(-1, cati.GetAllowedOutboundGroupId(0));

    // These ids are not in any list: the right comes from the option's default, so it covers
    // pauses the profile has not heard of.
    for (LONG nPause : {1, 4, 99})
        EXPECT_TRUE(cati.HasObjectRight(1, 17, nPause)) << nPause;
    EXPECT_TRUE(cati.GetAllowNew(17) && cati.GetAllowDelete(17) && cati.GetAllowViewDefault(17) &&
                cati.GetAllowEditDefault(17));
    EXPECT_TRUE(cati.IsAllowedWithOwnRestriction(1, 17));
    // The built-in entry allows pauses but is not marked as defined, which tells it apart from one
    // that was read from XML.
    EXPECT_FALSE(cati.IsChanged(17));
    EXPECT_EQ(1, cati.GetObjectTypeCount());

    // Only the listed pause, or every pause but it.
    cati.SetOptionSettings(1, 17, true, false, Ids({4}));
    EXPECT_TRUE(cati.HasObjectRight(1, 17, 4));
    EXPECT_FALSE(cati.HasObjectRight(1, 17, 5));
    cati.SetOptionSettings(1, 17, true, true, Ids({4}));
    EXPECT_FALSE(cati.HasObjectRight(1, 17, 4));
    EXPECT_TRUE(cati.HasObjectRight(1, 17, 5));
}

TEST_F(CatiRightsTest, EqualityIgnoresTheOrderOfDestinationsAndGroups)
{
    CRestrictionCati base;
    base.AddForbiddenDestination(Destination(1, u"0900*", u"premium"));
    base.AddForbiddenDestination(Destination(2, u"112", u"emergency"));
    base.AddAllowedOutboundGroupId(3);
    base.AddAllowedOutboundGroupId(5);

    CRestrictionCati reordered;
    // The same destinations and groups as in base, added in the opposite order and as separate
    // objects, so equality has to compare their contents and not their pointers.
    reordered.AddForbiddenDestination(Destination(2, u"112", u"emergency"));
    reordered.AddForbiddenDestination(Destination(1, u"0900*", u"premium"));
    reordered.AddAllowedOutboundGroupId(5);
    reordered.AddAllowedOutboundGroupId(3);
    EXPECT_TRUE(reordered == base);
    EXPECT_TRUE(base == reordered);

    struct {
        const char* pszChange;
        // Each function makes a single change to a copy, so a field that the comparison forgets
        // fails under its own name. A new field needs a row here.
        void (*pfnChange)(CRestrictionCati&);
    } const changes[] = {
        {"description", [](CRestrictionCati& c) { c.GetForbiddenDestinationForEdit(0)->SetDescription(u"other"); }},
        {"number", [](CRestrictionCati& c) { c.GetForbiddenDestinationForEdit(1)->SetName(u"0900X"); }},
        {"empty destination", [](CRestrictionCati& c) { c.AddForbiddenDestination(nullptr); }},
        {"group", [](CRestrictionCati& c) {
             // 5 is exchanged for 7 and the number of groups stays at two, so comparing counts is
             // not enough to notice it.
             c.RemoveAllAllowedOutboundGroupIds();
             c.AddAllowedOutboundGroupId(3);
             c.AddAllowedOutboundGroupId(7);
         }},
        {"send changes", [](CRestrictionCati& c) { c.SetSendChangesToManager(true); }},
        {"internal", [](CRestrictionCati& c) { c.SetAllowInternalCalls(false); }},
        {"external", [](CRestrictionCati& c) { c.SetAllowExternalCalls(true); }},
        {"change group", [](CRestrictionCati& c) { c.SetAllowChangeOutboundGroup(true); }},
        {"any group", [](CRestrictionCati& c) { c.SetAllowChangeToAnyOutboundGroup(true); }},
        {"no group", [](CRestrictionCati& c) { c.SetAllowChangeToNoOutboundGroup(true); }},
        {"startup pause", [](CRestrictionCati& c) { c.SetStartupPauseId(0); }},
        {"internal in pause", [](CRestrictionCati& c) { c.SetAllowInternalCallsDuringPause(false); }},
        {"external in pause", [](CRestrictionCati& c) { c.SetAllowExternalCallsDuringPause(true); }},
        {"toolbar", [](CRestrictionCati& c) { c.SetShowCatiToolbar(true); }},
        {"messages", [](CRestrictionCati& c) { c.SetAllowSendMessage(true); }},
        {"hides", [](CRestrictionCati& c) { c.SetClientHidesCati(true); }},
        {"full screen", [](CRestrictionCati& c) { c.SetClientFullScreen(true); }},
        {"location mode", [](CRestrictionCati& c) { c.SetLocationSelectionMode(1); }},
        {"anonymisation", [](CRestrictionCati& c) { c.SetAllowManualAnonymization(true); }},
        {"recording", [](CRestrictionCati& c) { c.SetAllowStartRecording(false); }},
        {"pauses", [](CRestrictionCati& c) { c.SetOptionSettings(1, 17, true, true, Ids({4})); }},
    };
    for (const auto& c : changes) {
        CRestrictionCati other(base);
        // Makes sure the copy starts out equal; otherwise a field lost in copying would pass for
        // the change made next.
        EXPECT_TRUE(other == base) << c.pszChange;
        c.pfnChange(other);
        EXPECT_FALSE(other == base) << c.pszChange;
        // The other method, called from the unchanged side, has to notice the same difference. For
        // the null destination this means a list longer than its own.
        EXPECT_FALSE(base.IsEqual(&other)) << c.pszChange;
    }
}

TEST_F(CatiRightsTest, CopiesOwnTheirDestinations)
{
    CRestrictionCati base;
    auto pDestination = Destination(7, u"00*", u"abroad");
    // Set to show that the deleted mark is carried over with the id and the texts.
    pDestination->SetDeleted(true);
    base.AddForbiddenDestination(pDestination);
    base.AddAllowedOutboundGroupId(4);
    base.SetOptionSettings(1, 17, false, false, Ids({9}));

    CRestrictionCati copy;
    copy = base;
    ASSERT_EQ(1, copy.GetForbiddenDestinationCount());
    auto pCopied = copy.GetForbiddenDestination(0);
    // The copy has a destination object of its own, so the edit of the number further down cannot
    // reach the source.
    EXPECT_NE(pDestination.get(), pCopied.get());
    EXPECT_EQ(7, pCopied->GetId());
    EXPECT_TRUE(pCopied->IsDeleted());
    EXPECT_EQ(COleDateTime::null, pCopied->GetDateCreated().GetStatus());
    EXPECT_EQ(-1, pCopied->GetObjectType());
    copy.GetForbiddenDestinationForEdit(0)->SetName(u"01*");
    EXPECT_EQ("00*", U8(pDestination->GetName()));
    // The pause settings are copied too: default false with 9 listed as the exception.
    EXPECT_TRUE(copy.HasObjectRight(1, 17, 9));
    EXPECT_EQ(4, copy.GetAllowedOutboundGroupId(0));
    EXPECT_TRUE(copy.IsOutboundGroupAllowed(4));
    EXPECT_FALSE(copy.IsOutboundGroupAllowed(5));
    // One past the end gives null, so callers have to check before they use the result.
    EXPECT_EQ(nullptr, copy.GetForbiddenDestination(1));
}

TEST_F(CatiRightsTest, OptionRowsAndPausesForTheRightsPages)
{
    CRestrictionCati cati;
    CRightsOptionRows rows;
    cati.GetOptions(17, rows);
    // GetOptions adds to the rows it is given, so the two calls leave two rows. Kind 2 has no
    // entry in this table, hence its default is false where that of the pauses is true.
    cati.GetOptions(2, rows);
    EXPECT_EQ((std::vector<LONG>{1, 1}), rows.arrOptions);
    EXPECT_EQ((std::vector<UINT>{62561, 62561}), rows.arrNameIds);
    EXPECT_EQ((std::vector<bool>{true, true}), rows.arrHasDefault);
    EXPECT_EQ((std::vector<bool>{true, false}), rows.arrDefault);

    // The names settle the order: "Lunch", "Pause 2", "pause 10". A plain comparison that ignores
    // case would put "pause 10" before "Pause 2", since 1 sorts before 2.
    Pauses() = {{1, u"pause 10"}, {2, u"Pause 2"}, {3, u"Lunch"}};
    CRightsObjectRows objects;
    // A leftover id that must vanish: unlike GetOptions, GetObjects replaces what the rows held.
    objects.arrIds = {42};
    cati.GetObjects(17, objects);
    EXPECT_EQ((std::vector<LONG>{3, 2, 1}), objects.arrIds);
    ASSERT_EQ(3u, objects.arrNames.size());
    EXPECT_EQ("Pause 2", U8(objects.arrNames[1]));
    EXPECT_TRUE(objects.mapApplies.empty());

    // This part lists objects for pauses; for kind 2 it clears the rows and trips one assertion in
    // a debug build.
    cati.GetObjects(2, objects);
    EXPECT_TRUE(objects.arrIds.empty());
    EXPECT_TRUE(objects.arrNames.empty());
    EXPECT_EQ(AssertsInDebug(1), g_nAsserts);
}

TEST_F(CatiRightsTest, XmlFormRoundTrip)
{
    CRestrictionCati cati;
    cati.AddForbiddenDestination(Destination(1, u"A", u"first"));
    // The ampersand has to be escaped in the XML and come back as a plain one.
    cati.AddForbiddenDestination(Destination(2, u"B", u"second & last"));
    cati.AddAllowedOutboundGroupId(5);
    cati.AddAllowedOutboundGroupId(3);
    cati.SetStartupPauseId(0);
    const std::string strXml = U8(CXmlSerializable::ObjectToXml(&cati));
    // Attributes in the framework's order, which ignores letter case.
    const std::string strHead =
        "<RestrictionCati AllowChangeOutboundGroup=\"false\" AllowChangeToAnyOutboundGroup=\"false\" "
        "AllowChangeToNoOutboundGroup=\"false\" AllowedOutboundGroupIds=\"5,3,\" AllowExternalCalls=\"false\" "
        "AllowExternalCallsDuringPause=\"false\" AllowInternalCalls=\"true\" AllowInternalCallsDuringPause=\"true\" "
        "AllowManualAnonymization=\"false\" AllowSendMessage=\"false\" AllowStartRecording=\"true\" "
        "ClientFullScreen=\"false\" ClientHidesCati=\"false\" LocationSelectionMode=\"2\" "
        "SendChangesToManager=\"false\" ShowCatiToolbar=\"false\" StartupPauseId=\"0\"><ForbiddenDestinations>"
        "<ForbiddenDestination ";
    // Compares the start of the text alone, up to the first destination. The group ids keep the
    // order in which they were added and end with a comma: "5,3,".
    EXPECT_EQ(strHead, strXml.substr(0, strHead.size()));
    // The last destination first.
    EXPECT_LT(strXml.find("Name=\"B\""), strXml.find("Name=\"A\""));
    EXPECT_NE(std::string::npos,
              strXml.find("</ForbiddenDestinations><RestrictionObjectSettings><RestrictionObjectSetting "
                          "AllowDelete=\"true\" AllowEditDefault=\"true\" AllowNew=\"true\" AllowViewDefault=\"true\" "
                          "QelObjectType=\"17\">"));

    CRestrictionCati read;
    // A destination of its own that must be gone after the reading, because the XML brings a list
    // of destinations that replaces it.
    read.AddForbiddenDestination(Destination(9, u"Z", u""));
    read.LoadFromXml(Parse(CString::FromUtf8(strXml)).get());
    ASSERT_EQ(2, read.GetForbiddenDestinationCount());
    // Destinations are written last first and read in the order of the text, so B is now at index
    // 0. One round trip reverses the list, which equality tolerates.
    EXPECT_EQ("B", U8(read.GetForbiddenDestination(0)->GetName()));
    EXPECT_EQ("second & last", U8(read.GetForbiddenDestination(0)->GetDescription()));
    // Equal but for the kind read from XML, which counts as defined.
    EXPECT_FALSE(read == cati);
    // Takes away the marks set by the reading; with them gone, the reversed lists still compare as
    // equal.
    read.ResetChanged();
    EXPECT_TRUE(read == cati);

    // An empty list is still written; a part without destinations in its XML keeps its own.
    CRestrictionCati bare;
    EXPECT_NE(std::string::npos, U8(CXmlSerializable::ObjectToXml(&bare)).find("AllowedOutboundGroupIds=\"\" "));
    // The two lists differ when empty: the groups are an attribute, whose empty value clears them,
    // while the destinations are an element, and without it the two read before are kept.
    read.LoadFromXml(Parse(u"<RestrictionCati AllowedOutboundGroupIds=\"\" AllowExternalCalls=\"true\"/>").get());
    EXPECT_EQ(2, read.GetForbiddenDestinationCount());
    EXPECT_EQ(0, read.GetAllowedOutboundGroupCount());
    EXPECT_TRUE(read.GetAllowExternalCalls());
    EXPECT_EQ(0, g_nAsserts);
}

TEST(ForbiddenDestination, PlainObjectWithoutTypeOrDates)
{
    CForbiddenDestination destination;
    EXPECT_EQ(-1, destination.GetObjectType());
    EXPECT_EQ(-1, destination.GetId());
    destination.SetId(3);
    destination.SetName(u"0190*");
    destination.SetDescription(u"costly");
    // Set so that the copy can be seen to come out without a date; its status has to be null
    // although the source was given one.
    destination.SetDateModified(COleDateTime(2030, 1, 2, 3, 4, 5));
    CForbiddenDestination copy(destination);
    EXPECT_TRUE(copy == destination);
    EXPECT_EQ(COleDateTime::null, copy.GetDateModified().GetStatus());
    const std::string strXml = U8(CXmlSerializable::ObjectToXml(&destination));
    EXPECT_EQ(0u, strXml.find("<ForbiddenDestination "));
    CForbiddenDestination read;
    read.LoadFromXml(Parse(CString::FromUtf8(strXml)).get());
    // Id, number and description are enough for equality, so the XML form needs to bring back no
    // more than these.
    EXPECT_TRUE(read == destination);
}
