/*
 * Maps the two columns that link a group to one object; a group with five members takes five rows.
 */
#include "server/configdb/qryobjectgroup.h"

CQryObjectGroup::CQryObjectGroup(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"ObjectGroup", ETableText::Dbo)
{
    // One for each Bind call below.
    m_nFields = 2;
}

CQryObjectGroup::~CQryObjectGroup() = default;

void CQryObjectGroup::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"ObjectGroupID", m_ObjectGroupID);
    Bind(pFX, u"ObjectID", m_ObjectID);
}
