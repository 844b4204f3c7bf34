#include "server/stats/statdbthread.h"

#include <utility>

#include "infra/log/applog.h"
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
    case ERetry::Full: {
        // A connection-class failure is tried again for as long as it lasts, not m_nRetryCount times: the
        // writer must not lose a record while the database is away (the store logs each failed attempt).
        while (!attempt()) {
            LONG nCode = m_pStatDb->GetLastErrorCode();
            if (!IsRetryableError(nCode)) {
                if (nCode != 0 && nCode != static_cast<LONG>(E_NOTIMPL)) {
                    if (CAppLog* pLog = GetAppLog()) pLog->LogError(u"%s", m_pStatDb->GetLastErrorText());
                    ReconnectStatDb(0);
                }
                return false;
            }
            ReconnectStatDb(static_cast<DWORD>(m_nReconnectDelay));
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

// The thread's life cycle below is the least that runs messages: the writer's start-up checks, idle
// timers and shut-down arrive with the writer thread itself.
BOOL CStatDBThread::InitInstance() { return CWinThreadEx::InitInstance(); }

BOOL CStatDBThread::OnIdle(LONG lCount) { return CWinThreadEx::OnIdle(lCount); }

BOOL CStatDBThread::PreTranslateMessage(MSG& msg) { return CWinThreadEx::PreTranslateMessage(msg); }

BOOL CStatDBThread::OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    if (nMsg == WM_STAT_INITIALIZE) {
        OnInitialize();
        return TRUE;
    }
    if (DispatchStatMessage(nMsg, wParam, lParam)) return TRUE;
    return CWinThreadEx::OnThreadMessage(nMsg, wParam, lParam);
}

int CStatDBThread::ExitInstance() { return CWinThreadEx::ExitInstance(); }

void CStatDBThread::OnMessageDropped(UINT /*nMsg*/, WPARAM /*wParam*/, LPARAM /*lParam*/) {}

void CStatDBThread::OnInitialize() { ReconnectStatDb(0); }

void CStatDBThread::OnTimer(UINT_PTR /*nIdEvent*/) {}
