// Shared pieces of the server tests: a log that keeps its lines, and the database fixture that points the
// configuration database at the backend under test (the embedded file, or PostgreSQL when configured).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "testsupport/dbtestenv.h"
#include "infra/log/applog.h"
#include "infra/sockets/asyncsocketex.h"
#include "server/configdb/configdbtarget.h"

class CCaptureLog : public CAppLog {
public:
    CCaptureLog() { SetAppLog(this); }
    ~CCaptureLog() override { SetAppLog(nullptr); }

    void WriteLogLine(const CString& strText, int nLevel) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back({nLevel, strText});
    }
    void ReportErrorText(LPCTSTR pszText) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_nReported;
        m_lines.push_back({LOG_LEVEL_ERROR, CString(pszText)});
    }

    struct CLine {
        int m_nLevel;
        CString m_strText;
    };
    std::vector<CLine> Lines()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.clear();
        m_nReported = 0;
    }
    int Reported()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_nReported;
    }
    std::vector<CString> Errors()
    {
        std::vector<CString> out;
        for (const CLine& l : Lines())
            if (l.m_nLevel == LOG_LEVEL_ERROR) out.push_back(l.m_strText);
        return out;
    }
    bool Contains(const CString& strText)
    {
        for (const CLine& l : Lines())
            if (l.m_strText.Find(strText) >= 0) return true;
        return false;
    }

private:
    std::mutex m_mutex;
    std::vector<CLine> m_lines;
    int m_nReported = 0;
};

// What the socket traces in the folder whose names begin with the prefix hold, as text: each is 16-bit
// text behind its byte-order mark, one file per day. Closing the traces first writes what is queued.
inline std::string ReadSocketTraces(const std::string& strFolder, const std::string& strPrefix)
{
    CAsyncSocketEx::CloseAllLogFiles();
    std::string strTrace;
    for (const auto& entry : std::filesystem::directory_iterator(strFolder)) {
        if (entry.path().filename().string().rfind(strPrefix, 0) != 0) continue;
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string strBytes{std::istreambuf_iterator<char>(file), {}};
        std::u16string strText;
        for (size_t n = 2; n + 1 < strBytes.size(); n += 2)
            strText += static_cast<char16_t>(static_cast<BYTE>(strBytes[n]) | static_cast<BYTE>(strBytes[n + 1]) << 8);
        strTrace += CString(strText.c_str()).ToUtf8();
    }
    return strTrace;
}

class CConfigDbTest : public CDbBackendTest {
protected:
    void SetUp() override
    {
        CDbBackendTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        SetConfigDbTarget({m_strConnect, m_options.m_strSchema});
    }
    void TearDown() override
    {
        SetConfigDbTarget({});
        CDbBackendTest::TearDown();
    }

    CCaptureLog m_log;
};
