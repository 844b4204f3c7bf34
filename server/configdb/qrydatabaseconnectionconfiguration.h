// CQryDatabaseConnectionConfiguration: the binding of [DatabaseConnectionConfiguration]: the databases the server connects to besides the configuration database.
#pragma once

#include "server/configdb/configbinding.h"

class CQryDatabaseConnectionConfiguration : public CConfigBinding {
public:
    explicit CQryDatabaseConnectionConfiguration(CDatabase* pDatabase);
    ~CQryDatabaseConnectionConfiguration() override;

    void DoFieldExchange(CFieldExchange* pFX) override;

    LONG m_DatabaseConnectionConfigurationID = 0;
    CString m_Name;
    BOOL m_Deleted = FALSE;
    LONG m_Type = 0;
    CString m_ConnectionString;
    CString m_ConnectionStringReports;
    COleDateTime m_CreationTime;
    COleDateTime m_LastModificationTime;
};
