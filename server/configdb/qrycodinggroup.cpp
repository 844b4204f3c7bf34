/*
 * Binds the columns of [CodingGroups] to members, from the group's name and survey to its coded
 * question and interview selection. The table is named with the dbo option.
 */
#include "server/configdb/qrycodinggroup.h"

CQryCodingGroup::CQryCodingGroup(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"CodingGroups", ETableText::Dbo)
{
    // Eleven columns are bound below; the count has to follow any change there.
    m_nFields = 11;
    m_CreationTime.SetStatus(COleDateTime::null);
    m_LastModificationTime.SetStatus(COleDateTime::null);
}

CQryCodingGroup::~CQryCodingGroup() = default;

void CQryCodingGroup::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"CodingGroupID", m_CodingGroupID);
    Bind(pFX, u"Name", m_Name);
    Bind(pFX, u"Description", m_Description);
    Bind(pFX, u"SurveyID", m_SurveyID);
    Bind(pFX, u"Deleted", m_Deleted);
    // The member is a LONG, so the question passes through here as a number, and turning it into
    // text is left to the code that fills the group.
    Bind(pFX, u"CodedQuestion", m_CodedQuestion);
    Bind(pFX, u"Context", m_Context);
    Bind(pFX, u"InterviewSelection", m_InterviewSelection);
    Bind(pFX, u"InterviewScript", m_InterviewScript);
    Bind(pFX, u"CreationTime", m_CreationTime);
    Bind(pFX, u"LastModificationTime", m_LastModificationTime);
}
