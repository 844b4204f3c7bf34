/*
 * Runs the command connection to the telephony server on a thread of its own and owns the file
 * channel opened beside it. Connect replaces the current socket, senders on any thread reach it
 * under m_csSocket, and a lost connection is reported to the host, which has to ask for the next
 * one. Synchronous requests are registered under an id with an event before they are sent;
 * CompleteRequest stores the reply and signals, and WaitForReply collects it and removes the
 * request. The state of predictive groups is kept apart, under its own reader/writer lock.
 */
#include "server/telephony/vocatrasocketthread.h"

#include "infra/log/applog.h"
#include "infra/threads/monitoringapi.h"
#include "infra/threads/threadname.h"
#include "infra/util/utilities.h"
#include "platform/lasterror.h"
#include "platform/msgloop.h"
#include "server/telephony/kvsocket.h"
#include "server/telephony/vocatrafilechannel.h"
#include "tevcmn/statictools.h"

CVocatraSocketThread::CVocatraSocketThread(IVocatraLinkHost* pHost) : m_pHost(pHost)
{
    // The owner deletes this object, and its destructor still needs the thread handle, so the
    // thread must not delete the object when it ends. This has to be set before the thread starts.
    m_bAutoDelete = FALSE;
    CreateThread();
}

CVocatraSocketThread::~CVocatraSocketThread()
{
    // The wait of 0 ms only tests whether the thread is still running. Destroying the object on
    // its own thread would block forever, as the thread would wait for its own end.
    if (m_nThreadID != 0 && WaitForSingleObject(m_hThread, 0) == WAIT_TIMEOUT) {
        PostThreadMessage(WM_QUIT, 0, 0);
        WaitForSingleObject(m_hThread, INFINITE);
    }
}

BOOL CVocatraSocketThread::InitInstance()
{
    SetThreadName(m_nThreadID, u"Vocatra Socket Thread");
    GetMonitoringApi().RegisterThread(u"Vocatra Socket Thread");
    return TRUE;
}

int CVocatraSocketThread::ExitInstance()
{
    // Set before the socket closes, so that OnSocketClosed does not ask the host to reconnect
    // during shutdown.
    m_bStopping = true;
    CloseSocket();
    {
        CSingleLock lock(&m_csSocket, TRUE);
        // The socket holds a reference to itself; unless that is dropped too, releasing m_pSocket
        // would not free it.
        if (std::shared_ptr<CKvSocket> pSocket = std::move(m_pSocket))
            pSocket->m_pSelf.reset();
    }
    // Moved out under the lock but destroyed after it, so that callers on other threads are not
    // held up at m_csSocket while the file channel's thread ends.
    std::unique_ptr<CVocatraFileSocketThread> pFileChannel;
    {
        CSingleLock lock(&m_csSocket, TRUE);
        pFileChannel = std::move(m_pFileChannel);
    }
    pFileChannel.reset();  // waits until its thread has ended
    GetMonitoringApi().UnregisterThread();
    SetThreadName(m_nThreadID, u"");
    return CWinThread::ExitInstance();
}

BOOL CVocatraSocketThread::OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    if (nMsg == WM_VOCATRA_CONNECT) {
        Connect();
        return TRUE;
    }
    if (nMsg == WM_VOCATRA_SOCKET_CLOSE) {
        // The message carries a serial number rather than a pointer, so it cannot dangle if the
        // socket is gone by the time it is handled.
        CAsyncSocketEx::CloseSocketBySerial(static_cast<ULONGLONG>(wParam));
        return TRUE;
    }
    return CWinThread::OnThreadMessage(nMsg, wParam, lParam);
}

// ---- connection ------------------------------------------------------------------------------------

bool CVocatraSocketThread::Connect()
{
    // Sockets are created on this thread only. From another thread the request is posted and the
    // result is false, which then means "not done yet" rather than a failure.
    if (GetCurrentThreadId() != m_nThreadID) {
        PostThreadMessage(WM_VOCATRA_CONNECT, 0, 0);
        return false;
    }
    // Declared before the lock and therefore destroyed after it is released.
    std::shared_ptr<CKvSocket> pOld;
    CSingleLock lock(&m_csSocket, TRUE);
    // The new socket is current before the old one closes, so that the old one's close is not taken for
    // a lost connection.
    pOld = std::move(m_pSocket);
    auto pSocket = std::make_shared<CKvSocket>(this);
    m_pSocket = pSocket;
    pSocket->m_pSelf = pSocket;
    if (pOld) {
        if (pOld->m_hSocket != INVALID_SOCKET)
            pOld->CloseConnection();
        pOld->m_pSelf.reset();  // a socket that never connected holds itself too
    }
    // The paths are applied before connecting, so that the exchange is logged from its beginning,
    // and again for every new socket after a reconnect.
    if (!m_strInputLog.IsEmpty())
        pSocket->SetInputLogFile(m_strInputLog);
    if (!m_strOutputLog.IsEmpty())
        pSocket->SetOutputLogFile(m_strOutputLog);
    pSocket->CreateSocket();
    return pSocket->ConnectToServer() != FALSE;
}

