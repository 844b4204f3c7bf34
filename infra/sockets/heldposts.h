// Posts that a connection's handler makes to a thread whose queue is full. Instead of being lost, such a
// post waits on the connection's own thread, behind the posts of that thread that wait already, and the
// connection reads nothing more (its peer's bytes wait in the system) until every waiting post went
// through; a retry timer of the thread tries again on the process clock. A burst from a peer thus slows
// the peer down instead of losing messages. Posts from code that runs outside a connection's handler
// keep the queue's refusal, as long as no post of their thread waits.
#pragma once

#include <memory>

#include "platform/types.h"

class CAsyncSocketEx;

class CHeldPosts {
public:
    enum EResult { posted, held, refused };

    // Any thread. refused: the target's queue is full (or the thread gone) and nothing could wait here.
    static EResult Post(DWORD dwThreadId, UINT nMsg, WPARAM wParam, LPARAM lParam);
    // The posts waiting on the calling thread.
    static size_t GetWaitingCount();
    // How long the thread waits before it tries the target's queue again.
    static constexpr DWORD RETRY_MS = 10;

    // While it lives, posts on this thread come from the connection's handler.
    class CHandlerScope {
    public:
        explicit CHandlerScope(CAsyncSocketEx& socket);
        ~CHandlerScope();
        CHandlerScope(const CHandlerScope&) = delete;
        CHandlerScope& operator=(const CHandlerScope&) = delete;

    private:
        CAsyncSocketEx* m_pPrevious;
    };

private:
    class CWaitingPosts;
    static CWaitingPosts& Waiting();  // the calling thread's
};
