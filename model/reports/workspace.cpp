/*
 * Turns window layouts into stored text and back, and keeps a workspace's list of window entries.
 * StoreWindowPlacement asks a view for its rectangle and settings, scales the rectangle to the
 * client area and files both under the view's type and object Id. ToPropertyList writes the
 * entries as numbered keys and FromPropertyList rebuilds them from the same keys, so the two must
 * change together. Entries and settings are held by unique_ptr, so copies are made element by
 * element, while the Find and Get methods lend out pointers that the workspace still owns.
 */
#include "model/reports/workspace.h"

#include <algorithm>
#include <cstdint>

#include "model/core/objectpropertylist.h"
#include "platform/debug.h"
#include "platform/muldiv.h"
#include "tevcmn/propertylist.h"

namespace {

// The full client width or height in relative units: a left edge at 200 in an area 800 wide is
// stored as 200 * 10000 / 800 = 2500.
constexpr LONG kRelativeUnits = 10000;
constexpr RECT kMaximized = {-1, -1, -1, -1};

// All four edges must be -1; a window merely pushed one pixel past the top left corner has other
// right and bottom edges and stays an ordinary rectangle.
bool IsMaximizedMark(const RECT& rc)
{
    return rc.left == -1 && rc.top == -1 && rc.right == -1 && rc.bottom == -1;
}

CString Key(const char16_t* pszFormat, LONG n)
{
    CString strKey;
    strKey.Format(pszFormat, n);
    return strKey;
}

CString Key(const char16_t* pszFormat, LONG n, LONG i)
{
    CString strKey;
    strKey.Format(pszFormat, n, i);
    return strKey;
}

// A count from a text never asks for more entries than the text holds properties: each entry that was
// written has keys of its own, so a larger count is no list that was written, and it must not drive the
// work.
LONG BoundedCount(const CPropertyList& list, const char16_t* pszKey)
{
    const LONG nCount = list.GetPropertyLong(pszKey, 0);
    // A negative count becomes 0, and a count of 1000000 in a text of 12 properties becomes 12.
    // Callers use the result both to reserve memory and to bound their loops.
    return std::clamp<LONG>(nCount, 0, list.GetCount());
}

}  // namespace

// ---- Settings and window states -------------------------------------------------------------------------

CWorkspaceWindowSetting* FindWorkspaceWindowSetting(const CWorkspaceWindowSettingArray& arrSettings, LONG nSettingID,
                                                    LONG nSubSettingID)
{
    // A linear search that tolerates null entries. The array still owns the setting it returns, so
    // the pointer ends with the array or its replacement.
    for (const auto& pSetting : arrSettings) {
        if (pSetting && pSetting->GetSettingID() == nSettingID && pSetting->GetSubSettingID() == nSubSettingID)
            return pSetting.get();
    }
    return nullptr;
}

// Null entries are dropped, so the copy can be shorter than the source and indexes need not match.
CWorkspaceWindowSettingArray CopyWorkspaceWindowSettings(const CWorkspaceWindowSettingArray& arrSettings)
{
    CWorkspaceWindowSettingArray arrCopy;
    arrCopy.reserve(arrSettings.size());
    for (const auto& pSetting : arrSettings)
        if (pSetting) arrCopy.push_back(std::make_unique<CWorkspaceWindowSetting>(*pSetting));
    return arrCopy;
}

// Written out because an array of unique_ptr can't be copied by the compiler; each setting is
// cloned, so the two states share nothing.
CWorkspaceWindowState::CWorkspaceWindowState(const CWorkspaceWindowState& other)
    : CObject(other),
      m_nWindowID(other.m_nWindowID),
      m_nObjectID(other.m_nObjectID),
      m_rcPlacement(other.m_rcPlacement),
      m_nZOrder(other.m_nZOrder),
      m_arrSettings(CopyWorkspaceWindowSettings(other.m_arrSettings))
{
}

CWorkspaceWindowState& CWorkspaceWindowState::operator=(const CWorkspaceWindowState& other)
{
    if (this != &other) {
        m_nWindowID = other.m_nWindowID;
        m_nObjectID = other.m_nObjectID;
        m_rcPlacement = other.m_rcPlacement;
        m_nZOrder = other.m_nZOrder;
        // The copy is complete before the old settings are released.
        m_arrSettings = CopyWorkspaceWindowSettings(other.m_arrSettings);
    }
    return *this;
}

// ---- The view mix-in ------------------------------------------------------------------------------------

void CWorkspaceWindow::GetPlacement(RECT& /*rc*/) const {}

bool CWorkspaceWindow::RestoreFromWorkspace()
{
    return false;
}

