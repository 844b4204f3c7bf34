// Registry reads and loading. Reads by Id borrow the version inside a read guard (no lock, no reference
// count), from 1 to 8 threads: spread over many objects, all on one hot object, and while another
// thread keeps replacing objects as editors do. The private-map calibration (each thread searching a
// map of its own, sharing nothing) shows what the machine allows at that moment; compare scaling with
// it. Loading adds 100,000 agents with state creation, as the configuration loader does.
//
// Each benchmark runs three times (--benchmark_repetitions=N for another number): read the medians.
// After the runs a table gives each read's scaling from those medians, beside the calibration's, with
// the load average at the start and the end: on a shared machine other work takes cores, and a figure
// means something only next to the calibration of the same run. On a busy machine, more repetitions in
// random order (--benchmark_enable_random_interleaving=true) spread the other work evenly over them;
// the console shows the aggregates, a file (--benchmark_out) gets every repetition as well.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/registry/lfobjectmap.h"
#include "model/agents/agent.h"
#include "model/core/qelobject.h"
#include "model/registry/readguard.h"
#include "model/tests/testapp.h"

class CBenchItem : public CQelObject, public CLFObjectMapClass<CBenchItem, CBenchItem> {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CBenchItem, CBenchItem>::GetName;

    CBenchItem() : CQelObject(SHORT(2)) {}
    CBenchItem(const CBenchItem&) = default;
    void Lock() override
    {
        if (m_nId > 0)
            SetObjectState(std::make_shared<CQelObjectState>(m_nId));
        CQelObject::Lock();
    }
    LONG m_nCounter = 0;
};

namespace {
using CItems = CLFObjectMapClass<CBenchItem, CBenchItem>;
constexpr LONG kObjects = 1000;
constexpr LONG kHotId = 17;
std::vector<CString> g_vecNames;

void Fill()
{
    if (!g_vecNames.empty())
        return;
    for (LONG n = 1; n <= kObjects; ++n) {
        auto p = std::make_shared<CBenchItem>();
        p->SetId(n);
        CString strName;
        strName.Format(u"Object number %ld", n);
        p->SetName(strName);
        g_vecNames.push_back(strName);
        CItems::Add(p, true);
    }
}

// One thread replacing objects round robin while a benchmark runs. On a line of its own, and counting
// in a local until it stops: the readers' lines stay clear of the writer's bookkeeping.
class alignas(64) CWriter {
public:
    void Start()
    {
        m_bStop = false;
        m_nReplaced = 0;
        m_thread = std::thread([this] {
            LONG nId = 1;
            long long nReplaced = 0;
            while (!m_bStop.load(std::memory_order_relaxed)) {
                auto pCurrent = CItems::GetObject(nId);
                auto pNew = std::make_shared<CBenchItem>(*pCurrent);
                ++pNew->m_nCounter;
                if (CItems::Replace(pCurrent, pNew))
                    ++nReplaced;
                nId = nId % kObjects + 1;
            }
            m_nReplaced = nReplaced;
        });
    }
    long long Stop()
    {
        m_bStop = true;
        m_thread.join();
        return m_nReplaced;
    }

private:
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
    long long m_nReplaced = 0;
};
CWriter g_writer;

// Ids in a random order fixed per thread, drawn before the timing: the loop costs only the read.
std::vector<LONG> RandomIds(int nThread)
{
    std::mt19937 rng(static_cast<unsigned>(nThread + 1));
    std::uniform_int_distribution<LONG> dist(1, kObjects);
    std::vector<LONG> vec(4096);
    for (LONG& nId : vec)
        nId = dist(rng);
    return vec;
}

template <class Read>
void RunReaders(benchmark::State& state, bool bWriter, bool bHot, Read read)
{
    if (state.thread_index() == 0) {
        Fill();
        if (bWriter)
            g_writer.Start();
    }
    const std::vector<LONG> vecIds = RandomIds(state.thread_index());
    size_t nNext = 0;
    long long nSum = 0;
    for (auto _ : state) {
        nSum += read(bHot ? kHotId : vecIds[nNext]);
        nNext = (nNext + 1) & (vecIds.size() - 1);
    }
    benchmark::DoNotOptimize(nSum);
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0 && bWriter)
        state.counters["replaced"] = static_cast<double>(g_writer.Stop());
}

LONG BorrowById(LONG nId)
{
    lfobjectmap::CReadGuard guard;
    const CBenchItem* p = CItems::Borrow(nId);
    return p != nullptr ? p->GetId() + p->m_nCounter : 0;
}

LONG KeepById(LONG nId)
{
    std::shared_ptr<const CBenchItem> p = CItems::GetObject(nId);
    return p ? p->GetId() : 0;
}

LONG ReadByName(LONG nId)
{
    auto p = CItems::GetObjectByName(g_vecNames[static_cast<size_t>(nId - 1)]);
    return p ? 1 : 0;
}

