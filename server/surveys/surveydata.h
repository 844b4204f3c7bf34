// CSurveyData: a survey's interviews read into memory from its survey data, kept by the survey state
// while the survey is loaded.
#pragma once

#include "platform/types.h"

class CQuestionnaire;

class CSurveyData {
public:
    explicit CSurveyData(LONG nSurveyId);
    ~CSurveyData();
    CSurveyData(const CSurveyData&) = delete;
    CSurveyData& operator=(const CSurveyData&) = delete;

    LONG GetSurveyId() const { return m_nSurveyId; }
    // Reads the survey's interviews for the questionnaire; false (the data store's error logged) on failure.
    bool Load(const CQuestionnaire& questionnaire);
    // The interviews in memory that are completed.
    LONG GetCompletedCount() const;

private:
    LONG m_nSurveyId;
};
