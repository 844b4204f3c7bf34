// CDBDataADOMultiple: the multiple-table layout (layout code 1): numbered response tables, one row per
// interview (or per interview and loop iteration) and one column per response of each question.
#pragma once

#include "server/surveys/dbdataado.h"

class CDBDataADOMultiple : public CDBDataADO {
public:
    explicit CDBDataADOMultiple(LONG nSurveyId);
    ~CDBDataADOMultiple() override;

    // Without the survey task: open without a connection, on the structure's names alone.
    bool Open(bool bReader) override;
    bool ReadResponsesInBatch(const std::vector<const CQuestion*>& arrQuestions, const std::map<LONG, LONG>& interviewIndexes,
                              CResponseBlocks& blocks) override;
    using CDBDataVirtual::ReadNumerics;
    using CDBDataVirtual::ReadOpens;
    using CDBDataVirtual::ReadResponses;
    bool ReadResponses(const CQuestion& question, const CDWordArray& arrInterviewIds, const CDWordArray& arrLoopItems,
                       std::vector<SHORT>& arrBlock) override;
    bool ReadNumerics(const CQuestion& question, const CDWordArray& arrInterviewIds, const CDWordArray& arrLoopItems,
                      std::vector<double>& arrNumbers) override;
    bool ReadOpens(const CQuestion& question, const CDWordArray& arrInterviewIds, const CDWordArray& arrLoopItems,
                   CStringArray& arrTexts) override;
    bool GetInterviewsWithData(const CQuestion& question, std::vector<LONG>& arrInterviewIds) override;
    bool WriteCodingCommand(const CQuestion& question, const CCodingCommand& command, CString& strPrevious) override;
    // This layout computes no fraud-detection figures: zeros, true.
    bool FindDurationAndSpeedMedians(double& dDurationMedian, double& dSpeedMedian) override;
    // Zeros, false.
    bool FindOpposedStatementCoefficient(LONG nQuestionCode, LONG nLoopCount, const std::vector<LONG>& arrAnswerCodes,
                                         double& dCoefficient, LONG& nGroups) override;

    // Appends the interview ids of response table nTable's rows that meet the condition (a WHERE clause of
    // the store's own, with its leading blank).
    bool GetListOfInterviews(LONG nTable, const CString& strCondition, std::vector<LONG>& arrInterviewIds);

protected:
    std::unique_ptr<CDBStructureVirtual> CreateStructure(const std::shared_ptr<ado::Connection>& pConnection) override;
};
