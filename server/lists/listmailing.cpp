// The mail channel of a list: the next contact to mail, the contacts still to mail per quota category,
// sent, failed, bounced, read and answered mails, and the contacts the mode-switch job moves back to
// telephony. Every value from a caller reaches the statements as a bound parameter or as a number.
#include <functional>

#include "db/dialect.h"
#include "infra/log/applog.h"
#include "model/contacts/contact.h"
#include "model/core/stringtable.h"
#include "model/lists/contactlist.h"
#include "model/lists/contactlistmailingparameters.h"
#include "model/lists/mailingoptions.h"
#include "server/base/qelmessages.h"
#include "server/lists/contactlistdb.h"
#include "server/lists/listsql.h"
#include "tevcmn/timetools.h"

namespace {

// Web results after which a contact is not mailed again: completed, and the closing ones.
constexpr const char16_t* kClosingWebResults = u"0,1002,1004,1005";
// Bound by GetAbandonedWebContacts. The value is absent from kClosingWebResults, so a contact with
// this result can still be chosen for a mail.
constexpr LONG kAbandonedWebResult = 1001;
constexpr LONG kModeTelephony = 1;


// The comma-separated numbers of a caller's text; anything that is no number is passed over.
CString NumberListText(const CString& strText)
{
    // The text is parsed into numbers and written anew, so none of its own characters reach the
    // statement. An empty result makes the caller leave out its IN condition.
    std::vector<LONG> numbers;
    ReadNumberList(strText, u',', numbers);
    CString str;
    for (LONG n : numbers) str += (str.IsEmpty() ? CString() : CString(u",")) + SqlNumber(n);
    return str;
}

// Hours of the soft-bounce retries: the list's own, or the server's when the list sets none.
std::vector<int> BounceRetryDelays(const CContactListBase& list)
{
    // Only the first entry decides: an empty list or one starting with a negative number falls
    // back to the server's delays, while {0,24} counts as the list's own.
    const std::vector<int>& own = list.GetMailingOptions().GetBounceRetryDelays();
    if (!own.empty() && own.front() >= 0) return own;
    return CMailingOptions::GetCurrentOptions().GetBounceRetryDelays();
}

}  // namespace

// Does nothing here. UpdateContactLastResponse calls it when the result of a linked interview
// differs from the one that came back from its statement.
void CContactListDB::OnInterviewResultChanged(LONG, LONG, int) {}

// Needs an open connection, because the dialect is taken from it; the callers therefore use it
// after EnsureConnection or inside RunGuarded. In the templates {L} stands for the list table and
// {M} for the mail table.
CListSql CContactListDB::MailSql() const
{
    return CListSql(m_connection.GetConnection()->GetDbConnection().GetDialect(), m_strListTableName, m_strEmailTableName);
}

// Appends to the vector without clearing it, and returns true for an empty result as well. Errors
// leave as exceptions for the caller's RunGuarded.
bool CContactListDB::ReadContactIds(CBoundStatement& st, std::vector<LONG>& arrContactIds)
{
    auto pRs = st.Prepare().ExecuteQuery(m_connection);
    for (; pRs && !pRs->IsEOF(); pRs->MoveNext()) arrContactIds.push_back(GetFieldLong(*pRs, 0, -1));
    if (pRs) pRs->Close();
    return true;
}

