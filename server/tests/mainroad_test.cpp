// The main road, end to end through the qel program: a configuration database with an agent, a rights
// profile, a survey, an outbound group and a contact list whose 10,000 contacts come from its list file;
// the server started on it beside the stand-in telephony server, which puts every dial through; the test
// interviewer client logs the agent on, takes the call delivered to it and ends it with a result; the
// contact's new state and its call row reach the list database, and the next contact follows.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "db/dbconnection.h"
#include "infra/sockets/asyncsocketex.h"
#include "infra/sockets/socketsettings.h"
#include "model/agents/agent.h"
#include "model/callresults/diallingproperties.h"
#include "model/contacts/callbackoptions.h"
#include "model/groups/outboundgroup.h"
#include "model/lists/contactlist.h"
#include "model/rights/restriction.h"
#include "model/settings/databaseconnectionconfiguration.h"
#include "model/settings/generalsetting.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "model/tasks/surveytask.h"
#include "server/app/listensocketthread.h"
#include "server/configdb/configdbtarget.h"
#include "server/configdb/createandcheck.h"
#include "server/configdb/qeldbodbc.h"
#include "server/tests/agenttestenv.h"
#include "server/tests/handshakeclient.h"
#include "server/tests/qelrun.h"
#include "server/tests/testlistdb.h"
#include "tevcmn/propertylist.h"
#include "tools/interviewer/interviewerclient.h"
#include "tools/telephony/telephonyserver.h"

