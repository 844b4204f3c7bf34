#include "infra/threads/winthreadex.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <typeinfo>
#include <vector>

#include "infra/log/applog.h"
#include "infra/threads/monitoringapi.h"
#include "infra/threads/threadname.h"
#include "infra/util/utilities.h"
#include "platform/comerror.h"
#include "platform/debug.h"
#include "platform/file.h"
#include "platform/lasterror.h"
#include "platform/msgloop.h"
#include "platform/timeutil.h"
#include "platform/trace.h"
#include "platform/winapp.h"

namespace {
std::atomic<LONG (*)()> g_pfnSlowProcessingReader{nullptr};
std::atomic<LONGLONG> g_nSlowProcessingTime{-1};  // -1: not read yet
std::atomic<void (*)()> g_pfnReleaseThreadSurveyData{nullptr};
// The worker whose thread this is, from its start-up to its exit.
thread_local CWinThreadEx* t_pCurrentWorker = nullptr;

CString TypeNameOf(const std::exception& e)
{
    const char* pszMangled = typeid(e).name();
    int nStatus = 0;
    char* pszName = abi::__cxa_demangle(pszMangled, nullptr, nullptr, &nStatus);
    CString strName = CString::FromUtf8(nStatus == 0 && pszName ? pszName : pszMangled);
    std::free(pszName);
    return strName;
}

// Waits for the first of the handles; on the application thread for the completion event (the first
// handle) alone, one second at a time, keeping the thread's messages flowing, then looks at the others.
DWORD WaitForSendHandles(const CSyncHandle* phHandles, DWORD nHandles, DWORD dwMilliseconds)
{
    CWinApp* pApp = AfxGetApp();
    if (!pApp || pApp->m_nThreadID != GetCurrentThreadId())
        return WaitForMultipleObjects(nHandles, phHandles, FALSE, dwMilliseconds);
    if (CUtilities::WaitForObjectWithMessages(phHandles[0], 1))
        return WAIT_OBJECT_0;
    for (DWORD i = 1; i < nHandles; ++i) {
        if (WaitForSingleObject(phHandles[i], 0) == WAIT_OBJECT_0)
            return WAIT_OBJECT_0 + i;
    }
    return WAIT_TIMEOUT;
}
}  // namespace

// ---- CWinThreadExSettings ---------------------------------------------------------------------------

void CWinThreadExSettings::SetSlowProcessingWarningTimeReader(LONG (*pfnReader)())
{
    g_pfnSlowProcessingReader.store(pfnReader);
}

ULONGLONG CWinThreadExSettings::GetSlowProcessingWarningTime()
{
    LONGLONG nValue = g_nSlowProcessingTime.load(std::memory_order_relaxed);
    if (nValue >= 0)
        return static_cast<ULONGLONG>(nValue);
    LONG (*pfnReader)() = g_pfnSlowProcessingReader.load();
    nValue = pfnReader ? pfnReader() : DEFAULT_SLOW_PROCESSING_WARNING_TIME;
    if (nValue < 0)
        nValue = 0;
    g_nSlowProcessingTime.store(nValue, std::memory_order_relaxed);
    return static_cast<ULONGLONG>(nValue);
}

void CWinThreadExSettings::Reload() { g_nSlowProcessingTime.store(-1); }

// ---- CWinThreadEx -----------------------------------------------------------------------------------

CWinThreadEx::CWinThreadEx(UINT nFirstMsg, UINT nLastMsg, UINT nInitialMsg)
    : m_nFirstMsg(nFirstMsg),
      m_nLastMsg(nLastMsg),
      m_nInitialMsg(nInitialMsg),
      m_hStopped(CreateEvent(TRUE, TRUE)),
      m_hStopRequest(CreateEvent(TRUE, FALSE)),
      m_hStarted(CreateEvent(TRUE, FALSE)),
      m_hRun(CreateEvent(TRUE, TRUE)),
      m_hSuspended(CreateEvent(TRUE, FALSE))
{
    ASSERT(nFirstMsg <= nLastMsg);
}

CWinThreadEx::~CWinThreadEx()
{
    ASSERT(m_hLiveThread.IsNull());  // an owner stops its worker before destroying it
    FreeBackupQueue();
}

void CWinThreadEx::SetReleaseThreadSurveyData(void (*pfnRelease)()) { g_pfnReleaseThreadSurveyData.store(pfnRelease); }

