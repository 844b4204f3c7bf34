// Contacts the interviewer sees outside a call: the previews an outbound group offers for selection, a
// contact whose number the interviewer changed, and the results of a contact search. Each contact is one
// property list, built by one routine that can append a suffix to every key so that several contacts fit
// into one list ("FNDCON").
#include <mutex>

#include "infra/log/applog.h"
#include "model/agents/agent.h"
#include "model/callresults/callresultsettings.h"
#include "model/callresults/diallingproperties.h"
#include "model/contacts/contact.h"
#include "model/groups/outboundgroup.h"
#include "model/lists/contactlist.h"
#include "model/tasks/task.h"
#include "model/tasks/vbscripttask.h"
#include "server/sockets/catisocket.h"
#include "server/sockets/clientcodes.h"
#include "server/telephony/kvcall.h"
#include "server/telephony/livecalls.h"
#include "tevcmn/propertylist.h"

namespace {

using clientcodes::L;

// The agent's outbound group when it exists and is not deleted.
std::shared_ptr<const COutboundGroup> ActiveOutboundGroup(LONG nAgentId)
{
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId);
    // An unknown agent, a missing group and a deleted group all end as null, so callers need a
    // single test.
    const std::shared_ptr<const COutboundGroup> pGroup =
        pAgent ? COutboundGroup::GetObject(pAgent->GetOutboundGroupId()) : nullptr;
    return pGroup && !pGroup->IsDeleted() ? pGroup : nullptr;
}

// The live call's task; -1 when the call is unknown or stays locked.
LONG TaskOfLiveCall(LONG nVocatraCallId)
{
    CLockedCallPtr pCall;
    if (!GetLockedCall(nVocatraCallId, pCall)) return -1;
    // The id is copied while the call is locked and the lock is released at once, so the caller
    // builds and sends its line without holding up the call.
    const LONG nTaskId = pCall->GetTaskId();
    pCall.Unlock();
    return nTaskId;
}

}  // namespace

// Gives -1 without an active group. The group's own task id is passed on unchecked, which is why
// SendFoundContacts tests for a value above 0.
LONG CCatiSocket::GetOutboundGroupTaskId() const
{
    const std::shared_ptr<const COutboundGroup> pGroup = ActiveOutboundGroup(GetAgentId());
    return pGroup ? pGroup->GetTaskId() : -1;
}

// Sends one contact as a NUMINF line. With bSelected it also keeps the contact in the selected
// contacts and sends nothing for one that is already there.
void CCatiSocket::SendContactInfo(LONG nTaskId, CSmartPtr<CContact> pContact, bool bSelected, bool bWithTaskOptions,
                                  bool bUpdateNumber, bool bConfirm)
{
    if (pContact.IsEmpty()) return;
    if (bSelected) {
        // Search and insertion share one exclusive lock, so two threads cannot both add the same
        // contact. The lock ends with this block and is not held while the line is built and sent.
        std::unique_lock lock(m_mtxSelectedContacts);
        // Both ids must match: contact 5 of list 1 and contact 5 of list 2 are two entries.
        for (const CSmartPtr<CContact>& pHeld : m_arrSelectedContacts)
            if (pHeld->GetId() == pContact->GetId() && pHeld->GetListId() == pContact->GetListId()) return;
        m_arrSelectedContacts.push_back(pContact);
    }
    CPropertyList list;
    if (!AddContactProperties(list, nTaskId, *pContact, bSelected, bWithTaskOptions, bUpdateNumber, bConfirm, CString()))
        return;
    // Unlike the other property-list lines, the list goes as it is, not as one encoded argument.
    SendFormatted(u"NUMINF %s\r", list.GetString());
}