bool CVocatraSocketThread::IsConnected()
{
    CSingleLock lock(&m_csSocket, TRUE);
    return m_pSocket && m_pSocket->m_bStarted && m_pFileChannel && m_pFileChannel->IsConnected();
}

bool CVocatraSocketThread::HasFileChannel()
{
    CSingleLock lock(&m_csSocket, TRUE);
    return m_pFileChannel != nullptr;
}

bool CVocatraSocketThread::HasConnectError()
{
    CSingleLock lock(&m_csSocket, TRUE);
    return m_pSocket && m_pSocket->m_bConnectError;
}

CString CVocatraSocketThread::GetConnectErrorText()
{
    CSingleLock lock(&m_csSocket, TRUE);
    return m_pSocket ? m_pSocket->m_strConnectErrorText : m_strEmpty;
}

void CVocatraSocketThread::CloseSocket()
{
    CSingleLock lock(&m_csSocket, TRUE);
    if (m_pSocket && m_pSocket->m_hSocket != INVALID_SOCKET) {
        // If the close comes back through OnSocketClosed on this thread, m_pSocket is reset there;
        // this reference keeps the socket from being destroyed inside its own method.
        std::shared_ptr<CKvSocket> pKeep = m_pSocket;
        pKeep->CloseConnection();
    }
}

bool CVocatraSocketThread::IsCurrentSocket(const CKvSocket* pSocket)
{
    CSingleLock lock(&m_csSocket, TRUE);
    return m_pSocket.get() == pSocket;
}

void CVocatraSocketThread::OnSocketClosed(CKvSocket* pSocket)
{
    {
        CSingleLock lock(&m_csSocket, TRUE);
        // A socket that Connect has already replaced is ignored; otherwise its late close would
        // discard the new connection.
        if (m_pSocket.get() != pSocket)
            return;
        m_pSocket.reset();
    }
    // Called without the lock, so that the application's reaction does not run while other threads
    // wait for m_csSocket.
    if (!m_bStopping && m_pHost)
        m_pHost->OnVocatraSocketClosed();
}

// Ends a running file channel before creating the next. Assigning the new one directly would start
// its thread while the old one was still alive.
void CVocatraSocketThread::StartFileChannel(int nPort)
{
    {
        CSingleLock lock(&m_csSocket, TRUE);
        m_pFileChannel.reset();  // waits until the old thread has ended
        m_pFileChannel = std::make_unique<CVocatraFileSocketThread>(m_pHost, m_pHost->GetVocatraHost(), nPort);
    }
    if (m_pHost)
        m_pHost->OnFileChannelPort(nPort);
}

// ---- sending ---------------------------------------------------------------------------------------

void CVocatraSocketThread::SendCommandV(LPCTSTR pszFormat, CFormatArgs args)
{
    ASSERT(CString(pszFormat).Right(1) == u"\r");
    // Held for the whole send, so that Connect cannot swap the socket meanwhile and lines from
    // several threads go out one after another.
    CSingleLock lock(&m_csSocket, TRUE);
    if (m_pSocket)
        m_pSocket->SendFormattedV(pszFormat, std::move(args));
}

void CVocatraSocketThread::SetInputLogFile(const CString& strPath)
{
    CSingleLock lock(&m_csSocket, TRUE);
    // Remembered for the sockets that later connects create, besides being applied to the current
    // one.
    m_strInputLog = strPath;
    if (m_pSocket)
        m_pSocket->SetInputLogFile(strPath);
    if (m_pFileChannel)
        m_pFileChannel->SetInputLogFile(strPath);
}

void CVocatraSocketThread::SetOutputLogFile(const CString& strPath)
{
    CSingleLock lock(&m_csSocket, TRUE);
    m_strOutputLog = strPath;
    if (m_pSocket)
        m_pSocket->SetOutputLogFile(strPath);
    if (m_pFileChannel)
        m_pFileChannel->SetOutputLogFile(strPath);
}

void CVocatraSocketThread::RequestTimeSync() { SendCommand(u"TTSYNC\r"); }

void CVocatraSocketThread::SendFileChannelSettings()
{
    CSingleLock lock(&m_csSocket, TRUE);
    // This goes over the file channel, not the command socket. The folder is encoded because a
    // path may contain spaces, which separate the parameters; with the host's default times the
    // line begins "SETCHA 00:00 23:59".
    if (m_pFileChannel && m_pHost)
        m_pFileChannel->SendCommand(u"SETCHA %s %s %s\r", m_pHost->GetFileChannelStartTime(),
                                    m_pHost->GetFileChannelEndTime(),
                                    CAsyncSocketEx::EncodeParameter(m_pHost->GetRecordingsFolder()));
}

