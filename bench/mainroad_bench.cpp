// The main road under load: 100 test interviewer clients (and, as the baseline, one) against one qel program on its embedded
// database, its list of 10,000 contacts filled from its list file, the stand-in telephony server putting
// every dial through. Each agent ends every call at once with a result and so is ready again; an
// iteration is one contact delivered to each agent. Reported: contacts delivered per second
// (items_per_second) and the time from ready (the logon's answer, or the end of the previous call sent)
// to the next contact's arrival at the client, as its median and 99th percentile in milliseconds, and the
// share of contacts that arrived sooner than a second after it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "server/tests/mainroadsite.h"

namespace {

constexpr int c_nContacts = 10000;
constexpr int c_nWaitMs = 60000;

using Clock = std::chrono::steady_clock;

double Percentile(std::vector<double> arrValues, double dFraction)
{
    if (arrValues.empty()) return 0;
    std::sort(arrValues.begin(), arrValues.end());
    const size_t nIndex = std::min(arrValues.size() - 1, static_cast<size_t>(dFraction * static_cast<double>(arrValues.size())));
    return arrValues[nIndex];
}

void BM_ContactsToReadyAgents(benchmark::State& state)
{
    MSG msg;
    PeekMessage(&msg, 0, 0, PM_NOREMOVE);
    const int c_nAgents = static_cast<int>(state.range(0));
    CMainRoadSite site(c_nAgents, c_nContacts);
    if (!site.Prepare() || !site.StartServer(c_nWaitMs)) {
        state.SkipWithError(site.GetError().c_str());
        return;
    }
    if (!site.WaitForListValue("SELECT COUNT(*) FROM " + site.ListTable(), std::to_string(c_nContacts), c_nWaitMs)) {
        state.SkipWithError("the list did not fill");
        return;
    }
    std::vector<std::shared_ptr<CInterviewerClient>> arrClients;
    std::vector<Clock::time_point> arrReady(c_nAgents);
    for (int i = 0; i < c_nAgents; ++i) {
        arrClients.push_back(site.Connect(i, c_nWaitMs));
        if (!arrClients.back()) {
            state.SkipWithError("no connection");
            return;
        }
    }
    for (int i = 0; i < c_nAgents; ++i) {
        CString strLine;
        if (!arrClients[i]->WaitFor(u"ALOGON", strLine, c_nWaitMs) || CInterviewerClient::Arguments(strLine).at(0) != u"0") {
            state.SkipWithError("logon refused");
            return;
        }
        arrReady[i] = Clock::now();
    }

    std::vector<double> arrLatencyMs;
    std::vector<bool> arrServed(c_nAgents);
    int64_t nDelivered = 0;
    for (auto _ : state) {
        std::fill(arrServed.begin(), arrServed.end(), false);
        int nServed = 0;
        const bool bDone = CInterviewerClient::Pump(
            [&] {
                for (int i = 0; i < c_nAgents; ++i) {
                    for (const CString& strLine : arrClients[i]->TakeLines()) {
                        if (strLine.Left(7) != u"STRTOU ") continue;
                        const Clock::time_point tNow = Clock::now();
                        arrLatencyMs.push_back(std::chrono::duration<double, std::milli>(tNow - arrReady[i]).count());
                        const CPropertyList call(CInterviewerClient::Arguments(strLine).at(0));
                        CMainRoadSite::EndCall(*arrClients[i], call.GetPropertyLong(u"KvCallId"), 4);
                        arrReady[i] = Clock::now();
                        ++nDelivered;
                        if (!arrServed[i]) {
                            arrServed[i] = true;
                            ++nServed;
                        }
                    }
                }
                return nServed == c_nAgents;
            },
            c_nWaitMs);
        if (!bDone) {
            state.SkipWithError("an agent got no contact");
            break;
        }
    }
    state.SetItemsProcessed(nDelivered);
    state.counters["ready_to_contact_p50_ms"] = Percentile(arrLatencyMs, 0.50);
    state.counters["ready_to_contact_p99_ms"] = Percentile(arrLatencyMs, 0.99);
    // An agent is served one second after its state changed at the earliest.
    const auto nEarly = std::count_if(arrLatencyMs.begin(), arrLatencyMs.end(), [](double d) { return d < 1000.0; });
    state.counters["under_1s_percent"] =
        arrLatencyMs.empty() ? 0.0 : 100.0 * static_cast<double>(nEarly) / static_cast<double>(arrLatencyMs.size());
    state.counters["contacts"] = static_cast<double>(nDelivered);
    arrClients.clear();
    site.Stop();
}

}  // namespace

// 30 rounds: with 100 agents 3,000 of the list's 10,000 contacts.
BENCHMARK(BM_ContactsToReadyAgents)->Arg(1)->Arg(100)->Iterations(30)->UseRealTime()->Unit(benchmark::kMillisecond);
