// CQrySpeechKeywordVariant: the binding of [dbo].[SpeechKeywordVariant]: the keyword variants (a pronunciation per language) of a speech keyword group.
#pragma once

#include "server/configdb/configbinding.h"

class CQrySpeechKeywordVariant : public CConfigBinding {
public:
    explicit CQrySpeechKeywordVariant(CDatabase* pDatabase);
    ~CQrySpeechKeywordVariant() override;

    void DoFieldExchange(CFieldExchange* pFX) override;

    LONG m_SpeechKeywordVariantID = 0;
    LONG m_SpeechKeywordGroupID = 0;
    CString m_LanguageID;
    CString m_Phoneme;
    float m_ThresholdShift = 0;
};
