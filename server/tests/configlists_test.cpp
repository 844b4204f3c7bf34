// Contact lists in the configuration database, on both backends: the whole list with its child tables
// saved and read back, the rules of the field, mail and do-not-contact rows, and the upgrades of rows of
// older layouts while loading.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/core/masterkey.h"
#include "model/core/storedpassword.h"
#include "model/lists/contactlist.h"
#include "model/tasks/project.h"
#include "server/tests/configtablestestenv.h"
#include "tevcmn/encryptionkey.h"
#include "tevcmn/timetools.h"

namespace {

// Each pair in roles goes to AddRole as role and order, in the sequence given; without the
// argument the field has no roles. The dynamic, exported and encrypted flags are not set here, so
// a test that needs them sets them on the returned field before it hands the field to SetFields.
CContactListField Field(const char16_t* pszName, LONG nType, LONG nSize, std::vector<std::pair<SHORT, SHORT>> roles = {})
{
    CContactListField field;
    field.SetName(CString(pszName));
    field.SetType(nType);
    field.SetSize(nSize);
    for (const auto& [nRole, nOrder] : roles) field.AddRole(nRole, nOrder);
    return field;
}

// Attachments get alternating dynamic flags, starting with false: for A, B, C the flags are false,
// true, false. A mail therefore needs at least two attachments to carry both values of the flag
// through a save and a load.
CContactListMail Mail(const char16_t* pszPath, const char16_t* pszSubject, std::vector<const char16_t*> vecAttachments)
{
    CContactListMail mail;
    mail.SetTemplatePath(CString(pszPath));
    mail.SetSubject(CString(pszSubject));
    mail.SetDynamicFilterScript(CString(u"If Age > 18 Then Send"));
    bool bDynamic = false;
    for (const char16_t* psz : vecAttachments) {
        mail.AddAttachment(CString(psz), bDynamic);
        bDynamic = !bDynamic;
    }
    return mail;
}

// Joins the attachment paths, each followed by a semicolon, so that one comparison checks number
// and order together: two files give "a.pdf;b.pdf;" and a mail without attachments gives an empty
// string. The dynamic flag is not part of the text.
std::string Attachments(const CContactListMail& mail)
{
    std::string str;
    for (INT_PTR i = 0; i < mail.GetAttachmentCount(); ++i) str += mail.GetAttachment(i).m_strPath.ToUtf8() + ";";
    return str;
}

// Runs each test against the database of the base fixture and keeps the static state of the model
// under control: the registries of lists and projects, the default list and the master key. Tests
// usually build a list, pass it through SaveNew, read it back with Load or GetContactListList, and
// then compare both the object and the raw rows.
class ConfigListsTest : public CConfigTablesTest {
protected:
    void SetUp() override
    {
        CConfigTablesTest::SetUp();
        // The key must be in place before a test saves an encrypted field, because the save makes
        // that field's key, and the first test opens it again with GetMasterEncryptionKey.
        SetMasterEncryptionKey(CString(u"master key of the test installation"));
    }
    // The registries, the default list and the master key are static, so whatever stayed in them
    // would be visible to the next test. They are emptied while the base fixture is still up, and
    // the base is taken down last.
    void TearDown() override
    {
        CContactList::EraseAll();
        // Loading all lists sets a default list besides filling the registry, so it is dropped by
        // a call of its own.
        CContactList::SetDefaultObject(nullptr);
        CProject::EraseAll();
        SetMasterEncryptionKey(CString());
        CConfigTablesTest::TearDown();
    }

    // A list saved as a new row and put into the registry, as the update handler does.
    std::shared_ptr<CContactList> SaveNew(const std::shared_ptr<CContactList>& pList)
    {
        // The save writes the new Id into the list object, so it has to come before Add, which
        // then registers the list with its final Id. The checks are EXPECT and not ASSERT because
        // a fatal assertion of GoogleTest can only be used in a function that returns void.
        EXPECT_TRUE(m_pDb->SaveContactList(*pList));
        EXPECT_GT(pList->GetId(), 0);
        CContactList::Add(pList, false);
        return pList;
    }
    // Reads into a fresh pointer, past the registry. A null result need not come with a failed
    // check: for an Id without a row GetContactList returns true and leaves the pointer alone.
    // Callers therefore test the result before they rely on it.
    std::shared_ptr<CContactList> Load(LONG nId)
    {
        std::shared_ptr<CContactList> pList;
        CString strError;
        EXPECT_TRUE(m_pDb->GetContactList(nId, pList, &strError)) << strError.ToUtf8();
        return pList;
    }
    int64_t Count(const CString& strSql) { return Int(strSql); }
    // Takes exactly one LONG, so the format must hold exactly one %ld and no other conversion.
    // Statements with more values are formatted by the tests themselves.
    CString Fmt(const char16_t* pszFormat, LONG nId)
    {
        CString str;
        str.Format(pszFormat, nId);
        return str;
    }

