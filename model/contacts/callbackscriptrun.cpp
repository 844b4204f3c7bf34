// A callback script's owner, preparation, run and the values it hands back to the contact.
#include <algorithm>
#include <typeinfo>

#include "infra/log/applog.h"
#include "infra/script/scriptengine.h"
#include "model/agents/agent.h"
#include "model/contacts/call.h"
#include "model/contacts/callbackoptions.h"
#include "model/contacts/callbackscript.h"
#include "model/contacts/callbackscriptobjects.h"
#include "model/contacts/callbackscripttime.h"
#include "model/contacts/contact.h"
#include "model/core/objecttype.h"
#include "model/core/stringtable.h"
#include "model/lists/contactlist.h"
#include "model/tasks/project.h"
#include "model/tasks/task.h"
#include "platform/dispatch.h"
#include "platform/textcase.h"
#include "tevcmn/timetools.h"

namespace {

// Codes of the variables a run hands back to the contact.
enum : int {
    // Each code is the group times 1000 plus the entry's position in its group, as Prepare counts
    // it: 2 is position 2 of group 0, 5003 position 3 of group 5. Headers take no position. When
    // an entry is inserted or moved in the list that GetParameters fills, these numbers have to
    // move with it, or ApplyValue writes a script's value to the wrong property.
    CODE_PHONE = 2, CODE_EMAIL = 3, CODE_PRIORITY = 6, CODE_APPOINTMENT_IMPORTANCE = 9, CODE_MANUAL_APPOINTMENT = 13,
    CODE_DERIVATION = 17, CODE_TIME_ZONE = 18, CODE_TIME_ZONE_NAME = 19, CODE_OVER_CALLBACK = 5000, CODE_SHIFT = 5001,
    CODE_SHIFT_PERCENTAGE = 5002, CODE_CALLBACK_TIME = 5003,
};

// Decides whether Prepare notes a used variable for reading back after the run. List fields and
// results qualify as whole groups, contact entries only at the listed positions. The contact codes
// are compared with the bare position, which fits only while GROUP_CONTACT is 0.
bool IsReadBack(int nGroup, int nIndex)
{
    if (nGroup == CCallbackScript::GROUP_LIST_FIELDS || nGroup == CCallbackScript::GROUP_RESULT) return true;
    if (nGroup != CCallbackScript::GROUP_CONTACT) return false;
    for (int n : {CODE_PHONE, CODE_EMAIL, CODE_PRIORITY, CODE_APPOINTMENT_IMPORTANCE, CODE_MANUAL_APPOINTMENT, CODE_DERIVATION,
                  CODE_TIME_ZONE, CODE_TIME_ZONE_NAME})
        if (n == nIndex) return true;
    return false;
}

// The type a read-back variable is read as; VT_EMPTY: taken as the script left it.
VARTYPE ReadBackType(int nCode)
{
    // ApplyValue reads the member (dblVal, iVal, lVal, boolVal) that belongs to the type chosen
    // here, so the two have to change together.
    switch (nCode) {
    case CODE_PHONE:
    case CODE_EMAIL:
    case CODE_TIME_ZONE_NAME: return VT_BSTR;
    case CODE_PRIORITY: return VT_R8;
    case CODE_APPOINTMENT_IMPORTANCE:
    case CODE_MANUAL_APPOINTMENT: return VT_I2;
    case CODE_DERIVATION:
    case CODE_TIME_ZONE:
    case CODE_SHIFT:
    case CODE_SHIFT_PERCENTAGE: return VT_I4;
    case CODE_OVER_CALLBACK: return VT_BOOL;
    default: return VT_EMPTY;
    }
}

// Two times without a valid value are equal when they share the status. Valid ones are compared as
// raw DATE numbers, so even a difference below one second counts as a change for Run.
bool SameTimeExactly(const COleDateTime& a, const COleDateTime& b)
{
    if (a.GetStatus() != b.GetStatus()) return false;
    return a.GetStatus() != COleDateTime::valid || static_cast<DATE>(a) == static_cast<DATE>(b);
}

// The default script: comments on what a script may change, and an example left commented out.
constexpr LPCTSTR kDefaultScript =
    u"' Callback script\r\n"
    u"' The regular callback behaviour can be changed through [Result.IsOverCallback], [Result.CallBackShift]\r\n"
    u"' and [Result.CallBackTime]. They start with the result of the normal callback settings.\r\n"
    u"' When [Result.CallBackShift] is changed, [Result.CallBackTime] is recalculated from the first upcoming\r\n"
    u"' period of that shift, or from the first period after [Result.CallBackTime] when the script set it.\r\n"
    u"' [Contact.Phone], [Contact.Email], [Contact.Priority], [Contact.AppointmentImportance] and all list\r\n"
    u"' fields may be changed as well.\r\n"
    u"'\r\n"
    u"' Example: call back at the appointment's time of day, on the callback's day or the day after.\r\n"
    u"'If Not [Result.IsOverCallback] And [CallHistory.LastCallResult] <> 0 And [CallHistory.LastCallResult] <> 9 _\r\n"
    u"'   And [Contact.IsAppointmentTaken] Then\r\n"
    u"'    Dim dtDay\r\n"
    u"'    dtDay = DateValue([Result.CallBackTime])\r\n"
    u"'    If TimeValue([Result.CallBackTime]) > TimeValue([Contact.AppointmentTime]) Then dtDay = dtDay + 1\r\n"
    u"'    [Result.CallBackTime] = dtDay + TimeValue([Contact.AppointmentTime])\r\n"
    u"'End If\r\n";

}  // namespace

