// Job links in the configuration database: the links of every job type, the settings of speech job links
// with their recordings (kept as an object group), and the links of one speech job kept in step with it.
#include <memory>
#include <vector>

#include "db/dialect.h"
#include "model/core/objecttype.h"
#include "model/jobs/job.h"
#include "model/jobs/joblink.h"
#include "model/jobs/speechjoblink.h"
#include "server/configdb/configrecord.h"
#include "server/configdb/objectgroupids.h"
#include "server/configdb/qeldbodbc.h"
#include "server/configdb/qryjoblink.h"
#include "server/configdb/qryjoblinkspeechsettings.h"
#include "tevcmn/statictools.h"

namespace {

// Loads job links from the database into the in-memory registries and writes them back. A load
// empties both registries, updates old target types and then walks the [JobLink] rows; a speech
// link has its settings and recordings read before it is registered. A save writes the link's row
// first and, for a speech link, its settings row and recording group inside the same transaction.
// Replacing the links of one speech job clears their settings as a set and then sends each listed
// link through the normal save. The bool methods catch exceptions and return false, while the void
// helpers let them pass to their caller.
const CObjectColumns<CQryJobLink> kJobLinkColumns = {u"JobLinkID", &CQryJobLink::m_JobLinkID, &CQryJobLink::m_Deleted,
                                                     &CQryJobLink::m_CreationTime, &CQryJobLink::m_LastModificationTime};

// A link's period bound: a stored date on or before 1900-01-01 00:00:00 stands for none.
COleDateTime PeriodBound(const COleDateTime& odtStored)
{
    // The comparison is strict: a stored 1900-01-01 00:00:00 gives a null bound, 1900-01-02 is
    // kept. A date that is null or invalid fails the status test and comes out as null too.
    if (odtStored.GetStatus() == COleDateTime::valid && odtStored > COleDateTime(1900, 1, 1, 0, 0, 0)) return odtStored;
    COleDateTime odtNone;
    odtNone.SetStatus(COleDateTime::null);
    return odtNone;
}

}  // namespace

bool CQelDbODBC::GetJobLinkList()
{
    const CString strOperation = QelDbOperationName(u"GetJobLinkList");
    if (!CheckConnection()) return false;
    try {
        // Both registries are emptied before a row is read, so a link deleted in the database does
        // not survive a reload. A load that fails later leaves only the links added up to that
        // point.
        CSpeechJobLink::RemoveAll(true);
        CJobLinks::EraseAll();
        // Has to run before the query below, which copies [ObjectType] into the links as it is
        // stored.
        ConvertSpeechJobTypeIds543();
        CQryJobLink rs(&m_database);
        rs.m_strFilter = CString(u"[Deleted]=0 And [JobLinkID]>0");
        rs.Open();
        for (; !rs.IsEOF(); rs.MoveNext()) {
            // The job type picks both the class and the registry. A row whose type is neither
            // speech nor in the list range matches no branch and is skipped without a report.
            if (rs.m_JobType == CJob::JOBTYPE_SPEECH) {
                auto pLink = std::make_shared<CSpeechJobLink>();
                UpdateJobLinkFromQry(*pLink, rs);
                try {
                    GetSpeechJobLinkSettings(*pLink);
                } catch (const CDBException& e) {
                    // An error that IsLoadError accepts ends the whole load through the outer
                    // handler; another database error costs only this link. As the link is added
                    // after its settings are read, a half-filled one is not registered.
                    if (IsLoadError(e)) throw;
                    ReportRowLeftOut(strOperation, u"JobLink", rs.m_JobLinkID, e.m_strError);
                    continue;
                }
                CSpeechJobLink::Add(pLink, true);
            } else if (rs.m_JobType >= CJob::JOBTYPE_LIST_TELEPHONY && rs.m_JobType <= CJob::JOBTYPE_LIST_SWITCH_CONTACT_MODE) {
                auto pLink = std::make_shared<CJobLink>();
                UpdateJobLinkFromQry(*pLink, rs);
                CJobLinks::Add(pLink, true);
            }
        }
        rs.Close();
        return true;
    } catch (...) {
        ReportCaughtError(strOperation);
        return false;
    }
}

