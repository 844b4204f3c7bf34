/*
 * Keeps an interview's answers in columns of numbered response tables, where table 1 is the
 * interview row and the others hold rows per loop iteration. AdoTables derives the layout from the
 * questionnaire, and creating, writing, reading and deleting all start from it, so they agree on
 * tables, column counts and order. Values travel as flat arrays: AppendAnswerValues turns a
 * response into its question's columns and StoreAnswerValues turns them back, with positions
 * counted from the questions' column widths.
 */
#include <algorithm>
#include <map>

#include "db/ado/ado.h"
#include "db/surveydata/dbstructure.h"
#include "db/surveydata/dbstructurerows.h"
#include "tevcmn/dodevesaisie.h"
#include "tevcmn/questionnaire.h"
#include "tevcmn/semiopen.h"

namespace surveydata {
namespace {

// One question with answer columns, as the multiple-table layout keeps it.
struct SAdoQuestion {
    // Position in the questionnaire, not the question code: responses are matched to questions by
    // it, while column names use the code.
    int nIndex = -1;
    const CQuestion* pQuestion = nullptr;
    DbColumnType eType = DbColumnType::Int;
    // Closed questions have one column per answer they allow, the others one.
    int nColumns = 1;
};

// A response table: its loop levels and the questions whose columns it holds, in questionnaire order.
struct SAdoTable {
    // -1 until the first question placed in the table fixes its depth.
    int nLevels = -1;
    std::vector<SAdoQuestion> arrQuestions;
};

// The response tables the questionnaire asks for, table 1 always among them. A table of one row per
// interview cannot hold looped questions, nor one table questions of different loop depths.
std::map<LONG, SAdoTable> AdoTables(const CQuestionnaire& questionnaire)
{
    std::map<LONG, SAdoTable> mapTables;
    // Depth 0 is set before any question is seen, so a looped question assigned to table 1 fails
    // the depth comparison below. The entry also lets callers use at(1) for a questionnaire
    // without questions.
    mapTables[1].nLevels = 0;
    const int nCount = questionnaire.GetNbreQuestion();
    const std::vector<int> arrDepths = LoopDepths(questionnaire);
    for (int i = 0; i < nCount; ++i) {
        const CQuestion* pQuestion = questionnaire.GetQuestion(i);
        SAdoQuestion question;
        if (pQuestion == nullptr || !AnswerColumnType(*pQuestion, question.eType))
            continue;
        question.nIndex = i;
        question.pQuestion = pQuestion;
        // At least one column, even for a closed question whose maximum is 0, so every question
        // kept here has a first column to read and write.
        question.nColumns = pQuestion->EstAModalite() ? std::max(1, pQuestion->GetNbMaxReponse()) : 1;
        const LONG nTable = pQuestion->GetNroTableReponse();
        const int nLevels = arrDepths[static_cast<size_t>(i)];
        CString strText;
        if (nTable < 1) {
            strText.Format(u"Question %ld names response table %ld", pQuestion->GetCodeQuestion(), nTable);
            Fail(strText);
        }
        // Creates the entry on first use, with nLevels still -1; the question at hand then sets
        // it, and later ones must match.
        SAdoTable& table = mapTables[nTable];
        if (table.nLevels < 0)
            table.nLevels = nLevels;
        if (table.nLevels != nLevels) {
            strText.Format(u"Question %ld stands in %d loops, but response table %ld holds questions in %d", pQuestion->GetCodeQuestion(),
                           nLevels, nTable, table.nLevels);
            Fail(strText);
        }
        table.arrQuestions.push_back(question);
    }
    return mapTables;
}

// Names in the order in which AppendAnswerValues lays out the values. Questions 12 with three
// columns and 15 with one give Q12_1, Q12_2, Q12_3, Q15_1. The two orders must change together,
// since values are bound by position.
std::vector<CString> ColumnNames(const CDBStructureAdo& structure, const SAdoTable& table)
{
    std::vector<CString> arrNames;
    for (const SAdoQuestion& question : table.arrQuestions)
        for (int r = 1; r <= question.nColumns; ++r)
            arrNames.push_back(structure.GetFieldName(question.pQuestion->GetCodeQuestion(), r));
    return arrNames;
}

// Key 1 is the interview id, so level 0 starts at key 2: two levels give LoopItem1 and LoopItem2.
std::vector<CString> LoopKeyNames(const CDBStructureAdo& structure, int nLevels)
{
    std::vector<CString> arrNames;
    for (int k = 0; k < nLevels; ++k)
        arrNames.push_back(structure.GetKeyName(k + 2));
    return arrNames;
}

// The question's columns for a response; all NULL for a response without a value.
void AppendAnswerValues(const SAdoQuestion& question, const CReponse* pResponse, std::vector<CDbValue>& arrValues)
{
    const size_t nFirst = arrValues.size();
    // Reserves the question's full width before looking at the response, so an unanswered question
    // still takes its place and the questions after it keep their positions.
    arrValues.resize(nFirst + static_cast<size_t>(question.nColumns));
    if (pResponse == nullptr || !pResponse->EstTypeReponseLisible())
        return;
    switch (pResponse->GetKind()) {
    case EReponseKind::Closed: {
        std::vector<LONG> arrCodes;
        pResponse->GetReponseAModalite(arrCodes);
        // More codes than columns would run into the next question's values or past the array, so
        // the write is refused rather than cut short.
        if (arrCodes.size() > static_cast<size_t>(question.nColumns)) {
            CString strText;
            strText.Format(u"Question %ld has %d answers, more than its %d response columns", question.pQuestion->GetCodeQuestion(),
                           static_cast<int>(arrCodes.size()), question.nColumns);
            Fail(strText);
        }
        // Codes fill the columns from the left and the rest stay NULL: codes 4 and 7 in three
        // columns give 4, 7, NULL.
        for (size_t r = 0; r < arrCodes.size(); ++r)
            arrValues[nFirst + r] = CDbValue(static_cast<int32_t>(arrCodes[r]));
        break;
    }
    case EReponseKind::Numeric:
    case EReponseKind::Date: arrValues[nFirst] = CDbValue(pResponse->GetValeur()); break;
    case EReponseKind::Open: arrValues[nFirst] = TextValue(pResponse->GetReponse()); break;
    case EReponseKind::Other: break;
    }
}

// Stores what the question's columns hold (from nFirst) into the record's slot.
void StoreAnswerValues(CDodeveSaisie& record, int nSlot, const SAdoQuestion& question, const std::vector<CDbValue>& arrValues,
                       size_t nFirst)
{
    // A negative slot means the record has no place for the answer, so its values are dropped.
    if (nSlot < 0)
        return;
    const CDbValue& first = arrValues[nFirst];
    // Empty columns are skipped and the codes close up in column order: 4, NULL, 7 is stored as
    // the two codes 4 and 7.
    if (question.pQuestion->EstAModalite()) {
        std::vector<LONG> arrCodes;
        for (int r = 0; r < question.nColumns; ++r) {
            const CDbValue& value = arrValues[nFirst + static_cast<size_t>(r)];
            // -2 marks a column that a coding command left empty.
            if (!value.IsNull() && value.AsInt64() != -2)
                arrCodes.push_back(static_cast<LONG>(value.AsInt64()));
        }
        // With no code left the slot stays as it was added, without an answer.
        if (!arrCodes.empty())
            record.StockerReponseModalite(nSlot, false, arrCodes);
    } else if (question.pQuestion->EstOuverte()) {
        if (!first.IsNull())
            record.StockerReponseOuverte(nSlot, CString(first.AsText()), false);
    } else if (!first.IsNull()) {
        record.StockerValeur(nSlot, first.AsDouble());
    }
}

// Tells whether a question has anything stored in a row, so that reading can pass over the columns
// of unanswered questions.
bool AnyValue(const std::vector<CDbValue>& arrValues, size_t nFirst, size_t nCount)
{
    for (size_t i = nFirst; i < nFirst + nCount; ++i)
        if (!arrValues[i].IsNull())
            return true;
    return false;
}

}  // namespace
}  // namespace surveydata

