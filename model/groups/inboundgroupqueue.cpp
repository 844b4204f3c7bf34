// The server's side of an inbound group: the live queue figures and open alarms of its run-time state,
// the maximum queue length, the supervisors' queue lines and the merge of an update.
#include <atomic>
#include <cstdint>
#include <memory>

#include "model/agents/agent.h"
#include "model/core/objecttype.h"
#include "model/groups/inboundgroup.h"
#include "model/groups/inboundgroupstate.h"
#include "model/tasks/project.h"

namespace {

// Not owned, and null while no consoles are attached; atomic because it can be replaced while
// another thread is notifying.
std::atomic<IInboundQueueConsoles*> g_pConsoles{nullptr};

}  // namespace

// One registration serves all groups, and null detaches it. The object must outlive a
// NotifySupervisors run already under way, which keeps the bare pointer it loaded at its start.
void CInboundGroup::SetQueueConsoles(IInboundQueueConsoles* pConsoles)
{
    g_pConsoles.store(pConsoles);
}

IInboundQueueConsoles* CInboundGroup::GetQueueConsoles()
{
    return g_pConsoles.load();
}

bool CInboundGroup::GetOpenAlarmId(LONG nAlarmType, LONG& nAlarmId) const
{
    const std::shared_ptr<CInboundGroupState> pState = GetServerState();
    return pState && pState->GetOpenAlarmId(nAlarmType, nAlarmId);
}

// const although it writes: the alarm goes into the shared state, not into this version, and is
// dropped when there is no state.
void CInboundGroup::SetOpenAlarmId(LONG nAlarmType, LONG nAlarmId) const
{
    if (const std::shared_ptr<CInboundGroupState> pState = GetServerState())
        pState->SetOpenAlarmId(nAlarmType, nAlarmId);
}

void CInboundGroup::RemoveOpenAlarmId(LONG nAlarmType) const
{
    if (const std::shared_ptr<CInboundGroupState> pState = GetServerState())
        pState->RemoveOpenAlarmId(nAlarmType);
}

void CInboundGroup::SaveOpenAlarms() const
{
    if (const std::shared_ptr<CInboundGroupState> pState = GetServerState())
        pState->SaveOpenAlarms();
}

// Expands to a getter and a setter on the atomic field Member; nWithoutState is the getter's
// answer when the group has no state, and the setter then does nothing. The local shared_ptr keeps
// the state alive during the access.
#define QEL_INBOUND_COUNTER(Name, Member, nWithoutState)                            \
    LONG CInboundGroup::Get##Name() const                                           \
    {                                                                               \
        const std::shared_ptr<CInboundGroupState> pState = GetServerState();        \
        return pState ? pState->Member.load() : (nWithoutState);                    \
    }                                                                               \
    void CInboundGroup::Set##Name(LONG n) const                                     \
    {                                                                               \
        if (const std::shared_ptr<CInboundGroupState> pState = GetServerState())    \
            pState->Member.store(n);                                                \
    }

QEL_INBOUND_COUNTER(MemberCount, m_nMemberCount, 0)
QEL_INBOUND_COUNTER(LoggedOnMemberCount, m_nLoggedOnMemberCount, 0)
QEL_INBOUND_COUNTER(QueuedCallCount, m_nQueuedCallCount, 0)
// A group without a state lets one call wait.
QEL_INBOUND_COUNTER(CurrentMaxQueueLength, m_nMaxQueueLength, 1)

#undef QEL_INBOUND_COUNTER

void CInboundGroup::AddQueuedCalls(LONG nDelta) const
{
    // One atomic step, so two calls arriving at once both count; a Get followed by a Set could
    // lose one.
    if (const std::shared_ptr<CInboundGroupState> pState = GetServerState())
        pState->m_nQueuedCallCount.fetch_add(nDelta);
}

void CInboundGroup::OnCallQueued() const
{
    // Counts before reading, so the line sent includes this call: 2 waiting become 3, and 3 is
    // reported.
    AddQueuedCalls(1);
    NotifySupervisors(GetQueuedCallCount(), GetCurrentMaxQueueLength());
}

