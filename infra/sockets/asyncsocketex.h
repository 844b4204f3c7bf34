// CAsyncSocketEx: base of every line-protocol connection (clients, services, telephony channels).
//
// A line is a command word, blank-separated escaped arguments and a carriage return, as UTF-16LE or
// 8-bit text (detected from the first bytes received). Each connection starts with the "CNPROP"
// handshake, which exchanges clocks and machine identities and switches both ends to the compression
// and encryption the accepting side announces. The handshake is a timed state machine on the owner
// thread's loop: when it ends (complete, or failed at its time limit) OnHandshakeEnd runs, and that is
// where a subclass sends its greeting (on the accepting side after its "TTSYNC", so the peer sees
// "CNPROP", "TTSYNC", greeting).
//
// Each class has one static command table (CSocketCommandMap). A derived class:
//   CSocketCommandMap* GetCommandMap() override { return &s_commandMap; }
//   void InitCommandMap() override {
//       s_commandMap.FillOnce([this](CSocketCommandMap& map) {
//           CAsyncSocketEx::InitCommandMap();                 // the direct base's fill, not virtual
//           map.CopyCommands(*CAsyncSocketEx::GetCommandMap());
//           map.SetAt(u"STARTS", CSocketCommand(&CMySocket::ProcessCommandSTARTS, false,
//                                               CSocketCommand::check_minimum, {2}));
//       });
//   }
//
// Threads: receiving, dispatching, the handshake and closing run on the owner thread (the one that
// created or accepted the socket); any thread may send. A foreign thread closes through
// CloseConnection, which posts the close message with the connection serial to the owner, whose
// message handler calls CloseSocketBySerial.
//
// Ownership: a connection object is made with std::make_shared and never deletes itself. While the
// connection is open it also holds itself (taken when it connects or is accepted, dropped by OnClose),
// and every notification keeps it alive until its handler returns, so a close inside a handler frees the
// object only afterwards, and only when nobody else holds it. A subclass's OnClose therefore calls the
// base OnClose last. Objects that never connect (tests feeding InjectReceivedBytes) may live anywhere.
//
// Peers cannot make a connection cost much (limits in socketsettings.h): a listener keeps a bounded
// number of connections, in all and per peer address; until its subclass sets the logged-on flag a peer's
// lines are short; refused lines are logged up to a budget and a run of them closes the connection; one
// read takes a bounded number of bytes, so that the other connections of the thread get their turn; the
// send queues of all connections share one budget. A handler that posts to a thread whose queue is full
// has the message held (heldposts.h), and its connection stops reading until the message went through.
// Arguments that carry passwords never reach a log (secretarguments.h).
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "infra/sockets/socketcommand.h"
#include "infra/sockets/socketsendbuffer.h"
#include "platform/asyncsocket.h"
#include "platform/carray.h"
#include "platform/cstring.h"
#include "platform/rc4.h"
#include "platform/synch.h"
#include "platform/timeutil.h"
#include "platform/types.h"
#include "platform/zstream.h"

class CLogFile;

constexpr UINT WM_SOCKET_CLOSE = 1690;  // wParam: connection serial

class CAsyncSocketEx : public CAsyncSocket, public std::enable_shared_from_this<CAsyncSocketEx> {
public:
    enum EHandshake { handshake_none, handshake_running, handshake_complete, handshake_failed };

    CAsyncSocketEx(bool bDefaultEncryption = true, bool bDefaultCompression = false);
    ~CAsyncSocketEx() override;

    // Command table.
    virtual CSocketCommandMap* GetCommandMap();
    virtual void InitCommandMap();

    virtual void ResetState();
    // What the accepting side announces in its handshake reply.
    virtual void GetConnectionProperties(bool& bEncryption, bool& bCompression);
    // One read and the dispatch of every complete line: the read's result (bytes added, -1 nothing now,
    // 0 closed or failed).
    virtual int ReadAndDispatch(int nErrorCode);
    virtual void FlushSendQueue();
    // Removes a line of nLineLength bytes and its terminator from the front of the buffer; the new fill.
    virtual int RemoveReceivedBytes(int nLineLength);
    // True when a handler ran.
    virtual bool DispatchCommand(UINT nLineLength, const CString& strCommand, const CString& strParameters,
                                 bool& bContinue);
    virtual void OnUnknownCommand(const CString& strCommand, const CString& strParameters);
    virtual void OnCommandNotAllowed(const CString& strCommand, const CString& strParameters);
    virtual void OnWrongParameterCount(const CString& strCommand, const CString& strParameters, int nExpected,
                                       int nReceived);
    virtual void OnCommandException(const CString& strCommand, const CString& strParameters,
                                    const CString& strError);
    virtual void OnHeartbeatDelay(UINT nMilliseconds);
    virtual void SetTimeSyncData(const CString& strData);

