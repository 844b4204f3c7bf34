// The command channel's test set-up: a host that answers what the link asks of the application, and a
// fixture with the stand-in telephony server on both channels.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "infra/sockets/asyncsocketex.h"
#include "infra/sockets/socketsettings.h"
#include "model/groups/outboundgroupsharedstate.h"
#include "model/agents/annotation.h"
#include "model/contacts/contact.h"
#include "server/stats/stattelephony.h"
#include "server/telephony/vocatrasocketthread.h"
#include "server/tests/handshakeclient.h"
#include "testsupport/logcapture.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"
#include "testsupport/tempdir.h"
#include "tools/telephony/telephonypeer.h"

// Lets tests drive the command link against an in-process telephony peer and check both what the
// link sends and what it asks of the application. The host answers queries with fixed values and
// turns most callbacks into one line of text, which a test compares through Events(). The base
// fixture starts both peers, wires host and link together and takes them down in reverse. The
// derived fixture also connects, traces the socket's input and uses a heartbeat exchange as a
// barrier. The link has its own thread, so the host's recorded lists are filled under one mutex
// and tests wait by polling with this bound.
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
    // The number is kept in the text, so id 7 gives "text 7" and a test can tell which message was
    // asked for without the real resources.
    CString GetMessageText(UINT nId) override
    {
        CString str;
        str.Format(u"text %u", nId);
        return str;
    }
    // Ids go to their own list, not among the events, so an expected event sequence is not
    // disturbed by a reported error.
    void ReportErrorId(UINT nId) override
    {
        std::lock_guard lock(m_mtx);
        m_arrReported.push_back(nId);
    }
    // As the application does: a lost connection is connected again.
    void OnVocatraSocketClosed() override
    {
        // Counted before the reconnect decision, so a loss shows in m_nClosed even when
        // reconnecting is switched off.
        ++m_nClosed;
        if (m_bReconnect && m_pLink)
            m_pLink->Connect();
    }
    void OnFileChannelPort(int nPort) override { m_nFilePort = nPort; }
    CString GetFileChannelStartTime() override { return u"06:30"; }
    CString GetRecordingsFolder() override { return m_strRecordings; }
    // No converter on the test machines' search path is relied on.
    CString GetAudioConverter() override { return u"/nonexistent/audio-converter"; }
    // Hands out a copy made under the lock, so the caller can walk it while the link goes on
    // reporting.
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
    // Flags are streamed as digits: agent 14 with true is recorded as "OnAgentAssignedKeyIn 14 1".
    void OnAgentAssignedKeyIn(LONG a, bool b) override { Record("OnAgentAssignedKeyIn", a, b); }
    void SetAgentOutboundRequested(LONG a, bool b) override { Record("SetAgentOutboundRequested", a, b); }
    void SetAgentKeyInRequested(LONG a, bool b) override { Record("SetAgentKeyInRequested", a, b); }
    // Together with the next answer this gives three cases: 14 is available at once, 15 is
    // available but its leave is deferred, any other agent is not available. Neither query is
    // recorded.
    bool IsAgentAvailableForKeyIn(LONG a) override { return a == m_nKeyInAgent || a == m_nDeferredAgent; }
    bool IsAgentKeyInLeaveDeferred(LONG a) override { return a == m_nDeferredAgent; }
    void RequestAgentKeyIn(LONG a, bool b) override { Record("RequestAgentKeyIn", a, b); }
    void OnResultAgentLogon(LONG a, LONG l, LONG u, SHORT r, const CString& t, LONG s) override
    {
        // The text is streamed as UTF-8 without quotes, so an empty one leaves two spaces in a row
        // in the expected event.
        Record("OnResultAgentLogon", a, l, u, r, t.ToUtf8(), s);
    }
    void OnResultSupervisorLogon(LONG a, LONG l, LONG u, SHORT r, const CString& t, LONG s) override
    {
        Record("OnResultSupervisorLogon", a, l, u, r, t.ToUtf8(), s);
    }
    // The request is recorded for any agent, but only m_nKnownAgent is reported as disconnected;
    // another id takes the link down its failure path.
    bool DisconnectAgent(LONG a) override
    {
        Record("DisconnectAgent", a);
        return a == m_nKnownAgent;
    }
    void SetStopRequested(bool b) override { Record("SetStopRequested", b); }
    void ReloadLocations() override
    {
        Record("ReloadLocations");
        // Runs after Record has released the mutex, so the hook may itself call Events() or
        // Record() without locking up.
        if (m_fnReloadLocations) m_fnReloadLocations();
    }
    void ReloadProjects(LONG n) override { Record("ReloadProjects", n); }
    void OnResultDial(LONG c, LONG v, LONG x, SHORT r) override { Record("OnResultDial", c, v, x, r); }
    void OnResultManualDial(LONG c, LONG v, LONG a, SHORT r) override { Record("OnResultManualDial", c, v, a, r); }
    void OnResultDialBroadcast(LONG c, LONG v, SHORT r) override { Record("OnResultDialBroadcast", c, v, r); }
    void OnEndBroadcast(LONG v, SHORT c, const CPropertyList& p) override
    {
        // Only the number of properties enters the event; a test that cares about their values
        // can't see them here.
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
    // For an unknown supervisor the outputs stay as the caller set them. The offset is negative
    // here and positive in GetAgentUtcOffset, so a mix-up of the two or a lost sign shows.
    bool GetSupervisorListenInInfo(LONG nSupervisorId, LONG& nSessionId, LONG& nUtcOffset) override
    {
        if (nSupervisorId != m_nKnownAgent)
            return false;
        nSessionId = 31;
        nUtcOffset = -120;
        return true;
    }
    // Answers for m_nKeyInAgent, not for m_nKnownAgent: agent 12 has no offset here, agent 14 has
    // 60.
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

    // Relays, listen-in, recordings, survey queries, call-me requests and alarms.
    void RelayToAgent(LONG a, const CString& l) override { Record("RelayToAgent", a, Line(l)); }
    void RelayToSupervisor(LONG s, const CString& l, bool b) override { Record("RelayToSupervisor", s, Line(l), b); }
    void SetListenInDialogState(bool bPrivate, bool bOn) override { Record("SetListenInDialogState", bPrivate, bOn); }
    bool StartAgentKeyIn(LONG a, LONG t, LONG i, LONG c) override
    {
        Record("StartAgentKeyIn", a, t, i, c);
        return a == m_nKnownAgent;
    }
    void OnListenInResult(bool b, LONG s, LONG src, LONG c, LONG f, LONG x, LONG code) override
    {
        Record("OnListenInResult", b, s, src, c, f, x, code);
    }
    void OpenListenInDialog(LONG a, LONG x) override { Record("OpenListenInDialog", a, x); }
    void HideListenInDialog() override { Record("HideListenInDialog"); }
    void ShowAdministrationMessage(const CString& t, bool b) override { Record("ShowAdministrationMessage", t.ToUtf8(), b); }
    void OnRecordListenResult(LONG s, LONG o, LONG c) override { Record("OnRecordListenResult", s, o, c); }
    void OnRecordCallResult(LONG c, LONG a, LONG s, int n) override { Record("OnRecordCallResult", c, a, s, n); }
    void OnRecordingEnded(LONG c, LONG a, const CString& f, const COleDateTime& t, LONG g, LONG o, const CString& d,
                          SHORT n) override
    {
        // The time is written in a fixed year-to-second format, so the expected event doesn't
        // depend on the machine's locale.
        Record("OnRecordingEnded", c, a, f.ToUtf8(), t.Format(u"%Y-%m-%d %H:%M:%S").ToUtf8(), g, o, d.ToUtf8(), n);
    }
    void QueueRecordingAnnotation(const CAnnotation& annotation) override
    {
        Record("QueueRecordingAnnotation", annotation.GetType(), annotation.GetCallId(), annotation.GetChannelId(),
               annotation.GetValue(), annotation.GetName().ToUtf8());
    }
    void OnStartRtpStream(LONG c, LONG t, SHORT v) override { Record("OnStartRtpStream", c, t, v); }
    void OnStopRtpStream(LONG c) override { Record("OnStopRtpStream", c); }
    // Recorded even when refused: survey 30 gives 0, any other gives 1.
    SHORT SaveInterviewResponse(LONG t, const CString& g, const CString& q, const CString& v) override
    {
        Record("SaveInterviewResponse", t, g.ToUtf8(), q.ToUtf8(), v.ToUtf8());
        return t == m_nKnownSurvey ? 0 : 1;
    }
    // Question "age" of survey 30 yields "answer to age". The group is ignored, and for another
    // survey v is left untouched.
    bool GetInterviewResponse(LONG t, const CString&, const CString& q, CString& v) override
    {
        if (t != m_nKnownSurvey) return false;
        v = CString(u"answer to ") + q;
        return true;
    }
    // Returns 2 for the known survey and 1 otherwise, so the value differs from the 0 that
    // SaveInterviewResponse gives for the same survey.
    SHORT SetInterviewCompleted(LONG t, const CString&) override { return t == m_nKnownSurvey ? 2 : 1; }
    bool AddCallMeContact(LONG l, const CString& p, const COleDateTime& t, const CPropertyList& f, const CString& x,
                          CStringArray& arrTrace) override
    {
        // A time that isn't valid is recorded as "none" in place of a formatted date, so a missing
        // time can be told from a wrong one.
        Record("AddCallMeContact", l, p.ToUtf8(), t.GetStatus() == COleDateTime::valid ? t.Format(u"%Y-%m-%d %H:%M:%S").ToUtf8() : "none",
               f.GetCount(), x.ToUtf8());
        // An unknown list is refused after the event is recorded and before anything is added to
        // the caller's trace.
        if (l != m_nKnownList) return false;
        arrTrace.Add(CString(u"traced by the list"));
        return true;
    }
    void OnVocatraAlarmEvent(LONG n, const CString& t) override { Record("OnVocatraAlarmEvent", n, t.ToUtf8()); }
    void OnNewVocatraAlarm(const CString& i, LONG n, const CString& t) override
    {
        Record("OnNewVocatraAlarm", i.ToUtf8(), n, t.ToUtf8());
    }
    void OnDeleteVocatraAlarm(const CString& i) override { Record("OnDeleteVocatraAlarm", i.ToUtf8()); }
    LONG GetPredictiveDiallingValue() override { return 45; }
    // Fills the entry without recording an event: group 5 gives "cat5", and only the contact with
    // call id 902 gets a recording file, so both the filled and the unfilled case occur.
    void DescribePredictiveContact(LONG g, const CContact& contact, CPredictiveContactEntry& entry) override
    {
        entry.strCategoryText = CString(u"cat") + CStaticTools::ToString(static_cast<int32_t>(g));
        if (contact.GetCallId() == 902) entry.strRecordFile = u"rec/all_902.wav";
    }
    // A line as text, its carriage return shown.
    static std::string Line(const CString& str)
    {
        std::string s = str.ToUtf8();
        // Only a carriage return at the very end is replaced: "ABC\r" becomes "ABC<cr>", while a
        // line that lacks it stays "ABC", so a missing terminator fails the comparison.
        if (!s.empty() && s.back() == '\r') s.replace(s.size() - 1, 1, "<cr>");
        return s;
    }

    // Returns a snapshot in order of arrival; events recorded later need a new call.
    std::vector<std::string> Events()
    {
        std::lock_guard lock(m_mtx);
        return m_arrEvents;
    }
    // Joins the name and the arguments with single spaces, so ("OnAgentStatus", 12, 3) becomes
    // "OnAgentStatus 12 3". It takes m_mtx itself and the mutex isn't recursive, so it must not be
    // called with that lock held.
    template <class... Args>
    void Record(const char* pszName, const Args&... args)
    {
        std::ostringstream text;
        text << pszName;
        ((text << ' ' << args), ...);
        // Locked only for the append; the text is built before, so other threads aren't held up by
        // the formatting.
        std::lock_guard lock(m_mtx);
        m_arrEvents.push_back(text.str());
    }

    // The agents and the group the host knows, and its answers.
    LONG m_nKnownAgent = 12;
    // The ids differ from one another, so each answer can be provoked without setting off another
    // agent's.
    LONG m_nKeyInAgent = 14;
    LONG m_nDeferredAgent = 15;
    LONG m_nTriggerAgent = 16;
    LONG m_nKnownGroup = 5;
    LONG m_nKnownSurvey = 30;
    LONG m_nKnownList = 40;
    SHORT m_nStartInterviewResult = 0;
    bool m_bStartOutboundCall = true;
    // Not owned; stays null unless a test supplies a handler, which must then outlive its use by
    // the link.
    ICallStatHandler* m_pCallStatHandler = nullptr;
    // What reached the statistics writer, copied; the host frees the payloads as the writer would.
    std::vector<CStatListenInIds> m_arrListenInIds;
    // Filled in step with m_arrListenInIds: the same index in both belongs to one post.
    std::vector<CStatListenInTimes> m_arrListenInTimes;
    std::vector<CPredictiveStat> m_arrPredictive;
    // Samples passed to SetPredictiveStatistics, kept apart from those posted to the writer in
    // m_arrPredictive.
    std::vector<CPredictiveStat> m_arrGroupSamples;

    std::function<void()> m_fnReloadLocations;  // what the application does beside the record
    UINT m_nPort = 0;
    CString m_strRecordings;
    // Borrowed from the fixture, which owns the link and sets this before the first connect.
    CVocatraSocketThread* m_pLink = nullptr;
    // Atomic because the test's thread clears it while the link's thread may be reading it in
    // OnVocatraSocketClosed.
    std::atomic<bool> m_bReconnect{true};
    std::atomic<int> m_nClosed{0};
    std::atomic<int> m_nFilePort{0};
    std::mutex m_mtx;
    std::vector<UINT> m_arrReported;
    std::vector<std::string> m_arrEvents;
};

