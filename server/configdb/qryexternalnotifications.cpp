/*
 * Ties the four columns of ExternalNotifications to members, so that the current row of the
 * recordset can be read as plain fields.
 */
#include "server/configdb/qryexternalnotifications.h"

CQryExternalNotifications::CQryExternalNotifications(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"ExternalNotifications")
{
    m_nFields = 4;
}

CQryExternalNotifications::~CQryExternalNotifications() = default;

void CQryExternalNotifications::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"Source", m_Source);
    Bind(pFX, u"Type", m_Type);
    Bind(pFX, u"Message", m_Message);
    Bind(pFX, u"Time", m_Time);
}
