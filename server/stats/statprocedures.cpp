/*
 * Turns stored procedures into statements the program sends itself, by two separate routes. A
 * textual call is taken apart by ParseCall, and QueryFirstValue computes the service level it
 * names; text that is no such call is sent as it stands. A procedure described by a
 * CStatProcedureDef goes through PrepareCommand, which writes its steps as templates, expands them
 * for the dialect and declares the parameters on a CADOCommand. Once the arguments are set,
 * Execute or Query derives flags and local times from them and runs the steps, in one transaction
 * when there are several. Both halves rely on one numbering: the procedure's own parameters first,
 * then the local times.
 */
#include "server/stats/statprocedures.h"

#include <string_view>

#include "db/ado/adocommand.h"
#include "db/ado/adoconnection.h"
#include "db/dbconnection.h"
#include "db/dialect.h"
#include "platform/oledatetime.h"
#include "server/stats/statproceduredefs.h"
#include "tevcmn/statictools.h"

namespace {

// The window of a service-level procedure in the server's local time, as the StartTime column holds it.
using PFNWINDOWSTART = COleDateTime (*)(const COleDateTime& odtNow);

// No day boundary between the start and now: from today's midnight on.
COleDateTime StartOfToday(const COleDateTime& odtNow)
{
    return COleDateTime(odtNow.GetYear(), odtNow.GetMonth(), odtNow.GetDay(), 0, 0, 0);
}

// Fewer than 30 minute boundaries between the start and now.
COleDateTime StartOfLast30Minutes(const COleDateTime& odtNow)
{
    const COleDateTime odtMinute(odtNow.GetYear(), odtNow.GetMonth(), odtNow.GetDay(), odtNow.GetHour(),
                                 odtNow.GetMinute(), 0);
    // The current minute counts as one of the 30, hence 29: at 10:45:20 the start is 10:16:00, and
    // a call that began at 10:15:59 is out.
    return odtMinute - COleDateTimeSpan(0, 0, 29, 0);
}

// Pairs a procedure's name with the function that gives the start of its window; RunServiceLevel
// uses one statement for every entry, so a further window needs just another row in the table.
struct CServiceLevelProcedure {
    const char16_t* pszName;
    PFNWINDOWSTART pfnWindowStart;
};

// The share in whole percent of the inbound calls of the window that were answered (spoke), over the
// calls that did not overflow for want of members; 100 without such calls. Group 0 counts every group.
constexpr CServiceLevelProcedure c_arrServiceLevels[] = {
    {u"ZT5K_SLA1", &StartOfToday},
    {u"ZT5K_SLA2", &StartOfLast30Minutes},
};

// The match ignores case. The result points into the constant table and stays valid; null means
// the name is no service-level procedure.
const CServiceLevelProcedure* FindServiceLevel(const CString& strName)
{
    for (const CServiceLevelProcedure& procedure : c_arrServiceLevels)
        if (strName.CompareNoCase(procedure.pszName) == 0) return &procedure;
    return nullptr;
}

// Returns false, with value untouched, when no row could be fetched. Exceptions pass to
// QueryFirstValue, which owns the transaction around this call.
bool RunServiceLevel(CDbConnection& conn, const CServiceLevelProcedure& procedure, int64_t nGroupId, CDbValue& value)
{
    const CDbDialect& dialect = conn.GetDialect();
    // Multiplying by 100 before dividing keeps the percentage in whole-number arithmetic: 7
    // answered of 9 gives 700 / 9 = 77, while 7 / 9 first would give 0. The outer CASE avoids a
    // division by zero when the window holds no calls.
    const CString strSql =
        CString(u"SELECT CASE WHEN COUNT(*) > 0 THEN (SUM(CASE WHEN ") + dialect.QuoteIdentifier(u"Speaking_Time") +
        u" > 0 THEN 1 ELSE 0 END) * 100) / COUNT(*) ELSE 100 END FROM " +
        dialect.QuoteIdentifier(u"Statistic_InboundGroup") + u" WHERE " + dialect.QuoteIdentifier(u"OverflowNoMember") +
        u" = 0 AND (? = 0 OR " + dialect.QuoteIdentifier(u"InboundGroupID") + u" = ?) AND " +
        dialect.QuoteIdentifier(u"StartTime") + u" >= ?";
    const std::unique_ptr<CDbStatement> pStatement = conn.Prepare(strSql);
    // Markers are positional, so the group is bound twice: once for the test against 0 that lets
    // every group through, once for the comparison with the column.
    pStatement->BindInt(0, nGroupId);
    pStatement->BindInt(1, nGroupId);
    pStatement->BindDateTime(2, procedure.pfnWindowStart(COleDateTime::GetCurrentTime()));
    pStatement->Execute();
    if (!pStatement->Fetch()) return false;
    value = pStatement->GetValue(0);
    return true;
}

bool QueryStatement(CDbConnection& conn, const CString& strSql, CDbValue& value)
{
    const std::unique_ptr<CDbStatement> pStatement = conn.Prepare(strSql);
    pStatement->Execute();
    // The column count is tested first, so a statement that yields no result set is never fetched
    // from; it returns false and leaves value as it was.
    if (pStatement->GetColumnCount() < 1 || !pStatement->Fetch()) return false;
    value = pStatement->GetValue(0);
    return true;
}

// Letters, digits and underscore of ASCII only. ParseCall refuses a name with anything else, so a
// bracketed name such as [X] does not count as a call.
bool IsNameUnit(char16_t ch)
{
    return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') || ch == u'_';
}


// The statements of a procedure are written with placeholders: {Name} a column (or {T} the table) as the
// dialect quotes it, {@Name} the marker of the parameter @Name, {~Name} the marker of its value moved to
// local time.
struct CProcStep {
    // Still holds the placeholders; ProcExpand turns it into the text for one dialect.
    CString strTemplate;
    CADOCommand::EStepKind eKind;
};

// An input-output parameter counts as input, so its column is written as well; pure outputs are
// left out of the SET and INSERT lists.
bool ProcIsInput(const CStatProcedureParam& param)
{
    return param.m_eDirection == ado::adParamInput || param.m_eDirection == ado::adParamInputOutput;
}

// The name already carries its @, so @P1 becomes {@P1}.
CString ProcMarker(const CStatProcedureParam& param) { return CString(u"{") + param.m_pszName + u"}"; }
// "{@X}" -> "{~X}"
CString ProcLocalMarker(const CStatProcedureParam& param) { return CString(u"{~") + (param.m_pszName + 1) + u"}"; }
CString ProcColumn(const char16_t* pszColumn) { return CString(u"{") + pszColumn + u"}"; }

// Returns the element of def.m_params itself, not a copy, because ProcExpand works out the
// parameter's position from its address. The comparison is case-sensitive, so templates must spell
// a name exactly as the definition does.
const CStatProcedureParam& ProcParam(const CStatProcedureDef& def, std::u16string_view svName)
{
    for (const CStatProcedureParam& param : def.m_params)
        if (svName == param.m_pszName) return param;
    ASSERT(false);
    return def.m_params.front();
}

// How a form writes one parameter's columns: its value as given, or the stored value kept when it is
// NULL, or an expression of its own.
struct CProcOverride {
    // Naming a parameter here is enough to change its SET item: with both expressions null, a NULL
    // argument keeps the stored value on update, yet the insert still writes the argument as
    // given.
    const char16_t* m_pszParam;
    const char16_t* m_pszSet;     // SET expression; null: keep the stored value when the parameter is NULL
    const char16_t* m_pszInsert;  // INSERT value; null: the parameter
};

// Null means the parameter is written plainly. Otherwise the result points into the caller's
// array, which must outlive its use.
const CProcOverride* ProcFindOverride(std::span<const CProcOverride> overrides, const CStatProcedureParam& param)
{
    for (const CProcOverride& o : overrides)
        if (std::u16string_view(o.m_pszParam) == param.m_pszName) return &o;
    return nullptr;
}

// "{a}={@a} AND {b}={@b}" over the leading key parameters.
CString ProcKeyCondition(const CStatProcedureDef& def)
{
    // In SQL a comparison with NULL is not true, so a NULL key selects no row: an update changes
    // nothing, and an insert guarded by NOT EXISTS on this condition goes ahead.
    CString str;
    for (int i = 0; i < def.m_nKeys; ++i)
        str += (i ? CString(u" AND ") : CString()) + ProcColumn(def.m_params[static_cast<size_t>(i)].m_pszColumn) + u"=" +
               ProcMarker(def.m_params[static_cast<size_t>(i)]);
    return str;
}

// The SET list of every input parameter with a column from nFirst on, without the names in skip.
CString ProcSetList(const CStatProcedureDef& def, size_t nFirst, std::span<const CProcOverride> overrides = {},
                    std::span<const char16_t* const> skip = {})
{
    CString str;
    auto add = [&str](const CString& strItem) { str += (str.IsEmpty() ? CString() : CString(u",")) + strItem; };
    for (size_t i = nFirst; i < def.m_params.size(); ++i) {
        const CStatProcedureParam& param = def.m_params[i];
        if (!ProcIsInput(param) || !param.m_pszColumn) continue;
        bool bSkip = false;
        for (const char16_t* psz : skip) bSkip = bSkip || std::u16string_view(psz) == param.m_pszName;
        // Skipping a parameter drops its local-time column too.
        if (bSkip) continue;
        const CProcOverride* pOverride = ProcFindOverride(overrides, param);
        const CString strColumn = ProcColumn(param.m_pszColumn);
        // A SET expression of its own replaces the whole item, and the parameter's local-time
        // column, if it had one, is not written.
        if (pOverride && pOverride->m_pszSet) {
            add(strColumn + u"=" + pOverride->m_pszSet);
            continue;
        }
        // For a parameter @X with column A this gives {A}={@X}, or {A}=COALESCE({@X},{A}) with an
        // override. The local-time column below follows the same rule, so the two times are kept
        // or replaced together: a NULL UTC argument makes the local value NULL as well.
        add(strColumn + u"=" + (pOverride ? u"COALESCE(" + ProcMarker(param) + u"," + strColumn + u")" : ProcMarker(param)));
        if (!param.m_pszLocalColumn) continue;
        const CString strLocal = ProcColumn(param.m_pszLocalColumn);
        add(strLocal + u"=" + (pOverride ? u"COALESCE(" + ProcLocalMarker(param) + u"," + strLocal + u")" : ProcLocalMarker(param)));
    }
    return str;
}

// "INSERT INTO {T} (columns) SELECT values" of every input parameter with a column from nFirst on; the
// caller adds the condition (and what it returns).
CString ProcInsertSelect(const CStatProcedureDef& def, size_t nFirst, std::span<const CProcOverride> overrides = {})
{
    CString strColumns, strValues;
    // Columns and values grow together through this one helper, which keeps the two lists the same
    // length and in the same order.
    auto add = [&](const CString& strColumn, const CString& strValue) {
        strColumns += (strColumns.IsEmpty() ? CString() : CString(u",")) + strColumn;
        strValues += (strValues.IsEmpty() ? CString() : CString(u",")) + strValue;
    };
    for (size_t i = nFirst; i < def.m_params.size(); ++i) {
        const CStatProcedureParam& param = def.m_params[i];
        if (!ProcIsInput(param) || !param.m_pszColumn) continue;
        const CProcOverride* pOverride = ProcFindOverride(overrides, param);
        add(ProcColumn(param.m_pszColumn), pOverride && pOverride->m_pszInsert ? CString(pOverride->m_pszInsert) : ProcMarker(param));
        if (param.m_pszLocalColumn) add(ProcColumn(param.m_pszLocalColumn), ProcLocalMarker(param));
    }
    // SELECT is used instead of VALUES so that a WHERE can follow: the statement inserts one row
    // when the condition holds and none otherwise.
    return CString(u"INSERT INTO {T} (") + strColumns + u") SELECT " + strValues;
}

// Fits only a procedure whose first parameter has the identity column, since that is the column
// returned.
CString ProcReturning(const CStatProcedureDef& def) { return CString(u" RETURNING ") + ProcColumn(def.m_params[0].m_pszColumn); }

// A web-interview row: found by list and panel, else by broker, else by web farm and seed (each with the
// start time for a session), then updated keeping what a NULL parameter leaves open, or inserted.
std::vector<CProcStep> ProcWebInterviewSteps(const CStatProcedureDef& def, bool bSession)
{
    const CString strStart = bSession ? CString(u" AND {StartTimeUTC}={@StartTime}") : CString();
    const CString strBroker = bSession ? CString(u"{TaskId}={@TaskId} AND {Broker}={@Broker} AND {BrokerPanelId}={@BrokerPanelId}")
                                       : CString(u"{Broker}={@Broker} AND {BrokerPanelId}={@BrokerPanelId} AND {TaskId}={@TaskId}");
    const CString strId = ProcColumn(def.m_params[0].m_pszColumn), strIdMarker = ProcMarker(def.m_params[0]);
    // The outer SELECT yields a row even when the inner one finds nothing, so the id then comes
    // back as NULL and the steps below can tell. The CASE takes the first branch that is true; a
    // NULL list, panel or broker makes its test not true and falls through to the next.
    const CString strFind = u"SELECT (SELECT " + strId +
                            u" FROM {T} WHERE CASE WHEN {@ListId}>0 AND {@PanelId}>0 THEN {ListId}={@ListId} AND {PanelId}={@PanelId}" +
                            strStart + u" WHEN length({@Broker})>0 AND length({@BrokerPanelId})>0 THEN " + strBroker + strStart +
                            u" ELSE {WebFarm}={@WebFarm} AND {Seed}={@Seed}" + strStart + u" END LIMIT 1)";
    static constexpr CProcOverride s_sessionKeeps[] = {
        {u"@StartTime", nullptr, nullptr}, {u"@EndTime", nullptr, nullptr},
        {u"@QuestionPosition", nullptr, nullptr}, {u"@CodeQuestionPosition", nullptr, nullptr}};
    // On update the last entry adds the flag to the stored count: 2 with a flag of 1 becomes 3,
    // and a NULL count starts from 0. On insert the flag itself is stored.
    static constexpr CProcOverride s_interviewKeeps[] = {
        {u"@StartTime", nullptr, nullptr}, {u"@EndTime", nullptr, nullptr}, {u"@UTCOffsetRespondent", nullptr, nullptr},
        {u"@QuestionPosition", nullptr, nullptr}, {u"@CodeQuestionPosition", nullptr, nullptr},
        {u"@IsNewSession", u"COALESCE({SessionCount},0)+{@IsNewSession}", nullptr}};
    const std::span<const CProcOverride> keeps = bSession ? std::span<const CProcOverride>(s_sessionKeeps) : s_interviewKeeps;
    // The order matters, because the update and the insert both read the id found by the first
    // step. A found id of 12 updates that row and fails the test <=0, so nothing is inserted; a
    // NULL id matches no row in the update and reads as 0 in the insert, which adds the row and
    // returns its id.
    return {{strFind, CADOCommand::stepOutputs},
            {u"UPDATE {T} SET " + ProcSetList(def, 1, keeps) + u" WHERE " + strId + u"=" + strIdMarker, CADOCommand::stepCount},
            {ProcInsertSelect(def, 1) + u" WHERE COALESCE(" + strIdMarker + u",0)<=0" + ProcReturning(def), CADOCommand::stepOutputs}};
}

// Builds the steps in the order they must run. The common forms come from the definition alone; a
// Custom procedure is recognised by its exact name below the switch, so a new one needs a branch
// of its own before the final assertion.
std::vector<CProcStep> ProcSteps(const CStatProcedureDef& def)
{
    const size_t nKeys = static_cast<size_t>(def.m_nKeys);
    const CString strName(def.m_pszName);
    switch (def.m_eForm) {
    case EStatProcedureForm::Insert:
        return {{ProcInsertSelect(def, 0), CADOCommand::stepCount}};
    case EStatProcedureForm::InsertReturningId:
        // Starts at parameter 1, leaving the identity column to the database, which assigns the
        // value that is returned.
        return {{ProcInsertSelect(def, 1) + ProcReturning(def), CADOCommand::stepOutputs}};
    case EStatProcedureForm::UpdateByKey:
        return {{u"UPDATE {T} SET " + ProcSetList(def, nKeys) + u" WHERE " + ProcKeyCondition(def), CADOCommand::stepCount}};
    case EStatProcedureForm::UpdateElseInsert:
        // When the update has matched a row, NOT EXISTS is false and the insert adds nothing. The
        // insert starts at parameter 0, since a new row needs its key columns too.
        return {{u"UPDATE {T} SET " + ProcSetList(def, nKeys) + u" WHERE " + ProcKeyCondition(def), CADOCommand::stepCount},
                {ProcInsertSelect(def, 0) + u" WHERE NOT EXISTS (SELECT 1 FROM {T} WHERE " + ProcKeyCondition(def) + u")",
                 CADOCommand::stepCount}};
    case EStatProcedureForm::UpdateElseInsertReturningId:
        // Unlike the form above, the insert starts after the keys: the key is the identity, which
        // the database assigns and the last step returns.
        return {{u"UPDATE {T} SET " + ProcSetList(def, nKeys) + u" WHERE " + ProcKeyCondition(def), CADOCommand::stepCount},
                {ProcInsertSelect(def, nKeys) + u" WHERE NOT EXISTS (SELECT 1 FROM {T} WHERE " + ProcKeyCondition(def) + u")" +
                     ProcReturning(def),
                 CADOCommand::stepOutputs}};
    case EStatProcedureForm::Delete:
        return {{u"DELETE FROM {T} WHERE " + ProcKeyCondition(def), CADOCommand::stepCount}};
    case EStatProcedureForm::Custom: break;
    }
    if (strName == u"qxsp_UpdateStatInterview") {
        // The duration the row had before comes back; the last source stays when none is given.
        static constexpr CProcOverride s_keeps[] = {{u"@LastSource", nullptr, nullptr}};
        const CString strKey = ProcKeyCondition(def);
        // The read must come before the update, or it would return the new duration instead of the
        // old one.
        return {{u"SELECT {TotalDuration} FROM {T} WHERE " + strKey + u" LIMIT 1", CADOCommand::stepOutputs},
                {u"UPDATE {T} SET " + ProcSetList(def, nKeys, s_keeps) + u" WHERE " + strKey, CADOCommand::stepCount},
                {ProcInsertSelect(def, 0) + u" WHERE NOT EXISTS (SELECT 1 FROM {T} WHERE " + strKey + u")", CADOCommand::stepCount}};
    }
    if (strName == u"qxsp_UpdateOrInsertStatWebInterviewSession") return ProcWebInterviewSteps(def, true);
    if (strName == u"qxsp_UpdateOrInsertStatWebInterview") return ProcWebInterviewSteps(def, false);
    if (strName == u"qxsp_UpdateOrInsertStatWebInterview_Email") {
        // Found by list and panel when both are given, else the id passed; a date not given keeps its columns.
        static constexpr CProcOverride s_keeps[] = {
            {u"@SendEmailDate", nullptr, nullptr}, {u"@SendReminder1Date", nullptr, nullptr}, {u"@SendReminder2Date", nullptr, nullptr}};
        static constexpr const char16_t* s_skip[] = {u"@ListId", u"@PanelId"};
        return {{u"SELECT CASE WHEN {@ListId}>0 AND {@PanelId}>0 THEN (SELECT {WebInterviewId} FROM {T} WHERE {ListId}={@ListId} AND "
                 u"{PanelId}={@PanelId} LIMIT 1) ELSE {@WebInterviewId} END",
                 CADOCommand::stepOutputs},
                {u"UPDATE {T} SET " + ProcSetList(def, 1, s_keeps, s_skip) +
                     u" WHERE {ListId}={@ListId} AND {PanelId}={@PanelId} AND COALESCE({@WebInterviewId},0)>0",
                 CADOCommand::stepCount},
                {ProcInsertSelect(def, 1) + u" WHERE COALESCE({@WebInterviewId},0)<=0" + ProcReturning(def), CADOCommand::stepOutputs}};
    }
    if (strName == u"qxsp_UpdateOrInsertStatRecording") {
        // Whether the recording's row existed and its id come back; the key columns are not rewritten.
        const CString strKey(u"{CallID}={@CallID} AND {AgentID}={@AgentID} AND {MessageFile}={@MessageFile}");
        static constexpr const char16_t* s_skip[] = {u"@CallID", u"@AgentID", u"@MessageFile"};
        // The first two parameters take this step's two columns: 1 and the id for a known
        // recording, 0 and NULL for a new one. That is why the lists below start at parameter 2.
        // The insert tests the flag read here and returns 0 with the new id, so the caller still
        // learns that the row was not there before.
        return {{u"SELECT CASE WHEN EXISTS (SELECT 1 FROM {T} WHERE " + strKey + u") THEN 1 ELSE 0 END,(SELECT {ConversationID} FROM {T} WHERE " +
                     strKey + u" LIMIT 1)",
                 CADOCommand::stepOutputs},
                {u"UPDATE {T} SET " + ProcSetList(def, 2, {}, s_skip) + u" WHERE " + strKey, CADOCommand::stepCount},
                {ProcInsertSelect(def, 2) + u" WHERE {@Exists}=0 RETURNING 0,{ConversationID}", CADOCommand::stepOutputs}};
    }
    if (strName == u"qxsp_UpdateOrInsertStatRecordingProcessingStatus") {
        // A state not given keeps the stored one, and is 2 in a new row.
        static constexpr CProcOverride s_states[] = {{u"@StateTAE", nullptr, u"COALESCE({@StateTAE},2)"},
                                                     {u"@StateKWS", nullptr, u"COALESCE({@StateKWS},2)"},
                                                     {u"@StateSTT", nullptr, u"COALESCE({@StateSTT},2)"},
                                                     {u"@StateSQE", nullptr, u"COALESCE({@StateSQE},2)"}};
        const CString strKey = ProcKeyCondition(def);
        // With a NULL state, a stored 3 stays 3 in the update, while a row made by the insert gets
        // 2.
        return {{u"UPDATE {T} SET " + ProcSetList(def, nKeys, s_states) + u" WHERE " + strKey, CADOCommand::stepCount},
                {ProcInsertSelect(def, 0, s_states) + u" WHERE NOT EXISTS (SELECT 1 FROM {T} WHERE " + strKey + u")", CADOCommand::stepCount}};
    }
    ASSERT(strName == u"qxsp_SelectStatPredictive");
    // BETWEEN includes both ends, so rows that start exactly at either limit are returned. This is
    // the only sequence here that ends in a result set.
    return {{CString(u"SELECT {StartTimeUTC},{EndTimeUTC},{MaxTotalDialingNumbers},{PercentageNuisance},{PercentageAbandonned},"
                     u"{PredictiveIntensity} FROM {T} WHERE {OutboundGroupID}={@OutboundGroupID} AND {StartTimeUTC} BETWEEN "
                     u"{@StartTimeFrom} AND {@StartTimeTill}"),
             CADOCommand::stepResult}};
}

// Gives the type with which the dialect writes a marker. Several markers stand where no column
// suggests a type, as in a SELECT list or in a comparison with 0. Types not listed here are
// treated as text.
DbColumnType ProcMarkerType(ado::DataTypeEnum eType)
{
    switch (eType) {
    case ado::adInteger: return DbColumnType::Int;
    case ado::adBoolean: return DbColumnType::Bit;
    case ado::adDouble: return DbColumnType::Double;
    case ado::adDBTimeStamp: return DbColumnType::DateTime;
    case ado::adVarBinary: return DbColumnType::Blob;
    default: return DbColumnType::Text;
    }
}

// The position of the local-time value of the parameter at nParam, after the procedure's own.
SHORT ProcLocalIndex(const CStatProcedureDef& def, size_t nParam)
{
    // With 5 parameters of which those at 1 and 3 have a local column, their local times sit at 5
    // and 6. PrepareCommand must add them in this same order. Call it only for a parameter that
    // has a local column.
    SHORT nIndex = static_cast<SHORT>(def.m_params.size());
    for (size_t i = 0; i < nParam; ++i)
        if (def.m_params[i].m_pszLocalColumn) ++nIndex;
    return nIndex;
}

// Copies the template and replaces each placeholder. Markers are positional, so every occurrence
// adds an entry to out.params: if {@P1} appears twice and is parameter 0, the list holds 0 twice.
// Braces are reserved for placeholders, and a column named T could not be written, since {T} is
// the table.
CADOCommand::SStep ProcExpand(const CStatProcedureDef& def, const CProcStep& step, const CDbDialect& dialect)
{
    CADOCommand::SStep out;
    out.eKind = step.eKind;
    const std::u16string_view sv = step.strTemplate.view();
    std::u16string text;
    for (size_t i = 0; i < sv.size(); ++i) {
        if (sv[i] != u'{') {
            text += sv[i];
            continue;
        }
        const size_t nEnd = sv.find(u'}', i);
        ASSERT(nEnd != std::u16string_view::npos);
        const std::u16string_view svName = sv.substr(i + 1, nEnd - i - 1);
        i = nEnd;
        if (svName == u"T") {
            text += dialect.QuoteIdentifier(CString(def.m_pszTable)).view();
            continue;
        }
        if (svName[0] != u'@' && svName[0] != u'~') {
            text += dialect.QuoteIdentifier(CString(std::u16string(svName))).view();
            continue;
        }
        const std::u16string strParam = u"@" + std::u16string(svName.substr(1));
        const CStatProcedureParam& param = ProcParam(def, strParam);
        const size_t nParam = static_cast<size_t>(&param - def.m_params.data());
        const bool bLocal = svName[0] == u'~';
        ASSERT(!bLocal || param.m_pszLocalColumn);
        text += dialect.TypedParameter(ProcMarkerType(param.m_eType)).view();
        out.params.push_back(bLocal ? ProcLocalIndex(def, nParam) : static_cast<SHORT>(nParam));
    }
    out.strText = CString(std::move(text));
    return out;
}

// A declared text length ("nvarchar(50)"): SQL Server cuts a longer argument to it; 0 for none.
LONG ProcTextLength(const char16_t* pszSqlType)
{
    const std::u16string_view sv(pszSqlType);
    const size_t nOpen = sv.find(u'(');
    // A length of max sets no limit, and a type without parentheses such as bit has none to read;
    // both give 0.
    if (nOpen == std::u16string_view::npos || sv.substr(nOpen + 1, 3) == u"max") return 0;
    LONG n = 0;
    for (size_t i = nOpen + 1; i < sv.size() && sv[i] >= u'0' && sv[i] <= u'9'; ++i) n = n * 10 + (sv[i] - u'0');
    return n;
}

// The values a procedure derives from its arguments before its statements run: a flag declared bit is 1
// for any number but 0 (NULL stays NULL), and each local time is its UTC argument moved by the offset.
void ProcFillDerivedValues(CADOCommand& cmd, const CStatProcedureDef& def, LONG nUTCOffsetSeconds)
{
    // Must run after the caller has set the arguments and before each execution, because the
    // derived values are not refreshed otherwise.
    for (size_t i = 0; i < def.m_params.size(); ++i) {
        const CStatProcedureParam& param = def.m_params[i];
        const SHORT nParam = static_cast<SHORT>(i);
        // Concerns flags whose command type is not boolean, which could carry any number: 5
        // becomes true, 0 false.
        if (param.m_eType != ado::adBoolean && ProcIsInput(param) && std::u16string_view(param.m_pszSqlType) == u"bit") {
            const _variant_t value = cmd.GetParameterValue(nParam);
            if (value.vt != VT_NULL && value.vt != VT_EMPTY) {
                cmd.ResetParameter(nParam);
                cmd.SetParameterBool(nParam, DbValueFromVariant(value).AsInt64() != 0);
            }
        }
        if (!param.m_pszLocalColumn) continue;
        const _variant_t utc = cmd.GetParameterValue(nParam);
        const SHORT nLocal = ProcLocalIndex(def, i);
        // An argument that is not a date, NULL included, makes the local time NULL too, so no
        // value from an earlier execution remains. Dates count in days, hence the division: an
        // offset of 3600 seconds adds 1/24 of a day.
        if (utc.vt != VT_DATE)
            cmd.SetParameterNull(nLocal);
        else
            cmd.SetParameterDateTime(nLocal, COleDateTime(utc.date + static_cast<double>(nUTCOffsetSeconds) / 86400.0));
    }
}

// Returns what fn returns, so it serves both the count of Execute and the recordset of Query. The
// result is taken before the commit; an exception from fn or from the commit itself leads to a
// rollback and goes on to the caller.
template <class F>
auto ProcInTransaction(const CADOCommand& cmd, CADOConnection& conn, F&& fn)
{
    // One statement is atomic by itself; several run in one transaction.
    if (cmd.GetSteps().size() < 2) return fn();
    ado::Connection& connection = *conn.GetConnection();
    connection.BeginTrans();
    try {
        auto result = fn();
        connection.CommitTrans();
        return result;
    } catch (...) {
        // A rollback that fails as well must not replace the first exception, which says what went
        // wrong.
        try {
            connection.RollbackTrans();
        } catch (...) {
        }
        throw;
    }
}

}  // namespace

