// The parts of a contact list: field definitions with their type mappings and external forms, the shared
// run-time state and its accessors through the list, mailing options, mails, event scripts and list jobs.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "db/ado/ado.h"
#include "model/jobs/contactlistjobemail.h"
#include "model/jobs/contactlistjobswitchcontactmode.h"
#include "model/jobs/contactlistjobupdatedata.h"
#include "model/core/masterkey.h"
#include "model/core/stringtable.h"
#include "model/lists/contactlist.h"
#include "model/jobs/joblink.h"
#include "model/jobs/jobschedule.h"
#include "model/lists/contactlistsharedstate.h"
#include "model/quota/quotaqel.h"
#include "model/settings/timezonematchingset.h"
#include "model/tasks/project.h"
#include "model/tasks/surveytask.h"
#include "tevcmn/timetools.h"
#include "model/tests/xmltestutil.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/quota.h"
#include "testsupport/assertcount.h"

// The file's own namespace keeps its using-directive from the files compiled with it.
namespace contactlistpartstest {

namespace {

using namespace ado;

// Exercises the building blocks of a contact list first as plain values and then through the list
// and the registries. Most tests fill an object, write it as XML, property list or text, load the
// result into a fresh object and compare the two, adding malformed input where the reader has to
// drop something. Expected assertions are counted in g_nAsserts inside a CScopedAssertCount scope.
// The tests on ContactListRegistryTest add lists, projects, tasks, schedules and zone sets to
// process-wide registries, which the fixture empties after each test.
CContactListField MakeField(const char16_t* pszName, LONG nType, LONG nSize)
{
    CContactListField field;
    field.SetName(CString(pszName));
    field.SetType(nType);
    field.SetSize(nSize);
    return field;
}

// The result of Parse is a temporary that lives only until this statement ends, so LoadFromXml has
// to take what it needs during the call. The object is loaded in place, which lets tests check
// what a second load replaces.
template <class T>
void LoadXml(T& object, const CString& strXml)
{
    object.LoadFromXml(xmltest::Parse(strXml).get());
}

// ---- Field definition -----------------------------------------------------------------------------------

TEST(ContactListFieldDefinition, TypeMappingsFollowTheTypeTable)
{
    struct SRow {
        LONG nType;
        VARTYPE vt;
        int nAdoAnsi;
        int nAdoUnicode;
        bool bNumeric;
    };
    // Only types 10 and 12 depend on the Unicode argument, and they are also the only ones that
    // are not numeric; boolean and date count as numeric. Type 3 is a 16-bit variant but shares
    // adInteger with type 4, so the ADO type alone does not lead back to the field type.
    const SRow rows[] = {
        {1, VT_BOOL, adBoolean, adBoolean, true},     {3, VT_I2, adInteger, adInteger, true},
        {4, VT_I4, adInteger, adInteger, true},       {5, VT_CY, adCurrency, adCurrency, true},
        {7, VT_R8, adDouble, adDouble, true},         {8, VT_DATE, adDBTimeStamp, adDBTimeStamp, true},
        {10, VT_BSTR, adVarChar, adVarWChar, false},  {12, VT_BSTR, adLongVarChar, adLongVarWChar, false},
        {16, VT_I8, adBigInt, adBigInt, true},
    };
    for (const SRow& row : rows) {
        const CContactListField field = MakeField(u"f", row.nType, 10);
        EXPECT_EQ(field.GetVariantType(), row.vt) << row.nType;
        EXPECT_EQ(field.GetAdoType(false), row.nAdoAnsi) << row.nType;
        EXPECT_EQ(field.GetAdoType(true), row.nAdoUnicode) << row.nType;
        EXPECT_EQ(field.IsNumericType(), row.bNumeric) << row.nType;
    }
    // Codes without a mapping assert and answer 0; an unknown ADO type makes the field undefined.
    CScopedAssertCount asserts;
    // Type 9 is asked for its variant type and type 2 for its ADO type; each call adds one
    // assertion, which makes the two compared below.
    EXPECT_EQ(MakeField(u"f", 9, 0).GetVariantType(), 0);
    EXPECT_EQ(MakeField(u"f", 2, 0).GetAdoType(true), 0);
    EXPECT_EQ(g_nAsserts, AssertsInDebug(2));
    EXPECT_EQ(MakeField(u"f", 99, 0).GetTypeText(), MakeField(u"f", 9, 0).GetTypeText());

    // This direction is not the inverse of the table above: adNumeric becomes type 16, whose own
    // ADO type is adBigInt, and adSmallInt becomes type 3, which writes adInteger. An ADO type
    // without a counterpart, here adGUID, gives -1.
    const std::pair<int, LONG> ado[] = {{adSmallInt, 3}, {adUnsignedInt, 4}, {adSingle, 7}, {adCurrency, 5},
                                        {adDate, 8},     {adNumeric, 16},    {adBinary, 9},  {adWChar, 10},
                                        {adLongVarWChar, 12}, {adLongVarBinary, 17}, {adGUID, -1}};
    for (const auto& [nAdo, nType] : ado) {
        // The field starts with type 0, which is none of the expected results, so a call that left
        // the type alone would fail every row.
        CContactListField field = MakeField(u"f", 0, 0);
        field.SetTypeFromAdoType(nAdo);
        EXPECT_EQ(field.GetType(), nType) << nAdo;
    }
}

TEST(ContactListFieldDefinition, EncryptedColumnsAreBinaryOfPaddedSize)
{
    struct SRow {
        LONG nType;
        LONG nSize;
        int nAdo;
        LONG nColumnSize;
    };
    // The sizes fit two bytes per character, rounded up to a multiple of 16, plus 16 more: 50
    // characters are 100 bytes, then 112, then 128. 504 characters give 1008 + 16 = 1024, while
    // 505 give 1010, then 1024, then 1040, and are answered with NO_FIXED_SIZE. 0x3FFFFFFF
    // characters are 2147483646 bytes, which rounding up would carry past a 32-bit LONG.
    const SRow rows[] = {
        {1, 0, adBinary, 32},   {4, 0, adBinary, 32},       {16, 0, adBinary, 32},
        {10, 50, adVarBinary, 128}, {10, 504, adVarBinary, 1024}, {10, 505, adVarBinary, CContactListField::NO_FIXED_SIZE},
        {12, 0, adVarBinary, 16},   {12, 0x3FFFFFFF, adVarBinary, CContactListField::NO_FIXED_SIZE},
    };
    for (const SRow& row : rows) {
        CContactListField field = MakeField(u"f", row.nType, row.nSize);
        field.SetEncrypted(true);
        EXPECT_EQ(field.GetColumnAdoType(true), row.nAdo) << row.nType << "/" << row.nSize;
        EXPECT_EQ(field.GetColumnSize(), row.nColumnSize) << row.nType << "/" << row.nSize;
    }
    CScopedAssertCount asserts;
    CContactListField binary = MakeField(u"f", 9, 10);
    binary.SetEncrypted(true);
    EXPECT_EQ(binary.GetColumnSize(), CContactListField::NO_FIXED_SIZE);
    // Without encryption the column size is the field size itself: 50 stays 50.
    EXPECT_EQ(MakeField(u"f", 10, 50).GetColumnSize(), 50);

    // The unique-id role is added second, after a role that does not affect the name, so the
    // lookup cannot rely on the first role alone. The argument decides whether the role's fixed
    // column name replaces the field's own name.
    CContactListField roles = MakeField(u"Mine", 10, 20);
    roles.AddRole(CContactListField::ROLE_PHONE_NUMBER, 0);
    roles.AddRole(CContactListField::ROLE_EXTERNAL_UNIQUE_ID, 0);
    EXPECT_EQ(roles.GetColumnName(true), CString(u"TevExternalUniqueId"));
    EXPECT_EQ(roles.GetColumnName(false), CString(u"Mine"));
}

// The number of colon-separated parts decides how an entry is read. Five parts carry no roles, in
// six the last part holds the roles, and in seven the sixth is the encryption flag and the seventh
// the roles.
TEST(ContactListFieldDefinition, TextFormsReadTheirOlderShapes)
{
    std::vector<CContactListField> fields;
    EXPECT_EQ(CContactListField::FieldsToText({CContactListField()}), CString(u":0:0:0:0:0:0;"));
    EXPECT_EQ(CContactListField::FieldsToText({}), CString(u"0"));
    // Empty text is refused, while the single character 0 is the valid form of an array without
    // fields. Callers can thus tell a missing text from an empty array.
    EXPECT_FALSE(CContactListField::FieldsFromText(fields, CString()));
    EXPECT_TRUE(CContactListField::FieldsFromText(fields, u"0"));
    EXPECT_TRUE(fields.empty());

    ASSERT_TRUE(CContactListField::FieldsFromText(fields, u"a:10:20:1:0;"));
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_TRUE(fields[0].IsDynamic());
    EXPECT_EQ(fields[0].GetSize(), 20);
    EXPECT_EQ(fields[0].GetRoleCount(), 0);
    // With six parts the final 5 is a role and not an encryption flag, so the field must come out
    // unencrypted.
    ASSERT_TRUE(CContactListField::FieldsFromText(fields, u"a:10:20:1:0:5;"));
    EXPECT_EQ(fields[0].GetRolesText(), CString(u"5"));
    EXPECT_FALSE(fields[0].IsEncrypted());
    // The last entry has only two parts and is dropped without failing the whole text. In the
    // second entry 65541 is 1 * 65536 + 5, role 5 with order 1; the order sits above the low 16
    // bits.
    ASSERT_TRUE(CContactListField::FieldsFromText(fields, u"a:10:20:1:0:1:3;b:4:0:0:1:0:2,65541;x:1;"));
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_TRUE(fields[0].IsEncrypted());
    EXPECT_TRUE(fields[0].HasRole(CContactListField::ROLE_EMAIL_ADDRESS));
    EXPECT_EQ(CContactListField::FieldsToText(fields), CString(u"a:10:20:1:0:1:3;b:4:0:0:1:0:2,65541;"));

    CContactListField one;
    one.FromText(MakeField(u"n", 7, 8).ToText());
    EXPECT_TRUE(one.HasSameColumn(MakeField(u"n", 7, 8)));
    CContactListField roles;
    // A role of 0 means no role, so it is skipped and the two others remain; it does not end the
    // list.
    roles.SetRolesText(u"2,0,3");
    EXPECT_EQ(roles.GetRoleCount(), 2);
}

TEST(ContactListFieldDefinition, XmlAndPropertyListCarryEverythingButTheKey)
{
    SetMasterEncryptionKey(u"field test master key");
    CContactListField field = MakeField(u"Name & <Co>", 10, 40);
    field.SetDynamic(true);
    field.SetEncrypted(true);
    field.AddRole(CContactListField::ROLE_PHONE_NUMBER, 0);
    field.AddRole(CContactListField::ROLE_ADDITIONAL_PHONE_NUMBER, 1);
    // A field without a key would make the later checks for missing key data pass for the wrong
    // reason, so the test stops here if none was made.
    ASSERT_TRUE(field.GenerateEncryptionKey());

    const CString strXml = CXmlSerializable::ObjectToXml(&field);
    // Role 2 with order 0 is written as plain 2, and role 5 with order 1 as 65536 + 5 = 65541.
    EXPECT_NE(strXml.Find(u"ListFieldRoles=\"2,65541\""), -1) << xmltest::U8(strXml);
    CContactListField read;
    LoadXml(read, strXml);
    EXPECT_TRUE(read.HasSameColumn(field));
    EXPECT_EQ(read.GetRolesText(), field.GetRolesText());
    EXPECT_TRUE(read.IsEncrypted());
    // The encryption flag travels but the key does not. A field loaded this way says it is
    // encrypted and still has no key data, so its key has to come from somewhere else.
    EXPECT_FALSE(read.HasEncryptionKeyData());

    CPropertyList list;
    // The field puts the underscore between prefix and name itself, giving F0_SFT. The mail,
    // option and event forms further down take a prefix that already ends in one.
    field.ToPropertyList(list, u"F0");
    EXPECT_TRUE(list.HasProperty(u"F0_SFT"));
    CContactListField fromList;
    fromList.FromPropertyList(list, u"F0");
    EXPECT_TRUE(fromList.HasSameColumn(field));
    EXPECT_EQ(fromList.GetRolesText(), field.GetRolesText());
    EXPECT_FALSE(fromList.HasEncryptionKeyData());

    // A copy owns an equal key of its own.
    CContactListField copy(field);
    // Both checks are needed: the first shows that the copied definition is equal, the second that
    // the copy points to a key object of its own, so replacing one field's key cannot reach the
    // other.
    EXPECT_TRUE(copy.IsSameDefinition(field));
    EXPECT_NE(copy.GetEncryptionKey().get(), field.GetEncryptionKey().get());
}

TEST(ContactListFieldDefinition, ArraysArePairedByNameIgnoringCase)
{
    const std::vector<CContactListField> a = {MakeField(u"A", 10, 5), MakeField(u"B", 4, 0)};
    // The expected answer here is false: b and a against A and B count as different arrays. The
    // next line has the same fields in exact spelling but swapped order and is equal, so order is
    // ignored while the case of a name is not.
    EXPECT_TRUE(CContactListField::CompareFieldArrays(a, {MakeField(u"b", 4, 0), MakeField(u"a", 10, 5)}, true) == false);
    EXPECT_TRUE(CContactListField::CompareFieldArrays(a, {MakeField(u"B", 4, 0), MakeField(u"A", 10, 5)}, true));
    CContactListField dynamicB = MakeField(u"B", 4, 0);
    dynamicB.SetDynamic(true);
    // The third argument decides whether the dynamic flag matters. With true a field that differs
    // only in that flag still matches; with false it does not.
    EXPECT_TRUE(CContactListField::CompareFieldArrays(a, {dynamicB, MakeField(u"A", 10, 5)}, true));
    EXPECT_FALSE(CContactListField::CompareFieldArrays(a, {dynamicB, MakeField(u"A", 10, 5)}, false));
    EXPECT_FALSE(CContactListField::CompareFieldArrays(a, {MakeField(u"A", 10, 5)}, true));

    CContactListField x = MakeField(u"x", 1, 1), y = MakeField(u"x", 1, 1);
    x.AddRole(2, 0);
    x.AddRole(3, 0);
    y.AddRole(3, 0);
    y.AddRole(2, 0);
    // Both fields hold roles 2 and 3, but added in opposite order. The definition compares roles
    // as a sequence, so they differ.
    EXPECT_FALSE(x.IsSameDefinition(y));
}

// ---- Shared state and the list's accessors --------------------------------------------------------------

TEST(ContactListSharedState, NewStateAndItsWriteOnlyXml)
{
    CContactListSharedState state(7);
    EXPECT_EQ(state.GetTelephonyState(), 1);
    EXPECT_EQ(state.GetMailingState(), 1);
    EXPECT_TRUE(state.IsIdle());
    EXPECT_FALSE(state.IsBusy());
    EXPECT_EQ(state.GetLockTimeout(), 10000u);

    // The mail number is kept only for some states. State 2 stores 0 instead of the 5 given, state
    // 3 stores the 2, and state -1 leaves the stored number alone, which is why the XML below
    // still shows 2 and not 9.
    state.SetMailingState(2, 5);
    EXPECT_EQ(state.GetMailingStateMailNumber(), 0);
    EXPECT_TRUE(state.IsMailingActive());
    state.SetMailingState(3, 2);
    EXPECT_EQ(state.GetMailingStateMailNumber(), 2);
    state.SetMailingState(-1, 9);
    EXPECT_FALSE(state.IsMailingActive());

    // The answer tells whether the count changed, so repeating the same number gives false. Each
    // channel has its own count, and the web count stays 0.
    EXPECT_TRUE(state.SetAvailableContacts(12, CContactListSharedState::CHANNEL_TELEPHONY));
    EXPECT_FALSE(state.SetAvailableContacts(12, CContactListSharedState::CHANNEL_TELEPHONY));
    EXPECT_EQ(state.GetAvailableContacts(CContactListSharedState::CHANNEL_WEB), 0u);
    {
        CScopedAssertCount asserts;
        // 5 is not a channel. The setter and the getter each assert once, and neither touches a
        // stored count.
        EXPECT_FALSE(state.SetAvailableContacts(3, 5));
        EXPECT_EQ(state.GetAvailableContacts(5), 0u);
        EXPECT_EQ(g_nAsserts, AssertsInDebug(2));
    }
    state.SetLoading(true);
    // Busy and idle are not opposites: the state is busy while loading, yet the XML below has Idle
    // and Loading both true.
    EXPECT_TRUE(state.IsBusy());
    state.SetDefaultRemotePath(u"/data/a&b");

    const CString strXml = CXmlSerializable::ObjectToXml(&state);
    // The whole element is compared, so a new attribute, a renamed one or another order fails
    // here. The attributes stand in alphabetical order.
    EXPECT_EQ(xmltest::U8(strXml),
              "<ObjectState AvailableContacts=\"0\" AvailableContactsTelephony=\"12\" AvailableContactsWeb=\"0\" "
              "ContactsBeingExported=\"false\" ContactsBeingImported=\"false\" DataBeingUpdated=\"false\" "
              "DefaultRemotePath=\"/data/a&amp;b\" ExportingFields=\"false\" HasSchedules=\"false\" Idle=\"true\" "
              "Loading=\"true\" MailingPaused=\"false\" MailingQueued=\"false\" MailingState=\"-1\" "
              "MailingStateMailNumber=\"2\" MailingWaiting=\"false\" TelephonyState=\"1\" "
              "UsedAsDoNotContactList=\"false\" UsingDynamicFields=\"false\" />");
    CContactListSharedState other(8);
    // Loading the element must change nothing: the source was loading and had 12 telephony
    // contacts, while the reader keeps false and 0. Run-time state is written for others to see
    // and is not taken over from XML.
    LoadXml(other, strXml);
    EXPECT_FALSE(other.IsLoading());
    EXPECT_EQ(other.GetAvailableContacts(CContactListSharedState::CHANNEL_TELEPHONY), 0u);
}

// Counts the two hooks the list calls after a state change. They are const, hence the mutable
// counters. Copying a list copies the counters too, but the counts are checked on the original.
class CCountingList : public CContactListBase {
public:
    using CContactListBase::CContactListBase;
    mutable int m_nNotified = 0;
    mutable int m_nRefreshed = 0;

protected:
    void NotifyStateChanged() const override { ++m_nNotified; }
    void RefreshGroupViews() const override { ++m_nRefreshed; }
};

TEST(ContactListState, AccessorsGoThroughTheSharedStateAndNotify)
{
    // A list without a shared state answers -1 for its states, keeps the lock timeout of 10000,
    // and refuses changes with false and without any notification.
    CCountingList unstored(0);
    EXPECT_EQ(unstored.GetTelephonyState(), -1);
    EXPECT_EQ(unstored.GetMailingStateMailNumber(), -1);
    EXPECT_EQ(unstored.GetLockTimeout(), 10000u);
    EXPECT_FALSE(unstored.SetLoading(true));
    EXPECT_FALSE(unstored.SetAvailableContacts(4, 1));
    EXPECT_EQ(unstored.m_nNotified, 0);
    CString strAvailability;
    unstored.GetAvailabilityProperties(strAvailability);
    const CPropertyList availability(strAvailability, false);
    // The three counts are written even without a state. The fallback of -1 in the next check
    // would reveal a missing property, so the 0 is really there.
    EXPECT_EQ(availability.GetCount(), 3);
    EXPECT_EQ(availability.GetPropertyLong(u"AvTel", -1), 0);

    CCountingList list(5);
    list.SetObjectState(std::make_shared<CContactListSharedState>(5));
    CCountingList version(list);  // shares the state
    // A new state already has telephony state 1, so this call changes nothing and still succeeds
    // and notifies. The setter does not compare old and new value, unlike the setter for available
    // contacts.
    EXPECT_TRUE(list.SetTelephonyState(1));
    EXPECT_EQ(list.m_nNotified, 1);
    EXPECT_EQ(list.m_nRefreshed, 1);
    EXPECT_TRUE(list.SetMailingState(3, 4));
    EXPECT_EQ(version.GetMailingStateMailNumber(), 4);
    EXPECT_TRUE(version.IsMailingActive());
    EXPECT_TRUE(list.SetMailingPaused(true));
    EXPECT_TRUE(version.IsMailingPaused());

    // The counter restarts so that the lines below can show three different rules. An unchanged
    // contact count gives false and no notice, an unchanged do-not-contact flag gives true and no
    // notice, and a changed dynamic-fields flag gives true but never raises a notice.
    list.m_nNotified = 0;
    EXPECT_TRUE(list.SetAvailableContacts(9, 2));
    EXPECT_FALSE(list.SetAvailableContacts(9, 2));
    EXPECT_EQ(list.m_nNotified, 1);
    EXPECT_TRUE(list.SetUsedAsDoNotContactList(false));
    EXPECT_EQ(list.m_nNotified, 1);
    EXPECT_TRUE(list.SetUsedAsDoNotContactList(true));
    EXPECT_EQ(list.m_nNotified, 2);
    EXPECT_TRUE(list.SetUsingDynamicFields(true));
    EXPECT_EQ(list.m_nNotified, 2);
    EXPECT_TRUE(version.IsUsingDynamicFields());
    list.GetAvailabilityProperties(strAvailability);
    CPropertyList counts(strAvailability, false);
    // Channel 2 is the web channel: the 9 set above appears under AvWeb.
    EXPECT_EQ(counts.GetPropertyLong(u"AvWeb", -1), 9);
}

TEST(ContactListState, MailFilterScriptsByKindAndNumber)
{
    CScopedAssertCount asserts;
    CContactListBase list(3);
    // The first argument is the kind of mail and the second its number. Kind 2 does not exist and
    // kind 1 has no mail 2 here, so each of those two reads asserts once and gives an empty
    // script.
    list.SetMailDynamicFilterScript(0, 0, u"[A] = 1");
    list.SetMailDynamicFilterScript(1, 1, u"[B] = 2");
    EXPECT_EQ(list.GetMailDynamicFilterScript(0, 0), CString(u"[A] = 1"));
    EXPECT_EQ(list.GetMailDynamicFilterScript(1, 1), CString(u"[B] = 2"));
    EXPECT_EQ(list.GetMailDynamicFilterScript(2, 1), CString());
    EXPECT_EQ(list.GetMailDynamicFilterScript(1, 2), CString());
    EXPECT_EQ(g_nAsserts, AssertsInDebug(2));
}

// ---- Mailing options, mails, mailing parameters ---------------------------------------------------------

CMailingOptions SampleOptions()
{
    // The values touch the SMTP part, the POP3 part and the bounce delays, which the XML writes as
    // separate elements, so a part lost in any form makes the comparison fail.
    CMailingOptions options;
    options.SetSMTPServer(u"smtp.example");
    options.SetSMTPPort(587);
    options.SetSMTPPassword(u"ENC:abc");
    options.SetPOP3Port(995);
    options.SetCheckBouncedMails(true);
    options.SetReturnPathPrefix(u"bounce+");
    options.SetBounceRetryDelaysText(u"24,48");
    options.SetUnsubscribeListId(12);
    return options;
}

TEST(MailingOptions, DefaultsDelaysAndComparisons)
{
    CMailingOptions options;
    EXPECT_FALSE(options.IsDeleteUnrecognizedEmailEnabled());
    EXPECT_TRUE(options.GetBounceRetryDelaysText().IsEmpty());
    // A threshold of 0 switches the deletion on, so 0 must not be used to mean off.
    options.SetDeleteUnrecognizedEmailThreshold(0);
    EXPECT_TRUE(options.IsDeleteUnrecognizedEmailEnabled());
    // The user name is not trimmed: a single blank is enough to count as authentication.
    options.SetSMTPUserName(u" ");
    EXPECT_TRUE(options.UsesSMTPAuthentication());

    // Delays are compared without regard to order but with regard to repetition: 24,48 equals
    // 48,24, while 24 and 24,24 differ.
    CMailingOptions a, b;
    a.SetBounceRetryDelaysText(u"24,48");
    b.SetBounceRetryDelaysText(u"48,24");
    EXPECT_TRUE(a.IsBounceRetryDelaysEqual(b));
    a.SetBounceRetryDelaysText(u"24");
    b.SetBounceRetryDelaysText(u"24,24");
    EXPECT_FALSE(a.IsBounceRetryDelaysEqual(b));
    // The assignment makes the delays equal again, leaving the POP3 interval as the only
    // difference.
    b = a;
    b.SetPOP3Interval(11);
    EXPECT_FALSE(a.IsEqualTo(b));
}

TEST(MailingOptions, XmlPropertyListAndDifference)
{
    const CMailingOptions options = SampleOptions();
    const CString strXml = CXmlSerializable::ObjectToXml(&options);
    EXPECT_NE(strXml.Find(u"<BounceRetryDelays Ids=\"24,48\" />"), -1) << xmltest::U8(strXml);
    EXPECT_NE(strXml.Find(u"<SMTPSettings "), -1);
    EXPECT_NE(strXml.Find(u"<POP3Settings "), -1);
    CMailingOptions read;
    LoadXml(read, strXml);
    EXPECT_TRUE(read.IsEqualTo(options));

    CMailingOptions fromText;
    fromText.SetFromPropertyListString(options.GetPropertyListString());
    EXPECT_TRUE(fromText.IsEqualTo(options));
    CPropertyList prefixed;
    options.ToPropertyList(prefixed, u"MO_");
    EXPECT_TRUE(prefixed.HasProperty(u"MO_SMTPSrv"));
    CMailingOptions withoutDelays = options;
    // An empty property list clears the delays instead of leaving the previous 24 and 48 in place.
    withoutDelays.FromPropertyList(CPropertyList(), CString());
    EXPECT_TRUE(withoutDelays.GetBounceRetryDelays().empty());

    CMailingOptions otherPort = options;
    otherPort.SetPOP3Port(110);
    // The difference holds only the groups that changed: another POP3 port writes the POP3 element
    // and leaves the SMTP element out.
    const CString strDelta = CXmlSerializable::WriteDeltaXml(&otherPort, &options);
    EXPECT_NE(strDelta.Find(u"<POP3Settings "), -1) << xmltest::U8(strDelta);
    EXPECT_EQ(strDelta.Find(u"SMTPSettings"), -1) << xmltest::U8(strDelta);
    CMailingOptions otherDelays = options;
    otherDelays.SetBounceRetryDelaysText(u"1");
    // Changed delays do not appear in the difference, although they count in IsEqualTo. Whoever
    // applies only a difference keeps the old delays.
    EXPECT_EQ(CXmlSerializable::WriteDeltaXml(&otherDelays, &options).Find(u"BounceRetryDelays"), -1);

    // The first attribute counts, whatever its name.
    CMailingOptions delays;
    LoadXml(delays, u"<MailingOptions><BounceRetryDelays Other=\"5,6\" /></MailingOptions>");
    EXPECT_EQ(delays.GetBounceRetryDelaysText(), CString(u"5,6"));
}

TEST(MailingOptions, CurrentOptionsAreReplacedWholeUnderTheLock)
{
    // The current options belong to the whole process. They are saved here and put back at the end
    // so that other tests find them unchanged.
    const CMailingOptions before = CMailingOptions::GetCurrentOptions();
    const CMailingOptions sample = SampleOptions();
    // The writer alternates between two complete sets, the defaults on even rounds and the sample
    // on odd ones. A read that mixed them, such as the sample's SMTP server with the default POP3
    // port, would equal neither.
    std::thread writer([&] {
        for (int i = 0; i < 200; ++i) CMailingOptions::SetCurrentOptions(i % 2 ? sample : CMailingOptions());
    });
    for (int i = 0; i < 200; ++i) {
        const CMailingOptions read = CMailingOptions::GetCurrentOptions();
        EXPECT_TRUE(read.IsEqualTo(sample) || read.IsEqualTo(CMailingOptions()));
    }
    // The writer has to be finished before the sample is set and read back, or a late write could
    // replace it. It also uses the local sample by reference and must not outlive it.
    writer.join();
    CMailingOptions::SetCurrentOptions(sample);
    CMailingOptions copy;
    CMailingOptions::ReadCurrentOptions(copy);
    EXPECT_TRUE(copy.IsEqualTo(sample));
    CMailingOptions::SetCurrentOptions(before);
}

TEST(ContactListMail, XmlAndPropertyListForms)
{
    CContactListMail mail;
    // The quotes, the ampersand and the characters outside ASCII have to survive the XML, and the
    // bar in the first attachment has to survive the property list, where a bar separates path
    // from flag.
    mail.SetTemplatePath(u"/t/\"invite\" & \u00e9\u4e2d.html");
    mail.SetSubject(u"Hello");
    mail.AddAttachment(u"/a|b.txt", true);
    mail.AddAttachment(u"/c.pdf", false);
    const CString strXml = CXmlSerializable::ObjectToXml(&mail);
    CContactListMail read;
    LoadXml(read, strXml);
    EXPECT_TRUE(read.IsEqual(mail)) << xmltest::U8(strXml);

    CContactListMail empty;
    EXPECT_NE(CXmlSerializable::ObjectToXml(&empty).Find(u"<Attachments></Attachments>"), -1)
        << xmltest::U8(CXmlSerializable::ObjectToXml(&empty));

    CScopedAssertCount asserts;
    // An attachment needs exactly two attributes: the first entry has three, the second has one,
    // and both are skipped. The third is accepted although its element is called A and its
    // attribute names use another case, but its value True is not the literal true, so the flag
    // stays off. The two attachments loaded earlier are gone.
    LoadXml(read, u"<MailTemplate><Attachments><Attachment Path=\"x\" Dynamic=\"true\" Extra=\"1\" />"
                  u"<Attachment Path=\"y\" /><A PATH=\"z\" dynamic=\"True\" /></Attachments></MailTemplate>");
    ASSERT_EQ(read.GetAttachmentCount(), 1);
    EXPECT_EQ(read.GetAttachment(0).m_strPath, CString(u"z"));
    EXPECT_FALSE(read.GetAttachment(0).m_bDynamic);

    CContactListMail fromText;
    // Kind 1 with number 2 gives the prefix RM2_, so the same two numbers must be passed for
    // writing and for reading.
    fromText.SetFromPropertyListString(mail.GetPropertyListString(1, 2), 1, 2);
    EXPECT_TRUE(fromText.IsEqual(mail));
    EXPECT_NE(mail.GetPropertyListString(1, 2).Find(u"RM2_Templ"), -1);
    CPropertyList list;
    list.SetProperty(u"P_Templ", u"");
    list.SetProperty(u"P_Subj", u"");
    list.SetProperty(u"P_DFlt", u"");
    list.SetProperty(u"P_AttCount", int32_t(2));
    // The text is split at the last bar, so a|b|D is the path a|b with the dynamic mark. Only a
    // mark of exactly D counts; DD leaves the flag off.
    list.SetProperty(u"P_Att0", u"a|b|D");
    list.SetProperty(u"P_Att1", u"c|DD");
    fromText.FromPropertyList(list, u"P_");
    ASSERT_EQ(fromText.GetAttachmentCount(), 2);
    EXPECT_EQ(fromText.GetAttachment(0).m_strPath, CString(u"a|b"));
    EXPECT_TRUE(fromText.GetAttachment(0).m_bDynamic);
    EXPECT_FALSE(fromText.GetAttachment(1).m_bDynamic);
}

TEST(ContactListMailingParameters, PropertyListMakesTheSpanValid)
{
    CContactListMailingParameters parameters;
    parameters.m_nType = 1;
    parameters.m_nMailNumber = 3;
    parameters.SetTimeSinceLastReminderMinutes(90);
    parameters.m_bIncludeTelephonyContacts = true;
    // Entries are split at semicolons and must be exactly one pair: x has no second number and
    // 2:3:4 has one too many, so two pairs remain.
    parameters.SetFromFilterResultsText(u"1:0;x;2:3:4;5:6");
    EXPECT_EQ(parameters.GetFilterResultsText(), CString(u"1:0;5:6;"));
    CContactListMailingParameters read;
    read.SetFromPropertyListString(parameters.GetPropertyListString());
    EXPECT_TRUE(read.IsEqual(parameters));

    CContactListMailingParameters keep;
    // Reading a list that lacks the time must still leave a valid span, so later code can use it
    // without checking the status first.
    keep.FromPropertyList(CPropertyList());
    EXPECT_EQ(keep.m_odtsTimeSinceLastReminder.GetStatus(), COleDateTimeSpan::valid);
}

// ---- Event scripts --------------------------------------------------------------------------------------

TEST(ContactListEvent, NamesKindsAndParameterCatalogue)
{
    // Event types run from 0 to 9, so 10 is the first value past the end and has no name.
    EXPECT_TRUE(CContactListEventBase::GetEventTypeName(10).IsEmpty());
    CString strExpected;
    strExpected.Format(LoadStringText(62984).GetString(), LoadStringText(62895).GetString());
    EXPECT_EQ(CContactListEventBase::GetEventTypeName(EventInvitationFailed), strExpected);
    // The position in the array is the event type. Types 0, 1 and 8 are the ones that are not mail
    // events.
    const bool mail[] = {false, false, true, true, true, true, true, true, false, true};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(CContactListEventBase::IsMailEventType(i), mail[i]) << i;

    std::vector<CContactListEventParameter> params;
    // No list has the id -77, so the result shows the fixed names alone: 7 of the system with its
    // heading, 4 for the bounced mail, 6 of the list, and the heading ListFields with nothing
    // below it.
    CContactListEventBase::GetEventParameters(-77, EventMailBounced, params, true);
    std::vector<CString> names;
    for (const auto& p : params) names.push_back(p.m_strName);
    const std::vector<CString> expected = {u"System", u"System.EventID", u"System.EventName", u"System.EventDate",
                                           u"System.EventTime", u"System.TaskID", u"System.TaskName", u"System.MailNumber",
                                           u"System.DSNStatus", u"System.BounceReason", u"System.BounceMail", u"List",
                                           u"List.ID", u"List.ContactID", u"List.Phone", u"List.Email", u"List.ExternalID",
                                           u"ListFields"};
    EXPECT_EQ(names, expected);
    // The vector is emptied so that the count below belongs to the second call alone.
    params.clear();
    CContactListEventBase::GetEventParameters(-77, EventContactDelivered, params, false);
    EXPECT_EQ(params.size(), 7u + 5u + 7u + 1u);
}

TEST(ContactListEvent, XmlAndPropertyListRoundTrips)
{
    CContactListEvent event(EventCallResult);
    event.SetDSN(u"dsn");
    event.SetActionCode(u"UPDATE t SET x = [List.ID]");
    CContactListEvent read;
    LoadXml(read, CXmlSerializable::ObjectToXml(&event));
    EXPECT_TRUE(read.IsEqual(event));
    CContactListEvent other(event);
    // The action code is compared with its case: update instead of UPDATE makes the events differ
    // even though SQL reads both alike.
    other.SetActionCode(u"update t SET x = [List.ID]");
    EXPECT_FALSE(other.IsEqual(event));

    CPropertyList list;
    event.ToPropertyList(list, u"Evt1_");
    CContactListEvent fromList;
    EXPECT_TRUE(fromList.FromPropertyList(list, u"Evt1_"));
    EXPECT_TRUE(fromList.IsEqual(event));
    // The answer tells whether anything was stored under the prefix, which lets a caller skip
    // events that are absent.
    EXPECT_FALSE(fromList.FromPropertyList(list, u"Evt2_"));
}

// ---- List jobs ------------------------------------------------------------------------------------------

TEST(ContactListJobs, EmailJobAttributes)
{
    CContactListJobEmail job;
    const CString strDefault = CXmlSerializable::ObjectToXml(&job);
    EXPECT_NE(strDefault.Find(u"EmailType=\"0\""), -1) << xmltest::U8(strDefault);
    EXPECT_NE(strDefault.Find(u"MinTimeSinceLastCall=\"0\""), -1);
    EXPECT_NE(strDefault.Find(u"TelIncludeSettings=\"0\""), -1);
    CContactListJobEmail read;
    LoadXml(read, strDefault);
    EXPECT_EQ(read.GetMailingParameters().m_nType, 0);

    // One attribute carries both kind and number: kind 0 is written as EmailType 0, and kind 1
    // with mail number 3 as EmailType 3. The reader has to split it again, which the comparison
    // below checks.
    job.GetMailingParameters().m_nType = 1;
    job.GetMailingParameters().m_nMailNumber = 3;
    job.GetMailingParameters().SetTimeSinceLastReminderMinutes(90);
    job.GetMailingParameters().m_bIncludeTelephonyContacts = true;
    // The pairs are written in ascending order of their first number, so -1:0 comes before 5:2
    // whatever order they were given in.
    job.GetMailingParameters().SetFromFilterResultsText(u"5:2;-1:0;");
    const CString strXml = CXmlSerializable::ObjectToXml(&job);
    EXPECT_NE(strXml.Find(u"EmailType=\"3\""), -1) << xmltest::U8(strXml);
    EXPECT_NE(strXml.Find(u"TelIncludeSettings=\"2\""), -1);
    EXPECT_NE(strXml.Find(u"TelIncludeResults=\"-1:0;5:2;\""), -1);
    LoadXml(read, strXml);
    EXPECT_TRUE(read.GetMailingParameters().IsEqual(job.GetMailingParameters()));

    CContactListJobEmail fromList;
    fromList.FromPropertyList(job.ToPropertyList());
    EXPECT_TRUE(fromList.IsEqualTo(job));
}

TEST(ContactListJobs, UpdateDataJobFieldsAndForms)
{
    CContactListJobUpdateData a, b;
    // The order of the names is irrelevant, but A,A and A,B differ although both have two entries
    // and A occurs in each.
    a.SetUpdateFields({u"A", u"B"});
    b.SetUpdateFields({u"B", u"A"});
    EXPECT_TRUE(a.IsEqualTo(b));
    b.SetUpdateFields({u"A", u"A"});
    EXPECT_FALSE(a.IsEqualTo(b));
    // A carriage return precedes every name, including the first, instead of standing between
    // names.
    EXPECT_EQ(a.GetUpdateFieldsText(), CString(u"\rA\rB"));
    CContactListJobUpdateData none;
    EXPECT_TRUE(none.GetUpdateFieldsText().IsEmpty());
    // An empty text means selected fields with none chosen; it does not mean all fields.
    none.SetUpdateFieldsText(CString());
    EXPECT_EQ(none.GetFieldUpdateType(), CContactListJobUpdateData::FieldUpdateSelected);

    a.SetUpdateFields({u"x<y", u"B"});
    const CString strXml = CXmlSerializable::ObjectToXml(&a);
    EXPECT_NE(strXml.Find(u"<UpdateFields><UpdateField>x&lt;y</UpdateField><UpdateField>B</UpdateField></UpdateFields>"), -1)
        << xmltest::U8(strXml);
    CContactListJobUpdateData read;
    LoadXml(read, strXml);
    EXPECT_EQ(read.GetUpdateFields(), a.GetUpdateFields());

    CPropertyList list;
    // The count promises two names but only the first is stored. The missing one is read as an
    // empty name and keeps its place.
    list.SetProperty(u"UpdateFields", int32_t(2));
    list.SetProperty(u"UpdateField0", u"A");
    read.ReadProperties(list);
    EXPECT_EQ(read.GetUpdateFields(), (std::vector<CString>{u"A", u""}));
    // A stated count beyond the text's entries makes no more names than the text holds.
    CPropertyList huge;
    huge.SetProperty(u"UpdateFields", int32_t(2000000000));
    read.ReadProperties(huge);
    EXPECT_LE(read.GetUpdateFields().size(), 1u);
}

TEST(ContactListJobs, SwitchJobFormsAndPairText)
{
    CContactListJobSwitchContactMode job;
    job.SetSwitchContactModeType(CContactListJobSwitchContactMode::SwitchTelephonyToWeb);
    job.SetTelIncludeOptions(5);
    // Only 5:2 is a pair; the lone 7 and the triple 8:1:2 are dropped.
    job.SetCalledResultsText(u"5:2;7;8:1:2;");
    EXPECT_EQ(job.GetCalledResultsText(), CString(u"5:2;"));
    CContactListJobSwitchContactMode read;
    LoadXml(read, CXmlSerializable::ObjectToXml(&job));
    EXPECT_TRUE(read.IsEqualTo(job));

    CPropertyList list;
    job.WriteProperties(list);
    CContactListJobSwitchContactMode fromList;
    fromList.ReadProperties(list);
    EXPECT_TRUE(fromList.IsEqualTo(job));
    CPropertyList noResults;
    // The job still holds 5:2 from the read before. A property list without results empties it
    // instead of keeping the old pairs.
    fromList.ReadProperties(noResults);
    EXPECT_TRUE(fromList.GetTelIncludeCalledResults().empty());
}

// ---- The list object ------------------------------------------------------------------------------------

TEST(ContactListObject, DoNotContactTextAndFlags)
{
    CContactListBase list(5);
    // Entries are a list id and a flag number. 1:2:3 and x are dropped, and the text written back
    // ends with a comma. The number holds bits: 1 is telephone, 2 is e-mail, so the 3 of list 15
    // sets both.
    list.SetDoNotContactListsText(u"12:1,15:3,1:2:3,x,");
    EXPECT_EQ(list.GetDoNotContactListsText(), CString(u"12:1,15:3,"));
    bool bPhone = false, bEmail = false;
    EXPECT_TRUE(list.GetDoNotContactListFlags(15, &bPhone, &bEmail));
    EXPECT_TRUE(bPhone && bEmail);
    // Both pointers may be left out when only membership is of interest.
    EXPECT_FALSE(list.GetDoNotContactListFlags(99));
    list.SetDoNotContactListsText(CString());
    EXPECT_TRUE(list.GetDoNotContactListMap().empty());
}

TEST(ContactListObject, AssignedFieldsAreFoundAndClonesAreIndependent)
{
    CContactList list(5);
    CContactListField phone = MakeField(u"Phone", 10, 20);
    phone.AddRole(CContactListField::ROLE_PHONE_NUMBER, 0);
    list.SetFields({phone}, false);
    // The role is looked up once before the assignment. If the list kept the position it found,
    // the lookups after the assignment would show the old one.
    EXPECT_EQ(list.FindFieldByRole(CContactListField::ROLE_PHONE_NUMBER), 0);

    CContactList other(5);
    CContactListField mail = MakeField(u"Mail", 10, 20);
    mail.AddRole(CContactListField::ROLE_EMAIL_ADDRESS, 0);
    other.SetFields({MakeField(u"Age", 4, 0), mail}, false);
    CContactListEvent event(EventUnsubscribed);
    event.SetActionCode(u"DELETE");
    other.SetEvent(event);
    list = other;
    EXPECT_EQ(list.FindFieldByRole(CContactListField::ROLE_PHONE_NUMBER), -1);
    EXPECT_EQ(list.FindFieldByRole(CContactListField::ROLE_EMAIL_ADDRESS), 1);
    EXPECT_TRUE(list.HasEmailAddressField());
    EXPECT_FALSE(list.HasPhoneNumberField());

    // The caller owns the clone. Its event must be an object of its own, since the clone's event
    // is replaced below and the original has to stay as it was.
    std::unique_ptr<CQelObject> pClone(list.Clone());
    auto* pList = dynamic_cast<CContactList*>(pClone.get());
    ASSERT_NE(pList, nullptr);
    EXPECT_TRUE(pList->IsEqualTo(list));
    EXPECT_NE(pList->GetEvent(EventUnsubscribed).get(), list.GetEvent(EventUnsubscribed).get());
    event.SetActionCode(u"UPDATE");
    pList->SetEvent(event);
    EXPECT_FALSE(pList->IsEqualTo(list));
    CContactList assigned(5);
    assigned.AssignFrom(*pList);
    EXPECT_TRUE(assigned.IsEqualTo(*pList));
}

TEST(ContactListObject, DerivationDelayWithinHalfASecondIsEqual)
{
    CContactListBase a(0), b(0);
    // The span is counted in days, so 0.4 / 86400 is 0.4 seconds, which is within the tolerance,
    // and 0.7 seconds is beyond it.
    b.SetDerivationDelay(COleDateTimeSpan(a.GetDerivationDelay().m_span + 0.4 / 86400.0));
    EXPECT_TRUE(a.IsEqualTo(b));
    b.SetDerivationDelay(COleDateTimeSpan(a.GetDerivationDelay().m_span + 0.7 / 86400.0));
    EXPECT_FALSE(a.IsEqualTo(b));
}

// ---- What the list finds in the registries -------------------------------------------------------------

class ContactListRegistryTest : public testing::Test {
protected:
    // Several tests use the same ids, such as 5 and 12. Without this clean-up a list or task of an
    // earlier test would still be registered under its id and change what the next test finds.
    void TearDown() override
    {
        CContactList::EraseAll();
        CTimezoneMatchingSet::EraseAll();
        CSurveyTask::EraseAll(false);
        CTasks::EraseAll();
        CProject::EraseAll();
        CJobSchedule::EraseAll();
        CJobLinks::EraseAll();
    }

