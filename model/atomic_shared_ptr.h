// atomic_shared_ptr<T>: one published, immutable version of a T whose load, store, copy and
// compare-and-set are atomic with respect to each other. Each operation holds a mutex for a pointer copy
// or swap only; a replaced version is released after the mutex is let go. The mutexes of one T form a
// small striped set chosen by the entry's address, so readers of different entries do not contend.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

template <class T>
class atomic_shared_ptr {
public:
    atomic_shared_ptr() = default;
    atomic_shared_ptr(const atomic_shared_ptr& other) : m_p(other.load()) {}
    atomic_shared_ptr& operator=(const atomic_shared_ptr& other)
    {
        if (this != &other)
            store(other.load());
        return *this;
    }
    ~atomic_shared_ptr() = default;

    std::shared_ptr<const T> load() const
    {
        std::lock_guard<std::mutex> lock(Mutex());
        return m_p;
    }

    // The old version leaves through the argument, after the lock is released.
    void store(std::shared_ptr<const T> pNew)
    {
        std::lock_guard<std::mutex> lock(Mutex());
        m_p.swap(pNew);
    }

    // Succeeds when the held version is the very object expected (not one of equal content).
    bool compare_exchange(std::shared_ptr<const T> pExpected, std::shared_ptr<const T> pNew)
    {
        std::lock_guard<std::mutex> lock(Mutex());
        if (m_p.get() != pExpected.get())
            return false;
        m_p.swap(pNew);
        return true;
    }

private:
    static constexpr int kStripeBits = 6;
    struct alignas(64) CStripe {
        std::mutex m_mutex;
    };

    std::mutex& Mutex() const
    {
        auto nHash = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this)) * 0x9E3779B97F4A7C15ull;
        return s_stripes[nHash >> (64 - kStripeBits)].m_mutex;
    }

    std::shared_ptr<const T> m_p;
    static inline CStripe s_stripes[1 << kStripeBits];
};
