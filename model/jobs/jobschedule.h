// When a job runs: once, daily, weekly or monthly (the schedule's timing), for the job behind one job link.
// Kept in its own registry; all versions of a schedule share its run-time state, and each has its own
// timing object.
#pragma once

#include <memory>

#include "model/core/qelobject.h"
#include "model/jobs/jobscheduletiming.h"
#include "model/registry/lfobjectedit.h"
#include "model/registry/lfobjectmap.h"
#include "platform/cstring.h"

class CJobSchedule : public CQelObject,
                     public CLFObjectMapClass<CJobSchedule, CJobSchedule>,
                     public std::enable_shared_from_this<CJobSchedule> {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CJobSchedule, CJobSchedule>::GetName;

    CJobSchedule() : CJobSchedule(CJobScheduleTiming::TIMING_ONCE) {}
    // An unknown timing type gives a one-time timing.
    explicit CJobSchedule(int nTimingType);
    CJobSchedule(const CJobSchedule& other);
    CJobSchedule& operator=(const CJobSchedule& other);
    ~CJobSchedule() override = default;

    LONG GetJobLinkId() const { return m_nJobLinkId; }
    void SetJobLinkId(LONG nJobLinkId) { m_nJobLinkId = nJobLinkId; }
    bool IsEnabled() const { return m_bEnabled; }
    void SetEnabled(bool bEnabled) { m_bEnabled = bEnabled; }

    int GetTimingType() const { return m_pTiming->GetTimingType(); }
    const std::shared_ptr<CJobScheduleTiming>& GetTiming() { return m_pTiming; }
    std::shared_ptr<const CJobScheduleTiming> GetTiming() const { return m_pTiming; }
    // The timing as its kind; empty when it is of another kind.
    std::shared_ptr<CJobScheduleDaily> GetDailyTiming() { return std::dynamic_pointer_cast<CJobScheduleDaily>(m_pTiming); }
    std::shared_ptr<CJobScheduleWeekly> GetWeeklyTiming() { return std::dynamic_pointer_cast<CJobScheduleWeekly>(m_pTiming); }
    std::shared_ptr<CJobScheduleMonthly> GetMonthlyTiming() { return std::dynamic_pointer_cast<CJobScheduleMonthly>(m_pTiming); }
    std::shared_ptr<const CJobScheduleDaily> GetDailyTiming() const { return std::dynamic_pointer_cast<const CJobScheduleDaily>(m_pTiming); }
    std::shared_ptr<const CJobScheduleWeekly> GetWeeklyTiming() const { return std::dynamic_pointer_cast<const CJobScheduleWeekly>(m_pTiming); }
    std::shared_ptr<const CJobScheduleMonthly> GetMonthlyTiming() const { return std::dynamic_pointer_cast<const CJobScheduleMonthly>(m_pTiming); }

    // A stored schedule (Id above 0) gets its run-time state with the token.
    void Lock() override;
    // An unnamed candidate is not checked against the stored ones.
    bool ValidateAgainst(const CQelObject& candidate, int& nError) const override;
    static constexpr lfobjectmap::CClashRule<CJobSchedule> kClash{lfobjectmap::EClash::NameOnly};
    CString ToPropertyList() const override;

private:
    std::shared_ptr<CJobScheduleTiming> m_pTiming;  // never empty
    LONG m_nJobLinkId = -1;
    bool m_bEnabled = false;
};

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CJobSchedule>;
extern template class CLFObjectMapAccess<CJobSchedule>;
extern template class CLFObjectLoop<CJobSchedule>;
extern template class CLFObjectEdit<CJobSchedule>;
extern template class CLFObjectMapClassBase<CJobSchedule, CJobSchedule>;
extern template class CLFObjectMapClass<CJobSchedule, CJobSchedule>;
