/*
 * Binds [CapiMemberships], which links agents to CAPI groups, and can narrow the recordset to one
 * membership or to the members of one group.
 */
#include "server/configdb/qrycapimembership.h"

CQryCapiMembership::CQryCapiMembership(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"CapiMemberships")
{
    m_nFields = 4;
}

CQryCapiMembership::~CQryCapiMembership() = default;

void CQryCapiMembership::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"AgentID", m_AgentID);
    Bind(pFX, u"CapiGroupID", m_CapiGroupID);
    Bind(pFX, u"CapiMembershipID", m_CapiMembershipID);
    Bind(pFX, u"Active", m_Active);
}

BOOL CQryCapiMembership::FilterByCapiMembershipID(int nCapiMembershipID)
{
    CString strFilter;
    // Selects by the membership's own ID, not by the agent's: 8 gives "[CapiMembershipID] = 8".
    strFilter.Format(u"[CapiMembershipID] = %d", nCapiMembershipID);
    return ApplyFilter(strFilter);
}

BOOL CQryCapiMembership::FilterByCapiGroupID(int nCapiGroupID)
{
    CString strFilter;
    // The condition leaves Active out, so inactive memberships of the group are matched too.
    strFilter.Format(u"[CapiGroupID] = %d", nCapiGroupID);
    return ApplyFilter(strFilter);
}
