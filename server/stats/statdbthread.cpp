#include "server/stats/statdbthread.h"

#include <utility>

#include "infra/log/applog.h"
#include "model/alarms/alarm.h"
#include "platform/lasterror.h"
#include "platform/timeutil.h"
#include "server/stats/statdb.h"
#include "server/stats/statmessages.h"

namespace {

constexpr DWORD FIXED_RECONNECT_MS = 60000;
constexpr DWORD ONE_SECOND_RECONNECT_MS = 1000;
constexpr int QUERY_RETRIES = 6;

} // namespace

CStatDBThread::CStatDBThread() : CStatDBThread(CStatDbFactory{}) {}

CStatDBThread::CStatDBThread(CStatDbFactory fnMakeDb)
    : CWinThreadEx(WM_STAT_FIRST, WM_STAT_LAST, WM_STAT_INITIALIZE), m_fnMakeDb(std::move(fnMakeDb))
{
    m_bAutoDelete = FALSE;
    if (!m_fnMakeDb) m_fnMakeDb = [] { return std::make_unique<CStatDb>(); };
}

CStatDBThread::~CStatDBThread() = default;

bool CStatDBThread::IsRetryableError(LONG nHResult)
{
    switch (static_cast<ULONG>(nHResult)) {
    case 0x80040E14u: // errors in the command
    case 0x80040E2Fu: // integrity violation
    case 0x80040E37u: // no such table
    case 0x80040E57u: // data overflow
    // An operation the store does not support fails the same way every time.
    case static_cast<ULONG>(E_NOTIMPL):
        return false;
    default:
        return true;
    }
}

void CStatDBThread::ReconnectStatDb(DWORD nSleepMs)
{
    m_pStatDb.reset();
    if (nSleepMs != 0) Sleep(nSleepMs);
    m_pStatDb = m_fnMakeDb();
    if (m_pStatDb) m_pStatDb->SetStatisticTableNamesWithXmlColumn(m_lstXmlTables);
}

bool CStatDBThread::RunStatOperation(ERetry eForm, const std::function<bool(CStatDb&)>& fnOperation)
{
    if (!m_pStatDb) ReconnectStatDb(0);
    if (!m_pStatDb) return false;
    auto attempt = [&] { return fnOperation(*m_pStatDb); };
    auto unsupported = [&] { return m_pStatDb->GetLastErrorCode() == static_cast<LONG>(E_NOTIMPL); };

    switch (eForm) {
    case ERetry::Full:
    case ERetry::Bounded: {
        // The full form tries a connection-class failure again for as long as it lasts, not m_nRetryCount
        // times: the writer must not lose a record while the database is away (the store logs each failed
        // attempt). The bounded form keeps the count, for a sender that waits for the answer, and so does the
        // full form once the server stops.
        for (int nAttempt = 0; !attempt(); ++nAttempt) {
            LONG nCode = m_pStatDb->GetLastErrorCode();
            if (!IsRetryableError(nCode)) {
                if (nCode != 0 && nCode != static_cast<LONG>(E_NOTIMPL)) {
                    if (CAppLog* pLog = GetAppLog()) pLog->LogError(u"%s", m_pStatDb->GetLastErrorText());
                    ReconnectStatDb(0);
                }
                return false;
            }
            ReconnectStatDb(static_cast<DWORD>(m_nReconnectDelay));
            if ((eForm == ERetry::Bounded || m_bStopping.load()) && nAttempt >= m_nRetryCount) return false;
        }
        return true;
    }
    case ERetry::Fixed:
        if (attempt()) return true;
        for (int n = 0; n < m_nRetryCount && !unsupported(); ++n) {
            ReconnectStatDb(FIXED_RECONNECT_MS);
            if (attempt()) return true;
        }
        return false;
    case ERetry::OnceAfterOneSecond:
        if (attempt()) return true;
        if (!unsupported()) ReconnectStatDb(ONE_SECOND_RECONNECT_MS);
        return false;
    case ERetry::OnceAtOnce:
        if (attempt()) return true;
        if (!unsupported()) ReconnectStatDb(0);
        return false;
    case ERetry::Once:
        return attempt();
    case ERetry::Query:
        if (attempt()) return true;
        for (int n = 0; n < QUERY_RETRIES && !unsupported(); ++n) {
            ReconnectStatDb(0);
            if (attempt()) return true;
        }
        return false;
    }
    return false;
}

BOOL CStatDBThread::InitInstance()
{
    // There is no COM to initialise here; the base posts the initialisation as the first message.
    return CWinThreadEx::InitInstance();
}

BOOL CStatDBThread::OnIdle(LONG lCount)
{
    CWinThreadEx::OnIdle(lCount);
    if (m_nCloseTimer == 0) m_nCloseTimer = ::SetTimer(0, CLOSE_TIMER_MS);
    if (m_nQuitTimer == 0) m_nQuitTimer = ::SetTimer(0, QUIT_TIMER_MS);
    return FALSE;
}

