// The command channel's test set-up: a host that answers what the link asks of the application, and a
// fixture with the stand-in telephony server on both channels.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "infra/sockets/socketsettings.h"
#include "model/groups/outboundgroupsharedstate.h"
#include "server/stats/stattelephony.h"
#include "server/telephony/vocatrasocketthread.h"
#include "server/tests/handshakeclient.h"
#include "testsupport/logcapture.h"
#include "tevcmn/propertylist.h"
#include "testsupport/tempdir.h"
#include "tools/telephony/telephonypeer.h"

constexpr int c_nWaitMs = 10000;

class CTestLinkHost : public IVocatraLinkHost {
public:
    CString GetVocatraHost() override { return u"127.0.0.1"; }
    UINT GetVocatraPort() override { return m_nPort; }
    LONG GetQelId() override { return 7; }
    CString GetDatabaseIdentity() override { return u"{6F9619FF-8B86-D011-B42D-00C04FC964FF}"; }
    LONG GetMaxStatisticsCallId() override { return 11; }
    LONG GetMaxStatisticsSessionId() override { return 12; }
    LONG GetMaxStatisticsSupervisorSessionId() override { return 13; }
    DWORD GetSlowProcessingWarningTime() override { return 10000; }
    CString GetMessageText(UINT nId) override
    {
        CString str;
        str.Format(u"text %u", nId);
        return str;
    }
    void ReportErrorId(UINT nId) override
    {
        std::lock_guard lock(m_mtx);
        m_arrReported.push_back(nId);
    }
    // As the application does: a lost connection is connected again.
    void OnVocatraSocketClosed() override
    {
        ++m_nClosed;
        if (m_bReconnect && m_pLink)
            m_pLink->Connect();
    }
    void OnFileChannelPort(int nPort) override { m_nFilePort = nPort; }
    CString GetFileChannelStartTime() override { return u"06:30"; }
    CString GetRecordingsFolder() override { return m_strRecordings; }
    // No converter on the test machines' search path is relied on.
    CString GetAudioConverter() override { return u"/nonexistent/audio-converter"; }
    std::vector<UINT> Reported()
    {
        std::lock_guard lock(m_mtx);
        return m_arrReported;
    }

