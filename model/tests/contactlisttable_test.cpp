// Reading a contact list's fields and roles from database tables (the embedded database).
#include <gtest/gtest.h>

#include <memory>

#include "db/ado/ado.h"
#include "db/connectstring.h"
#include "model/lists/contactlist.h"
#include "model/lists/contactlistbase.h"
#include "model/settings/databaseconnectionconfiguration.h"
#include "testsupport/tempdir.h"

namespace {

// Gives each test its own database file in a temporary folder, with an open connection for
// creating tables. The connect string is kept because some tests let the list open the same file
// by itself.
class ContactListTableTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_strConnect = MakeSQLiteConnectString(m_dir.Path("list.db"));
        m_pConnection = std::make_shared<ado::Connection>();
        m_pConnection->Open(m_strConnect);
    }
    // Closes the connection before the members are destroyed, so the file is no longer held when
    // the folder goes.
    void TearDown() override { m_pConnection->Close(); }
    // The statements return no rows, so ADO is told not to build a recordset.
    void Execute(const char16_t* pszSql) { m_pConnection->Execute(pszSql, nullptr, ado::adExecuteNoRecords); }

    // Declared first and therefore destroyed last, after the connection that uses a file inside
    // it.
    CTempDir m_dir;
    CString m_strConnect;
    std::shared_ptr<ado::Connection> m_pConnection;
};

// Keeps the order of the fields, so one comparison checks both which fields are there and how they
// are sorted.
std::vector<CString> Names(const std::vector<CContactListField>& vecFields)
{
    std::vector<CString> vecNames;
    for (const auto& f : vecFields) vecNames.push_back(f.GetName());
    return vecNames;
}

TEST_F(ContactListTableTest, SystemColumnsAreLeftOut)
{
    // The first column is written in lower case here and as TevInterview in a later test, and is
    // left out both times. The hash column goes as well, while the Phone column it is named after
    // stays.
    Execute(u"CREATE TABLE \"TevListe\" (\"tevinterview\" INTEGER, \"Name\" VARCHAR(40), \"TevHashDNC_Phone\" VARCHAR(64), "
            u"\"Phone\" VARCHAR(20))");
    std::vector<CContactListField> vecFields;
    ASSERT_TRUE(CContactListBase::ReadFieldsFromTable(m_pConnection, u"TevListe", vecFields));
    EXPECT_EQ(Names(vecFields), (std::vector<CString>{u"Name", u"Phone"}));
    EXPECT_EQ(vecFields[0].GetType(), CContactListField::TYPE_TEXT);
    // A missing table is reported by the return value, not by an exception.
    EXPECT_FALSE(CContactListBase::ReadFieldsFromTable(m_pConnection, u"Missing", vecFields));

    // Without a roles table the fixed names carry the roles and the order stays.
    std::vector<CContactListField> vecFixed(2);
    vecFixed[0].SetName(u"Name");
    vecFixed[1].SetName(u"tevtelephone");
    // A missing roles table still counts as success, unlike a missing list table above.
    ASSERT_TRUE(CContactListBase::ReadFieldRoles(m_pConnection, u"TevListFieldRoles", vecFixed));
    EXPECT_EQ(Names(vecFixed), (std::vector<CString>{u"Name", u"tevtelephone"}));
    EXPECT_TRUE(vecFixed[1].HasRole(CContactListField::ROLE_PHONE_NUMBER));
    EXPECT_EQ(vecFixed[0].GetRoleCount(), 0);
}

TEST_F(ContactListTableTest, RolesTableRenamesSortsAndMergesFields)
{
    Execute(u"CREATE TABLE \"TevListFieldRoles\" (\"FieldName\" VARCHAR(64), \"Role\" INTEGER, \"Order\" INTEGER)");
    // The first row gives the name Phone to the field TevTelephone, whose fixed role is also 2.
    // The second has no order, which is read as -1. The third has no role and adds nothing, so
    // Name ends with one role.
    Execute(u"INSERT INTO \"TevListFieldRoles\" VALUES ('Phone', 2, 0), ('Name', 5, NULL), ('Name', NULL, 1)");
    std::vector<CContactListField> vecFields(2);
    vecFields[0].SetName(u"TevTelephone");
    vecFields[1].SetName(u"Name");
    // The table is found although its name is passed in lower case.
    ASSERT_TRUE(CContactListBase::ReadFieldRoles(m_pConnection, u"tevlistfieldroles", vecFields));
    ASSERT_EQ(Names(vecFields), (std::vector<CString>{u"Phone", u"Name"}));
    EXPECT_TRUE(vecFields[0].HasRole(CContactListField::ROLE_PHONE_NUMBER));
    SHORT nOrder = 0;
    ASSERT_TRUE(vecFields[1].HasRole(CContactListField::ROLE_ADDITIONAL_PHONE_NUMBER, &nOrder));
    EXPECT_EQ(nOrder, -1);
    EXPECT_EQ(vecFields[1].GetRoleCount(), 1);

    // Two fields that end with one name: the one with more roles stays.
    std::vector<CContactListField> vecTwo(2);
    vecTwo[0].SetName(u"Phone");
    vecTwo[1].SetName(u"TevTelephone");
    // TevTelephone would take the name Phone from the table, which the first field already has.
    // The two are merged into one field that carries the phone number role.
    ASSERT_TRUE(CContactListBase::ReadFieldRoles(m_pConnection, u"TevListFieldRoles", vecTwo));
    ASSERT_EQ(vecTwo.size(), 1u);
    EXPECT_EQ(vecTwo[0].GetName(), CString(u"Phone"));
    EXPECT_TRUE(vecTwo[0].HasRole(CContactListField::ROLE_PHONE_NUMBER));
}

