// CVocatraSocketThread: the thread that owns the command channel to the telephony server. It connects
// the channel, puts every command line on the wire one at a time, runs the synchronous requests (a new
// agent session id, a new call id) and keeps the predictive-dialling state of the outbound groups.
// What it needs of the application (settings, message texts, the reconnect) comes through
// IVocatraLinkHost, so that the link runs without the application in tests.
#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "infra/threads/readerwriterlock.h"
#include "platform/carray.h"
#include "platform/cstring.h"
#include "platform/oledatetime.h"
#include "platform/synch.h"
#include "platform/winthread.h"
#include "server/telephony/telephonylink.h"
#include "server/telephony/vocatraevents.h"
#include "server/telephony/vocatralinkhost.h"

class CKvSocket;
class CVocatraFileSocketThread;

constexpr UINT WM_VOCATRA_CONNECT = 1025;
constexpr UINT WM_VOCATRA_SOCKET_CLOSE = 1690;

struct PredictiveDiallingEntry {
    LONG Active = 0;
    COleDateTime StartTime;
};

class CVocatraSocketThread : public CWinThread {
public:
    class CRequest {
    public:
        virtual ~CRequest() = default;
        CSyncHandle m_hEvent;
        CStringArray m_arrReply;
        std::unique_ptr<BYTE[]> m_pData;
        DWORD m_nDataLength = 0;
    };

    // Starts the thread at once.
    explicit CVocatraSocketThread(IVocatraLinkHost* pHost);
    ~CVocatraSocketThread() override;

