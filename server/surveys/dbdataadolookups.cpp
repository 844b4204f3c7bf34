// The interview lookups and interview-state changes that both layouts share, over the interview table.
#include "model/contacts/contactcategory.h"
#include "model/contacts/interviewdata.h"
#include "server/surveys/dbdataado.h"

bool CDBDataADO::FindInterviewByGuid(const CGuid& guid, LONG& nInterviewId, COleDateTime* pInterviewTime)
{
    (void)guid, (void)nInterviewId, (void)pInterviewTime;
    return false;
}

bool CDBDataADO::FindInterviewId(LONG nInterviewId, bool& bCompleted, LONG& nLastResult, LONG& nSeed, CGuid& guid,
                                 LONG& nAgentId, COleDateTime& odtStart, COleDateTime& odtEnd, CContactCategory& quotaCategory)
{
    (void)nInterviewId, (void)bCompleted, (void)nLastResult, (void)nSeed, (void)guid, (void)nAgentId, (void)odtStart,
        (void)odtEnd, (void)quotaCategory;
    return false;
}

bool CDBDataADO::FindInterviewIds(std::vector<LONG>& arrIds, std::vector<bool>& arrCompleted, std::vector<LONG>& arrLastResults,
                                  std::vector<LONG>& arrSeeds, std::vector<CGuid>& arrGuids, std::vector<LONG>& arrAgentIds,
                                  std::vector<COleDateTime>& arrStarts, std::vector<COleDateTime>& arrEnds,
                                  std::vector<CContactCategory>& arrQuotaCategories)
{
    (void)arrIds, (void)arrCompleted, (void)arrLastResults, (void)arrSeeds, (void)arrGuids, (void)arrAgentIds,
        (void)arrStarts, (void)arrEnds, (void)arrQuotaCategories;
    return false;
}

bool CDBDataADO::FindInterviewData(std::vector<std::unique_ptr<CInterviewData>>& arrInterviews, LONG& nStart, LONG& nPageSize)
{
    (void)arrInterviews, (void)nStart, (void)nPageSize;
    return false;
}

bool CDBDataADO::DeleteInterview(LONG nInterviewId)
{
    (void)nInterviewId;
    return false;
}

bool CDBDataADO::WriteInterview(const CQuestionnaire& questionnaire, CDodeveSaisie& record, LONG& nInterviewId, LONG nCallId,
                                LONG nAgentId, bool bCompleted)
{
    (void)questionnaire, (void)record, (void)nInterviewId, (void)nCallId, (void)nAgentId, (void)bCompleted;
    return false;
}

bool CDBDataADO::WriteSeed(const CQuestionnaire& questionnaire, LONG nInterviewId, LONG& nSeed)
{
    (void)questionnaire, (void)nInterviewId, (void)nSeed;
    return false;
}

bool CDBDataADO::WriteResult(const CQuestionnaire& questionnaire, LONG nInterviewId, LONG nResult, LONG nSubResult,
                             LONG nCallCount)
{
    (void)questionnaire, (void)nInterviewId, (void)nResult, (void)nSubResult, (void)nCallCount;
    return false;
}

bool CDBDataADO::ReadInterview(CDodeveSaisie& record, LONG nInterviewId, bool bFlag)
{
    (void)record, (void)nInterviewId, (void)bFlag;
    return false;
}

bool CDBDataADO::SetInterviewCompleted(LONG nInterviewId, bool bCompleted)
{
    (void)nInterviewId, (void)bCompleted;
    return false;
}

bool CDBDataADO::SetInterviewCompletedAndGetListAndContact(LONG nInterviewId, bool bCompleted, LONG& nListId, LONG& nContactId)
{
    (void)nInterviewId, (void)bCompleted, (void)nListId, (void)nContactId;
    return false;
}

bool CDBDataADO::GetInterviewListAndContact(LONG nInterviewId, LONG& nListId, LONG& nContactId)
{
    (void)nInterviewId, (void)nListId, (void)nContactId;
    return false;
}

bool CDBDataADO::GetInterviewsListsAndContacts(std::vector<LONG> arrInterviewIds, std::vector<LONG>& arrListIds,
                                               std::vector<LONG>& arrContactIds)
{
    (void)arrInterviewIds, (void)arrListIds, (void)arrContactIds;
    return false;
}
