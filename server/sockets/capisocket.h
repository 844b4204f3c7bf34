// CCapiSocket: the server end of the face-to-face (CAPI) client's connection. The main thread opens one
// listener per connection type (1 plain, 2 encrypted from the first byte) and runs every connection's
// events and handlers. A client is greeted once the opening handshake has ended, may ask for a client
// update and check or change a password, and after its logon (CHKPWD) fetches its rights, surveys,
// quotas, survey files and resources, uploads interviews and exchanges messages. A logged-on connection
// that stays silent for five minutes is closed by its watchdog thread through the main thread.
//
// The agent's socket hub reaches the client from any thread through ICapiConnection.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "infra/sockets/asyncsocketex.h"
#include "platform/synch.h"
#include "server/agents/agentconnections.h"
#include "server/sockets/capisurveys.h"
#include "server/sockets/passwordguard.h"

class CAgent;
class CMessage;
class CPropertyList;

class CCapiSocket : public CAsyncSocketEx, public ICapiConnection {
public:
    // Face-to-face clients from build 5130 on take survey files of 500000 bytes or more in parts.
    static constexpr LONG PARTS_FROM_BUILD = 5130;
    static constexpr int PARTS_FROM_SIZE = 500000;
    static constexpr int PART_SIZE = 400000;
    // A logged-on connection without traffic for this long is closed.
    static constexpr DWORD IDLE_LIMIT_MS = 300000;

    explicit CCapiSocket(int nConnectionType);
    ~CCapiSocket() override;

    CSocketCommandMap* GetCommandMap() override { return &s_commandMap; }
    void InitCommandMap() override;
    // Nothing is dispatched while the password guard holds the input.
    bool DispatchCommand(UINT nLineLength, const CString& strCommand, const CString& strParameters,
                         bool& bContinue) override;
    void GetConnectionProperties(bool& bEncryption, bool& bCompression) override;
    void OnHandshakeEnd(bool bComplete) override;
    void FlushSendQueue() override;

    int GetConnectionType() const { return m_nConnectionType; }
    LONG GetClientBuildNumber() const { return m_nClientBuild; }
    const CSyncHandle& GetWakeEvent() const;
    bool IsStopRequested() const;
    COleDateTime GetLastActivity() const;
    void TouchActivity();
    // 0 while no watchdog runs.
    DWORD GetWatchdogThreadId() const { return m_bWatchdogRunning ? m_nWatchdogThreadId : 0; }

    // Logon, password and rights; the keep-alive.
    void ProcessCommandCHKPWD(CStringArray& arrArgs);
    void ProcessCommandCHGPWD(CStringArray& arrArgs);
    void ProcessCommandRQREST(CStringArray& arrArgs);
    void ProcessCommandHTBEAT(CStringArray& arrArgs);
    // 0 changed, 1 no agent of that name, 2 old password wrong, 3 the database refused the save (or the
    // agent is logged on elsewhere).
    SHORT ChangePassword(const CString& strName, const CString& strOld, const CString& strNew);

    // The client update (capisocketupdate.cpp).
    void ProcessCommandFCINFO(CStringArray& arrArgs);
    void ProcessCommandUPDATE(CStringArray& arrArgs);

    // Surveys, quotas and counts (capisocketsurveys.cpp).
    void ProcessCommandLSTSUR(CStringArray& arrArgs);
    void ProcessCommandLSTQTA(CStringArray& arrArgs);
    void ProcessCommandINTVWC(CStringArray& arrArgs);
    void ProcessCommandSURINC(CStringArray& arrArgs);
    // The surveys of the agent's CAPI groups with an active membership, in group order.
    std::vector<LONG> GetAgentSurveyIds() const;
    // Whether the survey is among them: the only surveys the client may fetch and upload to.
    bool IsAgentSurvey(LONG nSurveyId) const;
    // The first CAPI group whose survey it is; -1 when none.
    static LONG FindCapiGroupOfSurvey(LONG nSurveyId);

    // Survey files and resources (capisocketfiles.cpp).
    void ProcessCommandSURUPD(CStringArray& arrArgs);
    void ProcessCommandSURPRT(CStringArray& arrArgs);
    void ProcessCommandSURRES(CStringArray& arrArgs);
    void SendSurvey(LONG nSurveyId);
    void SendSurveyParts(LONG nSurveyId, const std::vector<LONG>& arrParts);
    void SendSurveyUpdateEnd() { SendFormatted(u"SURUPD\r"); }

