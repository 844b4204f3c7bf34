/*
 * Maps three skill value columns to members for a table chosen at construction; each table passed
 * in needs the same three column names.
 */
#include "server/configdb/qryobjectskillsvalues.h"

CQryObjectSkillsValues::CQryObjectSkillsValues(const CString& strTable, CDatabase* pDatabase) : CConfigBinding(pDatabase, strTable)
{
    m_nFields = 3;
}

CQryObjectSkillsValues::~CQryObjectSkillsValues() = default;

void CQryObjectSkillsValues::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"ObjectID", m_ObjectID);
    Bind(pFX, u"SkillID", m_SkillID);
    Bind(pFX, u"Value", m_Value);
}

BOOL CQryObjectSkillsValues::FilterByObjectID(int nObjectId)
{
    CString strFilter;
    // Object 15 gives "[ObjectID] = 15", one row for each skill value.
    strFilter.Format(u"[ObjectID] = %d", nObjectId);
    return ApplyFilter(strFilter);
}
