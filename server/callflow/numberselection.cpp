// The application's side of number selection: the previewed contact an agent chose is dialled, the one it
// refused ends as a call with result 24, and an inbound call's ad-hoc contact becomes a list contact for
// the rest of the call.
#include <memory>

#include "model/agents/agent.h"
#include "model/callresults/diallingproperties.h"
#include "model/contacts/contact.h"
#include "model/groups/outboundgroup.h"
#include "model/lists/contactlist.h"
#include "model/lists/contactlistfield.h"
#include "model/tasks/task.h"
#include "server/agents/agentruntime.h"
#include "server/agents/agentsockets.h"
#include "server/app/qelapp.h"
#include "server/base/requesterlinks.h"
#include "server/telephony/telephonylink.h"
#include "tevcmn/propertylist.h"

namespace {

// The failure codes follow the order of the checks in CheckSelection, and the first check that
// fails decides: with neither a group nor a list the caller gets 2, not 3.
constexpr SHORT SELECT_DONE = 0;
constexpr SHORT SELECT_NO_AGENT = 1;
constexpr SHORT SELECT_NO_GROUP = 2;
constexpr SHORT SELECT_NO_LIST = 3;
constexpr SHORT SELECT_WRONG_TASK = 4;
constexpr SHORT SELECT_NO_CONTACT = 5;
constexpr SHORT CALL_RESULT_REFUSED = 24;

struct CSelection {
    std::shared_ptr<const COutboundGroup> pGroup;
    // Stays -1 until the contact's list has been found.
    LONG nTaskId = -1;
};

// The checks both choices share; the contact is read from its list when the caller has none.
SHORT CheckSelection(CQelApp& app, LONG nAgentId, LONG nListId, LONG nContactId, CSmartPtr<CContact>& pContact,
                     CSelection& selection)
{
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId);
    if (!pAgent) return SELECT_NO_AGENT;
    // The group is kept in the selection because SelectContact reads the dialling settings from
    // it. A deleted group counts as none.
    selection.pGroup = COutboundGroup::GetObject(pAgent->GetOutboundGroupId());
    if (!selection.pGroup || selection.pGroup->IsDeleted()) return SELECT_NO_GROUP;
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(nListId);
    if (!pList) return SELECT_NO_LIST;
    selection.nTaskId = pList->GetTaskId();
    // The list has to belong to the task the agent's outbound group works on now: a contact from a
    // list of task 12 is turned down with 4 once the group has moved to task 15.
    if (!CTasks::ExistsNotDeleted(selection.nTaskId) || selection.nTaskId != selection.pGroup->GetTaskId())
        return SELECT_WRONG_TASK;
    // A contact the caller supplies is used as it is and nContactId is not looked at; nListId has
    // still served for the task check above.
    if (pContact.IsEmpty()) {
        IContactListRuntime* pLists = app.GetContactListRuntime();
        // Read into an object of its own and handed over after success, so pContact stays empty
        // when SELECT_NO_CONTACT is returned.
        CSmartPtr<CContact> pRead(new CContact());
        if (!pLists || !pLists->GetContact(nListId, nContactId, *pRead)) return SELECT_NO_CONTACT;
        // A contact read here is given the choosing agent; one that was passed in keeps the agent
        // it has.
        pRead->SetAgentId(nAgentId);
        pContact = pRead;
    }
    return SELECT_DONE;
}

// The value of a call property in the list field's own type; false for a type that takes none.
bool FieldValueOf(const CPropertyList& properties, const CString& strName, LONG nType, _variant_t& value)
{
    switch (nType) {
    case CContactListField::TYPE_BOOLEAN: value = _variant_t(properties.GetPropertyBool(strName)); return true;
    case CContactListField::TYPE_INTEGER:
    case CContactListField::TYPE_LONG:
        // Both whole-number types are narrowed to 32 bits here. TYPE_BIGINT has its own case below
        // so that larger values keep all 64 bits.
        value = _variant_t(static_cast<int32_t>(properties.GetPropertyLong(strName)));
        return true;
    case CContactListField::TYPE_CURRENCY:
    case CContactListField::TYPE_DOUBLE: value = _variant_t(properties.GetPropertyDouble(strName)); return true;
    case CContactListField::TYPE_DATE: value = _variant_t(properties.GetPropertyDateTime(strName)); return true;
    case CContactListField::TYPE_TEXT:
    case CContactListField::TYPE_MEMO: value = _variant_t(properties.GetPropertyString(strName)); return true;
    case CContactListField::TYPE_BIGINT: {
        // The outcome of GetProperty is not looked at, so the starting 0 gives the field a defined
        // value even if nothing is written to n.
        int64_t n = 0;
        properties.GetProperty(strName, n);
        value = _variant_t(n);
        return true;
    }
    // The caller's value stays untouched, and SwitchInboundToOutbound then leaves the field as the
    // list had it.
    default: return false;
    }
}

}  // namespace

