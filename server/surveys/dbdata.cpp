#include "server/surveys/dbdata.h"

#include "model/contacts/contactcategory.h"
#include "model/contacts/interviewdata.h"

CDBData::CDBData(LONG nSurveyId) : m_nSurveyId(nSurveyId)
{
    m_odtLastUse.SetStatus(COleDateTime::null);
}

CDBData::~CDBData() = default;

bool CDBData::Open(bool bReader)
{
    (void)bReader;
    return false;
}

void CDBData::Close() {}

void CDBData::Release() {}

bool CDBData::IsOpen() const
{
    return false;
}

CString CDBData::GetLastError() const
{
    return CString();
}

void CDBData::SetLastError(const CString& strError)
{
    (void)strError;
}

bool CDBData::FindInterviewByGuid(const CGuid& guid, LONG& nInterviewId, COleDateTime* pInterviewTime)
{
    (void)guid, (void)nInterviewId, (void)pInterviewTime;
    return false;
}

bool CDBData::FindInterviewId(LONG nInterviewId, bool& bCompleted, LONG& nLastResult, LONG& nSeed, CGuid& guid, LONG& nAgentId,
                              COleDateTime& odtStart, COleDateTime& odtEnd, CContactCategory& quotaCategory)
{
    (void)nInterviewId, (void)bCompleted, (void)nLastResult, (void)nSeed, (void)guid, (void)nAgentId, (void)odtStart,
        (void)odtEnd, (void)quotaCategory;
    return false;
}

bool CDBData::FindInterviewIds(std::vector<LONG>& arrIds, std::vector<bool>& arrCompleted, std::vector<LONG>& arrLastResults,
                               std::vector<LONG>& arrSeeds, std::vector<CGuid>& arrGuids, std::vector<LONG>& arrAgentIds,
                               std::vector<COleDateTime>& arrStarts, std::vector<COleDateTime>& arrEnds,
                               std::vector<CContactCategory>& arrQuotaCategories)
{
    (void)arrIds, (void)arrCompleted, (void)arrLastResults, (void)arrSeeds, (void)arrGuids, (void)arrAgentIds, (void)arrStarts,
        (void)arrEnds, (void)arrQuotaCategories;
    return false;
}

bool CDBData::FindInterviewData(std::vector<std::unique_ptr<CInterviewData>>& arrInterviews, LONG& nStart, LONG& nPageSize)
{
    (void)arrInterviews, (void)nStart, (void)nPageSize;
    return false;
}

bool CDBData::ReadResponsesInBatch(const std::vector<const CQuestion*>& arrQuestions,
                                   const std::map<LONG, LONG>& interviewIndexes, CResponseBlocks& blocks)
{
    (void)arrQuestions, (void)interviewIndexes, (void)blocks;
    return false;
}

bool CDBData::ReadResponses(const CQuestion& question, const CDWordArray& arrInterviewIds, const CDWordArray& arrLoopItems,
                            std::vector<SHORT>& arrBlock)
{
    (void)question, (void)arrInterviewIds, (void)arrLoopItems, (void)arrBlock;
    return false;
}

bool CDBData::ReadResponses(const CQuestion& question, const CDWordArray& arrInterviewIds, const CDWordArray& arrLoopItems,
                            CResponseMaps& arrResult, bool bAllIterations)
{
    (void)question, (void)arrInterviewIds, (void)arrLoopItems, (void)arrResult, (void)bAllIterations;
    return false;
}

bool CDBData::ReadNumerics(const CQuestion& question, const CDWordArray& arrInterviewIds, const CDWordArray& arrLoopItems,
                           std::vector<double>& arrNumbers)
{
    (void)question, (void)arrInterviewIds, (void)arrLoopItems, (void)arrNumbers;
    return false;
}

bool CDBData::ReadNumerics(const CQuestion& question, const CDWordArray& arrInterviewIds, const CDWordArray& arrLoopItems,
                           CNumericMaps& arrResult, bool bAllIterations)
{
    (void)question, (void)arrInterviewIds, (void)arrLoopItems, (void)arrResult, (void)bAllIterations;
    return false;
}

bool CDBData::ReadOpens(const CQuestion& question, const CDWordArray& arrInterviewIds, const CDWordArray& arrLoopItems,
                        CStringArray& arrTexts)
{
    (void)question, (void)arrInterviewIds, (void)arrLoopItems, (void)arrTexts;
    return false;
}

bool CDBData::ReadOpens(const CQuestion& question, const CDWordArray& arrInterviewIds, const CDWordArray& arrLoopItems,
                        COpenMaps& arrResult, bool bAllIterations)
{
    (void)question, (void)arrInterviewIds, (void)arrLoopItems, (void)arrResult, (void)bAllIterations;
    return false;
}

