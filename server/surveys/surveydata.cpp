#include "server/surveys/surveydata.h"

CSurveyData::CSurveyData(LONG nSurveyId) : m_nSurveyId(nSurveyId) {}

CSurveyData::~CSurveyData() = default;

bool CSurveyData::Load(const CQuestionnaire& /*questionnaire*/)
{
    return false;
}

LONG CSurveyData::GetCompletedCount() const
{
    return 0;
}
