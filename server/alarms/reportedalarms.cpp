// The alarms other components report: the telephony server, web-interviewing servers and the
// self-update, the server's own checks, the reporting and export services and the interviewer clients.
// Most are one-off; the unread e-mail alarms and the interviewers' running alarms last.
#include "model/alarms/alarm.h"
#include "model/alarms/alarmclock.h"
#include "model/core/stringtable.h"
#include "platform/debug.h"
#include "server/alarms/alarmoption.h"
#include "server/alarms/alarmrequestqueue.h"

namespace {

constexpr const char16_t* kTelephonyServer = u"Vocatra";

// Format of a string-table text with one %s filled by a reporter's text (never used as a format).
CString FormatText(UINT nFormatId, const CString& strArgument)
{
    CString str;
    str.Format(LoadStringText(nFormatId), strArgument.GetString());
    return str;
}

using alarmkinds::IsRunningKind;

}  // namespace

// The common end of the one-off and interviewer raises: fills a new alarm, stores it to get its
// id, and only then links it to the agent and announces it. False means that it was not stored;
// for a queued request this travels back through ProcessRequest, and WorkOff keeps the request for
// a later round.
bool CAlarmOption::RaiseReported(LONG nCode, const CString& strTitle, LONG nObjectId, const CString& strSource,
                                 double dValue, double dThreshold, LONG nAgentId)
{
    auto pAlarm = std::make_shared<CAlarm>();
    pAlarm->SetCode(nCode);
    pAlarm->SetName(strTitle);
    pAlarm->SetObjectId(nObjectId);
    pAlarm->SetSource(strSource);
    pAlarm->SetValue(dValue);
    pAlarm->SetThreshold(dThreshold);
    pAlarm->SetTimeNow();
    // Code 803 with agent 7 makes a running alarm; 801 with agent 7 does not, because 801 is no
    // running kind.
    const bool bRunning = nAgentId >= 0 && IsRunningKind(nCode);
    // Done before the alarm is stored, so that it is already running when it can be found by its
    // id.
    if (bRunning)
        pAlarm->StartRunning();
    const LONG nAlarmId = StoreNewAlarm(pAlarm);
    // Leaving here keeps the agent's current running alarm in place when the new one could not be
    // stored.
    if (nAlarmId < 0)
        return false;
    if (bRunning) {
        // The exchange leaves the new id with the agent and hands back the one it replaces.
        // Stopping that one keeps a second raise without an end in between from leaving two alarms
        // of the kind running for the agent.
        if (std::shared_ptr<IAlarmAgent> pAgent = m_pCentre->GetAgent(nAgentId))
            CAlarm::StopRunningAlarm(pAgent->ExchangeRunningAlarmId(nCode, nAlarmId));
    }
    m_pCentre->PostAlarmUpdate(nAlarmId);
    m_pCentre->AddAlarmToView(nAlarmId);
    return true;
}

// Works in two ways. With bRaise it ignores the nAlarmId passed in, stores a new alarm and goes on
// to set its first value; without it, it only brings the value of alarm nAlarmId up to date and
// uses neither the age nor the text. Returns the alarm's id, or -1 when a new alarm could not be
// stored.
LONG CAlarmOption::UpdateUnreadEmailAlarm(LONG nCode, bool bRaise, LONG nAlarmId, LONG nAgeSeconds,
                                          const CString& strText)
{
    if (bRaise) {
        auto pAlarm = std::make_shared<CAlarm>();
        pAlarm->SetCode(nCode);
        pAlarm->SetName(strText);
        pAlarm->SetObjectId(0);
        pAlarm->SetSource(kTelephonyServer);
        // The factor turns hours into seconds, the unit of the value: a threshold of 2 becomes
        // 7200.
        pAlarm->SetThreshold(GetAlarmThreshold(50) * 3600.0);
        pAlarm->SetTimeNow();
        // Stores the moment the age counts from, so that later rounds need no new report. An age
        // of 600 seconds reported at 12:00 gives 11:50, and a refresh at 12:05 then sets the value
        // to 900.
        pAlarm->SetReferenceTime(pAlarm->GetTime() - COleDateTimeSpan(0, 0, 0, nAgeSeconds));
        nAlarmId = StoreNewAlarm(pAlarm);
        if (nAlarmId < 0)
            return -1;
        m_pCentre->AddAlarmToView(nAlarmId);
    }
    // The value is the age, growing with every round; it is not compared with the threshold.
    const COleDateTime odtNow = GetAlarmTimeUtc();
    // When the stored alarm could not be changed no update is posted, but the id is still
    // returned, so a caller that has just raised the alarm can record it.
    if (!ChangeStoredAlarm(nAlarmId, [&](CAlarm& alarm) {
            alarm.SetValue(AlarmWholeSeconds(odtNow - alarm.GetReferenceTime()));
        }))
        return nAlarmId;
    m_pCentre->PostAlarmUpdate(nAlarmId);
    return nAlarmId;
}

// The code only decides the source text: 50 to 53 keep the plain name, 54 to 59 add what the
// report is about. An unlisted code asserts, and where ASSERT does nothing it is still recorded
// under the plain name.
bool CAlarmOption::RaiseTelephonyServerAlarm(LONG nCode, const CString& strText, double dValue, double dThreshold)
{
    CString strSource(kTelephonyServer);
    switch (nCode) {
    case 50:
    case 51:
    case 52:
    case 53: break;
    case 54: strSource += u": Problems on ISDN"; break;
    case 55: strSource += u": Low free disk space"; break;
    case 56: strSource += u": Alarm from IVR"; break;
    case 57: strSource += u": Max Incomming Calls For DID"; break;
    case 58: strSource += u": BlackList"; break;
    case 59: strSource += u": VxNode Connection"; break;
    default: ASSERT(!"RaiseTelephonyServerAlarm: unknown alarm code"); break;
    }
    return RaiseReported(nCode, strText, 0, strSource, dValue, dThreshold);
}

