// The contact's XML element: every stored member as an attribute, the appointment and the field values by
// the list's fields as children, and reading, which takes back the attributes only.
#include <gtest/gtest.h>

#include <memory>

#include "model/contacts/contactxml.h"
#include "model/lists/contactlist.h"
#include "model/tests/listfieldtestutil.h"
#include "model/tests/xmltestutil.h"

namespace {

using xmltest::XmlOf;

using listfieldtest::Field;

class ContactXmlTest : public xmltest::CAssertCounter {
protected:
    void SetUp() override
    {
        xmltest::CAssertCounter::SetUp();
        auto pList = std::make_shared<CContactList>(5);
        pList->SetName(u"List");
        pList->SetFields({Field(u"Name", 10, CContactListField::ROLE_PHONE_NUMBER), Field(u"Born", 8), Field(u"Age", 4)}, false);
        ASSERT_TRUE(CContactList::Add(pList, true));
    }
    void TearDown() override
    {
        CContactList::EraseAll();
        xmltest::CAssertCounter::TearDown();
    }
};

TEST_F(ContactXmlTest, NewContactWritesEveryAttributeAndItsAppointment)
{
    // Attributes in the case-insensitive order of their names; null dates as the zero date, the valid
    // zero date as itself, a null span empty.
    const CString strExpected =
        u"<Contact CallAcknowledgementMessage=\"\" CallbackSuspendTime=\"\" CallCount=\"0\" CallNow=\"false\" Derivation=\"0\" "
        u"DoNotCallListId=\"0\" DoNotMailListId=\"0\" Id=\"0\" InterviewFiltered=\"false\" "
        u"LastTelephonyResponse=\"1899-12-30T00:00:00.000\" LastTelephonyResponseUTCOffsetAgent=\"0\" "
        u"LastTelephonyResponseUTCOffsetRespondent=\"0\" LastTelephonyResult=\"0\" LastTelephonyShiftNr=\"0\" "
        u"LastTelephonyShiftPercentage=\"-1\" LastTelephonySubResult=\"0\" LastWebResponse=\"1899-12-30T00:00:00.000\" "
        u"LastWebResponseUTCOffsetRespondent=\"0\" LastWebResult=\"0\" ListId=\"0\" Mode=\"0\" OverCallBack=\"false\" "
        u"Priority=\"0\" RecoverTime=\"0001-01-01T00:00:00.000\" ShiftNrTelephonyAvailable=\"0\" State=\"0\" "
        u"SurveyIntvwId=\"0\" TargetId=\"0\" TargetType=\"-1\" TaskInterviewGuid=\"00000000-0000-0000-0000-000000000000\" "
        u"TimeTelephonyAvailable=\"0001-01-01T00:00:00.000\" TimeZoneId=\"0\">"
        u"<Appointment AgentId=\"0\" ForAgentOnly=\"false\" Importance=\"-1\" Manual=\"false\" Message=\"\" "
        u"Time=\"0001-01-01T00:00:00.000\" /><Fields></Fields></Contact>";
    CContact contact;
    EXPECT_EQ(xmltest::U8(strExpected), xmltest::U8(XmlOf(contact)));
    // List 0 is not loaded: no fields, one internal check.
    EXPECT_EQ(xmltest::AssertsInDebug(1), xmltest::g_nAsserts.load());
}

TEST_F(ContactXmlTest, FieldsFollowTheListsFields)
{
    CContact contact;
    contact.SetListId(5);
    contact.SetFieldValue(0, _variant_t(u"a \"b\" & c"));
    contact.SetFieldValue(1, _variant_t(COleDateTime(2026, 3, 2, 9, 30, 0)));
    contact.SetFieldValue(2, _variant_t(42));
    const CString strXml = XmlOf(contact);
    EXPECT_GE(strXml.Find(u"<Fields><Field Name=\"Name\" Roles=\"2\" Type=\"10\" Value=\"a &quot;b&quot; &amp; c\" />"
                          u"<Field Name=\"Born\" Roles=\"0\" Type=\"8\" Value=\"2026-03-02T09:30:00.000\" />"
                          u"<Field Name=\"Age\" Roles=\"0\" Type=\"4\" Value=\"42\" /></Fields>"),
              0)
        << xmltest::U8(strXml);
    EXPECT_EQ(0, xmltest::g_nAsserts.load());

    // A value missing for one of the list's fields leaves the block empty.
    CContact three;
    three.SetListId(5);
    three.SetFieldValue(1, _variant_t(1));
    EXPECT_GE(XmlOf(three).Find(u"<Fields></Fields></Contact>"), 0);
}

TEST_F(ContactXmlTest, ReadingTakesBackTheAttributesOnly)
{
    CContact contact;
    contact.SetId(41);
    contact.SetListId(5);
    contact.SetTaskId(12);
    contact.SetMode(2);
    contact.SetState(5);
    contact.SetPriority(2.5);
    contact.SetCallNow(true);
    contact.SetCallAcknowledgementMessage(u"<Hello> & \"bye\"");
    contact.SetRecoverTime(COleDateTime(2026, 3, 1, 8, 0, 0));
    contact.SetCallbackSuspended(COleDateTimeSpan(0, 1, 30, 0));
    contact.SetLastTelephonyResult(-2);
    contact.SetLastTelephonyShiftPercentage(40);
    contact.SetTaskInterviewGuid(CGuid(u"01234567-89AB-CDEF-0123-456789ABCDEF"));
    contact.SetInterviewFiltered(true);
    contact.SetAppointmentImportance(3);
    contact.SetAppointmentMessage(u"Call back");
    for (INT_PTR i = 0; i < 3; ++i) contact.SetFieldValue(i, _variant_t(static_cast<LONG>(i)));
    const CString strXml = XmlOf(contact);
    EXPECT_GE(strXml.Find(u"<Appointment AgentId=\"0\" ForAgentOnly=\"false\" Importance=\"3\" Manual=\"false\" Message=\"Call back\""), 0);
    EXPECT_GE(strXml.Find(u"CallbackSuspendTime=\"5400\""), 0) << xmltest::U8(strXml);

    CContact read;
    read.SetFieldValue(0, _variant_t(u"kept"));
    read.LoadFromXml(xmltest::Parse(strXml).get());
    EXPECT_EQ(41, read.GetId());
    EXPECT_EQ(12, read.GetTaskId());
    EXPECT_EQ(2, read.GetMode());
    EXPECT_EQ(5, read.GetState());
    EXPECT_EQ(2.5, read.GetPriority());
    EXPECT_TRUE(read.GetCallNow());
    EXPECT_EQ(CString(u"<Hello> & \"bye\""), read.GetCallAcknowledgementMessage());
    EXPECT_EQ(COleDateTime(2026, 3, 1, 8, 0, 0), read.GetRecoverTime());
    EXPECT_EQ(COleDateTime::null, read.GetTimeTelephonyAvailable().GetStatus());
    EXPECT_EQ(COleDateTimeSpan(0, 1, 30, 0), read.GetCallbackSuspended());
    EXPECT_EQ(-2, read.GetLastTelephonyResult());
    EXPECT_EQ(40, read.GetLastTelephonyShiftPercentage());
    EXPECT_EQ(contact.GetTaskInterviewGuid(), read.GetTaskInterviewGuid());
    EXPECT_TRUE(read.IsInterviewFiltered());
    // Neither the appointment nor the field values are read.
    EXPECT_EQ(-1, read.GetAppointmentImportance());
    EXPECT_EQ(1, read.GetFieldCount());
    EXPECT_EQ(_variant_t(u"kept"), read.GetFieldValue(0));

    // Written again, the attributes are the same; the appointment is the new contact's and the fields
    // block is empty, as its values do not match the list's fields.
    const CString strAgain = XmlOf(read);
    const int nChildren = strXml.Find(u"><Appointment");
    EXPECT_EQ(xmltest::U8(strXml.Left(nChildren)), xmltest::U8(strAgain.Left(strAgain.Find(u"><Appointment"))));
    EXPECT_GE(strAgain.Find(u"Importance=\"-1\""), 0);
    EXPECT_GE(strAgain.Find(u"<Fields></Fields>"), 0);
}

}  // namespace
