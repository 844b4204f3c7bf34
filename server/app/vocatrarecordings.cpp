// The application's side of the telephony server's listen-in and recording reports: results to the party
// that asked, finished recordings and their marks to the statistics writer, and the answers to requests
// for real-time audio streams.
#include <memory>

#include "model/agents/agent.h"
#include "model/core/objecttype.h"
#include "model/core/stringtable.h"
#include "model/jobs/speechjob.h"
#include "model/jobs/speechjoblink.h"
#include "model/settings/settings.h"
#include "model/tasks/task.h"
#include "server/agents/agentmessages.h"
#include "server/agents/agentsockets.h"
#include "server/agents/supervisorconsole.h"
#include "server/app/qelapp.h"
#include "server/base/requesterlinks.h"
#include "server/stats/stattelephony.h"
#include "server/supervisor/supervisoractionsource.h"
#include "server/telephony/telephonylink.h"

namespace {

// A supervisor id that stands for the administration window. OnRecordListenResult looks it up as
// an agent before comparing, so an object with this id must exist for the window to get its
// message.
constexpr LONG c_nAdministrationWindow = -3;
// The speech-analytics answers: no task or link for real-time analysis, and no speech client running.
constexpr SHORT c_nNoRealTimeLink = 103;
// Answers a start for a linked task, and a stop in every case.
constexpr SHORT c_nSpeechClientNotRunning = 119;

// The text of a failed recording-listen for the administration window; 0 none.
UINT GetRecordListenMessage(LONG nCode)
{
    // The results are ids of message texts. A code not listed gives 0, which the caller turns into
    // an empty text.
    switch (nCode) {
    case 702: return 62488;
    case 703: return 62748;
    case 704: return 61332;
    case 705: return 62489;
    case 706: return 62490;
    case 707: return 62491;
    case 103: return 62751;
    case 114: return 62749;
    default: return 0;
    }
}

// Whether a speech job of the task analyses its calls while they run.
bool HasRealTimeSpeechLink(LONG nTaskId)
{
    // Goes through the job links until one fits. A link to the right task whose job is missing,
    // deleted or without real-time processing does not end the search, since another link of the
    // same task may still qualify.
    CSpeechJobLink::Loop loop(false);
    while (loop.HasNext()) {
        const std::shared_ptr<const CSpeechJobLink> pLink = loop.GetNext();
        if (!pLink || pLink->GetTargetObjectType() != static_cast<LONG>(EObjectType::Task) ||
            pLink->GetTargetObjectId() != nTaskId)
            continue;
        const std::shared_ptr<const CSpeechJob> pJob = CSpeechJob::GetObject(pLink->GetJobId());
        if (pJob && !pJob->IsDeleted() && pJob->IsEnableRealTimeProcessing()) return true;
    }
    return false;
}

}  // namespace

// Sends the result back along the way the request came: nSourceId finds the action source, and its
// session type decides between the supervisor's own sockets and an API connection. The supervisor
// must be known in both cases. If the supervisor, the source or the connection is gone by now, the
// result is dropped.
void CQelApp::OnListenInResult(bool bAgent, LONG nSupervisorId, LONG nSourceId, LONG nCallId, LONG nFirstId,
                               LONG nSecondId, LONG nCode)
{
    const std::shared_ptr<const CAgent> pSupervisor = CAgent::GetObject(nSupervisorId);
    if (!pSupervisor) return;
    const std::shared_ptr<CSupervisorActionSource> pSource = FindSupervisorActionSource(static_cast<int>(nSourceId));
    if (!pSource) return;
    switch (pSource->GetSessionType()) {
    case CSupervisorActionSource::SOURCE_SUPERVISOR:
        if (const std::shared_ptr<CAgentSockets>& pSockets = pSupervisor->GetSockets())
            pSockets->SendSupervisorListenInResult(bAgent, nFirstId, nSecondId, nCode);
        break;
    // An API client gets the call id, whereas the supervisor's console above gets the first and
    // second id. The connection is looked up afresh by its key, as it may have closed since the
    // request.
    case CSupervisorActionSource::SOURCE_API:
        if (const std::shared_ptr<IApiSocket> pSocket = FindApiSocket(pSource->GetConnectionKey()))
            pSocket->SendListenInResult(bAgent, nCallId, nCode);
        break;
    default:
        break;
    }
}

void CQelApp::ShowAdministrationMessage(const CString& strText, bool bError)
{
    if (IAdministrationWindow* pWindow = m_pRequesterLinks->pWindow) {
        pWindow->ShowMessageBoxText(strText, bError);
        return;
    }
    // Without a window a message box is a line of the log.
    if (bError)
        LogWarning(u"%s", strText.GetString());
    else
        LogInfo(u"%s", strText.GetString());
}

