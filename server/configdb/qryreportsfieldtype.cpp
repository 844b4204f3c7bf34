/*
 * Links the columns of ReportsFieldType to members; the constructor sets the column count and
 * DoFieldExchange supplies the matching list.
 */
#include "server/configdb/qryreportsfieldtype.h"

CQryReportsFieldType::CQryReportsFieldType(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"ReportsFieldType")
{
    // Eleven Bind calls follow in DoFieldExchange; a column added or removed there has to change
    // this number too.
    m_nFields = 11;
}

CQryReportsFieldType::~CQryReportsFieldType() = default;

void CQryReportsFieldType::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"TypeID", m_TypeID);
    Bind(pFX, u"Description", m_Description);
    Bind(pFX, u"SQLCommand", m_SQLCommand);
    Bind(pFX, u"Length", m_Length);
    Bind(pFX, u"Mask", m_Mask);
    Bind(pFX, u"Hint", m_Hint);
    Bind(pFX, u"IsEditBox", m_IsEditBox);
    Bind(pFX, u"IsAllowExtraOperators", m_IsAllowExtraOperators);
    Bind(pFX, u"IsAllowMultiSelected", m_IsAllowMultiSelected);
    Bind(pFX, u"IsDeleted", m_IsDeleted);
    Bind(pFX, u"IsNumeric", m_IsNumeric);
}
