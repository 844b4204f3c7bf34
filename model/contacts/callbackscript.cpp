// The variables of callback scripts, the placeholder check and the VBScript declarations that give the
// variables a script uses their values.
#include "model/contacts/callbackscript.h"

#include <algorithm>
#include <iterator>

#include "model/agents/agent.h"
#include "model/contacts/call.h"
#include "model/contacts/callbackoptions.h"
#include "model/contacts/callbackscripttime.h"
#include "model/contacts/contact.h"
#include "model/core/stringtable.h"
#include "model/lists/contactlist.h"
#include "model/tasks/project.h"
#include "platform/textcase.h"
#include "tevcmn/timetools.h"

namespace {

// The order is part of the contract: BuildDeclarations selects a value by its index within the
// group. "Contact.Email" stands at position 3 and is case 3 there, so a name added or moved here
// needs the same change in that switch.
constexpr LPCTSTR kContactNames[] = {
    u"Contact.ID", u"Contact.ExternalID", u"Contact.Phone", u"Contact.Email", u"Contact.CallCount", u"Contact.FullCallCount",
    u"Contact.Priority", u"Contact.IsAppointmentTaken", u"Contact.AppointmentTime", u"Contact.AppointmentImportance",
    u"Contact.AppointmentAgent", u"Contact.AppointmentAgentName", u"Contact.AppointmentForAgentOnly",
    u"Contact.ManualAppointment", u"Contact.SurveyID", u"Contact.SurveyInterviewID", u"Contact.CallBackIdleTime",
    u"Contact.Derivation", u"Contact.TimeZone", u"Contact.TimeZoneID",
};
// Two runs of eight in the same order, first the arrays, then the values of the last call. That
// lets BuildDeclarations subtract 8 and share DeclareCallValue: "CallHistory.LastCallTime" is 13,
// and 13 - 8 = 5 is the index of "CallHistory.arrCallTime".
constexpr LPCTSTR kCallHistoryNames[] = {
    u"CallHistory.arrCallResult", u"CallHistory.arrCallSubResult", u"CallHistory.arrCallAgent",
    u"CallHistory.arrCallAgentName", u"CallHistory.arrCallShift", u"CallHistory.arrCallTime",
    u"CallHistory.arrCallTimeAgent", u"CallHistory.arrCallPhone", u"CallHistory.LastCallResult",
    u"CallHistory.LastCallSubResult", u"CallHistory.LastCallAgent", u"CallHistory.LastCallAgentName",
    u"CallHistory.LastCallShift", u"CallHistory.LastCallTime", u"CallHistory.LastCallTimeAgent",
    u"CallHistory.LastCallPhone",
};
// The first eight follow the order of the call history arrays, so both groups share
// DeclareCallValue; the ninth, index 8, is the derivation.
constexpr LPCTSTR kFullCallHistoryNames[] = {
    u"FullCallHistory.arrCallResult", u"FullCallHistory.arrCallSubResult", u"FullCallHistory.arrCallAgent",
    u"FullCallHistory.arrCallAgentName", u"FullCallHistory.arrCallShift", u"FullCallHistory.arrCallTime",
    u"FullCallHistory.arrCallTimeAgent", u"FullCallHistory.arrCallPhone", u"FullCallHistory.arrCallDerivation",
};
constexpr LPCTSTR kConfigurationNames[] = {
    u"Configuration.arrMaxCallAttempts", u"Configuration.arrIsCallBackDelay", u"Configuration.arrIsCallBackDelaySuspend",
    u"Configuration.arrIsCallBackNextShift", u"Configuration.arrCallBackDelay",
};
constexpr LPCTSTR kResultNames[] = {
    u"Result.IsOverCallback", u"Result.CallBackShift", u"Result.CallBackShiftPercentage", u"Result.CallBackTime",
};

// Field kinds of a task's run-time fields, as list data-type codes.
constexpr int kTextType = 10;

// N is deduced from the name table, so a table can grow without a count to maintain. The header
// entry comes first and carries the same group number as its names.
template <size_t N>
void AppendGroup(std::vector<CCallbackScriptParameter>& arr, LPCTSTR pszHeader, int nGroup, const LPCTSTR (&names)[N])
{
    arr.emplace_back(pszHeader, nGroup, true);
    for (LPCTSTR psz : names) arr.emplace_back(psz, nGroup, false);
}

// These are the characters at which the "." of the comment expression stops. The scan for literals
// stops only at a line feed.
bool IsLineEnd(char16_t ch)
{
    return ch == u'\n' || ch == u'\r' || ch == 0x2028 || ch == 0x2029;
}

// The script with its one-line string literals replaced by "***" and its apostrophe comments removed,
// so that brackets in them are not taken for placeholders. The same as the replacements of the
// expressions "[^"\n]+" and '.* applied in that order, in linear time.
CString ScanCopy(const CString& strScript)
{
    const std::u16string_view text = strScript.view();
    std::u16string literalsOut;
    literalsOut.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text[i] != u'"') {
            literalsOut += text[i++];
            continue;
        }
        size_t k = i + 1;
        while (k < text.size() && text[k] != u'"' && text[k] != u'\n') ++k;
        // At least one character has to stand between the quotes, as the "+" of the expression
        // demands.
        if (k > i + 1 && k < text.size() && text[k] == u'"') {
            literalsOut += u"***";
            i = k + 1;
        } else if (k == i + 1) {
            literalsOut += text[i++];  // "" matches nothing here; the second quote may open a literal
        } else {
            literalsOut.append(text.substr(i, k - i));  // no closing quote on the line: no quote before k either
            // Now at the line feed or the end of the text; the next round copies the line feed, so
            // lines are preserved.
            i = k;
        }
    }
    // Comments are removed only after the literals are gone, because an apostrophe inside a
    // literal starts no comment. In s = "it's" & [Contact.ID] the first pass leaves s = *** &
    // [Contact.ID], and the placeholder is still found. Neither pass removes a line feed, so line
    // numbers counted in the copy hold for the script.
    std::u16string out;
    out.reserve(literalsOut.size());
    for (size_t i = 0; i < literalsOut.size(); ++i) {
        if (literalsOut[i] != u'\'') {
            out += literalsOut[i];
            continue;
        }
        while (i + 1 < literalsOut.size() && !IsLineEnd(literalsOut[i + 1])) ++i;
    }
    return CString(std::move(out));
}

