/*
 * Ties the columns of the Surveys table to members, with ZippedQexFile bound only on request. The
 * constructor's flag decides both the field count and, at each later exchange, whether that Bind
 * runs, which keeps the two in step. DoFieldExchange also fills in one value while loading: a
 * maximum sample size that is NULL takes the wanted size. FilterBySurveyID narrows the query to
 * one survey.
 */
#include "server/configdb/qrysurvey.h"

// With false the file column is not bound at all, so m_ZippedQexFile is not filled from the row.
CQrySurvey::CQrySurvey(CDatabase* pDatabase, bool bWithZippedQexFile)
    : CConfigBinding(pDatabase, u"Surveys"), m_bWithZippedQexFile(bWithZippedQexFile)
{
    // Of the Bind calls below, 79 run in either case and ZippedQexFile is the eightieth. A new
    // unconditional column raises both numbers by one.
    m_nFields = m_bWithZippedQexFile ? 80 : 79;
    // A default COleDateTime is a valid 30 December 1899, which would read as an appointment limit
    // or end date long past. Null says that there is none until a row supplies it.
    m_AppointmentMax.SetStatus(COleDateTime::null);
    m_CreationTime.SetStatus(COleDateTime::null);
    m_LastModificationTime.SetStatus(COleDateTime::null);
    m_InterviewFilterDateBefore.SetStatus(COleDateTime::null);
    m_WebLiveEndDate.SetStatus(COleDateTime::null);
}

CQrySurvey::~CQrySurvey() = default;

