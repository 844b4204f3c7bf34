/*
 * Posts messages to other threads and keeps those that a full queue refuses in a list of the
 * posting thread. Post tries the queue directly only while that list is empty; otherwise the
 * message joins its end. CHandlerScope tells which connection is at work, and Add stops that
 * connection's reading. The timer then runs on the thread's event loop, empties the list from the
 * front and resumes the held connections once nothing waits. The list and the current connection
 * are thread-local, so they need no lock.
 */
#include "infra/sockets/heldposts.h"

#include <sys/epoll.h>

#include <deque>
#include <vector>

#include "infra/log/applog.h"
#include "infra/sockets/asyncsocketex.h"
#include "platform/lasterror.h"
#include "platform/msgloop.h"
#include "platform/timeutil.h"

namespace {
thread_local CAsyncSocketEx* t_pHandlerSocket = nullptr;
}  // namespace

// The posts waiting on one thread, in their order, and the connections that stopped reading for them.
class CHeldPosts::CWaitingPosts {
public:
    ~CWaitingPosts()
    {
        // The timer callback captures this, so it has to leave the event loop before the members
        // go.
        StopTimer();
        // The thread ends: what still cannot be posted is lost, and said so.
        while (!m_posts.empty()) {
            const CPost& post = m_posts.front();
            if (!::PostThreadMessage(post.dwThreadId, post.nMsg, post.wParam, post.lParam))
                ReportLost(post);
            m_posts.pop_front();
        }
    }

    bool IsEmpty() const { return m_posts.empty(); }
    size_t GetCount() const { return m_posts.size(); }

    void Add(DWORD dwThreadId, UINT nMsg, WPARAM wParam, LPARAM lParam)
    {
        m_posts.push_back({dwThreadId, nMsg, wParam, lParam});
        // Code outside a handler gets here only behind posts that wait already; its message is
        // queued, but there is no connection to hold.
        if (CAsyncSocketEx* pSocket = t_pHandlerSocket) {
            std::weak_ptr<CAsyncSocketEx> pWeak = pSocket->weak_from_this();
            // A connection that nobody owns through a shared pointer could not be resumed safely; its
            // posts still keep their order.
            if (!pWeak.expired() && !pSocket->IsReadingHeld()) {
                m_arrHeld.push_back(std::move(pWeak));
                pSocket->HoldReading();
            }
        }
        StartTimer();
    }

private:
    struct CPost {
        DWORD dwThreadId;
        UINT nMsg;
        WPARAM wParam;
        LPARAM lParam;
    };

    static void ReportLost(const CPost& post)
    {
        if (CAppLog* pLog = GetAppLog())
            pLog->LogError(u"Message queue full for main thread: Posting message (message:%u, wparam:%llu, lparam:%llu) failed.",
                           post.nMsg, static_cast<ULONGLONG>(post.wParam), static_cast<ULONGLONG>(post.lParam));
    }

    // Creates and registers the timer on first use, then arms it only if it is not armed yet.
    // Further posts therefore do not push the deadline back: it stays 10 ms (10,000,000 ns) after
    // the post that armed it.
    void StartTimer()
    {
        if (!m_pTimer) {
            auto pTimer = std::make_unique<CClockTimerFd>();
            if (pTimer->GetFd() < 0 ||
                !GetCurrentEventLoop()->RegisterFd(pTimer->GetFd(), EPOLLIN, [this](int, uint32_t) { OnTimer(); }))
                return;
            m_pTimer = std::move(pTimer);
            m_dwLoopThread = GetCurrentThreadId();
        }
        if (!m_bTimerArmed) {
            m_pTimer->SetDeadline(GetClockNs() + static_cast<int64_t>(CHeldPosts::RETRY_MS) * 1000000);
            m_bTimerArmed = true;
        }
    }

    void StopTimer()
    {
        if (!m_pTimer)
            return;
        // The local pointer keeps the timer object alive until its descriptor is unregistered.
        std::unique_ptr<CClockTimerFd> pTimer = std::move(m_pTimer);
        const int nFd = pTimer->GetFd();
        CallWithThreadEventLoop(m_dwLoopThread, [nFd](CEventLoop& loop) { loop.UnregisterFd(nFd); });
        m_bTimerArmed = false;
    }

    void OnTimer()
    {
        m_pTimer->Disarm();
        m_bTimerArmed = false;
        while (!m_posts.empty()) {
            const CPost& post = m_posts.front();
            if (!::PostThreadMessage(post.dwThreadId, post.nMsg, post.wParam, post.lParam)) {
                // A full queue ends this round with the post still in front, so nothing overtakes
                // it, not even a post to another thread. If the first of three goes through and
                // the second is refused, two wait for the next try.
                if (GetLastError() == ERROR_NOT_ENOUGH_QUOTA) {
                    StartTimer();
                    return;
                }
                ReportLost(post);  // the thread is gone: nothing will take it
            }
            m_posts.pop_front();
        }
        // Resuming dispatches the lines that waited, whose posts may have to wait again.
        std::vector<std::weak_ptr<CAsyncSocketEx>> arrHeld;
        // Resuming may call Add, which appends to m_arrHeld; looping over a swapped-out list keeps
        // the iteration valid. Connections that have gone meanwhile fail to lock and are skipped.
        arrHeld.swap(m_arrHeld);
        for (const auto& pWeak : arrHeld)
            if (std::shared_ptr<CAsyncSocketEx> pSocket = pWeak.lock())
                pSocket->ResumeReading();
    }

    std::deque<CPost> m_posts;
    std::vector<std::weak_ptr<CAsyncSocketEx>> m_arrHeld;
    std::unique_ptr<CClockTimerFd> m_pTimer;
    DWORD m_dwLoopThread = 0;
    bool m_bTimerArmed = false;
};

CHeldPosts::CWaitingPosts& CHeldPosts::Waiting()
{
    // Built on the thread's first use and destroyed when the thread ends, which gives the
    // remaining posts their last try.
    thread_local CWaitingPosts s_waiting;
    return s_waiting;
}

CHeldPosts::EResult CHeldPosts::Post(DWORD dwThreadId, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    CWaitingPosts& waiting = Waiting();
    // Behind what waits already, so that a connection's posts keep their order.
    if (!waiting.IsEmpty()) {
        waiting.Add(dwThreadId, nMsg, wParam, lParam);
        return held;
    }
    if (::PostThreadMessage(dwThreadId, nMsg, wParam, lParam))
        return posted;
    // Only a full queue is worth waiting for, and only a handler's connection can be slowed down;
    // the caller has to deal with any other failure.
    if (GetLastError() != ERROR_NOT_ENOUGH_QUOTA || !t_pHandlerSocket)
        return refused;
    waiting.Add(dwThreadId, nMsg, wParam, lParam);
    return held;
}

size_t CHeldPosts::GetWaitingCount()
{
    return Waiting().GetCount();
}

CHeldPosts::CHandlerScope::CHandlerScope(CAsyncSocketEx& socket) : m_pPrevious(t_pHandlerSocket)
{
    t_pHandlerSocket = &socket;
}

CHeldPosts::CHandlerScope::~CHandlerScope()
{
    // Restoring the previous socket instead of null lets scopes nest.
    t_pHandlerSocket = m_pPrevious;
}
