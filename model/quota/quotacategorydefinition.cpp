/*
 * Rebuilds a category definition from a quota: its questions, its numeric ranges and the questions
 * of the survey's skill requirements. UpdateFromQuota gathers these under the definition's own
 * write lock, replaces the stored ranges when they differ, and passes codes and ranges to
 * SetQuestions under the survey's read lock. A change counter rises when a completed update
 * altered questions or ranges, and copies carry its value along.
 */
#include "model/quota/quotacategorydefinition.h"

#include <algorithm>
#include <set>
#include <vector>

#include "model/quota/quotaqel.h"
#include "model/rights/skill.h"
#include "model/tasks/surveytask.h"
#include "platform/debug.h"
#include "tevcmn/questionnaire.h"

namespace {

// The question codes of the survey's skill requirements that name a skill still in force, in order,
// each once.
void AppendSkillQuestionCodes(const CSurveyTask& survey, std::vector<LONG>& arrCodes)
{
    for (const CSurveySkillMinimum& requirement : survey.GetSkillMinimums()) {
        const auto& mapSkills = requirement.GetSkillMinimums();
        // One skill in force is enough; a requirement whose skills are all deleted, or that lists
        // none, adds no question.
        const bool bLiveSkill = std::any_of(mapSkills.begin(), mapSkills.end(),
                                            [](const auto& entry) { return CSkill::ExistsNotDeleted(entry.second.m_nSkillId); });
        if (bLiveSkill && std::find(arrCodes.begin(), arrCodes.end(), requirement.GetCodeQuestion()) == arrCodes.end())
            arrCodes.push_back(requirement.GetCodeQuestion());
    }
}

}  // namespace

CQuotaCategoryDefinition::CQuotaCategoryDefinition(const CQuotaCategoryDefinition& other)
    : CContactCategoryDefinition(other), m_nChangeCounter(other.m_nChangeCounter.load())
{
}

CQuotaCategoryDefinition& CQuotaCategoryDefinition::operator=(const CQuotaCategoryDefinition& other)
{
    if (this == &other) return *this;
    CContactCategoryDefinition::operator=(other);
    m_nChangeCounter.store(other.m_nChangeCounter.load());
    return *this;
}

bool CQuotaCategoryDefinition::UpdateFromQuota(const CQuotaQel& quota, bool& bDefinitionChanged, bool& bRangesChanged)
{
    CWriteLockGuard lock(m_Lock);
    const std::shared_ptr<const CSurveyTask> pSurvey = quota.GetSurveyTask();
    const std::shared_ptr<const CQuestionnaire> pQuestionnaire = pSurvey ? pSurvey->GetQuestionnaire() : nullptr;
    if (!pQuestionnaire) {
        ASSERT(!"CQuotaCategoryDefinition::UpdateFromQuota: no survey or questionnaire");
        return false;
    }

    std::set<LONG> setCodes;
    quota.GetAllQuestions(setCodes);
    std::vector<LONG> arrCodes(setCodes.begin(), setCodes.end());
    bDefinitionChanged = false;
    bRangesChanged = false;

    CRangeMap mapRanges;
    quota.GetNumericRanges(mapRanges);
    if (!CompareRangeMaps(mapRanges, m_NumericRanges)) {
        bRangesChanged = true;
        CopyRangeMap(mapRanges, m_NumericRanges);
    }

    // Tree questions come first in ascending order, then skill questions not yet present: tree
    // codes 7 and 3 with skill codes 3 and 9 give 3, 7, 9.
    AppendSkillQuestionCodes(*pSurvey, arrCodes);

    CReadLockGuard surveyLock(pSurvey->GetSurveyLock(), false);
    // The wait is governed by the survey's own timeout; without the lock the update returns false
    // before SetQuestions touches the questions.
    if (!surveyLock.Lock(pSurvey->GetObjectLockTimeout()))
        return false;
    SetQuestions(*pQuestionnaire, arrCodes, m_NumericRanges, bDefinitionChanged, bRangesChanged);
    // Rises by one even when both flags are set.
    if (bDefinitionChanged || bRangesChanged)
        ++m_nChangeCounter;
    return true;
}
