// atomic_shared_ptr<T>: one published, immutable version of a T whose load, store, copy and
// compare-and-set are atomic with respect to each other (shared values of objects, such as a message
// header's message; the registries keep plain atomic pointers, LFObjectMap.h). Each operation holds the
// holder's own lock for a pointer copy or swap only; a replaced version is released after the lock is
// let go.
#pragma once

#include <atomic>
#include <memory>
#include <thread>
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
        CGuard guard(m_bLocked);
        return m_p;
    }

    // The old version leaves through the argument, after the lock is released.
    void store(std::shared_ptr<const T> pNew)
    {
        CGuard guard(m_bLocked);
        m_p.swap(pNew);
    }

    // Succeeds when the held version is the very object expected (not one of equal content).
    bool compare_exchange(std::shared_ptr<const T> pExpected, std::shared_ptr<const T> pNew)
    {
        CGuard guard(m_bLocked);
        if (m_p.get() != pExpected.get())
            return false;
        m_p.swap(pNew);
        return true;
    }

private:
    // Held for a pointer copy or swap: a short spin, then yielding to a holder that lost its CPU.
    class CGuard {
    public:
        explicit CGuard(std::atomic<bool>& bLocked) : m_bLocked(bLocked)
        {
            for (int nSpin = 0; m_bLocked.exchange(true, std::memory_order_acquire); ++nSpin) {
                while (m_bLocked.load(std::memory_order_relaxed)) {
                    if (++nSpin > 100)
                        std::this_thread::yield();
                }
            }
        }
        ~CGuard() { m_bLocked.store(false, std::memory_order_release); }
        CGuard(const CGuard&) = delete;
        CGuard& operator=(const CGuard&) = delete;

    private:
        std::atomic<bool>& m_bLocked;
    };

    std::shared_ptr<const T> m_p;
    mutable std::atomic<bool> m_bLocked{false};
};
