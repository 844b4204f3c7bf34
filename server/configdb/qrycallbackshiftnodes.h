// CQryCallBackShiftNodes: the binding of [CallBackShiftNodes]: the time windows of the callback shifts.
#pragma once

#include "server/configdb/configbinding.h"

class CQryCallBackShiftNodes : public CConfigBinding {
public:
    explicit CQryCallBackShiftNodes(CDatabase* pDatabase);
    ~CQryCallBackShiftNodes() override;

    void DoFieldExchange(CFieldExchange* pFX) override;

    LONG m_CallBackShiftNodeID = 0;
    LONG m_CallBackShiftID = 0;
    LONG m_Day = 0;
    LONG m_StartTime = 0;
    LONG m_EndTime = 0;
};