    // The text must end with "\r". Any thread.
    template <class... Args>
    void SendFormatted(LPCTSTR pszFormat, const Args&... args)
    {
        SendFormattedV(pszFormat, MakeFormatArgs(args...));
    }
    virtual void SendLine(const CString& strText);
    virtual void SendFormattedV(LPCTSTR pszFormat, CFormatArgs args);
    // The only way bytes leave the socket: compressed, encrypted, sent or queued. Any thread.
    virtual void SendBytes(const void* pData, int nLength);
    // The line, then nTotal bytes read from fnRead (it is asked for at most a piece and gives what it
    // read; 0 or less when it fails), pulled only as the peer takes them, so that a large file is never
    // held whole; whatever else is sent meanwhile, from any thread, follows behind. A source that fails
    // before its end closes the connection, which could no longer be kept in step. Any thread.
    void SendLineAndSource(const CString& strLine, LONGLONG nTotal, std::function<int(BYTE* pBuffer, int nLength)> fnRead);
    // Empty time text: a new heartbeat with the current time; otherwise the echo of that text.
    virtual void SendHeartbeat(const CString& strTimeText, bool bRequestReply);
    virtual CString GetDescription(bool bInput);
    virtual BOOL Create(UINT nSocketPort = 0, int nSocketType = SOCK_STREAM, LONG lEvent = FD_ALL_EVENTS,
                        LPCTSTR lpszSocketAddress = nullptr);
    virtual void CloseConnection();
    // The handshake ended: complete, or failed at its time limit (the connection then runs on with the
    // constructor's defaults). Called once per connection, on the owner thread.
    virtual void OnHandshakeEnd(bool /*bComplete*/) {}

    // Called on a listener with the new, unconnected connection object: accepts into it and starts its
    // handshake (the accepting side).
    BOOL Accept(CAsyncSocket& rConnectedSocket, sockaddr* lpSockAddr = nullptr, int* lpSockAddrLen = nullptr) override;
    // Receive(nullptr, 0, 0) reads into the receive buffer through the layers: bytes added, -1 when
    // nothing can be read now (or a layer failed), 0 when the peer closed or on another error. Any other
    // form is the plain platform receive.
    int Receive(void* lpBuf, int nBufLen, int nFlags = 0) override;

    void SendTimeSync();
    void RequestTimeSync();
    void SendCurrentTime();
    void SetPeerTime(const CString& strTimeText);

    // Traffic logs.
    void SetInputLogFile(const CString& strName);
    void SetOutputLogFile(const CString& strName);
    void OpenLogFiles();
    void LogInput(const CString& strText);
    void LogOutput(const CString& strText);
    template <class... Args>
    void LogInputFormatted(LPCTSTR pszFormat, const Args&... args)
    {
        CString str;
        str.Format(pszFormat, args...);
        LogInput(str);
    }
    template <class... Args>
    void LogOutputFormatted(LPCTSTR pszFormat, const Args&... args)
    {
        CString str;
        str.Format(pszFormat, args...);
        LogOutput(str);
    }
    CString GetEndpointDescription();
    static CString MakeLogSafeText(const CString& strText);
    static bool IsLogFileNameActive(const CString& strName);
    static void CloseAllLogFiles();

    // Layers.
    bool CreateKeys(const CStringA& strPassPhrase);
    void DestroyKeys();
    bool InitCompression(int nLevel = -1);
    void EndCompression();
    void ClearSendQueue();
    ULONGLONG GetSentBytes(bool bCompressed);
    ULONGLONG GetReceivedBytes(bool bCompressed);
    double GetSendCompressionRatio();
    double GetReceiveCompressionRatio();
    // Held by a sender that must keep a line and the block behind it together.
    CCriticalSection& GetSendLock() { return m_csSend; }

    CString GetPeerAddress() const { return m_strPeerIdentity; }
    CString GetLocalAddressText();
    CString GetPeerAddressText();
    static CString EncodeParameter(const CString& strText);
    // The reverse, as the dispatcher applies it to every argument it splits off.
    static void DecodeParameter(CString& strText);
    static CString FormatCurrentTime();
    static bool GetMachineIdentity(CString& strIdentity);
    // The owner thread's connection with that serial gets CloseConnection; nothing when there is none.
    static void CloseSocketBySerial(ULONGLONG nSerial);