// Calibration: each thread searches a hash map of its own (no shared line at all).
void BM_PrivateMapCalibration(benchmark::State& state)
{
    std::unordered_map<LONG, std::shared_ptr<const CBenchItem>> map;
    for (LONG n = 1; n <= kObjects; ++n) {
        auto p = std::make_shared<CBenchItem>();
        p->SetId(n);
        map[n] = p;
    }
    RunReaders(state, false, false, [&map](LONG nId) {
        const CBenchItem* p = map.find(nId)->second.get();
        return p->GetId() + p->m_nCounter;
    });
}
void BM_BorrowById(benchmark::State& state)
{
    RunReaders(state, false, false, BorrowById);
}
void BM_BorrowHotObject(benchmark::State& state)
{
    RunReaders(state, false, true, BorrowById);
}
void BM_BorrowByIdWhileReplacing(benchmark::State& state)
{
    RunReaders(state, true, false, BorrowById);
}
void BM_BorrowHotObjectWhileReplacing(benchmark::State& state)
{
    RunReaders(state, true, true, BorrowById);
}
// The explicit step of keeping a version: a counted reference, shared by all readers of the object.
void BM_KeepById(benchmark::State& state)
{
    RunReaders(state, false, false, KeepById);
}
void BM_KeepHotObject(benchmark::State& state)
{
    RunReaders(state, false, true, KeepById);
}
void BM_LookupByName(benchmark::State& state)
{
    RunReaders(state, true, false, ReadByName);
}

// A debug or pre-release build: Add also checks each new object against the stored ones.
class CCheckedApp : public CTestSharedApp {
public:
    bool IsCheckBuild() override { return true; }
};

// The configuration loader's pattern: empty the registry, then add every agent with state creation.
// The second argument asks for a check build.
void BM_LoadAgents(benchmark::State& state)
{
    const LONG nAgents = static_cast<LONG>(state.range(0));
    std::unique_ptr<CCheckedApp> pApp = state.range(1) != 0 ? std::make_unique<CCheckedApp>() : nullptr;
    for (auto _ : state) {
        state.PauseTiming();
        CAgent::EraseAll();
        std::vector<std::shared_ptr<CAgent>> vecAgents;
        vecAgents.reserve(static_cast<size_t>(nAgents));
        for (LONG n = 1; n <= nAgents; ++n) {
            auto p = std::make_shared<CAgent>();
            p->SetId(n);
            p->SetName(lfobjectmap::NumberedName(u"Agent", n));
            p->SetNTAccount(lfobjectmap::NumberedName(u"DOMAIN\\agent", n));
            vecAgents.push_back(std::move(p));
        }
        state.ResumeTiming();
        for (auto& p : vecAgents) {
            if (!CAgent::Add(std::move(p), true))
                state.SkipWithError("an agent was refused");
        }
    }
    state.counters["agents"] = static_cast<double>(CAgent::GetRegistry().GetCount());
    if (pApp && !pApp->Errors().empty())
        state.SkipWithError("a check reported a finding");
    CAgent::EraseAll();
}

// Registered thread count by thread count, so that each measurement runs next to its calibration under
// the same load of the shared machine. Each asks for nRepetitions runs and shows their aggregates.
void Register(int nRepetitions)
{
    const std::pair<const char*, void (*)(benchmark::State&)> readers[] = {
        {"BM_PrivateMapCalibration", BM_PrivateMapCalibration},
        {"BM_BorrowById", BM_BorrowById},
        {"BM_BorrowHotObject", BM_BorrowHotObject},
        {"BM_BorrowByIdWhileReplacing", BM_BorrowByIdWhileReplacing},
        {"BM_BorrowHotObjectWhileReplacing", BM_BorrowHotObjectWhileReplacing},
        {"BM_KeepById", BM_KeepById},
        {"BM_KeepHotObject", BM_KeepHotObject},
    };
    for (int nThreads : {1, 4, 8}) {
        for (const auto& [pszName, pfn] : readers)
            benchmark::RegisterBenchmark(pszName, pfn)
                ->Threads(nThreads)
                ->UseRealTime()
                ->Repetitions(nRepetitions)
                ->DisplayAggregatesOnly(true);
    }
    benchmark::RegisterBenchmark("BM_LookupByName", BM_LookupByName)
        ->Threads(1)
        ->Threads(8)
        ->UseRealTime()
        ->Repetitions(nRepetitions)
        ->DisplayAggregatesOnly(true);
    benchmark::RegisterBenchmark("BM_LoadAgents", BM_LoadAgents)
        ->ArgsProduct({{1000, 10000, 100000}, {0, 1}})
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(nRepetitions)
        ->DisplayAggregatesOnly(true);
}

std::string LoadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string str1, str5, str15;
    file >> str1 >> str5 >> str15;
    return str1 + " " + str5 + " " + str15;
}

// The console table, and after it each read's scaling from the medians: the throughput of n threads
// over one thread's (wall clock), and beside it n times one thread's CPU time per read over n threads'
// (what n threads would reach with a free core each: the part of the loss that shared work causes,
// apart from the cores that other work takes).
class CScalingReporter : public benchmark::ConsoleReporter {
public:
    using benchmark::ConsoleReporter::ConsoleReporter;