// Has to run before GetSpeechJobLinkSettings, which finds its row by the link's Id.
void CQelDbODBC::UpdateJobLinkFromQry(CJobLink& link, CQryJobLink& rs)
{
    ReadObjectRecord(rs, link, kJobLinkColumns);
    link.SetJobType(rs.m_JobType);
    link.SetJobId(rs.m_JobId);
    link.SetTargetObjectType(rs.m_ObjectType);
    link.SetTargetObjectId(rs.m_ObjectId);
    link.SetNotificationRecipients(rs.m_NotificationRecipients);
}

// Older databases named the speech job as target by the object type 39.
void CQelDbODBC::ConvertSpeechJobTypeIds543()
{
    // A converted row no longer matches the condition, so repeating this at each load changes
    // nothing more.
    CString strSql;
    strSql.Format(u"UPDATE [JobLink] SET [ObjectType]=%d WHERE [ObjectType]=39", static_cast<int>(EObjectType::SpeechJob));
    ExecuteSQL(strSql, QelDbOperationName(u"ConvertSpeechJobTypeIds543"));
}

// A link without a settings row keeps the values it was constructed with. Exceptions are left to
// GetJobLinkList, which decides between skipping the link and ending the load.
void CQelDbODBC::GetSpeechJobLinkSettings(CSpeechJobLink& link)
{
    CQryJobLinkSpeechSettings rs(&m_database);
    rs.m_strFilter.Format(u"[JobLinkID] = %ld", link.GetId());
    rs.Open();
    if (!rs.IsEOF()) {
        link.SetStartTime(PeriodBound(rs.m_StartDateUTC));
        link.SetEndTime(PeriodBound(rs.m_EndDateUTC));
        link.SetPercentageToAnalyze(rs.m_PercentageToAnalyze);
        link.SetTimeBetweenProcessingAndDelete(rs.m_TimeBetweenProcessingAndDelete);
        link.ClearRecordingIds();
        // SaveSpeechJobLinkSettings stores -1 for a link without recordings. NULL is read the same
        // way, and in both cases the list stays empty.
        if (!rs.IsFieldNull(&rs.m_RecordingObjectGroupID) && rs.m_RecordingObjectGroupID != -1) {
            std::vector<LONG> vecRecordingIds;
            GetObjectGroup(rs.m_RecordingObjectGroupID, vecRecordingIds);
            for (LONG nRecordingId : vecRecordingIds) link.AddRecordingId(nRecordingId);
        }
    }
    rs.Close();
}

bool CQelDbODBC::SaveJobLink(CJobLink& link)
{
    if (!CheckConnection()) return false;
    try {
        // The link's row and its speech settings are kept together or not at all.
        RunInTransaction(m_database, [&] {
            CRecordSaveRule rule;
            rule.m_bPositiveIdOnly = false;
            rule.m_bNewWhenIdNegative = true;
            CQryJobLink rs(&m_database);
            SaveObjectRecord(rs, link, kJobLinkColumns, rule, [&](CQryJobLink& row) {
                row.m_Name = link.GetName();
                row.m_Description = link.GetDescription();
                row.m_JobType = link.GetJobType();
                row.m_JobId = link.GetJobId();
                row.m_ObjectType = link.GetTargetObjectType();
                row.m_ObjectId = link.GetTargetObjectId();
                row.m_NotificationRecipients = link.GetNotificationRecipients();
            });
            // Leaving the lambda here ends the transaction body normally, so a link of another
            // type is kept with its row alone.
            if (link.GetJobType() != CJob::JOBTYPE_SPEECH) return;
            if (auto* pSpeech = dynamic_cast<CSpeechJobLink*>(&link)) {
                // The settings row is keyed by the link's Id, so the link's row has to be saved
                // before it. A false return alone would let the transaction keep that row; the
                // throw makes it roll back.
                if (!SaveSpeechJobLinkSettings(*pSpeech)) throw CReportedFailure{};
            }
        });
        return true;
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"SaveJobLink"));
        return false;
    }
}

