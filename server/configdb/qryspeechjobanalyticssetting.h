// CQrySpeechJobAnalyticsSetting: the binding of [dbo].[SpeechJobAnalyticsSetting]: the analytics settings of a speech job, one row per analytics type.
#pragma once

#include "server/configdb/configbinding.h"

class CQrySpeechJobAnalyticsSetting : public CConfigBinding {
public:
    explicit CQrySpeechJobAnalyticsSetting(CDatabase* pDatabase);
    ~CQrySpeechJobAnalyticsSetting() override;

    void DoFieldExchange(CFieldExchange* pFX) override;

    LONG m_SpeechJobID = 0;
    LONG m_SpeechJobAnalyticType = 0;
    LONG m_AmountOfOccurenceBeforeNotifyingAgent = 0;
    LONG m_AmountOfOccurenceBeforeNotifyingSupervisor = 0;
    LONG m_Min = 0;
    LONG m_Max = 0;
    float m_Weight = 0;
};
