/*
 * Keeps, copies, resets and archives the statistics record of an outbound group. Store and the
 * loading half of Serialize are two separate lists of the same fields, so a change of order or
 * width in one must be made in the other. The shared state owns one record behind a reader/writer
 * lock, and CopyStatistics gives callers a detached snapshot of it.
 */
#include "model/groups/outboundgroupsharedstate.h"

#include "platform/archive.h"
#include "platform/debug.h"
#include "tevcmn/timetools.h"

// PredictiveTime takes the value of StatisticsTime, so both start at the same instant; this relies
// on StatisticsTime being declared first in the struct.
COutboundGroupStatistics::COutboundGroupStatistics()
    : StatisticsTime(CTimeTools::GetCurrentTimeUTC()), PredictiveTime(StatisticsTime)
{
}

COutboundGroupStatistics::COutboundGroupStatistics(const COutboundGroupStatistics& other)
{
    *this = other;
}

// Written out by hand because the unique_ptr member rules out a generated copy; a new field must
// be added here or copies lose it.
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
    // Clones the sample, so neither record can change or free the other's.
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
    // The sample is moved aside first, because assigning a fresh record clears PredictiveSample.
    // The times become the current time, not zero.
    std::unique_ptr<CPredictiveStat> pSample = bDeleteSample ? nullptr : std::move(PredictiveSample);
    *this = COutboundGroupStatistics();
    PredictiveSample = std::move(pSample);
}

void CPredictiveStat::Store(CArchive& ar) const
{
    // The archive order differs from the declaration order: both times come straight after the
    // group Id, and the intensity follows the maximum.
    ar << static_cast<int32_t>(m_nOutboundGroupId) << m_odtStartTime << m_odtEndTime
       << static_cast<int32_t>(m_nMaxTotalDialingNumbers) << m_dPredictiveIntensity << m_dPercentageNuisance
       << m_dPercentageAbandonned;
}

void CPredictiveStat::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        Store(ar);
        return;
    }
    // Read through 32-bit locals to match the width Store writes, whatever the size of LONG.
    int32_t nGroupId = 0, nMaxDialing = 0;
    ar >> nGroupId >> m_odtStartTime >> m_odtEndTime >> nMaxDialing >> m_dPredictiveIntensity >>
        m_dPercentageNuisance >> m_dPercentageAbandonned;
    m_nOutboundGroupId = nGroupId;
    m_nMaxTotalDialingNumbers = nMaxDialing;
}

void COutboundGroupStatistics::Store(CArchive& ar) const
{
    ar << static_cast<uint32_t>(ReadyAgents) << static_cast<uint32_t>(PausedAgents)
       << static_cast<uint32_t>(Status4Agents) << static_cast<uint32_t>(Status7Agents)
       << static_cast<uint32_t>(OtherBusyAgents);
    ar << static_cast<int32_t>(PeriodicTotal1) << static_cast<int32_t>(PeriodicTotal2)
       << static_cast<int32_t>(PeriodicTotal3) << static_cast<int32_t>(PeriodicCount);
    ar << StatisticsTime << PredictiveIntensity << static_cast<WORD>(PredictiveValue1)
       << static_cast<WORD>(PredictiveValue2) << static_cast<int32_t>(ActiveCalls) << PredictiveTime;
    ar << static_cast<int32_t>(PredictiveSample ? 1 : 0);
    if (PredictiveSample)
        PredictiveSample->Store(ar);
}

void COutboundGroupStatistics::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        Store(ar);
        return;
    }
    // The loop fills the array in the order Store wrote the counts, so each index below is tied to
    // that order.
    uint32_t arrAgents[5] = {};
    for (uint32_t& n : arrAgents)
        ar >> n;
    ReadyAgents = arrAgents[0];
    PausedAgents = arrAgents[1];
    Status4Agents = arrAgents[2];
    Status7Agents = arrAgents[3];
    OtherBusyAgents = arrAgents[4];
    int32_t arrTotals[4] = {};
    for (int32_t& n : arrTotals)
        ar >> n;
    PeriodicTotal1 = arrTotals[0];
    PeriodicTotal2 = arrTotals[1];
    PeriodicTotal3 = arrTotals[2];
    PeriodicCount = arrTotals[3];
    WORD wValue1 = 0, wValue2 = 0;
    int32_t nActiveCalls = 0, nHasSample = 0;
    ar >> StatisticsTime >> PredictiveIntensity >> wValue1 >> wValue2 >> nActiveCalls >> PredictiveTime >> nHasSample;
    // The sign survives the trip through WORD: -1 is stored as 65535 and becomes -1 again here.
    PredictiveValue1 = static_cast<SHORT>(wValue1);
    PredictiveValue2 = static_cast<SHORT>(wValue2);
    ActiveCalls = nActiveCalls;
    PredictiveSample.reset();
    if (nHasSample != 0) {
        // The sample is read into a local and installed only when complete, so a read that throws
        // leaves the record with no sample instead of half of one.
        auto pSample = std::make_unique<CPredictiveStat>();
        pSample->Serialize(ar);
        PredictiveSample = std::move(pSample);
    }
}

COutboundGroupSharedState::COutboundGroupSharedState(LONG nOwnerId, LONG nTaskId)
    : CQelObjectState(nOwnerId), m_nTaskId(nTaskId)
{
}

COutboundGroupStatistics COutboundGroupSharedState::CopyStatistics()
{
    // The lock is held until the returned copy is built, clone of the sample included, so the
    // fields belong together.
    CReadLockGuard lock(m_lockStatistics);
    return m_statistics;
}

bool COutboundGroupSharedState::IsEqual(const CXmlSerializable* /*pOther*/) const
{
    // The negated literal is false, so the assertion fires on every call; where ASSERT is compiled
    // out, the caller gets false.
    ASSERT(!"COutboundGroupSharedState::IsEqual must not be called");
    return false;
}
