// CQryReports: the binding of [Reports]: the report definitions; the report file is bound only when asked for.
#pragma once

#include "server/configdb/configbinding.h"

class CQryReports : public CConfigBinding {
public:
    // bWithFile: ReportFile is bound (8 fields); without it the statements never touch the file (7).
    CQryReports(CDatabase* pDatabase, bool bWithFile);
    ~CQryReports() override;

    void DoFieldExchange(CFieldExchange* pFX) override;
    // "[ReportID] = %d"
    BOOL FilterByReportID(int nReportId);

    LONG m_ReportID = 0;
    CString m_Name;
    CString m_Description;
    BOOL m_IsDeleted = FALSE;
    LONG m_Type = 0;
    COleDateTime m_CreationTime;
    COleDateTime m_LastModificationTime;
    CLongBinary m_ReportFile;

private:
    bool m_bWithFile;
};
