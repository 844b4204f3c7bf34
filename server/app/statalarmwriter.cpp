#include "server/app/statalarmwriter.h"

#include <utility>

#include "server/stats/statmessages.h"

CStatAlarmWriter::CStatAlarmWriter(CDeliver fnSend, CDeliver fnPost)
    : m_fnSend(std::move(fnSend)), m_fnPost(std::move(fnPost))
{
}

bool CStatAlarmWriter::SendSaveAlarm(std::unique_ptr<CAlarm> pCopy, LONG& nId)
{
    // The handler writes the stored Id here before the send returns; a send that did not run leaves the
    // copy with us (the writer frees a dropped 1072 never).
    LONG nStoredId = pCopy->GetId();
    if (!m_fnSend(WM_STAT_SAVE_ALARM_1072, reinterpret_cast<WPARAM>(pCopy.get()), reinterpret_cast<LPARAM>(&nStoredId)))
        return false;
    pCopy.release();
    nId = nStoredId;
    return true;
}

bool CStatAlarmWriter::PostSaveAlarm(std::unique_ptr<CAlarm> pCopy)
{
    if (!m_fnPost(WM_STAT_SAVE_ALARM, reinterpret_cast<WPARAM>(pCopy.get()), 0)) return false;
    pCopy.release();
    return true;
}
