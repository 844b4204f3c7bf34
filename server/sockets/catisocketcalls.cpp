// A call reaching the interviewer: its contact enters the contact map under the telephony call id, then one
// "STRTIN" or "STRTOU" line carries the task, the call's ids and the contact's data as a property list.
#include "infra/log/applog.h"
#include "platform/debug.h"
#include "model/agents/agent.h"
#include "model/agents/annotation.h"
#include "model/callresults/callresultsettings.h"
#include "model/callresults/diallingproperties.h"
#include "model/contacts/appointmentsettings.h"
#include "model/contacts/contact.h"
#include "model/groups/outboundgroup.h"
#include "model/lists/contactlist.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/task.h"
#include "model/tasks/vbscripttask.h"
#include "server/base/requesterlinks.h"
#include "server/base/runtimelinks.h"
#include "server/base/serverservices.h"
#include "server/base/supervisoractionlog.h"
#include "server/sockets/catisocket.h"
#include "server/sockets/clientcodes.h"
#include "server/sockets/clientrequests.h"
#include "tevcmn/guid.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/timetools.h"

namespace {

using clientcodes::L;

// Looks the agent up on each call and falls back to "Unknown", so the start line carries a text
// even for an id without an agent. The outbound start does its own lookup with the same fallback,
// because it needs the agent object for the recording keys too.
CString AgentFullName(LONG nAgentId)
{
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId);
    return pAgent ? pAgent->GetFullName() : CString(u"Unknown");
}

// The three code texts of the task's call-result settings under the key names of the task's kind.
void PutResultCodes(CPropertyList& list, const CTask& task, LPCTSTR pszCodesKey)
{
    const std::shared_ptr<const CCallResultSettings> pSettings = task.GetCallResultSettings();
    ASSERT(pSettings);
    // The assertion flags a task without settings; this check then leaves all three code keys out
    // and lets the rest of the start line go on.
    if (!pSettings)
        return;
    CString strCodes, strHide, strDrop;
    pSettings->GetResultCodesTexts(strCodes, strHide, strDrop);
    // Only this key name varies: surveys use "TevAdditionalCodes", VxScript tasks
    // "qelAdditionalCodes". The hide and drop keys are the same for both.
    list.SetProperty(pszCodesKey, strCodes);
    list.SetProperty(u"qelHideResultCodes", strHide);
    list.SetProperty(u"qelDropCallResultCodes", strDrop);
}

// What the task's kind adds. For an outbound call the contact and its list (null when gone) decide the
// survey's quota keys and the script task's field names.
void PutTaskKind(CPropertyList& list, const CTask& task, const CContact* pOutboundContact,
                 const CContactList* pList = nullptr, const CAppointmentSettings* pAppointments = nullptr)
{
    // The branches exclude each other: the class decides for survey and VBScript tasks, a flag of
    // the task for VxScript. A task that matches none of them adds no key here, not even
    // qelApplicationId.
    if (const auto* pSurvey = dynamic_cast<const CSurveyTask*>(&task)) {
        list.SetProperty(u"qelApplicationId", int32_t{0});
        PutResultCodes(list, task, u"TevAdditionalCodes");
        if (pOutboundContact) {
            // A negative minimum switches the appointment rule off. With a minimum of 3, an
            // appointment of importance 3 sets the key and one of importance 2 does not. Null
            // appointment settings, as when the contact's list is gone, also leave this rule out.
            const CContact& contact = *pOutboundContact;
            // An important enough appointment is called whatever the quota says.
            if (contact.HasAppointment() && pAppointments && pAppointments->GetIgnoreQuotaImportanceMin() >= 0 &&
                contact.GetAppointmentImportance() >= pAppointments->GetIgnoreQuotaImportanceMin())
                list.SetProperty(u"TevAppIgnoreQuota", int32_t{1});
            // Second way to the same key: the quota is reached but the contact is marked to be
            // called now. Only the exact pair of last result 9 and sub-result 1 is excluded;
            // result 9 with sub-result 2 still sets the key.
            const bool bQuotaNow = contact.IsQuotaReached() && contact.GetCallNow() &&
                                   !(contact.GetLastTelephonyResult() == 9 && contact.GetLastTelephonySubResult() == 1);
            if (bQuotaNow)
                list.SetProperty(u"TevAppIgnoreQuota", int32_t{1});
        }
        list.SetProperty(u"qelProgression", static_cast<int32_t>(pSurvey->GetProgressionType()));
        list.SetProperty(u"qelKeepIncompletes", pSurvey->IsKeepIncompletes());
        // No survey is published on a web server from this server yet.
        list.SetProperty(u"qelIsWebSurvey", false);
    } else if (const auto* pScript = dynamic_cast<const CVBScriptTask*>(&task)) {
        list.SetProperty(u"qelApplicationId", static_cast<int32_t>(pScript->GetApplicationId()));
        list.SetProperty(u"qelTaskParameters", pScript->GetParameters());
        list.SetProperty(u"qelInstantConfirmation", pScript->IsSendInstantConfirmation());
    } else if (task.IsVxScriptTask()) {
        list.SetProperty(u"qelApplicationId", int32_t{clientcodes::APPLICATION_VXSCRIPT});
        PutResultCodes(list, task, u"qelAdditionalCodes");
        // The contact's derivation picks the phone field and the list supplies the fields, so both
        // are needed. An inbound call passes neither and gets none of these three names.
        if (pOutboundContact && pList) {
            list.SetProperty(u"qelPhoneField", pList->GetPhoneNumberField(pOutboundContact->GetDerivation()).GetName());
            list.SetProperty(u"qelEmailField", pList->GetEmailAddressField().GetName());
            list.SetProperty(u"qelUniqueIdField", pList->GetExternalUniqueIdField().GetName());
        }
    }
}

