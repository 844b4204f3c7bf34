// Category sizes and availability: how many contacts of each quota or skill category can be called or
// mailed now or at all, when the next one becomes available (for any agent or one), which contacts become
// available next for an agent, and the appointments counted per quota category. Every query is read-only
// and grouped by the category columns; times, categories and agents are bound, id lists are numbers.
#include <algorithm>

#include "infra/log/applog.h"
#include "model/agents/agent.h"
#include "model/contacts/appointmentsettings.h"
#include "model/contacts/callbackoptions.h"
#include "model/contacts/contact.h"
#include "model/core/stringtable.h"
#include "model/lists/contactlist.h"
#include "model/tasks/surveytask.h"
#include "platform/timeutil.h"
#include "server/agents/agentstate.h"
#include "server/base/qelmessages.h"
#include "server/lists/contactlistdb.h"
#include "server/lists/listsql.h"
#include "tevcmn/timetools.h"

namespace {

// Least time between two empty-times notices in SetCategoryTimeAvailableAgentDependent. The
// comparison is strict: at exactly 60000 ms no notice is posted, at 60001 ms one is.
constexpr ULONGLONG kEmptyTimesNoticePeriodMs = 60000;

// Turns a category column into a map key. A byte array or an empty variant goes through SetBytes;
// any other type, VT_NULL included, gives the default category, so rows of different column values
// can end up under one key.
CContactCategory ReadCategory(ado::Recordset& rs, SHORT nIndex)
{
    CContactCategory category;
    const _variant_t v = CADODatabase::GetFieldVariant(rs, nIndex);
    if (v.vt == (VT_ARRAY | VT_UI1) || v.vt == VT_EMPTY) category.SetBytes(v.GetBytes().data(), v.GetBytes().size());
    return category;
}

// Used by the methods that are handed a list id and a connection. The methods that work on
// m_connection take their SQL from MailSql() instead.
CListSql SqlFor(CADOConnection& connection, const CString& strTable)
{
    return CListSql(connection.GetConnection()->GetDbConnection().GetDialect(), strTable, strTable);
}

// List 12 is stored in the table TevList12.
CString ListTable(LONG nListId)
{
    CString str;
    str.Format(u"TevList%ld", nListId);
    return str;
}

// The survey's interview filter holds back filtered contacts.
bool FilterApplies(const CContactList& list)
{
    const auto pSurvey = CSurveyTask::GetObject(list.GetEffectiveTaskId());
    // A list without a survey, a survey without a filter, or a callback behavior other than 0 all
    // give false.
    return pSurvey && pSurvey->HasInterviewFilter() && pSurvey->GetInterviewFilterCallbackBehavior() == 0;
}

// The result can be null, so it has to be tested before any setting is read.
std::shared_ptr<const CAppointmentSettings> AppointmentSettings(const CContactList& list)
{
    std::shared_ptr<const CAppointmentSettings> pSettings;
    list.GetAppointmentSettings(pSettings);
    return pSettings;
}

// "(COALESCE(mode,0)=0 OR mode=channel) AND " for channel 1 or 2, else nothing.
CString ChannelTerm(const CListSql& sql, int nChannel)
{
    // The term ends with " AND ", so it has to be followed by another condition. Contacts with
    // mode NULL or 0 belong to both channels: for channel 2 the term admits the modes NULL, 0 and
    // 2.
    if (nChannel != 1 && nChannel != 2) return CString();
    return sql(u"(COALESCE({TevMode},0)=0 OR {TevMode}=") + SqlNumber(nChannel) + u") AND ";
}

}  // namespace

// Builds a condition that is true when the column holds more than blanks. NULL has no length and
// COALESCE makes it 0, and RTRIM reduces a value of spaces to length 0, so both count as missing,
// while the number 0 becomes the text "0" and counts as present. The column name is inserted as
// given, so the caller must have quoted it.
CString CContactListDB::FieldPresentTest(const CString& strColumn)
{
    return CString(u"COALESCE(LENGTH(RTRIM(CAST(") + strColumn + u" AS TEXT))),0)>0";
}

// Appends to arrCategories without clearing it. An agent id of 0 or less, an unknown agent or one
// without server state adds nothing, which GetContactFutureAvailableForTelephony then treats like
// an agent without skills.
void CContactListDB::GetAgentSkillCategories(LONG nAgentId, std::vector<CContactCategory>& arrCategories)
{
    if (nAgentId <= 0) return;
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId);
    if (!pAgent || !pAgent->GetServerState()) return;
    CContactCategoryArray arr;
    pAgent->GetServerState()->GetSkillCategories(arr);
    for (INT_PTR i = 0; i < arr.GetSize(); ++i) arrCategories.push_back(arr[i]);
}

// Must be called from within a catch block: it rethrows the current exception to sort it by type,
// and a bare throw with no exception in flight ends the process. Database errors are logged with
// the list and their text is returned; for any other exception only the caller is logged and the
// string returned is empty.
CString CContactListConnection::ReportStaticError(LONG nListId, const CString& strCaller)
{
    try {
        throw;
    } catch (const _com_error& e) {
        const CString strText = FormatComError(e);
        LogErrorId(IDS_LIST_DATABASE_ERROR, strCaller, ListNameOf(nListId), nListId, strText);
        return strText;
    } catch (const CDBException& e) {
        const CString strText = FormatDbError(e);
        LogErrorId(IDS_LIST_DATABASE_ERROR, strCaller, ListNameOf(nListId), nListId, strText);
        return strText;
    } catch (...) {
        LogErrorId(IDS_UNKNOWN_ERROR_IN, strCaller);
    }
    return CString();
}

