// Workspaces: the presets, the users' own window layouts, and the conversion of the older window profiles
// into presets.
#include <algorithm>
#include <cstdint>
#include <memory>

#include "model/reports/workspace.h"
#include "platform/muldiv.h"
#include "server/configdb/configrecord.h"
#include "server/configdb/qeldbodbc.h"
#include "server/configdb/qryprofile.h"
#include "server/configdb/qryprofilewindow.h"
#include "server/configdb/qryworkspace.h"
#include "server/configdb/qryworkspacewindow.h"
#include "server/configdb/qryworkspacewindowsettings.h"

namespace {

// Window positions and sizes are stored in ten-thousandths of a reference area: a left edge of 480
// in a width of 1920 becomes 480 * 10000 / 1920 = 2500.
constexpr LONG kRelativeUnits = 10000;
// A text setting of this length or more is stored empty.
constexpr int kMaxStringValue = 4096;

// The window of the current row, with the settings that the settings binding, filtered on it, holds.
std::unique_ptr<CWorkspaceWindowState> WindowFromRows(const CQryWorkspaceWindow& rsWindow, CQryWorkspaceWindowSettings& rsSettings)
{
    auto pWindow = std::make_unique<CWorkspaceWindowState>();
    pWindow->SetWindowID(rsWindow.m_WindowID);
    pWindow->SetObjectID(rsWindow.m_ObjectID);
    pWindow->SetLeft(rsWindow.m_RelativeLeft);
    pWindow->SetTop(rsWindow.m_RelativeTop);
    pWindow->SetWidth(rsWindow.m_RelativeWidth);
    pWindow->SetHeight(rsWindow.m_RelativeHeight);
    pWindow->SetZOrder(rsWindow.m_ZOrder);
    CWorkspaceWindowSettingArray arrSettings;
    // Reads the settings binding to its end, so the caller has to filter it anew for each window.
    for (; !rsSettings.IsEOF(); rsSettings.MoveNext()) {
        auto pSetting = std::make_unique<CWorkspaceWindowSetting>();
        pSetting->SetSettingID(rsSettings.m_SettingID);
        pSetting->SetSubSettingID(rsSettings.m_SubSettingID);
        pSetting->SetType(rsSettings.m_Type);
        // A type of neither kind keeps both values at their defaults.
        if (rsSettings.m_Type == 0)
            pSetting->SetIntValue(rsSettings.m_IntValue);
        else if (rsSettings.m_Type == 1)
            pSetting->SetStringValue(rsSettings.m_StringValue);
        arrSettings.push_back(std::move(pSetting));
    }
    // The array holds unique pointers, so it is moved: the window takes over the settings.
    pWindow->SetSettings(std::move(arrSettings));
    return pWindow;
}

}  // namespace

// Rebuilds the presets in memory from the database. The bindings for windows and settings are
// created once and filtered again for each preset and window. An error is reported and gives
// false, with the presets added up to then still in place.
bool CQelDbODBC::GetWorkspaceList()
{
    const CString strOperation = QelDbOperationName(u"GetWorkspaceList");
    try {
        CWorkspace::EraseAll();
        CQryWorkspace rsPreset(&m_database);
        rsPreset.Open();
        // An empty preset table means the older profiles have not been converted yet. The
        // conversion also adds the workspaces in memory, so nothing is read again here. Once it
        // has stored presets, later loads take the path below.
        if (rsPreset.IsEOF()) {
            rsPreset.Close();
            ConvertProfilesToPresets(strOperation);
            return true;
        }
        CQryWorkspaceWindow rsWindow(&m_database);
        CQryWorkspaceWindowSettings rsSettings(&m_database);
        for (; !rsPreset.IsEOF(); rsPreset.MoveNext()) {
            auto pWorkspace = std::make_shared<CWorkspace>();
            pWorkspace->SetId(rsPreset.m_PresetID);
            pWorkspace->SetName(rsPreset.m_PresetName);
            pWorkspace->SetPreset(true);
            rsWindow.FilterByPresetID(pWorkspace->GetId());
            for (; !rsWindow.IsEOF(); rsWindow.MoveNext()) {
                // Settings are found by window id and object id together, so two windows with the
                // same window id but different objects keep separate settings.
                rsSettings.FilterByPresetIDAndWindowIDAndObjectID(pWorkspace->GetId(), rsWindow.m_WindowID, rsWindow.m_ObjectID);
                pWorkspace->AddWindow(WindowFromRows(rsWindow, rsSettings));
            }
            CWorkspace::Add(pWorkspace, true);
        }
        rsWindow.Close();
        rsPreset.Close();
        return true;
    } catch (...) {
        ReportCaughtError(strOperation);
        return false;
    }
}