// The recording of the whole interview the agent's outbound group asks for.
void PutRecordingKeys(CPropertyList& list, const CAgent* pAgent, LONG nTaskId, const CContact& contact)
{
    // An unknown agent gives a null group, which the next check treats like a deleted one: no
    // recording key is written.
    const std::shared_ptr<const COutboundGroup> pGroup = pAgent ? COutboundGroup::GetObject(pAgent->GetOutboundGroupId()) : nullptr;
    if (!pGroup || pGroup->IsDeleted())
        return;
    const std::shared_ptr<const CDiallingProperties> pSettings = pGroup->GetDialingSettings();
    ASSERT(pSettings);
    if (!pSettings)
        return;
    // Stereo recording is tested apart from the plain recording below, so either can appear
    // without the other. The file name comes from the client requests object; while that is null,
    // the key is left out.
    if (pSettings->GetRecordWholeInterviewInStereo())
        if (IClientRequests* pRequests = ClientRequests())
            list.SetProperty(u"qelStereoRecordFile", pRequests->GetStereoRecordingFileName(nTaskId, contact));
    // The permission to stop is sent only together with qelIsRecording, since it has no meaning
    // for an interview that is not recorded.
    if (pSettings->GetRecordWholeInterview()) {
        list.SetProperty(u"qelIsRecording", true);
        list.SetProperty(u"qelStopRecording", pSettings->GetAllowInterruptRecording());
    }
}

// The task's default language, recorded as an annotation of the call.
void AddCallLanguageAnnotation(LONG nVocatraCallId, const CTask& task, LONG nAgentId)
{
    // Nothing is queued for a task without a default language or while no client requests object
    // is there. The call itself starts all the same.
    IClientRequests* pRequests = ClientRequests();
    if (task.GetDefaultLanguage().IsEmpty() || !pRequests)
        return;
    CAnnotation annotation;
    annotation.SetType(7);
    annotation.SetCallId(nVocatraCallId);
    annotation.SetSource(1);
    annotation.SetChannelId(1);
    annotation.SetCreatedBy(nAgentId);
    annotation.SetModifiedBy(nAgentId);
    annotation.SetName(task.GetDefaultLanguage());
    // The time is read once and used for both ends, so start and end are identical and the
    // annotation marks a moment, not a span.
    const COleDateTime odtNow = CTimeTools::GetCurrentTimeUTC();
    annotation.SetStartTime(odtNow);
    annotation.SetEndTime(odtNow);
    // The shared pointer is loaded once into a local, so the null test and the call below work on
    // the same object. Without a log, -1 is passed as the action source.
    const ISupervisorActionLog* pLog = ServerServices().pActionLog.load();
    pRequests->QueueAnnotationSave(-1, annotation, false, 0, pLog ? pLog->GetServerActionSourceId() : -1);
}

}  // namespace