// ---- Owner ----------------------------------------------------------------------------------------------

CCallbackScript::CCallbackScript(LONG nOwnerId, SHORT nOwnerType) : m_nOwnerId(nOwnerId), m_nOwnerType(nOwnerType) {}

CCallbackScript::CCallbackScript(OwnerPtr pOwner)
{
    SetOwner(std::move(pOwner));
}

CCallbackScript::~CCallbackScript()
{
    // Called explicitly so that the engine goes before the System object, whatever the order in
    // which the members are declared.
    ReleaseEngine();
}

void CCallbackScript::ReleaseEngine()
{
    // The engine holds the System object until it is closed.
    m_pEngine.reset();
    m_pSystem.reset();
}

void CCallbackScript::SetOwner(LONG nOwnerId, SHORT nOwnerType)
{
    // The engine and the preparation belong to the previous owner. A script with text cannot run
    // again until Prepare has made a new engine.
    ReleaseEngine();
    m_bPrepared = false;
    m_nOwnerId = nOwnerId;
    m_nOwnerType = nOwnerType;
    m_pOwner.reset();
}

void CCallbackScript::SetOwner(OwnerPtr pOwner)
{
    if (!pOwner) {
        SetOwner(-1, -1);
        return;
    }
    // This overload clears m_pOwner, so the object can be stored only after the call.
    SetOwner(pOwner->GetId(), pOwner->GetObjectType());
    m_pOwner = std::move(pOwner);
}

// A held object wins over the id. Without one, only lists and the three task types can be looked
// up by id; a project, for example, has to be handed over as an object. Callers check the result
// for null.
CCallbackScript::OwnerPtr CCallbackScript::GetOwner() const
{
    if (m_pOwner) return m_pOwner;
    switch (static_cast<EObjectType>(m_nOwnerType)) {
    case EObjectType::ContactList: return CContactList::GetObject(m_nOwnerId);
    case EObjectType::SurveyTask:
    case EObjectType::VBScriptTask:
    case EObjectType::VxScriptTask: return CTasks::GetObject(m_nOwnerId);
    default: return nullptr;
    }
}

std::shared_ptr<const CCallbackOptions> CCallbackScript::GetCallbackOptions(const OwnerPtr& pOwner)
{
    if (!pOwner) return nullptr;
    const CQelObject& owner = *pOwner;
    // Every task kind counts as a task, so a survey's script sees the survey's options.
    if (typeid(owner) == typeid(CContactList)) {
        std::shared_ptr<const CCallbackOptions> pOptions;
        static_cast<const CContactList&>(*pOwner).GetCallbackOptions(pOptions);
        return pOptions;
    }
    if (const auto* pTask = dynamic_cast<const CTask*>(pOwner.get())) return pTask->GetCallbackOptions();
    if (typeid(owner) == typeid(CProject)) return static_cast<const CProject&>(*pOwner).GetCallbackOptions();
    // Created on first use and shared by all owners of other kinds; the const keeps one caller
    // from changing it for the rest.
    static const std::shared_ptr<const CCallbackOptions> s_pDefault = std::make_shared<CCallbackOptions>();
    return s_pDefault;
}

