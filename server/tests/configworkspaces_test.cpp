// Workspace presets, the agents' own layouts and the conversion of the older window profiles, on both
// backends.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/reports/workspace.h"
#include "server/tests/configtablestestenv.h"

namespace {

// Workspaces are checked in two places: the rows, counted with plain SQL, and the registry that
// `GetWorkspaceList` fills. The helpers build one fixed set of windows and verify its first
// window, so presets and agent layouts are measured against the same data.
class ConfigWorkspacesTest : public CConfigTablesTest {
protected:
    // The registry is static and outlives the fixture. Presets left in it would reach the next
    // test, for example the one that expects a count of 0 after reading an agent's layout.
    void TearDown() override
    {
        CWorkspace::EraseAll();
        CConfigTablesTest::TearDown();
    }

    static CString Id(LONG nId) { return CString::FromUtf8(std::to_string(nId)); }
    // The table name is put in brackets, but the condition is pasted in as it stands, so callers
    // write their own brackets and values: `[AgentID]=12` gives `SELECT COUNT(*) FROM
    // [WorkspaceWindows] WHERE [AgentID]=12`.
    int64_t Count(const char16_t* pszTable, const CString& strWhere)
    {
        return Int(CString(u"SELECT COUNT(*) FROM [") + pszTable + u"] WHERE " + strWhere);
    }

    static std::unique_ptr<CWorkspaceWindowState> Window(LONG nWindowID, LONG nObjectID, LONG nZOrder)
    {
        auto pWindow = std::make_unique<CWorkspaceWindowState>();
        pWindow->SetWindowID(nWindowID);
        pWindow->SetObjectID(nObjectID);
        // The four numbers are left, top, right and bottom. Window 4 gets 400, 200, 2900, 5200,
        // that is a width of 2500 and a height of 5000, the numbers `ExpectFirstWindow` looks for.
        pWindow->SetPlacement({100 * nWindowID, 200, 100 * nWindowID + 2500, 5200});
        pWindow->SetZOrder(nZOrder);
        return pWindow;
    }

    // Windows with ZOrder 2, -1 and 0; the first carries an integer, a text, an overlong text and a setting
    // of neither kind.
    static void AddWindows(CWorkspace& workspace)
    {
        auto pFirst = Window(4, 17, 2);
        pFirst->AddSetting(std::make_unique<CWorkspaceWindowSetting>(1, -1, 5));
        // The quote and the semicolons would break a statement that pasted the text in without
        // escaping it.
        pFirst->AddSetting(std::make_unique<CWorkspaceWindowSetting>(3, 0, CString(u"0;O'Neil;120;0;")));
        pFirst->AddSetting(std::make_unique<CWorkspaceWindowSetting>(3, 1, CString(std::u16string(4096, u'x'))));
        // Built as an integer setting and then given type 3, so that neither the integer nor the
        // text case applies when it is saved.
        auto pOdd = std::make_unique<CWorkspaceWindowSetting>(9, 9, 7);
        pOdd->SetType(3);
        pFirst->AddSetting(std::move(pOdd));
        workspace.AddWindow(std::move(pFirst));
        // A ZOrder of -1 marks a window that is not open. Saving a preset drops it, while an
        // agent's own layout keeps it.
        workspace.AddWindow(Window(5, 0, -1));
        workspace.AddWindow(Window(6, 0, 0));
    }

