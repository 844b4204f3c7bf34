// The contacts' quota and skill categories: computed in bulk from the interviews' categories or from the
// list fields the survey's questions are imported from, reset, and the quota-reached marks kept in step with
// the reached categories. Every write changes only rows whose value changes.
//
// A category from list fields is built one question at a time: the column starts empty and each question
// appends its segment (qel_append_int: the low-order bytes of a number, big-endian, in the segment's
// width). Questionnaire texts, ranges and categories are bound; field names come from the survey's fields.
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "model/contacts/contactcategorydefinition.h"
#include "model/core/stringtable.h"
#include "model/lists/contactlist.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "server/base/qelmessages.h"
#include "server/lists/contactlistdb.h"
#include "server/lists/listcategorysource.h"
#include "server/lists/listsql.h"
#include "tevcmn/questionnaire.h"

namespace {

// Null until a source is installed; the calculations below that need it return false while it is
// missing.
IListCategorySource* g_pCategorySource = nullptr;

// Each row binds two values, so a full INSERT carries 200 parameters.
constexpr int kInterviewBatch = 100;

// A zero-length binary literal in the dialect's syntax. An empty category stands for one still to
// be computed, and it is what the only-empty run of CalculateCategories_NoInterview looks for.
CString EmptyBytes(const CListSql& sql)
{
    return sql.Dialect().GetKind() == DbDialectKind::SQLite ? CString(u"X''") : CString(u"decode('','hex')");
}

// One question's value over a list field, with the values it binds.
struct SQuestionValue {
    CString strExpression;  // empty: the question is not imported, its segment is 0
    CBoundStatement values;
};

// A numeric entry code; one that is not a number matches no integer key.
LONGLONG ParseCode(const CString& strCode)
{
    // The whole string must be consumed: "12" gives 12, while "12a" and an empty string give
    // LLONG_MIN. Leading zeros do not matter, so "01" gives 1.
    const std::string s = strCode.ToUtf8();
    char* pEnd = nullptr;
    const long long n = std::strtoll(s.c_str(), &pEnd, 10);
    return pEnd && *pEnd == 0 && !s.empty() ? n : LLONG_MIN;
}

// The field's text as the comparisons take it.
CString AsText(const CString& strField) { return u"CAST(" + strField + u" AS TEXT)"; }

}  // namespace

// Keeps just the pointer: ownership stays with the caller, and the source must live as long as
// list methods can still reach it.
void InstallListCategorySource(IListCategorySource* pSource) { g_pCategorySource = pSource; }
IListCategorySource* GetListCategorySource() { return g_pCategorySource; }

// True means that the statement ran, not that it changed a row.
bool CContactListDB::RunCategoryStatement(const CString& strCaller, CBoundStatement& st)
{
    return RunGuarded(strCaller, [&] {
        st.Prepare().Execute(m_connection);
        return true;
    });
}

// Empties one category column for one of two groups of contacts. With bInterview these are the
// contacts with an interview id above 0 in state 0 or 1; without it, those with no such id or in
// state 2. A contact with interview 12 in state 2 therefore belongs to the second group.
bool CContactListDB::CalculateCategories_Reset(bool bSkill, bool bInterview)
{
    const CString strCaller(u"CContactListDB::CalculateCategories_Reset");
    if (!EnsureConnection(strCaller)) return false;
    const CListSql sql = MailSql();
    const CString strColumn = sql(SqlCategoryColumn(bSkill));
    CBoundStatement st;
    // NULL is tested separately so that such rows become empty too; rows that are already empty
    // are left alone.
    st.m_strText = u"UPDATE " + sql.List() + u" SET " + strColumn + u"=" + EmptyBytes(sql) + u" WHERE (" + strColumn +
                   u" IS NULL OR qel_datalength(" + strColumn + u")<>0)" +
                   (bInterview ? sql(u" AND {TevSurveyInterviewId}>0 AND {TevSurveyInterviewState} IN (0,1)")
                               : sql(u" AND ({TevSurveyInterviewId} IS NULL OR {TevSurveyInterviewId}<=0 OR "
                                     u"{TevSurveyInterviewState}=2)"));
    return RunCategoryStatement(strCaller, st);
}

