// CKvSocket: the server's end of the command channel to the telephony server. It greets the telephony
// server once the opening handshake has ended, learns from the "STARTS" reply whether it was accepted and
// where the file channel listens, answers heartbeat requests and dispatches the telephony server's words.
// Every notification runs on the thread that created it (CVocatraSocketThread).
#pragma once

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
    void ProcessCommandPendingText(const CString& strParameters) { ProcessCommandIgnoredText(strParameters); }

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
