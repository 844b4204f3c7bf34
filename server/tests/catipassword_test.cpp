// The interviewer client's change of a password: stored in the configuration database first, then in the
// registry, recorded and announced; a failed save changes nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "server/app/qelapp.h"
#include "server/sockets/catisocket.h"
#include "server/tests/configtablestestenv.h"
#include "server/tests/heldanswers.h"
#include "server/tests/passwordtestapp.h"

namespace {

class CAnswerSocket : public CCatiSocket {
public:
    CAnswerSocket() : CCatiSocket(1)
    {
        InitCommandMap();
        // The client speaks 8-bit text, so that the expected lines read plainly.
        m_bWideText = false;
        m_nCharWidth = 1;
    }
    void SendBytes(const void* pData, int nLength) override
    {
        m_strSent.append(static_cast<const char*>(pData), static_cast<size_t>(nLength));
    }
    std::string Ask(const std::string& strLine)
    {
        m_strSent.clear();
        const std::string strBytes = strLine + "\r";
        InjectReceivedBytes(reinterpret_cast<const BYTE*>(strBytes.data()), static_cast<int>(strBytes.size()));
        if (IsPasswordHoldPending()) heldanswers::Release(*this);
        return m_strSent;
    }
    std::string m_strSent;
};

class CatiPasswordTest : public CPasswordTablesTest {
protected:
    CAnswerSocket m_socket;
};

TEST_P(CatiPasswordTest, AChangedPasswordIsStoredPublishedRecordedAndOpensTheLogon)
{
    EXPECT_EQ(m_socket.Ask("CHGPWD 0 nobody old new"), "CHGPWD -1 1\r");
    EXPECT_EQ(m_socket.Ask("CHGPWD 1 1 wrong new"), "CHGPWD 1 2\r");
    EXPECT_EQ(m_socket.Ask("CHGPWD 0 ANN old new"), "CHGPWD 1 0\r");
    EXPECT_EQ(CAgent::GetObject(1)->GetEncryptedPassword(), CString(u"new"));
    EXPECT_EQ(StoredPassword(), CString(u"new"));
    ASSERT_EQ(m_app->m_vecActions.size(), 1u);
    EXPECT_EQ(m_app->m_vecActions[0], "-1 4 -1 2 1 3");
    // The change counts as a checked password: the logon passes the password rule (and finds no profile).
    EXPECT_EQ(m_socket.Ask("ALOGON 1 5 0"), "ALOGON 103 5 \b \b\r");
}

TEST_P(CatiPasswordTest, AFailedSaveAnswersOnceAndChangesNothing)
{
    m_app->m_bBroken = true;
    EXPECT_EQ(m_socket.Ask("CHGPWD 1 1 old new"), "CHGPWD 1 3\r");
    EXPECT_EQ(CAgent::GetObject(1)->GetEncryptedPassword(), CString(u"old"));
    EXPECT_EQ(StoredPassword(), CString(u"old"));
    EXPECT_TRUE(m_app->m_vecActions.empty());
    EXPECT_EQ(m_socket.Ask("ALOGON 1 5 0"), "ALOGON 100 5 \b \b\r") << "no password counts as checked";
}

QEL_INSTANTIATE_BACKENDS(CatiPasswordTest);

}  // namespace
