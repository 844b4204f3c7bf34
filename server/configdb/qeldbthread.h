// CQelDbThread: the configuration-database work that callers must not wait for. It hands an agent the
// messages stored for it while it was away, when it connects with a client, and it collects the quota
// writes of running surveys (category mappings and running counts) and writes them in batches: the
// mappings 3 s after the first of a burst is queued, the running counts once per period (general setting
// 420). It keeps its own connection, closes it after 15 s without work and ends itself after 5 minutes
// without work; the next post starts it again. Whatever is still queued when it ends is written first,
// so that an item queued while a timer of the ending thread was armed is never lost.
//
// The application owns the object (no auto-delete) and reaches the thread only through Post.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "infra/threads/winthreadex.h"
#include "server/configdb/surveyquotadata.h"

class IQelDb;
class CMessage;

// Where an agent's stored messages go: its client connections and the read mark of the statistics
// database. The client connections install it; until then the messages stay stored.
class CAgentMessageDelivery {
public:
    virtual ~CAgentMessageDelivery() = default;
    virtual void SendCapiLine(LONG nAgentId, const CString& strLine) = 0;
    virtual bool SendMessageToCati(LONG nAgentId, const CMessage& message) = 0;
    virtual void SendMessageToSupervisor(LONG nAgentId, const CMessage& message) = 0;
    virtual bool HasCapiSocket(LONG nAgentId) = 0;
    virtual void SendMessageToCapi(LONG nAgentId, const CMessage& message, int nNumber) = 0;
    virtual void QueueSetMessageRead(LONG nAgentId, LONG nMessageId) = 0;
};

class CQelDbThread : public CWinThreadEx {
public:
    enum : UINT {
        WM_DB_SEND_AGENT_MESSAGES = 1025,
        WM_DB_SET_EVENT = 1026,
        WM_DB_FLUSH_QUOTA_CATEGORY_MAPPINGS = 1027,
        // Outside the band: posted plain.
        WM_DB_FLUSH_QUOTA_RUNNING_COUNTS = 1028,
    };
    // The client kinds of WM_DB_SEND_AGENT_MESSAGES.
    enum : WPARAM { CLIENT_CATI = 0, CLIENT_SUPERVISOR = 1, CLIENT_CAPI = 2 };

    static constexpr UINT IDLE_DISCONNECT_MS = 15000;
    static constexpr UINT IDLE_EXIT_MS = 300000;
    static constexpr UINT CATEGORY_MAPPING_DELAY_MS = 3000;
    static constexpr DWORD MESSAGE_READ_RETRY_MS = 60000;

    using CDbFactory = std::function<std::shared_ptr<IQelDb>()>;

    // Without a factory the thread makes a CQelDbODBC (not read-only, errors logged, connected at once).
    explicit CQelDbThread(CDbFactory fnMakeDb = {});
    ~CQelDbThread() override;

    // Starts the thread when it is not running, then posts; a message that cannot be posted is logged
    // and lost.
    bool Post(UINT nMsg, WPARAM wParam, LPARAM lParam);

    // From any thread: queue a quota write and make sure a timer of the thread will write it.
    void QueueQuotaCategoryMapping(LONG nSurveyId, const CContactCategory& category, const std::vector<int>& tokens);
    void QueueQuotaRunningCounts(LONG nSurveyId, const std::vector<int>& tokens);
    // General setting 420 changed: the running counts are written with the new period from now on.
    void UpdateRunningCountsPeriod();

    void SetAgentMessageDelivery(std::shared_ptr<CAgentMessageDelivery> pDelivery);
    // The event WM_DB_SET_EVENT sets.
    const CSyncHandle& GetEvent() const { return m_hEvent; }

    // The queued items (tests).
    size_t GetQueuedCategoryMappingCount();
    size_t GetQueuedRunningCountCount();

    BOOL InitInstance() override;
    BOOL OnIdle(LONG lCount) override;
    BOOL PreTranslateMessage(MSG& msg) override;
    BOOL OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) override;
    int ExitInstance() override;

protected:
    void GetThreadName() override { m_strName = u"Qel DB Thread"; }

private:
    void OnSendAgentMessages(WPARAM nKind, LONG nAgentId);
    void OnFlushQuotaCategoryMappings();
    void OnFlushQuotaRunningCounts();
    void OnTimer(UINT_PTR nIdEvent);
    void KillIdleTimers();
    void SaveQueuedCategoryMappings();
    void SaveQueuedRunningCounts();

    CDbFactory m_fnMakeDb;
    std::shared_ptr<IQelDb> m_pDb;
    const int m_nMessageReadRetries = 5;
    UINT_PTR m_nIdleDisconnectTimer = 0;
    UINT_PTR m_nIdleExitTimer = 0;
    // Read by the queueing callers without a lock.
    std::atomic<UINT_PTR> m_nRunningCountTimer{0};
    std::atomic<UINT> m_nRunningCountPeriod{0};
    std::mutex m_mtxCategoryMappings;
    std::mutex m_mtxRunningCounts;
    CQuotaCategoryMappingSet m_categoryMappings;
    CQuotaRunningCountSet m_runningCounts;
    std::atomic<UINT_PTR> m_nCategoryMappingTimer{0};
    CSyncHandle m_hEvent;

    std::mutex m_mtxDelivery;
    std::shared_ptr<CAgentMessageDelivery> m_pDelivery;
};