// Counts with one grouped query on the caller's connection. The map is cleared first, so a failure
// leaves it empty or partly filled. If the list object is not found the query still runs, but
// without leaving out held contacts and without the importance rule.
bool CContactListDB::GetCategorySizesNow(LONG nListId, CADOConnection& connection, bool bSkill,
                                         std::map<CContactCategory, CContactListTypes::CategorySizes>& sizes)
{
    const CString strCaller(u"CContactListDB::GetCategorySizesNow");
    sizes.clear();
    try {
        const CListSql sql = SqlFor(connection, ListTable(nListId));
        CBoundStatement st;
        // A last result of 0 on either channel takes the contact out of the count; NULL is read as
        // 1 and stays in. A contact with no available time counts as available now. The statement
        // has a single marker, for the time bound below.
        CString strWhere = sql(u"COALESCE({TevLastTelephonyResult},1)<>0 AND COALESCE({TevLastWebResult},1)<>0"
                               u" AND COALESCE({TevInCall},0)=0 AND ({TevTimeAvailableUTC} IS NULL OR {TevTimeAvailableUTC}<=?)");
        st.AddTime(CTimeTools::GetCurrentTimeUTC());
        CString strCallNow;
        if (const auto pList = CContactList::GetObject(nListId)) {
            std::vector<LONG> arrInUse;
            pList->GetHeldContactIds(arrInUse, true);
            if (!arrInUse.empty()) strWhere += sql(u" AND {TevInterview} NOT IN (") + SqlNumberList(arrInUse) + u")";
            const auto pSettings = AppointmentSettings(*pList);
            // Widens the third sum: with a minimum of 5, a telephony contact counts there if
            // TevCallNow is 1 or its importance is 5 or more. A negative minimum switches the rule
            // off and only TevCallNow decides.
            if (pSettings && pSettings->GetIgnoreQuotaImportanceMin() >= 0)
                strCallNow = sql(u" OR ({TevAppImportance}>=") + SqlNumber(pSettings->GetIgnoreQuotaImportanceMin()) + u")";
        }
        // Mode NULL or 0 satisfies this condition and the web one, so a contact can count in both
        // channels but only once in the total. Three contacts for telephony only and two for both
        // give telephony 5, web 2 and total 5, so the total must not be computed as the sum of the
        // channels.
        const CString strTelephony = sql(u"{TevTelephonyWorkingPriority}>0 AND ({TevMode} IS NULL OR {TevMode} IN (0,1))");
        const CString strWeb = sql(u"{TevWebWorkingPriority}>0 AND ({TevMode} IS NULL OR {TevMode} IN (0,2))");
        const CString strCategory = sql(SqlCategoryColumn(bSkill));
        // The reading loop goes by position: 0 category, 1 total, 2 telephony, 3 telephony
        // ignoring quota, 4 web. A new sum has to be placed in the same order in both.
        st.m_strText = u"SELECT " + strCategory + u",SUM(CASE WHEN (" + strTelephony + u") OR (" + strWeb +
                       u") THEN 1 ELSE 0 END),SUM(CASE WHEN " + strTelephony + u" THEN 1 ELSE 0 END),SUM(CASE WHEN " +
                       strTelephony + sql(u" AND ({TevCallNow}=1") + strCallNow + u") THEN 1 ELSE 0 END),SUM(CASE WHEN " +
                       strWeb + u" THEN 1 ELSE 0 END) FROM " + sql.List() + u" WHERE " + strWhere + u" GROUP BY " + strCategory;
        auto pRs = st.Prepare().ExecuteQuery(connection);
        // A null recordset is treated like one without rows: the map stays empty and the method
        // returns true.
        for (; pRs && !pRs->IsEOF(); pRs->MoveNext()) {
            CContactListTypes::CategorySizes& entry = sizes[ReadCategory(*pRs, 0)];
            entry.nTotal = GetFieldLong(*pRs, 1, 0);
            entry.nTelephony = GetFieldLong(*pRs, 2, 0);
            entry.nTelephonyIgnoringQuota = GetFieldLong(*pRs, 3, 0);
            entry.nWeb = GetFieldLong(*pRs, 4, 0);
        }
        if (pRs) pRs->Close();
        return true;
    } catch (...) {
        ReportStaticError(nListId, strCaller);
    }
    return false;
}

