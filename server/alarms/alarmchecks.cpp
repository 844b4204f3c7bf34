// The periodic checks of the centre's objects: live calls with their legs, logged-on agents, inbound and
// outbound groups, e-mail boxes and inbound numbers, against the general thresholds and the objects' own.
#include <span>

#include "model/alarms/alarm.h"
#include "model/alarms/alarmclock.h"
#include "model/blocks/alarmsettingsowner.h"
#include "model/blocks/pausealarmsettingsowner.h"
#include "model/core/objecttype.h"
#include "model/core/stringtable.h"
#include "server/alarms/alarmoption.h"
#include "tevcmn/statictools.h"

namespace {

struct STimeCheck {
    LONG nCode;  // below 100: a general entry; else the object's own
    EAlarmTimer nTimer;
    UINT nTitleId;
};

constexpr STimeCheck kAgentLegChecks[] = {
    {1, ALARM_TIMER_TALKING, 62559},   {2, ALARM_TIMER_CLERICAL, 62555},  {3, ALARM_TIMER_PARKED, 62554},
    {4, ALARM_TIMER_RINGING, 62557},   {101, ALARM_TIMER_TALKING, 62485}, {102, ALARM_TIMER_CLERICAL, 62519},
    {103, ALARM_TIMER_PARKED, 62520},  {104, ALARM_TIMER_RINGING, 62521}, {105, ALARM_TIMER_DIALING, 62534},
};
constexpr STimeCheck kGroupLegChecks[] = {
    {8, ALARM_TIMER_RESPONSE, 62549},
    {9, ALARM_TIMER_QUEUE, 62550},
    {208, ALARM_TIMER_RESPONSE, 62522},
    {209, ALARM_TIMER_QUEUE, 62523},
};
constexpr STimeCheck kInboundNumberChecks[] = {
    {401, ALARM_TIMER_TALKING, 62578}, {402, ALARM_TIMER_CLERICAL, 62579}, {403, ALARM_TIMER_PARKED, 62577},
    {404, ALARM_TIMER_RINGING, 62576}, {410, ALARM_TIMER_QUEUE, 62575},
};

constexpr UINT IDS_MAIL_WAITING = 57638;
constexpr UINT IDS_MAIL_PROCESSING = 57639;
constexpr UINT IDS_PAUSE_GENERAL = 62556;
constexpr UINT IDS_PAUSE_AGENT = 62535;

CString PauseName(LONG nPauseId)
{
    IAlarmPauseDirectory* pDirectory = CAlarmOptionBase::GetPauseDirectory();
    return pDirectory != nullptr ? pDirectory->GetPauseName(nPauseId) : CString();
}

}  // namespace

bool CAlarmOption::GetTimeThreshold(LONG nCode, const CAlarmSettingsOwner& own, COleDateTimeSpan& spanThreshold) const
{
    if (nCode < 100) {
        spanThreshold = GetAlarmTime(nCode);
        return IsAlarmOn(nCode);
    }
    spanThreshold = own.GetAlarmSpan(nCode);
    return own.GetAlarmEnabled(nCode);
}

// ---- Time checks -----------------------------------------------------------------------------------------

void CAlarmOption::CheckCallTime(IOpenAlarms& owner, LONG nCallId, const CSubject& subject, LONG nCode,
                                 UINT nTitleId, const CStatTimer* pTimer, const COleDateTimeSpan& spanThreshold,
                                 CAlarmIdList& listNew)
{
    CheckTime(owner, nCode, pTimer, false, spanThreshold,
              [&](CAlarm& alarm) {
                  alarm.SetName(LoadStringText(nTitleId));
                  alarm.SetCallId(nCallId);
                  alarm.SetObjectId(subject.m_nObjectId);
                  alarm.SetSource(subject.m_strSource);
                  alarm.SetUTCOff(subject.m_nUTCOff);
              },
              listNew);
}