    BOOL InitInstance() override;
    int ExitInstance() override;
    BOOL OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) override;

    // On another thread: posts the connect to this thread and returns false.
    bool Connect();
    bool IsConnected();
    bool HasConnectError();
    CString GetConnectErrorText();
    void CloseSocket();
    // A socket that the thread has already replaced changes nothing.
    void OnSocketClosed(CKvSocket* pSocket);
    void StartFileChannel(int nPort);
    // True when pSocket is the current command socket.
    bool IsCurrentSocket(const CKvSocket* pSocket);

    // The format ends with a carriage return; without a socket the line is dropped.
    template <class... Args>
    void SendCommand(LPCTSTR pszFormat, const Args&... args)
    {
        SendCommandV(pszFormat, MakeFormatArgs(args...));
    }
    void SendCommandV(LPCTSTR pszFormat, CFormatArgs args);
    void SetInputLogFile(const CString& strPath);
    void SetOutputLogFile(const CString& strPath);
    void RequestTimeSync();
    void SendFileChannelSettings();
    void StartPredictiveDialling(LONG nGroupId);
    void StopPredictiveDialling(LONG nGroupId);
    // Under the predictive lock: the entry of the group, copied; false when absent.
    bool GetPredictiveEntry(LONG nGroupId, PredictiveDiallingEntry& entry);
    // Ends the group's current statistics interval now and starts the next; the entry of a group whose
    // dialling was stopped goes with its last interval. False when the group has no entry.
    bool ClosePredictiveInterval(LONG nGroupId, COleDateTime& odtStart, COleDateTime& odtEnd);

    void AddRequest(LONG nId, bool bWithEvent);
    LONG NewRequest();
    CSyncHandle GetRequestEvent(LONG nId);
    bool GetRequestReply(LONG nId, CStringArray& arrReply);
    std::unique_ptr<BYTE[]> TakeRequestData(LONG nId, DWORD& nLength);
    void RemoveRequest(LONG nId, bool bDelete);
    void CompleteRequest(LONG nId, const CStringArray& arrReply);
    template <class... Args>
    LONG SendRequest(LPCTSTR pszWord, LPCTSTR pszFormat, const Args&... args)
    {
        CString strArgs;
        strArgs.Format(pszFormat, args...);
        return SendRequestText(pszWord, strArgs);
    }
    LONG SendRequestText(LPCTSTR pszWord, const CString& strArguments);
    bool WaitForReply(LONG nId, CStringArray& arrReply, int nMinimumCount, int nTimeoutSeconds);
    LONG GetNewSessionId(LONG nAgentId);
    LONG GetNewCallId(LONG& nCallId);

    // Commands about agent sessions, dialling and running calls (vocatracommands.cpp). Texts are
    // encoded for the wire unless a comment says otherwise.
    // The end of the server's session; the telephony server's "ENDSES" counts only as the answer to it.
    void SendENDSES();
    // Whether an "ENDSES" of the server waits for its answer; taking it clears it.
    bool TakeEndSessionPending() { return m_bEndSessionPending.exchange(false); }
    void SendALOGON(LONG nAgentId, LONG nLocationId, const CString& strAddress, LONG nClientValue);
    void SendLOGOFF(LONG nAgentId);
    void SendSULOON(LONG nAgentId, LONG nLocationId, const CString& strAddress, LONG nLocationValue);
    void SendSULOOF(LONG nAgentId);
    void SendAREQOU(LONG nAgentId);
    void SendAREQKI(LONG nAgentId, bool bOn);
    void IgnoreAgentRequest() {}
    void SendREQPAU(LONG nAgentId, SHORT nMode, LONG nPauseId);
    void SendCREQPA(LONG nAgentId);
    void SendENDPAU(LONG nAgentId);
    void SendNEXCAL(LONG nAgentId);
    void SendAGSSEL(LONG nAgentId);
    void SendVOMAIL(SHORT nFirst, LONG nSecond);
    void SendREQMAN(LONG nAgentId);
    void SendCALACK(LONG nVocatraCallId, LONG nAgentId);
    void SendSTAINT(LONG nVocatraCallId, LONG nAgentId, LONG nTaskId, SHORT nResult);
    // The phone number goes out raw, without blanks and carriage returns.
    void SendAUTDIA(LONG nCallId, LONG nAgentId, const CString& strPhoneNumber, const CString& strRecordFile,
                    LONG nTaskId, LONG nListId, LONG nFlags, const CString& strRoleText, LONG nUtcOffset);
    void SendNOTDIA(LONG nCallId, LONG nAgentId, LONG nFlags, LONG nTaskId, LONG nListId);
    void SendMANDIA(LONG nCallId, LONG nAgentId, const CString& strSecond, const CString& strThird);
    void SendDIALBR(LONG nCallId, LONG nProjectId, const CString& strPhoneNumber, const CString& strProperties,
                    LONG nUtcOffset, LONG nListId, const CString& strRoleText);
    // nTaskId -1 when the contact has no existing task; the checked form notes that in the trace.
    void SendENDINT(LONG nVocatraCallId, LONG nAgentId, LONG nTaskId, SHORT nResult, SHORT nSubResult, LONG nUtcOffset);
    void SendENDINTChecked(LONG nVocatraCallId, LONG nAgentId, LONG nTaskId, bool bTaskExists, SHORT nResult,
                           SHORT nSubResult, LONG nUtcOffset);
    void SendENDBRF(LONG nVocatraCallId, LONG nAgentId);
    void SendTRACAL(LONG nVocatraCallId, LONG nSecondCallId, LONG nAgentId);
    void SendTRINAG(LONG nVocatraCallId, LONG nFirst, LONG nSecond);
    void SendTALIBA(LONG nVocatraCallId, LONG nValue);
    void SendTRANOK(LONG nVocatraCallId, LONG nValue);
    void SendONHOLD(LONG nVocatraCallId, LONG nAgentId);
    void SendTAKBAC(LONG nVocatraCallId, LONG nAgentId);
    void SendTAKCAL(LONG nVocatraCallId, LONG nAgentId);
    void SendREJCAL(LONG nVocatraCallId, LONG nAgentId, LONG nClientValue);
    void SendCONADD(LONG nClientValue, LONG nAgentId, LONG nVocatraCallId);
    void SendCONAGP(LONG nFirst, LONG nSecond, LONG nAgentId);
    void SendCONCAP(LONG nFirst, LONG nSecond, LONG nVocatraCallId, LONG nAgentId);
    void SendBLITRA(LONG nAgentId, LONG nVocatraCallId, const CString& strDestination);
    // strFirst goes out raw.
    void SendCALLOU(LONG nVocatraCallId, LONG nAgentId, LONG nTaskId, const CString& strFirst, const CString& strThird);
    void SendTAGCAL(LONG nVocatraCallId, const CString& strTag);
    void SendCALINF(LONG nVocatraCallId, LONG nListId);

    // Supervision, recording, question recordings and playback, audio streams, predictive dialling and the
    // TSP link (vocatrasupervision.cpp). Texts are encoded unless a comment says otherwise.
    void SendLISTIN(LONG nQueryId, LONG nLocationId, LONG nVocatraCallId, LONG nAgentId, LONG nSourceId);
    void SendLISAGE(LONG nQueryId, LONG nLocationId, LONG nListenedAgentId, LONG nAgentId, LONG nSourceId);
    void SendRECLIS(LONG nLocationId, LONG nRecordingId, const CString& strFilePath, LONG nAgentId);
    // nSourceType: the kind of the requesting supervisor-action source.
    void SendRECCAL(LONG nFirst, LONG nVocatraCallId, int nSourceType, LONG nAgentId);
    void SendLISPAR(LONG nFirst, LONG nVocatraCallId, LONG nAgentId, bool bOn);
    void SendLISPRI(LONG nFirst, LONG nVocatraCallId, LONG nAgentId, bool bOn);
    void SendLISSTO(LONG nFirst, LONG nVocatraCallId, LONG nAgentId);
    void SendQRESTA(LONG nFirst, LONG nVocatraCallId, LONG nAgentId, const CString& strFilePath);
    void SendQREEND(LONG nFirst, LONG nVocatraCallId, LONG nAgentId);
    // With the sound file's length and CRC-32 (both 0 for a file that cannot be read).
    void SendPLSSTA(LONG nFirst, LONG nVocatraCallId, LONG nAgentId, const CString& strFilePath);
    void SendPLSEND(LONG nFirst, LONG nVocatraCallId, LONG nAgentId);
    // Stream ids separated by ";".
    void SendSTARTP(LONG nVocatraCallId, SHORT nStatus, const CString& strAudioServer, const CString& strStreamIds);
    void SendSTORTP(LONG nVocatraCallId, SHORT nStatus);
    void SendPDTRIG(LONG nVocatraCallId, LONG nAgentId, LONG nTaskId, LONG nSecond);
    void SendPDCTRI(LONG nVocatraCallId, LONG nAgentId, LONG nTaskId, LONG nSecond);
    // The answer to the telephony server's batch request; the category texts go out raw.
    void SendPDLGNN(LONG nGroupId, LONG nEchoedValue, LONG nValue, const std::vector<CPredictiveContactEntry>& arrEntries);
    // The number goes out raw.
    void SendLMANDI(LONG nAgentId, const CString& strNumber);
    void SendLDROPC(LONG nAgentId, LONG nVocatraCallId);
    // The call id only when above 0.
    void SendSTOKIN(LONG nVocatraCallId, LONG nAgentId);

    IVocatraLinkHost* GetHost() const { return m_pHost; }
    CCriticalSection& GetSocketLock() { return m_csSocket; }
    bool HasFileChannel();

private:
    // The arguments of a command line: an encoded parameter, and the widths of %ld and %d.
    static CString Enc(const CString& str);
    static long L(LONG n) { return static_cast<long>(n); }
    static int I(LONG n) { return static_cast<int>(n); }

    IVocatraLinkHost* m_pHost;
    std::atomic<LONG> m_nRequestCounter{0};
    std::deque<CSyncHandle> m_lstFreeEvents;
    CCriticalSection m_csRequests;
    std::map<LONG, std::unique_ptr<CRequest>> m_mapRequests;
    std::shared_ptr<CKvSocket> m_pSocket;
    CCriticalSection m_csSocket;
    CReaderWriterLock m_lockPredictive;
    std::map<LONG, std::unique_ptr<PredictiveDiallingEntry>> m_mapPredictive;
    CString m_strEmpty;
    std::atomic<bool> m_bStopping{false};
    std::atomic<bool> m_bEndSessionPending{false};
    std::unique_ptr<CVocatraFileSocketThread> m_pFileChannel;
    CString m_strInputLog;
    CString m_strOutputLog;
};