// The agent's name; empty when the agent is not there or deleted.
CString AgentName(LONG nAgentId)
{
    return CAgent::GetName(nAgentId, true);
}

// Calls of the current derivation: the run of calls at the end of the history whose derivation is that
// of the call after them; at least 1.
size_t CurrentDerivationCalls(const std::vector<CCall>& arrHistory)
{
    // For derivations 1, 2, 2 the last two calls match and the first ends the run, giving 2. An
    // empty history gives 1 as well, so a caller must check for that before stepping back from the
    // end by this count.
    size_t n = 1;
    // The size is tested first because size() - 1 would wrap around on an empty history.
    for (size_t i = arrHistory.size() >= 2 ? arrHistory.size() - 1 : 0; i-- > 0;) {
        if (arrHistory[i].GetDerivation() != arrHistory[i + 1].GetDerivation()) break;
        ++n;
    }
    return n;
}

// One value of a call for the history variables' index 0 to 7 (and 8, the derivation).
CString DeclareCallValue(int nIndex, LPCTSTR pszName, LONG nElement, const CCall& call)
{
    switch (nIndex) {
    case 0: return CCallbackScript::DeclareLong(pszName, nElement, call.GetResult());
    case 1: return CCallbackScript::DeclareLong(pszName, nElement, call.GetSubResult());
    case 2: return CCallbackScript::DeclareLong(pszName, nElement, call.GetAgentId());
    case 3: return CCallbackScript::DeclareString(pszName, nElement, AgentName(call.GetAgentId()));
    case 4: return CCallbackScript::DeclareLong(pszName, nElement, call.GetShift());
    // The call time is held in UTC. This case shifts it by the respondent's offset stored with the
    // call, the next one by the agent's, so each is the local time under the offset recorded for
    // that call.
    case 5:
        return CCallbackScript::DeclareDate(pszName, nElement,
                                            CTimeTools::DateTimeUTCToLocal_offset(call.GetTime(), call.GetRespondentUTCOffset()));
    case 6:
        return CCallbackScript::DeclareDate(pszName, nElement,
                                            CTimeTools::DateTimeUTCToLocal_offset(call.GetTime(), call.GetAgentUTCOffset()));
    case 7: return CCallbackScript::DeclareString(pszName, nElement, call.GetTelephone());
    default: return CCallbackScript::DeclareLong(pszName, nElement, call.GetDerivation());
    }
}

