// Call stacks for diagnostic messages.
//
// The calling thread is walked directly. Another thread of this process is walked from inside a signal
// handler that runs on that thread (Linux cannot suspend a thread and read its registers from outside);
// a thread that does not run the handler within a second, or that is not a thread of this process,
// gives an empty text. Function names come from the dynamic symbol table (executables link with
// -rdynamic); source files and lines are not read, so every frame has the form without a file.
#pragma once

#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

class StackWalker {
public:
    enum StackWalkOptions {
        RetrieveNone = 0,
        RetrieveSymbol = 1,
        RetrieveLine = 2,
        RetrieveModuleInfo = 4,
        RetrieveFileVersion = 8,
        SymBuildPath = 0x10,
        SymUseSymSrv = 0x20,
        OptionsAll = 0x3F,
    };

    explicit StackWalker(int nOptions = OptionsAll, LPCSTR pszSymPath = nullptr, DWORD dwProcessId = 0,
                         HANDLE hProcess = nullptr);

    // At most nMaxFrames frames (negative: all), innermost first, each line starting with pszPrefix,
    // no line feed at the end. The calling thread's trace leaves out the walk and this operation.
    CString GetStackTrace(LPCTSTR pszPrefix, int nMaxFrames, DWORD dwThreadId);
    CString GetOutputText() const;
    CString GetSymbolSearchPath() const { return m_strSymPath; }
    // The demangled name of the function at that code address, or empty.
    static CString GetFunctionName(const void* pAddress);

private:
    bool Walk(DWORD dwThreadId, bool bCallingThread);
    void OnOutput(const CString& strLine);

    CString m_strSymPath;
    std::vector<CString> m_arrFrameLines;
    std::vector<CString> m_arrOutputLines;
};
