// Tasks in the configuration database: survey, VBScript and VxScript tasks share [Surveys], whose
// SurveyType chooses the kind; the rows 0, -1 and -2 hold the three kinds' default tasks. A task keeps
// its call-result list, a survey its extended properties, skill minimums and quota in rows of their own.
// Columns of another kind are neither read nor written.
#include <memory>
#include <set>
#include <vector>

#include "infra/log/applog.h"
#include "model/quota/quotaqel.h"
#include "model/settings/databaseconnectionconfiguration.h"
#include "model/settings/settings.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/vbscripttask.h"
#include "model/tasks/vxscripttask.h"
#include "platform/memfile.h"
#include "server/base/inifile.h"
#include "server/base/qelmessages.h"
#include "server/configdb/configdialling.h"
#include "server/configdb/configrecord.h"
#include "server/configdb/qeldbodbc.h"
#include "server/configdb/qrysurvey.h"
#include "server/configdb/qrysurveyextendedproperty.h"
#include "server/configdb/qrysurveyscallresults.h"
#include "server/surveys/surveyquotaruntime.h"
#include "tevcmn/quota.h"
#include "tevcmn/statictools.h"
#include "tevcmn/timetools.h"

namespace {

// These numbers are stored in [SurveyType]. Changing one would make existing rows load as another
// kind of task.
enum : LONG { kKindSurvey = 0, kKindVBScript = 1, kKindVxScript = 2 };
// Database connection configuration types of the defaults: survey data and script databases.
constexpr LONG kSurveyDataConfigurationType = 5;
constexpr LONG kScriptConfigurationType = 6;
// The configuration of surveys that store one table per data kind.
constexpr LONG kPerKindStorageConfiguration = 3;

// SaveTask hands this to SaveObjectRecord. Its own lambda does not set these four columns, so a
// column moved out of here must be written there.
const CObjectColumns<CQrySurvey> kSurveyColumns = {u"SurveyID", &CQrySurvey::m_SurveyID, &CQrySurvey::m_Deleted,
                                                   &CQrySurvey::m_CreationTime, &CQrySurvey::m_LastModificationTime};

// An unknown kind gives null, which callers must expect: GetTaskList skips such a row, and GetTask
// leaves the caller's pointer as it was.
std::shared_ptr<CTask> NewTaskOfKind(LONG nKind)
{
    switch (nKind) {
    case kKindSurvey: return std::make_shared<CSurveyTask>();
    case kKindVBScript: return std::make_shared<CVBScriptTask>();
    case kKindVxScript: return std::make_shared<CVxScriptTask>();
    default: return nullptr;
    }
}

// The report names of a VxScript task, from the script file stored with it. A task whose file is not stored
// has it read from its path and stored now; none when that cannot be read either.
void LoadStoredVxScript(CQelDbODBC& db, const CVxScriptTask& task)
{
    CMemFile file(1024);
    // False covers a failed read as well as a file that was never stored; both lead to the
    // script's path.
    if (!db.GetTaskFile(task.GetId(), file)) {
        CString strError;
        if (!task.ReadTaskFile(1, task.GetPath(), file, strError)) return;
        // A failed store is only logged. The script just read is still loaded below, and the next
        // load finds nothing stored and tries again.
        if (!db.SaveTaskFile(task.GetId(), file))
            if (CAppLog* pLog = GetAppLog())
                pLog->LogError(u"Failed to save task %s (ID %ld) in database", task.GetName().GetString(), task.GetId());
    }
    task.LoadScript(file);
}

// The date of a date-time without its time of day; a null or invalid one as it is.
COleDateTime DatePart(const COleDateTime& odt)
{
    // The status is tested first because the year, month and day of a null or invalid date mean
    // nothing. 17 May 2024 14:30 becomes 17 May 2024 00:00.
    if (odt.GetStatus() != COleDateTime::valid) return odt;
    return COleDateTime(odt.GetYear(), odt.GetMonth(), odt.GetDay(), 0, 0, 0);
}

// A valid date as it is; anything else as NULL.
void WriteDate(CQrySurvey& rs, COleDateTime& member, const COleDateTime& odt)
{
    // The member must belong to rs, because SetFieldNull finds the column by the member's address.
    // The value is assigned first and the NULL mark set after it.
    member = odt;
    if (odt.GetStatus() != COleDateTime::valid) rs.SetFieldNull(&member);
}

// The callback options of a default task as the profile gives them.
std::shared_ptr<CCallbackOptions> ProfileCallbackOptions(const CTask& task)
{
    // Works on a copy, so the options object the task holds is not changed; the caller puts the
    // copy in its place with SetCallbackOptions.
    auto pOptions = std::make_shared<CCallbackOptions>(*task.GetCallbackOptions());
    pOptions->ReadResultSettings(CIniFile::GetText(CIniFile::CallbackOption));
    return pOptions;
}

}  // namespace

// ---- Loading --------------------------------------------------------------------------------------------