// Gives the range of interview ids that the list's contacts hold for the survey. Both ends are -1
// when there is none, which callers test before they ask the source for categories.
bool CContactListDB::GetMinMaxInterviewId(LONG nSurveyId, LONG& nMin, LONG& nMax)
{
    nMin = nMax = -1;
    // Its callers have passed the guard; called alone it needs the connection all the same.
    return RunGuarded(u"CContactListDB::GetMinMaxInterviewId", [&] {
        const CListSql sql = MailSql();
        CBoundStatement st;
        st.m_strText = sql(u"SELECT MIN({TevSurveyInterviewId}),MAX({TevSurveyInterviewId}) FROM {L} WHERE {TevSurveyId}=? "
                           u"AND {TevSurveyInterviewId}>0");
        st.AddLong(nSurveyId);
        auto pRs = st.Prepare().ExecuteQuery(m_connection);
        // An aggregate without GROUP BY returns a row even when no contact matches; its two NULLs
        // then have to end up as the -1 defaults.
        if (pRs && !pRs->IsEOF()) {
            nMin = GetFieldLong(*pRs, 0, -1);
            nMax = GetFieldLong(*pRs, 1, -1);
        }
        if (pRs) pRs->Close();
        return true;
    });
}

// Copies the categories of the survey's interviews to their contacts. The layout is read under the
// source's survey access, the categories are fetched by id range and loaded into a temporary
// table, and two set-based updates then fill the matching contacts and empty the others. The
// source delivers quota categories; a skill category is cut out of them.
bool CContactListDB::CalculateCategories_Interview(bool bSkill)
{
    const CString strCaller(u"CContactListDB::CalculateCategories_Interview");
    if (!EnsureConnection(strCaller)) return false;
    const auto pList = CContactList::GetObject(m_nListId);
    if (!pList) return false;
    const LONG nTaskId = pList->GetEffectiveTaskId();
    IListCategorySource* pSource = GetListCategorySource();
    if (nTaskId <= 0 || !pSource) return false;
    const CListSql sql = MailSql();
    const CString strColumn = sql(SqlCategoryColumn(bSkill));

    // The pieces of the quota category that make up the skill category: (start, width) in the quota's bytes.
    bool bHasCategories = false;
    int nSkillLength = 0;
    std::vector<std::pair<int, int>> arrCut;
    const bool bSurvey = pSource->WithSurvey(nTaskId, [&](const IListCategorySource::SSurvey& survey) {
        std::vector<LONG> codes;
        if (survey.pQuotaDefinition) survey.pQuotaDefinition->GetQuestionCodes(codes);
        // A quota run also counts as having categories when there is just a skill definition; a
        // skill run needs the skill definition itself.
        bHasCategories = bSkill ? survey.pSkillDefinition != nullptr : !codes.empty() || survey.pSkillDefinition;
        // A quota run copies the bytes unchanged, so it needs no pieces and arrCut stays empty.
        if (!bSkill || !survey.pSkillDefinition || !survey.pQuotaDefinition) return true;
        nSkillLength = survey.pSkillDefinition->GetCategoryLength();
        const int nQuotaLength = survey.pQuotaDefinition->GetCategoryLength();
        std::vector<LONG> skillCodes;
        survey.pSkillDefinition->GetQuestionCodes(skillCodes);
        for (LONG lCode : skillCodes) {
            int nDistance = 0, nWidth = 0;
            // The distance counts back from the end of the category, so the start is the length
            // minus the distance. With a quota length of 6, a distance of 4 and a width of 2, the
            // piece starts at byte 2 and covers bytes 2 and 3.
            if (survey.pQuotaDefinition->GetQuestionPosition(lCode, nDistance, nWidth))
                arrCut.emplace_back(nQuotaLength - nDistance, nWidth);
        }
        return true;
    });
    if (!bSurvey) return false;
    // Without categories, the contacts that hold an interview of this survey are emptied and the
    // work ends there. A NULL survey id makes the whole condition NULL, so such a contact is not
    // touched.
    if (!bHasCategories) {
        CBoundStatement st;
        st.m_strText = u"UPDATE " + sql.List() + u" SET " + strColumn + u"=" + EmptyBytes(sql) +
                       sql(u" WHERE NOT ({TevSurveyInterviewId} IS NULL OR {TevSurveyInterviewId}<=0 OR {TevSurveyId}<>?)");
        st.AddLong(nTaskId);
        return RunCategoryStatement(strCaller, st);
    }
    LONG nMin = -1, nMax = -1;
    if (!GetMinMaxInterviewId(nTaskId, nMin, nMax)) return false;
    // No contact has an interview of this survey, so there is nothing to copy; this counts as
    // success.
    if (nMin < 1 || nMax < 1) return true;
    std::map<LONG, CContactCategory> categories;
    if (!pSource->GetInterviewCategories(nTaskId, nMin, nMax, categories)) return false;

    // The interviews' categories travel through a temporary table of this connection.
    CString strTemp;
    strTemp.Format(u"qel_list%ld_interview_categories", m_nListId);
    const CString strTempQ = sql.Dialect().QuoteIdentifier(strTemp);
    try {
        // Clears a table that an earlier run left on this connection, as the early return in the
        // skill branch below does; CREATE would fail on it.
        m_connection.Execute(sql.Dialect().DropTableIfExists(strTemp));
        m_connection.Execute(u"CREATE TEMPORARY TABLE " + strTempQ + u" (" + sql(u"{IntvwId}") + u" INT," + sql(u"{Category}") + u" " +
                             sql.Dialect().ColumnType(DbColumnType::Blob) + u")");
        auto pInsert = std::make_unique<CBoundStatement>();
        int nRows = 0;
        // The statement text holds just the value groups until the INSERT head is put in front
        // here. Text and bound values both accumulate, so each batch needs a fresh statement: 250
        // interviews go out as 100, 100 and 50 rows.
        auto flush = [&] {
            if (nRows == 0) return;
            pInsert->m_strText = u"INSERT INTO " + strTempQ + sql(u" ({IntvwId},{Category}) VALUES ") + pInsert->m_strText;
            pInsert->Prepare().Execute(m_connection);
            pInsert = std::make_unique<CBoundStatement>();
            nRows = 0;
        };
        for (const auto& [nInterviewId, category] : categories) {
            CContactCategory value = category;
            if (bSkill) {
                // A single interview without a usable quota category ends the skill run with
                // false, before either UPDATE has touched a contact.
                if (category.IsEmpty() || !category.HasValue()) return false;
                std::vector<BYTE> cut;
                const BYTE* p = category.GetData();
                // Pieces are joined in the order of the skill questions. With the pieces (0,1) and
                // (3,2), the bytes 01 02 03 04 05 give 01 04 05. A piece that reaches past the
                // quota bytes or would exceed the skill length is skipped.
                for (const auto& [nStart, nWidth] : arrCut)
                    if (nStart >= 0 && nStart + nWidth <= category.GetSize() && static_cast<int>(cut.size()) + nWidth <= nSkillLength)
                        cut.insert(cut.end(), p + nStart, p + nStart + nWidth);
                // Missing bytes are filled with zeros at the end, so that every skill category has
                // the full length.
                cut.resize(static_cast<size_t>(nSkillLength), 0);
                value.SetBytes(cut);
            }
            // The id is bound before the category, in the column order of the INSERT head.
            pInsert->m_strText += CString(nRows ? u"," : u"") + u"(?,?)";
            pInsert->AddLong(nInterviewId);
            pInsert->AddCategory(value);
            if (++nRows == kInterviewBatch) flush();
        }
        // Sends the last, partly filled batch; it does nothing when the count is a multiple of the
        // batch size.
        flush();
        // Contacts of the survey take their interview's category; every other contact with an interview id
        // is emptied, so that its category is computed from its fields.
        CBoundStatement copy;
        // The IN condition is needed as well as the subquery: a contact whose interview is not in
        // the temporary table would otherwise get NULL from the empty subquery.
        copy.m_strText = u"UPDATE " + sql.List() + u" SET " + strColumn + u"=(SELECT t." + sql(u"{Category}") + u" FROM " + strTempQ +
                         u" t WHERE t." + sql(u"{IntvwId}") + u"=" + sql.List() + sql(u".{TevSurveyInterviewId}) WHERE {TevSurveyId}=? AND ") +
                         sql(u"{TevSurveyInterviewId} IN (SELECT {IntvwId} FROM ") + strTempQ + u")";
        copy.AddLong(nTaskId);
        copy.Prepare().Execute(m_connection);
        CBoundStatement rest;
        // Covers the contacts with an interview id that the copy did not reach. COALESCE turns a
        // NULL survey id into a plain mismatch; without it NOT would yield NULL for some of these
        // rows and they would keep their old category. For survey 7, a contact with interview 12
        // of survey 9 is emptied.
        rest.m_strText = u"UPDATE " + sql.List() + u" SET " + strColumn + u"=" + EmptyBytes(sql) +
                         sql(u" WHERE {TevSurveyInterviewId} IS NOT NULL AND NOT (COALESCE({TevSurveyId},-1)=? AND {TevSurveyInterviewId} IN "
                             u"(SELECT {IntvwId} FROM ") +
                         strTempQ + u"))";
        rest.AddLong(nTaskId);
        rest.Prepare().Execute(m_connection);
        m_connection.Execute(sql.Dialect().DropTableIfExists(strTemp));
        return true;
    } catch (...) {
        ReportCaughtError(strCaller);
    }
    // Reached only after an exception. The temporary table belongs to the connection and goes away
    // with it.
    CloseConnections(true);
    return false;
}

