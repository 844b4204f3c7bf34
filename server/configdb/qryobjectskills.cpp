/*
 * Maps four skill requirement columns to members for whichever table the constructor is given, so
 * the tables used with it must share these column names.
 */
#include "server/configdb/qryobjectskills.h"

CQryObjectSkills::CQryObjectSkills(const CString& strTable, CDatabase* pDatabase) : CConfigBinding(pDatabase, strTable)
{
    m_nFields = 4;
}

CQryObjectSkills::~CQryObjectSkills() = default;

void CQryObjectSkills::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"ObjectID", m_ObjectID);
    Bind(pFX, u"SkillID", m_SkillID);
    Bind(pFX, u"Weight", m_Weight);
    Bind(pFX, u"Minimum", m_Minimum);
}

BOOL CQryObjectSkills::FilterByObjectID(int nObjectId)
{
    CString strFilter;
    // Object 15 gives "[ObjectID] = 15", and each row found is one skill.
    strFilter.Format(u"[ObjectID] = %d", nObjectId);
    return ApplyFilter(strFilter);
}
