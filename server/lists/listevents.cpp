/*
 * Runs the SQL of a contact list event with the values of one occurrence, and checks such SQL
 * against a database before use. Execute gathers the contact's values and the connect string on
 * the calling thread, packs them into a Request and posts it; the execution thread then splits the
 * text, builds each statement with bound parameters and runs them in order. Verify goes through
 * the same split and build steps, but with sample values written as literals. The shared state is
 * the thread pointer behind g_mutexThread, created on demand and taken away by
 * StopListEventsExecutionThread. InstallEventExecutor has to be called for the lists to reach this
 * code.
 */
#include "server/lists/listevents.h"

#include <mutex>
#include <string>

#include "db/connectstring.h"
#include "db/dbconnection.h"
#include "db/sqlsyntaxvalidator.h"
#include "db/sqltokens.h"
#include "infra/threads/threadname.h"
#include "model/agents/agent.h"
#include "model/contacts/contact.h"
#include "model/core/stringtable.h"
#include "model/lists/contactlist.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "model/tasks/task.h"
#include "platform/variant.h"
#include "server/app/qelapp.h"
#include "server/base/qelmessages.h"
#include "tevcmn/statictools.h"
#include "tevcmn/timetools.h"

namespace listevents {

namespace {

constexpr UINT IDS_EVENT_PLACEHOLDER_ERROR = 62992;  // the error's text
constexpr UINT IDS_EVENT_UNCLOSED_PLACEHOLDER = 62996;
constexpr UINT IDS_EVENT_UNKNOWN_PLACEHOLDER = 62997;  // the placeholder's inner text
constexpr UINT IDS_EVENT_EXECUTION_FAILED = 62998;     // kind, list id, contact id, error, statement
constexpr LPCTSTR kSampleEmail = u"sample@example.com";

// The text serves as both the readable and the bound form. bInteger stays false, so Emit binds or
// quotes the value and never writes it bare, even if it consists of digits.
void AddText(CPlaceholderValues& arrValues, LPCTSTR pszName, const CString& strText)
{
    SPlaceholderValue value;
    value.strText = strText;
    value.value = CDbValue(strText.GetString());
    arrValues.emplace_back(pszName, std::move(value));
}

// Setting bInteger makes Emit write the digits straight into the SQL; that is only sound because
// strText is formatted here from a number.
void AddInteger(CPlaceholderValues& arrValues, const CString& strName, LONGLONG nValue)
{
    SPlaceholderValue value;
    value.strText.Format(u"%I64d", nValue);
    value.value = CDbValue(static_cast<int64_t>(nValue));
    value.bInteger = true;
    arrValues.emplace_back(strName, std::move(value));
}

// A currency value (ten-thousandths) as the English locale writes it: no grouping, no trailing zeros.
CString CurrencyText(LONGLONG nScaled)
{
    const bool bNegative = nScaled < 0;
    // The magnitude is taken in unsigned arithmetic, because negating the smallest LONGLONG as a
    // signed value would overflow.
    const unsigned long long nAbs = bNegative ? 0ULL - static_cast<unsigned long long>(nScaled) : static_cast<unsigned long long>(nScaled);
    CString str;
    str.Format(u"%s%llu", bNegative ? u"-" : u"", nAbs / 10000);
    unsigned long long nFraction = nAbs % 10000;
    if (nFraction == 0) return str;
    // Each trailing zero removed also narrows the field, so the zeros after the point survive:
    // 10050 leaves the fraction 50, which becomes 5 with three digits and gives "1.005"; -12500
    // gives "-1.25". The loop ends because a zero fraction has already returned.
    int nDigits = 4;
    while (nFraction % 10 == 0) {
        nFraction /= 10;
        --nDigits;
    }
    str.AppendFormat(u".%0*llu", nDigits, nFraction);
    return str;
}

// A field's value: booleans and integers as numbers, floating values and currency as numbers with their
// English text, anything else as its text (empty when it has none).
SPlaceholderValue FromVariant(const _variant_t& v)
{
    SPlaceholderValue value;
    const auto integer = [&](LONGLONG n) {
        value.strText.Format(u"%I64d", n);
        value.value = CDbValue(static_cast<int64_t>(n));
        value.bInteger = true;
    };
    // The type is compared exactly, so a null, a date or a by-reference variant falls to the
    // default branch and is handled as text.
    switch (v.vt) {
    // VARIANT_TRUE is -1, so the value is brought to 1 or 0 before it is written as digits.
    case VT_BOOL: integer(v.boolVal ? 1 : 0); return value;
    case VT_I1: integer(v.cVal); return value;
    case VT_UI1: integer(v.bVal); return value;
    case VT_I2: integer(v.iVal); return value;
    case VT_UI2: integer(v.uiVal); return value;
    case VT_I4:
    case VT_INT: integer(v.lVal); return value;
    case VT_UI4:
    case VT_UINT: integer(v.ulVal); return value;
    case VT_I8: integer(v.llVal); return value;
    case VT_R4:
    case VT_R8: {
        const double d = v.vt == VT_R4 ? static_cast<double>(v.fltVal) : v.dblVal;
        value.strText = CStaticTools::FormatDoubleAsEnglish(u"%.20f", d);
        value.value = CDbValue(d);
        return value;
    }
    // The text comes from the scaled integer and keeps all four decimals exactly; the bound value
    // is the nearest double. bInteger stays false for this and for floating values, so they are
    // bound rather than written bare.
    case VT_CY: {
        value.strText = CurrencyText(v.llVal);
        value.value = CDbValue(static_cast<double>(v.llVal) / 10000.0);
        return value;
    }
    default:
        value.strText = CStaticTools::VariantToString(v, false);
        value.value = CDbValue(value.strText.GetString());
        return value;
    }
}

// Compares the whole name with its brackets, case included. The pointer leads into arrValues and
// holds only as long as that vector is not changed; nullptr means the caller keeps the text as it
// stands.
const SPlaceholderValue* Find(const CPlaceholderValues& arrValues, std::u16string_view name)
{
    for (const auto& [strName, value] : arrValues)
        if (strName.view() == name) return &value;
    return nullptr;
}

// The text with each known placeholder replaced by its value's text, left to right (a value is never
// searched for placeholders of its own); whether any was. pfnText, when given, writes each value instead.
using ValueWriter = void (*)(const SPlaceholderValue& value, char16_t chQuote, std::u16string& strOut);
bool Substitute(std::u16string_view text, const CPlaceholderValues& arrValues, std::u16string& strOut, ValueWriter pfnWrite = nullptr,
                char16_t chQuote = 0)
{
    bool bAny = false;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == u'[') {
            // An unknown or unclosed bracket copies just the "[" and goes on with the next
            // character, so a placeholder further in is still found: "[a[List.ID]" with the id 7
            // gives "[a7".
            const size_t nClose = text.find(u']', i + 1);
            if (nClose != std::u16string_view::npos) {
                if (const SPlaceholderValue* pValue = Find(arrValues, text.substr(i, nClose + 1 - i))) {
                    if (pfnWrite)
                        pfnWrite(*pValue, chQuote, strOut);
                    else
                        strOut += pValue->strText.view();
                    i = nClose + 1;
                    bAny = true;
                    continue;
                }
            }
        }
        strOut += text[i++];
    }
    return bAny;
}

