// The find-contact property list compiled into the condition of a contact search. Keys map to columns only
// through a fixed table and the list's own fields; values reach the statement as bound parameters or as
// numbers that were parsed first.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "model/contacts/findinstatsconditions.h"
#include "infra/log/applog.h"
#include "model/contacts/appointmentsettings.h"
#include "model/contacts/contactcategorydefinition.h"
#include "model/lists/contactlist.h"
#include "model/tasks/surveytask.h"
#include "server/lists/listcategorysource.h"
#include "server/lists/contactlistdb.h"
#include "server/lists/listsql.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"

namespace {

// These numbers arrive from outside as the TypeN properties of the property list and are compared
// directly in Generic, so an existing value must keep its meaning. A type outside 1 to 4 produces
// no condition.
enum EValueType { typeNumber = 1, typeText = 2, typeDateTime = 3, typeList = 4 };
// What the column holds, as opposed to how the request wants it compared (EValueType). Generic
// needs both: a text comparison on a boolean column, for example, becomes a test against 0 or 1
// instead of a LIKE.
enum EColumnKind { kindNumber, kindText, kindDateTime, kindBoolean, kindBinary };

// Keys that name a column expression of the search's derived table.
struct SColumnKey {
    // Compared for equality with the ParamN value of a condition.
    const char16_t* pszKey;
    const char16_t* pszExpression;  // {name} quoted
    EColumnKind eKind;
};
// The COALESCE defaults decide how contacts without a value are found: a search for priority 1
// also finds contacts whose priority is NULL, and one for call count 0 those that have no count.
// Expressions without COALESCE leave NULL to the IS NULL tests of Generic. The table is searched
// before the other keys, so an entry here takes precedence over a branch for the same key in
// CompileFindConditions.
constexpr SColumnKey kColumnKeys[] = {
    {u"qelTimeZoneId", u"{TevTimeZoneId}", kindNumber},
    {u"qelSurveyInterviewId", u"{TevSurveyInterviewId}", kindNumber},
    {u"qelContactId", u"{TevInterview}", kindNumber},
    {u"qelLastWebResponse", u"{TevLastWebResponseUTC}", kindDateTime},
    {u"qelLastTelResponse", u"{TevLastTelephonyResponseUTC}", kindDateTime},
    {u"qelLastTelShift", u"COALESCE({TevLastTelephonyShift},0)", kindNumber},
    {u"qelCallCount", u"COALESCE({TevCallCount},0)", kindNumber},
    {u"qelPriority", u"COALESCE({TevPriority},1)", kindNumber},
    {u"qelAppMessage", u"{TevAppMessage}", kindText},
    {u"qelAppImportance", u"{TevAppImportance}", kindNumber},
    {u"qelAppForAgentOnly", u"{TevAppForAgentOnly}", kindBoolean},
    {u"qelAppTime", u"{TevAppTimeUTC}", kindDateTime},
    {u"qelAppManual", u"{TevAppManual}", kindBoolean},
    {u"qelAckMessage", u"{TevCallAcknowledgementMessage}", kindText},
    {u"qelInCall", u"{TevInCall}", kindBoolean},
    {u"qelQuotaCategories", u"{TevQuotaCategory}", kindBinary},
};

// Gives list fields the same kinds as the fixed columns, so that both go through Generic. Each
// field type not named here is treated as a number.
EColumnKind KindOfField(const CContactListField& field)
{
    switch (field.GetType()) {
    case CContactListField::TYPE_BOOLEAN: return kindBoolean;
    case CContactListField::TYPE_DATE: return kindDateTime;
    case CContactListField::TYPE_TEXT:
    case CContactListField::TYPE_MEMO: return kindText;
    case CContactListField::TYPE_VARBINARY: return kindBinary;
    default: return kindNumber;
    }
}

// Accepts an optional minus followed by digits and nothing else, so the result can be written into
// SQL as a number. Blanks, a leading plus and an empty text are refused. When the characters are
// wrong n keeps its old value, but on overflow it has already been overwritten, so use it only
// after true.
bool ParseLong(const CString& str, long long& n)
{
    const std::string s = str.ToUtf8();
    if (s.empty()) return false;
    size_t i = s[0] == '-' ? 1 : 0;
    if (i == s.size()) return false;
    // strtoll alone would skip leading blanks and stop quietly at the first foreign character;
    // "12x" must fail here instead of becoming 12.
    for (size_t k = i; k < s.size(); ++k)
        if (s[k] < '0' || s[k] > '9') return false;
    // strtoll reports overflow only by setting errno and never clears it, so a value left by an
    // earlier call would make a good number fail. "9223372036854775808" is one above the largest
    // long long and gives false.
    errno = 0;
    n = std::strtoll(s.c_str(), nullptr, 10);
    return errno == 0;
}

// One condition's text with its values.
struct SPiece {
    // Contains one ? for each bound value, in the order of pValues. It may hold a bare OR, because
    // the join in CompileFindConditions puts brackets around each piece.
    CString strText;
    // The values stay with their text until the final place of the piece is known. Conditions are
    // regrouped by action, so binding them in reading order would attach values to the wrong
    // placeholders.
    std::unique_ptr<CBoundStatement> pValues = std::make_unique<CBoundStatement>();
};

// The generic conditions on a column expression; empty text: no condition.
void Generic(SPiece& piece, const CString& c, EColumnKind eKind, int nType, int nCond, const CString& v)
{
    CBoundStatement& st = *piece.pValues;
    // An empty value asks for contacts that have nothing in the column, whatever nCond says. For
    // numbers 0 counts as nothing too, for texts the empty string. An empty list selects no
    // contact, as no item was chosen.
    if (v.IsEmpty()) {
        switch (nType) {
        case typeNumber: piece.strText = c + u" IS NULL OR " + c + u"=0"; break;
        case typeText: piece.strText = c + u" IS NULL OR LENGTH(CAST(" + c + u" AS TEXT))=0"; break;
        case typeDateTime: piece.strText = c + u" IS NULL"; break;
        case typeList: piece.strText = u"1=0"; break;
        default: break;
        }
        return;
    }
    switch (nType) {
    case typeNumber: {
        // Brings the input into one form: comma and point both become the decimal point, the
        // semicolon becomes the separator, and other characters that are not digits are dropped.
        // "1;2,5" turns into "1,2.5" and then into the values 1 and 2.5; "1 000" becomes 1000.
        CString strClean;
        for (int i = 0; i < v.GetLength(); ++i) {
            const TCHAR ch = v[i];
            if (ch == u',' || ch == u'.')
                strClean += u'.';
            else if (ch == u';')
                strClean += u',';
            else if (ch >= u'0' && ch <= u'9')
                strClean += ch;
        }
        std::vector<double> values;
        bool bValid = !strClean.IsEmpty();
        int nStart = 0;
        // The <= lets the loop see an empty last item, so "1;" is refused as a whole instead of
        // being read as 1. A text with two decimal points such as "1.234,5" also fails, because
        // strtod stops at the second point.
        while (bValid && nStart <= strClean.GetLength()) {
            int nEnd = strClean.Find(u',', nStart);
            if (nEnd < 0) nEnd = strClean.GetLength();
            const std::string s = strClean.Mid(nStart, nEnd - nStart).ToUtf8();
            char* pEnd = nullptr;
            const double d = std::strtod(s.c_str(), &pEnd);
            if (s.empty() || *pEnd) bValid = false;
            values.push_back(d);
            nStart = nEnd + 1;
        }
        // Less than and greater than need exactly one number; several are allowed only for
        // equality, where they become an IN list. What cannot be understood selects nothing, since
        // dropping the condition would widen the search.
        if (!bValid || (nCond != 0 && values.size() != 1) || nCond > 2) {
            piece.strText = u"1=0";
            return;
        }
        // Bound only after the checks above, so the 1=0 text leaves no values behind. The order
        // matches the placeholders written below.
        for (double d : values) st.AddDouble(d);
        if (nCond == 1) piece.strText = c + u"<?";
        else if (nCond == 2) piece.strText = c + u">?";
        else if (values.size() == 1) piece.strText = c + u"=?";
        else {
            piece.strText = c + u" IN (?";
            for (size_t i = 1; i < values.size(); ++i) piece.strText += u",?";
            piece.strText += u")";
        }
        return;
    }
    case typeText:
        // The text stays empty, so the caller drops a text condition on a binary column rather
        // than selecting nothing.
        if (eKind == kindBinary) return;
        if (eKind == kindBoolean) {
            bool b = false;
            if (!CStaticTools::IsBool(v, b)) {
                piece.strText = u"1=0";
                return;
            }
            st.AddLong(b ? 1 : 0);
            piece.strText = c + u"=?";
            return;
        }
        // nCond shapes the pattern here instead of choosing an operator. The ESCAPE character in
        // the statement has to agree with the one FindValueToLikePattern writes. LOWER on both
        // sides makes the comparison ignore case.
        st.AddText(FindValueToLikePattern(v, nCond));
        piece.strText = u"LOWER(CAST(" + c + u" AS TEXT)) LIKE LOWER(?) ESCAPE '\\'";
        return;
    case typeDateTime: {
        // Only equal, less and greater exist for times; a higher condition number gives no
        // condition at all, whereas for numbers it selects nothing.
        if (nCond > 2) return;
        COleDateTime odt;
        if (!CStaticTools::IsDateTime(v, odt)) {
            piece.strText = u"1=0";
            return;
        }
        st.AddTime(odt);
        piece.strText = c + (nCond == 0 ? u"=?" : nCond == 1 ? u"<?" : u">?");
        return;
    }
    case typeList: {
        CString strItems;
        int nStart = 0;
        bool bValid = true;
        while (bValid && nStart <= v.GetLength()) {
            int nEnd = v.Find(u',', nStart);
            if (nEnd < 0) nEnd = v.GetLength();
            CString strItem = v.Mid(nStart, nEnd - nStart);
            long long n = 0;
            // Integers are written into the text from the parsed number, not from the input, so
            // "007" appears as 7. Other items are accepted only for binary columns and only as 0x
            // followed by hexadecimal bytes.
            if (ParseLong(strItem, n)) {
                strItems += (strItems.IsEmpty() ? CString() : CString(u",")) + CString::FromUtf8(std::to_string(n));
            } else if (eKind == kindBinary && strItem.GetLength() > 2 && strItem.Left(2) == u"0x") {
                std::vector<BYTE> bytes;
                // Takes two characters per byte: "0x0A1B" gives the bytes 0A and 1B. The loop also
                // visits a single character left at the end, so "0x123" reaches the piece "3",
                // whose size is not 2, and the whole list becomes invalid.
                for (int k = 2; bValid && k + 1 < strItem.GetLength() + 1; k += 2) {
                    const std::string s = strItem.Mid(k, 2).ToUtf8();
                    char* pEnd = nullptr;
                    const long nByte = std::strtol(s.c_str(), &pEnd, 16);
                    // strtol would accept a sign, so that "+1" would pass as a byte; hence the
                    // test of the first character besides the test that both characters were
                    // consumed.
                    bValid = s.size() == 2 && !*pEnd && s[0] != '-' && s[0] != '+';
                    bytes.push_back(static_cast<BYTE>(nByte));
                }
                CContactCategory category;
                category.SetBytes(bytes.data(), bytes.size());
                st.AddCategory(category);
                strItems += (strItems.IsEmpty() ? CString() : CString(u",")) + u"?";
            } else {
                bValid = false;
            }
            nStart = nEnd + 1;
        }
        // With COALESCE an item 0 also finds contacts whose column is NULL. Binary columns are
        // compared as they are, since a number is no fitting default for them.
        piece.strText = !bValid ? CString(u"1=0") : eKind == kindBinary ? c + u" IN (" + strItems + u")"
                                                                      : u"COALESCE(" + c + u",0) IN (" + strItems + u")";
        return;
    }
    default: return;
    }
}

// An IN test over validated integers; an empty value gives strEmpty.
CString IntegerIn(const CString& c, const CString& v, const CString& strEmpty)
{
    // The meaning of an empty value differs by key, so the caller supplies it: no condition for
    // the last web result, "not on a list" for the do-not-call and do-not-mail lists, no contact
    // for the appointment agent.
    if (v.IsEmpty()) return strEmpty;
    CString strItems;
    int nStart = 0;
    while (nStart <= v.GetLength()) {
        int nEnd = v.Find(u',', nStart);
        if (nEnd < 0) nEnd = v.GetLength();
        long long n = 0;
        // One bad item makes the whole test select nothing. This includes empty items: for "1,2,"
        // the last round starts at the end of the text and finds an empty piece. Items are not
        // trimmed, so "1, 2" fails as well; Integers below is the tolerant counterpart.
        if (!ParseLong(v.Mid(nStart, nEnd - nStart), n)) return CString(u"1=0");
        strItems += (strItems.IsEmpty() ? CString() : CString(u",")) + CString::FromUtf8(std::to_string(n));
        nStart = nEnd + 1;
    }
    return c + u" IN (" + strItems + u")";
}


// Numbers of a separated text; pieces that are no integer are passed over.
std::vector<long long> Integers(const CString& v, TCHAR chSep)
{
    // " 3, x,5" gives 3 and 5, and an empty text gives an empty vector. Callers that must know
    // whether something was passed over have to count the pieces themselves, as the call results
    // in CompileFindConditions do.
    std::vector<long long> numbers;
    int nStart = 0;
    while (nStart <= v.GetLength()) {
        int nEnd = v.Find(chSep, nStart);
        if (nEnd < 0) nEnd = v.GetLength();
        CString strItem = v.Mid(nStart, nEnd - nStart);
        strItem.Trim();
        long long n = 0;
        if (ParseLong(strItem, n)) numbers.push_back(n);
        nStart = nEnd + 1;
    }
    return numbers;
}

// An empty vector gives an empty text, which would make "IN ()"; the callers test for that before
// they build the list.
CString JoinNumbers(const std::vector<long long>& numbers)
{
    CString str;
    for (long long n : numbers) str += (str.IsEmpty() ? CString() : CString(u",")) + CString::FromUtf8(std::to_string(n));
    return str;
}

}  // namespace

