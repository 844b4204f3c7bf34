/*
 * Keeps an interview in two tables: one row for the interview itself, and a data table for all
 * questions with one row per stored value, or one per chosen code of a closed question. A data row
 * carries the interview id, the loop codes, the question's code and its order, with the value in
 * the column for its kind. SingleQuestions picks the questions that take part and the number of
 * loop columns, so CreateTables has to run with a questionnaire at least as deep as those used
 * later to write and read. WriteDodeve replaces rows and ReadDodeve rebuilds the record from them.
 * Each operation runs in one transaction through surveydata::Run, which leaves the error text in
 * m_strLastError.
 */
#include <map>

#include "db/ado/ado.h"
#include "db/surveydata/dbstructure.h"
#include "db/surveydata/dbstructurerows.h"
#include "tevcmn/dodevesaisie.h"
#include "tevcmn/questionnaire.h"
#include "tevcmn/semiopen.h"

namespace surveydata {
namespace {

// The questions with answers, by index, with their loop depth; and the deepest loop level among them,
// which the data table has loop columns for.
struct SSingleQuestions {
    // The key is the index in the questionnaire, while the data table stores the question's code.
    // Being in this map is the test for whether a question's values are written or read.
    std::map<int, int> mapLevels;
    // Stays 0 when no question with answers lies in a loop; the data table then needs no loop
    // columns.
    int nDeepest = 0;
};

// Takes the depths from LoopDepths and keeps those of elements that hold answers. Answers at
// depths 0, 1 and 2 give nDeepest 2; an element without answers at depth 3 adds no fourth entry
// and no third column.
SSingleQuestions SingleQuestions(const CQuestionnaire& questionnaire)
{
    SSingleQuestions questions;
    const int nCount = questionnaire.GetNbreQuestion();
    const std::vector<int> arrDepths = LoopDepths(questionnaire);
    for (int i = 0; i < nCount; ++i) {
        const CQuestion* pQuestion = questionnaire.GetQuestion(i);
        DbColumnType eType;
        // The null test has to come first because the question is dereferenced next. Only the
        // result of AnswerColumnType counts here; the type itself is not used.
        if (pQuestion == nullptr || !AnswerColumnType(*pQuestion, eType))
            continue;
        const int nLevels = arrDepths[static_cast<size_t>(i)];
        questions.mapLevels[i] = nLevels;
        questions.nDeepest = std::max(questions.nDeepest, nLevels);
    }
    return questions;
}

// Position k in the result stands for loop level k, which the insert and the select both rely on.
// Two levels give LoopItem1 and LoopItem2, zero levels an empty list.
std::vector<CString> LoopColumns(const CDBStructureSingle& structure, int nLevels)
{
    std::vector<CString> arrNames;
    for (int k = 0; k < nLevels; ++k)
        arrNames.push_back(structure.GetLoopFieldName(k));
    return arrNames;
}

// Statements that take at most this many question codes in one IN list.
constexpr size_t kCodesPerStatement = 500;

}  // namespace
}  // namespace surveydata

CDBStructureSingle::CDBStructureSingle(const std::shared_ptr<ado::Connection>& pConnection, LONG nSurveyId)
    : CDBStructureVirtual(pConnection, nSurveyId)
{
}

CDBStructureSingle::~CDBStructureSingle() = default;

// The shared interview row code takes its table, its key and this layout's agent and local time
// columns from here.
CDBStructureVirtual::SInterviewNames CDBStructureSingle::GetInterviewNames() const
{
    return {GetInterviewTableName(), GetInterviewKey(), CString(u"AgentId"), CString(u"StartInterview"), CString(u"EndInterview")};
}

