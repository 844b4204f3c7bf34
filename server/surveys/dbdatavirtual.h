// CDBDataVirtual: the interface through which all reading and writing of one survey's interview data goes,
// whatever its table layout. Every operation returns true on success and keeps the reason of a failure in
// the error text (GetLastError), which a later success does not clear. Out-parameters are the caller's.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "platform/carray.h"
#include "platform/cstring.h"
#include "platform/oledatetime.h"
#include "platform/types.h"
#include "platform/variant.h"
#include "tevcmn/guid.h"

namespace ado {
class Recordset;
}

class CCodingCommand;
class CContactCategory;
class CDodeveSaisie;
class CInterviewData;
class CQuestion;
class CQuestionnaire;
class CSemiOpen;

// A loop iteration: the loop item codes, one per loop level of the question; empty outside loops.
using CLoopKey = std::vector<LONG>;
// Per requested interview: the answers of each iteration (closed: 1-based response positions).
using CResponseMaps = CArray<std::map<CLoopKey, std::vector<SHORT>>>;
using CNumericMaps = CArray<std::map<CLoopKey, double>>;
using COpenMaps = CArray<std::map<CLoopKey, CString>>;
// One block per question of a batch read: interview count x answer slots positions, the row of an
// interview at (row index x answer slots); empty for a question it cannot read.
using CResponseBlocks = std::vector<std::vector<SHORT>>;

class CDBDataVirtual {
public:
    CDBDataVirtual() = default;
    virtual ~CDBDataVirtual();
    CDBDataVirtual(const CDBDataVirtual&) = delete;
    CDBDataVirtual& operator=(const CDBDataVirtual&) = delete;

    // Connection. The flag is passed on by the engine (true: for reading); neither layout reads it.
    virtual bool Open(bool bReader) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() = 0;

    // Interview lookups. No row found leaves the outputs as the caller set them.
    virtual bool FindInterviewByGuid(const CGuid& guid, LONG& nInterviewId, COleDateTime* pInterviewTime) = 0;
    virtual bool FindInterviewId(LONG nInterviewId, bool& bCompleted, LONG& nLastResult, LONG& nSeed, CGuid& guid,
                                 LONG& nAgentId, COleDateTime& odtStart, COleDateTime& odtEnd,
                                 CContactCategory& quotaCategory) = 0;
    // Nine parallel vectors: index i of each describes the same interview, in interview id order.
    virtual bool FindInterviewIds(std::vector<LONG>& arrIds, std::vector<bool>& arrCompleted,
                                  std::vector<LONG>& arrLastResults, std::vector<LONG>& arrSeeds,
                                  std::vector<CGuid>& arrGuids, std::vector<LONG>& arrAgentIds,
                                  std::vector<COleDateTime>& arrStarts, std::vector<COleDateTime>& arrEnds,
                                  std::vector<CContactCategory>& arrQuotaCategories) = 0;
    // One page of interviews after the interview whose id is nStart (both in and out: normalised); a page
    // size of 0 lists the whole table.
    virtual bool FindInterviewData(std::vector<std::unique_ptr<CInterviewData>>& arrInterviews, LONG& nStart,
                                   LONG& nPageSize) = 0;

    // Reads. interviewIndexes maps an interview id to its row in the blocks.
    virtual bool ReadResponsesInBatch(const std::vector<const CQuestion*>& arrQuestions,
                                      const std::map<LONG, LONG>& interviewIndexes, CResponseBlocks& blocks) = 0;
    // Map forms: one entry per requested interview; with bAllIterations every iteration under its own key.
    virtual bool ReadResponses(const CQuestion& question, const CDWordArray& arrInterviewIds, const CDWordArray& arrLoopItems,
                               CResponseMaps& arrResult, bool bAllIterations);
    // Flat form: interview count x answer slots positions, 0 = no answer.
    virtual bool ReadResponses(const CQuestion& question, const CDWordArray& arrInterviewIds, const CDWordArray& arrLoopItems,
                               std::vector<SHORT>& arrBlock) = 0;
    virtual bool ReadNumerics(const CQuestion& question, const CDWordArray& arrInterviewIds, const CDWordArray& arrLoopItems,
                              CNumericMaps& arrResult, bool bAllIterations);
    // One number per interview, -888888.88 without a value.
    virtual bool ReadNumerics(const CQuestion& question, const CDWordArray& arrInterviewIds, const CDWordArray& arrLoopItems,
                              std::vector<double>& arrNumbers) = 0;
    virtual bool ReadOpens(const CQuestion& question, const CDWordArray& arrInterviewIds, const CDWordArray& arrLoopItems,
                           COpenMaps& arrResult, bool bAllIterations);
    // One text per interview, empty without a value.
    virtual bool ReadOpens(const CQuestion& question, const CDWordArray& arrInterviewIds, const CDWordArray& arrLoopItems,
                           CStringArray& arrTexts) = 0;