std::u16string QuotedLiteral(const CString& strText)
{
    return u"'" + std::u16string(CContactListEvent::QuoteValue(strText).view()) + u"'";
}

// As the log shows a value: numbers in digits, texts with every "'" doubled (the statement has the quotes).
void WriteQuoted(const SPlaceholderValue& value, char16_t /*chQuote*/, std::u16string& strOut)
{
    strOut += value.bInteger ? value.strText.view() : CContactListEvent::QuoteValue(value.strText).view();
}

// Inside a quoted name: the name's own quote doubled, so that no value ends the name.
void WriteInName(const SPlaceholderValue& value, char16_t chQuote, std::u16string& strOut)
{
    // With a double quote as chQuote the value a"b goes in as a""b, which the database reads back
    // as one quote inside the name.
    for (const char16_t ch : value.strText.view()) {
        strOut += ch;
        if (ch == chQuote) strOut += ch;
    }
}

// Writes a value in one of three forms: the integer 7 as 7, the text O'Neil as ? with a parameter
// added, or as 'O''Neil' when bBind is false. Marker and parameter are added together, so the n-th
// marker belongs to the n-th entry of arrParameters; RunRequest binds by that index.
void Emit(const SPlaceholderValue& value, bool bBind, std::u16string& strOut, std::vector<CDbValue>& arrParameters)
{
    if (value.bInteger) {
        strOut += value.strText.view();
    } else if (bBind) {
        strOut += u"?";
        arrParameters.push_back(value.value);
    } else {
        strOut += QuotedLiteral(value.strText);
    }
}

// Rethrows the stored exception to sort it by type. A database error gives its own text, a
// standard exception its message read as UTF-8 and cut to 255 characters, and anything else falls
// through to the general text at the end.
CString ExceptionText(const std::exception_ptr& p)
{
    try {
        std::rethrow_exception(p);
    } catch (const CDBExceptionBase& e) {
        return e.m_strError;
    } catch (const std::exception& e) {
        return CString::FromUtf8(e.what()).Left(255);
    } catch (...) {
    }
    return LoadStringText(IDS_UNKNOWN_ERROR);
}

