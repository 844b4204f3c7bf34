// CString::Format against the C library's snprintf on lines the server writes often. The goal is
// Format within twice the time of snprintf.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "platform/cstring.h"

namespace {

// Both log-line variants start from these narrow texts. The CString versions convert them before
// their timed loops, so the conversion is not part of the figure.
const char* const kTimeA = "2026-12-17 08:05:09.007";
const char* const kMessageA = "Connection to 10.1.2.3:905 closed by the peer (error 10054)";

void BM_LogLine_Snprintf(benchmark::State& state)
{
    char buf[256];
    unsigned nThread = 41234;
    for (auto _ : state) {
        // The result is 104 characters long, 45 up to the last tab and 59 of message, so it fits
        // buf without truncation.
        int n = std::snprintf(buf, sizeof(buf), "%s\tThread %u\tERROR  \t%s", kTimeA, nThread, kMessageA);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buf);
    }
}
BENCHMARK(BM_LogLine_Snprintf);

void BM_LogLine_Format(benchmark::State& state)
{
    CString strTime = CString::FromUtf8(kTimeA);
    CString strMessage = CString::FromUtf8(kMessageA);
    DWORD nThread = 41234;
    // Declared outside the loop so that one string object serves every iteration, as buf does for
    // snprintf.
    CString str;
    for (auto _ : state) {
        str.Format(u"%s\tThread %u\tERROR  \t%s", strTime, nThread, strMessage);
        benchmark::DoNotOptimize(str.GetString());
    }
}
BENCHMARK(BM_LogLine_Format);

// A new string per line: the allocation a caller pays when it keeps no string around.
void BM_LogLine_FormatFresh(benchmark::State& state)
{
    CString strTime = CString::FromUtf8(kTimeA);
    CString strMessage = CString::FromUtf8(kMessageA);
    DWORD nThread = 41234;
    for (auto _ : state) {
        // Construction and destruction both fall inside the timed loop, unlike in
        // BM_LogLine_Format.
        CString str;
        str.Format(u"%s\tThread %u\tERROR  \t%s", strTime, nThread, strMessage);
        benchmark::DoNotOptimize(str.GetString());
    }
}
BENCHMARK(BM_LogLine_FormatFresh);

void BM_TimeLine_Snprintf(benchmark::State& state)
{
    char buf[64];
    unsigned short a[7] = {2026, 12, 17, 8, 5, 9, 7};
    for (auto _ : state) {
        // Makes the compiler treat the array as possibly changed, so it cannot format the constant
        // values ahead of time.
        benchmark::DoNotOptimize(a);
        // The zero-padded widths turn 8, 5, 9 and 7 into "08:05:09.007", giving the same
        // 23-character time as kTimeA.
        int n = std::snprintf(buf, sizeof(buf), "%04hu-%02hu-%02hu %02hu:%02hu:%02hu.%03hu", a[0], a[1], a[2], a[3], a[4],
                              a[5], a[6]);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buf);
    }
}
BENCHMARK(BM_TimeLine_Snprintf);

void BM_TimeLine_Format(benchmark::State& state)
{
    WORD a[7] = {2026, 12, 17, 8, 5, 9, 7};
    CString str;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        // Takes the same seven 16-bit values and the same pattern as the snprintf case, so the two
        // must change together to stay comparable.
        str.Format(u"%04hu-%02hu-%02hu %02hu:%02hu:%02hu.%03hu", a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
        benchmark::DoNotOptimize(str.GetString());
    }
}
BENCHMARK(BM_TimeLine_Format);

void BM_Numbers_Snprintf(benchmark::State& state)
{
    char buf[256];
    int nId = 123456;
    long long nBytes = 9876543210LL;
    double dbl = 1234.5678;
    for (auto _ : state) {
        benchmark::DoNotOptimize(nId);
        // Mixes conversions that take different formatting paths: 123456 gives hex=0001E240, %.15g
        // gives 1234.5678, and %8.2f rounds to 1234.57 and pads it with one space to eight
        // characters.
        int n = std::snprintf(buf, sizeof(buf), "id=%d bytes=%llu hex=%08X rate=%.15g avg=%8.2f neg=%+d", nId, nBytes,
                              static_cast<unsigned>(nId), dbl, dbl, -nId);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buf);
    }
}
BENCHMARK(BM_Numbers_Snprintf);

void BM_Numbers_Format(benchmark::State& state)
{
    LONG nId = 123456;
    ULONGLONG nBytes = 9876543210ULL;
    double dbl = 1234.5678;
    CString str;
    for (auto _ : state) {
        // Hides the value of nId, so the number conversions that depend on it, including the
        // negated one, have to be done in each iteration.
        benchmark::DoNotOptimize(nId);
        str.Format(u"id=%ld bytes=%llu hex=%08X rate=%.15g avg=%8.2f neg=%+d", nId, nBytes, nId, dbl, dbl, -nId);
        benchmark::DoNotOptimize(str.GetString());
    }
}
BENCHMARK(BM_Numbers_Format);

}  // namespace
