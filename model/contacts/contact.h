// A contact of a contact list on its way to a call: what the list gave it (target, phone number, the
// list's prefix, the call-acknowledgement message, the CLI field's text, its time zone's offset) and what
// the server adds once it has been picked for an agent (agent, call ids, dial flags). Shared between
// threads by reference count (CSmartPtr): the outbound-group thread, the main thread's call map and the
// telephony answers each hold their own reference.
//
// The list's row of the contact (its state columns and field values) is read into it by the list database;
// the call history and call details come with the contact-list runtime.
#pragma once

#include <vector>

#include "model/contacts/call.h"
#include "model/contacts/contactcategory.h"
#include "model/core/smartptr.h"
#include "platform/cstring.h"
#include "platform/guid.h"
#include "platform/oledatetime.h"
#include "platform/types.h"
#include "platform/variant.h"

inline COleDateTime NullDateTime()
{
    COleDateTime odt;
    odt.SetStatus(COleDateTime::null);
    return odt;
}

class CContactBase : public CSmartObject {
public:
    static constexpr LONG TARGET_TASK = 0;
    static constexpr LONG MODE_TELEPHONY = 1;

    LONG GetId() const { return m_nId; }
    void SetId(LONG nId) { m_nId = nId; }
    LONG GetListId() const { return m_nListId; }
    void SetListId(LONG nListId) { m_nListId = nListId; }
    void SetTarget(LONG nType, LONG nId)
    {
        m_nTargetType = nType;
        m_nTargetId = nId;
    }
    // The target id when the target is a task, else -1.
    LONG GetTaskId() const { return m_nTargetType == TARGET_TASK ? m_nTargetId : -1; }
    void SetTaskId(LONG nTaskId) { SetTarget(TARGET_TASK, nTaskId); }

    void SetPhoneNumber(const CString& strNumber, const CString& strListPrefix)
    {
        m_strPhoneNumber = strNumber;
        m_strPhoneNumberPrefix = strListPrefix;
    }
    CString GetPhoneNumberWithPrefix() const { return m_strPhoneNumberPrefix + m_strPhoneNumber; }
    const CString& GetPhoneNumber() const { return m_strPhoneNumber; }
    void SetPhoneNumberPrefix(const CString& strPrefix) { m_strPhoneNumberPrefix = strPrefix; }
    // Empty when the list asks for no acknowledgement.
    const CString& GetCallAcknowledgementMessage() const { return m_strCallAckMessage; }
    void SetCallAcknowledgementMessage(const CString& strMessage) { m_strCallAckMessage = strMessage; }
    // Empty when the list has no field with the CLI role.
    const CString& GetCliText() const { return m_strCliText; }
    void SetCliText(const CString& strCli) { m_strCliText = strCli; }
    // Minutes east of UTC at the contact's place, now.
    LONG GetCurrentUTCOffset() const { return m_nUtcOffset; }
    void SetCurrentUTCOffset(LONG nOffset) { m_nUtcOffset = nOffset; }
    LONG GetMode() const { return m_nMode; }
    void SetMode(LONG nMode) { m_nMode = nMode; }
    // How logs name the contact.
    const CString& GetLogText() const { return m_strLogText; }
    void SetLogText(const CString& strText) { m_strLogText = strText; }

    // ---- The state the list table keeps for the contact -----------------------------------------------
    double GetPriority() const { return m_dPriority; }
    void SetPriority(double d) { m_dPriority = d; }
    LONG GetDoNotCallListId() const { return m_nDoNotCallListId; }
    void SetDoNotCallListId(LONG n) { m_nDoNotCallListId = n; }
    LONG GetDoNotMailListId() const { return m_nDoNotMailListId; }
    void SetDoNotMailListId(LONG n) { m_nDoNotMailListId = n; }
    // The interview of this contact is filtered out: its call writes no statistics event of its own.
    bool IsInterviewFiltered() const { return m_bInterviewFiltered; }
    void SetInterviewFiltered(bool bFiltered) { m_bInterviewFiltered = bFiltered; }
    const CContactCategory& GetQuotaCategory() const { return m_QuotaCategory; }
    void SetQuotaCategory(const CContactCategory& c) { m_QuotaCategory = c; }
    const CContactCategory& GetSkillCategory() const { return m_SkillCategory; }
    void SetSkillCategory(const CContactCategory& c) { m_SkillCategory = c; }
    bool IsQuotaReached() const { return m_bQuotaReached; }
    void SetQuotaReached(bool b) { m_bQuotaReached = b; }
    LONG GetTimeZoneId() const { return m_nTimeZoneId; }
    void SetTimeZoneId(LONG n) { m_nTimeZoneId = n; }
    LONG GetSurveyPosition() const { return m_nSurveyPosition; }
    void SetSurveyPosition(LONG n) { m_nSurveyPosition = n; }
    LONG GetSurveyInterviewId() const { return m_nSurveyInterviewId; }
    void SetSurveyInterviewId(LONG n) { m_nSurveyInterviewId = n; }
    LONG GetSurveyInterviewState() const { return m_nSurveyInterviewState; }
    void SetSurveyInterviewState(LONG n) { m_nSurveyInterviewState = n; }
    const GUID& GetTaskInterviewGuid() const { return m_guidTaskInterview; }
    void SetTaskInterviewGuid(const GUID& guid) { m_guidTaskInterview = guid; }