// The event's own data source comes first; an empty one falls back to the external data source of
// the list. If the list is not found either, the name stays empty and is passed on like that.
CString ConnectStringFor(const CContactListEvent& event, LONG nListId)
{
    CString strDsn = event.GetDSN();
    if (strDsn.IsEmpty())
        if (const auto pList = CContactList::GetObject(nListId)) strDsn = pList->GetExternalDataDSN();
    return MakeDataSourceConnectString(strDsn);
}

// Reads the common integer types directly and takes other types by way of their text. The result
// is a LONG, so a 64-bit value is expected to fit in 32 bits.
LONG IntegerOf(const _variant_t& v)
{
    switch (v.vt) {
    case VT_I2: return v.iVal;
    case VT_I4:
    case VT_INT: return v.lVal;
    case VT_I8: return static_cast<LONG>(v.llVal);
    default: return CStaticTools::ToLong(CStaticTools::VariantToString(v, false));
    }
}

// Guards g_pThread, which is an owning raw pointer: GetListEventsExecutionThread releases the
// thread object into it and StopListEventsExecutionThread takes it back into a unique_ptr.
std::mutex g_mutexThread;
CContactListEventsExecutionThread* g_pThread = nullptr;

}  // namespace

CContactListEvent::EventValues MakeEventValues(int nEventType, const CContactBase& contact, const std::vector<_variant_t>* pValues,
                                               const COleDateTime& odtEventUtc)
{
    // The flags of the event type decide which entries the array is expected to hold. The blocks
    // below must stay in this order, since each one takes the next unread entry and nothing in the
    // array says what an entry means.
    const CContactListEvent::SValueFlags flags = CContactListEvent::GetValueFlags(nEventType);
    CContactListEvent::EventValues values;
    values.nEventType = nEventType;
    values.strEventName = CContactListEventBase::GetEventTypeName(nEventType);
    values.odtEvent = odtEventUtc;
    const size_t nCount = pValues ? pValues->size() : 0;
    size_t k = 0;
    // Returns nullptr once the array is used up or if there is none, and the field then keeps its
    // default. For a type with mail number and result code, {3, 12} sets both, while {3} sets the
    // mail number alone.
    const auto next = [&]() -> const _variant_t* { return k < nCount ? &(*pValues)[k++] : nullptr; };
    if (flags.bMailNumber)
        if (const _variant_t* p = next()) values.nMailNumber = IntegerOf(*p);
    if (flags.bResultCode)
        if (const _variant_t* p = next()) values.nResultCode = IntegerOf(*p);
    if (flags.bSubResultCode)
        if (const _variant_t* p = next()) values.nSubResultCode = IntegerOf(*p);
    if (flags.bBounce) {
        // The order of these three pointers is the order of the entries in the array.
        for (CString* pText : {&values.strDsnStatus, &values.strBounceReason, &values.strBounceMail})
            if (const _variant_t* p = next()) *pText = CStaticTools::VariantToString(*p, false);
    }
    LONG nOffsetSeconds = 0;
    if (flags.bRespondentOffset)
        if (const _variant_t* p = next()) nOffsetSeconds = IntegerOf(*p);
    // A type that carries an offset uses it even when the entry is missing; the offset is then 0
    // and the respondent's time equals UTC. An offset of -3600 turns 12:00 UTC into 11:00. Other
    // types convert by the contact's time zone and keep UTC when that conversion fails.
    if (flags.bRespondentOffset) {
        values.odtRespondentEvent = odtEventUtc + COleDateTimeSpan(0, 0, 0, static_cast<int>(nOffsetSeconds));
    } else if (!CTimeTools::DateTimeUTCToZone(odtEventUtc, contact.GetTimeZoneId(), values.odtRespondentEvent)) {
        values.odtRespondentEvent = odtEventUtc;
    }
    return values;
}

// ---- Values ------------------------------------------------------------------------------------------------

