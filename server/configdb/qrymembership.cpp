/*
 * Maps four membership columns to members and offers two ways to select rows: a single membership,
 * or the memberships of one inbound group.
 */
#include "server/configdb/qrymembership.h"

CQryMembership::CQryMembership(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"Memberships")
{
    // Equals the number of Bind calls in DoFieldExchange.
    m_nFields = 4;
}

CQryMembership::~CQryMembership() = default;

void CQryMembership::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"MembershipID", m_MembershipID);
    Bind(pFX, u"AgentID", m_AgentID);
    Bind(pFX, u"InboundGroupID", m_InboundGroupID);
    Bind(pFX, u"Active", m_Active);
}

BOOL CQryMembership::FilterByMembershipID(int nMembershipID)
{
    CString strFilter;
    strFilter.Format(u"[MembershipID] = %d", nMembershipID);
    return ApplyFilter(strFilter);
}

BOOL CQryMembership::FilterByInboundGroupID(int nInboundGroupID)
{
    CString strFilter;
    // The condition does not look at Active, so a caller who wants active memberships only must
    // test m_Active.
    strFilter.Format(u"[InboundGroupID] = %d", nInboundGroupID);
    return ApplyFilter(strFilter);
}
