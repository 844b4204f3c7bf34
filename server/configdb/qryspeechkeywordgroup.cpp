/*
 * Binds the keyword groups themselves, to which the job links, the keyword criteria and the
 * keyword variants refer by id.
 */
#include "server/configdb/qryspeechkeywordgroup.h"

CQrySpeechKeywordGroup::CQrySpeechKeywordGroup(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"SpeechKeywordGroup", ETableText::Dbo)
{
    m_nFields = 6;
    // Both dates start without a value, since the default of COleDateTime is a real date and would
    // look like a stored one.
    m_CreationTime.SetStatus(COleDateTime::null);
    m_LastModificationTime.SetStatus(COleDateTime::null);
}

CQrySpeechKeywordGroup::~CQrySpeechKeywordGroup() = default;

void CQrySpeechKeywordGroup::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"SpeechKeywordGroupID", m_SpeechKeywordGroupID);
    Bind(pFX, u"Name", m_Name);
    Bind(pFX, u"Deleted", m_Deleted);
    Bind(pFX, u"Description", m_Description);
    Bind(pFX, u"CreationTime", m_CreationTime);
    Bind(pFX, u"LastModificationTime", m_LastModificationTime);
}
