// What the survey state derives from its questionnaire besides the load itself: the response lookups of
// list field imports, the question shortcuts, the skill category definition, the importable fields, and
// the refresh after a survey-data import.
#include <algorithm>
#include <utility>

#include "model/quota/quotaqel.h"
#include "model/rights/skill.h"
#include "model/tasks/taskfield.h"
#include "model/tasks/surveytask.h"
#include "server/surveys/surveytaskstate.h"
#include "server/surveys/surveythreads.h"
#include "tevcmn/questionnaire.h"

namespace {

// The questions the survey's skill minimums name, in the survey's order, each once; a minimum without
// a skill that exists counts for nothing.
std::vector<LONG> SkillQuestionCodes(const CSurveyTask& task)
{
    std::vector<LONG> arrCodes;
    for (const CSurveySkillMinimum& requirement : task.GetSkillMinimums()) {
        const auto& mapMinimums = requirement.GetSkillMinimums();
        const bool bNamesASkill = std::any_of(mapMinimums.begin(), mapMinimums.end(),
                                              [](const auto& entry) { return CSkill::ExistsNotDeleted(entry.second.m_nSkillId); });
        if (bNamesASkill && std::find(arrCodes.begin(), arrCodes.end(), requirement.GetCodeQuestion()) == arrCodes.end())
            arrCodes.push_back(requirement.GetCodeQuestion());
    }
    return arrCodes;
}

// The response lookup of one closed question by its closed-import type; false for an unknown type.
bool FillImportMap(const CQuestion& question, int nLanguage, std::map<CString, int>& mapResponses)
{
    std::vector<const CModalite*> arrResponses;
    question.GetAdrModalities(arrResponses, true);
    switch (question.GetClosedImportationType()) {
    case 0:
        for (size_t i = 0; i < arrResponses.size(); ++i) {
            if (!arrResponses[i]) continue;
            CString strCaption = arrResponses[i]->GetCaption(nLanguage);
            mapResponses[strCaption.MakeLower()] = static_cast<int>(i);
        }
        return true;
    case 1:
        for (int i = 0; i < question.GetNbreModaliteIncludingLinkedQuestions(); ++i) {
            CString strIndex;
            strIndex.Format(u"%d", i);
            mapResponses[strIndex] = i;
        }
        return true;
    case 2:
        for (size_t i = 0; i < arrResponses.size(); ++i) {
            if (!arrResponses[i]) continue;
            CString strKey = arrResponses[i]->GetEntryCode();
            if (strKey.IsEmpty()) strKey.Format(u"%d", static_cast<int>(i) + 1);
            mapResponses[strKey.MakeLower()] = static_cast<int>(i);
        }
        return true;
    default:
        return false;
    }
}

}  // namespace

void CSurveyTaskState::OnNotify(LONG nOldId, LONG nNewId)
{
    CSurveyTaskSharedState::OnNotify(nOldId, nNewId);
    m_pSurveyThread->SetSurveyId(nNewId);
    m_pSurveyWriteThread->SetSurveyId(nNewId);
    if (const std::shared_ptr<CQuotaQel> pQuota = GetQuota()) pQuota->SetSurveyId(nNewId);
}

bool CSurveyTaskState::BuildImportMaps(bool bForce)
{
    CReadLockGuard questionnaireLock(GetSurveyLock(), false);
    if (!questionnaireLock.Lock(GetObjectLockTimeout())) return false;
    const std::shared_ptr<const CQuestionnaire> pQuestionnaire = GetQuestionnaire();
    if (!pQuestionnaire) return false;
    // Exclusive: no lookup and no second build meanwhile. A lookup builds before it takes its reader lock.
    CWriteLockGuard importLock(m_Imports.lock, false);
    if (!importLock.Lock(GetObjectLockTimeout())) return false;
    if (m_Imports.bBuilt && !bForce) return true;
    m_Imports.mapSingleResponse.clear();
    m_Imports.mapMultipleResponse.clear();
    for (int i = 0; i < pQuestionnaire->GetNbreQuestion(); ++i) {
        const CQuestion* pQuestion = pQuestionnaire->GetQuestion(i);
        if (!pQuestion || !pQuestion->EstAModalite()) continue;
        auto& mapOfKind = pQuestion->EstMultiple() ? m_Imports.mapMultipleResponse : m_Imports.mapSingleResponse;
        std::map<CString, int>& mapResponses = mapOfKind[pQuestion->GetCodeQuestion()];
        if (!FillImportMap(*pQuestion, pQuestionnaire->GetDefaultLanguage(), mapResponses))
            ASSERT(!"CSurveyTaskState::BuildImportMaps: an unknown closed-import type");
    }
    m_Imports.bBuilt = true;
    return true;
}

