/*
 * Binds [CallResultsTemplates] to members, with header rows and result rows passing through the
 * same six columns.
 */
#include "server/configdb/qrycallresultstemplates.h"

CQryCallResultsTemplates::CQryCallResultsTemplates(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"CallResultsTemplates")
{
    m_nFields = 6;
}

CQryCallResultsTemplates::~CQryCallResultsTemplates() = default;

void CQryCallResultsTemplates::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"TemplateId", m_TemplateId);
    Bind(pFX, u"Result", m_Result);
    Bind(pFX, u"SubResult", m_SubResult);
    // In a header row, where Result and SubResult are both -1, this text is the template's name;
    // otherwise it describes the result.
    Bind(pFX, u"Description", m_Description);
    Bind(pFX, u"ShowOnCati", m_ShowOnCati);
    Bind(pFX, u"DropCall", m_DropCall);
}
