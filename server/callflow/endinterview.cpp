// The end of one call: the single place where a call's result (an interview the client ended, a call
// written again after a lost connection, a failed or predictive dial) becomes the contact's new state, the
// survey's interview, the write-back to the contact list, the telephony server's end of the interview, the
// agent's next status and the statistics. A contact reaches one of three ends: written back, released
// without write-back, or (without a list) handed to the survey and the telephony server only.
//
// Without a telephony server the server sets the statuses itself and makes the call statistics the
// telephony server would otherwise report.
#include <memory>

#include "infra/log/applog.h"
#include "model/agents/agent.h"
#include "model/agents/agentsharedstate.h"
#include "model/callresults/callresultsettings.h"
#include "model/contacts/appointmentsettings.h"
#include "model/contacts/call.h"
#include "model/contacts/contact.h"
#include "model/core/mainthreadmessages.h"
#include "model/lists/contactlist.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/task.h"
#include "server/agents/agentsessions.h"
#include "server/agents/agentsockets.h"
#include "server/agents/agentstate.h"
#include "server/app/qelapp.h"
#include "server/base/qelmessages.h"
#include "server/base/requesterlinks.h"
#include "server/callflow/callflow.h"
#include "server/stats/session.h"
#include "server/stats/statannotation.h"
#include "server/stats/statappointment.h"
#include "server/telephony/telephonylink.h"
#include "tevcmn/timetools.h"

namespace {

// Neither negative result is written back to a list; OnEndInterview releases the contact instead.
// Without a list they differ: -1 is still reported to the telephony server as the end of the
// interview, -2 is not.
constexpr SHORT RESULT_NO_CONNECTION = -2;
constexpr SHORT RESULT_NOT_CALLED = -1;
constexpr SHORT RESULT_COMPLETED = 0;
constexpr SHORT RESULT_APPOINTMENT = 9;
// Upper limit of the results OnEndInterview accepts as an ordinary failure; a higher one is
// treated as not worth a write-back.
constexpr SHORT RESULT_LAST = 28;
constexpr SHORT SUB_SWITCH_TO_WEB = 2;
constexpr SHORT SUB_SWITCH_TO_WEB_LINK = 3;
constexpr SHORT APPOINTMENT_STAT_SET = 0;
constexpr SHORT APPOINTMENT_STAT_HELD = 2;
constexpr SHORT CALL_STAT_INTERVIEW_END = 4;
constexpr SHORT CALL_STATE_ENDED = 3;

// Null both for no agent and for an agent without server state, so callers have to test the result
// before using it.
CAgentState* StateOf(const std::shared_ptr<const CAgent>& pAgent)
{
    return pAgent ? pAgent->GetServerState().get() : nullptr;
}

LONG RequestedPauseOf(const std::shared_ptr<const CAgent>& pAgent)
{
    const CAgentState* pState = StateOf(pAgent);
    return pState ? pState->GetRequestedPauseId() : 0;
}

void ClearOutboundRequest(const std::shared_ptr<const CAgent>& pAgent)
{
    if (CAgentState* pState = StateOf(pAgent)) {
        pState->SetOutboundCallRequestInProgress(false);
        pState->SetNumberSelectionByDaemon(false);
    }
}

bool HasCatiConnection(const std::shared_ptr<const CAgent>& pAgent)
{
    return pAgent && pAgent->GetSockets() && pAgent->GetSockets()->HasCatiSocket(false);
}

// The client closes the call's outbound interview.
void EndOutbound(const std::shared_ptr<const CAgent>& pAgent, LONG nVocatraCallId)
{
    if (HasCatiConnection(pAgent)) pAgent->GetSockets()->SendToCati(u"ENDOUT %ld\r", nVocatraCallId);
}

// A UTC time in the contact's zone as the user's date and time.
CString LocalDateTimeText(const COleDateTime& odtUtc, LONG nTimeZoneId)
{
    // With an invalid time zone the text shows the UTC time unconverted.
    COleDateTime odtLocal = odtUtc;
    if (CTimeTools::IsValidTimeZone(nTimeZoneId)) CTimeTools::DateTimeUTCToZone(odtUtc, nTimeZoneId, odtLocal);
    return odtLocal.Format(VAR_DATEVALUEONLY) + u" " + odtLocal.Format(VAR_TIMEVALUEONLY);
}

std::shared_ptr<CStatAppointment> MakeAppointmentRecord(SHORT nKind, const CContact& contact, LONG nAgentId,
                                                        SHORT nResult, SHORT nSubResult)
{
    // A snapshot of the contact at this moment, so the time of the call matters: OnEndInterview
    // makes the held record before it changes the contact and the record of a new appointment
    // after the new values are in.
    auto pRecord = std::make_shared<CStatAppointment>();
    pRecord->nEventType = nKind;
    pRecord->nListId = contact.GetListId();
    pRecord->nContactId = contact.GetId();
    pRecord->nCallId = contact.GetCallId();
    pRecord->odtTimeUTC = CTimeTools::GetCurrentTimeUTC();
    pRecord->nAgentId = nAgentId;
    pRecord->bAppointmentOnlyForAgent = contact.IsAppointmentForAgentOnly();
    pRecord->odtAppointmentTimeUTC = contact.GetAppointmentTime();
    pRecord->strAppointmentMessage = contact.GetAppointmentMessage();
    pRecord->strAppointmentAckMessage = contact.GetCallAcknowledgementMessage();
    pRecord->nImportance = contact.GetAppointmentImportance();
    pRecord->nCallResult = nResult;
    pRecord->nCallSubResult = nSubResult;
    return pRecord;
}

}  // namespace

