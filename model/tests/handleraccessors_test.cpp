// What the interviewer connections' handlers read and write of contacts, lists, pauses and call
// histories: the task of a target, the role fields and their orders, the mail a list can send, the number
// as it is dialled, the call's properties, pauses by id and the call history in the archive.
#include <gtest/gtest.h>

#include "model/agents/pause.h"
#include "model/contacts/call.h"
#include "model/contacts/contact.h"
#include "model/lists/contactlist.h"
#include "platform/archive.h"
#include "platform/memfile.h"
#include "tevcmn/propertylist.h"

namespace {

TEST(HandlerAccessors, TaskOfATargetOnlyForATask)
{
    CContact contact;
    CContactList list;
    // LONG(2) keeps the braced list at one element type; a plain 2 would be an int and the loop
    // would not compile. The id 17 is set in each round, so the -1 results come from the type and
    // not from a missing id.
    for (LONG nType : {CContactBase::TARGET_NONE, CContactBase::TARGET_PROJECT, LONG(2)}) {
        contact.SetTarget(nType, 17);
        list.SetTargetType(nType);
        list.SetTargetId(17);
        EXPECT_EQ(contact.GetTaskId(), -1) << nType;
        EXPECT_EQ(list.GetTaskId(), -1) << nType;
    }
    // Setting the task id also switches the target type to task, so no separate SetTarget is
    // needed.
    contact.SetTaskId(17);
    EXPECT_EQ(contact.GetTargetType(), CContactBase::TARGET_TASK);
    EXPECT_EQ(contact.GetTaskId(), 17);
}

TEST(HandlerAccessors, RoleFieldsAndRoleOrders)
{
    CContactList list;
    CContactListField phone;
    phone.SetName(u"Phone");
    phone.SetType(10);
    phone.AddRole(CContactListField::ROLE_PHONE_NUMBER, 0);
    list.SetFields({phone}, false);
    // Without an e-mail field: the empty default field, every time.
    EXPECT_TRUE(list.GetEmailAddressField().GetName().IsEmpty());
    EXPECT_TRUE(list.GetEmailAddressField().GetName().IsEmpty());
    EXPECT_EQ(list.GetPhoneNumberField(0).GetName(), CString(u"Phone"));
    // The list has a phone field for order 0 but none for order 1, which gives the empty default
    // field rather than an error.
    EXPECT_TRUE(list.GetPhoneNumberField(1).GetName().IsEmpty());
    // Role and order share one DWORD. The negative order shows that its sign survives the packing
    // and unpacking.
    const DWORD dwEntry = CContactListField::MakeRoleEntry(5, -2);
    EXPECT_EQ(CContactListField::GetRoleOfEntry(dwEntry), 5);
    EXPECT_EQ(CContactListField::GetOrderOfEntry(dwEntry), -2);
    SHORT nOrder = 0;
    EXPECT_TRUE(phone.HasRole(CContactListField::ROLE_PHONE_NUMBER, &nOrder));
    EXPECT_FALSE(phone.HasRole(CContactListField::ROLE_EMAIL_ADDRESS));
}

TEST(HandlerAccessors, AMailNeedsATemplateAndASubject)
{
    CContactListMail mail;
    EXPECT_FALSE(mail.IsValid());
    mail.SetTemplatePath(u"invite.htm");
    EXPECT_FALSE(mail.IsValid());
    mail.SetSubject(u"Our survey");
    EXPECT_TRUE(mail.IsValid());
    // Clearing one part makes the mail invalid again, so validity follows the present values and
    // is not a mark that stays once reached.
    mail.SetTemplatePath(CString());
    EXPECT_FALSE(mail.IsValid());
}

TEST(HandlerAccessors, DialledNumberPropertiesAndMarks)
{
    CContact contact;
    contact.SetPhoneNumber(u" 030 1234 ", u" 0");
    // The outer blanks disappear and the inner ones remain: " 0" and " 030 1234 " give "0 030
    // 1234". Trimming happens for the dialled form; the stored prefix keeps its leading blank.
    EXPECT_EQ(contact.GetPhoneNumberWithPrefix(), CString(u"0 030 1234"));
    EXPECT_EQ(contact.GetPhonePrefix(), CString(u" 0"));

    CPropertyList first, second;
    first.SetProperty(u"CLI", CString(u"0301"));
    first.SetProperty(u"Extra", CString(u"x"));
    second.SetProperty(u"CLI", CString(u"0402"));
    contact.SetProperties(first);
    // The second list has no Extra. Had the lists been merged, the value "x" of the first would
    // still be found below.
    contact.SetProperties(second);
    CString strCli;
    EXPECT_TRUE(contact.GetProperties().GetProperty(u"CLI", strCli));
    EXPECT_EQ(strCli, CString(u"0402"));
    EXPECT_FALSE(contact.GetProperties().GetProperty(u"Extra", strCli));  // replaced whole

    contact.SetTaskInterview(true);
    contact.SetWrittenAfterConnectionLost(true);
    // Both marks have to travel with a copy, while a newly made contact starts without the task
    // interview mark.
    const CContact copy(contact);
    EXPECT_TRUE(copy.IsTaskInterview());
    EXPECT_TRUE(copy.IsWrittenAfterConnectionLost());
    EXPECT_FALSE(CContact().IsTaskInterview());
}

TEST(HandlerAccessors, PausesById)
{
    // The pause registry is static and outlives a test, so it is emptied before use and again
    // afterwards.
    CPause::EraseAll();
    // Added out of order, so that the expected 3, 5, 7 can come from SortById and not from the
    // order of insertion.
    for (LONG nId : {7, 3, 5}) {
        auto pPause = std::make_shared<CPause>();
        pPause->SetId(nId);
        CString strName;
        strName.Format(u"Pause %ld", nId);
        pPause->SetName(strName);
        ASSERT_TRUE(CPause::Add(pPause, true));
    }
    CPause::Loop loop(false);
    loop.SortById();
    std::vector<LONG> ids;
    while (loop.HasNext()) ids.push_back(loop.GetNextId());
    EXPECT_EQ(ids, (std::vector<LONG>{3, 5, 7}));
    CPause::EraseAll();
    CPause::Loop empty(false);
    empty.SortById();
    EXPECT_FALSE(empty.HasNext());
}

TEST(HandlerAccessors, CallHistoryInTheArchive)
{
    std::vector<CCall> calls(2);
    calls[0].SetCallId(11);
    calls[0].SetTelephone(u"030");
    calls[1].SetCallId(12);
    calls[1].SetResult(-3);
    CMemFile file;
    {
        // The enclosing block destroys the archive before the bytes are fetched, so that anything
        // it still buffers has reached the file.
        CArchive ar(&file, CArchive::store);
        CCall::SerializeHistory(ar, calls);
    }
    const std::vector<BYTE> bytes = file.GetData();
    std::vector<CCall> read;
    {
        CMemFile in(bytes.data(), static_cast<UINT>(bytes.size()));
        CArchive ar(&in, CArchive::load);
        CCall::SerializeHistory(ar, read);
    }
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].GetTelephone(), CString(u"030"));
    EXPECT_EQ(read[1].GetCallId(), 12);
    EXPECT_EQ(read[1].GetResult(), -3);
    // A count beyond the data ends with the archive's error, after the entries that are there.
    std::vector<BYTE> cut = bytes;
    // The first byte belongs to the entry count, which now claims 9 calls while the data holds 2.
    // Reading fails at the third.
    cut[0] = 9;
    // Emptied first, so that the size of 2 after the exception counts the entries of this attempt
    // and not those read before.
    read.clear();
    CMemFile in(cut.data(), static_cast<UINT>(cut.size()));
    CArchive ar(&in, CArchive::load);
    EXPECT_ANY_THROW(CCall::SerializeHistory(ar, read));
    EXPECT_EQ(read.size(), 2u);
}

}  // namespace