void CQelApp::OnRecordListenResult(LONG nSupervisorId, LONG nObjectId, LONG nCode)
{
    const std::shared_ptr<const CAgent> pSupervisor = CAgent::GetObject(nSupervisorId);
    // Codes 700 and 701 end here: they send no message and leave the recording's lock as it is.
    if (!pSupervisor || nCode == 700 || nCode == 701) return;
    if (nSupervisorId == c_nAdministrationWindow) {
        const UINT nId = GetRecordListenMessage(nCode);
        ShowAdministrationMessage(nId ? GetMessageText(nId) : CString(), true);
    } else {
        serveragent::SendToSupervisor(*pSupervisor, u"RECERR %d %ld %ld\r", 1, nCode, nObjectId);
    }
    // Reached from both branches, whoever was told. Without it the recording would stay locked for
    // this supervisor after the failed attempt.
    UnlockObject(nSupervisorId, static_cast<SHORT>(EObjectType::Recording), nObjectId);
}

// Tries the receivers in a fixed order: the agent, then the supervisor, then the administration
// window. A known agent gets the answer even if a supervisor id came along, and the window is the
// fallback when neither id is known.
void CQelApp::OnRecordCallResult(LONG nCallId, LONG nAgentId, LONG nSupervisorId, int nState)
{
    if (const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId)) {
        serveragent::SendRecordCallAnswer(*pAgent, static_cast<int>(nCallId), nState);
        return;
    }
    if (const std::shared_ptr<const CAgent> pSupervisor = CAgent::GetObject(nSupervisorId)) {
        serveragent::SendToSupervisor(*pSupervisor, u"RECRES %d \r", nState);
        return;
    }
    CString strText;
    // States 1 to 3 select the texts 62583 to 62585, so state 2 loads 62584. The loaded text
    // serves as the format string, and its placeholders must fit the two arguments given here.
    // Other states leave the text empty.
    if (nState >= 1 && nState <= 3) strText.Format(LoadStringText(62582 + static_cast<UINT>(nState)), u"RECCAL", 0);
    ShowAdministrationMessage(strText, true);
}

void CQelApp::OnRecordingEnded(LONG nVocatraCallId, LONG nAgentId, const CString& strFilePath,
                               const COleDateTime& odtTime, LONG nInboundGroupId, LONG nOutboundGroupId,
                               const CString& strDID, SHORT nChannels)
{
    auto pRecording = std::make_unique<CStatRecording>();
    pRecording->CallId = nVocatraCallId;
    pRecording->AgentId = nAgentId;
    pRecording->FilePath = strFilePath;
    // The sign tells the kind of group: outbound group 12 is stored as -12, inbound group 7 as 7.
    // If both ids are set, the outbound group wins.
    pRecording->GroupId = nOutboundGroupId != 0 ? -nOutboundGroupId : nInboundGroupId;
    pRecording->DID = strDID;
    pRecording->DateTime = odtTime;
    pRecording->NrOfChannels = nChannels;
    pRecording->Source = 0;
    // The period counts from the recording's own time, not from now: with 30 days, a recording of
    // 1 March is due on 31 March. Zero or less means no deletion date, stored as null.
    const LONG nDays = CSettings::GetRecordingRetentionDays();
    if (nDays > 0)
        pRecording->DeletionDate = odtTime + COleDateTimeSpan(nDays, 0, 0, 0);
    else
        pRecording->DeletionDate.SetStatus(COleDateTime::null);
    // Ownership passes to the statistics thread just when the post succeeds; otherwise the
    // unique_ptr frees the record. After a successful post the writer may already be working on
    // it, so nothing but release(), which does not touch the record, may follow.
    if (PostToStatDbThread(WM_STAT_SAVE_RECORDING_1050, reinterpret_cast<WPARAM>(pRecording.get()),
                           static_cast<LPARAM>(GetServerActionSourceId())))
        pRecording.release();
}

void CQelApp::QueueRecordingAnnotation(const CAnnotation& annotation)
{
    QueueAnnotationSave(-1, annotation, false, 0, GetServerActionSourceId());
}

// Starts no stream; it answers at once so that the telephony server is not left waiting. A task
// that exists and has a real-time speech link gets 119, anything else 103. The task is checked
// first, which spares the walk through the links for a deleted one.
void CQelApp::OnStartRtpStream(LONG nVocatraCallId, LONG nTaskId, SHORT /*nValue*/)
{
    if (!m_pTelephonyLink) return;
    // No speech-analytics client runs in this server: a call its real-time analysis would take is
    // answered as by a client that is not running.
    const bool bLinked = CTasks::ExistsNotDeleted(nTaskId) && HasRealTimeSpeechLink(nTaskId);
    m_pTelephonyLink->SendStreamStartAnswer(nVocatraCallId, bLinked ? c_nSpeechClientNotRunning : c_nNoRealTimeLink,
                                            CString(), CString());
}

// A stop needs no task lookup: with no client running there is no stream to end, and the answer is
// 119 whatever the call.
void CQelApp::OnStopRtpStream(LONG nVocatraCallId)
{
    if (m_pTelephonyLink) m_pTelephonyLink->SendStreamStopAnswer(nVocatraCallId, c_nSpeechClientNotRunning);
}