void CWorkspaceWindow::SaveToWorkspace(bool /*bOpen*/) {}

void CWorkspaceWindow::GetWorkspaceSettings(CWorkspaceWindowSettingArray& /*arrSettings*/) const {}

// The base has no settings to apply and counts that as success, unlike RestoreFromWorkspace, whose
// false means that no layout was applied.
bool CWorkspaceWindow::ApplyWorkspaceSettings(const CWorkspaceWindowSettingArray& /*arrSettings*/)
{
    return true;
}

// ---- CWorkspace -----------------------------------------------------------------------------------------

CWorkspace::CWorkspace()
{
    m_bUseSharedState = false;
}

// The bases copy their own values first; the window array can't be copied by member, so
// CopyWindows clones it.
CWorkspace::CWorkspace(const CWorkspace& other) : CQelObject(other), CLFObjectMapClass<CWorkspace, CWorkspace>(other)
{
    CopyWindows(other);
}

CWorkspace& CWorkspace::operator=(const CWorkspace& other)
{
    if (this != &other) {
        CQelObject::operator=(other);
        CopyWindows(other);
    }
    return *this;
}

void CWorkspace::CopyWindows(const CWorkspace& other)
{
    m_bPreset = other.m_bPreset;
    // Needed because the clear below would destroy the very entries that the loop then copies.
    if (this == &other) return;
    m_arrWindows.clear();
    m_arrWindows.reserve(other.m_arrWindows.size());
    for (const auto& pWindow : other.m_arrWindows) m_arrWindows.push_back(std::make_unique<CWorkspaceWindowState>(*pWindow));
}

int CWorkspace::AddWindow(std::unique_ptr<CWorkspaceWindowState> pWindow)
{
    ASSERT(pWindow);
    // Null is kept out of the array here, because searching, copying and writing the entries use
    // each pointer without a check.
    if (!pWindow) return -1;
    m_arrWindows.push_back(std::move(pWindow));
    return GetWindowCount() - 1;
}

CWorkspaceWindowState* CWorkspace::GetWindow(int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetWindowCount()) {
        ASSERT(!"GetWindow: no entry at the index");
        return nullptr;
    }
    return m_arrWindows[static_cast<size_t>(nIndex)].get();
}

// With duplicate ids, which AddWindow doesn't prevent, the earliest entry added wins.
CWorkspaceWindowState* CWorkspace::FindWindow(LONG nWindowID, LONG nObjectID) const
{
    for (const auto& pWindow : m_arrWindows) {
        if (pWindow->GetWindowID() == nWindowID && pWindow->GetObjectID() == nObjectID) return pWindow.get();
    }
    return nullptr;
}

// Leaves pWindow untouched on a miss, so a caller's default survives; the search itself is the
// two-argument form.
bool CWorkspace::FindWindow(LONG nWindowID, LONG nObjectID, CWorkspaceWindowState*& pWindow) const
{
    CWorkspaceWindowState* pFound = FindWindow(nWindowID, nObjectID);
    if (!pFound) return false;
    pWindow = pFound;
    return true;
}

void CWorkspace::StoreWindowPlacement(const CWorkspaceWindow& view, const RECT& rcClient, LONG nZOrder)
{
    // Zeros cover a view that has no window and leaves the rectangle alone; they are also the
    // minimized mark, which scaling keeps at (0, 0, 0, 0).
    RECT rc = {0, 0, 0, 0};
    view.GetPlacement(rc);
    const LONG nWidth = rcClient.right - rcClient.left;
    const LONG nHeight = rcClient.bottom - rcClient.top;
    RECT rcRelative = kMaximized;
    // A client area without size gives no relative position: such a window is kept as a maximized one,
    // which fits whatever area the layout is applied to.
    if (!IsMaximizedMark(rc) && nWidth != 0 && nHeight != 0) {
        const LONG nLeft = MulDiv(rc.left, kRelativeUnits, nWidth);
        const LONG nTop = MulDiv(rc.top, kRelativeUnits, nHeight);
        // The size is scaled by itself and added to the scaled corner. Left 200 and right 600 in a
        // width of 800 give 2500 and 2500 + 5000 = 7500.
        rcRelative = {nLeft, nTop, nLeft + MulDiv(rc.right - rc.left, kRelativeUnits, nWidth),
                      nTop + MulDiv(rc.bottom - rc.top, kRelativeUnits, nHeight)};
    }
    CWorkspaceWindowSettingArray arrSettings;
    view.GetWorkspaceSettings(arrSettings);

    // Type and object Id together are the identity of an entry, so storing the same view again
    // updates its entry instead of adding another.
    CWorkspaceWindowState* pWindow = FindWindow(view.GetWindowType(), view.GetObjectID());
    if (!pWindow) {
        auto pNew = std::make_unique<CWorkspaceWindowState>();
        pNew->SetWindowID(view.GetWindowType());
        pNew->SetObjectID(view.GetObjectID());
        // The raw pointer stays good after the move: ownership passes to the array, but the object
        // itself doesn't change its address.
        pWindow = pNew.get();
        m_arrWindows.push_back(std::move(pNew));
    }
    pWindow->SetPlacement(rcRelative);
    // Replaces the whole set, so a setting the view no longer reports disappears from the layout.
    pWindow->SetSettings(CopyWorkspaceWindowSettings(arrSettings));
    pWindow->SetZOrder(nZOrder);
}

