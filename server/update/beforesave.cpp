// The step of an object update between its edit lock and its uniqueness check: per kind, refuse what
// would leave the configuration inconsistent and complete the working copy (agent names, the agent's
// outbound group, connection strings in the form the database layer opens).
#include <memory>

#include "model/agents/agent.h"
#include "model/core/objecttype.h"
#include "model/core/saveerror.h"
#include "model/groups/capigroup.h"
#include "model/groups/codinggroup.h"
#include "model/groups/inboundgroup.h"
#include "model/groups/outboundgroup.h"
#include "model/jobs/joblink.h"
#include "model/jobs/speechjob.h"
#include "model/jobs/speechjoblink.h"
#include "model/lists/contactlist.h"
#include "model/rights/restriction.h"
#include "model/settings/databaseconnectionconfiguration.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/vxscripttask.h"
#include "server/app/qelapp.h"
#include "server/base/connectionstrings.h"
#include "server/supervisor/supervisoractionsource.h"
#include "server/update/membershipcontext.h"

namespace {

constexpr LPCTSTR BEFORE_SAVE = u"CQelApp::UpdateObject_BeforeSave";
constexpr LPCTSTR GROUP_PERMISSIONS = u"CQelApp::UpdateObject_ValidateSetGroupPermissions";

// Only the three group kinds that have a membership map are known here. Any other type counts as
// unusable, so a further kind of membership needs its own case or all its groups are refused.
bool IsUsableGroup(SHORT nGroupType, LONG nGroupId)
{
    switch (static_cast<EObjectType>(nGroupType)) {
    case EObjectType::InboundGroup:
        return CInboundGroup::ExistsNotDeleted(nGroupId);
    case EObjectType::CapiGroup:
        return CCapiGroup::ExistsNotDeleted(nGroupId);
    case EObjectType::CodingGroup:
        return CCodingGroup::ExistsNotDeleted(nGroupId);
    default:
        return false;
    }
}

// A stored configuration that a survey task, a VxScript task or a contact list still uses.
bool IsConfigurationInUse(LONG nConfigurationId)
{
    {
        // The braces end each loop object's life before the next registry is walked. The first
        // user found settles the answer, and an entry that comes back null is passed over.
        CSurveyTask::Loop loop(false);
        while (loop.HasNext()) {
            auto pTask = loop.GetNext();
            if (pTask && pTask->GetDatabaseConnectionConfigurationId() == nConfigurationId)
                return true;
        }
    }
    {
        CVxScriptTask::Loop loop(false);
        while (loop.HasNext()) {
            auto pTask = loop.GetNext();
            if (pTask && pTask->GetDatabaseConnectionConfigurationId() == nConfigurationId)
                return true;
        }
    }
    CContactList::Loop loop(false);
    while (loop.HasNext()) {
        auto pList = loop.GetNext();
        if (pList && pList->GetDatabaseConnectionConfiguration() == nConfigurationId)
            return true;
    }
    return false;
}

bool IsSpeechJobLinked(LONG nJobId)
{
    // The reference is stored in the link, so all links may have to be walked to learn that none
    // names the job.
    CSpeechJobLink::Loop loop(false);
    while (loop.HasNext()) {
        auto pLink = loop.GetNext();
        if (pLink && pLink->GetJobId() == nJobId)
            return true;
    }
    return false;
}

}  // namespace

