// Projects in the configuration database: the project's row, its parameters and next routes (kept by other
// programs, read only here) and its callback shifts. A project whose row holds no callback options yet
// takes the default project's settings once and is saved with them. The task a project serves is kept only
// when the task is compatible with the project.
#include <memory>

#include "infra/log/applog.h"
#include "model/contacts/callbackoptions.h"
#include "model/tasks/project.h"
#include "model/tasks/task.h"
#include "server/base/qelmessages.h"
#include "server/configdb/configrecord.h"
#include "server/configdb/qeldbodbc.h"
#include "server/configdb/qryparameter.h"
#include "server/configdb/qryproject.h"
#include "server/configdb/qryprojectnextroutes.h"

bool CQelDbODBC::GetProjectList()
{
    if (!m_bConnected) return false;
    const CString strOperation = QelDbOperationName(u"GetProjectList");
    try {
        // The registry is emptied before the first query, so a failure further down leaves it
        // without the earlier projects.
        CProject::EraseAll();
        // The default project first: projects without stored callback options take its settings.
        CQryProject rs(&m_database);
        rs.m_strFilter = CString(u"[ProjectID]=0");
        rs.Open();
        auto pDefault = std::make_shared<CProject>();
        // A database without a default row gets one now: the row is inserted first, then
        // SaveProject fills it from a newly built project. The record set is closed beforehand
        // because it is opened again below with another filter.
        if (rs.IsEOF()) {
            rs.Close();
            InsertDefaultRecordRow(CString(u"Projects"), CString(u"ProjectID"), strOperation);
            pDefault->SetId(0);
            SaveProject(*pDefault, true);
        } else {
            UpdateProjectFromQry(*pDefault, rs);
            rs.Close();
        }
        // Locked once its settings are complete and before it is published as the default that
        // other projects copy from.
        pDefault->Lock();
        CProject::SetDefaultObject(pDefault);

        // The default row was read above and is kept out by its Id, so that it is not registered
        // as an ordinary project.
        rs.m_strFilter = CString(u"[Deleted]=0 And [ProjectID]>0");
        rs.Open();
        for (; !rs.IsEOF(); rs.MoveNext()) {
            auto pProject = std::make_shared<CProject>();
            // Relies on the default object set above: a row without callback options copies from
            // it, and is saved again while this loop is still reading.
            UpdateProjectFromQry(*pProject, rs);
            CProject::Add(pProject, true);
        }
        rs.Close();
        return true;
    } catch (...) {
        ReportCaughtError(strOperation);
        return false;
    }
}

// Reads one project afresh without registering it. An Id without a row still returns true and
// leaves pProject as the caller passed it, so the caller must look at the pointer too. The filter
// does not test the deleted flag, so a deleted project is returned as well.
bool CQelDbODBC::GetProject(LONG nProjectId, std::shared_ptr<CProject>& pProject, CString* pstrError)
{
    if (!CheckConnection()) return false;
    try {
        CQryProject rs(&m_database);
        rs.m_strFilter.Format(u"[ProjectID]=%ld", nProjectId);
        rs.Open();
        if (!rs.IsEOF()) {
            pProject = std::make_shared<CProject>();
            UpdateProjectFromQry(*pProject, rs);
        }
        rs.Close();
        return true;
    } catch (const CDBException& e) {
        // The error text goes back to the caller in place of a log entry; a caller that passes no
        // string learns just that the read failed.
        if (pstrError) *pstrError = FormatMessageId(IDS_DATABASE_ERROR_IN, e.m_strError, QelDbOperationName(u"GetProject"));
    } catch (...) {
        if (pstrError) *pstrError = FormatMessageId(IDS_UNKNOWN_ERROR_IN, QelDbOperationName(u"GetProject"));
    }
    return false;
}