bool CQelDbODBC::GetTaskList()
{
    const CString strOperation = QelDbOperationName(u"GetTaskList");
    // Tested before anything is erased: without a connection the tasks already in memory stay.
    if (!CheckConnection()) return false;
    try {
        // The lists are emptied before the first row is read. A failure part of the way therefore
        // returns false with only the tasks loaded up to that point.
        CSurveyTask::EraseAll(true);
        CVBScriptTask::EraseAll(true);
        CVxScriptTask::EraseAll(true);
        CTasks::EraseAll();
        CQrySurvey rs(&m_database, false);
        // One recordset serves all surveys: UpdateTaskFromQry opens it for the first and requeries
        // it for the next ones.
        CQrySurveyExtendedProperty rsExtended(&m_database);

        // The three default tasks, each made when its row is missing.
        struct CDefault {
            LONG nId;
            LONG nKind;
            // Read for the survey and the VxScript default only; the 0 of the VBScript default is
            // never used.
            LONG nConfigurationType;
        };
        // The defaults are loaded before the other tasks, since the conversion of a survey further
        // down asks the default survey for its storage.
        constexpr CDefault kDefaults[] = {{0, kKindSurvey, kSurveyDataConfigurationType},
                                          {-1, kKindVBScript, 0},
                                          {-2, kKindVxScript, kScriptConfigurationType}};
        for (const CDefault& def : kDefaults) {
            rs.m_strFilter.Format(u"[SurveyID]=%ld", def.nId);
            rs.Open();
            if (def.nId == 0) {
                ShowProgress(u"   -> Default ...");
                if (CAppLog* pLog = GetAppLog()) pLog->LogDebug(3, u"Startup: Loading default task ...");
            }
            std::shared_ptr<CTask> pTask = NewTaskOfKind(def.nKind);
            if (rs.IsEOF()) {
                // Closed in both branches, because the next turn opens the same recordset with
                // another filter.
                rs.Close();
                CString strInsert;
                // The inserted row carries the survey kind or the VBScript kind; the save writes the task's own.
                strInsert.Format(u"INSERT INTO [Surveys] ([SurveyID],[Deleted],[SurveyType]) VALUES (%ld,1,%ld)", def.nId,
                                 def.nId == 0 ? kKindSurvey : kKindVBScript);
                // The SQL insert gives the row its fixed id of 0, -1 or -2. SaveTask then finds
                // the row present and does not treat the task as new, so it does not look for a
                // script file either.
                ExecuteSQL(strInsert, strOperation);
                pTask->SetId(def.nId);
                if (auto* pSurvey = dynamic_cast<CSurveyTask*>(pTask.get()))
                    pSurvey->SetDatabaseConnectionConfigurationId(CDatabaseConnectionConfiguration::GetDefaultId(def.nConfigurationType));
                if (auto* pVx = dynamic_cast<CVxScriptTask*>(pTask.get()))
                    pVx->SetDatabaseConnectionConfigurationId(CDatabaseConnectionConfiguration::GetDefaultId(def.nConfigurationType));
                // The profile's options are used only for a default made here; a default that has
                // its row takes them from there.
                pTask->SetCallbackOptions(ProfileCallbackOptions(*pTask));
                // The true lets an id of zero or below through. Without it SaveTask adds
                // [SurveyID]>0 to its filter and would not find this row.
                SaveTask(*pTask, true);
            } else {
                pTask->Lock();
                UpdateTaskFromQry(*pTask, rs, rsExtended);
                rs.Close();
                auto* pSurvey = dynamic_cast<CSurveyTask*>(pTask.get());
                // Only a stored 0 gets here, because UpdateTaskFromQry reads a NULL storage as 2.
                // The default is just moved to storage 2 and saved; unlike the surveys below, no
                // import is started for it.
                if (pSurvey && pSurvey->GetInterviewStorage() == 0) {
                    if (CAppLog* pLog = GetAppLog())
                        pLog->LogWarning(u"The default survey used QES storage, which is no longer supported. This will be "
                                         u"changed to SQL Server storage automatically");
                    pSurvey->SetDatabaseConnectionConfigurationId(CDatabaseConnectionConfiguration::GetDefaultId(kSurveyDataConfigurationType));
                    pSurvey->SetInterviewStorage(2);
                    SaveTask(*pTask, true);
                }
            }
            pTask->Lock();
            // SetDefaultObject belongs to each task class, so the pointer is cast back to the kind
            // that NewTaskOfKind made.
            if (auto pSurvey = std::dynamic_pointer_cast<CSurveyTask>(pTask))
                CSurveyTask::SetDefaultObject(pSurvey);
            else if (auto pVB = std::dynamic_pointer_cast<CVBScriptTask>(pTask))
                CVBScriptTask::SetDefaultObject(pVB);
            else if (auto pVx = std::dynamic_pointer_cast<CVxScriptTask>(pTask))
                CVxScriptTask::SetDefaultObject(pVx);
            // Open only after a survey's row has been read. Closing it makes the next survey start
            // with Open instead of Requery.
            if (rsExtended.IsOpen()) rsExtended.Close();
        }

        // Leaves out deleted tasks and the default rows handled above.
        rs.m_strFilter = u"[Deleted]=0 And [SurveyID]>0";
        rs.m_strSort = u"[LastModificationTime] DESC";
        rs.Open();
        for (; !rs.IsEOF(); rs.MoveNext()) {
            ShowProgress(u"   -> %s ...", rs.m_SurveyTitle);
            if (CAppLog* pLog = GetAppLog()) pLog->LogDebug(3, u"Startup: Loading task '%s' ...", rs.m_SurveyTitle);
            std::shared_ptr<CTask> pTask = NewTaskOfKind(rs.m_SurveyType);
            // A row of a kind this code does not know is passed over without a log line; the loop
            // still moves on to the next row.
            if (!pTask) continue;
            pTask->SetId(rs.m_SurveyID);
            pTask->Lock();
            bool bConverted = false;
            // A NULL storage is not the old storage 0 and needs no conversion; UpdateTaskFromQry
            // gives it 2.
            if (rs.m_SurveyType == kKindSurvey && !rs.IsFieldNull(&rs.m_InterviewStorage) && rs.m_InterviewStorage == 0) {
                if (CAppLog* pLog = GetAppLog())
                    pLog->LogWarning(u"Survey %s (ID %ld) used QES storage, which is no longer supported. It will be converted "
                                     u"to the default storage type automatically.",
                                     rs.m_SurveyTitle, rs.m_SurveyID);
                auto pDefault = CSurveyTask::GetDefaultObject();
                // Changes only the value in memory, as no Edit is open. It must come before
                // UpdateTaskFromQry, which copies it into the task and picks the database
                // connection by it. The row keeps its 0 until a SaveTask below.
                rs.m_InterviewStorage = pDefault ? pDefault->GetInterviewStorage() : 2;
                bConverted = true;
            }
            UpdateTaskFromQry(*pTask, rs, rsExtended);
            auto pSurvey = std::dynamic_pointer_cast<CSurveyTask>(pTask);
            auto pVx = std::dynamic_pointer_cast<CVxScriptTask>(pTask);
            if (pSurvey)
                CSurveyTask::Add(pSurvey, false);
            else if (auto pVB = std::dynamic_pointer_cast<CVBScriptTask>(pTask))
                CVBScriptTask::Add(pVB, false);
            else if (pVx)
                CVxScriptTask::Add(pVx, false);
            pTask->OnLoaded();
            // Comes after UpdateTaskFromQry, because both the task's id and its path are needed:
            // the id for the stored file, the path when none is stored.
            if (pVx) LoadStoredVxScript(*this, *pVx);
            if (pSurvey) {
                // A survey without its two data keys gets them now, stored at once.
                bool bKeyMade = false;
                // HasEncryptionKey is asked first, so a key that exists is never replaced; data
                // encrypted with it could not be read with another.
                for (const int nKind : {CSurveyTask::KEY_DATA, CSurveyTask::KEY_ANONYMIZED_DATA})
                    if (!pSurvey->HasEncryptionKey(nKind) && pSurvey->GenerateEncryptionKey(nKind)) bKeyMade = true;
                // One save serves both keys, however many were made. It stands before
                // UpdateDataEncryption, so the keys go to the row ahead of any work on the data.
                if (bKeyMade) {
                    SaveTask(*pSurvey, false);
                    pSurvey->UpdateDataEncryption();
                }
                if (bConverted) {
                    pSurvey->StartDataImport(-3, true, true);
                    // Writes the new storage to the row. As long as the row still says 0, each
                    // start finds the survey again and converts it again.
                    SaveTask(*pSurvey, false);
                }
            }
        }
        rs.Close();
        if (rsExtended.IsOpen()) rsExtended.Close();
        return true;
    } catch (...) {
        ReportCaughtError(strOperation);
        return false;
    }
}