// An array over calls: its Dim and one element per call.
CString DeclareCallArray(int nIndex, LPCTSTR pszName, std::vector<CCall>::const_iterator itFirst,
                         std::vector<CCall>::const_iterator itEnd)
{
    CString str;
    // VBScript's Dim takes the highest index, not the count: three calls give "Dim name(2)" with
    // elements 0 to 2.
    str.Format(u"\nDim %s(%ld)", pszName, static_cast<LONG>(std::distance(itFirst, itEnd)) - 1);
    LONG nElement = 0;
    // The element number advances for each call, even when its value writes nothing, as a null
    // time does. Element k therefore belongs to the same call in each of the arrays over the same
    // calls.
    for (auto it = itFirst; it != itEnd; ++it) str += DeclareCallValue(nIndex, pszName, nElement++, *it);
    return str;
}

double DelayMinutes(const CCallbackOptions& options, int nCode)
{
    return options.GetDelay(nCode).GetTotalMinutes();
}

}  // namespace

// ---- The variable table -------------------------------------------------------------------------------

void CCallbackScript::GetParameters(const OwnerPtr& pOwner, std::vector<CCallbackScriptParameter>& arrParameters)
{
    AppendGroup(arrParameters, u"Contact", GROUP_CONTACT, kContactNames);
    // Without an owner no list field is offered, so CheckPlaceholders then reports each
    // "ListFields" placeholder as unknown.
    if (pOwner) {
        std::vector<CString> arrNames;
        std::vector<int> arrTypes;
        GetFieldNames(pOwner, arrNames, arrTypes);
        if (!arrNames.empty()) {
            arrParameters.emplace_back(u"ListFields", GROUP_LIST_FIELDS, true);
            for (const CString& strName : arrNames) {
                CString str;
                str.Format(u"ListFields.%s", strName.GetString());
                arrParameters.emplace_back(str, GROUP_LIST_FIELDS, false);
            }
        }
    }
    AppendGroup(arrParameters, u"CallHistory", GROUP_CALL_HISTORY, kCallHistoryNames);
    AppendGroup(arrParameters, u"FullCallHistory", GROUP_FULL_CALL_HISTORY, kFullCallHistoryNames);
    AppendGroup(arrParameters, u"Configuration", GROUP_CONFIGURATION, kConfigurationNames);
    AppendGroup(arrParameters, u"Result", GROUP_RESULT, kResultNames);
}

void CCallbackScript::GetFieldNames(const OwnerPtr& pOwner, std::vector<CString>& arrNames, std::vector<int>& arrTypes)
{
    // The two vectors grow in step, so a name and its type share an index. Both are appended to,
    // not cleared first.
    if (const auto* pList = dynamic_cast<const CContactList*>(pOwner.get())) {
        std::vector<CContactListField> arrFields;
        pList->GetFields(arrFields, false);
        for (const CContactListField& field : arrFields) {
            arrNames.push_back(field.GetName());
            arrTypes.push_back(static_cast<int>(field.GetType()));
        }
    } else if (const auto* pProject = dynamic_cast<const CProject*>(pOwner.get())) {
        // Project parameters are all given the text type, whereas list fields bring their own.
        const int64_t nCount = pProject->GetParameterCount();
        for (int64_t i = 0; i < nCount; ++i) {
            arrNames.push_back(pProject->GetParameter(i)->GetName());
            arrTypes.push_back(kTextType);
        }
    }
    // Tasks keep no run-time field list here: a task offers no fields.
}

