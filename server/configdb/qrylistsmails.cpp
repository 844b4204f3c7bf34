/*
 * Maps six columns of a campaign mail to members and selects the mails of one list.
 */
#include "server/configdb/qrylistsmails.h"

CQryListsMails::CQryListsMails(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"ListsMails")
{
    // Has to match the six Bind calls below.
    m_nFields = 6;
}

CQryListsMails::~CQryListsMails() = default;

void CQryListsMails::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"ListID", m_ListID);
    Bind(pFX, u"Type", m_Type);
    Bind(pFX, u"Number", m_Number);
    Bind(pFX, u"TemplatePath", m_TemplatePath);
    Bind(pFX, u"Subject", m_Subject);
    Bind(pFX, u"DynamicFilterCode", m_DynamicFilterCode);
}

BOOL CQryListsMails::FilterByListID(LONG nListId)
{
    CString strFilter;
    // Type and Number are not in the condition, so the invitation and the reminders of the list
    // come back together.
    strFilter.Format(u"[ListID] = %ld", nListId);
    return ApplyFilter(strFilter);
}
