// A contact list (the list fixture's list 7) whose external data is a list file: the file's table
// "TevListe" holds the role fields under the file's fixed names and each field under its own, and the test
// writes its rows with plain SQL.
#pragma once

#include <initializer_list>
#include <memory>

#include "db/ado/accessconnectionpool.h"
#include "server/tests/listdbfixture.h"
#include "testsupport/tempdir.h"

class CListSourceTest : public CListDbTest {
protected:
    void SetUp() override
    {
        CListDbTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        const CString strPath = m_dir.Path("source.lst");
        m_pSource = OpenAccessConnection(strPath, nullptr, 0);
        ASSERT_TRUE(m_pSource);
        Source(U("CREATE TABLE \"TevListe\" (\"TevExternalUniqueId\" INT, \"ExtId\" INT, \"Name\" TEXT, \"TevTelephone\" TEXT, "
                 "\"Phone\" TEXT, \"Secret\" TEXT)"));
        m_pList->SetExternalDataPath(strPath);
        m_pList->SetExternalDataTable(U("TevListe"));
    }
    void TearDown() override
    {
        if (m_pSource) {
            m_pSource->Close();
            ReleaseAccessConnection();
        }
        CListDbTest::TearDown();
    }
    void Source(const CString& strSql) { m_pSource->Execute(strSql, nullptr, static_cast<LONG>(ado::adCmdText) | ado::adExecuteNoRecords); }
    // One value of the source, as text.
    CString SourceText(const CString& strSql)
    {
        auto pRs = m_pSource->Execute(strSql);
        return CString(pRs->GetField(0L).GetValue().AsText());
    }
    void SourceRow(int nExt, const char* pszName)
    {
        Source(U("INSERT INTO \"TevListe\" VALUES (") + Num(nExt) + u"," + Num(nExt) + u",'" + U(pszName) + u"','0" + Num(nExt) +
               u"','0" + Num(nExt) + u"','pin " + Num(nExt) + u"')");
    }
    // Source rows of these external ids, all added to the list.
    void Seed(CTestListDB& db, std::initializer_list<int> ids, const char* pszName)
    {
        for (int n : ids) SourceRow(n, pszName);
        int nAdded = 0;
        CString strError;
        ASSERT_TRUE(db.UpdateData(0, &nAdded, nullptr, &strError)) << strError.ToUtf8();
    }

    CTempDir m_dir;
    std::shared_ptr<ado::Connection> m_pSource;
};
