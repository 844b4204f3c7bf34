// Test helpers: an application log that keeps its lines in memory, the text of a log file, and a trace hook
// that drops the trace.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "infra/log/applog.h"
#include "platform/cstring.h"

class CMemoryAppLog : public CAppLog {
public:
    explicit CMemoryAppLog(SHORT nDebugLevel = 5)
    {
        SetDebugLevel(nDebugLevel);
        SetAppLog(this);
    }
    ~CMemoryAppLog() override { SetAppLog(nullptr); }

    void WriteLogLine(const CString& strText, int nLevel) override
    {
        std::lock_guard lock(m_mtx);
        m_arrLines.emplace_back(nLevel, strText);
    }
    std::vector<std::pair<int, CString>> Lines()
    {
        std::lock_guard lock(m_mtx);
        return m_arrLines;
    }
    size_t CountContaining(const char16_t* pszPart)
    {
        std::lock_guard lock(m_mtx);
        size_t n = 0;
        for (const auto& line : m_arrLines)
            n += line.second.Find(pszPart) >= 0 ? 1 : 0;
        return n;
    }

private:
    std::mutex m_mtx;
    std::vector<std::pair<int, CString>> m_arrLines;
};

// Installed with SetTraceHook where a test must write no trace.
inline void NoTrace(const char16_t*) {}

// The file's text after a UTF-16LE byte-order mark (which must be there).
CString ReadLogText(const std::string& strPath);
std::vector<CString> SplitLines(const CString& strText);  // at "\r\n", without the empty rest
