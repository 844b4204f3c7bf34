// The agent's operations on its run-time state: each reaches the shared state and answers a neutral
// value (a setter does nothing) when the agent has none, or one of another class.
#include <atomic>
#include <memory>

#include "model/agents/agent.h"
#include "model/agents/agentsharedstate.h"
#include "model/agents/quotacategoryanswers.h"
#include "platform/debug.h"
#include "tevcmn/propertylist.h"

namespace {

// The neutral answer of the three time getters: the state should be there, so this is a debug check too.
COleDateTime MissingStateTime()
{
    ASSERT(!"CAgent: time asked of an agent without a state");
    COleDateTime odt;
    odt.SetStatus(COleDateTime::invalid);
    return odt;
}

// Null until SetCompanionFactory stores a function. While it is null, Lock makes no companions and
// IsLocked does not ask for them.
std::atomic<CAgent::CompanionFactory> g_pfnCompanionFactory{nullptr};

// An agent with id 7 qualifies, and so does the built-in user; an id of 0 or below that is not
// BUILTIN_USER_ID does not. Lock and IsLocked share this test, so an agent that was given no
// companions is not reported as unlocked for lacking them.
bool CarriesRunTimeState(LONG nId)
{
    return nId > 0 || nId == CAgent::BUILTIN_USER_ID;
}

}  // namespace

void CAgent::SetCompanionFactory(CompanionFactory pfnFactory)
{
    // Install the factory before the first agent is locked: companions are made only in Lock, so
    // an agent locked earlier has none, and IsLocked answers false for it once a factory is there.
    g_pfnCompanionFactory.store(pfnFactory);
}

void CAgent::Lock()
{
    if (CarriesRunTimeState(m_nId)) {
        // Made before the factory runs, because the factory is handed this object along with the
        // three companions.
        m_pQuotaAnswers = std::make_shared<CQuotaCategoryAnswers>();
        // Loaded once into a local, so the pointer tested is the pointer called even if another
        // thread stores a new one in between.
        if (const CompanionFactory pfnFactory = g_pfnCompanionFactory.load())
            pfnFactory(m_pMemberships, m_pServerState, m_pSockets, m_pQuotaAnswers);
        SetObjectState(std::make_shared<CAgentSharedState>(m_nId));
    }
    CQelObject::Lock();
}

void CAgent::Unlock()
{
    // Only this agent's references are dropped, and the object state is not among them. With a
    // factory installed, IsLocked is false from here on for an agent that carries run-time state,
    // whatever the base class says.
    m_pMemberships.reset();
    m_pServerState.reset();
    m_pSockets.reset();
    m_pQuotaAnswers.reset();
    CQelObject::Unlock();
}

bool CAgent::IsLocked() const
{
    // The quota answers are left out of the test because Lock makes them itself, with or without a
    // factory.
    if (CarriesRunTimeState(m_nId) && g_pfnCompanionFactory.load() &&
        !(m_pMemberships && m_pServerState && m_pSockets))
        return false;
    return CQelObject::IsLocked();
}

std::shared_ptr<CAgentSharedState> CAgent::GetAgentState() const
{
    const std::shared_ptr<CQelObjectState> pState = GetState();
    // Debug check for stored agents only; the built-in user or an agent without a positive id may
    // lack a state without notice. The cast below turns a missing state, or one of another class,
    // into null, which callers must test.
    ASSERT(m_nId <= 0 || pState);
    return std::dynamic_pointer_cast<CAgentSharedState>(pState);
}

void CAgent::WriteStateToPropertyList(CPropertyList& list) const
{
    if (const auto pState = GetAgentState())
        pState->ToPropertyList(list);
}

void CAgent::ReadStateFromPropertyList(const CPropertyList& list) const
{
    // The method can be const because the values go into the shared state, where every version of
    // the agent sees them, and not into the agent.
    if (const auto pState = GetAgentState())
        pState->FromPropertyList(list);
}

