// The supervisor console's delete, reorder and membership commands, sent as lines by a stand-in console:
// what each one changes, what the supervisor hears, and that a refused lock or a missing right changes
// nothing and leaves no lock behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/alarms/alarm.h"
#include "model/core/saveerror.h"
#include "model/groups/emailbox.h"
#include "model/groups/inboundgroup.h"
#include "model/lists/contactlist.h"
#include "model/rights/route.h"
#include "model/tasks/surveytask.h"
#include "platform/msgloop.h"
#include "server/alarms/alarmcentre.h"
#include "server/supervisor/supervisoractionsource.h"
#include "server/supervisor/supervisorcommands.h"
#include "server/tests/updatetestenv.h"
#include "tevcmn/statictools.h"

// The file's own namespace keeps its names from the files compiled with it.
namespace supervisorcommandstest {

namespace {

using updatetest::Code;
using updatetest::U8;

// The kinds' own update handlers as the commands see them: the copy is published, the lock released,
// and the call recorded as "<type>/<id> deleted|order <n> flags <f>".
class CCommandTestApp : public updatetest::CUpdateTestApp {
public:
    // A deletion or renumbering that passes the command's checks ends here. Boxes, routes and
    // lists are published; another kind, such as a survey, is recorded and unlocked but not
    // published. Publishing comes before the unlock, so nobody can take the lock while the old
    // state still shows.
    bool UpdateKindObject(int nSourceId, std::shared_ptr<CQelObject> pCopy, int& nSaveError, UINT nFlags) override
    {
        // Type and id lead the text: route 4, of type 6, gives "6/4 deleted flags 0".
        std::string strCall = std::to_string(pCopy->GetObjectType()) + "/" + std::to_string(pCopy->GetId());
        if (pCopy->IsDeleted())
            strCall += " deleted";
        if (auto pBox = std::dynamic_pointer_cast<CEmailBox>(pCopy)) {
            strCall += " order " + std::to_string(pBox->GetCheckOrder());
            Publish<CEmailBox>(pBox);
        } else if (auto pRoute = std::dynamic_pointer_cast<CRoute>(pCopy)) {
            Publish<CRoute>(pRoute);
        } else if (auto pList = std::dynamic_pointer_cast<CContactList>(pCopy)) {
            Publish<CContactList>(pList);
        }
        m_vecCalls.push_back(strCall + " flags " + std::to_string(nFlags));
        // Locks belong to agent ids, while the handler is given a source id, so the owner has to
        // be looked up first.
        const LONG nRequester = FindSupervisorActionSource(nSourceId)->GetAgentId();
        const SHORT nType = pCopy->GetObjectType();
        // Types 71 to 73 are locked under the common Task type. Survey 12 is recorded as "71/12",
        // yet its lock is taken and released as Task 12.
        UnlockObject(nRequester, nType >= 71 && nType <= 73 ? Code(EObjectType::Task) : nType, pCopy->GetId());
        nSaveError = SAVEERROR_NONE;
        return true;
    }
    // Published as asked, without the database; the call is recorded.
    bool ApplyInboundGroupMemberships(std::shared_ptr<CInboundGroup> pGroup, bool bUndo, bool bSave) override
    {
        // The record keeps the bSave that was asked for, while the base call below gets false. A
        // test can thus see that a database write was requested without one being made.
        m_vecCalls.push_back("membership " + std::to_string(pGroup->GetId()) + (bUndo ? " undo" : "") +
                             (bSave ? " database" : ""));
        return CQelApp::ApplyInboundGroupMemberships(pGroup, bUndo, false);
    }
    void RemoveSurveyFromWebConnections(LONG nTaskId) override
    {
        // Recorded in the same list as the updates, so a test can check that it comes before the
        // deletion.
        m_vecCalls.push_back("off the web " + std::to_string(nTaskId));
    }
    template <class T>
    static void Publish(const std::shared_ptr<T>& pCopy)
    {
        // The whole copy is assigned again on each pass, because a Save that fails means the edit
        // has to be repeated.
        CLFObjectEdit<T> edit(T::GetObject(pCopy->GetId(), false));
        do {
            *edit.GetWorking() = *pCopy;
        } while (!edit.Save(true));
    }
    // Kept in call order and not emptied between commands; a test that sends several clears it
    // itself or looks at single entries.
    std::vector<std::string> m_vecCalls;
};

class CConsole : public ISupervisorConsole {
public:
    void SendLine(const CString& strLine) override { m_vecLines.push_back(U8(strLine)); }
    std::vector<std::string> m_vecLines;
};

class CStatisticsWriter : public IAlarmStatisticsWriter {
public:
    // Refuses the save and gives id 0. The alarm commands are checked through the rows of
    // PostSaveAlarm instead.
    bool SendSaveAlarm(std::unique_ptr<CAlarm> /*pCopy*/, LONG& nId) override
    {
        nId = 0;
        return false;
    }
    // The row shows the copy's marks when it was posted, so an alarm first acknowledged and then
    // deleted ends as "3 acknowledged deleted".
    bool PostSaveAlarm(std::unique_ptr<CAlarm> pCopy) override
    {
        m_vecRows.push_back(std::to_string(pCopy->GetId()) + (pCopy->IsAcknowledged() ? " acknowledged" : "") +
                            (pCopy->IsDeleted() ? " deleted" : ""));
        return true;
    }
    std::vector<std::string> m_vecRows;
};

// These agent ids are also the lock owners, and they appear in sent messages as the receiver, such
// as "to 17" for Sue.
constexpr LONG SUE = 17;   // may edit and delete everything here
constexpr LONG TOM = 18;   // the same rights: a second supervisor who edits
constexpr LONG VIC = 19;   // may only view

class SupervisorCommandsTest : public updatetest::CUpdateTest {
protected:
    void SetUp() override
    {
        updatetest::CUpdateTest::SetUp();
        // The base set-up has already made an application. It is destroyed first, because
        // assigning the new one directly would build it while the old one still lived.
        m_app.reset();
        m_app = std::make_unique<CCommandTestApp>();
        // The sessions and running objects must be given to this new application; what the old one
        // held went with it.
        m_app->SetSupervisorSessions(&m_sessions);
        m_app->SetRunningObjects(&m_running);
        MSG msg;
        PeekMessage(&msg, 0, 0, PM_NOREMOVE);  // this thread is the application's main thread here
        // The writer is a member of the fixture but is registered statically, so TearDown has to
        // take it out before the fixture is destroyed.
        CAlarm::SetStatisticsWriter(&m_writer);
        // Alarms aren't in this list, yet Sue acknowledges and deletes them in a test below.
        const SHORT kinds[] = {Code(EObjectType::EmailBox), Code(EObjectType::Route), Code(EObjectType::ContactList),
                               Code(EObjectType::Agent), Code(EObjectType::InboundGroup),
                               Code(EObjectType::InboundNumber), Code(EObjectType::Restriction),
                               Code(EObjectType::Task)};
        AddProfile(1, u"Leads", [&](CRestrictionManagement& m) {
            for (SHORT nType : kinds) {
                m.SetObjectSettings(nType, true, true, true, true);
                AllowAll(m, nType, true);
            }
        });
        // Viewing alone is allowed, for the same kinds as above, so a command from Vic that
        // changes something is refused for want of the right and not for an unknown kind.
        AddProfile(2, u"Viewers", [&](CRestrictionManagement& m) {
            for (SHORT nType : kinds) Allow(m, CRestrictionManagement::OPTION_VIEW, nType, true, true);
        });
        AddSupervisor(SUE, u"sue", 1);
        AddSupervisor(TOM, u"tom", 1);
        AddSupervisor(VIC, u"vic", 2);
        m_sessions.Connect({SUE, TOM, VIC});
        // Commands and recorded actions carry the source id returned here, not the agent id, so
        // the tests look it up in this map.
        for (LONG nId : {SUE, TOM, VIC})
            m_mapSources[nId] = RegisterSupervisorActionSource(CSupervisorActionSource::SOURCE_SUPERVISOR, 1000 + nId,
                                                               0, nId, nId);
    }
    void TearDown() override
    {
        for (const auto& entry : m_mapSources) RemoveSupervisorActionSource(entry.second);
        CAlarm::SetStatisticsWriter(nullptr);
        // The boxes and routes are held in static stores that outlive the fixture; left there,
        // they would show up in the next test.
        CEmailBox::EraseAll();
        CRoute::EraseAll();
        updatetest::CUpdateTest::TearDown();
        MSG msg;
        // Alarm updates still queued on this thread would otherwise be read by the next test's
        // PostedAlarmUpdates.
        while (PeekMessage(&msg, 0, 0, PM_REMOVE)) {}
    }
    CCommandTestApp& App() { return static_cast<CCommandTestApp&>(*m_app); }
    // True means that the line was understood, not that anything changed: "DELROU 99" for an
    // unknown route gives true, an unknown word or a missing argument gives false. Tests therefore
    // check the effects as well.
    bool Send(LONG nSupervisor, const char* pszLine)
    {
        return ProcessSupervisorCommand(*m_app, m_mapSources[nSupervisor], m_console, CString::FromUtf8(pszLine));
    }
    // Plays a supervisor who has the object open for editing. Commands from others must then be
    // refused until the lock is released.
    bool HoldLock(LONG nSupervisor, EObjectType nType, LONG nId)
    {
        int nResult = 0;
        CString strText;
        return m_app->LockObject(nSupervisor, Code(nType), nId, nResult, strText, 2);
    }
    // Gives -1 when nobody holds the object.
    static LONG Holder(std::shared_ptr<const CQelObject> pObject) { return pObject->GetLockOwner(); }