CString CWinThreadEx::FormatMessageId(UINT nMsg)
{
    CString str;
    str.Format(u"%u", nMsg);
    return str;
}

CSyncHandle CWinThreadEx::GetLiveThreadHandle()
{
    CSingleLock lock(&m_csState, TRUE);
    return m_hLiveThread;
}

bool CWinThreadEx::IsRunning()
{
    CSingleLock lock(&m_csState, TRUE);
    return m_bRunning;
}

bool CWinThreadEx::Start(bool bWait)
{
    CSingleLock lockStart(&m_csStart, TRUE);
    bool bStarting;
    {
        CSingleLock lock(&m_csState, TRUE);
        if (m_bRunning)
            return true;
        // Created by an earlier Start and not yet initialised: a second thread must not be made.
        bStarting = !m_hLiveThread.IsNull();
    }
    if (!bStarting) {
        ResetEvent(m_hStarted);
        ResetEvent(m_hStopRequest);
        CSingleLock lock(&m_csState, TRUE);  // the new thread takes it in InitThread, after CreateThread
        if (!CreateThread()) {
            const DWORD dwError = GetLastError();
            lock.Unlock();
            TraceError(u"Failed to create thread '%s' (error %lu).", GetName(), dwError);
            return false;
        }
        m_hLiveThread = m_hThread;
        m_dwPostThreadId.store(m_nThreadID);
    }
    if (!bWait)
        return true;
    const DWORD dwResult = WaitForSingleObject(m_hStarted, WAIT_LIMIT_MS);
    if (dwResult != WAIT_OBJECT_0) {
        TraceError(u"Failed to start thread '%s' (result %lu, error %lu).", GetName(), dwResult, GetLastError());
        return false;
    }
    Sleep(100);
    return true;
}

bool CWinThreadEx::Stop(bool bWait)
{
    ResetEvent(m_hStopped);
    SetEvent(m_hStopRequest);  // a handler waiting for something outside gives up
    SetEvent(m_hRun);  // a paused worker wakes and can end
    ResetEvent(m_hSuspended);
    // A thread that is still starting counts as running here: a stop must not be lost while it starts.
    CSyncHandle hThread = GetLiveThreadHandle();
    if (hThread.IsNull()) {
        // A worker that ended by itself may still be leaving its end (its locks, its loop); a waiting stop
        // returns only once it is out, so that its owner may destroy it. The handle is signalled then.
        if (bWait && !m_bAutoDelete && !m_hThread.IsNull() && GetCurrentThreadId() != m_nThreadID)
            WaitForSingleObject(m_hThread, WAIT_LIMIT_MS);
        return true;
    }
    PostRangeMessage(WM_QUIT, 0, 0);
    if (!bWait)
        return true;
    const DWORD dwResult = WaitForSingleObject(hThread, WAIT_LIMIT_MS);
    if (dwResult != WAIT_OBJECT_0) {
        TraceError(u"Failed to stop thread '%s' (result %lu, error %lu).", GetName(), dwResult, GetLastError());
        return false;
    }
    return true;
}

bool CWinThreadEx::IsStopRequested() { return WaitForSingleObject(m_hStopRequest, 0) == WAIT_OBJECT_0; }

bool CWinThreadEx::WaitForStopRequest(DWORD dwMilliseconds)
{
    CWinThreadEx* pWorker = t_pCurrentWorker;
    if (!pWorker) {
        Sleep(dwMilliseconds);
        return false;
    }
    // Under a test clock the wait lets its time pass at once, as Sleep does there, so that code that waits
    // in steps runs through them; a stop asked for before or meanwhile is still seen.
    if (clockwait::IsTestClockActive()) {
        if (pWorker->IsStopRequested()) return true;
        Sleep(dwMilliseconds);
        return pWorker->IsStopRequested();
    }
    return WaitForSingleObject(pWorker->m_hStopRequest, dwMilliseconds) == WAIT_OBJECT_0;
}

void CWinThreadEx::Wake()
{
    if (!IsRunning()) {
        Start(true);
        return;
    }
    if (m_nInitialMsg != 0)
        PostRangeMessage(m_nInitialMsg, 0, 0);
}

