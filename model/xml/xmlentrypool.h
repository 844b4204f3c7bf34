// Allocation of the declared entries and their maps. Every framework operation declares a fresh set of
// entries (a map node and an entry per attribute) and drops it at its end, so the blocks are kept on a
// per-thread free list by size instead of going back to the heap each time. A block may be freed on
// another thread than the one that made it; it then joins that thread's list.
#pragma once

#include <cstddef>

void* XmlEntryPoolAllocate(size_t nBytes);
void XmlEntryPoolFree(void* p, size_t nBytes);

template <class T>
struct XmlEntryPoolAllocator {
    using value_type = T;

    XmlEntryPoolAllocator() = default;
    template <class U>
    XmlEntryPoolAllocator(const XmlEntryPoolAllocator<U>&)
    {
    }

    T* allocate(size_t n) { return static_cast<T*>(XmlEntryPoolAllocate(n * sizeof(T))); }
    void deallocate(T* p, size_t n) { XmlEntryPoolFree(p, n * sizeof(T)); }

    template <class U>
    bool operator==(const XmlEntryPoolAllocator<U>&) const
    {
        return true;
    }
};
