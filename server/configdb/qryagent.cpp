#include "server/configdb/qryagent.h"

CQryAgent::CQryAgent(CDatabase* pDatabase) : CRecordset(pDatabase)
{
    m_nFields = 25;
    m_nDefaultType = dynaset;
    m_CreationTime.SetStatus(COleDateTime::null);
    m_LastModificationTime.SetStatus(COleDateTime::null);
}

CQryAgent::~CQryAgent() = default;

CString CQryAgent::GetDefaultSQL() { return CString(u"[Agents]"); }

void CQryAgent::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    RFX_Long(pFX, u"[AgentID]", m_AgentID);
    RFX_Text(pFX, u"[Name]", m_Name, 255);
    RFX_Text(pFX, u"[FirstName]", m_FirstName, 255);
    RFX_Text(pFX, u"[Address1]", m_Address1, 255);
    RFX_Text(pFX, u"[Address2]", m_Address2, 255);
    RFX_Text(pFX, u"[Email]", m_Email, 255);
    RFX_Text(pFX, u"[Description]", m_Description, 255);
    RFX_Text(pFX, u"[SkillValues]", m_SkillValues, 262144);
    RFX_Long(pFX, u"[OutboundGroupID]", m_OutboundGroupID);
    RFX_Long(pFX, u"[RestrictionsID]", m_RestrictionsID);
    RFX_Long(pFX, u"[CoverageRoute]", m_CoverageRoute);
    RFX_Text(pFX, u"[Password]", m_Password, 255);
    RFX_Text(pFX, u"[EncryptedPassword]", m_EncryptedPassword, 255);
    RFX_Bool(pFX, u"[Deleted]", m_Deleted);
    RFX_Bool(pFX, u"[Record]", m_Record);
    RFX_Bool(pFX, u"[RecordStereo]", m_RecordStereo);
    RFX_Bool(pFX, u"[SoftphoneTrace]", m_SoftphoneTrace);
    RFX_Text(pFX, u"[Alarms]", m_Alarms, 255);
    RFX_Text(pFX, u"[NTAccount]", m_NTAccount, 255);
    RFX_Text(pFX, u"[PauseAlarms]", m_PauseAlarms, 512);
    RFX_Long(pFX, u"[MaxNumberOfContacts]", m_MaxNumberOfContacts);
    RFX_Date(pFX, u"[CreationTime]", m_CreationTime);
    RFX_Date(pFX, u"[LastModificationTime]", m_LastModificationTime);
    RFX_Text(pFX, u"[UserName]", m_UserName, 255);
    RFX_Text(pFX, u"[Broker]", m_Broker, 255);
}