// Can be run again when the questionnaire changes. If its deepest level goes from 1 to 3, the
// second run adds LoopItem2 and LoopItem3, which WriteDodeve and ReadDodeve then name in their
// SQL.
bool CDBStructureSingle::CreateTables(const CQuestionnaire& questionnaire)
{
    return surveydata::Run(m_pConnection, u"CDBStructureSingle::CreateTables", m_strLastError, true, [&](CDbConnection& conn) {
        const SInterviewNames names = GetInterviewNames();
        // The key is numbered by the database, which WriteInterviewRow needs when it is given an
        // id of 0 or below.
        surveydata::EnsureTable(conn, names.strTable, {{names.strKey, DbColumnType::Int}}, true, surveydata::InterviewColumns(names, true));
        std::vector<surveydata::SColumn> arrColumns{{GetInterviewKey(), DbColumnType::Int}};
        for (const CString& strLoop : surveydata::LoopColumns(*this, surveydata::SingleQuestions(questionnaire).nDeepest))
            arrColumns.push_back({strLoop, DbColumnType::Int});
        // One value column per kind of answer: codes as integers, numbers and dates as doubles,
        // open answers as text. WriteDodeve does not fill EncryptedData, and ReadDodeve refuses an
        // interview that has a value there.
        arrColumns.insert(arrColumns.end(), {{GetQuestionFieldName(), DbColumnType::Int},
                                             {GetOrderFieldName(), DbColumnType::Int},
                                             {u"AnonymizationType", DbColumnType::Int},
                                             {u"ClosedData", DbColumnType::Int},
                                             {u"NumericData", DbColumnType::Double},
                                             {u"OpenData", DbColumnType::Text},
                                             {u"EncryptedData", DbColumnType::Blob}});
        // No key columns are passed, so the table has no primary key. That a question has one set
        // of rows per interview rests on WriteDodeve deleting the old rows before it inserts.
        surveydata::EnsureTable(conn, GetDataTableName(), {}, false, arrColumns);
        const CDbDialect& dialect = conn.GetDialect();
        // Interview and question are what WriteDodeve's DELETE filters by, and ReadDodeve filters
        // by the first and sorts by the second. IF NOT EXISTS lets CreateTables run again.
        conn.Execute(CString(u"CREATE INDEX IF NOT EXISTS ") + dialect.QuoteIdentifier(CString(u"IX_") + GetDataTableName()) + u" ON " +
                     dialect.QuoteIdentifier(GetDataTableName()) + u" (" +
                     dialect.QuoteIdentifiers({GetInterviewKey(), GetQuestionFieldName()}) + u")");
    });
}

