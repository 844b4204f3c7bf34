// CDBDataADOSingle: the single-table layout (layout code 2): an interview table of one row per interview
// beside one data table of one row per stored value, values optionally encrypted.
#pragma once

#include "server/surveys/dbdataado.h"

// Overrides both the map and the flat forms of the three reads, which is why it needs no using
// declarations like those of CDBDataADOMultiple. In C++ these declarations hide base overloads of
// the same names, so a new overload in the base would need a using declaration here to be callable
// through this class.
class CDBDataADOSingle : public CDBDataADO {
public:
    // Being explicit, it keeps a plain LONG from turning silently into a store.
    explicit CDBDataADOSingle(LONG nSurveyId);
    ~CDBDataADOSingle() override;

    // False without the survey task.
    bool Open(bool bReader) override;
    bool ReadResponsesInBatch(const std::vector<const CQuestion*>& arrQuestions, const std::map<LONG, LONG>& interviewIndexes,
                              CResponseBlocks& blocks) override;
    // Map form: one map per interview, keyed by loop iteration.
    bool ReadResponses(const CQuestion& question, const CDWordArray& arrInterviewIds, const CDWordArray& arrLoopItems,
                       CResponseMaps& arrResult, bool bAllIterations) override;
    // Flat form: a single iteration, with a run of answer slots for each interview in the order of
    // arrInterviewIds.
    bool ReadResponses(const CQuestion& question, const CDWordArray& arrInterviewIds, const CDWordArray& arrLoopItems,
                       std::vector<SHORT>& arrBlock) override;
    bool ReadNumerics(const CQuestion& question, const CDWordArray& arrInterviewIds, const CDWordArray& arrLoopItems,
                      CNumericMaps& arrResult, bool bAllIterations) override;
    bool ReadNumerics(const CQuestion& question, const CDWordArray& arrInterviewIds, const CDWordArray& arrLoopItems,
                      std::vector<double>& arrNumbers) override;
    bool ReadOpens(const CQuestion& question, const CDWordArray& arrInterviewIds, const CDWordArray& arrLoopItems,
                   COpenMaps& arrResult, bool bAllIterations) override;
    bool ReadOpens(const CQuestion& question, const CDWordArray& arrInterviewIds, const CDWordArray& arrLoopItems,
                   CStringArray& arrTexts) override;
    bool GetInterviewsWithData(const CQuestion& question, std::vector<LONG>& arrInterviewIds) override;
    bool WriteCodingCommand(const CQuestion& question, const CCodingCommand& command, CString& strPrevious) override;
    bool UpgradeDataStructure() override;
    bool FindDurationAndSpeedMedians(double& dDurationMedian, double& dSpeedMedian) override;
    bool FindOpposedStatementCoefficient(LONG nQuestionCode, LONG nLoopCount, const std::vector<LONG>& arrAnswerCodes,
                                         double& dCoefficient, LONG& nGroups) override;

    // Re-applies the encryption setting to the stored values, leaving the questions of setPlain in clear.
    bool UpdateEncryptionSettings(const CQuestionnaire& questionnaire, bool bEncrypt, std::set<LONG> setPlain);

protected:
    // Returns ownership of a CDBStructureSingle, the structure that matches this layout.
    std::unique_ptr<CDBStructureVirtual> CreateStructure(const std::shared_ptr<ado::Connection>& pConnection) override;
};
