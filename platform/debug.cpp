/*
 * Routes failed assertions through one atomic function pointer, which starts out at the standard
 * error printer.
 */
#include "platform/debug.h"

#include <atomic>
#include <cstdio>

namespace {
void DefaultAssertHook(const char* pszExpr, const char* pszFile, int nLine)
{
    std::fprintf(stderr, "ASSERT failed: %s (%s:%d)\n", pszExpr, pszFile, nLine);
}
std::atomic<AssertHook> g_pfnAssertHook{&DefaultAssertHook};
}  // namespace

AssertHook SetAssertHook(AssertHook pfnHook)
{
    // Null becomes the default hook, so AfxAssertFailed can call the pointer without a check.
    return g_pfnAssertHook.exchange(pfnHook ? pfnHook : &DefaultAssertHook);
}

void AfxAssertFailed(const char* pszExpr, const char* pszFile, int nLine)
{
    g_pfnAssertHook.load()(pszExpr, pszFile, nLine);
}
