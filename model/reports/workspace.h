// Workspaces: saved window layouts of the administration window and the supervisor consoles. A preset is
// a named layout offered to every user and lives in the workspace registry; a user's own layout has the
// user's agent Id as its Id, is read from the configuration database when needed and is not registered.
// Positions are relative (ten-thousandths of the client area's width and height), so a layout fits any
// screen; (-1, -1, -1, -1) marks a maximized window and (0, 0, 0, 0) a minimized one.
#pragma once

#include <memory>
#include <vector>

#include "model/registry/lfobjectedit.h"
#include "model/registry/lfobjectmap.h"
#include "model/core/qelobject.h"
#include "platform/cstring.h"
#include "platform/object.h"
#include "platform/window.h"

// One view setting of a workspace window: an integer (Type 0) or a text (Type 1).
class CWorkspaceWindowSetting {
public:
    CWorkspaceWindowSetting() = default;
    CWorkspaceWindowSetting(LONG nSettingID, LONG nSubSettingID, LONG nValue)
        : m_nSettingID(nSettingID), m_nSubSettingID(nSubSettingID), m_nType(0), m_nIntValue(nValue) {}
    CWorkspaceWindowSetting(LONG nSettingID, LONG nSubSettingID, const CString& strValue)
        : m_nSettingID(nSettingID), m_nSubSettingID(nSubSettingID), m_nType(1), m_strStringValue(strValue) {}

    LONG GetSettingID() const { return m_nSettingID; }
    void SetSettingID(LONG n) { m_nSettingID = n; }
    // A sub-key, such as the column number.
    LONG GetSubSettingID() const { return m_nSubSettingID; }
    void SetSubSettingID(LONG n) { m_nSubSettingID = n; }
    LONG GetType() const { return m_nType; }
    void SetType(LONG n) { m_nType = n; }
    LONG GetIntValue() const { return m_nIntValue; }
    void SetIntValue(LONG n) { m_nIntValue = n; }
    const CString& GetStringValue() const { return m_strStringValue; }
    void SetStringValue(const CString& str) { m_strStringValue = str; }

private:
    LONG m_nSettingID = -1;
    LONG m_nSubSettingID = -1;
    LONG m_nType = 0;
    LONG m_nIntValue = -1;
    CString m_strStringValue;
};

using CWorkspaceWindowSettingArray = std::vector<std::unique_ptr<CWorkspaceWindowSetting>>;

// The first setting with both ids, or null.
CWorkspaceWindowSetting* FindWorkspaceWindowSetting(const CWorkspaceWindowSettingArray& arrSettings, LONG nSettingID,
                                                    LONG nSubSettingID);
CWorkspaceWindowSettingArray CopyWorkspaceWindowSettings(const CWorkspaceWindowSettingArray& arrSettings);

// One window of a workspace: the kind of view, the object it shows, its placement, its place in the
// stacking order (1 the topmost open window, -1 not open) and its view settings.
class CWorkspaceWindowState : public CObject {
public:
    CWorkspaceWindowState() = default;
    CWorkspaceWindowState(const CWorkspaceWindowState& other);
    CWorkspaceWindowState& operator=(const CWorkspaceWindowState& other);
    ~CWorkspaceWindowState() override = default;

    LONG GetWindowID() const { return m_nWindowID; }
    void SetWindowID(LONG n) { m_nWindowID = n; }
    LONG GetObjectID() const { return m_nObjectID; }
    void SetObjectID(LONG n) { m_nObjectID = n; }
    LONG GetZOrder() const { return m_nZOrder; }
    void SetZOrder(LONG n) { m_nZOrder = n; }

    const RECT& GetPlacement() const { return m_rcPlacement; }
    void SetPlacement(const RECT& rc) { m_rcPlacement = rc; }
    LONG GetLeft() const { return m_rcPlacement.left; }
    LONG GetTop() const { return m_rcPlacement.top; }
    LONG GetWidth() const { return m_rcPlacement.right - m_rcPlacement.left; }
    LONG GetHeight() const { return m_rcPlacement.bottom - m_rcPlacement.top; }
    void SetLeft(LONG n) { m_rcPlacement.left = n; }
    void SetTop(LONG n) { m_rcPlacement.top = n; }
    // Relative to the left and top set before.
    void SetWidth(LONG n) { m_rcPlacement.right = m_rcPlacement.left + n; }
    void SetHeight(LONG n) { m_rcPlacement.bottom = m_rcPlacement.top + n; }

    const CWorkspaceWindowSettingArray& GetSettings() const { return m_arrSettings; }
    void SetSettings(CWorkspaceWindowSettingArray&& arrSettings) { m_arrSettings = std::move(arrSettings); }
    void AddSetting(std::unique_ptr<CWorkspaceWindowSetting> pSetting) { m_arrSettings.push_back(std::move(pSetting)); }

private:
    LONG m_nWindowID = 0;
    LONG m_nObjectID = 0;
    RECT m_rcPlacement = {0, 0, 0, 0};
    LONG m_nZOrder = -1;
    CWorkspaceWindowSettingArray m_arrSettings;
};

