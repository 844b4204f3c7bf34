// Stand-in connections for an agent's socket hub: each records what it was asked, one text per call.
#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "model/agents/annotation.h"
#include "model/core/qelobject.h"
#include "model/groups/outboundgroupsharedstate.h"
#include "server/agents/agentconnections.h"

// Stands in for the connections of an agent's socket hub and keeps what it was asked in two logs.
// Calls go as texts into one list through Record, while formatted lines and raw bytes go into one
// continuous stream, so a test can check both the requests and the exact order of the output. The
// template covers what the interfaces share, and the classes below add the methods of their own
// interface. One mutex guards both logs, because senders may run on several threads; the public
// fields that a test presets or reads are outside it.
template <class Interface>
class CRecordingConnection : public Interface {
public:
    // The id is kept as well as recorded, because CStandInCati answers GetAgentId from the same
    // field.
    void SetAgentId(LONG nAgentId) override
    {
        m_nAgentId = nAgentId;
        Record("SetAgentId " + std::to_string(nAgentId));
    }
    void CloseConnection() override { Record("Close"); }
    // Written in two steps, so that two senders that are not kept apart interleave.
    void SendFormattedV(LPCTSTR pszFormat, CFormatArgs args) override
    {
        CString strLine;
        strLine.FormatV(pszFormat, args);
        const std::string strText = ToUtf8(strLine);
        // The cut is made in bytes: "ABCDE" is written as "AB" and then "CDE". It may fall inside
        // a UTF-8 character, which is whole again once the second half follows directly.
        const size_t nHalf = strText.size() / 2;
        std::unique_lock<std::mutex> lock(m_mutex);
        m_strStream += strText.substr(0, nHalf);
        // The lock is released on purpose between the halves, and the yield makes it likelier that
        // another sender gets in. Holding it throughout would hide missing serialisation in the
        // hub.
        lock.unlock();
        std::this_thread::yield();
        lock.lock();
        m_strStream += strText.substr(nHalf);
    }
    void SendLineAndBytes(const CString& strLine, const void* pData, int nLength) override
    {
        // Line and bytes are added under one lock, so nothing can come between them, unlike in
        // SendFormattedV.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_strStream += ToUtf8(strLine);
        // With a length of 0 or less the data pointer is not touched and may be null.
        if (nLength > 0)
            m_strStream.append(static_cast<const char*>(pData), static_cast<size_t>(nLength));
    }
    void SendTimeSync() override { Record("TTSYNC"); }
    CString GetPeerAddress() override { return m_strAddress; }
    CString GetPeerHostName() override { return m_strHostName; }
    void SetInputLogFile(const CString& strPath) override { Record("InputLog " + ToUtf8(strPath)); }
    void SetOutputLogFile(const CString& strPath) override { Record("OutputLog " + ToUtf8(strPath)); }

    // Returns a copy made under the lock, so a test can look at it while other threads go on
    // recording. Lines sent through SendFormattedV are not in it; they appear in Stream.
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_vecCalls;
    }
    std::string Stream()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_strStream;
    }

    LONG m_nAgentId = 0;
    CString m_strAddress = CString(u"192.0.2.7");
    CString m_strHostName = CString(u"desk7");

protected:
    // Takes the mutex itself, and std::mutex is not recursive, so it must not be called with the
    // lock already held.
    void Record(const std::string& strCall)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_vecCalls.push_back(strCall);
    }
    static std::string ToUtf8(const CString& str) { return str.ToUtf8(); }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_vecCalls;
    std::string m_strStream;
};