// ---- The placeholder check ----------------------------------------------------------------------------

bool CCallbackScript::FindPlaceholders(const CString& strScript, std::vector<CString>& arrNames, LONG& nUnclosedLine)
{
    const CString strScan = ScanCopy(strScript);
    const std::u16string_view scan = strScan.view();
    // Holds for each position the nearest "]" at or after it, filled from the end; the extra last
    // slot means there is none. Each "[" then finds its partner in one lookup, which keeps the
    // search linear however many brackets there are. In "a[b]" the "[" at 1 finds 3, and the name
    // is the one character from 2.
    std::vector<size_t> nextClose(scan.size() + 1, std::u16string_view::npos);
    for (size_t i = scan.size(); i-- > 0;) nextClose[i] = scan[i] == u']' ? i : nextClose[i + 1];
    // Each next "[" is looked for from the character after the previous one, so "[[a]]" names "[a".
    for (size_t nOpen = scan.find(u'['); nOpen != std::u16string_view::npos; nOpen = scan.find(u'[', nOpen + 1)) {
        const size_t nClose = nextClose[nOpen];
        if (nClose == std::u16string_view::npos) {
            // Lines count from 1: the line feeds before the bracket, plus one. The names found
            // before it stay in arrNames although the result is false.
            nUnclosedLine = static_cast<LONG>(std::count(scan.begin(), scan.begin() + static_cast<std::ptrdiff_t>(nOpen), u'\n')) + 1;
            return false;
        }
        // The closing bracket may stand on a later line. A forgotten "]" is therefore reported as
        // unclosed only if none follows anywhere; otherwise the text in between becomes a name.
        arrNames.emplace_back(scan.substr(nOpen + 1, nClose - nOpen - 1));
    }
    return true;
}

bool CCallbackScript::CheckPlaceholders(const CString& strScript, const OwnerPtr& pOwner, CString& strError)
{
    std::vector<CCallbackScriptParameter> arrParameters;
    GetParameters(pOwner, arrParameters);
    std::vector<CString> arrNames;
    LONG nLine = 0;
    // An unclosed bracket ends the check at once; unknown names are reported only when every
    // bracket is closed.
    if (!FindPlaceholders(strScript, arrNames, nLine)) {
        strError.Format(LoadStringText(IDS_SCRIPT_ERROR_AT_LINE).GetString(), u"'[' without ']'", nLine);
        return false;
    }
    // Ignores case, as VBScript does with names: [contact.id] is the same variable as
    // [Contact.ID].
    auto same = [](const CString& a, const CString& b) { return CompareNoCase16(a.view(), b.view()) == 0; };
    std::vector<CString> arrUnknown;
    for (const CString& strName : arrNames) {
        // Headers are left out because they only title a group: [Contact] alone is not a variable.
        const bool bKnown = std::any_of(arrParameters.begin(), arrParameters.end(), [&](const CCallbackScriptParameter& p) {
            return !p.IsHeader() && same(p.GetName(), strName);
        });
        // Lists each unknown name once, in the spelling found first, so [Foo] and [foo] give one
        // item in the message.
        if (!bKnown && std::none_of(arrUnknown.begin(), arrUnknown.end(), [&](const CString& s) { return same(s, strName); }))
            arrUnknown.push_back(strName);
    }
    if (arrUnknown.empty()) return true;
    CString strNames;
    for (size_t i = 0; i < arrUnknown.size(); ++i) strNames += (i ? CString(u", ") : CString()) + arrUnknown[i];
    strError.Format(LoadStringText(IDS_SCRIPT_UNKNOWN_FIELDS).GetString(), strNames.GetString());
    return false;
}

// ---- Declarations -------------------------------------------------------------------------------------