// Walks the group ids of one membership kind and stops at the first that is gone or that the
// supervisor may not edit, so nSaveError speaks of that group alone. Only the keys of the map are
// read and nothing is changed. An empty map passes once the source and its profile are found.
bool CQelApp::UpdateObject_ValidateSetGroupPermissions(int nSourceId, SHORT nGroupType,
                                                       const CMembershipMap& mapMemberships, int& nSaveError)
{
    std::shared_ptr<CSupervisorActionSource> pSource = FindSupervisorActionSource(nSourceId);
    if (!pSource) {
        LogDebug(2, u"%s: Unable to retrieve source object with ID <%ld>", GROUP_PERMISSIONS, static_cast<LONG>(nSourceId));
        nSaveError = SAVEERROR_111;
        return false;
    }
    const LONG nSupervisorId = pSource->GetAgentId();
    const bool bLocalUser = nSupervisorId == CAgent::BUILTIN_USER_ID;
    std::shared_ptr<const CRestriction> pProfile = pSource->GetRestriction();
    // The built-in user needs no profile, so from here on pProfile may be null when bLocalUser is
    // true.
    if (!pProfile && !bLocalUser) {
        LogDebug(2, u"%s: Unable to retrieve restrictions for supervisor with ID <%ld>", GROUP_PERMISSIONS,
                 nSupervisorId);
        nSaveError = SAVEERROR_111;
        return false;
    }
    for (const auto& entry : mapMemberships) {
        const LONG nGroupId = entry.first;
        // Existence is tested before rights: a deleted group gives SAVEERROR_110 even to a
        // supervisor who could not have edited it, and SAVEERROR_112 is kept for groups that
        // exist.
        if (!IsUsableGroup(nGroupType, nGroupId)) {
            LogDebug(2, u"%s: Non-usable ID provided for membership from supervisor ID <%ld>! ObjectType: <%d> ID: <%ld>",
                     GROUP_PERMISSIONS, nSupervisorId, static_cast<int>(nGroupType), nGroupId);
            nSaveError = SAVEERROR_110;
            return false;
        }
        // bLocalUser has to be tested first, because it keeps a null profile from being
        // dereferenced.
        if (!bLocalUser && !pProfile->GetManagement().IsObjectEditable(nGroupType, nGroupId)) {
            LogDebug(2, u"%s: No permissions for supervisor ID <%ld> to edit group! ObjectType: <%d> ID: <%ld>",
                     GROUP_PERMISSIONS, nSupervisorId, static_cast<int>(nGroupType), nGroupId);
            nSaveError = SAVEERROR_112;
            return false;
        }
    }
    return true;
}

