// TRACE formats like CString::Format and reports through a hook (standard error by default) in debug
// builds. Release builds evaluate nothing, but the arguments are still type-checked.
#pragma once

#include "platform/format.h"

using TraceHook = void (*)(const char16_t* pszText);

// Returns the previous hook; nullptr restores the default (standard error, UTF-8).
TraceHook SetTraceHook(TraceHook pfnHook);
void AfxTraceV(const char16_t* pszFormat, CFormatArgs args);

template <class... Args>
void AfxTrace(const char16_t* pszFormat, const Args&... args)
{
    AfxTraceV(pszFormat, MakeFormatArgs(args...));
}

#ifdef NDEBUG
#define TRACE(...) (true ? (void)0 : AfxTrace(__VA_ARGS__))
#else
#define TRACE(...) AfxTrace(__VA_ARGS__)
#endif