CDBStructureAdo::CDBStructureAdo(const std::shared_ptr<ado::Connection>& pConnection, LONG nSurveyId)
    : CDBStructureVirtual(pConnection, nSurveyId)
{
}

CDBStructureAdo::~CDBStructureAdo() = default;

CDBStructureVirtual::SInterviewNames CDBStructureAdo::GetInterviewNames() const
{
    return {GetResponseTableName(1), GetKeyName(1), CString(u"CodeEnqueteur"), CString(u"DebutInterview"), CString(u"FinInterview")};
}

bool CDBStructureAdo::CreateTables(const CQuestionnaire& questionnaire)
{
    return surveydata::Run(m_pConnection, u"CDBStructureAdo::CreateTables", m_strLastError, true, [&](CDbConnection& conn) {
        for (const auto& [nTable, table] : surveydata::AdoTables(questionnaire)) {
            // The interview id followed by the loop items identifies a row. WriteDodeve names the
            // same key columns in its upsert, so both lists must stay alike.
            std::vector<surveydata::SColumn> arrKeys{{GetKeyName(1), DbColumnType::Int}};
            for (const CString& strLoop : surveydata::LoopKeyNames(*this, table.nLevels))
                arrKeys.push_back({strLoop, DbColumnType::Int});
            std::vector<surveydata::SColumn> arrColumns;
            // Only table 1 carries the interview's own columns; they come before the answer
            // columns.
            if (nTable == 1)
                arrColumns = surveydata::InterviewColumns(GetInterviewNames(), false);
            for (const surveydata::SAdoQuestion& question : table.arrQuestions)
                for (int r = 1; r <= question.nColumns; ++r)
                    arrColumns.push_back({GetFieldName(question.pQuestion->GetCodeQuestion(), r), question.eType});
            surveydata::EnsureTable(conn, GetResponseTableName(nTable), arrKeys, nTable == 1, arrColumns);
        }
    });
}

