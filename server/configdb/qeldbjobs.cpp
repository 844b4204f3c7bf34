// Jobs in the configuration database: the common [Jobs] row of every job, the speech-analytics jobs with
// their analytics settings, keyword groups and links, and the one-time copy of older speech jobs into
// [Jobs]. The contact-list kinds are in qeldblistjobs.cpp, the speech workflows in qeldbspeechworkflows.cpp.
#include <memory>
#include <vector>

#include "db/dialect.h"
#include "infra/log/applog.h"
#include "model/jobs/contactlistjobemail.h"
#include "model/jobs/contactlistjobswitchcontactmode.h"
#include "model/jobs/contactlistjobupdatedata.h"
#include "model/jobs/speechjob.h"
#include "model/registry/lfobjectedit.h"
#include "server/configdb/configcatalog.h"
#include "server/configdb/configchildrows.h"
#include "server/configdb/configrecord.h"
#include "server/configdb/qeldbodbc.h"
#include "server/configdb/qryjob.h"
#include "server/configdb/qryjoblink.h"
#include "server/configdb/qryspeechjob.h"
#include "server/configdb/qryspeechjobanalyticssetting.h"
#include "server/configdb/qryspeechjobkeywordgroup.h"

namespace {

// Loads and saves jobs whose data is split between a common [Jobs] row and the tables of their
// kind. Loading fills the registries of the kinds first and then lays name, description and dates
// from [Jobs] over the registered objects. Saving writes the [Jobs] row and then the kind's rows
// in one transaction; for a speech job these are its [SpeechJob] row and its workflows, analytics
// settings, keyword groups and links. The speech job with Id 0 is the default object and is
// created during a load when its row is absent. Inside a transaction, a helper's false return is
// turned into a CReportedFailure exception so that the rows already written are rolled back.
const CObjectColumns<CQryJob> kJobColumns = {u"JobID", &CQryJob::m_JobID, &CQryJob::m_Deleted, &CQryJob::m_CreationTime,
                                             &CQryJob::m_LastModificationTime};

// The kind's own save, by job type; false (nothing written) for a job that is not of the class its type names.
bool SaveJobKind(CQelDbODBC& db, CJob& job, bool bAllowIdZero)
{
    // A false from here makes SaveJob throw inside its transaction, which takes back the [Jobs]
    // row written just before.
    switch (job.GetJobType()) {
    case CJob::JOBTYPE_SPEECH:
        if (auto* pSpeech = dynamic_cast<CSpeechJob*>(&job)) return db.SaveSpeechJob(*pSpeech, bAllowIdZero);
        return false;
    case CJob::JOBTYPE_LIST_EMAIL:
        if (auto* pEmail = dynamic_cast<CContactListJobEmail*>(&job)) return db.SaveListJobEmail(*pEmail);
        return false;
    case CJob::JOBTYPE_LIST_UPDATE_DATA:
        if (auto* pUpdate = dynamic_cast<CContactListJobUpdateData*>(&job)) return db.SaveListJobUpdateData(*pUpdate);
        return false;
    case CJob::JOBTYPE_LIST_SWITCH_CONTACT_MODE:
        if (auto* pSwitch = dynamic_cast<CContactListJobSwitchContactMode*>(&job)) return db.SaveListJobSwitchContactMode(*pSwitch);
        return false;
    // Telephony list jobs have no case above and end here as well, since they have no save of
    // their own.
    default: return false;
    }
}

// Pairs types with classes exactly as SaveJobKind does, but writes nothing, so that SaveJob can
// refuse a job before it opens a transaction. A new kind needs a case in both: without one here
// its jobs are refused, without one there each save is rolled back.
bool HasTableOfItsKind(const CJob& job)
{
    switch (job.GetJobType()) {
    case CJob::JOBTYPE_SPEECH: return dynamic_cast<const CSpeechJob*>(&job) != nullptr;
    case CJob::JOBTYPE_LIST_EMAIL: return dynamic_cast<const CContactListJobEmail*>(&job) != nullptr;
    case CJob::JOBTYPE_LIST_UPDATE_DATA: return dynamic_cast<const CContactListJobUpdateData*>(&job) != nullptr;
    case CJob::JOBTYPE_LIST_SWITCH_CONTACT_MODE: return dynamic_cast<const CContactListJobSwitchContactMode*>(&job) != nullptr;
    default: return false;
    }
}

// The rows of one speech job in its child tables.
CString JobFilter(LONG nSpeechJobId)
{
    CString strFilter;
    strFilter.Format(u"[SpeechJobID] = %ld", nSpeechJobId);
    return strFilter;
}

// Fits a query that yields one number, not just a count: ConvertSpeechJobsToJobs also reads a MAX
// through it. The 64-bit result is narrowed to LONG.
LONG CountRows(CDatabase& database, const char16_t* pszSql)
{
    CDbConnection& conn = database.GetConnection();
    return static_cast<LONG>(conn.QueryValue(conn.GetDialect().TranslateFragment(CString(pszSql))).AsInt64());
}

}  // namespace

