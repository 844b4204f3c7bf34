/*
 * Runs the start-up load of the configuration by walking a constant table whose rows name one or
 * two load functions of the database interface. Run drives up to MAX_LOADING_PASSES passes and
 * decides between a repair, another pass and an end; RunPass performs one pass, and Load makes a
 * single call and records the name of the step that failed. The host supplies the stop request,
 * the preparation, the repair run and the two special steps, so the control flow here depends on
 * its answers. m_strFailedStep carries the failure from RunPass up to the give-up line.
 */
#include "server/app/configloader.h"

#include "infra/log/applog.h"
#include "server/configdb/qeldb.h"

namespace {

using L = CConfigurationLoader;

// Row order is load order. A special kind leaves both function pointers null because RunPass
// branches on the kind before it would call them, and its row text still serves as log line and as
// the name of a failed step.
const L::CStep s_steps[] = {
    {u"Startup: Loading skills ...", true, L::StepLoad, &IQelDb::GetSkillList, nullptr},
    {u"Startup: Loading call result templates ...", true, L::StepLoad, &IQelDb::GetCallResultsTemplateList, nullptr},
    {u"Startup: Loading tasks ...", false, L::StepLoad, &IQelDb::GetTaskList, nullptr},
    {u"Startup: Loading outbound groups ...", true, L::StepLoad, &IQelDb::GetOutboundGroupList, nullptr},
    {u"Startup: Loading pauses ...", true, L::StepLoad, &IQelDb::GetPauseList, nullptr},
    {u"Startup: Loading agents ...", true, L::StepLoad, &IQelDb::GetAgentList, &IQelDb::GetAuthenticationTokenList},
    {u"Startup: Loading projects ...", true, L::StepLoad, &IQelDb::GetProjectList, nullptr},
    {u"Startup: Loading inbound groups ...", true, L::StepLoad, &IQelDb::GetInboundGroupList, nullptr},
    {u"Startup: Loading locations ...", true, L::StepLoad, &IQelDb::GetAllowedLocationList, nullptr},
    {u"Startup: Loading lists ...", true, L::StepLoad, &IQelDb::GetContactListList, nullptr},
    {u"Startup: Loading routes ...", true, L::StepLoad, &IQelDb::GetRouteList, nullptr},
    {u"Startup: Loading reports ...", true, L::StepLoad, &IQelDb::GetReportList, &IQelDb::GetReportFieldTypeList},
    {u"Startup: Loading inbound numbers ...", true, L::StepLoad, &IQelDb::GetInboundNumberList, nullptr},
    {u"Startup: Loading timezone matching sets ...", false, L::StepLoad, &IQelDb::GetTimezoneMatchingSetList, nullptr},
    {u"Startup: Loading email boxes ...", false, L::StepLoad, &IQelDb::GetEmailBoxList, nullptr},
    {u"Startup: Loading workspaces ...", true, L::StepLoad, &IQelDb::GetWorkspaceList, nullptr},
    {u"Startup: Loading web servers ...", false, L::StepLoad, &IQelDb::GetWebServerList, nullptr},
    {u"Startup: Loading web rooms ...", false, L::StepLoad, &IQelDb::GetWebList, nullptr},
    {u"Startup: Loading inbound blacklists ...", false, L::StepLoad, &IQelDb::GetBlackListList, nullptr},
    {u"Startup: Loading SLAs ...", true, L::StepLoad, &IQelDb::GetSLAList, nullptr},
    {u"Startup: Loading predefined messages ...", true, L::StepLoad, &IQelDb::GetPredefinedMessageList, nullptr},
    {u"Startup: Loading capi groups ...", true, L::StepLoad, &IQelDb::GetCapiGroupList, nullptr},
    {u"Startup: Loading coding groups ...", true, L::StepLoad, &IQelDb::GetCodingGroupList, nullptr},
    {u"Startup: Loading jobs ...", true, L::StepLoad, &IQelDb::GetJobList, nullptr},
    {u"Startup: Loading speech keyword groups ...", false, L::StepLoad, &IQelDb::GetSpeechKeywordGroupList, nullptr},
    {u"Startup: Loading job links ...", false, L::StepLoad, &IQelDb::GetJobLinkList, &IQelDb::GetJobScheduleList},
    {u"Startup: Loading restrictions ...", true, L::StepLoad, &IQelDb::GetModuleList, &IQelDb::GetRestrictionList},
    {u"Startup: Loading general alarm settings ...", false, L::StepAlarmGeneral, nullptr, nullptr},
    {u"Startup: Loading QEL workspace ...", false, L::StepOwnWorkspace, nullptr, nullptr},
};

}  // namespace