bool CWinThreadEx::WaitForSuspended(const char16_t* pszFunction)
{
    if (CUtilities::WaitForObjectWithMessages(m_hSuspended, WAIT_LIMIT_MS / 1000))
        return true;
    TraceError(u"%s: Timeout expired while waiting on suspended state for thread '%s'.", pszFunction, GetName());
    return false;
}

bool CWinThreadEx::Suspend()
{
    if (IsSuspended())
        return true;
    if (CAppLog* pLog = GetAppLog())
        pLog->LogDebug(2, u"Thread %u suspending: %s", m_dwPostThreadId.load(), GetName());
    ResetEvent(m_hSuspended);
    if (!ResetEvent(m_hRun))
        return false;
    if (IsRunning()) {
        // The null message wakes the loop, which then parks at its pause point. The worker itself cannot
        // wait for that: it parks before its next message.
        PostRangeMessage(WM_NULL, 0, 0);
        if (GetCurrentThreadId() != m_dwPostThreadId.load())
            WaitForSuspended(u"CWinThreadEx::Suspend");
    } else {
        SetEvent(m_hSuspended);
    }
    if (CAppLog* pLog = GetAppLog())
        pLog->LogDebug(2, u"Thread %u suspended: %s", m_dwPostThreadId.load(), GetName());
    return true;
}

bool CWinThreadEx::Resume()
{
    if (!SetEvent(m_hRun))
        return false;
    if (CAppLog* pLog = GetAppLog())
        pLog->LogDebug(2, u"Thread %u resuming: %s", GetCurrentThreadId(), GetName());
    // At once, not when the worker wakes: a send made right after the resume must not read the parked
    // worker as paused and give up.
    ResetEvent(m_hSuspended);
    return true;
}

bool CWinThreadEx::IsSuspended()
{
    if (GetCurrentThreadId() == m_dwPostThreadId.load())
        return false;
    if (WaitForSingleObject(m_hRun, 0) == WAIT_OBJECT_0)
        return false;
    if (IsRunning())
        WaitForSuspended(u"CWinThreadEx::IsSuspended");
    return true;
}

CString CWinThreadEx::GetName()
{
    CSingleLock lock(&m_csName, TRUE);
    if (m_strName.IsEmpty())
        GetThreadName();
    return m_strName;
}

void CWinThreadEx::SetName(const CString& strName)
{
    CSingleLock lock(&m_csName, TRUE);
    m_strName = strName;
    const DWORD dwThreadId = GetCurrentThreadId();
    if (dwThreadId == m_dwPostThreadId.load())
        SetThreadName(dwThreadId, u"%s", m_strName);
}

BOOL CWinThreadEx::PostRangeMessage(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    if (!IsOwnMessage(nMsg))
        return QueueMessage(nMsg, wParam, lParam);
    auto* pEnvelope = new CMessageEnvelope{GetTickCount64(), wParam, lParam};
    return QueueMessage(nMsg, reinterpret_cast<WPARAM>(pEnvelope), 0);
}

bool CWinThreadEx::SendRangeMessage(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    return SendRangeMessageTimeout(nMsg, wParam, lParam, NO_DEADLINE) == 0;
}

