// The alarm hooks of the peer connections: problems a peer reports, or that its connection shows, become
// requests to the alarm thread, which evaluates them on its own thread.
#include "server/alarms/alarmoption.h"
#include "server/alarms/alarmthread.h"
#include "server/app/qelapp.h"

CString CQelApp::GetAlarmOptionsText() const
{
    return m_pAlarmOption ? m_pAlarmOption->GetString() : CString();
}

namespace {

constexpr LONG ALARM_UPDATE_LOOP = 95;

// The gate of a code: the alarm option's switch; 84 is switched with 82.
bool IsGateOn(const CAlarmOption& options, LONG nCode)
{
    return options.IsAlarmOn(nCode == 84 ? 82 : nCode);
}

}  // namespace

void CQelApp::RaiseWebServerAlarm(LONG nCode, const CString& strText, LONG nObjectId)
{
    if (!m_pAlarmOption || !m_pAlarmThread)
        return;
    switch (nCode) {
    case 81:
    case 82:
    case 84:
        if (!IsGateOn(*m_pAlarmOption, nCode))
            return;
        break;
    case 83:
        break;
    case ALARM_UPDATE_LOOP:
        LogWarning(u"Possbile update loop for %s", strText.GetString());
        break;
    default:
        return;
    }
    m_pAlarmThread->AddAlarm(nCode, strText, nObjectId, 0, 0);
}

namespace {

// The reporting and export services: the update loop, and the service's own error code whose text names
// the connection before a vertical tab.
void RaiseServiceAlarm(CQelApp& app, CAlarmThread& thread, LONG nErrorCode, LONG nCode, const CString& strLabel,
                       const CString& strText)
{
    if (nCode == ALARM_UPDATE_LOOP) {
        thread.AddAlarm(nCode, strText, 0, 0, 0);
        app.LogWarning(u"Possbile update loop for %s", strText.GetString());
    } else if (nCode == nErrorCode) {
        thread.AddAlarm(nCode, strLabel + CString(u"\v") + strText, 0, 0, 0);
    }
}

}  // namespace

void CQelApp::RaiseReportingServiceAlarm(LONG nCode, const CString& strLabel, const CString& strText)
{
    if (m_pAlarmOption && m_pAlarmThread)
        RaiseServiceAlarm(*this, *m_pAlarmThread, 701, nCode, strLabel, strText);
}

void CQelApp::RaiseExportServiceAlarm(LONG nCode, const CString& strLabel, const CString& strText)
{
    if (m_pAlarmOption && m_pAlarmThread)
        RaiseServiceAlarm(*this, *m_pAlarmThread, 750, nCode, strLabel, strText);
}

void CQelApp::RaiseInterviewerClientAlarm(LONG nCode, const CString& strText, LONG nAgentId, double dValue)
{
    if (!m_pAlarmOption || !m_pAlarmThread || nCode < 801 || nCode > 807)
        return;
    // The network-condition and microphone alarms carry no value of their own.
    if (IsGateOn(*m_pAlarmOption, nCode))
        m_pAlarmThread->AddAlarm(nCode, strText, nAgentId, nCode == 801 || nCode == 802 ? 0.0 : dValue, 0);
}

void CQelApp::RaiseAgentMonitoringServiceAlarm(LONG nCode, const CString& strText, LONG nObjectId)
{
    if (!m_pAlarmOption || !m_pAlarmThread || nCode != ALARM_UPDATE_LOOP)
        return;
    m_pAlarmThread->AddAlarm(nCode, strText, nObjectId, 0, 0);
    LogWarning(u"Possbile update loop for %s", strText.GetString());
}

void CQelApp::RaiseRecordingManagementServiceAlarm(LONG nCode, const CString& strText, LONG nObjectId)
{
    RaiseAgentMonitoringServiceAlarm(nCode, strText, nObjectId);
}