    bool IsAppointmentManual() const { return m_bAppointmentManual; }
    void SetAppointmentManual(bool b) { m_bAppointmentManual = b; }
    const COleDateTime& GetAppointmentTime() const { return m_odtAppointment; }
    void SetAppointmentTime(const COleDateTime& odt) { m_odtAppointment = odt; }
    // -1: no appointment.
    SHORT GetAppointmentImportance() const { return m_nAppointmentImportance; }
    void SetAppointmentImportance(SHORT n) { m_nAppointmentImportance = n; }
    const CString& GetAppointmentMessage() const { return m_strAppointmentMessage; }
    void SetAppointmentMessage(const CString& str) { m_strAppointmentMessage = str; }
    LONG GetAppointmentAgentId() const { return m_nAppointmentAgentId; }
    void SetAppointmentAgentId(LONG n) { m_nAppointmentAgentId = n; }
    bool IsAppointmentForAgentOnly() const { return m_bAppointmentForAgentOnly; }
    void SetAppointmentForAgentOnly(bool b) { m_bAppointmentForAgentOnly = b; }

    // Results: -1 when there is none.
    SHORT GetLastTelephonyResult() const { return m_nLastTelephonyResult; }
    void SetLastTelephonyResult(SHORT n) { m_nLastTelephonyResult = n; }
    SHORT GetLastTelephonySubResult() const { return m_nLastTelephonySubResult; }
    void SetLastTelephonySubResult(SHORT n) { m_nLastTelephonySubResult = n; }
    const COleDateTime& GetLastTelephonyResponse() const { return m_odtLastTelephonyResponse; }
    void SetLastTelephonyResponse(const COleDateTime& odt) { m_odtLastTelephonyResponse = odt; }
    LONG GetLastTelephonyResponseOffsetAgent() const { return m_nLastTelephonyOffsetAgent; }
    void SetLastTelephonyResponseOffsetAgent(LONG n) { m_nLastTelephonyOffsetAgent = n; }
    LONG GetLastTelephonyResponseOffsetRespondent() const { return m_nLastTelephonyOffsetRespondent; }
    void SetLastTelephonyResponseOffsetRespondent(LONG n) { m_nLastTelephonyOffsetRespondent = n; }
    LONG GetLastTelephonyShift() const { return m_nLastTelephonyShift; }
    void SetLastTelephonyShift(LONG n) { m_nLastTelephonyShift = n; }
    LONG GetLastTelephonyShiftPercentage() const { return m_nLastTelephonyShiftPercentage; }
    void SetLastTelephonyShiftPercentage(LONG n) { m_nLastTelephonyShiftPercentage = n; }
    double GetTelephonyWorkingPriority() const { return m_dTelephonyWorkingPriority; }
    void SetTelephonyWorkingPriority(double d) { m_dTelephonyWorkingPriority = d; }
    const COleDateTime& GetTimeTelephonyAvailable() const { return m_odtTelephonyAvailable; }
    void SetTimeTelephonyAvailable(const COleDateTime& odt) { m_odtTelephonyAvailable = odt; }
    // The call-back shift the contact waits for; below 1: none.
    // The state a search computed: 5 in a call, 1 can be contacted, 2 completed, 3 over call-back or closed on
    // the web, 6 priority 0, 4 quota reached, 0 other.
    LONG GetContactStatus() const { return m_nContactStatus; }
    void SetContactStatus(LONG n) { m_nContactStatus = n; }
    LONG GetShiftAvailable() const { return m_nShiftAvailable; }
    void SetShiftAvailable(LONG n) { m_nShiftAvailable = n; }
    // The contact has used up its calls: it is called again only by appointment.
    bool IsOverCallBack() const { return m_bOverCallBack; }
    void SetOverCallBack(bool b) { m_bOverCallBack = b; }
    LONG GetLastWebResult() const { return m_nLastWebResult; }
    void SetLastWebResult(LONG n) { m_nLastWebResult = n; }
    const COleDateTime& GetLastWebResponse() const { return m_odtLastWebResponse; }
    void SetLastWebResponse(const COleDateTime& odt) { m_odtLastWebResponse = odt; }
    LONG GetLastWebResponseOffsetRespondent() const { return m_nLastWebOffsetRespondent; }
    void SetLastWebResponseOffsetRespondent(LONG n) { m_nLastWebOffsetRespondent = n; }
    double GetWebWorkingPriority() const { return m_dWebWorkingPriority; }
    void SetWebWorkingPriority(double d) { m_dWebWorkingPriority = d; }
    // The telephone number in use: 0 the main number, n the n-th additional one. The field index is kept
    // only when one is given (0 or more).
    LONG GetDerivation() const { return m_nDerivation; }
    void SetDerivation(LONG nDerivation, INT_PTR nPhoneFieldIndex = -1)
    {
        m_nDerivation = nDerivation;
        if (nPhoneFieldIndex >= 0) m_nCurrentPhoneFieldIndex = nPhoneFieldIndex;
    }
    INT_PTR GetCurrentPhoneFieldIndex() const { return m_nCurrentPhoneFieldIndex; }
    const COleDateTime& GetRecoverTime() const { return m_odtRecover; }
    void SetRecoverTime(const COleDateTime& odt) { m_odtRecover = odt; }
    bool GetCallNow() const { return m_bCallNow; }
    void SetCallNow(bool b) { m_bCallNow = b; }
    LONG GetCallCount() const { return m_nCallCount; }
    void SetCallCount(LONG n) { m_nCallCount = n; }
    // The result, time, offsets and shift of the contact's last call, and the number of its calls.
    void SetLastCall(const CCall& call, LONG nCallCount)
    {
        m_nLastTelephonyResult = call.GetResult();
        m_nLastTelephonySubResult = call.GetSubResult();
        m_odtLastTelephonyResponse = call.GetTime();
        m_nLastTelephonyOffsetAgent = call.GetAgentUTCOffset();
        m_nLastTelephonyOffsetRespondent = call.GetRespondentUTCOffset();
        m_nLastTelephonyShift = call.GetShift();
        m_nCallCount = nCallCount;
    }
    const COleDateTimeSpan& GetCallbackSuspended() const { return m_odtsCallbackSuspended; }
    void SetCallbackSuspended(const COleDateTimeSpan& odts) { m_odtsCallbackSuspended = odts; }