void CollectValues(LONG nListId, const CContactBase& contact, const CContactListEvent::EventValues& values, CPlaceholderValues& arrValues)
{
    // Values the event type does not carry are not added at all, so their placeholders are unknown
    // to Find and stay in the text as written.
    const CContactListEvent::SValueFlags flags = CContactListEvent::GetValueFlags(values.nEventType);
    AddInteger(arrValues, u"[System.EventID]", values.nEventType);
    AddText(arrValues, u"[System.EventName]", values.strEventName);
    AddText(arrValues, u"[System.EventDate]", values.odtEvent.Format(u"%Y-%m-%d"));
    AddText(arrValues, u"[System.EventTime]", values.odtEvent.Format(u"%H:%M:%S"));
    AddText(arrValues, u"[System.EventDateResponent]", values.odtRespondentEvent.Format(u"%Y-%m-%d"));
    AddText(arrValues, u"[System.EventTimeResponent]", values.odtRespondentEvent.Format(u"%H:%M:%S"));
    AddInteger(arrValues, u"[System.TaskID]", contact.GetTaskId());
    AddText(arrValues, u"[System.TaskName]", CTasks::GetName(contact.GetTaskId()));
    if (flags.bMailNumber) AddInteger(arrValues, u"[System.MailNumber]", values.nMailNumber);
    if (flags.bCallAndAgent) {
        // Call and agent ids are read from CContact; for another kind of contact the cast gives
        // null and both ids become 0. An agent that is not found yields empty texts, so the
        // placeholders are still replaced.
        const auto* pContact = dynamic_cast<const CContact*>(&contact);
        const LONG nAgentId = pContact ? pContact->GetAgentId() : 0;
        AddInteger(arrValues, u"[System.CallID]", pContact ? pContact->GetCallId() : 0);
        AddInteger(arrValues, u"[System.AgentID]", nAgentId);
        const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId);
        AddText(arrValues, u"[System.AgentName]", pAgent ? pAgent->GetDisplayName() : CString());
        AddText(arrValues, u"[System.AgentAddress1]", pAgent ? pAgent->GetAddress1() : CString());
        AddText(arrValues, u"[System.AgentAddress2]", pAgent ? pAgent->GetAddress2() : CString());
    }
    if (flags.bResultCode) AddInteger(arrValues, u"[System.ResultCode]", values.nResultCode);
    if (flags.bSubResultCode) AddInteger(arrValues, u"[System.SubResultCode]", values.nSubResultCode);
    if (flags.bBounce) {
        AddText(arrValues, u"[System.DSNStatus]", values.strDsnStatus);
        AddText(arrValues, u"[System.BounceReason]", values.strBounceReason);
        AddText(arrValues, u"[System.BounceMail]", values.strBounceMail);
    }
    AddInteger(arrValues, u"[List.ID]", contact.GetListId());
    AddInteger(arrValues, u"[List.ContactID]", contact.GetId());
    AddInteger(arrValues, u"[List.InterviewID]", contact.GetId());
    AddText(arrValues, u"[List.Phone]", contact.GetPhoneNumberWithPrefix());
    AddText(arrValues, u"[List.Email]", contact.GetEmailAddress());
    const CString strExternalId = CStaticTools::VariantToString(contact.GetExternalUniqueIdValue(), false);
    AddText(arrValues, u"[List.ExternalID]", strExternalId);
    // The field names come from the list. Without it the values gathered so far remain usable, and
    // just the field placeholders are left out.
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(nListId);
    if (!pList) return;
    // Name and value are matched by index alone, so the contact's values must be in the same order
    // as the fields of the list.
    for (INT_PTR i = 0; i < contact.GetFieldCount(); ++i)
        arrValues.emplace_back(u"[ListFields." + pList->GetField(i).GetName() + u"]", FromVariant(contact.GetFieldValue(i)));
    // The external id gets a second entry under the name of its own field, if the list defines
    // one. It comes after the ordinary fields, so a field of the same name would win.
    const CContactListField& external = pList->GetExternalUniqueIdField();
    if (external.IsDefined()) AddText(arrValues, u"[ListFields." + external.GetName() + u"]", strExternalId);
}