// ---- Preparation ----------------------------------------------------------------------------------------

bool CCallbackScript::PrepareFromCallbackOptions(CString& strError)
{
    const OwnerPtr pOwner = GetOwner();
    const std::shared_ptr<const CCallbackOptions> pOptions = GetCallbackOptions(pOwner);
    if (!pOwner || !pOptions) return false;
    return Prepare(pOptions->GetCallbackScript(), strError);
}

// Turns the script text into one VBScript can run and notes which variables it uses. Names and
// codes form pairs of parallel arrays: entry i of one belongs to entry i of the other, and Run and
// ApplyValue count on that.
bool CCallbackScript::Prepare(const CString& strScript, CString& strError)
{
    // Cleared first, so that each early return leaves the script marked as not prepared.
    m_bPrepared = false;
    if (m_nOwnerType < 0) return true;
    const OwnerPtr pOwner = GetOwner();
    if (!pOwner) {
        strError = LoadStringText(IDS_UNKNOWN_ERROR);
        return false;
    }
    // Checked before anything is stored, so a rejected text leaves the previous script and its
    // variable lists as they were.
    if (!CheckPlaceholders(strScript, pOwner, strError)) return false;
    std::vector<CCallbackScriptParameter> arrParameters;
    GetParameters(pOwner, arrParameters);
    m_strScript = strScript;
    m_arrUsedNames.clear();
    m_arrUsedCodes.clear();
    m_arrReadBackNames.clear();
    m_arrReadBackCodes.clear();
    int nIndex = -1, nGroup = -1;
    for (const CCallbackScriptParameter& parameter : arrParameters) {
        // A header or a change of group restarts the count. After a header the index is -1, so the
        // next entry becomes 0; a group without a header starts at 0 with its first entry. Header,
        // A, B thus gives A position 0 and B position 1.
        if (parameter.IsHeader() || parameter.GetGroup() != nGroup) {
            nGroup = parameter.GetGroup();
            nIndex = parameter.IsHeader() ? -1 : 0;
            if (parameter.IsHeader()) continue;
        } else {
            ++nIndex;
        }
        // Spelled exactly, comments and strings included.
        const CString strVariable = parameter.GetVariableName();
        // Replace returns how often it found the name; at 0 the script does not use the variable.
        // The position has been counted already, so skipped entries do not shift the codes of
        // later ones. The closing bracket keeps a name from matching the beginning of a longer
        // one.
        if (m_strScript.Replace(CString(u"[") + parameter.GetName() + u"]", strVariable) == 0) continue;
        const int nCode = nGroup * 1000 + nIndex;
        m_arrUsedNames.push_back(strVariable);
        m_arrUsedCodes.push_back(nCode);
        if (IsReadBack(nGroup, nIndex)) {
            m_arrReadBackNames.push_back(strVariable);
            m_arrReadBackCodes.push_back(nCode);
        }
    }
    m_bPrepared = true;
    return CreateEngine(strError);
}

bool CCallbackScript::CreateEngine(CString& strError)
{
    ReleaseEngine();
    m_pEngine = std::make_unique<CScriptEngine>(u"VBScript");
    if (!m_pEngine->Init()) {
        // The error belongs to the engine, so the message is built before the engine is released.
        const CScriptEngine::ScriptError& error = m_pEngine->GetScriptError();
        strError.Format(LoadStringText(IDS_SCRIPT_ENGINE_ERROR).GetString(), error.Code, error.Description.GetString());
        m_pEngine.reset();
        return false;
    }
    // No time limit of its own: the engine's default bounds every run.
    m_pSystem = std::make_unique<CCallbackScriptObjectSystem>();
    // The engine gets a bare pointer while m_pSystem owns the object; scripts reach it under the
    // name System.
    m_pEngine->AddObject(u"System", m_pSystem.get());
    return true;
}

// ---- Run ----------------------------------------------------------------------------------------------

