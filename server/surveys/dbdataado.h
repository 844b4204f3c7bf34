// CDBDataADO: the part of the survey-data interface that both table layouts share: the connection, the
// layout's structure object, the interview lookups and the interview-state changes over the interview
// table. A failing operation resets the store (close, drop the structure object, open again), so that the
// next call starts on a new connection.
#pragma once

#include <functional>

#include "server/surveys/dbdatavirtual.h"

namespace ado {
class Connection;
class Recordset;
}  // namespace ado

class CDBStructureVirtual;
class CDbValue;

class CDBDataADO : public CDBDataVirtual {
public:
    // Takes the layout code from the survey task (2 when there is no such task); does not connect.
    explicit CDBDataADO(LONG nSurveyId);
    ~CDBDataADO() override;

    void Close() override;
    // Whether the connection exists and is open; the open flag is not consulted.
    bool IsOpen() override;

    bool FindInterviewByGuid(const CGuid& guid, LONG& nInterviewId, COleDateTime* pInterviewTime) override;
    bool FindInterviewId(LONG nInterviewId, bool& bCompleted, LONG& nLastResult, LONG& nSeed, CGuid& guid, LONG& nAgentId,
                         COleDateTime& odtStart, COleDateTime& odtEnd, CContactCategory& quotaCategory) override;
    bool FindInterviewIds(std::vector<LONG>& arrIds, std::vector<bool>& arrCompleted, std::vector<LONG>& arrLastResults,
                          std::vector<LONG>& arrSeeds, std::vector<CGuid>& arrGuids, std::vector<LONG>& arrAgentIds,
                          std::vector<COleDateTime>& arrStarts, std::vector<COleDateTime>& arrEnds,
                          std::vector<CContactCategory>& arrQuotaCategories) override;
    bool FindInterviewData(std::vector<std::unique_ptr<CInterviewData>>& arrInterviews, LONG& nStart, LONG& nPageSize) override;

    bool DeleteInterview(LONG nInterviewId) override;
    bool WriteInterview(const CQuestionnaire& questionnaire, CDodeveSaisie& record, LONG& nInterviewId, LONG nCallId,
                        LONG nAgentId, bool bCompleted) override;
    bool WriteSeed(const CQuestionnaire& questionnaire, LONG nInterviewId, LONG& nSeed) override;
    bool WriteResult(const CQuestionnaire& questionnaire, LONG nInterviewId, LONG nResult, LONG nSubResult,
                     LONG nCallCount) override;
    bool ReadInterview(CDodeveSaisie& record, LONG nInterviewId, bool bFlag) override;
    bool SetInterviewCompleted(LONG nInterviewId, bool bCompleted) override;
    bool SetInterviewCompletedAndGetListAndContact(LONG nInterviewId, bool bCompleted, LONG& nListId,
                                                   LONG& nContactId) override;
    bool GetInterviewListAndContact(LONG nInterviewId, LONG& nListId, LONG& nContactId) override;
    bool GetInterviewsListsAndContacts(std::vector<LONG> arrInterviewIds, std::vector<LONG>& arrListIds,
                                       std::vector<LONG>& arrContactIds) override;
    // Neither layout registers agents.
    bool CreateAgent(LONG nAgentId, const CString& strText1, const CString& strText2) override;

    bool VerifyDataStructure(const CQuestionnaire& questionnaire) override;
    bool SaveSemiOpenResponses(const std::vector<CSemiOpen*>& arrSemiOpen, const CQuestionnaire& questionnaire) override;
    bool UpgradeDataStructure() override;

    bool ClearQuotaCategories() override;
    bool UpdateQuotaCategories() override;
    bool ReadQuotaRuntimeValues() override;
    bool GetInterviewQuotaCategories(const std::set<CGuid>& setGuids, std::map<CGuid, CContactCategory>& mapCategories) override;
    bool GetInterviewQuotaCategories(LONG nFirst, LONG nLast, std::map<LONG, CContactCategory>& mapCategories) override;

    // Close, drop the structure object, open again.
    virtual bool Reset();

    SHORT GetLayoutCode() const { return m_nLayoutCode; }
    LONG GetSurveyId() const { return m_nSurveyId; }
    CDBStructureVirtual* GetStructure() const { return m_pStructure.get(); }
    // The layout's interview table and its key column; empty for an unknown layout.
    CString GetInterviewTable() const;
    CString GetInterviewKeyColumn() const;
    // "[name], [name], ..." of the question's response columns nFirst to nLast; empty when the store
    // cannot be opened.
    CString GetFieldList(const CQuestion& question, LONG nFirst, LONG nLast);

    // How long an open waits after a failed attempt, for every store (tests shorten it).
    static void SetOpenRetryWait(DWORD nMilliseconds);
    static DWORD GetOpenRetryWait();

protected:
    // The contract both layouts' Open follow: the survey's database connection configuration, the
    // connection time-out setting, then the layout's structure object.
    bool OpenConnection();
    virtual std::unique_ptr<CDBStructureVirtual> CreateStructure(const std::shared_ptr<ado::Connection>& pConnection) = 0;
    // The error text of an operation's failure that a layout does not serve yet.
    bool NotSupported();
    // Opens on demand, then runs the statements of the operation (qualified name "CDBDataADO::<name>"). A
    // database error gives the error text of the failed statement, any other exception that of an
    // unexpected one; then, with bReset, the store is reset. False on every failure.
    bool RunStatements(const char16_t* pszOperation, const std::function<void()>& fnStatements, bool bReset = true);
    // The name quoted for the connection's database.
    CString Quote(const CString& strName) const;
    // A read-only, forward-only result of the statement with its bound values.
    std::shared_ptr<ado::Recordset> Query(const CString& strSql, const std::vector<CDbValue>& params);
    std::shared_ptr<ado::Recordset> Query(const CString& strSql);
    void Execute(const CString& strSql);
    // Whether the survey's loaded questionnaire selects the interview table's extended columns; the
    // single-table layout always has them. Reads the questionnaire under the survey's root lock.
    bool HasExtendedColumns() const;
    // A structure call failed: its error text, Reset, false.
    bool StructureFailed();

    std::shared_ptr<ado::Connection> m_pConnection;
    SHORT m_nLayoutCode = 2;
    LONG m_nSurveyId;
    std::unique_ptr<CDBStructureVirtual> m_pStructure;
};
