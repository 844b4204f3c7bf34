// CQryBlackList: the binding of [BlackList]: the inbound blacklist: caller numbers refused on an inward-dialled number.
#pragma once

#include "server/configdb/configbinding.h"

class CQryBlackList : public CConfigBinding {
public:
    explicit CQryBlackList(CDatabase* pDatabase);
    ~CQryBlackList() override;

    void DoFieldExchange(CFieldExchange* pFX) override;
    // "[ID] = %d"
    BOOL FilterByID(int nId);

    LONG m_ID = 0;
    CString m_CLI;
    CString m_DID;
    CString m_Description;
    BOOL m_Deleted = FALSE;
};
