// The interviewer client's data channel end to end: the test interviewer client against running
// interviewer and interviewer-data listeners, over real sockets; the logon on behalf of an application on
// the command connection.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "model/agents/location.h"
#include "model/rights/restriction.h"
#include "model/settings/generalsetting.h"
#include "model/settings/settings.h"
#include "server/agents/agentsockets.h"
#include "server/app/listensocketthread.h"
#include "server/sockets/catidatasocket.h"
#include "server/tests/agenttestenv.h"
#include "server/tests/catiinterviewers.h"
#include "server/tests/handshakeclient.h"
#include "tools/interviewer/interviewerclient.h"

namespace {

class CatiDataChannelTest : public agenttest::CAgentTest, public catitest::CInterviewerClients {
protected:
    void SetUp() override
    {
        agenttest::CAgentTest::SetUp();
        for (const auto& info : CListenSocketThread::GetListeners()) CSettings::SetInt(info.nPortSetting, 0);
        m_nCommandPort = FindFreePort();
        m_nDataPort1 = FindFreePort();
        m_nDataPort2 = FindFreePort();
        CSettings::SetInt(150, m_nCommandPort);
        CSettings::SetInt(808, m_nDataPort1);
        CSettings::SetInt(809, m_nDataPort2);
        catitest::AddInterviewersAndDesk();
        if (HasFatalFailure()) return;
        for (int nKind : {CListenSocketThread::KIND_CATI, CListenSocketThread::KIND_CATI_DATA}) {
            auto pThread = new CListenSocketThread(nKind);
            ASSERT_NE(pThread->m_nThreadID, 0u);
            ASSERT_TRUE(m_clock.WaitUntilThreadWaits(pThread->m_nThreadID));
            m_arrThreads.push_back(pThread);
        }
    }
    void TearDown() override
    {
        for (auto& pClient : m_arrClients)
            if (pClient->m_hSocket != INVALID_SOCKET) pClient->CloseConnection();
        for (CListenSocketThread* pThread : m_arrThreads) {
            CSyncHandle hThread = pThread->m_hThread;
            ASSERT_TRUE(pThread->PostThreadMessage(WM_QUIT, 0, 0));
            ASSERT_EQ(WaitForSingleObject(hThread, 10000), WAIT_OBJECT_0);
        }
        CLocation::GetRegistry().EraseAll();
        agenttest::CAgentTest::TearDown();
        CGeneralSetting::EraseAll();
    }
    static std::shared_ptr<CAgentSockets> Hub(LONG nAgentId) { return CAgent::GetObject(nAgentId)->GetSockets(); }
    // Until the agent's hub holds a data channel, or no longer does.
    static bool WaitForData(LONG nAgentId, bool bBound)
    {
        return CInterviewerClient::Pump([&] { return Hub(nAgentId)->HasCatiSocket(true) == bBound; }, 10000);
    }

    CTestClock m_clock;
    int m_nCommandPort = 0;
    int m_nDataPort1 = 0;
    int m_nDataPort2 = 0;
    std::vector<CListenSocketThread*> m_arrThreads;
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

TEST_F(CatiDataChannelTest, ClosingAChannelClearsTheAgentsDataConnection)
{
    auto pCommand = Open(m_nCommandPort);
    pCommand->SendLogon(1, CString(u"pw"), 5);
    CString strLine;
    ASSERT_TRUE(pCommand->WaitFor(u"ALOGON", strLine));
    auto pFirst = Open(m_nDataPort1);
    EXPECT_EQ(Ask(*pFirst, u"ALGDAT 1"), CString(u"ALGDAT 0"));
    auto pSecond = Open(m_nDataPort2);
    EXPECT_EQ(Ask(*pSecond, u"ALGDAT 1"), CString(u"ALGDAT 0")) << "a newer channel of the agent";
    ASSERT_TRUE(WaitForData(1, true));
    pFirst->CloseConnection();
    EXPECT_TRUE(WaitForData(1, false)) << "the older channel's close clears the newer one too";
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
