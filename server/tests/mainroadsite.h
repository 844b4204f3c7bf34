// An installation for the main road, run through the qel program in a folder of its own: a configuration
// database with agents (each with a location of its own), a rights profile, a progressive survey, one
// outbound group and a contact list that fills itself from its list file when the server starts it again;
// beside it the stand-in telephony server, which puts every dial through. Shared by the end-to-end test
// and the benchmark, so it reports failures as text rather than as test assertions. The configuration
// database is the embedded one in the data folder, or the server database the profile names
// (UseServerDatabase); the lists' database is then whatever the first start made of it.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "db/dbconnection.h"
#include "infra/sockets/asyncsocketex.h"
#include "infra/sockets/socketsettings.h"
#include "model/agents/agent.h"
#include "model/callresults/callresultsettings.h"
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
#include "platform/archive.h"
#include "platform/file.h"
#include "server/app/listensocketthread.h"
#include "server/configdb/configdbtarget.h"
#include "server/configdb/createandcheck.h"
#include "server/configdb/qeldbodbc.h"
#include "server/tests/handshakeclient.h"
#include "server/tests/qelrun.h"
#include "server/tests/testlistdb.h"
#include "testsupport/samplequestionnaire.h"
#include "tevcmn/propertylist.h"
#include "tools/interviewer/interviewerclient.h"
#include "tools/telephony/telephonyserver.h"

class CMainRoadSite {
public:
    static constexpr LONG LISTS_CONFIGURATION_ID = 12;  // the installation's own lists database
    static constexpr LONG SOURCE_LIST_ID = 900;
    static constexpr LONG FIRST_LOCATION_ID = 100;

    CMainRoadSite(int nAgents, int nContacts) : m_nAgents(nAgents), m_nContacts(nContacts) {}
    ~CMainRoadSite() { Stop(); }

    // Before Prepare: the configuration database is this server database, named in the user's profile
    // as an administrator names it.
    void UseServerDatabase(const CString& strConnect) { m_strConfigConnect = strConnect; }

    // The stand-ins listening, the list file written and the configuration database made; false with
    // the reason in GetError().
    bool Prepare()
    {
        m_run.m_env["TZ"] = "Europe/Berlin";
        std::filesystem::create_directories(m_run.Data());
        if (!m_peer.Start(static_cast<uint16_t>(FindFreePort()))) return Fail("the telephony stand-in does not listen");
        m_filePeer.SetFileChannel();
        if (!m_filePeer.Start(static_cast<uint16_t>(FindFreePort()))) return Fail("its file channel does not listen");
        m_peer.SetStartsReply("STARTS 1 0 0 " + std::to_string(m_filePeer.GetPort()));
        m_peer.SetLineHandler(m_telephony.Handler());
        if (m_strConfigConnect.IsEmpty()) {
            m_strConfigConnect = CString::FromUtf8("Driver=QelSQLite;Database=" + m_run.Data() + "/configuration.db");
        } else {
            std::string strQuoted;
            for (char ch : m_strConfigConnect.ToUtf8()) {
                if (ch == '\\' || ch == '"') strQuoted += '\\';
                strQuoted += ch;
            }
            std::filesystem::create_directories(std::filesystem::path(m_run.UserProfile()).parent_path());
            std::ofstream(m_run.UserProfile()) << "[Software\\Vantrel\\QEL\\Settings]\n\"MainDatabase\"=\"" << strQuoted << "\"\n";
        }
        try {
            return WriteListFile(m_run.Dir() + "/contacts.lst") && PrepareConfiguration();
        } catch (const CDBException& e) {
            return Fail(std::string("database: ") + e.what());
        }
    }
    bool StartServer(int nTimeoutMs) { return m_run.Start({"-debug", "-data", m_run.Data()}, nTimeoutMs) || Fail(m_run.Output()); }
    int Stop()
    {
        for (auto& pClient : m_arrClients)
            if (pClient->m_hSocket != INVALID_SOCKET) pClient->CloseConnection();
        m_arrClients.clear();
        const int nStatus = m_run.Stop();
        m_peer.Stop();
        m_filePeer.Stop();
        return nStatus;
    }

