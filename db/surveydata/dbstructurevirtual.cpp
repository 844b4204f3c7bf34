/*
 * Moves an interview between a record and its table row, creates or extends tables, and turns
 * failures into an error text. Run is the frame: it opens the transaction, calls the given
 * function and catches what that throws, so the helpers report failure by exception and not by a
 * result. RecordColumns, RecordValues and ReadRecordValues share one column order and have to
 * change together. The class methods at the end update single columns of a stored interview, using
 * the table and column names that GetInterviewNames supplies for the layout.
 */
#include <climits>
#include <random>

#include "db/ado/ado.h"
#include "db/ado/adodatabase.h"
#include "db/dberror.h"
#include "db/surveydata/dbstructure.h"
#include "db/surveydata/dbstructurerows.h"
#include "tevcmn/dodevesaisie.h"
#include "tevcmn/questionnaire.h"

namespace surveydata {

// Leaves the current work at once; Run catches the exception and rolls back. Call it only from
// code that runs inside Run.
void Fail(const CString& strText)
{
    throw CStructureError{strText};
}

// Makes its own copy of the text. An empty string is passed on as an empty text, not as a null
// value.
CDbValue TextValue(const CString& str)
{
    return CDbValue(std::u16string(str.view()));
}

// With nNone -1, a value of -1 becomes null while 0 is stored as 0.
CDbValue IntOrNull(LONG n, LONG nNone)
{
    return n == nNone ? CDbValue() : CDbValue(static_cast<int32_t>(n));
}

namespace {

// The separator goes only between parts: "a" and "b" with ", " give "a, b", and an empty list
// gives an empty string.
CString Joined(const std::vector<CString>& arrParts, const char16_t* pszSeparator)
{
    CString str;
    for (size_t i = 0; i < arrParts.size(); ++i) {
        if (i > 0)
            str += pszSeparator;
        str += arrParts[i];
    }
    return str;
}

// Value i goes to parameter i, counted from 0, so the values must be in the order of the question
// marks in the SQL.
void BindAll(CDbStatement& stmt, const std::vector<CDbValue>& arrValues)
{
    for (size_t i = 0; i < arrValues.size(); ++i)
        stmt.Bind(static_cast<int>(i), arrValues[i]);
}

// Local time from UTC and the offset of local time in seconds; null stays null.
COleDateTime LocalTime(const COleDateTime& odtUTC, LONG nOffsetSeconds)
{
    // A null or invalid time is returned before the arithmetic, so no date is made up from its
    // number.
    if (odtUTC.GetStatus() != COleDateTime::valid)
        return odtUTC;
    // The date's number counts days, so seconds are divided by 86400: an offset of 7200 adds 1/12
    // of a day, and a negative one moves the time back. The divisor is a double because integer
    // division would drop part of a day.
    return COleDateTime(static_cast<double>(odtUTC) + nOffsetSeconds / 86400.0);
}

// The interview columns that WriteDodeve writes and ReadDodeve reads, in that order.
std::vector<CString> RecordColumns(const CDBStructureVirtual::SInterviewNames& names)
{
    // Positions 0 to 15 are used as plain numbers in ReadRecordValues. A new column needs its
    // value at the same place in RecordValues, its read there, and an entry in InterviewColumns so
    // that the table has it.
    return {u"Completed",         u"Seed",
            names.strAgent,       u"CallId",
            names.strStartLocal,  names.strEndLocal,
            u"StartInterviewUTC", u"EndInterviewUTC",
            u"StartInterviewUTCOffset", u"EndInterviewUTCOffset",
            u"Guid",              u"LastResult",
            u"LastSubResult",     u"PanelId",
            u"ListId",            u"QuotaCategory"};
}

// Matches RecordColumns entry by entry; nothing checks the pairing. The local times are computed
// from UTC and the offset at each write, so they cannot drift from them. Results and list ids of
// -1 are stored as null, and ReadRecordValues turns null back into -1.
std::vector<CDbValue> RecordValues(const CDodeveSaisie& record)
{
    const CGuid& guid = record.GetGUID();
    return {CDbValue(record.IsCompleted() ? 1 : 0),
            CDbValue(static_cast<int32_t>(record.GetSeed())),
            CDbValue(static_cast<int32_t>(record.GetAgentId())),
            CDbValue(static_cast<int32_t>(record.GetCallId())),
            CDbValue(ToDbDateTime(LocalTime(record.GetStartTimeUTC(), record.GetStartTimeUTCOffset()))),
            CDbValue(ToDbDateTime(LocalTime(record.GetEndTimeUTC(), record.GetEndTimeUTCOffset()))),
            CDbValue(ToDbDateTime(record.GetStartTimeUTC())),
            CDbValue(ToDbDateTime(record.GetEndTimeUTC())),
            CDbValue(static_cast<int32_t>(record.GetStartTimeUTCOffset())),
            CDbValue(static_cast<int32_t>(record.GetEndTimeUTCOffset())),
            guid.IsNull() ? CDbValue() : TextValue(guid.ToString()),
            IntOrNull(record.GetMainInterviewCode(), -1),
            IntOrNull(record.GetSecondaryInterviewCode(), -1),
            IntOrNull(record.GetPanelId(), -1),
            IntOrNull(record.GetListId(), -1),
            record.HasQuotaCategory() ? CDbValue(record.GetQuotaCategory()) : CDbValue()};
}

// Gives nNull for a null column, so each caller picks the value that means "none" for its field.
LONG IntOf(CDbStatement& stmt, int nColumn, LONG nNull)
{
    return stmt.IsNull(nColumn) ? nNull : static_cast<LONG>(stmt.GetInt(nColumn));
}

// Expects a fetched row whose select list begins with RecordColumns.
void ReadRecordValues(CDbStatement& stmt, CDodeveSaisie& record)
{
    record.SetCompleted(IntOf(stmt, 0, 0) != 0);
    record.SetSeed(IntOf(stmt, 1, 0));
    record.SetAgentId(IntOf(stmt, 2, 0));
    record.SetCallId(IntOf(stmt, 3, 0));
    // 4 and 5 are the local times, which follow from UTC and the offsets.
    record.SetStartTime(stmt.GetOleDateTime(6), IntOf(stmt, 8, 0));
    record.SetEndTime(stmt.GetOleDateTime(7), IntOf(stmt, 9, 0));
    record.SetGUID(stmt.IsNull(10) ? CGuid() : CGuid(stmt.GetText(10)));
    record.SetMainInterviewCode(IntOf(stmt, 11, -1));
    record.SetSecondaryInterviewCode(IntOf(stmt, 12, -1));
    // The setter takes the list before the panel, but the columns hold the panel at 13 and the
    // list at 14, hence the reversed indexes.
    record.SetListAndPanelId(IntOf(stmt, 14, -1), IntOf(stmt, 13, -1));
    // Null is kept apart from a stored value: it clears the category and does not set an empty
    // one.
    if (stmt.IsNull(15))
        record.ClearQuotaCategory();
    else
        record.SetQuotaCategory(stmt.GetBlob(15));
}

// Selects a constant, since only the presence of a row matters.
bool RowExists(CDbConnection& conn, const CDBStructureVirtual::SInterviewNames& names, LONG nInterviewId)
{
    const CDbDialect& dialect = conn.GetDialect();
    auto pStmt = conn.Prepare(CString(u"SELECT 1 FROM ") + dialect.QuoteIdentifier(names.strTable) + u" WHERE " +
                              dialect.QuoteIdentifier(names.strKey) + u" = ?");
    pStmt->BindInt(0, nInterviewId);
    pStmt->Execute();
    return pStmt->Fetch();
}

// Runs an UPDATE of the interview row; fails when there is no such interview.
void UpdateInterview(CDbConnection& conn, const CDBStructureVirtual::SInterviewNames& names, LONG nInterviewId,
                     const std::vector<CString>& arrColumns, std::vector<CDbValue> arrValues)
{
    const CDbDialect& dialect = conn.GetDialect();
    std::vector<CString> arrSets;
    for (const CString& strColumn : arrColumns)
        arrSets.push_back(dialect.QuoteIdentifier(strColumn) + u" = ?");
    auto pStmt = conn.Prepare(CString(u"UPDATE ") + dialect.QuoteIdentifier(names.strTable) + u" SET " + Joined(arrSets, u", ") +
                              u" WHERE " + dialect.QuoteIdentifier(names.strKey) + u" = ?");
    // The question mark of the WHERE clause comes after those of the SET list, so the id is added
    // last: with three columns it is parameter 3. This is why arrValues is taken by value.
    arrValues.emplace_back(static_cast<int32_t>(nInterviewId));
    BindAll(*pStmt, arrValues);
    pStmt->Execute();
    // No row touched means no such id. Without this test an update of an unknown interview would
    // pass as a success.
    if (pStmt->GetRowCount() == 0) {
        CString strText;
        strText.Format(u"Interview %ld is not stored", nInterviewId);
        Fail(strText);
    }
}

}  // namespace

// Covers more than RecordColumns writes. CallCount, for one, is set by WriteResult and not by
// WriteInterviewRow, so writing an interview again leaves its count alone.
std::vector<SColumn> InterviewColumns(const CDBStructureVirtual::SInterviewNames& names, bool bSingleLayout)
{
    std::vector<SColumn> arrColumns = {
        {u"Completed", DbColumnType::Bit},
        {u"Seed", DbColumnType::Int},
        {names.strAgent, DbColumnType::Int},
        {u"CallId", DbColumnType::Int},
        {names.strStartLocal, DbColumnType::DateTime},
        {names.strEndLocal, DbColumnType::DateTime},
        {u"StartInterviewUTC", DbColumnType::DateTime},
        {u"EndInterviewUTC", DbColumnType::DateTime},
        {u"StartInterviewUTCOffset", DbColumnType::Int},
        {u"EndInterviewUTCOffset", DbColumnType::Int},
        {u"Guid", DbColumnType::Text},
        {u"LastResult", DbColumnType::Int},
        {u"LastSubResult", DbColumnType::Int},
        {u"CallCount", DbColumnType::Int},
        {u"Revision", DbColumnType::Int},
        {u"WebIdentity", DbColumnType::Text},
        {u"Resolution", DbColumnType::Text},
        {u"Capabilities", DbColumnType::Text},
        {u"Broker", DbColumnType::Text},
        {u"BrokerPanelId", DbColumnType::Text},
        {u"Longitude", DbColumnType::Double},
        {u"Latitude", DbColumnType::Double},
        {u"PanelId", DbColumnType::Int},
        {u"ListId", DbColumnType::Int},
        {u"QuotaCategory", DbColumnType::Blob},
        {u"Quota", DbColumnType::Blob},
    };
    // Added at the end, so the columns before them are the same for both layouts.
    if (bSingleLayout) {
        arrColumns.push_back({u"Duration", DbColumnType::Double});
        arrColumns.push_back({u"Speed", DbColumnType::Double});
    }
    return arrColumns;
}

bool TableExists(CDbConnection& conn, const CString& strTable)
{
    // The name is bound as a text value and therefore not quoted as an identifier, unlike in the
    // other statements.
    auto pStmt = conn.Prepare(conn.GetDialect().TableExistsQuery());
    pStmt->BindText(0, strTable.view());
    pStmt->Execute();
    return pStmt->Fetch();
}

// For a table that exists, only the list of columns is compared: its keys and the types of its
// present columns are not looked at.
void EnsureTable(CDbConnection& conn, const CString& strTable, const std::vector<SColumn>& keys, bool bIdentity,
                 const std::vector<SColumn>& columns)
{
    const CDbDialect& dialect = conn.GetDialect();
    const CString strQuotedTable = dialect.QuoteIdentifier(strTable);
    if (!TableExists(conn, strTable)) {
        std::vector<CString> arrDefinitions, arrKeys;
        for (const SColumn& key : keys) {
            // With bIdentity the dialect supplies the whole definition and the key's eType is
            // ignored. Otherwise the key gets its own type and NOT NULL.
            arrDefinitions.push_back(bIdentity ? dialect.IdentityColumn(key.strName)
                                               : dialect.QuoteIdentifier(key.strName) + u" " + dialect.ColumnType(key.eType) + u" NOT NULL");
            arrKeys.push_back(dialect.QuoteIdentifier(key.strName));
        }
        for (const SColumn& column : columns)
            arrDefinitions.push_back(dialect.QuoteIdentifier(column.strName) + u" " + dialect.ColumnType(column.eType));
        // A key A and a column B give "A type NOT NULL, B type, PRIMARY KEY (A)". An identity key
        // gets no such clause here; its definition comes complete from IdentityColumn.
        if (!bIdentity && !arrKeys.empty())
            arrDefinitions.push_back(CString(u"PRIMARY KEY (") + Joined(arrKeys, u", ") + u")");
        conn.Execute(CString(u"CREATE TABLE ") + strQuotedTable + u" (" + Joined(arrDefinitions, u", ") + u")");
        return;
    }
    // All present names are collected before the first ALTER TABLE, so the table does not change
    // while its columns are being listed.
    std::vector<CString> arrExisting;
    auto pStmt = conn.Prepare(dialect.ColumnsQuery());
    pStmt->BindText(0, strTable.view());
    pStmt->Execute();
    while (pStmt->Fetch())
        arrExisting.push_back(pStmt->GetText(0));
    for (const SColumn& column : columns) {
        bool bFound = false;
        // Case is ignored: a stored "callid" counts as CallId, and no second column is added for
        // it.
        for (const CString& strExisting : arrExisting)
            bFound = bFound || strExisting.CompareNoCase(column.strName) == 0;
        // An added column has no NOT NULL, as the rows already in the table have no value for it.
        if (!bFound)
            conn.Execute(CString(u"ALTER TABLE ") + strQuotedTable + u" ADD COLUMN " + dialect.QuoteIdentifier(column.strName) + u" " +
                         dialect.ColumnType(column.eType));
    }
}

void WriteInterviewRow(CDbConnection& conn, const CDBStructureVirtual::SInterviewNames& names, CDodeveSaisie& record,
                       LONG& nInterviewId, LONG nCallId, LONG nAgentId, bool bCompleted, bool bUpdate,
                       const std::vector<CString>& arrExtraColumns, const std::vector<CDbValue>& arrExtraValues)
{
    // Set on the record first because RecordValues reads them from there. They stay set if the
    // write fails later.
    record.SetCallId(nCallId);
    record.SetAgentId(nAgentId);
    record.SetCompleted(bCompleted);
    std::vector<CString> arrColumns = RecordColumns(names);
    std::vector<CDbValue> arrValues = RecordValues(record);
    // The further columns and values are added in step; both lists must be equally long, or the
    // values would no longer match the question marks.
    arrColumns.insert(arrColumns.end(), arrExtraColumns.begin(), arrExtraColumns.end());
    arrValues.insert(arrValues.end(), arrExtraValues.begin(), arrExtraValues.end());

    // An id of 0 or below is never looked up: it means a new interview.
    const bool bStored = nInterviewId > 0 && RowExists(conn, names, nInterviewId);
    if (bStored) {
        if (!bUpdate) {
            CString strText;
            strText.Format(u"Interview %ld is stored already", nInterviewId);
            Fail(strText);
        }
        UpdateInterview(conn, names, nInterviewId, arrColumns, std::move(arrValues));
        return;
    }
    const CDbDialect& dialect = conn.GetDialect();
    // With a given id the key goes to the front of both lists. Without one it is left out, so that
    // the database numbers the row.
    if (nInterviewId > 0) {
        arrColumns.insert(arrColumns.begin(), names.strKey);
        arrValues.insert(arrValues.begin(), CDbValue(static_cast<int32_t>(nInterviewId)));
    }
    // Counted after the key may have been added, so there is one mark for each column.
    std::vector<CString> arrMarks(arrColumns.size(), CString(u"?"));
    auto pStmt = conn.Prepare(CString(u"INSERT INTO ") + dialect.QuoteIdentifier(names.strTable) + u" (" +
                              dialect.QuoteIdentifiers(arrColumns) + u") VALUES (" + Joined(arrMarks, u", ") + u")");
    BindAll(*pStmt, arrValues);
    pStmt->Execute();
    if (nInterviewId > 0) {
        // The id was given: later interviews the database numbers must come after it.
        for (const CString& strSql : dialect.RaiseIdentity(names.strTable, names.strKey, nInterviewId))
            conn.Execute(strSql);
        return;
    }
    // Asked directly after the insert, before another insert on this connection can replace the
    // value.
    const int64_t nNewId = conn.GetLastInsertId();
    // The 64-bit id is checked before it is narrowed, since a larger one would turn into the id of
    // another interview. Failing here lets Run roll the insert back when it has a transaction
    // open.
    if (nNewId <= 0 || nNewId > INT32_MAX)
        Fail(CString(u"The database gave the new interview an id outside 1 to 2147483647"));
    nInterviewId = static_cast<LONG>(nNewId);
}

// The reference points to the record's own questionnaire and is not a copy.
const CQuestionnaire& QuestionnaireOf(const CDodeveSaisie& record)
{
    if (record.GetQuestionnaire() == nullptr)
        Fail(CString(u"The interview record has no questionnaire"));
    return *record.GetQuestionnaire();
}

void ReadInterviewRow(CDbConnection& conn, const CDBStructureVirtual::SInterviewNames& names, CDodeveSaisie& record,
                      LONG nInterviewId, const std::vector<CString>& arrExtraColumns, std::vector<CDbValue>& arrExtraValues)
{
    const CDbDialect& dialect = conn.GetDialect();
    std::vector<CString> arrColumns = RecordColumns(names);
    // The number of the record's own columns, 16, so the first further column is read at index 16.
    const size_t nOwn = arrColumns.size();
    arrColumns.insert(arrColumns.end(), arrExtraColumns.begin(), arrExtraColumns.end());
    auto pStmt = conn.Prepare(CString(u"SELECT ") + dialect.QuoteIdentifiers(arrColumns) + u" FROM " +
                              dialect.QuoteIdentifier(names.strTable) + u" WHERE " + dialect.QuoteIdentifier(names.strKey) + u" = ?");
    pStmt->BindInt(0, nInterviewId);
    pStmt->Execute();
    // Checked before the record is restarted, so an interview that is not stored leaves the record
    // as it was.
    if (!pStmt->Fetch()) {
        CString strText;
        strText.Format(u"Interview %ld is not stored", nInterviewId);
        Fail(strText);
    }
    // Has to come before the values are read: starting afresh afterwards would discard them.
    record.Creer(0, 0, false);
    ReadRecordValues(*pStmt, record);
    arrExtraValues.clear();
    for (size_t i = 0; i < arrExtraColumns.size(); ++i)
        arrExtraValues.push_back(pStmt->GetValue(static_cast<int>(nOwn + i)));
}

// The tests run in this order and the first match decides. Dates count as doubles, as their values
// are stored like numbers. When the result is false, eType is left unset.
bool AnswerColumnType(const CQuestion& question, DbColumnType& eType)
{
    if (question.EstAModalite())
        eType = DbColumnType::Int;
    else if (question.EstNumeriqueLibre() || question.EstDate())
        eType = DbColumnType::Double;
    else if (question.EstOuverte())
        eType = DbColumnType::Text;
    else
        return false;
    return true;
}

// Indents 0, 1, 2, 1, 0 with loops as the first two elements give depths 0, 1, 2, 1, 0. The fourth
// element closes the inner loop and the last one closes both.
std::vector<int> LoopDepths(const CQuestionnaire& questionnaire)
{
    // One pass over the indents: the stack holds the element's ancestors, as IsQuestionInLoop finds them.
    struct SAncestor {
        short nIndent;
        bool bLoop;
    };
    std::vector<SAncestor> arrAncestors;
    // Equals the number of loops on the stack at any time, so the depth needs no search through
    // the ancestors.
    int nLoops = 0;
    std::vector<int> arrDepths;
    const int nCount = questionnaire.GetNbreQuestion();
    for (int i = 0; i < nCount; ++i) {
        const CQuestion* pQuestion = questionnaire.GetQuestion(i);
        // A missing element counts as indent 0 and still gets an entry, which keeps the result's
        // positions equal to the questionnaire's indexes.
        const short nIndent = pQuestion != nullptr ? pQuestion->GetIndent() : 0;
        // Elements with an equal indent are removed too: a sibling is not an ancestor, so a loop
        // ends at the next element on its own level.
        while (!arrAncestors.empty() && arrAncestors.back().nIndent >= nIndent) {
            nLoops -= arrAncestors.back().bLoop ? 1 : 0;
            arrAncestors.pop_back();
        }
        // Stored before the element itself is pushed, so a loop does not count as lying inside
        // itself.
        arrDepths.push_back(nLoops);
        const bool bLoop = pQuestion != nullptr && pQuestion->GetTypeElement() == ELEMENT_LOOP;
        arrAncestors.push_back({nIndent, bLoop});
        nLoops += bLoop ? 1 : 0;
    }
    return arrDepths;
}

// The function given must signal failure by throwing one of the three types caught below;
// returning normally leads to the commit.
bool Run(const std::shared_ptr<ado::Connection>& pConnection, const char16_t* pszOperation, CString& strError,
         bool bTransaction, const std::function<void(CDbConnection&)>& fn)
{
    CString strReason;
    CDbConnection* pConn = nullptr;
    try {
        // Thrown inside the try block, so a missing or closed connection is reported in the same
        // way as any database error, with pConn still null.
        if (!pConnection || pConnection->GetState() != ado::adStateOpen)
            Fail(CString(u"The survey database is not connected"));
        pConn = &pConnection->GetDbConnection();
        if (bTransaction)
            pConn->BeginTrans();
        fn(*pConn);
        if (bTransaction)
            pConn->CommitTrans();
        return true;
    } catch (const CStructureError& e) {
        strReason = e.m_strText;
    } catch (const CDBException& e) {
        strReason = e.m_strError;
    } catch (const _com_error& e) {
        strReason = e.Description();
    }
    // A try block of its own, so a failing rollback is added to the first reason and does not hide
    // it.
    try {
        // Asks the connection and not bTransaction: nothing is rolled back if the transaction
        // never began, and one that was already open on the connection is rolled back as well.
        if (pConn != nullptr && pConn->InTransaction())
            pConn->Rollback();
    } catch (const CDBException& e) {
        strReason += CString(u"; the rollback failed too: ") + e.m_strError;
    }
    // Reads for example "CDBStructureVirtual::WriteSeed: Interview 7 is not stored". A success
    // returns earlier and leaves an older text in place.
    strError = CString(pszOperation) + u": " + strReason;
    return false;
}

}  // namespace surveydata