void CVocatraSocketThread::StartPredictiveDialling(LONG nGroupId)
{
    m_lockPredictive.AcquireWriterLock();
    // A new group gets an empty pointer here, which is filled before the lock is released, as
    // readers dereference it unchecked. A group still in the table keeps its StartTime, so
    // starting it again does not shorten the open interval.
    std::unique_ptr<PredictiveDiallingEntry>& pEntry = m_mapPredictive[nGroupId];
    if (!pEntry) {
        pEntry = std::make_unique<PredictiveDiallingEntry>();
        pEntry->StartTime = COleDateTime::GetCurrentTimeUtc();
    }
    pEntry->Active = 1;
    m_lockPredictive.ReleaseWriterLock();
    SendCommand(u"PDLSTA %d\r", static_cast<int>(nGroupId));
}

void CVocatraSocketThread::StopPredictiveDialling(LONG nGroupId)
{
    m_lockPredictive.AcquireWriterLock();
    auto it = m_mapPredictive.find(nGroupId);
    // The entry is only marked inactive. It stays until ClosePredictiveInterval has handed out its
    // last interval.
    if (it != m_mapPredictive.end())
        it->second->Active = 0;
    m_lockPredictive.ReleaseWriterLock();
    SendCommand(u"PDLSTO %d\r", static_cast<int>(nGroupId));
}

bool CVocatraSocketThread::GetPredictiveEntry(LONG nGroupId, PredictiveDiallingEntry& entry)
{
    m_lockPredictive.AcquireReaderLock();
    auto it = m_mapPredictive.find(nGroupId);
    const bool bFound = it != m_mapPredictive.end();
    // Copied so that the caller can read it without the lock; for an unknown group the caller's
    // entry is left unchanged.
    if (bFound)
        entry = *it->second;
    m_lockPredictive.ReleaseReaderLock();
    return bFound;
}

bool CVocatraSocketThread::ClosePredictiveInterval(LONG nGroupId, COleDateTime& odtStart, COleDateTime& odtEnd)
{
    CWriteLockGuard lock(m_lockPredictive);
    auto it = m_mapPredictive.find(nGroupId);
    if (it == m_mapPredictive.end())
        return false;
    odtStart = it->second->StartTime;
    odtEnd = COleDateTime::GetCurrentTimeUtc();
    // The end becomes the next start, so successive intervals neither overlap nor leave a gap: a
    // group started at 10:00 and closed at 10:15 yields 10:00 to 10:15, and its next interval
    // begins at 10:15. A stopped group is removed after this last one.
    it->second->StartTime = odtEnd;
    if (it->second->Active == 0)
        m_mapPredictive.erase(it);
    return true;
}

// ---- synchronous requests --------------------------------------------------------------------------

void CVocatraSocketThread::AddRequest(LONG nId, bool bWithEvent)
{
    auto pRequest = std::make_unique<CRequest>();
    CSingleLock lock(&m_csRequests, TRUE);
    if (bWithEvent) {
        if (!m_lstFreeEvents.empty()) {
            pRequest->m_hEvent = m_lstFreeEvents.front();
            m_lstFreeEvents.pop_front();
        } else {
            pRequest->m_hEvent = CreateEvent(TRUE, FALSE);
        }
        // An event still signalled from earlier use would end the next wait before its reply had
        // come.
        ResetEvent(pRequest->m_hEvent);
    }
    m_mapRequests[nId] = std::move(pRequest);
}

LONG CVocatraSocketThread::NewRequest()
{
    const LONG nId = ++m_nRequestCounter;
    AddRequest(nId, true);
    return nId;
}

CSyncHandle CVocatraSocketThread::GetRequestEvent(LONG nId)
{
    CSingleLock lock(&m_csRequests, TRUE);
    auto it = m_mapRequests.find(nId);
    return it == m_mapRequests.end() ? CSyncHandle() : it->second->m_hEvent;
}

// True means only that the request exists. Before a reply has arrived the array is simply empty,
// so wait for the event first.
bool CVocatraSocketThread::GetRequestReply(LONG nId, CStringArray& arrReply)
{
    arrReply.RemoveAll();
    CSingleLock lock(&m_csRequests, TRUE);
    auto it = m_mapRequests.find(nId);
    if (it == m_mapRequests.end())
        return false;
    arrReply.Copy(it->second->m_arrReply);
    return true;
}

