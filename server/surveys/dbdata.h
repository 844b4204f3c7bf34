// CDBData: the survey-data engine through which the survey state, the client handlers and the exports use
// one survey's interview data. It owns one store of the survey's layout and forwards to it; its own work
// is the use cycle (open, close, release), the answers as texts for the telephony link, the process-wide
// check of the [Numbers] table and the routing of the encryption update. An engine belongs to one thread.
#pragma once

#include <memory>

#include "server/surveys/dbdatavirtual.h"

class CDBData {
public:
    // Chooses the store by the survey task's interview storage; none for another storage or no task.
    explicit CDBData(LONG nSurveyId);
    virtual ~CDBData();
    CDBData(const CDBData&) = delete;
    CDBData& operator=(const CDBData&) = delete;

    // Use cycle.
    bool Open(bool bReader);
    void Close();
    // Closes an opened store unless it is kept open and the engine idle time is 1 s or more.
    void Release();
    bool IsKeptOpen() const { return m_bKeepOpen; }
    void SetInUse(bool bInUse) { m_bInUse = bInUse; }
    bool IsInUse() const { return m_bInUse; }
    // The result of the last Open.
    bool IsOpenFlag() const { return m_bOpen; }
    // Whether the store's connection is open.
    bool IsOpen() const;
    // Local time, whole seconds; null before the first use.
    const COleDateTime& GetLastUse() const { return m_odtLastUse; }
    void SetLastUse(const COleDateTime& odt) { m_odtLastUse = odt; }

    LONG GetSurveyId() const { return m_nSurveyId; }
    // Null when the survey's storage has no store.
    CDBDataVirtual* GetImplementation() const { return m_pImpl.get(); }

    CString GetLastError() const;
    void SetLastError(const CString& strError);