// Brings the filtered marks in line with the source: an interview for which it returns no category
// counts as filtered. Stored marks are compared first, so that just the differing ones are
// written, and then the working priorities are reset.
bool CContactListDB::UpdateInterviewFiltered(LONG nSurveyId)
{
    const CString strCaller(u"CContactListDB::UpdateInterviewFiltered");
    IListCategorySource* pSource = GetListCategorySource();
    if (!EnsureConnection(strCaller)) return false;
    LONG nMin = -1, nMax = -1;
    if (!GetMinMaxInterviewId(nSurveyId, nMin, nMax)) return false;
    // Tested before the source is, so a survey without interviews succeeds even when no source is
    // installed.
    if (nMin <= 0 || nMax <= 0) return true;
    std::map<LONG, CContactCategory> categories;
    if (!pSource || !pSource->GetInterviewCategories(nSurveyId, nMin, nMax, categories)) return false;
    return RunGuarded(strCaller, [&] {
        const CListSql sql = MailSql();
        std::vector<LONG> arrKept, arrFiltered;
        CBoundStatement read;
        read.m_strText = sql(u"SELECT {TevSurveyInterviewId},{TevInterviewFiltered} FROM {L} WHERE {TevSurveyId}=? AND {TevSurveyInterviewId}>0");
        read.AddLong(nSurveyId);
        auto pRs = read.Prepare().ExecuteQuery(m_connection);
        for (; pRs && !pRs->IsEOF(); pRs->MoveNext()) {
            const LONG nInterviewId = GetFieldLong(*pRs, 0, 0);
            // If the contacts hold interviews 4, 5 and 6 and the source returns 4 and 6, then 5 is
            // the filtered one.
            const bool bFiltered = categories.find(nInterviewId) == categories.end();
            if (bFiltered != GetFieldBool(*pRs, 1, false)) (bFiltered ? arrFiltered : arrKept).push_back(nInterviewId);
        }
        // The recordset is closed before the same connection is used for the updates.
        if (pRs) pRs->Close();
        // Written by interview in sets: the same as row by row, in fewer statements.
        for (const bool bFiltered : {false, true}) {
            const std::vector<LONG>& arr = bFiltered ? arrFiltered : arrKept;
            // Keeps each IN list to at most 1000 ids: 2500 ids take three statements, of 1000,
            // 1000 and 500.
            for (size_t i = 0; i < arr.size(); i += 1000) {
                const std::vector<LONG> part(arr.begin() + static_cast<std::ptrdiff_t>(i),
                                             arr.begin() + static_cast<std::ptrdiff_t>(std::min(arr.size(), i + 1000)));
                CBoundStatement write;
                write.m_strText = sql(u"UPDATE {L} SET {TevInterviewFiltered}=? WHERE {TevSurveyId}=? AND {TevSurveyInterviewId} IN (") +
                                  SqlNumberList(part) + u")";
                write.AddLong(bFiltered ? 1 : 0);
                write.AddLong(nSurveyId);
                write.Prepare().Execute(m_connection);
            }
        }
        // The working-priority trigger computes both priorities again.
        CBoundStatement reset;
        // Applies to every contact with an interview of the survey, not just to those whose mark
        // changed above.
        reset.m_strText = sql(u"UPDATE {L} SET {TevTelephonyWorkingPriority}=0,{TevWebWorkingPriority}=0 WHERE {TevSurveyId}=? AND "
                              u"{TevSurveyInterviewId}>0");
        reset.AddLong(nSurveyId);
        reset.Prepare().Execute(m_connection);
        return true;
    });
}

