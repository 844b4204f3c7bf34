// The interviewer client's data channel end to end: the test interviewer client against running
// interviewer and interviewer-data listeners, over real sockets; the logon on behalf of an application on
// the command connection.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "server/agents/agentsockets.h"
#include "server/sockets/catidatasocket.h"
#include "server/tests/catilistenertestenv.h"

namespace {

class CatiDataChannelTest : public catitest::CCatiListenerTest {
protected:
    void SetUp() override
    {
        catitest::CCatiListenerTest::SetUp();
        if (HasFatalFailure()) return;
        m_nDataPort1 = m_nDataPort;
        m_nDataPort2 = m_nSecureDataPort;
        StartListener(CListenSocketThread::KIND_CATI);
        StartListener(CListenSocketThread::KIND_CATI_DATA);
    }
    static std::shared_ptr<CAgentSockets> Hub(LONG nAgentId) { return CAgent::GetObject(nAgentId)->GetSockets(); }
    // Until the agent's hub holds a data channel, or no longer does.
    static bool WaitForData(LONG nAgentId, bool bBound)
    {
        return CInterviewerClient::Pump([&] { return Hub(nAgentId)->HasCatiSocket(true) == bBound; }, 10000);
    }

    int m_nDataPort1 = 0;
    int m_nDataPort2 = 0;
};

TEST_F(CatiDataChannelTest, TheChannelBindsOnceToAnAgentWithACommandConnection)
{
    auto pData = Open(m_nDataPort1);
    EXPECT_EQ(pData->GetGreeting(), CString(u"STARTS")) << "a greeting without fields";
    EXPECT_EQ(Ask(*pData, u"ALGDAT 77"), CString(u"ALGDAT 1")) << "no such agent";
    EXPECT_EQ(Ask(*pData, u"ALGDAT 1"), CString(u"ALGDAT 2")) << "no command connection yet";

    auto pCommand = Open(m_nCommandPort);
    pCommand->Send(u"APPLGN 2 1 5 0 pw x");
    CString strLine;
    ASSERT_TRUE(pCommand->WaitFor(u"ALOGON", strLine));
    EXPECT_EQ(CInterviewerClient::Arguments(strLine)[0], CString(u"0")) << strLine.ToUtf8();
    ASSERT_TRUE(Hub(1)->HasCatiSocket(false));

    EXPECT_EQ(Ask(*pData, u"ALGDAT 1"), CString(u"ALGDAT 0")) << "the channel may try again";
    EXPECT_TRUE(WaitForData(1, true));
    pData->SendDataBind(2);
    EXPECT_FALSE(pData->WaitForAny(300)) << "a bound channel ignores a second bind";
    EXPECT_FALSE(Hub(2)->HasCatiSocket(true));
}

TEST_F(CatiDataChannelTest, OneChannelAtATimeServesTheCommandConnection)
{
    auto pCommand = Open(m_nCommandPort);
    pCommand->SendLogon(1, CString(u"pw"), 5);
    CString strLine;
    ASSERT_TRUE(pCommand->WaitFor(u"ALOGON", strLine));
    auto pFirst = Open(m_nDataPort1);
    EXPECT_EQ(Ask(*pFirst, u"ALGDAT 1"), CString(u"ALGDAT 0"));
    ASSERT_TRUE(WaitForData(1, true));
    // A second channel would take the first one's place and the uploads in the agent's name.
    auto pSecond = Open(m_nDataPort2);
    EXPECT_EQ(Ask(*pSecond, u"ALGDAT 1"), CString(u"ALGDAT 2"));
    EXPECT_TRUE(m_app->HasLine("refused for agent 1: the agent's client has its data channel"));
    pSecond->Send(u"SNDLOG trace.txt 3");
    EXPECT_FALSE(pSecond->WaitForAny(300)) << "still unbound";
    pFirst->CloseConnection();
    EXPECT_TRUE(WaitForData(1, false));
    EXPECT_EQ(Ask(*pSecond, u"ALGDAT 1"), CString(u"ALGDAT 0")) << "once the first is gone";
}

TEST_F(CatiDataChannelTest, AClosedCommandConnectionLeavesNoChannelBehindForTheNextLogon)
{
    auto pCommand = LogOn(1);
    ASSERT_TRUE(pCommand);
    auto pOld = Open(m_nDataPort1);
    EXPECT_EQ(Ask(*pOld, u"ALGDAT 1"), CString(u"ALGDAT 0"));
    // The client reconnects its command connection; its old channel stays open meanwhile.
    pCommand->CloseConnection();
    ASSERT_TRUE(CInterviewerClient::Pump([] { return !Hub(1)->HasCatiSocket(false); }, 10000));
    auto pAgain = LogOn(1);
    ASSERT_TRUE(pAgain);
    auto pNew = Open(m_nDataPort2);
    ASSERT_TRUE(CInterviewerClient::Pump(
        [&] {
            pNew->Send(u"ALGDAT 1");
            CString strLine;
            return pNew->WaitFor(u"ALGDAT", strLine, 500) && strLine == CString(u"ALGDAT 0");
        },
        10000))
        << "the old connection, once gone, took its agent's channel with it";
    EXPECT_FALSE(pOld->IsClosed());
}

TEST_F(CatiDataChannelTest, AChannelFromAnotherAddressIsRefused)
{
    auto pCommand = Open(m_nCommandPort);
    pCommand->SendLogon(1, CString(u"pw"), 5);
    CString strLine;
    ASSERT_TRUE(pCommand->WaitFor(u"ALOGON", strLine));
    // Another loopback address stands for another machine.
    auto pElsewhere = std::make_shared<CInterviewerClient>();
    m_arrClients.push_back(pElsewhere);
    ASSERT_TRUE(pElsewhere->Open(static_cast<UINT>(m_nDataPort1), 5000, u"127.0.0.2"));
    EXPECT_EQ(Ask(*pElsewhere, u"ALGDAT 1"), CString(u"ALGDAT 2"));
    EXPECT_TRUE(m_app->HasLine("refused for agent 1: the agent's client connects from another address"));
    EXPECT_FALSE(Hub(1)->HasCatiSocket(true));

    // A client that works from there binds its channel from there.
    AddDesk(6);
    auto pCommand2 = std::make_shared<CInterviewerClient>();
    m_arrClients.push_back(pCommand2);
    ASSERT_TRUE(pCommand2->Open(static_cast<UINT>(m_nCommandPort), 5000, u"127.0.0.2"));
    pCommand2->SendLogon(2, CString(u"pw"), 6);
    ASSERT_TRUE(pCommand2->WaitFor(u"ALOGON", strLine));
    EXPECT_EQ(Ask(*pElsewhere, u"ALGDAT 2"), CString(u"ALGDAT 0"));
}

TEST_F(CatiDataChannelTest, UploadsBeforeTheBindAreRefusedWithoutAnswer)
{
    auto pData = Open(m_nDataPort2);
    pData->Send(u"SNDLOG trace.txt 3");
    EXPECT_FALSE(pData->WaitForAny(300));
    EXPECT_EQ(Ask(*pData, u"ALGDAT 1"), CString(u"ALGDAT 2"));
}

// The socket base writes each log line with the time of day and the text in place of the two %s.
class CFormatProbe : public CCatiDataSocket {
public:
    CFormatProbe() : CCatiDataSocket(2) {}
    const CString& Format() const { return m_strLogLineFormat; }
};

TEST(CatiDataLogLines, ABoundChannelsLinesBeginWithItsAgentInThreeDigits)
{
    CFormatProbe channel;
    EXPECT_EQ(channel.Format(), CString(u"??? : %s [DATA] : %s\r\n"));
    channel.SetAgentId(7);
    EXPECT_EQ(channel.Format(), CString(u"007 : %s [DATA] : %s\r\n"));
    EXPECT_EQ(channel.GetAgentId(), 7);
    EXPECT_TRUE(channel.IsEncryption()) << "type 2 starts encrypted";
}

}  // namespace
