// Appointments written on both backends: the message's end kept, the mode set only by a manual appointment,
// web contacts and unknown ids left alone with the outputs untouched, and one agent given to a set of contacts.
#include <gtest/gtest.h>

#include "model/contacts/contact.h"
#include "server/tests/listdbfixture.h"

namespace {

class ListAppointmentWriteTest : public CListDbTest {
protected:
    void Contact(int nId, const char* pszExtra = "")
    {
        Exec(U("INSERT INTO \"TevList7\" (\"TevInterview\",\"ExtId\",\"Phone\",\"TevAppImportance\") VALUES (") + Num(nId) + u"," + Num(nId) +
             u",'5550" + Num(nId) + u"',3)");
        if (*pszExtra) Exec(U("UPDATE \"TevList7\" SET ") + U(pszExtra) + U(" WHERE \"TevInterview\"=") + Num(nId));
    }
};

TEST_P(ListAppointmentWriteTest, AppointmentsAndTheirAgent)
{
    CTestListDB& db = Open();
    Contact(1);
    Contact(2, "\"TevMode\"=2");
    Contact(3);
    CContact contact;
    ASSERT_TRUE(db.GetContact(1, contact));
    contact.SetAppointmentMessage(CString(std::u16string(476, u'a') + std::u16string(1024, u'z')));
    contact.SetAppointmentImportance(5);
    contact.SetAppointmentTime(COleDateTime(2026, 3, 10, 9, 0, 0));
    SHORT nImportance = -7;
    CContactCategory category;
    double dPriority = -7;
    ASSERT_TRUE(db.UpdateContactAppointment(contact, &nImportance, &category, &dPriority));
    EXPECT_EQ(3, nImportance);  // as the row had it
    EXPECT_EQ(CString(std::u16string(1024, u'z')), ColumnText(1, "TevAppMessage"));
    EXPECT_EQ(U("5"), ColumnText(1, "TevAppImportance"));
    EXPECT_EQ(U("NULL"), ColumnText(1, "TevMode"));
    contact.SetAppointmentManual(true);
    ASSERT_TRUE(db.UpdateContactAppointment(contact, &nImportance, &category, &dPriority));
    EXPECT_EQ(5, nImportance);
    EXPECT_EQ(U("1"), ColumnText(1, "TevMode"));

    // A web contact and an unknown id: false, outputs untouched.
    ASSERT_TRUE(db.GetContact(2, contact));
    nImportance = -7;
    EXPECT_FALSE(db.UpdateContactAppointment(contact, &nImportance, &category, &dPriority));
    contact.SetId(99);
    EXPECT_FALSE(db.UpdateContactAppointment(contact, &nImportance, &category, &dPriority));
    EXPECT_EQ(-7, nImportance);

    EXPECT_TRUE(db.UpdateContactsSetAppointmentAgent({1, 3}, 44));
    EXPECT_EQ(U("44"), ColumnText(1, "TevAppAgentId"));
    EXPECT_EQ(U("NULL"), ColumnText(2, "TevAppAgentId"));
    EXPECT_EQ(U("44"), ColumnText(3, "TevAppAgentId"));
    EXPECT_TRUE(db.UpdateContactsSetAppointmentAgent({}, 45));
    EXPECT_EQ(U("44"), ColumnText(3, "TevAppAgentId"));
    EXPECT_EQ(CString(), db.m_strErrors);
}

}  // namespace

QEL_INSTANTIATE_BACKENDS(ListAppointmentWriteTest);