void CInboundGroup::OnCallLeftQueue() const
{
    AddQueuedCalls(-1);
    NotifySupervisors(GetQueuedCallCount(), GetCurrentMaxQueueLength());
}

void CInboundGroup::RecalculateMaxQueueLength() const
{
    // Taken before anything is stored, for the comparison at the end. Without a state both
    // readings give 1 and no line goes out.
    const LONG nOld = GetCurrentMaxQueueLength();
    // Type 0 is a fixed length, stored without applying the minimum and maximum used below.
    if (m_nQueueType == 0) {
        SetCurrentMaxQueueLength(m_nQueueConstant);
    } else {
        LONG nLoggedOnActive = 0;
        for (INT_PTR i = 0; i < GetMembershipCount(); ++i) {
            const std::shared_ptr<const CInboundMembership> pMembership = GetMembership(i);
            if (!pMembership || pMembership->IsDeleted() || !pMembership->IsActive())
                continue;
            // A deleted agent still in the registry and logged on takes calls until it logs off.
            const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(pMembership->GetAgentId(), false);
            if (pAgent && pAgent->GetStatusId() != 0)
                ++nLoggedOnActive;
        }
        // 32-bit arithmetic as the stored figures; the product wraps rather than traps.
        const LONG nLength = static_cast<LONG>(static_cast<uint32_t>(m_nQueueConstant) * static_cast<uint32_t>(nLoggedOnActive)) / 10;
        SetCurrentMaxQueueLength(nLength);
        const LONG nSet = GetCurrentMaxQueueLength();
        if (nSet < m_nMinQueueLength)
            SetCurrentMaxQueueLength(m_nMinQueueLength);
        else if (nSet > m_nMaxQueueLength)
            SetCurrentMaxQueueLength(m_nMaxQueueLength);
    }
    const LONG nNew = GetCurrentMaxQueueLength();
    // 0 is a state never computed: nobody has seen a figure yet.
    if (nOld != 0 && nOld != nNew)
        NotifySupervisors(GetQueuedCallCount(), nNew);
}

double CInboundGroup::GetQueueFillPercent() const
{
    // Read once, so the zero test and the division see the same figure. The result is not capped:
    // 5 calls against a maximum of 4 give 125.0.
    const LONG nMax = GetCurrentMaxQueueLength();
    return nMax == 0 ? 0.0 : 100.0 * GetQueuedCallCount() / nMax;
}

void CInboundGroup::NotifySupervisors(LONG nQueuedCalls, LONG nMaxQueueLength) const
{
    IInboundQueueConsoles* pConsoles = g_pConsoles.load();
    if (!pConsoles)
        return;
    CSupervisors::Loop loop(true);
    while (loop.HasNext()) {
        const std::shared_ptr<const CAgent> pSupervisor = loop.GetNext();
        // The line goes only to supervisors who are connected and allowed this very group.
        if (!pSupervisor || !pConsoles->IsSupervisorConnected(*pSupervisor) ||
            !pSupervisor->IsObjectAllowed(static_cast<SHORT>(EObjectType::InboundGroup), m_nId))
            continue;
        pConsoles->SendInboundGroupQueueUpdate(*pSupervisor, m_nId, nQueuedCalls, nMaxQueueLength);
    }
}

void CInboundGroup::MergeUpdate(const CInboundGroup& stored, LONG /*nActingAgentId*/)
{
    // The stored project stays for -2, for an unmarked change and for an Id from 1 up that names
    // no project. With the flag set, -1 or 0 is taken over without a look-up.
    if (m_nQueueProjectId == -2 || !m_bQueueProjectChanged || (m_nQueueProjectId >= 1 && !CProject::Exists(m_nQueueProjectId)))
        m_nQueueProjectId = stored.m_nQueueProjectId;
}

void CInboundGroup::CopySettingsFrom(const CInboundGroup& other)
{
    m_nId = other.m_nId;
    m_strName = other.m_strName;
    m_strDescription = other.m_strDescription;
    m_bDeleted = other.m_bDeleted;
    CopySettingValues(other);
    // Comes last because it works from the queue settings and can send a line under m_nId.
    RecalculateMaxQueueLength();
}