// Gives each profile a preset with the same id, stores its windows in relative units and adds the
// same workspace in memory. The steps share no transaction: a preset row that cannot be inserted
// is logged, and its windows are still converted.
void CQelDbODBC::ConvertProfilesToPresets(const CString& strOperation)
{
    CDbConnection& conn = m_database.GetConnection();
    // The profile's name comes from the database: it reaches the statement as a bound value.
    auto pInsertPreset = conn.Prepare(conn.GetDialect().TranslateFragment(
        CString(u"INSERT INTO [WorkspacePresets]([PresetID],[PresetName]) VALUES(?,?)")));
    // Stays 0 when no preset with a positive id was inserted; the identity is then left alone.
    LONG nHighestId = 0;
    CQryProfile rsProfile(&m_database);
    rsProfile.Open();
    for (; !rsProfile.IsEOF(); rsProfile.MoveNext()) {
        auto pWorkspace = std::make_shared<CWorkspace>();
        pWorkspace->SetId(rsProfile.m_ProfileID);
        pWorkspace->SetName(rsProfile.m_ProfileName);
        pWorkspace->SetPreset(true);
        try {
            pInsertPreset->BindInt(0, rsProfile.m_ProfileID);
            pInsertPreset->BindText(1, rsProfile.m_ProfileName.view());
            pInsertPreset->Execute();
            // Reached only when the insert succeeded, so a failed profile's id does not raise the
            // identity.
            nHighestId = std::max(nHighestId, rsProfile.m_ProfileID);
        } catch (...) {
            // As any statement of the conversion: reported, and the conversion goes on.
            LogCaughtError(strOperation);
        }

        CQryProfileWindow rsWindow(&m_database);
        rsWindow.FilterByProfileID(rsProfile.m_ProfileID);
        rsWindow.Open();
        LONG nRefWidth = rsProfile.m_RefWidth;
        LONG nRefHeight = rsProfile.m_RefHeight;
        // The height alone decides whether the stored reference counts; when it is NULL, both
        // values are worked out from the windows.
        if (rsProfile.IsFieldNull(&rsProfile.m_RefHeight)) {
            // Without a stored reference, the area the windows reach.
            int64_t nReachX = 0;
            // The sums are 64-bit because a left edge plus a width can exceed a LONG. Windows
            // spanning 0 to 800 and 600 to 1280 give a reach of 1280.
            int64_t nReachY = 0;
            for (; !rsWindow.IsEOF(); rsWindow.MoveNext()) {
                nReachX = std::max(nReachX, int64_t(rsWindow.m_Left) + rsWindow.m_Width);
                nReachY = std::max(nReachY, int64_t(rsWindow.m_Top) + rsWindow.m_Height);
            }
            // Cuts the reach back to what a LONG holds: 2147483000 + 1000 would be 2147484000,
            // which is above INT32_MAX and becomes 2147483647.
            nRefWidth = static_cast<LONG>(std::min<int64_t>(nReachX, INT32_MAX));
            nRefHeight = static_cast<LONG>(std::min<int64_t>(nReachY, INT32_MAX));
            // The loop above ran to the end, so the binding returns to the first row for the
            // conversion. An empty result is at both its beginning and its end, and has no first
            // row to move to.
            if (!rsWindow.IsBOF() || !rsWindow.IsEOF()) rsWindow.MoveFirst();
        }
        for (; !rsWindow.IsEOF(); rsWindow.MoveNext()) {
            auto pWindow = std::make_unique<CWorkspaceWindowState>();
            pWindow->SetZOrder(rsWindow.m_ZOrder);
            pWindow->SetWindowID(rsWindow.m_WindowID);
            // Horizontal values are scaled by the reference width, vertical ones by the height. In
            // a 1920 x 1080 area, a window at 960, 270 gets left 5000 and top 2500.
            pWindow->SetLeft(MulDiv(rsWindow.m_Left, kRelativeUnits, nRefWidth));
            pWindow->SetTop(MulDiv(rsWindow.m_Top, kRelativeUnits, nRefHeight));
            pWindow->SetHeight(MulDiv(rsWindow.m_Height, kRelativeUnits, nRefHeight));
            pWindow->SetWidth(MulDiv(rsWindow.m_Width, kRelativeUnits, nRefWidth));
            CString strSql;
            // Only integers are formatted in, so nothing needs binding as the name did. The agent
            // id is -1 because the row belongs to a preset, and the converted windows carry no
            // object, also written as -1.
            strSql.Format(u"INSERT INTO [WorkspaceWindows]([AgentID], [PresetID], [WindowID], [ObjectID], [RelativeLeft], "
                          u"[RelativeTop], [RelativeWidth], [RelativeHeight], [ZOrder]) VALUES(-1, %ld, %ld, -1, %ld, %ld, %ld, %ld, %d)",
                          pWorkspace->GetId(), pWindow->GetWindowID(), pWindow->GetLeft(), pWindow->GetTop(), pWindow->GetWidth(),
                          pWindow->GetHeight(), pWindow->GetZOrder());
            ExecuteSQL(strSql, strOperation);
            pWorkspace->AddWindow(std::move(pWindow));
        }
        rsWindow.Close();
        CWorkspace::Add(pWorkspace, true);
    }
    rsProfile.Close();
    // The presets took the profiles' Ids: new presets are numbered after them.
    if (nHighestId > 0) {
        for (const CString& strSql : conn.GetDialect().RaiseIdentity(CString(u"WorkspacePresets"), CString(u"PresetID"), nHighestId))
            ExecuteSQL(strSql, strOperation);
    }
}

