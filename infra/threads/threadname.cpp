/*
 * Keeps one process-wide map from thread id to display name, guarded by a single mutex. Setting a
 * name updates the map under the lock, then logs and passes the name to the system after releasing
 * it; an empty formatted name removes the entry instead. Diagnostics read the same map to label a
 * thread.
 */
#include "infra/threads/threadname.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <unordered_map>

#include "infra/log/applog.h"
#include "platform/msgloop.h"
#include "platform/winthread.h"

namespace {
struct CThreadNameTable {
    std::mutex mtx;
    std::unordered_map<DWORD, CString> mapNames;
};

CThreadNameTable& Table()
{
    static auto* pTable = new CThreadNameTable;  // threads may name themselves during static destruction
    return *pTable;
}
}  // namespace

void SetThreadNameV(DWORD dwThreadId, LPCTSTR pszFormat, CFormatArgs args)
{
    CString strName;
    strName.FormatV(pszFormat, args);
    CThreadNameTable& table = Table();

    if (strName.IsEmpty()) {
        CString strOld;
        {
            std::lock_guard lock(table.mtx);
            auto it = table.mapNames.find(dwThreadId);
            if (it != table.mapNames.end()) {
                // Copied before the erase destroys it, so the log line below can be written
                // without the lock. An id with no entry still logs, with an empty name.
                strOld = it->second;
                table.mapNames.erase(it);
            }
        }
        if (CAppLog* pApp = GetAppLog())
            pApp->LogDebug(2, u"Thread %u stopped: %s", dwThreadId, strOld.GetString());
        return;
    }

    {
        std::lock_guard lock(table.mtx);
        // A new id gets an empty entry here, which can't equal the non-empty strName, so a first
        // naming never takes the early return.
        CString& strEntry = table.mapNames[dwThreadId];
        if (strEntry == strName)
            return;
        strEntry = strName;
    }
    if (CAppLog* pApp = GetAppLog())
        pApp->LogDebug(2, u"Thread %u started: %s", dwThreadId, strName.GetString());
    // Linux thread names are UTF-8.
    NameThreadForDebugger(dwThreadId, strName.ToUtf8().c_str());
}

CString GetThreadDisplayName(DWORD dwThreadId)
{
    CString strName;
    {
        CThreadNameTable& table = Table();
        std::lock_guard lock(table.mtx);
        auto it = table.mapNames.find(dwThreadId);
        if (it != table.mapNames.end())
            strName = it->second;
    }
    CString strText;
    if (strName.IsEmpty())
        strText.Format(u"Thread ID %lu", dwThreadId);
    else
        strText.Format(u"%s (Thread ID %lu)", strName.GetString(), dwThreadId);
    return strText;
}

void ClearThreadNames()
{
    CThreadNameTable& table = Table();
    std::lock_guard lock(table.mtx);
    // Names already given to the system stay; display texts fall back to the bare id until a
    // thread is named again.
    table.mapNames.clear();
}

void NameThreadForDebugger(DWORD dwThreadId, LPCSTR pszName)
{
    if (dwThreadId == GetCurrentThreadId()) {
        SetOsThreadName(pszName);
        return;
    }
    // Another thread of this process: its comm file takes the name (the kernel cuts it to 15 bytes).
    char szPath[64];
    std::snprintf(szPath, sizeof szPath, "/proc/self/task/%u/comm", dwThreadId);
    int nFd = open(szPath, O_WRONLY | O_CLOEXEC);
    if (nFd < 0)
        return;
    size_t nLen = std::strlen(pszName);
    // Steps back to a character boundary. With 14 ASCII bytes and then a two-byte character, byte
    // 15 is a continuation byte, so 14 bytes are written.
    if (nLen > 15) {
        nLen = 15;
        while (nLen > 0 && (static_cast<unsigned char>(pszName[nLen]) & 0xC0) == 0x80)
            --nLen;
    }
    [[maybe_unused]] ssize_t nWritten = write(nFd, pszName, nLen);
    close(nFd);
}
