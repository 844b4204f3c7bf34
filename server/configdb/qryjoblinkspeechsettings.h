// CQryJobLinkSpeechSettings: the binding of [dbo].[JobLinkSpeechSettings]: the settings of a speech job link, at most one row per link.
#pragma once

#include "server/configdb/configbinding.h"

class CQryJobLinkSpeechSettings : public CConfigBinding {
public:
    explicit CQryJobLinkSpeechSettings(CDatabase* pDatabase);
    ~CQryJobLinkSpeechSettings() override;

    void DoFieldExchange(CFieldExchange* pFX) override;

    LONG m_JobLinkID = 0;
    COleDateTime m_StartDateUTC;
    COleDateTime m_EndDateUTC;
    float m_PercentageToAnalyze = 0;
    LONG m_TimeBetweenProcessingAndDelete = 0;
    LONG m_RecordingObjectGroupID = -1;
};