// ---- Jobs -----------------------------------------------------------------------------------------------

bool CQelDbODBC::GetJobList()
{
    const CString strOperation = QelDbOperationName(u"GetJobList");
    if (!CheckConnection()) return false;
    // Has to come first: GetSpeechJobList selects its rows through [Jobs], so speech jobs not yet
    // copied there would not be loaded.
    ConvertSpeechJobsToJobs();
    // The kinds are loaded before [Jobs] is read because the loop below only updates objects that
    // are already registered. The first list that fails ends the load, and the kinds after it are
    // not read.
    if (!GetSpeechJobList() || !GetListJobEmailList() || !GetListJobUpdateData() || !GetListJobSwitchContactMode())
        return false;
    try {
        CQryJob rs(&m_database);
        rs.m_strFilter = CString(u"[Deleted]=0 And [JobID]>0");
        rs.Open();
        for (; !rs.IsEOF(); rs.MoveNext()) {
            CLFObjectEdit<CJob> edit(CJobs::GetObject(rs.m_JobID, false));
            // A [Jobs] row without a registered object is skipped, for instance a speech job that
            // was left out because its lists could not be read.
            if (edit == nullptr) continue;
            // Save can return false. All four values are then set again before the next try, so
            // the saved object carries the row's values whichever pass succeeds.
            do {
                edit->SetName(rs.m_Name);
                edit->SetDescription(rs.m_Description);
                edit->SetDateCreated(rs.m_CreationTime);
                edit->SetDateModified(rs.m_LastModificationTime);
            } while (!edit.Save(true));
        }
        rs.Close();
        return true;
    } catch (...) {
        ReportCaughtError(strOperation);
        return false;
    }
}

// GetSpeechJobList passes true for bAllowIdZero to save the default job with Id 0; the conversion
// of the old list schedules passes false.
bool CQelDbODBC::SaveJob(CJob& job, bool bAllowIdZero)
{
    const CString strOperation = QelDbOperationName(u"SaveJob");
    if (!CheckConnection()) return false;
    // A job that no kind's table can hold gets no [Jobs] row of its own either.
    if (!HasTableOfItsKind(job)) {
        if (CAppLog* pLog = GetAppLog())
            pLog->LogError(u"%s: a job of the job type %ld has no table of its own and is not saved", strOperation,
                           job.GetJobType());
        return false;
    }
    try {
        // The [Jobs] row and the kind's rows are kept together or not at all.
        RunInTransaction(m_database, [&] {
            CRecordSaveRule rule;
            rule.m_bPositiveIdOnly = false;
            rule.m_bDeletedAlwaysSet = bAllowIdZero;
            CQryJob rs(&m_database);
            SaveObjectRecord(rs, job, kJobColumns, rule, [&](CQryJob& row) {
                row.m_Name = job.GetName();
                row.m_Description = job.GetDescription();
                row.m_Type = job.GetJobType();
            });
            // Comes after the [Jobs] row because the kind's rows are stored under the job's Id,
            // which a new job has only once that row is saved.
            if (!SaveJobKind(*this, job, bAllowIdZero)) throw CReportedFailure{};
        });
        return true;
    } catch (...) {
        LogCaughtError(strOperation);
        return false;
    }
}