void CCallbackScript::BuildDeclarations(const CContactBase& contact, const std::vector<CCall>& arrHistory,
                                        CString& strDeclarations) const
{
    const LONG nZone = contact.GetTimeZoneId();
    const size_t nCurrent = CurrentDerivationCalls(arrHistory);
    // Fetched for the first configuration variable and kept for the rest, so all of them come from
    // the same options object, and a script that uses none fetches nothing.
    std::shared_ptr<const CCallbackOptions> pOptions;
    bool bOptionsRead = false;
    // The names and codes of the used variables are parallel arrays and must have the same length
    // and order.
    for (size_t v = 0; v < m_arrUsedCodes.size(); ++v) {
        const LPCTSTR pszName = m_arrUsedNames[v].GetString();
        // A code is the group times 1000 plus the index within the group: 3005 is index 5 of group
        // 3. A group can therefore hold at most 1000 variables.
        const int nGroup = m_arrUsedCodes[v] / 1000, nIndex = m_arrUsedCodes[v] % 1000;
        CString str;
        switch (nGroup) {
        case GROUP_CONTACT:
            switch (nIndex) {
            case 0: str = DeclareLong(pszName, -1, contact.GetId()); break;
            case 1: str = DeclareVariant(pszName, -1, contact.GetExternalUniqueIdValue()); break;
            case 2: str = DeclareString(pszName, -1, contact.GetPhoneNumber()); break;
            case 3: str = DeclareString(pszName, -1, contact.GetEmailAddress()); break;
            case 4: str = DeclareLong(pszName, -1, static_cast<LONG>(nCurrent)); break;
            case 5: str = DeclareLong(pszName, -1, contact.GetCallCount()); break;
            case 6: str = DeclareDouble(pszName, -1, contact.GetPriority()); break;
            case 7: str = DeclareBool(pszName, -1, contact.HasAppointment()); break;
            case 8:
                // Appointment times are held in UTC and converted to the contact's zone, so the
                // script compares them in local time. A time that is not valid leaves the variable
                // declared without a value.
                str = DeclareDate(pszName, -1, callbackscripttime::UtcToZone(contact.GetAppointmentTime(), nZone));
                break;
            case 9: str = DeclareLong(pszName, -1, contact.GetAppointmentImportance()); break;
            case 10: str = DeclareLong(pszName, -1, contact.GetAppointmentAgentId()); break;
            case 11: str = DeclareString(pszName, -1, AgentName(contact.GetAppointmentAgentId())); break;
            case 12: str = DeclareBool(pszName, -1, contact.IsAppointmentForAgentOnly()); break;
            case 13: str = DeclareBool(pszName, -1, contact.IsAppointmentManual()); break;
            case 14: str = DeclareLong(pszName, -1, contact.GetTaskId()); break;
            case 15: str = DeclareLong(pszName, -1, contact.GetSurveyInterviewId()); break;
            case 16: {
                const COleDateTimeSpan& odts = contact.GetCallbackSuspended();
                // Given in days, so 36 hours are 1.5. A span that is not valid counts as 0, which
                // keeps the variable numeric.
                str = DeclareDouble(pszName, -1, odts.GetStatus() == COleDateTimeSpan::valid ? odts.GetTotalDays() : 0.0);
                break;
            }
            case 17: str = DeclareLong(pszName, -1, contact.GetDerivation()); break;
            case 18: str = DeclareLong(pszName, -1, nZone); break;
            default: str = DeclareString(pszName, -1, CTimeTools::GetTimeZoneName(nZone)); break;
            }
            break;
        case GROUP_LIST_FIELDS: str = DeclareVariant(pszName, -1, contact.GetFieldValue(nIndex)); break;
        case GROUP_CALL_HISTORY:
            // Without calls the declarations end here: the script's use of them fails in the run.
            if (arrHistory.empty()) {
                // A break here leaves only the switch, so the loop is ended by moving its index to
                // the end. The variables after this one stay undeclared too.
                v = m_arrUsedCodes.size();
                break;
            }
            // The arrays cover only the calls of the current derivation. The history is not empty
            // here, so the count is at most its size and the step back from the end stays inside
            // it.
            if (nIndex < 8)
                str = DeclareCallArray(nIndex, pszName, arrHistory.end() - static_cast<std::ptrdiff_t>(nCurrent), arrHistory.end());
            else
                str = DeclareCallValue(nIndex - 8, pszName, -1, arrHistory.back());
            break;
        case GROUP_FULL_CALL_HISTORY: str = DeclareCallArray(nIndex, pszName, arrHistory.begin(), arrHistory.end()); break;
        case GROUP_CONFIGURATION: {
            if (!bOptionsRead) {
                const OwnerPtr pOwner = GetOwner();
                // Without an owner the default options are used. An owner that yields no options
                // ends the declarations, as an empty history does above.
                pOptions = pOwner ? GetCallbackOptions(pOwner) : std::make_shared<CCallbackOptions>();
                bOptionsRead = true;
            }
            if (!pOptions) {
                v = m_arrUsedCodes.size();
                break;
            }
            // Elements run from 0 to 28 while codes run from 1 to 29, so a script reads code n at
            // element n - 1.
            str.Format(u"\nDim %s(%ld)", pszName, static_cast<LONG>(CCallbackOptions::RESULT_COUNT - 1));
            for (int nCode = 1; nCode <= CCallbackOptions::RESULT_COUNT; ++nCode) {
                const LONG nElement = nCode - 1;
                switch (nIndex) {
                case 0: str += DeclareLong(pszName, nElement, pOptions->GetAttempts(nCode)); break;
                // Index 1 is the delay cut to whole minutes, which VBScript takes as true unless
                // it is 0. The default case gives the same delay as a fractional number: 3 hours
                // are 180 here and 180.00000000 there.
                case 1: str += DeclareLong(pszName, nElement, static_cast<LONG>(DelayMinutes(*pOptions, nCode))); break;
                case 2: str += DeclareBool(pszName, nElement, pOptions->GetDelaySuspend(nCode)); break;
                case 3: str += DeclareBool(pszName, nElement, pOptions->GetNextShift(nCode)); break;
                default: str += DeclareDouble(pszName, nElement, DelayMinutes(*pOptions, nCode)); break;
                }
            }
            break;
        }
        // The Result group: the variables start with the values the contact holds now, the time
        // converted to its own zone like the appointment time.
        default:
            switch (nIndex) {
            case 0: str = DeclareBool(pszName, -1, contact.IsOverCallBack()); break;
            case 1: str = DeclareLong(pszName, -1, contact.GetShiftAvailable()); break;
            case 2: str = DeclareLong(pszName, -1, contact.GetLastTelephonyShiftPercentage()); break;
            default:
                str =
                    DeclareDate(pszName, -1, callbackscripttime::UtcToZone(contact.GetTimeTelephonyAvailable(), nZone));
                break;
            }
            break;
        }
        strDeclarations += str;
    }
}

