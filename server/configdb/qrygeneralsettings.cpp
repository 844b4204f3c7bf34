/*
 * Exchanges the rows of GeneralSettings, which have separate number, text and date-time columns
 * for a value, and can select a setting by its ID.
 */
#include "server/configdb/qrygeneralsettings.h"

CQryGeneralSettings::CQryGeneralSettings(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"GeneralSettings")
{
    m_nFields = 5;
}

CQryGeneralSettings::~CQryGeneralSettings() = default;

void CQryGeneralSettings::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"ID", m_ID);
    Bind(pFX, u"Description", m_Description);
    Bind(pFX, u"Value", m_Value);
    Bind(pFX, u"StringValue", m_StringValue);
    Bind(pFX, u"DateTimeValue", m_DateTimeValue);
}

// For nId 12 the condition is "[ID] = 12"; the result of ApplyFilter goes back to the caller
// unchanged.
BOOL CQryGeneralSettings::FilterByID(int nId)
{
    CString strFilter;
    strFilter.Format(u"[ID] = %d", nId);
    return ApplyFilter(strFilter);
}
