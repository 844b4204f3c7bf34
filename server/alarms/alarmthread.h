// CAlarmThread: the alarm engine's worker. Every round (general setting 10, in seconds) it runs the
// alarm round of the centre and then works off the alarm requests other threads handed to it, so that
// recording alarms, which waits for the statistics writer, stays off the socket and main threads.
// Created with auto-delete: the object goes when the thread ends; after Stop its owner forgets it.
#pragma once

#include <cstddef>

#include "platform/cstring.h"
#include "platform/synch.h"
#include "platform/types.h"
#include "platform/winthread.h"
#include "server/alarms/alarmrequestqueue.h"

class CAlarmCentre;

class CAlarmThread : public CWinThread {
public:
    // The interval is read again every this many rounds.
    static constexpr LONG INTERVAL_READ_ROUNDS = 60;
    // Separates the title from the details in the text of a reporting or export service request.
    static constexpr TCHAR DETAILS_SEPARATOR = 11;

    explicit CAlarmThread(CAlarmCentre& centre);
    ~CAlarmThread() override = default;

    // From any thread: queues a request for the next round.
    virtual void AddAlarm(LONG nCode, const CString& strText, LONG nNumber, double dValue, double dThreshold);
    // Ends the loop and waits until the round under way has finished.
    void Stop();

    BOOL InitInstance() override;
    int ExitInstance() override;

    // One round: the alarm round of the centre, then the queued requests.
    void RunRound();
    size_t GetQueuedCount() const { return m_queue.GetCount(); }

protected:
    // Waits up to the interval for Stop; true once it was called. The only place the thread waits.
    virtual bool WaitForStop(DWORD dwMilliseconds);

private:
    static DWORD ReadInterval();
    // True when handled; false keeps the request for a later round.
    bool ProcessRequest(const CAddAlarmOnAlarmOption& request);

    CAlarmCentre& m_centre;
    CSyncHandle m_hStop;
    CSyncHandle m_hStopped;
    CAlarmRequestQueue m_queue;
};