CString CCallbackScript::BuildProgram(const CString& strDeclarations, const CString& strScript)
{
    CString str;
    str.Format(u"Option Explicit\n%s\n\n%s\n", strDeclarations.GetString(), strScript.GetString());
    return str;
}

// ---- Declaration writers ------------------------------------------------------------------------------

CString CCallbackScript::Assignment(LPCTSTR pszName, LONG nIndex, const CString& strValue)
{
    CString str;
    // A negative index stands for a single variable, which is declared and assigned; otherwise the
    // array's Dim must already have been written. Name x and value 5 give "Dim x" and "x = 5" for
    // index -1, but "x(2) = 5" for index 2. The value is inserted as it is, so it must already be
    // a VBScript expression.
    if (nIndex < 0)
        str.Format(u"\nDim %s\n%s = %s", pszName, pszName, strValue.GetString());
    else
        str.Format(u"\n%s(%ld) = %s", pszName, nIndex, strValue.GetString());
    return str;
}

CString CCallbackScript::DeclareLong(LPCTSTR pszName, LONG nIndex, LONG nValue)
{
    CString str;
    str.Format(u"%ld", nValue);
    return Assignment(pszName, nIndex, str);
}

CString CCallbackScript::EscapeString(LPCTSTR pszValue)
{
    CString str = pszValue;
    // Quotes are doubled first, because the replacements below insert quotes of their own that
    // must stay single. The pair "\r\n" goes before its parts so that it becomes one vbCrLf. A
    // VBScript literal cannot run over a line end, so breaks are joined on as constants: a"b, a
    // line feed and c become a""b" & vbLf & "c.
    str.Replace(u"\"", u"\"\"");
    str.Replace(u"\r\n", u"\" & vbCrLf & \"");
    str.Replace(u"\r", u"\" & vbCr & \"");
    str.Replace(u"\n", u"\" & vbLf & \"");
    str.Replace(u"\t", u"\" & vbTab & \"");
    return str;
}

