/*
 * Binds [AllowedOutboundGroups], whose rows each pair a rights profile with an outbound group, and
 * can narrow the recordset to the pairs of one profile.
 */
#include "server/configdb/qryallowedoutboundgroups.h"

CQryAllowedOutboundGroups::CQryAllowedOutboundGroups(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"AllowedOutboundGroups")
{
    m_nFields = 3;
}

CQryAllowedOutboundGroups::~CQryAllowedOutboundGroups() = default;

void CQryAllowedOutboundGroups::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"ID", m_ID);
    Bind(pFX, u"RestrictionID", m_RestrictionID);
    Bind(pFX, u"OutboundGroupID", m_OutboundGroupID);
}

BOOL CQryAllowedOutboundGroups::FilterByRestrictionID(int nRestrictionID)
{
    CString strFilter;
    // Profile 5 gives "[RestrictionID] = 5", which can match several rows, one for each group
    // allowed.
    strFilter.Format(u"[RestrictionID] = %d", nRestrictionID);
    return ApplyFilter(strFilter);
}
