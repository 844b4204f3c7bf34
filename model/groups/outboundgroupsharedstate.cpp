#include "model/groups/outboundgroupsharedstate.h"

#include "platform/debug.h"
#include "tevcmn/timetools.h"

COutboundGroupStatistics::COutboundGroupStatistics()
    : StatisticsTime(CTimeTools::GetCurrentTimeUTC()), PredictiveTime(StatisticsTime)
{
}

COutboundGroupStatistics::COutboundGroupStatistics(const COutboundGroupStatistics& other)
{
    *this = other;
}

COutboundGroupStatistics& COutboundGroupStatistics::operator=(const COutboundGroupStatistics& other)
{
    if (this == &other) return *this;
    ReadyAgents = other.ReadyAgents;
    PausedAgents = other.PausedAgents;
    Status4Agents = other.Status4Agents;
    Status7Agents = other.Status7Agents;
    OtherBusyAgents = other.OtherBusyAgents;
    PeriodicTotal1 = other.PeriodicTotal1;
    PeriodicTotal2 = other.PeriodicTotal2;
    PeriodicTotal3 = other.PeriodicTotal3;
    PeriodicCount = other.PeriodicCount;
    StatisticsTime = other.StatisticsTime;
    PredictiveSample = other.PredictiveSample ? std::make_unique<CPredictiveStat>(*other.PredictiveSample) : nullptr;
    PredictiveIntensity = other.PredictiveIntensity;
    PredictiveValue1 = other.PredictiveValue1;
    PredictiveValue2 = other.PredictiveValue2;
    ActiveCalls = other.ActiveCalls;
    PredictiveTime = other.PredictiveTime;
    return *this;
}

void COutboundGroupStatistics::Reset(bool bDeleteSample)
{
    std::unique_ptr<CPredictiveStat> pSample = bDeleteSample ? nullptr : std::move(PredictiveSample);
    *this = COutboundGroupStatistics();
    PredictiveSample = std::move(pSample);
}

COutboundGroupSharedState::COutboundGroupSharedState(LONG nOwnerId, LONG nTaskId)
    : CQelObjectState(nOwnerId), m_nTaskId(nTaskId)
{
}

COutboundGroupStatistics COutboundGroupSharedState::CopyStatistics()
{
    CReadLockGuard lock(m_lockStatistics);
    return m_statistics;
}

bool COutboundGroupSharedState::IsEqual(const CXmlSerializable* /*pOther*/) const
{
    ASSERT(!"COutboundGroupSharedState::IsEqual must not be called");
    return false;
}