    // ---- The telephony server's events, each recorded as one text: the operation and its arguments ----
    void SetAgentStatusDetail(LONG a, LONG d) override { Record("SetAgentStatusDetail", a, d); }
    void OnAgentStatus(LONG a, LONG s) override { Record("OnAgentStatus", a, s); }
    void OnAgentAssignedOutbound(LONG a) override { Record("OnAgentAssignedOutbound", a); }
    void OnAgentAssignedInbound(LONG a) override { Record("OnAgentAssignedInbound", a); }
    void OnAgentAssignedKeyIn(LONG a, bool b) override { Record("OnAgentAssignedKeyIn", a, b); }
    void SetAgentOutboundRequested(LONG a, bool b) override { Record("SetAgentOutboundRequested", a, b); }
    void SetAgentKeyInRequested(LONG a, bool b) override { Record("SetAgentKeyInRequested", a, b); }
    bool IsAgentAvailableForKeyIn(LONG a) override { return a == m_nKeyInAgent || a == m_nDeferredAgent; }
    bool IsAgentKeyInLeaveDeferred(LONG a) override { return a == m_nDeferredAgent; }
    void RequestAgentKeyIn(LONG a, bool b) override { Record("RequestAgentKeyIn", a, b); }
    void OnResultAgentLogon(LONG a, LONG l, LONG u, SHORT r, const CString& t, LONG s) override
    {
        Record("OnResultAgentLogon", a, l, u, r, t.ToUtf8(), s);
    }
    void OnResultSupervisorLogon(LONG a, LONG l, LONG u, SHORT r, const CString& t, LONG s) override
    {
        Record("OnResultSupervisorLogon", a, l, u, r, t.ToUtf8(), s);
    }
    bool DisconnectAgent(LONG a) override
    {
        Record("DisconnectAgent", a);
        return a == m_nKnownAgent;
    }
    void SetStopRequested(bool b) override { Record("SetStopRequested", b); }
    void ReloadLocations() override { Record("ReloadLocations"); }
    void ReloadProjects(LONG n) override { Record("ReloadProjects", n); }
    void OnResultDial(LONG c, LONG v, LONG x, SHORT r) override { Record("OnResultDial", c, v, x, r); }
    void OnResultManualDial(LONG c, LONG v, LONG a, SHORT r) override { Record("OnResultManualDial", c, v, a, r); }
    void OnResultDialBroadcast(LONG c, LONG v, SHORT r) override { Record("OnResultDialBroadcast", c, v, r); }
    void OnEndBroadcast(LONG v, SHORT c, const CPropertyList& p) override
    {
        Record("OnEndBroadcast", v, c, p.GetCount());
    }
    void OnTransferCall(LONG v, LONG w, LONG a, LONG x) override { Record("OnTransferCall", v, w, a, x); }
    void OnCallAcknowledged(LONG c, LONG v, LONG a) override { Record("OnCallAcknowledged", c, v, a); }
    SHORT OnStartInterview(LONG v, LONG a, LONG t, const CPropertyList& p) override
    {
        Record("OnStartInterview", v, a, t, p.GetCount());
        return m_nStartInterviewResult;
    }
    bool IsManualDialTaskTrigger(LONG a) override { return a == m_nTriggerAgent; }
    bool OnStartOutboundCall(LONG v, LONG a, LONG t) override
    {
        Record("OnStartOutboundCall", v, a, t);
        return m_bStartOutboundCall;
    }
    bool OnPredictiveContactRequest(LONG g, LONG a, LONG n) override
    {
        Record("OnPredictiveContactRequest", g, a, n);
        return true;
    }
    void OnPredictiveDialResult(LONG c, LONG v, SHORT r, LONG x) override
    {
        Record("OnPredictiveDialResult", c, v, r, x);
    }
    void SendManualDialToTsp(LONG a, LONG v, LONG x) override { Record("SendManualDialToTsp", a, v, x); }
    ICallStatHandler* GetCallStatHandler() override { return m_pCallStatHandler; }
    bool PostToStatisticsWriter(UINT nMessage, WPARAM wParam, LPARAM lParam) override;
    bool GetSupervisorListenInInfo(LONG nSupervisorId, LONG& nSessionId, LONG& nUtcOffset) override
    {
        if (nSupervisorId != m_nKnownAgent)
            return false;
        nSessionId = 31;
        nUtcOffset = -120;
        return true;
    }
    bool GetAgentUtcOffset(LONG nAgentId, LONG& nUtcOffset) override
    {
        if (nAgentId != m_nKeyInAgent)
            return false;
        nUtcOffset = 60;
        return true;
    }
    bool OutboundGroupExists(LONG nGroupId) override { return nGroupId == m_nKnownGroup; }
    void SetPredictiveStatistics(LONG g, const CPredictiveStat& sample, double d, SHORT v1, SHORT v2) override;
    void SetPredictiveCounters(LONG g, double d, SHORT v1, SHORT v2) override { Record("SetPredictiveCounters", g, d, v1, v2); }

    std::vector<std::string> Events()
    {
        std::lock_guard lock(m_mtx);
        return m_arrEvents;
    }
    template <class... Args>
    void Record(const char* pszName, const Args&... args)
    {
        std::ostringstream text;
        text << pszName;
        ((text << ' ' << args), ...);
        std::lock_guard lock(m_mtx);
        m_arrEvents.push_back(text.str());
    }

    // The agents and the group the host knows, and its answers.
    LONG m_nKnownAgent = 12;
    LONG m_nKeyInAgent = 14;
    LONG m_nDeferredAgent = 15;
    LONG m_nTriggerAgent = 16;
    LONG m_nKnownGroup = 5;
    SHORT m_nStartInterviewResult = 0;
    bool m_bStartOutboundCall = true;
    ICallStatHandler* m_pCallStatHandler = nullptr;
    // What reached the statistics writer, copied; the host frees the payloads as the writer would.
    std::vector<CStatListenInIds> m_arrListenInIds;
    std::vector<CStatListenInTimes> m_arrListenInTimes;
    std::vector<CPredictiveStat> m_arrPredictive;
    std::vector<CPredictiveStat> m_arrGroupSamples;

