// CQryWebConnection: the binding of [WebConnections]: the web connections web servers belong to.
#pragma once

#include "server/configdb/configbinding.h"

class CQryWebConnection : public CConfigBinding {
public:
    explicit CQryWebConnection(CDatabase* pDatabase);
    ~CQryWebConnection() override;

    void DoFieldExchange(CFieldExchange* pFX) override;
    // "[WebConnectionID] = %d"
    BOOL FilterByWebConnectionID(int nWebConnectionId);

    LONG m_WebConnectionID = 0;
    CString m_WebConnectionGUID;
    CString m_WebConnectionURL;
    CString m_Name;
};
