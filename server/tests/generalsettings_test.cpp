// General settings on both backends: a change is saved, published, recorded, announced, kept in step
// with the undo list and takes effect at once; and the reserved id blocks kept in settings, which a
// restart (an abrupt one included) never hands out twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "infra/threads/monitoringapi.h"
#include "infra/log/logfile.h"
#include "model/settings/settingids.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/taskstate.h"
#include "model/tasks/vxscripttask.h"
#include "server/configdb/objectgroupids.h"
#include "server/stats/statisticsswitches.h"
#include "server/tests/updatebasetestenv.h"

namespace {

using updatetest::Code;
using updatetest::U8;

// Saves general settings through the application on each backend the suite is instantiated for,
// then checks the registry value, the stored row, the recorded action, the lines sent out and the
// effect on the running application. SetUp fills the settings registry and gives restriction 1 the
// right to make general changes; Changed builds an edited copy of a setting and Update hands it to
// the application under a chosen source. Actions and sent lines collect from call to call, so a
// test drains them before the step it measures. The tests under the ReservedIdsTest alias draw ids
// from counters kept as settings and compare them with the stored block ends.
class GeneralSettingsTest : public CUpdateBaseTest {
protected:
    void SetUp() override
    {
        CUpdateBaseTest::SetUp();
        // A skip or fatal failure in the base only returns from the base's own SetUp, so it must
        // be asked for here before the registries are touched.
        if (IsSkipped() || HasFatalFailure()) return;
        CSettings::CreateGeneralSettings();
        // The supervisor may change general settings.
        auto pProfile = std::make_shared<CRestriction>(*CRestriction::GetObject(1));
        // The right is set on a copy, and Replace then puts the copy in place of the registered
        // object.
        pProfile->GetManagement().SetAllowGeneralChanges(true);
        ASSERT_TRUE(CRestriction::Replace(CRestriction::GetObject(1), pProfile));
    }

