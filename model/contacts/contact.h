// A contact of a contact list on its way to a call: what the list gave it (target, phone number, the
// list's prefix, the call-acknowledgement message, the CLI field's text, its time zone's offset) and what
// the server adds once it has been picked for an agent (agent, call ids, dial flags). Shared between
// threads by reference count (CSmartPtr): the outbound-group thread, the main thread's call map and the
// telephony answers each hold their own reference.
//
// The list's row of the contact (its state columns and field values) is read into it by the list database;
// the call history and call details come with the contact-list runtime. The members' defaults are those of
// a contact the list has not filled yet: no appointment, no target, no call made.
//
// Its XML element "Contact" (contactxml.cpp) carries the stored members, its appointment and its field
// values by the list's fields; reading one takes back the members only. Its MFC archive form
// (contactarchive.cpp) holds every stored member.
#pragma once

#include <memory>
#include <vector>

#include "model/contacts/call.h"
#include "model/contacts/contactcategory.h"
#include "model/core/nulldatetime.h"
#include "model/core/smartptr.h"
#include "model/xml/xmlserializable.h"
#include "platform/cstring.h"
#include "platform/guid.h"
#include "platform/oledatetime.h"
#include "platform/types.h"
#include "platform/variant.h"
#include "tevcmn/guid.h"

class CContact;

class CContactBase : public CXmlSerializable, public CSmartObject {
public:
    // The XML children: the appointment and the field values (contactxml.h).
    class CAppointmentSerializer;
    class CFieldsSerializer;
    class CFieldSerializer;

    static constexpr LONG TARGET_NONE = -1;
    static constexpr LONG TARGET_TASK = 0;
    static constexpr LONG TARGET_PROJECT = 1;
    static constexpr LONG MODE_BOTH = 0;
    static constexpr LONG MODE_TELEPHONY = 1;
    static constexpr LONG MODE_WEB = 2;

    CContactBase() = default;
    // Without bCopyValues the copy holds no field values; the role indexes are copied either way.
    CContactBase(const CContactBase& source, bool bCopyValues);
    CContactBase(const CContactBase&) = default;
    CContactBase& operator=(const CContactBase&) = default;
    ~CContactBase() override = default;