// Gives each value the form its real counterpart has, integer or text, because that decides
// whether the check writes it bare or as a quoted literal. A contact is not needed, and a missing
// list leaves out the field samples.
void CollectSamples(LONG nListId, int nEventType, CPlaceholderValues& arrValues)
{
    const CContactListEvent::SValueFlags flags = CContactListEvent::GetValueFlags(nEventType);
    const COleDateTime odtNow = CTimeTools::GetCurrentTimeUTC();
    const COleDateTime odtLocal = CTimeTools::DateTimeUTCToLocal(odtNow);
    AddInteger(arrValues, u"[System.EventID]", 0);
    AddText(arrValues, u"[System.EventName]", u"EventName");
    AddText(arrValues, u"[System.EventDate]", odtNow.Format(u"%Y-%m-%d"));
    AddText(arrValues, u"[System.EventTime]", odtNow.Format(u"%H:%M:%S"));
    AddText(arrValues, u"[System.EventDateRespondent]", odtLocal.Format(u"%Y-%m-%d"));
    AddText(arrValues, u"[System.EventTimeRespondent]", odtLocal.Format(u"%H:%M:%S"));
    AddInteger(arrValues, u"[System.TaskID]", 0);
    AddText(arrValues, u"[System.TaskName]", u"TaskName");
    if (flags.bMailNumber) AddInteger(arrValues, u"[System.MailNumber]", 1);
    if (flags.bCallAndAgent) {
        AddInteger(arrValues, u"[System.CallID]", 123);
        AddInteger(arrValues, u"[System.AgentID]", 123);
        AddText(arrValues, u"[System.AgentName]", u"Agent Name");
        AddText(arrValues, u"[System.AgentAddress1]", u"Agent Address 1");
        AddText(arrValues, u"[System.AgentAddress2]", u"Agent Address 2");
    }
    if (flags.bResultCode) AddInteger(arrValues, u"[System.ResultCode]", 1);
    if (flags.bSubResultCode) AddInteger(arrValues, u"[System.SubResultCode]", 0);
    if (flags.bBounce) {
        AddText(arrValues, u"[System.DSNStatus]", u"0.0.0");
        AddText(arrValues, u"[System.BounceReason]", u"Bounce Reason");
        AddText(arrValues, u"[System.BounceMail]", u"Bounced Mail Content");
    }
    AddInteger(arrValues, u"[List.ID]", nListId);
    AddInteger(arrValues, u"[List.ContactID]", 0);
    AddInteger(arrValues, u"[List.InterviewID]", 0);
    AddText(arrValues, u"[List.Phone]", u"0");
    AddText(arrValues, u"[List.ExternalID]", u"0");
    AddText(arrValues, u"[List.Email]", kSampleEmail);
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(nListId);
    if (!pList) return;
    std::vector<CContactListField> arrFields;
    pList->GetFields(arrFields, false);
    for (const CContactListField& field : arrFields) {
        const CString strName = u"[ListFields." + field.GetName() + u"]";
        // The type picks the form of the sample: bare digits for the types in the AddInteger
        // cases, a quoted text for the others. A type that reaches the default gets no entry, and
        // its placeholder stays in the text.
        switch (field.GetType()) {
        case 1: AddInteger(arrValues, strName, 1); break;
        // Byte fields have no sample of their own: a number like the other numeric kinds.
        case 2: case 3: case 4: case 5: case 6: case 7: case 16: case 19: case 20: case 21:
        case 9: case 11: case 15: case 17: AddInteger(arrValues, strName, 0); break;
        case 8: case 22: case 23: AddText(arrValues, strName, u"2000-12-30 23:59:59"); break;
        case 10: case 12: AddText(arrValues, strName, u"sample text"); break;
        case 18: AddText(arrValues, strName, u"a"); break;
        default: break;
        }
    }
}

// ---- Statements --------------------------------------------------------------------------------------------

std::vector<CString> SplitStatements(const CString& strText, bool bAccess)
{
    std::vector<CString> arrStatements;
    // SplitSqlScript finds the ends of the statements; here the pieces are trimmed and blank ones
    // dropped, so a trailing ";" does not lead to an empty statement being run.
    if (!bAccess) {
        for (CString& str : SplitSqlScript(strText)) {
            str.Trim();
            if (!str.IsEmpty()) arrStatements.push_back(str);
        }
        return arrStatements;
    }
    // Here a ";" ends a statement only directly before a line break. "A;\r\nB;" gives "A" and
    // "B;": the last piece runs to the end of the text and keeps its semicolon.
    CString strRest = strText;
    while (!strRest.IsEmpty()) {
        int nEnd = strRest.Find(u";\r\n");
        if (nEnd < 0) nEnd = strRest.Find(u";\n");
        CString strStatement = nEnd < 0 ? strRest : strRest.Left(nEnd);
        // Skips just the ";". The line break left at the front of the rest is removed when the
        // next piece is trimmed, and a rest of nothing but line breaks becomes an empty piece and
        // is dropped.
        strRest = nEnd < 0 ? CString() : strRest.Mid(nEnd + 1);
        strStatement.Trim();
        if (!strStatement.IsEmpty()) arrStatements.push_back(strStatement);
    }
    return arrStatements;
}