bool CCallbackScript::Run(CContactBase& contact, const std::vector<CCall>& arrHistory, CString& strError)
{
    const OwnerPtr pOwner = GetOwner();
    if (!pOwner) {
        strError = LoadStringText(IDS_UNKNOWN_ERROR);
        return false;
    }
    // An empty script changes nothing and succeeds, even where no engine exists.
    if (m_strScript.IsEmpty()) return true;
    if (!m_pEngine) {
        strError = LoadStringText(IDS_UNKNOWN_ERROR);
        return false;
    }
    CString strDeclarations;
    // The values differ from contact to contact, so the declarations are built anew for each run
    // and put together with the prepared script, whose own text stays as Prepare left it.
    BuildDeclarations(contact, arrHistory, strDeclarations);
    if (!m_pEngine->Execute(BuildProgram(strDeclarations, m_strScript))) {
        // "Option Explicit", an empty line and the declarations' lines come first.
        strError = FormatRunError(*m_pEngine, 3 + static_cast<LONG>(std::count(strDeclarations.view().begin(),
                                                                                strDeclarations.view().end(), u'\n')));
        return false;
    }
    // The state before the first value is applied. ApplyValue needs the old zone, and the check
    // after the loop compares the shift, time, percentage and zone with it.
    const COleDateTime odtTimeBefore = contact.GetTimeTelephonyAvailable();
    const LONG nShiftBefore = contact.GetShiftAvailable();
    const LONG nPercentageBefore = contact.GetLastTelephonyShiftPercentage();
    const LONG nZoneBefore = contact.GetTimeZoneId();
    const CString strZoneNameBefore = CTimeTools::GetTimeZoneName(nZoneBefore);
    // Values are applied in the order of the parameter list. The first one that cannot be
    // converted ends the run with an error; those applied before it stay in the contact.
    for (size_t i = 0; i < m_arrReadBackCodes.size(); ++i) {
        _variant_t value;
        if (!m_pEngine->GetGlobalVariable(m_arrReadBackNames[i], value)) continue;
        if (!ApplyValue(contact, i, value, nZoneBefore, strZoneNameBefore, pOwner, strError)) return false;
    }
    // A new shift, time, percentage or zone moves the callback's place in the shift plan, so the
    // time is worked out again. Changes to other values, such as the phone number or the priority,
    // do not lead here, and a negative shift rules it out.
    if ((contact.GetShiftAvailable() != nShiftBefore ||
         !SameTimeExactly(contact.GetTimeTelephonyAvailable(), odtTimeBefore) ||
         contact.GetLastTelephonyShiftPercentage() != nPercentageBefore || contact.GetTimeZoneId() != nZoneBefore) &&
        contact.GetShiftAvailable() >= 0)
        return RecomputeCallbackTime(contact, pOwner);
    return true;
}

CString CCallbackScript::FormatRunError(const CScriptEngine& engine, LONG nLinesBefore)
{
    const CScriptEngine::ScriptError& error = engine.GetScriptError();
    CString strError;
    if (error.Line < 1) {
        strError.Format(LoadStringText(IDS_SCRIPT_RUN_ERROR_CODE).GetString(), error.Code);
        return strError;
    }
    CString strLineText = error.LineText;
    strLineText.Trim();
    strError.Format(LoadStringText(IDS_SCRIPT_RUN_ERROR).GetString(), static_cast<LONG>(error.Line - nLinesBefore),
                    static_cast<LONG>(error.Column), strLineText.GetString(), error.Description.GetString(), error.Code);
    return strError;
}

