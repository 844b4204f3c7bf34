// The interviewer listeners of running listening-socket threads on free ports (the command connection's
// of type 1, the data channel's of both types), the interviewers ann (1)
// and bob (2) with the password "pw" at desk 5, and a test clock that the tests move past the delays of
// the connections' timers (the password guard's holds) while the threads wait for them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "model/agents/location.h"
#include "model/settings/generalsetting.h"
#include "model/settings/settings.h"
#include "platform/msgloop.h"
#include "platform/timeutil.h"
#include "server/app/listensocketthread.h"
#include "server/tests/agenttestenv.h"
#include "server/tests/catiinterviewers.h"
#include "server/tests/handshakeclient.h"
#include "tools/interviewer/interviewerclient.h"

namespace catitest {

class CCatiListenerTest : public agenttest::CAgentTest, public CInterviewerClients {
protected:
    void SetUp() override
    {
        agenttest::CAgentTest::SetUp();
        // This thread plays the main thread: the clients' pumps hand its messages to the application.
        m_app->m_nThreadID = GetCurrentThreadId();
        CInterviewerClient::SetThreadMessageHandler([this](const MSG& msg) {
            if (m_app) m_app->OnThreadMessage(msg.message, msg.wParam, msg.lParam);
        });
        for (const auto& info : CListenSocketThread::GetListeners()) CSettings::SetInt(info.nPortSetting, 0);
        m_nCommandPort = FindFreePort();
        m_nDataPort = FindFreePort();
        m_nSecureDataPort = FindFreePort();
        CSettings::SetInt(150, m_nCommandPort);
        CSettings::SetInt(808, m_nDataPort);
        CSettings::SetInt(809, m_nSecureDataPort);
        AddObjects();
    }
    // The interviewers and their desk; a fixture adds what they work with first.
    virtual void AddObjects() { AddInterviewersAndDesk(); }
    // The clients closed and the listeners' threads ended, so that nothing of theirs runs on; a fixture
    // calls it before it takes away what the connections use.
    void StopListeners()
    {
        for (auto& pClient : m_arrClients)
            if (pClient->m_hSocket != INVALID_SOCKET) pClient->CloseConnection();
        for (CListenSocketThread* pThread : m_arrThreads) {
            CSyncHandle hThread = pThread->m_hThread;
            ASSERT_TRUE(pThread->PostThreadMessage(WM_QUIT, 0, 0));
            ASSERT_EQ(WaitForSingleObject(hThread, 10000), WAIT_OBJECT_0);
        }
        m_arrThreads.clear();
    }
    void TearDown() override
    {
        StopListeners();
        // What the connections handed to the main thread (this one) is handled, its payloads freed.
        MSG msg;
        while (PeekMessage(&msg, 0, 0, PM_REMOVE))
            if (msg.message != WM_FD_NOTIFY) m_app->OnThreadMessage(msg.message, msg.wParam, msg.lParam);
        CInterviewerClient::SetThreadMessageHandler(nullptr);
        m_app->m_nThreadID = 0;
        CLocation::GetRegistry().EraseAll();
        agenttest::CAgentTest::TearDown();
        CGeneralSetting::EraseAll();
    }
    // The listening-socket thread of the kind (KIND_CATI, KIND_CATI_DATA), waiting for its clients.
    DWORD StartListener(int nKind)
    {
        auto pThread = new CListenSocketThread(nKind);
        EXPECT_NE(pThread->m_nThreadID, 0u);
        EXPECT_TRUE(m_clock.WaitUntilThreadWaits(pThread->m_nThreadID));
        m_arrThreads.push_back(pThread);
        return pThread->m_nThreadID;
    }
    // A client that checked the agent's password ("pw") and logged on at the desk; empty when that failed.
    std::shared_ptr<CInterviewerClient> LogOn(LONG nAgentId, LONG nLocationId = 5, LPCTSTR pszFromAddress = nullptr)
    {
        auto pClient = std::make_shared<CInterviewerClient>();
        m_arrClients.push_back(pClient);
        if (!pClient->Open(static_cast<UINT>(m_nCommandPort), 5000, pszFromAddress)) return nullptr;
        pClient->SendLogon(nAgentId, CString(u"pw"), nLocationId);
        CString strLine;
        if (!pClient->WaitFor(u"ALOGON", strLine) || CInterviewerClient::Arguments(strLine)[0] != CString(u"0"))
            return nullptr;
        return pClient;
    }
    static void AddDesk(LONG nId)
    {
        auto pLocation = std::make_shared<CLocation>();
        pLocation->SetId(nId);
        pLocation->SetName(CString::FromUtf8("desk " + std::to_string(nId)));
        ASSERT_TRUE(CLocation::Add(pLocation, true));
    }
    // Moves the clock by the time, then lets the thread run what became due.
    void Advance(DWORD dwThreadId, DWORD dwMs)
    {
        m_clock.Advance(dwMs);
        EXPECT_TRUE(m_clock.WaitUntilThreadWaits(dwThreadId));
    }
    // Whether a line came within a short real time (the thread had its chance to answer).
    static bool Answered(CInterviewerClient& client) { return client.WaitForAny(300); }

    CTestClock m_clock;
    int m_nCommandPort = 0;
    int m_nDataPort = 0;
    int m_nSecureDataPort = 0;
    std::vector<CListenSocketThread*> m_arrThreads;
};

}  // namespace catitest