// The map is both input and output: its keys name the contacts to read and its values are
// overwritten with their quota categories. A contact that the list does not have keeps the value
// the caller put there.
bool CContactListDB::GetQuotaCategoryForContacts(std::map<LONG, CContactCategory>& categories)
{
    return RunGuarded(u"CContactListDB::GetQuotaCategoryForContacts", [&] {
        if (categories.empty()) return true;
        std::vector<LONG> arrIds;
        for (const auto& entry : categories) arrIds.push_back(entry.first);
        const CListSql sql = MailSql();
        for (size_t i = 0; i < arrIds.size(); i += 1000) {
            const std::vector<LONG> part(arrIds.begin() + static_cast<std::ptrdiff_t>(i),
                                         arrIds.begin() + static_cast<std::ptrdiff_t>(std::min(arrIds.size(), i + 1000)));
            auto pRs = m_connection.OpenRecordset(sql(u"SELECT {TevInterview},{TevQuotaCategory} FROM {L} WHERE {TevInterview} IN (") +
                                                      SqlNumberList(part) + u")",
                                                  ado::adOpenForwardOnly, ado::adLockReadOnly);
            for (; pRs && !pRs->IsEOF(); pRs->MoveNext()) {
                // Looks the id up rather than indexing by it, so that a row can never add a key
                // the caller did not ask for.
                const auto it = categories.find(GetFieldLong(*pRs, 0, -1));
                if (it != categories.end()) it->second = CContactCategory(GetFieldVariant(*pRs, 1));
            }
            if (pRs) pRs->Close();
        }
        return true;
    });
}

