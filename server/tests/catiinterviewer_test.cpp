// The interviewer protocol end to end: the test interviewer client against the interviewer listeners of
// a running listening-socket thread, over real sockets.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "infra/sockets/socketsettings.h"
#include "model/agents/location.h"
#include "model/contacts/contact.h"
#include "model/messages/message.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/vxscripttask.h"
#include "model/rights/restriction.h"
#include "model/settings/generalsetting.h"
#include "model/settings/settings.h"
#include "platform/msgloop.h"
#include "server/agents/agentsockets.h"
#include "server/app/listensocketthread.h"
#include "server/sockets/catisocket.h"
#include "server/sockets/catitaskdata.h"
#include "server/sockets/passwordguard.h"
#include "server/tests/agenttestenv.h"
#include "server/tests/catiinterviewers.h"
#include "server/tests/handshakeclient.h"
#include "tevcmn/crc32.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"
#include "tools/interviewer/interviewerclient.h"

namespace {

class CatiInterviewerTest : public agenttest::CAgentTest, public catitest::CInterviewerClients {
protected:
    void SetUp() override
    {
        agenttest::CAgentTest::SetUp();
        // A small line limit, so that an over-long line is quick to send.
        CSocketSettings settings = *GetSocketSettings();
        settings.m_nMaxLineLength = 2048;
        SetSocketSettings(settings);
        for (const auto& info : CListenSocketThread::GetListeners()) CSettings::SetInt(info.nPortSetting, 0);
        m_nPort1 = FindFreePort();
        m_nPort2 = FindFreePort();
        CSettings::SetInt(150, m_nPort1);
        CSettings::SetInt(151, m_nPort2);
        CSettings::SetInt(808, 923);
        CSettings::SetInt(809, 1923);
        catitest::AddInterviewersAndDesk();
        if (HasFatalFailure()) return;
        m_pThread = new CListenSocketThread(CListenSocketThread::KIND_CATI);
        ASSERT_NE(m_pThread->m_nThreadID, 0u);
        ASSERT_TRUE(m_clock.WaitUntilThreadWaits(m_pThread->m_nThreadID));
    }
    void TearDown() override
    {
        for (auto& pClient : m_arrClients)
            if (pClient->m_hSocket != INVALID_SOCKET) pClient->CloseConnection();
        if (m_pThread) {
            CSyncHandle hThread = m_pThread->m_hThread;
            ASSERT_TRUE(m_pThread->PostThreadMessage(WM_QUIT, 0, 0));
            ASSERT_EQ(WaitForSingleObject(hThread, 10000), WAIT_OBJECT_0);
        }
        CLocation::GetRegistry().EraseAll();
        agenttest::CAgentTest::TearDown();
        CGeneralSetting::EraseAll();
        SetSocketSettings(CSocketSettings());
    }

    // The VxScript task 41 the calls and the task data go to.
    static void AddScriptTask()
    {
        auto pTask = std::make_shared<CVxScriptTask>();
        pTask->SetId(41);
        pTask->SetName(CString(u"script"));
        ASSERT_TRUE(CVxScriptTask::Add(pTask, true));
    }
    // A client logged on as ann at desk 5; empty when the logon failed.
    std::shared_ptr<CInterviewerClient> LogOnAnn()
    {
        auto pClient = Open(m_nPort1);
        pClient->SendLogon(1, CString(u"pw"), 5);
        CString strLine;
        if (!pClient->WaitFor(u"ALOGON", strLine) || CInterviewerClient::Arguments(strLine)[0] != CString(u"0"))
            return nullptr;
        return pClient;
    }
    // The answer to a line that a failed password check holds back: the clock moves on by the longest
    // hold until it comes.
    CString AskHeld(CInterviewerClient& client, const CString& strLine)
    {
        client.Send(strLine);
        CString strAnswer;
        for (int i = 0; i < 10; ++i) {
            if (client.WaitFor(strLine.Left(6), strAnswer, 200)) return strAnswer;
            m_clock.Advance(CPasswordGuard::LONGEST_DELAY_MS);
            EXPECT_TRUE(m_clock.WaitUntilThreadWaits(m_pThread->m_nThreadID));
        }
        ADD_FAILURE() << "no answer to " << strLine.ToUtf8();
        return strAnswer;
    }
    static LONG StatusOf(LONG nAgentId) { return CAgent::GetObject(nAgentId)->GetStatusId(); }
    // Until the server's thread has logged the agent off after its client went away: the status, then its
    // location given back, and its connection gone.
    static bool WaitLoggedOff(LONG nAgentId)
    {
        return CInterviewerClient::Pump(
            [&] {
                const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId);
                return StatusOf(nAgentId) == 0 && pAgent->GetLocationId() == -1 && !pAgent->GetSockets()->HasCatiSocket(false);
            },
            10000);
    }

