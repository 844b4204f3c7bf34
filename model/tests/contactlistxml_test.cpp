// The XML form of a contact list: the whole element, the target's condition, the derivation settings,
// reading events and fields, and the difference of two versions.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "model/lists/contactlist.h"
#include "model/lists/contactlistsharedstate.h"
#include "model/tests/xmltestutil.h"

namespace {

using xmltest::XmlOf;

// Find gives the position or -1, so a match at position 0 counts as found.
bool Has(const CString& strXml, const char16_t* pszPart)
{
    return strXml.Find(pszPart) >= 0;
}

TEST(ContactListXml, NewListAndTheTargetCondition)
{
    CContactListBase list(5);
    const CString strXml = XmlOf(list);
    EXPECT_TRUE(Has(strXml, u"<List ")) << xmltest::U8(strXml);
    EXPECT_TRUE(Has(strXml, u"TimezoneMatchingSetIds=\"\""));
    EXPECT_TRUE(Has(strXml, u"DoNotContactLists=\"\""));
    EXPECT_TRUE(Has(strXml, u"TargetId=\"-1\""));
    // The target's type is written only once the target counts as changed. Reading a list from XML
    // sets that mark, which is why the second write below contains the type, still -1.
    EXPECT_FALSE(Has(strXml, u"TargetType="));
    // All three spellings of an empty element are accepted, since they mean the same in XML.
    EXPECT_TRUE(Has(strXml, u"<Events></Events>") || Has(strXml, u"<Events/>") || Has(strXml, u"<Events />"));
    EXPECT_TRUE(Has(strXml, u"<MailTemplates><MailTemplate "));
    EXPECT_TRUE(Has(strXml, u"<CallbackOptions"));
    EXPECT_TRUE(Has(strXml, u"<AppointmentSettings AllowAppointments=\"true\""));
    EXPECT_TRUE(Has(strXml, u"<MailingOptions "));
    EXPECT_TRUE(Has(strXml, u"<DerivationSettings AllowDerivation=\"false\" DerivationDelay=\"3600\" StopDerivationCauses=\"\""));
    // A list built on the base class has no state object and writes no such element; the
    // CContactList in the next test has one and does.
    EXPECT_FALSE(Has(strXml, u"<ObjectState"));

    CContactListBase read(5);
    read.LoadFromXml(xmltest::Parse(strXml).get());
    EXPECT_TRUE(read.IsTargetChanged());
    const CString strChanged = XmlOf(read);
    EXPECT_TRUE(Has(strChanged, u"TargetType=\"-1\"")) << xmltest::U8(strChanged);
}

TEST(ContactListXml, RoundTripOfAFilledList)
{
    CContactList list(7);
    // The ampersand has to be escaped on writing and restored on reading for the names to match.
    list.SetName(u"Sample & Co");
    list.SetExternalDataDSN(u"dsn");
    list.SetDatabaseConnectionConfiguration(3);
    list.SetTargetType(CContactListBase::TARGET_TASK);
    list.SetTargetId(12);
    list.SetTargetChanged(true);
    list.SetTimezoneMatchingSetIds({4, 2});
    list.SetDoNotContactListsText(u"12:1,15:3,");
    CContactListField phone;
    phone.SetName(u"Phone");
    phone.SetType(10);
    phone.SetSize(20);
    phone.AddRole(CContactListField::ROLE_PHONE_NUMBER, 0);
    CContactListField other;
    // This field gets a type but neither name nor size. It counts as not in use, and the check of
    // GetFieldCount(false) below shows that it survives the round trip in that group.
    other.SetType(4);
    list.SetFields({phone, other}, false);
    CContactListEvent event(EventMailBounced);
    event.SetActionCode(u"UPDATE x");
    list.SetEvent(event);
    list.SetDerivationAllowed(true);
    list.SetStopDerivationCausesText(u"3,5,");
    CContactListMail reminder;
    reminder.SetSubject(u"Again");
    list.SetMail(2, reminder);
    CMailingOptions options;
    options.SetSMTPServer(u"smtp");
    list.SetMailingOptions(options);
    auto pSettings = std::make_shared<CAppointmentSettings>();
    pSettings->SetIgnoreQuotaImportanceMin(3);
    list.SetAppointmentSettings(pSettings);

    const CString strXml = XmlOf(list);
    EXPECT_TRUE(Has(strXml, u"<ObjectState ")) << xmltest::U8(strXml);
    // The text closes every cause with a comma, including the last.
    EXPECT_TRUE(Has(strXml, u"StopDerivationCauses=\"3,5,\""));
    CContactList read(7);
    read.LoadFromXml(xmltest::Parse(strXml).get());
    EXPECT_TRUE(read.IsEqualTo(list)) << xmltest::U8(strXml) << "\n" << xmltest::U8(XmlOf(read));
    EXPECT_EQ(read.GetFieldCount(false), 1);
    EXPECT_EQ(read.GetMailCount(), 2);
    EXPECT_EQ(read.GetAppointmentSettings()->GetIgnoreQuotaImportanceMin(), 3);
}

TEST(ContactListXml, EventsOfUnknownKindsAreDroppedAndOtherSlotsKept)
{
    CContactListBase list(5);
    CContactListEvent kept(5);
    kept.SetActionCode(u"keep");
    list.SetEvent(kept);
    // Kind 12 has no slot and is dropped without disturbing kind 2. Slot 5 is not mentioned and
    // keeps its event, unlike the property-list form, where reading clears the slots that have no
    // keys.
    list.LoadFromXml(xmltest::Parse(u"<List><Events><Event EventType=\"2\" ActionCode=\"two\" />"
                                    u"<Event EventType=\"12\" ActionCode=\"twelve\" /></Events></List>")
                         .get());
    ASSERT_NE(list.GetEvent(2), nullptr);
    EXPECT_EQ(list.GetEvent(2)->GetActionCode(), CString(u"two"));
    ASSERT_NE(list.GetEvent(5), nullptr);
    EXPECT_EQ(list.GetEvent(5)->GetActionCode(), CString(u"keep"));
}

TEST(ContactListXml, PartialWriteOfEventsNamesTheirNumbers)
{
    CContactListBase list(5);
    // Only these three slots are set, so a filter naming any other number has nothing to write.
    for (LONG nKind : {1, 4, 7}) list.CreateEvent(nKind);
    struct {
        const char16_t* pszFilter;
        std::vector<LONG> vecWritten;
    } const cases[] = {
        {u"<List><Events Ids=\"7,4\"/></List>", {4, 7}},
        {u"<List><Events Ids=\"4,12,2\"/></List>", {4}},  // unset and out-of-range numbers write nothing
        {u"<List><Events/></List>", {1, 4, 7}},             // no numbers: every set slot
    };
    for (const auto& c : cases) {
        const CString strXml = CXmlSerializable::ObjectListToXml(XmlObjectList{&list}, xmltest::Parse(c.pszFilter).get());
        // Goes through all ten kinds, so an event written without being asked for fails as surely
        // as a missing one. For the filter 7,4 the kinds 4 and 7 must appear and the other eight
        // must not.
        for (LONG nKind = 0; nKind < 10; ++nKind) {
            CString strEvent;
            // The closing quote is part of the pattern, so kind 1 cannot match a text such as
            // EventType="12".
            strEvent.Format(u"EventType=\"%ld\"", nKind);
            const bool bWanted = std::find(c.vecWritten.begin(), c.vecWritten.end(), nKind) != c.vecWritten.end();
            EXPECT_EQ(Has(strXml, strEvent), bWanted) << xmltest::U8(c.pszFilter) << " kind " << nKind << ": " << xmltest::U8(strXml);
        }
        // The key attribute travels in every partial form.
        EXPECT_TRUE(Has(strXml, u"DatabaseConnectionConfiguration=\"-1\"")) << xmltest::U8(strXml);
    }
}

TEST(ContactListXml, DifferenceIgnoresSetIdsDoNotContactListsAndState)
{
    CContactList a(7);
    a.SetName(u"A");
    CContactList b(a);
    b.SetTimezoneMatchingSetIds({1});
    b.SetDoNotContactListsText(u"3:1,");
    // The two versions differ in set ids and do-not-contact lists by now, yet the difference is
    // empty: a change in these alone produces no delta.
    EXPECT_TRUE(CXmlSerializable::WriteDeltaXml(&b, &a).IsEmpty()) << xmltest::U8(CXmlSerializable::WriteDeltaXml(&b, &a));
    b.SetDerivationAllowed(true);
    const CString strDelta = CXmlSerializable::WriteDeltaXml(&b, &a);
    EXPECT_TRUE(Has(strDelta, u"<DerivationSettings ")) << xmltest::U8(strDelta);
    // This attribute is the same in both versions and is written nevertheless, because the key
    // goes along with every delta, while unchanged parts such as the fields are left out.
    EXPECT_TRUE(Has(strDelta, u"DatabaseConnectionConfiguration=")) << xmltest::U8(strDelta);
    EXPECT_FALSE(Has(strDelta, u"<Fields>"));
    EXPECT_FALSE(Has(strDelta, u"ObjectState"));
}

TEST(ContactListXml, DerivationSettingsTextAndComparison)
{
    CContactListBase a(5), b(5);
    a.SetStopDerivationCausesText(u"3,5,");
    EXPECT_EQ(a.GetStopDerivationCauses(), (std::vector<LONG>{3, 5}));
    EXPECT_EQ(a.GetStopDerivationCausesText(), CString(u"3,5,"));
    b.SetStopDerivationCausesText(u"5,3");
    // The serializers refer to the lists instead of copying them, so the changes made to a and b
    // below show in later comparisons.
    CContactListBaseDerivationSerializer sa(&a), sb(&b);
    // The causes are 3,5 against 5,3: their order does not matter.
    EXPECT_TRUE(sa.IsEqual(&sb));
    b.SetStopDerivationCausesText(u"3,3");
    // The comparison looks for its own causes in the other list. Both entries of 3,3 are found in
    // 3,5, but the 5 is not found in 3,3, so with duplicates the answer depends on which side
    // asks.
    EXPECT_TRUE(sb.IsEqual(&sa));
    EXPECT_FALSE(sa.IsEqual(&sb));
    b.SetStopDerivationCausesText(u"3,5");
    b.SetDerivationDelay(COleDateTimeSpan(0, 0, 1, 30));
    // A span counts in days, hence the division by the 86400 seconds of a day. The result of 90.4
    // seconds equals the 90 seconds of b because fractions of a second are ignored.
    a.SetDerivationDelay(COleDateTimeSpan(90.4 / 86400.0));
    EXPECT_TRUE(sa.IsEqual(&sb));
    b.SetStopDerivationCausesText(CString());
    EXPECT_TRUE(b.GetStopDerivationCauses().empty());

    CContactListBase read(5);
    // An empty attribute gives a null span rather than zero, and is written back as empty, so the
    // distinction survives a round trip.
    read.LoadFromXml(xmltest::Parse(u"<List><DerivationSettings DerivationDelay=\"\" /></List>").get());
    EXPECT_EQ(read.GetDerivationDelay().GetStatus(), COleDateTimeSpan::null);
    EXPECT_TRUE(Has(XmlOf(read), u"DerivationDelay=\"\""));
}

}  // namespace
