// Stored quota trees as peers and files hand them over. A form that reads must give a tree whose own
// form is the input byte for byte and reads back to the same form; every token the tree holds must be
// found again; a form that does not read must leave the tree as it was.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tevcmn/quota.h"

namespace {

void Check(bool bOk)
{
    if (!bOk) std::abort();
}

void CheckTokens(const CQuota& quota, const CQuotaQuestionSet& questions);

void CheckResponses(const CQuota& quota, const CQuotaResponseSet& responses)
{
    for (int i = 0; i < responses.GetResponseCount(); ++i) {
        const CQuotaResponse* pResponse = responses.GetResponse(i);
        Check(quota.FindResponse(pResponse->GetToken()) == pResponse);
        CheckResponses(quota, *pResponse);
        CheckTokens(quota, *pResponse);
    }
}

void CheckTokens(const CQuota& quota, const CQuotaQuestionSet& questions)
{
    for (int i = 0; i < questions.GetQuestionCount(); ++i) {
        const CQuotaQuestion* pQuestion = questions.GetQuestion(i);
        Check(quota.FindQuestion(pQuestion->GetToken()) == pQuestion);
        CheckResponses(quota, *pQuestion);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    CQuota quota;
    quota.SetTreeRevisionNumber(-77);
    std::vector<BYTE> arrBefore;
    quota.GetUpdateTree(arrBefore);
    if (!quota.ReadUpdateTree(pData, nSize)) {
        std::vector<BYTE> arrAfter;
        quota.GetUpdateTree(arrAfter);
        Check(arrAfter == arrBefore);
        return 0;
    }
    std::vector<BYTE> arrWritten;
    quota.GetUpdateTree(arrWritten);
    Check(arrWritten == std::vector<BYTE>(pData, pData + nSize));
    CheckTokens(quota, quota);
    CQuota back;
    Check(back.ReadUpdateTree(arrWritten.data(), arrWritten.size()));
    std::vector<BYTE> arrBack;
    back.GetUpdateTree(arrBack);
    Check(arrBack == arrWritten);
    return 0;
}
