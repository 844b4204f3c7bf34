// The face-to-face client's change of a password before logon: stored in the configuration database
// first, then published, recorded and announced; a failed save changes nothing; the connection is not
// logged on by it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "server/app/qelapp.h"
#include "server/tests/capitestenv.h"
#include "server/tests/configtablestestenv.h"

namespace {

// Sends the CHGPWD command through a recording socket and looks for its effect in four places: the
// agent registry, the Agents table, the recorded supervisor actions and the socket's logon state.
// The application subclass stands between them: it can withhold the configuration database so that
// the save fails, and it collects the actions as text. SetUp puts the same agent 1, ann with the
// password old, into both registry and table, so that afterwards the two can be compared.
class CPasswordApp : public CQelApp {
public:
    // The fixture's unique_ptr owns the application, so it must not delete itself.
    CPasswordApp() : CQelApp(RunMode::Debug) { m_bAutoDelete = FALSE; }
    std::shared_ptr<IQelDb> CreateConfigDb(bool bShowErrors, bool bConnectNow) override
    {
        // The flag is read on each call, so a test can break the database after SetUp has stored
        // the agent through m_pDb.
        return m_bBroken ? nullptr : CQelApp::CreateConfigDb(bShowErrors, bConnectNow);
    }
    void LogSupervisorAction(LONG nSupervisorId, int nSourceKind, LONG nSourceValue, SHORT nObjectType, LONG nObjectId,
                             LONG nAction, const CString&) override
    {
        m_vecActions.push_back(std::to_string(nSupervisorId) + " " + std::to_string(nSourceKind) + " " +
                               std::to_string(nSourceValue) + " " + std::to_string(nObjectType) + " " +
                               std::to_string(nObjectId) + " " + std::to_string(nAction));
    }
    bool m_bBroken = false;
    std::vector<std::string> m_vecActions;
};

class CapiPasswordTest : public CConfigTablesTest {
protected:
    void SetUp() override
    {
        CConfigTablesTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function; without this
        // check the lines below would go on to use m_pDb.
        if (IsSkipped() || HasFatalFailure()) return;
        m_app = std::make_unique<CPasswordApp>();
        auto pAgent = std::make_shared<CAgent>();
        pAgent->SetId(1);
        pAgent->SetUserName(CString(u"ann"));
        pAgent->SetEncryptedPassword(CString(u"old"));
        ASSERT_TRUE(CAgent::Add(pAgent, true));
        ASSERT_TRUE(m_pDb->SaveAgent(*pAgent));
        m_pSocket = std::make_shared<capitest::CRecordingCapiSocket>();
    }
    void TearDown() override
    {
        m_pSocket.reset();
        m_app.reset();
        CAgent::EraseAll();
        CConfigTablesTest::TearDown();
    }
    CString StoredPassword() { return Text(u"SELECT [EncryptedPassword] FROM [Agents] WHERE [AgentID]=1"); }

    std::unique_ptr<CPasswordApp> m_app;
    std::shared_ptr<capitest::CRecordingCapiSocket> m_pSocket;
};

TEST_P(CapiPasswordTest, AChangedPasswordIsStoredPublishedAndRecordedWithoutALogon)
{
    EXPECT_EQ(m_pSocket->Ask("CHGPWD nobody old new"), "CHGPWD 1\r");
    EXPECT_EQ(m_pSocket->Ask("CHGPWD ann wrong new"), "CHGPWD 2\r");
    EXPECT_TRUE(m_app->m_vecActions.empty());
    EXPECT_EQ(m_pSocket->Ask("CHGPWD ANN old new"), "CHGPWD 0\r") << "the name is found whatever its letter case";
    EXPECT_EQ(CAgent::GetObject(1)->GetEncryptedPassword(), CString(u"new"));
    EXPECT_EQ(StoredPassword(), CString(u"new"));
    ASSERT_EQ(m_app->m_vecActions.size(), 1u);
    // The numbers follow the parameters of LogSupervisorAction: supervisor -1, source kind 5,
    // source value -1, object type 2, object id 1 for ann, action 3.
    EXPECT_EQ(m_app->m_vecActions[0], "-1 5 -1 2 1 3") << "source kind 5, object type 2, action 3";
    EXPECT_FALSE(m_pSocket->IsLoggedOn());
    EXPECT_EQ(m_pSocket->Ask("RQREST"), "") << "the rights still need a logon";
}

TEST_P(CapiPasswordTest, AFailedSaveAnswersThreeAndChangesNothing)
{
    m_app->m_bBroken = true;
    EXPECT_EQ(m_pSocket->Ask("CHGPWD ann old new"), "CHGPWD 3\r");
    EXPECT_EQ(CAgent::GetObject(1)->GetEncryptedPassword(), CString(u"old"));
    EXPECT_EQ(StoredPassword(), CString(u"old"));
    EXPECT_TRUE(m_app->m_vecActions.empty());
}

QEL_INSTANTIATE_BACKENDS(CapiPasswordTest);

}  // namespace