bool CDBStructureAdo::WriteDodeve(const CQuestionnaire& questionnaire, CDodeveSaisie& record, LONG& nInterviewId, LONG nCallId,
                                  LONG nAgentId, bool bCompleted, bool bUpdate, std::vector<CSemiOpen*>& arrNewSemiOpen)
{
    (void)arrNewSemiOpen;
    // Works on a copy, so the caller's id is untouched when the write fails.
    LONG nId = nInterviewId;
    const bool bDone = surveydata::Run(m_pConnection, u"CDBStructureAdo::WriteDodeve", m_strLastError, true, [&](CDbConnection& conn) {
        const std::map<LONG, surveydata::SAdoTable> mapTables = surveydata::AdoTables(questionnaire);
        const CDbDialect& dialect = conn.GetDialect();
        // Table 1 is the interview row itself.
        const surveydata::SAdoTable& main = mapTables.at(1);
        std::vector<CDbValue> arrMainValues;
        // Questions of table 1 stand in no loop, hence the empty loop codes. Each one adds its
        // columns whether answered or not, which keeps the values level with the names from
        // ColumnNames.
        for (const surveydata::SAdoQuestion& question : main.arrQuestions)
            surveydata::AppendAnswerValues(question, record.GetReponse(record.FindReponse(question.nIndex, {})), arrMainValues);
        // Must come before the other tables: for a new interview nId receives its id here, and
        // their rows are keyed by it.
        surveydata::WriteInterviewRow(conn, GetInterviewNames(), record, nId, nCallId, nAgentId, bCompleted, bUpdate,
                                      surveydata::ColumnNames(*this, main), arrMainValues);

        for (const auto& [nTable, table] : mapTables) {
            if (nTable == 1 || table.arrQuestions.empty())
                continue;
            const CString strTable = GetResponseTableName(nTable);
            const std::vector<CString> arrColumns = surveydata::ColumnNames(*this, table);
            // Columns of questions the questionnaire no longer has keep their values.
            std::vector<CString> arrClear;
            for (const CString& strColumn : arrColumns)
                arrClear.push_back(dialect.QuoteIdentifier(strColumn) + u" = NULL");
            CString strClear = CString(u"UPDATE ") + dialect.QuoteIdentifier(strTable) + u" SET ";
            for (size_t i = 0; i < arrClear.size(); ++i)
                strClear += (i > 0 ? CString(u", ") : CString()) + arrClear[i];
            // Empties the interview's existing rows before the new answers go in. If loop items 1
            // and 2 were stored and only 1 is answered now, row 2 remains with NULL in these
            // columns, which ReadDodeve takes as no answer. Without this step the old answers
            // would come back.
            auto pClear = conn.Prepare(strClear + u" WHERE " + dialect.QuoteIdentifier(GetKeyName(1)) + u" = ?");
            pClear->BindInt(0, nId);
            pClear->Execute();

            // One row per iteration with at least one answer, holding every column of the table.
            std::map<int, size_t> mapOffsetOfQuestion;  // question index -> its position in the table
            // Questions of 3, 1 and 2 columns get the offsets 0, 3 and 4, and nWidth ends at 6.
            std::vector<size_t> arrOffsets;              // position -> its first column
            size_t nWidth = 0;
            for (size_t q = 0; q < table.arrQuestions.size(); ++q) {
                mapOffsetOfQuestion[table.arrQuestions[q].nIndex] = q;
                arrOffsets.push_back(nWidth);
                nWidth += static_cast<size_t>(table.arrQuestions[q].nColumns);
            }
            // Responses with the same loop codes share one row, whatever order the record holds
            // them in.
            std::map<std::vector<LONG>, std::vector<CDbValue>> mapRows;
            for (int i = 0; i < record.GetNbreReponse(); ++i) {
                const CReponse* pResponse = record.GetReponse(i);
                const auto itQuestion = mapOffsetOfQuestion.find(pResponse->GetNroQuestion());
                // Passes over responses whose question belongs to another table or has no answer
                // columns, and those without a readable value, so that they create no row.
                if (itQuestion == mapOffsetOfQuestion.end() || !pResponse->EstTypeReponseLisible())
                    continue;
                std::vector<CDbValue>& arrRow = mapRows[pResponse->GetLoopCodes()];
                // The first response of an iteration makes a row of NULLs at full width; for later
                // ones the size is already right and the values gathered so far stay.
                arrRow.resize(nWidth);
                std::vector<CDbValue> arrOwn;
                surveydata::AppendAnswerValues(table.arrQuestions[itQuestion->second], pResponse, arrOwn);
                // arrOwn is exactly as wide as the question, so the copy fills its part of the row
                // and leaves its neighbours alone.
                std::copy(arrOwn.begin(), arrOwn.end(), arrRow.begin() + static_cast<std::ptrdiff_t>(arrOffsets[itQuestion->second]));
            }
            std::vector<CString> arrKeys{GetKeyName(1)};
            const std::vector<CString> arrLoopKeys = surveydata::LoopKeyNames(*this, table.nLevels);
            arrKeys.insert(arrKeys.end(), arrLoopKeys.begin(), arrLoopKeys.end());
            // An upsert, because rows cleared above still exist while new iterations have none. It
            // is prepared once per table and bound afresh for each row.
            auto pUpsert = conn.Prepare(dialect.Upsert(strTable, arrKeys, arrColumns));
            for (const auto& [arrLoopCodes, arrValues] : mapRows) {
                // Parameters follow the keys and then the columns. With two loop levels and six
                // answer columns, 0 is the interview id, 1 and 2 the loop codes, and 3 to 8 the
                // values. This relies on a response having as many loop codes as its table has
                // levels.
                int nParam = 0;
                pUpsert->BindInt(nParam++, nId);
                for (LONG nCode : arrLoopCodes)
                    pUpsert->BindInt(nParam++, nCode);
                for (const CDbValue& value : arrValues)
                    pUpsert->Bind(nParam++, value);
                pUpsert->Execute();
            }
        }
    });
    if (bDone)
        nInterviewId = nId;
    return bDone;
}