    // Interview changes.
    virtual bool DeleteInterview(LONG nInterviewId) = 0;
    // Appends the ids of the interviews that hold data for the question.
    virtual bool GetInterviewsWithData(const CQuestion& question, std::vector<LONG>& arrInterviewIds) = 0;
    // nInterviewId in and out: the stored interview's id.
    virtual bool WriteInterview(const CQuestionnaire& questionnaire, CDodeveSaisie& record, LONG& nInterviewId, LONG nCallId,
                                LONG nAgentId, bool bCompleted) = 0;
    virtual bool WriteSeed(const CQuestionnaire& questionnaire, LONG nInterviewId, LONG& nSeed) = 0;
    virtual bool WriteResult(const CQuestionnaire& questionnaire, LONG nInterviewId, LONG nResult, LONG nSubResult,
                             LONG nCallCount) = 0;
    virtual bool ReadInterview(CDodeveSaisie& record, LONG nInterviewId, bool bFlag) = 0;
    virtual bool SetInterviewCompleted(LONG nInterviewId, bool bCompleted) = 0;
    // The list and contact as they were before the change.
    virtual bool SetInterviewCompletedAndGetListAndContact(LONG nInterviewId, bool bCompleted, LONG& nListId,
                                                           LONG& nContactId) = 0;
    // -1 for a NULL column; no row leaves both.
    virtual bool GetInterviewListAndContact(LONG nInterviewId, LONG& nListId, LONG& nContactId) = 0;
    // The two results are parallel to each other, in the database's order, not to the ids.
    virtual bool GetInterviewsListsAndContacts(std::vector<LONG> arrInterviewIds, std::vector<LONG>& arrListIds,
                                               std::vector<LONG>& arrContactIds) = 0;
    // strPrevious: the data before the change.
    virtual bool WriteCodingCommand(const CQuestion& question, const CCodingCommand& command, CString& strPrevious) = 0;
    virtual bool CreateAgent(LONG nAgentId, const CString& strText1, const CString& strText2);

    // Structure.
    virtual bool VerifyDataStructure(const CQuestionnaire& questionnaire) = 0;
    virtual bool SaveSemiOpenResponses(const std::vector<CSemiOpen*>& arrSemiOpen, const CQuestionnaire& questionnaire) = 0;
    virtual bool UpgradeDataStructure() = 0;

    // Quota categories.
    virtual bool ClearQuotaCategories() = 0;
    virtual bool UpdateQuotaCategories() = 0;
    virtual bool ReadQuotaRuntimeValues() = 0;
    virtual bool GetInterviewQuotaCategories(const std::set<CGuid>& setGuids,
                                             std::map<CGuid, CContactCategory>& mapCategories) = 0;
    // Interview ids from nFirst to nLast, inclusive.
    virtual bool GetInterviewQuotaCategories(LONG nFirst, LONG nLast, std::map<LONG, CContactCategory>& mapCategories) = 0;

    // Fraud detection.
    virtual bool FindDurationAndSpeedMedians(double& dDurationMedian, double& dSpeedMedian) = 0;
    virtual bool FindOpposedStatementCoefficient(LONG nQuestionCode, LONG nLoopCount, const std::vector<LONG>& arrAnswerCodes,
                                                 double& dCoefficient, LONG& nGroups) = 0;

    CString& GetLastError() { return m_strLastError; }
    void SetLastError(const CString& strError) { m_strLastError = strError; }

    // The number of interviews the last FindInterviewIds listed, or the rows FindInterviewData counted; -1
    // before either.
    LONG GetInterviewCount() const { return m_nInterviewCount; }

    // Readers of a named field of an open recordset.
    // A 16- or 32-bit integer; any other kind (NULL too) is a fault and gives 0.
    static LONG GetFieldLong(ado::Recordset& rs, const CString& strField);
    // NULL: the default; otherwise as GetFieldLong.
    static LONG GetFieldLongOrDefault(ado::Recordset& rs, const CString& strField, LONG nDefault);
    // NULL: empty; a text as it is; any other kind is a fault and gives empty.
    static CString GetFieldText(ado::Recordset& rs, const CString& strField);
    // Empty or NULL: false; a boolean or number: not 0; any other kind is a fault and gives false.
    static bool GetFieldFlag(ado::Recordset& rs, const CString& strField);
    // Integers as they are, floating values truncated, texts read as numbers, a boolean as 1 or 0; any
    // other kind gives the default.
    static LONG VariantToLong(const _variant_t& value, LONG nDefault);

protected:
    bool m_bOpen = false;
    LONG m_nInterviewCount = -1;
    CString m_strLastError;
};