DWORD CWinThreadEx::SendRangeMessageTimeout(UINT nMsg, WPARAM wParam, LPARAM lParam, DWORD dwSeconds)
{
    if (!IsOwnMessage(nMsg)) {
        ASSERT(!"SendRangeMessageTimeout with a message outside the band");
        return static_cast<DWORD>(QueueMessage(nMsg, wParam, lParam));
    }
    // Its end tells a sender whose message was dropped with the thread's queue that it will never run.
    CSyncHandle hThread = GetLiveThreadHandle();
    auto* pEnvelope = new CMessageEnvelope{GetTickCount64(), wParam, lParam};
    CSyncHandle hEvent = CreateEvent(TRUE, FALSE);
    if (hEvent.IsNull()) {
        delete pEnvelope;
        return ERROR_UNIDENTIFIED_ERROR;
    }
    // The worker signals and frees its own handle of the event; a dropped message is freed by the dropper.
    auto* pWorkerEvent = new CSyncHandle(DuplicateHandle(hEvent));
    if (!QueueMessage(nMsg, reinterpret_cast<WPARAM>(pEnvelope), reinterpret_cast<LPARAM>(pWorkerEvent)))
        return ERROR_UNIDENTIFIED_ERROR;

    const ULONGLONG nDeadline = dwSeconds == NO_DEADLINE ? 0 : GetTickCount64() + dwSeconds * 1000ULL;
    const CSyncHandle arrHandles[] = {hEvent, m_hSuspended, hThread};
    const DWORD nHandles = hThread.IsNull() ? 2 : 3;
    for (;;) {
        DWORD dwWait = 1000;
        if (dwSeconds != NO_DEADLINE) {
            const ULONGLONG nNow = GetTickCount64();
            if (nNow >= nDeadline) {
                TraceError(u"Timeout of %lu000 ms expired while waiting for message %s to complete on thread '%s'.",
                           dwSeconds, FormatMessageId(nMsg), GetName());
                return ERROR_TIMEOUT;
            }
            if (nDeadline - nNow < dwWait)
                dwWait = static_cast<DWORD>(nDeadline - nNow);
        }
        const DWORD dwResult = WaitForSendHandles(arrHandles, nHandles, dwWait);
        if (dwResult == WAIT_OBJECT_0)
            return 0;
        if (dwResult == WAIT_OBJECT_0 + 1)
            return ERROR_CANCELLED;
        if (dwResult == WAIT_OBJECT_0 + 2)
            return WaitForSingleObject(hEvent, 0) == WAIT_OBJECT_0 ? 0 : ERROR_CANCELLED;
    }
}

bool CWinThreadEx::PostToThread(UINT nMsg, WPARAM wParam, LPARAM lParam, DWORD& dwError)
{
    const DWORD dwThreadId = m_dwPostThreadId.load();
    if (dwThreadId == 0) {
        dwError = ERROR_INVALID_THREAD_ID;
        return false;
    }
    if (::PostThreadMessage(dwThreadId, nMsg, wParam, lParam))
        return true;
    dwError = GetLastError();
    return false;
}

void CWinThreadEx::ReleaseDropped(UINT nMsg, WPARAM wParam, LPARAM lParam, bool bNotify)
{
    if (!IsOwnMessage(nMsg) || wParam == 0) {
        if (bNotify && nMsg >= WM_USER)  // not the loop's own (WM_NULL, WM_QUIT, readiness)
            OnMessageDropped(nMsg, wParam, lParam);
        return;
    }
    auto* pEnvelope = reinterpret_cast<CMessageEnvelope*>(wParam);
    if (bNotify)
        OnMessageDropped(nMsg, pEnvelope->m_wParam, pEnvelope->m_lParam);
    delete pEnvelope;
    delete reinterpret_cast<CSyncHandle*>(lParam);
}

BOOL CWinThreadEx::QueueMessage(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    const bool bDrain = m_bBackupInUse.load(std::memory_order_acquire);
    if (!bDrain) {
        DWORD dwError = 0;
        if (PostToThread(nMsg, wParam, lParam, dwError))
            return TRUE;
        if (dwError != ERROR_NOT_ENOUGH_QUOTA) {
            TraceError(u"Failed to post message %s for thread '%s'. Error: %ld.", FormatMessageId(nMsg), GetName(),
                       dwError);
            ReleaseDropped(nMsg, wParam, lParam);
            return FALSE;
        }
    }

    // Behind the messages already held, in order; while draining, as many as the thread's queue takes.
    bool bOverflowStarted = false;
    bool bCleared = false;
    CThreadMessage* pDropped = nullptr;
    DWORD dwDropError = 0;
    {
        CSingleLock lock(&m_csBackup, TRUE);
        const bool bWasInUse = m_bBackupInUse.load(std::memory_order_relaxed);
        m_backupQueue.push_back(new CThreadMessage{nMsg, wParam, lParam});
        while (bDrain && !m_backupQueue.empty()) {
            CThreadMessage* pHead = m_backupQueue.front();
            DWORD dwError = 0;
            if (!PostToThread(pHead->m_nMsg, pHead->m_wParam, pHead->m_lParam, dwError)) {
                if (dwError != ERROR_NOT_ENOUGH_QUOTA) {
                    m_backupQueue.pop_front();
                    pDropped = pHead;
                    dwDropError = dwError;
                }
                break;
            }
            m_backupQueue.pop_front();
            delete pHead;
        }
        if (m_backupQueue.empty()) {
            m_bBackupInUse.store(false, std::memory_order_release);
            bCleared = bWasInUse;
        } else if (!bWasInUse) {
            m_bBackupInUse.store(true, std::memory_order_release);
            bOverflowStarted = true;
        }
    }

    if (bOverflowStarted) {
        SetThreadPriority(THREAD_PRIORITY_HIGHEST);
        TraceDebug(u"Message queue full for thread '%s'. Using backup queue.", GetName());
        // The worker may have emptied its queue and gone to sleep since the refused post: without a
        // wake-up the backup queue would wait for the next post. Refused too: the worker is still busy
        // and will go idle, and drain, later.
        DWORD dwIgnored = 0;
        PostToThread(WM_NULL, 0, 0, dwIgnored);
    }
    if (pDropped) {
        TraceError(u"Failed to post message %s for thread '%s'. Error: %ld.", FormatMessageId(pDropped->m_nMsg),
                   GetName(), dwDropError);
        ReleaseDropped(pDropped->m_nMsg, pDropped->m_wParam, pDropped->m_lParam);
        delete pDropped;
        return FALSE;
    }
    if (bCleared)
        TraceDebug(u"Backup queue cleared for thread '%s'.", GetName());
    return TRUE;
}

