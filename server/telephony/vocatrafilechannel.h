// The file channel to the telephony server: a second connection over which the telephony server fetches
// files from this machine ("REQFIL"), stores files here ("UPFILE") and has WAV files joined here
// ("WAVAPP"). Its thread connects it when the
// command channel's "STARTS" reply names the port, and keeps reconnecting it: at start, then on a
// 30-second timer (never twice within 3 seconds) until its own "STARTS" exchange has completed.
//
// The files it moves are confined to the recordings folder: a path from the peer that leads elsewhere
// is refused like a missing file.
#pragma once

#include <atomic>
#include <memory>

#include "infra/sockets/asyncsocketex.h"
#include "platform/winthread.h"

class CVocatraFileSocketThread;
class IVocatraLinkHost;

constexpr UINT WM_VOCATRA_FILE_RECONNECT = 1025;

class CVocatraFileSocket : public CAsyncSocketEx {
public:
    static constexpr LONGLONG MAX_FILE_LENGTH = 15728640;  // 15 MiB; a longer file is never sent
    static constexpr int BLOCK_LENGTH = 3072;

    CVocatraFileSocket(CVocatraFileSocketThread* pOwner, IVocatraLinkHost* pHost);

    CSocketCommandMap* GetCommandMap() override { return &s_commandMap; }
    void InitCommandMap() override;
    void GetConnectionProperties(bool& bEncryption, bool& bCompression) override;
    bool DispatchCommand(UINT nLineLength, const CString& strCommand, const CString& strParameters,
                         bool& bContinue) override;
    void OnUnknownCommand(const CString& strCommand, const CString& strParameters) override;
    void OnCommandNotAllowed(const CString& strCommand, const CString& strParameters) override;
    void OnWrongParameterCount(const CString& strCommand, const CString& strParameters, int nExpected,
                               int nReceived) override;
    void OnCommandException(const CString& strCommand, const CString& strParameters, const CString& strError) override;
    // Forgets the owner first, so that no reconnect follows.
    void CloseWithoutReconnect();

    void ProcessCommandSTARTS(CStringArray& arrArgs);
    void ProcessCommandREQFIL(CStringArray& arrArgs);
    void ProcessCommandUPFILE(CStringArray& arrArgs, BYTE* pBlock, LONG nLength);
    void ProcessCommandWAVAPP(CStringArray& arrArgs);

    bool m_bConnectError = false;
    CString m_strConnectErrorText;
    std::atomic<bool> m_bStarted{false};
    std::shared_ptr<CVocatraFileSocket> m_pSelf;

protected:
    void OnConnect(int nErrorCode) override;
    void OnClose(int nErrorCode) override;
    void OnHandshakeEnd(bool bComplete) override;

private:
    // The full path inside the recordings folder, or empty when the path leads outside it.
    CString ConfinePath(const CString& strPath);
    // Appends a part of the source recording to the target; the error text, empty on success.
    CString AppendWave(const CString& strTarget, const CString& strSource, LONG nOffsetMs, LONG nDurationMs,
                       bool bDeleteSource);

    std::atomic<CVocatraFileSocketThread*> m_pOwner;
    IVocatraLinkHost* m_pHost;
    static CSocketCommandMap s_commandMap;
};

class CVocatraFileSocketThread : public CWinThread {
public:
    static constexpr UINT RETRY_MS = 30000;

    // Starts the thread at once.
    CVocatraFileSocketThread(IVocatraLinkHost* pHost, const CString& strHost, int nPort);
    ~CVocatraFileSocketThread() override;

    BOOL InitInstance() override;
    int ExitInstance() override;
    BOOL OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) override;

    void Connect();
    void Reconnect();
    void Disconnect();
    void OnSocketClosed();
    void OnConnected();
    bool IsConnected();
    bool HasConnectError();
    CString GetConnectErrorText();
    template <class... Args>
    void SendCommand(LPCTSTR pszFormat, const Args&... args)
    {
        SendCommandV(pszFormat, MakeFormatArgs(args...));
    }
    void SendCommandV(LPCTSTR pszFormat, CFormatArgs args);
    void SetInputLogFile(const CString& strPath);
    void SetOutputLogFile(const CString& strPath);
    // Posts WM_QUIT and waits until the thread has ended.
    void Stop();

private:
    IVocatraLinkHost* m_pHost;
    std::shared_ptr<CVocatraFileSocket> m_pSocket;
    CCriticalSection m_csSocket;
    UINT_PTR m_nRetryTimer = 0;
    ULONGLONG m_nLastAttempt = 0;  // process clock, seconds
    bool m_bAttempted = false;
    CString m_strHost;
    int m_nPort;
    CString m_strEmpty;
    std::atomic<bool> m_bStopping{false};
};