void CQelApp::SaveAppointmentStatistics(std::shared_ptr<CStatAppointment> pRecord)
{
    if (!pRecord || !m_pStatDbThread) return;
    // A message carries just a pointer, so the shared pointer itself is put on the heap. Once
    // posted it belongs to the receiver; if posting fails it is deleted here, and the record with
    // it unless someone else holds it.
    auto* pPosted = new std::shared_ptr<CStatAppointment>(std::move(pRecord));
    if (!PostToStatDbThread(WM_STAT_SAVE_STAT_APPOINTMENT, reinterpret_cast<WPARAM>(pPosted), 0))
        delete pPosted;
}

void CQelApp::SaveImportedAppointmentStatistics(std::vector<std::shared_ptr<CStatAppointment>>* pRecords)
{
    // Takes over the vector at once, so every early return frees it and the caller must not use it
    // afterwards. Ownership is given up only after the message has been posted.
    std::unique_ptr<std::vector<std::shared_ptr<CStatAppointment>>> pOwned(pRecords);
    if (!pOwned || !m_pStatDbThread) return;
    if (PostToStatDbThread(WM_STAT_SAVE_STAT_APPOINTMENT_1086, reinterpret_cast<WPARAM>(pOwned.get()), 0))
        pOwned.release();
}

void CQelApp::AppendCallResultToAppointmentMessage(LONG nTaskId, CContact& contact, const CCall& call)
{
    if (!m_bSetting504) return;
    const std::shared_ptr<const CTask> pTask = CTasks::GetObject(nTaskId);
    // A task that can't be found falls back to the general template of call results.
    const std::shared_ptr<const CCallResultSettings> pSettings =
        pTask ? pTask->GetCallResultSettings() : GetCallResultTemplate();
    if (!pSettings) {
        ASSERT(FALSE);
        return;
    }
    const CString strResult = pSettings->GetResultText(call.GetResult(), call.GetSubResult());
    if (strResult.IsEmpty()) return;
    const CString strTime = LocalDateTimeText(call.GetTime(), contact.GetTimeZoneId());
    CString strMessage;
    // The result goes on a line of its own below the existing text, so a message grows by one line
    // per call: "Ask for the manager" becomes that text, a line break and "<date> <time> :
    // <result>", with the time in the contact's zone.
    if (contact.GetAppointmentMessage().IsEmpty())
        strMessage.Format(u"%s : %s", strTime.GetString(), strResult.GetString());
    else
        strMessage.Format(u"%s\r\n%s : %s", contact.GetAppointmentMessage().GetString(), strTime.GetString(),
                          strResult.GetString());
    contact.SetAppointmentMessage(strMessage);
}