// ---- Speech jobs ----------------------------------------------------------------------------------------

bool CQelDbODBC::GetSpeechJobList()
{
    const CString strOperation = QelDbOperationName(u"GetSpeechJobList");
    if (!CheckConnection()) return false;
    try {
        CSpeechJob::RemoveAll(true);
        CQrySpeechJob rs(&m_database);
        // The deleted flag and the type are kept in [Jobs], so the rows are chosen through it. A
        // [SpeechJob] row without a matching [Jobs] row is not loaded, and Id 0 is left to the
        // second query below.
        rs.m_strFilter.Format(u"[SpeechJobID] IN (SELECT [JobID] FROM [Jobs] WHERE [Deleted]=0 AND [JobID]>0 AND [Type]=%d)",
                              static_cast<int>(CJob::JOBTYPE_SPEECH));
        rs.Open();
        for (; !rs.IsEOF(); rs.MoveNext()) {
            auto pJob = std::make_shared<CSpeechJob>();
            try {
                UpdateSpeechJobFromQry(*pJob, rs);
            } catch (const CDBException& e) {
                // An error that IsLoadError accepts stops the whole load; another database error
                // leaves out this job alone. The job is registered only after its row and lists
                // are read.
                if (IsLoadError(e)) throw;
                ReportRowLeftOut(strOperation, u"SpeechJob", rs.m_SpeechJobID, e.m_strError);
                continue;
            }
            CSpeechJob::Add(pJob, true);
        }
        rs.Close();

        // The second pass reads the default job, which the first filter excludes by its condition
        // on positive Ids.
        rs.m_strFilter = CString(u"[SpeechJobID]=0");
        rs.Open();
        auto pDefault = std::make_shared<CSpeechJob>();
        if (rs.IsEOF()) {
            rs.Close();
            CQryJob jobs(&m_database);
            jobs.m_strFilter = CString(u"[JobID]=0");
            jobs.Open();
            // Either of the two rows with Id 0 can be absent without the other, so [Jobs] is
            // checked on its own and the Id is not inserted there twice.
            const bool bJobRowMissing = jobs.IsEOF();
            jobs.Close();
            if (bJobRowMissing) InsertDefaultRecordRow(CString(u"Jobs"), CString(u"JobID"), strOperation);
            // Only the Id is given here. The SaveJob call below finds this row and fills its other
            // columns.
            ExecuteSQL(CString(u"INSERT INTO [SpeechJob] ([SpeechJobID]) VALUES (0)"), strOperation);
            pDefault->SetId(0);
            // SaveSpeechJob edits the row just inserted and writes into it the values of a newly
            // constructed job.
            SaveJob(*pDefault, true);
        } else {
            try {
                UpdateSpeechJobFromQry(*pDefault, rs);
            } catch (const CDBException& e) {
                if (IsLoadError(e)) throw;
                // An unreadable default row is neither replaced nor written over: the default stays as it was.
                ReportRowLeftOut(strOperation, u"SpeechJob", 0, e.m_strError);
                return true;
            }
            rs.Close();
        }
        // The default is locked only after its last change and before others can reach it through
        // SetDefaultObject.
        pDefault->Lock();
        CSpeechJob::SetDefaultObject(pDefault);
        return true;
    } catch (...) {
        ReportCaughtError(strOperation);
        return false;
    }
}