// Turns a bit mask into a comma-separated code list. For states the bit number is the code, so
// mask 5 gives "0,2". For modes the bit number is an index into kModes, so mask 10 (bits 1 and 3)
// gives "1,4". Bits beyond the range are ignored, and a mask of 0 or less gives an empty text,
// which the caller must not put into IN ().
CString CContactListDB::FindMaskCodes(long long nMask, bool bModes)
{
    static constexpr LONG kModes[] = {0, 1, 2, 4};
    CString strCodes;
    // The 4 is the size of kModes; extending the table means raising it too. For states bits 0 to
    // 30 are read.
    const int nBits = bModes ? 4 : 31;
    for (int k = 0; k < nBits; ++k)
        if (nMask > 0 && (nMask & (1LL << k))) strCodes += (strCodes.IsEmpty() ? CString() : CString(u",")) + SqlNumber(bModes ? kModes[k] : k);
    return strCodes;
}

// Returned without outer brackets: whoever combines it with AND must add them, as the join in
// CompileFindConditions does.
CString CContactListDB::AppointmentCondition() const
{
    return MailSql()(u"{TevAppManual}=1 OR {TevLastTelephonyResult}=9");
}

// Tests each field with a phone role, joined by OR, and binds the pattern once per field, because
// each LIKE has its own placeholder. With no such field the text is empty and nothing is bound, so
// the caller drops the condition.
CString CContactListDB::AnyPhoneCondition(const CString& strPattern, CBoundStatement& values) const
{
    const CDbDialect& dialect = MailSql().Dialect();
    CString strAny;
    for (const CContactListField& field : m_arrFields) {
        if (!field.HasRole(CContactListField::ROLE_PHONE_NUMBER) && !field.HasRole(CContactListField::ROLE_ADDITIONAL_PHONE_NUMBER)) continue;
        strAny += (strAny.IsEmpty() ? CString() : CString(u" OR ")) + u"CAST(" + dialect.QuoteIdentifier(field.GetName()) +
                  u" AS TEXT) LIKE ? ESCAPE '\\'";
        // Every pattern starts with "%": the digits of a number find the numbers ending with them.
        values.AddText(u"%" + strPattern);
    }
    return strAny;
}

