/*
 * Exchanges the event scripts of the contact lists with members; ListID and EventID say which list
 * and which slot a row belongs to.
 */
#include "server/configdb/qrylistevents.h"

CQryListEvents::CQryListEvents(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"ListsEvents")
{
    m_nFields = 5;
    // Used when Open is called without a type: a snapshot keeps the set of rows fixed while it is
    // being read.
    m_nDefaultType = snapshot;
}

CQryListEvents::~CQryListEvents() = default;

void CQryListEvents::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"ListID", m_ListID);
    Bind(pFX, u"EventID", m_EventID);
    Bind(pFX, u"DSN", m_DSN);
    Bind(pFX, u"ActionDescription", m_ActionDescription);
    Bind(pFX, u"ActionCode", m_ActionCode);
}
