/*
 * Binds the pronunciations of keywords; several rows can share a SpeechKeywordGroupID, which ties
 * them to their group.
 */
#include "server/configdb/qryspeechkeywordvariant.h"

CQrySpeechKeywordVariant::CQrySpeechKeywordVariant(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"SpeechKeywordVariant", ETableText::Dbo)
{
    m_nFields = 5;
}

CQrySpeechKeywordVariant::~CQrySpeechKeywordVariant() = default;

void CQrySpeechKeywordVariant::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"SpeechKeywordVariantID", m_SpeechKeywordVariantID);
    Bind(pFX, u"SpeechKeywordGroupID", m_SpeechKeywordGroupID);
    // Bound to a CString, so it is text and not a number, although its name ends in ID.
    Bind(pFX, u"LanguageID", m_LanguageID);
    Bind(pFX, u"Phoneme", m_Phoneme);
    Bind(pFX, u"ThresholdShift", m_ThresholdShift);
}
