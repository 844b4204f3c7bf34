// CQryCallResultsTemplates: the binding of [CallResultsTemplates]: the named call-result templates, a header row (result and sub-result -1,
// the name in Description) and one row per result each; template -1 is the standard template.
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
    BOOL m_ShowOnCati = TRUE;
    BOOL m_DropCall = FALSE;
};
