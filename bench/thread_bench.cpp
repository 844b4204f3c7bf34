// Throughput of posted thread messages between two threads, against a bare mutex + deque + condition
// variable hand-off doing the same work (one message taken per lock, a counter per message).
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/winthread.h"

namespace {
// Pushes batches of numbered work messages to one consumer thread, ends each batch with a done
// message, and waits for the consumer's event before starting the next. A timed iteration
// therefore covers handling the whole batch, not just queueing it. Both consumers add up the
// wParam values on their own thread, and both benchmarks finish by sending WM_QUIT and waiting for
// that thread, because it uses objects local to the benchmark function.
constexpr int nMessages = 10000;
constexpr UINT WM_WORK = WM_USER + 1;
constexpr UINT WM_DONE = WM_USER + 2;

class CReceiver : public CWinThread {
public:
    CReceiver()
    {
        // The receiver is a local of the benchmark, so it must not delete itself when its thread
        // ends.
        m_bAutoDelete = FALSE;
        // Well above the 10,001 messages that one iteration can have outstanding.
        m_nQueueCapacity = 1000000;
    }
    BOOL InitInstance() override { return TRUE; }
    BOOL OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM) override
    {
        if (nMsg == WM_WORK) {
            m_nSum += wParam;
            return TRUE;
        }
        if (nMsg == WM_DONE) {
            SetEvent(m_hDone);
            return TRUE;
        }
        return FALSE;
    }
    // Starts unsignalled, and each wait consumes the signal, so no iteration has to reset it.
    CSyncHandle m_hDone = CreateEvent(FALSE, FALSE);
    uint64_t m_nSum = 0;
};

void BM_PostThreadMessage(benchmark::State& state)
{
    CReceiver receiver;
    receiver.CreateThread();
    DWORD dwThread = receiver.m_nThreadID;
    for (auto _ : state) {
        for (int i = 0; i < nMessages; ++i)
            PostThreadMessage(dwThread, WM_WORK, static_cast<WPARAM>(i), 0);
        // Posted last by the same thread, so its event means that the batch is summed.
        PostThreadMessage(dwThread, WM_DONE, 0, 0);
        WaitForSingleObject(receiver.m_hDone, INFINITE);
    }
    PostThreadMessage(dwThread, WM_QUIT, 0, 0);
    WaitForSingleObject(receiver.m_hThread, INFINITE);
    state.SetItemsProcessed(state.iterations() * nMessages);
}
BENCHMARK(BM_PostThreadMessage)->UseRealTime();

class CBareQueue {
public:
    void Push(const MSG& msg)
    {
        {
            std::lock_guard lock(m_mtx);
            m_queue.push_back(msg);
        }
        m_cv.notify_one();
    }
    MSG Pop()
    {
        std::unique_lock lock(m_mtx);
        // The predicate covers spurious wake-ups and a push that came before the wait.
        m_cv.wait(lock, [this] { return !m_queue.empty(); });
        MSG msg = m_queue.front();
        m_queue.pop_front();
        return msg;
    }

private:
    std::mutex m_mtx;
    std::condition_variable m_cv;
    std::deque<MSG> m_queue;
};

void BM_BareHandOff(benchmark::State& state)
{
    CBareQueue queue;
    CSyncHandle hDone = CreateEvent(FALSE, FALSE);
    uint64_t nSum = 0;
    std::thread consumer([&] {
        for (;;) {
            MSG msg = queue.Pop();
            if (msg.message == WM_WORK)
                nSum += msg.wParam;
            else if (msg.message == WM_DONE)
                SetEvent(hDone);
            else if (msg.message == WM_QUIT)
                return;
        }
    });
    for (auto _ : state) {
        for (int i = 0; i < nMessages; ++i)
            queue.Push(MSG{WM_WORK, static_cast<WPARAM>(i), 0, 0});
        queue.Push(MSG{WM_DONE, 0, 0, 0});
        WaitForSingleObject(hDone, INFINITE);
    }
    queue.Push(MSG{WM_QUIT, 0, 0, 0});
    consumer.join();
    // Read only after the join, so the sum needs no lock.
    benchmark::DoNotOptimize(nSum);
    state.SetItemsProcessed(state.iterations() * nMessages);
}
BENCHMARK(BM_BareHandOff)->UseRealTime();
}  // namespace