// The count comes back unchanged when nothing matched. Later entries move up by one index, and
// pointers to the removed entry become invalid.
int CWorkspace::RemoveWindow(LONG nWindowID, LONG nObjectID)
{
    auto it = std::find_if(m_arrWindows.begin(), m_arrWindows.end(), [&](const auto& pWindow) {
        return pWindow->GetWindowID() == nWindowID && pWindow->GetObjectID() == nObjectID;
    });
    if (it != m_arrWindows.end()) m_arrWindows.erase(it);
    return GetWindowCount();
}

int CWorkspace::CompareZOrder(const CWorkspaceWindowState* pFirst, const CWorkspaceWindowState* pSecond)
{
    ASSERT(pFirst && pSecond);
    if (!pFirst || !pSecond) return 0;
    // Taken in 64 bits since the difference of two LONG values can overflow 32. For ZOrder 3 and 1
    // it is 1 - 3 = -2, which sorts the 3 first.
    const int64_t nDifference = int64_t(pSecond->GetZOrder()) - pFirst->GetZOrder();
    return static_cast<int>(std::clamp<int64_t>(nDifference, INT32_MIN, INT32_MAX));
}

void CWorkspace::GetWindowsByZOrder(std::vector<CWorkspaceWindowState*>& arrWindows) const
{
    arrWindows.clear();
    for (const auto& pWindow : m_arrWindows) arrWindows.push_back(pWindow.get());
    // ZOrders 1, -1 and 3 come out as 3, 1, -1. The stable sort keeps windows of equal ZOrder,
    // such as several that are not open at -1, in their stored order.
    std::stable_sort(arrWindows.begin(), arrWindows.end(),
                     [](const CWorkspaceWindowState* pA, const CWorkspaceWindowState* pB) { return CompareZOrder(pA, pB) < 0; });
}

// ---- Property-list form ---------------------------------------------------------------------------------

CString CWorkspace::ToPropertyList() const
{
    CPropertyList list;
    list.SetProperty(u"Id", static_cast<int32_t>(m_nId));
    list.SetProperty(u"Name", m_strName);
    list.SetProperty(u"Del", m_bDeleted);
    list.SetProperty(u"Pre", m_bPreset);
    // Windows are numbered from 1 and their settings from 0: the first window has WndID1 and its
    // first setting Stt1:0_Id. The reader counts the same way.
    LONG n = 0;
    for (const auto& pWindow : m_arrWindows) {
        ++n;
        list.SetProperty(Key(u"WndID%d", n), static_cast<int32_t>(pWindow->GetWindowID()));
        list.SetProperty(Key(u"ObjID%d", n), static_cast<int32_t>(pWindow->GetObjectID()));
        list.SetProperty(Key(u"Left%d", n), static_cast<int32_t>(pWindow->GetLeft()));
        list.SetProperty(Key(u"Top%d", n), static_cast<int32_t>(pWindow->GetTop()));
        // Size is stored rather than the right and bottom edges, so a maximized window is written
        // as Left -1, Top -1, Width 0, Height 0.
        list.SetProperty(Key(u"Width%d", n), static_cast<int32_t>(pWindow->GetWidth()));
        list.SetProperty(Key(u"Height%d", n), static_cast<int32_t>(pWindow->GetHeight()));
        list.SetProperty(Key(u"ZOrder%d", n), static_cast<int32_t>(pWindow->GetZOrder()));
        const CWorkspaceWindowSettingArray& arrSettings = pWindow->GetSettings();
        list.SetProperty(Key(u"Stt%ld_Count", n), static_cast<int32_t>(arrSettings.size()));
        LONG i = 0;
        for (const auto& pSetting : arrSettings) {
            list.SetProperty(Key(u"Stt%ld:%ld_Id", n, i), static_cast<int32_t>(pSetting->GetSettingID()));
            list.SetProperty(Key(u"Stt%ld:%ld_Id2", n, i), static_cast<int32_t>(pSetting->GetSubSettingID()));
            list.SetProperty(Key(u"Stt%ld:%ld_Type", n, i), static_cast<int32_t>(pSetting->GetType()));
            // A setting of another type keeps its ids and type but gets no value key.
            if (pSetting->GetType() == 0)
                list.SetProperty(Key(u"Stt%ld:%ld_Value", n, i), static_cast<int32_t>(pSetting->GetIntValue()));
            else if (pSetting->GetType() == 1)
                list.SetProperty(Key(u"Stt%ld:%ld_Value", n, i), pSetting->GetStringValue());
            ++i;
        }
    }
    list.SetProperty(u"Count", static_cast<int32_t>(m_arrWindows.size()));
    return list.GetString();
}

