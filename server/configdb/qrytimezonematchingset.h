// CQryTimezoneMatchingSet: the binding of [TimeZoneMatchingSets]: the sets of rules that derive a time zone from a number prefix.
#pragma once

#include "server/configdb/configbinding.h"

class CQryTimezoneMatchingSet : public CConfigBinding {
public:
    explicit CQryTimezoneMatchingSet(CDatabase* pDatabase);
    ~CQryTimezoneMatchingSet() override;

    void DoFieldExchange(CFieldExchange* pFX) override;

    LONG m_TimezoneMatchingSetId = 0;
    CString m_Name;
    CString m_Description;
    BOOL m_Deleted = FALSE;
    COleDateTime m_CreationTime;
    COleDateTime m_LastModificationTime;
};