// Builds one statement from fragments: an inner query picks the id of the best contact, an outer
// one reads that contact's columns. Types below 1 are first mails; type n from 1 on is a reminder
// that requires a sent mail of type n-1. False means that no contact qualifies or that an error
// occurred.
bool CContactListDB::GetContactForEmail(const std::vector<CContactCategory>* pCategories, int nMailType,
                                        const COleDateTimeSpan& odtsReminderDelay, bool bIncludeTelephony,
                                        const CString* pstrTelephonyResults, CContact& contact, bool bTestMail,
                                        const COleDateTime& odtReference, const std::vector<LONG>& arrHeldIds)
{
    const CString strCaller(u"CContactListDB::GetContactForEmail");
    std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId);
    if (!pList) return false;
    // No category qualifies: the statement would select nothing.
    const bool bNoCategories = !pCategories || pCategories->empty();
    // A test mail goes on without categories, since both branches below add the category condition
    // for real mails only. This test also keeps addCategories from following a null pointer or
    // writing an empty IN list.
    if (!bTestMail && bNoCategories) return false;
    if (!EnsureConnection(strCaller)) return false;
    try {
        const CListSql sql = MailSql();
        // Parameters are positional: each value must be added in the order in which its question
        // mark appears in the final text. The lambdas below therefore append text and values
        // together.
        CBoundStatement st;
        // In SQL two NULLs are not equal, so the case without a recovery needs its own branch.
        // Mails from before a recovery carry another time and no longer match. The fragment names
        // the alias e and fits only where e is the mail table.
        const CString strSameCycle =
            sql(u"(({L}.{TevLastRecoverUTC} IS NULL AND e.{TevLastRecoverUTC} IS NULL) OR {L}.{TevLastRecoverUTC}=e.{TevLastRecoverUTC})");

        CString strTelephony;
        if (bIncludeTelephony) {
            const CString strResults = pstrTelephonyResults ? NumberListText(*pstrTelephonyResults) : CString();
            strTelephony = sql(u" OR ({L}.{TevMode}=") + SqlNumber(kModeTelephony) + sql(u" AND {L}.{TevTelephonyWorkingPriority}>0");
            // Result and sub-result are packed into one number, so that a single IN tests both:
            // result 12 with sub-result 3 becomes 12003. Without a list the condition is left out,
            // because an empty IN list is not valid SQL, and then the result does not matter.
            if (!strResults.IsEmpty())
                strTelephony += sql(u" AND ({L}.{TevLastTelephonyResult}*1000+{L}.{TevLastTelephonySubResult}) IN (") + strResults + u")";
            strTelephony += u")";
        }
        // Brings the WHERE, so it must precede the fragments that start with AND. The outer
        // parentheses keep those conditions from binding to the last OR branch alone. A NULL mode
        // counts as 0, meaning no mode chosen yet.
        const CString strModeLine =
            sql(u" WHERE (COALESCE({L}.{TevMode},0)=0 OR {L}.{TevMode}=") + SqlNumber(CContact::MODE_WEB) + strTelephony + u")";
        // A contact without a web response passes whatever its result column holds; one with a
        // response passes only if its result is outside the closing list.
        const CString strNotClosed = sql(u" AND ({L}.{TevLastWebResponseUTC} IS NULL OR {L}.{TevLastWebResult} NOT IN (") +
                                     kClosingWebResults + u"))";
        // Unset columns do not block a contact: a NULL priority counts as 1 and a NULL do-not-mail
        // id as 0.
        const CString strUsable = sql(u" AND COALESCE({L}.{TevPriority},1)>0 AND COALESCE({L}.{TevDoNotMailListId},0)=0");

        // The soft bounces of the type over every cycle hold a contact back for the delay its count
        // reaches, and for good once the count passes the last delay.
        const std::vector<int> delays = BounceRetryDelays(*pList);
        auto addHeldBack = [&] {
            st.m_strText += sql(u" UNION SELECT a.{TevInterview} FROM (SELECT {TevInterview},COUNT(*) AS qel_times,MIN({TevTimeUTC}) AS "
                                u"qel_first FROM {M} WHERE {TevState}=") +
                            SqlNumber(mailBouncedSoft) + sql(u" AND {TevType}=") + SqlNumber(nMailType) + sql(u" GROUP BY {TevInterview}) a WHERE ");
            for (size_t i = 0; i < delays.size(); ++i) {
                // The delay runs from the first soft bounce, not the latest. With delays {4,24}
                // and a reference of 12:00, one bounce at 09:00 is later than 08:00 and holds the
                // contact back, one at 07:00 does not; with two bounces the 24 hours apply.
                st.m_strText += u"(a.qel_times=" + SqlNumber(static_cast<LONG>(i + 1)) + u" AND a.qel_first>?) OR ";
                st.AddTime(odtReference - COleDateTimeSpan(0, delays[i], 0, 0));
            }
            // One bounce more than there are delays holds the contact back without a time limit:
            // three bounces for {4,24}. This last term also closes the chain of ORs and keeps the
            // WHERE valid when there are no delays.
            st.m_strText += u"a.qel_times=" + SqlNumber(static_cast<LONG>(delays.size() + 1));
        };
        // A mail of the type in the contact's cycle that is neither failed nor soft-bounced by the time.
        auto addMailed = [&](int nType) {
            // The inner alias e hides the e that a reminder's join adds outside, so strSameCycle
            // refers to the mails of this subquery here.
            st.m_strText += sql(u" AND {L}.{TevInterview} NOT IN (SELECT e.{TevInterview} FROM {M} e WHERE e.{TevInterview}={L}.{TevInterview}");
            // First mails pass -1, so that a mail of whatever type in the current cycle blocks
            // them; a reminder looks at its own type only.
            if (nType >= 0) st.m_strText += sql(u" AND e.{TevType}=") + SqlNumber(nType);
            st.m_strText += u" AND " + strSameCycle + sql(u" AND ((e.{TevState}<>") + SqlNumber(mailFailed) + sql(u" AND e.{TevState}<>") +
                            SqlNumber(mailBouncedSoft) + sql(u") OR e.{TevTimeUTC}>?)");
            // A failed or soft-bounced mail still blocks while it is later than the reference: one
            // of 10:00 blocks at a reference of 09:00, but not at 11:00. This lets a run pass over
            // contacts that failed after its reference time.
            st.AddTime(odtReference);
            // The UNION must come before the closing parenthesis, so that its ids join the same
            // NOT IN list.
            addHeldBack();
            st.m_strText += u")";
        };
        // Categories are bound one by one, with a question mark for each. The list must not be
        // empty, which the test at the start ensures for real mails.
        auto addCategories = [&] {
            st.m_strText += sql(u" AND {L}.{TevQuotaCategory} IN (");
            for (size_t i = 0; i < pCategories->size(); ++i) {
                st.m_strText += i ? u",?" : u"?";
                st.AddCategory((*pCategories)[i]);
            }
            st.m_strText += u")";
        };

        st.m_strText = sql(u"SELECT {L}.{TevInterview} FROM {L}");
        // A first mail starts from the list table alone. For a test mail only mode, priority and
        // the do-not-mail mark count, so a contact already mailed or finished can be used again.
        if (nMailType < 1) {
            st.m_strText += strModeLine + strUsable;
            if (!bTestMail) {
                addMailed(-1);
                st.m_strText += strNotClosed;
                addCategories();
            }
        } else {
            // A reminder joins the sent mail of the preceding type from the same cycle: type 2
            // needs a sent type 1. The mode line ends the ON condition and opens the WHERE, so its
            // place in this chain matters.
            st.m_strText += sql(u" INNER JOIN {M} e ON {L}.{TevInterview}=e.{TevInterview} AND ") + strSameCycle + strModeLine +
                            sql(u" AND e.{TevTimeUTC}<? AND e.{TevType}=") + SqlNumber(nMailType - 1) + sql(u" AND e.{TevState}=") +
                            SqlNumber(mailSent);
            // Must be added before addMailed, whose marks follow this one in the text. The delay
            // is measured back from the current time: with two days, the preceding mail must be
            // more than 48 hours old.
            st.AddTime(CTimeTools::GetCurrentTimeUTC() - odtsReminderDelay);
            addMailed(nMailType);
            st.m_strText += strNotClosed + strUsable;
            // A test reminder drops only the category condition; the preceding mail, its age and
            // the other checks still apply.
            if (!bTestMail) addCategories();
        }
        // The caller's held ids are left out of the choice. They are numbers and can be written
        // into the text; an empty vector must skip this, as NOT IN () is not valid SQL.
        if (!arrHeldIds.empty()) {
            st.m_strText += sql(u" AND {L}.{TevInterview} NOT IN (");
            for (size_t i = 0; i < arrHeldIds.size(); ++i) st.m_strText += (i ? CString(u",") : CString()) + SqlNumber(arrHeldIds[i]);
            st.m_strText += u")";
        }
        // Equal priorities go to the lowest id, so that a choice is repeatable.
        st.m_strText += sql(u" ORDER BY {L}.{TevWebWorkingPriority} DESC,{L}.{TevInterview} LIMIT 1");
        // The text built so far becomes a scalar subquery, which LIMIT 1 keeps to a single id. If
        // it finds none, the comparison is with NULL and no row comes back. The new outer part has
        // no question marks, so the order of the parameters stays right.
        st.m_strText = sql(u"SELECT {TevInterview},") + m_strContactColumns + m_strFieldColumns + sql(u" FROM {L} WHERE {TevInterview}=(") +
                       st.m_strText + u")";

        auto pRs = st.Prepare().ExecuteQuery(m_connection);
        if (!pRs || pRs->IsEOF()) return false;
        ReadContact(contact, *pRs, -1);
        pRs->Close();
        return true;
    } catch (const _com_error& e) {
        // Here "not found" is an ordinary answer: it is neither reported nor a reason to close the
        // connections.
        if (e.Error() == DB_E_NOTFOUND) return false;
        ReportCaughtError(strCaller);
    } catch (...) {
        // Only a database error closes the connections.
        if (ReportCaughtError(strCaller).IsEmpty()) return false;
    }
    CloseConnections(true);
    return false;
}