void CWorkspace::FromPropertyList(const CString& strText)
{
    CPropertyList list;
    list.SetString(strText);
    int32_t nId = m_nId;
    if (list.GetProperty(u"Id", nId)) m_nId = nId;
    CString strName;
    if (list.GetProperty(u"Name", strName)) m_strName = strName;
    list.GetProperty(u"Del", m_bDeleted);
    list.GetProperty(u"Pre", m_bPreset);
    const LONG nCount = BoundedCount(list, u"Count");

    // The old windows go in any case, so a text without Count leaves the workspace with no
    // windows.
    m_arrWindows.clear();
    m_arrWindows.reserve(static_cast<size_t>(nCount));
    for (LONG n = 1; n <= nCount; ++n) {
        auto pWindow = std::make_unique<CWorkspaceWindowState>();
        int32_t nValue = 0;
        if (list.GetProperty(Key(u"WndID%d", n), nValue)) pWindow->SetWindowID(nValue);
        if (list.GetProperty(Key(u"ObjID%d", n), nValue)) pWindow->SetObjectID(nValue);
        // Left and Top must be set before Width and Height, which are added to them: Left 2500 and
        // Width 5000 give right 7500, but with Width first the right edge would stay at 5000.
        if (list.GetProperty(Key(u"Left%d", n), nValue)) pWindow->SetLeft(nValue);
        if (list.GetProperty(Key(u"Top%d", n), nValue)) pWindow->SetTop(nValue);
        if (list.GetProperty(Key(u"Width%d", n), nValue)) pWindow->SetWidth(nValue);
        if (list.GetProperty(Key(u"Height%d", n), nValue)) pWindow->SetHeight(nValue);
        // Brings any sizeless rectangle with a negative corner, such as Left -5 and Top -7, to the
        // exact mark that IsMaximizedMark tests for.
        if (pWindow->GetTop() < 0 && pWindow->GetLeft() < 0 && pWindow->GetWidth() == 0 && pWindow->GetHeight() == 0)
            pWindow->SetPlacement(kMaximized);
        if (list.GetProperty(Key(u"ZOrder%d", n), nValue)) pWindow->SetZOrder(nValue);

        const LONG nSettings = BoundedCount(list, Key(u"Stt%ld_Count", n));
        CWorkspaceWindowSettingArray arrSettings;
        arrSettings.reserve(static_cast<size_t>(nSettings));
        for (LONG i = 0; i < nSettings; ++i) {
            auto pSetting = std::make_unique<CWorkspaceWindowSetting>();
            // Absent ids read as 0, not as the -1 of a new setting, and an absent type as 0, an
            // integer.
            pSetting->SetSettingID(list.GetPropertyLong(Key(u"Stt%ld:%ld_Id", n, i), 0));
            pSetting->SetSubSettingID(list.GetPropertyLong(Key(u"Stt%ld:%ld_Id2", n, i), 0));
            pSetting->SetType(list.GetPropertyLong(Key(u"Stt%ld:%ld_Type", n, i), 0));
            if (pSetting->GetType() == 0)
                pSetting->SetIntValue(list.GetPropertyLong(Key(u"Stt%ld:%ld_Value", n, i), 0));
            else if (pSetting->GetType() == 1)
                pSetting->SetStringValue(list.GetPropertyString(Key(u"Stt%ld:%ld_Value", n, i)));
            arrSettings.push_back(std::move(pSetting));
        }
        pWindow->SetSettings(std::move(arrSettings));
        m_arrWindows.push_back(std::move(pWindow));
    }
}

// The header declares these templates extern, so users of the header rely on the code generated
// here; without these lines linking would fail.
template class CLFObjectMap<CWorkspace>;
template class CLFObjectMapAccess<CWorkspace>;
template class CLFObjectLoop<CWorkspace>;
template class CLFObjectEdit<CWorkspace>;
template class CLFObjectMapClassBase<CWorkspace, CWorkspace>;
template class CLFObjectMapClass<CWorkspace, CWorkspace>;