CString CCallbackScript::DeclareString(LPCTSTR pszName, LONG nIndex, LPCTSTR pszValue)
{
    // The outer quotes are added here; the escaped text closes and reopens them around its
    // constants and is valid only between them.
    return Assignment(pszName, nIndex, CString(u"\"") + EscapeString(pszValue) + u"\"");
}

CString CCallbackScript::DeclareDate(LPCTSTR pszName, LONG nIndex, const COleDateTime& odtValue)
{
    if (odtValue.GetStatus() != COleDateTime::valid) {
        // An array element without text keeps the Empty value its Dim gave it. A single variable
        // still needs its Dim below, or using it would fail under "Option Explicit".
        if (nIndex >= 0) return CString();
        CString str;
        str.Format(u"\nDim %s", pszName);
        return str;
    }
    CString str;
    // Built from numbers, so the result does not depend on regional date formats. 5 March 2024,
    // 14:07:09 becomes dateserial(2024,03,05) + timeserial(14,07,09); fractions of a second are
    // not written.
    str.Format(u"dateserial(%d,%02d,%02d) + timeserial(%02d,%02d,%02d)", odtValue.GetYear(), odtValue.GetMonth(),
               odtValue.GetDay(), odtValue.GetHour(), odtValue.GetMinute(), odtValue.GetSecond());
    return Assignment(pszName, nIndex, str);
}

CString CCallbackScript::DeclareBool(LPCTSTR pszName, LONG nIndex, bool bValue)
{
    return Assignment(pszName, nIndex, bValue ? CString(u"True") : CString(u"False"));
}

CString CCallbackScript::DeclareDouble(LPCTSTR pszName, LONG nIndex, double dValue)
{
    CString str;
    str.Format(u"%0.8f", dValue);
    // VBScript source takes a point as the decimal sign, whatever the locale used for formatting
    // puts there.
    str.Replace(u",", u".");
    return Assignment(pszName, nIndex, str);
}

CString CCallbackScript::DeclareVariant(LPCTSTR pszName, LONG nIndex, const _variant_t& value)
{
    CString str;
    // The integer cases only fill the text and share the assignment at the end; the other types
    // return through the writer that knows their syntax.
    switch (value.vt) {
    case VT_EMPTY:
    case VT_NULL:
        // Treated like a null date: a single variable is declared and stays Empty, an array
        // element writes nothing.
        if (nIndex >= 0) return CString();
        str.Format(u"\nDim %s", pszName);
        return str;
    case VT_I2: str.Format(u"%ld", static_cast<LONG>(value.iVal)); break;
    case VT_I4:
    case VT_INT: str.Format(u"%ld", value.lVal); break;
    case VT_UI2: str.Format(u"%lu", static_cast<ULONG>(value.uiVal)); break;
    case VT_UI4:
    case VT_UINT: str.Format(u"%lu", value.ulVal); break;
    case VT_I8: str.Format(u"%lld", value.llVal); break;
    case VT_UI8: str.Format(u"%llu", value.ullVal); break;
    case VT_R4: return DeclareDouble(pszName, nIndex, value.fltVal);
    case VT_R8: return DeclareDouble(pszName, nIndex, value.dblVal);
    case VT_DATE: return DeclareDate(pszName, nIndex, COleDateTime(value.date));
    case VT_BSTR: return DeclareString(pszName, nIndex, value.GetString());
    // A variant's true is -1, so the test is against 0 and not for 1.
    case VT_BOOL: return DeclareBool(pszName, nIndex, value.boolVal != 0);
    // A type not listed writes nothing, not even the Dim, unlike an empty value. A script that
    // uses such a variable then fails under "Option Explicit".
    default: return CString();
    }
    return Assignment(pszName, nIndex, str);
}
