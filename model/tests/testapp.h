// A shared application for the tests: records its error lines and the thread messages it receives.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "model/core/qxsharedapp.h"

// m_mtx guards both arrays, so errors and messages may come in on one thread while a test reads on
// another. The getters hand out copies, which stay valid after the lock is released.
class CTestSharedApp : public CQxSharedApp {
public:
    explicit CTestSharedApp(LPCTSTR pszAppName = nullptr) : CQxSharedApp(pszAppName) {}

    struct CReceived {
        UINT nMsg;
        WPARAM wParam;
        LPARAM lParam;
    };

    void LogSharedErrorV(LPCTSTR pszFormat, CFormatArgs args) override
    {
        CString str;
        str.FormatV(pszFormat, args);
        // The text is formatted before the lock is taken, which leaves only the append under it.
        std::lock_guard<std::mutex> lock(m_mtx);
        m_arrErrors.push_back(str.ToUtf8());
    }
    bool LockObjectLocal(SHORT, LONG, int& nResult, CString*, int) override
    {
        // A lock request succeeds whatever the object, and no record is kept, so locking the same
        // object twice succeeds too.
        nResult = 0;
        return true;
    }
    void UnlockObjectLocal(SHORT, LONG) override {}
    bool IsMailingEnabled() override { return true; }
    int GetMemoryAlarmId() override { return -1; }

    BOOL OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mtx);
            m_arrReceived.push_back({nMsg, wParam, lParam});
        }
        // Notified once the lock's scope has ended, so a woken waiter need not block on m_mtx.
        m_cvReceived.notify_all();
        return TRUE;
    }
    // Until nCount messages have arrived (up to 10 s of real time).
    bool WaitReceived(size_t nCount)
    {
        std::unique_lock<std::mutex> lock(m_mtx);
        // The predicate is tested before waiting, so messages that came earlier count. Nothing
        // empties m_arrReceived: nCount is the total since construction, and false means a
        // timeout.
        return m_cvReceived.wait_for(lock, std::chrono::seconds(10), [&] { return m_arrReceived.size() >= nCount; });
    }

    std::vector<std::string> Errors()
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        return m_arrErrors;
    }
    void ClearErrors()
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        m_arrErrors.clear();
    }
    std::vector<CReceived> Received()
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        return m_arrReceived;
    }

private:
    std::mutex m_mtx;
    std::condition_variable m_cvReceived;
    std::vector<std::string> m_arrErrors;
    std::vector<CReceived> m_arrReceived;
};
