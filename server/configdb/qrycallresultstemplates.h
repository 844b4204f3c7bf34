// CQryCallResultsTemplates: the binding of [CallResultsTemplates]: one row per result of a call-result
// template, and one header row (result and sub-result -1) per template that holds its name.
#pragma once

#include "server/configdb/configbinding.h"

class CQryCallResultsTemplates : public CConfigBinding {
public:
    explicit CQryCallResultsTemplates(CDatabase* pDatabase);
    ~CQryCallResultsTemplates() override;

    void DoFieldExchange(CFieldExchange* pFX) override;

    LONG m_TemplateId = 0;
    LONG m_Result = 0;
    LONG m_SubResult = 0;
    CString m_Description;
    BOOL m_ShowOnCati = FALSE;
    BOOL m_DropCall = FALSE;
};
