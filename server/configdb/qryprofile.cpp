/*
 * Maps the Id, name and reference size of an older layout to members.
 */
#include "server/configdb/qryprofile.h"

CQryProfile::CQryProfile(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"Profiles")
{
    // Has to match the four Bind calls in DoFieldExchange.
    m_nFields = 4;
}

CQryProfile::~CQryProfile() = default;

void CQryProfile::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"ProfileID", m_ProfileID);
    Bind(pFX, u"ProfileName", m_ProfileName);
    Bind(pFX, u"RefWidth", m_RefWidth);
    Bind(pFX, u"RefHeight", m_RefHeight);
}
