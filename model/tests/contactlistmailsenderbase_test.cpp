// The mail sender's shared rules: mail display names, the dynamic filter check and the test-mail notice.
#include <gtest/gtest.h>

#include "model/core/stringtable.h"
#include "model/lists/contactlist.h"
#include "model/lists/contactlistmailsenderbase.h"
#include "testapp.h"
#include "testsupport/assertcount.h"

namespace {

CString Formatted(UINT nId, const CString& strA, const CString& strB = CString(), const CString& strC = CString())
{
    CString str;
    str.Format(LoadStringText(nId).GetString(), strA.GetString(), strB.GetString(), strC.GetString());
    return str;
}

CContactListField Field(const char16_t* pszName, bool bDynamic)
{
    CContactListField field;
    field.SetName(pszName);
    field.SetType(10);
    field.SetSize(20);
    field.SetDynamic(bDynamic);
    return field;
}

// A stored list (it has its run-time state) with the dynamic field AGE, the plain field Name and the
// invitation's filter; reminder 1 filters on [Zip].
CContactList ListWithFilter(const CString& strFilter, bool bDynamicField = true)
{
    CContactList list(5);
    list.SetFields({Field(u"AGE", bDynamicField), Field(u"Name", false)}, false);
    list.UpdateUsingDynamicFields();
    CContactListMail mail;
    mail.SetDynamicFilterScript(strFilter);
    list.SetInvitationMail(mail);
    mail.SetDynamicFilterScript(u"[Zip] = 1");
    list.SetMail(1, mail);
    return list;
}

}  // namespace

TEST(ContactListMailSenderBase, MailNames)
{
    const CString strInvitation = LoadStringText(IDS_MAIL_INVITATION);
    CString strReminder3;
    strReminder3.Format(LoadStringText(IDS_MAIL_REMINDER).GetString(), 3);
    EXPECT_FALSE(strInvitation.IsEmpty());
    EXPECT_EQ(strInvitation, CContactListMailSenderBase::GetMailName(0, 3));
    EXPECT_EQ(strReminder3, CContactListMailSenderBase::GetMailName(1, 3));
    EXPECT_EQ(strReminder3, CContactListMailSenderBase::GetMailName(3));
    EXPECT_EQ(strInvitation, CContactListMailSenderBase::GetMailName(0));
    EXPECT_EQ(strInvitation, CContactListMailSenderBase::GetMailName(-2));

    CScopedAssertCount counter;
    EXPECT_EQ(CString(), CContactListMailSenderBase::GetMailName(2, 1));
    EXPECT_EQ(AssertsInDebug(1), g_nAsserts);
}

TEST(ContactListMailSenderBase, DynamicFilterNamesOnlyDynamicFields)
{
    const CString strInvitation = CContactListMailSenderBase::GetMailName(0, 0);
    const struct {
        const char16_t* pszFilter;
        bool bOk;
        const char16_t* pszUnknown;  // the names of the fault text, or null for the unclosed bracket
    } s_cases[] = {
        {u"", true, u""},
        {u"Age > 3", true, u""},
        {u"[Age] > 18 And [age] < 65", true, u""},
        {u"[Name] = \"x\"", false, u"Name"},
        {u"[Zip] = 1 Or [ZIP] = 2 Or [City] = 3", false, u"Zip, City"},
        {u"[AGE] = 1 Or [", false, nullptr},
        {u"[a[b]", false, u"a[b, b"},
        {u"[]", false, u""},
    };
    for (const auto& c : s_cases) {
        const CContactList list = ListWithFilter(c.pszFilter);
        CString strError = u"untouched";
        EXPECT_EQ(c.bOk, CContactListMailSenderBase::CheckDynamicFilterFields(list, 0, 0, strError))
            << CString(c.pszFilter).ToUtf8();
        const CString strExpected = c.bOk ? CString(u"untouched")
                                    : c.pszUnknown ? Formatted(IDS_MAIL_FILTER_UNKNOWN_FIELDS, strInvitation, c.pszUnknown)
                                                   : Formatted(IDS_MAIL_FILTER_UNCLOSED, strInvitation);
        EXPECT_EQ(strExpected, strError) << CString(c.pszFilter).ToUtf8();
    }

    // The reminder's own filter, named by the reminder's name.
    CString strError;
    EXPECT_FALSE(CContactListMailSenderBase::CheckDynamicFilterFields(ListWithFilter(u""), 1, 1, strError));
    EXPECT_EQ(Formatted(IDS_MAIL_FILTER_UNKNOWN_FIELDS, CContactListMailSenderBase::GetMailName(1, 1), u"Zip"), strError);
}

TEST(ContactListMailSenderBase, ListsWithoutDynamicFieldsPassAnyFilter)
{
    CString strError;
    // No dynamic field: the flag in the list's state is off, whatever the script holds.
    EXPECT_TRUE(CContactListMailSenderBase::CheckDynamicFilterFields(ListWithFilter(u"[Zip] = [", false), 0, 0, strError));
    // A list without state counts as not using them.
    CContactListBase noState;
    noState.SetFields({Field(u"AGE", true)}, false);
    CContactListMail mail;
    mail.SetDynamicFilterScript(u"[Zip");
    noState.SetInvitationMail(mail);
    EXPECT_TRUE(CContactListMailSenderBase::CheckDynamicFilterFields(noState, 0, 0, strError));
    EXPECT_TRUE(strError.IsEmpty());

    // A reminder the list does not have is an empty mailing, whose empty filter passes.
    CScopedAssertCount counter;
    EXPECT_TRUE(CContactListMailSenderBase::CheckDynamicFilterFields(ListWithFilter(u""), 1, 9, strError));
    EXPECT_EQ(AssertsInDebug(1), g_nAsserts);
}

TEST(ContactListMailSenderBase, TestMailResultIsShownToTheLocalUser)
{
    CTestSharedApp app;
    const CString strReminder = CContactListMailSenderBase::GetMailName(1, 2);
    const struct {
        bool bSuccess;
        const char16_t* pszRemark;
        CString strText;
    } s_cases[] = {
        {false, u"550 no such user", Formatted(IDS_TESTMAIL_FAILED, strReminder, u"a@example.org", u"550 no such user")},
        {true, u"", Formatted(IDS_TESTMAIL_SENT, strReminder, u"a@example.org")},
        {true, u"queued", Formatted(IDS_TESTMAIL_SENT_REMARK, strReminder, u"a@example.org", u"queued")},
    };
    for (const auto& c : s_cases) {
        app.ClearErrors();
        CContactListMailSenderBase::ShowTestMailResult(1, 2, c.bSuccess, u"a@example.org", c.pszRemark);
        // Without a screen the message box becomes a line of the log.
        ASSERT_EQ(1u, app.Errors().size());
        EXPECT_EQ(c.strText.ToUtf8(), app.Errors()[0]);
    }
}