// Sets the Id first, because the four list queries at the end use it. Name, description and dates
// are not set here; GetJobList takes them from [Jobs] afterwards. An exception from a list query
// passes to GetSpeechJobList, which decides whether to skip the job.
void CQelDbODBC::UpdateSpeechJobFromQry(CSpeechJob& job, CQrySpeechJob& rs)
{
    job.SetId(rs.m_SpeechJobID);
    job.SetEnableEmailReporting(rs.m_IsEmailReporting != FALSE);
    job.SetEnableDemographicInformation(rs.m_IsDemographicInformation != FALSE);
    job.SetEnableTextBasedAnalytics(rs.m_IsTextBasedAnalytics != FALSE);
    job.SetEnableRealTimeProcessing(rs.m_IsRealTimeProcessing != FALSE);
    job.SetEnableVoiceBiometryProcessing(rs.m_IsVoiceBiometryProcessing != FALSE);
    GetSpeechJobAnalyticsSettings(job.GetId(), job.GetAnalyticsSettings());
    GetSpeechJobWorkflow(job.GetId(), job.GetWorkflows());
    GetSpeechJobKeyWordGroups(job.GetId(), job.GetKeywordGroupIds());
    GetJobLinksSpeechSettings(job.GetId(), job.GetSpeechJobLinkIds());
}

// Replaces everything stored for the job except its [Jobs] row. When SaveJob calls it, this
// transaction runs inside the one opened there, so a failure here also undoes the [Jobs] row.
bool CQelDbODBC::SaveSpeechJob(CSpeechJob& job, bool /*bAllowIdZero*/)
{
    if (!CheckConnection()) return false;
    try {
        // The job's rows and all its lists are replaced together, or nothing of them changes.
        RunInTransaction(m_database, [&] {
            CQrySpeechJob rs(&m_database);
            rs.m_strFilter.Format(u"[SpeechJobID]=%ld", job.GetId());
            rs.Open();
            if (rs.IsEOF())
                rs.AddNew();
            else
                rs.Edit();
            // The Id is written from the job and not taken from this table, so that the row shares
            // its Id with the one in [Jobs].
            rs.m_SpeechJobID = job.GetId();
            rs.m_IsEmailReporting = job.IsEnableEmailReporting() ? TRUE : FALSE;
            rs.m_IsDemographicInformation = job.IsEnableDemographicInformation() ? TRUE : FALSE;
            rs.m_IsTextBasedAnalytics = job.IsEnableTextBasedAnalytics() ? TRUE : FALSE;
            rs.m_IsRealTimeProcessing = job.IsEnableRealTimeProcessing() ? TRUE : FALSE;
            rs.m_IsVoiceBiometryProcessing = job.IsEnableVoiceBiometryProcessing() ? TRUE : FALSE;
            rs.Update();
            rs.Close();
            // The lists are saved in turn and the first failure skips the rest. The throw then
            // undoes the [SpeechJob] row and the lists already replaced.
            if (!SaveSpeechJobWorkflow(job.GetId(), job.GetWorkflows()) ||
                !SaveSpeechJobAnalyticsSettings(job.GetId(), job.GetAnalyticsSettings()) ||
                !SaveSpeechJobKeyWordGroups(job.GetId(), job.GetKeywordGroupIds()) ||
                !SaveJobLinksSpeechSettings(job.GetId(), job.GetSpeechJobLinkIds()))
                throw CReportedFailure{};
        });
        return true;
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"SaveSpeechJob"));
        return false;
    }
}

void CQelDbODBC::GetSpeechJobKeyWordGroups(LONG nSpeechJobId, std::vector<LONG>& groupIds)
{
    CQrySpeechJobKeywordGroup rs(&m_database);
    rs.m_strFilter = JobFilter(nSpeechJobId);
    rs.Open();
    // Cleared only once the query is open, so a failing Open leaves the caller's list as it was.
    groupIds.clear();
    for (; !rs.IsEOF(); rs.MoveNext()) groupIds.push_back(rs.m_SpeechKeyWordGroupID);
    rs.Close();
}