// Works on the caller's copy in place: names, outbound group and connection strings may be changed
// even when the call then returns false, so a refused copy must not be stored. Some refusals, such
// as an unknown source or an unlisted kind, leave nSaveError as it was passed in.
bool CQelApp::UpdateObject_BeforeSave(int nSourceId, std::shared_ptr<CQelObject> pObject,
                                      CMembershipContext* pContext, int& nSaveError)
{
    std::shared_ptr<CSupervisorActionSource> pSource = FindSupervisorActionSource(nSourceId);
    if (!pSource || !pObject) {
        if (!pSource)
            LogDebug(2, u"%s: Source with ID <%ld> not found!", BEFORE_SAVE, static_cast<LONG>(nSourceId));
        if (!pObject)
            LogDebug(2, u"%s: Object argument is NULL! Source ID: <%ld>", BEFORE_SAVE, static_cast<LONG>(nSourceId));
        return false;
    }
    // The default object of a kind is told by its id being the lock-keep id. For agents it may
    // stay without names, so the name rules below do not apply to it.
    const bool bDefault = pObject->GetId() == pObject->GetLockKeepId();
    const LONG nSupervisorId = pSource->GetAgentId();
    // The acting agent must be found for every source, the built-in user included, as the outbound
    // group check below asks him for his rights.
    std::shared_ptr<const CAgent> pSupervisor = CAgent::GetObject(nSupervisorId);
    if (!pSupervisor) {
        LogDebug(2, u"%s: Couldn't retrieve supervisor object ID <%ld>", BEFORE_SAVE, nSupervisorId);
        nSaveError = SAVEERROR_111;
        return false;
    }

    switch (static_cast<EObjectType>(pObject->GetObjectType())) {
    case EObjectType::Agent: {
        auto* pAgent = dynamic_cast<CAgent*>(pObject.get());
        if (pAgent == nullptr)
            return false;
        if (!bDefault) {
            // The two names stand in for each other. With an empty display name and the name
            // "jdoe", UpdateName is given "jdoe"; with the display name "Jane Doe" and no name,
            // the name becomes "Jane Doe". Only an agent with neither is refused.
            if (pAgent->GetDisplayName().IsEmpty()) {
                if (pAgent->GetName().IsEmpty()) {
                    LogDebug(2,
                             u"%s<Agent>: Missing name info (username, firstname and lastname are all empty)! Object "
                             u"ID <%ld>. Supervisor ID: <%ld>",
                             BEFORE_SAVE, pAgent->GetId(), nSupervisorId);
                    return false;
                }
                pAgent->UpdateName(pAgent->GetName());
            }
            if (pAgent->GetName().IsEmpty())
                pAgent->SetName(pAgent->GetDisplayName());
        }
        // Without a context the update carries no memberships and no outbound group, so the names
        // were all there was to check.
        if (pContext == nullptr)
            return true;
        bool bValid = true;
        // The table holds pointers to the optionals, so the maps are not copied. In the loop the
        // first star reaches the optional and the second the map inside it.
        const std::pair<SHORT, const std::optional<CMembershipMap>*> kinds[] = {
            {static_cast<SHORT>(EObjectType::InboundGroup), &pContext->mapInbound},
            {static_cast<SHORT>(EObjectType::CapiGroup), &pContext->mapCapi},
            {static_cast<SHORT>(EObjectType::CodingGroup), &pContext->mapCoding},
        };
        for (const auto& [nGroupType, pMap] : kinds) {
            // A missing map means that this kind of membership is not being changed, which differs
            // from an empty map that was sent. After the first refusal the other kinds are
            // skipped, so its error code is not overwritten.
            if (bValid && pMap->has_value())
                bValid = UpdateObject_ValidateSetGroupPermissions(nSourceId, nGroupType, **pMap, nSaveError);
        }
        if (bValid && pContext->nOutboundGroupId.has_value()) {
            const LONG nGroupId = *pContext->nOutboundGroupId;
            // An id below 1 stands for no outbound group and passes both tests: 0 is simply stored
            // and takes the agent out of his group. An id such as 5 must belong to a group that is
            // not deleted and that the supervisor is allowed, unless he is the built-in user.
            const bool bUsable = nGroupId < 1 || COutboundGroup::ExistsNotDeleted(nGroupId);
            const bool bAllowed = nGroupId < 1 || nSupervisorId == CAgent::BUILTIN_USER_ID ||
                                  pSupervisor->IsObjectAllowed(static_cast<SHORT>(EObjectType::OutboundGroup), nGroupId);
            if (bUsable && bAllowed) {
                pAgent->SetOutboundGroupId(nGroupId);
            } else {
                LogDebug(2, u"%s<Agent>: Update outboundgroup failed! IsUsable: <%d>, IsAllowed: <%d>. Object ID <%ld>",
                         BEFORE_SAVE, bUsable ? 1 : 0,
                         pSupervisor->IsObjectAllowed(static_cast<SHORT>(EObjectType::OutboundGroup), nGroupId) ? 1 : 0,
                         pAgent->GetId());
                nSaveError = SAVEERROR_115;
                bValid = false;
            }
        }
        // This line is logged in addition to the more exact one written where the check failed,
        // and ties that refusal to the agent.
        if (!bValid)
            LogDebug(2, u"%s<Agent>: Groups are not valid! Object ID <%ld>", BEFORE_SAVE, pAgent->GetId());
        return bValid;
    }
    case EObjectType::Module:
    case EObjectType::JobLink:
    case EObjectType::JobSchedule:
    case EObjectType::ContactListJobEmail:
    case EObjectType::ContactListJobUpdateData:
    case EObjectType::ContactListJobSwitchContactMode:
        return true;
    // Only the server's own repairs save these kinds so far; their checks come with their update handlers.
    case EObjectType::Route:
    case EObjectType::InboundGroup:
    case EObjectType::ContactList:
        return true;
    case EObjectType::SpeechJobLink: {
        auto* pLink = dynamic_cast<CJobLink*>(pObject.get());
        // The job is looked up before the link is stored, so that no link is saved that names a
        // speech job that does not exist.
        if (pLink == nullptr || !CSpeechJob::Exists(pLink->GetJobId())) {
            nSaveError = SAVEERROR_110;
            return false;
        }
        return true;
    }
    case EObjectType::SpeechJob:
        // Links only stand in the way of a deletion. A speech job that is linked can still be
        // edited, and its links must be gone before it can be removed.
        if (pObject->IsDeleted() && IsSpeechJobLinked(pObject->GetId())) {
            nSaveError = SAVEERROR_105;
            return false;
        }
        return true;
    case EObjectType::DatabaseConnectionConfiguration: {
        auto* pConfiguration = dynamic_cast<CDatabaseConnectionConfiguration*>(pObject.get());
        if (pConfiguration == nullptr)
            return false;
        return CheckDatabaseConnectionConfiguration(*pConfiguration, nSaveError);
    }
    // A kind that is not listed above cannot be saved through an update at all. A new kind
    // therefore needs a case here even if it has nothing to check.
    default:
        return false;
    }
}

