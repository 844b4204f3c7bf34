// The projects and the allowed locations read again from the configuration database when the telephony
// server (or a supervisor) says they changed there: objects that pointed to a project that is gone are
// repaired, and every connected console gets the fresh lists and the rights profiles it may see.
#include <memory>

#include "model/agents/agent.h"
#include "model/core/mainthreadmessages.h"
#include "model/core/objecttype.h"
#include "model/groups/inboundgroup.h"
#include "model/lists/contactlist.h"
#include "model/rights/restriction.h"
#include "model/rights/route.h"
#include "model/tasks/project.h"
#include "server/agents/consolesenders.h"
#include "server/app/qelapp.h"
#include "server/configdb/qeldb.h"
#include "server/supervisor/supervisoractionsource.h"
#include "server/update/supervisorsessions.h"

namespace {

constexpr LONG c_nActionProjectsReloaded = 33;
constexpr LONG c_nTargetProject = 1;
// What the update handlers answer until they have run.
constexpr int c_nSaveErrorPreset = 101;

bool IsDanglingProject(LONG nProjectId)
{
    return nProjectId > 0 && !CProject::Exists(nProjectId);
}

template <class T>
void SaveRepaired(CQelApp& app, const std::shared_ptr<const T>& pStored, void (*repair)(T&))
{
    auto pCopy = std::make_shared<T>(*pStored);
    repair(*pCopy);
    int nSaveError = c_nSaveErrorPreset;
    // A save that fails reports itself; the reference stays for the next reload.
    app.UpdateObjectOfKind(app.GetServerActionSourceId(), pCopy, nSaveError, false);
}

// Each connected console: the kind's names, its reload bracket, then the rights profiles it may see.
void SendToConsoles(CQelApp& app, SHORT nObjectType, bool (*sendReload)(const CAgent&), LONG nProfileSender)
{
    ISupervisorSessions* pSessions = app.GetSupervisorSessions();
    if (!pSessions) return;
    CSupervisors::Loop loop(false);
    while (loop.HasNext()) {
        const std::shared_ptr<const CAgent> pSupervisor = loop.GetNext();
        if (!pSupervisor || !pSessions->IsSupervisorConnected(pSupervisor->GetId(), false)) continue;
        pSessions->SendObjectListToSupervisor(pSupervisor->GetId(), nObjectType);
        sendReload(*pSupervisor);
        CRestriction::Loop profiles(false);
        while (profiles.HasNext()) {
            const std::shared_ptr<const CRestriction> pProfile = profiles.GetNext();
            if (pProfile && pSupervisor->IsObjectAllowed(static_cast<SHORT>(EObjectType::Restriction), pProfile->GetId()))
                pSessions->SendRestrictionToSupervisor(pSupervisor->GetId(), nProfileSender, pProfile->GetId());
        }
    }
}

}  // namespace

void CQelApp::ReloadProjects(LONG nSourceId)
{
    if (!IsOnMainThread()) {
        PostToMainThread(WM_MAIN_RELOAD_PROJECTS, static_cast<WPARAM>(nSourceId), 0);
        return;
    }
    const std::shared_ptr<IQelDb> pDb = OpenConfigDb();
    if (!pDb || !pDb->GetProjectList()) return;
    if (nSourceId >= 0) {
        if (!FindSupervisorActionSource(static_cast<int>(nSourceId))) return;
        LogSupervisorAction(static_cast<int>(nSourceId), -1, -1, c_nActionProjectsReloaded, CString());
    }

    CInboundGroup::Loop groups(false);
    while (groups.HasNext()) {
        const std::shared_ptr<const CInboundGroup> pGroup = groups.GetNext();
        if (pGroup && IsDanglingProject(pGroup->GetQueueProjectId()))
            SaveRepaired<CInboundGroup>(*this, pGroup, [](CInboundGroup& g) { g.SetQueueProjectId(-1); });
    }
    // Deleted routes too: a route brought back must not point to a project that is gone.
    CRoute::Loop routes(true);
    while (routes.HasNext()) {
        const std::shared_ptr<const CRoute> pRoute = routes.GetNext();
        if (pRoute && IsDanglingProject(pRoute->GetProjectId()))
            SaveRepaired<CRoute>(*this, pRoute, [](CRoute& r) { r.SetProjectId(-1); });
    }
    CContactList::Loop lists(false);
    while (lists.HasNext()) {
        const std::shared_ptr<const CContactList> pList = lists.GetNext();
        if (pList && pList->GetTargetType() == c_nTargetProject && IsDanglingProject(pList->GetTargetId())) {
            SaveRepaired<CContactList>(*this, pList, [](CContactList& l) {
                l.SetTargetType(-1);
                l.SetTargetId(-1);
            });
        }
    }

    SendToConsoles(*this, static_cast<SHORT>(EObjectType::Project), &serveragent::SendProjectsReload, -3);
    ClearActions();
}

void CQelApp::ReloadLocations()
{
    if (!IsOnMainThread()) {
        PostToMainThread(WM_MAIN_RELOAD_ALLOWED_LOCATIONS, 0, 0);
        return;
    }
    const std::shared_ptr<IQelDb> pDb = OpenConfigDb();
    if (!pDb || !pDb->GetAllowedLocationList()) return;
    SendToConsoles(*this, static_cast<SHORT>(EObjectType::Location), &serveragent::SendLocationsReload, 0);
}

void CQelApp::OnReloadProjects(WPARAM wParam, LPARAM /*lParam*/)
{
    ReloadProjects(static_cast<LONG>(wParam));
}

void CQelApp::OnReloadAllowedLocations(WPARAM /*wParam*/, LPARAM /*lParam*/)
{
    ReloadLocations();
}