namespace statprocedures {

// Accepts a call such as {call dbo.ZT5K_SLA1(12)} and gives the name ZT5K_SLA1 and the argument
// 12; the owner before the last dot is dropped. The word call may be in any case, but the text
// must end in the two characters )} with no space between. On false the outputs may be partly
// filled and must not be used.
bool ParseCall(const CString& strStatement, CString& strName, std::vector<int64_t>& arrArgs)
{
    CString strText = strStatement;
    strText.Trim();
    static constexpr std::u16string_view svOpen = u"{call ";
    if (strText.GetLength() < static_cast<int>(svOpen.size()) + 3 ||
        strText.Left(static_cast<int>(svOpen.size())).CompareNoCase(svOpen.data()) != 0 ||
        strText.Right(2) != u")}")
        return false;
    // Drops the 6 characters of the opening and the 2 of the ending: of the 24 characters in {call
    // dbo.ZT5K_SLA1(12)}, the 16 of dbo.ZT5K_SLA1(12 remain, so the arguments below carry no
    // closing parenthesis.
    CString strBody = strText.Mid(static_cast<int>(svOpen.size()), strText.GetLength() - static_cast<int>(svOpen.size()) - 2);
    const int nParen = strBody.Find(u'(');
    if (nParen < 0) return false;
    CString strQualified = strBody.Left(nParen);
    strQualified.Trim();
    const int nDot = strQualified.ReverseFind(u'.');
    strName = nDot < 0 ? strQualified : strQualified.Mid(nDot + 1);
    if (strName.IsEmpty()) return false;
    for (int i = 0; i < strName.GetLength(); ++i)
        if (!IsNameUnit(strName[i])) return false;
    arrArgs.clear();
    CString strArgs = strBody.Mid(nParen + 1);
    strArgs.Trim();
    if (strArgs.IsEmpty()) return true;
    // The bound is inclusive so that a trailing comma counts as one more, empty, argument: for
    // "1," the second pass starts at 2, the length. After the last argument nStart is the length
    // plus 1, which ends the loop.
    for (int nStart = 0; nStart <= strArgs.GetLength();) {
        int nComma = strArgs.Find(u',', nStart);
        if (nComma < 0) nComma = strArgs.GetLength();
        CString strArg = strArgs.Mid(nStart, nComma - nStart);
        strArg.Trim();
        LONG nValue = 0;
        if (!CStaticTools::IsLong(strArg, nValue)) return false;
        arrArgs.push_back(nValue);
        nStart = nComma + 1;
    }
    return true;
}

// Covers the service-level procedures only; the ones from GetStatProcedureDefs are not found here,
// as they run through PrepareCommand.
bool IsKnownProcedure(const CString& strName)
{
    return FindServiceLevel(strName) != nullptr;
}

// Returns false when there is no first row or column. A well-formed call must name a service-level
// procedure and have exactly one argument, the group; any other call is refused here with an
// exception and not sent to the database.
bool QueryFirstValue(CDbConnection& conn, const CString& strStatement, CDbValue& value)
{
    CString strName;
    std::vector<int64_t> arrArgs;
    if (!ParseCall(strStatement, strName, arrArgs)) return QueryStatement(conn, strStatement, value);
    const CServiceLevelProcedure* pProcedure = FindServiceLevel(strName);
    if (!pProcedure || arrArgs.size() != 1)
        ThrowDbRefused(u"42883", CString(u"There is no procedure ") + strName + u" that takes these arguments");
    // One transaction, so that every statement of a procedure reads the same data.
    conn.BeginTrans();
    try {
        const bool bRow = RunServiceLevel(conn, *pProcedure, arrArgs[0], value);
        conn.CommitTrans();
        return bRow;
    } catch (...) {
        // The transaction may already be over when the exception arrives, so it is rolled back
        // only if still open.
        if (conn.InTransaction()) conn.Rollback();
        throw;
    }
}

// Sets up a command for one definition; the same definition must be passed to Execute or Query
// later, since the positions in the steps come from it.
void PrepareCommand(CADOCommand& cmd, const CStatProcedureDef& def, const CDbDialect& dialect)
{
    std::vector<CADOCommand::SStep> steps;
    for (const CProcStep& step : ProcSteps(def)) steps.push_back(ProcExpand(def, step, dialect));
    cmd.SetSteps(std::move(steps), false);
    for (const CStatProcedureParam& param : def.m_params) {
        const LONG nLength = ProcTextLength(param.m_pszSqlType);
        // The smaller of the two limits wins: nvarchar(50) with a size of 255 or -1 gives 50, with
        // a size of 20 it stays 20.
        const LONG nSize = nLength > 0 && (param.m_nSize < 0 || nLength < param.m_nSize) ? nLength : param.m_nSize;
        cmd.AddParameter(param.m_eType, nSize, param.m_eDirection);
    }
    // A second loop, so that the local times follow all of the procedure's own parameters, where
    // ProcLocalIndex expects them.
    for (const CStatProcedureParam& param : def.m_params)
        if (param.m_pszLocalColumn) cmd.AddParameter(ado::adDBTimeStamp, -1);
}

// For procedures that change rows or return values through output parameters. The command must
// have been prepared and its arguments set; the offset is the server's from UTC in seconds.
LONG Execute(CADOCommand& cmd, const CStatProcedureDef& def, CADOConnection& conn, LONG nUTCOffsetSeconds)
{
    ProcFillDerivedValues(cmd, def, nUTCOffsetSeconds);
    return ProcInTransaction(cmd, conn, [&] { return cmd.Execute(conn); });
}

// The counterpart of Execute for a procedure whose steps end in rows to read; arguments are
// prepared in the same way.
std::shared_ptr<ado::Recordset> Query(CADOCommand& cmd, const CStatProcedureDef& def, CADOConnection& conn, LONG nUTCOffsetSeconds)
{
    ProcFillDerivedValues(cmd, def, nUTCOffsetSeconds);
    return ProcInTransaction(cmd, conn, [&] { return cmd.ExecuteQuery(conn); });
}

}  // namespace statprocedures
