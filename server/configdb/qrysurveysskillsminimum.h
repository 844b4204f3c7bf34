// CQrySurveysSkillsMinimum: the binding of [SurveysSkillsMinimum]: the skill values survey tasks require for contacts with a given answer,
// one row per skill.
#pragma once

#include "server/configdb/configbinding.h"

class CQrySurveysSkillsMinimum : public CConfigBinding {
public:
    explicit CQrySurveysSkillsMinimum(CDatabase* pDatabase);
    ~CQrySurveysSkillsMinimum() override;

    void DoFieldExchange(CFieldExchange* pFX) override;
    // "[SkillMinimumId]=%d"; a closed binding is opened
    BOOL FilterBySkillMinimumId(LONG nSkillMinimumId);
    // "[SurveyId]=%d"; a closed binding is opened
    BOOL FilterBySurveyId(LONG nSurveyId);

    LONG m_SkillMinimumId = 0;
    LONG m_SurveyId = 0;
    LONG m_QuestionCode = 0;
    LONG m_QuestionResponse = 0;
    LONG m_SkillId = 0;
    LONG m_SkillMinimum = 0;
};
