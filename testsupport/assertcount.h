// Debug assertions that a test expects on an error path: counted instead of printed. Release builds have
// none.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "platform/debug.h"

constexpr int AssertsInDebug(int n)
{
#ifdef NDEBUG
    (void)n;
    return 0;
#else
    return n;
#endif
}

// Atomic: the code under test may assert on any of its threads.
inline std::atomic<int> g_nAsserts{0};
inline void CountAssert(const char*, const char*, int)
{
    ++g_nAsserts;
}

// Counts from zero while it lives and puts back the hook it found.
class CScopedAssertCount {
public:
    CScopedAssertCount() : m_pfnOld(SetAssertHook(&CountAssert)) { g_nAsserts = 0; }
    ~CScopedAssertCount() { SetAssertHook(m_pfnOld); }
    CScopedAssertCount(const CScopedAssertCount&) = delete;
    CScopedAssertCount& operator=(const CScopedAssertCount&) = delete;

private:
    AssertHook m_pfnOld;
};

// A fixture that counts the debug assertions of each test.
class CAssertCounter : public testing::Test {
protected:
    void SetUp() override { m_pCount = std::make_unique<CScopedAssertCount>(); }
    void TearDown() override { m_pCount.reset(); }

private:
    std::unique_ptr<CScopedAssertCount> m_pCount;
};
