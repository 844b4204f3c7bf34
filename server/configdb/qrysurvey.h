// CQrySurvey: the binding of [Surveys]: the tasks of every kind (survey, VBScript and VxScript), one row
// each; the rows 0, -1 and -2 hold the default tasks. ZippedQexFile, the task's zipped file, is bound
// only with the file flag. A NULL SurveyMaximumSampleSize reads as SurveyWantedSampleSize (the field
// still reports NULL).
#pragma once

#include <vector>

#include "server/configdb/configbinding.h"

// Reads the rows of the task table into public members, one column to a member, as each move of
// the recordset loads the current row over the last. The constructor takes the choice about the
// large file column, FilterBySurveyID narrows the query to one task, and the caller then reads the
// members. The initial values below hold until a row is loaded. Because the tasks of all kinds
// share the table, a caller that wants one kind has to look at m_SurveyType itself.
class CQrySurvey : public CConfigBinding {
public:
    CQrySurvey(CDatabase* pDatabase, bool bWithZippedQexFile);
    ~CQrySurvey() override;

    // The recordset runs this for several jobs, among them building the column list and loading a
    // row, so the same columns must be named in the same order on every run.
    void DoFieldExchange(CFieldExchange* pFX) override;
    // "[SurveyID] = %d"
    BOOL FilterBySurveyID(LONG nSurveyId);

    // Decides whether the file column is part of the query; changing it while the binding is open
    // would make the next exchange disagree with the columns already selected.
    bool m_bWithZippedQexFile;

    // Starts at 0, which is also the number of a default task, so a 0 does not show that no row
    // was read.
    LONG m_SurveyID = 0;
    CString m_SurveyTitle;
    CString m_Description;
    CString m_SurveyPath;
    LONG m_SurveyWantedSampleSize = 0;
    // With a wanted size of 500 and NULL in the column, this holds 500, just as for a stored 500;
    // ask for the field's NULL state to tell them apart.
    LONG m_SurveyMaximumSampleSize = 0;
    LONG m_SurveyActualSampleSize = 0;
    CString m_SurveyQuotas;
    CString m_SurveyCallBackOptions;
    CString m_SurveyCallBackScript;
    BOOL m_NoFreshCallsOutsideShifts = TRUE;
    LONG m_AppointmentType = 0;
    BOOL m_AppointmentWarning = FALSE;
    BOOL m_FinishListFirst = FALSE;
    CString m_ScriptParameters;
    LONG m_SurveyType = 0;
    LONG m_ApplicationID = 0;
    BOOL m_IsInstantConfirmation = FALSE;
    CString m_SurveyDirectory;
    BOOL m_IsPredictiveDialling = FALSE;
    LONG m_MaxSimultaneousCalls = 0;
    BOOL m_IsQuotaByPercentage = FALSE;
    BOOL m_IsAlwaysCallAppointment = FALSE;
    BOOL m_IsInInterviewInQuota = FALSE;
    BOOL m_IsUncompletedInQuota = FALSE;
    CString m_ListOrder;
    BOOL m_IsKeepIncompletes = FALSE;
    BOOL m_IsAllowBlock = FALSE;
    LONG m_FeedbackType = 0;
    LONG m_ImportanceMin = 0;
    LONG m_IncludeInQuotaImportanceMin = -1;
    COleDateTime m_AppointmentMax;
    CString m_Skills;
    BOOL m_IsAllowFindNumber = FALSE;
    BOOL m_IsManualSelection = FALSE;
    LONG m_MaxVisibleCalls = 0;
    BOOL m_IsUseTelephony = FALSE;
    BOOL m_AnswerMachineDetection = FALSE;
    BOOL m_FaxDetection = FALSE;
    double m_MaxPercentageNuisanceCalls = 0;
    LONG m_NoAnswerTime = 0;
    LONG m_NuisanceCeiling = 0;
    LONG m_OptimalWrapUpTime = 0;
    double m_MaxPercentageAbandonnedCalls = 0;
    BOOL m_IsAllowRefuseNumber = FALSE;
    BOOL m_IsAllowChangeNumber = FALSE;
    BOOL m_Deleted = FALSE;
    CString m_ManualSelectionVisibleData;
    CString m_DefaultLanguage;
    BOOL m_IsRecordInterview = FALSE;
    BOOL m_IsIgnoreSkillsWhenAppointment = FALSE;
    BOOL m_IsBlankOutAppointment = FALSE;
    BOOL m_IsGroupBased = FALSE;
    BOOL m_IsTriggerEnabled = FALSE;
    BOOL m_IsAllowAppointmentForAgentOnly = FALSE;
    double m_AppointmentCallbackDecrease = 0;
    BOOL m_BriefMode = FALSE;
    CString m_NuisanceMessage;
    BOOL m_IsNuisanceMessageInterruptAble = TRUE;
    LONG m_ProgressionType = 1;
    BOOL m_IsStereoRecordInterview = FALSE;
    BOOL m_IsAllowInterruptRecord = FALSE;
    LONG m_AppointmentReleaseTime = 0;
    BOOL m_IsAllowCallAcknowledgement = FALSE;
    COleDateTime m_CreationTime;
    COleDateTime m_LastModificationTime;
    // Left unfilled when the binding was built without the file flag, so an empty value does not
    // prove that the task has no file.
    CLongBinary m_ZippedQexFile;
    CString m_AnswerMachineMessage;
    LONG m_InterviewStorage = 0;
    LONG m_DataEncryption = 0;
    std::vector<BYTE> m_EncryptionKeyData;
    std::vector<BYTE> m_EncryptionKeyAnonymizedData;
    COleDateTime m_InterviewFilterDateBefore;
    LONG m_InterviewFilterCallbackBehaviour = 0;
    LONG m_DatabaseConnectionConfigurationID = -1;
    BOOL m_IsForceUnusedContacts = FALSE;
    double m_ForceUnusedContactsLevel = 0.1;
    CString m_QuestionEmail;
    CString m_QuestionTelephone;
    COleDateTime m_WebLiveEndDate;
};