// Counts the contacts still to mail by joining the mails already sent and keeping the rows without
// a match. The caller's map is cleared only after the query has run, so an error before that
// leaves its old contents.
bool CContactListDB::GetQuotaCategorySizeMailing(int nMailType, const COleDateTimeSpan& odtsReminderDelay, bool bIncludeTelephony,
                                                 const std::set<std::pair<SHORT, SHORT>>& telephonyResults,
                                                 std::map<CContactCategory, LONG>& sizes)
{
    if (!CContactList::GetObject(m_nListId)) return false;
    return RunGuarded(u"CContactListDB::GetQuotaCategorySizeMailing", [&] {
        const CListSql sql = MailSql();
        CBoundStatement st;
        // A first mail may go to contacts with no mode yet, a reminder only to those in web mode,
        // unless telephony is included below.
        CString strMode = nMailType >= 1 ? sql(u"{L}.{TevMode}=") + SqlNumber(CContact::MODE_WEB)
                                         : sql(u"(COALESCE({L}.{TevMode},0)=0 OR {L}.{TevMode}=") + SqlNumber(CContact::MODE_WEB) + u")";
        if (bIncludeTelephony) {
            CString strResults;
            // Packed as in GetContactForEmail: the pair (12,3) becomes 12003, to match the
            // expression in the IN condition below.
            for (const auto& [nResult, nSub] : telephonyResults)
                strResults += (strResults.IsEmpty() ? CString() : CString(u",")) + SqlNumber(LONG(nResult) * 1000 + nSub);
            strMode = u"(" + strMode + sql(u" OR ({L}.{TevMode}=") + SqlNumber(kModeTelephony) + sql(u" AND {L}.{TevTelephonyWorkingPriority}>0") +
                      (strResults.IsEmpty()
                           ? CString()
                           : sql(u" AND ({L}.{TevLastTelephonyResult}*1000+{L}.{TevLastTelephonySubResult}) IN (") + strResults + u")") +
                      u"))";
        }
        // A result of 0 on either channel takes the contact out of the count, while a NULL result
        // is read as 1 and stays in. Unlike in GetContactForEmail, the web working priority must
        // be above 0.
        const CString strWhere = strMode +
                                 sql(u" AND COALESCE({L}.{TevLastTelephonyResult},1)<>0 AND COALESCE({L}.{TevLastWebResult},1)<>0"
                                     u" AND {L}.{TevWebWorkingPriority}>0 AND ") +
                                 m_strEmailPresentCondition;
        // Joins mails with state 0 from the contact's current cycle under the given alias. The
        // conditions belong in the ON part: in the WHERE they would remove the unmatched rows that
        // the callers look for.
        auto join = [&](const char16_t* pszAlias, const CString& strTypeCondition) {
            const CString a(pszAlias);
            return sql(u" LEFT JOIN {M} ") + a + sql(u" ON {L}.{TevInterview}=") + a + sql(u".{TevInterview} AND ") + a +
                   sql(u".{TevType}") + strTypeCondition + u" AND " + a + sql(u".{TevState}=0 AND (({L}.{TevLastRecoverUTC} IS NULL AND ") + a +
                   sql(u".{TevLastRecoverUTC} IS NULL) OR {L}.{TevLastRecoverUTC}=") + a + sql(u".{TevLastRecoverUTC})");
        };
        // Later types count as mailed too: for type 1, a sent type 1 or type 2 rules the contact
        // out. A negative type is treated as 0.
        st.m_strText = sql(u"SELECT {L}.{TevQuotaCategory},COUNT(*) FROM {L}") + join(u"m", u">=" + SqlNumber(nMailType < 1 ? 0 : nMailType));
        if (nMailType < 1) {
            st.m_strText += sql(u" WHERE m.{TevInterview} IS NULL AND (") + strWhere + u")";
        } else {
            // Whole minutes of the delay since the previous mail, counted as the database counts minute boundaries.
            const LONG nDelayMinutes = static_cast<LONG>(odtsReminderDelay.GetTotalMinutes());
            // A contact without the preceding mail has a NULL time here, so the comparison is not
            // true and the row drops out despite the LEFT JOIN. A delay of two hours gives 120,
            // and the difference must exceed it, so 121 is the first value that passes.
            st.m_strText += join(u"pm", u"=" + SqlNumber(nMailType - 1)) + sql(u" WHERE m.{TevInterview} IS NULL AND ") +
                            sql.Dialect().DateDiff(CString(u"minute"), sql(u"pm.{TevTimeUTC}"), CString(u"?")) + u">" +
                            SqlNumber(nDelayMinutes) + u" AND (" + strWhere + u")";
            st.AddTime(CTimeTools::GetCurrentTimeUTC());
        }
        st.m_strText += sql(u" GROUP BY {L}.{TevQuotaCategory}");
        auto pRs = st.Prepare().ExecuteQuery(m_connection);
        sizes.clear();
        for (; pRs && !pRs->IsEOF(); pRs->MoveNext()) {
            CContactCategory category;
            const _variant_t v = GetFieldVariant(*pRs, 0);
            // A NULL category is not a byte array and leaves the object as constructed; its count
            // is then stored under that key.
            if (v.vt == (VT_ARRAY | VT_UI1)) category.SetBytes(v.GetBytes().data(), v.GetBytes().size());
            sizes[category] = GetFieldLong(*pRs, 1, 0);
        }
        if (pRs) pRs->Close();
        return true;
    });
}

