// The server's contact: client properties turned into its list's field values, telephone, e-mail and time
// zone; its copies; and its line for the log.
#include <gtest/gtest.h>

#include "model/contacts/contact.h"
#include "model/lists/contactlist.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"
#include "tevcmn/timetools.h"

namespace {

// Only type 10, the text type here, gets a size, 40. A role of 0 means that the field has no role,
// and nOrder is then ignored.
CContactListField RuntimeField(const char16_t* pszName, LONG nType, SHORT nRole = 0, SHORT nOrder = 0)
{
    CContactListField field;
    field.SetName(pszName);
    field.SetType(nType);
    field.SetSize(nType == 10 ? 40 : 0);
    if (nRole) field.AddRole(nRole, nOrder);
    return field;
}

// Builds a property list in one expression so that it can stand in a case table. The pairs are set
// in the order given.
CPropertyList Props(std::initializer_list<std::pair<const char16_t*, const char16_t*>> values)
{
    CPropertyList properties;
    for (const auto& [pszName, pszValue] : values) properties.SetProperty(pszName, pszValue);
    return properties;
}

// Contacts know their list only by its id, so each test needs list 7 registered in the
// process-wide collection of CContactList before it updates a contact, and removed again
// afterwards.
class RuntimeContactTest : public testing::Test {
protected:
    void SetUp() override
    {
        // 0 Id (external id), 1 Phone, 2 Mobile (1st additional), 3 Work (2nd additional), 4 Mail, 5 Zone, 6 Age.
        m_pList = std::make_shared<CContactList>(7);
        m_pList->SetName(u"List 7");
        // The order of the fields fixes the indexes used throughout the tests. The third argument
        // of RuntimeField is the role: 1 external id, 2 telephone, 3 e-mail, 5 additional number,
        // 6 time zone. Mobile and Work share role 5 and are told apart by their order, 0 and 1.
        // Age has no role and can be reached by its name only.
        m_pList->SetFields({RuntimeField(u"Id", 4, 1), RuntimeField(u"Phone", 10, 2), RuntimeField(u"Mobile", 10, 5, 0), RuntimeField(u"Work", 10, 5, 1),
                            RuntimeField(u"Mail", 10, 3), RuntimeField(u"Zone", 10, 6), RuntimeField(u"Age", 4)},
                           false);
        // Without the registered list the contacts would keep their properties but get no field
        // values, so a failure here ends the test at once.
        ASSERT_TRUE(CContactList::Add(m_pList, true));
    }
    void TearDown() override
    {
        // The fixture gives up its own reference first, then the shared collection is emptied so
        // that list 7 does not reach the next test.
        m_pList.reset();
        CContactList::EraseAll();
    }
    static CContact Contact()
    {
        CContact contact;
        contact.SetId(3);
        contact.SetListId(7);
        return contact;
    }

