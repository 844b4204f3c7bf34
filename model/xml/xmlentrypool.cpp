#include "model/xml/xmlentrypool.h"

#include <new>
#include "platform/sanitizer.h"

namespace {

// Size classes of 16 bytes up to 256; larger blocks go to the heap directly.
constexpr size_t c_nGranule = 16;
constexpr size_t c_nClasses = 16;
// A thread keeps at most this many blocks per class; the rest go back to the heap.
constexpr size_t c_nMaxKept = 1024;

struct CFreeBlock {
    CFreeBlock* pNext;
};

// Plain data, so that it stays usable while the thread's other objects are destroyed at its exit.
struct CThreadPool {
    CFreeBlock* m_pHeads[c_nClasses];
    size_t m_nCounts[c_nClasses];
    bool m_bClosed;  // the thread is ending: blocks go straight back to the heap
};

thread_local CThreadPool t_pool = {};

// Returns the kept blocks when the thread ends.
struct CThreadPoolCloser {
    ~CThreadPoolCloser()
    {
        t_pool.m_bClosed = true;
        for (size_t i = 0; i < c_nClasses; ++i) {
            while (CFreeBlock* p = t_pool.m_pHeads[i]) {
                t_pool.m_pHeads[i] = p->pNext;
                ::operator delete(p);
            }
            t_pool.m_nCounts[i] = 0;
        }
    }
};

thread_local CThreadPoolCloser t_closer;

// The pool hides use-after-free from the address sanitizer: sanitized builds use the heap directly.
#if defined(QEL_ASAN)
constexpr bool c_bPooled = false;
#else
constexpr bool c_bPooled = true;
#endif

size_t ClassOf(size_t nBytes)
{
    return (nBytes + c_nGranule - 1) / c_nGranule - 1;
}

}  // namespace

void* XmlEntryPoolAllocate(size_t nBytes)
{
    size_t nClass = ClassOf(nBytes);
    if (!c_bPooled || nBytes == 0 || nClass >= c_nClasses)
        return ::operator new(nBytes);
    CThreadPool& pool = t_pool;
    (void)&t_closer;  // odr-use: the closer is constructed on the thread's first use of the pool
    if (CFreeBlock* p = pool.m_pHeads[nClass]) {
        pool.m_pHeads[nClass] = p->pNext;
        --pool.m_nCounts[nClass];
        return p;
    }
    // Every block of a class has the class's full size, so that any thread's list can serve it again.
    return ::operator new((nClass + 1) * c_nGranule);
}

void XmlEntryPoolFree(void* p, size_t nBytes)
{
    if (!p)
        return;
    size_t nClass = ClassOf(nBytes);
    if (!c_bPooled || nBytes == 0 || nClass >= c_nClasses) {
        ::operator delete(p);
        return;
    }
    CThreadPool& pool = t_pool;
    (void)&t_closer;
    if (pool.m_bClosed || pool.m_nCounts[nClass] >= c_nMaxKept) {
        ::operator delete(p);
        return;
    }
    auto pBlock = static_cast<CFreeBlock*>(p);
    pBlock->pNext = pool.m_pHeads[nClass];
    pool.m_pHeads[nClass] = pBlock;
    ++pool.m_nCounts[nClass];
}