    // A new interviewer client of the agent (0 to agents - 1), connected and its logon sent.
    std::shared_ptr<CInterviewerClient> Connect(int nAgent, int nTimeoutMs)
    {
        auto pClient = std::make_shared<CInterviewerClient>();
        m_arrClients.push_back(pClient);
        if (!pClient->Open(static_cast<UINT>(m_nPort), static_cast<DWORD>(nTimeoutMs))) return nullptr;
        pClient->SendLogon(m_arrAgentIds[nAgent], CString(u"pw"), FIRST_LOCATION_ID + nAgent);
        return pClient;
    }
    // The call delivered to the client: its telephony call id and the contact's id.
    static bool TakeCall(CInterviewerClient& client, LONG& nVocatraCallId, LONG& nContactId, LONG& nListId, int nTimeoutMs,
                         bool* pbUsingTelephony = nullptr)
    {
        CString strLine;
        if (!client.WaitFor(u"STRTOU", strLine, static_cast<DWORD>(nTimeoutMs))) return false;
        const CPropertyList call(CInterviewerClient::Arguments(strLine).at(0));
        nVocatraCallId = call.GetPropertyLong(u"KvCallId");
        nContactId = call.GetPropertyLong(u"qelNumberId");
        nListId = call.GetPropertyLong(u"qelListId");
        if (pbUsingTelephony) *pbUsingTelephony = call.GetPropertyBool(u"qelUsingTelephony", false);
        return true;
    }
    // The client ends the call with the result, its interview saved.
    static void EndCall(CInterviewerClient& client, LONG nVocatraCallId, int nResult)
    {
        CPropertyList result;
        result.SetProperty(u"KvCallId", static_cast<int32_t>(nVocatraCallId));
        result.SetProperty(u"TevSaved", true);
        client.Send(CString::FromUtf8("ENDOUT " + std::to_string(nResult) + " ") + CAsyncSocketEx::EncodeParameter(result.GetString()));
    }

    // A value of the list database, read on a connection of the caller's own.
    CDbValue ListValue(const std::string& strSql)
    {
        auto pConn = CDbConnection::Open(m_strListsConnect);
        return pConn->QueryValue(CString::FromUtf8(strSql));
    }
    // Where the installation's lists are, as its configuration says.
    const CString& ListsConnect() const { return m_strListsConnect; }
    // Waits, pumping the caller's loop, until the value reads as given.
    bool WaitForListValue(const std::string& strSql, const std::string& strValue, int nTimeoutMs)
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
            static_cast<DWORD>(nTimeoutMs));
    }
    std::string ListTable() const { return "\"TevList" + std::to_string(m_nListId) + "\""; }
    std::string CallTable() const { return "\"TevCall" + std::to_string(m_nListId) + "\""; }
    static std::string PhoneOf(int nContact) { return "0301" + std::to_string(1000000 + nContact); }

    // What the telephony server heard, for a failure's message.
    std::string TelephonyLines()
    {
        std::string strLines;
        for (const CTelephonyPeerLine& line : m_peer.GetLines()) strLines += line.strLine + "\n";
        return strLines;
    }
    const std::string& GetError() const { return m_strError; }

    CQelRun m_run;
    CTelephonyPeer m_peer{std::string(GetSocketSettings()->m_strPassPhrase.GetString())};
    CTelephonyPeer m_filePeer{std::string(GetSocketSettings()->m_strPassPhrase.GetString())};
    CConnectingTelephonyServer m_telephony;
    std::vector<LONG> m_arrAgentIds;
    LONG m_nTaskId = 0;
    LONG m_nListId = 0;

