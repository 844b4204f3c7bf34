// Why a list gives no calls: the first of the checks that fires, in their order, over the list's telephony,
// its task or project, its contacts, the outbound groups of its task and their agents.
#include <gtest/gtest.h>

#include "model/agents/agent.h"
#include "model/agents/agentsharedstate.h"
#include "model/groups/outboundgroup.h"
#include "model/lists/contactlist.h"
#include "model/tasks/project.h"
#include "model/tasks/task.h"
#include "model/contacts/contact.h"
#include "model/lists/listruntimestate.h"
#include "server/app/qelapp.h"
#include "server/groups/outboundgroupserver.h"
#include "server/lists/listreasons.h"
#include "tevcmn/statictools.h"
#include "server/tests/listdbfixture.h"

namespace {

class ListReasonsTest : public CListDbTest {
protected:
    // The groups reach the lists' reasons through the link start-up makes.
    void SetUp() override
    {
        CListDbTest::SetUp();
        outboundgroup::SetListReasonSource(&listreasons::GetSource());
    }
    void TearDown() override
    {
        outboundgroup::SetListReasonSource(nullptr);
        CAgent::EraseAll();
        COutboundGroup::EraseAll();
        CProject::EraseAll();
        CTasks::EraseAll();
        CListDbTest::TearDown();
    }
    std::string Reason(LONG nAgentId = 0)
    {
        const CReasonNoCall reason = listreasons::GetReasonNoCall(*CContactList::GetObject(7), nAgentId, 0);
        return std::to_string(reason.m_nReason) + " " + reason.m_strText1.ToUtf8() + "|" + reason.m_strText2.ToUtf8();
    }
};

}  // namespace

