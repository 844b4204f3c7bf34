// Workspaces: window states and settings, placement in relative units, the stacking order, and the
// property-list form in which supervisors receive and send them.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "model/reports/workspace.h"
#include "tevcmn/propertylist.h"

namespace {

// A view whose frame sits at a fixed place, with one column setting of each kind.
class CTestView : public CWorkspaceWindow {
public:
    // Type and object number go to the base class; together they decide which entry of a workspace
    // belongs to this view.
    CTestView(LONG nType, LONG nObject, RECT rc) : CWorkspaceWindow(nType, nObject), m_rc(rc) {}
    void GetPlacement(RECT& rc) const override { rc = m_rc; }
    void GetWorkspaceSettings(CWorkspaceWindowSettingArray& arrSettings) const override
    {
        // The type of the third argument picks the constructor: a number makes an integer setting,
        // a CString a text setting. Both are added to the caller's array, which then owns them.
        arrSettings.push_back(std::make_unique<CWorkspaceWindowSetting>(1, -1, m_nColumns));
        arrSettings.push_back(std::make_unique<CWorkspaceWindowSetting>(3, 0, CString(u"0;Name;120;0;")));
    }
    // Open to the tests, which move the frame and change the column count between two stores of
    // the same view.
    RECT m_rc;
    LONG m_nColumns = 4;
};

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Leaves the placement at its default; tests that need one set it afterwards.
std::unique_ptr<CWorkspaceWindowState> Window(LONG nWindowID, LONG nObjectID, LONG nZOrder)
{
    auto pWindow = std::make_unique<CWorkspaceWindowState>();
    pWindow->SetWindowID(nWindowID);
    pWindow->SetObjectID(nObjectID);
    pWindow->SetZOrder(nZOrder);
    return pWindow;
}

}  // namespace

TEST(Workspace, NewWorkspaceAndCopies)
{
    CWorkspace workspace;
    EXPECT_EQ(-1, workspace.GetObjectType());
    EXPECT_EQ(-1, workspace.GetId());
    EXPECT_EQ(0, workspace.GetWindowCount());
    EXPECT_FALSE(workspace.IsPreset());
    EXPECT_FALSE(workspace.UsesSharedState());
    EXPECT_EQ(nullptr, workspace.GetState());

    workspace.SetId(4);
    workspace.SetName(u"Monitoring");
    workspace.SetPreset(true);
    workspace.AddWindow(Window(8, 0, 1));
    workspace.GetWindow(0)->AddSetting(std::make_unique<CWorkspaceWindowSetting>(2, -1, 3));

    // A copy owns copies of the windows and their settings.
    CWorkspace copy(workspace);
    EXPECT_TRUE(copy.IsPreset());
    ASSERT_EQ(1, copy.GetWindowCount());
    EXPECT_NE(workspace.GetWindow(0), copy.GetWindow(0));
    copy.GetWindow(0)->SetZOrder(5);
    copy.GetWindow(0)->GetSettings()[0]->SetIntValue(9);
    EXPECT_EQ(1, workspace.GetWindow(0)->GetZOrder());
    EXPECT_EQ(3, workspace.GetWindow(0)->GetSettings()[0]->GetIntValue());

    // Equality is the root object's: the windows take no part.
    copy.AddWindow(Window(9, 0, 2));
    EXPECT_TRUE(copy.IsEqualTo(workspace));

    CWorkspace other;
    // Takes over the windows and the preset flag but not the identity, so the Id stays at -1.
    other.CopyWindows(copy);
    EXPECT_TRUE(other.IsPreset());
    EXPECT_EQ(2, other.GetWindowCount());
    EXPECT_EQ(-1, other.GetId());
    // Assignment replaces the windows instead of adding to them, so the two from the copy become
    // the one of the original.
    other = workspace;
    EXPECT_EQ(1, other.GetWindowCount());
    EXPECT_EQ(CString(u"Monitoring"), other.GetName());
}

