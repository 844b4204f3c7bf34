// CKvSocket: the server's end of the command channel to the telephony server. It greets the telephony
// server once the opening handshake has ended, learns from the "STARTS" reply whether it was accepted and
// where the file channel listens, answers heartbeat requests and dispatches the telephony server's words.
// Every notification runs on the thread that created it (CVocatraSocketThread).
#pragma once

#include <atomic>
#include <memory>

#include "infra/sockets/asyncsocketex.h"

class CVocatraSocketThread;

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
    // The event families whose handlers are still to come: the line is accepted, and a binary record
    // behind it is skipped so that the lines after it stay in step.
    void ProcessCommandPending(CStringArray& arrArgs) { ProcessCommandIgnored(arrArgs); }
    void ProcessCommandPendingText(const CString& strParameters) { ProcessCommandIgnoredText(strParameters); }
    void ProcessCommandPendingPayload(CStringArray& arrArgs, UINT nLineLength, bool& bWait);

protected:
    void OnConnect(int nErrorCode) override;
    void OnClose(int nErrorCode) override;
    void OnHandshakeEnd(bool bComplete) override;

private:
    void Refuse(const CString& strText);

    static CSocketCommandMap s_commandMap;
};

// The warning time of slow command handling, in milliseconds; read once per process.
DWORD GetKvSlowProcessingWarningTime();
