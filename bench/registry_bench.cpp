// Registry reads and loading. Reads by Id borrow the version inside a read guard (no lock, no reference
// count), from 1 to 8 threads: spread over many objects, all on one hot object, and while another
// thread keeps replacing objects as editors do. The private-map calibration (each thread searching a
// map of its own, sharing nothing) shows what the machine allows at that moment; compare scaling with
// it. Loading adds 100,000 agents with state creation, as the configuration loader does.
//
// The registrations ask for three repetitions: read the medians. The run's context shows the machine's
// load average.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <random>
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

// One thread replacing objects round robin while a benchmark runs.
class CWriter {
public:
    void Start()
    {
        m_bStop = false;
        m_nReplaced = 0;
        m_thread = std::thread([this] {
            LONG nId = 1;
            while (!m_bStop.load(std::memory_order_relaxed)) {
                auto pCurrent = CItems::GetObject(nId);
                auto pNew = std::make_shared<CBenchItem>(*pCurrent);
                ++pNew->m_nCounter;
                if (CItems::Replace(pCurrent, pNew))
                    ++m_nReplaced;
                nId = nId % kObjects + 1;
            }
        });
    }
    long long Stop()
    {
        m_bStop = true;
        m_thread.join();
        return m_nReplaced;
    }

private:
    std::thread m_thread;
    std::atomic<bool> m_bStop{false};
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
// the same load of the shared machine.
void RegisterReaders()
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
                ->Repetitions(3)
                ->ReportAggregatesOnly(true);
    }
}
const bool g_bRegistered = (RegisterReaders(), true);
}  // namespace

BENCHMARK(BM_LookupByName)->Threads(1)->Threads(8)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_LoadAgents)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