// Adds an entry for each requested contact that has an interview of this survey. The others get no
// entry, so callers must test for presence; entries already in the map are not cleared.
bool CContactListDB::GetInterviewIdForContacts(LONG nSurveyId, const std::vector<LONG>& arrContactIds,
                                               std::map<LONG, LONG>& interviewIds)
{
    return RunGuarded(u"CContactListDB::GetInterviewIdForContacts", [&] {
        const CListSql sql = MailSql();
        for (size_t i = 0; i < arrContactIds.size(); i += 1000) {
            const std::vector<LONG> part(arrContactIds.begin() + static_cast<std::ptrdiff_t>(i),
                                         arrContactIds.begin() + static_cast<std::ptrdiff_t>(std::min(arrContactIds.size(), i + 1000)));
            CBoundStatement st;
            // The contact ids are written into the text as numbers, so the survey id is the one
            // bound value.
            st.m_strText = sql(u"SELECT {TevInterview},{TevSurveyInterviewId} FROM {L} WHERE {TevInterview} IN (") + SqlNumberList(part) +
                           sql(u") AND {TevSurveyInterviewId}>0 AND {TevSurveyId}=?");
            st.AddLong(nSurveyId);
            auto pRs = st.Prepare().ExecuteQuery(m_connection);
            for (; pRs && !pRs->IsEOF(); pRs->MoveNext()) interviewIds[GetFieldLong(*pRs, 0, -1)] = GetFieldLong(*pRs, 1, -1);
            if (pRs) pRs->Close();
        }
        return true;
    });
}

// Sets or clears the mark for one category, for use when a single quota changes; the overload
// below aligns the whole list.
bool CContactListDB::UpdateQuotaCategoryReached(const CContactCategory& category, bool bReached)
{
    return RunGuarded(u"CContactListDB::UpdateQuotaCategoryReached", [&] {
        CADOCommand& cmd = GetStatement(stmtUpdateQuotaCategoryReached);
        // The flag is bound twice, at 0 and 2, with the category between them at 1; this order
        // must match the placeholders of the statement.
        cmd.SetParameterBool(0, bReached);
        cmd.SetParameter(1, category.ToVariant());
        cmd.SetParameterBool(2, bReached);
        cmd.Execute(m_connection);
        return true;
    });
}

// Takes the complete set of reached categories, not an addition to it: a contact whose category is
// missing from the set has its mark cleared in the same statement.
bool CContactListDB::UpdateQuotaCategoryReached(const std::vector<CContactCategory>& arrReached)
{
    return RunGuarded(u"CContactListDB::UpdateQuotaCategoryReached", [&] {
        const CListSql sql = MailSql();
        const CString strReached = u"CASE WHEN " + SelectionSetMember(u"{TevQuotaCategory}", u"aq") + u" THEN 1 ELSE 0 END";
        // The CASE text serves as the new value and again in the condition, so a row is written
        // when its mark is NULL or differs from the computed one.
        const CString strText = sql(u"UPDATE {L} SET {TevQuotaReached}=") + strReached + sql(u" WHERE {TevQuotaReached} IS NULL OR {TevQuotaReached}<>") +
                                strReached;
        CADOCommand cmd(false);
        // The reached set stands in for the selection's allowed categories.
        BindSelectionInputs(cmd, strText, COleDateTime(), COleDateTime(), {}, 0, 0);
        SHORT n = 1;
        BindCategorySet(cmd, n, &arrReached);
        // One statement goes through the whole list, hence the time-out meant for large queries.
        cmd.SetCommandTimeout(CSettings::GetInt(GS_LISTS_ZZZ_TIME_OUTS_LARGE_QUERY_TIME_OUT));
        cmd.Execute(m_connection);
        return true;
    });
}