    CTestClock m_clock;
    int m_nPort1 = 0;
    int m_nPort2 = 0;
    CListenSocketThread* m_pThread = nullptr;
};

TEST_F(CatiInterviewerTest, AGreetedClientListsAgentsAndLocationsAndChecksPasswords)
{
    for (int nPort : {m_nPort1, m_nPort2}) {
        auto pClient = Open(nPort);
        const std::vector<CString> arrGreeting = CInterviewerClient::Arguments(pClient->GetGreeting());
        ASSERT_EQ(arrGreeting.size(), 6u) << pClient->GetGreeting().ToUtf8();
        EXPECT_EQ(arrGreeting[0], CString(u"1")) << "a password is needed by default";
        EXPECT_EQ(arrGreeting[5], nPort == m_nPort1 ? CString(u"923") : CString(u"1923"));

        const std::vector<CString> arrAgents = CInterviewerClient::Arguments(Ask(*pClient, u"LSTAGT 3 4 0"));
        ASSERT_EQ(arrAgents.size(), 4u);
        const CPropertyList agents(arrAgents[3]);
        EXPECT_EQ(agents.GetPropertyLong(u"Count", -1), 2);
        EXPECT_EQ(agents.GetPropertyString(u"UN1", u""), CString(u"bob"));
        const CPropertyList locations(CInterviewerClient::Arguments(Ask(*pClient, u"LSTLOC 1 2"))[2]);
        EXPECT_EQ(locations.GetPropertyLong(u"Count", -1), 1);
        EXPECT_EQ(locations.GetPropertyString(u"NM0", u""), CString(u"desk 5"));

        EXPECT_EQ(AskHeld(*pClient, u"CHKPWD 1 1 wrong"), CString(u"CHKPWD 1 100"));
        EXPECT_EQ(AskHeld(*pClient, u"CHKPWD 1 77 pw"), CString(u"CHKPWD -1 1"));
        EXPECT_EQ(Ask(*pClient, u"CHKPWD 0 Bob pw"), CString(u"CHKPWD 2 0"));
    }
}

TEST_F(CatiInterviewerTest, HostileLinesGetNoAnswerAndAnOverlongLineEndsOnlyItsConnection)
{
    auto pClient = Open(m_nPort1);
    for (const char16_t* pszLine : {u"LSTAGT 1 2", u"LSTAGT 1 2 3 4", u"ENDPAU", u"SNDINT 1 2 0 0 0", u"NOSUCH 1",
                                    u"lstagt 1 2 0", u"ALGDAT 1", u"", u"UPDATE"})
        pClient->Send(pszLine);
    // Lines are answered in order: the answer to this one comes after any answer to those before it.
    EXPECT_EQ(Ask(*pClient, u"LSTLOC 9 9").Left(11), CString(u"LSTLOC 9 9 "));
    EXPECT_EQ(pClient->GetPendingCount(), 0u) << "nothing answered the rejected lines";

    auto pOther = Open(m_nPort1);
    CString strLong(u"LSTLOC 1 ");
    while (strLong.GetLength() < 3000) strLong += u"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx";
    // No terminator: the server has buffered more than a line may hold.
    pClient->SendBytes(strLong.GetString(), strLong.GetLength() * 2);
    EXPECT_TRUE(CInterviewerClient::Pump([&] { return pClient->IsClosed(); }, 5000));
    EXPECT_EQ(Ask(*pOther, u"LSTLOC 1 2").Left(11), CString(u"LSTLOC 1 2 "));
}