bool CAlarmOption::RaiseWebServerAlarm(LONG nCode, const CString& strText, LONG nNumber, double dValue,
                                       double dThreshold)
{
    const CString strWebLive = LoadStringText(IDS_ALARM_WEBLIVE);
    switch (nCode) {
    case 81:
        return RaiseReported(nCode, FormatText(IDS_ALARM_WEB_VERSION, strText), nNumber, strWebLive, dValue,
                             dThreshold);
    case 82:
    case 84: {
        // For 82 and 84 nNumber is a survey task, whose name goes into the source; the two codes
        // differ only in their title.
        const CString strSource = FormatText(IDS_ALARM_WEB_SURVEY_SOURCE, m_pCentre->GetSurveyTaskName(nNumber));
        const UINT nTitleId = nCode == 82 ? IDS_ALARM_WEB_UPDATE_CONTENT : IDS_ALARM_WEB_UPDATE_RESOURCES;
        return RaiseReported(nCode, FormatText(nTitleId, strText), nNumber, strSource, dValue, dThreshold);
    }
    case 83:
        return RaiseReported(nCode, FormatText(IDS_ALARM_WEB_INSTANCES, strText), nNumber, strWebLive, dValue,
                             dThreshold);
    case 95:
        return RaiseReported(nCode, FormatText(IDS_ALARM_UPDATE_LOOP, strText), nNumber, strWebLive, dValue,
                             dThreshold);
    default: break;
    }
    ASSERT(!"RaiseWebServerAlarm: unknown alarm code");
    // Where ASSERT does nothing, an unlisted code is still recorded, with the reporter's text as
    // its title.
    return RaiseReported(nCode, strText, nNumber, strWebLive, dValue, dThreshold);
}

bool CAlarmOption::RaiseServerAlarm(LONG nCode, const CString& strText, double dValue, double dThreshold)
{
    // Only an unlisted code keeps this text; 90, 93 and 94 replace it, which is why ProcessRequest
    // can pass an empty string.
    CString strTitle = strText;
    switch (nCode) {
    case 90: strTitle = LoadStringText(IDS_MESSAGE_CHECK_LOG); break;
    case 93: strTitle = LoadStringText(IDS_ALARM_DATABASE_TIME); break;
    case 94: strTitle = LoadStringText(IDS_ALARM_DATABASE_SLOW); break;
    default: ASSERT(!"RaiseServerAlarm: unknown alarm code"); break;
    }
    return RaiseReported(nCode, strTitle, 0, LoadStringText(IDS_APP_TITLE), dValue, dThreshold);
}

// A report of a running kind with value 0 ends an alarm, and anything else raises one: 806 with 0
// closes, 806 with 5 raises, and 801 with 0 raises too. The end branch returns true even when
// there was nothing to close, so that the queue lets go of the request.
bool CAlarmOption::RaiseInterviewerAlarm(LONG nCode, const CString& strText, LONG nAgentId, double dValue,
                                         double dThreshold)
{
    std::shared_ptr<IAlarmAgent> pAgent = m_pCentre->GetAgent(nAgentId);
    if (IsRunningKind(nCode) && dValue == 0) {
        // The client reports the end of the condition: the agent's open alarm of the kind stops running.
        if (!pAgent)
            return true;
        // Putting 0 in the agent's slot and taking the old id out in one call means that a
        // repeated end report does not get the same id again.
        const LONG nEndedId = pAgent->ExchangeRunningAlarmId(nCode, 0);
        CAlarm::StopRunningAlarm(nEndedId);
        // Nothing open (a repeated end report, or one whose alarm was never raised): nothing to close,
        // and the report is not kept, so that it cannot end a later alarm of the agent.
        if (CAlarm::Exists(nEndedId))
            m_pCentre->PostAlarmUpdate(nEndedId);
        return true;
    }
    static const struct {
        LONG nCode;
        UINT nTitleId;
    } s_titles[] = {{801, 64275}, {802, 64276}, {803, 64280}, {804, 64321}, {805, 64322}, {806, 64323}, {807, 64369}};
    CString strTitle = strText;
    bool bKnown = false;
    // A listed code takes its title from the string table, so the reporter's text is used only for
    // an unlisted one.
    for (const auto& title : s_titles) {
        if (title.nCode == nCode) {
            strTitle = LoadStringText(title.nTitleId);
            bKnown = true;
        }
    }
    ASSERT(bKnown);
    (void)bKnown;
    // An agent who is no longer found does not stop the raise; the alarm then carries the general
    // agent text as its source.
    const CString strSource = pAgent ? pAgent->GetDisplayName() : LoadStringText(IDS_AGENT);
    // The agent's id goes in twice: as the alarm's object and as the agent whose running alarm is
    // replaced.
    return RaiseReported(nCode, strTitle, nAgentId, strSource, dValue, dThreshold, nAgentId);
}

bool CAlarmOption::RaiseReportingServiceAlarm(const CString& strSource, const CString& strText)
{
    // The title cut from the request becomes the alarm's source and the details become its name.
    // ProcessRequest relies on this order of arguments, here and for the export service.
    return RaiseReported(701, strText, 0, strSource, 0, 0);
}

bool CAlarmOption::RaiseExportServiceAlarm(const CString& strSource, const CString& strText)
{
    return RaiseReported(750, strText, 0, strSource, 0, 0);
}