// Translates result codes into tests on the mail state row m and selects the contacts for which
// one of them holds. Codes without a meaning here add nothing; if pbUnknown is given it is set to
// true for them but never reset, so the caller must start it at false. When no code is left the
// text is empty, which means no condition.
CString CContactListDB::MailStateCondition(int nMailType, const std::vector<long long>& codes, bool* pbUnknown)
{
    const CListSql sql = MailSql();
    CString strAlternatives;
    for (long long nCode : codes) {
        CString str;
        // A hundred is a group and the codes after it are its parts: 2000 covers rows without a
        // state, and 2003 narrows that to blank reason 3. In the same way 2200 covers each state
        // other than 0, and 2203 only state 3.
        if (nCode == 2000) str = sql(u"m.{TevState} IS NULL");
        else if (nCode >= 2001 && nCode <= 2006) str = sql(u"m.{TevState} IS NULL AND m.{BlankReason}=") + SqlNumber(LONG(nCode - 2000));
        else if (nCode == 2100) str = sql(u"m.{TevState}=0");
        else if (nCode == 2101) str = sql(u"m.{TevState}=0 AND m.{LastResult} IS NULL AND m.{LastReadTimeUTC} IS NULL");
        else if (nCode == 2102) str = sql(u"m.{TevState}=0 AND m.{LastResult} IS NULL AND NOT m.{LastReadTimeUTC} IS NULL");
        else if (nCode == 2110) str = sql(u"m.{TevState}=0 AND NOT m.{LastResult} IS NULL");
        else if (nCode == 2111) str = sql(u"m.{TevState}=0 AND m.{LastResult} IN (1000,1001)");
        else if (nCode >= 2112 && nCode <= 2116) {
            // Maps 2112 to 2116 by position, as these results are not consecutive: 2112 stands for
            // result 0, 2113 for 1002 and 2116 for 1005. The range in the condition above and this
            // table must change together.
            const LONG results[] = {0, 1002, 1003, 1004, 1005};
            str = sql(u"m.{TevState}=0 AND m.{LastResult}=") + SqlNumber(results[nCode - 2112]);
        } else if (nCode == 2200) str = sql(u"m.{TevState}<>0");
        else if (nCode >= 2201 && nCode <= 2205) str = sql(u"m.{TevState}=") + SqlNumber(LONG(nCode - 2200));
        else if (pbUnknown) *pbUnknown = true;
        if (!str.IsEmpty()) strAlternatives += (strAlternatives.IsEmpty() ? CString() : CString(u" OR ")) + u"(" + str + u")";
    }
    if (strAlternatives.IsEmpty()) return CString();
    // The alternatives are the whole WHERE clause of the subquery, so their OR needs no further
    // bracket here.
    return sql(u"{TevInterview} IN (SELECT m.{TevInterview} FROM (") + GetMailStateQuery(nMailType) + u") m WHERE " + strAlternatives + u")";
}