// Records the outcome of one mail through a prepared statement. True means that exactly one row
// was reported as changed; another count returns false but keeps the connections open, which only
// an exception closes.
bool CContactListDB::UpdateContactEmailInfo(const CContactBase& contact, int nMailType, const COleDateTime& odtTime, int nState)
{
    const CString strCaller(u"CContactListDB::UpdateContactEmailInfo");
    if (!EnsureConnection(strCaller)) return false;
    try {
        const _variant_t address = contact.GetFieldValue(contact.GetEmailFieldIndex());
        // A missing or non-text address is passed on as an empty string.
        const CString strAddress = address.vt == VT_BSTR ? address.GetString() : CString();
        const COleDateTime& odtRecover = contact.GetRecoverTime();
        const bool bNoRecover = odtRecover.GetStatus() != COleDateTime::valid;
        CADOCommand& cmd = GetStatement(stmtUpdateEmailInfo);
        // The index counts up with each call, so these calls must stay in the order of the
        // statement's marks. Contact, type, address, time and state recur because each mark needs
        // its own value.
        SHORT n = 0;
        auto recover = [&] {
            if (bNoRecover)
                cmd.SetParameterNull(n++);
            else
                cmd.SetParameterDateTime(n++, odtRecover);
        };
        cmd.SetParameterDateTime(n++, odtTime);
        cmd.SetParameterString(n++, strAddress);
        cmd.SetParameterLong(n++, nState);
        cmd.SetParameterLong(n++, contact.GetId());
        cmd.SetParameterLong(n++, nMailType);
        // Tells the statement that the recover time bound next is NULL, a case that an SQL
        // equality cannot match.
        cmd.SetParameterLong(n++, bNoRecover ? 1 : 0);
        recover();
        cmd.SetParameterLong(n++, contact.GetId());
        cmd.SetParameterLong(n++, nMailType);
        cmd.SetParameterString(n++, strAddress);
        cmd.SetParameterDateTime(n++, odtTime);
        cmd.SetParameterLong(n++, nState);
        recover();
        cmd.SetParameterLong(n++, nState);
        // NULL is passed for a contact that already has a mode; only one without a mode brings web
        // mode along.
        if (contact.GetMode() > 0)
            cmd.SetParameterNull(n++);
        else
            cmd.SetParameterLong(n++, CContact::MODE_WEB);
        cmd.SetParameterLong(n++, contact.GetId());
        return cmd.Execute(m_connection) == 1;
    } catch (...) {
        ReportCaughtError(strCaller);
    }
    CloseConnections(true);
    return false;
}

