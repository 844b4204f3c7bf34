// What the two table layouts share: table creation, the interview row, and the way a failure becomes the
// structure's error text. Internal to db/surveydata.
#pragma once

#include <functional>
#include <vector>

#include "db/dbconnection.h"
#include "db/dbvalue.h"
#include "db/dialect.h"
#include "db/surveydata/dbstructure.h"

class CQuestion;
class CReponse;

namespace surveydata {

// A failure the structure finds itself (no database error): its text becomes the error text.
struct CStructureError {
    CString m_strText;
};
[[noreturn]] void Fail(const CString& strText);

struct SColumn {
    CString strName;
    DbColumnType eType;
};

// The interview columns of the layout's interview table after its key, in table order.
std::vector<SColumn> InterviewColumns(const CDBStructureVirtual::SInterviewNames& names, bool bSingleLayout);

// Creates the table when it is missing: the key columns first with the primary key over them (with
// bIdentity the one key column, numbered by the database; no key, no primary key), then the columns. A table that exists gets
// the columns it lacks; nothing is dropped or changed.
void EnsureTable(CDbConnection& conn, const CString& strTable, const std::vector<SColumn>& keys, bool bIdentity,
                 const std::vector<SColumn>& columns);
bool TableExists(CDbConnection& conn, const CString& strTable);

// Writes the interview row with the record's data and the three given values, plus further columns of the
// same row. nInterviewId 0 or below inserts a new row and writes its id back; an id above 0 updates that
// row (refused without bUpdate) or inserts it under that id.
void WriteInterviewRow(CDbConnection& conn, const CDBStructureVirtual::SInterviewNames& names, CDodeveSaisie& record,
                       LONG& nInterviewId, LONG nCallId, LONG nAgentId, bool bCompleted, bool bUpdate,
                       const std::vector<CString>& arrExtraColumns, const std::vector<CDbValue>& arrExtraValues);
// The record's questionnaire; fails for a record without one.
const CQuestionnaire& QuestionnaireOf(const CDodeveSaisie& record);
// Starts the record afresh (Creer, no new GUID) and fills its interview data from the row; the further
// columns' values come back in arrExtraValues. Fails for an interview that is not stored.
void ReadInterviewRow(CDbConnection& conn, const CDBStructureVirtual::SInterviewNames& names, CDodeveSaisie& record,
                      LONG nInterviewId, const std::vector<CString>& arrExtraColumns, std::vector<CDbValue>& arrExtraValues);

// The column type of a question's answers; false for elements that hold none.
bool AnswerColumnType(const CQuestion& question, DbColumnType& eType);
// The number of loops around each element of the questionnaire, by index.
std::vector<int> LoopDepths(const CQuestionnaire& questionnaire);

// Runs fn on the structure's connection in one transaction. A database error, or a CStructureError, rolls
// back and sets strError to "<operation>: <reason>"; the result is then false.
bool Run(const std::shared_ptr<ado::Connection>& pConnection, const char16_t* pszOperation, CString& strError,
         bool bTransaction, const std::function<void(CDbConnection&)>& fn);

CDbValue TextValue(const CString& str);
CDbValue IntOrNull(LONG n, LONG nNone);

}  // namespace surveydata
