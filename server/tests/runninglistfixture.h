// The fixture's list with its worker running, and the peers the worker's handlers reach: the application,
// which records supervisor actions, one API client (connection 55, source m_nApi) and a supervisor's source
// (m_nSupervisor, supervisor 3). This thread is the application's main thread.
#pragma once

#include <memory>

#include "model/agents/agent.h"
#include "model/lists/listmessages.h"
#include "platform/msgloop.h"
#include "server/lists/listthreads.h"
#include "server/supervisor/supervisoractionsource.h"
#include "server/tests/listdbfixture.h"
#include "server/tests/listoperationpeers.h"
#include "server/tests/requesterpeers.h"

class CRunningListTest : public CListDbTest {
protected:
    void SetUp() override
    {
        listthreads::InstallThreadFactory();
        CListDbTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        m_pApp = std::make_unique<listoperationpeers::CRecordingListApp>();
        CRequesterLinks links;
        links.pApiSockets = &m_sockets;
        m_pApp->SetRequesterLinks(links);
        m_pApi = m_sockets.Open(55);
        m_nApi = RegisterSupervisorActionSource(CSupervisorActionSource::SOURCE_API, 55, 0, 3, 1);
        m_nSupervisor = RegisterSupervisorActionSource(CSupervisorActionSource::SOURCE_SUPERVISOR, 66, 0, 3, 2);
        SetAppLog(&m_log);
        MSG msg;
        PeekMessage(&msg, 0, 0, PM_NOREMOVE);
        BeforeStart();
        ASSERT_TRUE(m_pList->EnsureListThreadStarted(true));
    }
    // What a suite installs before the worker starts.
    virtual void BeforeStart() {}
    void TearDown() override
    {
        if (m_pList) m_pList->StopThreads(true);
        AfterStop();
        MSG msg;
        while (PeekMessage(&msg, 0, 0, PM_REMOVE)) {
        }
        RemoveSupervisorActionSource(m_nApi);
        RemoveSupervisorActionSource(m_nSupervisor);
        m_pApp.reset();
        CAgent::EraseAll();
        CContactListState::SetThreadFactory(nullptr);
        CListDbTest::TearDown();
    }
    // What a suite takes away once the worker has stopped.
    virtual void AfterStop() {}
    // Everything posted before has been handled.
    void Flush() { ASSERT_EQ(0u, m_pList->SendToListThread(listmessages::WM_LIST_START, 0, 0, 60)); }

    std::unique_ptr<listoperationpeers::CRecordingListApp> m_pApp;
    requesterpeers::CTestApiSockets m_sockets;
    std::shared_ptr<requesterpeers::CTestApiSocket> m_pApi;
    int m_nApi = 0;
    int m_nSupervisor = 0;
};