    // Stores or loads every stored member, in one fixed order; loading appends the field values read to
    // those the contact holds.
    void Serialize(CArchive& ar) override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"Contact"; }
    // The compare hook has no equality of its own: two contacts never compare equal.
    virtual bool Equals(const CContactBase& other) const { return IsEqual(&other); }

    // The display texts of a state code (0 to 6) and of a mode code (0, 1, 2, 4).
    static CString GetStateName(LONG nState);
    static CString GetModeName(LONG nMode);
    // The order of the next-call statistics: earlier time available first, then lower priority; a null
    // time decides nothing.
    static int CompareForNextCall(const CSmartPtr<CContact>& first, const CSmartPtr<CContact>& second);

    LONG GetId() const { return m_nId; }
    void SetId(LONG nId) { m_nId = nId; }
    LONG GetListId() const { return m_nListId; }
    void SetListId(LONG nListId) { m_nListId = nListId; }
    void SetTarget(LONG nType, LONG nId)
    {
        m_nTargetType = nType;
        m_nTargetId = nId;
    }
    LONG GetTargetType() const { return m_nTargetType; }
    LONG GetTargetId() const { return m_nTargetId; }
    // The target id when the target is a task, else -1.
    LONG GetTaskId() const { return m_nTargetType == TARGET_TASK ? m_nTargetId : -1; }
    void SetTaskId(LONG nTaskId) { SetTarget(TARGET_TASK, nTaskId); }
    // The target id when the target is a project, else -1.
    LONG GetProjectId() const { return m_nTargetType == TARGET_PROJECT ? m_nTargetId : -1; }

    void SetPhoneNumber(const CString& strNumber, const CString& strListPrefix)
    {
        m_strPhoneNumber = strNumber;
        m_strPhoneNumberPrefix = strListPrefix;
    }
    // The number as the value of the contact's telephone field (and as its telephone text); the e-mail
    // address as the value of its e-mail field. A contact without such a field keeps nothing.
    void SetPhoneNumber(const CString& strNumber);
    void SetEmailAddress(const CString& strAddress);
    // The number as it is dialled: the prefix and the number, without white space around.
    CString GetPhoneNumberWithPrefix() const
    {
        CString str = m_strPhoneNumberPrefix + m_strPhoneNumber;
        str.Trim();
        return str;
    }
    // The list's prefix the contact selection gave the contact.
    CString GetPhonePrefix() const { return m_strPhoneNumberPrefix; }
    const CString& GetPhoneNumber() const { return m_strPhoneNumber; }
    void SetPhoneNumberPrefix(const CString& strPrefix) { m_strPhoneNumberPrefix = strPrefix; }
    // Empty when the list asks for no acknowledgement.
    const CString& GetCallAcknowledgementMessage() const { return m_strCallAckMessage; }
    void SetCallAcknowledgementMessage(const CString& strMessage) { m_strCallAckMessage = strMessage; }
    // The plain text of the field with the CLI role (the fourth role); without one the text set here,
    // empty unless set.
    CString GetCliText() const;
    void SetCliText(const CString& strCli) { m_strCliText = strCli; }
    // Minutes east of UTC at the contact's place now, from its time zone; a contact without a valid
    // zone gives the offset set here (0 unless set).
    LONG GetCurrentUTCOffset() const;
    void SetCurrentUTCOffset(LONG nOffset) { m_nUtcOffset = nOffset; }
    // 0 both channels, 1 telephony, 2 web.
    LONG GetMode() const { return m_nMode; }
    void SetMode(LONG nMode) { m_nMode = nMode; }
    // The state code the list database computes (0 to 6, see GetStateName).
    LONG GetState() const { return m_nState; }
    void SetState(LONG nState) { m_nState = nState; }
    // Rebuilt for a call the interviewer client writes after its connection was lost: the call's end
    // leaves the agent's state alone. Kept in memory only.
    bool IsWrittenAfterConnectionLost() const { return m_bWrittenAfterConnectionLost; }
    void SetWrittenAfterConnectionLost(bool b) { m_bWrittenAfterConnectionLost = b; }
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
    // With bWriteField the time-zone field (when the list has one) takes the zone in the field's type,
    // or an empty value for an invalid zone.
    void SetTimeZoneId(LONG nZone, bool bWriteField = false);
    LONG GetSurveyPosition() const { return m_nSurveyPosition; }
    void SetSurveyPosition(LONG n) { m_nSurveyPosition = n; }
    LONG GetSurveyInterviewId() const { return m_nSurveyInterviewId; }
    void SetSurveyInterviewId(LONG n) { m_nSurveyInterviewId = n; }
    LONG GetSurveyInterviewState() const { return m_nSurveyInterviewState; }
    void SetSurveyInterviewState(LONG n) { m_nSurveyInterviewState = n; }
    const GUID& GetTaskInterviewGuid() const { return m_guidTaskInterview.GetGuid(); }
    void SetTaskInterviewGuid(const GUID& guid) { m_guidTaskInterview = CGuid(guid); }

    bool IsAppointmentManual() const { return m_bAppointmentManual; }
    void SetAppointmentManual(bool b) { m_bAppointmentManual = b; }
    const COleDateTime& GetAppointmentTime() const { return m_odtAppointment; }
    void SetAppointmentTime(const COleDateTime& odt) { m_odtAppointment = odt; }
    // Below 0: no appointment.
    bool HasAppointment() const { return m_nAppointmentImportance >= 0; }
    SHORT GetAppointmentImportance() const { return m_nAppointmentImportance; }
    void SetAppointmentImportance(SHORT n) { m_nAppointmentImportance = n; }
    const CString& GetAppointmentMessage() const { return m_strAppointmentMessage; }
    void SetAppointmentMessage(const CString& str) { m_strAppointmentMessage = str; }
    LONG GetAppointmentAgentId() const { return m_nAppointmentAgentId; }
    void SetAppointmentAgentId(LONG n) { m_nAppointmentAgentId = n; }
    bool IsAppointmentForAgentOnly() const { return m_bAppointmentForAgentOnly; }
    void SetAppointmentForAgentOnly(bool b) { m_bAppointmentForAgentOnly = b; }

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

    // ---- Availability by channel ---------------------------------------------------------------------------
    // Channel 1: the last telephony result; 2: the last web result; any other 0.
    LONG GetLastResult(int nChannel) const
    {
        return nChannel == 1 ? m_nLastTelephonyResult : nChannel == 2 ? m_nLastWebResult : 0;
    }
    // The e-mail field's value as text; empty without one.
    CString GetEmailAddress() const;
    // A result of 0 is final on either channel. With bCheckTime also the contact's time must have come.
    bool IsAvailableForTelephony(bool bCheckTime) const;
    bool IsAvailableForWeb() const;

    // ---- The list's fields: values by field index and where the role fields are ------------------------
    // An empty variant for an index out of range.
    _variant_t GetFieldValue(INT_PTR nIndex) const
    {
        return nIndex >= 0 && static_cast<size_t>(nIndex) < m_arrFieldValues.size()
                   ? m_arrFieldValues[static_cast<size_t>(nIndex)]
                   : _variant_t();
    }
    INT_PTR GetFieldCount() const { return static_cast<INT_PTR>(m_arrFieldValues.size()); }
    // Past the end the values grow, empty in between; a negative index is logged with the caller's stack
    // and changes nothing.
    void SetFieldValue(INT_PTR nIndex, const _variant_t& value);
    // Plain: what lines, files and scripts carry; display: "(empty)" and "(null)" spelt out, dates
    // readable. Empty for an index out of range.
    CString GetFieldValueText(INT_PTR nIndex, bool bDisplay) const;
    // Numbers as they are, a true boolean 1; any other value 0.
    double GetFieldValueAsNumber(INT_PTR nIndex) const;
    // A copy of the external unique id's value; empty without one.
    _variant_t GetExternalUniqueIdValue() const { return GetFieldValue(m_nExternalUniqueIdFieldIndex); }
    void ClearFieldValues() { m_arrFieldValues.clear(); }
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
    // The appointment is written, never read.
    void WriteAppointment(const XmlChildArgs& args) const;
    void ReadAppointment(const _tagXMLNode* pNode, UINT_PTR nContext);

    LONG m_nId = 0;
    LONG m_nListId = 0;
    LONG m_nTargetType = TARGET_NONE;
    LONG m_nTargetId = 0;
    LONG m_nUtcOffset = 0;
    LONG m_nMode = 0;
    LONG m_nState = 0;
    bool m_bWrittenAfterConnectionLost = false;
    CString m_strPhoneNumber;
    CString m_strPhoneNumberPrefix;
    CString m_strCallAckMessage;
    CString m_strCliText;
    CString m_strLogText;

    double m_dPriority = 0;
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
    CGuid m_guidTaskInterview;
    bool m_bAppointmentManual = false;
    COleDateTime m_odtAppointment = NullDateTime();
    SHORT m_nAppointmentImportance = -1;
    CString m_strAppointmentMessage;
    LONG m_nAppointmentAgentId = 0;
    bool m_bAppointmentForAgentOnly = false;
    SHORT m_nLastTelephonyResult = 0;
    SHORT m_nLastTelephonySubResult = 0;
    COleDateTime m_odtLastTelephonyResponse = COleDateTime(0.0);
    LONG m_nLastTelephonyOffsetAgent = 0;
    LONG m_nLastTelephonyOffsetRespondent = 0;
    LONG m_nLastTelephonyShift = 0;
    LONG m_nLastTelephonyShiftPercentage = -1;
    double m_dTelephonyWorkingPriority = 0;
    COleDateTime m_odtTelephonyAvailable = NullDateTime();
    LONG m_nShiftAvailable = 0;
    bool m_bOverCallBack = false;
    LONG m_nLastWebResult = 0;
    COleDateTime m_odtLastWebResponse = COleDateTime(0.0);
    LONG m_nLastWebOffsetRespondent = 0;
    double m_dWebWorkingPriority = 0;
    LONG m_nDerivation = 0;
    INT_PTR m_nCurrentPhoneFieldIndex = -1;
    COleDateTime m_odtRecover = NullDateTime();
    bool m_bCallNow = false;
    LONG m_nCallCount = 0;
    COleDateTimeSpan m_odtsCallbackSuspended = NullDateTimeSpan();
    std::vector<_variant_t> m_arrFieldValues;
    INT_PTR m_nExternalUniqueIdFieldIndex = -1;
    INT_PTR m_nPhoneFieldIndex = -1;
    INT_PTR m_nEmailFieldIndex = -1;
    INT_PTR m_nCliFieldIndex = -1;
    INT_PTR m_nTimeZoneFieldIndex = -1;
    VARTYPE m_vtTimeZoneField = 0;
};