    EHandshake GetHandshakeState() const { return m_eHandshake; }
    bool IsWideText() const { return m_bWideText; }
    bool IsEncryption() const { return m_bEncryption; }
    bool IsCompression() const { return m_bCompression; }
    // Set by a subclass when its peer's logon has completed: commands that need a logon run, and the
    // limits for peers that have not logged on no longer apply.
    bool IsLoggedOn() const { return m_bLoggedOn; }
    void SetLoggedOn(bool bLoggedOn);
    bool IsAccepted() const { return m_bAccepted; }
    LONG GetPeerClockOffset() const { return m_nPeerClockOffset; }
    LONG GetPeerUtcOffset() const { return m_nPeerUtcOffset; }
    // Seconds; false while no peer time was recorded.
    bool GetPeerTimeDifference(LONGLONG& nSeconds) const;

    // Tests and fuzzing: the bytes take the place of what the platform would deliver, through the
    // same layers, framing and dispatch.
    void InjectReceivedBytes(const BYTE* pData, int nLength);

    // The parameter text as a log may show it: arguments that carry a password replaced (received: a
    // line this end received; else one it sends).
    CString MakeLoggableParameters(const CString& strCommand, const CString& strParameters, bool bReceived);
    // True while a handler's post waits for room in a full queue: the connection reads nothing.
    bool IsReadingHeld() const { return m_bPostsHeld; }
    // All connections' bytes waiting to be sent.
    static LONGLONG GetQueuedBytesOfAll();

    // Handlers of the base commands.
    void ProcessCommandCURTIM(CStringArray& arrArgs);
    void ProcessCommandCNPROP(CStringArray& arrArgs);
    void ProcessCommandTTSYNC(CStringArray& arrArgs);
    void ProcessCommandHEARTB(CStringArray& arrArgs);

protected:
    // Dispatches the lines already received without reading: for a subclass whose DispatchCommand held
    // them back (left the line and stopped the loop) and now lets them go. Owner thread.
    void DispatchHeldInput();
    // For handlers of kinds 1, 3 and 5: the buffered bytes, the line first, its payload behind it.
    const BYTE* GetReceivedData() const { return m_pReceive.get() + m_nStart; }
    int GetReceivedFill() const { return m_nFill; }

    void OnConnect(int nErrorCode) override;
    void OnReceive(int nErrorCode) override;
    void OnSend(int nErrorCode) override;
    void OnClose(int nErrorCode) override;

    // Set by subclasses in their constructors.
    bool m_bDetectEncoding = true;
    std::atomic<bool> m_bWideText{true};  // read by senders on any thread
    SHORT m_nCharWidth = 2;
    bool m_bTimeSyncSender = true;
    UINT m_nCloseMessage = 0;
    CString m_strLogLineFormat = u"%s : %s\r\n";
    // The format of a traffic-log line; a subclass whose prefix changes while the connection runs builds it
    // from its own values rather than writing the member, which other threads read as they send.
    virtual CString GetLogLineFormat() const { return m_strLogLineFormat; }
    CString m_strLocalParty;
    CString m_strPeerParty;
    std::atomic<bool> m_bLoggedOn{false};  // set by a logon answer sent from another thread
    bool m_bWaitingForData = false;

private:
    friend class CHeldPosts;
    static constexpr int c_nReceiveGrowth = 32768;  // first size and least growth of the receive buffer
    // Bytes one read takes from the system at most: a peer that sends much cannot keep its thread from
    // the other connections for longer than these bytes' lines take.
    static constexpr int c_nMaxRead = 64 * 1024;

