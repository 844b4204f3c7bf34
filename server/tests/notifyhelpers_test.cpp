// The change-notification helpers: predictive dialling kept in step with the outbound groups, and the
// records of group-membership changes with their supervisor actions and statistics row.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "infra/threads/winthreadex.h"
#include "model/callresults/diallingproperties.h"
#include "model/settings/settings.h"
#include "server/app/delayedmessage.h"
#include "tevcmn/timetools.h"
#include "server/groups/groupruntime.h"
#include "server/stats/statgroupmembership.h"
#include "server/supervisor/supervisoractionsource.h"
#include "server/telephony/telephonylink.h"
#include "server/tests/updatetestenv.h"

namespace {

using updatetest::Code;
using updatetest::U8;

// The telephony-server link as far as predictive dialling goes: the lines it would send.
class CPredictiveLink : public ITelephonyLink {
public:
    void SendAutoDial(LONG, LONG, const CString&, const CString&, LONG, LONG, bool, bool, const CString&, LONG) override {}
    void SendNotifyDial(LONG, LONG, bool, bool, bool, LONG, LONG) override {}
    void SendAgentSelection(LONG) override {}
    void SendDialBroadcast(const CContact&, const CPropertyList&, LONG) override {}
    void SendCallAcknowledgement(LONG, LONG) override {}
    void SendPredictiveStart(LONG nGroupId) override { m_vecLines.push_back("PDLSTA " + std::to_string(nGroupId)); }
    void SendPredictiveStop(LONG nGroupId) override { m_vecLines.push_back("PDLSTO " + std::to_string(nGroupId)); }
    // Moving the vector out leaves the member empty, so each call returns the lines sent since the
    // previous call.
    std::vector<std::string> Take() { return std::move(m_vecLines); }

private:
    std::vector<std::string> m_vecLines;
};

// Remembers for which task each group dials predictively. A group that was never set reads as -1,
// the same value the tests expect after a stop.
class CGroupStates : public IGroupRuntime {
public:
    LONG GetPredictiveTaskId(LONG nGroupId) override
    {
        auto it = m_mapPredictive.find(nGroupId);
        return it == m_mapPredictive.end() ? -1 : it->second;
    }
    void SetPredictiveTaskId(LONG nGroupId, LONG nTaskId) override { m_mapPredictive[nGroupId] = nTaskId; }
    std::map<LONG, LONG> m_mapPredictive;
};

class PredictiveDiallingTest : public updatetest::CUpdateTest {
protected:
    static constexpr LONG TASK = 30;
    static constexpr LONG OTHER_TASK = 31;
    static constexpr LONG GROUP = 5;
    static constexpr LONG LIST = 40;
    // Task 30 gets list 40 and any other task gets list 41, so a third task in these tests would
    // share the list of task 31.
    static constexpr LONG ListOf(LONG nTaskId) { return nTaskId == TASK ? LIST : LIST + 1; }

