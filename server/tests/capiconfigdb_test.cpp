// What the face-to-face client's connection stores in the configuration database: a password changed
// before logon (stored first, then published, recorded and announced; a failed save changes nothing; the
// connection is not logged on by it) and the messages for recipients who are not connected.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "server/app/qelapp.h"
#include "server/tests/capitestenv.h"
#include "model/messages/message.h"
#include "server/tests/configtablestestenv.h"
#include "server/tests/passwordtestapp.h"

namespace {

class CapiPasswordTest : public CPasswordTablesTest {
protected:
    void SetUp() override
    {
        CPasswordTablesTest::SetUp();
        // A skip or fatal failure in the base only ends the base's SetUp, so it has to be asked
        // for here before the socket is made.
        if (IsSkipped() || HasFatalFailure()) return;
        m_pSocket = std::make_shared<capitest::CRecordingCapiSocket>();
    }
    void TearDown() override
    {
        // The socket goes first, while the application and tables of the base still stand.
        m_pSocket.reset();
        CPasswordTablesTest::TearDown();
    }

    std::shared_ptr<capitest::CRecordingCapiSocket> m_pSocket;
};

TEST_P(CapiPasswordTest, AChangedPasswordIsStoredPublishedAndRecordedWithoutALogon)
{
    // An unknown name answers 1, a wrong old password 2. Both refusals come before the successful
    // change, so the empty action list proves that they recorded nothing.
    EXPECT_EQ(m_pSocket->Ask("CHGPWD nobody old new"), "CHGPWD 1\r");
    EXPECT_EQ(m_pSocket->Ask("CHGPWD ann wrong new"), "CHGPWD 2\r");
    EXPECT_TRUE(m_app->m_vecActions.empty());
    EXPECT_EQ(m_pSocket->Ask("CHGPWD ANN old new"), "CHGPWD 0\r") << "the name is found whatever its letter case";
    // The published agent and the stored row are separate copies of the password, so both are
    // checked.
    EXPECT_EQ(CAgent::GetObject(1)->GetEncryptedPassword(), CString(u"new"));
    EXPECT_EQ(StoredPassword(), CString(u"new"));
    ASSERT_EQ(m_app->m_vecActions.size(), 1u);
    EXPECT_EQ(m_app->m_vecActions[0], "-1 5 -1 2 1 3") << "source kind 5, object type 2, action 3";
    EXPECT_FALSE(m_pSocket->IsLoggedOn());
    EXPECT_EQ(m_pSocket->Ask("RQREST"), "") << "the rights still need a logon";
}

TEST_P(CapiPasswordTest, AFailedSaveAnswersThreeAndChangesNothing)
{
    // Makes the save fail while StoredPassword can still read. The published agent keeps the old
    // password because the save comes before the publishing.
    m_app->m_bBroken = true;
    EXPECT_EQ(m_pSocket->Ask("CHGPWD ann old new"), "CHGPWD 3\r");
    EXPECT_EQ(CAgent::GetObject(1)->GetEncryptedPassword(), CString(u"old"));
    EXPECT_EQ(StoredPassword(), CString(u"old"));
    EXPECT_TRUE(m_app->m_vecActions.empty());
}

QEL_INSTANTIATE_BACKENDS(CapiPasswordTest);

class CapiStoredMessagesTest : public CapiPasswordTest {
protected:
    // Fetching takes the messages out of the store, so a second call for the same agent comes back
    // empty; keep the result if it is needed twice.
    std::vector<std::shared_ptr<CMessage>> Stored(LONG nAgentId)
    {
        std::vector<std::shared_ptr<CMessage>> messages;
        EXPECT_TRUE(m_pDb->GetMessageListForAgent(nAgentId, messages));
        return messages;
    }
};

TEST_P(CapiStoredMessagesTest, MessagesForRecipientsWhoAreAwayAreStoredForTheirNextLogon)
{
    // bob is known to the agent register and the database but has no connection, which is what
    // sends his message to the store.
    auto pBob = std::make_shared<CAgent>();
    pBob->SetId(2);
    pBob->SetUserName(CString(u"bob"));
    ASSERT_TRUE(CAgent::Add(pBob, true));
    ASSERT_TRUE(m_pDb->SaveAgent(*pBob));
    // Sets the logged-on state directly, without a password exchange; id 1 becomes the sender.
    m_pSocket->SetAgentId(1);
    m_pSocket->SetLoggedOn(true);

    CMessage message;
    message.SetText(CString(u"back at five"));
    // The message travels as a property list, encoded so that the blanks in its text do not split
    // it into several parameters.
    const std::string strText = m_pSocket->EncodeParameter(message.GetPropertyListString(true)).ToUtf8();
    EXPECT_EQ(m_pSocket->Ask("SNDMSG " + strText + " 2 0"), "");
    const auto arrForBob = Stored(2);
    ASSERT_EQ(arrForBob.size(), 1u);
    EXPECT_EQ(arrForBob[0]->GetText(), CString(u"back at five"));
    EXPECT_EQ(arrForBob[0]->GetSenderId(), 1) << "the connection's agent sent it";

    // Without a recipient the message is for the supervisors, kept for the server's own message view.
    EXPECT_EQ(m_pSocket->Ask("SNDMSG " + strText + " 0 0"), "");
    // Such messages are filed under the id -3, apart from those of bob.
    EXPECT_EQ(Stored(-3).size(), 1u);
    EXPECT_TRUE(Stored(2).empty()) << "read once";
}

QEL_INSTANTIATE_BACKENDS(CapiStoredMessagesTest);

}  // namespace