bool CDBData::DeleteInterview(LONG nInterviewId)
{
    (void)nInterviewId;
    return false;
}

bool CDBData::GetInterviewsWithData(const CQuestion& question, std::vector<LONG>& arrInterviewIds)
{
    (void)question, (void)arrInterviewIds;
    return false;
}

bool CDBData::WriteInterview(const CQuestionnaire& questionnaire, CDodeveSaisie& record, LONG& nInterviewId, LONG nCallId,
                             LONG nAgentId, bool bCompleted)
{
    (void)questionnaire, (void)record, (void)nInterviewId, (void)nCallId, (void)nAgentId, (void)bCompleted;
    return false;
}

bool CDBData::WriteSeed(const CQuestionnaire& questionnaire, LONG nInterviewId, LONG& nSeed)
{
    (void)questionnaire, (void)nInterviewId, (void)nSeed;
    return false;
}

bool CDBData::WriteResult(const CQuestionnaire& questionnaire, LONG nInterviewId, LONG nResult, LONG nSubResult, LONG nCallCount)
{
    (void)questionnaire, (void)nInterviewId, (void)nResult, (void)nSubResult, (void)nCallCount;
    return false;
}

bool CDBData::ReadInterview(CDodeveSaisie& record, LONG nInterviewId, bool bFlag)
{
    (void)record, (void)nInterviewId, (void)bFlag;
    return false;
}

bool CDBData::SetInterviewCompleted(LONG nInterviewId, bool bCompleted)
{
    (void)nInterviewId, (void)bCompleted;
    return false;
}

bool CDBData::SetInterviewCompletedAndGetListAndContact(LONG nInterviewId, bool bCompleted, LONG& nListId, LONG& nContactId)
{
    (void)nInterviewId, (void)bCompleted, (void)nListId, (void)nContactId;
    return false;
}

bool CDBData::GetInterviewListAndContact(LONG nInterviewId, LONG& nListId, LONG& nContactId)
{
    (void)nInterviewId, (void)nListId, (void)nContactId;
    return false;
}

bool CDBData::GetInterviewsListsAndContacts(std::vector<LONG> arrInterviewIds, std::vector<LONG>& arrListIds,
                                            std::vector<LONG>& arrContactIds)
{
    (void)arrInterviewIds, (void)arrListIds, (void)arrContactIds;
    return false;
}

bool CDBData::WriteCodingCommand(const CQuestion& question, const CCodingCommand& command, CString& strPrevious)
{
    (void)question, (void)command, (void)strPrevious;
    return false;
}

bool CDBData::CreateAgent(LONG nAgentId, const CString& strText1, const CString& strText2)
{
    (void)nAgentId, (void)strText1, (void)strText2;
    return false;
}

bool CDBData::VerifyDataStructure(CQuestionnaire& questionnaire)
{
    (void)questionnaire;
    return false;
}

bool CDBData::SaveSemiOpenResponses(const std::vector<CSemiOpen*>& arrSemiOpen, const CQuestionnaire& questionnaire)
{
    (void)arrSemiOpen, (void)questionnaire;
    return false;
}

bool CDBData::UpgradeDataStructure()
{
    return false;
}

bool CDBData::ClearQuotaCategories()
{
    return false;
}

bool CDBData::UpdateQuotaCategories()
{
    return false;
}

bool CDBData::ReadQuotaRuntimeValues()
{
    return false;
}

bool CDBData::GetInterviewQuotaCategories(const std::set<CGuid>& setGuids, std::map<CGuid, CContactCategory>& mapCategories)
{
    (void)setGuids, (void)mapCategories;
    return false;
}

bool CDBData::GetInterviewQuotaCategories(LONG nFirst, LONG nLast, std::map<LONG, CContactCategory>& mapCategories)
{
    (void)nFirst, (void)nLast, (void)mapCategories;
    return false;
}

bool CDBData::FindDurationAndSpeedMedians(double& dDurationMedian, double& dSpeedMedian)
{
    (void)dDurationMedian, (void)dSpeedMedian;
    return false;
}

bool CDBData::FindOpposedStatementCoefficient(LONG nQuestionCode, LONG nLoopCount, const std::vector<LONG>& arrAnswerCodes,
                                              double& dCoefficient, LONG& nGroups)
{
    (void)nQuestionCode, (void)nLoopCount, (void)arrAnswerCodes, (void)dCoefficient, (void)nGroups;
    return false;
}

bool CDBData::UpdateEncryptionData(const CQuestionnaire& questionnaire, bool bEncrypt, std::set<LONG> setPlain)
{
    (void)questionnaire, (void)bEncrypt, (void)setPlain;
    return false;
}

bool CDBData::VerifyCreateNumbersTable(LONG nSurveyId)
{
    (void)nSurveyId;
    return false;
}
