// CQrySLA: the binding of [SLAs]: the service-level agreements, each computed by a stored procedure.
#pragma once

#include "server/configdb/configbinding.h"

class CQrySLA : public CConfigBinding {
public:
    explicit CQrySLA(CDatabase* pDatabase);
    ~CQrySLA() override;

    void DoFieldExchange(CFieldExchange* pFX) override;

    LONG m_SLAID = 0;
    CString m_Name;
    CString m_StoredProcedure;
    BOOL m_Deleted = FALSE;
    CString m_Description;
    COleDateTime m_CreationTime;
    COleDateTime m_LastModificationTime;
};