    // Interviews and messages (capisocketmessages.cpp).
    void ProcessCommandSNDINT(CStringArray& arrArgs, BYTE* pBlock, LONG nLength);
    void ProcessCommandREQMSG(CStringArray& arrArgs);
    void ProcessCommandLSTSUP(CStringArray& arrArgs);
    void ProcessCommandSNDMSG(CStringArray& arrArgs, BYTE* pBlock, LONG nLength);
    void SendInterviewReceipt(LONG nSurveyId, LONG nInterviewId, bool bStored);

    // ---- What the agent's hub reaches (ICapiConnection); any thread ----
    // An id < 1 unbinds: the log lines then carry "???" in place of the agent.
    void SetAgentId(LONG nAgentId) override;
    LONG GetAgentId() const { return m_nAgentId; }
    void CloseConnection() override { CAsyncSocketEx::CloseConnection(); }
    void SendFormattedV(LPCTSTR pszFormat, CFormatArgs args) override { CAsyncSocketEx::SendFormattedV(pszFormat, args); }
    void SendLineAndBytes(const CString& strLine, const void* pData, int nLength) override;
    void SendTimeSync() override { CAsyncSocketEx::SendTimeSync(); }
    CString GetPeerAddress() override { return GetPeerAddressText(); }
    CString GetPeerHostName() override { return CAsyncSocketEx::GetPeerAddress(); }
    void SetInputLogFile(const CString& strPath) override { CAsyncSocketEx::SetInputLogFile(strPath); }
    void SetOutputLogFile(const CString& strPath) override { CAsyncSocketEx::SetOutputLogFile(strPath); }
    using CAsyncSocketEx::SendHeartbeat;
    void SendHeartbeat() override { SendFormatted(u"HTBEAT\r"); }
    // "LSTSUR" with the description of every loaded survey of the agent.
    void SendSurveyList() override;
    // "SURQTA" with the survey's quota for this agent.
    void SendSurveyQuota(LONG nSurveyId) override;
    void SendMessageToClient(const CMessage& message, int nNumber) override;

    // Whether a failed password check holds the connection's input (and its answer); for the tests.
    bool IsPasswordHoldPending() const { return m_passwordGuard.IsHolding(); }
    // This connection as the hub holds it; empty once the connection is gone.
    std::shared_ptr<CCapiSocket> GetSelf();
    // The agent a password command names (CHKPWD by its name in the registry, CHGPWD by display name),
    // from its raw parameters; -1 for other commands and for no agent.
    static LONG FindPasswordAgent(const CString& strCommand, const CString& strParameters);
    static std::shared_ptr<const CAgent> FindNamedAgent(const CString& strCommand, const CString& strName);
    // Closes every open connection (the shut-down's, on the main thread): their agents are logged off.
    static void CloseAll();

protected:
    void OnAccept(int nErrorCode) override;
    void OnReceive(int nErrorCode) override;
    void OnClose(int nErrorCode) override;

private:
    // What the connection and its watchdog thread share, so that the thread never outlives what it reads.
    struct CWatchdog {
        CSyncHandle hWake = CreateEvent(FALSE, FALSE);
        std::atomic<bool> bStop{false};
        std::atomic<double> dLastActivity{0};  // local time
        std::atomic<LONG> nAgentId{-1};
    };
    static UINT WatchdogThread(LPVOID pParam);
    void StartWatchdog();
    // Asks the watchdog to end; with a wait, for at most general setting 21.
    void StopWatchdog(bool bWait);
    // The survey's description of the survey list, or false when it cannot be made.
    bool DescribeSurvey(LONG nSurveyId, CPropertyList& list);
    // The survey's quota as XML for this agent; empty without a quota.
    CString GetQuotaXml(LONG nSurveyId);
    // The header of a survey file: whole, or with its part count.
    void BuildSurveyHeader(LONG nSurveyId, LONG nGroupId, int nSize, DWORD dwChecksum, int nPartCount,
                           CPropertyList& list);
    void SendPart(LONG nSurveyId, const std::vector<BYTE>& arrImage, DWORD dwChecksum, int nPart);
    // The data image of a survey of a CAPI group, with the group; false when there is none to send.
    bool ReadSurveyImage(LONG nSurveyId, LONG& nGroupId, std::vector<BYTE>& arrImage, DWORD& dwChecksum);

    static CSocketCommandMap s_commandMap;

    const int m_nConnectionType;
    std::atomic<LONG> m_nAgentId{-1};
    CPasswordGuard m_passwordGuard;
    std::atomic<LONG> m_nClientBuild{0};
    std::shared_ptr<CWatchdog> m_pWatchdog = std::make_shared<CWatchdog>();
    CSyncHandle m_hWatchdogThread;
    DWORD m_nWatchdogThreadId = 0;
    bool m_bWatchdogRunning = false;
};
