/*
 * Exchanges the common row of a job between the table and seven members. ETableText::Dbo asks for
 * the table text with its schema, [dbo].[Jobs].
 */
#include "server/configdb/qryjob.h"

CQryJob::CQryJob(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"Jobs", ETableText::Dbo)
{
    m_nFields = 7;
    // Null status, because a fresh COleDateTime would otherwise count as a real date.
    m_CreationTime.SetStatus(COleDateTime::null);
    m_LastModificationTime.SetStatus(COleDateTime::null);
}

CQryJob::~CQryJob() = default;

void CQryJob::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"JobID", m_JobID);
    Bind(pFX, u"Name", m_Name);
    Bind(pFX, u"Deleted", m_Deleted);
    Bind(pFX, u"Description", m_Description);
    Bind(pFX, u"CreationTime", m_CreationTime);
    Bind(pFX, u"LastModificationTime", m_LastModificationTime);
    Bind(pFX, u"Type", m_Type);
}
