// CQryList: the binding of [Lists]: one row per contact list; ListID 0 is the default list, stored deleted.
// Read and written by the configuration database's list load and save.
#pragma once

#include "server/configdb/configbinding.h"

// Holds the current row of a contact list. The initial values matter when a row is added: a member
// the caller leaves alone is saved with the value given here. Most numbers start at 0, while some
// start at -1 to stay distinct from a real 0, so a new member needs a deliberate choice between
// the two.
class CQryList : public CConfigBinding {
public:
    explicit CQryList(CDatabase* pDatabase);
    ~CQryList() override;

    void DoFieldExchange(CFieldExchange* pFX) override;

    LONG m_ListID = 0;
    CString m_ListTitle;
    CString m_ListPath;
    LONG m_ListAvailable = 0;
    LONG m_SurveyID = 0;
    LONG m_ProjectID = 0;
    LONG m_Target = 0;
    LONG m_MaxNumberSimCalls = 0;
    BOOL m_Deleted = FALSE;
    CString m_ExternalDSN;
    CString m_ExternalTable;
    CString m_ExternalUniqueIdFieldName;
    LONG m_ExternalUniqueIdFieldType = 0;
    LONG m_ExternalUniqueIdFieldSize = 0;
    CString m_ExternalPhoneField;
    CString m_ExternalEmailField;
    // Starts at -1, so a new list does not point at a configuration with ID 0.
    LONG m_DatabaseConnectionConfigurationID = -1;
    CString m_SMTPServer;
    // The SMTP numbers all start at -1, which is no possible port or count and so cannot be
    // mistaken for a setting someone entered.
    LONG m_SMTPPort = -1;
    CString m_SMTPUsername;
    CString m_SMTPPassword;
    CString m_SMTPEncPassword;
    BOOL m_SMTPUseSSL = FALSE;
    LONG m_SMTPMaxConnections = -1;
    LONG m_SMTPMailsPerGroup = -1;
    LONG m_SMTPGroupIntervalHours = -1;
    LONG m_SMTPGroupIntervalMinutes = -1;
    CString m_SMTPFromAddress;
    CString m_SMTPReplyToAddress;
    CString m_SMTPCCAddress;
    CString m_SMTPBCCAddress;
    BOOL m_SMTPAddMessageAsAttachment = FALSE;
    BOOL m_SMTPIncludePlainTextAlternative = FALSE;
    CString m_InitialMailTemplatePath;
    CString m_InitialMailSubject;
    CString m_FirstReminderMailTemplatePath;
    CString m_FirstReminderMailSubject;
    CString m_DynamicFilterCode;
    CString m_DynamicFilterCodeFirstReminder;
    BOOL m_IsDerivation = FALSE;
    LONG m_MaxDerivations = 0;
    double m_SpanBetweenDerivations = 0;
    CString m_StopDerivationCauses;
    CString m_SamplingFilterCode;
    // At -1 a limit of 0 remains a value of its own.
    LONG m_SamplingLimit = -1;
    BOOL m_CheckBouncedEmails = FALSE;
    CString m_BounceRetryDelays;
    CString m_ReturnPathPrefix;
    CString m_ReturnPathSuffix;
    CString m_POP3Server;
    // Same start value as m_SMTPPort.
    LONG m_POP3Port = -1;
    CString m_POP3Username;
    CString m_POP3Password;
    CString m_POP3EncPassword;
    BOOL m_POP3UseSSL = FALSE;
    LONG m_NumberSelectionType = 0;
    BOOL m_OverrideCallBackOptions = FALSE;
    CString m_CallBackOptions;
    CString m_CallBackScript;
    // The only flag that starts as TRUE; a caller that wants the opposite has to clear it
    // explicitly.
    BOOL m_NoFreshCallsOutsideShifts = TRUE;
    BOOL m_OverrideAppointmentSettings = FALSE;
    BOOL m_AppointmentWarning = FALSE;
    LONG m_AppointmentType = -1;
    BOOL m_IsAlwaysCallAppointment = FALSE;
    LONG m_ImportanceMin = 0;
    // Differs from m_ImportanceMin, which starts at 0, so the two are unequal in a new object.
    LONG m_IncludeInQuotaImportanceMin = -1;
    BOOL m_IsIgnoreSkillsWhenAppointment = FALSE;
    BOOL m_IsBlankOutAppointment = FALSE;
    BOOL m_IsAllowAppointmentForAgentOnly = FALSE;
    double m_AppointmentCallbackDecrease = 0;
    // Has no initializer here because the constructor gives it its null status; check the status
    // before using the date.
    COleDateTime m_AppointmentMax;
    LONG m_ListMailingAvailable = 0;
    LONG m_AppointmentReleaseTime = 0;
    BOOL m_IsAllowCallAcknowledgement = FALSE;
    COleDateTime m_CreationTime;
    COleDateTime m_LastModificationTime;
    LONG m_DeleteUnrecognizedEmailsTreshold = -1;
    COleDateTime m_StartTimeCallbacksSuspended;
    CString m_NumberPrefix;
    BOOL m_IsDoNotContactList = FALSE;
    CString m_ExtendedTimezoneMatchingSets;
    LONG m_DefaultTimezone = -1;
    BOOL m_IsForceUnusedContacts = FALSE;
    // A double holds 0.1 only approximately, so compare it with a tolerance and not with ==.
    double m_ForceUnusedContactsLevel = 0.1;
    // With -1 a new list refers to no list; 0 would be the ID of the default list.
    LONG m_UnsubscribeListId = -1;
    CString m_UnsubscribeTemplatePath;
};