// Replaces the job's groups as a whole: the delete statement, the row filter and the list go to
// SaveChildRows together, and the lambda fills one row for each group. With groups 4, 9 and 4, the
// second 4 is dropped because it would repeat the key.
bool CQelDbODBC::SaveSpeechJobKeyWordGroups(LONG nSpeechJobId, const std::vector<LONG>& groupIds)
{
    CString strDelete;
    strDelete.Format(u"DELETE FROM [SpeechJobKeyWordGroup] WHERE [SpeechJobID]=%ld", nSpeechJobId);
    // The key holds a group once per job.
    return SaveChildRows<CQrySpeechJobKeywordGroup>(*this, u"SaveSpeechJobKeyWordGroups", strDelete, JobFilter(nSpeechJobId),
                                                    FirstOccurrences(groupIds), [&](CQrySpeechJobKeywordGroup& rs, LONG nGroupId) {
                                                        rs.m_SpeechKeyWordGroupID = nGroupId;
                                                        rs.m_SpeechJobID = nSpeechJobId;
                                                    });
}

void CQelDbODBC::GetSpeechJobAnalyticsSettings(LONG nSpeechJobId, std::vector<CSpeechJobAnalyticsSetting>& settings)
{
    CQrySpeechJobAnalyticsSetting rs(&m_database);
    rs.m_strFilter = JobFilter(nSpeechJobId);
    rs.Open();
    settings.clear();
    // The query asks for no order, so the settings arrive in whatever order the database returns
    // them.
    for (; !rs.IsEOF(); rs.MoveNext()) {
        CSpeechJobAnalyticsSetting setting(rs.m_SpeechJobAnalyticType);
        setting.SetNumberOfOccurencesBeforeNotifyingAgent(rs.m_AmountOfOccurenceBeforeNotifyingAgent);
        setting.SetNumberOfOccurencesBeforeNotifyingSupervisor(rs.m_AmountOfOccurenceBeforeNotifyingSupervisor);
        setting.SetMinimum(rs.m_Min);
        setting.SetMaximum(rs.m_Max);
        setting.SetWeight(rs.m_Weight);
        settings.push_back(setting);
    }
    rs.Close();
}

bool CQelDbODBC::SaveSpeechJobAnalyticsSettings(LONG nSpeechJobId, const std::vector<CSpeechJobAnalyticsSetting>& settings)
{
    // The key holds one setting per analytics type: the first of a type is the one kept.
    std::vector<CSpeechJobAnalyticsSetting> vecKept;
    // Compares each setting with those already kept, so the order of first appearance is
    // preserved. Settings of types 2, 5 and 2 leave one of type 2 and one of type 5, and the
    // values of the second type 2 are dropped.
    for (const CSpeechJobAnalyticsSetting& setting : settings) {
        bool bSeen = false;
        for (const CSpeechJobAnalyticsSetting& kept : vecKept)
            bSeen = bSeen || kept.GetSpeechJobAnalyticsType() == setting.GetSpeechJobAnalyticsType();
        if (!bSeen) vecKept.push_back(setting);
    }
    CString strDelete;
    strDelete.Format(u"DELETE FROM [SpeechJobAnalyticsSetting] WHERE [SpeechJobID]=%ld", nSpeechJobId);
    return SaveChildRows<CQrySpeechJobAnalyticsSetting>(
        *this, u"SaveSpeechJobAnalyticsSettings", strDelete, JobFilter(nSpeechJobId), vecKept,
        [&](CQrySpeechJobAnalyticsSetting& rs, const CSpeechJobAnalyticsSetting& setting) {
            rs.m_SpeechJobID = nSpeechJobId;
            rs.m_SpeechJobAnalyticType = setting.GetSpeechJobAnalyticsType();
            rs.m_AmountOfOccurenceBeforeNotifyingAgent = setting.GetNumberOfOccurencesBeforeNotifyingAgent();
            rs.m_AmountOfOccurenceBeforeNotifyingSupervisor = setting.GetNumberOfOccurencesBeforeNotifyingSupervisor();
            rs.m_Min = setting.GetMinimum();
            rs.m_Max = setting.GetMaximum();
            // The row holds a float, so precision beyond that is lost when the weight is saved.
            rs.m_Weight = static_cast<float>(setting.GetWeight());
        });
}