// The inner query gives each contact exactly one state through a CASE, and the outer query counts
// the states per quota category and last result. Counts are added to perResult, which is not
// cleared here, so the caller has to pass an empty map to get plain counts.
bool CContactListDB::GetCategorySizesNowPerResult(LONG nListId, CADOConnection& connection, bool bSkill, int nChannel,
                                                  std::map<int, CAvailabilityMap>& perResult)
{
    const CString strCaller(u"CContactListDB::GetCategorySizesNowPerResult");
    // Only the quota column is counted by result.
    if (bSkill) return false;
    const auto pList = CContactList::GetObject(nListId);
    if (!pList) return false;
    try {
        const CListSql sql = SqlFor(connection, ListTable(nListId));
        CBoundStatement st;
        CString strIgnoreQuota;
        if (const auto pSettings = AppointmentSettings(*pList); pSettings && pSettings->GetIgnoreQuotaImportanceMin() >= 0)
            strIgnoreQuota = sql(u" OR COALESCE({TevAppImportance},-1)>=") + SqlNumber(pSettings->GetIgnoreQuotaImportanceMin());
        const CString strFilter = FilterApplies(*pList) ? sql(u"COALESCE({TevInterviewFiltered},0)=0") : CString(u"(1=0)");
        CString strPhone, strEmail;
        const INT_PTR nFields = pList->GetFieldCount(true);
        for (INT_PTR i = 0; i < nFields; ++i) {
            const CContactListField& field = pList->GetField(i);
            const CString strTest = u" OR " + FieldPresentTest(sql.Dialect().QuoteIdentifier(field.GetName()));
            if (field.HasRole(CContactListField::ROLE_PHONE_NUMBER) || field.HasRole(CContactListField::ROLE_ADDITIONAL_PHONE_NUMBER))
                strPhone += strTest;
            if (field.HasRole(CContactListField::ROLE_EMAIL_ADDRESS)) strEmail += strTest;
        }
        // Each test was appended with a leading " OR ", and Mid(4) removes the first one: " OR a
        // OR b" becomes "(a OR b)". If the list has no field of that role the condition becomes
        // the constant false (1=0), so NOT strValid holds for every contact that gets that far in
        // the CASE.
        for (CString* pstr : {&strPhone, &strEmail}) *pstr = pstr->IsEmpty() ? CString(u"(1=0)") : u"(" + pstr->Mid(4) + u")";
        // Without a single channel, a phone number or an e-mail address alone makes the contact
        // valid.
        const CString strValid = nChannel == 1 ? strPhone : nChannel == 2 ? strEmail : u"(" + strPhone + u" OR " + strEmail + u")";
        std::vector<LONG> arrInUse;
        pList->GetHeldContactIds(arrInUse, true);
        // An empty id list would give "IN ()", so a constant false condition takes its place and
        // the CASE keeps all its branches.
        const CString strInUse = arrInUse.empty() ? CString(u"(1=0)") : sql(u"{TevInterview} IN (") + SqlNumberList(arrInUse) + u")";
        const CString strWebPriority = sql(u"{TevWebWorkingPriority}>0 AND COALESCE({TevMode},0) IN (0,2)");
        const CString strPriority = nChannel == 1   ? sql(u"{TevTelephonyWorkingPriority}>0")
                                    : nChannel == 2 ? strWebPriority
                                                    : sql(u"(({TevTelephonyWorkingPriority}>0) OR (") + strWebPriority + u"))";
        const CString strOtherChannel =
            nChannel == 1 || nChannel == 2 ? sql(u"NOT COALESCE({TevMode},0) IN (0,") + SqlNumber(nChannel) + u")" : CString(u"(1=0)");
        std::shared_ptr<const CCallbackOptions> pOptions;
        pList->GetCallbackOptions(pOptions);
        const LONG nMaxCalls = pOptions ? pOptions->GetAttempts(CCallbackOptions::RESULT_COUNT) : 0;

        static const char16_t* const kStates[] = {u"IsAvailableNow", u"IsAvailableLater", u"IsInUse", u"IsInvalid",
                                                  u"IsOnDNCList", u"IsDifferentMode", u"IsFiltered", u"IsPriority0",
                                                  u"IsQuotaReached", u"IsOverMaxCallbacks", u"IsOverCallback"};
        CString strCounts;
        // State k is counted in result column k + 2, because category, result and total come
        // first: state 1 is column 3 and state 9 is column 11. State 0 follows last, in column 14.
        // Inserting a state moves all later columns that the reading loop addresses by number.
        for (size_t k = 0; k < std::size(kStates); ++k)
            strCounts += sql(u",SUM(CASE WHEN {TevState}=") + SqlNumber(static_cast<LONG>(k + 1)) + u" THEN 1 ELSE 0 END) AS " + kStates[k];
        strCounts += sql(u",SUM(CASE WHEN {TevState}=0 THEN 1 ELSE 0 END) AS IsOther");
        // The first matching WHEN decides, so the order of the branches is the order of
        // precedence. A contact with a working priority that is due gets state 1 even if it is
        // also held, and state 3 is reached only by held contacts that failed both priority tests.
        // The inner last result comes from the channel the mode names; for any mode other than 1
        // and 2 it is -1.
        st.m_strText = sql(u"SELECT {TevQuotaCategory},{TevLastResult},COUNT(*) AS TevTotal") + strCounts +
                       sql(u" FROM (SELECT {TevQuotaCategory},CASE {TevMode} WHEN 1 THEN {TevLastTelephonyResult} WHEN 2 THEN "
                           u"{TevLastWebResult} ELSE -1 END AS {TevLastResult},CASE WHEN ") +
                       strPriority + sql(u" AND ({TevTimeAvailableUTC} IS NULL OR {TevTimeAvailableUTC}<=?) THEN 1 WHEN ") +
                       strPriority + u" THEN 2 WHEN " + strInUse + u" THEN 3 WHEN NOT " + strValid +
                       sql(u" THEN 4 WHEN COALESCE({TevDoNotCallListId},0)>0 THEN 5 WHEN ") + strOtherChannel + u" THEN 6 WHEN " +
                       strFilter + sql(u" THEN 7 WHEN {TevPriority}=0 THEN 8 WHEN {TevQuotaReached}=1") + strIgnoreQuota +
                       sql(u" THEN 9 WHEN {TevMode}=1 AND {TevCallCount}>") + SqlNumber(nMaxCalls) +
                       sql(u" THEN 10 WHEN {TevMode}=1 AND {TevIsOverCallback}=1 THEN 11 ELSE 0 END AS {TevState} FROM {L}"
                           u" WHERE COALESCE({TevLastTelephonyResult},-1)<>0 AND COALESCE({TevLastWebResult},-1)<>0) AS qel_states"
                           u" GROUP BY {TevQuotaCategory},{TevLastResult} ORDER BY {TevLastResult}");
        // Binds the only marker, the one in the first WHEN. The time is the list's own category
        // sizes time, not the clock that GetCategorySizesNow reads.
        st.AddTime(pList->GetCategorySizesTime());
        auto pRs = st.Prepare().ExecuteQuery(connection);
        for (; pRs && !pRs->IsEOF(); pRs->MoveNext()) {
            const CContactCategory category = ReadCategory(*pRs, 0);
            const int nResult = GetFieldInt(*pRs, 1, -1);
            auto count = [&](int nColumn) { return GetFieldLong(*pRs, static_cast<SHORT>(nColumn), 0); };
            // Several rows can lead to the same entry, since a NULL result is read as -1 and joins
            // the contacts whose result is -1 already. Hence the counts are added and not
            // assigned.
            AvailabilitySize& size = perResult[nResult][category];
            size.nAvailableNow += count(3);
            // Column 4 holds only the contacts available later, so 3 now and 5 later give 8 here.
            size.nAvailableNowOrLater += count(3) + count(4);
            size.nOverCallbacks += count(13) - count(12);
            size.nQuotaReached += count(11);
            size.nDoNotContact += count(7);
            size.nInvalid += count(6);
            size.nPriority0 += count(10);
            size.nOtherChannel += count(8);
            size.nFiltered += count(9);
            if (nResult != -1) perResult[kOverMaxCallsResult][category].nOverCallbacks += count(12);
        }
        if (pRs) pRs->Close();
        return true;
    } catch (const _com_error& e) {
        LogErrorId(IDS_LIST_STATEMENT_ERROR, strCaller, e.Source(), e.Description());
    } catch (const CDBException& e) {
        LogErrorId(IDS_LIST_STATEMENT_ERROR, strCaller, e.m_strOrigin, e.m_strError);
    } catch (...) {
        LogErrorId(IDS_UNKNOWN_ERROR_IN, strCaller);
    }
    return false;
}

