// CQryProfileWindow: the binding of [ProfileWindows]: the windows of the older layouts, in pixels.
#pragma once

#include <vector>

#include "server/configdb/configbinding.h"

class CQryProfileWindow : public CConfigBinding {
public:
    explicit CQryProfileWindow(CDatabase* pDatabase);
    ~CQryProfileWindow() override;

    void DoFieldExchange(CFieldExchange* pFX) override;
    // "[ProfileID] = %d"
    BOOL FilterByProfileID(int nProfileId);

    LONG m_ProfileWindowID = 0;
    LONG m_ProfileID = 0;
    LONG m_WindowID = 0;
    LONG m_Left = 0;
    LONG m_Top = 0;
    LONG m_Width = 0;
    LONG m_Height = 0;
    std::vector<BYTE> m_Columns;
    LONG m_ZOrder = 0;
};
