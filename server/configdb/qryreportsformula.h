// CQryReportsFormula: the binding of [ReportsFormula]: the formulas of the reports.
#pragma once

#include "server/configdb/configbinding.h"

class CQryReportsFormula : public CConfigBinding {
public:
    explicit CQryReportsFormula(CDatabase* pDatabase);
    ~CQryReportsFormula() override;

    void DoFieldExchange(CFieldExchange* pFX) override;
    // "[ReportID]=%d"
    BOOL FilterByReportID(int nReportId);

    LONG m_ReportID = 0;
    CString m_Formula;
    CString m_Value;
    LONG m_Type = 0;
    BOOL m_AskValue = FALSE;
    CString m_Prompt;
};
