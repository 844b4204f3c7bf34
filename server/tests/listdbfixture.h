// A contact list (id 7) on either backend with its list and call tables verified: by default an external
// id, a name, a phone number and an encrypted field, the shared Numbers table, and a list database object that keeps
// its reports. Rows are written and read back with plain SQL.
#pragma once

#include <memory>
#include <vector>

#include "db/ado/adoconnection.h"
#include "model/contacts/contact.h"
#include "model/core/masterkey.h"
#include "model/lists/contactlist.h"
#include "model/quota/quotaqel.h"
#include "model/settings/databaseconnectionconfiguration.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/task.h"
#include "server/lists/contactlistdb.h"
#include "server/tests/adocatalogtest.h"
#include "server/tests/testlistdb.h"
#include "testsupport/logcapture.h"
#include "tevcmn/quota.h"

class CListDbTest : public CAdoCatalogTest {
protected:
    static CString U(const char* psz) { return CString::FromUtf8(psz); }
    static CString Num(long long n) { return CString::FromUtf8(std::to_string(n)); }
    static CContactListField Field(const char* pszName, LONG nType, LONG nSize, SHORT nRole = 0)
    {
        CContactListField field;
        field.SetName(U(pszName));
        field.SetType(nType);
        field.SetSize(nSize);
        if (nRole) field.AddRole(nRole, 0);
        return field;
    }
    // Fields 0 ExtId (external id), 1 Name, 2 Phone, 3 Secret (encrypted text).
    static std::vector<CContactListField> DefaultFields()
    {
        CContactListField secret = Field("Secret", 10, 30);
        secret.SetEncrypted(true);
        EXPECT_TRUE(secret.GenerateEncryptionKey());
        return {Field("ExtId", 4, 0, 1), Field("Name", 10, 50), Field("Phone", 10, 20, 2), secret};
    }

    // The list's fields; a suite that needs others gives its own.
    virtual std::vector<CContactListField> Fields() const { return DefaultFields(); }

    void SetUp() override
    {
        CAdoCatalogTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        m_strMasterKey = GetMasterEncryptionKey();
        SetMasterEncryptionKey(u"list fixture master key");
        m_pList = std::make_shared<CContactList>(7);
        m_pList->SetName(U("List 7"));
        m_pList->SetFields(Fields(), false);
        m_pList->SetTargetType(CContactListBase::TARGET_TASK);
        m_pList->SetTargetId(12);
        auto pConfiguration = std::make_shared<CDatabaseConnectionConfiguration>();
        pConfiguration->SetId(30);
        pConfiguration->SetName(U("Lists"));
        CString strConnect = m_strConnect;
        if (m_bPg) strConnect += u";ConnSettings={SET search_path TO " + Dialect().QuoteIdentifier(m_options.m_strSchema) + u", public}";
        pConfiguration->SetConnectionString(strConnect);
        ASSERT_TRUE(CDatabaseConnectionConfiguration::Add(pConfiguration, true));
        m_pList->SetDatabaseConnectionConfiguration(30);
        ASSERT_TRUE(CContactList::Add(m_pList, true));
        Exec(U("CREATE TABLE \"Numbers\" (\"Number\" INT NOT NULL PRIMARY KEY)"));
        for (int i = 1; i <= 64; ++i) Exec(U("INSERT INTO \"Numbers\" VALUES (") + Num(i) + u")");
    }
    void TearDown() override
    {
        m_pDb.reset();
        CContactList::EraseAll();
        CSurveyTask::EraseAll(false);
        CTasks::EraseAll();
        CDatabaseConnectionConfiguration::EraseAll();
        SetMasterEncryptionKey(m_strMasterKey);
        CAdoCatalogTest::TearDown();
    }

