/*
 * Runs the periodic alarm checks on a thread of its own and turns queued requests into alarms.
 * AddAlarm only fills the queue; RunRound later empties it through ProcessRequest, which picks the
 * raising method by code. Two events tie Stop to the loop: one asks it to end, the other reports
 * that it has.
 */
#include "server/alarms/alarmthread.h"

#include "infra/log/applog.h"
#include "infra/threads/threadname.h"
#include "model/core/stringtable.h"
#include "model/settings/settings.h"
#include "platform/debug.h"
#include "server/alarms/alarmcentre.h"
#include "server/alarms/alarmoption.h"
#include "server/alarms/alarmround.h"

// Both events are manual-reset and start unset, so a stop requested during a round is still seen
// at the next wait.
CAlarmThread::CAlarmThread(CAlarmCentre& centre)
    : m_centre(centre), m_hStop(CreateEvent(TRUE, FALSE)), m_hStopped(CreateEvent(TRUE, FALSE))
{
}

void CAlarmThread::AddAlarm(LONG nCode, const CString& strText, LONG nNumber, double dValue, double dThreshold)
{
    CAddAlarmOnAlarmOption request;
    request.m_nCode = nCode;
    request.m_strText = strText;
    request.m_nNumber = nNumber;
    request.m_dValue = dValue;
    request.m_dThreshold = dThreshold;
    // The result is not passed on; the queue counts a dropped raise and RunRound logs the total.
    m_queue.Add(request);
}

void CAlarmThread::Stop()
{
    // The thread may delete this object as soon as it has set the stopped event.
    CSyncHandle hStopped = m_hStopped;
    VERIFY(SetEvent(m_hStop));
    // Waits without limit, so the thread must be running and must not call Stop itself.
    WaitForSingleObject(hStopped, INFINITE);
}

DWORD CAlarmThread::ReadInterval()
{
    const LONG nSeconds = CSettings::GetAlarmCheckInterval();
    // A setting of 30 gives 30000 milliseconds; zero or less gives 0, with which the wait only
    // tests the event.
    return nSeconds > 0 ? static_cast<DWORD>(nSeconds) * 1000 : 0;
}

bool CAlarmThread::WaitForStop(DWORD dwMilliseconds)
{
    return WaitForSingleObject(m_hStop, dwMilliseconds) == WAIT_OBJECT_0;
}

BOOL CAlarmThread::InitInstance()
{
    SetThreadName(m_nThreadID, u"Alarm thread");
    CSyncHandle hStopped = m_hStopped;
    LONG nRound = 0;
    DWORD dwInterval = ReadInterval();
    while (!WaitForStop(dwInterval)) {
        RunRound();
        // nRound is still 0 after the first round, so the interval is read again then and after
        // rounds 61 and 121.
        if (nRound % INTERVAL_READ_ROUNDS == 0)
            dwInterval = ReadInterval();
        ++nRound;
    }
    VERIFY(SetEvent(hStopped));
    // FALSE makes a CWinThread skip its message loop and go on to ExitInstance.
    return FALSE;
}

int CAlarmThread::ExitInstance()
{
    SetThreadName(m_nThreadID, u"");
    return CWinThread::ExitInstance();
}

void CAlarmThread::RunRound()
{
    CheckAlarms(m_centre);
    m_queue.WorkOff([this](const CAddAlarmOnAlarmOption& request) { return ProcessRequest(request); });
    if (const LONG nDropped = m_queue.TakeDroppedCount(); nDropped > 0) {
        if (CAppLog* pLog = GetAppLog())
            pLog->LogWarning(u"Alarm request queue full: %ld alarm requests dropped", nDropped);
    }
}

bool CAlarmThread::ProcessRequest(const CAddAlarmOnAlarmOption& request)
{
    CAlarmOption* pOption = m_centre.GetAlarmOption();
    // False makes WorkOff put the request back and end the round, so requests wait until there are
    // alarm options.
    if (pOption == nullptr)
        return false;
    const LONG nCode = request.m_nCode;
    // Code 50 is not in this range; CUnreadEmailAlarms raises it directly.
    if (nCode >= 51 && nCode <= 59)
        return pOption->RaiseTelephonyServerAlarm(nCode, request.m_strText, request.m_dValue, request.m_dThreshold);
    if ((nCode >= 81 && nCode <= 84) || nCode == 95)
        return pOption->RaiseWebServerAlarm(nCode, request.m_strText, request.m_nNumber, 0, 0);
    if (nCode == 90 || nCode == 93 || nCode == 94)
        return pOption->RaiseServerAlarm(nCode, CString(), 0, 0);
    if (nCode >= 801 && nCode <= 807)
        return pOption->RaiseInterviewerAlarm(nCode, request.m_strText, request.m_nNumber, request.m_dValue, 0);
    if (nCode == 701 || nCode == 750) {
        CString strTitle = LoadStringText(IDS_UNKNOWN);
        CString strDetails = request.m_strText;
        // A text of "Export", character 11, "Disk full" gives the title "Export" and the details
        // "Disk full". Without the separator the whole text is the details and the title stays the
        // "unknown" text.
        const int nSeparator = request.m_strText.Find(DETAILS_SEPARATOR);
        if (nSeparator >= 0) {
            strTitle = request.m_strText.Left(nSeparator);
            strDetails = request.m_strText.Mid(nSeparator + 1);
        }
        return nCode == 701 ? pOption->RaiseReportingServiceAlarm(strTitle, strDetails)
                            : pOption->RaiseExportServiceAlarm(strTitle, strDetails);
    }
    ASSERT(!"CAlarmThread: alarm request of an unknown code");
    return false;
}
