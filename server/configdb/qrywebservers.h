// CQryWebServers: the binding of [WebServers]: the web-interviewing servers, one row per server address,
// with the web connection each belongs to.
#pragma once

#include "server/configdb/configbinding.h"

class CQryWebServers : public CConfigBinding {
public:
    explicit CQryWebServers(CDatabase* pDatabase);
    ~CQryWebServers() override;

    void DoFieldExchange(CFieldExchange* pFX) override;
    // The row of the address; the address reaches the database as a bound value.
    BOOL FilterByIPAddress(const CString& strAddress);

    CString m_IPAddress;
    LONG m_Port = 0;
    CString m_TevraExtPath;
    BOOL m_Reconnect = FALSE;
    LONG m_WebConnectionID = 0;
    CString m_WebConnectionGUID;
};