    // ---- The list's fields: values by field index and where the role fields are ------------------------
    // An empty variant for an index out of range.
    _variant_t GetFieldValue(INT_PTR nIndex) const
    {
        return nIndex >= 0 && static_cast<size_t>(nIndex) < m_arrFieldValues.size()
                   ? m_arrFieldValues[static_cast<size_t>(nIndex)]
                   : _variant_t();
    }
    void SetFieldValue(INT_PTR nIndex, const _variant_t& value)
    {
        if (nIndex < 0) return;
        if (static_cast<size_t>(nIndex) >= m_arrFieldValues.size()) m_arrFieldValues.resize(static_cast<size_t>(nIndex) + 1);
        m_arrFieldValues[static_cast<size_t>(nIndex)] = value;
    }
    INT_PTR GetExternalUniqueIdFieldIndex() const { return m_nExternalUniqueIdFieldIndex; }
    void SetExternalUniqueIdFieldIndex(INT_PTR n) { m_nExternalUniqueIdFieldIndex = n; }
    INT_PTR GetPhoneFieldIndex() const { return m_nPhoneFieldIndex; }
    void SetPhoneFieldIndex(INT_PTR n) { m_nPhoneFieldIndex = n; }
    INT_PTR GetEmailFieldIndex() const { return m_nEmailFieldIndex; }
    void SetEmailFieldIndex(INT_PTR n) { m_nEmailFieldIndex = n; }
    INT_PTR GetCliFieldIndex() const { return m_nCliFieldIndex; }
    void SetCliFieldIndex(INT_PTR n) { m_nCliFieldIndex = n; }
    INT_PTR GetTimeZoneFieldIndex() const { return m_nTimeZoneFieldIndex; }
    VARTYPE GetTimeZoneFieldType() const { return m_vtTimeZoneField; }
    void SetTimeZoneFieldIndex(INT_PTR n, VARTYPE vt)
    {
        m_nTimeZoneFieldIndex = n;
        m_vtTimeZoneField = vt;
    }

private:
    LONG m_nId = -1;
    LONG m_nListId = -1;
    LONG m_nTargetType = TARGET_TASK;
    LONG m_nTargetId = -1;
    LONG m_nUtcOffset = 0;
    LONG m_nMode = 0;
    CString m_strPhoneNumber;
    CString m_strPhoneNumberPrefix;
    CString m_strCallAckMessage;
    CString m_strCliText;
    CString m_strLogText;