    int ReceiveIntoBuffer();
    int ReadPlatform(BYTE* pTarget, int nCapacity);
    // Inflates into the pending block or behind the fill: the bytes added, -1 for a broken stream.
    // Stops with m_bInflatePending when the buffer is full at its limit.
    int InflateReceived(const BYTE* pInput, int nInput, bool bReport);
    // Makes room behind the fill, nMore bytes or what the limit leaves: by moving the fill to the front
    // when that costs no more than the bytes consumed since the last move, else by growing the buffer
    // geometrically. False when the buffer is full at its limit (a line too long, when bReport is set).
    bool EnsureReceiveRoom(int nMore, bool bReport = true);
    int GetReceiveRoom() const { return m_nCapacity - m_nStart - m_nFill; }
    BYTE* GetReceiveEnd() const { return m_pReceive.get() + m_nStart + m_nFill; }
    void DropReceivedBytes();
    // Drops the buffered input and what zlib still holds of the same read.
    void DiscardReceivedBytes();
    // Offset of the first terminator in the fill, or -1; what was searched is not searched again.
    int FindTerminator();
    // The line's command word and parameter text; true when a blank parted them.
    bool SplitLine(const BYTE* pBuf, int nLine, CString& strCommand, CString& strParameters) const;
    // Frames and dispatches the buffered lines; false after an exception of no known kind.
    bool DispatchBufferedLines();
    // The buffered lines and what zlib still holds of the last read, dispatched; false as above.
    bool DispatchReceived();
    // A line was refused (unknown, not allowed, wrong count, its handler failed): counts it, and closes
    // the connection after too many in a row. True when the line is to be reported in full.
    bool NoteRefusedLine();
    // A handler ran: the run of refused lines is over.
    void NoteAcceptedLine() { m_nRefusedInRow = 0; }
    // True when the dispatcher refuses the word without looking at its arguments.
    bool IsWordRefused(const CString& strCommand);
    LONG GetMaxLineLength() const;
    // A peer that logged on, or one this end dialled itself, is held to the full limits; one that
    // connected to a listener (or is not known yet) to those before the logon.
    bool IsPeerTrusted() const { return m_bLoggedOn || m_bDialled; }
    // A post of a handler waits for room: the connection reads nothing until ResumeReading.
    void HoldReading();
    void ResumeReading();
    // The queue's byte count changes; also the total of all connections.
    void AddQueued(LONGLONG nDelta);
    // Sends the next pieces of the source, and what waited behind it, while the peer takes them; the
    // caller holds no send lock.
    void PullSource();
    // The send queues of all connections hold more than their budget: the connection with the most
    // bytes waiting is disconnected.
    static void EnforceSendQueueBudget();
    // Gives up on a peer that does not read (the reason logged): its queue goes, and the owner closes.
    void DisconnectSlowReader(const CString& strReason);
    void ReleaseListenerCount();
    // The count of the refused lines past the budget, once, before the connection's end.
    void ReportUnloggedRefusals();
    // The receive buffer is reset for a removal that does not fit it, with the two report lines.
    void ResetForBadRemoval(LONGLONG nCount);
    // Splits, checks the count of and decodes the arguments (the failure reported); false when they do
    // not fit the command.
    bool SplitArguments(const CSocketCommand& command, const CString& strCommand, const CString& strParameters,
                        CStringArray& arrArgs);
    // The buffered line is gone: what was kept of it no longer counts. Its contents stay until
    // FreeForgottenLine, as a handler that removed its line may still read its arguments.
    void ForgetWaitingLine();
    void FreeForgottenLine();
    bool IsBlockPending() const { return m_pBlock && m_nBlockReceived < m_nBlockExpected; }
    void StartBinaryBlock(const CSocketCommand& command, const CStringArray& arrArgs, UINT nLineLength,
                          bool& bContinue);
    void StartHandshakeTimer(DWORD dwMilliseconds);
    void KillHandshakeTimer();
    void OnHandshakeTimer();
    void EndHandshake(bool bComplete);
    // The peer broke a rule of the protocol: the connection is closed after the current read.
    void SetProtocolError(const CString& strReason);
    // Closes on the owner thread for a protocol error (logged here) or a sender's request.
    void CloseForFault();
    void WriteTrafficLine(CLogFile* pLog, const CString& strText);
    void SendHandshakeReply(const CString& strPeerIdentity, bool bHasIdentity);

    static CSocketCommandMap s_commandMap;

    // Send side, under m_csSend.
    CCriticalSection m_csSend;
    std::deque<std::unique_ptr<CSocketSendBuffer>> m_queue;
    std::atomic<LONGLONG> m_nQueued{0};  // bytes in m_queue not yet sent, and m_nBehind; read without the lock
    // A source of bytes behind a line (SendLineAndSource), and what is sent after it, in order: bytes,
    // or a further source.
    static constexpr int c_nSourcePiece = 10 * 1024 * 1024;
    struct CSendSource {
        LONGLONG nLeft;
        std::function<int(BYTE*, int)> fnRead;
    };
    struct CBehind {
        std::vector<BYTE> arrBytes;
        std::unique_ptr<CSendSource> pSource;
    };
    std::unique_ptr<CSendSource> m_pSource;
    std::deque<CBehind> m_arrBehind;
    LONGLONG m_nBehind = 0;  // bytes in m_arrBehind
    DWORD m_dwPuller = 0;    // the thread that sends the source's piece now
    std::atomic<bool> m_bBudgetListed{false};  // in the list the send budget picks from
    std::atomic<bool> m_bSendFailed{false};  // the queue broke a limit: nothing more is sent here
    std::vector<BYTE> m_arrSendWork;
    CDeflateStream m_deflate;
    int m_nCompressionLevel = -1;
    bool m_bCompressionReady = false;  // the streams open on first use (until EndCompression)
    CRc4 m_rc4Send;
    bool m_bSendKey = false;
    ULONGLONG m_nBytesSent = 0;
    // Set by a sender on any thread; the owner closes the connection when it next reads.
    std::atomic<bool> m_bCloseRequested{false};

