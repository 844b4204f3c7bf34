// Reads without locks, and the deferred freeing that makes them safe.
//
// A reader opens a CReadGuard and may then use what it finds in a registry (a borrowed pointer) without
// taking a lock or a reference, until the guard closes. A writer that unlinks something (a replaced
// version, a removed entry, an outgrown index) does not free it: it retires it, and it is freed only
// once no reader that could still hold it is left.
//
// How: every thread that reads owns a read slot of its own cache line. Opening the outermost guard
// copies the global epoch into the slot; closing it clears the slot. A retired item is tagged with the
// epoch current after its unlink. It is freed when every open slot shows a later epoch, or when no slot
// is open at all: a reader that opened its guard after the unlink can no longer reach the item. For
// this, either a writer's scan sees a slot open, or the reads after the opening store see the writer's
// unlink. Readers open often and writers change seldom, so the full fence this takes is the writers'
// cost: a reader's opening store is a plain store that the compiler may not move past the reads after
// it, and a writer makes every running thread of the process pass a full fence (membarrier) between
// its unlinks and its scan. Where that is not available, and under ThreadSanitizer (which does not know
// membarrier), the opening store is sequentially consistent, as the readers' loads of published
// pointers, the writers' unlinking stores and their scans of the slots are. A writer collects when it
// retires into an empty list (a change nobody reads is freed at once) and then once per batch, so a
// busy writer fences seldom; the epoch moves on only when retired items pile up, so readers seldom see
// its cache line change. Freeing never waits for readers: a writer frees what it can and leaves the
// rest to a later collection, so a guard held while writing cannot dead-lock. Guards must stay short
// (no waiting inside one), or retired memory builds up until they close.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// ThreadSanitizer does not see the fence membarrier makes in other threads: there every opening store
// is sequentially consistent.
#if defined(__SANITIZE_THREAD__)
#define QEL_READGUARD_FENCED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QEL_READGUARD_FENCED 1
#endif
#endif

namespace lfobjectmap {

// The global epoch, on a line of its own: every reader reads it, only the collection of retired items
// writes it. From 1, so that an open slot never shows 0.
struct alignas(64) CEpochLine {
    std::atomic<uint64_t> m_nEpoch{1};
    // Whether readers open with the plain store: set once, by the first slot taken, and only when the
    // process could register for membarrier; writers then always fence through it.
    std::atomic<bool> m_bPlainOpen{false};
};

class CReadGuard {
public:
    CReadGuard()
    {
        if (t_nDepth++ == 0)
            Open();
    }
    ~CReadGuard()
    {
        if (--t_nDepth == 0)
            t_pSlot->m_nEpoch.store(0, std::memory_order_release);
    }
    CReadGuard(const CReadGuard&) = delete;
    CReadGuard& operator=(const CReadGuard&) = delete;

    // Whether the calling thread is inside a guard: borrowed pointers are valid only then.
    static bool IsHeld() { return t_nDepth > 0; }

    struct alignas(64) CSlot {
        std::atomic<uint64_t> m_nEpoch{0};  // 0: no guard open
        std::atomic<bool> m_bTaken{false};
        CSlot* m_pNext = nullptr;
    };

    // At the end of a thread: its slot goes back for the next thread to take.
    static void ReleaseSlot();

private:
    static void Open()
    {
        CSlot* pSlot = t_pSlot != nullptr ? t_pSlot : TakeSlot();
        const uint64_t nEpoch = s_epoch.m_nEpoch.load(std::memory_order_acquire);
#ifndef QEL_READGUARD_FENCED
        if (s_epoch.m_bPlainOpen.load(std::memory_order_relaxed)) {
            // The writers' membarrier supplies the fence between this store and the reads that follow.
            pSlot->m_nEpoch.store(nEpoch, std::memory_order_relaxed);
            std::atomic_signal_fence(std::memory_order_seq_cst);
            return;
        }
#endif
        pSlot->m_nEpoch.store(nEpoch, std::memory_order_seq_cst);
    }
    static CSlot* TakeSlot();

    static inline thread_local CSlot* t_pSlot = nullptr;
    static inline thread_local int t_nDepth = 0;

public:
    static inline CEpochLine s_epoch;
};

// Hands pObject to pfnFree once no reader can hold it any more; may free it (and earlier items) at once.
// Call after pObject is unlinked from every place a reader could find it.
void Retire(void* pObject, void (*pfnFree)(void*));

template <class T>
void Retire(T* pObject)
{
    if (pObject != nullptr)
        Retire(pObject, [](void* p) { delete static_cast<T*>(p); });
}

// Frees what no reader can hold any more. Writers call it; tests call it to see what is released.
void CollectRetired();
// Number of items retired and not yet freed.
size_t GetRetiredCount();
// Whether readers open their guards with a plain store (the writers fence through membarrier).
bool ReadersOpenPlain();

}  // namespace lfobjectmap