namespace {

constexpr int c_nContacts = 10000;
constexpr int c_nWaitMs = 30000;
constexpr LONG c_nLocationId = 1;  // the interviewing location every configuration database starts with
constexpr LONG c_nSourceListId = 900;

CString U(const std::string& str) { return CString::FromUtf8(str); }

class MainRoadTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(m_run.Data());
        m_run.m_env["TZ"] = "Europe/Berlin";
        ASSERT_TRUE(m_peer.Start(static_cast<uint16_t>(FindFreePort())));
        m_filePeer.SetFileChannel();
        ASSERT_TRUE(m_filePeer.Start(static_cast<uint16_t>(FindFreePort())));
        m_peer.SetStartsReply("STARTS 1 0 0 " + std::to_string(m_filePeer.GetPort()));
        m_peer.SetLineHandler(m_telephony.Handler());
        WriteListFile(m_run.Dir() + "/contacts.lst");
        PrepareConfiguration();
        ASSERT_FALSE(HasFatalFailure());
    }
    void TearDown() override
    {
        for (auto& pClient : m_arrClients)
            if (pClient->m_hSocket != INVALID_SOCKET) pClient->CloseConnection();
        m_run.Stop();
        m_peer.Stop();
        m_filePeer.Stop();
    }

    // The list file: a list of its own exported with its contacts, each with a name and a number.
    void WriteListFile(const std::string& strPath)
    {
        auto pConfiguration = std::make_shared<CDatabaseConnectionConfiguration>();
        pConfiguration->SetId(c_nSourceListId);
        pConfiguration->SetType(CDatabaseConnectionConfiguration::type_lists);
        pConfiguration->SetConnectionString(U("Driver=QelSQLite;Database=" + m_run.Dir() + "/source.db"));
        ASSERT_TRUE(CDatabaseConnectionConfiguration::Add(pConfiguration, true));
        auto pList = std::make_shared<CContactList>(c_nSourceListId);
        pList->SetName(U("Source"));
        pList->SetFields(Fields(), false);
        pList->SetDatabaseConnectionConfiguration(c_nSourceListId);
        ASSERT_TRUE(CContactList::Add(pList, true));
        {
            CTestListDB db(c_nSourceListId);
            bool bExisted = false, bChanged = false;
            ASSERT_TRUE(db.VerifyCreateTables(&bExisted, &bChanged, false)) << db.m_strErrors.ToUtf8();
            CDbConnection& conn = db.GetConnection(U("test"))->GetDbConnection();
            conn.BeginTrans();
            auto pInsert = conn.Prepare(U("INSERT INTO \"TevList900\" (\"TevInterview\",\"Name\",\"Phone\") VALUES (?,?,?)"));
            for (int i = 1; i <= c_nContacts; ++i) {
                pInsert->BindInt(0, i);
                pInsert->BindText(1, U("Contact " + std::to_string(i)).GetString());
                pInsert->BindText(2, U(PhoneOf(i)).GetString());
                pInsert->Execute();
            }
            pInsert.reset();
            conn.CommitTrans();
            ASSERT_TRUE(db.ExportDataToLST(U(strPath), true, nullptr)) << db.m_strErrors.ToUtf8();
            db.CloseConnections(true);
        }
        CContactList::EraseAll();
        CDatabaseConnectionConfiguration::EraseAll();
    }
    static std::string PhoneOf(int nContact) { return "0301" + std::to_string(1000000 + nContact); }
    static std::vector<CContactListField> Fields()
    {
        CContactListField name;
        name.SetName(U("Name"));
        name.SetType(10);
        name.SetSize(50);
        CContactListField phone;
        phone.SetName(U("Phone"));
        phone.SetType(10);
        phone.SetSize(20);
        phone.AddRole(2, 0);
        return {name, phone};
    }

    // The configuration database the server starts on, made as its create-and-check makes it and filled
    // through its own saves.
    void PrepareConfiguration()
    {
        SetConfigDbTarget({U("Driver=QelSQLite;Database=" + m_run.Data() + "/configuration.db"), CString()});
        CQelDbODBC db(false, false, true);
        ASSERT_TRUE(db.IsConnected());
        ASSERT_TRUE(CConfigDbCreateAndCheck(db).Run());

        auto pProfile = std::make_shared<CRestriction>();
        pProfile->SetName(U("Interviewers"));
        pProfile->SetAllowedModules({1});
        pProfile->GetCati().SetStartupPauseId(0);
        ASSERT_TRUE(db.SaveRestriction(*pProfile));
        CRestriction::Add(pProfile, true);

        auto pSurvey = std::make_shared<CSurveyTask>();
        pSurvey->SetName(U("Evening survey"));
        pSurvey->SetCallResultSettings(agenttest::BuiltInCallResults());
        // A survey that has reached its target takes no more calls.
        pSurvey->SetQuotaMinimumTargetCount(c_nContacts);
        pSurvey->SetQuotaMaximumTargetCount(c_nContacts);
        auto pDialling = std::make_shared<CDiallingProperties>(*pSurvey->GetDiallingProperties());
        pDialling->SetDialingMethod(DIALING_PROGRESSIVE);
        pSurvey->SetDiallingProperties(pDialling);
        auto pCallbacks = std::make_shared<CCallbackOptions>();
        pCallbacks->SetAttempts(4, 3);
        pCallbacks->SetDelay(4, 0, 2, 0);
        pSurvey->SetCallbackOptions(pCallbacks);
        ASSERT_TRUE(db.SaveTask(*pSurvey));
        m_nTaskId = pSurvey->GetId();
        CSurveyTask::Add(pSurvey, true);

        // The lists' database is the installation's default one.
        ASSERT_TRUE(db.GetDatabaseConnectionConfigurationList());
        const LONG nListsConfigurationId = 12;

        auto pList = std::make_shared<CContactList>();
        pList->SetName(U("Evening contacts"));
        pList->SetFields(Fields(), false);
        pList->SetTargetType(CContactListBase::TARGET_TASK);
        pList->SetTargetId(m_nTaskId);
        pList->SetDatabaseConnectionConfiguration(nListsConfigurationId);
        pList->SetExternalDataPath(U(m_run.Dir() + "/contacts.lst"));
        pList->SetExternalDataType(CContactListDB::kExternalTypeAccess);
        ASSERT_TRUE(db.SaveContactList(*pList));
        m_nListId = pList->GetId();
        CContactList::Add(pList, true);

        COutboundGroup group;
        group.SetName(U("Evening"));
        group.SetTaskId(m_nTaskId);
        ASSERT_TRUE(db.SaveOutboundGroup(group));

        CAgent agent;
        agent.SetUserName(U("ann"));
        agent.SetRestrictionId(pProfile->GetId());
        agent.SetEncryptedPassword(U("pw"));  // as the client sends it
        agent.SetOutboundGroupId(group.GetId());
        ASSERT_TRUE(db.SaveAgent(agent));
        m_nAgentId = agent.GetId();

        // Every listener off but the interviewers' on a free port; the telephony server is the stand-in.
        for (const auto& info : CListenSocketThread::GetListeners()) CSettings::SetInt(info.nPortSetting, 0);
        CSettings::SetInt(GS_CAPI_SOCKET_1_PORT_NUMBER, 0);
        CSettings::SetInt(GS_CAPI_SOCKET_2_PORT_NUMBER, 0);
        m_nPort = FindFreePort();
        CSettings::SetInt(GS_CATI_SOCKET_1_PORT_NUMBER, m_nPort);
        CSettings::SetBool(GS_VOCATRA_CONNECT_TO_VOCATRA, true);
        CSettings::SetString(GS_VOCATRA_REMOTE_HOST, U("127.0.0.1"));
        CSettings::SetInt(GS_VOCATRA_REMOTE_PORT_NUMBER, m_peer.GetPort());
        CSettings::SetInt(GS_DEBUGGING_DEBUGGING_LEVEL, 4);
        CSettings::SetBool(GS_LISTS_RESTART_LISTS_AT_STARTUP, true);
        CSettings::SetString(GS_LISTS_RUNNING_LISTS, U(std::to_string(m_nListId)));
        ASSERT_TRUE(db.SaveGeneralSettingList());

        CAgent::EraseAll();
        CRestriction::EraseAll();
        CContactList::EraseAll();
        CSurveyTask::EraseAll(false);
        CTasks::EraseAll();
        CDatabaseConnectionConfiguration::EraseAll();
        CGeneralSetting::EraseAll();
    }

    std::shared_ptr<CInterviewerClient> LogOn()
    {
        auto pClient = std::make_shared<CInterviewerClient>();
        m_arrClients.push_back(pClient);
        EXPECT_TRUE(pClient->Open(static_cast<UINT>(m_nPort), c_nWaitMs));
        pClient->SendLogon(m_nAgentId, U("pw"), c_nLocationId);
        CString strLine;
        EXPECT_TRUE(pClient->WaitFor(u"ALOGON", strLine, c_nWaitMs)) << m_run.ReadLogs();
        EXPECT_EQ(CInterviewerClient::Arguments(strLine).at(0), CString(u"0")) << strLine.ToUtf8();
        return pClient;
    }
    // What the telephony server heard, for a failure's message.
    std::string TelephonyLines()
    {
        std::string strLines;
        for (const CTelephonyPeerLine& line : m_peer.GetLines()) strLines += line.strLine + "\n";
        return strLines;
    }
    // The call delivered to the client: its telephony call id and the contact's id.
    bool TakeCall(CInterviewerClient& client, LONG& nVocatraCallId, LONG& nContactId)
    {
        CString strLine;
        if (!client.WaitFor(u"STRTOU", strLine, c_nWaitMs)) return false;
        const CPropertyList call(CInterviewerClient::Arguments(strLine).at(0));
        nVocatraCallId = call.GetPropertyLong(u"KvCallId");
        nContactId = call.GetPropertyLong(u"qelNumberId");
        EXPECT_EQ(call.GetPropertyLong(u"qelListId"), m_nListId);
        return true;
    }
    void EndCall(CInterviewerClient& client, LONG nVocatraCallId, int nResult)
    {
        CPropertyList result;
        result.SetProperty(u"KvCallId", static_cast<int32_t>(nVocatraCallId));
        result.SetProperty(u"TevSaved", true);
        client.Send(U("ENDOUT " + std::to_string(nResult) + " ") + CAsyncSocketEx::EncodeParameter(result.GetString()));
    }

    // A value of the list database, read on a connection of the test's own.
    CDbValue ListValue(const std::string& strSql)
    {
        auto pConn = CDbConnection::Open(U("Driver=QelSQLite;Database=" + m_run.Data() + "/lists.db"));
        return pConn->QueryValue(U(strSql));
    }
    std::string ListTable() const { return "\"TevList" + std::to_string(m_nListId) + "\""; }
    std::string CallTable() const { return "\"TevCall" + std::to_string(m_nListId) + "\""; }
    bool WaitForListValue(const std::string& strSql, const std::string& strValue)
    {
        return CInterviewerClient::Pump(
            [&] {
                try {
                    const CDbValue value = ListValue(strSql);
                    return !value.IsNull() && CString(value.AsText()).ToUtf8() == strValue;
                } catch (const CDBException&) {
                    return false;  // the server has not made the table yet
                }
            },
            c_nWaitMs);
    }

    CQelRun m_run;
    CTelephonyPeer m_peer{std::string(GetSocketSettings()->m_strPassPhrase.GetString())};
    CTelephonyPeer m_filePeer{std::string(GetSocketSettings()->m_strPassPhrase.GetString())};
    CConnectingTelephonyServer m_telephony;
    std::vector<std::shared_ptr<CInterviewerClient>> m_arrClients;
    int m_nPort = 0;
    LONG m_nTaskId = 0;
    LONG m_nListId = 0;
    LONG m_nAgentId = 0;
};

TEST_F(MainRoadTest, AnAgentWorksThroughItsListContactAfterContact)
{
    ASSERT_TRUE(m_run.Start({"-debug", "-data", m_run.Data()}, c_nWaitMs)) << m_run.Output() << m_run.ReadLogs();
    // The list was running at the last stop: the start-up starts it again, and its worker fills it from
    // its file.
    ASSERT_TRUE(WaitForListValue("SELECT COUNT(*) FROM " + ListTable(), std::to_string(c_nContacts))) << m_run.ReadLogs();

    auto pClient = LogOn();
    CTelephonyPeerLine line;
    ASSERT_TRUE(m_peer.WaitForLine("ALOGON", line, c_nWaitMs));
    EXPECT_EQ(line.Args().at(0), std::to_string(m_nAgentId));

    LONG nFirstCall = 0, nFirstContact = 0;
    ASSERT_TRUE(TakeCall(*pClient, nFirstCall, nFirstContact)) << TelephonyLines() << m_run.ReadLogs();
    // The agent was asked into outbound work, and the list databases know it works on the group's task.
    ASSERT_TRUE(m_peer.WaitForLine("AREQOU", line, c_nWaitMs));
    EXPECT_EQ(line.Args().at(0), std::to_string(m_nAgentId));
    const std::string strLoggedOn = " FROM \"AgentsLoggedOn\" WHERE \"AgentId\"=" + std::to_string(m_nAgentId);
    EXPECT_TRUE(WaitForListValue("SELECT \"OutboundTaskId\"" + strLoggedOn, std::to_string(m_nTaskId)));
    ASSERT_TRUE(m_peer.WaitForLine("AUTDIA", line, c_nWaitMs));
    EXPECT_EQ(line.Args().at(1), std::to_string(m_nAgentId));
    EXPECT_EQ(line.Args().at(2), PhoneOf(nFirstContact)) << "the contact's own number is dialled";

    EndCall(*pClient, nFirstCall, 4);
    ASSERT_TRUE(m_peer.WaitForLine("ENDINT", line, c_nWaitMs));
    EXPECT_EQ(line.Args().at(0), std::to_string(nFirstCall));
    EXPECT_EQ(line.Args().at(3), "4");
    const std::string strContact = " WHERE \"TevInterview\"=" + std::to_string(nFirstContact);
    ASSERT_TRUE(WaitForListValue("SELECT \"TevLastTelephonyResult\" FROM " + ListTable() + strContact, "4"))
        << m_run.ReadLogs();
    EXPECT_EQ(ListValue("SELECT \"TevCallCount\" FROM " + ListTable() + strContact).AsInt64(), 1);
    EXPECT_EQ(ListValue("SELECT \"TevInCall\" FROM " + ListTable() + strContact).AsInt64(), 0);
    const std::string strCall = " WHERE \"CallID\"=" + std::to_string(nFirstCall);
    ASSERT_TRUE(WaitForListValue("SELECT \"TevState\" FROM " + CallTable() + strCall, "4"));
    EXPECT_EQ(ListValue("SELECT \"AgentID\" FROM " + CallTable() + strCall).AsInt64(), m_nAgentId);

    // The agent is ready again: the next contact follows.
    LONG nSecondCall = 0, nSecondContact = 0;
    ASSERT_TRUE(TakeCall(*pClient, nSecondCall, nSecondContact)) << m_run.ReadLogs();
    EXPECT_NE(nSecondContact, nFirstContact);
    EXPECT_NE(nSecondCall, nFirstCall);
    EndCall(*pClient, nSecondCall, 4);
    ASSERT_TRUE(WaitForListValue("SELECT COUNT(*) FROM " + CallTable(), "2"));

    pClient->CloseConnection();
    ASSERT_TRUE(m_peer.WaitForLine("LOGOFF", line, c_nWaitMs));
    EXPECT_TRUE(WaitForListValue("SELECT COUNT(*)" + strLoggedOn, "0")) << "the agent's session ended";
    EXPECT_EQ(m_run.Stop(), 0) << m_run.Output();
}

}  // namespace