TEST_F(CatiInterviewerTest, AClientLogsOnByIdAndPasswordAndIsLoggedOffWhenItDisconnects)
{
    auto pClient = Open(m_nPort1);
    auto pEager = Open(m_nPort2);
    CString strLine;
    EXPECT_EQ(AskHeld(*pEager, u"ALOGON 2 5 0"), CString(u"ALOGON 100 5 \b \b")) << "no password was checked";
    EXPECT_EQ(AskHeld(*pClient, u"ALOGON 1 5 0"), CString(u"ALOGON 100 5 \b \b"));
    EXPECT_EQ(AskHeld(*pClient, u"CHKPWD 1 1 wrong"), CString(u"CHKPWD 1 100"));
    EXPECT_EQ(AskHeld(*pClient, u"ALOGON 1 5 0"), CString(u"ALOGON 100 5 \b \b"));
    EXPECT_EQ(Ask(*pClient, u"CHKPWD 1 1 pw"), CString(u"CHKPWD 1 0"));
    EXPECT_EQ(Ask(*pClient, u"ALOGON 1 5 0"), CString(u"ALOGON 0 5 ann desk\f5"));
    ASSERT_TRUE(pClient->WaitFor(u"AGSTAT", strLine));
    EXPECT_EQ(strLine, CString(u"AGSTAT 2 Coverage")) << "a profile's default start-up pause";
    EXPECT_EQ(StatusOf(1), 2);
    EXPECT_EQ(CLocation::GetObject(5)->GetCurrentAgentId(), 1);
    // Logged on, the client may use the commands that need a logon, and a second logon is refused.
    EXPECT_EQ(Ask(*pClient, u"ALOGON 1 5 0"), CString(u"ALOGON 6 -1 \b \b"));
    EXPECT_EQ(Ask(*pClient, u"CHKPWD 1 1 pw"), CString(u"CHKPWD 1 0")) << "its own connection";
    // Another client may neither check the logged-on agent's password nor take its place.
    EXPECT_EQ(Ask(*pEager, u"CHKPWD 1 1 pw"), CString(u"CHKPWD -1 6"));
    EXPECT_EQ(Ask(*pEager, u"CHKPWD 1 2 pw"), CString(u"CHKPWD 2 0"));
    EXPECT_EQ(Ask(*pEager, u"ALOGON 2 5 0"), CString(u"ALOGON 5 5 \b \b")) << "the location is taken";
    EXPECT_EQ(Ask(*pEager, u"ALOGON 2 9 0"), CString(u"ALOGON 2 9 \b \b")) << "no such location";
    CSettings::SetBool(158, false);  // the second listener's password rule
    EXPECT_EQ(Ask(*pEager, u"ALOGON 77 5 0"), CString(u"ALOGON 1 5 \b \b")) << "no such agent";

    pClient->CloseConnection();
    ASSERT_TRUE(WaitLoggedOff(1));
    EXPECT_EQ(CLocation::GetObject(5)->GetCurrentAgentId(), -1);
    EXPECT_EQ(CAgent::GetObject(1)->GetLocationId(), -1);
    // The location is free again for the other agent.
    EXPECT_EQ(Ask(*pEager, u"ALOGON 2 5 0"), CString(u"ALOGON 0 5 bob desk\f5"));
}