// Builds the WHERE conditions shared by GetCategorySize (bTimeTerms false) and
// GetCategoryTimeAvailable (true). The text starts without AND and contains no outer parentheses.
// The two forms differ: the time form requires that the quota is not reached and tests TevInCall
// for channel 1 only, whereas the other form tests TevInCall for every channel and ignores the
// quota.
CString CContactListDB::CallableTerms(const CContactList& list, int nChannel, bool bTimeTerms) const
{
    const CListSql sql = MailSql();
    // A NULL priority is read as 1 and passes. Priority 0 passes only together with TevCallNow=1.
    CString str = ChannelTerm(sql, nChannel) +
                  sql(u"(COALESCE({TevLastTelephonyResult},1)<>0 AND COALESCE({TevLastWebResult},1)<>0)"
                      u" AND (COALESCE({TevPriority},1)>0 OR {TevCallNow}=1)");
    if (FilterApplies(list)) str += sql(u" AND COALESCE({TevInterviewFiltered},0)=0");
    // Each channel looks at its own exclusion list. When neither channel 1 nor 2 is asked for,
    // neither list is tested, and no phone number or e-mail address is required either.
    if (nChannel == 1) str += sql(u" AND COALESCE({TevDoNotCallListId},0)=0");
    if (nChannel == 2) str += sql(u" AND COALESCE({TevDoNotMailListId},0)=0");
    if (!bTimeTerms) {
        if (nChannel == 1) str += u" AND " + m_strPhonePresentCondition + sql(u" AND COALESCE({TevIsOverCallback},0)<>1");
        if (nChannel == 2) str += u" AND " + m_strEmailPresentCondition;
        return str + sql(u" AND COALESCE({TevInCall},0)=0");
    }
    if (nChannel == 1)
        str += sql(u" AND (COALESCE({TevIsOverCallback},0)<>1 AND ") + m_strPhonePresentCondition + sql(u" AND COALESCE({TevInCall},0)=0)");
    if (nChannel == 2) str += u" AND " + m_strEmailPresentCondition;
    return str + sql(u" AND (COALESCE({TevQuotaReached},0)<>1)");
}

// With an unknown list the map is left as it was; after that point it is cleared, so a failed
// connection or query leaves no old sizes behind.
bool CContactListDB::GetCategorySize(bool bSkill, std::map<CContactCategory, LONG>& sizes, int nChannel)
{
    const CString strCaller(u"CContactListDB::GetCategorySize");
    const auto pList = CContactList::GetObject(m_nListId);
    if (!pList) return false;
    sizes.clear();
    if (!EnsureConnection(strCaller)) return false;
    try {
        const CListSql sql = MailSql();
        const CString strCategory = sql(SqlCategoryColumn(bSkill));
        const CString strText = u"SELECT " + strCategory + u",COUNT(*) FROM " + sql.List() + u" WHERE " +
                                CallableTerms(*pList, nChannel, false) + u" GROUP BY " + strCategory;
        auto pRs = m_connection.OpenRecordset(strText, ado::adOpenForwardOnly, ado::adLockReadOnly);
        // Adds up, because two groups whose columns read as the same category share one entry.
        for (; pRs && !pRs->IsEOF(); pRs->MoveNext()) sizes[ReadCategory(*pRs, 0)] += GetFieldLong(*pRs, 1, 0);
        if (pRs) pRs->Close();
        return true;
    } catch (...) {
        // The connections stay open.
        ReportCaughtError(strCaller);
    }
    return false;
}

