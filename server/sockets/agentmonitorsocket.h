// CAgentMonitorSocket: the server end of an agent-monitoring service's connection. Such a service relays
// an agent's screen to a supervisor who watches it (see-in). It is greeted with the server's version and
// the update on offer, announces where viewers and agents are to connect and which agent addresses it
// serves ("CONFIG"), and is from then on one of the configured services a see-in may choose. Each see-in
// opens a numbered repeater on the chosen connection; the service reports its start and stop, and every
// stopped repeater becomes a see-in statistics record. All events run on the agent-monitoring listener's
// thread; the selection and the opening of repeaters come from other threads.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "infra/sockets/asyncsocketex.h"
#include "platform/oledatetime.h"

class CAgentMonitorSocket : public CAsyncSocketEx {
public:
    static COleDateTime NullTime()
    {
        COleDateTime odt;
        odt.SetStatus(COleDateTime::null);
        return odt;
    }
    struct Repeater {
        DWORD Id = 0;
        COleDateTime Created = NullTime();  // UTC
        COleDateTime Start = NullTime();
        COleDateTime Stop = NullTime();
        LONG SupervisorId = -1;  // -3: the server's built-in user
        LONG AgentId = -1;
        LONG SessionIdSupervisor = -1;
        LONG SessionIdAPI = -1;
        LONG SessionIdAgent = -1;
        LONG UTCOffsetSupervisor = 0;
        LONG UTCOffsetAgent = 0;
    };
    // A repeater that never started is dropped after this long, at the next opening on its connection.
    static constexpr int UNSTARTED_LIMIT_MINUTES = 10;

    explicit CAgentMonitorSocket(int nListenerInstance);
    ~CAgentMonitorSocket() override;

    CSocketCommandMap* GetCommandMap() override { return &s_commandMap; }
    void InitCommandMap() override;
    void GetConnectionProperties(bool& bEncryption, bool& bCompression) override;
    void OnHandshakeEnd(bool bComplete) override;

    void ProcessCommandUPDATE(CStringArray& arrArgs);
    void ProcessCommandCONFIG(CStringArray& arrArgs);
    void ProcessCommandERRORM(CStringArray& arrArgs);
    void ProcessCommandREPSTA(CStringArray& arrArgs);
    void ProcessCommandREPSTO(CStringArray& arrArgs);

    CString GetHost() const;
    int GetViewerPort() const { return m_nViewerPort; }
    int GetAgentPort() const { return m_nAgentPort; }
    int GetSecureViewerPort() const { return m_nSecureViewerPort; }
    CString GetAddressPrefix() const;
    int GetRepeaterCount() const { return m_nRepeaterCount; }
    // A copy of the open repeater; false when there is none with that id.
    bool GetRepeater(DWORD nId, Repeater& repeater);

    // The configured service for an agent's workstation address: the least loaded among those whose
    // address prefix the address starts with, once one such was met in the walk from the entry after the
    // last choice; before that the least loaded of any. Empty when none is configured (with a secure
    // viewer port, when secure is wanted).
    static std::shared_ptr<CAgentMonitorSocket> SelectForAgent(const CString& strAgentAddress, bool bSecure);
    // A new repeater for the requester (-3: the server's built-in user) watching the agent; its id.
    DWORD OpenRepeater(LONG nRequesterId, LONG nAgentId, LONG nApiSessionId);
    // Whether a service may connect from the address: one of the profile's allowed service addresses
    // (addresses or host names); without any, the loopback addresses and the telephony server's host.
    static bool IsAllowedServiceAddress(const CString& strPeerAddress);
    static void SetTraceFilesAll(const CString& strInputPath, const CString& strOutputPath);
    static void SendTimeSyncAll();
    static size_t GetConfiguredCount();

protected:
    void OnAccept(int nErrorCode) override;
    void OnClose(int nErrorCode) override;

private:
    void AddToConfiguredList();
    void RemoveFromConfiguredList();
    void PurgeUnstartedRepeaters();
    static void PostSeeInStatistics(const Repeater& repeater);

    static CSocketCommandMap s_commandMap;

    const int m_nListenerInstance;
    CString m_strPeerAddress;
    CString m_strServiceText;
    UINT m_nPeerPort = 0;
    std::map<DWORD, std::unique_ptr<Repeater>> m_mapRepeaters;
    mutable std::mutex m_mtxRepeaters;  // the map and the count; also the CONFIG texts read by other threads
    CString m_strHost;
    std::atomic<int> m_nViewerPort{0};
    std::atomic<int> m_nAgentPort{0};
    std::atomic<int> m_nFourthNumber{0};
    std::atomic<int> m_nSecureViewerPort{0};
    CString m_strAddressPrefix;
    std::atomic<int> m_nRepeaterCount{0};
};