bool CContactListDB::SetEmailBounced(LONG nContactId, int nMailType, bool bHard)
{
    const CString strCaller(u"CContactListDB::SetEmailBounced");
    return RunGuarded(strCaller, [&] {
        const CListSql sql = MailSql();
        CBoundStatement st;
        // Only the latest mail of this type is marked, so earlier ones keep their state.
        st.m_strText = sql(u"UPDATE {M} SET {TevState}=? WHERE {TevInterview}=? AND {TevType}=? AND {TevTimeUTC}=(SELECT MAX({TevTimeUTC}) "
                           u"FROM {M} WHERE {TevInterview}=? AND {TevType}=?)");
        st.AddLong(bHard ? mailBouncedHard : mailBouncedSoft);
        // The pair of contact and type is bound twice, once for the outer condition and once for
        // the subquery.
        for (int i = 0; i < 2; ++i) {
            st.AddLong(nContactId);
            st.AddLong(nMailType);
        }
        if (st.Prepare().Execute(m_connection) > 0) return true;
        // No row changed means that no such mail is recorded, which is reported as an error. The
        // list may be gone by now; the text then has an empty name.
        std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId);
        CString strText;
        strText.Format(u"Could not set mail status to bounced for list %s (ID %ld), contact ID %ld.",
                       pList ? pList->GetName().GetString() : u"", m_nListId, nContactId);
        ReportDatabaseError(strCaller, strText);
        return false;
    });
}

