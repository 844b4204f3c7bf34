// The telephony server's predictive batches: its request goes to the outbound group's thread, which picks
// the contacts and answers through the application, so that the call map knows every call before the
// telephony server can report on it.
#include "model/agents/agent.h"
#include "model/contacts/contact.h"
#include "model/callresults/diallingproperties.h"
#include "model/contacts/appointmentsettings.h"
#include "model/groups/outboundgroup.h"
#include "model/lists/contactlist.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/task.h"
#include "server/app/qelapp.h"
#include "server/base/requesterlinks.h"
#include "server/groups/outboundgroupserver.h"
#include "server/telephony/telephonylink.h"

void CQelApp::SendPredictiveContacts(LONG nGroupId, LONG /*nTaskId*/, LONG nAgentId,
                                     const std::vector<LONG>& vecAgentIds, const CContactArray& arrContacts)
{
    {
        // The lock covers the map alone and is released at the closing brace, before anything is
        // sent. Sending first would let a report on a call arrive while FindCall does not know it
        // yet.
        std::lock_guard<std::mutex> lock(m_csCalls);
        // The map shares the contact object with the batch, and a call already under the same id
        // is replaced. Empty entries are left out here, though the whole array goes to the link.
        for (const CSmartPtr<CContact>& pContact : arrContacts)
            if (!pContact.IsEmpty()) m_mapCalls[pContact->GetCallId()] = pContact;
    }
    if (m_pTelephonyLink) m_pTelephonyLink->SendPredictiveContacts(nGroupId, nAgentId, vecAgentIds, arrContacts);
}

void CQelApp::DescribePredictiveContact(LONG nGroupId, const CContact& contact, CPredictiveContactEntry& entry)
{
    const LONG nTaskId = contact.GetTaskId();
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(contact.GetListId());
    // Null when the contact has no list or the list has no appointment settings; the contact then
    // gets its skill category like one without an appointment.
    const std::shared_ptr<const CAppointmentSettings> pAppointments = pList ? pList->GetAppointmentSettings() : nullptr;
    // An appointment that is called back without regard to skills carries no category.
    if (contact.HasAppointment() && pAppointments && pAppointments->GetIgnoreSkillsOnCallback()) {
        entry.strCategoryText = u";";
    } else {
        ISurveyRuntime* pSurveys = GetSurveyRuntime();
        // The category is looked up for survey tasks alone. Another kind of task, or a missing
        // survey runtime, gives an empty text, which the next statement turns into a lone
        // semicolon.
        const CString strText = pSurveys && CSurveyTask::GetObject(nTaskId)
                                    ? pSurveys->GetSkillCategoryText(nTaskId, contact.GetSkillCategory())
                                    : CString();
        entry.strCategoryText = strText.IsEmpty() ? CString(u";") : strText;
    }
    const std::shared_ptr<const COutboundGroup> pGroup = COutboundGroup::GetObject(nGroupId);
    const std::shared_ptr<const CDiallingProperties> pSettings = pGroup ? pGroup->GetDialingSettings() : nullptr;
    if (nTaskId > 0 && pSettings && pSettings->GetRecordWholeInterview()) {
        entry.strRecordFile = GetWholeInterviewRecordingPath(nTaskId, contact);
        // The path was built before the lock is taken, so the lock covers just the insert.
        std::lock_guard<std::mutex> lock(m_csRecordedCalls);
        m_setRecordedCalls.insert(contact.GetCallId());
    }
}

// True does not mean that contacts were found: the group's thread picks them later and answers
// through SendPredictiveContacts. An unknown or deleted group and a missing or completed task give
// false without asking that thread.
bool CQelApp::RequestPredictiveContacts(LONG nGroupId, LONG nAgentId, LONG nCount)
{
    const std::shared_ptr<const COutboundGroup> pGroup = COutboundGroup::GetObject(nGroupId);
    if (!pGroup || pGroup->IsDeleted()) return false;
    const std::shared_ptr<const CTask> pTask = CTasks::GetObject(pGroup->GetTaskId());
    if (!pTask || pTask->IsCompleted()) return false;
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId);
    // An unknown or deleted agent does not stop the request. It goes on with -1 in place of the
    // id, so if agent 42 has been deleted the batch is asked for under -1.
    const LONG nKey = pAgent && !pAgent->IsDeleted() ? nAgentId : -1;
    return outboundgroup::RequestPredictiveBatch(*pGroup, nKey, nCount);
}