// Writes one contact into the list, with the suffix on each key. Returns false only for an unknown
// task, and does so before the first key, so a caller that gathers several contacts can go on with
// the same list.
bool CCatiSocket::AddContactProperties(CPropertyList& list, LONG nTaskId, const CContact& contact, bool bSelected,
                                       bool bWithTaskOptions, bool bUpdateNumber, bool bConfirm,
                                       const CString& strSuffix)
{
    const std::shared_ptr<const CTask> pTask = CTasks::GetObject(nTaskId);
    if (!pTask) return false;
    // Suffix "2" turns "qelPhone" into "qelPhone2"; an empty suffix leaves the names as they are.
    // A key added without this helper would be shared by all contacts of a search answer.
    const auto Key = [&](LPCTSTR pszKey) { return CString(pszKey) + strSuffix; };
    list.SetProperty(Key(u"qelTaskId"), L(pTask->GetId()));
    list.SetProperty(Key(u"qelTaskType"), static_cast<int32_t>(pTask->GetTaskKind()));
    if (bWithTaskOptions) list.SetProperty(Key(u"qelVisibleColumns"), pTask->GetVisibleFields());
    if (const auto* pScript = dynamic_cast<const CVBScriptTask*>(pTask.get()))
        list.SetProperty(Key(u"qelTaskParameters"), pScript->GetParameters());
    list.SetProperty(Key(u"qelLastCallTime"), contact.GetLastTelephonyResponse());
    list.SetProperty(Key(u"qelLastCall"), static_cast<int32_t>(contact.GetLastTelephonyResult()));
    list.SetProperty(Key(u"qelLastCallResult"), static_cast<int32_t>(contact.GetLastTelephonyResult()));
    list.SetProperty(Key(u"qelLastCallSubResult"), static_cast<int32_t>(contact.GetLastTelephonySubResult()));
    list.SetProperty(Key(u"qelCallCount"), static_cast<int32_t>(contact.GetCallCount()));
    list.SetProperty(Key(u"qelListId"), L(contact.GetListId()));
    list.SetProperty(Key(u"qelNumberId"), L(contact.GetId()));
    list.SetProperty(Key(u"qelContactId"), L(contact.GetId()));
    list.SetProperty(Key(u"qelPhone"), contact.GetPhoneNumber());
    list.SetProperty(Key(u"qelDerivation"), static_cast<int32_t>(contact.GetDerivation()));
    list.SetProperty(Key(u"qelRecoverTime"), contact.GetRecoverTime());
    list.SetProperty(Key(u"qelEmail"), contact.GetEmailAddress());
    list.SetProperty(Key(u"qelExternalUniqueId"), contact.GetFieldValueText(contact.GetExternalUniqueIdFieldIndex(), false));
    list.SetProperty(Key(u"qelTimeZoneId"), static_cast<int32_t>(contact.GetTimeZoneId()));
    if (bConfirm) list.SetProperty(Key(u"qelConfirm"), int32_t{1});

    // The permissions come from the agent's outbound group, not from the task. Without an active
    // group this block, including the result codes, is skipped.
    if (bWithTaskOptions)
        if (const std::shared_ptr<const COutboundGroup> pGroup = ActiveOutboundGroup(GetAgentId())) {
            const std::shared_ptr<const CDiallingProperties> pSettings = pGroup->GetDialingSettings();
            ASSERT(pSettings);
            if (pSettings) {
                list.SetProperty(Key(u"qelFindNumber"), pSettings->GetAllowFindNumber());
                list.SetProperty(Key(u"qelRefuseNumber"), pSettings->GetAllowRefuseNumber());
                list.SetProperty(Key(u"qelChangeNumber"), pSettings->GetAllowChangeNumber());
                if (const std::shared_ptr<const CCallResultSettings> pResults = pTask->GetCallResultSettings()) {
                    CString strCodes, strHide, strDrop;
                    pResults->GetResultCodesTexts(strCodes, strHide, strDrop);
                    // The codes form a property list of their own, stored as the text of a single
                    // key. The inner names need no suffix because the outer key already has it.
                    CPropertyList codes;
                    codes.SetProperty(u"UDRC", strCodes);
                    codes.SetProperty(u"Hide", strHide);
                    codes.SetProperty(u"Drop", strDrop);
                    list.SetProperty(Key(u"qelCallResultCodes"), codes.GetString());
                }
                if (pSettings->GetRecordWholeInterview()) {
                    list.SetProperty(Key(u"qelIsRecording"), true);
                    list.SetProperty(Key(u"qelStopRecording"), pSettings->GetAllowInterruptRecording());
                }
            }
        }

    // The two flags are written only when true, never as false.
    if (bSelected) list.SetProperty(Key(u"qelSelected"), true);
    if (bUpdateNumber) list.SetProperty(Key(u"qelUpdateNumber"), true);
    const COleDateTime& odtWeb = contact.GetLastWebResponse();
    const COleDateTime& odtTelephony = contact.GetLastTelephonyResponse();
    // Same rule as in SendOutboundStart, with the comparison turned round: result 1001 and a valid
    // web time later than the telephony time, or no valid telephony time. Keep the two in step.
    if (contact.GetLastWebResult() == 1001 && odtWeb.GetStatus() == COleDateTime::valid &&
        (odtTelephony.GetStatus() != COleDateTime::valid || odtTelephony < odtWeb)) {
        list.SetProperty(Key(u"qelLastWebResponse"), odtWeb);
        list.SetProperty(Key(u"qelLastWebResponseUTCOffsetRespondent"),
                         static_cast<int32_t>(contact.GetLastWebResponseOffsetRespondent()));
    }
    if (!contact.GetAppointmentMessage().IsEmpty()) list.SetProperty(Key(u"TevMsgRDV"), contact.GetAppointmentMessage());
    if (contact.GetAppointmentImportance() > 0)
        list.SetProperty(Key(u"TevImportance"), static_cast<int32_t>(contact.GetAppointmentImportance()));
    if (contact.GetAppointmentTime().GetStatus() == COleDateTime::valid)
        list.SetProperty(Key(u"qelAppointment"), contact.GetAppointmentTime());
    if (contact.IsBrief()) list.SetProperty(Key(u"qelBrief"), int32_t{1});
    return true;
}