bool CDBStructureAdo::ReadDodeve(CDodeveSaisie& record, LONG nInterviewId, bool bFlag)
{
    (void)bFlag;
    return surveydata::Run(m_pConnection, u"CDBStructureAdo::ReadDodeve", m_strLastError, true, [&](CDbConnection& conn) {
        // The layout comes from the record's own questionnaire, so stored columns of questions it
        // lacks are not read.
        const std::map<LONG, surveydata::SAdoTable> mapTables = surveydata::AdoTables(surveydata::QuestionnaireOf(record));
        const surveydata::SAdoTable& main = mapTables.at(1);
        std::vector<CDbValue> arrMainValues;
        surveydata::ReadInterviewRow(conn, GetInterviewNames(), record, nInterviewId, surveydata::ColumnNames(*this, main), arrMainValues);
        const CDbDialect& dialect = conn.GetDialect();
        size_t nFirst = 0;
        for (const surveydata::SAdoQuestion& question : main.arrQuestions) {
            // Table 1 questions get a slot even when their columns are NULL, unlike those of the
            // other tables below.
            surveydata::StoreAnswerValues(record, record.AjouterReponse(question.nIndex, {}), question, arrMainValues, nFirst);
            nFirst += static_cast<size_t>(question.nColumns);
        }

        for (const auto& [nTable, table] : mapTables) {
            const CString strTable = GetResponseTableName(nTable);
            // A table that has not been created yet holds no answers, so it is skipped rather than
            // failing the whole read.
            if (nTable == 1 || table.arrQuestions.empty() || !surveydata::TableExists(conn, strTable))
                continue;
            const std::vector<CString> arrLoopKeys = surveydata::LoopKeyNames(*this, table.nLevels);
            // The loop keys are selected first, so the leading table.nLevels fields of a row are
            // its loop codes and the answers follow.
            std::vector<CString> arrSelect = arrLoopKeys;
            const std::vector<CString> arrColumns = surveydata::ColumnNames(*this, table);
            arrSelect.insert(arrSelect.end(), arrColumns.begin(), arrColumns.end());
            CString strSelect = CString(u"SELECT ") + dialect.QuoteIdentifiers(arrSelect) + u" FROM " + dialect.QuoteIdentifier(strTable) +
                                u" WHERE " + dialect.QuoteIdentifier(GetKeyName(1)) + u" = ?";
            // Slots are added to the record in the order of the loop items. A table without loops
            // has no key to sort by, so the clause must be left out.
            if (!arrLoopKeys.empty())
                strSelect += CString(u" ORDER BY ") + dialect.QuoteIdentifiers(arrLoopKeys);
            auto pStmt = conn.Prepare(strSelect);
            pStmt->BindInt(0, nInterviewId);
            pStmt->Execute();
            std::vector<CDbValue> arrRow;
            while (pStmt->Fetch()) {
                pStmt->TakeRow(arrRow);
                std::vector<LONG> arrLoopCodes;
                for (int k = 0; k < table.nLevels; ++k)
                    arrLoopCodes.push_back(static_cast<LONG>(arrRow[static_cast<size_t>(k)].AsInt64()));
                // With two levels, fields 0 and 1 are the loop codes and the first question starts
                // at field 2.
                size_t nColumn = static_cast<size_t>(table.nLevels);
                for (const surveydata::SAdoQuestion& question : table.arrQuestions) {
                    // No slot is made for a question that is all NULL in this row, as in rows that
                    // a later write has cleared. A column holding -2 does count as a value here,
                    // so it gives a slot that StoreAnswerValues leaves empty.
                    if (surveydata::AnyValue(arrRow, nColumn, static_cast<size_t>(question.nColumns)))
                        surveydata::StoreAnswerValues(record, record.AjouterReponse(question.nIndex, arrLoopCodes), question, arrRow, nColumn);
                    // Advances past skipped questions too; otherwise the next one would read the
                    // wrong columns.
                    nColumn += static_cast<size_t>(question.nColumns);
                }
            }
        }
    });
}