// Writes one read-back value to the contact; nReadBack is the index into the parallel read-back
// arrays. False means that a conversion failed. A value the contact has no use for, such as a
// phone number without a phone field, does not stop the run.
bool CCallbackScript::ApplyValue(CContactBase& contact, size_t nReadBack, const _variant_t& value, LONG nZoneBefore,
                                 const CString& strZoneNameBefore, const OwnerPtr& pOwner, CString& strError) const
{
    const int nCode = m_arrReadBackCodes[nReadBack];
    const VARTYPE vt = ReadBackType(nCode);
    _variant_t typed = value;
    if (vt != VT_EMPTY) {
        CString strDescription;
        const HRESULT hr = ScriptChangeType(value, vt, typed, &strDescription);
        if (FAILED(hr)) {
            strError.Format(LoadStringText(IDS_SCRIPT_VALUE_ERROR).GetString(), m_arrReadBackNames[nReadBack].GetString(), hr,
                            strDescription.GetString());
            return false;
        }
    }
    auto logMissingField = [&](LPCTSTR pszFormat) {
        if (typed.GetString().IsEmpty()) return;
        if (CAppLog* pLog = GetAppLog()) pLog->LogError(pszFormat, pOwner ? pOwner->GetName() : CString());
    };
    // The code less the group's base is the field index: with list fields as group 1, code 1004
    // sets field 4. The unconverted value is stored, so the field gets the type the script left.
    if (nCode >= GROUP_LIST_FIELDS * 1000 && nCode < GROUP_CALL_HISTORY * 1000) {
        contact.SetFieldValue(nCode - GROUP_LIST_FIELDS * 1000, value);
        return true;
    }
    switch (nCode) {
    case CODE_PHONE:
        if (contact.GetPhoneFieldIndex() >= 0)
            contact.SetPhoneNumber(typed.GetString());
        else
            logMissingField(u"Callback script for %s attempts to set phone field while field isn't defined");
        break;
    case CODE_EMAIL:
        if (contact.GetEmailFieldIndex() >= 0)
            contact.SetEmailAddress(typed.GetString());
        else
            logMissingField(u"Callback script for %s attempts to set email field while field isn't defined");
        break;
    case CODE_PRIORITY: contact.SetPriority(typed.dblVal); break;
    case CODE_APPOINTMENT_IMPORTANCE: contact.SetAppointmentImportance(typed.iVal); break;
    // VBScript's True becomes -1 as a VT_I2, so -1 alone means manual; 1 does not.
    case CODE_MANUAL_APPOINTMENT: contact.SetAppointmentManual(typed.iVal == -1); break;
    case CODE_DERIVATION: contact.SetDerivation(typed.lVal); break;
    case CODE_TIME_ZONE:
        // Zone id and zone name describe the same property, and a script may use both. Each is
        // applied only when it differs from its value before the run: if just the id changes, the
        // name variable still holds the old name, and applying that would bring the old zone back.
        if (typed.lVal != nZoneBefore) contact.SetTimeZoneId(typed.lVal);
        break;
    case CODE_TIME_ZONE_NAME:
        if (CompareNoCase16(typed.GetString().view(), strZoneNameBefore.view()) != 0)
            contact.SetTimeZoneId(CTimeTools::FindTimeZone(typed.GetString()));
        break;
    case CODE_OVER_CALLBACK: contact.SetOverCallBack(typed.boolVal != 0); break;
    case CODE_SHIFT: contact.SetShiftAvailable(typed.lVal); break;
    case CODE_SHIFT_PERCENTAGE:
        // The range is 0 to 99, so 100 is refused. A refused value is no error: the old percentage
        // stays, and it is logged only for a contact that belongs to a list.
        if (typed.lVal >= 0 && typed.lVal <= 99) {
            contact.SetLastTelephonyShiftPercentage(typed.lVal);
        } else if (contact.GetListId() > 0) {
            if (CAppLog* pLog = GetAppLog())
                pLog->LogDebug(1, u"Invalid shift percentage (%d) specified in callback script for contact %ld in list %ld. The action was ignored.",
                               static_cast<int>(typed.lVal), contact.GetId(), contact.GetListId());
        }
        break;
    case CODE_CALLBACK_TIME:
        // Empty or Null clears the time; a date is taken as local time in the contact's zone and
        // stored in UTC. The zone is read at this point, so one applied earlier in the same loop
        // already counts. Another type, such as a string, leaves the time as it was.
        if (value.vt == VT_EMPTY || value.vt == VT_NULL)
            contact.SetTimeTelephonyAvailable(NullDateTime());
        else if (value.vt == VT_DATE)
            contact.SetTimeTelephonyAvailable(
                callbackscripttime::ZoneToUtc(COleDateTime(value.date), contact.GetTimeZoneId()));
        break;
    default: break;
    }
    return true;
}