// A non-zero call id answers a search made during a call, with all contacts in one FNDCON line.
// Zero means a search outside a call, where each contact becomes a selected preview in its own
// NUMINF line.
void CCatiSocket::SendFoundContacts(const std::vector<CSmartPtr<CContact>>* pContacts, LONG nVocatraCallId)
{
    if (nVocatraCallId != 0) {
        const LONG nTaskId = TaskOfLiveCall(nVocatraCallId);
        ASSERT(nTaskId > 0);
        CPropertyList list;
        // With an unknown call or a null result the list stays empty, without even Count, but the
        // FNDCON line below is still sent.
        if (nTaskId > 0 && pContacts) {
            int32_t nCount = 0;
            for (const CSmartPtr<CContact>& pContact : *pContacts) {
                if (pContact.IsEmpty()) continue;
                CString strSuffix;
                strSuffix.Format(u"%d", nCount);
                // The number advances only after a contact was written, so suffixes have no gaps.
                // Three entries with an empty second one give suffixes 0 and 1 and a Count of 2.
                if (AddContactProperties(list, nTaskId, *pContact, false, false, false, false, strSuffix)) ++nCount;
            }
            list.SetProperty(u"Count", nCount);
        }
        SendFormatted(u"FNDCON %s\r", EncodeParameter(list.GetString()));
        return;
    }
    // Without a call, the task comes from the agent's outbound group. If there is none, nothing is
    // sent, unlike the branch above.
    const LONG nTaskId = GetOutboundGroupTaskId();
    ASSERT(nTaskId > 0);
    if (nTaskId <= 0 || !pContacts) return;
    const size_t nTotal = pContacts->size();
    size_t nPosition = 0;
    for (const CSmartPtr<CContact>& pContact : *pContacts) {
        // Counted before the empty check, so the log shows the place in the result: with an empty
        // second entry of three, it reads 1 / 3 and then 3 / 3.
        ++nPosition;
        if (pContact.IsEmpty()) continue;
        // The list is told of the contact before the preview goes out. A contact whose list is
        // gone is still previewed.
        if (const std::shared_ptr<const CContactList> pList = CContactList::GetObject(pContact->GetListId()))
            pList->AddSelectingContact(pContact);
        // Passing true for bSelected makes SendContactInfo hold the contact and drop repeats. The
        // task options are left out of these previews.
        SendContactInfo(nTaskId, pContact, true, false, false, false);
        if (CAppLog* pLog = GetAppLog(); pLog && pLog->GetDebugLevel() > 3) {
            CString strText;
            pLog->LogDebug(4,
                           u"Retrieved contact from database for telephony (find contact %ld / %ld) - Agent ID: %ld, "
                           u"Brief: %s, %s",
                           static_cast<LONG>(nPosition), static_cast<LONG>(nTotal), GetAgentId(),
                           pContact->IsBrief() ? u"yes" : u"no", pContact->FormatForLog(strText, 1));
        }
    }
}

size_t CCatiSocket::GetSelectedContactCount()
{
    // A shared lock is enough for reading and lets other readers in. The count may be outdated
    // once the method has returned, so it cannot guard a later insertion.
    std::shared_lock lock(m_mtxSelectedContacts);
    return m_arrSelectedContacts.size();
}