CDBStructureVirtual::CDBStructureVirtual(const std::shared_ptr<ado::Connection>& pConnection, LONG nSurveyId)
    : m_pConnection(pConnection), m_nSurveyId(nSurveyId)
{
}

CDBStructureVirtual::~CDBStructureVirtual() = default;

CGuid CDBStructureVirtual::GetGUIDFromString(const CString& strGuid) const
{
    return CGuid(strGuid);
}

// A seed of 0 asks for a new one; any other value is stored as given. nSeed gets the drawn value
// only once it is stored, so the caller never holds a seed the database lacks.
bool CDBStructureVirtual::WriteSeed(const CQuestionnaire& questionnaire, LONG nInterviewId, LONG& nSeed)
{
    (void)questionnaire;
    LONG nNewSeed = nSeed;
    if (nNewSeed == 0) {
        std::random_device device;
        // The range starts at 1 because 0 stands for "no seed", which is also what
        // ReadRecordValues gives for a null.
        nNewSeed = std::uniform_int_distribution<LONG>(1, INT32_MAX)(device);
    }
    // Runs without a transaction, as it is one UPDATE statement.
    const bool bDone = surveydata::Run(m_pConnection, u"CDBStructureVirtual::WriteSeed", m_strLastError, false, [&](CDbConnection& conn) {
        surveydata::UpdateInterview(conn, GetInterviewNames(), nInterviewId, {CString(u"Seed")}, {CDbValue(static_cast<int32_t>(nNewSeed))});
    });
    if (bDone)
        nSeed = nNewSeed;
    return bDone;
}

