// A hold that ends by itself after a while, read and set without a lock by any thread.
#pragma once

#include <atomic>

#include "platform/types.h"

class CTimedBlock {
public:
    // An expired hold ends here.
    bool IsBlocked();
    // Only when no hold runs: a running hold is neither extended nor shortened.
    void Block(DWORD dwMilliseconds);

private:
    std::atomic<bool> m_bBlocked{false};
    std::atomic<ULONGLONG> m_nBlockedUntilTick{0};
};