    std::shared_ptr<CContactList> m_pList;
};

TEST_F(RuntimeContactTest, PropertiesOfAContactWhoseListIsGoneAreOnlyKept)
{
    CContact contact = Contact();
    // List 8 was never added, so there are no fields to map the properties to. The raw properties
    // stay readable, while the field count remains 0 and no telephone is found.
    contact.SetListId(8);
    contact.UpdateFromProperties(Props({{u"qelPhone", u"555"}, {u"Age", u"41"}}));
    EXPECT_EQ(CString(u"555"), contact.GetProperties().GetPropertyString(u"qelPhone"));
    EXPECT_EQ(0, contact.GetFieldCount());
    EXPECT_TRUE(contact.GetPhoneNumber().IsEmpty());
}

TEST_F(RuntimeContactTest, FieldValuesAndTheTelephoneFromProperties)
{
    // An nOtherField of -1 means that the case checks no field besides the telephone.
    struct Case {
        const char* pszName;
        CPropertyList properties;
        const char16_t* pszPhone;  // the Phone field afterwards; null: no value
        INT_PTR nOtherField;
        const char16_t* pszOther;
    };
    // The cases fix an order of precedence for the telephone: qelPhoneNew, then qelPhone, then the
    // property named like the field. With qelDerivation 2 the number comes from the second
    // additional field, so 444 ends up both in Phone, index 1, and in Work, index 3.
    const Case cases[] = {
        {"qelPhone", Props({{u"qelPhone", u"111"}, {u"Phone", u"222"}}), u"111", -1, nullptr},
        {"the field's name", Props({{u"Phone", u"222"}}), u"222", -1, nullptr},
        {"qelPhoneNew wins", Props({{u"qelPhone", u"111"}, {u"Phone", u"222"}, {u"qelPhoneNew", u"333"}}), u"333", -1, nullptr},
        {"an empty text changes nothing", Props({{u"qelPhone", u""}}), nullptr, -1, nullptr},
        {"the second additional number's property", Props({{u"qelDerivation", u"2"}, {u"Work", u"444"}}), u"444", 3, u"444"},
        {"fields by name, never the external id", Props({{u"Age", u"41"}, {u"Id", u"99"}}), nullptr, 6, u"41"},
    };
    for (const Case& c : cases) {
        CContact contact = Contact();
        contact.UpdateFromProperties(c.properties);
        // The values are laid out for all seven fields of the list even when a case fills one or
        // none of them, so an index into the list's fields is valid for the contact too.
        EXPECT_EQ(7, contact.GetFieldCount()) << c.pszName;
        EXPECT_EQ(1, contact.GetPhoneFieldIndex()) << c.pszName;
        const _variant_t phone = contact.GetFieldValue(1);
        if (c.pszPhone) {
            EXPECT_EQ(CString(c.pszPhone), phone.GetString()) << c.pszName;
        } else {
            // Only the absence of a text is required here, not a particular empty variant type.
            EXPECT_NE(VT_BSTR, phone.vt) << c.pszName;
        }
        if (c.nOtherField >= 0) {
            // Age is stored as a number, so it is turned into text before it is compared with the
            // expected "41".
            EXPECT_EQ(CString(c.pszOther), CStaticTools::VariantToString(contact.GetFieldValue(c.nOtherField), true)) << c.pszName;
        }
        // The external id stays empty in every case, including the last one, which passes Id as
        // 99.
        EXPECT_EQ(VT_EMPTY, contact.GetFieldValue(0).vt) << c.pszName;
    }
    CContact contact = Contact();
    contact.UpdateFromProperties(Props({{u"Age", u"41"}}));
    EXPECT_EQ(VT_I4, contact.GetFieldValue(6).vt);  // in the field's type
}

TEST_F(RuntimeContactTest, EmailAndTimeZoneFromProperties)
{
    // The zone's number is looked up instead of written out, because the expected value and the
    // zone name below must come from the same table.
    const int nBerlin = CTimeTools::FindTimeZone(u"Europe/Berlin");
    ASSERT_TRUE(CTimeTools::IsValidTimeZone(nBerlin));
    struct Case {
        const char* pszName;
        CPropertyList properties;
        LONG nExpected;
    };
    // The zone field accepts a number or a name. Anything that leads to no valid zone, such as
    // "Atlantis/Capital" or 99999, gives 0, and a New property beats the plain one, so 7 wins over
    // 5.
    const Case cases[] = {
        {"qelTimeZoneId", Props({{u"qelTimeZoneId", u"5"}}), 5},
        {"a number in the zone field", Props({{u"Zone", u"6"}}), 6},
        {"a name in the zone field", Props({{u"Zone", u"Europe/Berlin"}}), nBerlin},
        {"an unknown name", Props({{u"Zone", u"Atlantis/Capital"}}), 0},
        {"an invalid number", Props({{u"qelTimeZoneId", u"99999"}}), 0},
        {"qelTimeZoneIdNew wins", Props({{u"qelTimeZoneId", u"5"}, {u"qelTimeZoneIdNew", u"7"}}), 7},
    };
    for (const Case& c : cases) {
        CContact contact = Contact();
        contact.UpdateFromProperties(c.properties);
        EXPECT_EQ(c.nExpected, contact.GetTimeZoneId()) << c.pszName;
        // Zone 0 has no name to compare, so the field is checked only where a zone was found.
        if (c.nExpected > 0) {
            // A text zone field takes the zone's name.
            EXPECT_EQ(CTimeTools::GetTimeZoneName(c.nExpected), contact.GetFieldValue(5).GetString()) << c.pszName;
        }
    }
    CContact contact = Contact();
    // Both sources are given at once: qelEmailNew must replace the address from the Mail field.
    contact.UpdateFromProperties(Props({{u"Mail", u"a@example.org"}, {u"qelEmailNew", u"b@example.org"}}));
    EXPECT_EQ(CString(u"b@example.org"), contact.GetEmailAddress());
}

TEST_F(RuntimeContactTest, CopiesCarryTheCallAndPropertiesAndKeepTheirCount)
{
    CContact contact = Contact();
    contact.UpdateFromProperties(Props({{u"Age", u"41"}}));
    contact.SetCallId(12);
    contact.SetVocatraCallId(13);
    contact.SetKeyIn(true);
    contact.SetManualCall(true);
    // The two priorities differ so that a mix-up of the channels would show below.
    contact.SetTelephonyWorkingPriority(2.5);
    contact.SetWebWorkingPriority(1.5);
    // The reference count belongs to the object and not to its content: two smart pointers give 2,
    // while the copy made from the shared contact starts at 0.
    CSmartPtr<CContact> pShared(new CContact(contact));
    const CSmartPtr<CContact> pOther = pShared;
    EXPECT_EQ(2, pShared->GetRefCount());
    // With false as second argument the copy leaves out the field values but still takes the
    // properties, the call ids and the marks.
    const CContact copy(*pShared, false);
    EXPECT_EQ(0, copy.GetRefCount());
    EXPECT_EQ(12, copy.GetCallId());
    EXPECT_EQ(13, copy.GetVocatraCallId());
    EXPECT_TRUE(copy.IsKeyIn() && copy.IsManualCall());
    EXPECT_EQ(CString(u"41"), copy.GetProperties().GetPropertyString(u"Age"));
    EXPECT_EQ(0, copy.GetFieldCount());  // without the field values
    // Channel 1 reads the telephony priority and channel 2 the web priority; channel 0 has none
    // and reads 0.0.
    EXPECT_EQ(2.5, copy.GetWorkingPriority(1));
    EXPECT_EQ(1.5, copy.GetWorkingPriority(2));
    EXPECT_EQ(0.0, copy.GetWorkingPriority(0));

    *pShared = *pShared;
    // The contact was just assigned to itself, which must not clear its members before they are
    // read.
    EXPECT_EQ(12, pShared->GetCallId());
    CContact target;
    target = *pShared;
    // Assignment takes the field values along, unlike the copy made with false above.
    EXPECT_EQ(7, target.GetFieldCount());
    EXPECT_EQ(2, pShared->GetRefCount());  // assignment leaves the counts alone
}

TEST_F(RuntimeContactTest, LogLinesByChannel)
{
    CContact contact = Contact();
    contact.SetTaskId(12);
    contact.UpdateFromProperties(Props({{u"qelPhone", u"555"}, {u"Mail", u"a@example.org"}}));
    CString str;
    // Channel 3 has no log line, so the returned text is empty.
    EXPECT_TRUE(contact.FormatForLog(str, 3).IsEmpty());
    contact.FormatForLog(str, 1);
    // A result of 0 from Find ties the expected text to the start of the line, so the order of the
    // parts counts as well as their values. The project and the appointment importance read -1
    // when they were never set.
    EXPECT_EQ(0, str.Find(u"List ID: 7, Contact ID: 3, Task ID: 12, Interview ID: 0, Project ID: -1, Telephone: 555, "
                          u"External Unique ID: , CLI: , User Priority: 0.000, Telephony working priority: 0.000, "
                          u"Appointment Importance: -1, Appointment (any): no, Appointment (now): no, Call now: no, "))
        << str.ToUtf8();
    // Fields without a value are still listed with their name, so the columns stay the same from
    // contact to contact.
    EXPECT_NE(-1, str.Find(u", [Phone]: 555, [Mobile]: , [Work]: , [Mail]: a@example.org, [Zone]: , [Age]: ")) << str.ToUtf8();
    contact.FormatForLog(str, 2);
    // The web line shows the e-mail address in place of the telephone and leaves out the CLI and
    // the appointment parts at this point.
    EXPECT_EQ(0, str.Find(u"List ID: 7, Contact ID: 3, Task ID: 12, Interview ID: 0, Project ID: -1, Email: a@example.org, "
                          u"External Unique ID: , User Priority: 0.000, Web working priority: 0.000, Quota category: "))
        << str.ToUtf8();

    // A contact whose values do not match the list's fields gets no field part.
    CContact bare = Contact();
    // One value stands against the seven fields of list 7, so names and values cannot be paired.
    bare.SetFieldValue(0, _variant_t(static_cast<int32_t>(1)));
    bare.FormatForLog(str, 1);
    EXPECT_EQ(-1, str.Find(u"[Phone]"));
}

}  // namespace