// Must agree with the qelApplicationId that PutTaskKind writes, because SendOutboundStart sends
// this id with the stored interview data and the other one in the start line of the same call.
// Surveys, and kinds not named here, give 0.
int clientcodes::ApplicationIdOf(const CTask& task)
{
    if (const auto* pScript = dynamic_cast<const CVBScriptTask*>(&task))
        return pScript->GetApplicationId();
    return task.IsVxScriptTask() ? clientcodes::APPLICATION_VXSCRIPT : 0;
}

void CCatiSocket::StartInboundCall(int nTaskId, std::shared_ptr<CContact> pContact)
{
    const std::shared_ptr<const CTask> pTask = CTasks::GetObject(nTaskId);
    // Checked before the contact enters the map, so a failed start leaves no entry behind and
    // sends no line.
    if (!pTask || !pContact)
        return;
    // The contact is registered before the line goes out, so it can already be found by its call
    // id when the interviewer's side learns of the call.
    AddContact(pContact);
    CPropertyList list;
    list.SetProperty(u"qelTaskId", L(pTask->GetId()));
    list.SetProperty(u"qelTaskType", static_cast<int32_t>(pTask->GetTaskKind()));
    list.SetProperty(u"qelTaskName", pTask->GetName());
    list.SetProperty(u"qelCallId", L(pContact->GetCallId()));
    list.SetProperty(u"KvCallId", L(pContact->GetVocatraCallId()));
    list.SetProperty(u"qelAgentId", L(GetAgentId()));
    list.SetProperty(u"qelTimeZoneId", static_cast<int32_t>(pContact->GetTimeZoneId()));
    std::vector<ActiveList> arrLists;
    pTask->GetActiveLists(arrLists);
    // The KvCLI text is sent only when the task has at least one active list.
    if (!arrLists.empty()) {
        list.SetProperty(u"qelTaskHasLists", true);
        list.SetProperty(u"qelTaskName", pTask->GetName());
        list.SetProperty(u"KvCLI", pContact->GetCliText());
    }
    list.SetProperty(u"qelAgent", AgentFullName(GetAgentId()));
    list.SetProperty(u"qelVisibleColumns", pTask->GetVisibleFields());
    // The null contact is deliberate in effect: an inbound start carries neither the quota
    // override nor the script field names, although a contact is at hand.
    PutTaskKind(list, *pTask, nullptr);
    AddCallLanguageAnnotation(pContact->GetVocatraCallId(), *pTask, GetAgentId());
    SendFormatted(u"STRTIN %s\r", EncodeParameter(list.GetString()));
}

// Chooses between two ways to start: the survey runtime resumes an interview that already has
// data, or this method sends a plain start itself. Only one of them may announce the call, hence
// the early return after a successful resume.
void CCatiSocket::StartOutboundCall(LONG nTaskId, std::shared_ptr<CContact> pContact)
{
    if (!pContact)
        return;
    // Has to come first: SendOutboundStart gets only the call id and finds the contact through the
    // map. Without this entry it would return without sending a line.
    AddContact(pContact);
    // A contact whose interview already has data resumes it: the survey sends the start itself, its
    // stored data ahead.
    const LONG nContactTaskId = pContact->GetTaskId();
    // Data exists when the contact belongs to a task and has an interview id or a non-null GUID.
    // Task 12 with interview id 0 and a real GUID resumes; task 0 never does, whatever the other
    // two hold.
    const bool bResumes = nContactTaskId > 0 && (pContact->GetSurveyInterviewId() > 0 ||
                                                 !CGuid(pContact->GetTaskInterviewGuid()).IsNull());
    if (bResumes && nContactTaskId == nTaskId) {
        const std::shared_ptr<const CTask> pTask = CTasks::GetObject(nTaskId);
        const IRuntimeLinks* pLinks = ServerServices().pRuntimeLinks.load();
        ISurveyRuntime* pSurveys = pLinks ? pLinks->GetSurveyRuntime() : nullptr;
        // A VBScript task, a missing task or runtime, or a resume that returns false all fall
        // through to the plain start at the end.
        if (pTask && !pTask->IsVBScriptTask() && pSurveys && pSurveys->ResumeInterview(nTaskId, GetAgentId(), *pContact))
            return;
    } else if (bResumes) {
        // Data stored under another task is not handed to the survey runtime. The mismatch is
        // logged and the call starts like one without data.
        if (CAppLog* pLog = GetAppLog())
            pLog->LogDebug(1,
                           u"Outbound call started for contact %ld, list %ld, task %ld, for which the task doesn't "
                           u"match the previous task. Previous task: %ld, previous GUID: %s",
                           pContact->GetId(), pContact->GetListId(), nTaskId, nContactTaskId,
                           CGuid(pContact->GetTaskInterviewGuid()).ToString());
    }
    // Null data with length 0 means that no interview data precedes the start line.
    SendOutboundStart(nTaskId, pContact->GetVocatraCallId(), nullptr, 0);
}