void CQrySurvey::DoFieldExchange(CFieldExchange* pFX)
{
    // Applies to the Bind calls after it, so it has to stay first.
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"SurveyID", m_SurveyID);
    Bind(pFX, u"SurveyTitle", m_SurveyTitle);
    Bind(pFX, u"Description", m_Description);
    Bind(pFX, u"SurveyPath", m_SurveyPath);
    // Has to be bound before the maximum, whose fallback below reads the value loaded here.
    Bind(pFX, u"SurveyWantedSampleSize", m_SurveyWantedSampleSize);
    Bind(pFX, u"SurveyMaximumSampleSize", m_SurveyMaximumSampleSize);
    // On loading, a NULL maximum is replaced by the wanted size: wanted 500 with a NULL maximum
    // gives 500, while a stored maximum of 0 stays 0. The test of m_nOperation keeps the other
    // exchange operations from changing the member. It must follow both Bind calls, because it
    // needs the null state of one column and the value of the other.
    if (pFX->m_nOperation == CFieldExchange::Load && IsFieldNull(&m_SurveyMaximumSampleSize))
        m_SurveyMaximumSampleSize = m_SurveyWantedSampleSize;
    Bind(pFX, u"SurveyActualSampleSize", m_SurveyActualSampleSize);
    Bind(pFX, u"SurveyQuotas", m_SurveyQuotas);
    Bind(pFX, u"SurveyCallBackOptions", m_SurveyCallBackOptions);
    Bind(pFX, u"SurveyCallBackScript", m_SurveyCallBackScript);
    Bind(pFX, u"NoFreshCallsOutsideShifts", m_NoFreshCallsOutsideShifts);
    Bind(pFX, u"AppointmentType", m_AppointmentType);
    Bind(pFX, u"AppointmentWarning", m_AppointmentWarning);
    Bind(pFX, u"FinishListFirst", m_FinishListFirst);
    Bind(pFX, u"ScriptParameters", m_ScriptParameters);
    Bind(pFX, u"SurveyType", m_SurveyType);
    Bind(pFX, u"ApplicationID", m_ApplicationID);
    Bind(pFX, u"IsInstantConfirmation", m_IsInstantConfirmation);
    Bind(pFX, u"SurveyDirectory", m_SurveyDirectory);
    Bind(pFX, u"IsPredictiveDialling", m_IsPredictiveDialling);
    Bind(pFX, u"MaxSimultaneousCalls", m_MaxSimultaneousCalls);
    Bind(pFX, u"IsQuotaByPercentage", m_IsQuotaByPercentage);
    Bind(pFX, u"IsAlwaysCallAppointment", m_IsAlwaysCallAppointment);
    Bind(pFX, u"IsInInterviewInQuota", m_IsInInterviewInQuota);
    Bind(pFX, u"IsUncompletedInQuota", m_IsUncompletedInQuota);
    Bind(pFX, u"ListOrder", m_ListOrder);
    Bind(pFX, u"IsKeepIncompletes", m_IsKeepIncompletes);
    Bind(pFX, u"IsAllowBlock", m_IsAllowBlock);
    Bind(pFX, u"FeedbackType", m_FeedbackType);
    Bind(pFX, u"ImportanceMin", m_ImportanceMin);
    Bind(pFX, u"IncludeInQuotaImportanceMin", m_IncludeInQuotaImportanceMin);
    Bind(pFX, u"AppointmentMax", m_AppointmentMax);
    Bind(pFX, u"Skills", m_Skills);
    Bind(pFX, u"IsAllowFindNumber", m_IsAllowFindNumber);
    Bind(pFX, u"IsManualSelection", m_IsManualSelection);
    Bind(pFX, u"MaxVisibleCalls", m_MaxVisibleCalls);
    Bind(pFX, u"IsUseTelephony", m_IsUseTelephony);
    Bind(pFX, u"AnswerMachineDetection", m_AnswerMachineDetection);
    Bind(pFX, u"FaxDetection", m_FaxDetection);
    Bind(pFX, u"MaxPercentageNuisanceCalls", m_MaxPercentageNuisanceCalls);
    Bind(pFX, u"NoAnswerTime", m_NoAnswerTime);
    Bind(pFX, u"NuisanceCeiling", m_NuisanceCeiling);
    Bind(pFX, u"OptimalWrapUpTime", m_OptimalWrapUpTime);
    Bind(pFX, u"MaxPercentageAbandonnedCalls", m_MaxPercentageAbandonnedCalls);
    Bind(pFX, u"IsAllowRefuseNumber", m_IsAllowRefuseNumber);
    Bind(pFX, u"IsAllowChangeNumber", m_IsAllowChangeNumber);
    Bind(pFX, u"Deleted", m_Deleted);
    Bind(pFX, u"ManualSelectionVisibleData", m_ManualSelectionVisibleData);
    Bind(pFX, u"DefaultLanguage", m_DefaultLanguage);
    Bind(pFX, u"IsRecordInterview", m_IsRecordInterview);
    Bind(pFX, u"IsIgnoreSkillsWhenAppointment", m_IsIgnoreSkillsWhenAppointment);
    Bind(pFX, u"IsBlankOutAppointment", m_IsBlankOutAppointment);
    Bind(pFX, u"IsGroupBased", m_IsGroupBased);
    Bind(pFX, u"IsTriggerEnabled", m_IsTriggerEnabled);
    Bind(pFX, u"IsAllowAppointmentForAgentOnly", m_IsAllowAppointmentForAgentOnly);
    Bind(pFX, u"AppointmentCallbackDecrease", m_AppointmentCallbackDecrease);
    Bind(pFX, u"BriefMode", m_BriefMode);
    Bind(pFX, u"NuisanceMessage", m_NuisanceMessage);
    Bind(pFX, u"IsNuisanceMessageInterruptAble", m_IsNuisanceMessageInterruptAble);
    Bind(pFX, u"ProgressionType", m_ProgressionType);
    Bind(pFX, u"IsStereoRecordInterview", m_IsStereoRecordInterview);
    Bind(pFX, u"IsAllowInterruptRecord", m_IsAllowInterruptRecord);
    Bind(pFX, u"AppointmentReleaseTime", m_AppointmentReleaseTime);
    Bind(pFX, u"IsAllowCallAcknowledgement", m_IsAllowCallAcknowledgement);
    Bind(pFX, u"CreationTime", m_CreationTime);
    Bind(pFX, u"LastModificationTime", m_LastModificationTime);
    // This is the 67th Bind when it runs, and AnswerMachineMessage is then the 68th; without it
    // AnswerMachineMessage is the 67th. Code must not count on fixed positions from here on.
    if (m_bWithZippedQexFile) Bind(pFX, u"ZippedQexFile", m_ZippedQexFile);
    Bind(pFX, u"AnswerMachineMessage", m_AnswerMachineMessage);
    Bind(pFX, u"InterviewStorage", m_InterviewStorage);
    Bind(pFX, u"DataEncryption", m_DataEncryption);
    // Both key columns are exchanged as they are stored; nothing in this class encrypts or
    // decrypts with them.
    Bind(pFX, u"EncryptionKeyData", m_EncryptionKeyData);
    Bind(pFX, u"EncryptionKeyAnonymizedData", m_EncryptionKeyAnonymizedData);
    Bind(pFX, u"InterviewFilterDateBefore", m_InterviewFilterDateBefore);
    Bind(pFX, u"InterviewFilterCallbackBehaviour", m_InterviewFilterCallbackBehaviour);
    Bind(pFX, u"DatabaseConnectionConfigurationID", m_DatabaseConnectionConfigurationID);
    Bind(pFX, u"IsForceUnusedContacts", m_IsForceUnusedContacts);
    Bind(pFX, u"ForceUnusedContactsLevel", m_ForceUnusedContactsLevel);
    Bind(pFX, u"QuestionEmail", m_QuestionEmail);
    Bind(pFX, u"QuestionTelephone", m_QuestionTelephone);
    Bind(pFX, u"WebLiveEndDate", m_WebLiveEndDate);
}

BOOL CQrySurvey::FilterBySurveyID(LONG nSurveyId)
{
    CString strFilter;
    // Survey 42 gives [SurveyID] = 42. An id of 0 or one that does not exist still makes a
    // well-formed condition, just one that may match no row.
    strFilter.Format(u"[SurveyID] = %d", nSurveyId);
    // Returned as it comes, so the caller has to test it before relying on the members.
    return ApplyFilter(strFilter);
}
