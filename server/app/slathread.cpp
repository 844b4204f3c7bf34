/*
 * Runs a self-renewing loop on one thread: WM_SLA_CYCLE starts the first cycle, and each cycle
 * ends by setting the timer whose message starts the next. A cycle offers a turn to the SLA pass
 * and, while the setting allows it, to the web server activation; both return at once until their
 * own due time. In a pass the figures go from the stored procedures into a map, from there into an
 * edit of the SLA, and then as text to the main thread.
 */
#include "server/app/slathread.h"

#include <atomic>
#include <map>

#include "infra/log/applog.h"
#include "model/core/mainthreadmessages.h"
#include "model/core/qxsharedapp.h"
#include "model/groups/inboundgroup.h"
#include "model/groups/webserver.h"
#include "model/registry/lfobjectedit.h"
#include "model/rights/sla.h"
#include "model/settings/databaseconnectionconfiguration.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "platform/timeutil.h"
#include "server/base/runtimelinks.h"
#include "server/base/serverservices.h"
#include "server/base/stopsignal.h"
#include "server/stats/statstorefactory.h"
#include "server/stats/statvirtual.h"

namespace {

// Process-wide, like the web servers it paces: seconds since 1970 of the next activation.
std::atomic<LONG> g_nNextWebServerActivation{0};

LONG Now()
{
    return static_cast<LONG>(GetWallClockSeconds());
}

std::unique_ptr<CStatVirtual> MakeStore()
{
    const std::shared_ptr<const CDatabaseConnectionConfiguration> pConfiguration =
        CDatabaseConnectionConfiguration::GetObject(CDatabaseConnectionConfiguration::type_statistics);
    // The flag is true in two cases: there is no configuration, or it has a reports string. The
    // null test has to come first, as the second half uses the pointer.
    return MakeStatStore(!pConfiguration || !pConfiguration->GetConnectionStringReports().IsEmpty());
}

}  // namespace

CSLAStatDb::CSLAStatDb() : m_pStore(MakeStore()) {}

CSLAStatDb::CSLAStatDb(std::unique_ptr<CStatVirtual> pStore) : m_pStore(std::move(pStore)) {}

CSLAStatDb::~CSLAStatDb() = default;

int CSLAStatDb::RunProcedure(const CString& strCall)
{
    return m_pStore ? m_pStore->RunStoredProcedure(strCall) : 0;
}

CSLAThread::CSLAThread() : CWinThreadEx(WM_SLA_CYCLE, WM_SLA_CYCLE, WM_SLA_CYCLE)
{
    // The object must outlive its thread, since Stop still works with it; whoever created it
    // destroys it.
    m_bAutoDelete = FALSE;
}

CSLAThread::CSLAThread(std::unique_ptr<CStatVirtual> pStore)
    : CWinThreadEx(WM_SLA_CYCLE, WM_SLA_CYCLE, WM_SLA_CYCLE), m_db(std::move(pStore))
{
    m_bAutoDelete = FALSE;
}

CSLAThread::~CSLAThread() = default;

void CSLAThread::GetThreadName()
{
    m_strName = u"SLA thread";
}

void CSLAThread::Stop()
{
    // The handle is taken before WM_QUIT is posted, so the wait does not depend on the member
    // while the thread ends.
    CSyncHandle hThread = m_hThread;
    // Behind the cycle in progress: the pass it runs is finished first.
    if (IsRunning() && PostRangeMessage(WM_QUIT, 0, 0)) WaitForSingleObject(hThread, INFINITE);
}

BOOL CSLAThread::OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    switch (nMsg) {
    case WM_SLA_CYCLE:
        m_bWebRetry = CSettings::GetBool(GS_WEB_TRY_TO_KEEP_TEVRAEXT_RUNNING_AUTOMATICALLY);
        // Zero makes the first pass due at once, whatever an earlier run left here.
        m_nNextRunTime = 0;
        m_nCycle = 0;
        OnCycle();
        return TRUE;
    case WM_TIMER:
        // A timer message with another id is swallowed without starting a cycle. The timer is
        // killed before OnCycle because that sets a new one; left alive, it would keep firing
        // beside it.
        if (m_nTimer != 0 && static_cast<UINT_PTR>(wParam) == m_nTimer) {
            ::KillTimer(m_nTimer);
            m_nTimer = 0;
            OnCycle();
        }
        return TRUE;
    default:
        return CWinThreadEx::OnThreadMessage(nMsg, wParam, lParam);
    }
}

