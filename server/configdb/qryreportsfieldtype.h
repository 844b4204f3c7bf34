// CQryReportsFieldType: the binding of [ReportsFieldType]: the report field types that administrators define.
#pragma once

#include "server/configdb/configbinding.h"

// Holds the current row of ReportsFieldType in public members that DoFieldExchange binds by column
// name. It declares no filter method of its own, unlike the bindings of the reports, their filters
// and their formulas.
class CQryReportsFieldType : public CConfigBinding {
public:
    explicit CQryReportsFieldType(CDatabase* pDatabase);
    ~CQryReportsFieldType() override;

    void DoFieldExchange(CFieldExchange* pFX) override;

    LONG m_TypeID = 0;
    CString m_Description;
    CString m_SQLCommand;
    LONG m_Length = 0;
    CString m_Mask;
    CString m_Hint;
    BOOL m_IsEditBox = FALSE;
    BOOL m_IsAllowExtraOperators = FALSE;
    BOOL m_IsAllowMultiSelected = FALSE;
    BOOL m_IsDeleted = FALSE;
    BOOL m_IsNumeric = FALSE;
};