    void SetUp() override
    {
        updatetest::CUpdateTest::SetUp();
        m_app->SetGroupRuntime(&m_groups);
        m_app->SetContactHandoverLinks(nullptr, nullptr, &m_link);
        m_app->SetVocatraSocketThread(&m_thread);
        // The delay test below expects the queued start to fall due this many seconds later, so
        // the two numbers must change together.
        CSettings::SetInt(104, 10);
        AddTask(TASK, DIALING_PREDICTIVE);
        AddTask(OTHER_TASK, DIALING_PREDICTIVE);
        // A task's list serves it only when the list works for that task: one list per task.
        for (LONG nTaskId : {TASK, OTHER_TASK}) {
            auto pList = std::make_shared<CContactList>(ListOf(nTaskId));
            pList->SetTargetType(CContactListBase::TARGET_TASK);
            pList->SetTargetId(nTaskId);
            pList->SetName(CString::FromUtf8("list " + std::to_string(nTaskId)));
            ASSERT_TRUE(CContactList::Add(pList, true));
        }
        SetGroup(TASK, DIALING_PREDICTIVE);
    }
    void TearDown() override
    {
        m_app->SetVocatraSocketThread(nullptr);
        updatetest::CUpdateTest::TearDown();
        // A list whose telephony state changed tells the main thread, here this test's thread: its notices
        // must not reach the next test.
        MSG msg;
        while (PeekMessage(&msg, 0, 0, PM_REMOVE)) {}
    }
    static void AddTask(LONG nId, LONG nMethod)
    {
        auto pTask = std::make_shared<CSurveyTask>();
        pTask->SetId(nId);
        pTask->SetName(CString::FromUtf8("task " + std::to_string(nId)));
        auto pSettings = std::make_shared<CDiallingProperties>();
        pSettings->SetDialingMethod(nMethod);
        pTask->SetDiallingProperties(pSettings);
        pTask->SetActiveLists(std::make_shared<CActiveLists>(CActiveLists{{ListOf(nId), true}}));
        ASSERT_TRUE(CSurveyTask::Add(pTask, true));
    }
    // The group follows its task's lists and, unless the method is the task's, dials with its own.
    static void SetGroup(LONG nTaskId, LONG nOwnMethod)
    {
        // Builds a new group object and replaces the stored one when there is one, so a test can
        // call this repeatedly to change the group's task or method while its id stays 5.
        auto pGroup = std::make_shared<COutboundGroup>(GROUP);
        pGroup->SetName(CString(u"calls"));
        pGroup->SetTaskId(nTaskId);
        auto pSettings = std::make_shared<CDiallingProperties>();
        pSettings->SetDialingMethod(nOwnMethod);
        pGroup->SetDialingSettings(pSettings);
        pGroup->SetOverrideTaskDialingSettings(nOwnMethod != DIALING_PREDICTIVE);
        std::shared_ptr<const COutboundGroup> pOld = COutboundGroup::GetObject(GROUP, false);
        if (pOld)
            ASSERT_TRUE(COutboundGroup::Replace(pOld, pGroup));
        else
            ASSERT_TRUE(COutboundGroup::Add(pGroup, true));
    }
    // Switches the lists of both tasks together. A test that moves the group to the other task
    // therefore finds a running list there as well, and the outcome depends on the task and the
    // method alone.
    static void SetListRunning(bool bRunning)
    {
        for (LONG nTaskId : {TASK, OTHER_TASK})
            CContactList::GetObject(ListOf(nTaskId), false)->SetTelephonyState(bRunning ? 2 : 0);
    }
    std::vector<std::string> Queued()
    {
        return m_app->QueuedCommands();
    }