// True means that the query ran, not that a task was found: with no row, or a row of unknown kind,
// pTask stays as the caller passed it. The task is only read here. It is not added to the lists,
// gets no missing keys, loads no script, and a storage of 0 is not converted.
bool CQelDbODBC::GetTask(LONG nTaskId, std::shared_ptr<CTask>& pTask, CString* pstrError)
{
    if (!CheckConnection()) {
        if (pstrError) *pstrError = FormatMessageId(IDS_CANNOT_OPEN_DATABASE);
        return false;
    }
    try {
        CQrySurvey rs(&m_database, false);
        rs.m_strFilter.Format(u"[SurveyID]=%ld", nTaskId);
        rs.Open();
        CQrySurveyExtendedProperty rsExtended(&m_database);
        if (!rs.IsEOF()) {
            if (std::shared_ptr<CTask> pNew = NewTaskOfKind(rs.m_SurveyType)) {
                pNew->SetId(rs.m_SurveyID);
                pNew->Lock();
                UpdateTaskFromQry(*pNew, rs, rsExtended);
                // Handed over only when completely filled; an exception before this leaves the
                // caller's task in place.
                pTask = std::move(pNew);
            }
        }
        rs.Close();
        return true;
    } catch (const CDBException& e) {
        if (pstrError) *pstrError = FormatMessageId(IDS_DATABASE_ERROR_IN, e.m_strError, QelDbOperationName(u"GetTask"));
        // Only a lost link closes the database. After other database errors the connection stays
        // open for further use.
        if (IsLostLink(e)) m_database.Close();
    } catch (...) {
        if (pstrError) *pstrError = FormatMessageId(IDS_UNKNOWN_ERROR_IN, QelDbOperationName(u"GetTask"));
    }
    return false;
}

