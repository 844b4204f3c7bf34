// CQryReportsFilter: the binding of [ReportsFilter]: the filter entries of the reports, in their order (Sequence).
#pragma once

#include "server/configdb/configbinding.h"

class CQryReportsFilter : public CConfigBinding {
public:
    explicit CQryReportsFilter(CDatabase* pDatabase);
    ~CQryReportsFilter() override;

    void DoFieldExchange(CFieldExchange* pFX) override;
    // "[ReportID]=%d"
    BOOL FilterByReportID(int nReportId);

    LONG m_ComparisonOperator = 0;
    CString m_FieldName;
    LONG m_FieldType = 0;
    BOOL m_IsOperator = FALSE;
    double m_nValue1 = 0;
    double m_nValue2 = 0;
    LONG m_ReportID = 0;
    LONG m_Sequence = 0;
    CString m_strValue;
    CString m_TableName;
    LONG m_ValueType = 0;
    CString m_strFormulaName;
};
