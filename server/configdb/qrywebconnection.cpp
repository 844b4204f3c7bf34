/*
 * Reads the web connections and looks one up by its number.
 */
#include "server/configdb/qrywebconnection.h"

CQryWebConnection::CQryWebConnection(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"WebConnections")
{
    // Equals the four Bind calls below; the two must change together.
    m_nFields = 4;
}

CQryWebConnection::~CQryWebConnection() = default;

void CQryWebConnection::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"WebConnectionID", m_WebConnectionID);
    Bind(pFX, u"WebConnectionGUID", m_WebConnectionGUID);
    Bind(pFX, u"WebConnectionURL", m_WebConnectionURL);
    Bind(pFX, u"Name", m_Name);
}

BOOL CQryWebConnection::FilterByWebConnectionID(int nWebConnectionId)
{
    CString strFilter;
    // Connection 3 gives "[WebConnectionID] = 3"; an integer needs no quoting in the condition.
    strFilter.Format(u"[WebConnectionID] = %d", nWebConnectionId);
    return ApplyFilter(strFilter);
}