private:
    bool Fail(const std::string& strError)
    {
        m_strError = strError;
        return false;
    }

    static std::vector<CContactListField> Fields()
    {
        CContactListField name;
        name.SetName(CString(u"Name"));
        name.SetType(10);
        name.SetSize(50);
        CContactListField phone;
        phone.SetName(CString(u"Phone"));
        phone.SetType(10);
        phone.SetSize(20);
        phone.AddRole(2, 0);
        return {name, phone};
    }

    // The list file: a list of its own exported with its contacts, each with a name and a number.
    bool WriteListFile(const std::string& strPath)
    {
        auto pConfiguration = std::make_shared<CDatabaseConnectionConfiguration>();
        pConfiguration->SetId(SOURCE_LIST_ID);
        pConfiguration->SetType(CDatabaseConnectionConfiguration::type_lists);
        pConfiguration->SetConnectionString(CString::FromUtf8("Driver=QelSQLite;Database=" + m_run.Dir() + "/source.db"));
        CDatabaseConnectionConfiguration::Add(pConfiguration, true);
        auto pList = std::make_shared<CContactList>(SOURCE_LIST_ID);
        pList->SetName(CString(u"Source"));
        pList->SetFields(Fields(), false);
        pList->SetDatabaseConnectionConfiguration(SOURCE_LIST_ID);
        CContactList::Add(pList, true);
        bool bDone = false;
        {
            CTestListDB db(SOURCE_LIST_ID);
            bool bExisted = false, bChanged = false;
            if (db.VerifyCreateTables(&bExisted, &bChanged, false)) {
                CDbConnection& conn = db.GetConnection(CString(u"site"))->GetDbConnection();
                conn.BeginTrans();
                auto pInsert = conn.Prepare(CString(u"INSERT INTO \"TevList900\" (\"TevInterview\",\"Name\",\"Phone\") VALUES (?,?,?)"));
                for (int i = 1; i <= m_nContacts; ++i) {
                    pInsert->BindInt(0, i);
                    pInsert->BindText(1, CString::FromUtf8("Contact " + std::to_string(i)).view());
                    pInsert->BindText(2, CString::FromUtf8(PhoneOf(i)).view());
                    pInsert->Execute();
                }
                pInsert.reset();
                conn.CommitTrans();
                bDone = db.ExportDataToLST(CString::FromUtf8(strPath), true, nullptr);
            }
            if (!bDone) m_strError = "list file: " + db.m_strErrors.ToUtf8();
            db.CloseConnections(true);
        }
        CContactList::EraseAll();
        CDatabaseConnectionConfiguration::EraseAll();
        return bDone;
    }

    // The configuration database the server starts on, made as its create-and-check makes it and filled
    // through its own saves.
    bool PrepareConfiguration()
    {
        // Made here, as a first start makes it.
        SetConfigDbTarget({m_strConfigConnect, CString(), true});
        bool bDone = false;
        {
            CQelDbODBC db(false, false, true);
            bDone = db.IsConnected() && CConfigDbCreateAndCheck(db).Run() && Fill(db);
        }
        CAgent::EraseAll();
        CRestriction::EraseAll();
        CContactList::EraseAll();
        CSurveyTask::EraseAll(false);
        CTasks::EraseAll();
        CDatabaseConnectionConfiguration::EraseAll();
        CGeneralSetting::EraseAll();
        return bDone || Fail("configuration database: " + m_strError);
    }
    bool Fill(CQelDbODBC& db)
    {
        auto pProfile = std::make_shared<CRestriction>();
        pProfile->SetName(CString(u"Interviewers"));
        pProfile->SetAllowedModules({1});
        pProfile->GetCati().SetStartupPauseId(0);
        if (!db.SaveRestriction(*pProfile)) return Fail("profile");
        CRestriction::Add(pProfile, true);

        auto pSurvey = std::make_shared<CSurveyTask>();
        pSurvey->SetName(CString(u"Evening survey"));
        // The survey's questionnaire, which it loads before its list is started.
        const CString strQex = CString::FromUtf8(m_run.Dir() + "/Evening.qex");
        {
            CFile file(strQex, CFile::modeCreate | CFile::modeWrite);
            CArchive ar(&file, CArchive::store);
            sample::Make()->Serialize(ar, CString());
        }
        pSurvey->SetPath(strQex);
        pSurvey->SetWorkingDirectory(CString::FromUtf8(m_run.Dir()));
        CCallResultSettings::ResultArray arrResults;
        GetBuiltInCallResults(arrResults);
        auto pResults = std::make_shared<CCallResultSettings>();
        pResults->SetResults(arrResults);
        pSurvey->SetCallResultSettings(pResults);
        // A survey that has reached its target takes no more calls.
        pSurvey->SetQuotaMinimumTargetCount(m_nContacts);
        pSurvey->SetQuotaMaximumTargetCount(m_nContacts);
        auto pDialling = std::make_shared<CDiallingProperties>(*pSurvey->GetDiallingProperties());
        pDialling->SetDialingMethod(DIALING_PROGRESSIVE);
        pSurvey->SetDiallingProperties(pDialling);
        auto pCallbacks = std::make_shared<CCallbackOptions>();
        pCallbacks->SetAttempts(4, 3);
        pCallbacks->SetDelay(4, 0, 2, 0);
        pSurvey->SetCallbackOptions(pCallbacks);
        if (!db.SaveTask(*pSurvey)) return Fail("survey");
        m_nTaskId = pSurvey->GetId();
        CSurveyTask::Add(pSurvey, true);

        // The lists' database is the installation's default one.
        if (!db.GetDatabaseConnectionConfigurationList()) return Fail("connection configurations");
        const auto pLists = CDatabaseConnectionConfiguration::GetObject(LISTS_CONFIGURATION_ID);
        if (!pLists || pLists->GetConnectionString().IsEmpty()) return Fail("the lists' configuration has no database");
        m_strListsConnect = pLists->GetConnectionString();
        auto pList = std::make_shared<CContactList>();
        pList->SetName(CString(u"Evening contacts"));
        pList->SetFields(Fields(), false);
        pList->SetTargetType(CContactListBase::TARGET_TASK);
        pList->SetTargetId(m_nTaskId);
        pList->SetDatabaseConnectionConfiguration(LISTS_CONFIGURATION_ID);
        pList->SetExternalDataPath(CString::FromUtf8(m_run.Dir() + "/contacts.lst"));
        pList->SetExternalDataType(CContactListDB::kExternalTypeAccess);
        if (!db.SaveContactList(*pList)) return Fail("list");
        m_nListId = pList->GetId();
        CContactList::Add(pList, true);

        COutboundGroup group;
        group.SetName(CString(u"Evening"));
        group.SetTaskId(m_nTaskId);
        if (!db.SaveOutboundGroup(group)) return Fail("outbound group");

        CDbConnection& conn = db.GetDatabase().GetConnection();
        auto pLocation = conn.Prepare(conn.GetDialect().TranslateFragment(
            CString(u"INSERT INTO [AllowedLocations] ([LocationID],[LocationName],[CatiUse],[SupervisorUse]) VALUES (?,?,1,0)")));
        for (int i = 0; i < m_nAgents; ++i) {
            CAgent agent;
            agent.SetUserName(CString::FromUtf8("agent" + std::to_string(i)));
            agent.SetRestrictionId(pProfile->GetId());
            agent.SetEncryptedPassword(CString(u"pw"));  // as the client sends it
            agent.SetOutboundGroupId(group.GetId());
            if (!db.SaveAgent(agent)) return Fail("agent");
            m_arrAgentIds.push_back(agent.GetId());
            pLocation->BindInt(0, FIRST_LOCATION_ID + i);
            pLocation->BindText(1, CString::FromUtf8("Desk " + std::to_string(i)).view());
            pLocation->Execute();
        }

        // Every listener off but the interviewers' on a free port; the telephony server is the stand-in;
        // the list was running at the last stop, so the start-up starts it again.
        for (const auto& info : CListenSocketThread::GetListeners()) CSettings::SetInt(info.nPortSetting, 0);
        CSettings::SetInt(GS_CAPI_SOCKET_1_PORT_NUMBER, 0);
        CSettings::SetInt(GS_CAPI_SOCKET_2_PORT_NUMBER, 0);
        m_nPort = FindFreePort();
        CSettings::SetInt(GS_CATI_SOCKET_1_PORT_NUMBER, m_nPort);
        CSettings::SetBool(GS_VOCATRA_CONNECT_TO_VOCATRA, true);
        CSettings::SetString(GS_VOCATRA_REMOTE_HOST, CString(u"127.0.0.1"));
        CSettings::SetInt(GS_VOCATRA_REMOTE_PORT_NUMBER, m_peer.GetPort());
        CSettings::SetInt(GS_DEBUGGING_DEBUGGING_LEVEL, m_nAgents > 1 ? 2 : 4);
        CSettings::SetBool(GS_LISTS_RESTART_LISTS_AT_STARTUP, true);
        CSettings::SetString(GS_LISTS_RUNNING_LISTS, CString::FromUtf8(std::to_string(m_nListId)));
        return db.SaveGeneralSettingList() || Fail("settings");
    }

    int m_nAgents;
    int m_nContacts;
    CString m_strConfigConnect;
    CString m_strListsConnect;
    int m_nPort = 0;
    std::vector<std::shared_ptr<CInterviewerClient>> m_arrClients;
    std::string m_strError;
};