std::unique_ptr<BYTE[]> CVocatraSocketThread::TakeRequestData(LONG nId, DWORD& nLength)
{
    nLength = 0;
    CSingleLock lock(&m_csRequests, TRUE);
    auto it = m_mapRequests.find(nId);
    if (it == m_mapRequests.end())
        return nullptr;
    nLength = it->second->m_nDataLength;
    // Ownership of the block passes to the caller; a second call for the same id yields null and
    // length 0.
    it->second->m_nDataLength = 0;
    return std::move(it->second->m_pData);
}

void CVocatraSocketThread::RemoveRequest(LONG nId, bool bDelete)
{
    CSyncHandle hEvent;
    {
        CSingleLock lock(&m_csRequests, TRUE);
        auto it = m_mapRequests.find(nId);
        if (it == m_mapRequests.end())
            return;
        hEvent = it->second->m_hEvent;
        // Detached under the lock before it is recycled, so that a late reply cannot signal an
        // event that already serves another request. With bDelete false the entry remains, and
        // CompleteRequest erases it when the reply comes.
        it->second->m_hEvent = CSyncHandle();
        if (bDelete)
            m_mapRequests.erase(it);
    }
    if (hEvent.GetObject()) {
        ResetEvent(hEvent);
        CSingleLock lock(&m_csRequests, TRUE);
        m_lstFreeEvents.push_back(hEvent);
    }
}

void CVocatraSocketThread::CompleteRequest(LONG nId, const CStringArray& arrReply)
{
    CSingleLock lock(&m_csRequests, TRUE);
    auto it = m_mapRequests.find(nId);
    // A reply to a request already removed, for instance after a timeout, is dropped.
    if (it == m_mapRequests.end())
        return;
    // Stored before the event is set, since the waiting thread reads it as soon as it wakes. An
    // entry without an event has nobody waiting and is erased at once.
    it->second->m_arrReply.Copy(arrReply);
    if (!it->second->m_hEvent.GetObject() || !SetEvent(it->second->m_hEvent))
        m_mapRequests.erase(it);
}

LONG CVocatraSocketThread::SendRequestText(LPCTSTR pszWord, const CString& strArguments)
{
    // Registered before sending, so that even an immediate reply finds its entry. With id 5 and no
    // arguments, NEWCID goes out as "NEWCID 5 " and a carriage return.
    const LONG nId = NewRequest();
    SendCommand(u"%s %ld %s\r", CString(pszWord), static_cast<long>(nId), strArguments);
    return nId;
}

// A negative minimum accepts a reply of any size, and a timeout of 0 or less waits without limit.
// With a minimum of 2, a reply of one field returns false but still leaves that field in arrReply.
bool CVocatraSocketThread::WaitForReply(LONG nId, CStringArray& arrReply, int nMinimumCount, int nTimeoutSeconds)
{
    arrReply.RemoveAll();
    const CSyncHandle hEvent = GetRequestEvent(nId);
    bool bResult = false;
    if (hEvent.GetObject()) {
        // On the application's main thread its messages run meanwhile, between waits of 100 ms; elsewhere
        // it is one plain wait.
        const DWORD dwSeconds = nTimeoutSeconds <= 0 ? INFINITE : static_cast<DWORD>(nTimeoutSeconds);
        if (CUtilities::WaitForObjectWithMessages(hEvent, dwSeconds) && GetRequestReply(nId, arrReply))
            bResult = nMinimumCount < 0 || arrReply.GetSize() >= nMinimumCount;
    }
    // Done on success and timeout alike, so an id can be waited for only once.
    RemoveRequest(nId, true);
    return bResult;
}

LONG CVocatraSocketThread::GetNewSessionId(LONG nAgentId)
{
    const LONG nId = SendRequest(u"NEWSES", u"%ld", static_cast<long>(nAgentId));
    CStringArray arrReply;
    // Two fields are required because the session id is read from the second. After 3 seconds
    // without such a reply the result is 0, which callers must treat as failure.
    if (WaitForReply(nId, arrReply, 2, 3))
        return CStaticTools::ToLong(arrReply[1]);
    if (CAppLog* pLog = GetAppLog())
        pLog->LogError(u"Error while getting new sessionId for AgentId %ld", static_cast<long>(nAgentId));
    return 0;
}

LONG CVocatraSocketThread::GetNewCallId(LONG& nCallId)
{
    const LONG nId = SendRequestText(u"NEWCID", CString());
    CStringArray arrReply;
    // Here the id is the first field, so one is enough. On failure both nCallId and the return
    // value are 0.
    if (WaitForReply(nId, arrReply, 1, 3)) {
        nCallId = CStaticTools::ToLong(arrReply[0]);
    } else {
        if (CAppLog* pLog = GetAppLog())
            pLog->LogError(u"Error while getting new callId");
        nCallId = 0;
    }
    return nCallId;
}