bool CContactListDB::ResetQuotaReached()
{
    const CString strCaller(u"CContactListDB::ResetQuotaReached");
    if (!EnsureConnection(strCaller)) return false;
    CBoundStatement st;
    // COALESCE makes a NULL mark count as set, so it is turned into 0 as well.
    st.m_strText = MailSql()(u"UPDATE {L} SET {TevQuotaReached}=0 WHERE COALESCE({TevQuotaReached},1)<>0");
    return RunCategoryStatement(strCaller, st);
}

// ---- Categories from list fields ----------------------------------------------------------------------------

bool CContactListDB::BuildQuestionValue(const IListCategorySource::SSurvey& survey, const CQuestion& question,
                                        const CContactCategoryDefinition& ranges, CString& strExpression,
                                        CBoundStatement& values) const
{
    // Builds the SQL expression for one question's number and collects its values in placeholder
    // order. True with an empty expression means that the question is not imported; false means
    // that its value cannot be computed from the list's fields, which makes the caller give up the
    // whole calculation.
    strExpression.Empty();
    const int nImport = question.GetTypeImportation();
    const CString strImport = question.GetChaineImportation();
    if ((nImport != 1 && nImport != 3) || strImport.IsEmpty()) return true;
    const auto itField = std::find_if(survey.arrFields.begin(), survey.arrFields.end(),
                                      [&](const IListCategorySource::STaskField& f) { return f.strName.CompareNoCase(strImport) == 0; });
    if (itField == survey.arrFields.end()) return false;
    // The field's column exists in the list table only when the list has that field.
    const auto itListField = std::find_if(m_arrFields.begin(), m_arrFields.end(),
                                          [&](const CContactListField& f) { return f.GetName().CompareNoCase(strImport) == 0; });
    if (itListField == m_arrFields.end()) return false;
    const CListSql sql = MailSql();
    const CDbDialect& dialect = sql.Dialect();
    // The search above ignores case, so the name is quoted in the list field's own spelling; a
    // quoted name can be case-sensitive in the database.
    const CString f = dialect.QuoteIdentifier(itListField->GetName());
    const int nQuestionType = question.GetTypeQuestion();
    const bool bNumericField = itField->nType == 1;
    const LONG nResponses = question.GetNbreModaliteIncludingLinkedQuestions();
    const int nLanguage = survey.pQuestionnaire->GetDefaultLanguage();
    std::vector<const CModalite*> arrResponses;
    question.DonnerModalites(arrResponses);
    // A response without an entry code goes by its position: the third one gets "3".
    auto entryCode = [&](size_t i) {
        const CString strCode = arrResponses[i]->GetEntryCode();
        return strCode.IsEmpty() ? SqlNumber(static_cast<LONG>(i + 1)) : strCode;
    };

    // Result 0 means no value, 1 a value outside every range, and range k gives k+2. Ranges
    // include their lower bound and exclude the upper: with 0 to 18 and 18 to 65, the value 17
    // gives 2, 18 gives 3, 70 gives 1 and NULL gives 0.
    if (nQuestionType == 5) {
        const CContactCategoryDefinition::CRanges arrRanges = ranges.GetNumericRanges(question.GetCodeQuestion());
        if (arrRanges.empty()) {
            strExpression = u"(0)";
            return true;
        }
        strExpression = u"(CASE";
        for (size_t k = 0; k < arrRanges.size(); ++k) {
            strExpression += u" WHEN (" + f + u">=? AND " + f + u"<?) THEN " + SqlNumber(static_cast<LONG>(k + 2));
            values.AddDouble(arrRanges[k].first);
            values.AddDouble(arrRanges[k].second);
        }
        strExpression += u" WHEN " + f + u" IS NULL THEN 0 ELSE 1 END)";
        return true;
    }
    if (nQuestionType != 1) return false;
    const int nClosed = question.GetClosedImportationType();
    const bool bStandardCodes = question.GetStandardEntryCodes();
    if (!question.EstMultiple()) {
        // The field holds the response's number itself. With 5 responses, 2.7 is cut to 2, while
        // 0, 6 and NULL give 0.
        if (nClosed == 1) {
            if (!bNumericField) return false;
            strExpression = u"(CASE WHEN (" + f + u">=1 AND " + f + u"<=" + SqlNumber(nResponses) + u") THEN " +
                            dialect.TruncateToInt(f) + u" ELSE 0 END)";
            return true;
        }
        if (nClosed != 0 && nClosed != 2) return false;
        // A numeric field can be matched only against standard entry codes; captions and other
        // codes need a text field.
        if (bNumericField && (nClosed == 0 || !bStandardCodes)) return false;
        // Text keys compare exactly, trailing blanks included, regardless of case; numeric codes as numbers.
        const bool bNumericKey = nClosed == 2 && bStandardCodes;
        const CString strKey = bNumericKey ? (bNumericField ? f : u"qel_int_or_null(" + AsText(f) + u")") : u"LOWER(" + AsText(f) + u")";
        // A response's result is its position counted from 1. CASE takes the first match, so of
        // two responses with the same key the earlier one wins, and a NULL or unknown key gives 0.
        strExpression = u"(CASE " + strKey;
        for (size_t i = 0; i < arrResponses.size(); ++i) {
            strExpression += bNumericKey ? CString(u" WHEN ? THEN ") : CString(u" WHEN LOWER(?) THEN ");
            strExpression += SqlNumber(static_cast<LONG>(i + 1));
            if (bNumericKey)
                values.AddInt64(ParseCode(entryCode(i)));
            else
                values.AddText(nClosed == 0 ? arrResponses[i]->GetCaption(nLanguage) : entryCode(i));
        }
        strExpression += u" ELSE 0 END)";
        // A CASE without any WHEN is not valid SQL, so a question without responses becomes a
        // constant.
        if (arrResponses.empty()) strExpression = u"(0)";
        return true;
    }
    // Multiple answers: the field is a comma list; each item counts once, an item left-trimmed.
    if (bNumericField) return false;
    const CString strItem = u"qel_list_item(" + AsText(f) + u"," + sql(u"{Number}") + u")";
    CString strItemValue;
    // Answer n sets bit n, so the items 1 and 3 give 2 + 8 = 10. The limit of 62 keeps the highest
    // bit within a signed 64-bit number.
    if (nClosed == 1) {
        const CString n = u"qel_int_or_null(" + strItem + u")";
        strItemValue = u"CASE WHEN " + n + u">=0 AND " + n + u"<=" + SqlNumber(std::min<LONG>(nResponses, 62)) + u" THEN (CAST(1 AS BIGINT)<<" + n +
                       u") ELSE 0 END";
    } else if (nClosed == 0 || nClosed == 2) {
        // Entry codes and captions compare as the database compares text: trailing blanks do not count.
        const bool bNumericKey = nClosed == 2 && bStandardCodes;
        strItemValue = bNumericKey ? u"CASE qel_int_or_null(" + strItem + u")" : u"CASE LOWER(RTRIM(" + strItem + u"))";
        // The response at index i sets bit i+1, the same layout as for answers given by number:
        // the first is worth 2 and the second 4. Responses from the 63rd on are left out because
        // their bits would not fit.
        for (size_t i = 0; i < arrResponses.size() && i < 62; ++i) {
            strItemValue += bNumericKey ? CString(u" WHEN ? THEN ") : CString(u" WHEN LOWER(RTRIM(?)) THEN ");
            strItemValue += CString::FromUtf8(std::to_string(1LL << (i + 1)));
            if (bNumericKey)
                values.AddInt64(ParseCode(entryCode(i)));
            else
                values.AddText(nClosed == 0 ? arrResponses[i]->GetCaption(nLanguage) : entryCode(i));
        }
        strItemValue += u" ELSE 0 END";
        if (arrResponses.empty()) strItemValue = u"0";
    } else {
        return false;
    }
    // Each item is worth one power of two, so a sum over distinct values joins the bits and
    // "1,3,3" still gives 10. The text's length is a sufficient limit for the item numbers, since
    // each non-empty item takes at least one character. COALESCE covers a NULL field, where no row
    // is summed.
    strExpression = u"COALESCE((SELECT SUM(DISTINCT " + strItemValue + u") FROM " + sql(u"{Numbers}") + u" WHERE " + sql(u"{Number}") +
                    u"<=LENGTH(" + AsText(f) + u")),0)";
    return true;
}