    // Receive side, owner thread. The unconsumed bytes are [m_nStart, m_nStart + m_nFill) of the buffer:
    // removing a line only moves m_nStart, so consuming many lines costs no copying.
    std::unique_ptr<BYTE[]> m_pReceive;
    int m_nCapacity = 0;
    int m_nStart = 0;
    int m_nFill = 0;
    int m_nScanned = 0;  // bytes from m_nStart known to hold no terminator
    std::vector<BYTE> m_arrReceiveWork;
    CInflateStream m_inflate;
    bool m_bInflatePending = false;  // zlib holds output that found no room yet
    CRc4 m_rc4Receive;
    bool m_bReceiveKey = false;
    ULONGLONG m_nBytesReceived = 0;
    bool m_bEncodingDetected = false;
    std::unique_ptr<BYTE[]> m_pBlock;
    LONG m_nBlockExpected = 0;
    LONG m_nBlockReceived = 0;
    // A line whose handler waits for more bytes is dispatched again with every read: what was made of
    // it the first time is kept, so that a long line is neither converted nor split again per read.
    struct CWaitingLine {
        int nLine = -1;  // its length; -1: nothing kept
        bool bText = false;
        CString strCommand;
        CString strParameters;
        bool bArgs = false;
        CStringArray arrArgs;
        std::unique_ptr<CSocketArgumentCopies> pCopies;
        bool bHeld = false;  // something was kept, to be freed once forgotten
    };
    CWaitingLine m_waiting;
    ULONG m_nRemovals = 0;  // counts the removals from the buffer, to tell whether a line stayed
    bool m_bProtocolError = false;  // the peer broke a rule; closed after the current read
    CString m_strProtocolError;
    const BYTE* m_pInjected = nullptr;
    int m_nInjected = 0;
    bool m_bProtocolClosed = false;  // closed for a broken rule
    ULONG m_nRefusedLines = 0;  // of this connection
    ULONG m_nRefusedInRow = 0;
    bool m_bPostsHeld = false;        // a handler's post waits for room; nothing is read
    bool m_bDispatchPending = false;  // lines stayed in the buffer when reading was held
    // On a listener: its open connections. On an accepted connection: the listener's count it is in (set
    // before any other thread knows the connection, kept until it is destroyed), under its peer address
    // until the peer logs on, which may be told from another thread.
    std::shared_ptr<class CListenerConnections> m_pListenerConnections;
    std::shared_ptr<class CListenerConnections> m_pCountedBy;
    ULONG m_nCountedAddress = 0;
    std::atomic<bool> m_bCounted{false};
    std::atomic<bool> m_bCountedUnderAddress{false};

    CString m_strInputLogName;
    CString m_strOutputLogName;
    // Shared with the process-wide table, so a connection that outlives CloseAllLogFiles stays sound.
    std::shared_ptr<CLogFile> m_pInputLog;
    std::shared_ptr<CLogFile> m_pOutputLog;

    LONG m_nPeerClockOffset = 0;
    LONG m_nPeerUtcOffset = 0;
    LONGLONG m_nPeerTimeDifference = 0;
    bool m_bPeerTimeDifferenceSet = false;

    bool m_bAccepted = false;
    bool m_bDialled = false;  // this end connected out
    CString m_strPeerIdentity;
    std::atomic<EHandshake> m_eHandshake{handshake_none};
    bool m_bHandshakeEnded = false;
    std::unique_ptr<CClockTimerFd> m_pHandshakeTimer;  // on the owner thread's loop
    DWORD m_dwTimerThread = 0;
    std::shared_ptr<CAsyncSocketEx> m_pSelf;

    std::atomic<bool> m_bEncryption{true};
    bool m_bDefaultEncryption;
    std::atomic<bool> m_bCompression{false};
    bool m_bDefaultCompression;
};
