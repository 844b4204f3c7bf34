// The own settings of the three kinds of contact-list job: one row per job under its job's Id. The loads and
// saves of the kinds differ only in their table and columns.
#include <memory>
#include <vector>

#include "model/jobs/contactlistjobemail.h"
#include "model/jobs/contactlistjobswitchcontactmode.h"
#include "model/jobs/contactlistjobupdatedata.h"
#include "platform/carray.h"
#include "server/configdb/qeldbodbc.h"
#include "server/configdb/qrylistsjobsemail.h"
#include "server/configdb/qrylistsjobsswitchcontactmode.h"
#include "server/configdb/qrylistsjobsupdatedata.h"
#include "tevcmn/statictools.h"

namespace {

// The markers of UpdateFields for the field sets other than named fields (a vertical tab, then the name).
constexpr const char16_t* kUpdateAll = u"\v<all>";
constexpr const char16_t* kUpdateDynamic = u"\v<dynamic>";
constexpr const char16_t* kUpdateExport = u"\v<export>";
// TelIncludeSettings of a mailing job: no telephony contacts, all of them, those with the listed results.
constexpr LONG kTelNone = 0;
constexpr LONG kTelAll = 1;
constexpr LONG kTelWithResults = 2;

// Everything that sets one kind of job apart: its type number in [Jobs], the operation names for
// error messages, and the two functions that copy between a row and a job. LoadListJobs and
// SaveListJob take all differences from it, so they need no branches per kind.
template <class TJob, class TQry>
struct CListJobKind {
    LONG m_nJobType;
    const char16_t* m_pszLoad;
    const char16_t* m_pszSave;
    // Called with the recordset standing on a row; it fills in settings only, as LoadListJobs sets
    // the Id.
    void (*m_pfnLoad)(const TQry& rs, TJob& job);
    // Called between AddNew or Edit and Update, so it just assigns columns and must not move or
    // update the recordset.
    void (*m_pfnSave)(TQry& rs, const TJob& job);
};

// ---- Mailing jobs ----

void LoadEmail(const CQryListsJobsEmail& rs, CContactListJobEmail& job)
{
    CContactListMailingParameters& parameters = job.GetMailingParameters();
    // One column carries both the type and the number of the mail: 0 is the invitation, any other
    // value the reminder of that number. A 3 thus becomes a reminder with mail number 3.
    parameters.m_nType = rs.m_EmailType != 0 ? CContactListMailingParameters::MAILTYPE_REMINDER
                                             : CContactListMailingParameters::MAILTYPE_INVITATION;
    parameters.m_nMailNumber = rs.m_EmailType;
    parameters.m_nNumberOfMails = rs.m_MaxNrOfMails;
    parameters.SetTimeSinceLastReminderMinutes(rs.m_MinTimeSinceLastCall);
    parameters.m_bIncludeTelephonyContacts = rs.m_TelIncludeSettings > 0;
    // Only setting 2 brings a filter. With 1 the results text is left unread, and the filter stays
    // as the new job has it.
    if (rs.m_TelIncludeSettings == kTelWithResults) parameters.SetFromFilterResultsText(rs.m_TelIncludeResults);
}

void SaveEmail(CQryListsJobsEmail& rs, const CContactListJobEmail& job)
{
    const CContactListMailingParameters& parameters = job.GetMailingParameters();
    // The reverse of LoadEmail: an invitation is written as 0 whatever its mail number, so a
    // reminder needs a number other than 0 to come back as a reminder.
    rs.m_EmailType = parameters.m_nType == CContactListMailingParameters::MAILTYPE_REMINDER ? parameters.m_nMailNumber : 0;
    rs.m_MaxNrOfMails = parameters.m_nNumberOfMails;
    rs.m_MinTimeSinceLastCall = parameters.GetTimeSinceLastReminderMinutes();
    // An empty filter stands for all telephony contacts, so a job that includes them gets 1
    // without a filter and 2 with one.
    if (!parameters.m_bIncludeTelephonyContacts)
        rs.m_TelIncludeSettings = kTelNone;
    else
        rs.m_TelIncludeSettings = parameters.m_filterResults.empty() ? kTelAll : kTelWithResults;
    rs.m_TelIncludeResults = parameters.GetFilterResultsText();
}

// ---- Data-update jobs ----

void LoadUpdateData(const CQryListsJobsUpdateData& rs, CContactListJobUpdateData& job)
{
    // Set ahead of the early return below, so that a job that updates no fields still gets its add
    // count.
    job.SetAddCount(rs.m_AddCount);
    if (rs.m_UpdateFields.IsEmpty()) {
        job.SetFieldUpdateType(CContactListJobUpdateData::FieldUpdateNone);
        return;
    }
    CStringArray arrFields;
    // The text is a list split at carriage returns: Name, a carriage return and City give two
    // entries.
    CStaticTools::ReadStringSeparatorString(rs.m_UpdateFields, u'\r', arrFields);
    // Only the first entry is tested for a marker, ignoring case. The leading vertical tab of the
    // markers keeps a field with an otherwise equal name from being taken for one.
    const CString strFirst = arrFields.GetSize() > 0 ? arrFields[0] : CString();
    if (strFirst.CompareNoCase(kUpdateAll) == 0) {
        job.SetFieldUpdateType(CContactListJobUpdateData::FieldUpdateAll);
    } else if (strFirst.CompareNoCase(kUpdateDynamic) == 0) {
        job.SetFieldUpdateType(CContactListJobUpdateData::FieldUpdateDynamic);
    } else if (strFirst.CompareNoCase(kUpdateExport) == 0) {
        job.SetFieldUpdateType(CContactListJobUpdateData::FieldUpdateExport);
    } else {
        std::vector<CString> vecFields;
        for (INT_PTR i = 0; i < arrFields.GetSize(); ++i) vecFields.push_back(arrFields[i]);
        job.SetUpdateFields(std::move(vecFields));
    }
}

void SaveUpdateData(CQryListsJobsUpdateData& rs, const CContactListJobUpdateData& job)
{
    rs.m_AddCount = job.GetAddCount();
    switch (job.GetFieldUpdateType()) {
    case CContactListJobUpdateData::FieldUpdateNone: rs.m_UpdateFields.Empty(); break;
    case CContactListJobUpdateData::FieldUpdateAll: rs.m_UpdateFields = kUpdateAll; break;
    case CContactListJobUpdateData::FieldUpdateDynamic: rs.m_UpdateFields = kUpdateDynamic; break;
    case CContactListJobUpdateData::FieldUpdateExport: rs.m_UpdateFields = kUpdateExport; break;
    // Named fields, joined in their order with a carriage return between them. No names at all
    // give an empty text, which LoadUpdateData reads as FieldUpdateNone.
    default: {
        const std::vector<CString>& vecFields = job.GetUpdateFields();
        CString strFields;
        for (size_t i = 0; i < vecFields.size(); ++i) {
            if (i > 0) strFields += u'\r';
            strFields += vecFields[i];
        }
        rs.m_UpdateFields = strFields;
        break;
    }
    }
}

// ---- Contact-mode switch jobs ----

void LoadSwitch(const CQryListsJobsSwitchContactMode& rs, CContactListJobSwitchContactMode& job)
{
    job.SetSwitchContactModeType(rs.m_SwitchContactModeType);
    job.SetWebIncludeMailedNoReply(rs.m_WebIncludeMailedNoReply != FALSE);
    job.SetWebIncludeAbandoned(rs.m_WebIncludeAbandoned != FALSE);
    job.SetTelIncludeOptions(rs.m_TelIncludeSettings);
    job.SetCalledResultsText(rs.m_TelIncludeCalledResults);
}

void SaveSwitch(CQryListsJobsSwitchContactMode& rs, const CContactListJobSwitchContactMode& job)
{
    rs.m_SwitchContactModeType = job.GetSwitchContactModeType();
    rs.m_WebIncludeMailedNoReply = job.IsWebIncludeMailedNoReply() ? TRUE : FALSE;
    rs.m_WebIncludeAbandoned = job.IsWebIncludeAbandoned() ? TRUE : FALSE;
    rs.m_TelIncludeSettings = job.GetTelIncludeOptions();
    rs.m_TelIncludeCalledResults = job.GetCalledResultsText();
}

const CListJobKind<CContactListJobEmail, CQryListsJobsEmail> kEmailKind = {
    CJob::JOBTYPE_LIST_EMAIL, u"GetListJobEmailList", u"SaveListJobEmail", &LoadEmail, &SaveEmail};
const CListJobKind<CContactListJobUpdateData, CQryListsJobsUpdateData> kUpdateDataKind = {
    CJob::JOBTYPE_LIST_UPDATE_DATA, u"GetListJobUpdateData", u"SaveListJobUpdateData", &LoadUpdateData, &SaveUpdateData};
const CListJobKind<CContactListJobSwitchContactMode, CQryListsJobsSwitchContactMode> kSwitchKind = {
    CJob::JOBTYPE_LIST_SWITCH_CONTACT_MODE, u"GetListJobSwitchContactMode", u"SaveListJobSwitchContactMode", &LoadSwitch,
    &SaveSwitch};

// Empties the kind's view (its jobs leave the job registry too) and registers one job per row whose [Jobs]
// row is of the kind and not deleted. Name and dates come later, from [Jobs].
template <class TJob, class TQry>
bool LoadListJobs(CQelDbODBC& db, const CListJobKind<TJob, TQry>& kind)
{
    // Checked before the view is emptied, so without a connection the jobs already loaded stay.
    if (!db.CheckConnection()) return false;
    try {
        // From here on a failure returns false with the view empty or holding just the rows read
        // so far; the earlier jobs are not put back.
        TJob::RemoveAll(true);
        TQry rs(&db.GetDatabase());
        rs.m_strFilter.Format(u"[JobID] IN (SELECT [JobID] FROM [Jobs] WHERE [Deleted]=0 AND [JobID]>0 AND [Type]=%d)",
                              static_cast<int>(kind.m_nJobType));
        rs.Open();
        for (; !rs.IsEOF(); rs.MoveNext()) {
            // A new object for each row, since its pointer is handed to the registry. Id and
            // settings are filled in before Add, so that no half-filled job is registered.
            auto pJob = std::make_shared<TJob>();
            pJob->SetId(rs.m_JobID);
            kind.m_pfnLoad(rs, *pJob);
            TJob::Add(pJob, true);
        }
        rs.Close();
        return true;
    } catch (...) {
        db.ReportCaughtError(QelDbOperationName(kind.m_pszLoad));
        return false;
    }
}

template <class TJob, class TQry>
bool SaveListJob(CQelDbODBC& db, const CListJobKind<TJob, TQry>& kind, const TJob& job)
{
    if (!db.CheckConnection()) return false;
    try {
        TQry rs(&db.GetDatabase());
        rs.FilterByJobID(job.GetId());
        rs.Open();
        // The first save of a job finds no row and adds one; later saves edit that row, which
        // keeps one row per job.
        if (rs.IsEOF())
            rs.AddNew();
        else
            rs.Edit();
        // Columns are assigned after AddNew or Edit, as in MFC: those calls prepare the edit, and
        // Update writes what was assigned since. The Id matters for a new row, which has none yet.
        rs.m_JobID = job.GetId();
        kind.m_pfnSave(rs, job);
        rs.Update();
        rs.Close();
        return true;
    } catch (...) {
        db.LogCaughtError(QelDbOperationName(kind.m_pszSave));
        return false;
    }
}

}  // namespace

bool CQelDbODBC::GetListJobEmailList() { return LoadListJobs(*this, kEmailKind); }
bool CQelDbODBC::SaveListJobEmail(CContactListJobEmail& job) { return SaveListJob(*this, kEmailKind, job); }
bool CQelDbODBC::GetListJobUpdateData() { return LoadListJobs(*this, kUpdateDataKind); }
bool CQelDbODBC::SaveListJobUpdateData(CContactListJobUpdateData& job) { return SaveListJob(*this, kUpdateDataKind, job); }
bool CQelDbODBC::GetListJobSwitchContactMode() { return LoadListJobs(*this, kSwitchKind); }
bool CQelDbODBC::SaveListJobSwitchContactMode(CContactListJobSwitchContactMode& job)
{
    return SaveListJob(*this, kSwitchKind, job);
}
