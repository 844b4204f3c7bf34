// What an interviewer client sends that must not harm the server, against a running listener: a trace
// file whose name is as long as a line may be, traces that land in the data folder when no folder is
// configured; and the agent's run-time state that a closed connection leaves behind, kept for a newer one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "server/agents/agentsessions.h"
#include "server/agents/agentstate.h"
#include "server/tests/catilistenertestenv.h"
#include "server/tests/servertestutil.h"
#include "server/tests/testzip.h"
#include "testsupport/tempdir.h"

namespace {

using testzip::Zip;

using servertest::ReadFile;

class CatiPeerInputTest : public catitest::CCatiListenerTest {
protected:
    void SetUp() override
    {
        catitest::CCatiListenerTest::SetUp();
        if (HasFatalFailure()) return;
        m_dwThread = StartListener(CListenSocketThread::KIND_CATI);
    }
    static void SendTrace(CInterviewerClient& client, const CString& strName, const std::string& strPayload)
    {
        CString strLine;
        strLine.Format(u"SNDLOG %s %ld", CAsyncSocketEx::EncodeParameter(strName), static_cast<LONG>(strPayload.size()));
        client.SendWithBlock(strLine, strPayload);
    }

    DWORD m_dwThread = 0;
    CTempDir m_dir;
};

TEST_F(CatiPeerInputTest, ATraceNameOfAnyLengthIsReadInOnePassAndTheNextLineIsAnswered)
{
    CSettings::SetString(804, CString::FromUtf8(m_dir.Utf8("traces")));
    auto pClient = LogOn(1);
    ASSERT_TRUE(pClient);
    CString strTail, strPrefix;
    while (strTail.GetLength() < 200000) strTail += u"xxxxxxxxxx";
    // The agent's pattern matches at the start and 200,000 characters follow it; then 200,000 characters
    // of the pattern's beginning come before the name's last part.
    while (strPrefix.GetLength() < 200000) strPrefix += u"norvale_kivo_agent9";
    for (const CString& strName : {CString(u"Norvale_Kivo_Agent12 ") + strTail, strPrefix + u"\\Norvale_Kivo_Agent12 2026.log"}) {
        SendTrace(*pClient, strName, Zip("trace lines"));
        EXPECT_EQ(Ask(*pClient, u"LSTLOC 1 2").Left(11), CString(u"LSTLOC 1 2 ")) << "the server lives on";
    }
    EXPECT_EQ(ReadFile(m_dir.Utf8("traces/Agent 12/Norvale_Kivo_Agent12 2026.log")), "trace lines");
    EXPECT_FALSE(pClient->IsClosed());
}

TEST_F(CatiPeerInputTest, WithoutATraceFolderTracesGoToTheDataFolderNotTheCurrentOne)
{
    m_app->SetDataFolder(CString::FromUtf8(m_dir.Utf8("data")));
    auto pClient = LogOn(1);
    ASSERT_TRUE(pClient);
    SendTrace(*pClient, CString(u"C:\\logs\\softphone.log"), Zip("lines"));
    EXPECT_EQ(Ask(*pClient, u"LSTLOC 1 2").Left(11), CString(u"LSTLOC 1 2 "));
    EXPECT_EQ(ReadFile(m_dir.Utf8("data/Softphone/Agent 1/softphone.log")), "lines");
    EXPECT_FALSE(std::filesystem::exists("Softphone")) << "nothing in the process's current folder";
    // The log maintenance looks where the traces go.
    EXPECT_EQ(m_app->GetAgentLogFolder(), CString::FromUtf8(m_dir.Utf8("data/Softphone/")));
}

TEST_F(CatiPeerInputTest, AnAgentThatLoggedOnAgainKeepsItsState)
{
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(1);
    ConnectCati(*pAgent);
    pAgent->GetServerState()->SetRequestedPauseId(-2);
    pAgent->SetIPAddress(CString(u"10.0.0.7"));
    serveragent::ResetRuntimeState(*pAgent);
    EXPECT_EQ(pAgent->GetServerState()->GetRequestedPauseId(), -2);
    EXPECT_EQ(pAgent->GetIPAddress(), CString(u"10.0.0.7"));
    pAgent->GetSockets()->ResetCatiConnection();
    serveragent::ResetRuntimeState(*pAgent);
    EXPECT_EQ(pAgent->GetServerState()->GetRequestedPauseId(), 0);
    EXPECT_TRUE(pAgent->GetIPAddress().IsEmpty());
}

}  // namespace