// Places the callback at the contact's percentage of the shift's window, but not before the
// reference, which is the later of now and the contact's available time. The plan works with local
// weekdays and minutes, so the search runs in the contact's zone and the result goes back to UTC.
bool CCallbackScript::RecomputeCallbackTime(CContactBase& contact, const OwnerPtr& pOwner)
{
    const LONG nZone = contact.GetTimeZoneId();
    COleDateTime odtReference = callbackscripttime::UtcToZone(CTimeTools::GetCurrentTimeUTC(), nZone);
    const COleDateTime& odtAvailable = contact.GetTimeTelephonyAvailable();
    if (odtAvailable.GetStatus() == COleDateTime::valid) {
        const COleDateTime odtLocal = callbackscripttime::UtcToZone(odtAvailable, nZone);
        if (odtLocal > odtReference) odtReference = odtLocal;
    }
    const std::shared_ptr<const CCallbackOptions> pOptions = GetCallbackOptions(pOwner);
    if (!pOptions) return false;
    COleDateTime odtStart;
    LONG nLength = 0;
    // An unknown shift, or one without windows, has no place for the callback; the time stays as
    // it is and the run still succeeds.
    if (!pOptions->GetShiftWindow(contact.GetShiftAvailable(), odtReference, odtStart, nLength)) return true;
    // The fraction is cut off: 25 percent of a 90-minute window is 22.5, which gives 22 minutes.
    const LONG nMinutes = static_cast<LONG>(static_cast<double>(nLength * contact.GetLastTelephonyShiftPercentage()) * 0.01);
    COleDateTime odtTime = callbackscripttime::ZoneToUtc(odtStart, nZone) + COleDateTimeSpan(0, 0, nMinutes, 0);
    const COleDateTime odtReferenceUTC = callbackscripttime::ZoneToUtc(odtReference, nZone);
    // With a window start of 9:00, a length of 240 minutes and 25 percent the spot is 10:00; if
    // the reference is 11:30 on that day, the callback falls at 11:30.
    if (odtReferenceUTC > odtTime) odtTime = odtReferenceUTC;
    contact.SetTimeTelephonyAvailable(odtTime);
    return true;
}

// ---- Test data and the default script -----------------------------------------------------------------

void CCallbackScript::MakeTestData(const OwnerPtr& pOwner, CContactBase& contact, std::vector<CCall>& arrHistory)
{
    const COleDateTime odtNow = CTimeTools::DateTimeUTCToLocal(CTimeTools::GetCurrentTimeUTC());
    CCall call;
    CAgent::Loop agents(false);
    if (agents.HasNext()) call.SetAgentId(agents.GetNextId());
    call.SetCallId(1);
    call.SetResult(2);
    call.SetSubResult(0);
    call.SetShift(0);
    call.SetTime(odtNow);
    arrHistory.push_back(call);

    contact.SetId(1);
    contact.SetCallCount(1);
    contact.SetPriority(0.5);
    contact.SetTimeTelephonyAvailable(odtNow);
    CTasks::Loop tasks(false);
    if (tasks.HasNext()) {
        contact.SetTaskId(tasks.GetNextId());
        contact.SetSurveyInterviewId(1);
        contact.SetSurveyInterviewState(0);
    }
    if (!pOwner) return;
    std::vector<CString> arrNames;
    std::vector<int> arrTypes;
    GetFieldNames(pOwner, arrNames, arrTypes);
    // Three text fields are added behind the owner's own and serve as unique id, phone and email:
    // with 5 list fields they take the indexes 5, 6 and 7. GetFieldNames has to fill both arrays
    // to the same length, since these indexes come from the names while the values follow the
    // types.
    const INT_PTR nFirstRole = static_cast<INT_PTR>(arrNames.size());
    for (LPCTSTR psz : {u"qelExternalUniqueId", u"qelPhone", u"qelEmail"}) {
        arrNames.emplace_back(psz);
        arrTypes.push_back(10);
    }
    contact.SetExternalUniqueIdFieldIndex(nFirstRole);
    contact.SetPhoneFieldIndex(nFirstRole + 1);
    contact.SetEmailFieldIndex(nFirstRole + 2);
    for (size_t i = 0; i < arrTypes.size(); ++i) {
        _variant_t value;
        // The sample is a whole number, a fraction, a date or a text, depending on the type. Type
        // 10, given to the three added fields, gets "abc"; a type not listed leaves the value
        // empty.
        switch (arrTypes[i]) {
        case 3:
        case 4:
        case 16:
        case 19: value = _variant_t(static_cast<int32_t>(123)); break;
        case 6:
        case 7:
        case 20:
        case 21: value = _variant_t(1.23); break;
        case 8:
        case 22:
        case 23: value = _variant_t(odtNow); break;
        case 10:
        case 12: value = _variant_t(CString(u"abc")); break;
        default: break;
        }
        contact.SetFieldValue(static_cast<INT_PTR>(i), value);
    }
}

const CString& CCallbackScript::GetDefaultScript()
{
    static const CString s_strScript(kDefaultScript);
    return s_strScript;
}