// Parameter 0 is bound as false and read back after Execute as the answer. The time compared is
// the list's category sizes time moved by m_odtsLookAhead.
bool CContactListDB::HasContactsAvailableIgnoringQuota()
{
    const auto pList = CContactList::GetObject(m_nListId);
    if (!pList) return false;
    return RunGuarded(u"CContactListDB::HasContactsAvailableIgnoringQuota", [&] {
        CADOCommand& cmd = GetStatement(stmtHasContactsAvailableIgnoringQuota);
        cmd.SetParameterBool(0, false);
        cmd.SetParameterDateTime(1, pList->GetCategorySizesTime() + m_odtsLookAhead);
        cmd.Execute(m_connection);
        return BoolFromVariant(cmd.GetParameterValue(0), false);
    });
}

// Counts the contacts that have an address for the channel, whether or not they can be contacted
// now; a channel other than 1 and 2 counts every row. Callers must tell two failures apart from a
// count: without a connection the result is 0, and after a failed query it is -1 with the
// connections closed.
LONG CContactListDB::GetTotalAvailableCount(int nChannel)
{
    const CString strCaller(u"CContactListDB::GetTotalAvailableCount");
    if (!EnsureConnection(strCaller)) return 0;
    try {
        const CListSql sql = MailSql();
        CString strText = u"SELECT COUNT(*) FROM " + sql.List();
        if (nChannel == 1) strText += u" WHERE " + m_strPhonePresentCondition;
        if (nChannel == 2) strText += u" WHERE " + m_strEmailPresentCondition;
        auto pRs = m_connection.OpenRecordset(strText, ado::adOpenForwardOnly, ado::adLockReadOnly);
        const LONG nCount = pRs && !pRs->IsEOF() ? GetFieldLong(*pRs, 0, 0) : 0;
        if (pRs) pRs->Close();
        return nCount;
    } catch (...) {
        ReportCaughtError(strCaller);
    }
    CloseConnections(true);
    return -1;
}

// The two flags select by call count, and lastResults narrows only the called contacts. Both flags
// with no results need no further filter; bNeverCalled alone ignores lastResults; neither flag
// selects nothing.
bool CContactListDB::GetAvailableTelephonyContacts(bool bNeverCalled, bool bCalled, const std::set<LONG>& lastResults,
                                                   std::vector<LONG>& arrContactIds)
{
    return RunGuarded(u"CContactListDB::GetAvailableTelephonyContacts", [&] {
        const CListSql sql = MailSql();
        CBoundStatement st;
        st.m_strText = sql(u"SELECT {TevInterview} FROM {L} WHERE {TevMode}=1 AND {TevTelephonyWorkingPriority}>0 AND "
                           u"COALESCE({TevCallNow},0)=0 AND COALESCE({TevInCall},0)=0");
        if (!(bNeverCalled && bCalled && lastResults.empty())) {
            CString strFilter;
            if (bCalled) {
                strFilter = sql(u"{TevCallCount}>0");
                // Result and sub-result are joined into one number to compare them in a single IN
                // list. The value 196613 has 5 in its low half and 3 in its high half and becomes
                // 5 * 1000 + 3 = 5003. The casts to SHORT keep the sign, so a half of 0xFFFF is -1
                // and not 65535.
                CString strResults;
                // Each value: the telephony result in its low half, the sub-result in its high half.
                for (LONG n : lastResults)
                    strResults += (strResults.IsEmpty() ? CString() : CString(u",")) +
                                  SqlNumber(LONG(SHORT(n & 0xFFFF)) * 1000 + LONG(SHORT((n >> 16) & 0xFFFF)));
                // With no results given, every contact called at least once passes. Otherwise a
                // contact with NULL in either column drops out, because the sum is then NULL and
                // matches nothing.
                if (!strResults.IsEmpty())
                    strFilter += sql(u" AND ({TevLastTelephonyResult}*1000+{TevLastTelephonySubResult}) IN (") + strResults + u")";
            }
            // The called filter is put in parentheses after the OR, and the whole filter is
            // wrapped again when it is appended. Without the outer pair the OR would also bypass
            // the conditions on mode, priority and running calls.
            if (bNeverCalled)
                strFilter = strFilter.IsEmpty() ? sql(u"COALESCE({TevCallCount},0)=0")
                                                : sql(u"COALESCE({TevCallCount},0)=0 OR (") + strFilter + u")";
            // Neither kind asked for: none.
            st.m_strText += u" AND (" + (strFilter.IsEmpty() ? CString(u"1=0") : strFilter) + u")";
        }
        return ReadContactIds(st, arrContactIds);
    });
}

