#include "server/alarms/alarmoption.h"

#include <cmath>

#include "infra/log/applog.h"
#include "model/alarms/alarm.h"
#include "model/alarms/alarmclock.h"
#include "model/contacts/stattimer.h"
#include "model/core/stringtable.h"
#include "model/registry/lfobjectedit.h"

namespace {

void ReportNoStore()
{
    if (CAppLog* pLog = GetAppLog())
        pLog->LogError(u"%s: the alarm options cannot be saved", LoadStringText(IDS_CANNOT_OPEN_DATABASE).GetString());
}

}  // namespace

struct CAlarmOption::CServerCheck {
    std::atomic<LONG>& nAlarmId;
    std::unique_ptr<CStatTimer>& pTimer;
    LONG nCode;
    UINT nTitleId;
    CString strSource;
    bool bPostOnRaise;
    bool bPostOnRefresh;
    bool bPostOnClose;
};

CAlarmOption::CAlarmOption(CAlarmCentre& centre, CAlarmGeneralStoreFactory fnStore)
    : m_pCentre(&centre), m_fnStore(std::move(fnStore))
{
}

CAlarmOption::CAlarmOption(const CAlarmOption& other)
    : CAlarmOptionBase(other), CQelLockerObject(other), m_pCentre(other.m_pCentre), m_fnStore(other.m_fnStore)
{
}

CAlarmOption::~CAlarmOption() = default;

// ---- Option changes --------------------------------------------------------------------------------------

void CAlarmOption::SetFromString(const CString& strText)
{
    const CAlarmOptionBase before(*this);
    CAlarmOptionBase::SetFromString(strText);
    SaveRows(GetGeneralRows(&before));
}

void CAlarmOption::SaveRows(const std::vector<CAlarmGeneralRow>& rows)
{
    // A change of the options text opens its connection even when no entry changed.
    std::unique_ptr<IAlarmGeneralStore> pStore = m_fnStore ? m_fnStore() : nullptr;
    if (rows.empty())
        return;
    if (!pStore) {
        ReportNoStore();
        return;
    }
    // A failed row is reported by the store; the change stays in effect and the other rows are saved.
    for (const CAlarmGeneralRow& row : rows)
        pStore->SaveAlarmGeneral(row.m_nAlarmId, row.m_bOn, row.m_nValue, row.m_strName);
}

void CAlarmOption::SetPauseAlarm(LONG nPauseId, bool bEnabled, const COleDateTimeSpan& spanTime)
{
    bool bChanged = true;
    {
        CSingleLock lock(&m_csLock, TRUE);
        PauseAlarm entry;
        bChanged = !FindPauseAlarm(nPauseId, entry) || entry.m_bEnabled != bEnabled ||
                   !alarmtext::IsSameSpan(entry.m_spanThreshold, spanTime);
        CAlarmOptionBase::SetPauseAlarm(nPauseId, bEnabled, spanTime);
    }
    if (bChanged)
        SaveRows({MakePauseRow(nPauseId, bEnabled, spanTime)});
}

// ---- The pattern -----------------------------------------------------------------------------------------

LONG CAlarmOption::StoreNewAlarm(const std::shared_ptr<CAlarm>& pAlarm)
{
    // An Id of 0 names no row either: the writer leaves a new alarm's Id at 0 or less when it fails.
    const LONG nAlarmId = pAlarm->Store();
    if (nAlarmId <= 0)
        return -1;
    m_pCentre->AddAlarm(pAlarm, true);
    return nAlarmId;
}

bool CAlarmOption::ChangeStoredAlarm(LONG nAlarmId, const CFillAlarm& fnChange)
{
    CLFObjectEdit<CAlarm> edit(CAlarm::GetObject(nAlarmId, false));
    if (edit == nullptr)
        return false;
    // A conflicting save reloads the newest version; the change is made again on it.
    do {
        fnChange(*edit);
    } while (!edit.Save(false));
    return true;
}

bool CAlarmOption::WriteClosedAlarm(LONG nAlarmId)
{
    std::shared_ptr<const CAlarm> pAlarm = CAlarm::GetObject(nAlarmId, false);
    if (!pAlarm)
        return true;
    bool bHandedOver = false;
    pAlarm->PostUpdate(&bHandedOver);
    return bHandedOver;
}

void CAlarmOption::Evaluate(IOpenAlarms& owner, LONG nCode, bool bCondition, double dMeasure, ERefresh nRefresh,
                            const CFillAlarm& fnFill, CAlarmIdList& listNew)
{
    LONG nAlarmId = 0;
    const bool bOpen = owner.GetAlarmId(nCode, nAlarmId);
    if (!bCondition) {
        if (bOpen && WriteClosedAlarm(nAlarmId))
            owner.RemoveAlarmId(nCode);
        return;
    }
    if (!bOpen) {
        auto pAlarm = std::make_shared<CAlarm>();
        pAlarm->SetCode(nCode);
        fnFill(*pAlarm);
        pAlarm->SetTimeNow();
        nAlarmId = StoreNewAlarm(pAlarm);
        if (nAlarmId < 0)
            return;  // nothing recorded: the next round tries again
        owner.SetAlarmId(nCode, nAlarmId);
        listNew.push_back(nAlarmId);
    }
    if (nRefresh == REFRESH_VALUE) {
        if (!ChangeStoredAlarm(nAlarmId, [dMeasure](CAlarm& alarm) { alarm.SetValue(dMeasure); }))
            return;  // the registry no longer holds it; the map entry stays
    }
    m_pCentre->PostAlarmUpdate(nAlarmId);
}