    double m_dPriority = 1;
    LONG m_nDoNotCallListId = 0;
    LONG m_nDoNotMailListId = 0;
    bool m_bInterviewFiltered = false;
    CContactCategory m_QuotaCategory;
    CContactCategory m_SkillCategory;
    bool m_bQuotaReached = false;
    LONG m_nTimeZoneId = 0;
    LONG m_nSurveyPosition = 0;
    LONG m_nSurveyInterviewId = 0;
    LONG m_nSurveyInterviewState = -1;
    GUID m_guidTaskInterview = GUID_NULL;
    bool m_bAppointmentManual = false;
    COleDateTime m_odtAppointment = NullDateTime();
    SHORT m_nAppointmentImportance = -1;
    CString m_strAppointmentMessage;
    LONG m_nAppointmentAgentId = 0;
    bool m_bAppointmentForAgentOnly = false;
    SHORT m_nLastTelephonyResult = -1;
    SHORT m_nLastTelephonySubResult = -1;
    COleDateTime m_odtLastTelephonyResponse = NullDateTime();
    LONG m_nLastTelephonyOffsetAgent = 0;
    LONG m_nLastTelephonyOffsetRespondent = 0;
    LONG m_nLastTelephonyShift = 0;
    LONG m_nLastTelephonyShiftPercentage = -1;
    double m_dTelephonyWorkingPriority = 0;
    COleDateTime m_odtTelephonyAvailable = NullDateTime();
    LONG m_nShiftAvailable = 0;
    LONG m_nContactStatus = 0;
    bool m_bOverCallBack = false;
    LONG m_nLastWebResult = -1;
    COleDateTime m_odtLastWebResponse = NullDateTime();
    LONG m_nLastWebOffsetRespondent = 0;
    double m_dWebWorkingPriority = 0;
    LONG m_nDerivation = 0;
    INT_PTR m_nCurrentPhoneFieldIndex = -1;
    COleDateTime m_odtRecover = NullDateTime();
    bool m_bCallNow = false;
    LONG m_nCallCount = 0;
    COleDateTimeSpan m_odtsCallbackSuspended;
    std::vector<_variant_t> m_arrFieldValues;
    INT_PTR m_nExternalUniqueIdFieldIndex = -1;
    INT_PTR m_nPhoneFieldIndex = -1;
    INT_PTR m_nEmailFieldIndex = -1;
    INT_PTR m_nCliFieldIndex = -1;
    INT_PTR m_nTimeZoneFieldIndex = -1;
    VARTYPE m_vtTimeZoneField = 0;
};

class CContact : public CContactBase {
public:
    // The agent the outbound group picked the contact for.
    LONG GetAgentId() const { return m_nAgentId; }
    void SetAgentId(LONG nAgentId) { m_nAgentId = nAgentId; }
    LONG GetCallId() const { return m_nCallId; }
    void SetCallId(LONG nCallId) { m_nCallId = nCallId; }
    LONG GetVocatraCallId() const { return m_nVocatraCallId; }
    void SetVocatraCallId(LONG nCallId) { m_nVocatraCallId = nCallId; }
    // Copied from the dialling settings' brief mode by whoever picked the contact.
    bool IsBrief() const { return m_bBrief; }
    void SetBrief(bool bBrief) { m_bBrief = bBrief; }
    bool IsAutomaticDial() const { return m_bAutomaticDial; }
    void SetAutomaticDial(bool bAutomatic) { m_bAutomaticDial = bAutomatic; }
private:
    LONG m_nAgentId = -1;
    LONG m_nCallId = 0;
    LONG m_nVocatraCallId = 0;
    bool m_bBrief = false;
    bool m_bAutomaticDial = false;
};