// Sorts the codes into groups first and builds one bracketed part per group afterwards, because
// some codes change the text of others. The parts are joined by OR. Unknown codes are treated as
// in MailStateCondition, and an empty result means no condition.
CString CContactListDB::TelephonyStateCondition(const std::vector<long long>& codes, bool* pbUnknown) const
{
    const CListSql sql = MailSql();
    const CString& strPhone = m_strPhonePresentCondition;
    bool bFresh = false, bAllFresh = false, b3010 = false, b3020 = false, bZero = false, b3030 = false;
    CString strFresh;
    std::vector<long long> callbacks;
    for (long long nCode : codes) {
        CString str;
        switch (nCode) {
        case 0: bZero = true; break;
        // 3001 asks for all contacts not yet called, so it makes the narrower codes 3002 to 3007
        // superfluous; they are still collected but not used.
        case 3001: bFresh = bAllFresh = true; break;
        case 3002: str = sql(u"{TevTelephonyWorkingPriority}>0"); break;
        // 3003 to 3005 split contacts with working priority 0 but a priority above 0 by the cause.
        // 3005 takes those without a phone number; among those with one, 3004 takes the ones on a
        // do-not-call list and 3003 the ones on none whose quota is reached. The tests exclude one
        // another, so a contact is found under one of the three at most.
        case 3003:
            str = sql(u"{TevTelephonyWorkingPriority}=0 AND COALESCE({TevPriority},1)>0 AND (") + strPhone +
                  sql(u") AND COALESCE({TevDoNotCallListId},-1)<=0 AND COALESCE({TevQuotaReached},0)=1");
            break;
        case 3004:
            str = sql(u"{TevTelephonyWorkingPriority}=0 AND COALESCE({TevPriority},1)>0 AND (") + strPhone +
                  sql(u") AND COALESCE({TevDoNotCallListId},-1)>0");
            break;
        case 3005: str = sql(u"{TevTelephonyWorkingPriority}=0 AND COALESCE({TevPriority},1)>0 AND NOT (") + strPhone + u")"; break;
        case 3006: str = sql(u"COALESCE({TevPriority},1)>0 AND COALESCE({TevMode},0)=2"); break;
        case 3007: str = sql(u"{TevTelephonyWorkingPriority}=0 AND COALESCE({TevPriority},1)=0"); break;
        case 3010: b3010 = true; break;
        case 3020: b3020 = true; break;
        case 3030: b3030 = true; break;
        default:
            // The codes 1 to 28 are call results and count only for contacts whose call-back limit
            // is exceeded according to TevIsOverCallback; they are collected for a single IN list.
            if (nCode >= 1 && nCode <= 28) callbacks.push_back(nCode);
            else if (pbUnknown) *pbUnknown = true;
            break;
        }
        if (!str.IsEmpty()) {
            bFresh = true;
            strFresh += (strFresh.IsEmpty() ? CString() : CString(u" OR ")) + u"(" + str + u")";
        }
    }
    std::vector<CString> parts;
    // The narrower tests are put inside the test for "never called", so a contact that has been
    // called is not found through them even if its priority or mode would fit.
    if (bFresh)
        parts.push_back(bAllFresh || strFresh.IsEmpty()
                            ? sql(u"(COALESCE({TevCallCount},0)=0 AND COALESCE({TevLastTelephonyResult},-1)=-1)")
                            : sql(u"(COALESCE({TevCallCount},0)=0 AND COALESCE({TevLastTelephonyResult},-1)=-1 AND (") + strFresh + u"))");
    // An unfinished text: the opening bracket and the last comparison are completed by one of the
    // three lines below. A missing result counts as -1 and therefore passes the <>0 tests.
    const CString strCalled = sql(u"(COALESCE({TevCallCount},-1)>0 AND {TevIsOverCallback}=0 AND COALESCE({TevLastTelephonyResult},-1)");
    // 3010 leaves out result 9 and 3020 takes only result 9, so both together mean each result
    // except 0 and need one comparison instead of two parts.
    if (b3010 && b3020) parts.push_back(strCalled + u"<>0)");
    else if (b3010) parts.push_back(strCalled + sql(u"<>0 AND COALESCE({TevLastTelephonyResult},-1)<>9)"));
    else if (b3020) parts.push_back(strCalled + u"=9)");
    if (bZero) parts.push_back(sql(u"({TevLastTelephonyResult}=0)"));
    // 3030 takes all contacts over the call-back limit, so single results from callbacks would add
    // nothing and are left out.
    if (b3030) parts.push_back(sql(u"({TevIsOverCallback}=1)"));
    else if (!callbacks.empty())
        parts.push_back(sql(u"({TevIsOverCallback}=1 AND COALESCE({TevLastTelephonyResult},-1) IN (") + JoinNumbers(callbacks) + u"))");
    CString strText;
    for (const CString& str : parts) strText += (strText.IsEmpty() ? CString() : CString(u" OR ")) + str;
    return strText;
}