// Fills a task of any kind from the row rs stands on, without moving rs. The task must already be
// of the kind that the row names, since the casts below choose the columns by the object and not
// by SurveyType. Call results, shifts, skill minimums and quota are read through further queries,
// under the row's id.
void CQelDbODBC::UpdateTaskFromQry(CTask& task, CQrySurvey& rs, CQrySurveyExtendedProperty& rsExtended)
{
    // The recordset knows its columns by the address of the bound member. Where a setter below is
    // guarded by this test, a NULL column leaves the value the task already has.
    auto has = [&rs](const void* pMember) { return !rs.IsFieldNull(pMember); };
    task.SetId(rs.m_SurveyID);
    task.SetName(rs.m_SurveyTitle);
    task.SetDescription(rs.m_Description);
    task.SetPath(rs.m_SurveyPath);
    task.SetWorkingDirectory(rs.m_SurveyDirectory);
    // Only real tasks get a directory made from the title. With the root D:\Tasks and the title
    // Panel, an empty column gives D:\Tasks\Panel; the default tasks keep it empty.
    if (rs.m_SurveyDirectory.IsEmpty() && rs.m_SurveyID > 0)
        task.SetWorkingDirectory(CSettings::AddTrailingBackslash(CSettings::GetTasksRootFolder()) +
                                 CStaticTools::GetValidFileName(rs.m_SurveyTitle));
    task.SetDateCreated(rs.m_CreationTime);
    task.SetDateModified(rs.m_LastModificationTime);
    task.SetVisibleFields(rs.m_ManualSelectionVisibleData);
    task.SetDefaultLanguage(rs.m_DefaultLanguage);

    if (auto* pSurvey = dynamic_cast<CSurveyTask*>(&task)) {
        if (has(&rs.m_QuestionEmail)) pSurvey->SetQuestionEmail(rs.m_QuestionEmail);
        if (has(&rs.m_QuestionTelephone)) pSurvey->SetQuestionTelephone(rs.m_QuestionTelephone);
        if (has(&rs.m_SurveyWantedSampleSize)) pSurvey->SetQuotaMinimumTargetCount(rs.m_SurveyWantedSampleSize);
        // A NULL maximum reads as the wanted size (the binding's exchange).
        if (has(&rs.m_SurveyMaximumSampleSize) || has(&rs.m_SurveyWantedSampleSize))
            pSurvey->SetQuotaMaximumTargetCount(rs.m_SurveyMaximumSampleSize);
        if (has(&rs.m_SurveyActualSampleSize)) pSurvey->SetInterviewsCompletedCount(rs.m_SurveyActualSampleSize);
        if (has(&rs.m_ProgressionType)) pSurvey->SetProgressionType(static_cast<SHORT>(rs.m_ProgressionType));
        // With 100 wanted, 99 interviews are not complete and 100 are. A wanted size of 0 counts
        // as complete from the start.
        pSurvey->SetCompleted(rs.m_SurveyActualSampleSize >= rs.m_SurveyWantedSampleSize);
        // Must be set before the connection is chosen, because the choice below asks for the
        // storage.
        pSurvey->SetInterviewStorage(has(&rs.m_InterviewStorage) ? rs.m_InterviewStorage : 2);
        pSurvey->SetDataEncryption(has(&rs.m_DataEncryption) ? rs.m_DataEncryption : 0);
        // A stored id of 1 or more wins. Without one, storage 1 takes the fixed configuration and
        // any other storage the default for survey data. SaveTask writes NULL for an id of zero or
        // below, which leads back to these fallbacks.
        if (has(&rs.m_DatabaseConnectionConfigurationID) && rs.m_DatabaseConnectionConfigurationID >= 1)
            pSurvey->SetDatabaseConnectionConfigurationId(rs.m_DatabaseConnectionConfigurationID);
        else if (pSurvey->GetInterviewStorage() == 1)
            pSurvey->SetDatabaseConnectionConfigurationId(kPerKindStorageConfiguration);
        else
            pSurvey->SetDatabaseConnectionConfigurationId(CDatabaseConnectionConfiguration::GetDefaultId(kSurveyDataConfigurationType));
        // An empty key counts like NULL and is not handed to the survey.
        if (has(&rs.m_EncryptionKeyData) && !rs.m_EncryptionKeyData.empty())
            pSurvey->SetEncryptionKeyData(CSurveyTask::KEY_DATA, rs.m_EncryptionKeyData);
        if (has(&rs.m_EncryptionKeyAnonymizedData) && !rs.m_EncryptionKeyAnonymizedData.empty())
            pSurvey->SetEncryptionKeyData(CSurveyTask::KEY_ANONYMIZED_DATA, rs.m_EncryptionKeyAnonymizedData);
        // Compared with TRUE instead of tested for non-zero, so any other value of the column
        // reads as off.
        pSurvey->SetKeepIncompletes(rs.m_IsKeepIncompletes == TRUE);
        pSurvey->SetAllowBlock(rs.m_IsAllowBlock == TRUE);
        if (has(&rs.m_FeedbackType)) pSurvey->SetFeedbackType(rs.m_FeedbackType);
        // A COleDateTime is valid when constructed, as in MFC, so the null status is set by hand
        // to say that there is no filter date.
        COleDateTime odtFilter;
        odtFilter.SetStatus(COleDateTime::null);
        pSurvey->SetInterviewFilterBefore(has(&rs.m_InterviewFilterDateBefore) ? DatePart(rs.m_InterviewFilterDateBefore) : odtFilter);
        pSurvey->SetInterviewFilterCallbackBehavior(has(&rs.m_InterviewFilterCallbackBehaviour) ? rs.m_InterviewFilterCallbackBehaviour : 1);
        // The rows come first. The text column is read only when they give nothing, and it fills
        // the survey's own array through the reference.
        if (!GetSurveySkillsMinimum(*pSurvey)) SkillMinimumsFromText(pSurvey->GetSkillMinimums(), rs.m_Skills);

        // A survey without quota rows keeps an older quota text unconverted in its row.
        auto pQuota = std::make_shared<CQuotaQel>(rs.m_SurveyID);
        pQuota->SetRunningCounts(surveyquota::GetRunningCounts());
        // The new quota is set when rows were found or when the text has at most 4 characters. A
        // survey without rows whose text has 50 characters gets the warning instead, and the quota
        // made here is dropped.
        if (GetSurveyQuota(rs.m_SurveyID, *pQuota) || rs.m_SurveyQuotas.GetLength() <= 4)
            pSurvey->SetQuota(pQuota);
        else if (CAppLog* pLog = GetAppLog())
            pLog->LogWarning(u"Survey %s (ID %ld) keeps a quota of an older version, which this version does not convert.",
                             rs.m_SurveyTitle, rs.m_SurveyID);
        // Has to follow SetQuota, because the questions are collected from the quota the survey
        // holds now. Without a quota the set stays empty. Only the value 1 turns the first
        // argument on.
        if (has(&rs.m_DataEncryption)) {
            std::set<LONG> setQuestions;
            if (std::shared_ptr<CQuota> pLoaded = pSurvey->GetQuota()) pLoaded->GetAllQuestions(setQuestions);
            pSurvey->SetEncryptedQuotaQuestions(rs.m_DataEncryption == 1, std::move(setQuestions));
        }
        pSurvey->SetWebLiveEndDate(rs.m_WebLiveEndDate);

        // The new filter takes effect with the Requery or Open that follows, so the recordset can
        // be used again for survey after survey.
        rsExtended.m_strFilter.Format(u"[SurveyID] = %d", rs.m_SurveyID);
        if (rsExtended.IsOpen())
            rsExtended.Requery();
        else
            rsExtended.Open();
        // Rows with an unknown number are ignored, and a property without a row keeps the value
        // the survey object already has.
        for (; !rsExtended.IsEOF(); rsExtended.MoveNext())
            if (CSurveyTask::CExtendedProperties::IsKnownNumber(rsExtended.m_ValueID))
                pSurvey->GetExtendedProperties().SetText(rsExtended.m_ValueID, rsExtended.m_Value);
    } else if (auto* pVB = dynamic_cast<CVBScriptTask*>(&task)) {
        pVB->SetParameters(rs.m_ScriptParameters);
        pVB->SetApplicationId(rs.m_ApplicationID);
        pVB->SetSendInstantConfirmation(rs.m_IsInstantConfirmation == TRUE);
    } else if (auto* pVx = dynamic_cast<CVxScriptTask*>(&task)) {
        // The same rule as for surveys, a stored id of 1 or more before the default, but with the
        // configuration type of script databases.
        pVx->SetDatabaseConnectionConfigurationId(has(&rs.m_DatabaseConnectionConfigurationID) && rs.m_DatabaseConnectionConfigurationID >= 1
                                                      ? rs.m_DatabaseConnectionConfigurationID
                                                      : CDatabaseConnectionConfiguration::GetDefaultId(kScriptConfigurationType));
    }

    // The result is not looked at, because a failure comes as an exception. It ends the load of
    // this task and is reported by the caller.
    GetTaskCallResults(task);
    task.SetLinkedListsFlag(rs.m_FinishListFirst == TRUE);
    task.SetListOrderText(rs.m_ListOrder);

    // Starts from new settings and not from those the task holds, so a NULL column leaves the
    // default of the class.
    auto pAppointments = std::make_shared<CAppointmentSettings>();
    if (has(&rs.m_AppointmentWarning)) pAppointments->SetAllowAppointments(rs.m_AppointmentWarning == TRUE);
    if (has(&rs.m_AppointmentType)) pAppointments->SetCallbackType(rs.m_AppointmentType);
    if (has(&rs.m_AppointmentMax)) pAppointments->SetMaxDate(DatePart(rs.m_AppointmentMax));
    if (has(&rs.m_IsIgnoreSkillsWhenAppointment)) pAppointments->SetIgnoreSkillsOnCallback(rs.m_IsIgnoreSkillsWhenAppointment == TRUE);
    // The minimum counts only when the flag is TRUE or NULL. A row with 3 and the flag off does
    // not pass the 3 on; with a NULL flag it does.
    if (has(&rs.m_ImportanceMin) && (!has(&rs.m_IsAlwaysCallAppointment) || rs.m_IsAlwaysCallAppointment == TRUE))
        pAppointments->SetIgnoreQuotaImportanceMin(static_cast<SHORT>(rs.m_ImportanceMin));
    if (has(&rs.m_IncludeInQuotaImportanceMin))
        pAppointments->SetIncludeInQuotaImportanceMin(static_cast<SHORT>(rs.m_IncludeInQuotaImportanceMin));
    if (has(&rs.m_IsBlankOutAppointment)) pAppointments->SetBlankOutAppointments(rs.m_IsBlankOutAppointment == TRUE);
    if (has(&rs.m_IsAllowAppointmentForAgentOnly)) pAppointments->SetAllowForAgentOnly(rs.m_IsAllowAppointmentForAgentOnly == TRUE);
    if (has(&rs.m_IsAllowCallAcknowledgement)) pAppointments->SetAllowCallAcknowledgement(rs.m_IsAllowCallAcknowledgement == TRUE);
    if (has(&rs.m_AppointmentCallbackDecrease)) pAppointments->SetCallbackDecrease(rs.m_AppointmentCallbackDecrease);
    // The column holds minutes: 90 becomes a span of one and a half hours.
    if (has(&rs.m_AppointmentReleaseTime))
        pAppointments->SetReleaseTime(COleDateTimeSpan(0, 0, rs.m_AppointmentReleaseTime, 0));
    task.SetAppointmentSettings(pAppointments);

    // The shared options are copied, changed and set again, so other holders of the old object see
    // no half-read state. What the row does not carry is kept from the task.
    auto pOptions = std::make_shared<CCallbackOptions>(*task.GetCallbackOptions());
    pOptions->ReadResultSettings(rs.m_SurveyCallBackOptions);
    pOptions->SetForceUnusedContacts(rs.m_IsForceUnusedContacts == TRUE);
    pOptions->SetForceUnusedContactsLevel(rs.m_ForceUnusedContactsLevel);
    pOptions->SetNoFreshCallsOutsideShifts(rs.m_NoFreshCallsOutsideShifts == TRUE);
    CShiftArray arrShifts;
    // The shifts are replaced only when the read reports success. SaveTask stores them under the
    // same pair of owner arguments, and the two calls must stay alike.
    if (GetCallBackShifts(rs.m_SurveyID, kNoShiftOwner, kNoShiftOwner, arrShifts)) pOptions->SetShifts(arrShifts);
    pOptions->SetCallbackScript(rs.m_SurveyCallBackScript);
    task.SetCallbackOptions(pOptions);

    task.SetDiallingProperties(ReadDiallingProperties(rs));
}