TEST_F(ContactListTableTest, LoadFieldsFromDatabaseOpensTheSource)
{
    Execute(u"CREATE TABLE \"TevListe\" (\"TevExternalUniqueId\" VARCHAR(40), \"Age\" INTEGER)");
    CContactListBase list(0);
    std::vector<CContactListField> vecFields;
    // The list opens a connection of its own from the string while the fixture's is still open. No
    // roles table exists here, so the role comes from the fixed column name.
    ASSERT_TRUE(list.LoadFieldsFromDatabase(m_strConnect, u"TevListe", u"TevListFieldRoles", vecFields));
    ASSERT_EQ(vecFields.size(), 2u);
    EXPECT_TRUE(vecFields[0].HasRole(CContactListField::ROLE_EXTERNAL_UNIQUE_ID));
    // SQLite does not create missing folders, so opening fails, and the call returns false.
    EXPECT_FALSE(list.LoadFieldsFromDatabase(MakeSQLiteConnectString(m_dir.Path("no/such/dir/x.db")),
                                             u"TevListe", CString(), vecFields));
}

TEST_F(ContactListTableTest, ReadFieldsFromTheListsTableItsFileOrItsDataSource)
{
    // Each table has one column of its own besides TevInterview, so the name that comes back tells
    // which table was read.
    Execute(u"CREATE TABLE \"TevList7\" (\"TevInterview\" INTEGER, \"Name\" VARCHAR(40))");
    Execute(u"CREATE TABLE \"TevDoNotContactList7\" (\"TevInterview\" INTEGER, \"Phone\" VARCHAR(20))");
    Execute(u"CREATE TABLE \"TevListe\" (\"TevInterview\" INTEGER, \"Mobile\" VARCHAR(20))");
    Execute(u"CREATE TABLE \"TevListFieldRoles\" (\"FieldName\" VARCHAR(64), \"Role\" INTEGER, \"Order\" INTEGER)");
    auto pConfiguration = std::make_shared<CDatabaseConnectionConfiguration>();
    pConfiguration->SetId(30);
    pConfiguration->SetName(u"Lists");
    pConfiguration->SetConnectionString(m_strConnect);
    // Registers the configuration for the whole process; the list refers to it by its id, 30,
    // alone.
    ASSERT_TRUE(CDatabaseConnectionConfiguration::Add(pConfiguration, true));
    CContactList list;
    // The id becomes part of the table name: 7 leads to TevList7, or to TevDoNotContactList7 once
    // the list is marked as a do-not-contact list.
    list.SetId(7);
    list.SetDatabaseConnectionConfiguration(30);
    std::vector<CContactListField> vecFields;
    ASSERT_TRUE(list.ReadFields(vecFields, false));
    EXPECT_EQ(std::vector<CString>{u"Name"}, Names(vecFields));
    list.SetDoNotContactList(true);
    // Emptied so that the names checked next can only come from this read.
    vecFields.clear();
    ASSERT_TRUE(list.ReadFields(vecFields, false));
    EXPECT_EQ(std::vector<CString>{u"Phone"}, Names(vecFields));

    // External data: neither a file nor a data source gives nothing; a contact-list file its TevListe.
    EXPECT_FALSE(list.ReadFields(vecFields, true));
    // The fixture's own file now serves as the external source. The list is still marked as a
    // do-not-contact list, but external data is read from TevListe all the same.
    list.SetExternalDataPath(m_dir.Path("list.db"));
    vecFields.clear();
    ASSERT_TRUE(list.ReadFields(vecFields, true));
    EXPECT_EQ(std::vector<CString>{u"Mobile"}, Names(vecFields));
    EXPECT_FALSE(CContactList::ReadFieldsFromAccessFile(CString(), vecFields));
    // The configurations outlive the test's objects, so they are removed here to keep later tests
    // from finding id 30.
    CDatabaseConnectionConfiguration::EraseAll();
}

}  // namespace