bool CQelDbODBC::SaveSpeechJobLinkSettings(CSpeechJobLink& link)
{
    if (!CheckConnection()) return false;
    try {
        CQryJobLinkSpeechSettings rs(&m_database);
        rs.m_strFilter.Format(u"[JobLinkID]=%ld", link.GetId());
        rs.Open();
        LONG nOldGroupId = -1;
        if (rs.IsEOF()) {
            rs.AddNew();
            rs.m_JobLinkID = link.GetId();
        } else {
            // The old group's Id is taken now because the field is overwritten below. A new row or
            // a NULL leaves it at -1, meaning there is no group to empty.
            if (!rs.IsFieldNull(&rs.m_RecordingObjectGroupID)) nOldGroupId = rs.m_RecordingObjectGroupID;
            rs.Edit();
        }
        // The recordings go into a fresh group; the previous group is emptied, so that no member is left
        // behind that nothing refers to.
        const LONG nGroupId = link.GetRecordingIds().empty() ? -1 : CObjectGroupIds::GetNext(*this);
        // With old group 12, new group 40 and recordings 5 and 7, group 12 is saved empty, the row
        // is pointed at 40, and 5 and 7 are then saved under 40.
        if (nOldGroupId != -1 && !SaveObjectGroup(nOldGroupId, {})) throw CReportedFailure{};
        rs.m_RecordingObjectGroupID = nGroupId;
        rs.m_StartDateUTC = link.GetStartTime();
        rs.m_EndDateUTC = link.GetEndTime();
        rs.m_PercentageToAnalyze = static_cast<float>(link.GetPercentageToAnalyze());
        rs.m_TimeBetweenProcessingAndDelete = link.GetTimeBetweenProcessingAndDelete();
        rs.Update();
        rs.Close();
        if (nGroupId != -1 && !SaveObjectGroup(nGroupId, link.GetRecordingIds())) throw CReportedFailure{};
        return true;
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"SaveSpeechJobLinkSettings"));
        return false;
    }
}

// Opens no transaction of its own. SaveSpeechJob calls it inside one, and that is what brings the
// deleted rows back when a later link fails to save.
bool CQelDbODBC::SaveJobLinksSpeechSettings(LONG nSpeechJobId, const std::vector<LONG>& linkIds)
{
    if (!CheckConnection()) return false;
    try {
        const CDbDialect& dialect = m_database.GetConnection().GetDialect();
        const LONG nSpeech = CJob::JOBTYPE_SPEECH;
        CString strSql;
        // Names as the table spells them ([JobLink].[JobId]): PostgreSQL tells their case apart.
        // The recording groups and settings rows of the job's links go; the links the list names are saved
        // again below and get them anew.
        strSql.Format(u"DELETE FROM [ObjectGroup] WHERE [ObjectGroupID] IN (SELECT [A].[RecordingObjectGroupID] "
                      u"FROM [JobLinkSpeechSettings] [A] INNER JOIN [JobLink] [B] ON ([B].[JobLinkID] = [A].[JobLinkID]) "
                      u"WHERE [B].[JobId] = %ld)",
                      nSpeechJobId);
        // Goes first because the subquery finds the groups through [JobLinkSpeechSettings]; once
        // those rows are gone the group Ids are lost.
        m_database.ExecuteSQL(dialect.TranslateFragment(strSql));
        strSql.Format(u"DELETE FROM [JobLinkSpeechSettings] WHERE [JobLinkID] IN (SELECT [A].[JobLinkID] "
                      u"FROM [JobLinkSpeechSettings] [A] INNER JOIN [JobLink] [B] ON ([B].[JobLinkID] = [A].[JobLinkID]) "
                      u"WHERE [B].[JobId] = %ld AND [B].[JobType] = %ld)",
                      nSpeechJobId, nSpeech);
        m_database.ExecuteSQL(dialect.TranslateFragment(strSql));
        strSql.Format(u"UPDATE [JobLink] SET [Deleted] = 1 WHERE [JobId]=%ld AND [JobType] = %ld", nSpeechJobId, nSpeech);
        // An empty list adds no condition, as standard SQL has no empty IN list, and all speech
        // links of the job are then flagged. For links 3 and 5 the statement ends in IN (3,5),
        // which spares those two.
        if (!linkIds.empty())
            strSql.AppendFormat(u" AND NOT [JobLinkID] IN (%s)", CStaticTools::WriteStringSeparatorVectorLong(linkIds, u',').GetString());
        m_database.ExecuteSQL(dialect.TranslateFragment(strSql));
        for (LONG nLinkId : linkIds) {
            // The list carries Ids only; the content to save comes from the registry. An Id the
            // registry does not hold is passed over and does not fail the save.
            std::shared_ptr<const CSpeechJobLink> pLink = CSpeechJobLink::GetObject(nLinkId, false);
            if (!pLink) continue;
            // The registered object is const and SaveJobLink takes a reference it may change, so a
            // copy is saved.
            CSpeechJobLink link(*pLink);
            if (!SaveJobLink(link)) throw CReportedFailure{};
        }
        return true;
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"SaveJobLinksSpeechSettings"));
        return false;
    }
}