// Rebuilds the statement token by token. Whatever is not handled below, comments included, is
// copied unchanged, so a text without known placeholders comes out as it went in.
SStatement BuildStatement(const CString& strStatement, const CPlaceholderValues& arrValues, bool bBind)
{
    SStatement statement;
    const std::u16string_view text = strStatement.view();
    std::u16string strOut;
    CSqlScanner scanner(text);
    SqlToken token;
    while (scanner.Next(token)) {
        const std::u16string_view tokenText = SqlTokenText(text, token);
        // To the scanner a placeholder outside literals looks like a name in square brackets. Only
        // one found in arrValues is replaced, so a real bracketed table or column name passes
        // through.
        if (token.m_eKind == SqlTokenKind::QuotedName && tokenText.front() == u'[') {
            if (const SPlaceholderValue* pValue = Find(arrValues, tokenText))
                Emit(*pValue, bBind, strOut, statement.arrParameters);
            else
                strOut += tokenText;
            continue;
        }
        // A name cannot be a bound value: the values go into it as text ("Archive_[List.ID]").
        if (token.m_eKind == SqlTokenKind::QuotedName) {
            Substitute(tokenText, arrValues, strOut, &WriteInName, tokenText.front());
            continue;
        }
        // A literal with placeholders becomes one value: its own text with theirs put in.
        if (token.m_eKind == SqlTokenKind::Literal && tokenText.size() >= 2 && tokenText.back() == u'\'' &&
            tokenText.find(u'[') != std::u16string_view::npos) {
            CString strInner(std::u16string(tokenText.substr(1, tokenText.size() - 2)).c_str());
            // A bound value is not parsed as SQL, so doubled quotes must become single ones first.
            // 'O''Neil [List.ID]' with the id 7 turns into O'Neil 7 and is bound as one parameter;
            // with bBind false, Emit doubles the quote again.
            strInner.Replace(u"''", u"'");
            std::u16string strComposed;
            // If no known placeholder was in the literal, the composed text is discarded and the
            // original token is copied below, with its doubled quotes intact.
            if (Substitute(strInner.view(), arrValues, strComposed)) {
                // bInteger stays false, so even '[List.ID]' remains a text value, as the quotes
                // around it ask for.
                SPlaceholderValue value;
                value.strText = CString(strComposed.c_str());
                value.value = CDbValue(strComposed);
                Emit(value, bBind, strOut, statement.arrParameters);
                continue;
            }
        }
        strOut += tokenText;
    }
    statement.strSql = CString(strOut.c_str());
    return statement;
}

// ---- Execution ---------------------------------------------------------------------------------------------

namespace {

using Request = CContactListEventsExecutionThread::Request;

// Placeholders with the values put in as the log shows them.
CString FilledText(const CString& strText, const CPlaceholderValues& arrValues)
{
    // Works on the raw text without regard to tokens. Placeholders in comments are therefore
    // filled too, and a text value outside a literal appears without quotes, so the result is not
    // the statement that was run.
    std::u16string str;
    Substitute(strText.view(), arrValues, str, &WriteQuoted);
    return CString(str.c_str());
}

// Opening, preparing and executing all happen inside the try block, so a database failure ends
// this request and the thread goes on with the next one.
void RunRequest(const Request& request)
{
    CString strError;
    try {
        const std::unique_ptr<CDbConnection> pDb = CDbConnection::Open(request.strConnect);
        pDb->SetQueryTimeout(static_cast<DWORD>(CSettings::GetInt(GS_LISTS_ZZZ_TIME_OUTS_QUERY_TIME_OUT)));
        // The kind of database is known only after connecting, and it decides how the text is
        // split.
        const bool bAccess = pDb->GetDbmsName() == u"ACCESS";
        // Statements run without a transaction around them; the first that fails ends the run.
        for (const CString& strText : SplitStatements(request.strStatements, bAccess)) {
            // The text is split before the values go in, so a ";" inside a value cannot cut a
            // statement in two.
            const SStatement statement = BuildStatement(strText, request.arrValues, true);
            auto pCommand = pDb->Prepare(statement.strSql);
            // Indexes count from 0 in the order of the markers, as Emit recorded the parameters.
            for (size_t i = 0; i < statement.arrParameters.size(); ++i) pCommand->Bind(static_cast<int>(i), statement.arrParameters[i]);
            pCommand->Execute();
        }
        // Success leaves here; what follows is reached only after a failure.
        return;
    } catch (...) {
        strError = ExceptionText(std::current_exception());
    }
    // The entry shows the whole text of the event, not just the statement that failed.
    CString strStatements = FilledText(request.strStatements, request.arrValues);
    if (strError.Right(1) == u"\n") strError = strError.Left(strError.GetLength() - 1);
    // Line breaks inside the error and the statements are followed by three tabs, so that their
    // further lines stay indented below the entry.
    strError.Replace(u"\r\n", u"\r\n\t\t\t");
    strStatements.Replace(u"\r\n", u"\r\n\t\t\t");
    LogErrorId(IDS_EVENT_EXECUTION_FAILED, CContactListEventBase::GetEventTypeName(request.nEventType), request.nListId,
               request.nContactId, strError, strStatements);
}

// Connects the posted message with its handler; OnThreadMessage looks it up here.
constexpr CThreadMessageEntry<CContactListEventsExecutionThread> kMessages[] = {
    {WM_LISTEVENTS_EXECUTE, &CContactListEventsExecutionThread::OnExecute},
};

}  // namespace