// The order of the steps matters. The old state and the held appointment are captured first; then
// calls without a list and brief contacts leave early. For the rest the result decides the
// interview and the contact's fields, next the agent's pause or status is settled, and last the
// contact is written back or released. nCallAgentId is the agent the call is recorded under and
// may differ from nAgentId; 0 means no agent.
void CQelApp::OnEndInterview(LONG nAgentId, LONG nCallAgentId, SHORT nResult, SHORT nSubResult, LONG nTaskId,
                             std::shared_ptr<CContact> pContact, bool bSaved, LONG nPosition,
                             const CString& strAppointmentMessage, const COleDateTime& odtAppointment,
                             SHORT nImportance, bool bInIvr, bool bAppointmentForAgent,
                             const CString& strCallAckMessage, LONG nUtcOffset, bool bAfterConnectionLost,
                             const CString& strPhone)
{
    if (!pContact) return;
    CContact& contact = *pContact;
    const LONG nVocatraCallId = contact.GetVocatraCallId();
    if (GetDebugLevel() > 3)
        LogDebug(4,
                 u"Call end received for contact%s - Call ID: %ld, Call result: %ld-%ld, Agent ID: %ld, List ID: %ld, "
                 u"Contact ID: %ld",
                 bAfterConnectionLost ? u" (WRCACL)" : u"", nVocatraCallId, static_cast<LONG>(nResult),
                 static_cast<LONG>(nSubResult), nCallAgentId, contact.GetListId(), contact.GetId());
    // Copied before anything below changes the contact, because WriteCallResult needs the state
    // from before the call's end beside the new one.
    const CSmartPtr<CContact> pBefore(new CContact(contact, false));
    const std::shared_ptr<const CAgent> pAgent = nAgentId > 0 ? CAgent::GetObject(nAgentId) : nullptr;
    const std::shared_ptr<const CAgent> pCallAgent = nCallAgentId > 0 ? CAgent::GetObject(nCallAgentId) : nullptr;
    // Compares ids, not agents: for a predictive call both are 0 and this is true although there
    // is no agent. That is why the pointers are tested as well wherever they are used.
    const bool bSameAgent = nAgentId == nCallAgentId;
    ITelephonyLink* pLink = GetTelephonyLink();

    if (contact.IsBrief()) {
        if (pAgent) {
            if (CAgentState* pState = StateOf(pAgent)) pState->SetSelectingNumber(false);
            pAgent->SetInterviewState(CString());
            serveragent::NotifyStateChanged(*pAgent);
        }
    } else if (bSameAgent && pCallAgent) {
        serveragent::EndSessionInterview(*pCallAgent, nResult, contact.IsAdHoc());
        pCallAgent->SetInterviewState(CString());
        serveragent::NotifyStateChanged(*pCallAgent);
    }
    // Has to be made here, while the contact still shows its old appointment: the manual flag is
    // cleared just below and a new appointment would overwrite the time. It is saved only if the
    // contact is written back.
    std::shared_ptr<CStatAppointment> pHeldAppointment;
    if (contact.GetLastTelephonyResult() == RESULT_APPOINTMENT || contact.IsAppointmentManual())
        pHeldAppointment = MakeAppointmentRecord(APPOINTMENT_STAT_HELD, contact, nCallAgentId, nResult, nSubResult);
    contact.SetCallNow(false);
    contact.SetAppointmentManual(false);

    const std::shared_ptr<const CTask> pTask = CTasks::GetObject(nTaskId);
    if (!pTask) return;
    const bool bVxScript = pTask->IsVxScriptTask();
    const std::shared_ptr<const CSurveyTask> pSurveyTask = pTask->IsSurveyTask() ? CSurveyTask::GetObject(nTaskId) : nullptr;
    // The survey's interview goes to its run-time state, when there is one.
    ISurveyRuntime* pSurvey = pSurveyTask ? GetSurveyRuntime() : nullptr;
    const bool bKeepIncompletes = pSurveyTask && pSurveyTask->IsKeepIncompletes();

    if (m_bSetting351 && bSameAgent && pCallAgent)
        if (CAgentState* pState = StateOf(pCallAgent); pState && !pState->IsSessionRenewalPending()) {
            COleDateTime odtUnused = CTimeTools::GetCurrentTimeUTC();
            CSession session(0, nCallAgentId, odtUnused);
            // When the session carries another outbound task than the agent has now, the main
            // thread is asked for a new session. The pending flag, tested above, is set before the
            // message is posted, so another call that ends in the meantime doesn't ask again.
            if (pState->GetSession(session) && session.GetOutboundTaskId() != pCallAgent->GetOutboundTaskId()) {
                pState->SetSessionRenewalPending(true);
                ::PostToMainThread(WM_MAIN_AGENT_NEW_SESSION, static_cast<WPARAM>(nCallAgentId), 0);
            }
        }

    // Without a list: the pause the agent asked for, the survey's interview, the telephony server's end.
    const auto EndWithoutList = [&](bool bAdHocVariant) {
        if (bSameAgent) {
            const LONG nPauseId = RequestedPauseOf(pAgent);
            if (!pLink) {
                if (pAgent) SetAgentStatus(nAgentId, nPauseId != 0 ? CAgentSharedState::STATUS_PAUSE : CAgentSharedState::STATUS_READY);
                return;
            }
            if (nPauseId != 0) pLink->SendRequestPause(nAgentId, nPauseId);
        }
        if (pSurvey) {
            bool bEnded = true;
            // The ad hoc variant updates the quota only when no interview was ended: result 4 with
            // incompletes not kept leaves bEnded false and leads to the update, while result 0
            // ends the interview and skips it. The other variant updates the quota in each case
            // and reports whether the interview was completed.
            if (bAdHocVariant) {
                if (nResult == RESULT_COMPLETED)
                    pSurvey->EndInterview(nTaskId, nAgentId, contact, nCallAgentId, false, true, bSaved, false);
                else if (nResult == RESULT_APPOINTMENT)
                    pSurvey->EndInterview(nTaskId, nAgentId, contact, nCallAgentId, true, false, bSaved, false);
                else if (nResult != RESULT_NOT_CALLED && bKeepIncompletes)
                    pSurvey->EndInterview(nTaskId, nAgentId, contact, nCallAgentId, false, false, bSaved, false);
                else
                    bEnded = false;
                if (!bEnded) pSurvey->UpdateQuotaForContact(nTaskId, contact, false);
            } else {
                if (nResult == RESULT_COMPLETED)
                    pSurvey->EndInterview(nTaskId, nAgentId, contact, nCallAgentId, false, true, bSaved, false);
                else if (nResult == RESULT_APPOINTMENT)
                    pSurvey->EndInterview(nTaskId, nAgentId, contact, nCallAgentId, true, false, bSaved, false);
                else if (bKeepIncompletes)
                    pSurvey->EndInterview(nTaskId, nAgentId, contact, nCallAgentId, false, false, bSaved, false);
                pSurvey->UpdateQuotaForContact(nTaskId, contact, nResult == RESULT_COMPLETED);
            }
        }
        // A call written again after a lost connection is not reported a second time as ended.
        if (nResult != RESULT_NO_CONNECTION && pLink && !bAfterConnectionLost)
            pLink->SendEndInterview(nVocatraCallId, nCallAgentId, nTaskId, true, !contact.IsAdHoc(), nResult,
                                    nSubResult, nUtcOffset);
        EndOutbound(pAgent, nVocatraCallId);
    };
    // An ad hoc contact may also belong to a list; it then takes the ordinary way below.
    if (contact.IsAdHoc() && contact.GetListId() < 1) {
        EndWithoutList(true);
        return;
    }
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(contact.GetListId());
    if (!pList) {
        EndWithoutList(false);
        return;
    }
    // The contact's call id is the server's own, not the telephony server's id used for messages.
    // A dial that failed has already left the map, and removing it again does no harm.
    RemoveAutoDialCall(contact.GetCallId());

    // A brief contact ends here whatever the result: it is released to its list, and neither a
    // call record nor an interview is written for it.
    if (contact.IsBrief()) {
        if (pSurvey) pSurvey->RemoveRunningInterview(nTaskId, nVocatraCallId);
        if (!bAfterConnectionLost && bSameAgent && pAgent) {
            ClearOutboundRequest(pAgent);
            const LONG nPauseId = RequestedPauseOf(pAgent);
            // The telephony server hears of the end first and of the requested pause second.
            // Without it the status is set directly, to the pause if one was requested and
            // otherwise to ready.
            if (pLink) {
                pLink->SendEndBrief(nVocatraCallId, nCallAgentId);
                if (nPauseId != 0) pLink->SendRequestPause(nCallAgentId, nPauseId);
            } else {
                SetAgentStatus(nCallAgentId, nPauseId != 0 ? CAgentSharedState::STATUS_PAUSE : CAgentSharedState::STATUS_READY);
            }
        }
        EndOutbound(pAgent, nVocatraCallId);
        pList->ReleaseContact(contact, false, true);
        pList->RemoveContactInCall(CSmartPtr<CContact>(new CContact(contact)), true);
        if (GetDebugLevel() > 3) {
            CString strText;
            LogDebug(4, u"Released brief contact - Agent ID: %ld, %s", nCallAgentId, contact.FormatForLog(strText, 1));
        }
        return;
    }

    // bWriteBack chooses between writing the result and releasing the contact. bCallbackNow marks
    // an appointment without a time, which means calling again at once; it overrides a requested
    // pause and keeps the outbound request alive.
    bool bWriteBack = true;
    bool bCallbackNow = false;
    const LONG nLocationId = pAgent ? pAgent->GetLocationId() : -1;
    CAgentState* pAgentState = StateOf(pAgent);
    const LONG nSessionId = pAgentState ? pAgentState->GetSessionId() : 0;
    const bool bHasCati = HasCatiConnection(pAgent);
    CCall call;
    call.SetCallId(nVocatraCallId);
    // An empty number, as failed dials pass it, means that the contact's own number was called.
    call.SetTelephone(strPhone.IsEmpty() ? contact.GetPhoneNumberWithPrefix() : strPhone);
    call.SetResult(nResult);
    call.SetSubResult(nSubResult);
    call.SetTime(CTimeTools::GetCurrentTimeUTC());
    call.SetRespondentUTCOffset(nUtcOffset);
    if (pCallAgent) call.SetAgentUTCOffset(serveragent::GetUTCOffset(*pCallAgent));
    call.SetAgentId(nCallAgentId);
    call.SetDerivation(contact.GetDerivation());
    call.SetRecoverTime(contact.GetRecoverTime());
    call.SetShift(0);
    bool bInterviewStored = false;
    // A script task keeps no interview of its own here: its data is taken as saved.
    if (bVxScript) bSaved = true;

    if (nResult == RESULT_NO_CONNECTION || nResult == RESULT_NOT_CALLED) {
        bWriteBack = false;
    } else if (nResult == RESULT_COMPLETED) {
        // A completed interview is passed on as complete only for sub-result 0 outside the IVR.
        // Without a list, result 0 alone is enough.
        if (pSurvey) bInterviewStored = pSurvey->EndInterview(nTaskId, nAgentId, contact, nCallAgentId, false, nSubResult == 0 && !bInIvr, bSaved, false);
        contact.SetTaskId(nTaskId);
        contact.SetSurveyPosition(0);
    } else if (nResult == RESULT_APPOINTMENT && pSurveyTask &&
               (nSubResult == SUB_SWITCH_TO_WEB || nSubResult == SUB_SWITCH_TO_WEB_LINK)) {
        // No survey is published on a web server from this server yet.
        LogError(u"OnEndInterview: Request received to switch contact mode from cati to web but survey is not online. "
                 u"Switch is not done!");
        if (pSurvey) bInterviewStored = pSurvey->EndInterview(nTaskId, nAgentId, contact, nCallAgentId, true, false, bSaved, false);
        contact.SetAppointmentTime(CTimeTools::GetCurrentTimeUTC());
        contact.SetTaskId(nTaskId);
        contact.SetSurveyPosition(nPosition);
        if (!bSaved && bHasCati) EndOutbound(pAgent, nVocatraCallId);
    } else if (nResult == RESULT_APPOINTMENT) {
        // No valid time means a callback at once: the appointment is set to the present time and
        // the contact is marked to be called now.
        if (odtAppointment.GetStatus() != COleDateTime::valid) {
            contact.SetAppointmentTime(CTimeTools::GetCurrentTimeUTC());
            contact.SetCallNow(true);
            bCallbackNow = true;
        } else {
            contact.SetAppointmentTime(odtAppointment);
        }
        if (bCallbackNow) {
            if (pSurvey) bInterviewStored = pSurvey->EndInterview(nTaskId, nAgentId, contact, nCallAgentId, false, false, bSaved, true);
            contact.SetTaskId(nTaskId);
            contact.SetSurveyPosition(nPosition);
            // An immediate callback is reserved for the agent whatever bAppointmentForAgent says;
            // an appointment with a time follows the parameter.
            contact.SetAppointmentForAgentOnly(true);
        } else {
            if (pSurvey) bInterviewStored = pSurvey->EndInterview(nTaskId, nAgentId, contact, nCallAgentId, true, false, bSaved, false);
            contact.SetTaskId(nTaskId);
            contact.SetSurveyPosition(nPosition);
            contact.SetAppointmentForAgentOnly(bAppointmentForAgent);
            std::shared_ptr<const CAppointmentSettings> pSettings;
            pList->GetAppointmentSettings(pSettings);
            // Must follow the line that stores nPosition, which would otherwise undo it: in a list
            // with this setting an appointment starts the interview again from the beginning.
            if (pSettings && pSettings->GetBlankOutAppointments()) contact.SetSurveyPosition(0);
            if (pSettings && pSettings->GetAllowCallAcknowledgement()) contact.SetCallAcknowledgementMessage(strCallAckMessage);
        }
        if (!bSaved && bHasCati) EndOutbound(pAgent, nVocatraCallId);
        contact.SetAppointmentImportance(nImportance);
        contact.SetAppointmentAgentId(nCallAgentId);
        // Adds a line saying who made the appointment, when, and for what time, both in the
        // contact's zone. The agent's own message comes first and stays complete.
        if (m_bSetting507) {
            const CString strAgent = pCallAgent ? pCallAgent->GetFullName() : LoadStringText(IDS_UNKNOWN);
            const CString strAppointment =
                FormatMessageId(contact.GetTaskId() == 0 ? IDS_APPOINTMENT_MADE_BY_NO_TASK : IDS_APPOINTMENT_MADE_BY,
                                strAgent, LocalDateTimeText(call.GetTime(), contact.GetTimeZoneId()),
                                LocalDateTimeText(contact.GetAppointmentTime(), contact.GetTimeZoneId()));
            contact.SetAppointmentMessage(strAppointmentMessage.IsEmpty() ? strAppointment
                                                                          : strAppointmentMessage + u"\r\n" + strAppointment);
        } else {
            contact.SetAppointmentMessage(strAppointmentMessage);
        }
        // Made after the time, importance and message are set, so that the record describes the
        // new appointment and not the old one.
        SaveAppointmentStatistics(MakeAppointmentRecord(APPOINTMENT_STAT_SET, contact, nCallAgentId, call.GetResult(),
                                                        call.GetSubResult()));
    } else if (nResult >= 1 && nResult <= RESULT_LAST) {
        // Result 9 has been dealt with above, so only failures from 1 to 28 get here. Their
        // interview is either kept as incomplete or discarded, as the survey is set.
        if (pSurvey && bKeepIncompletes)
            bInterviewStored = pSurvey->EndInterview(nTaskId, nAgentId, contact, nCallAgentId, false, false, bSaved, false);
        else if (pSurvey)
            pSurvey->DiscardInterview(nTaskId, nVocatraCallId, contact.GetSurveyInterviewId());
        contact.SetTaskId(nTaskId);
        // A position of -1, as failed dials for an agent pass it, keeps the contact's place in the
        // survey. The 0 that OnPredictiveDialResult passes for dial result 7 sends it back to the
        // start.
        if (nPosition >= 0) contact.SetSurveyPosition(nPosition);
        if (!bSaved && bHasCati) EndOutbound(pAgent, nVocatraCallId);
    } else {
        // An unexpected result doesn't reach the list; the contact is released as if it had not
        // been called.
        ASSERT(FALSE);
        bWriteBack = false;
    }

    // Skipped for a call written again after a lost connection, and when the call belonged to
    // another agent, whose pause and status are not this method's to change.
    if (!bAfterConnectionLost && bSameAgent) {
        CAgentState* pState = StateOf(pCallAgent);
        const LONG nPauseId = pState ? pState->GetRequestedPauseId() : 0;
        const bool bPause = nPauseId != 0;
        if (pLink) {
            // The agent has to take the callback first, so the requested pause is withdrawn at the
            // telephony server and in the agent's state. pState can't be null here, since bPause
            // is true only when it was read from there.
            if (bPause && bCallbackNow) {
                pLink->SendCancelRequestPause(nCallAgentId);
                pState->SetRequestedPauseId(0);
            } else if (bPause) {
                pLink->SendRequestPause(nCallAgentId, nPauseId);
            }
        } else {
            if (bPause && bCallbackNow) pState->SetRequestedPauseId(0);
            // An immediate callback cancels the pause here too. An unknown agent counts as paused:
            // with nCallAgentId 0 the pause id is 0, the comparison below is false and no status
            // is set. An agent already in pause also stays there; others become ready or go to
            // key-in.
            if (bPause && !bCallbackNow)
                SetAgentStatus(nCallAgentId, CAgentSharedState::STATUS_PAUSE);
            else if ((pCallAgent ? pCallAgent->GetStatusId() : CAgentSharedState::STATUS_PAUSE) != CAgentSharedState::STATUS_PAUSE)
                SetAgentStatus(nCallAgentId, pCallAgent->IsAvailableForKeyIn() ? CAgentSharedState::STATUS_KEY_IN : CAgentSharedState::STATUS_READY);
        }
    }

    if (bWriteBack) {
        // The result text must be added before the contact is copied for the list, or the list
        // would not get it.
        AppendCallResultToAppointmentMessage(nTaskId, contact, call);
        pList->WriteCallResult(pBefore, CSmartPtr<CContact>(new CContact(contact)), call, bInterviewStored);
        if (pHeldAppointment) SaveAppointmentStatistics(pHeldAppointment);
        if (!bAfterConnectionLost) {
            if (pLink) {
                pLink->SendEndInterview(nVocatraCallId, nCallAgentId, nTaskId, true, !contact.IsAdHoc(), nResult,
                                        nSubResult, nUtcOffset);
            } else if (m_pCallFlow) {
                // Stands in for the report the telephony server would make. Location and session
                // come from nAgentId's agent and the agent id from nCallAgentId; without an agent
                // the location is -1 and the session 0.
                CCallStatRecord record;
                record.nKind = CALL_STAT_INTERVIEW_END;
                record.nCallId = nVocatraCallId;
                record.odtTimeUtc = CTimeTools::GetCurrentTimeUTC();
                record.nLocationId = nLocationId;
                record.nUtcOffset = nUtcOffset;
                record.nCallState = CALL_STATE_ENDED;
                record.nResult = nResult;
                record.nSubResult = nSubResult;
                record.nAgentId = nCallAgentId;
                record.nSessionId = nSessionId;
                record.nLoggedOnLocationId = nLocationId;
                record.nTaskId = nTaskId;
                record.nListId = contact.GetListId();
                m_pCallFlow->OnCallStat(record);
            }
        }
    } else {
        // Nothing of this call is kept: the interview is discarded, the contact leaves the calls
        // in progress and the quota is updated as not completed.
        if (pSurvey) pSurvey->DiscardInterview(nTaskId, nVocatraCallId, contact.GetSurveyInterviewId());
        pList->RemoveContactInCall(CSmartPtr<CContact>(new CContact(contact)), true);
        if (pSurvey) pSurvey->UpdateQuotaForContact(nTaskId, contact, false);
    }
    // An immediate callback leaves the outbound request standing, since the contact is to be
    // called again at once.
    if (pAgent && !bCallbackNow && !bAfterConnectionLost) ClearOutboundRequest(pAgent);
    // Comes last, after the contact has left the calls in progress and its interview is gone.
    if (!bWriteBack) pList->ReleaseContact(contact, false, true);
}