void CWinThreadEx::FreeBackupQueue()
{
    CSingleLock lock(&m_csBackup, TRUE);
    for (CThreadMessage* pMessage : m_backupQueue) {
        ReleaseDropped(pMessage->m_nMsg, pMessage->m_wParam, pMessage->m_lParam, false);
        delete pMessage;
    }
    m_backupQueue.clear();
    m_bBackupInUse.store(false);
}

BOOL CWinThreadEx::InitInstance() { return InitThread(m_nInitialMsg, 0, 0); }

BOOL CWinThreadEx::InitThread(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    const DWORD dwThreadId = GetCurrentThreadId();
    m_dwPostThreadId.store(dwThreadId);
    t_pCurrentWorker = this;
    const CString strName = GetName();
    SetThreadName(dwThreadId, u"%s", strName);
    GetMonitoringApi().RegisterThread(strName);
    {
        CSingleLock lock(&m_csState, TRUE);
        m_bRunning = true;
    }
    if (nMsg != 0)
        PostRangeMessage(nMsg, wParam, lParam);
    SetEvent(m_hStarted);
    return TRUE;
}

BOOL CWinThreadEx::PreTranslateMessage(MSG& msg)
{
    CMonitoringApi& monitoring = GetMonitoringApi();
    if (WaitForSingleObject(m_hRun, 0) != WAIT_OBJECT_0) {
        monitoring.SetThreadStatus(CMonitoringApi::ThreadStatusSuspended);
        SetEvent(m_hSuspended);
        WaitForSingleObject(m_hRun, INFINITE);
        ResetEvent(m_hSuspended);
    }
    monitoring.SetThreadStatus(CMonitoringApi::ThreadStatusActive);
    if (!IsOwnMessage(msg.message)) {
        const BOOL bResult = CWinThread::PreTranslateMessage(msg);
        monitoring.SetThreadStatus(CMonitoringApi::ThreadStatusIdle);
        return bResult;
    }
    HandleOwnMessage(msg);
    monitoring.SetThreadStatus(CMonitoringApi::ThreadStatusIdle);
    return TRUE;
}