// The record's question numbers must be indexes into the questionnaire passed here, as they are
// looked up in it directly. The interview row and all values are stored together or not at all.
bool CDBStructureSingle::WriteDodeve(const CQuestionnaire& questionnaire, CDodeveSaisie& record, LONG& nInterviewId,
                                     LONG nCallId, LONG nAgentId, bool bCompleted, bool bUpdate,
                                     std::vector<CSemiOpen*>& arrNewSemiOpen)
{
    (void)arrNewSemiOpen;
    // A new id goes into this copy first. The caller's nInterviewId changes only after the commit,
    // so after a failed insert it is still 0 or below and a second try inserts a new interview.
    LONG nId = nInterviewId;
    const bool bDone = surveydata::Run(m_pConnection, u"CDBStructureSingle::WriteDodeve", m_strLastError, true, [&](CDbConnection& conn) {
        const CDbDialect& dialect = conn.GetDialect();
        const surveydata::SSingleQuestions questions = surveydata::SingleQuestions(questionnaire);
        // Has to come before the values: for a new interview it sets nId, which the deletes and
        // inserts below bind.
        surveydata::WriteInterviewRow(conn, GetInterviewNames(), record, nId, nCallId, nAgentId, bCompleted, bUpdate, {}, {});

        // The values of the questionnaire's questions are replaced; those of questions it no longer has stay.
        const CString strData = dialect.QuoteIdentifier(GetDataTableName());
        const CString strKey = dialect.QuoteIdentifier(GetInterviewKey());
        // Codes, not indexes, since the rows are found by question code. The pointers are not null
        // because SingleQuestions left out missing questions.
        std::vector<LONG> arrCodes;
        for (const auto& [nIndex, nLevels] : questions.mapLevels)
            arrCodes.push_back(questionnaire.GetQuestion(nIndex)->GetCodeQuestion());
        // 1200 codes make three statements with 500, 500 and 200 codes. Without questions the loop
        // does not run, so no empty IN list is ever built.
        for (size_t nFirst = 0; nFirst < arrCodes.size(); nFirst += surveydata::kCodesPerStatement) {
            CString strCodes;
            for (size_t i = nFirst; i < std::min(arrCodes.size(), nFirst + surveydata::kCodesPerStatement); ++i)
                strCodes.AppendFormat(i > nFirst ? u",%ld" : u"%ld", arrCodes[i]);
            auto pDelete = conn.Prepare(CString(u"DELETE FROM ") + strData + u" WHERE " + strKey + u" = ? AND " +
                                        dialect.QuoteIdentifier(GetQuestionFieldName()) + u" IN (" + strCodes + u")");
            pDelete->BindInt(0, nId);
            pDelete->Execute();
        }

        // This order is repeated by the binds in insertValue; a column added here needs its bind
        // at the same place there.
        std::vector<CString> arrColumns{GetInterviewKey()};
        const std::vector<CString> arrLoops = surveydata::LoopColumns(*this, questions.nDeepest);
        arrColumns.insert(arrColumns.end(), arrLoops.begin(), arrLoops.end());
        arrColumns.insert(arrColumns.end(), {GetQuestionFieldName(), GetOrderFieldName(), CString(u"AnonymizationType"),
                                             CString(u"ClosedData"), CString(u"NumericData"), CString(u"OpenData")});
        CString strMarks;
        for (size_t i = 0; i < arrColumns.size(); ++i)
            strMarks += i > 0 ? u", ?" : u"?";
        // Prepared once and executed for each row, with every parameter bound anew.
        auto pInsert = conn.Prepare(CString(u"INSERT INTO ") + strData + u" (" + dialect.QuoteIdentifiers(arrColumns) + u") VALUES (" +
                                    strMarks + u")");
        // Writes one data row. With nDeepest 2 the parameters are 0 for the interview, 1 and 2 for
        // the loops, 3 for the question, 4 for the order, 5 for AnonymizationType and 6 to 8 for
        // the values, of which the callers fill one and leave two null.
        const auto insertValue = [&](const CReponse& response, LONG nQuestionCode, int nOrder, const CDbValue& closed,
                                     const CDbValue& numeric, const CDbValue& open) {
            int nParam = 0;
            pInsert->BindInt(nParam++, nId);
            for (int k = 0; k < questions.nDeepest; ++k) {
                // A reply with fewer loop codes than the deepest level gets nulls for the rest:
                // one code with nDeepest 3 is stored as that code and two nulls.
                if (static_cast<size_t>(k) < response.GetLoopCodes().size())
                    pInsert->BindInt(nParam++, response.GetLoopCodes()[static_cast<size_t>(k)]);
                else
                    pInsert->BindNull(nParam++);
            }
            pInsert->BindInt(nParam++, nQuestionCode);
            pInsert->BindInt(nParam++, nOrder);
            pInsert->BindInt(nParam++, 0);
            pInsert->Bind(nParam++, closed);
            pInsert->Bind(nParam++, numeric);
            pInsert->Bind(nParam++, open);
            pInsert->Execute();
        };
        for (int i = 0; i < record.GetNbreReponse(); ++i) {
            const CReponse& response = *record.GetReponse(i);
            // The map test also guards the GetQuestion call below, which is dereferenced without a
            // check. The old rows are deleted by now, so a question whose reply is skipped here
            // ends up without a value.
            if (!response.EstTypeReponseLisible() || questions.mapLevels.count(response.GetNroQuestion()) == 0)
                continue;
            const LONG nCode = questionnaire.GetQuestion(response.GetNroQuestion())->GetCodeQuestion();
            switch (response.GetKind()) {
            // Codes 4 and 9 in that order become two rows with orders 1 and 2, from which
            // ReadDodeve restores the sequence. A reply without codes leaves no row.
            case EReponseKind::Closed: {
                std::vector<LONG> arrAnswers;
                response.GetReponseAModalite(arrAnswers);
                for (size_t r = 0; r < arrAnswers.size(); ++r)
                    insertValue(response, nCode, static_cast<int>(r + 1), CDbValue(static_cast<int32_t>(arrAnswers[r])), CDbValue(), CDbValue());
                break;
            }
            case EReponseKind::Numeric:
            // Dates share the numeric column; the question's type tells them apart when reading.
            case EReponseKind::Date: insertValue(response, nCode, 1, CDbValue(), CDbValue(response.GetValeur()), CDbValue()); break;
            case EReponseKind::Open: insertValue(response, nCode, 1, CDbValue(), CDbValue(), surveydata::TextValue(response.GetReponse())); break;
            case EReponseKind::Other: break;
            }
        }
    });
    if (bDone)
        nInterviewId = nId;
    return bDone;
}

