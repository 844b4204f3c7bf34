// CQryForbiddenDestination: the binding of [ForBiddenDestinations]: the numbers that interviewers of a rights profile may not call.
#pragma once

#include "server/configdb/configbinding.h"

class CQryForbiddenDestination : public CConfigBinding {
public:
    explicit CQryForbiddenDestination(CDatabase* pDatabase);
    ~CQryForbiddenDestination() override;

    void DoFieldExchange(CFieldExchange* pFX) override;
    // "[RestrictionID] = %d"
    BOOL FilterByRestrictionID(int nRestrictionID);

    LONG m_ID = 0;
    LONG m_RestrictionID = 0;
    CString m_Destination;
    CString m_Description;
    BOOL m_Deleted = FALSE;
};