// The mix-in of every view that takes part in workspaces: which kind of view (WindowType; 0 takes no
// part) shows which object, and the view's placement and settings. The views override what depends on
// their window; the base belongs to no window.
class CWorkspaceWindow {
public:
    CWorkspaceWindow() = default;
    CWorkspaceWindow(LONG nWindowType, LONG nObjectID) : m_nWindowType(nWindowType), m_nObjectID(nObjectID) {}
    virtual ~CWorkspaceWindow() = default;

    // The frame's rectangle in the client area's coordinates, or the maximized or minimized mark; the
    // rectangle is left as it was when there is no window.
    virtual void GetPlacement(RECT& rc) const;
    virtual bool CanRestorePlacement() const { return true; }
    virtual bool CanSaveToWorkspace() const { return true; }
    // The result of closing the view's frame; 0 without a window.
    virtual int CloseWindow() { return 0; }
    // The main frame applies and records the layouts of its views; without one there is nothing to apply
    // (false) and nothing to record.
    virtual bool RestoreFromWorkspace();
    virtual void SaveToWorkspace(bool bOpen);
    // Appends the view's settings; the base has none.
    virtual void GetWorkspaceSettings(CWorkspaceWindowSettingArray& arrSettings) const;
    virtual bool ApplyWorkspaceSettings(const CWorkspaceWindowSettingArray& arrSettings);

    LONG GetWindowType() const { return m_nWindowType; }
    void SetWindowType(LONG n) { m_nWindowType = n; }
    LONG GetObjectID() const { return m_nObjectID; }
    void SetObjectID(LONG n) { m_nObjectID = n; }

protected:
    LONG m_nWindowType = 0;
    LONG m_nObjectID = 0;
};

// A stored window layout. It has no object type of its own (the default, -1) and no run-time state.
class CWorkspace : public CQelObject, public CLFObjectMapClass<CWorkspace, CWorkspace> {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CWorkspace, CWorkspace>::GetName;

    CWorkspace();
    // The root object's values, the preset flag and deep copies of the windows.
    CWorkspace(const CWorkspace& other);
    CWorkspace& operator=(const CWorkspace& other);
    ~CWorkspace() override = default;

    CString ToPropertyList() const override;
    // Replaces Id, Name, Deleted, the preset flag and the windows; a key that is absent leaves its field.
    void FromPropertyList(const CString& strText) override;

    bool IsPreset() const { return m_bPreset; }
    void SetPreset(bool bPreset) { m_bPreset = bPreset; }

    // Takes the other's preset flag and replaces the windows by copies of the other's.
    void CopyWindows(const CWorkspace& other);
    // The workspace owns the entry from then on; its index.
    int AddWindow(std::unique_ptr<CWorkspaceWindowState> pWindow);
    int GetWindowCount() const { return static_cast<int>(m_arrWindows.size()); }
    CWorkspaceWindowState* GetWindow(int nIndex) const;
    // The first entry with both ids; pWindow is left as it was when there is none.
    bool FindWindow(LONG nWindowID, LONG nObjectID, CWorkspaceWindowState*& pWindow) const;
    CWorkspaceWindowState* FindWindow(LONG nWindowID, LONG nObjectID) const;
    // Records the view's placement, in relative units of the client area, its settings and ZOrder, in the
    // entry of its ids (made when missing).
    void StoreWindowPlacement(const CWorkspaceWindow& view, const RECT& rcClient, LONG nZOrder);
    // Deletes the first entry with both ids; the number of entries left.
    int RemoveWindow(LONG nWindowID, LONG nObjectID);
    void RemoveAllWindows() { m_arrWindows.clear(); }
    // The entries (not copies), the higher ZOrder first.
    void GetWindowsByZOrder(std::vector<CWorkspaceWindowState*>& arrWindows) const;
    // ZOrder of the second minus ZOrder of the first.
    static int CompareZOrder(const CWorkspaceWindowState* pFirst, const CWorkspaceWindowState* pSecond);

private:
    std::vector<std::unique_ptr<CWorkspaceWindowState>> m_arrWindows;
    bool m_bPreset = false;
};

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CWorkspace>;
extern template class CLFObjectMapAccess<CWorkspace>;
extern template class CLFObjectLoop<CWorkspace>;
extern template class CLFObjectEdit<CWorkspace>;
extern template class CLFObjectMapClassBase<CWorkspace, CWorkspace>;
extern template class CLFObjectMapClass<CWorkspace, CWorkspace>;
