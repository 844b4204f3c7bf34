/*
 * Opens the store for the single-table layout and supplies the structure object that goes with it.
 * Open drops any earlier structure and leaves the rest to OpenConnection, whose result it returns.
 * The reads, the coding write, the upgrade, the statistics and the encryption update all return
 * the result of NotSupported. They leave their output arguments untouched, so callers have to look
 * at the result before using an output.
 */
#include "server/surveys/dbdataadosingle.h"

#include "db/surveydata/dbstructure.h"

CDBDataADOSingle::CDBDataADOSingle(LONG nSurveyId) : CDBDataADO(nSurveyId) {}

CDBDataADOSingle::~CDBDataADOSingle() = default;

// The bReader flag has no influence here: readers and writers open the same way. In contrast to
// CDBDataADOMultiple there is no fallback to a structure without a connection.
bool CDBDataADOSingle::Open(bool bReader)
{
    (void)bReader;
    // An open store keeps its current structure and connection; only a closed one goes through the
    // steps below.
    if (m_bOpen) return true;
    // Has to come before OpenConnection: after a failure there, the structure of an earlier
    // opening must not remain from this call.
    m_pStructure.reset();
    // Without the survey task there is no connection configuration either.
    return OpenConnection();
}

std::unique_ptr<CDBStructureVirtual> CDBDataADOSingle::CreateStructure(const std::shared_ptr<ado::Connection>& pConnection)
{
    // Ownership passes to the caller, while the connection stays shared with whoever else holds
    // it.
    return std::make_unique<CDBStructureSingle>(pConnection, m_nSurveyId);
}

bool CDBDataADOSingle::ReadResponsesInBatch(const std::vector<const CQuestion*>& arrQuestions,
                                            const std::map<LONG, LONG>& interviewIndexes, CResponseBlocks& blocks)
{
    (void)arrQuestions, (void)interviewIndexes, (void)blocks;
    return NotSupported();
}

// Overrides the map form as well, so the default in CDBDataVirtual, which builds the maps from the
// flat read, is not used for this layout. arrResult is not resized, so it may hold fewer entries
// than arrInterviewIds.
bool CDBDataADOSingle::ReadResponses(const CQuestion& question, const CDWordArray& arrInterviewIds,
                                     const CDWordArray& arrLoopItems, CResponseMaps& arrResult, bool bAllIterations)
{
    (void)question, (void)arrInterviewIds, (void)arrLoopItems, (void)arrResult, (void)bAllIterations;
    return NotSupported();
}

// The block keeps its old size and content, so indexing it by interview and slot without checking
// the result could run past its end.
bool CDBDataADOSingle::ReadResponses(const CQuestion& question, const CDWordArray& arrInterviewIds,
                                     const CDWordArray& arrLoopItems, std::vector<SHORT>& arrBlock)
{
    (void)question, (void)arrInterviewIds, (void)arrLoopItems, (void)arrBlock;
    return NotSupported();
}

bool CDBDataADOSingle::ReadNumerics(const CQuestion& question, const CDWordArray& arrInterviewIds,
                                    const CDWordArray& arrLoopItems, CNumericMaps& arrResult, bool bAllIterations)
{
    (void)question, (void)arrInterviewIds, (void)arrLoopItems, (void)arrResult, (void)bAllIterations;
    return NotSupported();
}

bool CDBDataADOSingle::ReadNumerics(const CQuestion& question, const CDWordArray& arrInterviewIds,
                                    const CDWordArray& arrLoopItems, std::vector<double>& arrNumbers)
{
    (void)question, (void)arrInterviewIds, (void)arrLoopItems, (void)arrNumbers;
    return NotSupported();
}

bool CDBDataADOSingle::ReadOpens(const CQuestion& question, const CDWordArray& arrInterviewIds, const CDWordArray& arrLoopItems,
                                 COpenMaps& arrResult, bool bAllIterations)
{
    (void)question, (void)arrInterviewIds, (void)arrLoopItems, (void)arrResult, (void)bAllIterations;
    return NotSupported();
}

bool CDBDataADOSingle::ReadOpens(const CQuestion& question, const CDWordArray& arrInterviewIds, const CDWordArray& arrLoopItems,
                                 CStringArray& arrTexts)
{
    (void)question, (void)arrInterviewIds, (void)arrLoopItems, (void)arrTexts;
    return NotSupported();
}

bool CDBDataADOSingle::GetInterviewsWithData(const CQuestion& question, std::vector<LONG>& arrInterviewIds)
{
    (void)question, (void)arrInterviewIds;
    return NotSupported();
}

bool CDBDataADOSingle::WriteCodingCommand(const CQuestion& question, const CCodingCommand& command, CString& strPrevious)
{
    (void)question, (void)command, (void)strPrevious;
    return NotSupported();
}

bool CDBDataADOSingle::UpgradeDataStructure()
{
    return NotSupported();
}

// CDBDataADOMultiple zeroes both medians and returns true; here they keep the caller's values, so
// they need initialising before the call.
bool CDBDataADOSingle::FindDurationAndSpeedMedians(double& dDurationMedian, double& dSpeedMedian)
{
    (void)dDurationMedian, (void)dSpeedMedian;
    return NotSupported();
}

// The coefficient and the group count stay as passed, whereas the multiple-table class sets both
// to 0.
bool CDBDataADOSingle::FindOpposedStatementCoefficient(LONG nQuestionCode, LONG nLoopCount,
                                                       const std::vector<LONG>& arrAnswerCodes, double& dCoefficient,
                                                       LONG& nGroups)
{
    (void)nQuestionCode, (void)nLoopCount, (void)arrAnswerCodes, (void)dCoefficient, (void)nGroups;
    return NotSupported();
}

// setPlain arrives by value, so the caller's set is copied on each call and cannot be changed from
// here.
bool CDBDataADOSingle::UpdateEncryptionSettings(const CQuestionnaire& questionnaire, bool bEncrypt, std::set<LONG> setPlain)
{
    (void)questionnaire, (void)bEncrypt, (void)setPlain;
    return NotSupported();
}
