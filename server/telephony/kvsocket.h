// CKvSocket: the server's end of the command channel to the telephony server. It greets the telephony
// server once the opening handshake has ended, learns from the "STARTS" reply whether it was accepted and
// where the file channel listens, answers heartbeat requests and dispatches the telephony server's words.
// Every notification runs on the thread that created it (CVocatraSocketThread).
#pragma once

#include <initializer_list>

#include <atomic>
#include <memory>

#include "infra/sockets/asyncsocketex.h"

class CVocatraSocketThread;
class CPropertyList;
class IVocatraLinkHost;
class CallStat;

class CKvSocket : public CAsyncSocketEx {
public:
    explicit CKvSocket(CVocatraSocketThread* pOwner);
    ~CKvSocket() override;

    CSocketCommandMap* GetCommandMap() override { return &s_commandMap; }
    void InitCommandMap() override;
    bool DispatchCommand(UINT nLineLength, const CString& strCommand, const CString& strParameters,
                         bool& bContinue) override;
    BOOL CreateSocket();
    // True only when the connect call itself succeeded; normally the outcome arrives in OnConnect.
    BOOL ConnectToServer();

    // Written on the socket's thread under the thread's socket lock, read by others under it.
    bool m_bConnectError = false;
    CString m_strConnectErrorText;
    // The started state as other threads read it.
    std::atomic<bool> m_bStarted{false};
    std::shared_ptr<CKvSocket> m_pSelf;
    CVocatraSocketThread* m_pOwner;

    void ProcessCommandSTARTS(CStringArray& arrArgs);
    void ProcessCommandNOSESS(CStringArray& arrArgs);
    void ProcessCommandBEATRE(const CString& strParameters);
    void ProcessCommandNEWSES(CStringArray& arrArgs);
    // "AUTDIA" and "NOTDIA" alike.
    void ProcessCommandAUTDIA(CStringArray& arrArgs);
    void ProcessCommandPDLGNN(CStringArray& arrArgs);
    void ProcessCommandIgnored(CStringArray& arrArgs);
    void ProcessCommandIgnoredText(const CString& strParameters);
    // The event families whose handlers are still to come: the line is accepted.
    void ProcessCommandPending(CStringArray& arrArgs) { ProcessCommandIgnored(arrArgs); }

    // Agent and call-flow events (kvagentevents.cpp).
    void ProcessCommandAGSTAT(CStringArray& arrArgs);
    void ProcessCommandAGASOU(CStringArray& arrArgs);
    void ProcessCommandAGASIN(CStringArray& arrArgs);
    void ProcessCommandAGASKI(CStringArray& arrArgs);
    void ProcessCommandAREQOU(CStringArray& arrArgs);
    void ProcessCommandAREQKI(CStringArray& arrArgs);
    void ProcessCommandALOGON(CStringArray& arrArgs);
    void ProcessCommandSULOON(CStringArray& arrArgs);
    void ProcessCommandENDSES(CStringArray& arrArgs);
    void ProcessCommandRELLOC(CStringArray& arrArgs);
    void ProcessCommandRELAPR(CStringArray& arrArgs);
    void ProcessCommandSTAINT(CStringArray& arrArgs);
    void ProcessCommandMANDIA(CStringArray& arrArgs);
    void ProcessCommandDIALBR(CStringArray& arrArgs);
    void ProcessCommandENDBRC(const CString& strParameters);
    void ProcessCommandTRACAL(CStringArray& arrArgs);
    void ProcessCommandCALACK(CStringArray& arrArgs);
    void ProcessCommandPDLRES(CStringArray& arrArgs);
    void ProcessCommandLMANDI(CStringArray& arrArgs);
    void ProcessCommandREJCAL(CStringArray& arrArgs);
    void ProcessCommandDISCAG(CStringArray& arrArgs);
    void OnStartInterview(LONG nVocatraCallId, LONG nAgentId, LONG nTaskId, const CPropertyList& properties);
    void OnStartOutbound(LONG nVocatraCallId, LONG nAgentId, LONG nTaskId, const CPropertyList& properties);
    // The text before the first blank, and the text after it (empty without a blank).
    static void SplitFirstToken(const CString& strText, CString& strToken, CString& strRest);