    std::shared_ptr<CGeneralSetting> Changed(LONG nId, LONG nValue)
    {
        // The registered setting is copied, not edited, so the registry still holds the old value
        // if the save is refused or fails.
        auto pSetting = std::make_shared<CGeneralSetting>(*CGeneralSetting::GetObject(nId));
        pSetting->SetLongValue(nValue);
        return pSetting;
    }
    bool Update(int nSource, LONG nId, LONG nValue, int& nResult)
    {
        // Overwrites whatever the caller put in: SAVEERROR_106 seen afterwards must come from the
        // call, while SAVEERROR_101 is also what a call that leaves nResult alone gives.
        nResult = SAVEERROR_101;
        return m_app->UpdateGeneralSetting(nSource, Changed(nId, nValue), nResult);
    }
};

TEST_P(GeneralSettingsTest, SupervisorsChangeIsStoredAnnouncedAppliedAndDropsUndoActions)
{
    int nResult = 0;
    // The local change leaves one undo action behind, which the supervisor's change of the same
    // setting has to remove.
    ASSERT_TRUE(Update(Local(), 117, 5, nResult));
    ASSERT_EQ(1u, m_app->GetActionCount());
    // Emptied here so that the single action and single line counted below belong to the
    // supervisor's change alone.
    m_app->TakeActions();
    m_sessions.TakeSent();
    m_api.m_pClient->Take();

    ASSERT_TRUE(Update(m_nSupervisorSource, 117, 10, nResult));
    EXPECT_EQ(10, CSettings::GetInt(117));
    EXPECT_EQ(10, StoredSetting(117));
    EXPECT_EQ(10, m_app->GetTaskPushInterval()) << "the push interval follows at once";
    EXPECT_EQ(0u, m_app->GetActionCount()) << "another actor's change drops the setting's actions";
    const auto actions = m_app->TakeActions();
    ASSERT_EQ(1u, actions.size());
    EXPECT_EQ(11, actions[0].nAction);
    EXPECT_EQ(117, actions[0].nObjectId);
    const auto vecSent = m_sessions.TakeSent();
    ASSERT_EQ(1u, vecSent.size()) << "every console, the changer's own too";
    // rfind with position 0 can match only at the start, so this is a prefix test; the fields
    // between the id and the closing value are left open.
    EXPECT_EQ(0u, vecSent[0].rfind("UPDGSE 17 Id=117&", 0)) << vecSent[0];
    EXPECT_TRUE(vecSent[0].ends_with("Value=10\rto 17")) << vecSent[0];
    // The monitoring client gets the same text that was recorded with the action, so the two
    // cannot drift apart unnoticed.
    EXPECT_EQ(std::vector<std::string>{"UPDOBJ 17 " + actions[0].strText + "\r"}, m_api.m_pClient->Take());
    EXPECT_TRUE(LockIsFree(Code(EObjectType::GeneralSetting), 117));
}

TEST_P(GeneralSettingsTest, BuiltInUsersChangeIsUndoneAndRedoneAndAppliedEachTime)
{
    // The rest relies on 2 being the starting value: undo must lead back to it, and 0 must count
    // as a change.
    ASSERT_EQ(2, CSettings::GetInt(GS_DEBUGGING_DEBUGGING_LEVEL));
    int nResult = 0;
    ASSERT_TRUE(Update(Local(), GS_DEBUGGING_DEBUGGING_LEVEL, 0, nResult));
    EXPECT_EQ(0, m_app->GetDebugLevel());
    EXPECT_FALSE(m_app->GetDebugLog().IsEnabled()) << "the debug log stops writing";
    ASSERT_EQ(1u, m_app->GetActionCount());

    ASSERT_TRUE(m_app->OnEditUndo());
    EXPECT_EQ(2, CSettings::GetInt(GS_DEBUGGING_DEBUGGING_LEVEL));
    EXPECT_EQ(0, Int(u"SELECT COUNT(*) FROM [GeneralSettings] WHERE [ID]=31")) << "the default again: no row";
    EXPECT_EQ(2, m_app->GetDebugLevel()) << "the restored value takes effect too";
    EXPECT_TRUE(m_app->GetDebugLog().IsEnabled());

    // Unlike the undone value, 0 is not the default, so redo has to write the row again.
    ASSERT_TRUE(m_app->OnEditRedo());
    EXPECT_EQ(0, CSettings::GetInt(GS_DEBUGGING_DEBUGGING_LEVEL));
    EXPECT_EQ(0, StoredSetting(GS_DEBUGGING_DEBUGGING_LEVEL));
    EXPECT_EQ(0, m_app->GetDebugLevel());
}

// The statistics facades of every thread read the application's copy of each switch.
TEST_P(GeneralSettingsTest, AStatisticsSwitchChangeReachesTheFacadesAtOnce)
{
    // Fetched once, before any change, so the reads below show that a pointer already held sees
    // each new value.
    const IStatisticsSwitches* pSwitches = statdb::GetSwitches();
    ASSERT_EQ(static_cast<const IStatisticsSwitches*>(m_app.get()), pSwitches);
    for (const LONG nSetting : {301, 309, 311, 319}) {
        SCOPED_TRACE(nSetting);
        // Off comes first and on second, so each setting is on again before the next one is tried.
        for (const bool bOn : {false, true}) {
            auto pSetting = std::make_shared<CGeneralSetting>(*CGeneralSetting::GetObject(nSetting));
            pSetting->SetBoolValue(bOn);
            int nResult = SAVEERROR_101;
            ASSERT_TRUE(m_app->UpdateGeneralSetting(Local(), pSetting, nResult));
            // With bOn false only the changed switch may read off: for 309, n = 309 expects false
            // and the other 20 numbers true. With bOn true all 21 expect true.
            for (int n = 300; n <= 320; ++n) EXPECT_EQ(bOn || n != nSetting, pSwitches->IsOn(n)) << n;
        }
    }
}

TEST_P(GeneralSettingsTest, FailedSaveReportsAndKeepsTheOldValue)
{
    // Without its table the save must fail in the database, after the source has been accepted.
    Exec(u"DROP TABLE [GeneralSettings]");
    int nResult = 0;
    EXPECT_FALSE(Update(m_nSupervisorSource, 117, 10, nResult));
    EXPECT_EQ(SAVEERROR_106, nResult);
    EXPECT_EQ(2, CSettings::GetInt(117));
    EXPECT_NE(10, m_app->GetTaskPushInterval());
    // The failure path has to give the object's lock back as well, or the setting could not be
    // changed again.
    EXPECT_TRUE(LockIsFree(Code(EObjectType::GeneralSetting), 117));
    EXPECT_TRUE(m_app->TakeActions().empty());
}

TEST_P(GeneralSettingsTest, UnregisteredSourceChangesNothing)
{
    int nResult = 0;
    EXPECT_FALSE(Update(9999, 117, 10, nResult));
    EXPECT_EQ(SAVEERROR_101, nResult);
    EXPECT_EQ(2, CSettings::GetInt(117));
}

std::string MonitoringProperty(const char16_t* pszName)
{
    std::shared_ptr<const CMonitoringApi::ExtraInfo> pInfo = GetMonitoringApi().GetExtraInfo(CString(pszName));
    return pInfo ? U8(pInfo->m_strContent) : std::string("<none>");
}

TEST_P(GeneralSettingsTest, ChangesRepublishTheMonitoringProperties)
{
    int nResult = 0;
    ASSERT_TRUE(Update(Local(), GS_QEL_AUTO_UPDATE_UPDATE_MODE, 1, nResult));
    EXPECT_EQ("DownloadOnly", MonitoringProperty(u"AutoUpdate/Mode"));
    EXPECT_EQ("false", MonitoringProperty(u"Vocatra/IsVocatra"));
    ASSERT_TRUE(Update(Local(), GS_DEBUGGING_DEBUGGING_LEVEL, 4, nResult));
    EXPECT_EQ("4", MonitoringProperty(u"DebugLevel"));
}

TEST_P(GeneralSettingsTest, TimerSettingChangedOffTheMainThreadWaitsForTheTick)
{
    // The test thread has to be the main thread, or the thread started below would not stand for a
    // foreign one.
    ASSERT_TRUE(m_app->IsOnMainThread());
    // Clears the timer, so a non-zero id later on can only come from the changed setting.
    m_app->SetQueueStatusTimer(0);
    bool bUpdated = false;
    // The outcome leaves through bUpdated and is asserted after the join: an ASSERT inside the
    // lambda would end only the lambda, and the join makes the read safe from a race.
    std::thread socketThread([&] {
        int nResult = 0;
        bUpdated = Update(m_nSupervisorSource, GS_CATI_QUEUE_UPDATE_DELAY, 5000, nResult);
    });
    socketThread.join();
    ASSERT_TRUE(bUpdated);
    EXPECT_EQ(0u, m_app->GetQueueStatusTimerId()) << "timers belong to the main thread";
    m_app->ApplyPendingSettings();  // what the next tick does
    EXPECT_NE(0u, m_app->GetQueueStatusTimerId());
    m_app->SetQueueStatusTimer(0);
}

TEST_P(GeneralSettingsTest, ValueWrittenThroughTheSettingsAccessIsSavedAndApplied)
{
    CSettings::SetInt(117, 7);  // the registry alone
    // The unregistered source is refused although the registry already holds the new value; the
    // static call below then saves that same value for the server.
    EXPECT_FALSE(m_app->SaveGeneralSetting(9999, 117));
    ASSERT_TRUE(CQelApp::SaveGeneralSettingOfServer(117));
    EXPECT_EQ(7, StoredSetting(117));
    EXPECT_EQ(7, m_app->GetTaskPushInterval());
    EXPECT_EQ(1u, m_app->GetActionCount());
}

TEST_P(GeneralSettingsTest, LockTimeoutSettingsReachEveryTaskWhenChanged)
{
    auto pSurvey = std::make_shared<CSurveyTask>();
    pSurvey->SetId(41);
    pSurvey->SetName(u"Survey");
    ASSERT_TRUE(CSurveyTask::Add(pSurvey, true));
    auto pScript = std::make_shared<CVxScriptTask>();
    pScript->SetId(42);
    pScript->SetName(u"Script");
    ASSERT_TRUE(CVxScriptTask::Add(pScript, true));
    // These pointers are taken before any change, so the new timeouts must reach the existing task
    // objects; swapping other objects into the registry would not satisfy the loops below.
    const std::vector<std::shared_ptr<const CTask>> vecTasks = {CTasks::GetObject(41), CTasks::GetObject(42)};
    CSettings::SetInt(GS_CRITICAL_LOCK_TIME_OUT, 25000);  // the registry alone: no task hears of it
    for (const auto& pTask : vecTasks) {
        ASSERT_NE(nullptr, pTask);
        EXPECT_EQ(60000u, pTask->GetObjectLockTimeout());
        EXPECT_EQ(15000u, pTask->GetWaitTimeout());
    }

    int nResult = 0;
    ASSERT_TRUE(Update(Local(), GS_CRITICAL_LOCK_TIME_OUT, 30000, nResult));
    for (const auto& pTask : vecTasks)
        EXPECT_EQ(30000u, pTask->GetObjectLockTimeout()) << pTask->GetId();
    // The two settings feed different timeouts: this one moves the wait timeout to 20000 and must
    // leave the object lock timeout at the 30000 set before.
    ASSERT_TRUE(Update(m_nSupervisorSource, GS_NON_CRITICAL_LOCK_TIME_OUT, 20000, nResult));
    for (const auto& pTask : vecTasks) {
        EXPECT_EQ(20000u, pTask->GetWaitTimeout()) << pTask->GetId();
        EXPECT_EQ(30000u, pTask->GetObjectLockTimeout()) << pTask->GetId();
    }
    CVxScriptTask::EraseAll(false);
}

// The task resource cache is made again with each new capacity; 0 leaves none.
TEST_P(GeneralSettingsTest, ResourceCacheFollowsItsCapacitySetting)
{
    int nResult = 0;
    ASSERT_TRUE(Update(Local(), GS_TASKS_RESOURCE_CACHE_SIZE_NR_OF_ITEMS, 0, nResult));
    EXPECT_EQ(nullptr, CTaskState::GetResourceCache());
    ASSERT_TRUE(Update(m_nSupervisorSource, GS_TASKS_RESOURCE_CACHE_SIZE_NR_OF_ITEMS, 3, nResult));
    const auto pFirst = CTaskState::GetResourceCache();
    EXPECT_NE(nullptr, pFirst);
    ASSERT_TRUE(Update(Local(), GS_TASKS_RESOURCE_CACHE_SIZE_NR_OF_ITEMS, 5, nResult));
    EXPECT_NE(pFirst, CTaskState::GetResourceCache()) << "a new cache, the old one dropped";
    // The cache belongs to CTaskState and not to this fixture, so it would otherwise outlive the
    // test.
    CTaskState::DestroyResourceCache();
}

// ---- Reserved id blocks ----

using ReservedIdsTest = GeneralSettingsTest;

TEST_P(ReservedIdsTest, CallIdsReserveBlocksOfAHundred)
{
    CSettings::SetInt(GS_NEXT_CALL_ID, 730);
    // The setting holds the last id reserved so far. The first draw passes 730, so it returns 731
    // and stores 731 + 100 = 831 as the new end.
    EXPECT_EQ(731, m_app->GetNextCallId());
    EXPECT_EQ(831, StoredSetting(GS_NEXT_CALL_ID));
    EXPECT_EQ(831, CSettings::GetInt(GS_NEXT_CALL_ID));
    // The remaining 100 ids of the block, 732 to 831, come from memory; only 832 passes the end
    // and reserves up to 932.
    for (LONG nExpected = 732; nExpected <= 831; ++nExpected) ASSERT_EQ(nExpected, m_app->GetNextCallId());
    EXPECT_EQ(831, StoredSetting(GS_NEXT_CALL_ID)) << "no write inside the block";
    EXPECT_EQ(832, m_app->GetNextCallId());
    EXPECT_EQ(932, StoredSetting(GS_NEXT_CALL_ID));
    EXPECT_EQ(0u, m_app->GetActionCount()) << "a block end is nothing to undo";
    EXPECT_TRUE(m_app->TakeActions().empty()) << "the counters are not recorded as supervisor actions";
}

TEST_P(ReservedIdsTest, IdsStayUniqueAcrossAnAbruptRestart)
{
    CSettings::SetInt(GS_NEXT_OBJECT_GROUP_ID, 10);
    // Object group ids have their own state outside the application object; the reset makes them
    // start from the setting written above.
    CObjectGroupIds::Reset();
    std::vector<std::set<LONG>> before(5);
    // 150 draws take the call and API session ids past the end of one block, so the restart falls
    // inside a later one.
    for (int i = 0; i < 150; ++i) {
        before[0].insert(m_app->GetNextCallId());
        before[1].insert(m_app->GetNextSessionId(5));
        before[2].insert(m_app->GetNextSupervisorSessionId());
        before[3].insert(m_app->GetNextApiSessionId());
        if (i < 15) before[4].insert(m_app->GetNextObjectGroupId());
    }
    EXPECT_EQ(11, *before[4].begin()) << "object groups start one above the setting";

    // The process dies without a shut-down: only what the database holds survives.
    m_app.reset();
    CObjectGroupIds::Reset();
    CGeneralSetting::EraseAll();
    // The settings come back from the database before the new application draws an id, so it can
    // know only the stored block ends.
    ASSERT_TRUE(m_pDb->GetGeneralSettingList());
    m_app = std::make_unique<updatetest::CUpdateTestApp>();
    m_app->SetSupervisorSessions(&m_sessions);

    const LONG after[] = {m_app->GetNextCallId(), m_app->GetNextSessionId(5), m_app->GetNextSupervisorSessionId(),
                          m_app->GetNextApiSessionId(), m_app->GetNextObjectGroupId()};
    for (size_t k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        // The sets are sorted, so rbegin is the highest id given before the restart. Ids left over
        // from a block may be skipped, but none may come again.
        EXPECT_GT(after[k], *before[k].rbegin());
    }
}

TEST_P(ReservedIdsTest, FailedReservationIsTriedAgainWithTheNextId)
{
    CSettings::SetInt(GS_NEXT_API_SESSION_ID, 40);
    Exec(u"DROP TABLE [GeneralSettings]");
    // The id is handed out even though storing the block end failed; the caller is not held up by
    // the database.
    EXPECT_EQ(41, m_app->GetNextApiSessionId());
    EXPECT_TRUE(m_app->HasLine("Reserving ids up to 141 in general setting 29 failed"));
    ASSERT_TRUE(CConfigDbCreateAndCheck(*m_pDb).Run());
    // The failed block was not taken as reserved, so this draw writes again, now with 42 + 100 =
    // 142 as the end.
    EXPECT_EQ(42, m_app->GetNextApiSessionId());
    EXPECT_EQ(142, StoredSetting(GS_NEXT_API_SESSION_ID)) << "the block now covers the id handed out before";
}

TEST_P(ReservedIdsTest, ConcurrentCallersGetDistinctConsecutiveIds)
{
    std::vector<LONG> first, second;
    // Each thread appends to its own vector, so only the id counter is shared; second is read
    // after the join.
    std::thread other([&] {
        for (int i = 0; i < 150; ++i) second.push_back(m_app->GetNextApiSessionId());
    });
    for (int i = 0; i < 150; ++i) first.push_back(m_app->GetNextApiSessionId());
    other.join();
    std::vector<LONG> all(first);
    all.insert(all.end(), second.begin(), second.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all.end(), std::adjacent_find(all.begin(), all.end()));
    // With duplicates ruled out above, a span equal to the count leaves no room for a gap: 300 ids
    // must cover exactly 300 consecutive numbers, block changes included.
    EXPECT_EQ(all.back() - all.front() + 1, static_cast<LONG>(all.size()));
}

QEL_INSTANTIATE_BACKENDS(GeneralSettingsTest);
// GoogleTest instantiates by suite name, so the alias needs its own line although it is the same
// class.
QEL_INSTANTIATE_BACKENDS(ReservedIdsTest);

}  // namespace