// Builds the list apart and sets it on the task only after the last row, so a failed read leaves
// the task's old list. A task without rows gets settings with an empty list.
bool CQelDbODBC::GetTaskCallResults(CTask& task)
{
    try {
        auto pResults = std::make_shared<CCallResultSettings>();
        CQrySurveysCallResults rs(&m_database);
        // The sort must be set before Open, which builds the query from it.
        rs.m_strSort = u"[Result] ASC, [SubResult] ASC";
        rs.FilterBySurveyId(task.GetId());
        rs.Open();
        CCallResultSettings::ResultArray arrResults;
        for (; !rs.IsEOF(); rs.MoveNext())
            arrResults.Add(CCallResultSettings::Result(rs.m_Result, rs.m_SubResult, rs.m_Description, rs.m_ShowOnCati == TRUE,
                                                       rs.m_DropCall == TRUE));
        rs.Close();
        pResults->SetResults(arrResults);
        task.SetCallResultSettings(pResults);
        return true;
    } catch (...) {
        // Reported here and passed on: the caller reports it once more under its own name.
        ReportCaughtError(QelDbOperationName(u"GetTaskCallResults"));
        throw;
    }
}

// ---- Saving ---------------------------------------------------------------------------------------------

bool CQelDbODBC::SaveTask(CTask& task, bool bAllowIdZero)
{
    if (!CheckConnection()) return false;
    // Null for the script kinds. It is used up to the end of the method to decide on the steps
    // that only surveys have.
    auto* pSurvey = dynamic_cast<CSurveyTask*>(&task);
    bool bNew = false;
    try {
        CQrySurvey rs(&m_database, false);
        rs.m_strFilter.Format(u"[SurveyID]=%ld", task.GetId());
        // Keeps ordinary saves away from the default tasks' rows; only GetTaskList, when it makes
        // or repairs a default, passes true in the code here.
        if (!bAllowIdZero) rs.m_strFilter += u" And [SurveyID]>0";
        rs.Open();
        // Asked before the save, because afterwards the row exists in either case. The answer
        // decides at the end whether a script file is stored.
        bNew = rs.IsEOF();
        // Closed again because SaveObjectRecord gets the same recordset to work with.
        rs.Close();
        // The lambda only copies values into the row. It writes the common columns first and then
        // those of the task's own kind, so the columns of the other kinds keep what they have.
        SaveObjectRecord(rs, task, kSurveyColumns, RecordSaveRule(bAllowIdZero), [&](CQrySurvey& row) {
            row.m_SurveyTitle = task.GetName();
            row.m_Description = task.GetDescription();
            row.m_SurveyPath = task.GetPath();
            row.m_SurveyDirectory = task.GetWorkingDirectory();
            row.m_SurveyType = task.GetTaskKind();
            row.m_ManualSelectionVisibleData = task.GetVisibleFields();
            row.m_DefaultLanguage = task.GetDefaultLanguage();

            const CAppointmentSettings& appointments = *task.GetAppointmentSettings();
            row.m_AppointmentWarning = AsBool(appointments.GetAllowAppointments());
            row.m_AppointmentType = appointments.GetCallbackType();
            // The flag is derived from the minimum and must be written with it: 3 is stored as on
            // with 3, and -1 as off with -1. UpdateTaskFromQry ignores the number when the flag is
            // off.
            row.m_IsAlwaysCallAppointment = AsBool(appointments.GetIgnoreQuotaImportanceMin() >= 0);
            row.m_ImportanceMin = appointments.GetIgnoreQuotaImportanceMin();
            row.m_IncludeInQuotaImportanceMin = appointments.GetIncludeInQuotaImportanceMin();
            row.m_IsIgnoreSkillsWhenAppointment = AsBool(appointments.GetIgnoreSkillsOnCallback());
            row.m_IsBlankOutAppointment = AsBool(appointments.GetBlankOutAppointments());
            row.m_IsAllowAppointmentForAgentOnly = AsBool(appointments.GetAllowForAgentOnly());
            row.m_IsAllowCallAcknowledgement = AsBool(appointments.GetAllowCallAcknowledgement());
            row.m_AppointmentCallbackDecrease = appointments.GetCallbackDecrease();
            WriteDate(row, row.m_AppointmentMax, appointments.GetMaxDate());
            // Stored in minutes, the unit in which UpdateTaskFromQry builds the span again.
            row.m_AppointmentReleaseTime = CAppointmentSettings::WholeMinutes(appointments.GetReleaseTime());

            row.m_FinishListFirst = AsBool(task.GetLinkedListsFlag());
            row.m_ListOrder = task.GetListOrderText();

            const CCallbackOptions& options = *task.GetCallbackOptions();
            row.m_SurveyCallBackOptions = options.FormatResultSettings();
            row.m_IsForceUnusedContacts = AsBool(options.GetForceUnusedContacts());
            row.m_ForceUnusedContactsLevel = options.GetForceUnusedContactsLevel();
            row.m_SurveyCallBackScript = options.GetCallbackScript();
            row.m_NoFreshCallsOutsideShifts = AsBool(options.GetNoFreshCallsOutsideShifts());

            WriteDiallingProperties(row, *task.GetDiallingProperties());

            if (pSurvey) {
                row.m_QuestionTelephone = pSurvey->GetQuestionTelephone();
                row.m_QuestionEmail = pSurvey->GetQuestionEmail();
                row.m_SurveyWantedSampleSize = pSurvey->GetQuotaMinimumTargetCount();
                row.m_SurveyMaximumSampleSize = pSurvey->GetQuotaMaximumTargetCount();
                row.m_SurveyActualSampleSize = pSurvey->GetInterviewsCompletedCount();
                row.m_ProgressionType = pSurvey->GetProgressionType();
                row.m_InterviewStorage = pSurvey->GetInterviewStorage();
                WriteDate(row, row.m_WebLiveEndDate, pSurvey->GetWebLiveEndDate());
                row.m_DataEncryption = pSurvey->GetDataEncryption();
                row.m_DatabaseConnectionConfigurationID = pSurvey->GetDatabaseConnectionConfigurationId();
                // Zero and below mean that no configuration is chosen. As NULL the row lets the
                // next load pick the default.
                if (row.m_DatabaseConnectionConfigurationID <= 0) row.SetFieldNull(&row.m_DatabaseConnectionConfigurationID);
                // Both keys are written on every save, so whatever the object holds replaces the
                // stored keys. A survey must therefore be loaded with its keys before it is saved.
                row.m_EncryptionKeyData = pSurvey->GetEncryptionKeyData(CSurveyTask::KEY_DATA);
                row.m_EncryptionKeyAnonymizedData = pSurvey->GetEncryptionKeyData(CSurveyTask::KEY_ANONYMIZED_DATA);
                row.m_IsKeepIncompletes = AsBool(pSurvey->IsKeepIncompletes());
                row.m_IsAllowBlock = AsBool(pSurvey->IsAllowBlock());
                row.m_FeedbackType = pSurvey->GetFeedbackType();
                WriteDate(row, row.m_InterviewFilterDateBefore, pSurvey->GetInterviewFilterBefore());
                row.m_InterviewFilterCallbackBehaviour = pSurvey->GetInterviewFilterCallbackBehavior();
                // A copy of the minimums as text, beside the rows that SetSurveySkillsMinimum
                // writes. A load uses it only when those rows give nothing.
                row.m_Skills = SkillMinimumsToText(pSurvey->GetSkillMinimums(), true);
            } else if (auto* pVB = dynamic_cast<CVBScriptTask*>(&task)) {
                row.m_ScriptParameters = pVB->GetParameters();
                row.m_ApplicationID = pVB->GetApplicationId();
                row.m_IsInstantConfirmation = AsBool(pVB->IsSendInstantConfirmation());
            } else if (auto* pVx = dynamic_cast<CVxScriptTask*>(&task)) {
                row.m_DatabaseConnectionConfigurationID = pVx->GetDatabaseConnectionConfigurationId();
                // NULL for no configuration, as with surveys.
                if (row.m_DatabaseConnectionConfigurationID <= 0) row.SetFieldNull(&row.m_DatabaseConnectionConfigurationID);
            }
        });

        // Shifts and extended properties are stored under the task's id and so come after its row.
        // They are inside the try: a failure there makes the whole save return false, though the
        // row itself has been written.
        SaveCallBackShifts(task.GetId(), kNoShiftOwner, kNoShiftOwner, task.GetCallbackOptions());
        if (pSurvey) SaveSurveyExtendedProperties(*pSurvey);
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"SaveTask"));
        return false;
    }
    // From here on failures in the call results, the skill minimums or the script file do not
    // change the result. Those methods log their own errors and SaveTask still returns true.
    SaveTaskCallResults(task);
    if (pSurvey) {
        // The mapping is dropped only for a survey marked as deleted, and never for a default
        // survey or a save that allows the id 0.
        if (pSurvey->IsDeleted() && !bAllowIdZero && pSurvey->GetId() > 0) DeleteSurveyQuotaCategoryMapping(pSurvey->GetId());
        SetSurveySkillsMinimum(*pSurvey);
    }
    // Script files are stored only with the first save. A script changed on disk later is not
    // taken over by saving the task again.
    if (bNew && (task.IsVBScriptTask() || task.IsVxScriptTask())) {
        CMemFile file(1024);
        CString strError;
        // A file that cannot be read is passed over without a log line. For a VxScript task
        // LoadStoredVxScript tries again when the tasks are next loaded.
        if (task.ReadTaskFile(0, task.GetPath(), file, strError)) SaveTaskFile(task.GetId(), file);
    }
    return true;
}