const CConfigurationLoader::CStep* CConfigurationLoader::GetSteps(size_t& nCount)
{
    nCount = sizeof(s_steps) / sizeof(s_steps[0]);
    return s_steps;
}

CConfigurationLoader::EResult CConfigurationLoader::Run()
{
    m_nPasses = 0;
    m_strGiveUp.Empty();
    bool bFailed = false;
    for (;;) {
        if (m_host.IsStopRequested()) return Stopped;
        if (bFailed) {
            // Tested before the repair, so no repair follows the last pass: with a limit of 4,
            // passes 1 to 4 have at most three repairs between them.
            if (m_nPasses >= MAX_LOADING_PASSES) {
                m_strGiveUp.Format(u"Startup: Loading the configuration failed in %d passes (last at '%s'); giving up",
                                   m_nPasses, m_strFailedStep);
                m_log.LogError(u"%s", m_strGiveUp);
                return GaveUp;
            }
            // The run logs its own outcome; the next pass shows whether it helped.
            m_host.RunCreateAndCheckScript();
            m_db.SetShowErrors(true);
        }
        ++m_nPasses;
        bool bFatal = false;
        bFailed = !RunPass(bFatal);
        // A fatal end returns without filling m_strGiveUp, so an empty give-up text beside GaveUp
        // means that the preparation failed rather than that the passes ran out.
        if (bFatal) return GaveUp;
        // RunPass also returns true when a stop cut it short, so the stop is asked for again here;
        // this relies on a request staying set once it is made.
        if (!bFailed) return m_host.IsStopRequested() ? Stopped : Loaded;
    }
}

bool CConfigurationLoader::RunPass(bool& bFatal)
{
    // Both loads stand outside the step table, so no OnStep call announces them, and the second is
    // skipped when the first fails.
    if (!Load(&IQelDb::GetGeneralSettingList, u"general settings") ||
        !Load(&IQelDb::GetDatabaseConnectionConfigurationList, u"database connection configurations"))
        return false;
    if (!m_host.PrepareLoadingPass(m_db)) {
        bFatal = true;
        return false;
    }
    m_host.LoadBuiltInUserSettings(m_db);
    size_t nCount = 0;
    const CStep* pSteps = GetSteps(nCount);
    for (size_t i = 0; i < nCount; ++i) {
        const CStep& step = pSteps[i];
        // Between two steps: a stop ends the start with nothing completed.
        if (m_host.IsStopRequested()) return true;
        m_host.OnStep(step);
        m_log.LogDebug(2, u"%s", step.pszLogLine);
        bool bLoaded = true;
        switch (step.nKind) {
        case StepLoad:
            // The second load runs only after the first succeeded. Both record the same row text,
            // so the give-up line names the step but not which of its loads failed.
            bLoaded = Load(step.pfnFirst, step.pszLogLine) && (!step.pfnSecond || Load(step.pfnSecond, step.pszLogLine));
            break;
        case StepAlarmGeneral:
            bLoaded = m_host.LoadAlarmGeneral(m_db);
            // The special steps bypass Load, which otherwise records the name, so it is recorded
            // here.
            if (!bLoaded) m_strFailedStep = step.pszLogLine;
            break;
        case StepOwnWorkspace:
            bLoaded = m_host.LoadOwnWorkspace(m_db);
            if (!bLoaded) m_strFailedStep = step.pszLogLine;
            break;
        }
        if (!bLoaded) return false;
    }
    return true;
}

bool CConfigurationLoader::Load(PFN_LOAD pfnLoad, LPCTSTR pszStep)
{
    if ((m_db.*pfnLoad)()) return true;
    m_strFailedStep = pszStep;
    return false;
}