    // Every part a list holds, with texts that need quoting.
    std::shared_ptr<CContactList> FullList(LONG nDoNotContactId)
    {
        // The values are picked so that the stored rows can be predicted by the tests that use
        // this list; a change here has to be followed in their counts and sums. The Id passed in
        // must be that of a saved list, since an entry for a list that does not exist is not
        // written.
        auto pList = std::make_shared<CContactList>();
        pList->SetName(CString(u"Customers' list"));
        pList->SetExternalDataDSN(CString(u"crm"));
        pList->SetExternalDataTable(CString(u"Contacts"));
        pList->SetExternalDataPath(CString(u"/data/o'brien"));
        pList->SetMaxSimultaneousCalls(7);
        pList->SetDatabaseConnectionConfiguration(14);
        pList->SetSamplingScript(CString(u"Sample 'all'"));
        pList->SetSamplingLimit(300);
        pList->SetDerivationAllowed(true);
        pList->SetDerivationDelay(COleDateTimeSpan(0, 2, 30, 0));
        pList->SetStopDerivationCauses({4, 9});
        pList->SetListOrderType(1);
        pList->SetPhoneNumberPrefix(CString(u"0049"));
        pList->SetDefaultTimezone(110);
        pList->SetTimezoneMatchingSetIds({3, 5});

        CMailingOptions options;
        options.SetSMTPServer(CString(u"smtp.example.org"));
        options.SetSMTPPort(587);
        CString strStored;
        // The options hold passwords in their encrypted form, so the clear text goes through
        // EncryptString first and a test has to call DecryptString before it can compare.
        EncryptString(CString(u"s3cret"), strStored);
        options.SetSMTPPassword(strStored);
        EncryptString(CString(u"pop"), strStored);
        options.SetPOP3Password(strStored);
        options.SetSMTPUseSSL(true);
        options.SetBounceRetryDelays({5, 10});
        options.SetReturnPathPrefix(CString(u"rp"));
        // The save turns -1 into NULL in the column, and the row check of the first test relies on
        // it.
        options.SetDeleteUnrecognizedEmailThreshold(-1);
        options.SetUnsubscribeListId(4);
        pList->SetMailingOptions(options);

        // In the order of their names, the order in which they are read.
        std::vector<CContactListField> vecFields = {
            Field(u"E'mail", 10, 80, {{CContactListField::ROLE_EMAIL_ADDRESS, -1}}),
            Field(u"Id", 3, 10, {{CContactListField::ROLE_EXTERNAL_UNIQUE_ID, -1}}),
            Field(u"Income", 5, 8),
            Field(u"Mobile", 10, 20, {{CContactListField::ROLE_ADDITIONAL_PHONE_NUMBER, 0}}),
            Field(u"Phone", 10, 20, {{CContactListField::ROLE_PHONE_NUMBER, -1}, {CContactListField::ROLE_ADDITIONAL_PHONE_NUMBER, 1}}),
        };
        vecFields[0].SetExported(true);
        vecFields[0].SetDynamic(true);
        // No key is given here, unlike in the test that supplies its own key bytes with
        // SetEncryptionKeyData. The index counts in the order of vecFields, so 2 is Income, and
        // the first test fetches it again as GetField(2).
        vecFields[2].SetEncrypted(true);  // gets its key when saved
        pList->SetFields(vecFields, false);

        // The event type is also the slot it is kept under. Slots 2 and 7 leave a gap, so a test
        // can check that slot 3 stays empty, and their Ids add up to 9 in [ListsEvents].
        for (LONG nSlot : {2, 7}) {
            CContactListEvent event;
            event.SetEventType(nSlot);
            event.SetDSN(CString(u"events"));
            event.SetActionDescription(CString(u"Mark the contact"));
            event.SetActionCode(CString(u"UPDATE t SET s='done'"));
            pList->SetEvent(event);
        }

        // The four mails carry 2 + 3 + 0 + 1 = 6 attachments, the number expected in
        // [ListsMailAttachments]. The second reminder has none, so a mail row must also survive
        // without attachment rows.
        pList->SetInvitationMail(Mail(u"invite.htm", u"You're invited", {u"a.pdf", u"b.pdf"}));
        pList->SetMail(1, Mail(u"first.htm", u"Reminder", {u"A", u"B", u"C"}));
        pList->SetMail(2, Mail(u"second.htm", u"Second reminder", {}));
        pList->SetMail(3, Mail(u"third.htm", u"Last reminder", {u"z.txt"}));

        // The two flags stand for calls and mails, in that order; with both set the loaded entry
        // is DNC_CALL | DNC_MAIL.
        pList->SetDoNotContactList(nDoNotContactId, true, true);

        auto pCallback = std::make_shared<CCallbackOptions>();
        pCallback->SetAttempts(2, 9);
        pCallback->SetDelay(2, 0, 4, 15);
        pCallback->SetNextAttemptType(2, 2);
        pCallback->SetCallbackScript(CString(u"Callback 'script'"));
        pCallback->SetNoFreshCallsOutsideShifts(false);
        pCallback->SetForceUnusedContacts(true);
        pCallback->SetForceUnusedContactsLevel(0.25);
        CShift shift(1);
        shift.SetDescription(CString(u"Mornings"));
        // Both nodes belong to one shift, and the tests expect a single row in [CallBackShifts]
        // for it, not one row per node.
        shift.AddShiftNode(CShiftNode(0, 480, 720));
        shift.AddShiftNode(CShiftNode(4, 480, 660));
        CShiftArray arrShifts;
        arrShifts.Add(shift);
        pCallback->SetShifts(arrShifts);
        pList->SetOverrideTargetCallbackOptions(true);
        pList->SetCallbackOptions(pCallback);

        auto pAppointments = std::make_shared<CAppointmentSettings>();
        pAppointments->SetCallbackType(2);
        pAppointments->SetIgnoreQuotaImportanceMin(40);
        pAppointments->SetIncludeInQuotaImportanceMin(20);
        pAppointments->SetBlankOutAppointments(true);
        pAppointments->SetCallbackDecrease(12.5);
        pAppointments->SetMaxDate(COleDateTime(2027, 6, 30, 0, 0, 0));
        // Stored as a number of minutes: 1 hour 30 minutes becomes 90 in [AppointmentReleaseTime].
        pAppointments->SetReleaseTime(COleDateTimeSpan(0, 1, 30, 0));
        pList->SetOverrideTargetAppointmentsettings(true);
        pList->SetAppointmentSettings(pAppointments);
        return pList;
    }
};

// Saves a full list, loads it into a second object and compares the two, first as a whole, then
// part by part, then as raw rows. After that the loaded copy is changed and saved again, to show
// that child rows are replaced. The blocked list is saved first because the full list needs its
// Id.
TEST_P(ConfigListsTest, WholeListSavesAndReadsBackEqual)
{
    auto pBlocked = std::make_shared<CContactList>();
    pBlocked->SetName(CString(u"Blocked numbers"));
    pBlocked->SetDoNotContactList(true);
    SaveNew(pBlocked);

    auto pList = FullList(pBlocked->GetId());
    pList->SetDoNotContactList(9, true, false);  // no such list: not written
    SaveNew(pList);
    EXPECT_TRUE(pList->GetDateCreated().GetStatus() == COleDateTime::valid);
    // The encrypted field got a key, and the list kept it.
    const CContactListField& income = pList->GetField(2);
    // Fatal, because the key object fetched next is dereferenced. The key is then rebuilt from its
    // bytes and the master key, so that Open tests the data the list holds and not the state of
    // the key object it came from.
    ASSERT_TRUE(income.HasEncryptionKeyData());
    auto pKey = income.GetEncryptionKey();
    CEncryptionKey opened(pKey->GetKeyData(), pKey->GetKeySize(), GetMasterEncryptionKey());
    EXPECT_TRUE(opened.Open());

    std::shared_ptr<CContactList> pLoaded = Load(pList->GetId());
    ASSERT_TRUE(pLoaded);
    // Only lists that exist are kept as do-not-contact lists.
    ASSERT_EQ(pLoaded->GetDoNotContactListMap().size(), 1u);
    EXPECT_EQ(pLoaded->GetDoNotContactListMap().at(pBlocked->GetId()), CContactListBase::DNC_CALL | CContactListBase::DNC_MAIL);
    // The save skipped the entry for list 9 but left it in the object in memory. The map is
    // rebuilt with the one entry that was stored, or the comparison with the loaded list would
    // differ for that reason alone.
    pList->ClearDoNotContactLists();
    pList->SetDoNotContactList(pBlocked->GetId(), true, true);
    // Stored, the list has its run-time state, which holds the dynamic and exporting flags.
    pList->Lock();
    // The loaded list already has both flags worked out from its fields. The list built by hand
    // has to compute them too before the two can be equal.
    pList->UpdateUsingDynamicFields();
    pList->UpdateExportingFields();
    EXPECT_TRUE(pLoaded->IsEqualTo(*pList));

    // The parts that equality sums up, one by one, so that a failure names its part.
    EXPECT_EQ(pLoaded->GetName(), CString(u"Customers' list"));
    EXPECT_EQ(pLoaded->GetExternalDataType(), 2);
    EXPECT_EQ(pLoaded->GetFieldCount(true), 5);
    SHORT nOrder = -1;
    EXPECT_TRUE(pLoaded->GetField(pLoaded->FindFieldByRole(CContactListField::ROLE_PHONE_NUMBER)).HasRole(5, &nOrder));
    EXPECT_TRUE(pLoaded->HasExternalUniqueIdField() && pLoaded->HasPhoneNumberField() && pLoaded->HasEmailAddressField());
    EXPECT_TRUE(pLoaded->IsExportingFields() && pLoaded->IsUsingDynamicFields());
    EXPECT_EQ(Attachments(pLoaded->GetMail(CContactListBase::MAIL_REMINDER, 1)), "A;B;C;");
    EXPECT_EQ(Attachments(pLoaded->GetInvitationMail()), "a.pdf;b.pdf;");
    EXPECT_EQ(pLoaded->GetMailCount(), 3);
    ASSERT_TRUE(pLoaded->GetEvent(7));
    EXPECT_EQ(pLoaded->GetEvent(7)->GetActionCode(), CString(u"UPDATE t SET s='done'"));
    EXPECT_FALSE(pLoaded->GetEvent(3));
    EXPECT_EQ(pLoaded->GetCallbackOptions()->GetShifts().GetSize(), 1);
    EXPECT_EQ(pLoaded->GetCallbackOptions()->GetAttempts(2), 9);
    EXPECT_EQ(pLoaded->GetAppointmentSettings()->GetIgnoreQuotaImportanceMin(), 40);
    CString strPlain;
    ASSERT_TRUE(DecryptString(pLoaded->GetMailingOptions().GetSMTPPassword(), strPlain));
    EXPECT_EQ(strPlain, CString(u"s3cret"));

    // The rows as stored: the unique-id field's columns, no clear-text password, a NULL threshold, the
    // event and mail rows.
    const CString strRow = Fmt(u" FROM [Lists] WHERE [ListID]=%ld", pList->GetId());
    EXPECT_EQ(Text(u"SELECT [ExternalUniqueIdFieldName]" + strRow), CString(u"Id"));
    // The column repeats the type that the field Id was created with, 3.
    EXPECT_EQ(Int(u"SELECT [ExternalUniqueIdFieldType]" + strRow), 3);
    EXPECT_EQ(Text(u"SELECT [SMTPPassword]" + strRow), CString());
    EXPECT_TRUE(Value(u"SELECT [DeleteUnrecognizedEmailsTreshold]" + strRow).IsNull());
    EXPECT_EQ(Text(u"SELECT [BounceRetryDelays]" + strRow), CString(u"5,10"));
    EXPECT_EQ(Int(u"SELECT [AppointmentReleaseTime]" + strRow), 90);
    // FullList sets no target, and the column then holds -1.
    EXPECT_EQ(Int(u"SELECT [SurveyID]" + strRow), -1);
    EXPECT_EQ(Int(Fmt(u"SELECT SUM([EventID]) FROM [ListsEvents] WHERE [ListID]=%ld", pList->GetId())), 9);
    EXPECT_EQ(Int(Fmt(u"SELECT COUNT(*) FROM [ListsMails] WHERE [ListID]=%ld AND [Type]=1", pList->GetId())), 3);
    EXPECT_EQ(Int(Fmt(u"SELECT COUNT(*) FROM [ListsMailAttachments] WHERE [ListID]=%ld", pList->GetId())), 6);
    // One role each for E'mail, Id and Mobile, two for Phone and none for Income make 5 rows.
    EXPECT_EQ(Int(Fmt(u"SELECT COUNT(*) FROM [ListsFieldsRoles] WHERE [ListID]=%ld", pList->GetId())), 5);
    // An order of 0 is a real value and must come back as 0, not as NULL.
    EXPECT_EQ(Int(Fmt(u"SELECT [Order] FROM [ListsFieldsRoles] WHERE [ListID]=%ld AND [FieldName]='Mobile'", pList->GetId())), 0);

    // A second save rewrites the child rows instead of adding to them.
    pLoaded->RemoveEvent(2);
    // The copy saved here no longer has event 2, so one event row must remain. The numbers of
    // attachments, fields and shifts must stay at 6, 5 and 1; rows added to the old ones would
    // raise them.
    ASSERT_TRUE(m_pDb->SaveContactList(*pLoaded));
    EXPECT_EQ(Int(Fmt(u"SELECT COUNT(*) FROM [ListsEvents] WHERE [ListID]=%ld", pList->GetId())), 1);
    EXPECT_EQ(Int(Fmt(u"SELECT COUNT(*) FROM [ListsMailAttachments] WHERE [ListID]=%ld", pList->GetId())), 6);
    EXPECT_EQ(Int(Fmt(u"SELECT COUNT(*) FROM [ListsFields] WHERE [ListID]=%ld", pList->GetId())), 5);
    EXPECT_EQ(Int(Fmt(u"SELECT COUNT(*) FROM [CallBackShifts] WHERE [ListID]=%ld", pList->GetId())), 1);
    std::shared_ptr<CContactList> pAgain = Load(pList->GetId());
    ASSERT_TRUE(pAgain);
    // Compared with the changed copy and not with the first list, which still has event 2.
    EXPECT_TRUE(pAgain->IsEqualTo(*pLoaded));
}

TEST_P(ConfigListsTest, FieldRulesOfTheSave)
{
    auto pList = std::make_shared<CContactList>();
    pList->SetName(CString(u"Fields"));
    // An encrypted field may not identify contacts from outside: its encryption goes.
    CContactListField unique = Field(u"Key", 3, 10, {{CContactListField::ROLE_EXTERNAL_UNIQUE_ID, -1}});
    unique.SetEncrypted(true);
    std::vector<CContactListField> vecFields = {unique};
    // Enough fields for three field statements.
    for (int i = 0; i < 1999; ++i) {
        CString strName;
        strName.Format(u"F%04d", i);
        vecFields.push_back(Field(strName.GetString(), 10, 20, {{CContactListField::ROLE_ADDITIONAL_PHONE_NUMBER, -1}}));
    }
    pList->SetFields(vecFields, false);
    SaveNew(pList);
    const LONG nId = pList->GetId();
    // The save clears the flag in the caller's object as well as in the row, so the list in memory
    // and the stored one agree afterwards.
    EXPECT_FALSE(pList->GetField(0).IsEncrypted());
    // Fatal, because the first entry of the log is read next.
    ASSERT_FALSE(m_log.Errors().empty());
    CString strExpected;
    strExpected.Format(u"Field Key in list Fields (ID %ld) has encryption enabled while it has the 'external unique ID' role - "
                       u"this is not allowed. Field encryption will be disabled.",
                       nId);
    EXPECT_EQ(m_log.Errors()[0], strExpected);
    EXPECT_EQ(Int(Fmt(u"SELECT COUNT(*) FROM [ListsFields] WHERE [ListID]=%ld", nId)), 2000);
    EXPECT_EQ(Int(Fmt(u"SELECT COUNT(*) FROM [ListsFieldsRoles] WHERE [ListID]=%ld", nId)), 2000);
    // A maximum of 0 over all rows shows that no field of the list was stored as encrypted.
    EXPECT_EQ(Int(Fmt(u"SELECT MAX([IsEncrypted]) FROM [ListsFields] WHERE [ListID]=%ld", nId)), 0);
    EXPECT_EQ(Load(nId)->GetFieldCount(true), 2000);

    // A list without fields in use leaves the stored rows alone.
    pList->SetFields({}, false);
    // Drops the messages of the first save, so that the text looked for below can only come from
    // the save without fields.
    m_log.Clear();
    ASSERT_TRUE(m_pDb->SaveContactList(*pList));
    // That save still succeeds, so saving a list with an empty field set is no way to delete its
    // stored fields.
    EXPECT_EQ(Int(Fmt(u"SELECT COUNT(*) FROM [ListsFields] WHERE [ListID]=%ld", nId)), 2000);
    EXPECT_TRUE(m_log.Contains(Fmt(u"Skipped saving list field for list Fields (ID %ld) to database - the list has not fields", nId)));
}

// Writes child rows directly with SQL, in forms the save would not produce, and checks how the
// load orders, renumbers or drops them. At the end it saves and reloads a field with foreign key
// bytes.
TEST_P(ConfigListsTest, StoredFieldAndMailRowsAsTheLoadReadsThem)
{
    auto pList = std::make_shared<CContactList>();
    pList->SetName(CString(u"Rows"));
    SaveNew(pList);
    const LONG nId = pList->GetId();
    // Clears the mail rows of the new list, so that the ones inserted below are all it has.
    Exec(Fmt(u"DELETE FROM [ListsMails] WHERE [ListID]=%ld", nId));
    // Roles with and without an order, a field without roles, a long key cut to its stated length, and
    // fields whose Type is 0 only.
    Exec(Fmt(u"INSERT INTO [ListsFields]([ListID],[FieldName],[Type],[Size],[IsDynamic],[IsExport],[IsEncrypted]) "
             u"VALUES (%ld,'Phone',0,20,1,0,0)", nId));
    // Inside the SQL literal each pair of quotes stands for one, so the four quotes store Pl''ain
    // with two. The load is expected to give back Pl'ain, with one.
    Exec(Fmt(u"INSERT INTO [ListsFields]([ListID],[FieldName],[Type],[Size]) VALUES (%ld,'Pl''''ain',0,5)", nId));
    Exec(Fmt(u"INSERT INTO [ListsFieldsRoles]([ListID],[FieldName],[Role],[Order]) VALUES (%ld,'Phone',5,3)", nId));
    Exec(Fmt(u"INSERT INTO [ListsFieldsRoles]([ListID],[FieldName],[Role],[Order]) VALUES (%ld,'Phone',2,NULL)", nId));
    // Mails: an invitation, reminder 5 (appended as reminder 2), reminder 1 (replaces the empty one), and a
    // row of an unknown type (dropped).
    for (const auto& [nType, nNumber] : std::vector<std::pair<int, int>>{{0, 1}, {1, 5}, {1, 1}, {2, 2}}) {
        CString strSql;
        // The path is built from type and number, so it tells which row a loaded mail came from:
        // type 1, number 5 gives t15. The row of the unknown type would show up as t22.
        strSql.Format(u"INSERT INTO [ListsMails]([ListID],[Type],[Number],[TemplatePath],[Subject]) VALUES (%ld,%d,%d,'t%d%d','s')", nId,
                      nType, nNumber, nType, nNumber);
        Exec(strSql);
    }
    // Attachments refer to the stored number of the reminder, here 5. They must follow their mail
    // when it becomes reminder 2 in the loaded list.
    Exec(Fmt(u"INSERT INTO [ListsMailAttachments]([ListID],[Dynamic],[ReminderNumber],[Path]) VALUES (%ld,0,5,'five.pdf')", nId));

    std::shared_ptr<CContactList> pLoaded = Load(nId);
    ASSERT_TRUE(pLoaded);
    ASSERT_EQ(pLoaded->GetFieldCount(true), 2);
    const CContactListField& phone = pLoaded->GetField(0);
    EXPECT_EQ(phone.GetName(), CString(u"Phone"));
    ASSERT_EQ(phone.GetRoleCount(), 2);
    // The role without an order comes first.
    EXPECT_EQ(CContactListField::GetRoleOfEntry(phone.GetRoleEntry(0)), 2);
    // An entry holds role and order together, and the static helpers take them apart. The role
    // with order 3 was inserted first but comes second, so the sequence of the inserts does not
    // decide.
    EXPECT_EQ(CContactListField::GetOrderOfEntry(phone.GetRoleEntry(1)), 3);
    EXPECT_TRUE(phone.IsDynamic());
    EXPECT_EQ(pLoaded->GetField(1).GetName(), CString(u"Pl'ain"));
    EXPECT_EQ(pLoaded->GetField(1).GetRoleCount(), 0);
    EXPECT_EQ(pLoaded->GetInvitationMail().GetTemplatePath(), CString(u"t01"));
    // The stored numbers 1 and 5 are closed up to positions 1 and 2, with no empty reminders for
    // the gap between them.
    ASSERT_EQ(pLoaded->GetMailCount(), 2);
    EXPECT_EQ(pLoaded->GetMail(CContactListBase::MAIL_REMINDER, 1).GetTemplatePath(), CString(u"t11"));
    EXPECT_EQ(pLoaded->GetMail(CContactListBase::MAIL_REMINDER, 2).GetTemplatePath(), CString(u"t15"));
    EXPECT_EQ(Attachments(pLoaded->GetMail(CContactListBase::MAIL_REMINDER, 2)), "five.pdf;");

    // Key bytes that this installation's master key did not make are kept as they are.
    std::vector<BYTE> vecKey(48);
    for (size_t i = 0; i < vecKey.size(); ++i) vecKey[i] = static_cast<BYTE>(i);
    CContactListField secret = Field(u"Secret", 10, 8);
    secret.SetEncrypted(true);
    secret.SetEncryptionKeyData(vecKey);
    pLoaded->SetFields({secret}, false);
    ASSERT_TRUE(m_pDb->SaveContactList(*pLoaded));
    std::vector<BYTE> vecRead;
    ASSERT_TRUE(Load(nId)->GetField(0).GetEncryptionKeyData(vecRead));
    EXPECT_EQ(vecRead, vecKey);
}

TEST_P(ConfigListsTest, RowsOfOlderLayoutsAreUpgradedWhileLoading)
{
    // A list row as an older version left it: clear-text passwords, its first mail and reminder in columns
    // of its own row, NULLs where newer rows hold values; and no default list row.
    Exec(CString(u"INSERT INTO [Lists]([ListTitle],[Deleted],[ExternalDSN],[ExternalTable],[SMTPPassword],[SMTPEncPassword],"
                 u"[POP3Password],[InitialMailTemplatePath],[InitialMailSubject],[FirstReminderMailTemplatePath],"
                 u"[FirstReminderMailSubject],[DynamicFilterCode],[BounceRetryDelays],[ForceUnusedContactsLevel],"
                 u"[IsAlwaysCallAppointment],[ImportanceMin],[AppointmentMax],[AppointmentReleaseTime]) "
                 u"VALUES ('Old list',0,'','Ignored','smtp pass','','','old.htm','Welcome','remind.htm','Don''t forget',"
                 u"'Filter',NULL,1.7,0,40,'2027-03-05 14:30:00',0)"));
    // The insert does not hand back its Id, so the highest one is taken; that works because the
    // row was the last one added.
    const LONG nId = static_cast<LONG>(Int(CString(u"SELECT MAX([ListID]) FROM [Lists]")));
    // ReminderNumber 0 ties an attachment to the first mail and 1 to the first reminder. The
    // checks below find inv.pdf and rem.pdf at those mails.
    Exec(Fmt(u"INSERT INTO [ListsMailAttachments]([ListID],[Dynamic],[ReminderNumber],[Path]) VALUES (%ld,1,0,'inv.pdf')", nId));
    Exec(Fmt(u"INSERT INTO [ListsMailAttachments]([ListID],[Dynamic],[ReminderNumber],[Path]) VALUES (%ld,0,1,'rem.pdf')", nId));

    // This loads all lists into the registry and upgrades old rows on the way, so the list is then
    // fetched with GetObject and not read by its Id.
    ASSERT_TRUE(m_pDb->GetContactListList());
    std::shared_ptr<const CContactList> pList = CContactList::GetObject(nId);
    ASSERT_TRUE(pList);
    EXPECT_EQ(pList->GetExternalDataType(), 1);
    // The table name in the row, 'Ignored', gives way to a fixed one for external data type 1.
    EXPECT_EQ(pList->GetExternalDataTable(), CString(u"TevListe"));
    EXPECT_EQ(pList->GetDatabaseConnectionConfiguration(), CDatabaseConnectionConfiguration::GetDefaultId(3));
    // Stored values are brought into range while loading: the level 1.7 is cut to 1.0, a release
    // time of 0 becomes a null span, the date loses its 14:30, and NULL retry delays become a
    // single -1. The importance of 40, stored next to [IsAlwaysCallAppointment] 0, is read as -1.
    EXPECT_EQ(pList->GetCallbackOptions()->GetForceUnusedContactsLevel(), 1.0);
    EXPECT_EQ(pList->GetAppointmentSettings()->GetIgnoreQuotaImportanceMin(), -1);
    EXPECT_EQ(pList->GetAppointmentSettings()->GetReleaseTime().GetStatus(), COleDateTimeSpan::null);
    EXPECT_EQ(pList->GetAppointmentSettings()->GetMaxDate(), COleDateTime(2027, 3, 5, 0, 0, 0));
    EXPECT_EQ(pList->GetMailingOptions().GetBounceRetryDelays(), std::vector<int>{-1});
    EXPECT_FALSE(pList->IsDerivationAllowed());

    // The passwords: encrypted, written back, the clear text gone.
    CString strPlain;
    ASSERT_TRUE(DecryptString(pList->GetMailingOptions().GetSMTPPassword(), strPlain));
    EXPECT_EQ(strPlain, CString(u"smtp pass"));
    const CString strRow = Fmt(u" FROM [Lists] WHERE [ListID]=%ld", nId);
    EXPECT_EQ(Text(u"SELECT [SMTPPassword]" + strRow), CString());
    // The row and the object must hold the same encrypted text, so what the load wrote back is
    // what it kept in memory.
    EXPECT_EQ(Text(u"SELECT [SMTPEncPassword]" + strRow), pList->GetMailingOptions().GetSMTPPassword());
    EXPECT_FALSE(Text(u"SELECT [POP3EncPassword]" + strRow).IsEmpty());

    // The mails: moved into their own rows, each attachment stored once.
    EXPECT_EQ(pList->GetInvitationMail().GetSubject(), CString(u"Welcome"));
    EXPECT_EQ(pList->GetInvitationMail().GetDynamicFilterScript(), CString(u"Filter"));
    EXPECT_EQ(Attachments(pList->GetInvitationMail()), "inv.pdf;");
    EXPECT_EQ(pList->GetMail(CContactListBase::MAIL_REMINDER, 1).GetSubject(), CString(u"Don't forget"));
    EXPECT_EQ(Attachments(pList->GetMail(CContactListBase::MAIL_REMINDER, 1)), "rem.pdf;");
    // One row for the invitation and one for the reminder, both made from the columns of the list
    // row.
    EXPECT_EQ(Int(Fmt(u"SELECT COUNT(*) FROM [ListsMails] WHERE [ListID]=%ld", nId)), 2);
    EXPECT_EQ(Int(Fmt(u"SELECT COUNT(*) FROM [ListsMailAttachments] WHERE [ListID]=%ld", nId)), 2);

    // The default list was made as a deleted row.
    EXPECT_EQ(Int(CString(u"SELECT [Deleted] FROM [Lists] WHERE [ListID]=0")), 1);
    ASSERT_TRUE(CContactList::GetDefaultObject());

    // The next load finds everything upgraded and changes nothing.
    const CString strStored = Text(u"SELECT [SMTPEncPassword]" + strRow);
    // A second move of the mails or a second insert of the default list would show in the row
    // counts below, and a changed password in its stored text.
    ASSERT_TRUE(m_pDb->GetContactListList());
    EXPECT_EQ(Text(u"SELECT [SMTPEncPassword]" + strRow), strStored);
    EXPECT_EQ(Int(Fmt(u"SELECT COUNT(*) FROM [ListsMailAttachments] WHERE [ListID]=%ld", nId)), 2);
    EXPECT_EQ(Int(CString(u"SELECT COUNT(*) FROM [Lists] WHERE [ListID]=0")), 1);
}

// Three lists are saved, the first two before the third, which needs their Ids for its
// do-not-contact entries. Rows are then changed behind the registry's back, and a full load has to
// bring the registry in line with them.
TEST_P(ConfigListsTest, LoadOrderDoNotContactFlagsAndSuspendedCallbacks)
{
    auto pBlocked = std::make_shared<CContactList>();
    pBlocked->SetName(CString(u"Gone"));
    SaveNew(pBlocked);
    auto pMailOnly = std::make_shared<CContactList>();
    pMailOnly->SetName(CString(u"Mail only"));
    SaveNew(pMailOnly);
    auto pList = std::make_shared<CContactList>();
    pList->SetName(CString(u"Newest"));
    pList->SetDoNotContactList(pBlocked->GetId(), true, true);
    // Sets the flag for calls and not the one for mails, so the loaded entry is DNC_CALL, whatever
    // the name of the list suggests.
    pList->SetDoNotContactList(pMailOnly->GetId(), true, false);
    SaveNew(pList);
    // The do-not-contact list is deleted later: the load leaves it out.
    Exec(Fmt(u"UPDATE [Lists] SET [Deleted]=1 WHERE [ListID]=%ld", pBlocked->GetId()));
    Exec(Fmt(u"UPDATE [Lists] SET [LastModificationTime]='2020-01-01 00:00:00' WHERE [ListID]=%ld", pMailOnly->GetId()));

    ASSERT_TRUE(m_pDb->GetContactListList());
    std::vector<CString> vecNames;
    for (CContactList::Loop loop(false); loop.HasNext();)
        if (auto p = loop.GetNext()) vecNames.push_back(p->GetName());
    // Mail only and Newest remain. The deleted list must be missing from the loop although SaveNew
    // had registered it.
    ASSERT_EQ(vecNames.size(), 2u);
    std::shared_ptr<const CContactList> pLoaded = CContactList::GetObject(pList->GetId());
    ASSERT_TRUE(pLoaded);
    ASSERT_EQ(pLoaded->GetDoNotContactListMap().size(), 1u);
    EXPECT_EQ(pLoaded->GetDoNotContactListMap().at(pMailOnly->GetId()), CContactListBase::DNC_CALL);
    // The load also marks the other end of the link: the list that is referred to learns that it
    // serves as a do-not-contact list.
    EXPECT_TRUE(CContactList::GetObject(pMailOnly->GetId())->GetSharedState()->IsUsedAsDoNotContactList());

    // The start of a callback suspension: a time, and NULL for none.
    const CString strColumn = Fmt(u"SELECT [StartTimeCallbacksSuspended] FROM [Lists] WHERE [ListID]=%ld", pList->GetId());
    // Writes just this column, without a save of the whole list, so the value is checked with a
    // new read from the database.
    ASSERT_TRUE(m_pDb->SaveStartTimeCallbacksSuspend(pList->GetId(), COleDateTime(2024, 3, 5, 14, 30, 0)));
    std::shared_ptr<CContactList> pSuspended = Load(pList->GetId());
    EXPECT_EQ(pSuspended->GetStartTimeCallbacksSuspended(), COleDateTime(2024, 3, 5, 14, 30, 0));
    COleDateTime odtNull;
    odtNull.SetStatus(COleDateTime::null);
    ASSERT_TRUE(m_pDb->SaveStartTimeCallbacksSuspend(pList->GetId(), odtNull));
    EXPECT_TRUE(Value(strColumn).IsNull());
}

TEST_P(ConfigListsTest, DefaultListAndFailures)
{
    auto pDefault = std::make_shared<CContactList>();
    pDefault->SetId(0);
    // Id 0 without allowId0 is a new list; with it the default row is written, deleted.
    Exec(CString(u"DELETE FROM [Lists]"));
    // Starting from an empty table, this load creates the default row with Id 0 again. The row
    // count taken next includes it, so the save with allowId0 has to update that row and not add
    // another.
    ASSERT_TRUE(m_pDb->GetContactListList());
    const int64_t nRows = Int(CString(u"SELECT COUNT(*) FROM [Lists]"));
    pDefault->SetName(CString(u"Default"));
    ASSERT_TRUE(m_pDb->SaveContactList(*pDefault, true));
    EXPECT_EQ(pDefault->GetId(), 0);
    EXPECT_EQ(Int(CString(u"SELECT COUNT(*) FROM [Lists]")), nRows);
    EXPECT_EQ(Text(CString(u"SELECT [ListTitle] FROM [Lists] WHERE [ListID]=0")), CString(u"Default"));
    ASSERT_TRUE(m_pDb->SaveContactList(*pDefault, false));
    // The same object now has the Id of a new row. FullList gets this Id below, as that of a list
    // which exists.
    EXPECT_GT(pDefault->GetId(), 0);

    // A read of an Id without a row leaves the pointer alone.
    std::shared_ptr<CContactList> pNone;
    EXPECT_TRUE(m_pDb->GetContactList(9999, pNone, nullptr));
    EXPECT_FALSE(pNone);

    // A list whose child table cannot be written reports that it was not saved whole, and the events
    // stored before stay.
    auto pList = FullList(pDefault->GetId());
    SaveNew(pList);
    // The list was saved whole before, so its child rows exist when the next save fails on the
    // missing table. The old 2 events and 6 attachments must still be there afterwards; a failed
    // save must not leave the list without them.
    Exec(CString(u"DROP TABLE [ListsMails]"));
    m_log.Clear();
    EXPECT_FALSE(m_pDb->SaveContactList(*pList));
    EXPECT_FALSE(m_log.Errors().empty());
    EXPECT_EQ(Int(Fmt(u"SELECT COUNT(*) FROM [ListsEvents] WHERE [ListID]=%ld", pList->GetId())), 2);
    EXPECT_EQ(Int(Fmt(u"SELECT COUNT(*) FROM [ListsMailAttachments] WHERE [ListID]=%ld", pList->GetId())), 6);
    // The load fails with the mail table, and the reader gets the error text.
    CString strError;
    std::shared_ptr<CContactList> pFailed;
    EXPECT_FALSE(m_pDb->GetContactList(pList->GetId(), pFailed, &strError));
    // The error text names the method that failed, and the test depends on that name.
    EXPECT_NE(strError.Find(u"CQelDbODBC::GetContactList"), -1) << strError.ToUtf8();
    EXPECT_FALSE(m_pDb->GetContactListList());
}

TEST_P(ConfigListsTest, TargetsComeBackOnlyWhenTheyExistAndAcceptTheList)
{
    // Both targets are put into their registries before the first load, under the Ids that the
    // cases below use. Project 6 is not registered on purpose.
    auto pTask = std::make_shared<CSurveyTask>();
    pTask->SetId(12);
    pTask->SetName(CString(u"Survey"));
    ASSERT_TRUE(CSurveyTask::Add(pTask, true));
    auto pProject = std::make_shared<CProject>();
    pProject->SetId(5);
    ASSERT_TRUE(CProject::Add(pProject, true));

    // The first three members describe the list to save, the last two the target expected after
    // the load. When a target is dropped, only the Id falls back to -1; the type stays as it was.
    struct CCase {
        LONG nType, nId;
        bool bDoNotContact;
        LONG nLoadedType, nLoadedId;
    } cases[] = {
        {CContactListBase::TARGET_TASK, 12, false, CContactListBase::TARGET_TASK, 12},
        {CContactListBase::TARGET_PROJECT, 5, false, CContactListBase::TARGET_PROJECT, 5},
        {CContactListBase::TARGET_PROJECT, 6, false, CContactListBase::TARGET_PROJECT, -1},  // no such project
        {CContactListBase::TARGET_TASK, 12, true, CContactListBase::TARGET_TASK, -1},        // refused
    };
    for (const CCase& c : cases) {
        auto pList = std::make_shared<CContactList>();
        pList->SetName(CString(u"Targeted"));
        pList->SetTargetType(c.nType);
        pList->SetTargetId(c.nId);
        // With a single bool the call makes this list itself a do-not-contact list, unlike the
        // form with an Id, which adds a reference to another one.
        pList->SetDoNotContactList(c.bDoNotContact);
        SaveNew(pList);
        const CString strRow = Fmt(u" FROM [Lists] WHERE [ListID]=%ld", pList->GetId());
        // The row keeps the target as it was set, even one the load will reject: for project 6
        // [ProjectID] holds 6 and [SurveyID] -1. The reset happens while loading, not while
        // saving.
        EXPECT_EQ(Int(u"SELECT [SurveyID]" + strRow), c.nType == CContactListBase::TARGET_TASK ? c.nId : -1);
        EXPECT_EQ(Int(u"SELECT [ProjectID]" + strRow), c.nType == CContactListBase::TARGET_PROJECT ? c.nId : -1);
        m_log.Clear();
        std::shared_ptr<CContactList> pLoaded = Load(pList->GetId());
        ASSERT_TRUE(pLoaded);
        EXPECT_EQ(pLoaded->GetTargetType(), c.nLoadedType) << c.nId;
        EXPECT_EQ(pLoaded->GetTargetId(), c.nLoadedId) << c.nId;
        // The message belongs to the refused task alone. The missing project is also reset to -1
        // but must not log this text.
        EXPECT_EQ(m_log.Contains(Fmt(u"Task 12 (Survey) is not compatible with list %ld (Targeted) - The list target will be reset.",
                                     pList->GetId())),
                  c.bDoNotContact);
    }
}

// Creates the tests for each backend. GoogleTest does not run a TEST_P suite that has no
// instantiation.
QEL_INSTANTIATE_BACKENDS(ConfigListsTest);

}  // namespace
