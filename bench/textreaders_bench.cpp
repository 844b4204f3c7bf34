// Readers of texts that peers, clients and files send, on inputs of the sizes that once took seconds
// to minutes: each must take time in proportion to its input.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "infra/util/utilities.h"
#include "model/callresults/callresultsettings.h"
#include "model/settings/databaseconnectionconfiguration.h"
#include "model/settings/timezonematchingset.h"

namespace {

// A "Hide" text of about 789 KB: distinct code pairs.
void BM_CallResultHideText(benchmark::State& state)
{
    std::string strHide;
    for (int i = 0; strHide.size() < 789 * 1024; ++i) strHide += std::to_string(1000 + i) + ":" + std::to_string(i % 7) + ";";
    const CString strText = CString::FromUtf8(strHide);
    for (auto _ : state) {
        CCallResultSettings list;
        list.SetResultCodesTexts(CString(), strText, CString());
        benchmark::DoNotOptimize(list.GetResults().GetSize());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(strHide.size()));
}
BENCHMARK(BM_CallResultHideText)->Unit(benchmark::kMillisecond);

// A result-codes text of about 789 KB: main results each with a sub-result.
void BM_CallResultCodesText(benchmark::State& state)
{
    std::string strCodes;
    for (int i = 0; strCodes.size() < 789 * 1024; ++i) strCodes += std::to_string(30 + i) + "@Result|1@Sub;";
    const CString strText = CString::FromUtf8(strCodes);
    for (auto _ : state) {
        CCallResultSettings list;
        list.SetResultCodesTexts(strText, CString(), CString());
        benchmark::DoNotOptimize(list.GetResults().GetSize());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(strCodes.size()));
}
BENCHMARK(BM_CallResultCodesText)->Unit(benchmark::kMillisecond);

// A connection string of about 600 KB with a password key in every part.
void BM_MaskConnectionString(benchmark::State& state)
{
    std::string str = "Driver={PostgreSQL Unicode};Server=h";
    for (int i = 0; str.size() < 600 * 1024; ++i) str += ";pwd=" + std::to_string(i);
    const CString strText = CString::FromUtf8(str);
    for (auto _ : state) benchmark::DoNotOptimize(CDatabaseConnectionConfiguration::MaskPassword(strText).GetLength());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(str.size()));
}
BENCHMARK(BM_MaskConnectionString)->Unit(benchmark::kMillisecond);

// A rule count of the largest 32-bit value with one rule present.
void BM_TimezoneSetHugeRuleCount(benchmark::State& state)
{
    const CString strText(u"Id=1&Name=x&RC=2147483647&RK0=3&RV0=1");
    for (auto _ : state) {
        CTimezoneMatchingSet set;
        set.FromPropertyList(strText);
        benchmark::DoNotOptimize(&set);
    }
}
BENCHMARK(BM_TimezoneSetHugeRuleCount)->Unit(benchmark::kMicrosecond);

// A 100-byte zipped buffer whose entry claims the largest size the reader accepts.
void BM_UnzipBufferLyingArchive(benchmark::State& state)
{
    std::vector<BYTE> arrPlain(100, 'q');
    BYTE* p = new BYTE[arrPlain.size()];
    std::copy(arrPlain.begin(), arrPlain.end(), p);
    DWORD dw = static_cast<DWORD>(arrPlain.size());
    CUtilities::ZipBuffer(p, dw, true, false);
    std::vector<BYTE> arrZip(p, p + dw);
    delete[] p;
    const DWORD dwClaim = CUtilities::MAX_UNZIPPED_SIZE;
    for (size_t i = 0; i + 28 <= arrZip.size(); ++i) {
        if (std::equal(arrZip.begin() + static_cast<std::ptrdiff_t>(i), arrZip.begin() + static_cast<std::ptrdiff_t>(i) + 4, "PK\x03\x04"))
            std::memcpy(&arrZip[i + 22], &dwClaim, 4);
        if (std::equal(arrZip.begin() + static_cast<std::ptrdiff_t>(i), arrZip.begin() + static_cast<std::ptrdiff_t>(i) + 4, "PK\x01\x02"))
            std::memcpy(&arrZip[i + 24], &dwClaim, 4);
    }
    for (auto _ : state) {
        BYTE* pIn = new BYTE[arrZip.size()];
        std::copy(arrZip.begin(), arrZip.end(), pIn);
        DWORD dwIn = static_cast<DWORD>(arrZip.size());
        benchmark::DoNotOptimize(CUtilities::UnzipBuffer(pIn, dwIn, false, false));
        delete[] pIn;
    }
}
BENCHMARK(BM_UnzipBufferLyingArchive)->Unit(benchmark::kMicrosecond);

}  // namespace