// Builds and sends the STRTOU line for a contact that is already in the map, with optional
// interview data ahead of it. Parts that depend on the list, the appointment settings or the
// agent's group are left out when these are missing; the line itself still goes.
void CCatiSocket::SendOutboundStart(LONG nTaskId, LONG nVocatraCallId, const BYTE* pData, UINT nLength)
{
    const std::shared_ptr<CContact> pContact = FindContactByKvCallId(nVocatraCallId);
    ASSERT(pContact);
    // The task is looked up only when the contact was found, so the single null check below covers
    // both, and pContact can be used freely after it.
    const std::shared_ptr<const CTask> pTask = pContact ? CTasks::GetObject(nTaskId) : nullptr;
    if (!pTask)
        return;
    // The data must go before STRTOU, so that it has been sent by the time the start is announced.
    if (pData && nLength > 0)
        SendInterviewData(nTaskId, clientcodes::ApplicationIdOf(*pTask), pContact->GetCallId(), nVocatraCallId, pData,
                          nLength);
    const CContact& contact = *pContact;
    // These shared pointers stay in scope to the end of the method, which keeps the raw pointers
    // handed to PutTaskKind valid.
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(contact.GetListId());
    std::shared_ptr<const CAppointmentSettings> pAppointments;
    if (pList) {
        pList->GetAppointmentSettings(pAppointments);
        ASSERT(pAppointments);
    }
    // Logged from debug level 2 on, and only for contacts with call-now, priority 0 or a reached
    // quota. The task in the text is the contact's own, which can differ from nTaskId.
    if (CAppLog* pLog = GetAppLog();
        pLog && pLog->GetDebugLevel() > 1 && (contact.GetCallNow() || contact.GetPriority() == 0 || contact.IsQuotaReached()))
        pLog->LogDebug(2,
                       u"Outbound call started for contact %ld, list %ld, task %ld which has call_now = %d, priority = "
                       u"%0.2f, quota_reached = %d",
                       contact.GetId(), contact.GetListId(), contact.GetTaskId(), contact.GetCallNow() ? 1 : 0,
                       contact.GetPriority(), contact.IsQuotaReached() ? 1 : 0);
    CPropertyList list;
    list.SetProperty(u"qelTaskId", L(nTaskId));
    list.SetProperty(u"qelTaskType", static_cast<int32_t>(pTask->GetTaskKind()));
    list.SetProperty(u"qelTaskName", pTask->GetName());
    list.SetProperty(u"qelCallId", L(contact.GetCallId()));
    list.SetProperty(u"KvCallId", L(contact.GetVocatraCallId()));
    list.SetProperty(u"qelLastCallTime", contact.GetLastTelephonyResponse());
    // qelLastCall and qelLastCallResult carry the same value, as do qelNumberId and qelContactId
    // below. Change both of a pair together.
    list.SetProperty(u"qelLastCall", static_cast<int32_t>(contact.GetLastTelephonyResult()));
    list.SetProperty(u"qelLastCallResult", static_cast<int32_t>(contact.GetLastTelephonyResult()));
    list.SetProperty(u"qelLastCallSubResult", static_cast<int32_t>(contact.GetLastTelephonySubResult()));
    list.SetProperty(u"qelCallCount", static_cast<int32_t>(contact.GetCallCount()));
    list.SetProperty(u"qelUsingTelephony", contact.IsUsingTelephony());
    list.SetProperty(u"qelListId", L(contact.GetListId()));
    list.SetProperty(u"qelNumberId", L(contact.GetId()));
    list.SetProperty(u"qelContactId", L(contact.GetId()));
    list.SetProperty(u"qelListPriority", contact.GetPriority());
    // This flag and the quota flag are written only when set; there is no entry with 0.
    if (contact.GetCallNow())
        list.SetProperty(u"qelCallNow", int32_t{1});
    if (contact.IsQuotaReached())
        list.SetProperty(u"qelQuotaReached", int32_t{1});
    list.SetProperty(u"qelAgentId", L(GetAgentId()));
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(GetAgentId());
    list.SetProperty(u"qelAgent", pAgent ? pAgent->GetFullName() : CString(u"Unknown"));
    if (pAppointments) {
        list.SetProperty(u"qelIsApp", pAppointments->GetAllowAppointments());
        list.SetProperty(u"qelAppMax", pAppointments->GetMaxDate());
        list.SetProperty(u"qelAppAgent", pAppointments->GetAllowForAgentOnly());
        list.SetProperty(u"qelCallAck", pAppointments->GetAllowCallAcknowledgement());
        // The message is sent only if the list allows the acknowledgement.
        if (pAppointments->GetAllowCallAcknowledgement())
            list.SetProperty(u"qelCallAckMsg", contact.GetCallAcknowledgementMessage());
    }
    // True only when the mail has both a template path and a subject; one of them alone gives
    // false.
    if (pList)
        list.SetProperty(u"qelListInvitationMail", !pList->GetInvitationMail().GetTemplatePath().IsEmpty() &&
                                                       !pList->GetInvitationMail().GetSubject().IsEmpty());
    list.SetProperty(u"qelPhone", contact.GetPhoneNumber());
    list.SetProperty(u"qelDerivation", static_cast<int32_t>(contact.GetDerivation()));
    list.SetProperty(u"qelRecoverTime", contact.GetRecoverTime());
    list.SetProperty(u"qelEmail", contact.GetEmailAddress());
    list.SetProperty(u"qelExternalUniqueId", contact.GetFieldValueText(contact.GetExternalUniqueIdFieldIndex(), false));
    list.SetProperty(u"qelTimeZoneId", static_cast<int32_t>(contact.GetTimeZoneId()));
    list.SetProperty(u"qelVisibleColumns", pTask->GetVisibleFields());
    PutTaskKind(list, *pTask, &contact, pList.get(), pAppointments.get());
    AddCallLanguageAnnotation(contact.GetVocatraCallId(), *pTask, GetAgentId());
    const COleDateTime& odtWeb = contact.GetLastWebResponse();
    const COleDateTime& odtTelephony = contact.GetLastTelephonyResponse();
    // The web response is sent only for result 1001 and only if it is newer than the last
    // telephony response. Web 10:00 against telephony 09:00 is sent, equal times are not. An
    // invalid telephony time counts as no call, so any valid web time passes.
    if (contact.GetLastWebResult() == 1001 && odtWeb.GetStatus() == COleDateTime::valid &&
        (odtTelephony.GetStatus() != COleDateTime::valid || odtWeb > odtTelephony)) {
        list.SetProperty(u"qelLastWebResponse", odtWeb);
        list.SetProperty(u"qelLastWebResponseUTCOffsetRespondent",
                         static_cast<int32_t>(contact.GetLastWebResponseOffsetRespondent()));
    }
    if (!contact.GetAppointmentMessage().IsEmpty())
        list.SetProperty(u"TevMsgRDV", contact.GetAppointmentMessage());
    if (contact.GetAppointmentImportance() > 0)
        list.SetProperty(u"TevImportance", static_cast<int32_t>(contact.GetAppointmentImportance()));
    if (contact.GetAppointmentTime().GetStatus() == COleDateTime::valid)
        list.SetProperty(u"qelAppointment", contact.GetAppointmentTime());
    if (contact.IsBrief())
        list.SetProperty(u"qelBrief", int32_t{1});
    // The interview id, GUID and position describe an interview of the contact's task, so they are
    // skipped when the contact has none.
    if (contact.GetTaskId() > 0) {
        list.SetProperty(u"TevIntvw", L(contact.GetSurveyInterviewId()));
        list.SetProperty(u"qelTaskInterviewGuid", CGuid(contact.GetTaskInterviewGuid()).ToString());
        list.SetProperty(u"TevPosition", static_cast<int32_t>(contact.GetSurveyPosition()));
    }
    PutRecordingKeys(list, pAgent.get(), nTaskId, contact);
    SendFormatted(u"STRTOU %s\r", EncodeParameter(list.GetString()));
}

// Resets the quota category of the contacts held here whose own task id matches; the list id plays
// no part. The exclusive lock is held for the entire walk, because entries are changed in place
// and the map must not change meanwhile.
void CCatiSocket::ClearListContactCategories(LONG nTaskId)
{
    std::unique_lock lock(m_mtxContacts);
    for (auto& [nKey, pContact] : m_mapContacts)
        if (pContact && pContact->GetTaskId() == nTaskId)
            pContact->SetQuotaCategory(CContactCategory());
}