// Catches nothing itself: an exception leaves through RunInTransaction to SaveTask, which logs it
// and returns false.
void CQelDbODBC::SaveSurveyExtendedProperties(CSurveyTask& survey)
{
    // Every known value is written, defaults included: edited where the row is there, added where not.
    RunInTransaction(m_database, [&] {
        CQrySurveyExtendedProperty rs(&m_database);
        rs.FilterBySurveyID(survey.GetId());
        rs.Open();
        std::set<LONG> setWritten;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            // The insert into the set also filters repeated rows. With 3 and 4 known and rows for
            // 3, 3 and 900, the first 3 is edited, the second 3 and the 900 stay untouched, and
            // the 4 is added by the loop below.
            if (!CSurveyTask::CExtendedProperties::IsKnownNumber(rs.m_ValueID) || !setWritten.insert(rs.m_ValueID).second) continue;
            rs.Edit();
            rs.m_Value = survey.GetExtendedProperties().GetText(rs.m_ValueID);
            rs.Update();
        }
        for (int nNumber : CSurveyTask::CExtendedProperties::GetKnownNumbers()) {
            // Numbers already edited above are left out, so no second row is made for them.
            if (setWritten.count(nNumber)) continue;
            rs.AddNew();
            rs.m_SurveyID = survey.GetId();
            rs.m_ValueID = nNumber;
            rs.m_Value = survey.GetExtendedProperties().GetText(nNumber);
            rs.Update();
        }
        rs.Close();
    });
}

