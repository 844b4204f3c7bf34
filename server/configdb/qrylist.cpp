/*
 * Moves the rows of Lists, the widest binding here with 86 columns, between the table and the
 * members. The constructor sets up the table name, the column count and four empty times; from
 * then on the recordset drives DoFieldExchange, both to fill the members from a row and to write
 * them back. The class holds no rules about the values: combinations of settings are neither
 * checked nor completed on the way.
 */
#include "server/configdb/qrylist.h"

CQryList::CQryList(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"Lists")
{
    // A new column takes three changes: a member in the class, a Bind call below and this count,
    // which would then be 87.
    m_nFields = 86;
    // These four times may be missing in a row. COleDateTime starts out valid at 30 December 1899,
    // so without the null status a new list would appear to have an appointment limit and a
    // suspension time from that day.
    m_AppointmentMax.SetStatus(COleDateTime::null);
    m_CreationTime.SetStatus(COleDateTime::null);
    m_LastModificationTime.SetStatus(COleDateTime::null);
    m_StartTimeCallbacksSuspended.SetStatus(COleDateTime::null);
}

CQryList::~CQryList() = default;

// The recordset calls this for several operations, not just for reading, so the body should stay a
// plain list of bindings without side effects or conditions that skip a column.
void CQryList::DoFieldExchange(CFieldExchange* pFX)
{
    // Marks what follows as output columns; a Bind placed above this line would run without a
    // field type.
    pFX->SetFieldType(CFieldExchange::outputColumn);
    // Name and member are paired within the call itself, so the order of the declarations in the
    // class has no influence. Two members swapped by mistake would still compile when their types
    // agree.
    Bind(pFX, u"ListID", m_ListID);
    Bind(pFX, u"ListTitle", m_ListTitle);
    Bind(pFX, u"ListPath", m_ListPath);
    Bind(pFX, u"ListAvailable", m_ListAvailable);
    Bind(pFX, u"SurveyID", m_SurveyID);
    Bind(pFX, u"ProjectID", m_ProjectID);
    Bind(pFX, u"Target", m_Target);
    Bind(pFX, u"MaxNumberSimCalls", m_MaxNumberSimCalls);
    Bind(pFX, u"Deleted", m_Deleted);
    Bind(pFX, u"ExternalDSN", m_ExternalDSN);
    Bind(pFX, u"ExternalTable", m_ExternalTable);
    Bind(pFX, u"ExternalUniqueIdFieldName", m_ExternalUniqueIdFieldName);
    // Type and size of the external ID field travel as bare numbers beside its name; code that
    // changes the field has to keep the three in step.
    Bind(pFX, u"ExternalUniqueIdFieldType", m_ExternalUniqueIdFieldType);
    Bind(pFX, u"ExternalUniqueIdFieldSize", m_ExternalUniqueIdFieldSize);
    Bind(pFX, u"ExternalPhoneField", m_ExternalPhoneField);
    Bind(pFX, u"ExternalEmailField", m_ExternalEmailField);
    Bind(pFX, u"DatabaseConnectionConfigurationID", m_DatabaseConnectionConfigurationID);
    Bind(pFX, u"SMTPServer", m_SMTPServer);
    Bind(pFX, u"SMTPPort", m_SMTPPort);
    Bind(pFX, u"SMTPUsername", m_SMTPUsername);
    // Both password columns are exchanged as they stand. Nothing here derives one from the other,
    // so code that sets one also has to settle what the other holds.
    Bind(pFX, u"SMTPPassword", m_SMTPPassword);
    Bind(pFX, u"SMTPEncPassword", m_SMTPEncPassword);
    Bind(pFX, u"SMTPUseSSL", m_SMTPUseSSL);
    Bind(pFX, u"SMTPMaxConnections", m_SMTPMaxConnections);
    Bind(pFX, u"SMTPMailsPerGroup", m_SMTPMailsPerGroup);
    Bind(pFX, u"SMTPGroupIntervalHours", m_SMTPGroupIntervalHours);
    Bind(pFX, u"SMTPGroupIntervalMinutes", m_SMTPGroupIntervalMinutes);
    Bind(pFX, u"SMTPFromAddress", m_SMTPFromAddress);
    Bind(pFX, u"SMTPReplyToAddress", m_SMTPReplyToAddress);
    Bind(pFX, u"SMTPCCAddress", m_SMTPCCAddress);
    Bind(pFX, u"SMTPBCCAddress", m_SMTPBCCAddress);
    Bind(pFX, u"SMTPAddMessageAsAttachment", m_SMTPAddMessageAsAttachment);
    Bind(pFX, u"SMTPIncludePlainTextAlternative", m_SMTPIncludePlainTextAlternative);
    Bind(pFX, u"InitialMailTemplatePath", m_InitialMailTemplatePath);
    Bind(pFX, u"InitialMailSubject", m_InitialMailSubject);
    Bind(pFX, u"FirstReminderMailTemplatePath", m_FirstReminderMailTemplatePath);
    Bind(pFX, u"FirstReminderMailSubject", m_FirstReminderMailSubject);
    Bind(pFX, u"DynamicFilterCode", m_DynamicFilterCode);
    Bind(pFX, u"DynamicFilterCodeFirstReminder", m_DynamicFilterCodeFirstReminder);
    Bind(pFX, u"IsDerivation", m_IsDerivation);
    Bind(pFX, u"MaxDerivations", m_MaxDerivations);
    // Bound to a double, unlike the whole number of MaxDerivations, so a fraction survives the
    // transfer.
    Bind(pFX, u"SpanBetweenDerivations", m_SpanBetweenDerivations);
    Bind(pFX, u"StopDerivationCauses", m_StopDerivationCauses);
    Bind(pFX, u"SamplingFilterCode", m_SamplingFilterCode);
    Bind(pFX, u"SamplingLimit", m_SamplingLimit);
    Bind(pFX, u"CheckBouncedEmails", m_CheckBouncedEmails);
    Bind(pFX, u"BounceRetryDelays", m_BounceRetryDelays);
    Bind(pFX, u"ReturnPathPrefix", m_ReturnPathPrefix);
    Bind(pFX, u"ReturnPathSuffix", m_ReturnPathSuffix);
    Bind(pFX, u"POP3Server", m_POP3Server);
    Bind(pFX, u"POP3Port", m_POP3Port);
    Bind(pFX, u"POP3Username", m_POP3Username);
    // As with the SMTP pair, the two values are independent columns to this class.
    Bind(pFX, u"POP3Password", m_POP3Password);
    Bind(pFX, u"POP3EncPassword", m_POP3EncPassword);
    Bind(pFX, u"POP3UseSSL", m_POP3UseSSL);
    Bind(pFX, u"NumberSelectionType", m_NumberSelectionType);
    Bind(pFX, u"OverrideCallBackOptions", m_OverrideCallBackOptions);
    Bind(pFX, u"CallBackOptions", m_CallBackOptions);
    Bind(pFX, u"CallBackScript", m_CallBackScript);
    Bind(pFX, u"NoFreshCallsOutsideShifts", m_NoFreshCallsOutsideShifts);
    Bind(pFX, u"OverrideAppointmentSettings", m_OverrideAppointmentSettings);
    Bind(pFX, u"AppointmentWarning", m_AppointmentWarning);
    Bind(pFX, u"AppointmentType", m_AppointmentType);
    Bind(pFX, u"IsAlwaysCallAppointment", m_IsAlwaysCallAppointment);
    Bind(pFX, u"ImportanceMin", m_ImportanceMin);
    Bind(pFX, u"IncludeInQuotaImportanceMin", m_IncludeInQuotaImportanceMin);
    Bind(pFX, u"IsIgnoreSkillsWhenAppointment", m_IsIgnoreSkillsWhenAppointment);
    Bind(pFX, u"IsBlankOutAppointment", m_IsBlankOutAppointment);
    Bind(pFX, u"IsAllowAppointmentForAgentOnly", m_IsAllowAppointmentForAgentOnly);
    Bind(pFX, u"AppointmentCallbackDecrease", m_AppointmentCallbackDecrease);
    Bind(pFX, u"AppointmentMax", m_AppointmentMax);
    Bind(pFX, u"ListMailingAvailable", m_ListMailingAvailable);
    Bind(pFX, u"AppointmentReleaseTime", m_AppointmentReleaseTime);
    Bind(pFX, u"IsAllowCallAcknowledgement", m_IsAllowCallAcknowledgement);
    Bind(pFX, u"CreationTime", m_CreationTime);
    Bind(pFX, u"LastModificationTime", m_LastModificationTime);
    // The spelling "Treshold" is the name the binding asks the database for; correcting it in this
    // text alone would ask for a different column.
    Bind(pFX, u"DeleteUnrecognizedEmailsTreshold", m_DeleteUnrecognizedEmailsTreshold);
    Bind(pFX, u"StartTimeCallbacksSuspended", m_StartTimeCallbacksSuspended);
    Bind(pFX, u"NumberPrefix", m_NumberPrefix);
    Bind(pFX, u"IsDoNotContactList", m_IsDoNotContactList);
    Bind(pFX, u"ExtendedTimezoneMatchingSets", m_ExtendedTimezoneMatchingSets);
    Bind(pFX, u"DefaultTimezone", m_DefaultTimezone);
    Bind(pFX, u"IsForceUnusedContacts", m_IsForceUnusedContacts);
    // Also a double, so a level such as 0.1 is not cut to 0.
    Bind(pFX, u"ForceUnusedContactsLevel", m_ForceUnusedContactsLevel);
    Bind(pFX, u"UnsubscribeListId", m_UnsubscribeListId);
    Bind(pFX, u"UnsubscribeTemplatePath", m_UnsubscribeTemplatePath);
}
