/*
 * Ties object-type codes to functions that list the ids of the matching model class, so that a
 * caller holding just a code can ask for ids without knowing the class. One constant table holds
 * the pairs; installing and removing both walk it, which keeps the two in step. A further kind
 * needs its model header and one row here, and nothing else in this file changes.
 */
#include "server/app/objectidsources.h"

#include "model/agents/agent.h"
#include "model/agents/location.h"
#include "model/agents/pause.h"
#include "model/groups/capigroup.h"
#include "model/groups/codinggroup.h"
#include "model/groups/emailbox.h"
#include "model/groups/inboundgroup.h"
#include "model/groups/inboundnumber.h"
#include "model/groups/outboundgroup.h"
#include "model/groups/web.h"
#include "model/groups/webconnection.h"
#include "model/jobs/contactlistjobemail.h"
#include "model/jobs/contactlistjobswitchcontactmode.h"
#include "model/jobs/contactlistjobupdatedata.h"
#include "model/jobs/job.h"
#include "model/jobs/joblink.h"
#include "model/jobs/jobschedule.h"
#include "model/jobs/speechjob.h"
#include "model/jobs/speechjoblink.h"
#include "model/jobs/speechkeywordgroup.h"
#include "model/lists/contactlist.h"
#include "model/reports/report.h"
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

namespace {

// One row of the table. Each GetIdsOf instantiation is a separate function of the same signature,
// which is why unrelated model classes fit one array of plain pointers.
struct CSource {
    EObjectType nType;
    // Holds an address only: filling the table or installing it calls no query here, so the
    // registries may still be empty at that time.
    objecttype::PFNGETIDS pfnGetIds;
};

using objecttype::GetIdsOf;

// The derived task and job kinds answer through their views; their base codes through the whole registry.
const CSource s_sources[] = {
    {EObjectType::OutboundGroup, &GetIdsOf<COutboundGroup>},
    {EObjectType::InboundGroup, &GetIdsOf<CInboundGroup>},
    {EObjectType::Agent, &GetIdsOf<CAgent>},
    {EObjectType::Location, &GetIdsOf<CLocation>},
    {EObjectType::Restriction, &GetIdsOf<CRestriction>},
    {EObjectType::Project, &GetIdsOf<CProject>},
    {EObjectType::Route, &GetIdsOf<CRoute>},
    {EObjectType::Task, &GetIdsOf<CTasks>},
    {EObjectType::EmailBox, &GetIdsOf<CEmailBox>},
    {EObjectType::Web, &GetIdsOf<CWeb>},
    {EObjectType::ContactList, &GetIdsOf<CContactList>},
    {EObjectType::Skill, &GetIdsOf<CSkill>},
    {EObjectType::InboundNumber, &GetIdsOf<CInboundNumber>},
    {EObjectType::Pause, &GetIdsOf<CPause>},
    {EObjectType::Module, &GetIdsOf<CModule>},
    {EObjectType::GeneralSetting, &GetIdsOf<CGeneralSetting>},
    {EObjectType::SLA, &GetIdsOf<CSLA>},
    {EObjectType::CapiGroup, &GetIdsOf<CCapiGroup>},
    {EObjectType::Report, &GetIdsOf<CReport>},
    {EObjectType::CodingGroup, &GetIdsOf<CCodingGroup>},
    {EObjectType::TimezoneMatchingSet, &GetIdsOf<CTimezoneMatchingSet>},
    {EObjectType::SpeechKeywordGroup, &GetIdsOf<CSpeechKeywordGroup>},
    {EObjectType::JobLink, &GetIdsOf<CJobLinks>},
    {EObjectType::SpeechJobLink, &GetIdsOf<CSpeechJobLink>},
    {EObjectType::WebConnection, &GetIdsOf<CWebConnection>},
    {EObjectType::JobSchedule, &GetIdsOf<CJobSchedule>},
    {EObjectType::DatabaseConnectionConfiguration, &GetIdsOf<CDatabaseConnectionConfiguration>},
    {EObjectType::SurveyTask, &GetIdsOf<CSurveyTask>},
    {EObjectType::VBScriptTask, &GetIdsOf<CVBScriptTask>},
    {EObjectType::VxScriptTask, &GetIdsOf<CVxScriptTask>},
    {EObjectType::Job, &GetIdsOf<CJobs>},
    {EObjectType::SpeechJob, &GetIdsOf<CSpeechJob>},
    {EObjectType::ContactListJobEmail, &GetIdsOf<CContactListJobEmail>},
    {EObjectType::ContactListJobUpdateData, &GetIdsOf<CContactListJobUpdateData>},
    {EObjectType::ContactListJobSwitchContactMode, &GetIdsOf<CContactListJobSwitchContactMode>},
};

}  // namespace

void InstallObjectIdSources()
{
    // The registration is the argument of VERIFY and not of ASSERT: by the MFC convention VERIFY
    // still evaluates its argument in a release build, where ASSERT drops it and no source would
    // be set. A false result marks a row that was not accepted.
    for (const CSource& source : s_sources)
        VERIFY(objecttype::SetObjectIdsSource(source.nType, source.pfnGetIds));
}

void RemoveObjectIdSources()
{
    // A null function takes the place of the query for the same codes that were installed. The
    // result is not checked here, unlike on installing.
    for (const CSource& source : s_sources) objecttype::SetObjectIdsSource(source.nType, nullptr);
}
