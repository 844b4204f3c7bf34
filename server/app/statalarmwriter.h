// The statistics writer as alarm records reach it: a new alarm is sent to the writer thread and waited
// for, so that it comes back with the Id of its new row; a stored one is posted to be updated later.
#pragma once

#include <functional>
#include <memory>

#include "model/alarms/alarm.h"

class CStatAlarmWriter : public IAlarmStatisticsWriter {
public:
    using CDeliver = std::function<BOOL(UINT, WPARAM, LPARAM)>;

    // fnSend waits until the writer has handled the message; fnPost only queues it.
    CStatAlarmWriter(CDeliver fnSend, CDeliver fnPost);

    bool SendSaveAlarm(std::unique_ptr<CAlarm> pCopy, LONG& nId) override;
    bool PostSaveAlarm(std::unique_ptr<CAlarm> pCopy) override;

private:
    CDeliver m_fnSend;
    CDeliver m_fnPost;
};
