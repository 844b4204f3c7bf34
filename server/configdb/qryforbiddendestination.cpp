/*
 * Exchanges the rows of ForBiddenDestinations with members and can narrow the recordset to the
 * rows of one restriction.
 */
#include "server/configdb/qryforbiddendestination.h"

CQryForbiddenDestination::CQryForbiddenDestination(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"ForBiddenDestinations")
{
    m_nFields = 5;
}

CQryForbiddenDestination::~CQryForbiddenDestination() = default;

void CQryForbiddenDestination::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"ID", m_ID);
    Bind(pFX, u"RestrictionID", m_RestrictionID);
    Bind(pFX, u"Destination", m_Destination);
    Bind(pFX, u"Description", m_Description);
    Bind(pFX, u"Deleted", m_Deleted);
}

// The condition for 7 reads "[RestrictionID] = 7". It does not mention Deleted, so a caller that
// wants no deleted rows looks at m_Deleted.
BOOL CQryForbiddenDestination::FilterByRestrictionID(int nRestrictionID)
{
    CString strFilter;
    strFilter.Format(u"[RestrictionID] = %d", nRestrictionID);
    return ApplyFilter(strFilter);
}
