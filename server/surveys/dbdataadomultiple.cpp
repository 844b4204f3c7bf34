/*
 * Opens the store for the numbered-table layout and answers the base class's data calls for it.
 * Opening goes through OpenConnection, or, when no survey task is found for the id, builds the
 * structure on a null connection so that names can still be asked for. The response reads, the
 * coding write and the interview lists return the result of NotSupported and leave their output
 * arguments as the caller passed them. The two statistics calls differ: they zero their outputs,
 * and only the medians call reports success.
 */
#include "server/surveys/dbdataadomultiple.h"

#include "db/surveydata/dbstructure.h"
#include "model/tasks/surveytask.h"

CDBDataADOMultiple::CDBDataADOMultiple(LONG nSurveyId) : CDBDataADO(nSurveyId) {}

CDBDataADOMultiple::~CDBDataADOMultiple() = default;

bool CDBDataADOMultiple::Open(bool bReader)
{
    (void)bReader;
    // A repeated call changes nothing, so the structure is not replaced under code that already
    // uses it.
    if (m_bOpen) return true;
    // Drops the structure of an earlier opening first, so that a failing OpenConnection does not
    // leave this stale one behind.
    m_pStructure.reset();
    if (!CSurveyTask::GetObject(m_nSurveyId)) {
        // The structure's names serve without the survey; its statements then fail.
        m_bOpen = true;
        // The store now counts as open with no connection behind it, so m_bOpen alone does not
        // prove that a statement can run.
        m_pStructure = CreateStructure(nullptr);
        return true;
    }
    return OpenConnection();
}

std::unique_ptr<CDBStructureVirtual> CDBDataADOMultiple::CreateStructure(const std::shared_ptr<ado::Connection>& pConnection)
{
    // The caller owns the new structure; the connection is shared and is null when Open found no
    // survey task.
    return std::make_unique<CDBStructureAdo>(pConnection, m_nSurveyId);
}

bool CDBDataADOMultiple::ReadResponsesInBatch(const std::vector<const CQuestion*>& arrQuestions,
                                              const std::map<LONG, LONG>& interviewIndexes, CResponseBlocks& blocks)
{
    (void)arrQuestions, (void)interviewIndexes, (void)blocks;
    return NotSupported();
}

bool CDBDataADOMultiple::ReadResponses(const CQuestion& question, const CDWordArray& arrInterviewIds,
                                       const CDWordArray& arrLoopItems, std::vector<SHORT>& arrBlock)
{
    (void)question, (void)arrInterviewIds, (void)arrLoopItems, (void)arrBlock;
    return NotSupported();
}

bool CDBDataADOMultiple::ReadNumerics(const CQuestion& question, const CDWordArray& arrInterviewIds,
                                      const CDWordArray& arrLoopItems, std::vector<double>& arrNumbers)
{
    (void)question, (void)arrInterviewIds, (void)arrLoopItems, (void)arrNumbers;
    return NotSupported();
}

bool CDBDataADOMultiple::ReadOpens(const CQuestion& question, const CDWordArray& arrInterviewIds,
                                   const CDWordArray& arrLoopItems, CStringArray& arrTexts)
{
    (void)question, (void)arrInterviewIds, (void)arrLoopItems, (void)arrTexts;
    return NotSupported();
}

bool CDBDataADOMultiple::GetInterviewsWithData(const CQuestion& question, std::vector<LONG>& arrInterviewIds)
{
    (void)question, (void)arrInterviewIds;
    return NotSupported();
}

bool CDBDataADOMultiple::WriteCodingCommand(const CQuestion& question, const CCodingCommand& command, CString& strPrevious)
{
    (void)question, (void)command, (void)strPrevious;
    return NotSupported();
}

bool CDBDataADOMultiple::FindDurationAndSpeedMedians(double& dDurationMedian, double& dSpeedMedian)
{
    // Both outputs are overwritten although nothing is read, so the caller never sees leftover
    // values; the true result does not mean that medians were computed.
    dDurationMedian = 0;
    dSpeedMedian = 0;
    return true;
}

bool CDBDataADOMultiple::FindOpposedStatementCoefficient(LONG nQuestionCode, LONG nLoopCount,
                                                         const std::vector<LONG>& arrAnswerCodes, double& dCoefficient,
                                                         LONG& nGroups)
{
    (void)nQuestionCode, (void)nLoopCount, (void)arrAnswerCodes;
    // The outputs are set even though the call returns false, so a caller that ignores the result
    // reads a coefficient of 0 over 0 groups.
    dCoefficient = 0;
    nGroups = 0;
    return false;
}

bool CDBDataADOMultiple::GetListOfInterviews(LONG nTable, const CString& strCondition, std::vector<LONG>& arrInterviewIds)
{
    (void)nTable, (void)strCondition, (void)arrInterviewIds;
    return NotSupported();
}
