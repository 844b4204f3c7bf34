// Stand-in for the edit-lock token and run-time state of registry-kept value classes that are no
// CQelObject (call-result templates, mail message headers): the registry's state calls land on one flag.
#pragma once

class CDummyStateManager {
public:
    CDummyStateManager() = default;
    CDummyStateManager(const CDummyStateManager& other) : m_bState(other.m_bState) {}

    virtual CDummyStateManager& operator=(const CDummyStateManager& other)
    {
        if (this != &other)
            m_bState = other.m_bState;
        return *this;
    }
    virtual void Unlock() { m_bState = false; }
    virtual void Lock() { m_bState = true; }
    // Value objects share nothing, so the registry never reports shared state for them.
    virtual bool SharesNothingWith(const CDummyStateManager&) const { return true; }
    virtual bool IsVersionOf(const CDummyStateManager& other) const { return m_bState == other.m_bState; }
    virtual bool OwnsState() const { return m_bState; }

    bool IsLocked() const { return m_bState; }

protected:
    // Not deleted through this base.
    ~CDummyStateManager() = default;

private:
    bool m_bState = false;
};