CContactListEventsExecutionThread::CContactListEventsExecutionThread()
{
    // With auto-delete on, CWinThread would delete itself when it ends, while
    // StopListEventsExecutionThread still needs the handle to wait on and then deletes the object
    // itself.
    m_bAutoDelete = FALSE;
}

BOOL CContactListEventsExecutionThread::InitInstance()
{
    SetThreadName(GetCurrentThreadId(), u"List Events Execution thread");
    return TRUE;
}

// A posted message carries its Request as a raw pointer and nothing else owns it, so the messages
// taken off the queue here must have their requests deleted or they would leak.
int CContactListEventsExecutionThread::ExitInstance()
{
    // Requests still queued behind the end are not run.
    MSG msg;
    while (PeekMessage(&msg, WM_LISTEVENTS_EXECUTE, WM_LISTEVENTS_EXECUTE, PM_REMOVE)) delete reinterpret_cast<Request*>(msg.lParam);
    SetThreadName(GetCurrentThreadId(), u"");
    return CWinThread::ExitInstance();
}

BOOL CContactListEventsExecutionThread::OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    // Messages that are not in the table go on to the base class.
    return DispatchThreadMessageTable(this, kMessages, nMsg, wParam, lParam) || CWinThread::OnThreadMessage(nMsg, wParam, lParam);
}

void CContactListEventsExecutionThread::OnExecute(WPARAM wParam, LPARAM lParam)
{
    // Ownership is taken before wParam is looked at, so the request is freed on every path,
    // including when it is not run.
    const std::unique_ptr<Request> pRequest(reinterpret_cast<Request*>(lParam));
    if (wParam == 0 && pRequest) RunRequest(*pRequest);
}

void StopListEventsExecutionThread()
{
    std::unique_ptr<CContactListEventsExecutionThread> pThread;
    {
        std::lock_guard lock(g_mutexThread);
        // Taking the pointer out under the lock leaves g_pThread empty, so a later call creates a
        // new thread. The wait happens after the lock is released and does not hold up such a
        // call.
        pThread.reset(g_pThread);
        g_pThread = nullptr;
    }
    if (!pThread) return;
    // Posted like the requests, so it lines up behind those already in the queue.
    pThread->PostThreadMessage(WM_QUIT, 0, 0);
    // pThread deletes the object on return, and the thread works with that object until it ends,
    // so this wait must come first.
    WaitForSingleObject(pThread->m_hThread, INFINITE);
}

void ExecuteEvent(const CContactListEvent& event, LONG nListId, const CContactBase& contact, const std::vector<_variant_t>* pValues,
                  const COleDateTime& odtEventUtc)
{
    event.Execute(nListId, contact, pValues, odtEventUtc);
}

void InstallEventExecutor()
{
    // The executor is a plain function, hence ExecuteEvent as a wrapper around the member function
    // Execute.
    CContactList::SetListEventExecutor(&ExecuteEvent);
}

}  // namespace listevents

listevents::CContactListEventsExecutionThread* CQelApp::GetListEventsExecutionThread()
{
    using namespace listevents;
    // The lock covers both the test and the creation, so two threads that raise events at the same
    // moment get the same execution thread.
    std::lock_guard lock(g_mutexThread);
    if (!g_pThread) {
        auto pThread = std::make_unique<CContactListEventsExecutionThread>();
        // g_pThread is set only after the thread has started. On failure the object is destroyed
        // here, the caller gets nullptr, and the next call tries again.
        if (!pThread->CreateThread()) return nullptr;
        g_pThread = pThread.release();
    }
    return g_pThread;
}

// ---- The event's own operations ----------------------------------------------------------------------------

void CContactListEvent::Execute(LONG nListId, const CContactBase& contact, const std::vector<_variant_t>* pValues,
                                const COleDateTime& odtEventUtc) const
{
    using namespace listevents;
    const EventValues values = MakeEventValues(GetEventType(), contact, pValues, odtEventUtc);
    auto pRequest = std::make_unique<CContactListEventsExecutionThread::Request>();
    pRequest->nListId = nListId;
    pRequest->nContactId = contact.GetId();
    pRequest->nEventType = GetEventType();
    // The data source is also settled now, so a later change to the event or the list does not
    // affect a request already queued.
    pRequest->strConnect = ConnectStringFor(*this, nListId);
    // The contact is read here, on the raising thread; the text gets its values where it runs.
    pRequest->strStatements = GetActionCode();
    CollectValues(nListId, contact, values, pRequest->arrValues);
    CContactListEventsExecutionThread* pThread = CQelApp::GetListEventsExecutionThread();
    // After a successful post the execution thread owns the request and may already have freed it;
    // release() merely drops the pointer and does not touch the object. If there is no thread or
    // the post fails, the request is freed here and nothing runs.
    if (pThread && pThread->PostThreadMessage(WM_LISTEVENTS_EXECUTE, 0, reinterpret_cast<LPARAM>(pRequest.get()))) pRequest.release();
}