void CAlarmOption::CheckLegs(IAlarmCall& call, bool bAgentLegs, const CMailAlarms& mail, CAlarmIdList& listNew)
{
    const LONG nCallId = call.GetCallId();
    std::vector<IAlarmCallLeg*> arrLegs;
    if (bAgentLegs)
        call.GetAgentLegs(arrLegs);
    else
        call.GetGroupLegs(arrLegs);
    // The e-mail alarm of the legs: processing time on agent legs, waiting time on group legs.
    const bool bMail = call.GetCallState() == IAlarmCall::CALL_STATE_EMAIL &&
                       (bAgentLegs ? mail.m_bMailProcessingTime : mail.m_bMailWaitingTime);
    const CSubject mailSubject{CStaticTools::ToLong(call.GetTargetIdText()), call.GetTargetText(),
                               CAlarmBase::NO_UTC_OFFSET};
    for (IAlarmCallLeg* pLeg : arrLegs) {
        if (pLeg == nullptr)
            continue;
        CSubject subject{pLeg->GetObjectId(), CString(), CAlarmBase::NO_UTC_OFFSET};
        const CAlarmSettingsOwner* pOwn = nullptr;
        std::shared_ptr<IAlarmAgent> pAgent;
        std::shared_ptr<IAlarmInboundGroup> pGroup;
        if (bAgentLegs) {
            if (!(pAgent = m_pCentre->GetAgent(subject.m_nObjectId)))
                continue;
            subject = {pAgent->GetId(), pAgent->GetDisplayName(), pAgent->GetUTCOffset()};
            pOwn = &pAgent->GetAlarmSettings();
        } else {
            if (!(pGroup = m_pCentre->GetInboundGroup(subject.m_nObjectId)))
                continue;
            subject = {pGroup->GetId(), pGroup->GetName(), CAlarmBase::NO_UTC_OFFSET};
            pOwn = &pGroup->GetAlarmSettings();
        }
        COleDateTimeSpan spanThreshold;
        for (const STimeCheck& check : bAgentLegs ? std::span<const STimeCheck>(kAgentLegChecks)
                                                  : std::span<const STimeCheck>(kGroupLegChecks)) {
            if (GetTimeThreshold(check.nCode, *pOwn, spanThreshold))
                CheckCallTime(*pLeg, nCallId, subject, check.nCode, check.nTitleId, pLeg->GetTimer(check.nTimer),
                              spanThreshold, listNew);
        }
        if (!bMail)
            continue;
        if (bAgentLegs)
            CheckCallTime(*pLeg, nCallId, mailSubject, 502, IDS_MAIL_PROCESSING,
                          pLeg->GetTimer(ALARM_TIMER_CLERICAL), mail.m_spanMailProcessingTime, listNew);
        else
            CheckCallTime(*pLeg, nCallId, mailSubject, 501, IDS_MAIL_WAITING, pLeg->GetTimer(ALARM_TIMER_QUEUE),
                          mail.m_spanMailWaitingTime, listNew);
    }
}

void CAlarmOption::CheckAgentSessionTime(LONG nAgentId, LONG nCode, UINT nTitleId, const CStatTimer& timer,
                                         const COleDateTimeSpan& spanThreshold, LONG nPauseId,
                                         CAlarmIdList& listNew)
{
    std::shared_ptr<IAlarmAgent> pAgent = m_pCentre->GetAgent(nAgentId);
    if (!pAgent)
        return;
    CheckTime(*pAgent, nCode, &timer, true, spanThreshold,
              [&](CAlarm& alarm) {
                  CString strTitle = LoadStringText(nTitleId);
                  if (nPauseId != 0) {
                      strTitle = PauseName(nPauseId);
                      if (nCode == 14) {
                          CString strGeneral;
                          strGeneral.Format(u" (%s)", LoadStringText(IDS_GENERAL).GetString());
                          strTitle += strGeneral;
                      }
                  }
                  alarm.SetName(strTitle);
                  alarm.SetObjectId(pAgent->GetId());
                  alarm.SetSource(pAgent->GetDisplayName());
                  alarm.SetUTCOff(pAgent->GetUTCOffset());
                  alarm.SetValue(AlarmWholeSeconds(timer.GetCurrentPeriodAt(GetAlarmTimeUtc())));
              },
              listNew);
}

// ---- Value and flag checks -------------------------------------------------------------------------------

void CAlarmOption::CheckGroupValue(const std::shared_ptr<IAlarmObject>& pGroup, LONG nCode, UINT nTitleId,
                                   double dValue, double dThreshold, bool bAbove, CAlarmIdList& listNew)
{
    const bool bCondition = bAbove ? dValue > dThreshold : dValue < dThreshold;
    Evaluate(*pGroup, nCode, bCondition, dValue, REFRESH_VALUE,
             [&](CAlarm& alarm) {
                 alarm.SetName(LoadStringText(nTitleId));
                 alarm.SetObjectId(pGroup->GetId());
                 alarm.SetSource(pGroup->GetName());
                 alarm.SetThreshold(dThreshold);
             },
             listNew);
}

