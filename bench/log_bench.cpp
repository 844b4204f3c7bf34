// Log lines per second from 8 threads into one log file through its writer thread (the callers only
// queue), against 8 threads doing a bare buffered fwrite of the same bytes into one FILE. Each run
// counts until everything is on disk: the log is closed (its queue drained), the FILE flushed.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "infra/log/applog.h"
#include "infra/log/logfile.h"

namespace {
constexpr int kThreads = 8;
constexpr int kLinesPerThread = 50000;

const CString& SampleLine()
{
    static const CString str = u"2024-03-05 07:08:09.010\tThread 123456\tDEBUG2 \t"
                               u"CAgentSocket::ProcessCommandSURRES - result 17 for agent Sample (ID 1234)\r\n";
    return str;
}

std::string TempFile(const char* pszName)
{
    return (std::filesystem::temp_directory_path() / (std::string("qel_bench_") + std::to_string(getpid()) + pszName))
        .string();
}

template <class F>
void RunThreads(F fn)
{
    std::vector<std::thread> arrThreads;
    for (int t = 0; t < kThreads; ++t)
        arrThreads.emplace_back(fn);
    for (auto& th : arrThreads)
        th.join();
}

// state.range(0): flush interval (1 = the default, every text reaches the file at once).
void BM_LogFileWrite(benchmark::State& state)
{
    std::string strFile = TempFile("_log.txt");
    for (auto _ : state) {
        CLogFile log(CString::FromUtf8(strFile));
        log.Enable(true);
        log.SetFlushLines(static_cast<int>(state.range(0)));
        RunThreads([&] {
            for (int i = 0; i < kLinesPerThread; ++i)
                log.Write(SampleLine());
        });
        log.Close();
    }
    std::filesystem::remove(strFile);
    state.SetItemsProcessed(state.iterations() * kThreads * kLinesPerThread);
}
BENCHMARK(BM_LogFileWrite)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole application path: format the text, build the line with time and thread, write it.
void BM_AppLogDebug(benchmark::State& state)
{
    std::string strFile = TempFile("_app.txt");
    for (auto _ : state) {
        CLogFile log(CString::FromUtf8(strFile));
        log.Enable(true);
        CAppLog app;
        app.SetLogFiles(nullptr, &log);
        RunThreads([&] {
            for (int i = 0; i < kLinesPerThread; ++i)
                app.LogDebug(2, u"CAgentSocket::ProcessCommandSURRES - result %d for agent %s (ID %ld)", i,
                             u"Sample", 1234);
        });
        log.Close();
    }
    std::filesystem::remove(strFile);
    state.SetItemsProcessed(state.iterations() * kThreads * kLinesPerThread);
}
BENCHMARK(BM_AppLogDebug)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareFwrite(benchmark::State& state)
{
    std::string strFile = TempFile("_fwrite.txt");
    const CString& strLine = SampleLine();
    size_t nBytes = static_cast<size_t>(strLine.GetLength()) * sizeof(char16_t);
    for (auto _ : state) {
        FILE* pFile = std::fopen(strFile.c_str(), "ab");
        RunThreads([&] {
            for (int i = 0; i < kLinesPerThread; ++i)
                std::fwrite(strLine.GetString(), 1, nBytes, pFile);
        });
        std::fclose(pFile);
    }
    std::filesystem::remove(strFile);
    state.SetItemsProcessed(state.iterations() * kThreads * kLinesPerThread);
}
BENCHMARK(BM_BareFwrite)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace
