/*
 * Hands copies of alarms to the installed statistics writer, which inserts new ones and returns
 * their Id or updates stored ones later. StartRunning and StopRunning drive the timer behind the
 * value; StopRunningAlarm applies the stop to a registry entry, then records it.
 */
#include "model/alarms/alarm.h"

#include <atomic>

#include "model/alarms/alarmclock.h"
#include "model/registry/lfobjectedit.h"

namespace {
// The atomic covers the pointer, not the writer's lifetime: the writer must outlive calls that
// have already loaded it.
std::atomic<IAlarmStatisticsWriter*> g_pStatisticsWriter{nullptr};
}  // namespace

void CAlarm::SetStatisticsWriter(IAlarmStatisticsWriter* pWriter)
{
    g_pStatisticsWriter.store(pWriter);
}

IAlarmStatisticsWriter* CAlarm::GetStatisticsWriter()
{
    return g_pStatisticsWriter.load();
}

void CAlarm::StartRunning()
{
    m_bValFromRunning = true;
    m_timerRunning.SetRunning(true, GetAlarmTimeUtc());
}

void CAlarm::StopRunning()
{
    m_timerRunning.SetRunning(false, GetAlarmTimeUtc());
}

LONG CAlarm::PostUpdate(bool* pbHandedOver) const
{
    if (pbHandedOver != nullptr)
        *pbHandedOver = false;
    IAlarmStatisticsWriter* pWriter = GetStatisticsWriter();
    if (pWriter == nullptr)
        return -1;
    auto pCopy = std::make_unique<CAlarm>(*this);
    LONG nId = pCopy->GetId();
    const bool bHandedOver =
        nId <= 0 ? pWriter->SendSaveAlarm(std::move(pCopy), nId) : pWriter->PostSaveAlarm(std::move(pCopy));
    if (pbHandedOver != nullptr)
        *pbHandedOver = bHandedOver;
    return nId;
}

LONG CAlarm::Store()
{
    const LONG nId = PostUpdate();
    m_nId = nId;
    return nId;
}

void CAlarm::StopRunningAlarm(LONG nAlarmId)
{
    CLFObjectEdit<CAlarm> edit(GetObject(nAlarmId, false));
    if (edit == nullptr)
        return;
    do {
        edit->StopRunning();
    } while (!edit.Save(false));
    // Fetched again so that the writer gets the version the registry now holds; the alarm may be
    // gone by then, hence the test.
    if (std::shared_ptr<const CAlarm> pStopped = GetObject(nAlarmId, false))
        pStopped->PostUpdate();
}

template class CLFObjectMap<CAlarm>;
template class CLFObjectMapAccess<CAlarm>;
template class CLFObjectLoop<CAlarm>;
template class CLFObjectEdit<CAlarm>;
template class CLFObjectMapClassBase<CAlarm, CAlarm>;
template class CLFObjectMapClass<CAlarm, CAlarm>;