// Works in two steps: it looks up the latest mail of the type, then raises the read count of that
// row. An error in either step is reported under its own number and does not reach the caller.
void CContactListDB::UpdateContactMailRead(LONG nContactId, int nMailType, const COleDateTime& odtRead)
{
    const CString strCaller(u"CContactListDB::UpdateContactMailRead");
    if (!EnsureConnection(strCaller)) return;
    const CListSql sql = MailSql();
    // Stays invalid when no mail is found, which is what the test after the query relies on.
    COleDateTime odtMail = NullDateTime();
    LONG nReadCount = 0;
    try {
        CBoundStatement st;
        st.m_strText = sql(u"SELECT {TevTimeUTC},{ReadCount} FROM {M} WHERE {TevInterview}=? AND {TevType}=? ORDER BY {TevTimeUTC} DESC LIMIT 1");
        st.AddLong(nContactId);
        st.AddLong(nMailType);
        auto pRs = st.Prepare().ExecuteQuery(m_connection);
        if (pRs && !pRs->IsEOF()) {
            odtMail = GetFieldDateTime(*pRs, 0, NullDateTime());
            nReadCount = GetFieldLong(*pRs, 1, 0);
        }
        if (pRs) pRs->Close();
    } catch (const _com_error& e) {
        if (e.Error() != DB_E_NOTFOUND) ReportCaughtError(u"CContactListDB::UpdateContactMailRead(1)");
        return;
    } catch (...) {
        ReportCaughtError(u"CContactListDB::UpdateContactMailRead(1)");
        return;
    }
    if (odtMail.GetStatus() != COleDateTime::valid) {
        if (CAppLog* pLog = GetAppLog())
            pLog->LogError(u"Could not set email read: Email could not be found. List: %ld, Contact: %ld, Email: %d.", m_nListId,
                           nContactId, nMailType);
        return;
    }
    try {
        CBoundStatement st;
        // The row is found again by contact and mail time, with the time bound just as it was
        // read.
        st.m_strText = sql(u"UPDATE {M} SET {ReadCount}=?,{LastReadTimeUTC}=? WHERE {TevInterview}=? AND {TevTimeUTC}=?");
        // A NULL count was read as 0, so the first read stores 1.
        st.AddLong(nReadCount + 1);
        st.AddTime(odtRead);
        st.AddLong(nContactId);
        st.AddTime(odtMail);
        st.Prepare().Execute(m_connection);
    } catch (...) {
        ReportCaughtError(u"CContactListDB::UpdateContactMailRead(2)");
    }
}

