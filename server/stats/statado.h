// CStatADO: the statistics store on the ADO-shaped layer (the embedded database or a driver string).
// RunStoredProcedure connects for each call and lets the connection go afterwards, so that the next one
// starts afresh; the schema connection is opened on demand and kept until Close.
#pragma once

#include <memory>

#include "server/stats/statstorebase.h"

namespace ado {
class Connection;
}

class CStatADO : public CStatStoreBase {
public:
    // bReports: connect with the configuration's reports string.
    explicit CStatADO(bool bReports);
    ~CStatADO() override;

    bool Close() override;
    // A 16- or 32-bit integer as it is, a floating value cut toward zero; any other value (null, text, a
    // number beyond 32 bits) is 0.
    int RunStoredProcedure(const CString& strStatement) override;

    CDbConnection* GetSchemaConnection() override;

private:
    bool m_bReports;
    std::shared_ptr<ado::Connection> m_pConnection;
};
