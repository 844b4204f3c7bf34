/*
 * Reads the web servers and finds one by its address.
 */
#include "server/configdb/qrywebservers.h"

CQryWebServers::CQryWebServers(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"WebServers")
{
    m_nFields = 6;
}

CQryWebServers::~CQryWebServers() = default;

void CQryWebServers::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"IPAddress", m_IPAddress);
    Bind(pFX, u"Port", m_Port);
    Bind(pFX, u"TevraExtPath", m_TevraExtPath);
    Bind(pFX, u"Reconnect", m_Reconnect);
    Bind(pFX, u"WebConnectionID", m_WebConnectionID);
    Bind(pFX, u"WebConnectionGUID", m_WebConnectionGUID);
}

BOOL CQryWebServers::FilterByIPAddress(const CString& strAddress)
{
    // Set before ApplyFilter, since the condition holds just a placeholder; the assignment drops
    // earlier values, leaving one value for the one question mark.
    m_filterParams = {CDbValue(strAddress.str())};
    return ApplyFilter(CString(u"[IPAddress] = ?"));
}