// Writes a web answer to three places in turn: the latest mail, the data behind the prepared
// statement and the contact's row in the list. Other channels are ignored.
void CContactListDB::UpdateContactLastResponse(LONG nSurveyId, LONG nContactId, int nChannel, SHORT nResult,
                                               const COleDateTime& odtResponse, LONG nOffset)
{
    if (nChannel != CContact::MODE_WEB) return;
    if (!EnsureConnection(u"CContactListDB::UpdateContactLastResponse")) return;
    if (!CContactList::GetObject(m_nListId)) return;
    const CListSql sql = MailSql();
    const bool bResult = nResult != kNoResult;
    // Each step fails alone and reports under its own name.
    auto step = [&](const char16_t* pszName, const std::function<void()>& fn) {
        try {
            fn();
        } catch (...) {
            ReportCaughtError(pszName);
        }
    };
    step(u"CContactListDB::UpdateContactLastResponse1", [&] {
        CBoundStatement read;
        // Picks the mail of the newest cycle and, within it, the highest type, so the answer is
        // credited to the last reminder rather than the first mail.
        read.m_strText = sql(u"SELECT {TevTimeUTC},{ReadCount} FROM {M} WHERE {TevInterview}=? ORDER BY {TevLastRecoverUTC} DESC,{TevType} DESC LIMIT 1");
        read.AddLong(nContactId);
        auto pRs = read.Prepare().ExecuteQuery(m_connection);
        // Leaves this step only; for a contact without a mail the next two still run.
        if (!pRs || pRs->IsEOF()) return;
        const COleDateTime odtMail = GetFieldDateTime(*pRs, 0, NullDateTime());
        const bool bRead = GetFieldLong(*pRs, 1, 0) > 0;
        pRs->Close();
        CBoundStatement st;
        // An answer without a recorded read shows that the mail was read.
        st.m_strText = sql(bRead ? u"UPDATE {M} SET " : u"UPDATE {M} SET {ReadCount}=1,{LastReadTimeUTC}=?,");
        // The read time's mark stands at the front of the SET list, so its value must be added
        // before the response's.
        if (!bRead) st.AddTime(odtResponse);
        st.m_strText += sql(u"{LastResponseTimeUTC}=?,{LastResponseUTCOffsetRespondent}=?,{LastResult}=? WHERE {TevInterview}=? AND {TevTimeUTC}=?");
        st.AddTime(odtResponse);
        st.AddLong(nOffset);
        st.AddLong(nResult);
        st.AddLong(nContactId);
        st.AddTime(odtMail);
        st.Prepare().Execute(m_connection);
    });
    step(u"CContactListDB::UpdateContactLastResponse2", [&] {
        CADOCommand& cmd = GetStatement(stmtUpdateLastWebResponse);
        cmd.SetParameterLong(0, CContact::MODE_WEB);
        cmd.SetParameterDateTime(1, odtResponse);
        cmd.SetParameterLong(2, nOffset);
        if (bResult)
            cmd.SetParameterLong(3, nResult);
        else
            cmd.SetParameterNull(3);
        cmd.SetParameterLong(4, nSurveyId);
        // Parameters 5 and 6 go in as -1 and are read back after the call, so -1 remains
        // recognisable as no value.
        cmd.SetParameterLong(5, -1);
        cmd.SetParameterLong(6, -1);
        cmd.SetParameterLong(7, nContactId);
        if (cmd.Execute(m_connection) != 1) return;
        const LONG nStoredResult = LongFromVariant(cmd.GetParameterValue(5), -1);
        const LONG nInterviewId = LongFromVariant(cmd.GetParameterValue(6), -1);
        // Called only for a linked interview and a real change: a stored 1001 and a new 0 lead to
        // the call, 0 and 0 do not.
        if (nInterviewId > 0 && bResult && nResult != nStoredResult) OnInterviewResultChanged(nSurveyId, nInterviewId, nResult);
    });
    step(u"CContactListDB::UpdateContactLastResponse3", [&] {
        CBoundStatement st;
        // An answer on the web moves the contact to web mode, whichever mode it had before.
        st.m_strText = sql(u"UPDATE {L} SET {TevMode}=?,{TevLastWebResponseUTC}=?,{TevLastWebResponseUTCOffsetRespondent}=?");
        st.AddLong(CContact::MODE_WEB);
        st.AddTime(odtResponse);
        st.AddLong(nOffset);
        // Without a result the column is left out, so the previous web result is kept.
        if (bResult) {
            st.m_strText += sql(u",{TevLastWebResult}=?");
            st.AddLong(nResult);
        }
        st.m_strText += sql(u" WHERE {TevInterview}=?");
        st.AddLong(nContactId);
        st.Prepare().Execute(m_connection);
    });
}

int CContactListDB::GetCountContactsMailed(int nMailType)
{
    // Remains -1 if the query fails, which tells an error from a count of 0.
    int nCount = -1;
    RunGuarded(u"CContactListDB::GetCountContactsMailed", [&] {
        const CListSql sql = MailSql();
        CBoundStatement st;
        // Only mails of the contact's current cycle count; those sent before a recovery carry
        // another recover time and drop out.
        st.m_strText = sql(u"SELECT COUNT(e.{TevInterview}) FROM {M} e INNER JOIN {L} ON e.{TevInterview}={L}.{TevInterview} AND "
                           u"((e.{TevLastRecoverUTC} IS NULL AND {L}.{TevLastRecoverUTC} IS NULL) OR e.{TevLastRecoverUTC}={L}.{TevLastRecoverUTC})"
                           u" WHERE e.{TevType}=? AND e.{TevState}=0");
        st.AddLong(nMailType);
        auto pRs = st.Prepare().ExecuteQuery(m_connection);
        nCount = pRs && !pRs->IsEOF() ? GetFieldLong(*pRs, 0, 0) : 0;
        if (pRs) pRs->Close();
        return true;
    });
    CloseConnections(false);
    return nCount;
}

