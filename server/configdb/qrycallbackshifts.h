// CQryCallBackShifts: the binding of [CallBackShifts]: the shifts of the callback shift plans of lists, survey tasks and projects.
#pragma once

#include "server/configdb/configbinding.h"

class CQryCallBackShifts : public CConfigBinding {
public:
    explicit CQryCallBackShifts(CDatabase* pDatabase);
    ~CQryCallBackShifts() override;

    void DoFieldExchange(CFieldExchange* pFX) override;

    LONG m_CallBackShiftID = 0;
    LONG m_ListID = 0;
    LONG m_SurveyID = 0;
    LONG m_ProjectID = 0;
    LONG m_ShiftNr = 0;
    CString m_Description;
    BOOL m_LastResort = FALSE;
};
