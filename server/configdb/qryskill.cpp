/*
 * Binds the Skills table and gives its rows a fixed order.
 */
#include "server/configdb/qryskill.h"

CQrySkill::CQrySkill(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"Skills")
{
    // Has to stay equal to the nine Bind calls below.
    m_nFields = 9;
    // Orders the rows by skill id. It is set in the constructor so that it is in place before a
    // query is opened; the brackets quote the column name.
    m_strSort = CString(u"[SkillID]");
    m_CreationTime.SetStatus(COleDateTime::null);
    m_LastModificationTime.SetStatus(COleDateTime::null);
}

CQrySkill::~CQrySkill() = default;

void CQrySkill::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"SkillID", m_SkillID);
    Bind(pFX, u"SkillName", m_SkillName);
    Bind(pFX, u"DefaultSkillValue", m_DefaultSkillValue);
    Bind(pFX, u"DefaultSkillWeight", m_DefaultSkillWeight);
    Bind(pFX, u"DefaultSkillMinimum", m_DefaultSkillMinimum);
    Bind(pFX, u"Dynamic", m_Dynamic);
    Bind(pFX, u"Deleted", m_Deleted);
    Bind(pFX, u"CreationTime", m_CreationTime);
    Bind(pFX, u"LastModificationTime", m_LastModificationTime);
}