bool CQelDbODBC::GetWorkspaceFromAgent(LONG nAgentId, CWorkspace& workspace)
{
    try {
        workspace.SetPreset(false);
        // A user's layout has no row of its own in the preset table; it takes the agent's id, and
        // its windows are found by that.
        workspace.SetId(nAgentId);
        CQryWorkspaceWindow rsWindow(&m_database);
        CQryWorkspaceWindowSettings rsSettings(&m_database);
        rsWindow.FilterByAgentID(nAgentId);
        // Windows are added to those the workspace already holds. An agent without stored rows
        // adds none, and the result is still true.
        for (; !rsWindow.IsEOF(); rsWindow.MoveNext()) {
            rsSettings.FilterByAgentIDAndWindowIDAndObjectID(nAgentId, rsWindow.m_WindowID, rsWindow.m_ObjectID);
            workspace.AddWindow(WindowFromRows(rsWindow, rsSettings));
        }
        rsWindow.Close();
        return true;
    } catch (...) {
        ReportCaughtError(QelDbOperationName(u"GetWorkspaceFromAgent"));
        return false;
    }
}

// Replaces everything stored for one owner. For a preset, its own row is settled first, then the
// windows and settings are deleted and written again. For a user's layout nAgentId is the owner
// and there is only the second part. A workspace marked as deleted stops after the deletes.
bool CQelDbODBC::SaveWorkspace(CWorkspace& workspace, LONG nAgentId)
{
    try {
        // The old rows go and the new ones come together: a failure keeps the layout as it was.
        RunInTransaction(m_database, [&] {
            const bool bPreset = workspace.IsPreset();
            if (bPreset) {
                CQryWorkspace rs(&m_database);
                rs.FilterByPresetID(workspace.GetId());
                rs.Open();
                const bool bNew = rs.IsEOF();
                // Four cases: a stored preset marked as deleted loses its row, one not marked is
                // edited, a new one is added, and a new one already marked as deleted touches
                // nothing.
                if (!bNew && workspace.IsDeleted()) {
                    rs.Delete();
                } else if (!workspace.IsDeleted()) {
                    if (bNew)
                        rs.AddNew();
                    else
                        rs.Edit();
                    rs.m_PresetName = workspace.GetName();
                    rs.Update();
                    if (bNew) {
                        // The identity the database gave the row.
                        rs.MoveLast();
                        // This has to happen before nOwner is read below: the window and setting
                        // rows of a new preset are stored under the id set here.
                        workspace.SetId(rs.m_PresetID);
                    }
                }
                rs.Close();
            }
            const LONG nOwner = bPreset ? workspace.GetId() : nAgentId;
            const char16_t* pszOwnerColumn = bPreset ? u"PresetID" : u"AgentID";
            CString strSql;
            strSql.Format(u"DELETE FROM [WorkspaceWindows] WHERE [%s]=%ld;\nDELETE FROM [WorkspaceWindowsSettings] WHERE [%s]=%ld;\n",
                          pszOwnerColumn, nOwner, pszOwnerColumn, nOwner);
            ExecuteBracketed(m_database, strSql);
            // Leaves only the lambda, so deleting a workspace also returns true.
            if (workspace.IsDeleted()) return;

            CQryWorkspaceWindow rsWindow(&m_database);
            CQryWorkspaceWindowSettings rsSettings(&m_database);
            // The owner's rows are gone: the bindings open on none of the tables' rows.
            rsWindow.m_strFilter.Format(u"[%s]=%ld", pszOwnerColumn, nOwner);
            rsWindow.Open();
            // Both tables name their owner columns alike, so one filter text serves for both.
            rsSettings.m_strFilter = rsWindow.m_strFilter;
            rsSettings.Open();
            for (int i = 0; i < workspace.GetWindowCount(); ++i) {
                // The workspace keeps ownership of the window; the pointer is only read here.
                const CWorkspaceWindowState* pWindow = workspace.GetWindow(i);
                // A preset keeps only the windows that are open.
                if (bPreset && pWindow->GetZOrder() < 0) continue;
                rsWindow.AddNew();
                (bPreset ? rsWindow.m_PresetID : rsWindow.m_AgentID) = nOwner;
                rsWindow.m_WindowID = pWindow->GetWindowID();
                rsWindow.m_ObjectID = pWindow->GetObjectID();
                rsWindow.m_RelativeLeft = pWindow->GetLeft();
                rsWindow.m_RelativeTop = pWindow->GetTop();
                rsWindow.m_RelativeWidth = pWindow->GetWidth();
                rsWindow.m_RelativeHeight = pWindow->GetHeight();
                rsWindow.m_ZOrder = pWindow->GetZOrder();
                rsWindow.Update();
                // Each setting repeats its window's owner, window id and object id, the key by
                // which the load finds it again.
                for (const auto& pSetting : pWindow->GetSettings()) {
                    rsSettings.AddNew();
                    (bPreset ? rsSettings.m_PresetID : rsSettings.m_AgentID) = nOwner;
                    rsSettings.m_WindowID = pWindow->GetWindowID();
                    rsSettings.m_ObjectID = pWindow->GetObjectID();
                    rsSettings.m_SettingID = pSetting->GetSettingID();
                    rsSettings.m_SubSettingID = pSetting->GetSubSettingID();
                    rsSettings.m_Type = pSetting->GetType();
                    // Both values are written whatever the type; WindowFromRows picks one of them
                    // by type when it loads.
                    rsSettings.m_IntValue = pSetting->GetIntValue();
                    const CString& strValue = pSetting->GetStringValue();
                    // A text of 4095 characters is stored whole, one of 4096 is stored empty
                    // rather than cut, and no error is raised.
                    rsSettings.m_StringValue = strValue.GetLength() < kMaxStringValue ? strValue : CString();
                    rsSettings.Update();
                }
            }
            rsSettings.Close();
            rsWindow.Close();
        });
        return true;
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"SaveWorkspace"));
        return false;
    }
}

// Removes the preset's row, windows and settings in one transaction, so a failure cannot leave
// windows without their preset. Only the database is changed: the workspace in memory is left to
// the caller. An id that is not stored deletes nothing and still returns true.
bool CQelDbODBC::DeleteWorkspace(LONG nPresetId)
{
    try {
        RunInTransaction(m_database, [&] {
            CString strSql;
            strSql.Format(u"DELETE FROM [WorkspacePresets] WHERE [PresetID]=%ld;\nDELETE FROM [WorkspaceWindows] WHERE [PresetID]=%ld;\n"
                          u"DELETE FROM [WorkspaceWindowsSettings] WHERE [PresetID]=%ld;\n",
                          nPresetId, nPresetId, nPresetId);
            ExecuteBracketed(m_database, strSql);
        });
        return true;
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"DeleteWorkspace"));
        return false;
    }
}