TEST(Workspace, SettingsDefaultsAndLookup)
{
    const CWorkspaceWindowSetting none;
    EXPECT_EQ(-1, none.GetSettingID());
    EXPECT_EQ(-1, none.GetSubSettingID());
    EXPECT_EQ(0, none.GetType());
    EXPECT_EQ(-1, none.GetIntValue());
    // A text setting has type 1 and leaves the integer at -1, so a reader has to look at the type
    // before it uses the number.
    const CWorkspaceWindowSetting text(3, 2, CString(u"x"));
    EXPECT_EQ(1, text.GetType());
    EXPECT_EQ(-1, text.GetIntValue());

    CWorkspaceWindowSettingArray arrSettings;
    arrSettings.push_back(std::make_unique<CWorkspaceWindowSetting>(3, 1, 10));
    arrSettings.push_back(std::make_unique<CWorkspaceWindowSetting>(3, 2, 20));
    // Has the same pair of Ids as the entry before it. The lookup returns the first match, so 20
    // is found and this 30 is not reached.
    arrSettings.push_back(std::make_unique<CWorkspaceWindowSetting>(3, 2, 30));
    ASSERT_NE(nullptr, FindWorkspaceWindowSetting(arrSettings, 3, 2));
    EXPECT_EQ(20, FindWorkspaceWindowSetting(arrSettings, 3, 2)->GetIntValue());
    // The order of the two Ids counts: 2 and 3 do not match the entry with 3 and 2.
    EXPECT_EQ(nullptr, FindWorkspaceWindowSetting(arrSettings, 2, 3));
}