    // Holds for a window that has been through the database, not for the one `AddWindows` builds:
    // two of the four settings come back changed.
    static void ExpectFirstWindow(const CWorkspaceWindowState& window)
    {
        EXPECT_EQ(4, window.GetWindowID());
        EXPECT_EQ(17, window.GetObjectID());
        EXPECT_EQ(400, window.GetLeft());
        EXPECT_EQ(200, window.GetTop());
        EXPECT_EQ(2500, window.GetWidth());
        EXPECT_EQ(5000, window.GetHeight());
        EXPECT_EQ(2, window.GetZOrder());
        const CWorkspaceWindowSettingArray& arrSettings = window.GetSettings();
        ASSERT_EQ(4u, arrSettings.size());
        EXPECT_EQ(5, arrSettings[0]->GetIntValue());
        EXPECT_EQ(CString(u"0;O'Neil;120;0;"), arrSettings[1]->GetStringValue());
        // The text of 4096 characters is not cut short: the setting keeps its place and reads back
        // as a text setting with nothing in it.
        EXPECT_EQ(1, arrSettings[2]->GetType());
        EXPECT_TRUE(arrSettings[2]->GetStringValue().IsEmpty());
        // The odd setting keeps its type 3 but loses its 7: the integer reads back as -1 and the
        // text as empty.
        EXPECT_EQ(3, arrSettings[3]->GetType());
        EXPECT_EQ(-1, arrSettings[3]->GetIntValue());
        EXPECT_TRUE(arrSettings[3]->GetStringValue().IsEmpty());
    }
};

TEST_P(ConfigWorkspacesTest, DefaultPresetsLoadWithTheirWindows)
{
    ASSERT_TRUE(m_pDb->GetWorkspaceList());
    EXPECT_EQ(4, CWorkspace::GetRegistry().GetCount());
    std::shared_ptr<const CWorkspace> pInbound = CWorkspace::GetObject(2);
    ASSERT_NE(nullptr, pInbound);
    EXPECT_EQ(CString(u"Inbound"), pInbound->GetName());
    EXPECT_TRUE(pInbound->IsPreset());
    EXPECT_EQ(6, pInbound->GetWindowCount());
    // A window is looked up by its window ID and object ID together; 0 is the object of a window
    // that has none.
    const CWorkspaceWindowState* pWindow = pInbound->FindWindow(4, 0);
    ASSERT_NE(nullptr, pWindow);
    EXPECT_EQ(5000, pWindow->GetLeft());
    EXPECT_EQ(3333, pWindow->GetHeight());
    EXPECT_EQ(3, pWindow->GetZOrder());
    EXPECT_EQ(19, CWorkspace::GetObject(1)->GetWindowCount());
    // With no profiles in the new database, the four presets cannot have come from the conversion
    // of older ones.
    EXPECT_EQ(0, Int(CString(u"SELECT COUNT(*) FROM [Profiles]")));
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();
}

TEST_P(ConfigWorkspacesTest, PresetRoundTripsWithItsOpenWindows)
{
    CWorkspace preset;
    preset.SetName(CString(u"Evening"));
    preset.SetPreset(true);
    AddWindows(preset);
    // The workspace is saved as a preset because of its flag. The -3 is not an agent whose layout
    // is written: the rows below carry `[AgentID]=0`.
    ASSERT_TRUE(m_pDb->SaveWorkspace(preset, -3));
    // The save writes the new number back into the object, and the rest of the test finds the rows
    // by it.
    const LONG nId = preset.GetId();
    EXPECT_EQ(5, nId);  // after the four presets of a new database
    const CString strPreset = CString(u"[PresetID]=") + Id(nId);
    // The window that is not open is not stored; the other owner column keeps its default.
    EXPECT_EQ(2, Count(u"WorkspaceWindows", strPreset));
    EXPECT_EQ(0, Count(u"WorkspaceWindows", strPreset + u" AND [WindowID]=5"));
    EXPECT_EQ(2, Count(u"WorkspaceWindows", strPreset + u" AND [AgentID]=0"));
    // All four settings have a row, including the overlong text and the odd type, whose values are
    // not kept.
    EXPECT_EQ(4, Count(u"WorkspaceWindowsSettings", strPreset + u" AND [WindowID]=4 AND [ObjectID]=17"));

    ASSERT_TRUE(m_pDb->GetWorkspaceList());
    std::shared_ptr<const CWorkspace> pLoaded = CWorkspace::GetObject(nId);
    ASSERT_NE(nullptr, pLoaded);
    EXPECT_EQ(CString(u"Evening"), pLoaded->GetName());
    EXPECT_TRUE(pLoaded->IsPreset());
    // Window 5 was not stored, so index 1 is now window 6. An assertion, since both indexes are
    // used below.
    ASSERT_EQ(2, pLoaded->GetWindowCount());
    ExpectFirstWindow(*pLoaded->GetWindow(0));
    EXPECT_EQ(6, pLoaded->GetWindow(1)->GetWindowID());
    EXPECT_TRUE(pLoaded->GetWindow(1)->GetSettings().empty());

    // Saved again, the preset's rows are replaced as a whole.
    CWorkspace changed(*pLoaded);
    changed.SetName(CString(u"Late evening"));
    // Window 4 owned all the settings. Without it one window row and no settings rows must remain,
    // which shows that the old rows are removed and not merely added to.
    changed.RemoveWindow(4, 17);
    ASSERT_TRUE(m_pDb->SaveWorkspace(changed, -3));
    EXPECT_EQ(nId, changed.GetId());
    EXPECT_EQ(CString(u"Late evening"), Text(CString(u"SELECT [PresetName] FROM [WorkspacePresets] WHERE ") + strPreset));
    EXPECT_EQ(1, Count(u"WorkspaceWindows", strPreset));
    EXPECT_EQ(0, Count(u"WorkspaceWindowsSettings", strPreset));

    // A deleted preset takes its rows with it and writes nothing else; so does the delete operation.
    changed.SetDeleted(true);
    ASSERT_TRUE(m_pDb->SaveWorkspace(changed, -3));
    EXPECT_EQ(0, Count(u"WorkspacePresets", strPreset));
    EXPECT_EQ(0, Count(u"WorkspaceWindows", strPreset));
    // A preset that is marked as deleted before it was ever saved must not be inserted first: the
    // count below stays at the four default ones.
    CWorkspace never;
    never.SetPreset(true);
    never.SetDeleted(true);
    ASSERT_TRUE(m_pDb->SaveWorkspace(never, -3));
    EXPECT_EQ(4, Int(CString(u"SELECT COUNT(*) FROM [WorkspacePresets]")));
    ASSERT_TRUE(m_pDb->DeleteWorkspace(2));
    EXPECT_EQ(0, Count(u"WorkspacePresets", CString(u"[PresetID]=2")));
    EXPECT_EQ(0, Count(u"WorkspaceWindows", CString(u"[PresetID]=2")));
    // Deleting preset 2 must leave the windows of its neighbours alone; preset 1 still has its 19.
    EXPECT_EQ(19, Count(u"WorkspaceWindows", CString(u"[PresetID]=1")));
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();
}

TEST_P(ConfigWorkspacesTest, AgentsOwnLayoutKeepsEveryWindow)
{
    CWorkspace mine;
    // The same number is passed to the save as the agent. It must not be taken for a preset
    // number, so the test also checks that no preset 12 appears.
    mine.SetId(12);
    AddWindows(mine);
    ASSERT_TRUE(m_pDb->SaveWorkspace(mine, 12));
    EXPECT_EQ(3, Count(u"WorkspaceWindows", CString(u"[AgentID]=12")));
    // Agent rows keep 0 in the preset column, just as preset rows keep 0 in the agent column, so
    // the two kinds of owner do not mix.
    EXPECT_EQ(3, Count(u"WorkspaceWindows", CString(u"[AgentID]=12 AND [PresetID]=0")));
    EXPECT_EQ(0, Count(u"WorkspacePresets", CString(u"[PresetID]=12")));

    CWorkspace read;
    // Set on purpose to the wrong value: reading an agent's layout has to reset the flag, not only
    // fill in the windows.
    read.SetPreset(true);
    ASSERT_TRUE(m_pDb->GetWorkspaceFromAgent(12, read));
    EXPECT_FALSE(read.IsPreset());
    EXPECT_EQ(12, read.GetId());
    ASSERT_EQ(3, read.GetWindowCount());
    ExpectFirstWindow(*read.FindWindow(4, 17));
    ASSERT_NE(nullptr, read.FindWindow(5, 0));
    EXPECT_EQ(-1, read.FindWindow(5, 0)->GetZOrder());
    // An agent's layout goes only into the object passed in. The registry is for presets.
    EXPECT_EQ(0, CWorkspace::GetRegistry().GetCount());

    // An agent without rows: an empty layout of its own.
    CWorkspace none;
    // Having no rows is not an error: the call returns true and still sets the agent's number.
    ASSERT_TRUE(m_pDb->GetWorkspaceFromAgent(13, none));
    EXPECT_EQ(13, none.GetId());
    EXPECT_FALSE(none.IsPreset());
    EXPECT_EQ(0, none.GetWindowCount());

    // Two windows of one kind and object break the table's key: the save fails and the stored layout stays.
    CWorkspace twice;
    twice.AddWindow(Window(7, 1, 1));
    twice.AddWindow(Window(7, 1, 2));
    // Cleared so that the entry looked for below can only come from the save that is about to
    // fail.
    m_log.Clear();
    EXPECT_FALSE(m_pDb->SaveWorkspace(twice, 12));
    EXPECT_TRUE(m_log.Contains(CString(u"in CQelDbODBC::SaveWorkspace")));
    // Three windows and four settings are the counts from before the failed save, so a replacement
    // must remove the old rows and insert the new ones as one unit.
    EXPECT_EQ(3, Count(u"WorkspaceWindows", CString(u"[AgentID]=12")));
    EXPECT_EQ(4, Count(u"WorkspaceWindowsSettings", CString(u"[AgentID]=12")));
}

TEST_P(ConfigWorkspacesTest, OlderProfilesBecomePresetsOnce)
{
    // The conversion runs only while there are no presets, so the four default ones have to go
    // first.
    Exec(CString(u"DELETE FROM [WorkspaceWindowsSettings]; DELETE FROM [WorkspaceWindows]; DELETE FROM [WorkspacePresets]"));
    // A profile with its reference size, and one without, whose windows reach to 1600 x 1200.
    Exec(CString(u"INSERT INTO [Profiles] ([ProfileID],[ProfileName],[RefWidth],[RefHeight]) VALUES (3,'O''Neil''s',1000,800);"
                 u"INSERT INTO [Profiles] ([ProfileID],[ProfileName],[RefWidth]) VALUES (7,'Wide',5)"));
    // Written as a prepared statement because `[Columns]` holds binary data, which is bound as a
    // blob. The dialect translates the text so that both backends accept it.
    auto pInsert = m_pConn->Prepare(Dialect().TranslateFragment(
        CString(u"INSERT INTO [ProfileWindows] ([ProfileID],[WindowID],[Left],[Top],[Width],[Height],[Columns],[ZOrder]) "
                u"VALUES (?,?,?,?,?,?,?,?)")));
    const BYTE arrColumns[] = {0x00, 0xFF, 0x10, 0x80};
    struct {
        int nProfile, nWindow, nLeft, nTop, nWidth, nHeight, nZOrder;
    } const arrRows[] = {{3, 4, 100, 200, 500, 400, 1}, {7, 5, 800, 0, 400, 600, 2}, {7, 6, 0, 600, 1600, 600, 1}};
    for (const auto& r : arrRows) {
        // These six values fill parameters 0 to 5 in the order of the column list. The blob is
        // parameter 6 and the ZOrder parameter 7, so a change to the list must be made here too.
        const int arrValues[] = {r.nProfile, r.nWindow, r.nLeft, r.nTop, r.nWidth, r.nHeight};
        for (int i = 0; i < 6; ++i) pInsert->BindInt(i, arrValues[i]);
        pInsert->BindBlob(6, arrColumns, sizeof(arrColumns));
        pInsert->BindInt(7, r.nZOrder);
        pInsert->Execute();
    }

    ASSERT_TRUE(m_pDb->GetWorkspaceList());
    EXPECT_EQ(2, CWorkspace::GetRegistry().GetCount());
    std::shared_ptr<const CWorkspace> pNamed = CWorkspace::GetObject(3);
    ASSERT_NE(nullptr, pNamed);
    EXPECT_EQ(CString(u"O'Neil's"), pNamed->GetName());
    EXPECT_TRUE(pNamed->IsPreset());
    ASSERT_EQ(1, pNamed->GetWindowCount());
    // Pixels become ten-thousandths of the reference size, here 1000 x 800: left 100 * 10000 /
    // 1000 = 1000, top 200 * 10000 / 800 = 2500, width 500 gives 5000 and height 400 gives 5000.
    EXPECT_EQ(1000, pNamed->GetWindow(0)->GetLeft());
    EXPECT_EQ(2500, pNamed->GetWindow(0)->GetTop());
    EXPECT_EQ(5000, pNamed->GetWindow(0)->GetWidth());
    EXPECT_EQ(5000, pNamed->GetWindow(0)->GetHeight());
    EXPECT_EQ(CString(u"O'Neil's"), Text(CString(u"SELECT [PresetName] FROM [WorkspacePresets] WHERE [PresetID]=3")));
    // Converted rows carry -1 as agent and object, unlike saved presets, whose agent column is 0.
    // Code that selects preset rows by their agent would have to allow for both.
    EXPECT_EQ(1, Count(u"WorkspaceWindows", CString(u"[PresetID]=3 AND [AgentID]=-1 AND [ObjectID]=-1 AND [WindowID]=4 AND "
                                                    u"[RelativeLeft]=1000 AND [RelativeTop]=2500 AND [RelativeWidth]=5000 AND "
                                                    u"[RelativeHeight]=5000 AND [ZOrder]=1")));

    // Without RefHeight the windows' reach is the reference, whatever RefWidth says. The converted windows
    // have no object: their rows say -1, and so do the presets read from them.
    std::shared_ptr<const CWorkspace> pWide = CWorkspace::GetObject(7);
    ASSERT_NE(nullptr, pWide);
    const CWorkspaceWindowState* pWindow = pWide->FindWindow(5, 0);
    ASSERT_NE(nullptr, pWindow);
    // The furthest right edge is max(800 + 400, 0 + 1600) = 1600 and the lowest bottom edge max(0
    // + 600, 600 + 600) = 1200. So left 800 becomes 5000, width 400 becomes 2500 and height 600
    // becomes 5000.
    EXPECT_EQ(5000, pWindow->GetLeft());
    EXPECT_EQ(2500, pWindow->GetWidth());
    EXPECT_EQ(5000, pWindow->GetHeight());
    EXPECT_EQ(10000, pWide->FindWindow(6, 0)->GetWidth());
    // The first load returned the presets it had just converted, with object 0. This one reads
    // them from their rows, so the same window is now found under object -1.
    ASSERT_TRUE(m_pDb->GetWorkspaceList());
    ASSERT_NE(nullptr, CWorkspace::GetObject(7)->FindWindow(5, -1));
    EXPECT_EQ(2500, CWorkspace::GetObject(7)->FindWindow(5, -1)->GetWidth());

    // Once there are presets the profiles are not read again: a deleted preset does not come back, and new
    // presets are numbered after the converted ones.
    ASSERT_TRUE(m_pDb->DeleteWorkspace(7));
    ASSERT_TRUE(m_pDb->GetWorkspaceList());
    EXPECT_EQ(1, CWorkspace::GetRegistry().GetCount());
    EXPECT_EQ(nullptr, CWorkspace::GetObject(7));
    CWorkspace added;
    added.SetPreset(true);
    added.SetName(CString(u"New"));
    ASSERT_TRUE(m_pDb->SaveWorkspace(added, -3));
    // Preset 7 is gone and 3 is the highest left, yet the new number must lie above 7, so a
    // converted number is not given out again.
    EXPECT_GT(added.GetId(), 7);
    // Neither the conversion nor the deletion of preset 7 touches the old profiles; both rows are
    // still there.
    EXPECT_EQ(2, Int(CString(u"SELECT COUNT(*) FROM [Profiles]")));
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();
}

}  // namespace

QEL_INSTANTIATE_BACKENDS(ConfigWorkspacesTest);
