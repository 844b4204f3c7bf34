// Inbound groups' queue lines on the supervisors' consoles: only logged-on consoles of supervisors whose
// rights show the group hear them.
#include <gtest/gtest.h>

#include <memory>

#include "model/core/objecttype.h"
#include "model/groups/inboundgroup.h"
#include "model/rights/restriction.h"
#include "platform/clist.h"
#include "server/agents/supervisorconsole.h"
#include "server/groups/inboundqueueconsoles.h"
#include "server/tests/agenttestenv.h"

// The file's own namespace keeps its names from the files compiled with it.
namespace inboundqueueconsolestest {

using namespace agenttest;

namespace {

class InboundQueueConsolesTest : public CAgentTest {
protected:
    void SetUp() override
    {
        CAgentTest::SetUp();
        servergroups::InstallInboundQueueConsoles();
    }
    void TearDown() override
    {
        CInboundGroup::SetQueueConsoles(nullptr);
        CInboundGroup::EraseAll();
        CRestriction::EraseAll();
        CAgentTest::TearDown();
    }
};

}  // namespace

TEST_F(InboundQueueConsolesTest, LoggedOnSupervisorsAllowedToSeeTheGroupHearTheQueue)
{
    auto pProfile = std::make_shared<CRestriction>();
    pProfile->SetId(2);
    pProfile->SetName(CString(u"group 4 only"));
    CList<LONG, LONG> listIds;
    listIds.AddTail(4);
    pProfile->GetManagement().SetOptionSettings(1, static_cast<SHORT>(EObjectType::InboundGroup), false, false, listIds);
    ASSERT_TRUE(CRestriction::Add(pProfile, true));
    // 50 logged on, 51 connected but not yet logged on, 52 logged on without rights to the group.
    AddSupervisor(50, CString(u"sue"), 2);
    AddSupervisor(51, CString(u"sam"), 2);
    AddSupervisor(52, CString(u"sid"), 3);
    std::shared_ptr<CStandInSupervisor> arrConsoles[3];
    for (LONG nId : {50, 51, 52}) {
        const std::shared_ptr<const CAgent> pSupervisor = CAgent::GetObject(nId);
        arrConsoles[nId - 50] = ConnectSupervisor(*pSupervisor);
        serveragent::SetSupervisorLoggedOn(*pSupervisor, nId != 51);
    }

    auto pGroup = std::make_shared<CInboundGroup>();
    pGroup->SetId(4);
    pGroup->SetName(CString(u"sales"));
    pGroup->SetQueueConstant(6);
    ASSERT_TRUE(CInboundGroup::Add(pGroup, true));
    const std::shared_ptr<const CInboundGroup> pStored = CInboundGroup::GetObject(4);
    pStored->RecalculateMaxQueueLength();
    pStored->OnCallQueued();
    pStored->OnCallQueued();
    pStored->OnCallLeftQueue();
    EXPECT_EQ("UPDIGE 4 1 6\rUPDIGE 4 2 6\rUPDIGE 4 1 6\r", arrConsoles[0]->Stream());
    EXPECT_EQ("", arrConsoles[1]->Stream());
    EXPECT_EQ("", arrConsoles[2]->Stream());
}

}  // namespace inboundqueueconsolestest