    CPredictiveLink m_link;
    CGroupStates m_groups;
    CWinThread m_thread;
};

TEST_F(PredictiveDiallingTest, StartsOnceWhileAListRunsAndStopsWhenNoneDoes)
{
    SetListRunning(true);
    // With 0 no group is singled out, and the start goes straight to the link. The group's own id
    // makes the same call queue the start instead, as the delay test shows.
    m_app->UpdatePredictiveDialling(0);
    EXPECT_EQ(std::vector<std::string>{"PDLSTA 5"}, m_link.Take());
    EXPECT_EQ(TASK, m_groups.GetPredictiveTaskId(GROUP));
    m_app->UpdatePredictiveDialling(0);
    EXPECT_TRUE(m_link.Take().empty()) << "already running for the task";

    SetListRunning(false);
    m_app->UpdatePredictiveDialling(0);
    EXPECT_EQ(std::vector<std::string>{"PDLSTO 5"}, m_link.Take());
    EXPECT_EQ(-1, m_groups.GetPredictiveTaskId(GROUP));
    // A second pass after the stop finds -1 recorded for the group and must not send another stop
    // line.
    m_app->UpdatePredictiveDialling(0);
    EXPECT_TRUE(m_link.Take().empty());
    EXPECT_TRUE(Queued().empty());
}

TEST_F(PredictiveDiallingTest, ChangesOfMethodOrTaskStopTheRunningDialling)
{
    // Each case starts with group 5 dialling for task 30 and changes one thing. The expected lines
    // are in sending order: for another predictive task the stop comes before the new start, since
    // both name the same group.
    struct {
        const char* pszCase;
        LONG nTaskId;
        LONG nOwnMethod;
        std::vector<std::string> vecLines;
        LONG nRunningAfter;
    } const cases[] = {
        {"switched to progressive", TASK, DIALING_PROGRESSIVE, {"PDLSTO 5"}, -1},
        {"no task any more", -1, DIALING_PREDICTIVE, {"PDLSTO 5"}, -1},
        {"another predictive task", OTHER_TASK, DIALING_PREDICTIVE, {"PDLSTO 5", "PDLSTA 5"}, OTHER_TASK},
    };
    SetListRunning(true);
    for (const auto& c : cases) {
        SetGroup(TASK, DIALING_PREDICTIVE);
        // Writes the running state directly instead of starting through the link, so the lines
        // taken after the update come from the change alone and the cases do not depend on each
        // other.
        m_groups.m_mapPredictive[GROUP] = TASK;
        SetGroup(c.nTaskId, c.nOwnMethod);
        m_app->UpdatePredictiveDialling(0);
        EXPECT_EQ(c.vecLines, m_link.Take()) << c.pszCase;
        EXPECT_EQ(c.nRunningAfter, m_groups.GetPredictiveTaskId(GROUP)) << c.pszCase;
    }
}

TEST_F(PredictiveDiallingTest, TheGroupPassedInStartsAfterTheReloadDelay)
{
    SetListRunning(true);
    m_app->UpdatePredictiveDialling(GROUP);
    EXPECT_TRUE(m_link.Take().empty()) << "not at once";
    EXPECT_EQ(std::vector<std::string>{"PDLSTA 5\r"}, Queued());
    // The task is recorded as soon as the start is queued, not when it is sent, so a further pass
    // within the delay can see that dialling is already arranged.
    EXPECT_EQ(TASK, m_groups.GetPredictiveTaskId(GROUP));
    // The due time is compared with the present UTC time. The tolerance of 1.5 seconds leaves room
    // for the time that passes between queueing and this line.
    const double dDelay = (m_app->GetDelayedMessageDueTime(0) - CTimeTools::GetCurrentTimeUTC()).GetTotalSeconds();
    EXPECT_NEAR(10.0, dDelay, 1.5);
}

// A statistics writer that keeps what it received until the test reads it.
class CMembershipWriter : public CWinThreadEx {
public:
    CMembershipWriter()
        : CWinThreadEx(WM_STAT_SAVE_STAT_GROUP_MEMBERSHIP,
                       WM_STAT_SAVE_STAT_GROUP_MEMBERSHIP, 0)
    {
        // The writer is a member of the test fixture, so the thread object must not delete itself
        // when it ends.
        m_bAutoDelete = FALSE;
    }
    BOOL OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) override
    {
        if (nMsg != WM_STAT_SAVE_STAT_GROUP_MEMBERSHIP)
            return CWinThreadEx::OnThreadMessage(nMsg, wParam, lParam);
        // The message carries a raw pointer to a record that the receiver owns. Taking it into a
        // unique_ptr first frees it on each way out, after the copy has been stored.
        std::unique_ptr<CStatGroupMembership> pRecord(reinterpret_cast<CStatGroupMembership*>(wParam));
        // The handler runs on the writer's own thread while the test calls Take from its thread,
        // so both lock the list.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_vecRecords.push_back(*pRecord);
        return TRUE;
    }
    std::vector<CStatGroupMembership> Take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::move(m_vecRecords);
    }

protected:
    void GetThreadName() override { m_strName = CString(u"Membership writer"); }

private:
    std::mutex m_mutex;
    std::vector<CStatGroupMembership> m_vecRecords;
};

// Gives each test a registered supervisor source and a running place for statistics rows. The
// source belongs to supervisor 17, whose id must come back in the rows although the calls pass
// only the source's id.
class GroupMembershipRecordTest : public updatetest::CUpdateTest {
protected:
    void SetUp() override
    {
        updatetest::CUpdateTest::SetUp();
        AddSupervisor(17, u"sue", -1);
        m_nSource = RegisterSupervisorActionSource(CSupervisorActionSource::SOURCE_SUPERVISOR, -1, 4, 17, 17);
        m_app->SetStatDbThread(&m_writer);
    }
    void TearDown() override
    {
        // The writer is stopped before the application lets go of it. A test may have stopped it
        // already to read its records, so the result of this second stop is not checked.
        m_writer.Stop(true);
        m_app->SetStatDbThread(nullptr);
        RemoveSupervisorActionSource(m_nSource);
        updatetest::CUpdateTest::TearDown();
    }