    bool ReportContext(const Context& context) override
    {
        m_strLoadAtStart = LoadAverage();
        return benchmark::ConsoleReporter::ReportContext(context);
    }
    void ReportRuns(const std::vector<Run>& reports) override
    {
        benchmark::ConsoleReporter::ReportRuns(reports);
        for (const Run& run : reports) {
            const bool bMedian = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool bSingle = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            auto itRate = run.counters.find("items_per_second");
            if (run.error_occurred || (!bMedian && !bSingle) || itRate == run.counters.end())
                continue;
            m_mapFigures[run.run_name.function_name][static_cast<int>(run.threads)] = {itRate->second.value,
                                                                                   run.GetAdjustedCPUTime()};
        }
    }
    void Finalize() override
    {
        benchmark::ConsoleReporter::Finalize();
        const auto itCalibration = m_mapFigures.find(kCalibration);
        if (m_mapFigures.empty() || itCalibration == m_mapFigures.end())
            return;
        std::ostream& out = GetOutputStream();
        Print(out, "\nScaling from the medians; load average %s at the start, %s at the end.\n",
                     m_strLoadAtStart.c_str(), LoadAverage().c_str());
        out << "wall: throughput of n threads / 1 thread; cpu: n x CPU time per read of 1 thread / of n threads;\n"
           "of calib.: wall at 8 threads / the calibration's wall at 8 threads.\n";
        Print(out, "%-34s %12s %9s %9s %9s %9s %9s\n", "", "1 thread", "wall 4", "wall 8", "of calib.",
                     "cpu 4", "cpu 8");
        const double dCalibration8 = Wall(itCalibration->second, 8);
        for (const auto& [strName, mapByThreads] : m_mapFigures) {
            auto itOne = mapByThreads.find(1);
            if (itOne == mapByThreads.end())
                continue;
            const double dWall8 = Wall(mapByThreads, 8);
            Print(out, "%-34s %10.1fM/s %9s %9s %9s %9s %9s\n", strName.c_str(), itOne->second.dRate / 1e6,
                  Cell(Wall(mapByThreads, 4), "x").c_str(), Cell(dWall8, "x").c_str(),
                  Cell(dCalibration8 > 0 ? 100.0 * dWall8 / dCalibration8 : 0.0, "%").c_str(),
                  Cell(Cpu(mapByThreads, 4), "x").c_str(), Cell(Cpu(mapByThreads, 8), "x").c_str());
        }
    }

private:
    struct CFigure {
        double dRate;     // reads per second, all threads
        double dCpuTime;  // CPU time per read
    };
    using CByThreads = std::map<int, CFigure>;
    static constexpr const char* kCalibration = "BM_PrivateMapCalibration";

    template <class... A>
    static void Print(std::ostream& out, const char* pszFormat, A... args)
    {
        char szLine[256];
        std::snprintf(szLine, sizeof(szLine), pszFormat, args...);
        out << szLine;
    }
    // A figure that could not be had (a thread count not run): a dash.
    static std::string Cell(double dValue, const char* pszUnit)
    {
        if (dValue <= 0)
            return "-";
        char szCell[32];
        std::snprintf(szCell, sizeof(szCell), *pszUnit == '%' ? "%.0f%s" : "%.2f%s", dValue, pszUnit);
        return szCell;
    }
    static double Wall(const CByThreads& map, int nThreads)
    {
        auto itOne = map.find(1), itN = map.find(nThreads);
        return itOne != map.end() && itN != map.end() && itOne->second.dRate > 0 ? itN->second.dRate / itOne->second.dRate
                                                                                 : 0.0;
    }
    static double Cpu(const CByThreads& map, int nThreads)
    {
        auto itOne = map.find(1), itN = map.find(nThreads);
        return itOne != map.end() && itN != map.end() && itN->second.dCpuTime > 0
                   ? nThreads * itOne->second.dCpuTime / itN->second.dCpuTime
                   : 0.0;
    }

    std::string m_strLoadAtStart;
    std::map<std::string, CByThreads> m_mapFigures;
};
}  // namespace

int main(int argc, char** argv)
{
    // Another output format asked for: the library's own reporters, without the table. Three repetitions
    // unless the command line asks for another number.
    bool bConsole = true;
    int nRepetitions = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--benchmark_format=", 19) == 0 && std::strcmp(argv[i] + 19, "console") != 0)
            bConsole = false;
        if (std::strncmp(argv[i], "--benchmark_repetitions=", 24) == 0)
            nRepetitions = std::max(1, std::atoi(argv[i] + 24));
    }
    Register(nRepetitions);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::AddCustomContext("read guard opens with", lfobjectmap::ReadersOpenPlain()
                                                             ? "a plain store (writers fence by membarrier)"
                                                             : "a sequentially consistent store");
    if (bConsole) {
        CScalingReporter reporter(isatty(STDOUT_FILENO) != 0 ? benchmark::ConsoleReporter::OO_ColorTabular
                                                            : benchmark::ConsoleReporter::OO_Tabular);
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } else {
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return 0;
}