// The same test serves two sources: the last call stored with the contact, or a row of the call
// table. combined holds sub-result times 100 plus result, so 1203 is result 3 with sub-result 12;
// the SQL builds the same number. Both lists empty give an empty text.
CString CContactListDB::CallResultsTest(const std::vector<long long>& states, const std::vector<long long>& combined, bool bLastCall) const
{
    const CListSql sql = MailSql();
    CString strTest;
    if (!states.empty())
        strTest = sql(bLastCall ? u"COALESCE({TevLastTelephonyResult},-1) IN (" : u"COALESCE({TevState},-1) IN (") + JoinNumbers(states) + u")";
    if (!combined.empty())
        strTest += (strTest.IsEmpty() ? CString() : CString(u" OR ")) +
                   sql(bLastCall ? u"COALESCE({TevLastTelephonySubResult},0)*100+COALESCE({TevLastTelephonyResult},-1) IN ("
                                 : u"COALESCE({TevSubState},0)*100+COALESCE({TevState},-1) IN (") +
                   JoinNumbers(combined) + u")";
    return strTest;
}

// A contact is found if at least one of its calls passes the test, not just the last one. strTest
// must not be empty, since it forms the whole WHERE clause.
CString CContactListDB::CallHistoryCondition(const CString& strTest) const
{
    // A subquery on the call table instead of reading the ids first.
    const CListSql sql = MailSql();
    return sql(u"{TevInterview} IN (SELECT {TevInterview} FROM ") + sql.Dialect().QuoteIdentifier(m_strCallTableName) + u" WHERE " + strTest + u")";
}

// Builds the test whether this agent could be given the contact now, from the list's held
// contacts, the appointment settings, the agent's skills and the survey's filter. On an error code
// strCondition is not assigned and nothing has been bound yet.
int CContactListDB::ContactAvailableCondition(LONG nAgentId, const SFindContext& context, CString& strCondition,
                                              CBoundStatement& values) const
{
    const CListSql sql = MailSql();
    const auto pList = CContactList::GetObject(m_nListId);
    if (!pList) return findListUnknown;
    std::shared_ptr<const CAppointmentSettings> pSettings;
    pList->GetAppointmentSettings(pSettings);
    if (!pSettings) return findNoAppointmentSettings;
    std::vector<LONG> arrHeld;
    // Held contacts are known to the list object, not to the database columns tested here, so
    // their ids are excluded one by one. With none held the clause is left out, which avoids an
    // empty IN ().
    pList->GetHeldContactIds(arrHeld, true);
    CString strExclusion;
    for (LONG n : arrHeld) strExclusion += (strExclusion.IsEmpty() ? CString() : CString(u",")) + SqlNumber(n);
    if (!strExclusion.IsEmpty()) strExclusion = sql(u" AND NOT {TevInterview} IN (") + strExclusion + u")";
    // Whose appointment the agent may take: its own, nobody's, and by the call-back type the appointments of
    // agents not working for the list's task (1), not logged on (2), or anyone's (3), except call-now and
    // for-agent-only ones.
    const CString strReleasable = sql(u"COALESCE({TevCallNow},0)<>1 AND COALESCE({TevAppForAgentOnly},0)<>1");
    CString strAgent;
    switch (pSettings->GetCallbackType()) {
    // Type 0 adds no alternative: only the agent's own appointments and those without an agent
    // remain.
    case 0: strAgent = u""; break;
    case 1:
        strAgent = u" OR (" + strReleasable +
                   sql(u" AND COALESCE((SELECT {OutboundTaskId} FROM {AgentsLoggedOn} WHERE {AgentId}={TevAppAgentId}),-1)<>") +
                   SqlNumber(pList->GetEffectiveTaskId()) + u")";
        break;
    case 2: strAgent = u" OR (" + strReleasable + sql(u" AND {TevAppAgentId} NOT IN (SELECT {AgentId} FROM {AgentsLoggedOn}))"); break;
    case 3: strAgent = u" OR (" + strReleasable + u")"; break;
    default: strAgent.Empty(); break;
    }
    CString strCallback;
    // For a type outside 0 to 3 the owner of the appointment is not tested at all, and the agent
    // id must then not be bound either, as its placeholder is missing.
    if (pSettings->GetCallbackType() >= 0 && pSettings->GetCallbackType() <= 3) {
        strCallback = sql(u" AND (COALESCE({TevAppAgentId},0)<=0 OR {TevAppAgentId}=?") + strAgent + u")";
        values.AddLong(nAgentId);
    }
    // An agent without skill categories gets no skill restriction. Otherwise the contact's
    // category must be among the agent's; if the settings ignore skills on call-backs, a contact
    // with an appointment importance of 0 or more passes as well.
    std::vector<CContactCategory> arrSkills;
    GetAgentSkillCategories(nAgentId, arrSkills);
    CString strSkills;
    if (!arrSkills.empty())
        strSkills = u" AND (" + (pSettings->GetIgnoreSkillsOnCallback() ? sql(u"{TevAppImportance}>=0 OR ") : CString()) +
                    sql(u"{TevSkillCategory} IN ") + CategoryList(values, arrSkills) + u")";
    CString strFilter;
    // Filtered interviews are excluded only if the task is a survey with an interview filter and
    // its call-back behaviour is 0.
    if (const auto pSurvey = CSurveyTask::GetObject(pList->GetEffectiveTaskId());
        pSurvey && pSurvey->HasInterviewFilter() && pSurvey->GetInterviewFilterCallbackBehavior() == 0)
        strFilter = sql(u" AND COALESCE({TevInterviewFiltered},0)=0");
    // The call-back clause has to stay before the skills, because the agent id was bound before
    // the categories. strQuotaOverride is placed directly behind the quota test inside its
    // bracket, so it must be empty or begin with its own operator.
    strCondition = sql(u"COALESCE({TevInCall},0)=0 AND (COALESCE({TevLastTelephonyResult},1)<>0 AND COALESCE({TevLastWebResult},1)<>0)"
                       u" AND COALESCE({TevTelephonyWorkingPriority},1)>0") +
                   strFilter + sql(u" AND COALESCE({TevIsOverCallback},0)<>1 AND (COALESCE({TevQuotaReached},0)=0") +
                   context.strQuotaOverride + u")" + strCallback + strSkills + strExclusion;
    return findOk;
}

// Finds the contacts whose quota category touches at least one of the tokens. SQL cannot relate a
// category to tokens, so the distinct categories of the list are read, each is checked through the
// category source, and the matching ones are bound into an IN list.
CString CContactListDB::QuotaTokensCondition(const CContactListBase& list, const std::vector<long long>& tokens,
                                             CBoundStatement& values, const CString& strCaller)
{
    const CListSql sql = MailSql();
    std::vector<CContactCategory> arrCategories;
    IListCategorySource* pSource = GetListCategorySource();
    const LONG nTaskId = list.GetEffectiveTaskId();
    if (pSource && !tokens.empty()) {
        pSource->WithSurvey(nTaskId, [&](const IListCategorySource::SSurvey& survey) {
            // Without a quota definition no category is collected, and the condition becomes 1=0
            // below.
            if (!survey.pQuotaDefinition) return true;
            const int nLength = survey.pQuotaDefinition->GetCategoryLength();
            auto pRs = m_connection.OpenRecordset(sql(u"SELECT DISTINCT {TevQuotaCategory} FROM {L}"), ado::adOpenForwardOnly,
                                                  ado::adLockReadOnly);
            for (; pRs && !pRs->IsEOF(); pRs->MoveNext()) {
                const CContactCategory category(GetFieldVariant(*pRs, 0));
                std::set<int> impact;
                // A category whose impact could be determined is finished here, matching or not.
                // What follows handles failure only: a wrong length ends the reading, while a
                // single category of the right length is logged and passed over.
                if (pSource->GetCategoryImpact(nTaskId, category, impact)) {
                    if (std::any_of(tokens.begin(), tokens.end(), [&](long long n) { return impact.count(static_cast<int>(n)) > 0; }))
                        arrCategories.push_back(category);
                    continue;
                }
                CAppLog* pLog = GetAppLog();
                if (category.GetSize() != nLength) {
                    // The list's categories do not fit the quota: they must be computed again first.
                    if (pLog)
                        pLog->LogWarning(u"%s : Invalid quota category %s in list %ld", strCaller, category.ToHexString(), m_nListId);
                    break;
                }
                if (pLog) {
                    const std::shared_ptr<const CSurveyTask> pSurvey = CSurveyTask::GetObject(nTaskId);
                    pLog->LogDebug(1, u"%s : Could not get quota impact for category %s from survey %s", strCaller, category.ToHexString(),
                                   pSurvey ? pSurvey->GetName() : SqlNumber(nTaskId));
                }
            }
            if (pRs) pRs->Close();
            return true;
        });
    }
    // No category in any of the tokens, or no quota to ask: none.
    if (arrCategories.empty()) return CString(u"1=0");
    return sql(u"{TevQuotaCategory} IN ") + CategoryList(values, arrCategories);
}

