// The console's object lines: an object's update, a kind's default object, and the reload brackets.
#include <memory>

#include "model/agents/blacklist.h"
#include "model/agents/location.h"
#include "model/agents/pause.h"
#include "model/alarms/alarmoptionbase.h"
#include "model/callresults/callresulttemplate.h"
#include "model/core/objecttype.h"
#include "model/groups/capigroup.h"
#include "model/groups/codinggroup.h"
#include "model/groups/emailbox.h"
#include "model/groups/inboundgroup.h"
#include "model/groups/inboundnumber.h"
#include "model/groups/outboundgroup.h"
#include "model/groups/webconnection.h"
#include "model/jobs/job.h"
#include "model/jobs/joblink.h"
#include "model/jobs/jobschedule.h"
#include "model/jobs/recording.h"
#include "model/lists/contactlist.h"
#include "model/lists/mailingoptions.h"
#include "model/messages/predefinedmessage.h"
#include "model/reports/report.h"
#include "model/reports/reportfieldtype.h"
#include "model/reports/workspace.h"
#include "model/rights/module.h"
#include "model/rights/restriction.h"
#include "model/rights/route.h"
#include "model/rights/skill.h"
#include "model/rights/sla.h"
#include "model/settings/databaseconnectionconfiguration.h"
#include "model/settings/generalsetting.h"
#include "model/settings/timezonematchingset.h"
#include "model/tasks/project.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/task.h"
#include "model/tasks/vbscripttask.h"
#include "model/tasks/vxscripttask.h"
#include "platform/debug.h"
#include "server/agents/consolesenders.h"
#include "server/agents/consolesend.h"
#include "tevcmn/propertylist.h"

using consolesend::FormatLine;
using consolesend::Send;
using consolesend::SendLine;