// The map is input and output: its keys say which categories to query, and a valid minimum
// replaces the value of its key. A category for which no callable contact is found keeps the value
// the caller put in, so the caller must choose one that can be told from a result.
bool CContactListDB::GetCategoryTimeAvailable(bool bSkill, int nChannel, std::map<CContactCategory, COleDateTime>& times)
{
    const CString strCaller(u"CContactListDB::GetCategoryTimeAvailable");
    const auto pList = CContactList::GetObject(m_nListId);
    if (!pList) return false;
    if (!EnsureConnection(strCaller)) return false;
    // Nothing asked for, nothing to read.
    if (times.empty()) return true;
    try {
        const CListSql sql = MailSql();
        std::vector<CContactCategory> arrCategories;
        for (const auto& entry : times) arrCategories.push_back(entry.first);
        CBoundStatement st;
        // Has to come before CategoryList. Markers are bound by position, the time's marker stands
        // in the SELECT list, and the category markers follow in the WHERE clause.
        st.AddTime(pList->GetCategorySizesTime());
        const CString strCategory = sql(SqlCategoryColumn(bSkill));
        // A contact without an available time counts as available at the list's time. With a list
        // time of 12:00 and contacts at NULL and 14:00, the category gets 12:00.
        st.m_strText = u"SELECT " + strCategory + sql(u",MIN(COALESCE({TevTimeAvailableUTC},?)) FROM {L} WHERE (") + strCategory +
                       u" IN " + CategoryList(st, arrCategories) + u" AND " + CallableTerms(*pList, nChannel, true) +
                       u") GROUP BY " + strCategory;
        auto pRs = st.Prepare().ExecuteQuery(m_connection);
        for (; pRs && !pRs->IsEOF(); pRs->MoveNext()) {
            const COleDateTime odt = GetFieldDateTime(*pRs, 1);
            if (odt.GetStatus() == COleDateTime::valid) times[ReadCategory(*pRs, 0)] = odt;
        }
        if (pRs) pRs->Close();
        return true;
    } catch (...) {
        // A database error closes the connections, any other error leaves them open.
        if (!ReportCaughtError(strCaller).IsEmpty()) CloseConnections(true);
    }
    return false;
}

// Writes the markers and binds their values in one pass, so both have the same order: three
// categories give "(?,?,?)". An empty vector would give "()", which is no valid IN list;
// GetCategoryTimeAvailable returns before that when its map is empty.
CString CContactListDB::CategoryList(CBoundStatement& st, const std::vector<CContactCategory>& arrCategories)
{
    CString strMarkers;
    for (const CContactCategory& category : arrCategories) {
        strMarkers += strMarkers.IsEmpty() ? CString(u"?") : CString(u",?");
        st.AddCategory(category);
    }
    return u"(" + strMarkers + u")";
}

// Finds the earliest available time of one category per agent and stores the times in the list
// object, with agent 0 standing for any agent. An unknown list or missing appointment settings
// return false before anything is queried or cleared.
bool CContactListDB::SetCategoryTimeAvailableAgentDependent(bool bSkill, const CContactCategory& category, int nChannel)
{
    const CString strCaller(u"CContactListDB::SetCategoryTimeAvailableAgentDependent");
    const auto pList = CContactList::GetObject(m_nListId);
    if (!pList) return false;
    const auto pSettings = AppointmentSettings(*pList);
    if (!pSettings) return false;
    return RunGuarded(strCaller, [&] {
        const CListSql sql = MailSql();
        CString strWhere = ChannelTerm(sql, nChannel) +
                           sql(u"(COALESCE({TevLastTelephonyResult},1)<>0 AND COALESCE({TevLastWebResult},1)<>0)");
        if (nChannel == 1)
            strWhere += sql(u" AND (COALESCE({TevIsOverCallback},0)<>1 AND ") + m_strPhonePresentCondition +
                        sql(u" AND COALESCE({TevInCall},0)=0)");
        if (nChannel == 2) strWhere += u" AND " + m_strEmailPresentCondition;
        strWhere += sql(u" AND (COALESCE({TevQuotaReached},0)<>1) AND COALESCE({TevPriority},1)>0");
        CString strAgent;
        const CString strOwn = sql(u"THEN COALESCE({TevAppAgentId},0)");
        // The callback type decides when an appointment stays tied to its agent. Type 0 ties it in
        // every case. The others tie it if it is for that agent only; type 1 also if the agent is
        // logged on with this list's task, type 2 if the agent is logged on at all. Otherwise the
        // agent is 0. For an appointment of agent 7, who is logged off and not its only possible
        // agent, type 0 gives 7 and type 2 gives 0.
        switch (pSettings->GetCallbackType()) {
        case 0: strAgent = sql(u"COALESCE({TevAppAgentId},0)"); break;
        case 1:
            strAgent = sql(u"CASE WHEN {TevAppForAgentOnly}=1 ") + strOwn +
                       sql(u" WHEN COALESCE((SELECT {OutboundTaskId} FROM {AgentsLoggedOn} WHERE {AgentId}={TevAppAgentId}),0)=") +
                       SqlNumber(pList->GetEffectiveTaskId()) + u" " + strOwn + u" ELSE 0 END";
            break;
        case 2:
            strAgent = sql(u"CASE WHEN {TevAppForAgentOnly}=1 ") + strOwn +
                       sql(u" WHEN {TevAppAgentId} IN (SELECT {AgentId} FROM {AgentsLoggedOn}) ") + strOwn + u" ELSE 0 END";
            break;
        default: strAgent = sql(u"CASE WHEN {TevAppForAgentOnly}=1 ") + strOwn + u" ELSE 0 END"; break;
        }
        CBoundStatement st;
        // Sorting by time matters for the loop below, which relies on the earliest rows coming
        // first.
        st.m_strText = u"SELECT qel_agent,MIN(qel_time) AS qel_t FROM (SELECT " + strAgent +
                       sql(u" AS qel_agent,COALESCE({TevTimeAvailableUTC},?) AS qel_time FROM {L} WHERE ") +
                       sql(SqlCategoryColumn(bSkill)) + u"=? AND " + strWhere + u") AS qel_a GROUP BY qel_agent ORDER BY qel_t";
        // The time marker is in the inner SELECT list and the category marker in its WHERE clause,
        // so they are bound in this order.
        st.AddTime(pList->GetCategorySizesTime());
        st.AddCategory(category);
        auto pRs = st.Prepare().ExecuteQuery(m_connection);
        // The old times are cleared only after the query has run. If it throws, the list keeps the
        // times it had.
        if (bSkill)
            pList->ClearSkillCategoryTimeAvailable(category);
        else
            pList->ClearCategoryTimeAvailable(category, nChannel);
        bool bAny = false;
        // With the rows agent 7 at 10:00, agent 0 at 10:30 and agent 9 at 11:00, the first two are
        // stored and the loop ends. Agent 9 needs no entry, since a contact open to any agent is
        // available earlier.
        for (; pRs && !pRs->IsEOF(); pRs->MoveNext()) {
            bAny = true;
            const LONG nAgentId = GetFieldLong(*pRs, 0, 0);
            const COleDateTime odt = GetFieldDateTime(*pRs, 1);
            if (bSkill)
                pList->SetSkillCategoryTimeAvailable(category, odt, nAgentId);
            else
                pList->SetCategoryTimeAvailable(category, nChannel, odt, nAgentId);
            // Any agent's time: the later rows are later.
            if (nAgentId == 0) break;
        }
        if (pRs) pRs->Close();
        if (!bAny) {
            if (CAppLog* pLog = GetAppLog()) pLog->LogDebug(1, u"%s: No available times found", strCaller);
            const ULONGLONG nNow = GetTickCount64();
            // The time of the last notice is one member for the whole object, not one per category
            // or channel. A notice posted for one empty category therefore holds back those for
            // all others until the period is over.
            if (nNow - m_nLastEmptyTimesNotice > kEmptyTimesNoticePeriodMs) {
                m_nLastEmptyTimesNotice = nNow;
                pList->PostCategorySizesUpdate(bSkill);
            }
        }
        return true;
    });
}

