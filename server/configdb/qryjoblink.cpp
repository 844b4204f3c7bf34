/*
 * Exchanges the rows of the job links with members. A row refers to its job through JobType and
 * JobId and to its target through ObjectType and ObjectId, and both pairs are carried as plain
 * numbers without a lookup in another table.
 */
#include "server/configdb/qryjoblink.h"

CQryJobLink::CQryJobLink(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"JobLink", ETableText::Dbo)
{
    // Goes with the 11 Bind calls below.
    m_nFields = 11;
    m_CreationTime.SetStatus(COleDateTime::null);
    m_LastModificationTime.SetStatus(COleDateTime::null);
}

CQryJobLink::~CQryJobLink() = default;

void CQryJobLink::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"JobLinkID", m_JobLinkID);
    Bind(pFX, u"Name", m_Name);
    Bind(pFX, u"Deleted", m_Deleted);
    Bind(pFX, u"Description", m_Description);
    Bind(pFX, u"CreationTime", m_CreationTime);
    Bind(pFX, u"LastModificationTime", m_LastModificationTime);
    Bind(pFX, u"JobType", m_JobType);
    Bind(pFX, u"JobId", m_JobId);
    Bind(pFX, u"ObjectType", m_ObjectType);
    Bind(pFX, u"ObjectId", m_ObjectId);
    Bind(pFX, u"NotificationRecipients", m_NotificationRecipients);
}
