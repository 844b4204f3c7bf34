// The projects and allowed locations read again when the telephony server says they changed, on both
// backends: references to a project that is gone are saved as none, and the connected consoles get the
// kind's names and the rights profiles they may see.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/groups/inboundgroup.h"
#include "model/lists/contactlist.h"
#include "model/rights/route.h"
#include "model/tasks/project.h"
#include "server/agents/serveragent.h"
#include "server/tests/configtablestestenv.h"
#include "server/tests/updatetestenv.h"

namespace {

using updatetest::Code;

class TelephonyReloadsTest : public updatetest::CUpdateTestT<CConfigTablesTest> {
protected:
    void SetUp() override
    {
        CUpdateTestT::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Supervisors with the sockets a console would use, none of them open.
        serveragent::InstallCompanionFactory();
        const SHORT nProfileType = Code(EObjectType::Restriction);
        AddProfile(1, u"Sees profiles", [&](CRestrictionManagement& m) { AllowAll(m, nProfileType, false); });
        AddProfile(2, u"Blind", [](CRestrictionManagement&) {});
        AddSupervisor(17, u"sue", 1);
        AddSupervisor(18, u"tom", 2);
        AddSupervisor(19, u"ann", 1);  // not connected
        m_sessions.Connect({17, 18});
        // The reloads run where they are called only on the application's own thread.
        m_app->m_nThreadID = GetCurrentThreadId();
    }
    void TearDown() override
    {
        if (m_app) m_app->m_nThreadID = 0;
        CRoute::EraseAll();
        CProject::EraseAll();
        CInboundGroup::EraseAll();
        CContactList::EraseAll();
        CUpdateTestT::TearDown();
        CAgent::SetCompanionFactory(nullptr);
    }
    LONG StoreRoute(const char16_t* pszName, LONG nProjectId)
    {
        CRoute route;
        route.SetName(CString(pszName));
        route.SetProjectId(nProjectId);
        EXPECT_TRUE(m_pDb->SaveRoute(route));
        EXPECT_TRUE(CRoute::Add(std::make_shared<CRoute>(route), true));
        return route.GetId();
    }
    LONG StoredProjectOfRoute(LONG nRouteId)
    {
        CString strSql;
        strSql.Format(u"SELECT [ProjectID] FROM [Routes] WHERE [RouteID]=%ld", nRouteId);
        return static_cast<LONG>(Int(strSql));
    }
};

TEST_P(TelephonyReloadsTest, ProjectsReloadRepairsRoutesToAGoneProjectAndTellsTheConsoles)
{
    CProject project;
    project.SetName(CString(u"Main"));
    ASSERT_TRUE(m_pDb->SaveProject(project));
    const LONG nKept = StoreRoute(u"kept", project.GetId());
    const LONG nGone = StoreRoute(u"gone", project.GetId() + 50);
    const LONG nNone = StoreRoute(u"none", -1);
    // A group and a list stored while their project existed, and the project deleted since.
    CInboundGroup group;
    group.SetName(CString(u"queue"));
    ASSERT_TRUE(m_pDb->SaveInboundGroup(group));
    group.SetQueueProjectId(project.GetId() + 50);
    ASSERT_TRUE(CInboundGroup::Add(std::make_shared<CInboundGroup>(group), true));
    CContactList list;
    list.SetName(CString(u"spring"));
    ASSERT_TRUE(m_pDb->SaveContactList(list));
    list.SetTargetType(1);
    list.SetTargetId(project.GetId() + 50);
    ASSERT_TRUE(CContactList::Add(std::make_shared<CContactList>(list), true));

    m_app->ReloadProjects(-1);

    ASSERT_NE(CProject::GetObject(project.GetId()), nullptr) << "the projects were read";
    EXPECT_EQ(CRoute::GetObject(nKept)->GetProjectId(), project.GetId());
    EXPECT_EQ(CRoute::GetObject(nGone)->GetProjectId(), -1);
    EXPECT_EQ(CRoute::GetObject(nNone)->GetProjectId(), -1);
    EXPECT_EQ(StoredProjectOfRoute(nKept), project.GetId());
    EXPECT_EQ(StoredProjectOfRoute(nGone), StoredProjectOfRoute(nNone));
    EXPECT_EQ(CInboundGroup::GetObject(group.GetId())->GetQueueProjectId(), -1);
    EXPECT_EQ(CContactList::GetObject(list.GetId())->GetTargetType(), -1);
    EXPECT_EQ(CContactList::GetObject(list.GetId())->GetTargetId(), -1);
    // Each repair is recorded as the server's change; without a requester no reload is.
    const auto vecActions = m_app->TakeActions();
    EXPECT_EQ(vecActions.size(), 3u);
    for (const auto& action : vecActions) EXPECT_NE(action.nAction, 33);

    // The project names to each connected console, with the profiles each may see.
    std::vector<std::string> vecProjects;
    for (const std::string& strSent : m_sessions.TakeSent())
        if (strSent.rfind("UPDREN 5 ", 0) == 0 || strSent.rfind("UPDRES ", 0) == 0) vecProjects.push_back(strSent);
    EXPECT_EQ(vecProjects, (std::vector<std::string>{"UPDREN 5 to 17", "UPDRES -3 1 to 17", "UPDRES -3 2 to 17",
                                                     "UPDREN 5 to 18"}));

    // A requester that is no action source stops the reload before any repair.
    const LONG nLater = StoreRoute(u"later", project.GetId() + 60);
    m_app->ReloadProjects(4711);
    EXPECT_EQ(CRoute::GetObject(nLater)->GetProjectId(), project.GetId() + 60);
    EXPECT_TRUE(m_sessions.TakeSent().empty());
}

TEST_P(TelephonyReloadsTest, AllowedLocationsReloadTellsTheConsoles)
{
    m_app->ReloadLocations();
    EXPECT_EQ(m_sessions.TakeSent(), (std::vector<std::string>{"UPDREN 3 to 17", "UPDRES 0 1 to 17",
                                                              "UPDRES 0 2 to 17", "UPDREN 3 to 18"}));
}

QEL_INSTANTIATE_BACKENDS(TelephonyReloadsTest);

}  // namespace