    UINT m_nPort = 0;
    CString m_strRecordings;
    CVocatraSocketThread* m_pLink = nullptr;
    std::atomic<bool> m_bReconnect{true};
    std::atomic<int> m_nClosed{0};
    std::atomic<int> m_nFilePort{0};
    std::mutex m_mtx;
    std::vector<UINT> m_arrReported;
    std::vector<std::string> m_arrEvents;
};

inline bool CTestLinkHost::PostToStatisticsWriter(UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    std::lock_guard lock(m_mtx);
    if (nMessage == WM_STAT_SAVE_LISTEN_IN_STAT) {
        std::unique_ptr<CStatListenInIds> pIds(reinterpret_cast<CStatListenInIds*>(wParam));
        std::unique_ptr<CStatListenInTimes> pTimes(reinterpret_cast<CStatListenInTimes*>(lParam));
        m_arrListenInIds.push_back(*pIds);
        m_arrListenInTimes.push_back(*pTimes);
    } else if (nMessage == WM_STAT_SAVE_PREDICTIVE_STAT) {
        std::unique_ptr<CPredictiveStat> pSample(reinterpret_cast<CPredictiveStat*>(wParam));
        m_arrPredictive.push_back(*pSample);
    }
    std::ostringstream text;
    text << "Post " << nMessage;
    if (nMessage == WM_STAT_UPDATE_TASK_RESULT)
        text << ' ' << static_cast<LONG>(wParam) << ' ' << static_cast<LONG>(lParam);
    m_arrEvents.push_back(text.str());
    return true;
}

inline void CTestLinkHost::SetPredictiveStatistics(LONG g, const CPredictiveStat& sample, double d, SHORT v1, SHORT v2)
{
    Record("SetPredictiveStatistics", g, d, v1, v2);
    std::lock_guard lock(m_mtx);
    m_arrGroupSamples.push_back(sample);
}

template <class F>
bool WaitFor(F fnDone)
{
    // The link runs on its own thread; the test only polls its state, with a bound.
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(c_nWaitMs);
    while (!fnDone()) {
        if (std::chrono::steady_clock::now() > tEnd)
            return false;
        std::this_thread::yield();
    }
    return true;
}

class VocatraLinkTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_peer.Start(static_cast<uint16_t>(FindFreePort())));
        m_filePeer.SetFileChannel();
        ASSERT_TRUE(m_filePeer.Start(static_cast<uint16_t>(FindFreePort())));
        m_peer.SetStartsReply("STARTS 1 0 0 " + std::to_string(m_filePeer.GetPort()));
        m_host.m_nPort = m_peer.GetPort();
        m_host.m_strRecordings = CString::FromUtf8(m_dir.Dir() + "/rec/");
        m_pLink = std::make_unique<CVocatraSocketThread>(&m_host);
        m_host.m_pLink = m_pLink.get();
    }
    void TearDown() override
    {
        m_host.m_bReconnect = false;
        m_pLink.reset();
        m_peer.Stop();
        m_filePeer.Stop();
    }
    // Connects and waits for the acceptance of the greeting.
    void ConnectAndStart()
    {
        EXPECT_FALSE(m_pLink->Connect());  // from another thread: posted
        ASSERT_TRUE(WaitFor([&] { return m_pLink->IsConnected(); }));
    }

    CMemoryAppLog m_log{5};
    CTempDir m_dir;
    CTelephonyPeer m_peer{std::string(GetSocketSettings()->m_strPassPhrase.GetString())};
    CTelephonyPeer m_filePeer{std::string(GetSocketSettings()->m_strPassPhrase.GetString())};
    CTestLinkHost m_host;
    std::unique_ptr<CVocatraSocketThread> m_pLink;
};
