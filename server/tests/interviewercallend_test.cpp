// A call's end over a real socket to its list's database: the test interviewer client ends a delivered
// call with its result, the application ends the call, and the contact's new state goes through the
// list's worker into the embedded list database; a call whose connection was lost is written as lost and
// then, from the client's next connection, with the result the client reports.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "infra/sockets/asyncsocketex.h"
#include "model/agents/location.h"
#include "model/callresults/callresultsettings.h"
#include "model/contacts/callbackoptions.h"
#include "model/contacts/contact.h"
#include "model/rights/restriction.h"
#include "model/settings/generalsetting.h"
#include "model/settings/settings.h"
#include "model/tasks/surveytask.h"
#include "platform/msgloop.h"
#include "server/agents/agentsockets.h"
#include "server/agents/serveragent.h"
#include "server/app/listensocketthread.h"
#include "server/lists/listthreads.h"
#include "server/tests/agenttestenv.h"
#include "server/tests/handshakeclient.h"
#include "server/tests/listdbfixture.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/timetools.h"
#include "tools/interviewer/interviewerclient.h"

// The file's own namespace keeps its names from the files compiled with it.
namespace interviewercallendtest {

namespace {

constexpr LONG TASK = 12;  // the fixture list's target

class InterviewerCallEndTest : public CListDbTest {
protected:
    std::vector<CContactListField> Fields() const override { return {Field("Name", 10, 50), Field("Phone", 10, 20, 2)}; }

    void SetUp() override
    {
        listthreads::InstallThreadFactory();
        serveragent::InstallCompanionFactory();
        CListDbTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        m_app = std::make_unique<updatetest::CUpdateTestApp>();
        m_app->SetSetting504(false);
        m_app->SetSetting507(false);

        auto pSurvey = std::make_shared<CSurveyTask>();
        pSurvey->SetId(TASK);
        pSurvey->SetName(CString(u"Survey"));
        const auto pResults = agenttest::BuiltInCallResults();
        pSurvey->SetCallResultSettings(pResults);
        auto pOptions = std::make_shared<CCallbackOptions>();
        pOptions->SetAttempts(4, 3);
        pOptions->SetDelay(4, 0, 2, 0);
        pOptions->SetAttempts(CCallbackOptions::RESULT_COUNT, 10);
        pSurvey->SetCallbackOptions(pOptions);
        ASSERT_TRUE(CSurveyTask::Add(pSurvey, true));

        auto pProfile = std::make_shared<CRestriction>();
        pProfile->SetId(10);
        pProfile->SetName(CString(u"interviewers"));
        pProfile->SetAllowedModules({1});
        ASSERT_TRUE(CRestriction::Add(pProfile, true));
        auto pAgent = std::make_shared<CAgent>();
        pAgent->SetId(1);
        pAgent->SetUserName(CString(u"ann"));
        pAgent->SetRestrictionId(10);
        pAgent->SetEncryptedPassword(CString(u"pw"));
        ASSERT_TRUE(CAgent::Add(pAgent, true));
        auto pLocation = std::make_shared<CLocation>();
        pLocation->SetId(5);
        pLocation->SetName(CString(u"desk 5"));
        ASSERT_TRUE(CLocation::Add(pLocation, true));

        // The worker makes the list's tables.
        ASSERT_TRUE(m_pList->EnsureListThreadStarted(true));
        ASSERT_TRUE(m_pList->EnsureRequestThreadStarted(true, 60));
        Exec(U("INSERT INTO \"TevList7\" (\"TevInterview\",\"Name\",\"Phone\") VALUES (1,'Ann','0301')"));
        for (const auto& info : CListenSocketThread::GetListeners()) CSettings::SetInt(info.nPortSetting, 0);
        m_nPort = FindFreePort();
        CSettings::SetInt(150, m_nPort);
        m_pThread = new CListenSocketThread(CListenSocketThread::KIND_CATI);
        ASSERT_NE(m_pThread->m_nThreadID, 0u);
        // The calls' time is the test's from here on; the threads above started in real time.
        m_clock.emplace(2026, 3, 2, 13, 0, 0);
        ASSERT_TRUE(m_clock->WaitUntilThreadWaits(m_pThread->m_nThreadID));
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
        m_clock.reset();
        if (m_pList) m_pList->StopThreads(true);
        m_app.reset();
        CContactListState::SetThreadFactory(nullptr);
        CLocation::GetRegistry().EraseAll();
        CAgent::EraseAll();
        CRestriction::EraseAll();
        CSurveyTask::EraseAll(false);
        CTasks::EraseAll();
        CGeneralSetting::EraseAll();
        CAgent::SetCompanionFactory(nullptr);
        CListDbTest::TearDown();
    }

