// Process-wide thread names: every thread names itself when it starts and clears its name (an empty
// format) as the last thing before it ends. Diagnostics print a thread as its display text.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

void SetThreadNameV(DWORD dwThreadId, LPCTSTR pszFormat, CFormatArgs args);
template <class... Args>
void SetThreadName(DWORD dwThreadId, LPCTSTR pszFormat, const Args&... args)
{
    SetThreadNameV(dwThreadId, pszFormat, MakeFormatArgs(args...));
}

// "%s (Thread ID %lu)" with the registered name, or "Thread ID %lu".
CString GetThreadDisplayName(DWORD dwThreadId);
void ClearThreadNames();
// The name the system tools (ps, top, gdb) show for a thread of this process, cut to 15 bytes.
void NameThreadForDebugger(DWORD dwThreadId, LPCSTR pszName);
