/*
 * Exchanges the speech settings of a job link with members; JobLinkID is the column that ties a
 * row to its link.
 */
#include "server/configdb/qryjoblinkspeechsettings.h"

CQryJobLinkSpeechSettings::CQryJobLinkSpeechSettings(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"JobLinkSpeechSettings", ETableText::Dbo)
{
    m_nFields = 6;
    // Both ends of the period begin without a value; left alone, they would hold the valid default
    // date of COleDateTime, 30 December 1899.
    m_StartDateUTC.SetStatus(COleDateTime::null);
    m_EndDateUTC.SetStatus(COleDateTime::null);
}

CQryJobLinkSpeechSettings::~CQryJobLinkSpeechSettings() = default;

void CQryJobLinkSpeechSettings::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"JobLinkID", m_JobLinkID);
    Bind(pFX, u"StartDateUTC", m_StartDateUTC);
    Bind(pFX, u"EndDateUTC", m_EndDateUTC);
    Bind(pFX, u"PercentageToAnalyze", m_PercentageToAnalyze);
    Bind(pFX, u"TimeBetweenProcessingAndDelete", m_TimeBetweenProcessingAndDelete);
    Bind(pFX, u"RecordingObjectGroupID", m_RecordingObjectGroupID);
}