// Restarts the record and fills it from both tables. A rollback does not undo changes to the
// record, so its contents count only when the result is true.
bool CDBStructureSingle::ReadDodeve(CDodeveSaisie& record, LONG nInterviewId, bool bFlag)
{
    (void)bFlag;
    return surveydata::Run(m_pConnection, u"CDBStructureSingle::ReadDodeve", m_strLastError, true, [&](CDbConnection& conn) {
        // Taken before ReadInterviewRow restarts the record, so a record without a questionnaire
        // fails while still unchanged.
        const CQuestionnaire* pQuestionnaire = &surveydata::QuestionnaireOf(record);
        std::vector<CDbValue> arrNone;
        surveydata::ReadInterviewRow(conn, GetInterviewNames(), record, nInterviewId, {}, arrNone);
        CString strText;
        const CDbDialect& dialect = conn.GetDialect();
        const surveydata::SSingleQuestions questions = surveydata::SingleQuestions(*pQuestionnaire);
        const std::vector<CString> arrLoops = surveydata::LoopColumns(*this, questions.nDeepest);
        // The loop columns come first, so column k is loop level k and the others follow at
        // nLoops. With two loops the question is column 2, then ClosedData 3, NumericData 4,
        // OpenData 5 and EncryptedData 6.
        std::vector<CString> arrSelect = arrLoops;
        arrSelect.insert(arrSelect.end(), {GetQuestionFieldName(), CString(u"ClosedData"), CString(u"NumericData"), CString(u"OpenData"),
                                           CString(u"EncryptedData")});
        // The order column comes last in the sort, so the codes of one closed reply arrive in the
        // sequence in which they were written.
        std::vector<CString> arrOrder{GetQuestionFieldName()};
        arrOrder.insert(arrOrder.end(), arrLoops.begin(), arrLoops.end());
        arrOrder.push_back(GetOrderFieldName());
        auto pStmt = conn.Prepare(CString(u"SELECT ") + dialect.QuoteIdentifiers(arrSelect) + u" FROM " +
                                  dialect.QuoteIdentifier(GetDataTableName()) + u" WHERE " + dialect.QuoteIdentifier(GetInterviewKey()) +
                                  u" = ? ORDER BY " + dialect.QuoteIdentifiers(arrOrder));
        pStmt->BindInt(0, nInterviewId);
        pStmt->Execute();
        const int nLoops = questions.nDeepest;
        // Closed answers come one code per row, in their order.
        std::map<int, std::vector<LONG>> mapClosed;
        while (pStmt->Fetch()) {
            // Tested before the question is looked up, so a single encrypted row fails the whole
            // read, even if its question is no longer in the questionnaire.
            if (!pStmt->IsNull(nLoops + 4)) {
                strText.Format(u"Interview %ld holds encrypted values, which this store cannot read yet", nInterviewId);
                surveydata::Fail(strText);
            }
            int nQuestion = -1;
            // WriteDodeve keeps rows of questions the questionnaire no longer has; they are passed
            // over here and do not fail the read.
            if (pStmt->IsNull(nLoops) || !pQuestionnaire->FindQuestionById(static_cast<LONG>(pStmt->GetInt(nLoops)), nQuestion))
                continue;
            const auto itLevels = questions.mapLevels.find(nQuestion);
            if (itLevels == questions.mapLevels.end())
                continue;
            std::vector<LONG> arrLoopCodes;
            // Reads as many levels as this question has, not nDeepest: a question at depth 1 takes
            // LoopItem1 and ignores deeper columns. A null in a level it does have becomes -2.
            for (int k = 0; k < itLevels->second; ++k)
                arrLoopCodes.push_back(pStmt->IsNull(k) ? -2 : static_cast<LONG>(pStmt->GetInt(k)));
            // Closed codes are gathered under this slot, so the rows of one reply have to get the
            // same slot back for the same question and loop codes.
            const int nSlot = record.AjouterReponse(nQuestion, arrLoopCodes);
            if (nSlot < 0)
                continue;
            const CQuestion& question = *pQuestionnaire->GetQuestion(nQuestion);
            // The question's present type picks the column. A row whose value sits in another
            // column still adds the reply, but stores nothing in it.
            if (question.EstAModalite()) {
                if (!pStmt->IsNull(nLoops + 1))
                    mapClosed[nSlot].push_back(static_cast<LONG>(pStmt->GetInt(nLoops + 1)));
            } else if (question.EstOuverte()) {
                if (!pStmt->IsNull(nLoops + 3))
                    record.StockerReponseOuverte(nSlot, pStmt->GetText(nLoops + 3), false);
            } else if (!pStmt->IsNull(nLoops + 2)) {
                record.StockerValeur(nSlot, pStmt->GetDouble(nLoops + 2));
            }
        }
        // Done after the last row because the codes of a reply are handed over as one complete
        // list.
        for (const auto& [nSlot, arrCodes] : mapClosed)
            record.StockerReponseModalite(nSlot, false, arrCodes);
    });
}