BOOL CStatDBThread::PreTranslateMessage(MSG& msg)
{
    // Every message of the band restarts the idle countdown.
    if (msg.message >= m_nFirstMsg && msg.message <= m_nLastMsg) KillIdleTimers();
    return CWinThreadEx::PreTranslateMessage(msg);
}

BOOL CStatDBThread::OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    if (nMsg == WM_TIMER) {
        OnTimer(static_cast<UINT_PTR>(wParam));
        return TRUE;
    }
    if (nMsg == WM_STAT_INITIALIZE) {
        OnInitialize();
        return TRUE;
    }
    if (DispatchStatMessage(nMsg, wParam, lParam)) return TRUE;
    return CWinThreadEx::OnThreadMessage(nMsg, wParam, lParam);
}

int CStatDBThread::ExitInstance()
{
    KillIdleTimers();
    if (m_pStatDb) m_pStatDb->Close();
    m_bEnding = true;
    // The base hands every message still queued behind WM_QUIT to OnMessageDropped, which writes it.
    const int nResult = CWinThreadEx::ExitInstance();
    m_bEnding = false;
    return nResult;
}

void CStatDBThread::OnMessageDropped(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    // A post that failed off the thread leaves its records with the poster, who is told so. A message
    // that was queued behind the idle WM_QUIT is written here, on the thread, before it ends: its poster
    // has given it up. A dropped 1072 is the exception: its sender learns of the failure and keeps the
    // alarm (and stops waiting once the thread has ended, so its Id must not be written then).
    if (GetCurrentThreadId() != m_nThreadID || !m_bEnding) return;
    if (nMsg == WM_STAT_SAVE_ALARM_1072 || nMsg == WM_STAT_INITIALIZE) return;
    if (!DispatchStatMessage(nMsg, wParam, lParam)) return;
    if (m_pStatDb) m_pStatDb->Close();
}

void CStatDBThread::KillIdleTimers()
{
    if (m_nCloseTimer != 0) ::KillTimer(m_nCloseTimer);
    if (m_nQuitTimer != 0) ::KillTimer(m_nQuitTimer);
    m_nCloseTimer = 0;
    m_nQuitTimer = 0;
}

void CStatDBThread::OnTimer(UINT_PTR nIdEvent)
{
    if (nIdEvent == 0) return;
    if (nIdEvent == m_nCloseTimer) {
        ::KillTimer(m_nCloseTimer);
        m_nCloseTimer = 0;
        if (m_pStatDb) m_pStatDb->Close();
    } else if (nIdEvent == m_nQuitTimer) {
        ::KillTimer(m_nQuitTimer);
        m_nQuitTimer = 0;
        PostRangeMessage(WM_QUIT, 0, 0);
    }
}

void CStatDBThread::OnInitialize()
{
    ReconnectStatDb(0);
    if (!m_pStatDb) return;
    CAppLog* pLog = GetAppLog();
    auto trace = [pLog](LPCTSTR pszLine) {
        if (pLog) pLog->LogDebug(3, u"%s", CString(pszLine));
    };
    // The script runs at most once per initialisation, whichever check asks first.
    bool bScriptRun = false;
    auto verify = [&](bool (CStatDb::*pfnCheck)()) {
        while (!((*m_pStatDb).*pfnCheck)() && !bScriptRun) {
            m_pStatDb->RunCreateAndCheckScript();
            bScriptRun = true;
            ReconnectStatDb(0);
            if (!m_pStatDb) return;
        }
    };
    trace(u"Initialize statistics thread - verifying database");
    verify(&CStatDb::VerifyDatabase);
    if (!m_pStatDb) return;
    trace(u"Initialize statistics thread - verifying numbers table");
    verify(&CStatDb::VerifyCreateNumbersTable);
    if (!m_pStatDb) return;
    trace(u"Initialize statistics thread - verifying extra indexes");
    verify(&CStatDb::VerifyCreateIndexes);
    if (!m_pStatDb) return;
    trace(u"Initialize statistics thread - rebuilding indexes");
    m_pStatDb->RebuildIndexes();
    trace(u"Initialize statistics thread - creating views for tables with XML columns");
    if (!m_bViewsCreated) {
        m_pStatDb->FindStatisticTableNamesWithXmlColumn(m_lstXmlTables);
        m_pStatDb->SetStatisticTableNamesWithXmlColumn(m_lstXmlTables);
        m_pStatDb->VerifyCreateViewsForTableNamesWithXmlColumn();
        m_bViewsCreated = true;
    } else {
        m_pStatDb->SetStatisticTableNamesWithXmlColumn(m_lstXmlTables);
    }
    trace(u"Initialize statistics thread - DONE");
}