void CSLAThread::OnCycle()
{
    CalculateSLAs();
    if (m_bWebRetry) ActivateWebServers();
    // True at counts 0, 240, 480 and so on: 240 waits of 260 ms are 62.4 seconds, plus the time
    // the work takes. The value read here counts from the next cycle on.
    if (m_nCycle % WEB_SETTING_CYCLES == 0)
        m_bWebRetry = CSettings::GetBool(GS_WEB_TRY_TO_KEEP_TEVRAEXT_RUNNING_AUTOMATICALLY);
    ++m_nCycle;
    // Set only after the work, so cycles never overlap, however long a pass takes.
    m_nTimer = ::SetTimer(0, CYCLE_MS);
}

int CSLAThread::ExitInstance()
{
    if (m_nTimer) ::KillTimer(m_nTimer);
    m_nTimer = 0;
    return CWinThreadEx::ExitInstance();
}

void CSLAThread::CalculateSLAs()
{
    const IStopSignal* pStop = ServerServices().pStopSignal.load();
    // A missing stop signal counts as stopping. The signal is tested only here, so a pass once
    // begun runs through all SLAs.
    if (!pStop || pStop->IsStopRequested() || Now() < m_nNextRunTime) return;
    const LONG nStart = Now();
    CSLA::Loop slas(false);
    while (slas.HasNext()) {
        const std::shared_ptr<const CSLA> pSla = slas.GetNext();
        if (!pSla || pSla->GetStoredProcedure().IsEmpty()) continue;
        CLFObjectEdit<CSLA> edit(pSla);
        // Results by group id, 0 being all agents. They are gathered before the edit, so a
        // repeated save reuses them instead of running the procedures again.
        std::map<LONG, int> mapResults;
        CString strCall;
        strCall.Format(u"{call dbo.%s(0)}", pSla->GetStoredProcedure());
        mapResults[0] = m_db.RunProcedure(strCall);
        CInboundGroup::Loop groups(false);
        while (groups.HasNext()) {
            const std::shared_ptr<const CInboundGroup> pGroup = groups.GetNext();
            if (!pGroup) continue;
            strCall.Format(u"{call dbo.%s(%ld)}", pSla->GetStoredProcedure(), pGroup->GetId());
            mapResults[pGroup->GetId()] = m_db.RunProcedure(strCall);
        }
        // A failed save holds a fresh copy of the version published meanwhile: the values go into it. The
        // text is the published copy's, taken before the handle moves on.
        auto pText = new CString;
        do {
            for (const auto& [nGroupId, nValue] : mapResults) edit->SetSlaValue(nGroupId, nValue);
            *pText = edit->GetSlaValuesText();
        } while (!edit.Save(false));
        // The main thread owns the text once the message is posted; if posting fails, it is still
        // ours to delete.
        if (!PostToMainThread(WM_MAIN_SLA_RESULT, static_cast<WPARAM>(pSla->GetId()), reinterpret_cast<LPARAM>(pText)))
            delete pText;
    }
    const IRuntimeLinks* pLinks = ServerServices().pRuntimeLinks.load();
    if (ISLAView* pView = pLinks ? pLinks->GetSLAView() : nullptr) pView->Refresh();
    const LONG nEnd = Now();
    const LONG nRate = CSettings::GetInt(GS_SLA_REFRESH_RATE);
    // The rate is in milliseconds and counts from the end of the pass: 15000 gives 15 seconds,
    // 1999 gives 1.
    m_nNextRunTime = nEnd + nRate / 1000;
    const LONG nDuration = nEnd - nStart;
    // With a rate of 10000 and a pass of 25 seconds, 10 < 25 holds and the next pass starts 25
    // seconds after this one ended. Only this run time moves; the setting keeps its value.
    if (nRate / 1000 < nDuration) {
        if (CAppLog* pLog = GetAppLog())
            pLog->LogWarning(u"SLA Calculation needs %ld sec. This time is higher then the SLA refresh rate. The "
                             u"refresh rate will be adjusted from %ld to %ld.",
                             nDuration, nRate, nDuration * 1000);
        m_nNextRunTime = nEnd + nDuration;
    }
}

void CSLAThread::ActivateWebServers()
{
    const LONG nNow = Now();
    if (nNow < g_nNextWebServerActivation.load()) return;
    // Set before the attempt, so the minute counts from its start and not from its end.
    g_nNextWebServerActivation = nNow + WEB_RETRY_SECONDS;
    CWebServer::TryActivateAll();
}