void CAlarmOption::CheckOverflow(IAlarmObject& object, LONG nCode, UINT nTitleId, LONG nDepth, bool bReached,
                                 CAlarmIdList& listNew)
{
    // While the flag stays set only an update is posted: the value cannot change.
    Evaluate(object, nCode, bReached, nDepth, REFRESH_POST_ONLY,
             [&](CAlarm& alarm) {
                 alarm.SetName(LoadStringText(nTitleId));
                 alarm.SetObjectId(object.GetId());
                 alarm.SetSource(object.GetName());
                 alarm.SetThreshold(nDepth);
                 alarm.SetValue(nDepth);
             },
             listNew);
}

// ---- The object checks -----------------------------------------------------------------------------------

void CAlarmOption::CheckCall(IAlarmCall& call, CAlarmIdList& listNew)
{
    if (call.GetCallState() == IAlarmCall::CALL_STATE_EMAIL) {
        // The alarm settings of the call's e-mail box; without a match the working copies stay as they are.
        const CString strTarget = call.GetTargetText();
        std::vector<LONG> arrBoxIds;
        m_pCentre->GetEmailBoxIds(arrBoxIds);
        for (LONG nBoxId : arrBoxIds) {
            std::shared_ptr<IAlarmEmailBox> pBox = m_pCentre->GetEmailBox(nBoxId);
            if (!pBox || pBox->GetName() != strTarget)
                continue;
            const CAlarmSettingsOwner& settings = pBox->GetAlarmSettings();
            CMailAlarms mail;
            mail.m_bMailWaitingTime = settings.GetAlarmEnabled(501);
            mail.m_spanMailWaitingTime = settings.GetAlarmSpan(501);
            mail.m_bMailProcessingTime = settings.GetAlarmEnabled(502);
            mail.m_spanMailProcessingTime = settings.GetAlarmSpan(502);
            mail.m_bMailOverflowDepth = settings.GetAlarmEnabled(503);
            mail.m_nMailOverflowDepth = pBox->GetMaxOverflowDepth();
            SetMailAlarms(mail);
            break;
        }
    }
    const CMailAlarms mail = GetMailAlarms();
    CheckLegs(call, true, mail, listNew);
    CheckLegs(call, false, mail, listNew);

    std::shared_ptr<IAlarmInboundNumber> pNumber = m_pCentre->GetInboundNumber(call.GetInboundNumberId());
    if (!pNumber)
        return;
    const CSubject subject{pNumber->GetId(), pNumber->GetName(), CAlarmBase::NO_UTC_OFFSET};
    COleDateTimeSpan spanThreshold;
    for (const STimeCheck& check : kInboundNumberChecks) {
        if (GetTimeThreshold(check.nCode, pNumber->GetAlarmSettings(), spanThreshold))
            CheckCallTime(call, call.GetCallId(), subject, check.nCode, check.nTitleId, call.GetTimer(check.nTimer),
                          spanThreshold, listNew);
    }
}

void CAlarmOption::CheckAgent(LONG nAgentId, CAlarmIdList& listNew)
{
    std::shared_ptr<IAlarmAgent> pAgent = m_pCentre->GetAgent(nAgentId);
    if (!pAgent)
        return;
    const LONG nPauseId = pAgent->GetCurrentPauseId();
    const CAlarmSettingsOwner& own = pAgent->GetAlarmSettings();
    CAlarmSessionTimers session;
    if (!pAgent->GetSession(session))
        return;
    if (IsAlarmOn(6) && nPauseId == -1)
        CheckAgentSessionTime(nAgentId, 6, IDS_PAUSE_GENERAL, session.m_timerPause, GetAlarmTime(6), 0, listNew);
    if (IsPauseAlarmEnabled(nPauseId))
        CheckAgentSessionTime(nAgentId, 14, IDS_PAUSE_GENERAL, session.m_timerPause, GetPauseAlarmTime(nPauseId),
                              nPauseId, listNew);
    if (own.GetAlarmEnabled(106) && nPauseId == -1)
        CheckAgentSessionTime(nAgentId, 106, IDS_PAUSE_AGENT, session.m_timerPause, own.GetAlarmSpan(106), 0,
                              listNew);
    if (own.GetAlarmEnabled(107))
        CheckAgentSessionTime(nAgentId, 107, 62536, session.m_timerReady, own.GetAlarmSpan(107), 0, listNew);
    if (own.GetAlarmEnabled(109))
        CheckAgentSessionTime(nAgentId, 109, 63961, session.m_timerSelectingNumber, own.GetAlarmSpan(109), 0,
                              listNew);
    // The agent's own alarm of a pause reason that is not deleted.
    std::vector<LONG> vecPauseIds;
    objecttype::TryGetSortedObjectIds(static_cast<SHORT>(EObjectType::Pause), vecPauseIds, false);
    for (LONG nId : vecPauseIds) {
        bool bEnabled = false;
        COleDateTimeSpan spanTime;
        if (!pAgent->GetPauseAlarmSettings().GetPauseAlarm(nId, bEnabled, spanTime) || !bEnabled || nId != nPauseId)
            continue;
        CheckAgentSessionTime(nAgentId, 108, IDS_PAUSE_AGENT, session.m_timerPause, spanTime, nId, listNew);
        break;
    }
}

