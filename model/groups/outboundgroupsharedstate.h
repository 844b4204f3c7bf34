// What every version of an outbound group shares while the program runs and never saves: the group's
// statistics record for supervisors' and the local monitor's outbound views, with the latest predictive
// sample the telephony server reported. The server's state derives from it and adds its thread and sets.
#pragma once

#include <memory>

#include "infra/threads/readerwriterlock.h"
#include "model/core/qelobject.h"
#include "platform/oledatetime.h"
#include "platform/types.h"

class CArchive;

// One predictive sample of an outbound group as the telephony server reports it.
struct CPredictiveStat {
    LONG m_nOutboundGroupId = 0;
    double m_dPredictiveIntensity = 0.0;
    LONG m_nMaxTotalDialingNumbers = 0;
    double m_dPercentageNuisance = 0.0;
    double m_dPercentageAbandonned = 0.0;
    COleDateTime m_odtStartTime;
    COleDateTime m_odtEndTime;

    // The consoles' archive form (their search results and the group statistics carry it).
    void Serialize(CArchive& ar);
    void Store(CArchive& ar) const;
};

// Counters and totals are 0, no sample, both times now (UTC). A copy owns its own copy of the sample.
struct COutboundGroupStatistics {
    COutboundGroupStatistics();
    COutboundGroupStatistics(const COutboundGroupStatistics& other);
    COutboundGroupStatistics& operator=(const COutboundGroupStatistics& other);
    // Back to the values of a new record; the sample goes only when asked.
    void Reset(bool bDeleteSample);
    // The form supervisors receive: counts, totals, times and values, then a 32-bit has-sample flag and
    // the sample. Loading replaces the sample by the one read, or by none.
    void Serialize(CArchive& ar);
    void Store(CArchive& ar) const;

    DWORD ReadyAgents = 0;
    DWORD PausedAgents = 0;
    DWORD Status4Agents = 0;
    DWORD Status7Agents = 0;
    DWORD OtherBusyAgents = 0;
    int PeriodicTotal1 = 0;
    int PeriodicTotal2 = 0;
    int PeriodicTotal3 = 0;
    int PeriodicCount = 0;
    COleDateTime StatisticsTime;
    std::unique_ptr<CPredictiveStat> PredictiveSample;
    double PredictiveIntensity = 0.0;
    SHORT PredictiveValue1 = 0;
    SHORT PredictiveValue2 = 0;
    int ActiveCalls = 0;
    COleDateTime PredictiveTime;
};

class COutboundGroupSharedState : public CQelObjectState {
public:
    COutboundGroupSharedState(LONG nOwnerId, LONG nTaskId);
    ~COutboundGroupSharedState() override = default;

    // The group's task when the state was made.
    LONG GetTaskId() const { return m_nTaskId; }
    // Holders of the statistics lock read or change the record in place.
    CReaderWriterLock& GetStatisticsLock() { return m_lockStatistics; }
    COutboundGroupStatistics& GetStatistics() { return m_statistics; }
    COutboundGroupStatistics CopyStatistics();

    // States are never compared: a call is a programming error.
    bool IsEqual(const CXmlSerializable* pOther) const override;

private:
    const LONG m_nTaskId;
    CReaderWriterLock m_lockStatistics;
    COutboundGroupStatistics m_statistics;
};
