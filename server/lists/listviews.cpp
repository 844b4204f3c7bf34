/*
 * Builds the four database views that join the tables of many contact lists, so that one query can
 * read all lists. VerifyViews reads the header stored with an existing view and rebuilds only if
 * the program version or the set of lists no longer fits. Each view is put together from one
 * SELECT per list, written in a fixed template, filled in with the list's fields and translated to
 * the SQL of SQLite or PostgreSQL. The lists view also gets a trigger that carries updates back to
 * the list tables. The members filled by VerifyViews must be set before the single views are
 * built.
 */
#include "server/lists/listviews.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "db/ado/adocommand.h"
#include "db/ado/adodatabase.h"
#include "db/dbconnection.h"
#include "db/dialect.h"
#include "infra/log/applog.h"
#include "model/core/qxsharedapp.h"
#include "model/core/versioninfo.h"
#include "model/lists/contactlist.h"
#include "server/lists/contactlistdb.h"
#include "tevcmn/timetools.h"

namespace {

// The branches as the original database wrote them; TranslateBranch turns them into the dialect's SQL.
constexpr const char16_t* kBranchListsNoDerivation =
    u"\tSELECT %ld AS TevListId,TevInterview,%s AS TevTelephone%s,%s AS TevCLI,%s AS TevEmail\t\t,TevSurveyId,TevSurveyPosition,"
    u"TevSurveyInterviewId,TevSurveyInterviewState\t\t,TevAppManual,TevAppTimeUTC,DateAdd(s,%ld,TevAppTimeUTC) TevAppTime,"
    u"TevAppImportance,TevAppMessage,TevAppAgentId,TevAppForAgentOnly,TevCallAcknowledgementMessage\t\t,TevPriority,TevCallNow,"
    u"TevQuotaCategory,TevSkillCategory,TevQuotaReached,TevOrderPriority,TevDoNotCallListId,TevDoNotMailListId\t\t,TevMode,"
    u"TevTimeZoneId,TevInCall,TevDerivation,TevLastRecoverUTC,DateAdd(s, %ld, TevLastRecoverUTC) TevRecover,TevIsOverCallback,"
    u"TevCallCount,TevTimeAvailableUTC,DateAdd(s,%ld, TevTimeAvailableUTC) TevTimeAvailable,TevShiftAvailable\t\t,"
    u"TevLastTelephonyResponseUTC,TevLastTelephonyResponseUTCOffsetAgent,TevLastTelephonyResponseUTCOffsetRespondent,"
    u"TevLastTelephonyShift,TevLastTelephonyShiftPercentage\t\t,TevLastTelephonyResult,TevLastTelephonySubResult,"
    u"TevTelephonyWorkingPriority,TevCallbackMinutesSuspended\t\t,TevLastWebResponseUTC,TevLastWebResponseUTCOffsetRespondent,"
    u"TevLastWebResult,TevWebWorkingPriority\t\tFROM TevList%ld\n";
// The placeholders are list id, telephone expression, CLI, e-mail, three times the local UTC
// offset in seconds, and the id again for the table name. UNION ALL matches columns by position,
// so a column added here appears in the same place for each list. The two response times are
// shifted by the respondent's offset stored in the row, not by the local one.
constexpr const char16_t* kBranchLists =
    u"\tSELECT %ld AS TevListId,TevInterview,%s AS TevTelephone,%s AS TevCLI,%s AS TevEmail\t\t,TevSurveyId,TevSurveyPosition,"
    u"TevSurveyInterviewId,TevSurveyInterviewState\t\t,TevAppManual,TevAppTimeUTC,DateAdd(s,%ld,TevAppTimeUTC) TevAppTime,"
    u"TevAppImportance,TevAppMessage,TevAppAgentId,TevAppForAgentOnly,TevCallAcknowledgementMessage\t\t,TevPriority,TevCallNow,"
    u"TevQuotaCategory,TevSkillCategory,TevQuotaReached,TevOrderPriority,TevDoNotCallListId,TevDoNotMailListId\t\t,TevMode,"
    u"TevTimeZoneId,TevInCall,TevDerivation,TevLastRecoverUTC,DateAdd(s,%ld,TevLastRecoverUTC) TevRecover,TevIsOverCallback,"
    u"TevCallCount,TevTimeAvailableUTC,DateAdd(s,%ld,TevTimeAvailableUTC)TevTimeAvailable,TevShiftAvailable\t\t,"
    u"TevLastTelephonyResponseUTC,TevLastTelephonyResponseUTCOffsetAgent,DateAdd(s,TevLastTelephonyResponseUTCOffsetRespondent,"
    u"TevLastTelephonyResponseUTC) TevLastTelephonyResponse,TevLastTelephonyResponseUTCOffsetRespondent,TevLastTelephonyShift,"
    u"TevLastTelephonyShiftPercentage\t\t,TevLastTelephonyResult,TevLastTelephonySubResult,TevTelephonyWorkingPriority,"
    u"TevCallbackMinutesSuspended\t\t,TevLastWebResponseUTC,TevLastWebResponseUTCOffsetRespondent,DateAdd(s,"
    u"TevLastWebResponseUTCOffsetRespondent,TevLastWebResponseUTC)TevLastWebResponse,TevLastWebResult,TevWebWorkingPriority\t\t"
    u"FROM TevList%ld\n";
// Filled with list id, local offset and list id. TevTime uses the offset stored with the call, and
// only TevRecover uses the local one.
constexpr const char16_t* kBranchCalls =
    u"\tSELECT %ld as TevListId,TevInterview,TevTelephone,TevTimeUTC,TevUTCOffsetAgent,TevUTCOffsetRespondent,"
    u"DATEADD(s,TevUTCOffsetRespondent,TevTimeUTC) AS TevTime,TevShift,TevState,TevSubState,AgentID,CallID,TevDerivation,"
    u"TevLastRecoverUTC,DATEADD(s,%ld,TevLastRecoverUTC) AS TevRecover FROM TevCall%ld\n";
// Takes list id, the local offset twice, and the list id for the table name.
constexpr const char16_t* kBranchEmails =
    u"\tSELECT %ld as TevListId,TevInterview,TevType,TevEmail,TevTimeUTC,DATEADD(s,%ld,TevTimeUTC) AS TevTime,TevState,"
    u"TevLastRecoverUTC,DATEADD(s,%ld,TevLastRecoverUTC) AS TevRecover,ReadCount,LastReadTimeUTC,LastResponseTimeUTC,LastResult "
    u"FROM TevEmail%ld\n";

// The columns of TevLists that an update writes back unchanged into the list table, in the trigger's order.
constexpr const char16_t* kTriggerColumns[] = {
    u"TevSurveyId", u"TevSurveyPosition", u"TevSurveyInterviewId", u"TevSurveyInterviewState", u"TevAppManual", u"TevAppTimeUTC",
    u"TevAppImportance", u"TevAppMessage", u"TevAppAgentId", u"TevAppForAgentOnly", u"TevCallAcknowledgementMessage",
    u"TevPriority", u"TevCallNow", u"TevQuotaCategory", u"TevSkillCategory", u"TevQuotaReached", u"TevOrderPriority",
    u"TevDoNotCallListId", u"TevDoNotMailListId", u"TevMode", u"TevTimeZoneId", u"TevInCall", u"TevDerivation",
    u"TevLastRecoverUTC", u"TevIsOverCallback", u"TevCallCount", u"TevTimeAvailableUTC", u"TevShiftAvailable",
    u"TevLastTelephonyResponseUTC", u"TevLastTelephonyResponseUTCOffsetAgent", u"TevLastTelephonyResponseUTCOffsetRespondent",
    u"TevLastTelephonyShift", u"TevLastTelephonyShiftPercentage", u"TevLastTelephonyResult", u"TevLastTelephonySubResult",
    u"TevTelephonyWorkingPriority", u"TevCallbackMinutesSuspended", u"TevLastWebResponseUTC",
    u"TevLastWebResponseUTCOffsetRespondent", u"TevLastWebResult", u"TevWebWorkingPriority"};

// Decides which words TranslateBranch leaves bare. A word that is not listed here is quoted as a
// name, so a template that starts to use, say, WHERE needs it added to this list.
bool IsKeyword(const std::u16string& strWord)
{
    static const char* const s_keywords[] = {"SELECT", "AS", "FROM", "NULL", "CASE", "WHEN", "THEN", "ELSE", "END", "UNION", "ALL"};
    std::string upper;
    // The narrowing cast loses nothing for the words TranslateBranch passes, since they consist of
    // ASCII letters, digits and underscores.
    for (char16_t ch : strWord) upper += static_cast<char>(ch >= u'a' && ch <= u'z' ? ch - 32 : ch);
    for (const char* psz : s_keywords)
        if (upper == psz) return true;
    return false;
}

bool IsWordStart(char16_t ch)
{
    return (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') || ch == u'_';
}

bool IsWordChar(char16_t ch)
{
    return IsWordStart(ch) || (ch >= u'0' && ch <= u'9');
}

// Text made up only of blanks, tabs and line breaks gives an empty string. Past that check a last
// character is sure to be found.
std::u16string Trim(const std::u16string& s)
{
    const size_t nFirst = s.find_first_not_of(u" \t\n");
    if (nFirst == std::u16string::npos) return std::u16string();
    return s.substr(nFirst, s.find_last_not_of(u" \t\n") - nFirst + 1);
}

// A branch written in the original's form in the dialect's SQL: names become quoted identifiers, a
// bracketed name the quoted field, DateAdd(s,n,date) the dialect's date arithmetic with its alias.
CString TranslateBranch(const CDbDialect& dialect, const std::u16string& s)
{
    // One pass from left to right; each turn of the loop handles one piece, a bracketed name, a
    // single sign or number, or a word, and moves i behind it.
    std::u16string out;
    size_t i = 0;
    while (i < s.size()) {
        const char16_t ch = s[i];
        // Brackets protect field names that users choose: [Phone no] is quoted as one name, and a
        // field called [From] is not taken for a keyword. The text must contain the closing
        // bracket.
        if (ch == u'[') {
            const size_t nEnd = s.find(u']', i);
            out += dialect.QuoteIdentifier(CString(s.substr(i + 1, nEnd - i - 1))).str();
            i = nEnd + 1;
            continue;
        }
        // The loop tests ch, the first character, which does not change. A comma is therefore
        // copied once, while 3600 runs on to its last digit.
        if (!IsWordStart(ch)) {
            // A number stays whole, digits of names included.
            do {
                out += s[i++];
            } while (i < s.size() && ch >= u'0' && ch <= u'9' && IsWordChar(s[i]));
            continue;
        }
        size_t nEnd = i;
        while (nEnd < s.size() && IsWordChar(s[nEnd])) ++nEnd;
        const std::u16string strWord = s.substr(i, nEnd - i);
        i = nEnd;
        std::u16string upper;
        for (char16_t c : strWord) upper += (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
        // The arguments end at the first closing bracket and are split at the first two commas, so
        // they must not contain brackets themselves. For DateAdd(s,3600,TevAppTimeUTC) the commas
        // are at 1 and 6, which gives 3600 and TevAppTimeUTC. The unit is not read; seconds are
        // assumed, as the templates write them.
        if (upper == u"DATEADD" && i < s.size() && s[i] == u'(') {
            const size_t nClose = s.find(u')', i);
            const std::u16string strArgs = s.substr(i + 1, nClose - i - 1);
            const size_t nComma1 = strArgs.find(u',');
            const size_t nComma2 = strArgs.find(u',', nComma1 + 1);
            // Translated again because the amount may be a column, such as TevUTCOffsetRespondent,
            // which needs quoting. A negative offset such as -3600 comes through unchanged.
            const CString strNumber = TranslateBranch(dialect, Trim(strArgs.substr(nComma1 + 1, nComma2 - nComma1 - 1)));
            const CString strDate = TranslateBranch(dialect, Trim(strArgs.substr(nComma2 + 1)));
            out += dialect.DateAdd(CString(u"second"), strNumber, strDate).str();
            i = nClose + 1;
            // An alias without AS takes one.
            size_t nNext = i;
            while (nNext < s.size() && s[nNext] == u' ') ++nNext;
            // In "DateAdd(...) TevRecover" the next word is a plain name and is taken as the
            // alias. In "DATEADD(...) AS TevTime" it is the keyword AS, which is left to the main
            // loop, so no second AS appears. A comma means that there is no alias.
            if (nNext < s.size() && IsWordStart(s[nNext])) {
                size_t nAliasEnd = nNext;
                while (nAliasEnd < s.size() && IsWordChar(s[nAliasEnd])) ++nAliasEnd;
                const std::u16string strAlias = s.substr(nNext, nAliasEnd - nNext);
                if (!IsKeyword(strAlias)) {
                    out += u" AS " + dialect.QuoteIdentifier(CString(strAlias)).str();
                    i = nAliasEnd;
                }
            }
            continue;
        }
        // Table names take this way too: TevList5 is one word and becomes one quoted name.
        out += IsKeyword(strWord) ? strWord : dialect.QuoteIdentifier(CString(strWord)).str();
    }
    return CString(std::move(out));
}

std::string Narrow(const CString& str)
{
    return str.ToUtf8();
}

// Asks the running application first and reads the version information itself only when there is
// no application object.
CString ProgramVersion()
{
    if (const CQxSharedApp* pApp = GetSharedApp()) return pApp->GetVersionString();
    CVersionInfo info;
    info.Read();
    return info.GetVersion();
}

CString Number(LONG n)
{
    CString str;
    str.Format(u"%ld", n);
    return str;
}

}  // namespace

// The version is read once, so the header written and the comparison with an existing header use
// the same text.
CContactListDBView::CContactListDBView(std::shared_ptr<CADOConnection> pConnection)
    : m_pConnection(std::move(pConnection)), m_strVersion(ProgramVersion())
{
}

// Goes through the open connection on each call, so the object needs a connection that is already
// open.
const CDbDialect& CContactListDBView::Dialect() const
{
    return m_pConnection->GetConnection()->GetDbConnection().GetDialect();
}

// Brings the views up to date for the requested lists and returns true only if all of them
// succeeded. The definition of TevCalls alone decides whether there is anything to do.
bool CContactListDBView::VerifyViews(const std::vector<LONG>& arrListIds)
{
    m_arrRequested = arrListIds;
    const CString strDefinition = GetViewDefinition(CString(u"TevCalls"));
    std::vector<LONG> arrParsed;
    const bool bContains = ContainsLists(strDefinition, m_arrRequested, arrParsed);
    // ContainsLists is true for an empty request, so the last test is what makes an empty request
    // rebuild the views instead of returning here.
    if (IsSameVersion(strDefinition) && bContains && !m_arrRequested.empty()) return true;

    m_arrIncluded.clear();
    auto included = [&](LONG nId) { return std::find(m_arrIncluded.begin(), m_arrIncluded.end(), nId) != m_arrIncluded.end(); };
    // Lists already in the view are carried over unless they have been deleted. If the view holds
    // 3 and 5 and list 7 is requested, the new views hold 3, 5 and 7.
    for (const LONG nId : arrParsed)
        if (CContactList::ExistsNotDeleted(nId) && !included(nId)) m_arrIncluded.push_back(nId);
    // A requested list joins only when its tables verify, because a branch that reads a missing
    // table would make the whole CREATE VIEW fail. Do-not-contact lists stay out.
    for (const LONG nId : m_arrRequested) {
        if (included(nId)) continue;
        const std::shared_ptr<const CContactList> pList = CContactList::GetObject(nId);
        if (!pList || pList->IsDoNotContactList()) continue;
        CContactListDB db(nId);
        if (db.VerifyCreateTables(m_pConnection->GetConnection(), false, false, nullptr, false, nullptr)) m_arrIncluded.push_back(nId);
    }
    CString strIds;
    for (size_t i = 0; i < m_arrIncluded.size(); ++i) strIds += (i ? CString(u",") : CString()) + Number(m_arrIncluded[i]);
    // IsSameVersion and ContainsLists search for exactly these two markers, including the blank
    // behind each colon. If the wording changes here, it must change there too, or each call will
    // rebuild the views.
    m_strHeader.Format(u"\t-- QEL Version: %s\n\t-- Lists: %s\n", m_strVersion.GetString(), strIds.GetString());
    // Branches of a UNION must have the same number of columns, so the list with the most derived
    // fields sets the width for all.
    m_nDerivationWidth = 0;
    for (const LONG nId : m_arrIncluded)
        if (const std::shared_ptr<const CContactList> pList = CContactList::GetObject(nId)) {
            std::vector<INT_PTR> arrDerived;
            pList->GetDerivations(arrDerived);
            m_nDerivationWidth = std::max<LONG>(m_nDerivationWidth, static_cast<LONG>(arrDerived.size()));
        }
    // The results are kept in variables so that a failure in one view does not keep the others
    // from being built, as a chain of && calls would.
    const bool bNoDerivation = VerifyViewListsNoDerivation();
    const bool bLists = VerifyViewLists();
    const bool bCalls = VerifyViewCalls();
    const bool bEmails = VerifyViewEmails();
    return bNoDerivation && bLists && bCalls && bEmails;
}

// Returns an empty string when the view does not exist or has no comment; neither marker is then
// found and the views are built. A database error is not caught here.
CString CContactListDBView::GetViewDefinition(const CString& strView)
{
    CADOCommand cmd(false);
    // SQLite keeps the view's text with its comments; PostgreSQL keeps the header as the view's comment.
    if (Dialect().GetKind() == DbDialectKind::SQLite)
        cmd.SetCommand(CString(u"SELECT sql FROM sqlite_master WHERE type = 'view' AND name = ?"), false);
    else
        cmd.SetCommand(CString(u"SELECT obj_description(c.oid, 'pg_class') FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                               u"WHERE n.nspname = current_schema() AND c.relkind = 'v' AND c.relname = ?"),
                       false);
    cmd.AddParameter(ado::adVarWChar, 128);
    cmd.SetParameterString(0, strView);
    auto pRs = cmd.ExecuteQuery(*m_pConnection);
    CString strDefinition;
    if (pRs && !pRs->IsEOF()) strDefinition = CADODatabase::GetFieldString(*pRs, 0, CString());
    if (pRs) pRs->Close();
    return strDefinition;
}

// A failed query counts as "not there", so the caller goes on as if there were nothing to drop.
bool CContactListDBView::ViewExists(const CString& strView)
{
    try {
        CADOCommand cmd(false);
        cmd.SetCommand(Dialect().ViewExistsQuery(), false);
        cmd.AddParameter(ado::adVarWChar, 128);
        cmd.SetParameterString(0, strView);
        auto pRs = cmd.ExecuteQuery(*m_pConnection);
        const bool bExists = pRs && !pRs->IsEOF();
        if (pRs) pRs->Close();
        return bExists;
    } catch (const _com_error&) {
        return false;
    }
}

namespace {

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

// The text behind the first occurrence of strMarker whose next character passes fnFirst; npos when none.
// The view definitions come from the database, so they are read by hand in linear time.
template <class F>
size_t FindBehind(const std::string& strText, std::string_view svMarker, F fnFirst)
{
    // After a hit that fnFirst refuses, the search goes on one character further, so a marker text
    // without a usable value does not hide a later one.
    for (size_t nAt = strText.find(svMarker); nAt != std::string::npos; nAt = strText.find(svMarker, nAt + 1)) {
        const size_t nBehind = nAt + svMarker.size();
        // The length is checked first, so fnFirst can read the character at the position it is
        // given.
        if (nBehind < strText.size() && fnFirst(strText, nBehind)) return nBehind;
    }
    return std::string::npos;
}

// "<digits>.<digits>.<digits>.<digits>" at nAt, the four runs read into arrParts.
bool ReadVersion(const std::string& strText, size_t nAt, std::string (&arrParts)[4])
{
    // The parts are stored while reading, so a failed attempt may leave some of them filled; a
    // later successful one overwrites all four. Text behind the fourth number is not looked at.
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (nAt >= strText.size() || strText[nAt] != '.') return false;
            ++nAt;
        }
        const size_t nStart = nAt;
        while (nAt < strText.size() && IsDigit(strText[nAt])) ++nAt;
        if (nAt == nStart) return false;
        arrParts[i] = strText.substr(nStart, nAt - nStart);
    }
    return true;
}

}  // namespace

bool CContactListDBView::IsSameVersion(const CString& strDefinition) const
{
    const std::string strText = Narrow(strDefinition);
    std::string arrParts[4];
    const size_t nAt = FindBehind(strText, "-- QEL Version: ",
                                  [&](const std::string& str, size_t n) { return ReadVersion(str, n, arrParts); });
    if (nAt == std::string::npos) return false;
    std::vector<long long> own;
    const std::string strOwn = Narrow(m_strVersion);
    size_t nStart = 0;
    while (true) {
        const size_t nDot = strOwn.find('.', nStart);
        const std::string strPart = strOwn.substr(nStart, nDot == std::string::npos ? std::string::npos : nDot - nStart);
        // An own version with an empty or non-numeric part matches nothing, and the views are then
        // rebuilt on each call.
        if (strPart.empty() || strPart.find_first_not_of("0123456789") != std::string::npos) return false;
        own.push_back(std::stoll(strPart));
        if (nDot == std::string::npos) break;
        nStart = nDot + 1;
    }
    if (own.size() != 4) return false;
    // A number too long for the own parts' type is no version of ours.
    for (size_t i = 0; i < 3; ++i)
        if (arrParts[i].size() > 18 || std::stoll(arrParts[i]) != own[i]) return false;
    return true;
}

// Reads the ids from the header into arrParsed and tells whether all requested ones are among
// them. arrParsed stays filled when the answer is false, and VerifyViews relies on that to keep
// the lists of the old view.
bool CContactListDBView::ContainsLists(const CString& strDefinition, const std::vector<LONG>& arrRequested, std::vector<LONG>& arrParsed)
{
    arrParsed.clear();
    const std::string strText = Narrow(strDefinition);
    const auto isIdChar = [](char ch) { return IsDigit(ch) || ch == ','; };
    // A header without ids has a line break behind the marker, so it is treated like a missing
    // header.
    const size_t nAt = FindBehind(strText, "-- Lists: ", [&](const std::string& str, size_t n) { return isIdChar(str[n]); });
    if (nAt == std::string::npos) return false;
    size_t nEnd = nAt;
    while (nEnd < strText.size() && isIdChar(strText[nEnd])) ++nEnd;
    const std::string strIds = strText.substr(nAt, nEnd - nAt);
    size_t nStart = 0;
    while (nStart <= strIds.size()) {
        const size_t nComma = strIds.find(',', nStart);
        const std::string strPart = strIds.substr(nStart, nComma == std::string::npos ? std::string::npos : nComma - nStart);
        // Empty pieces are skipped, so "3,,5" gives 3 and 5. At most nine digits are converted,
        // which fits a 32-bit LONG and keeps stol from throwing.
        if (!strPart.empty() && strPart.size() < 10) arrParsed.push_back(static_cast<LONG>(std::stol(strPart)));
        if (nComma == std::string::npos) break;
        nStart = nComma + 1;
    }
    for (const LONG nId : arrRequested)
        if (std::find(arrParsed.begin(), arrParsed.end(), nId) == arrParsed.end()) return false;
    return true;
}

// Gives the field as a bracketed name for the templates, or the word NULL when the list has no
// such field. nKind is either KIND_DERIVED, with nPosition counted from 0, or a field role, and
// then nPosition must be negative.
CString CContactListDBView::GetFieldColumn(const CContactListBase& list, int nKind, int nPosition)
{
    INT_PTR nIndex = -1;
    if (nKind == KIND_DERIVED) {
        std::vector<INT_PTR> arrDerived;
        list.GetDerivations(arrDerived);
        if (nPosition >= 0 && static_cast<size_t>(nPosition) < arrDerived.size()) nIndex = arrDerived[static_cast<size_t>(nPosition)];
    } else {
        ASSERT(nPosition < 0);
        nIndex = list.FindFieldByRole(static_cast<SHORT>(nKind));
    }
    // NULL is a keyword to TranslateBranch and stays bare, so the branch keeps its column.
    // VerifyTrigger compares with the same word to leave a field out.
    if (nIndex < 0 || nIndex >= list.GetFieldCount(true)) return CString(u"NULL");
    return u"[" + list.GetField(nIndex).GetName() + u"]";
}

// strFormat needs two placeholders when strArgument is given and one, for the error text, when it
// is empty.
void CContactListDBView::LogError(const CString& strFormat, const CString& strArgument, const _com_error& e)
{
    if (CAppLog* pLog = GetAppLog()) {
        if (strArgument.IsEmpty())
            pLog->LogError(strFormat, CContactListDB::FormatComError(e));
        else
            pLog->LogError(strFormat, strArgument, CContactListDB::FormatComError(e));
    }
}

// A view that does not exist counts as dropped. Errors are logged and returned as false, not
// thrown.
bool CContactListDBView::DropView(const CString& strView)
{
    try {
        m_pConnection->Execute(u"DROP VIEW IF EXISTS " + Dialect().QuoteIdentifier(strView));
        return true;
    } catch (const _com_error& e) {
        LogError(CString(u"Error while dropping view %s: %s"), strView, e);
    }
    return false;
}

// Expects branches that are already translated. Database errors are thrown to BuildView, which
// logs them, so the only value returned is true.
bool CContactListDBView::WriteView(const CString& strView, const std::vector<CString>& arrBranches)
{
    const CDbDialect& dialect = Dialect();
    const CString strName = dialect.QuoteIdentifier(strView);
    CString strBody;
    // UNION ALL keeps equal rows and saves the database the search for duplicates. Each branch
    // ends with its own line break, so the separator starts on a new line.
    for (size_t i = 0; i < arrBranches.size(); ++i) strBody += (i ? CString(u"\tUNION ALL\n") : CString()) + arrBranches[i];
    // Neither database alters a view whose columns change: it is made anew.
    if (ViewExists(strView)) m_pConnection->Execute(u"DROP VIEW " + strName);
    // The header stands behind AS, inside the statement, because SQLite stores the statement's
    // text and GetViewDefinition reads it back from there.
    m_pConnection->Execute(u"CREATE VIEW " + strName + u" AS\n" + m_strHeader + u"\n" + strBody);
    // PostgreSQL does not keep comments inside a view's query, so the header is stored a second
    // time as the comment on the view.
    if (dialect.GetKind() == DbDialectKind::PgSql) m_pConnection->Execute(u"COMMENT ON VIEW " + strName + u" IS " + dialect.QuoteText(m_strHeader));
    return true;
}

// The common path of the four views: one branch per included list from fnBranch, translated and
// then written as one view. With no lists at all the view is dropped, since a view needs at least
// one SELECT.
bool CContactListDBView::BuildView(const CString& strView, const std::function<CString(LONG, const CContactList*, LONG)>& fnBranch)
{
    if (m_arrIncluded.empty()) return DropView(strView);
    try {
        // The factor 60 turns the offset into seconds, so 120 becomes 7200. The number is written
        // into the view as a constant and stays as it was when the view was built.
        const LONG nOffset = CTimeTools::GetCurrentUTCOffsetLocal_system() * 60;
        std::vector<CString> arrBranches;
        for (const LONG nId : m_arrIncluded) {
            // The views over the contacts leave out a list that has gone; the others only need its id.
            const std::shared_ptr<const CContactList> pList = CContactList::GetObject(nId);
            // The list pointer may be null here, and fnBranch has to cope with that. An empty
            // result leaves the list out of this view.
            const CString strBranch = fnBranch(nId, pList.get(), nOffset);
            if (!strBranch.IsEmpty()) arrBranches.push_back(TranslateBranch(Dialect(), strBranch.str()));
        }
        return WriteView(strView, arrBranches);
    } catch (const _com_error& e) {
        LogError(u"Error while verifying view " + strView + u": %s", CString(), e);
    }
    return false;
}

// Shows each contact once, with the main number in TevTelephone and every derived number in a
// column of its own.
bool CContactListDBView::VerifyViewListsNoDerivation()
{
    return BuildView(CString(u"TevLists_NoDerivation"), [&](LONG nId, const CContactList* pList, LONG nOffset) {
        if (!pList) return CString();
        const CContactList& list = *pList;
        CString strDerived;
        // Runs to the common width and not to this list's own count. With a width of 3, a list
        // with one derived field gets its field as TevDerivedTelephone1 and NULL in the other two
        // columns.
        for (LONG k = 1; k <= m_nDerivationWidth; ++k) {
            CString strColumn;
            strColumn.Format(u",%s AS TevDerivedTelephone%ld", GetFieldColumn(list, KIND_DERIVED, k - 1).GetString(), k);
            strDerived += strColumn;
        }
        CString strBranch;
        // The arguments must follow the template's placeholders: role 2 fills the telephone, role
        // 4 the CLI and role 3 the e-mail.
        strBranch.Format(kBranchListsNoDerivation, nId, GetFieldColumn(list, 2).GetString(), strDerived.GetString(),
                         GetFieldColumn(list, 4).GetString(), GetFieldColumn(list, 3).GetString(), nOffset, nOffset, nOffset, nId);
        return strBranch;
    });
}

// Here TevTelephone is a single column that holds the number of the derivation the contact is on.
// The return value is that of the trigger.
bool CContactListDBView::VerifyViewLists()
{
    // Without lists the view goes, and its trigger with it.
    if (m_arrIncluded.empty()) return DropView(CString(u"TevLists"));
    BuildView(CString(u"TevLists"), [&](LONG nId, const CContactList* pList, LONG nOffset) {
        if (!pList) return CString();
        const CContactList& list = *pList;
        std::vector<INT_PTR> arrDerived;
        list.GetDerivations(arrDerived);
        CString strTelephone = GetFieldColumn(list, 2);
        if (!arrDerived.empty()) {
            // Derivation 0 is the main number and k is the derived field at position k - 1. With
            // one derived field this gives (CASE TevDerivation WHEN 0 THEN [A] WHEN 1 THEN [B]
            // ELSE NULL END), so an unknown derivation shows no number.
            strTelephone = u"(CASE TevDerivation WHEN 0 THEN " + strTelephone;
            for (size_t k = 1; k <= arrDerived.size(); ++k) {
                CString strWhen;
                strWhen.Format(u" WHEN %ld THEN %s", static_cast<LONG>(k), GetFieldColumn(list, KIND_DERIVED, static_cast<int>(k - 1)).GetString());
                strTelephone += strWhen;
            }
            strTelephone += u" ELSE NULL END)";
        }
        CString strBranch;
        strBranch.Format(kBranchLists, nId, strTelephone.GetString(), GetFieldColumn(list, 4).GetString(),
                         GetFieldColumn(list, 3).GetString(), nOffset, nOffset, nOffset, nId);
        return strBranch;
    });
    // The trigger follows whatever the view's statement did.
    return VerifyTrigger();
}

// A view made with UNION ALL cannot be updated directly, so an INSTEAD OF trigger writes to the
// list tables. It has to be created after the view each time, because dropping a view also drops
// its triggers.
bool CContactListDBView::VerifyTrigger()
{
    const CDbDialect& dialect = Dialect();
    const bool bSqlite = dialect.GetKind() == DbDialectKind::SQLite;
    const CString strNew(u"NEW.");
    auto q = [&](const CString& str) { return dialect.QuoteIdentifier(str); };
    // One write-back per list: its plain columns, its e-mail field, and the new number into the column of
    // the derivation the row is on.
    CString strWrites;
    for (const LONG nId : m_arrIncluded) {
        const std::shared_ptr<const CContactList> pList = CContactList::GetObject(nId);
        if (!pList) continue;
        CString strSet;
        const CString strEmail = GetFieldColumn(*pList, 3);
        // GetFieldColumn returns the name in brackets, which are cut off before quoting: [Mail]
        // has six characters, and the four from position 1 are the name.
        if (strEmail != u"NULL") strSet += q(strEmail.Mid(1, strEmail.GetLength() - 2)) + u"=" + strNew + q(CString(u"TevEmail")) + u",";
        for (const char16_t* psz : kTriggerColumns) strSet += q(CString(psz)) + u"=" + strNew + q(CString(psz)) + u",";
        // Builds the assignment for one number column, with its own leading comma. On a row with
        // derivation 2 only the second derived column takes the new number; the others are set to
        // their own value. TevDerivation is read as it was before the update, even when the same
        // update changes it.
        auto number = [&](const CString& strField, LONG nDerivation) {
            if (strField == u"NULL") return CString();
            const CString strColumn = q(strField.Mid(1, strField.GetLength() - 2));
            return u"," + strColumn + u"=CASE WHEN " + q(CString(u"TevDerivation")) + u"=" + Number(nDerivation) + u" THEN " + strNew +
                   q(CString(u"TevTelephone")) + u" ELSE " + strColumn + u" END";
        };
        // Cuts the comma left by the column loop, since number() brings its own or adds nothing at
        // all.
        strSet = strSet.Left(strSet.GetLength() - 1) + number(GetFieldColumn(*pList, 2), 0);
        std::vector<INT_PTR> arrDerived;
        pList->GetDerivations(arrDerived);
        for (size_t k = 1; k <= arrDerived.size(); ++k)
            strSet += number(GetFieldColumn(*pList, KIND_DERIVED, static_cast<int>(k - 1)), static_cast<LONG>(k));
        const CString strUpdate = u"UPDATE " + q(u"TevList" + Number(nId)) + u" SET " + strSet + u" WHERE " + q(CString(u"TevInterview")) +
                                  u"=" + strNew + q(CString(u"TevInterview"));
        // A SQLite trigger body has no IF, so the list id is tested in the WHERE clause and the
        // updates for other lists touch no row. PostgreSQL tests the id first and runs only the
        // matching update.
        if (bSqlite)
            strWrites += u" " + strUpdate + u" AND " + strNew + q(CString(u"TevListId")) + u"=" + Number(nId) + u";\n";
        else
            strWrites += u" IF " + strNew + q(CString(u"TevListId")) + u"=" + Number(nId) + u" THEN " + strUpdate + u"; END IF;\n";
    }
    try {
        const CString strTrigger = q(CString(u"UpdateViewTevLists"));
        const CString strView = q(CString(u"TevLists"));
        if (bSqlite) {
            m_pConnection->Execute(u"DROP TRIGGER IF EXISTS " + strTrigger);
            m_pConnection->Execute(u"CREATE TRIGGER " + strTrigger + u" INSTEAD OF UPDATE ON " + strView + u" FOR EACH ROW BEGIN\n" +
                                   strWrites + u"END");
        } else {
            const CString strFunction = q(CString(u"UpdateViewTevLists_Write"));
            // PostgreSQL triggers call a function, so the writes go into one, which must exist
            // before the trigger names it. The $qel$ marks let the body contain quotes as they
            // are. RETURN NEW tells the database that the row was updated; returning NULL would
            // count it as not changed.
            m_pConnection->Execute(u"CREATE OR REPLACE FUNCTION " + strFunction + u"() RETURNS trigger LANGUAGE plpgsql AS $qel$\nBEGIN\n" +
                                   strWrites + u" RETURN NEW;\nEND\n$qel$");
            // PostgreSQL has no replace for this in the statement used here, so an existing
            // trigger is dropped first; unlike in SQLite, the DROP names the view as well.
            m_pConnection->Execute(u"DROP TRIGGER IF EXISTS " + strTrigger + u" ON " + strView);
            m_pConnection->Execute(u"CREATE TRIGGER " + strTrigger + u" INSTEAD OF UPDATE ON " + strView +
                                   u" FOR EACH ROW EXECUTE FUNCTION " + strFunction + u"()");
        }
        return true;
    } catch (const _com_error& e) {
        LogError(CString(u"Error while verifying trigger for view TevLists: %s"), CString(), e);
    }
    return false;
}

// Needs only the list id, so a list whose object can no longer be had still gets its branch. The
// header of this view is the one VerifyViews reads next time.
bool CContactListDBView::VerifyViewCalls()
{
    return BuildView(CString(u"TevCalls"), [](LONG nId, const CContactList*, LONG nOffset) {
        CString strBranch;
        strBranch.Format(kBranchCalls, nId, nOffset, nId);
        return strBranch;
    });
}

bool CContactListDBView::VerifyViewEmails()
{
    // Both times of a mail are shifted by the local offset, so nOffset is passed twice; as with
    // the calls, the list object is not used.
    return BuildView(CString(u"TevEmails"), [](LONG nId, const CContactList*, LONG nOffset) {
        CString strBranch;
        strBranch.Format(kBranchEmails, nId, nOffset, nOffset, nId);
        return strBranch;
    });
}