namespace {

// The changer of what the server itself sends.
constexpr int CHANGER_SERVER = -3;

// Turns model objects into console lines: it finds an object by Id, or takes its kind's default,
// writes it as a property list and sends it through the agent's hub. SendObjectUpdate picks the
// way for a type known only at run time: first the kinds with senders of their own, then jobs,
// then the OBJECT_LINES table. Where an object is looked up and not found, no line goes out and
// the result only tells whether the agent has its sockets. The reload senders gather their lines
// first and hand them to SendLines together.
template <class T>
std::shared_ptr<const CQelObject> Stored(LONG nId)
{
    return T::GetObject(nId, false);
}

// The Id is ignored; it is there so that the function fits CObjectLookup and can stand beside
// Stored in the table. Callers pass 0.
template <class T>
std::shared_ptr<const CQelObject> Default(LONG)
{
    return T::GetDefaultObject();
}

using CObjectLookup = std::shared_ptr<const CQelObject> (*)(LONG);

// Changer and property list; nothing without the object.
bool SendChangerLine(const CAgent& agent, EConsoleLine nLine, int nChangerId, const CQelObject* pObject)
{
    // Without the object the console has nothing to hear, but the agent did have its hub.
    if (!pObject)
        return agent.GetSockets() != nullptr;
    return SendLine(agent, nLine, nChangerId, pObject->ToPropertyList());
}

bool SendLookedUp(const CAgent& agent, EConsoleLine nLine, int nChangerId, CObjectLookup pfnLookup, LONG nId)
{
    // The shared pointer stays in this scope until the line is sent, as SendChangerLine gets only
    // the bare pointer. A failed lookup reaches it as null and is dealt with there.
    const std::shared_ptr<const CQelObject> pObject = pfnLookup(nId);
    return SendChangerLine(agent, nLine, nChangerId, pObject.get());
}

// Changer, the object's Id and its property list.
bool SendChangerIdLine(const CAgent& agent, EConsoleLine nLine, int nChangerId, CObjectLookup pfnLookup, LONG nId)
{
    const std::shared_ptr<const CQelObject> pObject = pfnLookup(nId);
    if (!pObject)
        return agent.GetSockets() != nullptr;
    // Email boxes, contact lists, reports and jobs use this form. The arguments must stay in the
    // order that the line's format expects.
    return SendLine(agent, nLine, nChangerId, static_cast<LONG>(nId), pObject->ToPropertyList());
}

// Puts the agent's properties and its state into one list. Updates, the default agent and the full
// reload all take their text from here, so a change to either writer shows in all three.
CString AgentPropertyList(const CAgent& target)
{
    CPropertyList list;
    target.WritePropertyList(list);
    target.WriteStateToPropertyList(list);
    return list.GetString();
}

// Only builds the text, so that SendAgentUpdate can send it at once and SendFullReload can place
// it between other lines. The Id goes ahead of the list, unlike in the default agent's line.
CString AgentUpdateLine(int nChangerId, const CAgent& target)
{
    return FormatLine(EConsoleLine::AgentUpdate, nChangerId, static_cast<int>(target.GetId()), AgentPropertyList(target));
}

// The inbound group's queued calls and current maximum queue length go between changer and list.
bool SendInboundGroupLine(const CAgent& agent, EConsoleLine nLine, int nChangerId, const CQelObject* pGroup)
{
    if (!pGroup)
        return agent.GetSockets() != nullptr;
    // The group's own run-time state keeps the figures.
    const auto* pInbound = dynamic_cast<const CInboundGroup*>(pGroup);
    // If the object is not an inbound group, the cast gives null and both figures go out as 0.
    // With 3 calls queued and a current maximum of 20, the arguments are the changer, 3, 20 and
    // the list.
    const int nQueued = pInbound ? static_cast<int>(pInbound->GetQueuedCallCount()) : 0;
    const int nMaxQueue = pInbound ? static_cast<int>(pInbound->GetCurrentMaxQueueLength()) : 0;
    return SendLine(agent, nLine, nChangerId, nQueued, nMaxQueue, pGroup->ToPropertyList());
}

// Describes the update line and the default line of one kind. pfnStored may be null, where a
// stored object has to go through another sender. When bHasDefault is false, nDefault is only the
// filler Count and pfnDefault is null, so the flag must be tested before either is used.
struct CObjectLine {
    EObjectType nType;
    EConsoleLine nUpdate;
    CObjectLookup pfnStored;
    bool bHasDefault;
    EConsoleLine nDefault;
    CObjectLookup pfnDefault;
};

// The kinds a console hears of by type; agents and inbound groups have lines of their own form, and the
// task types share the task line.
constexpr CObjectLine OBJECT_LINES[] = {
    {EObjectType::OutboundGroup, EConsoleLine::OutboundGroupUpdate, &Stored<COutboundGroup>, true,
     EConsoleLine::DefaultOutboundGroup, &Default<COutboundGroup>},
    {EObjectType::Restriction, EConsoleLine::RightsProfileUpdate, nullptr, true, EConsoleLine::DefaultRightsProfile,
     &Default<CRestriction>},
    {EObjectType::Project, EConsoleLine::ProjectUpdate, &Stored<CProject>, true, EConsoleLine::DefaultProject,
     &Default<CProject>},
    {EObjectType::Route, EConsoleLine::RouteUpdate, &Stored<CRoute>, true, EConsoleLine::DefaultRoute,
     &Default<CRoute>},
    {EObjectType::EmailBox, EConsoleLine::EmailBoxUpdate, &Stored<CEmailBox>, true, EConsoleLine::DefaultEmailBox,
     &Default<CEmailBox>},
    {EObjectType::ContactList, EConsoleLine::ContactListUpdate, &Stored<CContactList>, true,
     EConsoleLine::DefaultContactList, &Default<CContactList>},
    {EObjectType::Skill, EConsoleLine::SkillUpdate, &Stored<CSkill>, true, EConsoleLine::DefaultSkill,
     &Default<CSkill>},
    {EObjectType::InboundNumber, EConsoleLine::InboundNumberUpdate, &Stored<CInboundNumber>, true,
     EConsoleLine::DefaultInboundNumber, &Default<CInboundNumber>},
    {EObjectType::Module, EConsoleLine::ModuleUpdate, &Stored<CModule>, false, EConsoleLine::Count, nullptr},
    {EObjectType::CapiGroup, EConsoleLine::CapiGroupUpdate, &Stored<CCapiGroup>, true, EConsoleLine::DefaultCapiGroup,
     &Default<CCapiGroup>},
    {EObjectType::Report, EConsoleLine::ReportUpdate, &Stored<CReport>, true, EConsoleLine::DefaultReport,
     &Default<CReport>},
    {EObjectType::ReportFieldType, EConsoleLine::ReportFieldTypeUpdate, &Stored<CReportFieldType>, false,
     EConsoleLine::Count, nullptr},
    {EObjectType::CodingGroup, EConsoleLine::CodingGroupUpdate, &Stored<CCodingGroup>, true,
     EConsoleLine::DefaultCodingGroup, &Default<CCodingGroup>},
    {EObjectType::TimezoneMatchingSet, EConsoleLine::TimeZoneSetUpdate, &Stored<CTimezoneMatchingSet>, true,
     EConsoleLine::DefaultTimeZoneSet, &Default<CTimezoneMatchingSet>},
    {EObjectType::JobLink, EConsoleLine::JobLinkUpdate, &Stored<CJobLinks>, false, EConsoleLine::Count, nullptr},
    {EObjectType::JobSchedule, EConsoleLine::JobScheduleUpdate, &Stored<CJobSchedule>, false, EConsoleLine::Count,
     nullptr},
    {EObjectType::DatabaseConnectionConfiguration, EConsoleLine::ConnectionConfigurationUpdate,
     &Stored<CDatabaseConnectionConfiguration>, false, EConsoleLine::Count, nullptr},
    {EObjectType::Task, EConsoleLine::TaskObjectUpdate, &Stored<CTasks>, false, EConsoleLine::Count, nullptr},
    {EObjectType::SurveyTask, EConsoleLine::TaskObjectUpdate, &Stored<CTasks>, true, EConsoleLine::DefaultSurveyTask,
     &Default<CSurveyTask>},
    {EObjectType::VBScriptTask, EConsoleLine::TaskObjectUpdate, &Stored<CTasks>, true,
     EConsoleLine::DefaultVBScriptTask, &Default<CVBScriptTask>},
    {EObjectType::VxScriptTask, EConsoleLine::TaskObjectUpdate, &Stored<CTasks>, true,
     EConsoleLine::DefaultVxScriptTask, &Default<CVxScriptTask>},
};

// Returns the first entry with this type, or null when there is none. The pointer leads into the
// constant table, so it stays valid and the caller does not own it.
const CObjectLine* FindObjectLine(SHORT nObjectType)
{
    for (const CObjectLine& entry : OBJECT_LINES) {
        if (static_cast<SHORT>(entry.nType) == nObjectType)
            return &entry;
    }
    return nullptr;
}

// These types share the JobUpdate line and the lookup through CJobs. Job links and job schedules
// are not among them, as each has a table entry of its own.
bool IsJobType(SHORT nObjectType)
{
    switch (static_cast<EObjectType>(nObjectType)) {
    case EObjectType::Job:
    case EObjectType::SpeechJob:
    case EObjectType::ContactListJobEmail:
    case EObjectType::ContactListJobUpdateData:
    case EObjectType::ContactListJobSwitchContactMode:
        return true;
    default:
        return false;
    }
}

}  // namespace

