// CMonitoringApi: the process's monitoring registries. A thread table in which every worker thread
// registers itself and reports its status at each message (cheap and lock-free, so a worker can afford
// it on every message), and a map of named facts the application publishes about itself. The HTTP
// endpoint that serves both reads them through the snapshot operations at the end.
//
// Thread operations act on the calling thread only: a thread registers, reports and unregisters itself.
// The slot a thread holds is kept thread-locally, so one thread holds a slot of one registry at a time;
// the process has one registry (GetMonitoringApi), further instances exist for tests.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/cstring.h"
#include "platform/timeutil.h"
#include "platform/types.h"

class CMonitoringApi {
public:
    enum ThreadStatus : int32_t {
        ThreadStatusInvalid = 0,  // registered, nothing reported yet: not shown
        ThreadStatusActive = 1,
        ThreadStatusBusy = 2,
        ThreadStatusSuspended = 3,
        ThreadStatusIdle = 4,
    };

    static constexpr int MAX_THREADS = 1024;
    static constexpr int MAX_NAME_LENGTH = 254;

    // A published entry; never changed once published (a new one replaces it).
    struct ExtraInfo {
        CString m_strContentType;  // a media type such as "text/plain"
        CString m_strContent;
        SYSTEMTIME m_stLastUpdate;  // UTC
    };

    // A registered thread as the endpoint shows it.
    struct ThreadInfo {
        DWORD m_dwThreadId = 0;
        CString m_strName;
        int32_t m_nStatus = ThreadStatusInvalid;
        ULONGLONG m_nLastCheckIn = 0;  // GetTickCount64 of the last registration or report
    };

    CMonitoringApi();
    ~CMonitoringApi();
    CMonitoringApi(const CMonitoringApi&) = delete;
    CMonitoringApi& operator=(const CMonitoringApi&) = delete;

    // False when all slots are taken; the name (may be null) is cut to MAX_NAME_LENGTH characters.
    bool RegisterThread(LPCTSTR pszName);
    // Ignored on a thread without a slot.
    void UnregisterThread();
    // A check-in, also when the status does not change. Ignored on a thread without a slot.
    void SetThreadStatus(int32_t nStatus);

    void SetExtraInfo(const CString& strName, const CString& strContentType, const CString& strContent);
    void SetExtraInfo(const CString& strName, LONGLONG nValue);  // "text/plain", decimal

    // Readers (the endpoint). Slots are read without a lock: a status and its time may be momentarily
    // out of step. Threads with status 0 are left out.
    std::vector<ThreadInfo> GetThreads() const;
    LONG GetRegisteredThreadCount() const { return m_nRegistered.load(std::memory_order_relaxed); }
    // Copies of the entries' pointers, ordered by name (ordinal, case-sensitive).
    std::map<std::u16string, std::shared_ptr<const ExtraInfo>> GetExtraInfos() const;
    std::shared_ptr<const ExtraInfo> GetExtraInfo(const CString& strName) const;

private:
    // Name, status and check-in are written by the owning thread only and read by the endpoint without
    // a lock, hence atomics with relaxed order.
    struct ThreadSlot {
        std::atomic<DWORD> m_dwThreadId{0};  // 0 = free
        std::atomic<char16_t> m_szName[MAX_NAME_LENGTH + 2]{};
        std::atomic<int32_t> m_nStatus{ThreadStatusInvalid};
        std::atomic<ULONGLONG> m_nLastCheckIn{0};
    };

    void ReleaseSlot(int nSlot);

    std::unique_ptr<ThreadSlot[]> m_pSlots;
    std::atomic<LONG> m_nRegistered{0};

    mutable std::mutex m_mtxInfo;  // the info map
    std::map<std::u16string, std::shared_ptr<const ExtraInfo>> m_mapInfo;
};

// The process's registry; exists for the whole life of the process.
CMonitoringApi& GetMonitoringApi();
