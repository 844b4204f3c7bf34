/*
 * Binds a link table: each row pairs one speech job with one keyword group.
 */
#include "server/configdb/qryspeechjobkeywordgroup.h"

CQrySpeechJobKeywordGroup::CQrySpeechJobKeywordGroup(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"SpeechJobKeyWordGroup", ETableText::Dbo)
{
    m_nFields = 2;
}

CQrySpeechJobKeywordGroup::~CQrySpeechJobKeywordGroup() = default;

void CQrySpeechJobKeywordGroup::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    // KeyWord has a capital W here, unlike the same id in SpeechKeywordGroup.
    Bind(pFX, u"SpeechKeyWordGroupID", m_SpeechKeyWordGroupID);
    Bind(pFX, u"SpeechJobID", m_SpeechJobID);
}
