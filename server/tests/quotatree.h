// A survey quota for the tests of the quota's server side: one closed question, the sample questionnaire's
// "Single" (codes 1, 2, 3), with a response per code of priority 3 and the given targets.
#pragma once

#include <memory>
#include <vector>

#include "model/quota/quotaqel.h"
#include "testsupport/samplequestionnaire.h"
#include "tevcmn/quota.h"

namespace quotatree {

// arrTokens: the responses' tokens in code order.
inline std::shared_ptr<CQuotaQel> SingleQuestionQuota(LONG nSurveyId, LONG nMinimum, LONG nMaximum, std::vector<int>& arrTokens)
{
    auto pQuota = std::make_shared<CQuotaQel>(nSurveyId);
    auto pQuestion = std::make_unique<CQuotaQuestion>();
    pQuestion->SetCodeQuestion(sample::SINGLE);
    pQuestion->SetQuestionType(1);
    const int nQuestion = pQuota->AddQuestion(0, std::move(pQuestion));
    arrTokens.clear();
    for (const LONG nCode : {1, 2, 3}) {
        auto pResponse = std::make_unique<CQuotaResponse>();
        pResponse->SetCodeResponse(nCode);
        pResponse->SetMinimumTargetCount(nMinimum);
        pResponse->SetMaximumTargetCount(nMaximum);
        pResponse->SetPriority(3);
        arrTokens.push_back(pQuota->AddResponse(nQuestion, std::move(pResponse), false));
    }
    return pQuota;
}

// The definition built from the tree; the category answering "Single" with the response at the 1-based
// position.
inline void BuildDefinition(CQuotaQel& quota)
{
    bool bQuestionsChanged = false, bRangesChanged = false;
    quota.UpdateCategoryDefinition(true, bQuestionsChanged, bRangesChanged);
}
inline CContactCategory Answer(const CQuotaQel& quota, LONG nPosition)
{
    CContactCategory category;
    category.SetBytes(nullptr, static_cast<size_t>(quota.GetCategoryLength()));
    quota.SetCategoryValue(category, sample::SINGLE, true, nPosition);
    return category;
}

}  // namespace quotatree