void CAlarmOption::CheckInboundGroup(LONG nGroupId, CAlarmIdList& listNew)
{
    std::shared_ptr<IAlarmInboundGroup> pGroup = m_pCentre->GetInboundGroup(nGroupId);
    if (!pGroup)
        return;
    CAlarmAgentDistribution distribution;
    if (!pGroup->GetAgentDistribution(distribution))
        return;
    const double dOccupation = pGroup->GetQueueOccupation();
    const double dReady = distribution.m_nReadyMembers;
    const double dBusy = static_cast<double>(distribution.m_nMembersBusyForThisInboundGroup) +
                         distribution.m_nMembersBusyForOtherInboundGroup;
    const double dMembers = dReady + dBusy;
    const double dBusyPercent = dMembers == 0 ? 100.0 : 100.0 * dBusy / dMembers;
    const CAlarmSettingsOwner& own = pGroup->GetAlarmSettings();
    const struct {
        LONG nCode;
        double dValue;
        bool bAbove;
        UINT nTitleId;
    } checks[] = {
        {10, dOccupation, true, 62551}, {12, dReady, false, 62552}, {11, dBusyPercent, false, 62553},
        {210, dOccupation, true, 62537}, {212, dReady, false, 62538}, {211, dBusyPercent, false, 62539},
    };
    for (const auto& check : checks) {
        const bool bGeneral = check.nCode < 100;
        if (bGeneral ? !IsAlarmOn(check.nCode) : !own.GetAlarmEnabled(check.nCode))
            continue;
        const double dThreshold = bGeneral ? GetAlarmThreshold(check.nCode) : own.GetAlarmCount(check.nCode);
        CheckGroupValue(pGroup, check.nCode, check.nTitleId, check.dValue, dThreshold, check.bAbove, listNew);
    }
}

void CAlarmOption::CheckOutboundGroup(LONG nGroupId, CAlarmIdList& listNew)
{
    std::shared_ptr<IAlarmOutboundGroup> pGroup = m_pCentre->GetOutboundGroup(nGroupId);
    if (!pGroup)
        return;
    CAlarmAgentCount count;
    pGroup->CountAgents(count);
    const CAlarmSettingsOwner& own = pGroup->GetAlarmSettings();
    if (own.GetAlarmEnabled(312))
        CheckGroupValue(pGroup, 312, 62564, count.m_nFree, own.GetAlarmCount(312), false, listNew);
    if (own.GetAlarmEnabled(311)) {
        const double dBusyPercent = count.m_nSetAside == count.m_nAll
                                        ? 100.0
                                        : 100.0 * count.m_nBusy / (count.m_nAll - count.m_nSetAside);
        CheckGroupValue(pGroup, 311, 62563, dBusyPercent, own.GetAlarmCount(311), false, listNew);
    }
}

void CAlarmOption::CheckEmailBox(LONG nBoxId, CAlarmIdList& listNew)
{
    std::shared_ptr<IAlarmEmailBox> pBox = m_pCentre->GetEmailBox(nBoxId);
    if (!pBox || !pBox->GetAlarmSettings().GetAlarmEnabled(503))
        return;
    CheckOverflow(*pBox, 503, 62548, pBox->GetMaxOverflowDepth(), pBox->IsAlarmMaxOverflowReached(), listNew);
}

void CAlarmOption::CheckInboundNumber(LONG nNumberId, CAlarmIdList& listNew)
{
    std::shared_ptr<IAlarmInboundNumber> pNumber = m_pCentre->GetInboundNumber(nNumberId);
    if (!pNumber || !pNumber->GetAlarmSettings().GetAlarmEnabled(413))
        return;
    CheckOverflow(*pNumber, 413, 62580, pNumber->GetMaxOverflowDepth(), pNumber->IsOverflowReached(), listNew);
}
