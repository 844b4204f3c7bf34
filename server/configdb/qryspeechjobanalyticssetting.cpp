/*
 * Binds the analytics settings of speech jobs. A row belongs to a job and an analytic type
 * together, so SpeechJobID alone can match several rows.
 */
#include "server/configdb/qryspeechjobanalyticssetting.h"

CQrySpeechJobAnalyticsSetting::CQrySpeechJobAnalyticsSetting(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"SpeechJobAnalyticsSetting", ETableText::Dbo)
{
    m_nFields = 7;
}

CQrySpeechJobAnalyticsSetting::~CQrySpeechJobAnalyticsSetting() = default;

void CQrySpeechJobAnalyticsSetting::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"SpeechJobID", m_SpeechJobID);
    Bind(pFX, u"SpeechJobAnalyticType", m_SpeechJobAnalyticType);
    // Occurence is spelled this way in the column name too, so the literal must keep it even if
    // the member is renamed.
    Bind(pFX, u"AmountOfOccurenceBeforeNotifyingAgent", m_AmountOfOccurenceBeforeNotifyingAgent);
    Bind(pFX, u"AmountOfOccurenceBeforeNotifyingSupervisor", m_AmountOfOccurenceBeforeNotifyingSupervisor);
    Bind(pFX, u"Min", m_Min);
    Bind(pFX, u"Max", m_Max);
    Bind(pFX, u"Weight", m_Weight);
}
