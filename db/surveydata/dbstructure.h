// The table structures of a survey's interview data: the multiple-table layout (numbered response tables,
// table 1 holding the interview rows) and the single-table layout (an interview table beside one table of
// one row per stored value). A structure object works on the store's open connection for one survey: it
// creates the tables, reads and writes interview records, and names the tables and columns that the
// store's own SQL uses (docs/formats.md, "Survey data tables"). A failed call leaves its reason in
// GetLastError.
#pragma once

#include <memory>
#include <vector>

#include "platform/cstring.h"
#include "platform/oledatetime.h"
#include "platform/types.h"
#include "tevcmn/guid.h"

namespace ado {
class Connection;
class Recordset;
}  // namespace ado

class CDodeveSaisie;
class CEncryption;
class CQuestionnaire;
class CSemiOpen;

class CDBStructureVirtual {
public:
    // A null connection is allowed: the multiple-table layout keeps its names without one.
    CDBStructureVirtual(const std::shared_ptr<ado::Connection>& pConnection, LONG nSurveyId);
    virtual ~CDBStructureVirtual();
    CDBStructureVirtual(const CDBStructureVirtual&) = delete;
    CDBStructureVirtual& operator=(const CDBStructureVirtual&) = delete;

    // The survey's tables for the questionnaire: those that are missing, and the columns that tables kept
    // from an earlier questionnaire lack.
    virtual bool CreateTables(const CQuestionnaire& questionnaire) = 0;
    // Inserts or updates the interview row and replaces its answer rows, in one transaction; nInterviewId
    // in and out (0 or below: a new interview, whose id is written back); bUpdate false refuses to
    // overwrite a stored interview. The record's call id, agent id and completed flag become the given
    // ones. The semi-open answers that the questionnaire does not know yet are appended to arrNewSemiOpen
    // (owned by the caller); there are none so far.
    virtual bool WriteDodeve(const CQuestionnaire& questionnaire, CDodeveSaisie& record, LONG& nInterviewId, LONG nCallId,
                             LONG nAgentId, bool bCompleted, bool bUpdate, std::vector<CSemiOpen*>& arrNewSemiOpen) = 0;
    // Reads the interview into the record, which must have a questionnaire: its data and a slot for every
    // stored answer of a question the questionnaire has. The flag changes nothing: texts are stored as
    // they are. False for an interview that is not stored.
    virtual bool ReadDodeve(CDodeveSaisie& record, LONG nInterviewId, bool bFlag) = 0;
    // Removes the interview's rows, in one transaction; an interview that is not stored is no failure.
    virtual bool DeleteInterview(LONG nInterviewId, const CQuestionnaire& questionnaire) = 0;
    // nSeed in and out: 0 asks for a new seed, which is written back. False for an interview that is not
    // stored.
    virtual bool WriteSeed(const CQuestionnaire& questionnaire, LONG nInterviewId, LONG& nSeed);
    // The interview's last result, its sub-result and its call count. False for an interview that is not
    // stored.
    virtual bool WriteResult(const CQuestionnaire& questionnaire, LONG nInterviewId, LONG nResult, LONG nSubResult,
                             LONG nCallCount);

    // The stored text form of an interview's GUID; the null GUID for a text that is none.
    CGuid GetGUIDFromString(const CString& strGuid) const;
    const CString& GetLastError() const { return m_strLastError; }

    LONG GetSurveyId() const { return m_nSurveyId; }
    const std::shared_ptr<ado::Connection>& GetConnection() const { return m_pConnection; }

    // Readers of a recordset's field by position, with the value to give for NULL.
    static LONG GetFieldValueLong(ado::Recordset& rs, SHORT nIndex, LONG nDefault);
    static bool GetFieldValueBool(ado::Recordset& rs, SHORT nIndex, bool bDefault);
    // NULL stays a null date-time.
    static COleDateTime GetFieldValueDateTime(ado::Recordset& rs, SHORT nIndex);
    static CString GetFieldValueString(ado::Recordset& rs, SHORT nIndex);

    // The layout's interview table and the names of the interview columns that differ between layouts.
    struct SInterviewNames {
        CString strTable;
        CString strKey;
        CString strAgent;
        CString strStartLocal;
        CString strEndLocal;
    };
    virtual SInterviewNames GetInterviewNames() const = 0;

protected:
    void SetLastError(const CString& strError) { m_strLastError = strError; }

    std::shared_ptr<ado::Connection> m_pConnection;
    LONG m_nSurveyId;
    CString m_strLastError;
};

// Layout 1: response tables numbered from 1; table 1 holds the interview columns.
class CDBStructureAdo : public CDBStructureVirtual {
public:
    CDBStructureAdo(const std::shared_ptr<ado::Connection>& pConnection, LONG nSurveyId);
    ~CDBStructureAdo() override;

    bool CreateTables(const CQuestionnaire& questionnaire) override;
    bool WriteDodeve(const CQuestionnaire& questionnaire, CDodeveSaisie& record, LONG& nInterviewId, LONG nCallId,
                     LONG nAgentId, bool bCompleted, bool bUpdate, std::vector<CSemiOpen*>& arrNewSemiOpen) override;
    bool ReadDodeve(CDodeveSaisie& record, LONG nInterviewId, bool bFlag) override;
    bool DeleteInterview(LONG nInterviewId, const CQuestionnaire& questionnaire) override;
    SInterviewNames GetInterviewNames() const override;

    // Response table n (from 1).
    CString GetResponseTableName(LONG nTable) const;
    // Key 1 is the interview id; key k + 2 the loop item of loop level k (from 0).
    CString GetKeyName(LONG nKey) const;
    // Response column r (from 1) of the question with that code.
    CString GetFieldName(LONG nQuestionCode, LONG nResponse) const;
};

// Layout 2: the interview table and one data table of one row per stored value.
class CDBStructureSingle : public CDBStructureVirtual {
public:
    CDBStructureSingle(const std::shared_ptr<ado::Connection>& pConnection, LONG nSurveyId);
    ~CDBStructureSingle() override;

    bool CreateTables(const CQuestionnaire& questionnaire) override;
    bool WriteDodeve(const CQuestionnaire& questionnaire, CDodeveSaisie& record, LONG& nInterviewId, LONG nCallId,
                     LONG nAgentId, bool bCompleted, bool bUpdate, std::vector<CSemiOpen*>& arrNewSemiOpen) override;
    bool ReadDodeve(CDodeveSaisie& record, LONG nInterviewId, bool bFlag) override;
    bool DeleteInterview(LONG nInterviewId, const CQuestionnaire& questionnaire) override;
    SInterviewNames GetInterviewNames() const override;

    CString GetInterviewTableName() const;
    // The interview id column, in both tables.
    CString GetInterviewKey() const;
    CString GetDataTableName() const;
    // The loop item column of loop level k (from 0).
    CString GetLoopFieldName(LONG nLevel) const;
    CString GetQuestionFieldName() const;
    CString GetOrderFieldName() const;
    // The decryption of values written under the anonymised-questions key (true) or the survey's key;
    // null while the survey has no keys.
    const CEncryption* GetEncryption(bool bAnonymized) const;
};
