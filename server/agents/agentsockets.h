// CAgentSockets: the one place where the server finds an agent's client connections (interviewer client
// with its data channel, CAPI client, supervisor console with its data channel). Every version of the
// agent shares one hub; only the agent calls it.
//
// Three locks split it: CAPI; interviewer client (both interviewer connections); supervisor (both console
// connections and the logged-on flag), so that traffic to a console never waits for traffic to the same
// agent's interviewer client. No operation holds two of them, and a hub lock is taken before the
// connection's own send lock. A forwarder answers whether the connection was there, not whether
// anything was sent; a missing connection is not an error.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "platform/cstring.h"
#include "platform/format.h"
#include "platform/synch.h"
#include "platform/types.h"
#include "server/agents/agentconnections.h"

class CAgentSockets {
public:
    CAgentSockets() = default;
    CAgentSockets(const CAgentSockets&) = delete;
    CAgentSockets& operator=(const CAgentSockets&) = delete;

    // ---- CAPI client ----
    // Returns the new connection's peer address (empty for an empty pointer).
    CString SetCapiConnection(std::shared_ptr<ICapiConnection> pConnection, LONG nAgentId);
    bool ResetCapiConnection();
    bool HasCapiSocket();
    std::shared_ptr<ICapiConnection> GetCapiConnection();
    bool CloseCapiConnection();
    bool SendCapiSurveyList();
    bool SendCapiHeartbeat();
    bool SendCapiSurveyQuota(LONG nSurveyId);
    bool SendCapiMessage(const CMessage& message, int nNumber);
    bool SetCapiInputLogFile(const CString& strPath);
    bool SetCapiOutputLogFile(const CString& strPath);
    // The format must end with a carriage return.
    template <class... Args>
    bool SendToCapi(LPCTSTR pszFormat, const Args&... args) { return SendToCapiV(pszFormat, MakeFormatArgs(args...)); }
    bool SendToCapiV(LPCTSTR pszFormat, CFormatArgs args);

    // ---- Interviewer client ----
    // An old connection that still carries this agent's id loses it; the new one gets it.
    void SetCatiConnection(std::shared_ptr<ICatiConnection> pConnection, LONG nAgentId);
    void SetCatiDataConnection(std::shared_ptr<ICatiDataConnection> pConnection);
    // The data channel that asks to serve the agent: taken only when the agent's interviewer connection
    // comes from the same address (strPeerAddress, "address:port" as GetPeerAddress gives it) and has no
    // data channel yet.
    enum EDataBind { DATA_BOUND, DATA_NO_CONNECTION, DATA_OTHER_ADDRESS, DATA_ALREADY_BOUND };
    EDataBind BindCatiDataConnection(std::shared_ptr<ICatiDataConnection> pConnection, const CString& strPeerAddress);
    bool IsCatiConnection(const std::shared_ptr<ICatiConnection>& pConnection);
    bool HasCatiSocket(bool bWithData);
    bool SetCatiAgentId(LONG nAgentId);
    // The data connection stays.
    bool ResetCatiConnection();
    bool CloseCatiConnection();
    void SetCatiActionSourceId(int nId);
    int GetCatiActionSourceId();
    bool HasCatiTaskDefinition(LONG nTaskId);
    bool HasCatiQuotaTree(LONG nTaskId);
    template <class... Args>
    bool SendToCati(LPCTSTR pszFormat, const Args&... args) { return SendToCatiV(pszFormat, MakeFormatArgs(args...)); }
    bool SendToCatiV(LPCTSTR pszFormat, CFormatArgs args);
    bool SendCatiTaskUpdate(LONG nTaskId);
    bool SendTaskInfo(LONG nTaskId);
    bool SendSmoUpdate(LONG nTaskId, const CString& strText);
    bool SendTransferCall(int nValue);
    bool SendManualDial(int nValue);
    bool SendCatiLogonResult(int nResult, int nValue);
    bool SendVoiceIp(int nValue, const CString& strText);
    bool SendCatiAgentStatus(int nStatus, const CString& strText);
    bool SendCatiPermissions(LONG nRightsProfileId);
    bool SendCatiShiftUpdate(bool bValue);
    bool SendOutboundAvailability(bool bAvailable);
    bool StartInboundCall(int nValue, std::shared_ptr<CContact> pContact);
    bool StartOutboundCall(LONG nTaskId, std::shared_ptr<CContact> pContact);
    bool SendOutboundStart(LONG nTaskId, LONG nTelephonyCallId, const BYTE* pData, UINT nLength);
    bool ClearListContactCategories(LONG nTaskId);
    // Contacts outside a call, messages, call histories and group scripts; the annotation answer and the
    // API's interview end need a logged-on connection.
    bool SendCatiContactInfo(LONG nTaskId, CSmartPtr<CContact> pContact, bool bSelected, bool bWithTaskOptions,
                             bool bUpdateNumber, bool bConfirm);
    bool SendCatiFoundContacts(const std::vector<CSmartPtr<CContact>>* pContacts, LONG nVocatraCallId);
    bool SendCatiMessage(const CMessage& message);
    bool SendCatiCallHistory(LONG nVocatraCallId, LONG nValue1, int nValue2, const std::vector<CCall>* pHistory);
    bool SendCatiAnnotationUpdate(bool bSuccess, int nRequestId, const CAnnotation& annotation);
    bool EndCatiInterviewForApi(LONG nVocatraCallId, SHORT nResult, SHORT nSecondaryCode, const CString& strProperties);
    bool SendCatiGroupScript(const CAgent& agent, const CString& strEventName, std::shared_ptr<const CQelObject> pGroup);
    bool SetCatiInputLogFile(const CString& strPath);
    bool SetCatiOutputLogFile(const CString& strPath);
    // These four need a logged-on interviewer connection.
    bool SendCatiHeartbeatRequest();
    bool SendCatiMonitorNextCall(LONG nValue, const CString& strFirst, const CString& strSecond);
    bool SendCatiCallInfo(int nEvent, const CCallInfo& call);
    bool StartCatiKeyIn(LONG nTaskId, LONG nInterviewId, LONG nTelephonyCallId);
    bool RequestSecondaryCode(LONG nTelephonyCallId, bool bFlag, int nArg, int nValue, const CString& strText);
    bool RunDesktopScript(const CAgent& agent, const CString& strEventName, std::shared_ptr<CCall> pCall);

