/*
 * Binds [CodingMemberships], which links agents to coding groups, and can narrow the recordset to
 * one membership or to one group. A new object starts with Active off, unlike the CAPI membership
 * binding, where it starts on.
 */
#include "server/configdb/qrycodingmembership.h"

CQryCodingMembership::CQryCodingMembership(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"CodingMemberships", ETableText::Dbo)
{
    m_nFields = 4;
}

CQryCodingMembership::~CQryCodingMembership() = default;

void CQryCodingMembership::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"CodingMembershipID", m_CodingMembershipID);
    Bind(pFX, u"CodingGroupID", m_CodingGroupID);
    Bind(pFX, u"AgentID", m_AgentID);
    Bind(pFX, u"Active", m_Active);
}

BOOL CQryCodingMembership::FilterByCodingMembershipID(int nCodingMembershipID)
{
    CString strFilter;
    // Membership 8 gives "[CodingMembershipID] = 8".
    strFilter.Format(u"[CodingMembershipID] = %d", nCodingMembershipID);
    return ApplyFilter(strFilter);
}

BOOL CQryCodingMembership::FilterByCodingGroupID(int nCodingGroupID)
{
    CString strFilter;
    // Active is not tested, so a caller that wants current members checks m_Active on the rows it
    // reads.
    strFilter.Format(u"[CodingGroupID] = %d", nCodingGroupID);
    return ApplyFilter(strFilter);
}
