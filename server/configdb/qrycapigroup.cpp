/*
 * Binds the columns of [CapiGroups] to members, the survey ID and the deletion mark among them,
 * and leaves any selection of rows to the caller.
 */
#include "server/configdb/qrycapigroup.h"

CQryCapiGroup::CQryCapiGroup(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"CapiGroups")
{
    m_nFields = 8;
    // Without the null status the two times would hold a valid default date before a row is
    // loaded.
    m_CreationTime.SetStatus(COleDateTime::null);
    m_LastModificationTime.SetStatus(COleDateTime::null);
}

CQryCapiGroup::~CQryCapiGroup() = default;

void CQryCapiGroup::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"CapiGroupID", m_CapiGroupID);
    Bind(pFX, u"Name", m_Name);
    Bind(pFX, u"Description", m_Description);
    Bind(pFX, u"SurveyID", m_SurveyID);
    Bind(pFX, u"Alarms", m_Alarms);
    Bind(pFX, u"Deleted", m_Deleted);
    Bind(pFX, u"CreationTime", m_CreationTime);
    Bind(pFX, u"LastModificationTime", m_LastModificationTime);
}
