// The survey's minimum-skill requirements checked against questions and agents. Not built yet: no
// requirement is known.
#include "model/tasks/surveytask.h"

void CSurveyTask::GetSkillQuestionCodes(std::vector<LONG>& arrCodes) const
{
    arrCodes.clear();
}

bool CSurveyTask::HasSkillMinimumOnQuestion(const CQuestion& /*question*/) const
{
    return false;
}

bool CSurveyTask::AgentMeetsSkillMinimums(LONG /*nAgentId*/, const std::map<LONG, LONG>& /*mapAnswers*/) const
{
    return true;
}
