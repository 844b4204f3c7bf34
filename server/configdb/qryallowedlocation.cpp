/*
 * Binds the five columns of [AllowedLocations] to members; it adds no filter of its own, so
 * picking out a location is left to the code that uses it.
 */
#include "server/configdb/qryallowedlocation.h"

CQryAllowedLocation::CQryAllowedLocation(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"AllowedLocations")
{
    // Counts the Bind calls below and has to change with them.
    m_nFields = 5;
}

CQryAllowedLocation::~CQryAllowedLocation() = default;

void CQryAllowedLocation::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"LocationID", m_LocationID);
    Bind(pFX, u"LocationName", m_LocationName);
    Bind(pFX, u"ComputerName", m_ComputerName);
    Bind(pFX, u"CatiUse", m_CatiUse);
    Bind(pFX, u"SupervisorUse", m_SupervisorUse);
}