    // ---- Supervisor console ----
    // A console always starts without a data channel.
    void SetSupervisorConnection(std::shared_ptr<ISupervisorConnection> pConnection, LONG nAgentId);
    // The data channel acts for the console's supervisor-action source.
    void SetSupervisorDataConnection(std::shared_ptr<ISupervisorDataConnection> pConnection);
    // Drops the console and its data channel and clears the logged-on flag; always true.
    bool ResetSupervisorConnection(LONG nAgentId);
    // The console is stored and has had its initial data (and, with bWithData, has its data channel).
    bool IsSupervisorConnected(bool bWithData);
    void SetSupervisorLoggedOn(bool bLoggedOn);
    bool SetSupervisorAgentId(LONG nAgentId);
    CString GetSupervisorAddress();
    int GetSupervisorListenerKind();
    bool IsWebInfoRequested();
    void SetSupervisorActionSourceId(int nId);
    int GetSupervisorActionSourceId();
    // The data channel when there is one, else the console; empty without either. The copy keeps the
    // connection alive after the lock is released.
    std::shared_ptr<IAgentConnection> GetSupervisorTransferConnection();
    // Closes the console and then its data channel; false (closing nothing) without a console.
    bool CloseSupervisorConnections();
    bool SendSupervisorListenInResult(bool bAgent, LONG nFirstId, LONG nSecondId, LONG nCode);
    // The console takes the array over (moves it out); false without a console.
    bool SendSupervisorPredictiveStats(std::unique_ptr<std::vector<std::unique_ptr<CPredictiveStat>>>& pStats);
    // A line on the console, under the supervisor lock so that lines of two threads never interleave.
    bool SendFormattedV(LPCTSTR pszFormat, CFormatArgs args);
    // The sender gets the console and its data channel (each null when absent) under the supervisor lock,
    // so that the lines of one sender stay together; answers what the sender answered.
    using CSupervisorSender = std::function<bool(IAgentConnection* pConsole, IAgentConnection* pData)>;
    bool WithSupervisorConnections(const CSupervisorSender& sender);
    // The very connection the hub holds as console (not a replaced one).
    bool IsSupervisorConnection(const std::shared_ptr<ISupervisorConnection>& pConnection);
    // On the console, else on its data channel; false without either.
    bool SetSupervisorInputLogFile(const CString& strPath);
    bool SetSupervisorOutputLogFile(const CString& strPath);

    // "TTSYNC" to the console, the interviewer client and the CAPI client, one lock after the other.
    void SendTimeSync();

private:
    bool SetSupervisorLogFile(void (IAgentConnection::*pfnSet)(const CString&), const CString& strPath);

    CCriticalSection m_csCapi;
    std::shared_ptr<ICapiConnection> m_pCapiSocket;
    CCriticalSection m_csCati;
    std::shared_ptr<ICatiConnection> m_pCatiSocket;
    std::shared_ptr<ICatiDataConnection> m_pCatiDataSocket;
    CCriticalSection m_csSupervisor;
    std::shared_ptr<ISupervisorConnection> m_pSupervisorSocket;
    std::shared_ptr<ISupervisorDataConnection> m_pSupervisorDataSocket;
    std::atomic<bool> m_bSupervisorLoggedOn{false};
};
