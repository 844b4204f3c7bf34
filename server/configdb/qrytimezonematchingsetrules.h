// CQryTimezoneMatchingSetRules: the binding of [TimeZoneMatchingSetsRules]: the prefix rules of the time-zone matching sets.
#pragma once

#include "server/configdb/configbinding.h"

class CQryTimezoneMatchingSetRules : public CConfigBinding {
public:
    explicit CQryTimezoneMatchingSetRules(CDatabase* pDatabase);
    ~CQryTimezoneMatchingSetRules() override;

    void DoFieldExchange(CFieldExchange* pFX) override;
    // "[TimeZoneMatchingSetId] = %d"
    BOOL FilterByTimezoneMatchingSetId(int nTimezoneMatchingSetId);

    LONG m_TimezoneMatchingSetId = 0;
    CString m_Prefix;
    LONG m_TimezoneId = -1;
};