// Plays the receiving end of a posted message. Two of the messages carry heap objects as integers
// in wParam and lParam, and ownership passes to this method. The task result message carries plain
// numbers, which go into the event; for the rest only the message number is recorded.
inline bool CTestLinkHost::PostToStatisticsWriter(UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    // Held to the end of the method, which is why the event is appended directly below: Record
    // would lock the same mutex again.
    std::lock_guard lock(m_mtx);
    if (nMessage == WM_STAT_SAVE_LISTEN_IN_STAT) {
        // Taken into unique pointers before copying, so both objects are freed even if a push_back
        // throws. Neither pointer may be null, as both are dereferenced.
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
    // Must come before the lock is taken, since Record locks m_mtx itself.
    Record("SetPredictiveStatistics", g, d, v1, v2);
    std::lock_guard lock(m_mtx);
    m_arrGroupSamples.push_back(sample);
}

// Returns true as soon as the condition holds and false after c_nWaitMs, leaving it to the caller
// to assert. The condition is called many times from the test's thread, so it should be cheap,
// free of side effects and read only state that may be shared with the link's thread.
template <class F>
bool WaitFor(F fnDone)
{
    // The link runs on its own thread; the test only polls its state, with a bound.
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(c_nWaitMs);
    // The condition is tested before the clock, so one that already holds succeeds whatever the
    // time, and it gets a last test after each yield.
    while (!fnDone()) {
        if (std::chrono::steady_clock::now() > tEnd)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Declaration order matters here: members are destroyed in reverse, so the link goes before the
// host it points to, and the log capture, declared first, outlives them all.
class VocatraLinkTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_peer.Start(static_cast<uint16_t>(FindFreePort())));
        m_filePeer.SetFileChannel();
        ASSERT_TRUE(m_filePeer.Start(static_cast<uint16_t>(FindFreePort())));
        // Needs the file peer already started, as its port is the last field: with port 5001 the
        // reply reads "STARTS 1 0 0 5001". It must be set before the link connects.
        m_peer.SetStartsReply("STARTS 1 0 0 " + std::to_string(m_filePeer.GetPort()));
        m_host.m_nPort = m_peer.GetPort();
        m_host.m_strRecordings = CString::FromUtf8(m_dir.Dir() + "/rec/");
        m_pLink = std::make_unique<CVocatraSocketThread>(&m_host);
        m_host.m_pLink = m_pLink.get();
    }
    void TearDown() override
    {
        // Cleared first, so that a connection closing during the shutdown doesn't make the host
        // call Connect on a link that is going away.
        m_host.m_bReconnect = false;
        // The link ends while both peers still run and m_host still exists, so its last callbacks
        // have a valid target.
        m_pLink.reset();
        m_peer.Stop();
        m_filePeer.Stop();
    }
    // Connects and waits for the acceptance of the greeting.
    void ConnectAndStart()
    {
        EXPECT_FALSE(m_pLink->Connect());  // from another thread: posted
        // A failed assertion returns from this helper only; a caller with further steps has to
        // check for the failure itself.
        ASSERT_TRUE(WaitFor([&] { return m_pLink->IsConnected(); }));
    }

    CMemoryAppLog m_log{5};
    CTempDir m_dir;
    // The pass phrase is read when the fixture is constructed, so changing the socket settings in
    // a test body is too late for the peers.
    CTelephonyPeer m_peer{std::string(GetSocketSettings()->m_strPassPhrase.GetString())};
    CTelephonyPeer m_filePeer{std::string(GetSocketSettings()->m_strPassPhrase.GetString())};
    CTestLinkHost m_host;
    std::unique_ptr<CVocatraSocketThread> m_pLink;
};