    std::shared_ptr<CInterviewerClient> LogOn()
    {
        auto pClient = std::make_shared<CInterviewerClient>();
        m_arrClients.push_back(pClient);
        EXPECT_TRUE(pClient->Open(static_cast<UINT>(m_nPort)));
        pClient->SendLogon(1, CString(u"pw"), 5);
        CString strLine;
        EXPECT_TRUE(pClient->WaitFor(u"ALOGON", strLine));
        EXPECT_EQ(CInterviewerClient::Arguments(strLine)[0], CString(u"0")) << strLine.ToUtf8();
        return pClient;
    }
    // The list's contact dialled for the agent and put through to its client, as the call flow does.
    void Deliver(CInterviewerClient& client, LONG nCallId)
    {
        auto pContact = std::make_shared<CContact>();
        pContact->SetId(1);
        pContact->SetListId(7);
        pContact->SetFieldValue(0, _variant_t(U("Ann")));
        pContact->SetFieldValue(1, _variant_t(U("0301")));
        pContact->SetPhoneNumber(CString(u"0301"), CString());
        pContact->SetTaskId(TASK);
        pContact->SetCallId(nCallId);
        pContact->SetVocatraCallId(nCallId * 10);
        pContact->SetAgentId(1);
        m_pList->AddContactInCall(CSmartPtr<CContact>(new CContact(*pContact)), false);
        ASSERT_TRUE(CAgent::GetObject(1)->GetSockets()->StartOutboundCall(TASK, pContact));
        CString strLine;
        ASSERT_TRUE(client.WaitFor(u"STRTOU", strLine));
        const CPropertyList call(CInterviewerClient::Arguments(strLine)[0]);
        EXPECT_EQ(call.GetPropertyLong(u"KvCallId"), nCallId * 10);
        EXPECT_EQ(call.GetPropertyLong(u"qelNumberId"), 1);
    }
    // The call's row with the result, once the list's worker has written it.
    bool WaitForCallRow(LONG nVocatraCallId, int nResult)
    {
        const CString strSql = U("SELECT COUNT(*) FROM \"TevCall7\" WHERE \"CallID\"=") + Num(nVocatraCallId) +
                               U(" AND \"TevState\"=") + Num(nResult);
        return CInterviewerClient::Pump([&] { return Value(strSql).AsInt64() == 1; }, 10000);
    }
    bool WaitForContactResult(int nResult)
    {
        return CInterviewerClient::Pump([&] { return ColumnText(1, "TevLastTelephonyResult") == Num(nResult); }, 10000);
    }
    static CString Result(int nResult, const CPropertyList& list)
    {
        return U("ENDOUT ") + Num(nResult) + u" " + CAsyncSocketEx::EncodeParameter(list.GetString());
    }