namespace serveragent {

// Two agents are in play: agent is the supervisor whose connection carries the line, and nAgentId
// is the one the line tells of.
bool SendAgentUpdate(const CAgent& agent, int nChangerId, int nAgentId)
{
    const std::shared_ptr<const CAgent> pTarget = CAgent::GetObject(nAgentId, false);
    if (!pTarget)
        return agent.GetSockets() != nullptr;
    // The line's identifier is used twice, in AgentUpdateLine for the format and here for the
    // connection, and the two have to agree.
    return Send(agent, EConsoleLine::AgentUpdate, AgentUpdateLine(nChangerId, *pTarget));
}

bool SendOutboundGroupUpdate(const CAgent& agent, int nChangerId, int nGroupId)
{
    return SendLookedUp(agent, EConsoleLine::OutboundGroupUpdate, nChangerId, &Stored<COutboundGroup>, nGroupId);
}

bool SendInboundGroupUpdate(const CAgent& agent, int nChangerId, int nGroupId)
{
    // The group is fetched here and not through SendLookedUp, because the line also carries the
    // two queue figures, which that path does not write.
    const auto pGroup = CInboundGroup::GetObject(nGroupId, false);
    return SendInboundGroupLine(agent, EConsoleLine::InboundGroupUpdate, nChangerId, pGroup.get());
}

bool SendCapiGroupUpdate(const CAgent& agent, int nChangerId, int nGroupId)
{
    return SendLookedUp(agent, EConsoleLine::CapiGroupUpdate, nChangerId, &Stored<CCapiGroup>, nGroupId);
}

bool SendCodingGroupUpdate(const CAgent& agent, int nChangerId, int nGroupId)
{
    return SendLookedUp(agent, EConsoleLine::CodingGroupUpdate, nChangerId, &Stored<CCodingGroup>, nGroupId);
}

bool SendInboundNumberUpdate(const CAgent& agent, int nChangerId, int nNumberId)
{
    return SendLookedUp(agent, EConsoleLine::InboundNumberUpdate, nChangerId, &Stored<CInboundNumber>, nNumberId);
}

// The line needs the Id ahead of the list. SendObjectUpdate therefore has to come here for a
// stored email box; the table's way through SendLookedUp would leave the Id out. Contact lists and
// reports follow the same rule.
bool SendEmailBoxUpdate(const CAgent& agent, int nChangerId, int nBoxId)
{
    return SendChangerIdLine(agent, EConsoleLine::EmailBoxUpdate, nChangerId, &Stored<CEmailBox>, nBoxId);
}

bool SendContactListUpdate(const CAgent& agent, int nChangerId, int nListId)
{
    return SendChangerIdLine(agent, EConsoleLine::ContactListUpdate, nChangerId, &Stored<CContactList>, nListId);
}

bool SendProjectUpdate(const CAgent& agent, int nChangerId, int nProjectId)
{
    return SendLookedUp(agent, EConsoleLine::ProjectUpdate, nChangerId, &Stored<CProject>, nProjectId);
}

bool SendRouteUpdate(const CAgent& agent, int nChangerId, int nRouteId)
{
    return SendLookedUp(agent, EConsoleLine::RouteUpdate, nChangerId, &Stored<CRoute>, nRouteId);
}

bool SendRightsProfileUpdate(const CAgent& agent, int nChangerId, int nProfileId, bool bFlag)
{
    // SendLookedUp cannot serve here, since it calls ToPropertyList without an argument while
    // bFlag has to reach the profile. The Restriction entry in the table accordingly has a null
    // stored lookup.
    const std::shared_ptr<const CRestriction> pProfile = CRestriction::GetObject(nProfileId, false);
    if (!pProfile)
        return agent.GetSockets() != nullptr;
    return SendLine(agent, EConsoleLine::RightsProfileUpdate, nChangerId, pProfile->ToPropertyList(bFlag));
}

bool SendSkillUpdate(const CAgent& agent, int nChangerId, int nSkillId)
{
    return SendLookedUp(agent, EConsoleLine::SkillUpdate, nChangerId, &Stored<CSkill>, nSkillId);
}

// The caller hands over the object itself, so there is no lookup and no case of a missing object.
// The line shows the object as the caller holds it. Web connections, locations, pauses, predefined
// messages, blacklists and workspaces are sent in the same way.
bool SendSlaUpdate(const CAgent& agent, int nChangerId, const CSLA& sla)
{
    return SendChangerLine(agent, EConsoleLine::SlaUpdate, nChangerId, &sla);
}

bool SendReportUpdate(const CAgent& agent, int nChangerId, int nReportId)
{
    return SendChangerIdLine(agent, EConsoleLine::ReportUpdate, nChangerId, &Stored<CReport>, nReportId);
}

bool SendTimeZoneSetUpdate(const CAgent& agent, int nChangerId, int nSetId)
{
    return SendLookedUp(agent, EConsoleLine::TimeZoneSetUpdate, nChangerId, &Stored<CTimezoneMatchingSet>, nSetId);
}

bool SendWebConnectionUpdate(const CAgent& agent, int nChangerId, const CWebConnection& connection)
{
    return SendChangerLine(agent, EConsoleLine::WebConnectionUpdate, nChangerId, &connection);
}

bool SendTaskObjectUpdate(const CAgent& agent, int nChangerId, int nTaskId)
{
    return SendLookedUp(agent, EConsoleLine::TaskObjectUpdate, nChangerId, &Stored<CTasks>, nTaskId);
}

// Sends a property list that the caller has already written, under the same line as
// SendTaskObjectUpdate. As nothing is looked up, there is no case here in which the line is
// skipped for want of an object.
bool SendTaskObjectUpdateText(const CAgent& agent, int nChangerId, const CString& strPropertyList)
{
    return SendLine(agent, EConsoleLine::TaskObjectUpdate, nChangerId, strPropertyList);
}

bool SendLocationUpdate(const CAgent& agent, int nChangerId, const CLocation& location)
{
    return SendChangerLine(agent, EConsoleLine::LocationUpdate, nChangerId, &location);
}

bool SendPauseUpdate(const CAgent& agent, int nChangerId, const CPause& pause)
{
    return SendChangerLine(agent, EConsoleLine::PauseUpdate, nChangerId, &pause);
}

bool SendPredefinedMessageUpdate(const CAgent& agent, int nChangerId, const CPredefinedMessage& message)
{
    return SendChangerLine(agent, EConsoleLine::PredefinedMessageUpdate, nChangerId, &message);
}

bool SendBlacklistUpdate(const CAgent& agent, int nChangerId, const CBlackList& blacklist)
{
    return SendChangerLine(agent, EConsoleLine::BlacklistUpdate, nChangerId, &blacklist);
}

bool SendGeneralSettingUpdate(const CAgent& agent, int nChangerId, int nSettingId)
{
    return SendLookedUp(agent, EConsoleLine::GeneralSettingUpdate, nChangerId, &Stored<CGeneralSetting>, nSettingId);
}

bool SendRecordingUpdate(const CAgent& agent, int nChangerId, int nRecordingId)
{
    return SendLookedUp(agent, EConsoleLine::RecordingUpdate, nChangerId, &Stored<CRecording>, nRecordingId);
}

bool SendWorkspaceUpdate(const CAgent& agent, int nChangerId, const CWorkspace& workspace)
{
    return SendChangerLine(agent, EConsoleLine::WorkspaceUpdate, nChangerId, &workspace);
}

// ---- Default objects ----

bool SendDefaultAgent(const CAgent& agent, int nChangerId)
{
    // The list comes from AgentPropertyList, so the default agent's line includes the state as
    // well, but it has no Id argument.
    const std::shared_ptr<const CAgent> pDefault = CAgent::GetDefaultObject();
    if (!pDefault)
        return agent.GetSockets() != nullptr;
    return SendLine(agent, EConsoleLine::DefaultAgent, nChangerId, AgentPropertyList(*pDefault));
}

// Name is pasted into both the function's name and the line's identifier, so Default followed by
// Name must be a value of EConsoleLine. Kind is the class that supplies the object.
// DEFAULT_SENDER(Sla, CSLA) gives SendDefaultSla, which sends the DefaultSla line with the default
// CSLA.
#define DEFAULT_SENDER(Name, Kind)                                                         \
    bool SendDefault##Name(const CAgent& agent, int nChangerId)                            \
    {                                                                                      \
        return SendLookedUp(agent, EConsoleLine::Default##Name, nChangerId, &Default<Kind>, 0); \
    }
// Agents and inbound groups have no entry here, because their lines need the agent's state or the
// queue figures, which SendLookedUp does not supply.
DEFAULT_SENDER(OutboundGroup, COutboundGroup)
DEFAULT_SENDER(CapiGroup, CCapiGroup)
DEFAULT_SENDER(CodingGroup, CCodingGroup)
DEFAULT_SENDER(InboundNumber, CInboundNumber)
DEFAULT_SENDER(EmailBox, CEmailBox)
DEFAULT_SENDER(ContactList, CContactList)
DEFAULT_SENDER(Project, CProject)
DEFAULT_SENDER(Route, CRoute)
DEFAULT_SENDER(RightsProfile, CRestriction)
DEFAULT_SENDER(Skill, CSkill)
DEFAULT_SENDER(Sla, CSLA)
DEFAULT_SENDER(Report, CReport)
DEFAULT_SENDER(TimeZoneSet, CTimezoneMatchingSet)
DEFAULT_SENDER(WebConnection, CWebConnection)
DEFAULT_SENDER(SurveyTask, CSurveyTask)
DEFAULT_SENDER(VBScriptTask, CVBScriptTask)
DEFAULT_SENDER(VxScriptTask, CVxScriptTask)
#undef DEFAULT_SENDER

bool SendDefaultInboundGroup(const CAgent& agent, int nChangerId)
{
    // The default group takes the same path as a stored one, so its line has the two queue figures
    // too.
    const auto pDefault = CInboundGroup::GetDefaultObject();
    return SendInboundGroupLine(agent, EConsoleLine::DefaultInboundGroup, nChangerId, pDefault.get());
}

bool SendObjectUpdate(const CAgent& agent, int nChangerId, SHORT nObjectType, int nObjectId)
{
    // A positive Id means a stored object; 0 and negative values ask for the kind's default.
    const bool bStored = nObjectId > 0;
    switch (static_cast<EObjectType>(nObjectType)) {
    // The kinds in this switch have an update that the table's plain form of changer and list does
    // not cover. Agents and inbound groups return from here in either case. For the others only a
    // stored object does, and a request for the default breaks out to reach the table below.
    case EObjectType::Agent:
        return bStored ? SendAgentUpdate(agent, nChangerId, nObjectId) : SendDefaultAgent(agent, nChangerId);
    case EObjectType::InboundGroup:
        return bStored ? SendInboundGroupUpdate(agent, nChangerId, nObjectId)
                       : SendDefaultInboundGroup(agent, nChangerId);
    case EObjectType::Restriction:
        if (bStored)
            return SendRightsProfileUpdate(agent, nChangerId, nObjectId, false);
        break;
    case EObjectType::EmailBox:
        if (bStored)
            return SendEmailBoxUpdate(agent, nChangerId, nObjectId);
        break;
    case EObjectType::ContactList:
        if (bStored)
            return SendContactListUpdate(agent, nChangerId, nObjectId);
        break;
    case EObjectType::Report:
        if (bStored)
            return SendReportUpdate(agent, nChangerId, nObjectId);
        break;
    default:
        break;
    }
    // Tested before the table, which has no entry for these types; without this branch a job would
    // end at the final assertion and not be sent.
    if (IsJobType(nObjectType)) {
        if (bStored)
            return SendChangerIdLine(agent, EConsoleLine::JobUpdate, nChangerId, &Stored<CJobs>, nObjectId);
        ASSERT(FALSE);  // jobs have no default line
        return agent.GetSockets() != nullptr;
    }
    const CObjectLine* pEntry = FindObjectLine(nObjectType);
    // A Skill with Id 12 goes out as SkillUpdate with the object that Stored<CSkill> finds; with
    // Id 0 the next test sends DefaultSkill instead.
    if (pEntry && bStored && pEntry->pfnStored)
        return SendLookedUp(agent, pEntry->nUpdate, nChangerId, pEntry->pfnStored, nObjectId);
    // The flag keeps the null lookup of a kind without a default from being called. A Module with
    // Id 0 passes neither test and goes on to the assertion.
    if (pEntry && !bStored && pEntry->bHasDefault)
        return SendLookedUp(agent, pEntry->nDefault, nChangerId, pEntry->pfnDefault, 0);
    // Locations, and types without a line of this sort.
    ASSERT(FALSE);
    // No line has been sent, yet the result is true when the agent has its sockets: it tells of
    // the hub, not of a delivery.
    return agent.GetSockets() != nullptr;
}

// Taking the shared pointer by value keeps the templates alive until the line is sent. The line
// carries their list alone, without a changer.
bool SendCallResultTemplates(const CAgent& agent, std::shared_ptr<const CCallResultTemplate> pTemplates)
{
    if (!pTemplates)
        return agent.GetSockets() != nullptr;
    return SendLine(agent, EConsoleLine::CallResultTemplates, pTemplates->ToPropertyListString());
}

bool SendMailingOptions(const CAgent& agent, const CMailingOptions& options)
{
    // Mailing is always available in the server.
    return SendLine(agent, EConsoleLine::MailingOptions, 1, options.GetPropertyListString());
}

// ---- Reload brackets ----

bool SendGeneralAlarms(const CAgent& agent, const CAlarmOptionBase& generalOptions)
{
    // Alarms and pauses are two texts of the same kind of options object, each with its own line.
    // SendFullReload adds both after its closing bracket.
    return SendLine(agent, EConsoleLine::GeneralAlarms, generalOptions.GetString());
}

bool SendGeneralPauses(const CAgent& agent, const CAlarmOptionBase& generalOptions)
{
    return SendLine(agent, EConsoleLine::GeneralPauses, generalOptions.GetPauseString());
}

bool SendFullReload(const CAgent& agent, const CAlarmOptionBase& generalOptions)
{
    // The kinds the console drops and reads again: agents, locations, routes and recordings.
    constexpr int AGENTS = 2, LOCATIONS = 3, ROUTES = 6, RECORDINGS = 13;
    // The lines are built before the hub is asked for, so a missing hub shows only in the result
    // of SendLines at the end.
    std::vector<CString> arrLines;
    // The start and end lines name the same four kinds. A change to the set has to be made in
    // both, and in the formats of the two lines.
    arrLines.push_back(FormatLine(EConsoleLine::FullReloadStart, AGENTS, LOCATIONS, ROUTES, RECORDINGS));
    // Deleted agents too: their lines tell the console to drop them.
    CAgent::Loop loop(true);
    while (loop.HasNext()) {
        // A null entry is passed over. The changer is 0 here, while the location and project
        // reloads use CHANGER_SERVER.
        if (const std::shared_ptr<const CAgent> pAgent = loop.GetNext())
            arrLines.push_back(AgentUpdateLine(0, *pAgent));
    }
    // Has to follow the last agent and precede the alarm and pause lines, which stand outside the
    // bracket.
    arrLines.push_back(FormatLine(EConsoleLine::FullReloadEnd, AGENTS, LOCATIONS, ROUTES, RECORDINGS));
    arrLines.push_back(FormatLine(EConsoleLine::GeneralAlarms, generalOptions.GetString()));
    arrLines.push_back(FormatLine(EConsoleLine::GeneralPauses, generalOptions.GetPauseString()));
    // SendLines puts everything on the console connection in this order, whatever connection the
    // line table names, so the bracket is not spread over two channels.
    return consolesend::SendLines(agent, arrLines);
}

bool SendLocationsReload(const CAgent& agent)
{
    constexpr int LOCATIONS = 3;
    std::vector<CString> arrLines;
    // With no locations the two bracket lines still go out, one right after the other.
    arrLines.push_back(FormatLine(EConsoleLine::LocationsReloadStart, LOCATIONS));
    // Passes false, where the agents' reload passes true to take in the deleted ones.
    CLocation::Loop loop(false);
    while (loop.HasNext()) {
        // SendLocationUpdate sends the same line with the same arguments, so a change to its form
        // has to be made in both places.
        if (const auto pLocation = loop.GetNext())
            arrLines.push_back(FormatLine(EConsoleLine::LocationUpdate, CHANGER_SERVER,
                                          pLocation->ToPropertyList()));
    }
    arrLines.push_back(FormatLine(EConsoleLine::LocationsReloadEnd, LOCATIONS));
    return consolesend::SendLines(agent, arrLines);
}

bool SendProjectsReload(const CAgent& agent)
{
    // Both bracket lines take the number from this constant, so they cannot come to name different
    // kinds.
    constexpr int PROJECTS = 5;
    std::vector<CString> arrLines;
    arrLines.push_back(FormatLine(EConsoleLine::ProjectsReloadStart, PROJECTS));
    CProject::Loop loop(false);
    while (loop.HasNext()) {
        // FormatLine only builds the text here; SendProjectUpdate would send each project at once,
        // ahead of the start line still waiting in the list.
        if (const auto pProject = loop.GetNext())
            arrLines.push_back(FormatLine(EConsoleLine::ProjectUpdate, CHANGER_SERVER,
                                          pProject->ToPropertyList()));
    }
    arrLines.push_back(FormatLine(EConsoleLine::ProjectsReloadEnd, PROJECTS));
    // False only when the agent has no hub.
    return consolesend::SendLines(agent, arrLines);
}

}  // namespace serveragent