    // ASSERT_TRUE needs a function that returns void. A failure ends this helper but not the test
    // that called it.
    static void AddBoxes(std::initializer_list<std::pair<LONG, LONG>> boxes)  // id, check order
    {
        for (const auto& box : boxes) {
            auto pBox = std::make_shared<CEmailBox>();
            pBox->SetId(box.first);
            pBox->SetName(CString::FromUtf8("box " + std::to_string(box.first)));
            pBox->SetCheckOrder(box.second);
            ASSERT_TRUE(CEmailBox::Add(pBox, true));
        }
    }
    // "id:order" of every box, by id.
    static std::string Orders()
    {
        // The map sorts by id, so the text doesn't depend on the order in which the loop meets the
        // boxes.
        std::map<LONG, LONG> mapOrders;
        CEmailBox::Loop loop(false);
        while (loop.HasNext())
            if (auto pBox = loop.GetNext()) mapOrders[pBox->GetId()] = pBox->GetCheckOrder();
        std::string str;
        for (const auto& entry : mapOrders)
            str += (str.empty() ? "" : " ") + std::to_string(entry.first) + ":" + std::to_string(entry.second);
        return str;
    }
    // Walks the boxes as Orders does, so it speaks for boxes that are not deleted.
    static bool AnyBoxLocked()
    {
        CEmailBox::Loop loop(false);
        while (loop.HasNext())
            if (auto pBox = loop.GetNext(); pBox && pBox->GetLockOwner() != -1) return true;
        return false;
    }
    // Takes every waiting message off the queue and drops those of other kinds, so a second call
    // reports just what was posted since the first.
    std::vector<LONG> PostedAlarmUpdates()
    {
        std::vector<LONG> vecIds;
        MSG msg;
        while (PeekMessage(&msg, 0, 0, PM_REMOVE))
            if (msg.message == CAlarmCentre::WM_MAIN_ALARM_UPDATE) vecIds.push_back(static_cast<LONG>(msg.wParam));
        return vecIds;
    }