void CQelDbODBC::UpdateProjectFromQry(CProject& project, CQryProject& rs)
{
    // A row without callback options (written by an older version) starts from the default project.
    bool bSaveAfter = false;
    // An empty options column decides for the whole group of settings: the call limit, no-answer
    // time and detection flags of such a row are not read either.
    const bool bNoOptions = rs.m_ProjectCallBackOptions.IsEmpty();
    if (bNoOptions) {
        if (std::shared_ptr<const CProject> pDefault = CProject::GetDefaultObject()) {
            project.CopySettingsFrom(*pDefault);
            // The default project itself is not saved back from here; without a default object
            // nothing was copied, so there is nothing to store.
            bSaveAfter = rs.m_ProjectID != 0;
        }
    }
    // Set after the copy from the default, so that the row's own identity, texts and deleted flag
    // are what the project ends up with.
    project.SetId(rs.m_ProjectID);
    project.SetVxDesignProjectId(rs.m_KvProjectID);
    project.SetName(rs.m_ProjectName);
    project.SetDescription(rs.m_Description);
    project.SetDeleted(rs.m_Deleted != FALSE);
    if (!bNoOptions) {
        project.SetMaxSimultaneousCalls(rs.m_MaxSimultaneousCalls);
        const std::shared_ptr<const CCallbackOptions> pCurrent = project.GetCallbackOptions();
        // The project hands out its options as const, so a copy is changed and put in their place;
        // a project without options starts from new ones.
        auto pOptions = pCurrent ? std::make_shared<CCallbackOptions>(*pCurrent) : std::make_shared<CCallbackOptions>();
        pOptions->ReadResultSettings(rs.m_ProjectCallBackOptions);
        pOptions->SetForceUnusedContacts(rs.m_IsForceUnusedContacts != FALSE);
        pOptions->SetForceUnusedContactsLevel(rs.m_ForceUnusedContactsLevel);
        pOptions->SetNoFreshCallsOutsideShifts(rs.m_NoFreshCallsOutsideShifts != FALSE);
        CShiftArray arrShifts;
        // When the shifts cannot be read, the options keep the shifts they had before.
        if (GetCallBackShifts(kNoShiftOwner, kNoShiftOwner, project.GetId(), arrShifts)) pOptions->SetShifts(arrShifts);
        pOptions->SetCallbackScript(rs.m_ProjectCallBackScript);
        project.SetCallbackOptions(pOptions);
        project.SetNoAnswerTime(rs.m_NoAnswerTime);
        project.SetDetectAnsweringMachine(rs.m_AnswerMachineDetection != FALSE);
        project.SetFaxDetection(rs.m_FaxDetection != FALSE);
    }

    CQryParameter parameters(&m_database);
    // The project's Id must be set by now, as this filter and the one for the routes are built
    // from it.
    parameters.m_strFilter.Format(u"[ProjectID] = %d", project.GetId());
    parameters.m_strSort = CString(u"[ParameterID]");
    parameters.Open();
    for (; !parameters.IsEOF(); parameters.MoveNext())
        project.AddParameter(std::make_shared<CProjectParameter>(parameters.m_ParameterID, parameters.m_ParameterName,
                                                                 parameters.m_ParameterDefault));
    parameters.Close();

    CQryProjectNextRoutes routes(&m_database);
    routes.m_strFilter.Format(u"[ProjectID] = %d", project.GetId());
    routes.m_strSort = CString(u"[ProjectNextRouteID]");
    routes.Open();
    for (; !routes.IsEOF(); routes.MoveNext()) project.AddNextRouteId(routes.m_NextRouteID);
    routes.Close();

    // The task is kept only when it serves the project; a task that is gone leaves the link as it was.
    const LONG nTaskId = rs.m_ScriptID;
    // The link is checked after the settings, parameters and routes are in place, so that the
    // check sees the project as loaded. An incompatible task is not set, and the refusal is logged
    // with both Ids and names.
    if (std::shared_ptr<const CTask> pTask = CTasks::GetObject(nTaskId)) {
        CString strError;
        if (project.CheckCompatibility(nTaskId, &strError)) {
            project.SetTaskId(nTaskId);
        } else if (CAppLog* pLog = GetAppLog()) {
            pLog->LogError(u"Task %ld (%s) is not compatible with project %ld (%s) - The project target will be reset. Error: %s",
                           nTaskId, pTask->IsDeleted() ? CString() : pTask->GetName(), project.GetId(), project.GetName(),
                           strError);
        }
    }
    // Done last, so that the row is stored with the settings taken from the default and with the
    // outcome of the task check. Its options column is then filled, and the next load reads the
    // row's own values.
    if (bSaveAfter) SaveProject(project, false);
}

bool CQelDbODBC::SaveProject(CProject& project, bool bAllowIdZero)
{
    if (!m_bConnected) return false;
    // The row always holds options: a project without them is saved with the defaults.
    std::shared_ptr<const CCallbackOptions> pOptions = project.GetCallbackOptions();
    if (!pOptions) pOptions = std::make_shared<CCallbackOptions>();
    try {
        CQryProject rs(&m_database);
        // The flag is the reverse of the parameter: the default project, saved with bAllowIdZero
        // true, passes false and may keep Id 0, while other saves demand a positive Id.
        SavePlainRecord(rs, project, u"ProjectID", &CQryProject::m_ProjectID, !bAllowIdZero, [&](CQryProject& row) {
            row.m_KvProjectID = project.GetVxDesignProjectId();
            row.m_ProjectName = project.GetName();
            row.m_Description = project.GetDescription();
            row.m_MaxSimultaneousCalls = project.GetMaxSimultaneousCalls();
            row.m_ProjectCallBackOptions = pOptions->FormatResultSettings();
            row.m_IsForceUnusedContacts = pOptions->GetForceUnusedContacts() ? TRUE : FALSE;
            row.m_ForceUnusedContactsLevel = pOptions->GetForceUnusedContactsLevel();
            row.m_ProjectCallBackScript = pOptions->GetCallbackScript();
            row.m_NoFreshCallsOutsideShifts = pOptions->GetNoFreshCallsOutsideShifts() ? TRUE : FALSE;
            row.m_NoAnswerTime = project.GetNoAnswerTime();
            row.m_AnswerMachineDetection = project.GetDetectAnsweringMachine() ? TRUE : FALSE;
            row.m_FaxDetection = project.GetFaxDetection() ? TRUE : FALSE;
            row.m_ScriptID = project.GetTaskId();
            // The condition groups as (bAllowIdZero or deleted), so the default project's row is
            // marked deleted as well. GetProjectList still finds it, since it looks for that row
            // by Id alone.
            row.m_Deleted = bAllowIdZero || project.IsDeleted() ? TRUE : FALSE;
        });
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"SaveProject"));
        return false;
    }
    // A plan that could not be stored is a failed save (reported by the shift save).
    return SaveCallBackShifts(kNoShiftOwner, kNoShiftOwner, project.GetId(), pOptions);
}
