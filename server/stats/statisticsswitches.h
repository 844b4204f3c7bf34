// The statistics switches: one boolean general setting per kind of statistics record (301 to 309 and
// 311 to 319), copied by the application at start-up and on every change, read by every facade call.
// A kind whose switch is off is not written and counts as written.
#pragma once

class IStatisticsSwitches {
public:
    virtual ~IStatisticsSwitches() = default;
    // nSetting: the general setting's id. One byte read, no lock.
    virtual bool IsOn(int nSetting) const = 0;
};

namespace statdb {

// Installed by the application at start-up; without it every switch is on.
void SetSwitches(IStatisticsSwitches* pSwitches);
IStatisticsSwitches* GetSwitches();
// The installed table's answer; on without one.
bool IsSwitchOn(int nSetting);

}  // namespace statdb