// Neutral is expanded inside the conditional, so it is evaluated only when there is no state; that
// is why MissingStateTime does not assert on a normal call. The local shared pointer keeps the
// state alive during the call.
#define AGENT_STATE_GETTER(Type, Name, Neutral)   \
    Type CAgent::Name() const                     \
    {                                             \
        const auto pState = GetAgentState();      \
        return pState ? pState->Name() : Neutral; \
    }
#define AGENT_STATE_SETTER(Type, Name)  \
    void CAgent::Name(Type value) const \
    {                                   \
        if (const auto pState = GetAgentState()) \
            pState->Name(value);        \
    }

// Agent and state methods must have the same name, as the macros use Name for both. A type with a
// comma outside parentheses would be split into two macro arguments.
AGENT_STATE_GETTER(bool, IsWaiting, false)
AGENT_STATE_GETTER(COleDateTimeSpan, GetCurrentWaitingTime, COleDateTimeSpan(0.0))
AGENT_STATE_GETTER(COleDateTimeSpan, GetMinWaitingTime, COleDateTimeSpan(0.0))
AGENT_STATE_GETTER(COleDateTimeSpan, GetMaxWaitingTime, COleDateTimeSpan(0.0))
AGENT_STATE_GETTER(COleDateTimeSpan, GetAverageWaitingTime, COleDateTimeSpan(0.0))
AGENT_STATE_GETTER(COleDateTime, GetLogOnTime, MissingStateTime())
AGENT_STATE_SETTER(const COleDateTime&, SetLogOnTime)
AGENT_STATE_GETTER(COleDateTime, GetStatusChangeTime, MissingStateTime())
AGENT_STATE_GETTER(LONG, GetStatusId, 0)
AGENT_STATE_SETTER(LONG, SetStatusId)
AGENT_STATE_GETTER(CString, GetInterviewState, CString())
AGENT_STATE_SETTER(const CString&, SetInterviewState)
AGENT_STATE_GETTER(LONG, GetLocationId, -1)
AGENT_STATE_SETTER(LONG, SetLocationId)
AGENT_STATE_GETTER(LONG, GetSupervisorLocationId, -1)
AGENT_STATE_SETTER(LONG, SetSupervisorLocationId)
AGENT_STATE_GETTER(bool, IsAvailableForOutbound, false)
AGENT_STATE_GETTER(LONG, GetCurrentInboundGroupId, -1)
AGENT_STATE_SETTER(LONG, SetCurrentInboundGroupId)
// The state's own default is 0; an agent without one answers -1.
AGENT_STATE_GETTER(LONG, GetCurrentPauseId, -1)
AGENT_STATE_GETTER(CString, GetIPAddress, CString())
AGENT_STATE_SETTER(const CString&, SetIPAddress)
AGENT_STATE_GETTER(CString, GetHostName, CString())
AGENT_STATE_SETTER(const CString&, SetHostName)
AGENT_STATE_GETTER(CString, GetSupervisorIPAddress, CString())
AGENT_STATE_SETTER(const CString&, SetSupervisorIPAddress)
AGENT_STATE_GETTER(CString, GetSupervisorHostName, CString())
AGENT_STATE_SETTER(const CString&, SetSupervisorHostName)
AGENT_STATE_GETTER(bool, IsAvailableForKeyIn, false)
AGENT_STATE_SETTER(bool, SetAvailableForKeyIn)
AGENT_STATE_GETTER(std::weak_ptr<CAgentMonitoringDlg>, GetMonitoringDlg, std::weak_ptr<CAgentMonitoringDlg>())
AGENT_STATE_SETTER(const std::weak_ptr<CAgentMonitoringDlg>&, SetMonitoringDlg)
AGENT_STATE_GETTER(COleDateTime, GetStartWaitingTime, MissingStateTime())
AGENT_STATE_SETTER(const COleDateTime&, SetStartWaitingTime)

#undef AGENT_STATE_GETTER
#undef AGENT_STATE_SETTER
