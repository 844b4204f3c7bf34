// Settings access: every read finds the setting in its kind's registry and reads one value of the
// stored version, borrowed inside a read guard (no cache in between, no lock, no reference count); a
// write copies the stored version and replaces it. The hot read is one general setting read by every
// thread at once. Run with the registrations' three repetitions and read the medians.
#include <benchmark/benchmark.h>

#include "model/settings/generalsetting.h"
#include "model/settings/settings.h"

namespace {

void BM_ReadStoredSetting(benchmark::State& state)
{
    if (state.thread_index() == 0)
        CSettings::CreateGeneralSettings();
    for (auto _ : state)
        benchmark::DoNotOptimize(CSettings::GetSlowProcessingWarningTime());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadStoredSetting)
    ->Threads(1)
    ->Threads(4)
    ->Threads(8)
    ->UseRealTime()
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

void BM_ReadTextSetting(benchmark::State& state)
{
    CSettings::CreateGeneralSettings();
    for (auto _ : state)
        benchmark::DoNotOptimize(CSettings::GetLinkedServerPrefix());
}
BENCHMARK(BM_ReadTextSetting);

void BM_WriteSetting(benchmark::State& state)
{
    CSettings::CreateGeneralSettings();
    LONG nValue = 0;
    for (auto _ : state)
        CSettings::SetInt(2, ++nValue % 1000);
}
BENCHMARK(BM_WriteSetting);

}  // namespace