// The number of deleted rows is not looked at, so an id that is not stored also gives true.
bool CDBStructureSingle::DeleteInterview(LONG nInterviewId, const CQuestionnaire& questionnaire)
{
    (void)questionnaire;
    return surveydata::Run(m_pConnection, u"CDBStructureSingle::DeleteInterview", m_strLastError, true, [&](CDbConnection& conn) {
        const CDbDialect& dialect = conn.GetDialect();
        // The interview row last: the values belong to it.
        for (const CString& strTable : {GetDataTableName(), GetInterviewTableName()}) {
            // A database whose tables were not created yet has nothing to delete; without this
            // test the DELETE would fail on the missing table.
            if (!surveydata::TableExists(conn, strTable))
                continue;
            auto pStmt = conn.Prepare(CString(u"DELETE FROM ") + dialect.QuoteIdentifier(strTable) + u" WHERE " +
                                      dialect.QuoteIdentifier(GetInterviewKey()) + u" = ?");
            pStmt->BindInt(0, nInterviewId);
            pStmt->Execute();
        }
    });
}

// The names returned from here on are the real table and column names. With a changed one
// CreateTables would add a new table or column, and values stored under the old name would no
// longer be found.
CString CDBStructureSingle::GetInterviewTableName() const
{
    return u"Interviews";
}

CString CDBStructureSingle::GetInterviewKey() const
{
    return u"InterviewID";
}

CString CDBStructureSingle::GetDataTableName() const
{
    return u"InterviewData";
}

// Levels count from 0 but the names from 1: level 0 is LoopItem1, level 2 is LoopItem3.
CString CDBStructureSingle::GetLoopFieldName(LONG nLevel) const
{
    CString strName;
    strName.Format(u"LoopItem%ld", nLevel + 1);
    return strName;
}

// The column holds the question's code, which ReadDodeve turns back into an index with
// FindQuestionById.
CString CDBStructureSingle::GetQuestionFieldName() const
{
    return u"QuestionID";
}

// Counts from 1 within one reply; numeric, date and open replies have the single order 1.
CString CDBStructureSingle::GetOrderFieldName() const
{
    return u"DataOrder";
}

// Gives null for either flag, in line with WriteDodeve, which writes plain values only.
const CEncryption* CDBStructureSingle::GetEncryption(bool bAnonymized) const
{
    (void)bAnonymized;
    return nullptr;
}