    // Relays to one person's client (kvrelayevents.cpp).
    void ProcessCommandONHOLD(CStringArray& arrArgs);
    void ProcessCommandTAKBAC(CStringArray& arrArgs);
    void ProcessCommandNEXCAL(CStringArray& arrArgs);
    void ProcessCommandTAKCAL(CStringArray& arrArgs);
    void ProcessCommandREQMAN(CStringArray& arrArgs);
    void ProcessCommandCONADD(CStringArray& arrArgs);
    void ProcessCommandQRESTA(CStringArray& arrArgs);
    void ProcessCommandQREEND(CStringArray& arrArgs);
    void ProcessCommandPLSSTA(CStringArray& arrArgs);
    void ProcessCommandPLSEND(CStringArray& arrArgs);
    void ProcessCommandBLITRA(CStringArray& arrArgs);
    void ProcessCommandCALLOU(CStringArray& arrArgs);
    void ProcessCommandCATDIA(CStringArray& arrArgs);
    void ProcessCommandSUPDIA(CStringArray& arrArgs);
    void ProcessCommandLISPAR(CStringArray& arrArgs);
    void ProcessCommandLISPRI(CStringArray& arrArgs);
    void ProcessCommandLISSTO(CStringArray& arrArgs);
    void ProcessCommandSTAKIN(CStringArray& arrArgs);
    // The word and the numbers of the parameters (1-based) to the agent of one parameter.
    void RelayNumbers(const CStringArray& arrArgs, LPCTSTR pszWord, int nAgentParameter,
                      std::initializer_list<int> parameters);
    void RelayListenState(const CStringArray& arrArgs, LPCTSTR pszWord, bool bPrivate);

    // Listen-in and recording events (kvlistenevents.cpp).
    void ProcessCommandLISTIN(CStringArray& arrArgs);
    void ProcessCommandLISAGE(CStringArray& arrArgs);
    void ProcessCommandRECLIS(CStringArray& arrArgs);
    void ProcessCommandRECCAL(CStringArray& arrArgs);
    void ProcessCommandRECEND(CStringArray& arrArgs);
    void ProcessCommandRECANN(CStringArray& arrArgs);
    void ProcessCommandSTARTP(CStringArray& arrArgs);
    void ProcessCommandSTORTP(CStringArray& arrArgs);
    void ProcessListenIn(const CStringArray& arrArgs, LPCTSTR pszWord, bool bAgent);
    // The result codes consoles and API clients receive for the telephony server's states.
    static LONG MapListenInState(LONG nState);
    static LONG MapRecordListenState(LONG nState);
    static UINT GetListenInStateMessage(bool bAgent, LONG nState);

    // Survey-task queries, call-me requests and alarms (kvtaskevents.cpp).
    void ProcessCommandSAQURE(CStringArray& arrArgs);
    void ProcessCommandGEQURE(CStringArray& arrArgs);
    void ProcessCommandCAOUEN(CStringArray& arrArgs);
    void ProcessCommandCALLME(CStringArray& arrArgs);
    void ProcessCommandADDALA(const CString& strParameters);
    void ProcessCommandNEWALA(const CString& strParameters);
    void ProcessCommandDELALA(CStringArray& arrArgs);

    // Call statistics, statistics and predictive-dialling events (kvstatevents.cpp).
    void ProcessCommandSTATIS(const CString& strParameters);
    void ProcessCommandDSTATI(CStringArray& arrArgs, UINT nLineLength, bool& bWait);
    void ProcessCommandBDSTAT(CStringArray& arrArgs, UINT nLineLength, bool& bWait);
    void ProcessCommandSTARES(CStringArray& arrArgs);
    void ProcessCommandSTALIS(CStringArray& arrArgs);
    void ProcessCommandPDSTAT(CStringArray& arrArgs);
    void ProcessCommandPDCSTA(CStringArray& arrArgs);
    // The level plus the step's fraction: steps 0 to 6 give .0, .1, .2, .4, .6, .8, .9; others nothing.
    static double ToPredictiveIntensity(SHORT nLevel, SHORT nStep);

protected:
    void OnConnect(int nErrorCode) override;
    void OnClose(int nErrorCode) override;
    void OnHandshakeEnd(bool bComplete) override;

private:
    void Refuse(const CString& strText);
    IVocatraLinkHost* Host() const;
    // A line with a bad parameter: message 61417 with the word and a number, in the socket trace.
    void LogBadParameter(LPCTSTR pszWord, int nNumber);
    // Reads a call-statistics record from the bytes; a record that cannot be read whole is logged and
    // processed with what was read.
    SHORT ProcessBinaryRecord(const BYTE* pData, UINT nLength, CallStat& stat);

    static CSocketCommandMap s_commandMap;
};

// The warning time of slow command handling, in milliseconds; read once per process.
DWORD GetKvSlowProcessingWarningTime();
