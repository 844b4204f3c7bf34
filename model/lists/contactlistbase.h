// CContactListBase: the shared part of a contact list (object type 10): where its contacts come from, which
// database connection configuration holds its tables, its target task or project, its fields with their
// roles, its ten event scripts, its own callback options and appointment settings, its time-zone rules, its
// mailing options and mails, and the do-not-contact lists its contacts are checked against. The server
// class CContactList joins it to the registry; all versions of one list share its run-time state.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <vector>

#include "model/contacts/appointmentsettings.h"
#include "model/contacts/callbackoptions.h"
#include "model/core/qelobject.h"
#include "model/core/stdarray.h"
#include "model/lists/contactlistevent.h"
#include "model/lists/contactlistfield.h"
#include "model/lists/contactlistmail.h"
#include "model/lists/mailingoptions.h"
#include "platform/oledatetime.h"

namespace ado {
class Connection;
}
class CContactListMailingParameters;
class CContactCategory;
class CJobLink;
class CJobSchedule;
class CContactListJobEmail;
class CContactListJobUpdateData;
class CContactListJobSwitchContactMode;
class CTimezoneMatchingSetBase;
class CContactListSharedState;
struct HWND__;
typedef struct HWND__* HWND;
class _variant_t;

class CContactBase;
class CTaskField;
class CQuestionnaireCompatibilityCheckResultList;

namespace propertyfields {
struct SField;
}

class CContactListBase : public CQelObject {
    friend class CContactListBaseDerivationSerializer;

public:
    enum ETarget { TARGET_NONE = -1, TARGET_TASK = 0, TARGET_PROJECT = 1 };
    // Flags of a do-not-contact list entry.
    enum : SHORT { DNC_CALL = 1, DNC_MAIL = 2 };
    enum EMailType { MAIL_INVITATION = 0, MAIL_REMINDER = 1 };

    explicit CContactListBase(LONG nId = -1);
    CContactListBase(const CContactListBase& other);
    CContactListBase& operator=(const CContactListBase& other);
    ~CContactListBase() override;

    CString GetXmlClassName() const override { return u"List"; }
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    bool IsEqual(const CXmlSerializable* pOther) const override;
    // The configuration with short keys; nested parts behind "Evt%d_", "MO_", "IM_" and "RM%d_".
    CString ToPropertyList() const override;
    void FromPropertyList(const CString& strText) override;
    // The run-time state as supervisors receive it; reading notifies once at the end.
    CString StateToPropertyList() const;
    void StateFromPropertyList(const CString& strText) const;
    bool Equals(const CQelObject& other) const override { return IsEqualTo(other); }