// A call handed to a logged-on interviewer through the agent's hub, as the call flow does from its own
// thread, with stored interview data ahead; the client's interview data with its checksum; the call's end.
TEST_F(CatiInterviewerTest, ACallReachesTheClientWithItsDataAndEndsWithItsResult)
{
    AddScriptTask();
    auto pClient = LogOnAnn();
    ASSERT_TRUE(pClient);
    CString strLine;

    auto pContact = std::make_shared<CContact>();
    pContact->SetCallId(70);
    pContact->SetVocatraCallId(700);
    pContact->SetTaskId(41);
    pContact->SetBrief(true);
    const std::shared_ptr<CAgentSockets>& pHub = CAgent::GetObject(1)->GetSockets();
    ASSERT_TRUE(pHub->StartOutboundCall(41, pContact));
    ASSERT_TRUE(pClient->WaitFor(u"STRTOU", strLine));
    const CPropertyList call(CInterviewerClient::Arguments(strLine)[0]);
    EXPECT_EQ(call.GetPropertyLong(u"qelTaskId"), 41);
    EXPECT_EQ(call.GetPropertyLong(u"qelCallId"), 70);
    EXPECT_EQ(call.GetPropertyLong(u"KvCallId"), 700);
    EXPECT_EQ(call.GetPropertyLong(u"qelApplicationId"), 11);
    EXPECT_EQ(call.GetPropertyLong(u"qelBrief"), 1);

    const std::string strStored = "stored answers";
    ASSERT_TRUE(pHub->SendOutboundStart(41, 700, reinterpret_cast<const BYTE*>(strStored.data()),
                                        static_cast<UINT>(strStored.size())));
    std::string strBlock;
    ASSERT_TRUE(pClient->WaitForBlock(u"SNDINT", strLine, strBlock));
    const auto arrData = CInterviewerClient::Arguments(strLine);
    EXPECT_EQ(strBlock, strStored);
    EXPECT_EQ(arrData[2], CString(u"70"));
    EXPECT_EQ(arrData[3], CString(u"700"));
    EXPECT_EQ(CStaticTools::ToDWORD(arrData[5]), CStaticTools::GetChecksumForMemory(strStored.data(), strStored.size()));
    EXPECT_TRUE(pClient->WaitFor(u"STRTOU", strLine)) << "the start follows its data";

    // The client's data for the brief call is confirmed; with a wrong checksum it is not.
    auto SendData = [&](const std::string& strData, DWORD dwChecksum) {
        CString strSend;
        strSend.Format(u"SNDINT 41 700 %d %lu 1", static_cast<int>(strData.size()), dwChecksum);
        pClient->Send(strSend);
        pClient->SendBytes(strData.data(), static_cast<int>(strData.size()));
    };
    SendData("data", CStaticTools::GetChecksumForMemory("data", 4));
    EXPECT_EQ(Ask(*pClient, u"LSTLOC 1 1").Left(7), CString(u"LSTLOC ")) << "the stream stays in step";
    ASSERT_TRUE(pClient->WaitFor(u"SNDINT", strLine));
    EXPECT_EQ(strLine, CString(u"SNDINT 41 11 700 1"));
    SendData("data", 1);
    Ask(*pClient, u"LSTLOC 1 1");
    EXPECT_FALSE(pClient->WaitFor(u"SNDINT", strLine, 0));

    // After the call's end the connection no longer knows it.
    CPropertyList result;
    result.SetProperty(u"KvCallId", int32_t{700});
    pClient->Send(u"ENDOUT 3 " + CAsyncSocketEx::EncodeParameter(result.GetString()));
    SendData("data", CStaticTools::GetChecksumForMemory("data", 4));
    Ask(*pClient, u"LSTLOC 1 1");
    EXPECT_FALSE(pClient->WaitFor(u"SNDINT", strLine, 0));
}