    CMembershipWriter m_writer;
    int m_nSource = -1;
};

// Calls the recording helpers once for each of the five kinds. The first four each yield two
// supervisor actions, one for the agent and one for the group, and the fifth yields none, so eight
// actions stand against five statistics rows.
TEST_F(GroupMembershipRecordTest, EachKindRecordsTheAgentsAndTheGroupsActionAndOneRow)
{
    const SHORT nInbound = Code(EObjectType::InboundGroup);
    const SHORT nCapi = Code(EObjectType::CapiGroup);
    ASSERT_TRUE(m_app->RecordGroupMembershipAdded(m_nSource, nInbound, 12, 7));
    ASSERT_TRUE(m_app->RecordGroupMembershipRemoved(m_nSource, nCapi, 13, 8));
    ASSERT_TRUE(m_app->RecordGroupMembershipChange(m_nSource, 3, nInbound, 12, 9));
    ASSERT_TRUE(m_app->RecordGroupMembershipChange(m_nSource, 4, nInbound, 12, 10));
    ASSERT_TRUE(m_app->RecordGroupMembershipChange(m_nSource, 5, nInbound, 12, 11)) << "no actions, still a row";

    struct CExpected {
        SHORT nType;
        LONG nId;
        LONG nAction;
    };
    const SHORT nAgent = Code(EObjectType::Agent);
    // The agent's action comes before the group's in each pair. Kind 1 gives 104 and 400, kind 2
    // gives 105 and 401, kind 3 gives 106 and 402, and kind 4 gives 107 and 403.
    const std::vector<CExpected> vecExpected = {
        {nAgent, 7, 104},  {nInbound, 12, 400}, {nAgent, 8, 105},  {nCapi, 13, 401},
        {nAgent, 9, 106},  {nInbound, 12, 402}, {nAgent, 10, 107}, {nInbound, 12, 403},
    };
    const auto actions = m_app->TakeActions();
    // A size mismatch ends the test here, because the loop below indexes both lists with the same
    // counter.
    ASSERT_EQ(vecExpected.size(), actions.size());
    for (size_t i = 0; i < actions.size(); ++i) {
        EXPECT_EQ(m_nSource, actions[i].nSourceId) << i;
        EXPECT_EQ(vecExpected[i].nType, actions[i].nObjectType) << i;
        EXPECT_EQ(vecExpected[i].nId, actions[i].nObjectId) << i;
        EXPECT_EQ(vecExpected[i].nAction, actions[i].nAction) << i;
        EXPECT_TRUE(actions[i].strText.empty()) << i;
    }

    ASSERT_TRUE(m_writer.Stop(true));  // handles what was posted before it ends
    const auto records = m_writer.Take();
    ASSERT_EQ(5u, records.size());
    EXPECT_EQ(1, records[0].nKind);
    EXPECT_EQ(17, records[0].nSupervisorId) << "the source's agent";
    EXPECT_EQ(nInbound, records[0].nGroupType);
    EXPECT_EQ(12, records[0].nGroupId);
    EXPECT_EQ(7, records[0].nAgentId);
    // The row carries the time of recording. Five seconds of tolerance absorb a slow run but would
    // still expose local time in a zone with an offset from UTC.
    EXPECT_NEAR(0.0, (records[0].odtTime - CTimeTools::GetCurrentTimeUTC()).GetTotalSeconds(), 5.0) << "UTC";
    EXPECT_EQ(2, records[1].nKind);
    EXPECT_EQ(nCapi, records[1].nGroupType);
    EXPECT_EQ(5, records[4].nKind);
}

// The source id decides alone: 9999 was not registered, so the helper returns false and leaves
// neither actions nor a row. Stopping the writer first makes the empty record list conclusive, as
// nothing can still be on its way.
TEST_F(GroupMembershipRecordTest, AnUnregisteredSourceRecordsNothing)
{
    EXPECT_FALSE(m_app->RecordGroupMembershipAdded(9999, Code(EObjectType::InboundGroup), 12, 7));
    EXPECT_TRUE(m_app->TakeActions().empty());
    ASSERT_TRUE(m_writer.Stop(true));
    EXPECT_TRUE(m_writer.Take().empty());
}

}  // namespace