    // The lists' survey (task 12) with a quota without questions, so that every contact has the empty
    // category, and the agents' table the selection reads: what a suite whose lists run needs. Erased with
    // the fixture.
    void AddSurveyForRunningLists()
    {
        auto pSurvey = std::make_shared<CSurveyTask>();
        pSurvey->SetId(12);
        pSurvey->SetName(U("Survey 12"));
        ASSERT_TRUE(CSurveyTask::Add(pSurvey, true));
        CSurveyTask::GetObject(12)->SetQuota(std::make_shared<CQuotaQel>(12));
        Exec(U("CREATE TABLE \"AgentsLoggedOn\" (\"AgentId\" INT NOT NULL PRIMARY KEY, \"OutboundTaskId\" INT)"));
    }

    // The fixture's database configuration as a contact-list database's (the global list thread's views).
    void MarkAsListsDatabase()
    {
        const auto pCurrent = CDatabaseConnectionConfiguration::GetObject(30);
        auto pConfiguration = std::make_shared<CDatabaseConnectionConfiguration>(*pCurrent);
        pConfiguration->SetType(CDatabaseConnectionConfiguration::type_lists);
        ASSERT_TRUE(CDatabaseConnectionConfiguration::Replace(pCurrent, pConfiguration));
    }
    void Exec(const CString& strSql) { m_pAdo->Execute(strSql, nullptr, static_cast<LONG>(ado::adCmdText) | ado::adExecuteNoRecords); }
    CDbValue Value(const CString& strSql) { return m_pConn->QueryValue(strSql); }
    // One column of a contact's row.
    CDbValue Column(int nId, const char* pszColumn, const char* pszTable = "TevList7")
    {
        return Value(U("SELECT \"") + U(pszColumn) + U("\" FROM \"") + U(pszTable) + U("\" WHERE \"TevInterview\"=") + Num(nId));
    }

    // The same as text, "NULL" for NULL.
    CString ColumnText(int nId, const char* pszColumn, const char* pszTable = "TevList7")
    {
        const CDbValue v = Column(nId, pszColumn, pszTable);
        return v.IsNull() ? U("NULL") : CString(v.AsText());
    }

    // A contact of the default fields (its name quoted by the caller, its phone "5550" and its id), with more
    // columns set by the SQL assignments given; and a value of its encrypted field.
    void Contact(int nId, const char* pszName, const char* pszExtra = "")
    {
        Exec(U("INSERT INTO \"TevList7\" (\"TevInterview\",\"ExtId\",\"Name\",\"Phone\") VALUES (") + Num(nId) + u"," + Num(nId) + u",'" +
             U(pszName) + u"','5550" + Num(nId) + u"')");
        if (*pszExtra) Exec(U("UPDATE \"TevList7\" SET ") + U(pszExtra) + U(" WHERE \"TevInterview\"=") + Num(nId));
    }
    void Secret(int nId, const char* pszValue)
    {
        CContact contact;
        ASSERT_TRUE(m_pDb->GetContact(nId, contact));
        contact.SetFieldValue(3, _variant_t(U(pszValue)));
        ASSERT_TRUE(m_pDb->UpdateContact(contact, false, false));
    }

    // A fresh object for the list as it is now, its tables verified and emptied.
    CTestListDB& Open()
    {
        m_pDb = std::make_unique<CTestListDB>(7);
        m_pCatalog->PutActiveConnection(m_pAdo);
        bool b1 = false, b2 = false;
        EXPECT_TRUE(m_pDb->VerifyCreateListTable(m_pCatalog, m_pAdo, false, b1, b2));
        EXPECT_TRUE(m_pDb->VerifyCreateCallTable(m_pCatalog, m_pAdo, false));
        Exec(U("DELETE FROM \"TevList7\""));
        Exec(U("DELETE FROM \"TevCall7\""));
        m_pDb->Initialize(true, false);
        return *m_pDb;
    }

    std::shared_ptr<CContactList> m_pList;
    std::unique_ptr<CTestListDB> m_pDb;
    CString m_strMasterKey;
    CMemoryAppLog m_log;
};
