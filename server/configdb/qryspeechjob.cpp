/*
 * Binds the options of speech jobs: a job id and five flags, each in a column of its own.
 */
#include "server/configdb/qryspeechjob.h"

// ETableText::Dbo asks for the table name with its schema, [dbo].[SpeechJob], where bindings such
// as Skills and Routes take the default form.
CQrySpeechJob::CQrySpeechJob(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"SpeechJob", ETableText::Dbo)
{
    m_nFields = 6;
}

CQrySpeechJob::~CQrySpeechJob() = default;

void CQrySpeechJob::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"SpeechJobID", m_SpeechJobID);
    Bind(pFX, u"IsEmailReporting", m_IsEmailReporting);
    Bind(pFX, u"IsDemographicInformation", m_IsDemographicInformation);
    Bind(pFX, u"IsTextBasedAnalytics", m_IsTextBasedAnalytics);
    Bind(pFX, u"IsRealTimeProcessing", m_IsRealTimeProcessing);
    Bind(pFX, u"IsVoiceBiometryProcessing", m_IsVoiceBiometryProcessing);
}
