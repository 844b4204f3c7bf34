// The quota's access to its category definition: the reads and writes other areas make through the
// quota, the rebuild from the tree, the archive form for clients, and one question's response decoded
// from a category.
#include "model/quota/quotaqel.h"

#include "infra/log/applog.h"
#include "model/contacts/contactcategory.h"
#include "model/tasks/surveytask.h"
#include "platform/archive.h"
#include "platform/debug.h"
#include "platform/memfile.h"
#include "tevcmn/questionnaire.h"

namespace {

// Questionnaire question types the category says something about.
constexpr int kCategoryQuestionTypeClosed = 1;
constexpr int kCategoryQuestionTypeNumeric = 5;

// The code of the 1-based response position, -1 for a position the question does not have.
LONG CategoryResponseCodeAt(const std::vector<const CModalite*>& arrResponses, LONG nPosition)
{
    if (nPosition <= 0 || static_cast<size_t>(nPosition) > arrResponses.size()) return CResponseFromCategory::UNKNOWN;
    const CModalite* pResponse = arrResponses[static_cast<size_t>(nPosition) - 1];
    return pResponse ? pResponse->GetCode() : CResponseFromCategory::UNKNOWN;
}

}  // namespace

LONG CQuotaQel::GetCategoryLength() const { return m_categoryDefinition.GetCategoryLength(); }

void CQuotaQel::GetCategoryQuestionIds(std::vector<LONG>& arrIds) const { m_categoryDefinition.GetQuestionCodes(arrIds); }

bool CQuotaQel::GetQuestionPosition(LONG nQuestionId, int& nDistance, int& nLength) const
{
    return m_categoryDefinition.GetQuestionPosition(nQuestionId, nDistance, nLength);
}

CString CQuotaQel::GetCategorySqlExpression(LONG nQuestionId, const CString& strValue, bool bRaw,
                                            const CString& strMultiplier) const
{
    CString strPart;
    m_categoryDefinition.GetQueryQuestionPart(strPart, nQuestionId, strValue, bRaw, strMultiplier);
    return strPart;
}

CContactCategoryDefinition::CRanges CQuotaQel::GetNumericRanges(LONG nQuestionId) const
{
    return m_categoryDefinition.GetNumericRanges(nQuestionId);
}

bool CQuotaQel::SetCategoryValue(CContactCategory& category, LONG nQuestionId, bool bDefinitive, LONG nValue) const
{
    return m_categoryDefinition.SetValue(category, nQuestionId, bDefinitive, nValue);
}

bool CQuotaQel::SetCategoryValues(CContactCategory& category, LONG nQuestionId, bool bDefinitive,
                                  std::vector<int>& arrIndexes) const
{
    return m_categoryDefinition.SetMultipleValues(category, nQuestionId, bDefinitive, arrIndexes);
}

bool CQuotaQel::CalculateInterviewCategory(const CDodeveSaisie& interview, CContactCategory& category) const
{
    return m_categoryDefinition.CalculateCategory(interview, category);
}

void CQuotaQel::UpdateCategoryDefinition(bool bForce, bool& bQuestionsChanged, bool& bRangesChanged)
{
    bQuestionsChanged = false;
    bRangesChanged = false;
    const LONG nOldLength = GetCategoryLength();
    // Unforced, only a tree with questions and a definition still empty needs a definition.
    if (!bForce && (GetQuestionCount() <= 0 || nOldLength != 0)) return;

    m_categoryDefinition.UpdateFromQuota(*this, bQuestionsChanged, bRangesChanged);
    if (CAppLog* pLog = GetAppLog())
        pLog->LogDebug(4, u"Updating quota category definition for survey %ld - old category length: %ld, new category length: %ld",
                       m_nSurveyId, nOldLength, GetCategoryLength());
    // Every impact was computed against the old layout.
    ClearImpactCache(true);
}

bool CQuotaQel::SerializeCategoryDefinition(std::vector<BYTE>& arrOut) const
{
    CMemFile file(1024);
    CArchive ar(&file, CArchive::store);
    // Serialize writes through the definition it is called on; the copy keeps ours const.
    CQuotaCategoryDefinition copy(m_categoryDefinition);
    if (!copy.Serialize(ar)) {
        ASSERT(!"CQuotaQel::SerializeCategoryDefinition: the archive failed");
        return false;
    }
    arrOut = file.GetData();
    return true;
}

bool CQuotaQel::GetCategoryResponse(const CContactCategory& category, LONG nQuestionId, bool& bDefinitive,
                                    CResponseFromCategory& response) const
{
    ASSERT(category.GetSize() == GetCategoryLength());
    const std::shared_ptr<const CSurveyTask> pSurvey = GetSurveyTask();
    if (!pSurvey) {
        ASSERT(!"CQuotaQel::GetCategoryResponse: no survey");
        return false;
    }
    CReadLockGuard surveyLock(pSurvey->GetSurveyLock());
    const std::shared_ptr<const CQuestionnaire> pQuestionnaire = pSurvey->GetQuestionnaire();
    if (!pQuestionnaire) {
        ASSERT(!"CQuotaQel::GetCategoryResponse: no questionnaire");
        return false;
    }
    const CQuestion* pQuestion = nullptr;
    if (!pQuestionnaire->FindQuestionById(nQuestionId, pQuestion) || !pQuestion) {
        ASSERT(!"CQuotaQel::GetCategoryResponse: the questionnaire has no such question");
        return false;
    }

    const int nQuestionType = pQuestion->GetTypeQuestion();
    if (nQuestionType != kCategoryQuestionTypeClosed && nQuestionType != kCategoryQuestionTypeNumeric) {
        // Callers take a record without values for no response.
        ASSERT(!"CQuotaQel::GetCategoryResponse: the question type has no response value");
        return true;
    }
    std::vector<const CModalite*> arrResponses;
    pQuestion->GetAdrModalities(arrResponses, true);

    if (pQuestion->EstMultiple()) {
        std::vector<int> arrBits;
        if (!m_categoryDefinition.GetMultipleValues(category, nQuestionId, bDefinitive, arrBits)) {
            ASSERT(!"CQuotaQel::GetCategoryResponse: multiple values unreadable");
            return false;
        }
        response.nType = CResponseFromCategory::TYPE_MULTIPLE;
        response.arrResponses.clear();
        for (const int nBit : arrBits) response.arrResponses.push_back(CategoryResponseCodeAt(arrResponses, nBit));
        if (response.arrResponses.empty()) response.arrResponses.push_back(CResponseFromCategory::UNKNOWN);
        return true;
    }

    LONG nValue = 0;
    if (!m_categoryDefinition.GetValue(category, nQuestionId, bDefinitive, nValue) || nValue < 0) {
        ASSERT(!"CQuotaQel::GetCategoryResponse: value unreadable");
        return false;
    }
    if (nQuestionType == kCategoryQuestionTypeNumeric) {
        // Stored 0 unanswered, 1 in no range, k + 2 in range k: the range index counts from 1.
        response.nType = CResponseFromCategory::TYPE_NUMERIC;
        response.arrResponses = {nValue - 1};
    } else {
        response.nType = CResponseFromCategory::TYPE_SINGLE;
        response.arrResponses = {CategoryResponseCodeAt(arrResponses, nValue)};
    }
    return true;
}