// The smart pointer comes by value, so CheckSelection can fill it in without changing the caller's
// own pointer.
SHORT CQelApp::SelectContact(LONG nAgentId, LONG nListId, LONG nContactId, CSmartPtr<CContact> pContact)
{
    CSelection selection;
    const SHORT nResult = CheckSelection(*this, nAgentId, nListId, nContactId, pContact, selection);
    // A failed check returns before anything is changed, so the agent still counts as awaiting a
    // choice.
    if (nResult != SELECT_DONE) return nResult;
    const std::shared_ptr<const CDiallingProperties> pSettings = selection.pGroup->GetDialingSettings();
    if (m_pAgentRuntime) m_pAgentRuntime->SetAwaitingContactChoice(nAgentId, false);
    // A group without dialling settings is treated like one that does not use telephony: the
    // contact is passed on with false.
    DialContactForAgent(pContact, nAgentId, pSettings && pSettings->UsesTelephony(), selection.nTaskId, true);
    return SELECT_DONE;
}

SHORT CQelApp::RefuseContact(LONG nAgentId, LONG nListId, LONG nContactId, CSmartPtr<CContact> pContact)
{
    CSelection selection;
    const SHORT nResult = CheckSelection(*this, nAgentId, nListId, nContactId, pContact, selection);
    if (nResult != SELECT_DONE) return nResult;
    if (m_pAgentRuntime) m_pAgentRuntime->SetAwaitingContactChoice(nAgentId, false);
    // OnEndInterview gets a copy made from this reference, so what it does to its contact does not
    // reach the object the caller passed in.
    const CContact& contact = *pContact;
    COleDateTime odtNoAppointment;
    // The null status marks the date as absent. The appointment's message, importance and
    // agent-only mark are still taken from the contact.
    odtNoAppointment.SetStatus(COleDateTime::null);
    OnEndInterview(nAgentId, nAgentId, CALL_RESULT_REFUSED, 0, selection.nTaskId, std::make_shared<CContact>(contact),
                   false, -1, contact.GetAppointmentMessage(), odtNoAppointment, contact.GetAppointmentImportance(),
                   false, contact.IsAppointmentForAgentOnly(), contact.GetCallAcknowledgementMessage(),
                   contact.GetCurrentUTCOffset(), false, CString());
    return SELECT_DONE;
}

// The contact behind the shared pointer is overwritten in place, so that whoever else holds the
// pointer sees the list contact from then on. All lookups come first, and a failure in one of them
// leaves the inbound contact as it was.
void CQelApp::SwitchInboundToOutbound(const std::shared_ptr<CContact>& pContact, LONG nListId, LONG nContactId)
{
    if (!pContact) return;
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(pContact->GetAgentId());
    if (!pAgent) return;
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(nListId);
    if (!pList) return;
    const std::shared_ptr<const CTask> pTask = CTasks::GetObject(pList->GetTaskId());
    if (!pTask) return;
    IContactListRuntime* pLists = GetContactListRuntime();
    CContact contact;
    if (!pLists || !pLists->GetContact(nListId, nContactId, contact) || contact.GetId() <= 0) return;
    contact.SetTaskId(pTask->GetId());
    contact.SetUsingTelephony(true);
    // Both call ids and the agent come from the running call, since the contact read from the list
    // knows nothing of it. They must be set before the copy replaces the old contact.
    contact.SetCallId(pContact->GetCallId());
    contact.SetVocatraCallId(pContact->GetVocatraCallId());
    contact.SetAgentId(pContact->GetAgentId());
    contact.SetAdHoc(true);
    // The old contact is copied before the assignment overwrites it, as its properties are still
    // needed. The reference taken from this copy is used throughout the loop, so the copy has to
    // live as long.
    const CContact before(*pContact);
    *pContact = contact;
    // What the caller entered before the agent took the call goes into the fields of its names.
    const CPropertyList& properties = before.GetProperties();
    // The index serves both the list's field and the contact's value, so the two must keep the
    // same field order.
    for (INT_PTR i = 0; i < pList->GetFieldCount(true); ++i) {
        const CContactListField& field = pList->GetField(i);
        _variant_t value;
        // A field without a property of its name keeps the value read from the list.
        if (properties.HasProperty(field.GetName()) && FieldValueOf(properties, field.GetName(), field.GetType(), value))
            pContact->SetFieldValue(i, value);
    }
    const LONG nVocatraCallId = pContact->GetVocatraCallId();
    if (m_pTelephonyLink) m_pTelephonyLink->SendCallList(nVocatraCallId, nListId);
    // The list gets its own copy, made after the fields were filled, so it carries what the caller
    // entered; later changes to pContact do not reach it.
    pList->AddContactInCall(CSmartPtr<CContact>(new CContact(*pContact)), false);
    // The survey's preparation and running quota of the contact come with the survey's run-time state.
    if (CAgentSockets* pSockets = pAgent->GetSockets().get()) pSockets->StartOutboundCall(pTask->GetId(), pContact);
    // The level is tested first, so the contact's text is not built when the line would not be
    // logged.
    if (GetDebugLevel() > 3) {
        CString strText;
        LogDebug(4, u"Switched inbound call to outbound - Call ID: %ld, Agent ID: %ld, %s", nVocatraCallId,
                 pAgent->GetId(), pContact->FormatForLog(strText, 1));
    }
}