    // Add is checked with EXPECT because the ASSERT macros return without a value and cannot stand
    // in a function that returns one.
    static std::shared_ptr<CContactList> AddList(LONG nId, const char16_t* pszName)
    {
        auto pList = std::make_shared<CContactList>(nId);
        pList->SetName(pszName);
        EXPECT_TRUE(CContactList::Add(pList, true));
        return pList;
    }
};

TEST_F(ContactListRegistryTest, DoNotContactListsOfTheRegistryOnly)
{
    AddList(12, u"Phone DNC");
    auto pDeleted = AddList(15, u"Old DNC");
    // A stored list is changed by copying it, changing the copy and replacing the stored object
    // with it.
    auto pVersion = std::make_shared<CContactList>(*CContactList::GetObject(15));
    pVersion->SetDeleted(true);
    ASSERT_TRUE(CContactList::Replace(CContactList::GetObject(15), pVersion));

    CContactListBase list(5);
    // List 12 is registered, 15 is marked as deleted and 99 was never added. Only 12 is returned,
    // with flag 1 for telephone alone. The flags of 15 can still be asked for, because they come
    // from this list's own map and not from the registry.
    list.SetDoNotContactListsText(u"12:1,15:3,99:2,");
    std::vector<LONG> vecIds;
    std::vector<bool> vecPhone, vecEmail;
    list.GetDoNotContactLists(vecIds, &vecPhone, &vecEmail);
    EXPECT_EQ(vecIds, std::vector<LONG>{12});
    EXPECT_EQ(vecPhone, std::vector<bool>{true});
    EXPECT_EQ(vecEmail, std::vector<bool>{false});
    EXPECT_TRUE(list.GetDoNotContactListFlags(15));
}

TEST_F(ContactListRegistryTest, LaterTimezoneSetWinsAndMissingSetsAreSkipped)
{
    const LONGLONG nBerlin = CTimeTools::FindTimeZone(u"Europe/Berlin");
    const LONGLONG nSydney = CTimeTools::FindTimeZone(u"Australia/Sydney");
    // Both sets have a rule for 49 and only the first has one for 33, so the merged result shows
    // which set won and that rules found in one set alone are kept.
    for (const auto& [nId, nZone] : {std::pair<LONG, LONGLONG>{3, nBerlin}, {4, nSydney}}) {
        auto pSet = std::make_shared<CTimezoneMatchingSet>();
        pSet->SetId(nId);
        pSet->SetName(nId == 3 ? u"First" : u"Second");
        ASSERT_TRUE(pSet->AddRule(u"49", nZone));
        if (nId == 3) {
            ASSERT_TRUE(pSet->AddRule(u"33", nZone));
        }
        ASSERT_TRUE(CTimezoneMatchingSet::Add(pSet, true));
    }
    CContactListBase list(5);
    list.SetTimezoneMatchingSetIds({3, 77, 4});
    CTimezoneMatchingSet merged;
    // This rule is in the target beforehand and missing from the expected result: merging replaces
    // the target's rules rather than adding to them.
    merged.AddRule(u"1", nBerlin);
    list.MergeTimezoneMatchingSets(merged);
    CTimezoneMatchingSetBase::RuleMap mapRules;
    merged.GetRules(mapRules);
    EXPECT_EQ(mapRules, (CTimezoneMatchingSetBase::RuleMap{{u"33", nBerlin}, {u"49", nSydney}}));
}

TEST_F(ContactListRegistryTest, SettingsInForceFollowTheTarget)
{
    auto pProjectOptions = std::make_shared<CCallbackOptions>();
    auto pProject = std::make_shared<CProject>();
    pProject->SetId(4);
    pProject->SetName(u"Project");
    pProject->SetTaskId(9);
    pProject->SetCallbackOptions(pProjectOptions);
    ASSERT_TRUE(CProject::Add(pProject, true));

    CContactListBase list(5);
    list.SetTargetType(CContactListBase::TARGET_PROJECT);
    list.SetTargetId(4);
    std::shared_ptr<const CCallbackOptions> pOptions;
    std::shared_ptr<const CAppointmentSettings> pSettings;
    list.GetCallbackOptions(pOptions);
    // The pointers are compared, not the contents: the list hands out the project's own options
    // object.
    EXPECT_EQ(pOptions, CProject::GetObject(4)->GetCallbackOptions());
    list.GetAppointmentSettings(pSettings);
    // The project supplies call-back options only; for the appointment settings the list falls
    // back to its own.
    EXPECT_EQ(pSettings, list.CContactListBase::GetAppointmentSettings());
    EXPECT_EQ(list.GetEffectiveTaskId(), 9);
    list.SetOverrideTargetCallbackOptions(true);
    list.GetCallbackOptions(pOptions);
    EXPECT_EQ(pOptions, list.CContactListBase::GetCallbackOptions());

    list.SetTargetId(6);
    // Project 6 is not registered, so there is no task to take from it and the answer is -1.
    EXPECT_EQ(list.GetEffectiveTaskId(), -1);
    list.SetTargetType(CContactListBase::TARGET_TASK);
    list.SetTargetId(12);
    list.SetOverrideTargetCallbackOptions(false);
    list.GetCallbackOptions(pOptions);
    // Task 12 is not registered yet, so the list's own options apply. The task id is still 12,
    // because for a task target it is the target id itself and needs no lookup.
    EXPECT_EQ(pOptions, list.CContactListBase::GetCallbackOptions());
    EXPECT_EQ(list.GetEffectiveTaskId(), 12);

    auto pTask = std::make_shared<CSurveyTask>();
    pTask->SetId(12);
    pTask->SetName(u"Survey");
    auto pTaskSettings = std::make_shared<CAppointmentSettings>();
    pTask->SetAppointmentSettings(pTaskSettings);
    // The task is added as a survey and found through CTasks as well, from which moment the list
    // uses the settings of the task.
    ASSERT_TRUE(CSurveyTask::Add(pTask, true));
    list.GetAppointmentSettings(pSettings);
    EXPECT_EQ(pSettings, CTasks::GetObject(12)->GetAppointmentSettings());
}

TEST_F(ContactListRegistryTest, FieldUsedInTheQuotaOfTheTargetSurvey)
{
    auto pSurvey = std::make_shared<CSurveyTask>();
    pSurvey->SetId(12);
    pSurvey->SetName(u"Survey");
    ASSERT_TRUE(CSurveyTask::Add(pSurvey, true));
    CContactListBase list(5);
    list.SetTargetType(CContactListBase::TARGET_TASK);
    list.SetTargetId(12);
    EXPECT_FALSE(list.IsFieldUsedInQuota(u"Region"));  // no quota

    auto pQuota = std::make_shared<CQuotaQel>(12);
    auto pQuestion = std::make_unique<CQuotaQuestion>();
    // The quota spells the field region and the list asks for Region, so a match shows that case
    // is ignored.
    pQuestion->SetQuestionImport(u"region");
    ASSERT_GT(pQuota->AddQuestion(0, std::move(pQuestion)), 0);
    CSurveyTask::GetObject(12)->SetQuota(pQuota);
    EXPECT_TRUE(list.IsFieldUsedInQuota(u"Region"));
    EXPECT_FALSE(list.IsFieldUsedInQuota(u"Age"));
    // Target id 12 now names a project instead of the survey, so the quota of the survey no longer
    // applies.
    list.SetTargetType(CContactListBase::TARGET_PROJECT);
    EXPECT_FALSE(list.IsFieldUsedInQuota(u"Region"));
}

TEST_F(ContactListRegistryTest, SchedulesOfTheListAndTheFlagOfEnabledOnes)
{
    auto pList = AddList(5, u"List");
    auto pLink = std::make_shared<CJobLink>();
    // A schedule reaches its list through a link: schedule 80 names link 70, and link 70 names
    // list 5 as its target. Both the object type and the id have to fit.
    pLink->SetId(70);
    pLink->SetJobType(2);
    pLink->SetTargetObjectType(static_cast<LONG>(EObjectType::ContactList));
    pLink->SetTargetObjectId(5);
    ASSERT_TRUE(CJobLinks::Add(pLink, true));
    auto pSchedule = std::make_shared<CJobSchedule>();
    pSchedule->SetId(80);
    pSchedule->SetName(u"Nightly");
    pSchedule->SetJobLinkId(70);
    pSchedule->SetEnabled(false);
    ASSERT_TRUE(CJobSchedule::Add(pSchedule, true));

    const auto pStored = CContactList::GetObject(5);
    std::vector<LONG> vecIds;
    pStored->GetScheduleIds(vecIds);
    EXPECT_EQ(vecIds, std::vector<LONG>{80});
    // The disabled schedule is among the ids but does not set the flag. HasSchedules answers from
    // the flag, so it has to be updated after a schedule changes.
    EXPECT_FALSE(pStored->UpdateHasSchedules());
    EXPECT_FALSE(pStored->HasSchedules());

    auto pEnabled = std::make_shared<CJobSchedule>(*CJobSchedule::GetObject(80));
    pEnabled->SetEnabled(true);
    ASSERT_TRUE(CJobSchedule::Replace(CJobSchedule::GetObject(80), pEnabled));
    EXPECT_TRUE(pStored->UpdateHasSchedules());
    EXPECT_TRUE(pStored->HasSchedules());
}

TEST_F(ContactListRegistryTest, EventParametersNameTheListsUsedFields)
{
    auto pList = std::make_shared<CContactList>(5);
    pList->SetName(u"List");
    pList->SetFields({MakeField(u"Age", 4, 0), MakeField(u"", 4, 0)}, false);
    ASSERT_TRUE(CContactList::Add(pList, true));
    std::vector<CContactListEventParameter> params;
    CContactListEventBase::GetEventParameters(5, EventUnsubscribed, params, true);
    ASSERT_FALSE(params.empty());
    EXPECT_EQ(params.back().m_strName, CString(u"ListFields.Age"));
    EXPECT_EQ(params.back().m_nGroup, ParameterGroupListFields);
    // These are 7 names of the system, 6 of the list, the heading ListFields and Age. The field
    // without a name adds nothing.
    EXPECT_EQ(params.size(), 7u + 6u + 1u + 1u);
}

}  // namespace

namespace {

// Each pair is a role and its order, added in the given sequence to a text field of size 20.
CContactListField RoleField(const char16_t* pszName, std::vector<std::pair<SHORT, SHORT>> roles)
{
    CContactListField field = MakeField(pszName, 10, 20);
    for (const auto& [nRole, nOrder] : roles) field.AddRole(nRole, nOrder);
    return field;
}

TEST(ContactListFieldCollection, IndexesRolesAndDerivations)
{
    CContactListBase list(0);
    // The field without a name takes no index, so C is found at 1 and not at 2. Number 0 is the
    // main telephone number, number 1 the first additional one, and number 2 does not exist.
    list.SetFields({RoleField(u"A", {{2, 0}}), MakeField(u"", 10, 0), RoleField(u"C", {{5, 1}})}, false);
    EXPECT_EQ(list.GetFieldCount(true), 2);
    EXPECT_EQ(list.GetField(-1).GetName(), CString());
    EXPECT_TRUE(list.HasPhoneNumberField());
    EXPECT_EQ(list.GetPhoneNumberFieldIndex(0), 0);
    EXPECT_EQ(list.GetPhoneNumberFieldIndex(1), 1);
    EXPECT_EQ(list.GetPhoneNumberFieldIndex(2), -1);
    {
        CScopedAssertCount asserts;
        // An index outside the list, below -1 or past the end, asserts and gives a field without a
        // name; index 2 is outside because only two fields are kept.
        EXPECT_TRUE(list.GetField(-2).GetName().IsEmpty());
        EXPECT_TRUE(list.GetField(2).GetName().IsEmpty());
        EXPECT_EQ(g_nAsserts, AssertsInDebug(2));
    }

    // Two fields with role 5 of one order: the later one is the additional number.
    list.SetFields({RoleField(u"X", {{5, 1}}), RoleField(u"Y", {{5, 1}})}, false);
    EXPECT_EQ(list.GetAdditionalPhoneNumberFields(), std::vector<INT_PTR>{1});

    // Built-in names: a list field of that name wins.
    list.SetFields({RoleField(u"Tel", {{2, 0}}), RoleField(u"Mail", {{3, 0}}), RoleField(u"Id", {{1, 0}})}, false);
    // With true the built-in name leads to the field holding the matching role, here role 2; with
    // false only real field names are searched. A built-in name without such a field gives
    // NO_FIELD.
    EXPECT_EQ(list.FindFieldIndex(u"qelPhone", true), 0);
    EXPECT_EQ(list.FindFieldIndex(u"qelPhone", false), CContactListBase::NO_FIELD);
    EXPECT_EQ(list.FindFieldIndex(u"qelTimeZoneId", true), CContactListBase::NO_FIELD);
    EXPECT_EQ(list.FindFieldIndex(u"mail", false), 1);
    // The Id field is now dynamic, but asking by the built-in name still gives false, since that
    // question does not go through the role.
    list.GetField(2).SetDynamic(true);
    EXPECT_FALSE(list.IsFieldDynamic(u"qelExternalUniqueId"));
    list.SetFields({RoleField(u"Tel", {{2, 0}}), RoleField(u"QELPHONE", {})}, false);
    EXPECT_EQ(list.FindFieldIndex(u"qelPhone", true), 1);
    EXPECT_EQ(list.FindFieldIndex(u"qelPhone", false), 1);

    // Placeholders must match in case, so [list.phone] stays as it is. The list has no e-mail
    // field at this point, so [List.Email] becomes an empty pair of brackets.
    EXPECT_EQ(list.ReplaceFieldPlaceholders(u"[List.Phone]=1 [list.phone] [List.Email]"), CString(u"[Tel]=1 [list.phone] []"));
}

TEST(ContactListFieldCollection, CarryOverRolesAndTheTextForm)
{
    CContactListBase list(0);
    CContactListField phone = RoleField(u"Phone", {{2, 0}});
    phone.SetExported(true);
    list.SetFields({phone}, false);
    // With true a field of the same name, whatever its case, passes its roles and export flag on
    // to the new definition; the size comes from the new one, 30.
    list.SetFields({MakeField(u"PHONE", 10, 30)}, true);
    EXPECT_TRUE(list.GetField(0).HasRole(2));
    EXPECT_TRUE(list.GetField(0).IsExported());
    EXPECT_EQ(list.GetField(0).GetSize(), 30);

    // The position in the list gives the order, counted from 1. The -1 is skipped, and the second
    // 0 cannot change the order that field 0 already has.
    list.SetFieldRoleList({0, -1, 0}, CContactListField::ROLE_ADDITIONAL_PHONE_NUMBER);
    SHORT nOrder = 0;
    EXPECT_TRUE(list.GetField(0).HasRole(5, &nOrder));
    EXPECT_EQ(nOrder, 1);  // the first position; a field holds a role once
    list.SetFields({MakeField(u"A", 10, 5), MakeField(u"B", 10, 5)}, false);
    EXPECT_EQ(list.SetSingleFieldRole(CContactListField::ROLE_CLI, 1), 2);
    EXPECT_TRUE(list.GetField(1).HasRole(CContactListField::ROLE_CLI));
    // An index of -1 takes the role away without giving it to another field.
    list.SetSingleFieldRole(CContactListField::ROLE_CLI, -1);
    EXPECT_FALSE(list.GetField(1).HasRole(CContactListField::ROLE_CLI));

    CContactListBase empty(0);
    // The first 0 is the form of an empty field array and the second is a part that follows the
    // fields; with fields present it appears after the last semicolon.
    EXPECT_EQ(empty.GetFieldsText(), CString(u"00"));
    empty.SetFieldsFromText(u"00");
    EXPECT_EQ(empty.GetFieldCount(true) + empty.GetFieldCount(false), 0);
    const CString strText = list.GetFieldsText();
    EXPECT_EQ(strText, CString(u"A:10:5:0:0:0:0;B:10:5:0:0:0:0;0"));
    CContactListBase read(0);
    read.SetFieldsFromText(strText);
    EXPECT_EQ(read.GetFieldsText(), strText);
}

TEST(ContactListFieldCollection, SystemColumns)
{
    // Names are matched without case, and the hash columns by their beginning up to and including
    // the underscore. TevHashDNC without it is therefore an ordinary column, as is
    // TevExternalUniqueId, the column of a field the user defined.
    for (const char16_t* psz : {u"TevInterview", u"tevlastwebcoefficient", u"TevHashDNC_Phone", u"TEVHASHDNC_x", u"TevTime"})
        EXPECT_TRUE(CContactListBase::IsSystemColumn(psz)) << CString(psz).ToUtf8();
    for (const char16_t* psz : {u"TevExternalUniqueId", u"TevHashDNC", u"Phone"})
        EXPECT_FALSE(CContactListBase::IsSystemColumn(psz)) << CString(psz).ToUtf8();
}

TEST_F(ContactListRegistryTest, MergedColumnsOfSeveralLists)
{
    auto pFirst = std::make_shared<CContactList>(1);
    pFirst->SetName(u"L1");
    pFirst->SetFields({MakeField(u"a", 10, 1), MakeField(u"b", 10, 1)}, false);
    ASSERT_TRUE(CContactList::Add(pFirst, true));
    auto pSecond = std::make_shared<CContactList>(2);
    pSecond->SetName(u"L2");
    pSecond->SetFields({MakeField(u"b", 10, 1), MakeField(u"c", 10, 1)}, false);
    ASSERT_TRUE(CContactList::Add(pSecond, true));

    std::vector<CContactListField> vecFields;
    // The entry for list 9 is there to be removed: afterwards the map holds only lists 1 and 2,
    // and the unknown 99 gets no entry.
    std::map<LONG, std::vector<INT_PTR>> mapIndexes{{9, {1}}};
    CContactListBase::MergeListFields({1, 99, 2}, vecFields, mapIndexes);
    ASSERT_EQ(vecFields.size(), 3u);
    EXPECT_EQ(vecFields[2].GetName(), CString(u"c"));
    EXPECT_EQ(mapIndexes.size(), 2u);
    EXPECT_EQ(mapIndexes[1], (std::vector<INT_PTR>{0, 1}));
    // The position is the merged column and the value is the list's own field index: b is merged
    // column 1 and field 0 of list 2, c is column 2 and field 1. Column 0 is a, which list 2 does
    // not have. List 1 has two entries because c was added after it.
    EXPECT_EQ(mapIndexes[2], (std::vector<INT_PTR>{0, 0, 1, 0}));
}

}  // namespace

}  // namespace contactlistpartstest