TEST(Workspace, StoreWindowPlacementInRelativeUnits)
{
    // Placements are stored in ten-thousandths of the client area, so here a pixel is 10 units
    // across and 12.5 units down. In the "rounded" case left 1 gives 10 and right 334 gives 3340,
    // while top 1 gives 12.5, rounded to 13, and bottom 267 gives 3337.5, rounded to 3338. All -1
    // and all 0 are marks for maximized and minimized windows and pass through unscaled.
    const RECT rcClient = {0, 0, 1000, 800};
    struct {
        const char* pszName;
        RECT rcFrame;
        RECT rcExpected;
    } const arrCases[] = {
        {"left half", {0, 0, 500, 800}, {0, 0, 5000, 10000}},
        {"maximized", {-1, -1, -1, -1}, {-1, -1, -1, -1}},
        {"minimized", {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"rounded", {1, 1, 334, 267}, {10, 13, 3340, 3338}},
    };
    for (const auto& c : arrCases) {
        CWorkspace workspace;
        // The view is a temporary that is gone after this statement, so the entry must not refer
        // to it; the settings checked below belong to the workspace.
        workspace.StoreWindowPlacement(CTestView(4, 7, c.rcFrame), rcClient, 2);
        ASSERT_EQ(1, workspace.GetWindowCount()) << c.pszName;
        const CWorkspaceWindowState* pWindow = workspace.GetWindow(0);
        EXPECT_TRUE(SameRect(c.rcExpected, pWindow->GetPlacement()))
            << c.pszName << ": " << pWindow->GetLeft() << "," << pWindow->GetTop() << "," << pWindow->GetWidth() << ","
            << pWindow->GetHeight();
        EXPECT_EQ(4, pWindow->GetWindowID());
        EXPECT_EQ(7, pWindow->GetObjectID());
        EXPECT_EQ(2, pWindow->GetZOrder());
        ASSERT_EQ(2u, pWindow->GetSettings().size());
        EXPECT_EQ(CString(u"0;Name;120;0;"), pWindow->GetSettings()[1]->GetStringValue());
    }

    // The same view again updates its one entry, settings replaced; another object gets an entry of its own.
    CWorkspace workspace;
    CTestView view(4, 7, {0, 0, 500, 800});
    workspace.StoreWindowPlacement(view, rcClient, 1);
    view.m_rc = {500, 400, 1000, 800};
    view.m_nColumns = 6;
    workspace.StoreWindowPlacement(view, rcClient, 3);
    ASSERT_EQ(1, workspace.GetWindowCount());
    // The rectangle holds edges, not sizes: left 500 of 1000 and top 400 of 800 are both 5000, and
    // the right and bottom edges at the full extent are 10000.
    EXPECT_TRUE(SameRect(RECT{5000, 5000, 10000, 10000}, workspace.GetWindow(0)->GetPlacement()));
    EXPECT_EQ(3, workspace.GetWindow(0)->GetZOrder());
    ASSERT_EQ(2u, workspace.GetWindow(0)->GetSettings().size());
    EXPECT_EQ(6, workspace.GetWindow(0)->GetSettings()[0]->GetIntValue());
    workspace.StoreWindowPlacement(CTestView(4, 8, {0, 0, 10, 10}), rcClient, 4);
    EXPECT_EQ(2, workspace.GetWindowCount());

    // A client area without size gives no position: the window is kept as a maximized one.
    CWorkspace empty;
    // Only the width is 0. One missing dimension is enough to give up the position, since scaling
    // divides by it.
    empty.StoreWindowPlacement(CTestView(4, 7, {0, 0, 500, 800}), RECT{0, 0, 0, 800}, 1);
    EXPECT_TRUE(SameRect(RECT{-1, -1, -1, -1}, empty.GetWindow(0)->GetPlacement()));
}

TEST(Workspace, FindRemoveAndStackingOrder)
{
    CWorkspace workspace;
    workspace.AddWindow(Window(1, 0, 3));
    workspace.AddWindow(Window(2, 5, -1));
    workspace.AddWindow(Window(3, 0, 1));
    // A second entry for window 2 and object 5: AddWindow does not look for an existing one, as
    // StoreWindowPlacement does.
    workspace.AddWindow(Window(2, 5, 7));

    std::vector<CWorkspaceWindowState*> arrOrdered;
    workspace.GetWindowsByZOrder(arrOrdered);
    ASSERT_EQ(4u, arrOrdered.size());
    std::vector<LONG> arrZ;
    for (const CWorkspaceWindowState* p : arrOrdered) arrZ.push_back(p->GetZOrder());
    // The highest number comes first, so -1 ends up last.
    EXPECT_EQ((std::vector<LONG>{7, 3, 1, -1}), arrZ);
    // The ordered list points at the workspace's own windows, so it is valid only as long as they
    // are not removed.
    EXPECT_EQ(workspace.GetWindow(2), arrOrdered[2]);
    // The result is the second number minus the first, 1 - 3 = -2. A negative value puts the first
    // window in front, which gives the descending order.
    EXPECT_EQ(-2, CWorkspace::CompareZOrder(workspace.GetWindow(0), workspace.GetWindow(2)));

    // The first match; the out pointer stays as it was when there is none.
    CWorkspaceWindowState* pFound = nullptr;
    ASSERT_TRUE(workspace.FindWindow(2, 5, pFound));
    EXPECT_EQ(-1, pFound->GetZOrder());
    EXPECT_FALSE(workspace.FindWindow(2, 6, pFound));
    EXPECT_EQ(workspace.GetWindow(1), pFound);
    EXPECT_EQ(nullptr, workspace.FindWindow(2, 6));

    // Removes only the first match and returns how many windows are left, so the twin with number
    // 7 is still found. A pair that does not exist also returns 3, so the result does not tell
    // whether anything was removed. pFound pointed at the removed window and must not be used
    // after this.
    EXPECT_EQ(3, workspace.RemoveWindow(2, 5));
    ASSERT_NE(nullptr, workspace.FindWindow(2, 5));
    EXPECT_EQ(7, workspace.FindWindow(2, 5)->GetZOrder());
    EXPECT_EQ(3, workspace.RemoveWindow(9, 9));
    workspace.RemoveAllWindows();
    EXPECT_EQ(0, workspace.GetWindowCount());
}

TEST(Workspace, PropertyListRoundTrip)
{
    CWorkspace workspace;
    workspace.SetId(12);
    workspace.SetName(u"Mine & yours");
    workspace.SetPreset(true);
    auto pNormal = Window(4, 33, 1);
    pNormal->SetPlacement({2500, 4000, 5000, 6000});
    pNormal->AddSetting(std::make_unique<CWorkspaceWindowSetting>(1, -1, 5));
    // The text contains "=", which separates names from values in the list, and a letter outside
    // ASCII; both have to survive the round trip.
    pNormal->AddSetting(std::make_unique<CWorkspaceWindowSetting>(3, 2, CString(u"2;Län=d;80;1;")));
    auto pOther = std::make_unique<CWorkspaceWindowSetting>(9, 9, 7);
    // Type 4 is neither integer nor text. Its type is written but not its value, so there is no
    // "Stt1:2_Value" among the expected keys, and the 7 comes back as -1.
    pOther->SetType(4);
    pNormal->AddSetting(std::move(pOther));
    workspace.AddWindow(std::move(pNormal));
    auto pMaximized = Window(5, 0, -1);
    pMaximized->SetPlacement({-1, -1, -1, -1});
    workspace.AddWindow(std::move(pMaximized));

    const CString strText = workspace.ToPropertyList();
    CPropertyList list(strText);
    CStringArray arrNames, arrValues;
    list.GetNamesAndValues(arrNames, arrValues);
    // The keys in the order they are written. Windows are numbered from 1 but the settings within
    // a window from 0, and the count of windows comes last.
    const char16_t* const arrExpected[] = {
        u"Id", u"Name", u"Del", u"Pre", u"WndID1", u"ObjID1", u"Left1", u"Top1", u"Width1", u"Height1", u"ZOrder1",
        u"Stt1_Count", u"Stt1:0_Id", u"Stt1:0_Id2", u"Stt1:0_Type", u"Stt1:0_Value", u"Stt1:1_Id", u"Stt1:1_Id2",
        u"Stt1:1_Type", u"Stt1:1_Value", u"Stt1:2_Id", u"Stt1:2_Id2", u"Stt1:2_Type", u"WndID2", u"ObjID2", u"Left2",
        u"Top2", u"Width2", u"Height2", u"ZOrder2", u"Stt2_Count", u"Count"};
    // The lengths have to agree before the loop, which indexes arrNames by the length of the
    // expected list.
    ASSERT_EQ(static_cast<INT_PTR>(std::size(arrExpected)), arrNames.GetSize());
    for (size_t i = 0; i < std::size(arrExpected); ++i) EXPECT_EQ(CString(arrExpected[i]), arrNames[static_cast<INT_PTR>(i)]) << i;
    // The list carries sizes where the rectangle has edges: 5000 - 2500 gives the width 2500. For
    // the maximized window -1 - (-1) gives 0, so its mark in the list is a position of -1 without
    // a size.
    EXPECT_EQ(2500, list.GetPropertyLong(u"Width1"));
    EXPECT_EQ(-1, list.GetPropertyLong(u"Left2"));
    EXPECT_EQ(0, list.GetPropertyLong(u"Height2"));

    CWorkspace read;
    read.FromPropertyList(strText);
    EXPECT_EQ(12, read.GetId());
    EXPECT_EQ(CString(u"Mine & yours"), read.GetName());
    EXPECT_TRUE(read.IsPreset());
    ASSERT_EQ(2, read.GetWindowCount());
    EXPECT_TRUE(SameRect(RECT{2500, 4000, 5000, 6000}, read.GetWindow(0)->GetPlacement()));
    EXPECT_TRUE(SameRect(RECT{-1, -1, -1, -1}, read.GetWindow(1)->GetPlacement()));
    EXPECT_EQ(-1, read.GetWindow(1)->GetZOrder());
    const CWorkspaceWindowSettingArray& arrSettings = read.GetWindow(0)->GetSettings();
    ASSERT_EQ(3u, arrSettings.size());
    EXPECT_EQ(5, arrSettings[0]->GetIntValue());
    EXPECT_EQ(CString(u"2;Län=d;80;1;"), arrSettings[1]->GetStringValue());
    EXPECT_EQ(-1, arrSettings[1]->GetIntValue());
    EXPECT_EQ(4, arrSettings[2]->GetType());
    EXPECT_EQ(-1, arrSettings[2]->GetIntValue());
    // Writing the result again gives the same text, key for key.
    EXPECT_EQ(strText, read.ToPropertyList());
}

TEST(Workspace, PropertyListWithMissingKeysAndOverstatedCounts)
{
    // Without "Count" there are no windows, whatever else the text holds.
    CWorkspace workspace;
    workspace.AddWindow(Window(1, 1, 1));
    // Reading replaces the windows, so the one added above is gone as well.
    workspace.FromPropertyList(CString(u"Id=3&WndID1=4"));
    EXPECT_EQ(3, workspace.GetId());
    EXPECT_EQ(0, workspace.GetWindowCount());

    // Absent window keys leave the defaults; negative top and left with no size is the maximized mark;
    // absent setting keys read as 0 (and an absent integer value as 0 too).
    workspace.FromPropertyList(CString(u"Count=2&Left1=-3&Top1=-2&Width1=0&Height1=0&Stt1_Count=1&Stt1:0_Type=0&WndID2=6&Left2=10&Width2=5"));
    ASSERT_EQ(2, workspace.GetWindowCount());
    // The -3 and -2 from the text are not kept; all four edges become -1.
    EXPECT_TRUE(SameRect(RECT{-1, -1, -1, -1}, workspace.GetWindow(0)->GetPlacement()));
    EXPECT_EQ(-1, workspace.GetWindow(0)->GetZOrder());
    ASSERT_EQ(1u, workspace.GetWindow(0)->GetSettings().size());
    const CWorkspaceWindowSetting& setting = *workspace.GetWindow(0)->GetSettings()[0];
    // These zeros differ from a default-built setting, whose Ids and integer value are -1.
    EXPECT_EQ(0, setting.GetSettingID());
    EXPECT_EQ(0, setting.GetSubSettingID());
    EXPECT_EQ(0, setting.GetIntValue());
    EXPECT_EQ(6, workspace.GetWindow(1)->GetWindowID());
    EXPECT_EQ(10, workspace.GetWindow(1)->GetLeft());
    EXPECT_EQ(5, workspace.GetWindow(1)->GetWidth());
    EXPECT_EQ(0, workspace.GetWindow(1)->GetObjectID());

    // A count that the text cannot hold asks for no more entries than the text has properties.
    workspace.FromPropertyList(CString(u"Count=2000000000&Stt1_Count=2000000000"));
    // The text has two properties, so both counts of 2000000000 are cut to 2. Without that limit a
    // short text could demand billions of entries.
    EXPECT_EQ(2, workspace.GetWindowCount());
    EXPECT_EQ(2u, workspace.GetWindow(0)->GetSettings().size());
    // A negative count is taken as none, and the two windows from the read before are dropped.
    workspace.FromPropertyList(CString(u"Count=-4"));
    EXPECT_EQ(0, workspace.GetWindowCount());
}

TEST(Workspace, ViewMixInWithoutWindow)
{
    CWorkspaceWindow view;
    EXPECT_EQ(0, view.GetWindowType());
    RECT rc = {1, 2, 3, 4};
    // Without a window the rectangle is left as it was, so a caller has to give it a value first.
    view.GetPlacement(rc);
    EXPECT_TRUE(SameRect(RECT{1, 2, 3, 4}, rc));
    EXPECT_EQ(0, view.CloseWindow());
    // Nothing is restored by default, although the view allows both restoring and saving.
    EXPECT_FALSE(view.RestoreFromWorkspace());
    EXPECT_TRUE(view.CanRestorePlacement());
    EXPECT_TRUE(view.CanSaveToWorkspace());
    CWorkspaceWindowSettingArray arrSettings;
    view.GetWorkspaceSettings(arrSettings);
    EXPECT_TRUE(arrSettings.empty());
    // Applying an empty array counts as success.
    EXPECT_TRUE(view.ApplyWorkspaceSettings(arrSettings));
}
