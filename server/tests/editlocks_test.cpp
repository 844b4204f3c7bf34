// The edit locks of the application: what each lock code locks, the rights each mode asks for, and who
// holds a lock while supervisors come and go.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "model/agents/agent.h"
#include "model/agents/pause.h"
#include "model/alarms/alarm.h"
#include "model/alarms/alarmoptionbase.h"
#include "model/core/saveerror.h"
#include "model/groups/inboundnumber.h"
#include "model/groups/outboundgroup.h"
#include "model/lists/contactlist.h"
#include "model/rights/restriction.h"
#include "model/settings/generalsetting.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/task.h"
#include "server/app/qelapp.h"
#include "server/base/requesterlinks.h"
#include "server/tests/alarmtestcentre.h"
#include "server/tests/requesterpeers.h"
#include "server/tests/updatetestenv.h"

namespace {

using updatetest::Code;
using updatetest::U8;

class EditLockTest : public updatetest::CUpdateTest {
protected:
    void SetUp() override
    {
        updatetest::CUpdateTest::SetUp();
        // 17 and 18 edit outbound groups and may create them; 19 only views them; 20 has no profile.
        AddProfile(1, u"Leads", [](CRestrictionManagement& m) {
            m.SetObjectSettings(Code(EObjectType::OutboundGroup), true, true, true, true);
            AllowAll(m, Code(EObjectType::OutboundGroup), true);
            m.SetAllowGeneralChanges(true);
        });
        AddProfile(2, u"Viewers", [](CRestrictionManagement& m) {
            m.SetObjectSettings(Code(EObjectType::OutboundGroup), false, false, true, false);
            Allow(m, CRestrictionManagement::OPTION_VIEW, Code(EObjectType::OutboundGroup), true, true);
        });
        AddSupervisor(17, u"sue", 1);
        AddSupervisor(18, u"tom", 1);
        AddSupervisor(19, u"vic", 2);
        AddSupervisor(20, u"nob", -1);
        AddOutboundGroup(5);
        m_sessions.Connect({17, 18, 19, 20});
    }

    bool Lock(LONG nRequester, SHORT nCode, LONG nId, int nMode = 2)
    {
        m_strText.Empty();
        m_nResult = 101;
        return m_app->LockObject(nRequester, nCode, nId, m_nResult, m_strText, nMode);
    }
    LONG Holder(LONG nGroupId = 5) { return COutboundGroup::GetObject(nGroupId)->GetLockOwner(); }