class CPropertyList;

class CContact : public CContactBase {
public:
    CContact();
    // Without bFieldValues the copy holds no field values; the spare time and text stay each contact's own.
    CContact(const CContact& other, bool bFieldValues = true);
    CContact& operator=(const CContact& other);
    ~CContact() override;

    // The agent the outbound group picked the contact for.
    LONG GetAgentId() const { return m_nAgentId; }
    void SetAgentId(LONG nAgentId) { m_nAgentId = nAgentId; }
    LONG GetCallId() const { return m_nCallId; }
    void SetCallId(LONG nCallId) { m_nCallId = nCallId; }
    LONG GetVocatraCallId() const { return m_nVocatraCallId; }
    void SetVocatraCallId(LONG nCallId) { m_nVocatraCallId = nCallId; }
    // Copied from the dialling settings' brief mode by whoever picked the contact; a brief contact keeps
    // its mode when it is put in call.
    bool IsBrief() const { return m_bBrief; }
    void SetBrief(bool bBrief) { m_bBrief = bBrief; }
    bool IsAutomaticDial() const { return m_bAutomaticDial; }
    void SetAutomaticDial(bool bAutomatic) { m_bAutomaticDial = bAutomatic; }
    // Made for a manual call an agent started without a list contact.
    bool IsManualCall() const { return m_bManualCall; }
    void SetManualCall(bool b) { m_bManualCall = b; }
    // Stands in for a contact or list that was gone when a call result had to be written.
    bool IsPlaceholder() const { return m_bPlaceholder; }
    void SetPlaceholder(bool b) { m_bPlaceholder = b; }
    // Made by the server for a call that came from no contact list (an inbound call).
    bool IsAdHoc() const { return m_bAdHoc; }
    void SetAdHoc(bool b) { m_bAdHoc = b; }
    LONG GetInterviewSeed() const { return m_nInterviewSeed; }
    void SetInterviewSeed(LONG n) { m_nInterviewSeed = n; }
    bool IsUsingTelephony() const { return m_bUsingTelephony; }
    void SetUsingTelephony(bool b) { m_bUsingTelephony = b; }
    // Used for a key-in interview (data entry without a call).
    bool IsKeyIn() const { return m_bKeyIn; }
    void SetKeyIn(bool b) { m_bKeyIn = b; }
    // When a broadcast call was connected (UTC); null before.
    const COleDateTime& GetConnectTime() const { return m_odtConnect; }
    void SetConnectTime(const COleDateTime& odt) { m_odtConnect = odt; }
    // Channel 1 the telephony, 2 the web working priority; any other 0.
    double GetWorkingPriority(int nChannel) const
    {
        return nChannel == 1 ? GetTelephonyWorkingPriority() : nChannel == 2 ? GetWebWorkingPriority() : 0.0;
    }
    // The extra values clients send with the contact and its current call (the caller's number as "CLI").
    const CPropertyList& GetProperties() const { return *m_pProperties; }
    // Replaces them whole.
    void SetProperties(const CPropertyList& properties);
    // Made for an interview started on a survey task directly, outside any list. Kept in memory only.
    bool IsTaskInterview() const { return m_bTaskInterview; }
    void SetTaskInterview(bool b) { m_bTaskInterview = b; }

    // Merges the properties into the contact's own and takes from them what belongs to the contact's list:
    // field values (never the external id), telephone, e-mail and time zone (runtimecontact.cpp).
    void UpdateFromProperties(const CPropertyList& properties);
    // One line for the log by channel (1 telephony, 2 web; any other: empty), with the list's fields when
    // the contact holds a value for each.
    const CString& FormatForLog(CString& strText, int nChannel) const;

private:
    void CopyServerMembers(const CContact& other);

    LONG m_nAgentId = -1;
    LONG m_nCallId = 0;
    LONG m_nVocatraCallId = 0;
    bool m_bBrief = false;
    bool m_bAutomaticDial = false;
    bool m_bManualCall = false;
    bool m_bPlaceholder = false;
    bool m_bAdHoc = false;
    LONG m_nInterviewSeed = 0;
    std::unique_ptr<CPropertyList> m_pProperties;
    bool m_bUsingTelephony = false;
    bool m_bKeyIn = false;
    COleDateTime m_odtConnect = NullDateTime();
    bool m_bTaskInterview = false;
    COleDateTime m_odtSpare = NullDateTime();
    CString m_strSpare;
};