// Replaces strText in place with the readable form: quotes in text values are doubled, but none
// are put around them.
void CContactListEvent::ReplacePlaceholders(LONG nListId, const CContactBase& contact, CString& strText, const EventValues& values)
{
    listevents::CPlaceholderValues arrValues;
    listevents::CollectValues(nListId, contact, values, arrValues);
    strText = listevents::FilledText(strText, arrValues);
}

void CContactListEvent::ReplacePlaceholdersWithSamples(LONG nListId, int nEventType, CString& strText)
{
    listevents::CPlaceholderValues arrSamples;
    listevents::CollectSamples(nListId, nEventType, arrSamples);
    // With bBind false nothing becomes a parameter, so the SQL text alone is complete. The text
    // may hold several statements, as the separators are copied like other tokens.
    strText = listevents::BuildStatement(strText, arrSamples, false).strSql;
}

// Checks in three steps, each needing the one before: all placeholders are closed, their names are
// known for this event type, and the database accepts every statement. The first problem found
// ends the check.
bool CContactListEvent::Verify(LONG nListId, int nEventType, const CString& strText, const CString& strDSN, CString& strError,
                               LONG& nErrorBegin, LONG& nErrorEnd)
{
    using namespace listevents;
    std::vector<ParameterPosition> arrPositions;
    const ParameterPosition unclosed = FindPlaceholders(strText, arrPositions);
    if (!unclosed.IsNone()) {
        strError = FormatMessageId(IDS_EVENT_PLACEHOLDER_ERROR, LoadStringText(IDS_EVENT_UNCLOSED_PLACEHOLDER));
        nErrorBegin = unclosed.nBegin;
        nErrorEnd = unclosed.nEnd;
        return false;
    }
    std::vector<CContactListEventParameter> arrCatalogue;
    GetEventParameters(nListId, nEventType, arrCatalogue, false);
    for (const ParameterPosition& position : arrPositions) {
        // nEnd lies one past the closing bracket. "[List.ID]" from 10 to 19 gives Mid(11, 7),
        // which is "List.ID".
        const CString strInner = strText.Mid(position.nBegin + 1, position.nEnd - position.nBegin - 2);
        // A bracketed name without a dot is taken as an ordinary SQL name and left for the
        // database to judge.
        if (strInner.Find(u'.') < 0) continue;
        bool bKnown = false;
        // Headings in the catalogue are not placeholders, so a name that matches only a heading is
        // still unknown.
        for (const CContactListEventParameter& parameter : arrCatalogue) bKnown = bKnown || (!parameter.m_bHeading && parameter.m_strName == strInner);
        if (bKnown) continue;
        strError = FormatMessageId(IDS_EVENT_UNKNOWN_PLACEHOLDER, strInner);
        nErrorBegin = position.nBegin;
        nErrorEnd = position.nEnd;
        return false;
    }
    // From here on an error comes from the connection or the database and has no position in the
    // text, which -1 tells the caller.
    nErrorBegin = nErrorEnd = -1;
    try {
        const std::unique_ptr<CDbConnection> pDb = CDbConnection::Open(MakeDataSourceConnectString(strDSN));
        CString strChecked = strText;
        // The samples go in before the split, unlike at run time; none of the sample texts
        // contains a ";", so they add no statement ends.
        ReplacePlaceholdersWithSamples(nListId, nEventType, strChecked);
        // One statement at a time, each in a transaction of its own that is rolled back: a text checked
        // whole could commit its own first half.
        for (const CString& strStatement : SplitStatements(strChecked, pDb->GetDbmsName() == u"ACCESS"))
            if (!CSQLSyntaxValidator::Validate(*pDb, strStatement, strError)) return false;
        return true;
    } catch (...) {
        strError = ExceptionText(std::current_exception());
    }
    return false;
}

void CContactListEvent::VerifyAndNotify(LONG nListId, int nEventType, const CString& strText, const CString& strDSN, UINT nMessage, HWND hWnd,
                                        WPARAM wParam)
{
    // SendMessageW returns only after the window has handled the message, so the result stays
    // valid throughout the call. A nonzero answer means the window now owns and must free it; on
    // zero it is freed here.
    auto pResult = std::make_unique<VerifyResult>();
    pResult->bSuccess = Verify(nListId, nEventType, strText, strDSN, pResult->strError, pResult->nErrorBegin, pResult->nErrorEnd);
    // The window takes the result over once it has it.
    if (SendMessageW(hWnd, nMessage, wParam, reinterpret_cast<LPARAM>(pResult.get()))) pResult.release();
}