// Computes categories from the list's fields. It clears the column where needed, builds one UPDATE
// per question while the survey is accessible, and runs them afterwards in question order. With
// bOnlyEmpty it fills just the contacts whose category is empty, whatever their interview, so it
// can follow CalculateCategories_Interview, which empties the contacts it cannot serve.
bool CContactListDB::CalculateCategories_NoInterview(bool bSkill, bool bOnlyEmpty)
{
    const CString strCaller(u"CContactListDB::CalculateCategories_NoInterview");
    if (!EnsureConnection(strCaller)) return false;
    const auto pList = CContactList::GetObject(m_nListId);
    if (!pList) return false;
    const LONG nTaskId = pList->GetEffectiveTaskId();
    const CListSql sql = MailSql();
    const CString strColumn = sql(SqlCategoryColumn(bSkill));
    // Contacts without an interview of the survey, or (only empty) every contact whose category is empty.
    auto condition = [&](CBoundStatement& st) {
        // This form has no placeholder; the other one binds the task id as it is called, so it
        // must be called where its "?" comes next in the statement's text.
        if (bOnlyEmpty) return u"qel_datalength(" + strColumn + u")=0";
        st.AddLong(nTaskId);
        return sql(u"({TevSurveyInterviewId} IS NULL OR {TevSurveyInterviewId}<=0 OR COALESCE({TevSurveyId},-1)<>?)");
    };
    // The questions append to the column, so old bytes would stay in front of the new ones if they
    // were not removed first.
    if (!bOnlyEmpty) {
        CBoundStatement st;
        st.m_strText = u"UPDATE " + sql.List() + u" SET " + strColumn + u"=" + EmptyBytes(sql) + u" WHERE " + condition(st) +
                       u" AND (" + strColumn + u" IS NULL OR qel_datalength(" + strColumn + u")<>0)";
        if (!RunCategoryStatement(strCaller, st)) return false;
    }
    IListCategorySource* pSource = GetListCategorySource();
    if (nTaskId <= 0 || !pSource) return false;

    // Built under the survey's locks, run after them.
    std::vector<std::unique_ptr<CBoundStatement>> statements;
    const bool bBuilt = pSource->WithSurvey(nTaskId, [&](const IListCategorySource::SSurvey& survey) {
        const CContactCategoryDefinition* pDefinition = bSkill ? survey.pSkillDefinition : survey.pQuotaDefinition;
        // The quota definition is required for a skill run too, because the numeric ranges are
        // taken from it.
        if (!survey.pQuestionnaire || !survey.pQuotaDefinition || !pDefinition) return false;
        std::vector<LONG> codes;
        pDefinition->GetQuestionCodes(codes);
        // The order of the codes decides the order of the segments in the category, so the
        // statements must be kept and run in this order.
        for (LONG lCode : codes) {
            const CQuestion* pQuestion = nullptr;
            if (!survey.pQuestionnaire->FindQuestionById(lCode, pQuestion) || !pQuestion) return false;
            auto pSt = std::make_unique<CBoundStatement>();
            CString strValue;
            CBoundStatement values;
            if (!BuildQuestionValue(survey, *pQuestion, *survey.pQuotaDefinition, strValue, values)) return false;
            int nDistance = 0, nWidth = 0;
            if (!pDefinition->GetQuestionPosition(lCode, nDistance, nWidth) || nWidth <= 0) return false;
            // A question that is not imported still appends its segment, as 0, so that later
            // segments keep their places. The values 3 and 10 with widths 1 and 2 give the bytes
            // 03 00 0A.
            pSt->m_strText = u"UPDATE " + sql.List() + u" SET " + strColumn + u"=qel_append_int(" + strColumn + u",CAST(" +
                             (strValue.IsEmpty() ? CString(u"0") : strValue) + u" AS BIGINT)," + SqlNumber(nWidth) + u") WHERE ";
            // The expression's values come before the task id that condition() binds, because SET
            // stands before WHERE in the text.
            pSt->Append(values);
            // With only empty categories the set is taken before the first question fills them.
            pSt->m_strText += bOnlyEmpty ? sql(u"{TevInterview} IN (SELECT {TevInterview} FROM qel_empty_categories)") : condition(*pSt);
            statements.push_back(std::move(pSt));
        }
        return true;
    });
    // The first question that cannot be built stops everything here, before any segment has been
    // appended.
    if (!bBuilt) return false;
    if (statements.empty()) return true;
    try {
        if (bOnlyEmpty) {
            m_connection.Execute(sql.Dialect().DropTableIfExists(CString(u"qel_empty_categories")));
            // Records the contact ids once, so that every question's UPDATE works on the same
            // contacts.
            m_connection.Execute(u"CREATE TEMPORARY TABLE qel_empty_categories AS SELECT " + sql(u"{TevInterview}") + u" FROM " +
                                 sql.List() + u" WHERE qel_datalength(" + strColumn + u")=0");
        }
        for (const auto& pSt : statements) pSt->Prepare().Execute(m_connection);
        if (bOnlyEmpty) m_connection.Execute(sql.Dialect().DropTableIfExists(CString(u"qel_empty_categories")));
        return true;
    } catch (...) {
        ReportCaughtError(strCaller);
    }
    CloseConnections(true);
    return false;
}