// A logged-on client lists the pauses it may take, ends its start-up pause and takes another, and fetches a
// task's data and one of its resources, each with its block.
TEST_F(CatiInterviewerTest, AClientTakesAPauseAndFetchesATaskWithItsResource)
{
    class CScriptData : public ICatiTaskData {
    public:
        bool WriteTaskData(LONG, std::vector<BYTE>& arrData, DWORD& dwChecksum) override
        {
            arrData.assign(m_strImage.begin(), m_strImage.end());
            dwChecksum = CCrc32::CalcCrc32(arrData.data(), arrData.size());
            return true;
        }
        bool GetResourceChecksums(LONG, CString& strText) override
        {
            strText = u"1:7;";
            return true;
        }
        bool WriteResource(LONG, LONG nResourceId, std::vector<BYTE>& arrData) override
        {
            arrData.assign({'l', 'o', 'g', 'o'});
            return nResourceId == 1;
        }
        bool GetResourceChecksum(LONG, LONG, DWORD& dwChecksum) override
        {
            dwChecksum = 7;
            return true;
        }
        bool GetCategoryDefinitionData(LONG, std::vector<BYTE>&) override { return false; }
        CString GetSemiOpenList(LONG) override { return CString(); }
        const std::string m_strImage = "script image";
    } data;
    CCatiSocket::SetTaskData(&data);
    // Given back before the data goes, also when an assertion ends the test early.
    const std::unique_ptr<ICatiTaskData, void (*)(ICatiTaskData*)> pServed(
        &data, [](ICatiTaskData*) { CCatiSocket::SetTaskData(nullptr); });
    AddPause(7, u"Lunch break");
    AddScriptTask();
    auto pClient = LogOnAnn();
    ASSERT_TRUE(pClient);
    CString strLine;
    ASSERT_TRUE(pClient->WaitFor(u"AGSTAT", strLine));

    const std::vector<CString> arrPauses = CInterviewerClient::Arguments(Ask(*pClient, u"LSTPAU 3 4"));
    ASSERT_EQ(arrPauses.size(), 3u);
    EXPECT_EQ(arrPauses[1], CString(u"4"));
    EXPECT_EQ(CPropertyList(arrPauses[2]).GetPropertyString(u"7", u""), CString(u"Lunch break"));
    pClient->Send(u"ENDPAU");
    ASSERT_TRUE(pClient->WaitFor(u"AGSTAT", strLine));
    EXPECT_EQ(CInterviewerClient::Arguments(strLine)[0], CString(u"1"));
    pClient->Send(u"REQPAU 7 0");
    ASSERT_TRUE(pClient->WaitFor(u"AGSTAT", strLine));
    EXPECT_EQ(strLine, CString(u"AGSTAT 2 Lunch break"));
    EXPECT_EQ(StatusOf(1), 2);

    std::string strBlock;
    pClient->Send(u"REQTSK 41");
    ASSERT_TRUE(pClient->WaitForBlock(u"UPDTSK", strLine, strBlock));
    EXPECT_EQ(strBlock, data.m_strImage);
    const std::vector<CString> arrTask = CInterviewerClient::Arguments(strLine);
    ASSERT_EQ(arrTask.size(), 5u);
    EXPECT_EQ(arrTask[1], CString(u"2")) << "a VxScript task";
    EXPECT_EQ(CStaticTools::ToDWORD(arrTask[3]), CCrc32::CalcCrc32(strBlock.data(), strBlock.size()));
    EXPECT_EQ(arrTask[4], CString(u"1:7;"));
    pClient->Send(u"TSKRES 41 1;9");
    ASSERT_TRUE(pClient->WaitForBlock(u"TSKRES", strLine, strBlock));
    EXPECT_EQ(strLine, CString(u"TSKRES 11 41 1 4 7"));
    EXPECT_EQ(strBlock, "logo");
    ASSERT_TRUE(pClient->WaitFor(u"TSKRES", strLine)) << "the end of the answer, after the unreadable resource";
    EXPECT_EQ(strLine, CString(u"TSKRES 11 41"));
    pClient->CloseConnection();
    ASSERT_TRUE(WaitLoggedOff(1));
}