// Collects link Ids only. The link objects are loaded by GetJobLinkList, and
// SaveJobLinksSpeechSettings looks them up by these Ids when the job is saved.
void CQelDbODBC::GetJobLinksSpeechSettings(LONG nSpeechJobId, std::vector<LONG>& linkIds)
{
    CQryJobLink rs(&m_database);
    rs.m_strFilter.Format(u"[Deleted] = 0 and [JobId] = %ld and [JobType] = %ld", nSpeechJobId,
                          static_cast<LONG>(CJob::JOBTYPE_SPEECH));
    rs.Open();
    linkIds.clear();
    for (; !rs.IsEOF(); rs.MoveNext()) linkIds.push_back(rs.m_JobLinkID);
    rs.Close();
}

// Older databases kept a speech job's name, dates and deleted flag in [SpeechJob] and had no [Jobs] rows for
// speech jobs: each is copied into [Jobs] under its own Id, once, while [Jobs] is empty.
void CQelDbODBC::ConvertSpeechJobsToJobs()
{
    const CString strOperation = QelDbOperationName(u"ConvertSpeechJobsToJobs");
    try {
        const CString strTable = FindConfigTable(m_database, CString(u"SpeechJob"));
        // A [Name] column in [SpeechJob] marks the older layout. Without it the INSERT below would
        // name a column that does not exist.
        if (strTable.IsEmpty() || !ConfigTableHasColumn(m_database, strTable, CString(u"Name"))) return;
        // Every row counts here, deleted ones and Id 0 included. A second copy into a filled table
        // could repeat Ids already in use.
        if (CountRows(m_database, u"SELECT COUNT(*) FROM [Jobs]") >= 1) return;
        // A table that holds only the default row with Id 0 has nothing to copy, as the INSERT
        // takes positive Ids alone.
        if (CountRows(m_database, u"SELECT COUNT(*) FROM [SpeechJob] WHERE [SpeechJobID] > 0") == 0) return;
        // The check above guarantees at least one positive Id, so the maximum is neither NULL nor
        // zero.
        const LONG nMaxId = CountRows(m_database, u"SELECT MAX([SpeechJobID]) FROM [SpeechJob]");
        // The copy and the raised numbering belong together. If the copy were kept without the
        // raise, the next load would find [Jobs] filled and return early, and new jobs could be
        // given Ids already taken. With 17 as the highest copied Id, numbering goes on above 17.
        RunInTransaction(m_database, [&] {
            const CDbDialect& dialect = m_database.GetConnection().GetDialect();
            m_database.ExecuteSQL(dialect.TranslateFragment(CString(
                u"INSERT INTO [Jobs] ([JobID], [Name], [Description], [Deleted], [CreationTime], [LastModificationTime], [Type]) "
                u"SELECT [SpeechJobID], [Name], [Description], [Deleted], [CreationTime], [LastModificationTime], 1 "
                u"FROM [SpeechJob] WHERE [SpeechJobID] > 0")));
            // New jobs are numbered above the copied Ids.
            for (const CString& strSql : dialect.RaiseIdentity(CString(u"Jobs"), CString(u"JobID"), nMaxId))
                m_database.ExecuteSQL(strSql);
        });
    } catch (...) {
        // The error is logged and not passed on, so GetJobList continues with what [Jobs] holds.
        LogCaughtError(strOperation);
    }
}