// Reads the numbered conditions, turns each into a piece of text with its own values, sorts the
// pieces by action and only then writes strCondition and st. An error from the availability test
// therefore returns with both untouched, though context may already hold encrypted conditions.
// Without any usable condition strCondition is empty and the result is still findOk.
int CContactListDB::CompileFindConditions(const CPropertyList& conditions, const CContactListBase& list, SFindContext& context,
                                          CBoundStatement& st, CString& strCondition)
{
    const CListSql sql = MailSql();
    int32_t nCount = 0;
    conditions.GetProperty(u"Count", nCount);
    std::vector<SPiece> andPart, notPart;
    std::map<CString, std::vector<SPiece>> orGroups;
    // Property names are a word plus a number counted from 1: Type1, Action1, Cond1, Param1 and
    // Value1 form the first condition.
    auto key = [](const char16_t* psz, int n) {
        CString str;
        str.Format(u"%s%d", psz, n);
        return str;
    };
    for (int n = 1; n <= nCount; ++n) {
        int32_t nType = 0, nAction = 0, nCond = 0;
        CString strParam, v;
        conditions.GetProperty(key(u"Type", n), nType);
        conditions.GetProperty(key(u"Action", n), nAction);
        conditions.GetProperty(key(u"Cond", n), nCond);
        conditions.GetProperty(key(u"Param", n), strParam);
        conditions.GetProperty(key(u"Value", n), v);
        // A star means any value, so the condition is left out whatever its action, even when it
        // would exclude.
        if (v == u"*") continue;

        SPiece piece;
        const SColumnKey* pColumn = nullptr;
        for (const SColumnKey& k : kColumnKeys)
            if (strParam == k.pszKey) pColumn = &k;
        auto fieldColumn = [&](INT_PTR nIndex, int nType2) {
            // A negative index means the list has no such field; the piece stays empty and is
            // dropped further down.
            if (nIndex < 0) return;
            const CContactListField& field = m_arrFields[static_cast<size_t>(nIndex)];
            Generic(piece, sql.Dialect().QuoteIdentifier(field.GetName()), KindOfField(field), nType2, nCond, v);
        };
        if (pColumn) {
            // The time zone is compared as a number whatever type was sent, since it is an id.
            Generic(piece, sql(pColumn->pszExpression), pColumn->eKind, strParam == u"qelTimeZoneId" ? typeNumber : nType, nCond, v);
        } else if (strParam == u"qelPhone") {
            // The current-phone expression, if there is one, takes the place of the plain phone
            // field.
            if (!m_strCurrentPhoneExpression.IsEmpty())
                Generic(piece, m_strCurrentPhoneExpression, kindText, nType, nCond, v);
            else
                fieldColumn(m_nPhoneFieldIndex, nType);
        } else if (strParam == u"qelEmail") {
            fieldColumn(m_nEmailFieldIndex, nType);
        } else if (strParam == u"qelExternalUniqueId") {
            fieldColumn(m_nExternalUniqueIdFieldIndex, nType);
        } else if (strParam == u"qelContactState" || strParam == u"qelContactMode") {
            long long nMask = 0;
            // An unreadable or empty mask means no restriction here, unlike IntegerIn, where a bad
            // value selects nothing.
            if (!ParseLong(v, nMask) || nMask <= 0) continue;
            const bool bModes = strParam == u"qelContactMode";
            const CString strCodes = FindMaskCodes(nMask, bModes);
            if (strCodes.IsEmpty()) continue;
            piece.strText = sql(bModes ? u"COALESCE({TevMode},0) IN (" : u"{TevState} IN (") + strCodes + u")";
        } else if (strParam == u"qelLastWebResult") {
            piece.strText = IntegerIn(sql(u"COALESCE({TevLastWebResult},-1)"), v, CString());
        } else if (strParam == u"qelDoNotCallListId") {
            piece.strText = IntegerIn(sql(u"COALESCE({TevDoNotCallListId},0)"), v, sql(u"COALESCE({TevDoNotCallListId},0)=0"));
        } else if (strParam == u"qelDoNotMailListId") {
            piece.strText = IntegerIn(sql(u"COALESCE({TevDoNotMailListId},0)"), v, sql(u"COALESCE({TevDoNotMailListId},0)=0"));
        } else if (strParam == u"qelAppAgent") {
            // No agent given selects none.
            piece.strText = IntegerIn(sql(u"{TevAppAgentId}"), v, CString(u"1=0"));
        } else if (strParam == u"qelInterviewFiltered") {
            piece.strText = sql(u"COALESCE({TevInterviewFiltered},0)=1");
        } else if (strParam == u"qelIsAppointment") {
            piece.strText = AppointmentCondition();
        } else if (strParam == u"qelLastMailResult") {
            // The value is a mail type, a colon and the codes: "2:2100,2200" looks at mail type 2
            // for the states 0 and other than 0. A missing colon, or one at the very start, drops
            // the condition.
            const int nColon = v.Find(u':');
            long long nType = 0;
            if (nColon < 1 || !ParseLong(v.Left(nColon), nType) || nType < 0) continue;
            piece.strText = MailStateCondition(static_cast<int>(nType), Integers(v.Mid(nColon + 1), u','), nullptr);
            if (piece.strText.IsEmpty()) continue;
        } else if (strParam == u"qelLastTelResult" || strParam == u"qelTelResults") {
            std::vector<long long> results, combined;
            bool bNeverCalled = false;
            int nStart = 0;
            // Items are separated by semicolons; each is a result or a result and sub-result.
            // "5;3:12" puts 5 into results and 12*100+3 = 1203 into combined.
            while (nStart <= v.GetLength()) {
                int nEnd = v.Find(u';', nStart);
                if (nEnd < 0) nEnd = v.GetLength();
                const std::vector<long long> item = Integers(v.Mid(nStart, nEnd - nStart), u':');
                // Integers passes over pieces that are no number, so "3:x" would look like the
                // single result 3. Counting the colons shows that it had two pieces, and the item
                // is ignored.
                const int nPieces = v.Mid(nStart, nEnd - nStart).Remove(u':') + 1;
                if (item.size() == 1 && nPieces == 1) {
                    if (item[0] == -1) bNeverCalled = true;
                    results.push_back(item[0]);
                } else if (item.size() == 2 && nPieces == 2) {
                    combined.push_back(item[1] * 100 + item[0]);
                }
                nStart = nEnd + 1;
            }
            const bool bLast = strParam == u"qelLastTelResult";
            CString strTest = CallResultsTest(results, combined, bLast);
            // For the last call, -1 stands for never called. The IN list already finds contacts
            // without a result; this adds those with a call count of 0 whatever result is stored.
            if (bLast && bNeverCalled) strTest += (strTest.IsEmpty() ? CString() : CString(u" OR ")) + sql(u"COALESCE({TevCallCount},0)=0");
            if (strTest.IsEmpty()) continue;
            piece.strText = bLast ? strTest : CallHistoryCondition(strTest);
        } else if (strParam == u"qelNumberResult") {
            piece.strText = TelephonyStateCondition(Integers(v, u','), nullptr);
        } else if (strParam == u"qelAnyPhone") {
            piece.strText = AnyPhoneCondition(FindValueToLikePattern(v, nCond), *piece.pValues);
        } else if (strParam == u"qelContactAvailable") {
            long long nAgentId = 0;
            if (!ParseLong(v, nAgentId)) continue;
            const int nCode = ContactAvailableCondition(static_cast<LONG>(nAgentId), context, piece.strText, *piece.pValues);
            if (nCode != findOk) return nCode;
        } else if (strParam == u"qelQuotaTokens") {
            piece.strText = QuotaTokensCondition(list, Integers(v, u','), *piece.pValues);
        } else if (strParam.Left(3) == u"qel") {
            // Keys that build conditions over other tables are not handled here.
            continue;
        } else {
            const INT_PTR nIndex = FindFieldIndex(strParam);
            if (nIndex < 0) continue;
            const CContactListField& field = m_arrFields[static_cast<size_t>(nIndex)];
            // A condition on an encrypted field adds nothing to the statement. It is left in the
            // context with its value, its condition number (0 if outside 0 to 5) and a flag that
            // is false for an excluding condition. emplace does not replace an entry that exists
            // for the same field name.
            if (field.IsEncrypted()) {
                // The first condition of a field counts.
                context.encrypted.emplace(field.GetName(), SEncryptedCondition{v, nCond >= 0 && nCond <= 5 ? nCond : 0, nAction != 2});
                continue;
            }
            fieldColumn(nIndex, nType);
        }
        if (piece.strText.IsEmpty()) continue;
        CString strGroup;
        // Alternatives belong together only if key and condition number agree. Priority equal to 1
        // and equal to 2 share the group "qelPriority/0" and are joined by OR; a greater-than on
        // priority forms the group "qelPriority/2", which has to hold as well.
        strGroup.Format(u"%s/%d", strParam.GetString(), nCond);
        if (nAction == 0)
            andPart.push_back(std::move(piece));
        else if (nAction == 1)
            orGroups[strGroup].push_back(std::move(piece));
        else if (nAction == 2)
            notPart.push_back(std::move(piece));
    }

    // Appends the values of a piece in the same step as its text. Placeholders are matched by
    // position, so the groups must be joined in the order in which they appear in the final text:
    // and, or, not.
    auto join = [&](std::vector<SPiece>& pieces, const char16_t* pszOp) {
        CString str;
        for (SPiece& piece : pieces) {
            str += (str.IsEmpty() ? CString() : CString(pszOp)) + u"(" + piece.strText + u")";
            st.Append(*piece.pValues);
        }
        return str;
    };
    std::vector<CString> parts;
    if (!andPart.empty()) parts.push_back(u"(" + join(andPart, u" AND ") + u")");
    if (!orGroups.empty()) {
        CString str;
        // The map returns the groups sorted by their key, not in the order of the request; text
        // and values follow the same order because both come from join.
        for (auto& [strGroup, pieces] : orGroups) str += (str.IsEmpty() ? CString() : CString(u" AND ")) + u"(" + join(pieces, u" OR ") + u")";
        parts.push_back(u"(" + str + u")");
    }
    // The excluding conditions are joined by OR inside the NOT, so matching a single one is enough
    // to leave a contact out.
    if (!notPart.empty()) parts.push_back(u"NOT (" + join(notPart, u" OR ") + u")");
    strCondition.Empty();
    for (const CString& str : parts) strCondition += (strCondition.IsEmpty() ? CString() : CString(u" AND ")) + str;
    return findOk;
}
