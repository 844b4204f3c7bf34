// When a job runs: once, daily, weekly or monthly. Kept in its own registry; all versions of a schedule
// share its run-time state.
#pragma once

#include <memory>

#include "model/registry/lfobjectmap.h"
#include "model/core/qelobject.h"
#include "platform/cstring.h"

class CJobSchedule : public CQelObject,
                     public CLFObjectMapClass<CJobSchedule, CJobSchedule>,
                     public std::enable_shared_from_this<CJobSchedule> {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CJobSchedule, CJobSchedule>::GetName;

    CJobSchedule();
    CJobSchedule(const CJobSchedule& other) = default;
    ~CJobSchedule() override = default;

    // A stored schedule (Id above 0) gets its run-time state with the token.
    void Lock() override;
    // An unnamed candidate is not checked against the stored ones.
    bool ValidateAgainst(const CQelObject& candidate, int& nError) const override;
    static constexpr lfobjectmap::CClashRule<CJobSchedule> kClash{lfobjectmap::EClash::NameOnly};
    CString ToPropertyList() const override;
};

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CJobSchedule>;