void CAlarmOption::CheckTime(IOpenAlarms& owner, LONG nCode, const CStatTimer* pTimer, bool bCurrentPeriod,
                             const COleDateTimeSpan& spanThreshold, const CFillAlarm& fnFill, CAlarmIdList& listNew)
{
    const COleDateTime odtNow = GetAlarmTimeUtc();
    COleDateTimeSpan spanMeasured;
    bool bCondition = false;
    if (pTimer != nullptr && pTimer->IsRunning()) {
        spanMeasured = bCurrentPeriod ? pTimer->GetCurrentPeriodAt(odtNow) : pTimer->GetDurationAt(odtNow);
        bCondition = IsAlarmSpanLonger(spanMeasured, spanThreshold);
    }
    const double dSeconds = AlarmWholeSeconds(spanMeasured);
    const double dThreshold = AlarmWholeSeconds(spanThreshold);
    Evaluate(owner, nCode, bCondition, dSeconds, REFRESH_VALUE,
             [&](CAlarm& alarm) {
                 alarm.SetThreshold(dThreshold);
                 fnFill(alarm);
             },
             listNew);
}

// ---- Server-wide checks ----------------------------------------------------------------------------------

void CAlarmOption::CheckServer(const CServerCheck& check, bool bOn, bool bCondition, double dValue,
                               double dThreshold, CAlarmIdList& listNew)
{
    if (!bOn) {
        // Switched off: the open alarm is forgotten, not closed.
        check.nAlarmId = -1;
        check.pTimer.reset();
        return;
    }
    const COleDateTime odtNow = GetAlarmTimeUtc();
    if (!bCondition) {
        const LONG nAlarmId = check.nAlarmId;
        if (nAlarmId > 0) {
            if (!WriteClosedAlarm(nAlarmId))
                return;  // tried again in the next round
            if (check.bPostOnClose)
                m_pCentre->PostAlarmUpdate(nAlarmId);
        }
        check.nAlarmId = -1;
        check.pTimer.reset();
        return;
    }
    if (!check.pTimer) {
        check.pTimer = std::make_unique<CStatTimer>(odtNow);
        check.pTimer->SetRunning(true, check.pTimer->GetStartTime());
    }
    // The condition must have lasted the delay.
    if (IsAlarmSpanLonger(COleDateTimeSpan(0, 0, 0, SERVER_CHECK_DELAY_SECONDS), check.pTimer->GetDurationAt(odtNow)))
        return;
    auto refresh = [&](CAlarm& alarm) {
        alarm.SetDeleted(false);  // an alarm a supervisor deleted comes back while its cause lasts
        alarm.SetThreshold(dThreshold);
        alarm.SetTimeNow();
        alarm.SetValue(dValue);
    };
    if (check.nAlarmId < 1) {
        auto pAlarm = std::make_shared<CAlarm>();
        pAlarm->SetCode(check.nCode);
        pAlarm->SetName(LoadStringText(check.nTitleId));
        pAlarm->SetObjectId(-1);
        pAlarm->SetSource(check.strSource);
        // The inserted row gets the time and values the first refresh gives the registry's version.
        refresh(*pAlarm);
        const LONG nAlarmId = StoreNewAlarm(pAlarm);
        if (nAlarmId < 0)
            return;
        check.nAlarmId = nAlarmId;
        listNew.push_back(nAlarmId);
        if (check.bPostOnRaise)
            m_pCentre->PostAlarmUpdate(nAlarmId);
    }
    const LONG nAlarmId = check.nAlarmId;
    if (!ChangeStoredAlarm(nAlarmId, refresh))
        return;
    if (check.bPostOnRefresh)
        m_pCentre->PostAlarmUpdate(nAlarmId);
}

void CAlarmOption::CheckWebConnections(CAlarmIdList& listNew)
{
    const CServerCheck check{m_nWebAlarmId, m_pWebAlarmTimer, 80, IDS_ALARM_WEB_CONNECTIONS,
                             LoadStringText(IDS_ALARM_WEBLIVE), true, false, false};
    const bool bOn = IsAlarmOn(80);
    const LONG nThreshold = GetAlarmThreshold(80);
    const LONG nConnected = bOn ? m_pCentre->GetConnectedWebServerCount() : 0;
    CheckServer(check, bOn, nConnected < nThreshold, nConnected, nThreshold, listNew);
}

void CAlarmOption::CheckMemoryUsage(CAlarmIdList& listNew)
{
    const CServerCheck check{m_nMemoryAlarmId, m_pMemoryAlarmTimer, 91, IDS_ALARM_MEMORY,
                             LoadStringText(IDS_APP_TITLE), false, true, true};
    const bool bOn = IsAlarmOn(91);
    const LONG nThreshold = GetAlarmThreshold(91);
    const LONG nMegabytes = bOn ? m_pCentre->GetMemoryUsage() : 0;
    CheckServer(check, bOn, nMegabytes > nThreshold, nMegabytes, nThreshold, listNew);
}