TEST_F(CatiInterviewerTest, MessagesHistoriesAndPreviewsReachTheClientWithTheirBytes)
{
    auto pDesk = std::make_shared<CLocation>();
    pDesk->SetId(6);
    pDesk->SetName(CString(u"desk 6"));
    ASSERT_TRUE(CLocation::Add(pDesk, true));
    auto pAnn = Open(m_nPort1);
    auto pBob = Open(m_nPort1);
    pAnn->SendLogon(1, CString(u"pw"), 5);
    pBob->SendLogon(2, CString(u"pw"), 6);
    CString strLine;
    ASSERT_TRUE(pAnn->WaitFor(u"ALOGON", strLine));
    ASSERT_TRUE(pBob->WaitFor(u"ALOGON", strLine));

    // Ann, whose profile lets her, writes to Bob with a file attached; Bob receives the line and then the
    // file's bytes.
    auto pProfile = std::make_shared<CRestriction>(*CRestriction::GetObject(10));
    pProfile->GetCati().SetAllowSendMessage(true);
    ASSERT_TRUE(CRestriction::Replace(CRestriction::GetObject(10), pProfile));
    CMessage message;
    message.SetText(CString(u"see the file"));
    message.AddRecipient(2);
    auto* pAttachment = new CMessage::CMessageAttachment;
    pAttachment->SetName(CString(u"notes.txt"));
    pAttachment->SetSize(5);
    message.AddAttachment(pAttachment);
    pAnn->SendWithBlock(u"SNDMSG " + CAsyncSocketEx::EncodeParameter(message.GetPropertyListString(true)) + u" 5",
                        "hello");
    std::string strBlock;
    ASSERT_TRUE(pBob->WaitForBlock(u"SNDMSG", strLine, strBlock));
    const std::vector<CString> arrMessage = CInterviewerClient::Arguments(strLine);
    ASSERT_EQ(arrMessage.size(), 3u);
    EXPECT_EQ(arrMessage[0], CString(u"ann"));
    EXPECT_EQ(arrMessage[2], CString(u"5"));
    EXPECT_EQ(strBlock, "hello");

    // A history for a call the connection does not hold is answered at once, with an empty block.
    pAnn->Send(u"CALLHY 3 4 4242");
    ASSERT_TRUE(pAnn->WaitForBlock(u"CALLHY", strLine, strBlock));
    EXPECT_EQ(strLine, CString(u"CALLHY 4242 -1 -1 0 0"));
    EXPECT_TRUE(strBlock.empty());

    // A contact the server offers Bob for selection.
    auto pSurvey = std::make_shared<CSurveyTask>();
    pSurvey->SetId(31);
    pSurvey->SetName(CString(u"Survey"));
    ASSERT_TRUE(CSurveyTask::Add(pSurvey, true));
    CSmartPtr<CContact> pContact(new CContact());
    pContact->SetId(12);
    pContact->SetListId(7);
    ASSERT_TRUE(CAgent::GetObject(2)->GetSockets()->SendCatiContactInfo(31, pContact, true, false, false, false));
    ASSERT_TRUE(pBob->WaitFor(u"NUMINF", strLine));
    const CPropertyList offered(strLine.Mid(7));
    EXPECT_EQ(offered.GetPropertyLong(u"qelContactId"), 12);
    EXPECT_EQ(offered.GetPropertyLong(u"qelTaskId"), 31);
    EXPECT_TRUE(offered.GetPropertyBool(u"qelSelected"));
}