void CWinThreadEx::HandleOwnMessage(MSG& msg)
{
    auto* pEnvelope = reinterpret_cast<CMessageEnvelope*>(msg.wParam);
    CSyncHandle* pDoneEvent = pEnvelope ? reinterpret_cast<CSyncHandle*>(msg.lParam) : nullptr;
    const ULONGLONG nLimit = CWinThreadExSettings::GetSlowProcessingWarningTime();
    if (pEnvelope) {
        msg.wParam = pEnvelope->m_wParam;
        msg.lParam = pEnvelope->m_lParam;
        const ULONGLONG nWaited = GetTickCount64() - pEnvelope->m_nPostTime;
        if (nWaited > nLimit)
            TraceDebug(u"Thread '%s': %llu ms passed since message %s was posted", GetName(), nWaited,
                       FormatMessageId(msg.message));
    }

    const UINT nMsg = msg.message;
    try {
        const ULONGLONG nStart = GetTickCount64();
        CWinThread::PreTranslateMessage(msg);
        const ULONGLONG nTaken = GetTickCount64() - nStart;
        if (nTaken > nLimit) {
            // Formatted in one go: a name with a percent sign must not become part of a format.
            CString strLine;
            strLine.Format(u"Thread '%s': Processing message %s takes %u ms", GetName(), FormatMessageId(nMsg),
                           static_cast<UINT>(nTaken));
            if (CAppLog* pLog = GetAppLog())
                pLog->LogDebug(1, u"%s", strLine);
            TRACE(u"%s\n", strLine);
        }
    } catch (const _com_error& e) {
        TraceError(u"Thread '%s': Error when handling message %s: Code %X - [%s] %s", GetName(), FormatMessageId(nMsg),
                   static_cast<DWORD>(e.Error()), e.Source(), e.Description());
    } catch (const CDBExceptionBase& e) {
        TraceError(u"Thread '%s': Error when handling message %s: %s", GetName(), FormatMessageId(nMsg),
                   e.m_strError.Left(255));
    } catch (const CFileException& e) {
        TraceError(u"Thread '%s': Error when handling message %s: %s", GetName(), FormatMessageId(nMsg),
                   e.GetErrorMessage().Left(255));
    } catch (const std::exception& e) {
        TraceError(u"Thread '%s': Error when handling message %s:\r\n\tSource: %s\r\n\tDetails: %s", GetName(),
                   FormatMessageId(nMsg), TypeNameOf(e), CString::FromUtf8(e.what()));
    } catch (...) {
        TraceError(u"Thread '%s': Error when handling message %s", GetName(), FormatMessageId(nMsg));
    }

    if (pDoneEvent) {
        SetEvent(*pDoneEvent);
        delete pDoneEvent;
    }
    delete pEnvelope;
}

BOOL CWinThreadEx::OnIdle(LONG lCount)
{
    CWinThread::OnIdle(lCount);
    if (m_bBackupInUse.load(std::memory_order_acquire)) {
        SetThreadPriority(THREAD_PRIORITY_NORMAL);
        // Goes behind the held messages and moves as many of them as the queue takes.
        PostRangeMessage(WM_NULL, 0, 0);
    }
    GetMonitoringApi().SetThreadStatus(CMonitoringApi::ThreadStatusIdle);
    return FALSE;
}

int CWinThreadEx::ExitInstance()
{
    CSingleLock lockStart(&m_csStart, TRUE);
    if (void (*pfnRelease)() = g_pfnReleaseThreadSurveyData.load())
        pfnRelease();
    {
        CSingleLock lock(&m_csState, TRUE);
        m_bRunning = false;
        ResetEvent(m_hStarted);
        SetEvent(m_hStopped);
        SetEvent(m_hRun);
        ResetEvent(m_hSuspended);
    }
    // Messages posted after WM_QUIT will never run: close the queue now and free what they carry. Their
    // synchronous senders learn it from the end of the thread.
    std::vector<MSG> arrDropped;
    GetCurrentEventLoop()->Close(&arrDropped);
    m_dwPostThreadId.store(0);
    for (const MSG& msg : arrDropped)
        ReleaseDropped(msg.message, msg.wParam, msg.lParam);

    const DWORD dwThreadId = GetCurrentThreadId();
    t_pCurrentWorker = nullptr;
    SetThreadName(dwThreadId, u"");
    GetMonitoringApi().UnregisterThread();
    {
        // m_hThread stays: the base signals it only after Delete, so an owner that waits on it before freeing
        // the object frees it after the thread has let go of it; the next Start replaces it.
        CSingleLock lock(&m_csState, TRUE);
        m_hLiveThread.Close();
    }
    return CWinThread::ExitInstance();
}

void CWinThreadEx::TraceDebugV(LPCTSTR pszFormat, CFormatArgs args)
{
    CAppLog* pLog = GetAppLog();
    if (!pLog || pLog->GetDebugLevel() <= 0)
        return;
    CString strText;
    strText.FormatV(pszFormat, args);
    pLog->WriteLogLine(strText, LOG_LEVEL_DEBUG1);
}

void CWinThreadEx::TraceErrorV(LPCTSTR pszFormat, CFormatArgs args)
{
    CAppLog* pLog = GetAppLog();
    if (!pLog)
        return;
    CString strText;
    strText.FormatV(pszFormat, args);
    pLog->WriteLogLine(strText, LOG_LEVEL_ERROR);
}