// Appends up to nMaxCount contacts to arrContacts, the earliest available first; contacts already
// in the array stay. A negative count becomes LIMIT 0 and yields none. Contacts without an
// available time are left out, and one that becomes available exactly at odtFrom is included.
bool CContactListDB::GetContactFutureAvailableForTelephony(LONG nAgentId, const COleDateTime& odtFrom, int nMaxCount,
                                                           CContactArray& arrContacts)
{
    const auto pList = CContactList::GetObject(m_nListId);
    if (!pList) return false;
    return RunGuarded(u"CContactListDB::GetContactFutureAvailableForTelephony", [&] {
        const CListSql sql = MailSql();
        std::vector<CContactCategory> arrSkills;
        GetAgentSkillCategories(nAgentId, arrSkills);
        // An agent without skill categories is served the contacts without one.
        const CString strSkills = arrSkills.empty() ? sql(u"qel_datalength({TevSkillCategory})=0")
                                                    : SelectionSetMember(u"{TevSkillCategory}", u"s");
        const CString strText =
            sql(u"SELECT {TevInterview},") + m_strContactColumns + m_strFieldColumns + sql(u",{TevShiftAvailable} FROM {L} WHERE (") +
            sql(u"(({TevAppImportance} IS NULL OR {TevAppAgentId}<=0) OR (({TevAppImportance}>=0 OR {TevCallNow}=1) AND "
                u"({TevQuotaReached}=0") +
            m_strIgnoreQuotaImportanceCondition + u")))" + u" AND (" + m_strIgnoreSkillsPrefix + u" @noskills=1 OR " + strSkills +
            sql(u") AND ({TevMode} IS NULL OR {TevMode} IN (0,1))"
                u" AND ({TevLastTelephonyResult} IS NULL OR {TevLastTelephonyResult}<>0)"
                u" AND ({TevLastWebResult} IS NULL OR {TevLastWebResult}<>0)"
                u" AND ({TevIsOverCallback} IS NULL OR {TevIsOverCallback}=0)"
                u" AND ({TevTimeAvailableUTC} IS NOT NULL AND {TevTimeAvailableUTC}>=@from)"
                u" AND ({TevTelephonyWorkingPriority}>0) AND ({TevInCall} IS NULL OR {TevInCall}=0) ") +
            m_strAppointmentAgentCondition + sql(u") ORDER BY {TevTimeAvailableUTC} LIMIT ") + SqlNumber(std::max(nMaxCount, 0));
        CADOCommand cmd(false);
        // arrSkills must be the same vector that shaped strSkills above, because the text refers
        // to the inputs by name and its skill condition depends on whether the vector is empty.
        BindSelectionInputs(cmd, strText, pList->GetCategorySizesTime(), odtFrom, arrSkills, nAgentId, pList->GetEffectiveTaskId());
        auto pRs = cmd.ExecuteQuery(m_connection);
        for (; pRs && !pRs->IsEOF(); pRs->MoveNext()) {
            CSmartPtr<CContact> pContact(new CContact);
            ReadContact(*pContact, *pRs, -1);
            // TevShiftAvailable is selected last, after the field columns. Their number depends on
            // the list, so the column is found by counting from the end, and nothing may be
            // selected after it.
            pContact->SetShiftAvailable(GetFieldLong(*pRs, static_cast<SHORT>(pRs->GetFieldCount() - 1), 0));
            arrContacts.push_back(pContact);
        }
        if (pRs) pRs->Close();
        return true;
    });
}