int CContactListDB::GetLastMailTypeForContact(LONG nContactId)
{
    const CString strCaller(u"CContactListDB::GetLastMailTypeForContact");
    if (!EnsureConnection(strCaller)) return -1;
    try {
        const CListSql sql = MailSql();
        CBoundStatement st;
        // The latest sent mail by time, from whichever cycle; failed and bounced ones are passed
        // over.
        st.m_strText = sql(u"SELECT {TevType} FROM {M} WHERE {TevInterview}=? AND {TevState}=? ORDER BY {TevTimeUTC} DESC LIMIT 1");
        st.AddLong(nContactId);
        st.AddLong(mailSent);
        auto pRs = st.Prepare().ExecuteQuery(m_connection);
        if (!pRs || pRs->IsEOF()) return -1;
        const int nType = GetFieldInt(*pRs, 0, 0);
        pRs->Close();
        return nType;
    } catch (const _com_error& e) {
        if (e.Error() != DB_E_NOTFOUND) ReportCaughtError(u"CContactListDB::GetLastMailTypeForContact(1)");
    } catch (...) {
        ReportCaughtError(u"CContactListDB::GetLastMailTypeForContact(1)");
    }
    // Reached after an error; the caller gets the same -1 as for a contact without a sent mail.
    return -1;
}

// Deletes the filtered-out marks of the current cycle, because such a row counts as a mail in
// GetContactForEmail and would keep the contact from being chosen.
void CContactListDB::ResetNumbersWhichFailedDynamicFilter(int bReminder, int nNumber)
{
    RunGuarded(u"CContactListDB::ResetNumbersWhichFailedDynamicFilter", [&] {
        const CListSql sql = MailSql();
        CBoundStatement st;
        st.m_strText = sql(u"DELETE FROM {M} WHERE {TevState}=? AND {TevType}=? AND EXISTS (SELECT 1 FROM {L} WHERE {L}.{TevInterview}={M}.{TevInterview}"
                           u" AND (({M}.{TevLastRecoverUTC} IS NULL AND {L}.{TevLastRecoverUTC} IS NULL) OR {M}.{TevLastRecoverUTC}={L}.{TevLastRecoverUTC}))");
        st.AddLong(mailFilteredOut);
        // The number matters for reminders only: (1,2) clears type 2, while (0,2) clears type 0,
        // the first mail.
        st.AddLong(bReminder == 1 ? nNumber : 0);
        st.Prepare().Execute(m_connection);
        return true;
    });
}

bool CContactListDB::GetAbandonedWebContacts(const COleDateTime& odtBefore, std::vector<LONG>& arrContactIds)
{
    return RunGuarded(u"CContactListDB::GetAbandonedWebContacts", [&] {
        const CListSql sql = MailSql();
        CBoundStatement st;
        // A contact whose response time is NULL or exactly odtBefore is not returned.
        st.m_strText = sql(u"SELECT {TevInterview} FROM {L} WHERE {TevMode}=? AND {TevLastWebResult}=? AND {TevLastWebResponseUTC}<?");
        st.AddLong(CContact::MODE_WEB);
        st.AddLong(kAbandonedWebResult);
        st.AddTime(odtBefore);
        return ReadContactIds(st, arrContactIds);
    });
}

bool CContactListDB::GetMailedContactsNoReply(const COleDateTime& odtBefore, std::vector<LONG>& arrContactIds)
{
    return RunGuarded(u"CContactListDB::GetMailedContactsNoReply", [&] {
        const CListSql sql = MailSql();
        CBoundStatement st;
        // The subquery finds each contact's highest sent type, and only that mail is tested. With
        // type 0 sent on day 1 and type 1 on day 8, a limit of day 5 does not return the contact,
        // since the reminder is still too recent.
        st.m_strText = sql(u"WITH qel_last(qel_id,qel_type) AS (SELECT {TevInterview},MAX({TevType}) FROM {M} WHERE {TevState}=0 GROUP BY {TevInterview})"
                           u" SELECT m.{TevInterview} FROM {M} m INNER JOIN qel_last ON m.{TevInterview}=qel_last.qel_id AND m.{TevType}=qel_last.qel_type"
                           u" WHERE m.{LastResponseTimeUTC} IS NULL AND m.{TevTimeUTC}<?");
        st.AddTime(odtBefore);
        return ReadContactIds(st, arrContactIds);
    });
}
