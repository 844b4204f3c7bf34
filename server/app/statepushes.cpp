// The one-second tick's pushes of changed run-time states: to every logged-on supervisor console the
// states of the tasks, lists and agents it may view, to every API connection the states of all tasks, agents,
// lists and web connections. Each recipient keeps what it was sent last, so that an object
// goes out again only once its revision moved on and the kind's interval has passed.
#include <map>
#include <memory>
#include <vector>

#include "model/agents/agent.h"
#include "model/core/objecttype.h"
#include "model/groups/webconnection.h"
#include "model/lists/contactlist.h"
#include "model/tasks/task.h"
#include "server/agents/agentstate.h"
#include "server/agents/consolesenders.h"
#include "server/agents/supervisorconsole.h"
#include "server/app/qelapp.h"
#include "server/base/statepushbook.h"
#include "server/update/apisessions.h"
#include "server/update/membershipxml.h"

namespace statepushes {

// The server itself is the originator of a state push.
constexpr LONG ORIGINATOR_SERVER = -3;

// A snapshot of a registry, so that no registry lock is held while lines are sent.
template <class TObject, class TRegistry = TObject>
std::vector<std::shared_ptr<const TObject>> Snapshot()
{
    std::vector<std::shared_ptr<const TObject>> vec;
    typename TRegistry::Loop loop(false);
    while (loop.HasNext())
        if (std::shared_ptr<const TObject> p = loop.GetNext()) vec.push_back(std::move(p));
    return vec;
}

// The revision of an object's run-time state; -1 without one.
LONG StateRevision(const CQelObject& object)
{
    const std::shared_ptr<CQelObjectState> pState = object.GetState();
    return pState ? pState->GetRevision() : -1;
}

// An agent's revision lives in its server state, raised wherever its state is announced.
LONG AgentRevision(const CAgent& agent)
{
    const std::shared_ptr<CAgentState>& pState = agent.GetServerState();
    return pState ? pState->GetChangeCount() : -1;
}

// What a console was last sent of one kind, kept in the supervisor's server state.
struct CConsoleBook {
    LONG (CAgentState::*pfnGetVersion)(LONG);
    void (CAgentState::*pfnSetVersion)(LONG, LONG);
    COleDateTime (CAgentState::*pfnGetTime)(LONG);
    void (CAgentState::*pfnSetTime)(LONG, const COleDateTime&);
};
constexpr CConsoleBook TASK_BOOK{&CAgentState::GetTaskPushVersion, &CAgentState::SetTaskPushVersion,
                                 &CAgentState::GetTaskPushTime, &CAgentState::SetTaskPushTime};
constexpr CConsoleBook LIST_BOOK{&CAgentState::GetListPushVersion, &CAgentState::SetListPushVersion,
                                 &CAgentState::GetListPushTime, &CAgentState::SetListPushTime};
constexpr CConsoleBook AGENT_BOOK{&CAgentState::GetAgentPushVersion, &CAgentState::SetAgentPushVersion,
                                  &CAgentState::GetAgentPushTime, &CAgentState::SetAgentPushTime};

// The objects of one kind that the supervisor may view and that are due, sent and recorded; the sender
// also learns the revision the console saw last.
template <class TObject, class FRevision, class FSend>
void PushToConsole(const CAgent& supervisor, CAgentState& state, const CConsoleBook& book, EObjectType nType,
                   const std::vector<std::shared_ptr<const TObject>>& vecObjects, int nInterval, const COleDateTime& odtNow,
                   FRevision fnRevision, FSend fnSend)
{
    for (const std::shared_ptr<const TObject>& pObject : vecObjects) {
        const LONG nId = pObject->GetId();
        if (!supervisor.IsObjectAllowed(static_cast<SHORT>(nType), nId)) continue;
        const LONG nRevision = fnRevision(*pObject);
        const LONG nLast = (state.*book.pfnGetVersion)(nId);
        if (!CStatePushBook::IsDue(nRevision, nLast, (state.*book.pfnGetTime)(nId), odtNow, nInterval)) continue;
        fnSend(*pObject, nLast);
        (state.*book.pfnSetTime)(nId, odtNow);
        (state.*book.pfnSetVersion)(nId, nRevision);
    }
}

ERequestTemplate TaskTemplate(const CTask& task)
{
    switch (task.GetTaskKind()) {
    case 1: return ERequestTemplate::VBScriptTaskState;
    case 2: return ERequestTemplate::VxScriptTaskState;
    default: return ERequestTemplate::SurveyTaskState;
    }
}

// One kind of the API pushes: its objects of this tick, their revisions, their texts and its interval.
struct CApiKind {
    SHORT nObjectType;
    int nInterval;
    std::vector<std::shared_ptr<const CQelObject>> vecObjects;
    LONG (*pfnRevision)(const CQelObject&);
    ERequestTemplate (*pfnTemplate)(const CQelObject&);
    // Built at most once per object and tick for all connections.
    std::map<LONG, CString> mapXml;
};

template <class TObject, class TRegistry = TObject>
std::vector<std::shared_ptr<const CQelObject>> ObjectSnapshot()
{
    std::vector<std::shared_ptr<const CQelObject>> vec;
    for (auto& p : Snapshot<TObject, TRegistry>()) vec.push_back(std::move(p));
    return vec;
}

}  // namespace statepushes

