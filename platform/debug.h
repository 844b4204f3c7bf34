// ASSERT and VERIFY report file and line in debug builds and go on; release builds drop ASSERT and keep
// VERIFY's expression. The report goes to a hook so the log file can take it over once it runs.
#pragma once

using AssertHook = void (*)(const char* pszExpr, const char* pszFile, int nLine);

// Returns the previous hook; nullptr restores the default (standard error).
AssertHook SetAssertHook(AssertHook pfnHook);
void AfxAssertFailed(const char* pszExpr, const char* pszFile, int nLine);

#ifdef NDEBUG
#define ASSERT(f) ((void)0)
#define VERIFY(f) ((void)(f))
#else
#define ASSERT(f) ((f) ? (void)0 : AfxAssertFailed(#f, __FILE__, __LINE__))
#define VERIFY(f) ASSERT(f)
#endif
