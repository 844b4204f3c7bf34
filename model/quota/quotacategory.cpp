// The quota's access to its category definition.
#include "model/quota/quotaqel.h"

LONG CQuotaQel::GetCategoryLength() const { return 0; }

void CQuotaQel::GetCategoryQuestionIds(std::vector<LONG>& /*arrIds*/) const {}

bool CQuotaQel::GetQuestionPosition(LONG /*nQuestionId*/, int& /*nDistance*/, int& /*nLength*/) const { return false; }

CString CQuotaQel::GetCategorySqlExpression(LONG /*nQuestionId*/, const CString& /*strValue*/, bool /*bRaw*/,
                                            const CString& /*strMultiplier*/) const
{
    return CString();
}

CContactCategoryDefinition::CRanges CQuotaQel::GetNumericRanges(LONG /*nQuestionId*/) const { return {}; }

bool CQuotaQel::SetCategoryValue(CContactCategory& /*category*/, LONG /*nQuestionId*/, bool /*bDefinitive*/, LONG /*nValue*/) const
{
    return false;
}

bool CQuotaQel::SetCategoryValues(CContactCategory& /*category*/, LONG /*nQuestionId*/, bool /*bDefinitive*/,
                                  std::vector<int>& /*arrIndexes*/) const
{
    return false;
}

bool CQuotaQel::CalculateInterviewCategory(const CDodeveSaisie& /*interview*/, CContactCategory& /*category*/) const
{
    return false;
}

void CQuotaQel::UpdateCategoryDefinition(bool /*bForce*/, bool& bQuestionsChanged, bool& bRangesChanged)
{
    bQuestionsChanged = false;
    bRangesChanged = false;
}

bool CQuotaQel::SerializeCategoryDefinition(std::vector<BYTE>& /*arrOut*/) const { return false; }

bool CQuotaQel::GetCategoryResponse(const CContactCategory& /*category*/, LONG /*nQuestionId*/, bool& /*bDefinitive*/,
                                    CResponseFromCategory& /*response*/) const
{
    return false;
}