// The values are stored as given, so a result of -1 stays -1 here where RecordValues would write
// null; both read back as -1. An unknown interview gives false.
bool CDBStructureVirtual::WriteResult(const CQuestionnaire& questionnaire, LONG nInterviewId, LONG nResult, LONG nSubResult,
                                      LONG nCallCount)
{
    (void)questionnaire;
    return surveydata::Run(m_pConnection, u"CDBStructureVirtual::WriteResult", m_strLastError, false, [&](CDbConnection& conn) {
        surveydata::UpdateInterview(conn, GetInterviewNames(), nInterviewId, {CString(u"LastResult"), CString(u"LastSubResult"), CString(u"CallCount")},
                        {CDbValue(static_cast<int32_t>(nResult)), CDbValue(static_cast<int32_t>(nSubResult)),
                         CDbValue(static_cast<int32_t>(nCallCount))});
    });
}

// This and the three functions after it pass straight on to CADODatabase, which decides when the
// default applies.
LONG CDBStructureVirtual::GetFieldValueLong(ado::Recordset& rs, SHORT nIndex, LONG nDefault)
{
    return CADODatabase::GetFieldLong(rs, nIndex, nDefault);
}

bool CDBStructureVirtual::GetFieldValueBool(ado::Recordset& rs, SHORT nIndex, bool bDefault)
{
    return CADODatabase::GetFieldBool(rs, nIndex, bDefault);
}

COleDateTime CDBStructureVirtual::GetFieldValueDateTime(ado::Recordset& rs, SHORT nIndex)
{
    return CADODatabase::GetFieldDateTime(rs, nIndex);
}

// Callers cannot choose a default here; an empty string is passed as one.
CString CDBStructureVirtual::GetFieldValueString(ado::Recordset& rs, SHORT nIndex)
{
    return CADODatabase::GetFieldString(rs, nIndex, CString());
}