// The status of the returned time tells three cases apart: valid is the earliest time, null means
// that no contact qualifies, and invalid means that the query failed and was logged.
COleDateTime CContactListDB::GetNextTimeAvailable(LONG nListId, CADOConnection& connection)
{
    try {
        const CListSql sql = SqlFor(connection, ListTable(nListId));
        CBoundStatement st;
        // Contacts whose time is already past are left out, while one without a time counts as
        // available now. A single such contact therefore makes the result the current second.
        st.m_strText = sql(u"SELECT MIN(COALESCE({TevTimeAvailableUTC},?)) FROM {L} WHERE (COALESCE({TevLastTelephonyResult},1)<>0 "
                           u"AND COALESCE({TevLastWebResult},1)<>0) AND ({TevTelephonyWorkingPriority}>0 OR {TevWebWorkingPriority}>0)"
                           u" AND COALESCE({TevInCall},0)=0 AND ({TevTimeAvailableUTC} IS NULL OR {TevTimeAvailableUTC}>=?)");
        // To the second, as the time is written into the statement.
        const COleDateTime odtNow = CTimeTools::GetCurrentTimeUTC();
        // Dropping a fraction of a second keeps the contacts of the current second in: at
        // 12:00:05.7 a contact due at 12:00:05 would otherwise fail the >= test.
        const COleDateTime odtSecond(odtNow.GetYear(), odtNow.GetMonth(), odtNow.GetDay(), odtNow.GetHour(), odtNow.GetMinute(),
                                     odtNow.GetSecond());
        // The same time is bound twice, once for each marker: as the substitute for NULL and as
        // the lower limit.
        st.AddTime(odtSecond);
        st.AddTime(odtSecond);
        auto pRs = st.Prepare().ExecuteQuery(connection);
        // MIN without GROUP BY returns a row even if no contact matches, with NULL in it. The
        // result starts as null and is replaced only by a valid value, so that case and an empty
        // recordset look the same to the caller.
        COleDateTime odt;
        odt.SetStatus(COleDateTime::null);
        if (pRs && !pRs->IsEOF()) {
            const COleDateTime odtRead = GetFieldDateTime(*pRs, 0);
            if (odtRead.GetStatus() == COleDateTime::valid) odt = odtRead;
        }
        if (pRs) pRs->Close();
        return odt;
    } catch (...) {
        ReportStaticError(nListId, u"CContactListDB::GetNextTimeAvailable");
    }
    COleDateTime odtInvalid;
    odtInvalid.SetStatus(COleDateTime::invalid);
    return odtInvalid;
}

// In each pair, second is the number of appointments and first the number of those important
// enough to count in the quota. Counts are added to what the map already holds, so a caller who
// wants plain counts passes an empty map.
bool CContactListDB::GetCategoryAppointmentCounts(LONG nListId, CADOConnection& connection,
                                                  std::map<CContactCategory, std::pair<LONG, LONG>>& counts)
{
    const auto pList = CContactList::GetObject(nListId);
    if (!pList) return false;
    try {
        const CListSql sql = SqlFor(connection, ListTable(nListId));
        // If no minimum is set, or it is negative, this constant fills the column. It keeps the
        // column positions unchanged, and first grows by 0.
        CString strInQuota(u"0");
        if (const auto pSettings = AppointmentSettings(*pList); pSettings && pSettings->GetIncludeInQuotaImportanceMin() >= 0)
            strInQuota = sql(u"SUM(CASE WHEN {TevAppImportance}>=") + SqlNumber(pSettings->GetIncludeInQuotaImportanceMin()) +
                         u" THEN 1 ELSE 0 END)";
        std::vector<LONG> arrHeld;
        pList->GetHeldContactIds(arrHeld, false);
        // An importance of 0 or more marks a telephony contact as an appointment; NULL fails the
        // comparison and is not counted. A contact with priority 0 still counts if TevCallNow is
        // 1.
        const CString strText =
            sql(u"SELECT {TevQuotaCategory},COUNT(*),") + strInQuota +
            sql(u" FROM {L} WHERE {TevMode}=1 AND {TevAppImportance}>=0 AND COALESCE({TevLastTelephonyResult},1)<>0"
                u" AND COALESCE({TevLastWebResult},1)<>0 AND (COALESCE({TevPriority},1)>0 OR {TevCallNow}=1)"
                u" AND COALESCE({TevInterviewFiltered},0)=0 AND COALESCE({TevDoNotCallListId},0)=0"
                u" AND COALESCE({TevIsOverCallback},0)<>1 AND COALESCE({TevInCall},0)=0") +
            (arrHeld.empty() ? CString() : sql(u" AND {TevInterview} NOT IN (") + SqlNumberList(arrHeld) + u")") +
            sql(u" GROUP BY {TevQuotaCategory}");
        auto pRs = connection.OpenRecordset(strText, ado::adOpenForwardOnly, ado::adLockReadOnly);
        for (; pRs && !pRs->IsEOF(); pRs->MoveNext()) {
            // With a minimum of 3, appointments of importance 0, 1, 3, 4 and 5 add 5 to second and
            // 3 to first.
            std::pair<LONG, LONG>& entry = counts[ReadCategory(*pRs, 0)];
            entry.second += GetFieldLong(*pRs, 1, 0);
            entry.first += GetFieldLong(*pRs, 2, 0);
        }
        if (pRs) pRs->Close();
        return true;
    } catch (...) {
        ReportStaticError(nListId, u"CContactListDB::GetCategoryAppointmentCounts");
    }
    return false;
}