// The order of the steps matters: refusals that need no change come first, then both connection
// strings are converted, and the stored passwords are put back last, into the converted strings.
bool CQelApp::CheckDatabaseConnectionConfiguration(CDatabaseConnectionConfiguration& configuration, int& nSaveError)
{
    const LONG nId = configuration.GetId();
    // The purposes the server itself needs can be neither created nor deleted through an update.
    switch (configuration.GetType()) {
    case CDatabaseConnectionConfiguration::type_main:
    case CDatabaseConnectionConfiguration::type_statistics:
    case CDatabaseConnectionConfiguration::type_surveys_legacy:
    case CDatabaseConnectionConfiguration::type_pdstat:
    case CDatabaseConnectionConfiguration::type_reports:
        // A negative id marks a configuration that is not stored yet, so this refuses both
        // creation and deletion. Editing an existing one of these types, say id 3, goes on to the
        // checks below.
        if (nId < 0 || configuration.IsDeleted()) {
            nSaveError = SAVEERROR_112;
            return false;
        }
        break;
    default:
        break;
    }
    // Only a stored configuration can be referred to, so the scan of tasks and contact lists is
    // spared for new ones and for plain edits.
    if (nId > 0 && configuration.IsDeleted() && IsConfigurationInUse(nId)) {
        nSaveError = SAVEERROR_105;
        return false;
    }

    for (bool bReports : {false, true}) {
        const CString strOld = configuration.GetConnectionStringOf(bReports);
        // The first pass takes the main string and the second the one for reporting. A string that
        // the conversion returns unchanged is neither logged nor set again.
        const CString strNew = ToAdoConnectionString(strOld);
        if (strNew == strOld)
            continue;
        // Both strings go through MaskPassword before they are logged, as they can contain the
        // database password.
        LogInfo(bReports ? u"Database connection string %ld (%s) for reporting was automatically converted from ODBC "
                           u"to ADO - ODBC connection string: %s, ADO connection string: %s"
                         : u"Database connection string %ld (%s) was automatically converted from ODBC to ADO - ODBC "
                           u"connection string: %s, ADO connection string: %s",
                nId, configuration.GetName(), CDatabaseConnectionConfiguration::MaskPassword(strOld),
                CDatabaseConnectionConfiguration::MaskPassword(strNew));
        configuration.SetConnectionStringOf(bReports, strNew);
    }

    // A new configuration has no stored version to take a password from, so its strings stay as
    // they were sent.
    if (nId > 0) {
        std::shared_ptr<const CDatabaseConnectionConfiguration> pStored = CDatabaseConnectionConfiguration::GetObject(nId);
        if (!pStored) {
            // The configuration was removed while the client was editing it, which is reported as
            // such and not as bad input.
            nSaveError = SAVEERROR_DELETED;
            return false;
        }
        // A client sends the stored password back masked; a new string must carry a password of its own.
        if (!configuration.RestorePasswords(*pStored)) {
            nSaveError = SAVEERROR_110;
            return false;
        }
    }
    return true;
}