    int m_nResult = 101;
    CString m_strText;
};

TEST_F(EditLockTest, ASecondHolderIsRefusedUntilTheFirstUnlocksOrHisConnectionEnds)
{
    EXPECT_TRUE(Lock(17, 0, 5));
    EXPECT_EQ(SAVEERROR_NONE, m_nResult);
    EXPECT_EQ(17, Holder());
    EXPECT_TRUE(Lock(17, 0, 5));  // asking again as the holder keeps it

    EXPECT_FALSE(Lock(18, 0, 5));
    EXPECT_EQ(SAVEERROR_LOCKED, m_nResult);
    EXPECT_EQ("sue", U8(m_strText));
    // One who may not edit the object is not told who edits it.
    EXPECT_FALSE(Lock(19, 0, 5));
    EXPECT_EQ(SAVEERROR_112, m_nResult);
    EXPECT_TRUE(m_strText.IsEmpty() || U8(m_strText) == "sue");

    m_app->UnlockObject(18, 0, 5);  // not the holder: nothing changes
    EXPECT_EQ(17, Holder());

    // The holder's session ends: his lock no longer counts and the next request takes it over.
    m_sessions.Disconnect(17);
    EXPECT_TRUE(Lock(18, 0, 5));
    EXPECT_EQ(18, Holder());
    m_app->UnlockObject(18, 0, 5);
    EXPECT_EQ(-1, Holder());
}

TEST_F(EditLockTest, ModesAskForTheirRights)
{
    // 19 may view outbound groups but neither edit, create nor delete them; 20 has no profile.
    struct {
        LONG nRequester;
        int nMode;
        bool bNew;
        bool bLocked;
        int nResult;
    } cases[] = {
        {19, 0, false, true, 0},    {19, 1, false, false, 112}, {19, 2, false, false, 112},
        {19, 3, false, false, 112}, {19, 4, false, true, 0},    {19, 0, true, true, 0},
        {19, 1, true, false, 112},  {19, 2, true, false, 112},  {19, 3, true, false, 112},
        {20, 0, false, false, 111}, {20, 2, false, false, 111}, {20, 2, true, false, 111},
        {20, 4, false, true, 0},    {17, 3, false, true, 0},    {17, 2, true, true, 0},
        {21, 0, false, false, 111},  // no such agent
        {-3, 3, false, true, 0},
    };
    for (const auto& c : cases) {
        const SHORT nCode = static_cast<SHORT>(c.bNew ? 0x100 : 0);
        EXPECT_EQ(c.bLocked, Lock(c.nRequester, nCode, c.bNew ? -1 : 5, c.nMode))
            << c.nRequester << " mode " << c.nMode << (c.bNew ? " new" : "");
        EXPECT_EQ(c.nResult, m_nResult) << c.nRequester << " mode " << c.nMode << (c.bNew ? " new" : "");
        const LONG nHolder = c.bNew ? COutboundGroup::GetDefaultObject()->GetLockOwner() : Holder();
        EXPECT_EQ(c.bLocked ? c.nRequester : -1, nHolder) << c.nRequester << " mode " << c.nMode;
        m_app->UnlockObject(c.nRequester, nCode, c.bNew ? -1 : 5);
    }
    // 19 may not even view the group of another kind's rights: a view-less edit gives 111.
    AddProfile(3, u"Blind", [](CRestrictionManagement&) {});
    AddSupervisor(22, u"bea", 3);
    EXPECT_FALSE(Lock(22, 0, 5, 2));
    EXPECT_EQ(SAVEERROR_111, m_nResult);
}

TEST_F(EditLockTest, NewObjectsLockTheKindsDefaultObject)
{
    EXPECT_TRUE(Lock(17, 0x100, -1));
    EXPECT_EQ(17, COutboundGroup::GetDefaultObject()->GetLockOwner());
    EXPECT_FALSE(Lock(18, 0x100, -1));
    EXPECT_EQ(SAVEERROR_LOCKED, m_nResult);
    EXPECT_EQ("sue", U8(m_strText));
    m_app->UnlockObject(17, 0x100, -1);
    EXPECT_TRUE(Lock(18, 0x100, -1));

    // Without the new flag and without an id nothing is locked: only the create right is asked.
    EXPECT_TRUE(Lock(-3, 0, -1));
    EXPECT_TRUE(Lock(17, 0, -1));
    EXPECT_FALSE(Lock(19, 0, -1));
    EXPECT_EQ(SAVEERROR_111, m_nResult);
    EXPECT_EQ(-1, Holder());
}

TEST_F(EditLockTest, UnknownCodesAndMissingObjectsAreDeleted)
{
    struct {
        SHORT nCode;
        LONG nId;
    } cases[] = {{99, 5}, {3, 5}, {0, 6}, {0x100 | 18, -1}, {7, 5}, {7 | 0x100, -1}, {16, 1}};
    for (const auto& c : cases) {
        EXPECT_FALSE(Lock(-3, c.nCode, c.nId)) << c.nCode;
        EXPECT_EQ(SAVEERROR_DELETED, m_nResult) << c.nCode;
    }
}

TEST_F(EditLockTest, ServerWideSettingsHaveHoldersOfTheirOwn)
{
    for (SHORT nCode : {SHORT(25), SHORT(28)}) {
        EXPECT_TRUE(Lock(17, nCode, 1)) << nCode;
        EXPECT_FALSE(Lock(18, nCode, 1)) << nCode;
        EXPECT_EQ(SAVEERROR_LOCKED, m_nResult);
        EXPECT_EQ("sue", U8(m_strText));
        m_sessions.Disconnect(17);
        EXPECT_TRUE(Lock(18, nCode, 1)) << nCode;
        m_sessions.Connect({17});
        m_app->UnlockObject(17, nCode, 1);  // not the holder
        EXPECT_FALSE(Lock(17, nCode, 1));
        m_app->UnlockObject(18, nCode, 1);
        EXPECT_FALSE(Lock(19, nCode, 1));  // a profile without general changes
        EXPECT_EQ(SAVEERROR_112, m_nResult);
        EXPECT_FALSE(Lock(20, nCode, 1));  // no profile
        EXPECT_EQ(SAVEERROR_111, m_nResult);
        // The built-in user's lock never lapses.
        EXPECT_TRUE(Lock(-3, nCode, 1));
        EXPECT_FALSE(Lock(17, nCode, 1));
        EXPECT_EQ(SAVEERROR_LOCKED, m_nResult);
        m_app->UnlockObject(-3, nCode, 1);
    }

    // The alarm options carry a token of their own.
    alarmtest::CTestAlarmCentre centre;
    m_app->SetAlarmOption(new CAlarmOption(centre));
    m_app->GetAlarmOption()->Lock();
    EXPECT_TRUE(Lock(17, 16, 1));
    EXPECT_EQ(17, m_app->GetAlarmOption()->GetLockOwner());
    // The options are no object a profile grants the edit right on: a supervisor is never told the holder.
    EXPECT_FALSE(Lock(18, 16, 1));
    EXPECT_EQ(SAVEERROR_112, m_nResult);
    EXPECT_FALSE(Lock(-3, 16, 1));
    EXPECT_EQ(SAVEERROR_LOCKED, m_nResult);
    EXPECT_EQ("sue", U8(m_strText));
    m_app->UnlockObject(17, 16, 1);
    EXPECT_FALSE(Lock(20, 16, 1));  // without a profile: not allowed to change
    EXPECT_EQ(SAVEERROR_112, m_nResult);
    EXPECT_FALSE(Lock(19, 16, 1));
    EXPECT_EQ(SAVEERROR_112, m_nResult);
    delete m_app->GetAlarmOption();
    m_app->SetAlarmOption(nullptr);
}

TEST_F(EditLockTest, KindsWithChecksOfTheirOwn)
{
    // A pause that rights profiles start with cannot be deleted; the text names them.
    auto pPause = std::make_shared<CPause>();
    pPause->SetId(4);
    ASSERT_TRUE(CPause::Add(pPause, true));
    for (LONG nProfile : {1, 2}) {
        CLFObjectEdit<CRestriction> edit(CRestriction::GetObject(nProfile));
        edit->GetCati().SetStartupPauseId(4);
        ASSERT_TRUE(edit.Save(false));
    }
    EXPECT_FALSE(Lock(-3, 17, 4, 3));
    EXPECT_EQ(SAVEERROR_105, m_nResult);
    EXPECT_EQ("Leads,Viewers", U8(m_strText));
    EXPECT_TRUE(Lock(-3, 17, 4, 2));

    // A running list is locked with a warning.
    auto pList = std::make_shared<CContactList>(8);
    ASSERT_TRUE(CContactList::Add(pList, true));
    m_running.m_setLists = {8};
    EXPECT_TRUE(Lock(-3, 10, 8));
    EXPECT_EQ(SAVEERROR_2, m_nResult);
    EXPECT_TRUE(m_app->LockObjectLocal(10, 8, m_nResult, nullptr, 2));
    EXPECT_EQ(SAVEERROR_2, m_nResult);

    // A survey whose quota is in use cannot be deleted, as task and as survey task.
    auto pSurvey = std::make_shared<CSurveyTask>();
    pSurvey->SetId(9);
    ASSERT_TRUE(CSurveyTask::Add(pSurvey, true));
    m_running.m_setLockedQuotas = {9};
    EXPECT_FALSE(Lock(-3, 7, 9, 3));
    EXPECT_EQ(SAVEERROR_105, m_nResult);
    EXPECT_FALSE(Lock(-3, 71, 9, 3));
    EXPECT_EQ(SAVEERROR_105, m_nResult);
    EXPECT_TRUE(Lock(-3, 71, 9, 2));
    EXPECT_FALSE(Lock(-3, 7, 10, 3));
    EXPECT_EQ(SAVEERROR_DELETED, m_nResult);

    // General setting 15 needs the right to change the logging settings.
    ASSERT_TRUE(CGeneralSetting::Add(std::make_shared<CGeneralSetting>(15), true));
    ASSERT_TRUE(CGeneralSetting::Add(std::make_shared<CGeneralSetting>(40), true));
    EXPECT_FALSE(Lock(17, 24, 15));
    EXPECT_EQ(SAVEERROR_112, m_nResult);
    EXPECT_TRUE(Lock(17, 24, 40));
    m_app->UnlockObject(17, 24, 40);
    EXPECT_FALSE(Lock(20, 24, 40));
    EXPECT_EQ(SAVEERROR_111, m_nResult);

    // An alarm of an inbound number needs the edit right on the number in modes 1 and 2 only.
    auto pAlarm = std::make_shared<CAlarm>();
    pAlarm->SetId(3);
    pAlarm->SetCode(410);
    pAlarm->SetObjectId(12);
    ASSERT_TRUE(CAlarm::Add(pAlarm, true));
    EXPECT_FALSE(Lock(17, 12, 3, 2));
    EXPECT_EQ(SAVEERROR_111, m_nResult);
    EXPECT_TRUE(Lock(17, 12, 3, 0));
}

TEST_F(EditLockTest, LocalUserLocksAsTheBuiltInUser)
{
    ASSERT_TRUE(Lock(17, 0, 5));
    int nResult = 101;
    CString strText;
    EXPECT_FALSE(m_app->LockObjectLocal(0, 5, nResult, &strText, 2));
    EXPECT_EQ(SAVEERROR_LOCKED, nResult);
    EXPECT_EQ("sue", U8(strText));
    EXPECT_FALSE(m_app->LockObjectLocal(0, 5, nResult, nullptr, 2));  // no text asked: same outcome
    m_app->UnlockObject(17, 0, 5);

    EXPECT_TRUE(m_app->LockObjectLocal(0, 5, nResult, &strText, 2));
    EXPECT_EQ(-3, Holder());
    EXPECT_FALSE(Lock(17, 0, 5));
    EXPECT_EQ("QEL/Administrator", U8(m_strText));
    m_app->UnlockObjectLocal(0, 5);
    EXPECT_EQ(-1, Holder());
}

TEST_F(EditLockTest, OfRacingRequestersExactlyOneHoldsTheLock)
{
    for (int nRound = 0; nRound < 20; ++nRound) {
        std::atomic<int> nLocked{0};
        std::vector<std::thread> threads;
        for (LONG nAgent : {17, 18}) {
            threads.emplace_back([&, nAgent] {
                int nResult = 101;
                CString strText;
                if (m_app->LockObject(nAgent, 0, 5, nResult, strText, 2))
                    ++nLocked;
                else
                    EXPECT_EQ(SAVEERROR_LOCKED, nResult);
            });
        }
        for (std::thread& thread : threads) thread.join();
        EXPECT_EQ(1, nLocked.load());
        const LONG nHolder = Holder();
        m_app->UnlockObject(nHolder, 0, 5);
    }
}

// The application's own answers in place of the stand-ins: a list counts as running while its telephony
// runs or a mailing is queued or under way, a survey's quota while the surveys' run-time says it is
// edited; the alarms name a pause by its registry.
TEST_F(EditLockTest, TheApplicationsRunningObjectsAndPauseNamesServeTheChecks)
{
    m_app->SetRunningObjects(nullptr);
    m_app->InstallInterfaceServers();
    struct CEditedQuota : requesterpeers::CTestPeers {
        bool IsQuotaBeingEdited(LONG nSurveyId) override { return nSurveyId == 9; }
    } surveys;
    CRequesterLinks links;
    links.pSurveys = &surveys;
    m_app->SetRequesterLinks(links);

    ASSERT_TRUE(CContactList::Add(std::make_shared<CContactList>(8), true));
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(8);
    EXPECT_TRUE(Lock(-3, 10, 8));
    EXPECT_EQ(SAVEERROR_NONE, m_nResult) << "stopped, no mailing";
    m_app->UnlockObject(-3, 10, 8);
    const auto lockRunning = [&] {
        const bool bLocked = Lock(-3, 10, 8) && m_nResult == SAVEERROR_2;
        m_app->UnlockObject(-3, 10, 8);
        return bLocked;
    };
    pList->SetTelephonyState(CContactListSharedState::TELEPHONY_RUNNING);
    EXPECT_TRUE(lockRunning()) << "telephony runs";
    pList->SetTelephonyState(CContactListSharedState::TELEPHONY_STOPPED);
    pList->SetMailingQueued(true);
    EXPECT_TRUE(lockRunning()) << "a mailing is queued";
    pList->SetMailingQueued(false);
    pList->SetMailingState(CContactListSharedState::MAILING_REMINDER, 2);
    EXPECT_TRUE(lockRunning()) << "a reminder goes out";
    pList->SetMailingState(CContactListSharedState::MAILING_NONE, 0);
    EXPECT_FALSE(lockRunning());

    for (LONG nId : {9, 10}) {
        auto pSurvey = std::make_shared<CSurveyTask>();
        pSurvey->SetId(nId);
        pSurvey->SetName(CString::FromUtf8("survey " + std::to_string(nId)));
        ASSERT_TRUE(CSurveyTask::Add(pSurvey, true));
    }
    EXPECT_FALSE(Lock(-3, 71, 9, 3));
    EXPECT_EQ(SAVEERROR_105, m_nResult);
    EXPECT_TRUE(Lock(-3, 71, 10, 3));

    auto pPause = std::make_shared<CPause>();
    pPause->SetId(4);
    pPause->SetName(CString(u"Lunch"));
    ASSERT_TRUE(CPause::Add(pPause, true));
    IAlarmPauseDirectory* pPauses = CAlarmOptionBase::GetPauseDirectory();
    ASSERT_NE(nullptr, pPauses);
    EXPECT_EQ("Lunch", U8(pPauses->GetPauseName(4)));
    EXPECT_TRUE(pPauses->GetPauseName(5).IsEmpty());

    CAlarmOptionBase::SetPauseDirectory(nullptr);
    m_app->SetRequesterLinks(CRequesterLinks());
    m_app->SetRunningObjects(&m_running);
}

}  // namespace