    // The custom entries of the XML form.
    virtual void WriteTimezoneMatchingSetIds(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    virtual void ReadTimezoneMatchingSetIds(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue);
    virtual void WriteDoNotContactLists(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    virtual void ReadDoNotContactLists(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue);
    virtual void WriteEvents(const XmlChildArgs& args) const;
    virtual void ReadEvents(const _tagXMLNode* pNode, UINT_PTR nContext);
    virtual void WriteCallbackOptions(const XmlChildArgs& args) const;
    virtual void ReadCallbackOptions(const _tagXMLNode* pNode, UINT_PTR nContext);
    virtual void WriteAppointmentSettings(const XmlChildArgs& args) const;
    virtual void ReadAppointmentSettings(const _tagXMLNode* pNode, UINT_PTR nContext);
    virtual void WriteMailingOptions(const XmlChildArgs& args) const;
    virtual void ReadMailingOptions(const _tagXMLNode* pNode, UINT_PTR nContext);
    virtual void WriteMailTemplates(const XmlChildArgs& args) const;
    virtual void ReadMailTemplates(const _tagXMLNode* pNode, UINT_PTR nContext);
    virtual void WriteFields(const XmlChildArgs& args) const;
    virtual void ReadFields(const _tagXMLNode* pNode, UINT_PTR nContext);
    virtual void WriteDerivationSettings(const XmlChildArgs& args) const;
    virtual void ReadDerivationSettings(const _tagXMLNode* pNode, UINT_PTR nContext);
    virtual void WriteObjectState(const XmlChildArgs& args) const;
    // Everything the list holds except the dates, the cached field indexes and the order of the additional
    // numbers; of the run-time state only the dynamic-fields and exporting-fields flags.
    bool IsEqualTo(const CQelObject& other) const;

    // Source of the contacts: 1 a list file (table "TevListe"), 2 an ODBC data source.
    LONG GetExternalDataType() const { return m_nExternalDataType; }
    void SetExternalDataType(LONG nType) { m_nExternalDataType = nType; }
    const CString& GetExternalDataPath() const { return m_strExternalDataPath; }
    void SetExternalDataPath(const CString& str) { m_strExternalDataPath = str; }
    const CString& GetExternalDataDSN() const { return m_strExternalDataDSN; }
    bool HasExternalDataPath() const { return !m_strExternalDataPath.IsEmpty(); }
    // External data that is a file: a contact-list file, or an Access source named by its DSN.
    bool IsExternalDataFile() const { return HasExternalDataPath() || m_strExternalDataDSN.Find(u"Access") >= 0; }
    void SetExternalDataDSN(const CString& str) { m_strExternalDataDSN = str; }
    const CString& GetExternalDataTable() const { return m_strExternalDataTable; }
    void SetExternalDataTable(const CString& str) { m_strExternalDataTable = str; }
    const CString& GetSamplingScript() const { return m_strSamplingScript; }
    void SetSamplingScript(const CString& str) { m_strSamplingScript = str; }
    LONG GetSamplingLimit() const { return m_nSamplingLimit; }
    void SetSamplingLimit(LONG n) { m_nSamplingLimit = n; }
    LONG GetDatabaseConnectionConfiguration() const { return m_nDatabaseConnectionConfiguration; }
    void SetDatabaseConnectionConfiguration(LONG nId) { m_nDatabaseConnectionConfiguration = nId; }

    // Whether this list is itself a do-not-contact list.
    bool IsDoNotContactList() const { return m_bDoNotContactList; }
    void SetDoNotContactList(bool b) { m_bDoNotContactList = b; }
    // The do-not-contact lists this list is checked against: list Id -> flags (DNC_CALL, DNC_MAIL).
    void SetDoNotContactList(LONG nListId, bool bDoNotCall, bool bDoNotMail);
    void ClearDoNotContactLists() { m_mapDoNotContactLists.clear(); }
    const std::map<LONG, SHORT>& GetDoNotContactListMap() const { return m_mapDoNotContactLists; }
    // Appends the lists of the map that exist and are not deleted, with their two flags when asked.
    void GetDoNotContactLists(std::vector<LONG>& vecIds, std::vector<bool>* pvecByPhone = nullptr,
                              std::vector<bool>* pvecByEmail = nullptr) const;
    // False when the list is not in the map (whether it exists is not looked at).
    bool GetDoNotContactListFlags(LONG nListId, bool* pbByPhone = nullptr, bool* pbByEmail = nullptr) const;
    // "id:flags," per entry; reading keeps the pieces of exactly two numbers.
    CString GetDoNotContactListsText() const;
    void SetDoNotContactListsText(const CString& strText);

    LONG GetTargetType() const { return m_nTargetType; }
    void SetTargetType(LONG nType) { m_nTargetType = nType; }
    // Set when the target is read from the XML form; only then does the XML form carry TargetType.
    bool IsTargetChanged() const { return m_bTargetChanged; }
    void SetTargetChanged(bool b) { m_bTargetChanged = b; }
    LONG GetTargetId() const { return m_nTargetId; }
    void SetTargetId(LONG nId) { m_nTargetId = nId; }
    LONG GetTaskId() const { return m_nTargetType == TARGET_TASK ? m_nTargetId : -1; }
    LONG GetProjectId() const { return m_nTargetType == TARGET_PROJECT ? m_nTargetId : -1; }
    LONG GetMaxSimultaneousCalls() const { return m_nMaxSimultaneousCalls; }
    void SetMaxSimultaneousCalls(LONG n) { m_nMaxSimultaneousCalls = n; }

    // ---- Fields: the defined ones (index 0, 1, ...) and the others (index -1, -2, ...) -------------------
    INT_PTR GetFieldCount(bool bUsed) const;
    // An index outside both arrays gives the empty field.
    const CContactListField& GetField(INT_PTR nIndex) const;
    CContactListField& GetField(INT_PTR nIndex);
    // The used fields, and the others when asked; true.
    virtual bool GetFields(std::vector<CContactListField>& vecFields, bool bIncludeOther) const;
    // Replaces both arrays. With carry-over each current used field hands its roles and its exported and
    // dynamic flags to the new field of the same name (letter case ignored; the last one), for fields read
    // again from a table that knows only names, types and sizes.
    void SetFields(std::vector<CContactListField> vecFields, bool bCarryOver);
    // The first used field with the role; -1 without one.
    INT_PTR FindFieldByRole(SHORT nRole) const;
    // Name look-ups ignore letter case; false (nothing stored) without such a used field.
    bool FindField(const CString& strName, INT_PTR& nIndex) const;
    bool GetFieldByName(const CString& strName, CContactListField& field) const;
    // NO_FIELD without such a used field; with bBuiltIns the names "qelExternalUniqueId", "qelPhone",
    // "qelEmail" and "qelTimeZoneId" answer their role field (a list field of that name wins).
    static constexpr INT_PTR NO_FIELD = -2147483648LL;
    INT_PTR FindFieldIndex(const CString& strName, bool bBuiltIns) const;
    bool IsFieldDynamic(const CString& strName) const;
    // The role fields, or the empty field.
    const CContactListField& GetExternalUniqueIdField() const;
    const CContactListField& GetEmailAddressField() const;
    const CContactListField& GetTimezoneField() const;
    // Derivation 0 the main number (role 2); n > 0 the n-th additional number; -1 without one.
    INT_PTR GetPhoneNumberFieldIndex(INT_PTR nDerivation) const;
    const CContactListField& GetPhoneNumberField(INT_PTR nDerivation) const;
    // Sets the contact's derivation, telephone field and number: n from 1 to the number of additional
    // numbers picks the n-th of them, moving on past empty ones (the last is kept even when empty); 0 or
    // out of range the main number, derivation 0.
    void SetCurrentPhoneNumber(CContactBase& contact, LONG nDerivation) const;
    const CContactListField& GetAppointmentTimeField() const { return FieldOrEmpty(FindFieldByRole(CContactListField::ROLE_APPOINTMENT_TIME)); }
    const CContactListField& GetAppointmentAgentField() const { return FieldOrEmpty(FindFieldByRole(CContactListField::ROLE_APPOINTMENT_AGENT)); }
    const CContactListField& GetAppointmentMessageField() const { return FieldOrEmpty(FindFieldByRole(CContactListField::ROLE_APPOINTMENT_MESSAGE)); }
    const CContactListField& GetAppointmentImportanceField() const
    {
        return FieldOrEmpty(FindFieldByRole(CContactListField::ROLE_APPOINTMENT_IMPORTANCE));
    }
    // Gives the role (order 0) to the used field at the index and takes it from all others; answers the
    // number of used fields.
    INT_PTR SetSingleFieldRole(SHORT nRole, INT_PTR nIndex);
    // The entry at position p (from 1) gives the role with order p; indexes outside the used fields are
    // skipped but still count as a position.
    void SetFieldRoleList(const std::vector<INT_PTR>& vecIndexes, SHORT nRole);
    // The used fields' text followed by the other fields' ("00" for no fields).
    CString GetFieldsText() const;
    void SetFieldsFromText(const CString& strText);
    // "[List.ExternalId]", "[List.Phone]" and "[List.Email]" (exact case) become the role field's name in
    // brackets, or "[]" without one.
    CString ReplaceFieldPlaceholders(const CString& strText) const;
    // One column set for the contacts of several lists: for each list found, a map from merged column to
    // the list's own field index (0 where the list lacks the column).
    static void MergeListFields(const std::vector<LONG>& vecListIds, std::vector<CContactListField>& vecFields,
                                std::map<LONG, std::vector<INT_PTR>>& mapIndexes);
    // Whether a task can read its fields from the list: every field that is not a system name must be a
    // used field of a fitting type, and an encrypted one may not feed a question of vecQuotaQuestionIds.
    // Every failure is reported, with a line in pstrMessage and a finding in pResults where given.
    bool CheckTaskFields(const CStdArray<std::shared_ptr<const CTaskField>>& arrTaskFields,
                         const std::vector<LONG>& vecQuotaQuestionIds, CString* pstrMessage,
                         CQuestionnaireCompatibilityCheckResultList* pResults) const;
    // The system's own columns of a contact-list table, which never become list fields.
    static bool IsSystemColumn(const CString& strColumn);
    // The table's other columns as fields (name, type and size); false on a database error, with the
    // fields read so far kept.
    static bool ReadFieldsFromTable(const std::shared_ptr<ado::Connection>& pConnection, const CString& strTable,
                                    std::vector<CContactListField>& vecFields);
    // The fields' roles from a roles table (FieldName, Role, Order), or from the fixed column names when
    // there is none; false on a database error.
    static bool ReadFieldRoles(const std::shared_ptr<ado::Connection>& pConnection, const CString& strRolesTable,
                               std::vector<CContactListField>& vecFields);
    static int CompareFieldNames(const CContactListField& a, const CContactListField& b);
    // Opens the source and reads its table's fields, and their roles when a roles table is named; false
    // when the source cannot be opened (the list is unchanged) or the columns cannot be read.
    bool LoadFieldsFromDatabase(const CString& strConnect, const CString& strTable, const CString& strRolesTable,
                                std::vector<CContactListField>& vecFields) const;
    // The order of the additional telephone numbers: an entry's position (from 0) is the field's order.
    const std::vector<INT_PTR>& GetAdditionalPhoneNumberFields() const { return m_vecAdditionalPhoneNumberFields; }
    // The derivation list (the indexes of the derived telephone fields, in order), emptied first.
    void GetDerivations(std::vector<INT_PTR>& vecOut) const { vecOut = m_vecAdditionalPhoneNumberFields; }
    bool HasExternalUniqueIdField() const { return m_bHasExternalUniqueIdField; }
    bool HasPhoneNumberField() const { return m_bHasPhoneNumberField; }
    bool HasEmailAddressField() const { return m_bHasEmailAddressField; }

    // ---- Derivation, order, time zones ------------------------------------------------------------------
    bool IsDerivationAllowed() const { return m_bAllowDerivation; }
    void SetDerivationAllowed(bool b) { m_bAllowDerivation = b; }
    const COleDateTimeSpan& GetDerivationDelay() const { return m_odtsDerivationDelay; }
    void SetDerivationDelay(const COleDateTimeSpan& odts) { m_odtsDerivationDelay = odts; }
    const std::vector<LONG>& GetStopDerivationCauses() const { return m_vecStopDerivationCauses; }
    void SetStopDerivationCauses(const std::vector<LONG>& vec) { m_vecStopDerivationCauses = vec; }
    bool IsStopDerivationCause(LONG nCallResult) const;
    // Valid spans less than half a second apart are equal; two null spans are equal, two invalid ones not.
    static bool IsSameDelay(const COleDateTimeSpan& a, const COleDateTimeSpan& b);
    // "3,5,": each cause followed by a comma.
    CString GetStopDerivationCausesText() const;
    void SetStopDerivationCausesText(const CString& strText);
    // 0 falling with the contact id, 1 rising, 2 random.
    LONG GetListOrderType() const { return m_nListOrderType; }
    void SetListOrderType(LONG n) { m_nListOrderType = n; }
    const CString& GetPhoneNumberPrefix() const { return m_strPhoneNumberPrefix; }
    void SetPhoneNumberPrefix(const CString& str) { m_strPhoneNumberPrefix = str; }
    LONG GetDefaultTimezone() const { return m_nDefaultTimezone; }
    void SetDefaultTimezone(LONG n) { m_nDefaultTimezone = n; }
    const std::vector<LONG>& GetTimezoneMatchingSetIds() const { return m_vecTimezoneMatchingSetIds; }
    void SetTimezoneMatchingSetIds(const std::vector<LONG>& vec) { m_vecTimezoneMatchingSetIds = vec; }

    // ---- Event scripts, slots 0 to 9 --------------------------------------------------------------------
    std::shared_ptr<const CContactListEvent> GetEvent(LONG nSlot) const;
    // The slot of the event's type: an occupied slot takes its values, an empty one a copy; false (nothing
    // stored) for a type outside the slots.
    bool SetEvent(const CContactListEvent& event);
    // A new script of the kind in its slot, replacing the one held there; empty for a kind outside 0 to 9.
    std::shared_ptr<CContactListEvent> CreateEvent(LONG nEventType);
    void RemoveEvent(LONG nEventType);

    // ---- Callback options and appointment settings (replaced whole, never changed in place) -------------
    bool IsOverrideTargetCallbackOptions() const { return m_bOverrideTargetCallbackOptions; }
    void SetOverrideTargetCallbackOptions(bool b) { m_bOverrideTargetCallbackOptions = b; }
    std::shared_ptr<const CCallbackOptions> GetCallbackOptions() const { return m_pCallbackOptions; }
    void SetCallbackOptions(std::shared_ptr<const CCallbackOptions> p) { m_pCallbackOptions = std::move(p); }
    bool IsOverrideTargetAppointmentsettings() const { return m_bOverrideTargetAppointmentsettings; }
    void SetOverrideTargetAppointmentsettings(bool b) { m_bOverrideTargetAppointmentsettings = b; }
    std::shared_ptr<const CAppointmentSettings> GetAppointmentSettings() const { return m_pAppointmentSettings; }
    void SetAppointmentSettings(std::shared_ptr<const CAppointmentSettings> p) { m_pAppointmentSettings = std::move(p); }

    // ---- Mailing ----------------------------------------------------------------------------------------
    const CMailingOptions& GetMailingOptions() const { return m_mailingOptions; }
    void SetMailingOptions(const CMailingOptions& options) { m_mailingOptions = options; }
    const CContactListMail& GetInvitationMail() const { return m_invitationMail; }
    void SetInvitationMail(const CContactListMail& mail) { m_invitationMail = mail; }
    // The number of reminder mails (a new list holds one empty reminder).
    INT_PTR GetMailCount() const { return static_cast<INT_PTR>(m_vecMailTemplates.size()); }
    // Type 0 the invitation; type 1 the reminder of that number (from 1). Anything else: an empty mail.
    CContactListMail GetMail(int nType, INT_PTR nNumber) const;
    // Reminder nNumber when it exists (1 to the count); otherwise the mail is appended as the next one.
    void SetMail(INT_PTR nNumber, const CContactListMail& mail);
    void RemoveAllMails() { m_vecMailTemplates.clear(); }

    // ---- Run-time state (shared by all versions) --------------------------------------------------------
    // Each accessor is one atomic access. A list without state (not stored yet) reads -1 for codes, false
    // and 0, and its setters store nothing and answer false.
    std::shared_ptr<CContactListSharedState> GetSharedState() const;
    LONG GetTelephonyState() const;
    // Notifies and refreshes the group views even when the state stays.
    bool SetTelephonyState(LONG nState) const;
    bool IsTelephonyActive() const;
    LONG GetMailingState() const;
    // The mail number is stored only with a reminder mailing (state 3).
    bool SetMailingState(LONG nState, LONG nMailNumber) const;
    bool IsMailingActive() const;
    LONG GetMailingStateMailNumber() const;
    bool SetMailingStateMailNumber(LONG nNumber) const;
    bool AreContactsBeingImported() const;
    bool SetContactsBeingImported(bool b) const;
    bool AreContactsBeingExported() const;
    bool SetContactsBeingExported(bool b) const;
    bool IsLoading() const;
    bool SetLoading(bool b) const;
    bool IsDataBeingUpdated() const;
    bool SetDataBeingUpdated(bool b) const;
    bool IsBusy() const;
    bool IsIdle() const;
    bool SetIdle(bool b) const;
    bool IsMailingQueued() const;
    bool SetMailingQueued(bool b) const;
    bool IsMailingWaiting() const;
    bool SetMailingWaiting(bool b) const;
    bool IsMailingPaused() const;
    bool SetMailingPaused(bool b) const;
    // Channel 0 all, 1 telephony, 2 web.
    DWORD GetAvailableContacts(int nChannel) const;
    // True (and a notification) only when the count changed.
    bool SetAvailableContacts(DWORD dwCount, int nChannel) const;
    bool IsUsedAsDoNotContactList() const;
    // Notifies only when the flag changed.
    bool SetUsedAsDoNotContactList(bool b) const;
    bool IsUsingDynamicFields() const;
    bool SetUsingDynamicFields(bool b) const;
    bool IsExportingFields() const;
    bool SetExportingFields(bool b) const;
    // Exported field values go back to the list's external data: it exports fields, has a source to write
    // to (its list file or a data source) and an external unique id that finds each contact's row there.
    bool IsExportingToExternalData() const;
    bool HasSchedules() const;
    virtual DWORD GetLockTimeout() const;
    virtual bool SetLockTimeout(DWORD dwTimeout) const;
    // Recompute the two flags from the used fields and store them in the state; answer the value.
    bool UpdateUsingDynamicFields() const;
    bool UpdateExportingFields() const;
    // "AvGlob", "AvWeb" and "AvTel": the counts of channels 0, 2 and 1.
    CString GetAvailabilityProperties(CString& strText) const;

    // ---- Settings in force ------------------------------------------------------------------------------
    // The list's own unless it targets a task or project that exists and does not override them.
    void GetCallbackOptions(std::shared_ptr<const CCallbackOptions>& pOptions) const;
    // Only a task supplies appointment settings.
    void GetAppointmentSettings(std::shared_ptr<const CAppointmentSettings>& pSettings) const;
    // The target task, or the task of the target project.
    LONG GetEffectiveTaskId() const;
    // Whether the quota of the target survey imports the field (an encrypted field must not be).
    bool IsFieldUsedInQuota(const CString& strFieldName) const;
    // Appends the job schedules that run a job on the list, enabled or not.
    void GetScheduleIds(std::vector<LONG>& vecIds) const;
    // Whether an enabled schedule runs a job on the list; stored in the state (notifying on a change).
    bool UpdateHasSchedules() const;
    // Kind 0 the invitation, 1 the reminder of that number (from 1).
    CString GetMailDynamicFilterScript(int nType, INT_PTR nNumber) const;
    void SetMailDynamicFilterScript(int nType, INT_PTR nNumber, const CString& strScript);

    // Loads into the set the prefix rules of the time-zone matching sets the list names; of two rules for one
    // prefix, the set named later wins. Sets that no longer exist are skipped.
    void MergeTimezoneMatchingSets(CTimezoneMatchingSetBase& target) const;

    // ---- Operations of the server's list (its worker and request threads carry them out) ----------------
    // The base refuses each of them: only the server-side list runs them.
    virtual bool UpdateWithExternalData(const std::vector<CContactListField>& vecFields, LONG nContactsToAdd);
    virtual void StartMailing(const CContactListMailingParameters& parameters);
    virtual bool PauseMailing(bool bPause);
    virtual bool StopMailing();
    virtual void SetCallNow(const std::vector<LONG>& vecContacts, LONG nAgentId, bool bCallNow);
    virtual void RecoverContacts(const std::vector<LONG>& vecContacts);
    virtual void SetPriority(const std::vector<LONG>& vecContacts, double dPriority);
    virtual void SetTimezone(const std::vector<LONG>& vecContacts, LONG nTimezone);
    virtual void SetFieldValue(const std::vector<LONG>& vecContacts, const CContactListField& field, const _variant_t& value);
    virtual void SwitchContactMode(const std::vector<LONG>& vecContacts, LONG nOldMode, LONG nNewMode);
    virtual void SwitchAbandonedWebContacts(const COleDateTimeSpan& odtsSinceLastActivity, bool bOnlyMailed, bool bAbandoned);
    virtual void RequestContactCallHistory(LONG nRequester, HWND hReplyWnd, UINT nReplyMessage, LONG nContactId);
    virtual void FindAppointmentContacts(LONG nUnused, HWND hReplyWnd, UINT nReplyMessage,
                                         const std::vector<CContactCategory>& vecCategories);
    virtual void AssignAgent(const std::vector<LONG>& vecContacts, LONG nAgentId);

    // The telephony and mailing status as the views show them.
    CString GetTelephonyStatusText() const;
    CString GetMailingStatusText() const;
    // The text of a failed count of an external source's rows: -1 no connection, -2 a database error (with
    // its message), -3 another query failure, -4 an unknown error (with its detail); empty otherwise.
    static CString GetExternalCountErrorText(int nError, const CString& strDetail);

    // Whether the list may serve the task or project; a do-not-contact list never does (no text then).
    bool CanBeUsedByTask(LONG nTaskId, CString* pstrError) const;
    bool CanBeUsedByProject(LONG nProjectId, CString* pstrError) const;

protected:
    // After a state change: the server list marks its state changed and tells the main thread.
    virtual void NotifyStateChanged() const {}
    // After a change of the available-contact counts alone, which consoles hear as counts only.
    virtual void NotifyAvailabilityChanged() const { NotifyStateChanged(); }
    // In the administration GUI: the group views of the outbound groups on the list's task.
    virtual void RefreshGroupViews() const {}
    // The server list's checks of a target; true here.
    virtual bool CheckUsableByTask(LONG /*nTaskId*/, CString& /*strError*/) const { return true; }
    virtual bool CheckRequest(LONG /*nProjectId*/) const { return true; }

private:
    static const propertyfields::SField s_arrPropertyFields[];
    const CContactListMail* FindMail(int nType, INT_PTR nNumber) const;
    void ResetToDefaults();
    void CopyListPart(const CContactListBase& other);
    const CContactListField& FieldOrEmpty(INT_PTR nIndex) const;
    // The cached index of a single-field role, filled on first use.
    INT_PTR CachedRoleIndex(std::atomic<LONG>& nCache, SHORT nRole) const;
    void ResetRoleCaches() const;
    void RecomputeRoleIndexes();
    void RebuildAdditionalPhoneNumberFields();

    LONG m_nExternalDataType = 2;
    CString m_strExternalDataPath;
    CString m_strExternalDataDSN;
    CString m_strExternalDataTable;
    CString m_strSamplingScript;
    LONG m_nSamplingLimit = 0;
    LONG m_nDatabaseConnectionConfiguration = -1;
    bool m_bDoNotContactList = false;
    std::map<LONG, SHORT> m_mapDoNotContactLists;
    LONG m_nTargetType = TARGET_NONE;
    LONG m_nTargetId = -1;
    bool m_bTargetChanged = false;
    LONG m_nMaxSimultaneousCalls = 1;
    std::vector<CContactListField> m_vecUsedFields;
    std::vector<CContactListField> m_vecOtherFields;
    // Role-index caches: readers of a stored version fill them, so they are atomic.
    mutable std::atomic<LONG> m_nExternalUniqueIdFieldIndex{-1};
    mutable std::atomic<LONG> m_nPhoneNumberFieldIndex{-1};
    mutable std::atomic<LONG> m_nEmailAddressFieldIndex{-1};
    mutable std::atomic<LONG> m_nTimezoneFieldIndex{-1};
    bool m_bHasExternalUniqueIdField = false;
    bool m_bHasPhoneNumberField = false;
    bool m_bHasEmailAddressField = false;
    bool m_bAllowDerivation = false;
    std::vector<INT_PTR> m_vecAdditionalPhoneNumberFields;
    COleDateTimeSpan m_odtsDerivationDelay;
    std::vector<LONG> m_vecStopDerivationCauses;
    LONG m_nListOrderType = 2;
    CString m_strPhoneNumberPrefix;
    std::vector<LONG> m_vecTimezoneMatchingSetIds;
    LONG m_nDefaultTimezone = 0;
    std::shared_ptr<CContactListEvent> m_arrEvents[CContactListEventBase::EVENT_SLOT_COUNT];
    bool m_bOverrideTargetCallbackOptions = false;
    std::shared_ptr<const CCallbackOptions> m_pCallbackOptions;
    bool m_bOverrideTargetAppointmentsettings = false;
    std::shared_ptr<const CAppointmentSettings> m_pAppointmentSettings;
    CMailingOptions m_mailingOptions;
    CContactListMail m_invitationMail;
    std::vector<CContactListMail> m_vecMailTemplates;
    CContactListField m_emptyField;
};

// The "DerivationSettings" child of a list's XML, bound to the list it reads and writes.
class CContactListBaseDerivationSerializer : public CXmlSerializable {
public:
    explicit CContactListBaseDerivationSerializer(CContactListBase* pList) : m_pList(pList) {}
    ~CContactListBaseDerivationSerializer() override { m_pList = nullptr; }

    // The flag, the delay within half a second, and the same number of causes each found in the other.
    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"DerivationSettings"; }
    virtual bool Equals(const CContactListBaseDerivationSerializer& other) const { return IsEqual(&other); }
    virtual void WriteStopDerivationCauses(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    virtual void ReadStopDerivationCauses(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue);

private:
    CContactListBase* m_pList;
};

// What the list's scheduling and do-not-contact pages keep for one scheduled job of a list.
struct CContactListScheduledJob {
    bool m_bModified = false;  // created or edited
    bool m_bRemoved = false;   // to be deleted
    std::shared_ptr<CJobSchedule> m_pSchedule;
    std::shared_ptr<CJobLink> m_pJobLink;
    std::shared_ptr<CContactListJobEmail> m_pMailingJob;
    std::shared_ptr<CContactListJobUpdateData> m_pUpdateDataJob;
    std::shared_ptr<CContactListJobSwitchContactMode> m_pContactModeJob;
};