// The events the stand-in telephony server sends, with the trace of the command socket's input.
class KvEventsTest : public VocatraLinkTest {
protected:
    void SetUp() override
    {
        VocatraLinkTest::SetUp();
        m_strTrace = m_dir.Dir() + "/kvin.log";
        // Set before connecting, so the trace also covers the input that arrives during the start
        // of the connection.
        m_pLink->SetInputLogFile(CString::FromUtf8(m_strTrace));
        ConnectAndStart();
    }
    // Sends the lines, then waits until the link has handled them all (it answers the heartbeat request
    // that follows them, one line after the other).
    void SendAll(const std::vector<std::string>& arrLines)
    {
        for (const std::string& strLine : arrLines)
            m_peer.Send(strLine);
        Flush();
    }
    // Works as a barrier: once the answer to this request is in, the lines sent before it have
    // been handled. Without it a test could look at Events() too early.
    void Flush()
    {
        m_peer.Send("BEATRE");
        CTelephonyPeerLine line;
        // The running count picks this flush's own answer: 0 for the first, 1 for the second. With
        // a fixed index a later flush would be satisfied by an old answer and wait for nothing.
        ASSERT_TRUE(m_peer.WaitForLine("HBEATS", line, c_nWaitMs, m_nBeats++));
    }
    // The lines the server sent with the word, in order.
    std::vector<std::string> Sent(const std::string& strWord)
    {
        std::vector<std::string> arrLines;
        for (const CTelephonyPeerLine& line : m_peer.GetLines())
            if (line.Word() == strWord)
                arrLines.push_back(line.strLine);
        return arrLines;
    }
    std::string Trace()
    {
        // The traces are written by their own thread: closing them writes what is queued.
        CAsyncSocketEx::CloseAllLogFiles();
        // The trace's file name carries the day.
        std::string strTrace;
        // Takes the files whose names start with "kvin", the stem set in SetUp, and joins their
        // contents. Directory order is unspecified, so a test shouldn't rely on the order of text
        // across several files.
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.Dir()))
            if (entry.path().filename().string().rfind("kvin", 0) == 0) {
                // 16-bit text behind its byte-order mark.
                std::ifstream file(entry.path(), std::ios::binary);
                const std::string strBytes{std::istreambuf_iterator<char>(file), {}};
                std::u16string strText;
                // Starts behind the two-byte mark and joins pairs with the low byte first: 0x41
                // 0x00 becomes "A". The bound skips an odd last byte and makes an empty file yield
                // nothing.
                for (size_t n = 2; n + 1 < strBytes.size(); n += 2)
                    strText += static_cast<char16_t>(static_cast<BYTE>(strBytes[n]) | static_cast<BYTE>(strBytes[n + 1]) << 8);
                strTrace += CString(strText.c_str()).ToUtf8();
            }
        return strTrace;
    }
    // Counts overlapping matches, since the search resumes one character after the last hit: "aa"
    // occurs twice in "aaa". Each call closes the logs and reads the files again.
    size_t TraceCount(const std::string& strText)
    {
        const std::string strTrace = Trace();
        size_t nCount = 0;
        for (size_t nPos = strTrace.find(strText); nPos != std::string::npos; nPos = strTrace.find(strText, nPos + 1))
            ++nCount;
        return nCount;
    }

    std::string m_strTrace;
    // Number of flushes so far, which is also the index of the next heartbeat answer to wait for;
    // a test sending "BEATRE" by itself would put it out of step.
    size_t m_nBeats = 0;
};