TEST_F(CatiInterviewerTest, ManyClientsAtOnceAreEachAnswered)
{
    constexpr int c_nClients = 100;
    for (int i = 0; i < c_nClients; ++i) {
        auto pClient = std::make_shared<CInterviewerClient>();
        m_arrClients.push_back(pClient);
        ASSERT_TRUE(pClient->Create());
        pClient->Connect(u"127.0.0.1", static_cast<UINT>(i % 2 ? m_nPort2 : m_nPort1));
    }
    for (auto& pClient : m_arrClients) {
        CString strGreeting;
        ASSERT_TRUE(pClient->WaitFor(u"STARTS", strGreeting, 20000));
        pClient->Send(u"CHKPWD 1 1 pw");
    }
    for (auto& pClient : m_arrClients) {
        CString strAnswer;
        ASSERT_TRUE(pClient->WaitFor(u"CHKPWD", strAnswer, 20000));
        EXPECT_EQ(strAnswer, CString(u"CHKPWD 1 0"));
    }
}

}  // namespace

namespace {

// Many interviewers logging on and off at once: every agent ends logged off, with its location free and no
// connection in its hub, whichever order the server's thread sees the closes in. A connection kept alive
// by a cycle would be reported by the leak checker at the end of the run.
TEST_F(CatiInterviewerTest, FiveHundredClientsLogOnAndOffAtOnceLeavingNoAgentBehind)
{
    constexpr LONG c_nClients = 500;
    constexpr LONG c_nFirstId = 1000;
    for (LONG i = 0; i < c_nClients; ++i) {
        auto pAgent = std::make_shared<CAgent>();
        pAgent->SetId(c_nFirstId + i);
        pAgent->SetUserName(CString::FromUtf8("agent" + std::to_string(i)));
        pAgent->SetRestrictionId(10);
        pAgent->SetEncryptedPassword(CString(u"pw"));
        ASSERT_TRUE(CAgent::Add(pAgent, true));
        auto pLocation = std::make_shared<CLocation>();
        pLocation->SetId(c_nFirstId + i);
        pLocation->SetName(CString::FromUtf8("desk" + std::to_string(i)));
        ASSERT_TRUE(CLocation::Add(pLocation, true));
    }
    std::vector<std::shared_ptr<CInterviewerClient>> arrClients;
    for (LONG i = 0; i < c_nClients; ++i) {
        auto pClient = std::make_shared<CInterviewerClient>();
        arrClients.push_back(pClient);
        m_arrClients.push_back(pClient);
        ASSERT_TRUE(pClient->Create());
        pClient->Connect(u"127.0.0.1", static_cast<UINT>(i % 2 ? m_nPort2 : m_nPort1));
    }
    for (LONG i = 0; i < c_nClients; ++i) {
        CString strLine;
        ASSERT_TRUE(arrClients[i]->WaitFor(u"STARTS", strLine, 30000)) << i;
        arrClients[i]->SendLogon(c_nFirstId + i, CString(u"pw"), c_nFirstId + i);
    }
    for (LONG i = 0; i < c_nClients; ++i) {
        CString strLine;
        ASSERT_TRUE(arrClients[i]->WaitFor(u"ALOGON", strLine, 30000)) << i;
        ASSERT_EQ(CInterviewerClient::Arguments(strLine)[0], CString(u"0")) << strLine.ToUtf8();
    }
    // Half close at once, the others after a last command, all before any close is handled.
    for (LONG i = 0; i < c_nClients; ++i) {
        if (i % 2) arrClients[i]->Send(u"LSTLOC 1 1");
        arrClients[i]->CloseConnection();
    }
    for (LONG i = 0; i < c_nClients; ++i)
        ASSERT_TRUE(WaitLoggedOff(c_nFirstId + i)) << i;
    for (LONG i = 0; i < c_nClients; ++i) {
        EXPECT_EQ(CLocation::GetObject(c_nFirstId + i)->GetCurrentAgentId(), -1);
        EXPECT_EQ(CAgent::GetObject(c_nFirstId + i)->GetLocationId(), -1);
    }
}

}  // namespace
