// Undo and redo: the list's position through recording, executing and dropping actions, and the exchange
// of stored versions with its follow-up on both backends.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "server/tests/updatebasetestenv.h"
#include "server/update/qelaction.h"

namespace {

using updatetest::Code;
using updatetest::U8;

// Kinds without an exchange step count as executed and change nothing.
constexpr SHORT KIND_WITHOUT_STEP = 11;
// A second kind lets two actions share Id 4 below, so that dropping by kind and Id can be told
// from dropping by Id alone.
constexpr SHORT KIND_BEYOND = 23;

// The object is an agent whatever the kind, since these kinds never exchange it; the Id set here
// is the one RemoveActions is later asked for.
std::shared_ptr<CQelAction> Action(SHORT nKind, LONG nId)
{
    auto pObject = std::make_shared<CAgent>();
    pObject->SetId(nId);
    return std::make_shared<CQelAction>(nKind, pObject, static_cast<ULONGLONG>(nId));
}

using UndoListTest = updatetest::CUpdateTest;

// The position counts the actions in effect from the front of the list: undo lowers it by one,
// redo raises it, and the actions behind it are those that can be redone.
TEST_F(UndoListTest, PositionFollowsRecordingUndoRedoAndDrops)
{
    CQelApp& app = *m_app;
    EXPECT_FALSE(app.CanUndo());
    EXPECT_FALSE(app.CanRedo());
    EXPECT_FALSE(app.OnEditUndo()) << "an empty list offers nothing";

    for (LONG nId : {1, 2, 3}) app.AddAction(Action(KIND_WITHOUT_STEP, nId));
    EXPECT_EQ(3, app.GetActionPosition());
    ASSERT_TRUE(app.OnEditUndo());
    EXPECT_EQ(2, app.GetActionPosition());
    ASSERT_TRUE(app.OnEditRedo());
    EXPECT_EQ(3, app.GetActionPosition());
    EXPECT_FALSE(app.CanRedo());

    // A new edit after two undos drops both undone actions.
    ASSERT_TRUE(app.OnEditUndo());
    ASSERT_TRUE(app.OnEditUndo());
    // The two undos took the position from 3 to 1, so only 11/1 is in effect; the new action cuts
    // off 11/2 and 11/3 and lands second, giving count 2 and position 2.
    app.AddAction(Action(KIND_BEYOND, 4));
    EXPECT_EQ(2u, app.GetActionCount());
    EXPECT_EQ(2, app.GetActionPosition());
    EXPECT_FALSE(app.CanRedo());

    // Dropping by kind and Id: only that kind; the position moves for actions in effect only.
    app.AddAction(Action(KIND_WITHOUT_STEP, 4));  // [11/1, 23/4, 11/4], position 3
    ASSERT_TRUE(app.OnEditUndo());                // position 2: 11/4 undone
    // Index 2 is not below position 2, so the position stays; 23/4 has the same Id but another
    // kind and remains.
    app.RemoveActions(KIND_WITHOUT_STEP, 4);      // the action at the position itself
    EXPECT_EQ(2u, app.GetActionCount());
    EXPECT_EQ(2, app.GetActionPosition());
    // 11/1 sits at index 0, before the position, so its removal moves the position from 2 to 1 and
    // leaves 23/4 still in effect.
    app.RemoveActions(KIND_WITHOUT_STEP, 1);  // in effect
    EXPECT_EQ(1u, app.GetActionCount());
    EXPECT_EQ(1, app.GetActionPosition());
    app.ClearActions();
    EXPECT_EQ(0u, app.GetActionCount());
    EXPECT_EQ(0, app.GetActionPosition());
}

TEST_F(UndoListTest, ListKeepsTheNewestActionsUpToItsLimit)
{
    // Ids run from 0 to the limit plus 4, so five additions overflow the list and push out Ids 0
    // to 4; Id 5 is then the oldest one left.
    for (size_t i = 0; i < CQelApp::MAX_UNDO_ACTIONS + 5; ++i)
        m_app->AddAction(Action(KIND_WITHOUT_STEP, static_cast<LONG>(i)));
    EXPECT_EQ(CQelApp::MAX_UNDO_ACTIONS, m_app->GetActionCount());
    EXPECT_EQ(static_cast<LONGLONG>(CQelApp::MAX_UNDO_ACTIONS), m_app->GetActionPosition());
    m_app->RemoveActions(KIND_WITHOUT_STEP, 4);
    EXPECT_EQ(CQelApp::MAX_UNDO_ACTIONS, m_app->GetActionCount()) << "the oldest five went first";
    m_app->RemoveActions(KIND_WITHOUT_STEP, 5);
    EXPECT_EQ(CQelApp::MAX_UNDO_ACTIONS - 1, m_app->GetActionCount());
}

class UndoRedoTest : public CUpdateBaseTest {
protected:
    // Saves a new agent as the given source and returns the Id that the save wrote into the
    // object, which starts at -1. A failed save is only reported here and does not stop the
    // calling test.
    LONG CreateAgent(int nSourceId, const char16_t* pszUser)
    {
        auto pNew = std::make_shared<CAgent>();
        pNew->SetId(-1);
        pNew->SetUserName(CString(pszUser));
        pNew->SetLastName(CString(u"Novak"));
        int nSaveError = SAVEERROR_NONE;
        CString strError;
        EXPECT_TRUE(m_app->UpdateObject_Base(nSourceId, pNew, nSaveError, strError, false));
        return pNew->GetId();
    }
};

TEST_P(UndoRedoTest, BuiltInUsersNewAgentIsUndoneAndRedoneWithItsFollowUp)
{
    const LONG nId = CreateAgent(Local(), u"nina");
    ASSERT_GT(nId, 0);
    ASSERT_EQ(1u, m_app->GetActionCount());
    // Empties what the creation itself recorded and sent, so that the counts below belong to the
    // undo alone. The undo list is not touched by this.
    m_app->TakeActions();
    m_sessions.TakeSent();
    m_api.m_pClient->Take();

    ASSERT_TRUE(m_app->OnEditUndo());
    EXPECT_EQ(0, m_app->GetActionPosition());
    // Undoing a creation marks the agent deleted; it stays in the registry and its row stays in
    // the table, which is what redo brings back.
    EXPECT_TRUE(CAgent::GetObject(nId)->IsDeleted());
    EXPECT_EQ(1, StoredAgentDeleted(nId));
    std::vector<std::string> api = m_api.m_pClient->Take();
    ASSERT_EQ(1u, api.size());
    EXPECT_EQ(0u, api[0].find("UPDOBJ -3 ")) << api[0];
    EXPECT_NE(std::string::npos, api[0].find("nina")) << "the agent as now published";
    EXPECT_TRUE(LockIsFree(Code(EObjectType::Agent), nId));

    ASSERT_TRUE(m_app->OnEditRedo());
    EXPECT_EQ(1, m_app->GetActionPosition());
    EXPECT_FALSE(CAgent::GetObject(nId)->IsDeleted());
    EXPECT_EQ(0, StoredAgentDeleted(nId));
    EXPECT_EQ("Novak", U8(CAgent::GetObject(nId)->GetLastName()));
    // The previous Take emptied the client, so this one message comes from the redo.
    EXPECT_EQ(1u, m_api.m_pClient->Take().size());

    // Undo again: the same action serves both directions.
    ASSERT_TRUE(m_app->OnEditUndo());
    EXPECT_TRUE(CAgent::GetObject(nId)->IsDeleted());
}

TEST_P(UndoRedoTest, AnotherActorsEditDropsTheObjectsActions)
{
    const LONG nId = CreateAgent(Local(), u"nina");
    ASSERT_EQ(1u, m_app->GetActionCount());

    auto pAgent = AgentCopy(nId);
    pAgent->SetDescription(CString(u"edited remotely"));
    int nSaveError = SAVEERROR_NONE;
    CString strError;
    // The save comes from a source other than the one that created the agent. It drops the
    // recorded creation and adds no action of its own, so a later undo cannot delete an agent
    // somebody else has since edited.
    ASSERT_TRUE(m_app->UpdateObject_Base(m_nSupervisorSource, pAgent, nSaveError, strError, false));
    EXPECT_EQ(0u, m_app->GetActionCount());
    EXPECT_FALSE(m_app->OnEditUndo());
    EXPECT_FALSE(CAgent::GetObject(nId)->IsDeleted());
}

TEST_P(UndoRedoTest, StepThatCannotLockLeavesActionAndPositionAlone)
{
    const LONG nId = CreateAgent(Local(), u"nina");
    int nResult = SAVEERROR_NONE;
    CString strHolder;
    // With the supervisor holding the agent's lock, the undo has to give up before it changes the
    // registry, the table or the position.
    ASSERT_TRUE(m_app->LockObject(SUPERVISOR_ID, Code(EObjectType::Agent), nId, nResult, strHolder, 2));
    EXPECT_FALSE(m_app->OnEditUndo());
    EXPECT_EQ(1, m_app->GetActionPosition());
    EXPECT_FALSE(CAgent::GetObject(nId)->IsDeleted());
    EXPECT_EQ(0, StoredAgentDeleted(nId));
    m_app->UnlockObject(SUPERVISOR_ID, Code(EObjectType::Agent), nId);
    EXPECT_TRUE(m_app->OnEditUndo()) << "the command can be chosen again";
    EXPECT_TRUE(CAgent::GetObject(nId)->IsDeleted());
}

TEST_P(UndoRedoTest, FailedDatabaseSaveLeavesTheRegistry)
{
    const LONG nId = CreateAgent(Local(), u"nina");
    // Holding the pointer keeps the old object alive, so the address comparison below cannot match
    // a new object placed at a freed address.
    std::shared_ptr<const CAgent> pBefore = CAgent::GetObject(nId);
    // Without its table the agent cannot be saved, which makes the undo fail after the action was
    // chosen; the lock must be free again even then.
    Exec(u"DROP TABLE [Agents]");
    EXPECT_FALSE(m_app->OnEditUndo());
    EXPECT_EQ(pBefore.get(), CAgent::GetObject(nId).get());
    EXPECT_EQ(1, m_app->GetActionPosition());
    EXPECT_TRUE(LockIsFree(Code(EObjectType::Agent), nId));
}

QEL_INSTANTIATE_BACKENDS(UndoRedoTest);

}  // namespace