bool CSurveyTaskState::FindImportResponse(LONG nQuestionCode, bool bMultiple, const CString& strValue, int& nIndex)
{
    if (!BuildImportMaps(false)) return false;
    CReadLockGuard importLock(m_Imports.lock);
    const auto& mapOfKind = bMultiple ? m_Imports.mapMultipleResponse : m_Imports.mapSingleResponse;
    const auto itQuestion = mapOfKind.find(nQuestionCode);
    if (itQuestion == mapOfKind.end()) return false;
    CString strKey(strValue);
    const auto itResponse = itQuestion->second.find(strKey.MakeLower());
    if (itResponse == itQuestion->second.end()) return false;
    nIndex = itResponse->second;
    return true;
}

void CSurveyTaskState::SetQuestionShortcuts(std::unique_ptr<std::map<LONG, CString>> pShortcuts)
{
    std::lock_guard<std::mutex> lock(m_csShortcuts);
    m_pMapShortcuts = std::move(pShortcuts);
}

CString CSurveyTaskState::GetQuestionShortcut(LONG nQuestionCode) const
{
    std::lock_guard<std::mutex> lock(m_csShortcuts);
    if (!m_pMapShortcuts) return CString();
    const auto it = m_pMapShortcuts->find(nQuestionCode);
    return it == m_pMapShortcuts->end() ? CString() : it->second;
}

void CSurveyTaskState::RefreshSkillCategoryDefinition(bool bRecalculate)
{
    const std::shared_ptr<const CSurveyTask> pTask = CSurveyTask::GetObject(GetParentId());
    if (!pTask) return;
    if (!GetQuestionnaire() && !ReadQuestionnaire()) return;
    const std::vector<LONG> arrCodes = SkillQuestionCodes(*pTask);
    bool bQuestionsChanged = false, bRangesChanged = false;
    {
        CReadLockGuard questionnaireLock(GetSurveyLock(), false);
        if (!questionnaireLock.Lock(GetObjectLockTimeout())) return;
        const std::shared_ptr<const CQuestionnaire> pQuestionnaire = GetQuestionnaire();
        if (!pQuestionnaire) return;
        m_SkillCategoryDefinition.Update(*pQuestionnaire, arrCodes, {}, bQuestionsChanged, bRangesChanged);
    }
    if (bRecalculate && bQuestionsChanged) RecalculateSkillCategories(true, false);
}

UINT CSurveyTaskState::GetSkillCategoryLength()
{
    CReadLockGuard skillLock(m_lckSkillData, false);
    if (!skillLock.Lock(GetObjectLockTimeout())) return 0;
    return static_cast<UINT>(m_SkillCategoryDefinition.GetCategoryLength());
}

void CSurveyTaskState::RefreshAfterDataImport(bool bFull)
{
    StartThreads();
    if (!bFull) {
        SetReady(0, 0);
        return;
    }
    VerifyQuotaCategoryDefinition(false, true);
    RefreshSkillCategoryDefinition(false);
    RecalculateQuotaCategories(true, true, nullptr, false);
}

bool CSurveyTaskState::PrepareFields() const
{
    if (HasFields()) return true;
    // The state is always a heap object of its own; the operation is const for its callers' task pointers.
    auto& self = const_cast<CSurveyTaskState&>(*this);
    if (!GetQuestionnaire() && !self.ReadQuestionnaire()) return false;
    {
        // The importable fields of the questionnaire are built with the survey's files; until then a list
        // the task's properties gave stays, and without one the list is empty, prepared all the same.
        CReadLockGuard questionnaireLock(GetSurveyLock(), false);
        questionnaireLock.Lock(GetObjectLockTimeout());
        if (!CTaskSharedState::GetFields()) self.SetFields(std::make_shared<const CTaskFieldArray>());
    }
    self.SetHasFields(true);
    return HasFields();
}