class CStandInCati : public CRecordingConnection<ICatiConnection> {
public:
    LONG GetAgentId() const override { return m_nAgentId; }
    int GetActionSourceId() const override { return m_nSourceId; }
    void SetActionSourceId(int nId) override { m_nSourceId = nId; }
    bool IsLoggedOn() const override { return m_bLoggedOn; }
    void SendAnnotationUpdate(bool bSuccess, int nRequestId, const CAnnotation&) override
    {
        // The annotation itself is left out. A bool is written as 1 or 0, so a success for request
        // 7 reads "UPDANO 7 1".
        Record("UPDANO " + std::to_string(nRequestId) + " " + std::to_string(bSuccess));
    }
    // One field answers for both the task definition and the quota tree, so a test cannot make
    // them differ. With the default of 0, task 0 counts as known.
    bool HasTaskDefinition(LONG nTaskId) override { return nTaskId == m_nKnownTask; }
    bool HasQuotaTree(LONG nTaskId) override { return nTaskId == m_nKnownTask; }
    void SendHeartbeat(const CString& strTimeText, bool bRequestReply) override
    {
        // The quotes make an empty time text visible: without a reply request it reads "Heartbeat
        // '' 0".
        Record("Heartbeat '" + ToUtf8(strTimeText) + "' " + std::to_string(bRequestReply));
    }
    void SendTaskUpdate(LONG n) override { Record("TaskUpdate " + std::to_string(n)); }
    void SendTaskInfo(LONG n) override { Record("TaskInfo " + std::to_string(n)); }
    void SendSmoUpdate(LONG n, const CString& s) override { Record("SmoUpdate " + std::to_string(n) + " " + ToUtf8(s)); }
    void SendTransferCall(int n) override { Record("TransferCall " + std::to_string(n)); }
    void SendManualDial(int n) override { Record("ManualDial " + std::to_string(n)); }
    void SendLogonResult(int a, int b) override { Record("LogonResult " + std::to_string(a) + " " + std::to_string(b)); }
    void SendVoiceIp(int n, const CString& s) override { Record("VoiceIp " + std::to_string(n) + " " + ToUtf8(s)); }
    void SendAgentStatus(int n, const CString& s) override { Record("AgentStatus " + std::to_string(n) + " " + ToUtf8(s)); }
    void SendPermissions(LONG n) override { Record("Permissions " + std::to_string(n)); }
    void SendShiftUpdate(bool b) override { Record("ShiftUpdate " + std::to_string(b)); }
    void SendOutboundAvailability(bool b) override { Record("OutboundAvailability " + std::to_string(b)); }
    void StartInboundCall(int n, std::shared_ptr<CContact> p) override
    {
        // Only the presence of the contact is noted, so a null pointer is a valid argument and
        // gives "none".
        Record("StartInbound " + std::to_string(n) + (p ? " contact" : " none"));
    }
    void StartOutboundCall(LONG n, std::shared_ptr<CContact> p) override
    {
        Record("StartOutbound " + std::to_string(n) + (p ? " contact" : " none"));
    }
    void SendOutboundStart(LONG nTaskId, LONG nCallId, const BYTE*, UINT nLength) override
    {
        // The data pointer is ignored and only its length recorded; a test cannot check the
        // content here.
        Record("OutboundStart " + std::to_string(nTaskId) + " " + std::to_string(nCallId) + " " +
               std::to_string(nLength));
    }
    void SendGroupScriptEvent(const CAgent&, const CString& strEvent, std::shared_ptr<const CQelObject> pGroup) override
    {
        // A missing group is written as -1, which keeps the number of fields the same.
        Record("GroupScript " + ToUtf8(strEvent) + " " + std::to_string(pGroup ? pGroup->GetId() : -1));
    }
    void SendMonitorNextCall(LONG n, const CString& a, const CString& b) override
    {
        Record("MonitorNextCall " + std::to_string(n) + " " + ToUtf8(a) + " " + ToUtf8(b));
    }
    void RequestSecondaryCode(LONG nCall, bool bFlag, int nArg, int nValue, const CString& s) override
    {
        Record("SecondaryCode " + std::to_string(nCall) + " " + std::to_string(bFlag) + " " + std::to_string(nArg) + " " +
               std::to_string(nValue) + " " + ToUtf8(s));
    }
    void ClearListContactCategories(LONG n) override { Record("ClearCategories " + std::to_string(n)); }
    void SendEventScript(const CAgent&, const CString& strEvent, std::shared_ptr<CCall> p) override
    {
        Record("EventScript " + ToUtf8(strEvent) + (p ? " call" : " none"));
    }

    // -1 until the hub assigns a source id; the assignment is stored but not recorded as a call.
    int m_nSourceId = -1;
    bool m_bLoggedOn = true;
    LONG m_nKnownTask = 0;
};

// Needs nothing beyond the shared template, and so records only the common calls.
class CStandInCatiData : public CRecordingConnection<ICatiDataConnection> {};

class CStandInCapi : public CRecordingConnection<ICapiConnection> {
public:
    void SendSurveyList() override { Record("SurveyList"); }
    void SendHeartbeat() override { Record("HTBEAT"); }
    void SendSurveyQuota(LONG n) override { Record("SurveyQuota " + std::to_string(n)); }
    // Records the number but not the message, so tests of the message text need another way.
    void SendMessageToClient(const CMessage&, int n) override { Record("Message " + std::to_string(n)); }
};

class CStandInSupervisor : public CRecordingConnection<ISupervisorConnection> {
public:
    int GetActionSourceId() const override { return m_nSourceId; }
    void SetActionSourceId(int nId) override { m_nSourceId = nId; }
    int GetListenerKind() const override { return m_nListenerKind; }
    bool IsWebInfoRequested() const override { return true; }
    // Takes the statistics over, as the console does.
    void SendPredictiveStats(std::unique_ptr<std::vector<std::unique_ptr<CPredictiveStat>>>& pStats) override
    {
        // The size has to be read before the reset. The pointer comes by reference, so the
        // caller's own is null afterwards; a null one on entry is recorded as 0.
        Record("PredictiveStats " + std::to_string(pStats ? pStats->size() : 0));
        pStats.reset();
    }

    int m_nSourceId = -1;
    int m_nListenerKind = 2;
};

class CStandInSupervisorData : public CRecordingConnection<ISupervisorDataConnection> {
public:
    // Leaves no entry in Calls; a test reads the assigned id from m_nSourceId.
    void SetActionSourceId(int nId) override { m_nSourceId = nId; }

    int m_nSourceId = -1;
};