    std::map<LONG, int> m_mapSources;
    CConsole m_console;
    CStatisticsWriter m_writer;
};

TEST_F(SupervisorCommandsTest, DeletionsHandTheMarkedCopyToTheKindsHandlerAndAnswerNothing)
{
    auto pRoute = std::make_shared<CRoute>();
    pRoute->SetId(4);
    ASSERT_TRUE(CRoute::Add(pRoute, true));
    // The handler receives a copy marked as deleted, publishes it and frees the lock, which is why
    // the stored route shows the mark and the owner is -1 again.
    EXPECT_TRUE(Send(SUE, "DELROU 4\r"));
    EXPECT_TRUE(CRoute::GetObject(4, false)->IsDeleted());
    EXPECT_EQ(-1, Holder(CRoute::GetObject(4, false)));
    EXPECT_EQ(std::vector<std::string>{"6/4 deleted flags 0"}, App().m_vecCalls);
    EXPECT_TRUE(m_console.m_vecLines.empty());

    // Unknown objects, unknown words and missing arguments change nothing.
    App().m_vecCalls.clear();
    EXPECT_TRUE(Send(SUE, "DELROU 99\r"));
    // An unknown word and a swap with one id are not understood at all, unlike the unknown route
    // above, and give false.
    EXPECT_FALSE(Send(SUE, "DELXYZ 4\r"));
    EXPECT_FALSE(Send(SUE, "EMASWP 1\r"));
    EXPECT_TRUE(App().m_vecCalls.empty());
}

TEST_F(SupervisorCommandsTest, WithoutTheRightOrWhileAnotherEditsNothingChanges)
{
    auto pRoute = std::make_shared<CRoute>();
    pRoute->SetId(4);
    ASSERT_TRUE(CRoute::Add(pRoute, true));
    AddBoxes({{1, 1}, {2, 2}});

    // Vic's commands run before any lock is taken, so the missing right alone stops them. Sue has
    // the rights, so Tom's lock alone stops her below.
    EXPECT_TRUE(Send(VIC, "DELROU 4\r"));
    EXPECT_TRUE(Send(VIC, "EMASWP 1 2\r"));
    EXPECT_TRUE(Send(VIC, "DELEMA 1\r"));
    ASSERT_TRUE(HoldLock(TOM, EObjectType::Route, 4));
    EXPECT_TRUE(Send(SUE, "DELROU 4\r"));

    EXPECT_TRUE(App().m_vecCalls.empty());
    EXPECT_FALSE(CRoute::GetObject(4, false)->IsDeleted());
    // The refused command must not release a lock that belongs to someone else.
    EXPECT_EQ(TOM, Holder(CRoute::GetObject(4, false)));
    EXPECT_EQ("1:1 2:2", Orders());
    EXPECT_FALSE(AnyBoxLocked());
    EXPECT_TRUE(m_console.m_vecLines.empty());
}

TEST_F(SupervisorCommandsTest, AListThatDialsIsNotDeleted)
{
    auto pList = std::make_shared<CContactList>(8);
    ASSERT_TRUE(CContactList::Add(pList, true));
    // The state is set on the shared state of the stored list, where the command finds it.
    CContactList::GetObject(8, false)->GetSharedState()->SetTelephonyState(CContactListSharedState::TELEPHONY_RUNNING);
    EXPECT_TRUE(Send(SUE, "DELLIS 8\r"));
    EXPECT_TRUE(App().m_vecCalls.empty());
    // The refusal leaves no lock behind, so the same command can succeed below once dialling has
    // stopped.
    EXPECT_EQ(-1, Holder(CContactList::GetObject(8, false)));

    CContactList::GetObject(8, false)->GetSharedState()->SetTelephonyState(CContactListSharedState::TELEPHONY_STOPPED);
    EXPECT_TRUE(Send(SUE, "DELLIS 8\r"));
    EXPECT_EQ(std::vector<std::string>{"10/8 deleted flags 0"}, App().m_vecCalls);
}

TEST_F(SupervisorCommandsTest, ASurveyIsTakenOffTheWebOnlyWhenTheCommandAsks)
{
    auto pTask = std::make_shared<CSurveyTask>();
    pTask->SetId(12);
    pTask->SetName(CString(u"poll"));
    ASSERT_TRUE(CSurveyTask::Add(pTask, true));
    EXPECT_TRUE(Send(VIC, "DELSUR 12 1\r"));  // may not delete it: it stays on the web as well
    ASSERT_TRUE(HoldLock(TOM, EObjectType::Task, 12));
    // Sue asks for the web removal too, but the empty record shows that it waits until both the
    // right and the lock are settled.
    EXPECT_TRUE(Send(SUE, "DELSUR 12 1\r"));
    EXPECT_TRUE(App().m_vecCalls.empty());
    // Tom's lock has to go first, or Sue's next command would be refused like the last one.
    m_app->UnlockObject(TOM, Code(EObjectType::Task), 12);

    EXPECT_TRUE(Send(SUE, "DELSUR 12 0\r"));
    EXPECT_EQ(std::vector<std::string>{"71/12 deleted flags 0"}, App().m_vecCalls);
    App().m_vecCalls.clear();
    // Makes sure the second deletion starts from a survey that isn't marked as deleted, so the two
    // commands differ in their last argument alone.
    CLFObjectEdit<CSurveyTask> edit(CSurveyTask::GetObject(12, false));
    do {
        edit->SetDeleted(false);
    } while (!edit.Save(true));
    EXPECT_TRUE(Send(SUE, "DELSUR 12 1\r"));
    // The survey leaves the web before it is deleted. The extra parentheses keep the macro from
    // splitting the braced list at its comma.
    EXPECT_EQ((std::vector<std::string>{"off the web 12", "71/12 deleted flags 0"}), App().m_vecCalls);
    EXPECT_EQ(-1, Holder(CSurveyTask::GetObject(12, false)));
}

TEST_F(SupervisorCommandsTest, DeletingAnEmailBoxClosesTheGapInTheCheckOrder)
{
    // Box 12 leaves place 2, so 13 moves from 3 to 2 and 14 from 4 to 3, while 11 in front of the
    // gap stays at 1.
    AddBoxes({{11, 1}, {12, 2}, {13, 3}, {14, 4}});
    EXPECT_TRUE(Send(SUE, "DELEMA 12\r"));
    EXPECT_TRUE(CEmailBox::GetObject(12, false)->IsDeleted());
    EXPECT_EQ("11:1 13:2 14:3", Orders());  // a deleted box is no longer walked
    // The deletion records an undo step under its own lock; the renumbering neither.
    EXPECT_EQ("8/12 deleted order 2 flags 6", App().m_vecCalls.at(0));
    EXPECT_EQ("8/13 order 2 flags 0", App().m_vecCalls.at(1));
    EXPECT_FALSE(AnyBoxLocked());

    // A box another supervisor edits is not deleted, and the others keep their places.
    App().m_vecCalls.clear();
    // Box 13 is the one to be deleted here, so its lock must stop the command before any
    // renumbering starts; the empty record below shows that no box was touched.
    ASSERT_TRUE(HoldLock(TOM, EObjectType::EmailBox, 13));
    EXPECT_TRUE(Send(SUE, "DELEMA 13\r"));
    EXPECT_EQ("11:1 13:2 14:3", Orders());  // a deleted box is no longer walked
    EXPECT_TRUE(App().m_vecCalls.empty());
}

TEST_F(SupervisorCommandsTest, EmailBoxesMoveInTheCheckOrder)
{
    // Moving up or down trades places with the neighbour: "EMAHIG 2" gives box 2 place 1 and box 1
    // place 2. A swap trades the two numbers whatever lies between, so 1 and 4 change hands and
    // box 2 keeps its place.
    struct {
        const char* pszLine;
        std::string strBefore;
        std::string strAfter;
    } cases[] = {
        {"EMAHIG 2\r", "1:1 2:2 3:3", "1:2 2:1 3:3"},
        {"EMAHIG 1\r", "1:1 2:2 3:3", "1:1 2:2 3:3"},  // first already: no box has 0
        {"EMALOW 1\r", "1:1 2:2 3:3", "1:2 2:1 3:3"},
        {"EMALOW 3\r", "1:1 2:2 3:3", "1:1 2:2 3:4"},  // the last grows without bound
        {"EMASWP 1 3\r", "1:1 2:2 3:4", "1:4 2:2 3:1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszLine);
        // Every row starts from its own boxes, so the result of one move can't carry over into the
        // next.
        CEmailBox::EraseAll();
        std::vector<std::pair<LONG, LONG>> vecBoxes;
        CStringArray arrPairs;
        CStaticTools::LireChaineSeparateurString(CString::FromUtf8(c.strBefore), u' ', arrPairs);
        for (INT_PTR i = 0; i < arrPairs.GetSize(); ++i) {
            auto pBox = std::make_shared<CEmailBox>();
            // One character for the id, then the order after the colon: "3:4" is box 3 at place 4.
            // Ids in the table must therefore have a single digit.
            pBox->SetId(CStaticTools::ToLong(arrPairs[i].Left(1)));
            pBox->SetName(arrPairs[i]);
            pBox->SetCheckOrder(CStaticTools::ToLong(arrPairs[i].Mid(2)));
            ASSERT_TRUE(CEmailBox::Add(pBox, true));
        }
        EXPECT_TRUE(Send(SUE, c.pszLine));
        EXPECT_EQ(c.strAfter, Orders());
        EXPECT_FALSE(AnyBoxLocked());
    }

    // The neighbour is being edited by another supervisor: nothing moves, nothing stays locked by sue.
    CEmailBox::EraseAll();
    AddBoxes({{1, 1}, {2, 2}, {3, 3}});
    ASSERT_TRUE(HoldLock(TOM, EObjectType::EmailBox, 2));
    // Box 3 would trade with box 2, which Tom holds. A move needs both boxes, so one refused lock
    // must undo the other.
    EXPECT_TRUE(Send(SUE, "EMAHIG 3\r"));
    EXPECT_TRUE(Send(SUE, "EMASWP 3 2\r"));
    EXPECT_EQ("1:1 2:2 3:3", Orders());
    EXPECT_EQ(-1, Holder(CEmailBox::GetObject(3, false)));
    EXPECT_EQ(TOM, Holder(CEmailBox::GetObject(2, false)));
}

TEST_F(SupervisorCommandsTest, AlarmsAreAcknowledgedAndDeletedUnlessAnotherHoldsThem)
{
    for (LONG nId : {3, 4}) {
        auto pAlarm = std::make_shared<CAlarm>();
        pAlarm->SetId(nId);
        pAlarm->SetCode(90);
        ASSERT_TRUE(CAlarm::Add(pAlarm, true));
    }
    // Alarm 4 is locked and alarm 3 is free, so the same two commands show both the refusal and
    // the success.
    ASSERT_TRUE(HoldLock(TOM, EObjectType::Alarm, 4));
    EXPECT_TRUE(Send(SUE, "ACKALA 4\r"));
    EXPECT_TRUE(Send(SUE, "DELALA 4\r"));
    EXPECT_FALSE(CAlarm::GetObject(4, false)->IsAcknowledged());
    EXPECT_FALSE(CAlarm::GetObject(4, false)->IsDeleted());
    EXPECT_TRUE(m_writer.m_vecRows.empty());
    // This also empties the queue, so the update found for alarm 3 below can come only from its
    // own command.
    EXPECT_TRUE(PostedAlarmUpdates().empty());

    EXPECT_TRUE(Send(SUE, "ACKALA 3\r"));
    EXPECT_TRUE(CAlarm::GetObject(3, false)->IsAcknowledged());
    EXPECT_EQ(std::vector<std::string>{"3 acknowledged"}, m_writer.m_vecRows);
    EXPECT_EQ(std::vector<LONG>{3}, PostedAlarmUpdates());
    EXPECT_EQ(-1, Holder(CAlarm::GetObject(3, false)));

    EXPECT_TRUE(Send(SUE, "DELALA 3\r"));
    EXPECT_TRUE(CAlarm::GetObject(3, false)->IsDeleted());
    // The writer keeps the earlier row as well, so the last one is read. It still says
    // acknowledged, because the deletion starts from the acknowledged alarm.
    EXPECT_EQ("3 acknowledged deleted", m_writer.m_vecRows.back());
    EXPECT_EQ(std::vector<LONG>{3}, PostedAlarmUpdates());
    EXPECT_EQ(-1, Holder(CAlarm::GetObject(3, false)));

    // Four commands were sent, but the two refused for alarm 4 leave no action. The entries stand
    // in the order of the commands, the acknowledgement first, and name Sue's source.
    const auto actions = m_app->TakeActions();
    ASSERT_EQ(2u, actions.size());
    EXPECT_EQ(22, actions[0].nAction);
    EXPECT_EQ(23, actions[1].nAction);
    EXPECT_EQ(m_mapSources[SUE], actions[0].nSourceId);
}

TEST_F(SupervisorCommandsTest, ARightsProfileInUseOrEditedIsRefusedWithItsCode)
{
    // No supervisor is given this profile, so being in use can't be the reason why its deletion is
    // refused.
    AddProfile(5, u"Spare", [](CRestrictionManagement&) {});
    EXPECT_TRUE(Send(SUE, "DELRES 1\r"));  // sue's own profile
    ASSERT_TRUE(HoldLock(TOM, EObjectType::Restriction, 5));
    EXPECT_TRUE(Send(SUE, "DELRES 5\r"));
    EXPECT_TRUE(Send(SUE, "DELRES 77\r"));
    // A profile in use and an unknown one both answer 105, while one that another supervisor edits
    // answers 502. Unlike the other deletions, this command tells the console about a refusal.
    EXPECT_EQ((std::vector<std::string>{"DELRES 1 105\r", "DELRES 5 502\r", "DELRES 77 105\r"}),
              m_console.m_vecLines);
    EXPECT_FALSE(CRestriction::GetObject(5, false)->IsDeleted());
}

TEST_F(SupervisorCommandsTest, WithoutAHandlerOfItsKindADeletionIsRefusedAndReleasesItsLock)
{
    auto pRoute = std::make_shared<CRoute>();
    pRoute->SetId(4);
    ASSERT_TRUE(CRoute::Add(pRoute, true));
    int nSaveError = SAVEERROR_NONE;
    // The update starts with the lock held, as it would in a real command; without it the check
    // for -1 at the end would prove nothing.
    ASSERT_TRUE(HoldLock(SUE, EObjectType::Route, 4));
    auto pCopy = std::make_shared<CRoute>(*pRoute);
    pCopy->SetDeleted(true);
    // Naming the base class switches off virtual dispatch, so the base handler runs and not the
    // recording one of CCommandTestApp.
    EXPECT_FALSE(m_app->CQelApp::UpdateKindObject(m_mapSources[SUE], pCopy, nSaveError, 0));
    EXPECT_EQ(SAVEERROR_114, nSaveError);
    EXPECT_FALSE(CRoute::GetObject(4, false)->IsDeleted());
    EXPECT_EQ(-1, Holder(CRoute::GetObject(4, false)));
}

class DelaggTest : public SupervisorCommandsTest {
protected:
    void SetUp() override
    {
        SupervisorCommandsTest::SetUp();
        AddProfile(3, u"Protected", [](CRestrictionManagement&) {});
        for (LONG nId : {5, 7, 9}) {
            auto pAgent = std::make_shared<CAgent>();
            pAgent->SetId(nId);
            pAgent->SetUserName(CString::FromUtf8("agent" + std::to_string(nId)));
            pAgent->SetLastName(CString::FromUtf8("Agent" + std::to_string(nId)));
            ASSERT_TRUE(CAgent::Add(pAgent, true));
        }
        // Sue may edit agents 5 and 9, not 7.
        CLFObjectEdit<CRestriction> edit(CRestriction::GetObject(1, false));
        // This changes profile 1, which Tom has too, so the limit to agents 5 and 9 holds for both
        // supervisors.
        do {
            CList<LONG, LONG> listAllowed;
            listAllowed.AddTail(5);
            listAllowed.AddTail(9);
            edit->GetManagement().SetOptionSettings(CRestrictionManagement::OPTION_EDIT, Code(EObjectType::Agent),
                                                    false, false, listAllowed);
        } while (!edit.Save(true));
        auto pGroup = std::make_shared<CInboundGroup>();
        pGroup->SetId(30);
        // Agent 7 is a member whom Sue may not edit, which gives the tests a refusal for want of
        // rights inside an otherwise allowed list.
        for (LONG nId : {5, 7, 9}) {
            auto pMembership = std::make_shared<CInboundMembership>();
            pMembership->SetAgentId(nId);
            pGroup->AddMembership(pMembership);
        }
        ASSERT_TRUE(CInboundGroup::Add(pGroup, true));
    }
    // Lists the agents in membership order with a space after each, so one member left reads "7 ".
    // Memberships marked as deleted are skipped.
    static std::string Members()
    {
        std::string str;
        auto pGroup = CInboundGroup::GetObject(30, false);
        for (INT_PTR i = 0; i < pGroup->GetMembershipCount(); ++i)
            if (!pGroup->GetMembership(i)->IsDeleted())
                str += std::to_string(pGroup->GetMembership(i)->GetAgentId()) + " ";
        return str;
    }
};

TEST_F(DelaggTest, AgentsLeaveTheGroupAndTheRefusedAreNamedOnce)
{
    ASSERT_TRUE(m_sessions.TakeSent().empty());
    // The fields are the group, the kind and the agents; 0 is the inbound kind. Agents 5 and 9
    // leave, 7 is refused, and the unknown 404 is passed over without a message.
    EXPECT_TRUE(Send(SUE, "DELAGG 30 0 5;7;9;404\r"));
    EXPECT_EQ("7 ", Members());
    const auto sent = m_sessions.TakeSent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ("ERPERM You do not have the rights to edit: " + U8(CAgent::GetObject(7, false)->GetDisplayName()) +
                  "\rto 17",
              sent[0]);
    // Each removal is published without the database; the group is written once at the end with undo.
    EXPECT_EQ((std::vector<std::string>{"membership 30", "membership 30", "membership 30 undo database"}),
              App().m_vecCalls);
    // The locks on the removed agents are released even though another agent in the same list was
    // refused.
    for (LONG nId : {5, 9}) EXPECT_EQ(-1, Holder(CAgent::GetObject(nId, false)));

    // A name with line breaks cannot end the line early and smuggle in another.
    CLFObjectEdit<CAgent> edit(CAgent::GetObject(7, false));
    do {
        edit->SetFirstName(CString(u"Eve\rUPDRES 1 2\n"));
    } while (!edit.Save(true));
    EXPECT_TRUE(Send(SUE, "DELAGG 30 0 7\r"));
    const auto again = m_sessions.TakeSent();
    ASSERT_EQ(1u, again.size());
    // The one '\r' is the end of the message itself, so those in the name must be gone. Otherwise
    // the receiver would read "UPDRES 1 2" as a line of its own.
    EXPECT_EQ(1, std::count(again[0].begin(), again[0].end(), '\r'));
    EXPECT_EQ(0, std::count(again[0].begin(), again[0].end(), '\n'));
}

TEST_F(DelaggTest, AnAgentAnotherSupervisorEditsStaysAndIsReportedByItsCode)
{
    ASSERT_TRUE(HoldLock(TOM, EObjectType::Agent, 9));
    EXPECT_TRUE(Send(SUE, "DELAGG 30 0 5;9\r"));
    // The refusal of 9 doesn't hold back the rest of the list: agent 5 is gone, and 7 was not
    // asked for.
    EXPECT_EQ("7 9 ", Members());
    const auto sent = m_sessions.TakeSent();
    ASSERT_EQ(1u, sent.size());
    // A lock held by someone else is answered with 502, the same code that DELRES gives, and not
    // with the ERPERM text for missing rights.
    EXPECT_EQ("RQLOCK 0 502 \b\rto 17", sent[0]);
}

TEST_F(DelaggTest, OutboundKindMovesAgentsToNoGroupAndUnknownKindsDoNothing)
{
    AddOutboundGroup(6);
    EXPECT_TRUE(Send(SUE, "DELAGG 6 1 5;9\r"));
    // Kind 1 changes each agent's outbound group to -1 through the application, under Sue's source
    // id, one call per agent.
    EXPECT_EQ((std::vector<std::string>{"ChangeAgentOutboundGroup " + std::to_string(m_mapSources[SUE]) + " 5 -1",
                                        "ChangeAgentOutboundGroup " + std::to_string(m_mapSources[SUE]) + " 9 -1"}),
              m_app->TakeHooks());
    EXPECT_TRUE(Send(SUE, "DELAGG 30 4 5;9\r"));
    // Kind 0 is valid here, so it is Vic's missing right that keeps the members in place, whereas
    // Sue's line above fails on its unknown kind 4.
    EXPECT_TRUE(Send(VIC, "DELAGG 30 0 5;9\r"));
    EXPECT_EQ("5 7 9 ", Members());
    EXPECT_TRUE(m_app->TakeHooks().empty());
}

}  // namespace

}  // namespace supervisorcommandstest
