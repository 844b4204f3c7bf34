// atomic_shared_ptr<T>: one published, immutable version of a T whose load, store, copy and
// compare-and-set are atomic with respect to each other. All entries of one T share one mutex, held only
// for a pointer copy or swap; a replaced version is released after the mutex is let go.
#pragma once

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
        std::lock_guard<std::mutex> lock(s_mutex);
        return m_p;
    }

    // A copy without the mutex, for an owner that keeps every writer of this entry away itself (the
    // registry's read gate): concurrent copies of one shared_ptr are safe, a concurrent store is not.
    std::shared_ptr<const T> load_excluded() const { return m_p; }

    // The old version leaves through the argument, after the lock is released.
    void store(std::shared_ptr<const T> pNew)
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        m_p.swap(pNew);
    }

    // Succeeds when the held version is the very object expected (not one of equal content).
    bool compare_exchange(std::shared_ptr<const T> pExpected, std::shared_ptr<const T> pNew)
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        if (m_p.get() != pExpected.get())
            return false;
        m_p.swap(pNew);
        return true;
    }

private:
    std::shared_ptr<const T> m_p;
    static inline std::mutex s_mutex;
};
