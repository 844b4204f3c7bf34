// The face-to-face client tests: registered agents with rights profiles, the CAPI listener on a free
// port served by the test thread (the server's main thread), and scripted clients on the same thread
// whose pumps also hand the main thread's messages to the application.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "model/rights/restriction.h"
#include "server/app/qelapp.h"
#include "server/sockets/capisocket.h"
#include "server/tests/agenttestenv.h"
#include "server/tests/handshakeclient.h"
#include "server/tests/heldanswers.h"
#include "tools/capi/capiclient.h"

namespace capitest {

inline CString Text(const std::string& str) { return CString::FromUtf8(str); }

// A connection that is never connected: the lines fed to it are dispatched, and what it would send is
// kept with the size of each send.
class CRecordingCapiSocket : public CCapiSocket {
public:
    explicit CRecordingCapiSocket(int nType = 1) : CCapiSocket(nType) { InitCommandMap(); }
    void SendBytes(const void* pData, int nLength) override
    {
        m_strSent.append(static_cast<const char*>(pData), static_cast<size_t>(nLength));
        m_arrSizes.push_back(nLength);
    }
    // What the line (8-bit text, without its carriage return) was answered with.
    std::string Ask(const std::string& strLine)
    {
        m_strSent.clear();
        m_arrSizes.clear();
        Feed(strLine + "\r");
        return m_strSent;
    }
    void Feed(const std::string& strBytes)
    {
        InjectReceivedBytes(reinterpret_cast<const BYTE*>(strBytes.data()), static_cast<int>(strBytes.size()));
        // A refused password's answer waits: let it out.
        if (IsPasswordHoldPending()) heldanswers::Release(*this);
    }
    std::string m_strSent;
    std::vector<int> m_arrSizes;
};

class CCapiTest : public agenttest::CAgentTest {
protected:
    static constexpr LONG PROFILE_CAPI = 10;
    static constexpr LONG PROFILE_CATI_ONLY = 11;
    static constexpr LONG PROFILE_SUPERVISOR = 12;

    void SetUp() override
    {
        agenttest::CAgentTest::SetUp();
        AddProfile(PROFILE_CAPI, {2}, true, false, true);
        AddProfile(PROFILE_CATI_ONLY, {1}, false, false, false);
        AddProfile(PROFILE_SUPERVISOR, {4}, false, false, false);
        AddInterviewer(7, u"ann", u"secret", PROFILE_CAPI);
        AddInterviewer(8, u"bob", u"pw", PROFILE_CATI_ONLY);
        AddInterviewer(9, u"cid", u"pw", 99);
        CInterviewerClient::SetThreadMessageHandler([this](const MSG& msg) {
            if (m_app) m_app->OnThreadMessage(msg.message, msg.wParam, msg.lParam);
        });
    }
    void TearDown() override
    {
        CloseClients();
        CInterviewerClient::SetThreadMessageHandler(nullptr);
        agenttest::CAgentTest::TearDown();
        CGeneralSetting::EraseAll();
    }

    static void AddProfile(LONG nId, const std::set<LONG>& setModules, bool bChangeSettings, bool bModifyInterview,
                           bool bSeeDesktop)
    {
        auto pProfile = std::make_shared<CRestriction>();
        pProfile->SetId(nId);
        pProfile->SetName(Text("profile " + std::to_string(nId)));
        pProfile->SetAllowedModules(setModules);
        pProfile->GetCapiRights().SetAllowChangeSettings(bChangeSettings);
        pProfile->GetCapiRights().SetAllowModifyInterview(bModifyInterview);
        pProfile->GetCapiRights().SetAllowSeeDesktop(bSeeDesktop);
        ASSERT_TRUE(CRestriction::Add(pProfile, true));
    }
    static std::shared_ptr<const CAgent> AddInterviewer(LONG nId, const char16_t* pszName, const char16_t* pszPassword,
                                                        LONG nProfile)
    {
        auto pAgent = std::make_shared<CAgent>();
        pAgent->SetId(nId);
        pAgent->SetUserName(CString(pszName));
        pAgent->SetEncryptedPassword(CString(pszPassword));
        pAgent->SetRestrictionId(nProfile);
        EXPECT_TRUE(CAgent::Add(pAgent, true));
        return CAgent::GetObject(nId);
    }

    // The listener of the connection type on a free port, served by this thread.
    int Listen(int nType = 1)
    {
        const int nPort = FindFreePort();
        EXPECT_NE(m_app->OpenListenSocket(Text("CAPI " + std::to_string(nType)), new CCapiSocket(nType), nPort), nullptr);
        return nPort;
    }
    // A client connected and greeted.
    CCapiClient& Connect(int nPort)
    {
        m_arrClients.push_back(std::make_shared<CCapiClient>());
        CCapiClient& client = *m_arrClients.back();
        EXPECT_TRUE(client.Open(static_cast<UINT>(nPort)));
        return client;
    }
    // The answer to the line, by its command word; empty when none came.
    static std::string Ask(CCapiClient& client, const std::string& strLine, const std::string& strWord)
    {
        client.Send(Text(strLine));
        CString strAnswer;
        return client.WaitFor(Text(strWord), strAnswer) ? strAnswer.ToUtf8() : std::string();
    }
    // The lines the server sent for the line: those that came before the answer to an update-offer
    // request sent behind it, which every connection answers.
    static std::vector<std::string> AnswersTo(CCapiClient& client, const std::string& strLine)
    {
        client.Send(Text(strLine));
        client.Send(CString(u"FCINFO TevraFexa"));
        CString strFence;
        EXPECT_TRUE(client.WaitFor(CString(u"FCINFO"), strFence));
        std::vector<std::string> arrLines;
        for (const CString& str : client.TakeLines()) arrLines.push_back(str.ToUtf8());
        return arrLines;
    }
    // The logged-on client of agent 7.
    CCapiClient& LogOn(int nPort, LONG nBuild = 6000)
    {
        CCapiClient& client = Connect(nPort);
        client.SendLogon(CString(u"ann"), CString(u"secret"), nBuild);
        CString strAnswer;
        EXPECT_TRUE(client.WaitFor(CString(u"CHKPWD"), strAnswer));
        EXPECT_EQ(strAnswer.ToUtf8(), "CHKPWD 0 7");
        return client;
    }
    // The server's end of agent 7's client.
    static std::shared_ptr<CCapiSocket> ServerEnd(LONG nAgentId = 7)
    {
        return std::dynamic_pointer_cast<CCapiSocket>(CAgent::GetObject(nAgentId)->GetSockets()->GetCapiConnection());
    }

    // A connected client holds itself: closing lets it go.
    void CloseClients()
    {
        for (const auto& pClient : m_arrClients)
            if (pClient) pClient->CloseConnection();
        m_arrClients.clear();
    }

    std::vector<std::shared_ptr<CCapiClient>> m_arrClients;
};

}  // namespace capitest