// Replaces the whole list of the task instead of comparing rows. An exception during the
// replacement is logged here and not passed on, so SaveTask does not learn of it.
void CQelDbODBC::SaveTaskCallResults(CTask& task)
{
    CCallResultSettings::ResultArray arrResults;
    // The rows come from the results in force, which are fetched before the transaction begins.
    task.GetCallResultSettings()->GetResultsInForce(arrResults, false);
    std::vector<CCallResultSettings::Result> vecResults(arrResults.begin(), arrResults.end());
    CString strDelete;
    strDelete.Format(u"DELETE FROM [SurveysCallResults] WHERE [SurveyId]=%ld", task.GetId());
    CString strFilter;
    // The same condition as in the DELETE. Both must name this task alone, or rows of other tasks
    // would be drawn in.
    strFilter.Format(u"[SurveyId]=%ld", task.GetId());
    try {
        // The delete and the new rows belong together: without the transaction, a failure after
        // the delete would leave the task without its call results.
        RunInTransaction(m_database, [&] {
            ReplaceChildRows<CQrySurveysCallResults>(m_database, strDelete, strFilter, vecResults,
                                                     [&](CQrySurveysCallResults& rs, const CCallResultSettings::Result& result) {
                                                         // The key column is set on each new row;
                                                         // GetTaskCallResults finds the list again by it.
                                                         rs.m_SurveyId = task.GetId();
                                                         rs.m_Result = result.m_nResult;
                                                         rs.m_SubResult = result.m_nSubResult;
                                                         rs.m_Description = result.m_strDescription;
                                                         rs.m_ShowOnCati = AsBool(result.m_bShowOnCati);
                                                         rs.m_DropCall = AsBool(result.m_bDropCall);
                                                     });
        });
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"SaveTaskCallResults"));
    }
}