void CQelApp::PushStatesToSupervisors()
{
    using namespace statepushes;
    const COleDateTime odtNow = CStatePushBook::Now();
    const auto vecAgents = Snapshot<CAgent>();
    std::vector<std::shared_ptr<const CTask>> vecTasks;
    std::vector<std::shared_ptr<const CContactList>> vecLists;
    bool bTaken = false;
    for (const std::shared_ptr<const CAgent>& pSupervisor : vecAgents) {
        if (!serveragent::IsSupervisorConnected(*pSupervisor, false)) continue;
        const std::shared_ptr<CAgentState>& pBook = pSupervisor->GetServerState();
        if (!pBook) continue;
        // Taken once, and only when some console is there to hear of them.
        if (!bTaken) {
            vecTasks = Snapshot<CTask, CTasks>();
            vecLists = Snapshot<CContactList>();
            bTaken = true;
        }
        CAgentState& state = *pBook;
        const CAgent& supervisor = *pSupervisor;
        PushToConsole(supervisor, state, TASK_BOOK, EObjectType::Task, vecTasks, m_nTaskPushInterval, odtNow,
                      &StateRevision, [&](const CTask& task, LONG) { serveragent::SendTaskState(supervisor, task.GetId()); });
        PushToConsole(supervisor, state, LIST_BOOK, EObjectType::ContactList, vecLists, m_nListPushInterval, odtNow,
                      [](const CContactList& list) { return list.GetStateVersion(); },
                      [&](const CContactList& list, LONG nLast) {
                          if (list.IsFullStateUpdateNeeded(nLast)) {
                              serveragent::SendListInfo(supervisor, list.GetId(), list.StateToPropertyList());
                          } else {
                              CString strCounts;
                              serveragent::SendListState(supervisor, list.GetId(), list.GetAvailabilityProperties(strCounts));
                          }
                      });
        PushToConsole(supervisor, state, AGENT_BOOK, EObjectType::Agent, vecAgents, m_nAgentPushInterval, odtNow,
                      &AgentRevision, [&](const CAgent& agent, LONG) { serveragent::SendAgentState(supervisor, agent.GetId()); });
    }
}

void CQelApp::PushStatesToApiClients()
{
    using namespace statepushes;
    const std::vector<std::shared_ptr<IApiConnection>> vecConnections = GetApiSockets();
    if (vecConnections.empty()) return;
    const COleDateTime odtNow = CStatePushBook::Now();
    auto fnAgentRevision = [](const CQelObject& o) { return AgentRevision(static_cast<const CAgent&>(o)); };
    auto fnTaskTemplate = [](const CQelObject& o) { return TaskTemplate(static_cast<const CTask&>(o)); };
    auto fnListRevision = [](const CQelObject& o) { return static_cast<const CContactList&>(o).GetStateVersion(); };
    // Tasks, agents, lists and web connections, in this order; all but the agents follow the list
    // interval. Job links follow the lists once they have an XML form of their own.
    CApiKind arrKinds[] = {
        {static_cast<SHORT>(EObjectType::Task), m_nListPushInterval, ObjectSnapshot<CTask, CTasks>(), &StateRevision,
         fnTaskTemplate, {}},
        {static_cast<SHORT>(EObjectType::Agent), m_nAgentPushInterval, ObjectSnapshot<CAgent>(), fnAgentRevision,
         [](const CQelObject&) { return ERequestTemplate::AgentState; }, {}},
        {static_cast<SHORT>(EObjectType::ContactList), m_nListPushInterval, ObjectSnapshot<CContactList>(), fnListRevision,
         [](const CQelObject&) { return ERequestTemplate::ListState; }, {}},
        {static_cast<SHORT>(EObjectType::WebConnection), m_nListPushInterval, ObjectSnapshot<CWebConnection>(),
         &StateRevision, [](const CQelObject&) { return ERequestTemplate::WebConnectionState; }, {}},
    };
    for (const std::shared_ptr<IApiConnection>& pConnection : vecConnections) {
        if (!pConnection) continue;
        CStatePushBook& book = pConnection->GetStatePushes();
        for (CApiKind& kind : arrKinds) {
            for (const std::shared_ptr<const CQelObject>& pObject : kind.vecObjects) {
                const LONG nId = pObject->GetId();
                const LONG nRevision = kind.pfnRevision(*pObject);
                LONG nLast = -1;
                COleDateTime odtLast;
                book.Get(kind.nObjectType, nId, nLast, odtLast);
                if (!CStatePushBook::IsDue(nRevision, nLast, odtLast, odtNow, kind.nInterval)) continue;
                auto it = kind.mapXml.find(nId);
                if (it == kind.mapXml.end())
                    it = kind.mapXml.emplace(nId, ObjectToXmlWithRequestTemplate(kind.pfnTemplate(*pObject), pObject)).first;
                pConnection->SendObjectStateUpdate(ORIGINATOR_SERVER, nId, it->second);
                book.Set(kind.nObjectType, nId, nRevision, odtNow);
            }
        }
    }
}