bool CDBStructureAdo::DeleteInterview(LONG nInterviewId, const CQuestionnaire& questionnaire)
{
    return surveydata::Run(m_pConnection, u"CDBStructureAdo::DeleteInterview", m_strLastError, true, [&](CDbConnection& conn) {
        const CDbDialect& dialect = conn.GetDialect();
        // The map is sorted by table number and AdoTables refuses numbers below 1, so walking it
        // backwards ends at table 1. Only tables that the given questionnaire names are visited.
        const std::map<LONG, surveydata::SAdoTable> mapTables = surveydata::AdoTables(questionnaire);
        // The interview row last: the others belong to it.
        for (auto it = mapTables.rbegin(); it != mapTables.rend(); ++it) {
            const CString strTable = GetResponseTableName(it->first);
            // A table the questionnaire names may not have been created yet; deleting from it
            // would fail and stop the removal.
            if (!surveydata::TableExists(conn, strTable))
                continue;
            auto pStmt = conn.Prepare(CString(u"DELETE FROM ") + dialect.QuoteIdentifier(strTable) + u" WHERE " +
                                      dialect.QuoteIdentifier(GetKeyName(1)) + u" = ?");
            pStmt->BindInt(0, nInterviewId);
            // The number of deleted rows is not looked at, so an interview that is not stored
            // passes as done.
            pStmt->Execute();
        }
    });
}

CString CDBStructureAdo::GetResponseTableName(LONG nTable) const
{
    CString strName;
    strName.Format(u"Responses%ld", nTable);
    return strName;
}

// Key 1 gives InterviewID, key 2 LoopItem1, key 3 LoopItem2; a number below 1 gives an empty name.
CString CDBStructureAdo::GetKeyName(LONG nKey) const
{
    if (nKey == 1) return u"InterviewID";
    if (nKey < 1) return CString();
    CString strName;
    strName.Format(u"LoopItem%ld", nKey - 1);
    return strName;
}

// Response 3 of question 12 is Q12_3. Existing tables carry these names, so another format would
// no longer find their stored answers.
CString CDBStructureAdo::GetFieldName(LONG nQuestionCode, LONG nResponse) const
{
    CString strName;
    strName.Format(u"Q%ld_%ld", nQuestionCode, nResponse);
    return strName;
}
