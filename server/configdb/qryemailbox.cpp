/*
 * Moves the rows of EMailboxes between the database and the public members of the object. The
 * constructor names the table and sets the column count; DoFieldExchange then pairs the columns
 * with members whenever the recordset transfers data.
 */
#include "server/configdb/qryemailbox.h"

CQryEmailBox::CQryEmailBox(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"EMailboxes")
{
    // Has to equal the number of Bind calls in DoFieldExchange; a column added or dropped there
    // changes this number too.
    m_nFields = 21;
    // A default-constructed COleDateTime is valid and means 30 December 1899, so both times are
    // marked as having no value.
    m_CreationTime.SetStatus(COleDateTime::null);
    m_LastModificationTime.SetStatus(COleDateTime::null);
}

CQryEmailBox::~CQryEmailBox() = default;

void CQryEmailBox::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"EMailboxID", m_EMailboxID);
    Bind(pFX, u"EMailboxName", m_EMailboxName);
    Bind(pFX, u"Sender", m_Sender);
    Bind(pFX, u"Subject", m_Subject);
    Bind(pFX, u"Name", m_Name);
    Bind(pFX, u"Description", m_Description);
    Bind(pFX, u"RouteID", m_RouteID);
    Bind(pFX, u"Priority", m_Priority);
    Bind(pFX, u"SkillWeights", m_SkillWeights);
    Bind(pFX, u"SkillMinimums", m_SkillMinimums);
    Bind(pFX, u"ScriptID", m_ScriptID);
    Bind(pFX, u"MaxOverflowDepth", m_MaxOverflowDepth);
    Bind(pFX, u"CheckOrder", m_CheckOrder);
    Bind(pFX, u"Deleted", m_Deleted);
    Bind(pFX, u"Alarms", m_Alarms);
    Bind(pFX, u"AutoReply", m_AutoReply);
    Bind(pFX, u"OriginalMessage", m_OriginalMessage);
    Bind(pFX, u"MessageAutoReply", m_MessageAutoReply);
    Bind(pFX, u"SubjectAutoReply", m_SubjectAutoReply);
    Bind(pFX, u"CreationTime", m_CreationTime);
    Bind(pFX, u"LastModificationTime", m_LastModificationTime);
}