int CQelApp::QueueAnnotationSave(LONG nRequestId, const CAnnotation& annotation, bool bFlag, int nRequestKind,
                                 int nSourceId)
{
    auto pRequest = std::make_unique<CStatAnnotationSave>();
    pRequest->nRequestId = nRequestId;
    // The request gets its own copy, so the caller may change or destroy the annotation while the
    // save is still waiting.
    pRequest->pAnnotation = std::make_shared<CAnnotation>(annotation);
    pRequest->bFlag = bFlag;
    pRequest->nRequestKind = nRequestKind;
    pRequest->nSourceId = nSourceId;
    // The unique pointer keeps the request until the message is posted, so a failed post frees it
    // and returns -1. After success the receiver owns it, hence the release below.
    if (!PostToStatDbThread(WM_STAT_SAVE_ANNOTATION, 0, reinterpret_cast<LPARAM>(pRequest.get())))
        return -1;
    pRequest.release();
    return 0;
}

void CQelApp::RemoveAutoDialCall(LONG nCallId)
{
    {
        // The inner block ends the first lock before the second is taken, so the two are not held
        // together and can't deadlock with code that locks them the other way round.
        std::lock_guard<std::mutex> lock(m_csCalls);
        m_mapCalls.erase(nCallId);
    }
    std::lock_guard<std::mutex> lock(m_csRecordedCalls);
    m_setRecordedCalls.erase(nCallId);
}