TEST_P(ListReasonsTest, TheFirstCheckThatFiresGivesTheReason)
{
    // A stopped list answers 30 whatever else is wrong.
    m_pList->SetTelephonyState(1);
    EXPECT_EQ("30 List 7|", Reason());
    m_pList->SetTelephonyState(2);

    EXPECT_EQ("31 List 7|", Reason());
    auto pTask = std::make_shared<CTask>();
    pTask->SetId(12);
    pTask->SetName(U("Task 12"));
    ASSERT_TRUE(CTasks::Add(pTask, true));
    EXPECT_EQ("33 List 7|", Reason());
    m_pList->SetAvailableContacts(4, 1);
    EXPECT_EQ("41 Task 12|", Reason());
    auto pGroup = std::make_shared<COutboundGroup>();
    pGroup->SetId(5);
    pGroup->SetName(U("Group 5"));
    pGroup->SetTaskId(12);
    pGroup->SetListsFromIds({7});
    ASSERT_TRUE(COutboundGroup::Add(pGroup, true));
    EXPECT_EQ("43 Task 12|", Reason());
    // A key-in group does not count.
    {
        auto pKeyIn = std::make_shared<COutboundGroup>(*COutboundGroup::GetObject(5));
        pKeyIn->SetKeyIn(true);
        ASSERT_TRUE(COutboundGroup::Replace(COutboundGroup::GetObject(5), pKeyIn));
        EXPECT_EQ("41 Task 12|", Reason());
        auto pBack = std::make_shared<COutboundGroup>(*pKeyIn);
        pBack->SetKeyIn(false);
        ASSERT_TRUE(COutboundGroup::Replace(COutboundGroup::GetObject(5), pBack));
    }
    auto pAgent = std::make_shared<CAgent>();
    pAgent->SetId(21);
    pAgent->SetName(U("Ann"));
    pAgent->SetOutboundGroupId(5);
    ASSERT_TRUE(CAgent::Add(pAgent, true));
    // The group's only agent is logged off.
    EXPECT_EQ("44 Task 12|", Reason());
    const auto pState = CAgent::GetObject(21)->GetAgentState();
    ASSERT_TRUE(pState);
    pState->SetStatusId(2);
    EXPECT_EQ("45 Task 12|", Reason());
    pState->SetAvailableForOutbound(true);
    EXPECT_EQ("46 Task 12|", Reason());
    pState->SetStatusId(1);
    EXPECT_EQ("0 |", Reason());

    // The application's question by the kind of object: a list that can call has no reason, nor does its
    // group; a stopped list has one; the agent answers for itself.
    auto texts = [](const CList<CReasonNoCall>* pReasons) {
        std::string str;
        for (POSITION pos = pReasons ? pReasons->GetHeadPosition() : nullptr; pos;) {
            const CReasonNoCall& reason = pReasons->GetNext(pos);
            str += std::to_string(reason.m_nReason) + " " + reason.m_strText1.ToUtf8() + ";";
        }
        delete pReasons;
        return str;
    };
    EXPECT_EQ("", texts(CQelApp::GetReasonsNoCall(10, 7)));
    m_pList->SetTelephonyState(1);
    EXPECT_EQ("30 List 7;", texts(CQelApp::GetReasonsNoCall(10, 7)));
    EXPECT_EQ("", texts(CQelApp::GetReasonsNoCall(10, 8)));
    EXPECT_FALSE(texts(CQelApp::GetReasonsNoCall(0, 5)).empty());
    EXPECT_FALSE(texts(CQelApp::GetReasonsNoCall(2, 21)).empty());
    EXPECT_EQ("", texts(CQelApp::GetReasonsNoCall(2, 22)));
    EXPECT_EQ("", texts(CQelApp::GetReasonsNoCall(7, 12)));
    m_pList->SetTelephonyState(2);
    // No contact to call now, but some from a later time: that time comes with the reason.
    auto pListState = m_pList->GetListState();
    ASSERT_TRUE(pListState);
    CContactCategory category;
    category.FromHexString(U("0x0102"), true);
    CContact contact;
    contact.SetListId(7);
    contact.SetPhoneNumber(U("555"), CString());
    contact.SetPriority(1);
    contact.SetLastTelephonyResult(-1);
    contact.SetLastWebResult(-1);
    contact.SetQuotaCategory(category);
    CContactListState::CategorySizes diff;
    pListState->AddCategoryAvailableAndGetDiffSizesTotal(12, contact, true, false, 0, diff);
    const COleDateTime odtLater(2090, 1, 1, 10, 0, 0);
    ASSERT_TRUE(pListState->SetCategoryTimeAvailable(category, 1, odtLater, 0));
    m_pList->SetAvailableContacts(0, 1);
    EXPECT_EQ("34 List 7|" + CStaticTools::ToString(odtLater, true).ToUtf8(), Reason());
    m_pList->SetAvailableContacts(4, 1);
    // The contacts available now wait for another agent.
    auto pBob = std::make_shared<CAgent>();
    pBob->SetId(30);
    pBob->SetName(U("Bob"));
    ASSERT_TRUE(CAgent::Add(pBob, true));
    const COleDateTime odtEarlier(2020, 1, 1, 10, 0, 0);
    ASSERT_TRUE(pListState->ClearCategoryTimeAvailable(category, 1));
    ASSERT_TRUE(pListState->SetCategoryTimeAvailable(category, 1, odtEarlier, 30));
    EXPECT_EQ("47 List 7|Bob", Reason());
    EXPECT_EQ("19 List 7|Bob", Reason(21));
    EXPECT_EQ("0 |", Reason(30));
    ASSERT_TRUE(pListState->SetCategoryTimeAvailable(category, 1, odtEarlier, 0));
    EXPECT_EQ("0 |", Reason(21));

    // A list of a project whose task is gone answers 0 with no texts.
    auto pProject = std::make_shared<CProject>();
    pProject->SetId(40);
    pProject->SetTaskId(99);
    ASSERT_TRUE(CProject::Add(pProject, true));
    auto pProjectList = std::make_shared<CContactList>(*CContactList::GetObject(7));
    pProjectList->SetTargetType(CContactListBase::TARGET_PROJECT);
    pProjectList->SetTargetId(40);
    ASSERT_TRUE(CContactList::Replace(CContactList::GetObject(7), pProjectList));
    EXPECT_EQ("0 |", Reason());
}

QEL_INSTANTIATE_BACKENDS(ListReasonsTest);
