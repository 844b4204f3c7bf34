// Contact lists in the object model: fields with their roles and the order of the additional numbers, the
// carry-over when fields are read again, reminders, events and copies.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "model/lists/contactlist.h"
#include "model/settings/generalsetting.h"
#include "model/settings/settings.h"

namespace {

CContactListField SizedField(const char16_t* pszName, LONG nType, std::vector<std::pair<SHORT, SHORT>> roles = {})
{
    CContactListField field;
    field.SetName(CString(pszName));
    field.SetType(nType);
    field.SetSize(10);
    for (const auto& [nRole, nOrder] : roles) field.AddRole(nRole, nOrder);
    return field;
}

TEST(ContactListField, RolesAreHeldOnceWithTheirOrder)
{
    CContactListField field = SizedField(u"Phone", 10);
    EXPECT_TRUE(field.AddRole(CContactListField::ROLE_ADDITIONAL_PHONE_NUMBER, 3));
    EXPECT_FALSE(field.AddRole(CContactListField::ROLE_ADDITIONAL_PHONE_NUMBER, 4));
    EXPECT_FALSE(field.AddRole(0, 1));
    EXPECT_TRUE(field.AddRole(CContactListField::ROLE_PHONE_NUMBER, -1));
    ASSERT_EQ(field.GetRoleCount(), 2);
    SHORT nOrder = 0;
    ASSERT_TRUE(field.HasRole(CContactListField::ROLE_ADDITIONAL_PHONE_NUMBER, &nOrder));
    EXPECT_EQ(nOrder, 3);
    EXPECT_EQ(CContactListField::GetOrderOfEntry(field.GetRoleEntry(1)), -1);
    EXPECT_EQ(CContactListField::GetRoleOfEntry(field.GetRoleEntry(1)), CContactListField::ROLE_PHONE_NUMBER);

    CContactListField read;
    read.SetRolesText(field.GetRolesText());
    EXPECT_EQ(read.GetRolesText(), field.GetRolesText());
    EXPECT_EQ(SizedField(u"None", 1).GetRolesText(), CString(u"0"));
}

TEST(ContactList, FieldsInUseRolesAndAdditionalNumbers)
{
    CContactListBase list;
    list.SetFields({SizedField(u"Mobile", 10, {{5, 1}}), SizedField(u"Unused", -1), SizedField(u"Phone", 10, {{2, -1}, {5, 0}}),
                    SizedField(u"Mail", 10, {{3, -1}})},
                   false);
    ASSERT_EQ(list.GetFieldCount(true), 3);
    ASSERT_EQ(list.GetFieldCount(false), 1);
    EXPECT_EQ(list.GetField(-1).GetName(), CString(u"Unused"));
    EXPECT_TRUE(list.HasPhoneNumberField() && list.HasEmailAddressField());
    EXPECT_FALSE(list.HasExternalUniqueIdField());
    EXPECT_TRUE(list.GetExternalUniqueIdField().GetName().IsEmpty());
    // Ordered by the order of their role 5: Phone (0) before Mobile (1).
    EXPECT_EQ(list.GetAdditionalPhoneNumberFields(), (std::vector<INT_PTR>{1, 0}));

    // Fields read again from a table that knows only names and types keep what the list said of them.
    CContactListField phone = SizedField(u"PHONE", 12);
    phone.SetExported(false);
    list.GetField(1).SetExported(true);
    list.SetFields({phone, SizedField(u"New", 10)}, true);
    ASSERT_EQ(list.GetFieldCount(true), 2);
    EXPECT_EQ(list.GetField(0).GetType(), 12);
    EXPECT_TRUE(list.GetField(0).IsExported());
    EXPECT_TRUE(list.GetField(0).HasRole(CContactListField::ROLE_PHONE_NUMBER));
    EXPECT_EQ(list.GetAdditionalPhoneNumberFields(), (std::vector<INT_PTR>{0}));
}

TEST(ContactList, RemindersEventsAndCopies)
{
    CContactList list;
    ASSERT_EQ(list.GetMailCount(), 1);  // the empty reminder every list starts with
    CContactListMail mail;
    mail.SetSubject(CString(u"Fifth"));
    list.SetMail(5, mail);  // no reminder 5: appended as reminder 2
    ASSERT_EQ(list.GetMailCount(), 2);
    EXPECT_EQ(list.GetMail(CContactListBase::MAIL_REMINDER, 2).GetSubject(), CString(u"Fifth"));
    mail.SetSubject(CString(u"First"));
    list.SetMail(1, mail);
    EXPECT_EQ(list.GetMail(CContactListBase::MAIL_REMINDER, 1).GetSubject(), CString(u"First"));
    // Attachments keep the order in which they were added.
    mail.AddAttachment(CString(u"A"), false);
    mail.AddAttachment(CString(u"B"), true);
    list.SetInvitationMail(mail);
    EXPECT_EQ(list.GetInvitationMail().GetAttachment(1).m_strPath, CString(u"B"));

    CContactListEvent event;
    event.SetEventType(10);
    EXPECT_FALSE(list.SetEvent(event));
    event.SetEventType(9);
    event.SetActionCode(CString(u"code"));
    EXPECT_TRUE(list.SetEvent(event));

    // A copy owns its options: replacing them in the copy leaves the original alone.
    CContactList copy(list);
    EXPECT_TRUE(copy.IsEqualTo(list));
    auto pOptions = std::make_shared<CCallbackOptions>(*copy.GetCallbackOptions());
    pOptions->SetAttempts(1, 42);
    copy.SetCallbackOptions(pOptions);
    EXPECT_FALSE(copy.IsEqualTo(list));
    EXPECT_NE(list.GetCallbackOptions()->GetAttempts(1), 42);
    copy = list;
    copy.SetDoNotContactList(7, false, true);
    EXPECT_EQ(copy.GetDoNotContactListMap().at(7), CContactListBase::DNC_MAIL);
    EXPECT_FALSE(copy.IsEqualTo(list));
}

TEST(ContactList, LockTimeoutGoesToBothStatesFromTheWaitSetting)
{
    constexpr int kWaitTimeoutSetting = 21;
    // Before the settings are loaded a stored list waits the fixed 15 seconds (the loaded flag is never
    // cleared, so this holds only when no earlier test set it).
    if (!CGeneralSettingBase::IsLoaded()) {
        EXPECT_EQ(CContactList(3).GetLockTimeout(), 15000u);
    }

    const LONG nOldWait = CSettings::GetWaitTimeout();
    CGeneralSettingBase::SetLoaded();
    CSettings::SetInt(kWaitTimeoutSetting, 20000);
    CContactList list(4);
    const auto pState = std::dynamic_pointer_cast<const CContactListState>(list.GetState());
    ASSERT_NE(pState, nullptr);
    EXPECT_EQ(list.GetLockTimeout(), 20000u);
    EXPECT_EQ(pState->GetLockTimeout(), 20000u);

    EXPECT_TRUE(list.SetLockTimeout(7000));
    EXPECT_EQ(pState->GetLockTimeout(), 7000u);
    EXPECT_EQ(pState->GetLockTimeout(), 7000u);
    // Versions share the state, so a copy sees the same time-out.
    EXPECT_EQ(CContactList(list).GetLockTimeout(), 7000u);

    // A list not stored yet has no state to keep it.
    CContactList unstored;
    EXPECT_FALSE(unstored.SetLockTimeout(7000));
    EXPECT_EQ(unstored.GetLockTimeout(), CContactListSharedState::DEFAULT_LOCK_TIMEOUT);
    CSettings::SetInt(kWaitTimeoutSetting, nOldWait);
}

}  // namespace