    // Forwarders to the store.
    bool FindInterviewByGuid(const CGuid& guid, LONG& nInterviewId, COleDateTime* pInterviewTime);
    bool FindInterviewId(LONG nInterviewId, bool& bCompleted, LONG& nLastResult, LONG& nSeed, CGuid& guid, LONG& nAgentId,
                         COleDateTime& odtStart, COleDateTime& odtEnd, CContactCategory& quotaCategory);
    bool FindInterviewIds(std::vector<LONG>& arrIds, std::vector<bool>& arrCompleted, std::vector<LONG>& arrLastResults,
                          std::vector<LONG>& arrSeeds, std::vector<CGuid>& arrGuids, std::vector<LONG>& arrAgentIds,
                          std::vector<COleDateTime>& arrStarts, std::vector<COleDateTime>& arrEnds,
                          std::vector<CContactCategory>& arrQuotaCategories);
    bool FindInterviewData(std::vector<std::unique_ptr<CInterviewData>>& arrInterviews, LONG& nStart, LONG& nPageSize);
    bool ReadResponsesInBatch(const std::vector<const CQuestion*>& arrQuestions, const std::map<LONG, LONG>& interviewIndexes,
                              CResponseBlocks& blocks);
    bool ReadResponses(const CQuestion& question, const CDWordArray& arrInterviewIds, const CDWordArray& arrLoopItems,
                       std::vector<SHORT>& arrBlock);
    bool ReadResponses(const CQuestion& question, const CDWordArray& arrInterviewIds, const CDWordArray& arrLoopItems,
                       CResponseMaps& arrResult, bool bAllIterations);
    bool ReadNumerics(const CQuestion& question, const CDWordArray& arrInterviewIds, const CDWordArray& arrLoopItems,
                      std::vector<double>& arrNumbers);
    bool ReadNumerics(const CQuestion& question, const CDWordArray& arrInterviewIds, const CDWordArray& arrLoopItems,
                      CNumericMaps& arrResult, bool bAllIterations);
    bool ReadOpens(const CQuestion& question, const CDWordArray& arrInterviewIds, const CDWordArray& arrLoopItems,
                   CStringArray& arrTexts);
    bool ReadOpens(const CQuestion& question, const CDWordArray& arrInterviewIds, const CDWordArray& arrLoopItems,
                   COpenMaps& arrResult, bool bAllIterations);
    bool DeleteInterview(LONG nInterviewId);
    bool GetInterviewsWithData(const CQuestion& question, std::vector<LONG>& arrInterviewIds);
    bool WriteInterview(const CQuestionnaire& questionnaire, CDodeveSaisie& record, LONG& nInterviewId, LONG nCallId,
                        LONG nAgentId, bool bCompleted);
    bool WriteSeed(const CQuestionnaire& questionnaire, LONG nInterviewId, LONG& nSeed);
    bool WriteResult(const CQuestionnaire& questionnaire, LONG nInterviewId, LONG nResult, LONG nSubResult, LONG nCallCount);
    bool ReadInterview(CDodeveSaisie& record, LONG nInterviewId, bool bFlag);
    bool SetInterviewCompleted(LONG nInterviewId, bool bCompleted);
    bool SetInterviewCompletedAndGetListAndContact(LONG nInterviewId, bool bCompleted, LONG& nListId, LONG& nContactId);
    bool GetInterviewListAndContact(LONG nInterviewId, LONG& nListId, LONG& nContactId);
    bool GetInterviewsListsAndContacts(std::vector<LONG> arrInterviewIds, std::vector<LONG>& arrListIds,
                                       std::vector<LONG>& arrContactIds);
    bool WriteCodingCommand(const CQuestion& question, const CCodingCommand& command, CString& strPrevious);
    bool CreateAgent(LONG nAgentId, const CString& strText1, const CString& strText2);
    bool VerifyDataStructure(const CQuestionnaire& questionnaire);
    bool SaveSemiOpenResponses(const std::vector<CSemiOpen*>& arrSemiOpen, const CQuestionnaire& questionnaire);
    bool UpgradeDataStructure();
    bool ClearQuotaCategories();
    bool UpdateQuotaCategories();
    bool ReadQuotaRuntimeValues();
    bool GetInterviewQuotaCategories(const std::set<CGuid>& setGuids, std::map<CGuid, CContactCategory>& mapCategories);
    bool GetInterviewQuotaCategories(LONG nFirst, LONG nLast, std::map<LONG, CContactCategory>& mapCategories);
    bool FindDurationAndSpeedMedians(double& dDurationMedian, double& dSpeedMedian);
    bool FindOpposedStatementCoefficient(LONG nQuestionCode, LONG nLoopCount, const std::vector<LONG>& arrAnswerCodes,
                                         double& dCoefficient, LONG& nGroups);

    // The answers of one interview to the questions named by their shortcuts, as texts (the telephony
    // link's answer reads and writes).
    bool GetQuestionResponses(const CQuestionnaire& questionnaire, LONG nInterviewId, const CStringArray& arrShortcuts,
                              CStringArray& arrAnswers);
    bool SetQuestionResponses(const CQuestionnaire& questionnaire, LONG& nInterviewId, const CStringArray& arrShortcuts,
                              const CStringArray& arrAnswers);
    // Only the single-table layout keeps values encrypted: false without a log line for the other.
    bool UpdateEncryptionData(const CQuestionnaire& questionnaire, bool bEncrypt, std::set<LONG> setPlain);
    // Makes sure the surveys database of the survey's connection holds [Numbers] 1..10000, once per
    // connection configuration and process run.
    static bool VerifyCreateNumbersTable(LONG nSurveyId);

private:
    // The store, or null with the reason in the error text.
    CDBDataVirtual* Store();
    // Each shortcut's question index, -1 (with the error text) for one not found or inside a loop; false
    // when none resolved.
    bool ResolveShortcuts(const CQuestionnaire& questionnaire, const CStringArray& arrShortcuts, std::vector<int>& arrQuestions);

    LONG m_nSurveyId;
    std::unique_ptr<CDBDataVirtual> m_pImpl;
    bool m_bKeepOpen = false;
    bool m_bOpen = false;
    bool m_bInUse = false;
    COleDateTime m_odtLastUse;
    // The error text of an engine without a store.
    CString m_strNoStoreError;
};