    agenttest::CSessionSink m_sink;
    std::unique_ptr<updatetest::CUpdateTestApp> m_app;
    std::optional<CTestClock> m_clock;
    int m_nPort = 0;
    CListenSocketThread* m_pThread = nullptr;
    std::vector<std::shared_ptr<CInterviewerClient>> m_arrClients;
};

TEST_P(InterviewerCallEndTest, AnEndedCallReachesTheListDatabaseWithItsResult)
{
    auto pClient = LogOn();
    Deliver(*pClient, 70);
    CPropertyList result;
    result.SetProperty(u"KvCallId", int32_t{700});
    result.SetProperty(u"TevSaved", true);
    result.SetProperty(u"TevPosition", int32_t{8});
    pClient->Send(Result(4, result));
    ASSERT_TRUE(WaitForCallRow(700, 4));
    ASSERT_TRUE(WaitForContactResult(4));
    EXPECT_EQ(U("1"), ColumnText(1, "TevCallCount"));
    EXPECT_EQ(U("0"), ColumnText(1, "TevInCall"));
    EXPECT_EQ(U("8"), ColumnText(1, "TevSurveyPosition"));
    EXPECT_EQ(COleDateTime(2026, 3, 2, 15, 0, 0), ToOleDateTime(Column(1, "TevTimeAvailableUTC").AsDateTime()))
        << "two hours after the call, as the task's call-back options say";
    EXPECT_EQ(U("1"), CString(Value(U("SELECT \"AgentID\" FROM \"TevCall7\" WHERE \"CallID\"=700")).AsText()));
    // The call is closed: the client's connection no longer knows it, and the list holds it no longer.
    std::vector<LONG> arrInCall;
    m_pList->GetContactIdsInCall(arrInCall);
    EXPECT_TRUE(arrInCall.empty());
    // Without a telephony server the server sets the agent's status: the start-up pause it asked for.
    EXPECT_EQ(CAgent::GetObject(1)->GetStatusId(), 2);
}

TEST_P(InterviewerCallEndTest, ALostConnectionWritesTheCallAndTheNextConnectionItsResult)
{
    auto pClient = LogOn();
    Deliver(*pClient, 71);
    pClient->CloseConnection();
    // The closing connection ends its call as lost and logs the agent off.
    ASSERT_TRUE(WaitForCallRow(710, 15));
    ASSERT_TRUE(WaitForContactResult(15));
    ASSERT_TRUE(CInterviewerClient::Pump([] { return CAgent::GetObject(1)->GetStatusId() == 0; }, 10000));

    // The client comes back and writes the call it had started: the same row takes the result.
    auto pAgain = LogOn();
    CPropertyList written;
    written.SetProperty(u"lstType", int32_t{0});
    written.SetProperty(u"calResult", int32_t{4});
    written.SetProperty(u"qelListId", int32_t{7});
    written.SetProperty(u"qelNumberId", int32_t{1});
    written.SetProperty(u"qelCallId", int32_t{71});
    written.SetProperty(u"KvCallId", int32_t{710});
    written.SetProperty(u"qelTaskId", static_cast<int32_t>(TASK));
    written.SetProperty(u"qelAgentId", int32_t{1});
    pAgain->Send(U("WRCACL ") + CAsyncSocketEx::EncodeParameter(written.GetString()));
    ASSERT_TRUE(WaitForCallRow(710, 4));
    ASSERT_TRUE(WaitForContactResult(4));
    EXPECT_EQ(1, Value(U("SELECT COUNT(*) FROM \"TevCall7\"")).AsInt64()) << "one row for the one call";
    EXPECT_EQ(U("1"), ColumnText(1, "TevCallCount"));
    EXPECT_EQ(U("0"), ColumnText(1, "TevInCall"));
    std::vector<LONG> arrInCall;
    m_pList->GetContactIdsInCall(arrInCall);
    EXPECT_TRUE(arrInCall.empty());
    EXPECT_EQ(CAgent::GetObject(1)->GetStatusId(), 2) << "a call written again sets no status";
}

INSTANTIATE_TEST_SUITE_P(Embedded, InterviewerCallEndTest, ::testing::Values("sqlite"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace

}  // namespace interviewercallendtest
