/*
 * Ties the columns of [Agents] to the members of the recordset, so that a row's values move
 * between the table and the object. The constructor sets the table name, the column count and the
 * empty dates; the MFC recordset code then calls DoFieldExchange whenever it needs the columns or
 * their values.
 */
#include "server/configdb/qryagent.h"

CQryAgent::CQryAgent(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"Agents")
{
    // Must equal the number of Bind calls in DoFieldExchange, 25 from AgentID to Broker; a column
    // added or dropped there changes this number too.
    m_nFields = 25;
    // A default COleDateTime is a valid date, midnight on 30 December 1899, so the null status is
    // what marks that no date is held.
    m_CreationTime.SetStatus(COleDateTime::null);
    m_LastModificationTime.SetStatus(COleDateTime::null);
}

CQryAgent::~CQryAgent() = default;

// The table's MaxChatSessions is not bound: no operation of the configuration database reads or writes it.
void CQryAgent::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"AgentID", m_AgentID);
    Bind(pFX, u"Name", m_Name);
    Bind(pFX, u"FirstName", m_FirstName);
    Bind(pFX, u"Address1", m_Address1);
    Bind(pFX, u"Address2", m_Address2);
    Bind(pFX, u"Email", m_Email);
    Bind(pFX, u"Description", m_Description);
    Bind(pFX, u"SkillValues", m_SkillValues);
    Bind(pFX, u"OutboundGroupID", m_OutboundGroupID);
    Bind(pFX, u"RestrictionsID", m_RestrictionsID);
    Bind(pFX, u"CoverageRoute", m_CoverageRoute);
    Bind(pFX, u"Password", m_Password);
    Bind(pFX, u"EncryptedPassword", m_EncryptedPassword);
    Bind(pFX, u"Deleted", m_Deleted);
    Bind(pFX, u"Record", m_Record);
    Bind(pFX, u"RecordStereo", m_RecordStereo);
    Bind(pFX, u"SoftphoneTrace", m_SoftphoneTrace);
    Bind(pFX, u"Alarms", m_Alarms);
    Bind(pFX, u"NTAccount", m_NTAccount);
    Bind(pFX, u"PauseAlarms", m_PauseAlarms);
    Bind(pFX, u"MaxNumberOfContacts", m_MaxNumberOfContacts);
    Bind(pFX, u"CreationTime", m_CreationTime);
    Bind(pFX, u"LastModificationTime", m_LastModificationTime);
    Bind(pFX, u"UserName", m_UserName);
    Bind(pFX, u"Broker", m_Broker);
}
