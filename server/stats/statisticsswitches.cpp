/*
 * Keeps one process-wide, unowned pointer to the switch table in an atomic, so whoever installs it
 * must keep it alive while threads may ask.
 */
#include "server/stats/statisticsswitches.h"

#include <atomic>

namespace {

std::atomic<IStatisticsSwitches*> g_pStatisticsSwitches{nullptr};

}  // namespace

void statdb::SetSwitches(IStatisticsSwitches* pSwitches) { g_pStatisticsSwitches.store(pSwitches); }

IStatisticsSwitches* statdb::GetSwitches() { return g_pStatisticsSwitches.load(); }

bool statdb::IsSwitchOn(int nSetting)
{
    // Loaded once, so the null test and the call use the same pointer.
    const IStatisticsSwitches* pSwitches = g_pStatisticsSwitches.load();
    return !pSwitches || pSwitches->IsOn(nSetting);
}
