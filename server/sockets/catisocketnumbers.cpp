// Number selection: the interviewer chooses, refuses or lets go the contacts an outbound group previewed,
// corrects a contact's number, searches the lists for a contact (for its own outbound group, or for the
// caller of an inbound call), turns an inbound call into an outbound contact, and reports a call it placed
// by hand.
#include <algorithm>
#include <mutex>
#include <vector>

#include "model/agents/agent.h"
#include "model/callresults/diallingproperties.h"
#include "model/contacts/contact.h"
#include "model/groups/outboundgroup.h"
#include "model/lists/activelist.h"
#include "model/lists/contactlist.h"
#include "model/tasks/task.h"
#include "server/agents/agentstate.h"
#include "server/base/requesterlinks.h"
#include "server/base/runtimelinks.h"
#include "server/base/serverservices.h"
#include "server/sockets/catisocket.h"
#include "server/sockets/clientrequests.h"
#include "server/telephony/kvcall.h"
#include "server/telephony/livecalls.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"
#include "tevcmn/timetools.h"

namespace {

// Field types of the search criteria.
constexpr int32_t FIELD_NUMERIC = 1;
// SearchFieldType gives this type to each field name it does not list, so a new numeric or combo
// field has to be added there.
constexpr int32_t FIELD_TEXT = 2;
constexpr int32_t FIELD_COMBO = 4;
// FNDNUM adds all its criteria with this action. FNDCON uses it only for the contact mode and adds
// the client's own fields with ACTION_INCLUDE.
constexpr int32_t ACTION_ONLY = 0;
constexpr int32_t ACTION_INCLUDE = 1;
constexpr int32_t ACTION_EXCLUDE = 2;
// A phone number matched against the ends of every phone field of the list.
constexpr int32_t CONDITION_PHONE_END = 4;
// The part of an inbound caller's number the search compares.
constexpr int PHONE_END_LENGTH = 8;
// FNDCON passes this limit where FNDNUM passes the number of visible calls from the group's
// dialling settings.
constexpr LONG MAX_INBOUND_RESULTS = 11;
// The call kind a client reports in CCLINF is compared with this value; any other kind is treated
// as not outbound.
constexpr SHORT CALL_KIND_OUTBOUND = 2;
constexpr LONG STATUS_IN_OUTBOUND_CALL = 3;
constexpr LONG STATUS_IN_OTHER_CALL = 4;

// The criteria of one search, numbered from 1.
class CCriteria {
public:
    // The counter goes up before the keys are built, as Key appends its current value. The first
    // call with qelContactMode and the value 3 writes Type1=4, Action1=0, Param1=qelContactMode,
    // Cond1=0 and Value1=3; the second writes Type2 and so on.
    void Add(int32_t nType, int32_t nAction, const CString& strField, int32_t nCondition, const CString& strValue)
    {
        ++m_nCount;
        m_list.SetProperty(Key(u"Type"), nType);
        m_list.SetProperty(Key(u"Action"), nAction);
        m_list.SetProperty(Key(u"Param"), strField);
        m_list.SetProperty(Key(u"Cond"), nCondition);
        m_list.SetProperty(Key(u"Value"), strValue);
    }
    // The list with its "Count" set.
    const CPropertyList& Finish()
    {
        // Called after the last Add, since the count is written only here. The reference returned
        // points into this object and is valid only as long as it lives.
        m_list.SetProperty(u"Count", m_nCount);
        return m_list;
    }

private:
    CString Key(LPCTSTR pszName) const
    {
        CString strKey;
        strKey.Format(u"%s%ld", pszName, static_cast<LONG>(m_nCount));
        return strKey;
    }
    int32_t m_nCount = 0;
    CPropertyList m_list;
};

// The client sends only names and values, so the type of a criterion is derived from the field
// name.
int32_t SearchFieldType(const CString& strField)
{
    if (strField == u"qelCallCount") return FIELD_NUMERIC;
    if (strField == u"qelLastTelResult") return FIELD_COMBO;
    return FIELD_TEXT;
}

// The agent's outbound group, when it exists and is not deleted, with its task (also existing and not
// deleted) and its dialling settings in force.
struct COutboundWork {
    std::shared_ptr<const COutboundGroup> pGroup;
    std::shared_ptr<const CDiallingProperties> pSettings;
};

// Fills the work and returns true only if group, task and settings are all there. On false the
// group may already be set, so callers must go by the return value and not by the pointers.
bool GetOutboundWork(LONG nAgentId, COutboundWork& work)
{
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId);
    // An unknown agent leads to a null group, which the next line treats like a deleted one.
    work.pGroup = pAgent ? COutboundGroup::GetObject(pAgent->GetOutboundGroupId()) : nullptr;
    if (!work.pGroup || work.pGroup->IsDeleted()) return false;
    const std::shared_ptr<const CTask> pTask = CTasks::GetObject(work.pGroup->GetTaskId());
    if (!pTask || pTask->IsDeleted()) return false;
    work.pSettings = work.pGroup->GetDialingSettings();
    return work.pSettings != nullptr;
}

// The links may not be set, and the list runtime may be missing from them. Both cases come back as
// null, which callers have to check.
IContactListRuntime* ListRuntime()
{
    const IRuntimeLinks* pLinks = ServerServices().pRuntimeLinks.load();
    return pLinks ? pLinks->GetContactListRuntime() : nullptr;
}

}  // namespace

// The selected contact with the ids; empty when the selection holds none.
CSmartPtr<CContact> CCatiSocket::FindSelectedContact(LONG nListId, LONG nContactId)
{
    // The result is a smart pointer returned by value, so callers work with it after the shared
    // lock is released. Both ids are compared, because the contact is identified by its list and
    // its own id together.
    std::shared_lock lock(m_mtxSelectedContacts);
    for (const CSmartPtr<CContact>& pContact : m_arrSelectedContacts)
        if (pContact->GetId() == nContactId && pContact->GetListId() == nListId) return pContact;
    return CSmartPtr<CContact>();
}

// The choice and the refusal run without the selection's lock: the dial and the end of a call reach the
// agent's hub, whose lock is taken before the selection's when the server offers contacts.
void CCatiSocket::ProcessCommandSELNUM(CStringArray& arrArgs)
{
    const LONG nListId = CStaticTools::ToLong(arrArgs[0]);
    const LONG nContactId = CStaticTools::ToLong(arrArgs[1]);
    IClientRequests* pRequests = ClientRequests();
    if (!pRequests) return;
    const CSmartPtr<CContact> pChosen = FindSelectedContact(nListId, nContactId);
    // A contact that is no longer in the selection ends the command without a SELNMR answer.
    if (pChosen.IsEmpty()) return;
    const SHORT nResult = pRequests->SelectContact(GetAgentId(), nListId, nContactId, pChosen);
    // Only a successful choice gives up the other contacts, and the chosen one is named so that it
    // is kept out of the release. After any other result the selection stays, and the interviewer
    // can choose again.
    if (nResult == 0) {
        std::unique_lock lock(m_mtxSelectedContacts);
        pRequests->ReleaseUnusedContacts(m_arrSelectedContacts, pChosen.Get());
    }
    SendFormatted(u"SELNMR %d %d %d\r", static_cast<int>(nListId), static_cast<int>(nContactId), static_cast<int>(nResult));
}

void CCatiSocket::ProcessCommandREFNUM(CStringArray& arrArgs)
{
    const LONG nListId = CStaticTools::ToLong(arrArgs[0]);
    const LONG nContactId = CStaticTools::ToLong(arrArgs[1]);
    IClientRequests* pRequests = ClientRequests();
    if (!pRequests) return;
    // Unlike SELNUM, a contact missing from the selection does not stop the command: the empty
    // pointer is handed on, and the client learns the result from the REFNUM line.
    const CSmartPtr<CContact> pRefused = FindSelectedContact(nListId, nContactId);
    const SHORT nResult = pRequests->RefuseContact(GetAgentId(), nListId, nContactId, pRefused);
    // The refused contact has ended as a call: it is not given back with the others.
    if (nResult == 0) {
        std::unique_lock lock(m_mtxSelectedContacts);
        pRequests->ReleaseUnusedContacts(m_arrSelectedContacts, pRefused.Get());
    }
    SendFormatted(u"REFNUM %d %d %d\r", static_cast<int>(nListId), static_cast<int>(nContactId), static_cast<int>(nResult));
}

void CCatiSocket::ProcessCommandRELNUM(CStringArray& /*arrArgs*/)
{
    IClientRequests* pRequests = ClientRequests();
    // Taken exclusively, as both branches change the selection. The null names no contact to keep,
    // so the whole selection is given back.
    std::unique_lock lock(m_mtxSelectedContacts);
    if (pRequests)
        pRequests->ReleaseUnusedContacts(m_arrSelectedContacts, nullptr);
    else
        m_arrSelectedContacts.clear();
}

void CCatiSocket::ProcessCommandCHANUM(CStringArray& arrArgs)
{
    const LONG nListId = CStaticTools::ToLong(arrArgs[0]);
    const LONG nContactId = CStaticTools::ToLong(arrArgs[1]);
    // A contact from the selection is used directly, so the correction below changes that object
    // and a later SELNUM sees the new number.
    CSmartPtr<CContact> pContact = FindSelectedContact(nListId, nContactId);
    COutboundWork work;
    // Changing numbers must be allowed by the dialling settings of the agent's outbound group.
    // Without a usable group, or without that permission, the command ends with no answer.
    if (!GetOutboundWork(GetAgentId(), work) || !work.pSettings->GetAllowChangeNumber()) return;
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(nListId);
    if (!pList) return;
    // Only a contact of the lists the agent's outbound group works with.
    if (!work.pGroup->IsListLinked(nListId, false)) {
        LogRefusal(u"CHANUM", u"the list is none of its outbound group's");
        return;
    }
    // A contact outside the selection is read from its list into a new object. If it cannot be
    // read, nothing is changed or sent.
    if (pContact.IsEmpty()) {
        IContactListRuntime* pLists = ListRuntime();
        CSmartPtr<CContact> pRead(new CContact());
        if (!pLists || !pLists->GetContact(nListId, nContactId, *pRead)) return;
        pContact = pRead;
    }
    // Copied before the update, because the properties are written into the same object and the
    // old number and address would otherwise be lost for the comparison.
    const CContact before(*pContact, false);
    CPropertyList properties;
    properties.SetString(arrArgs[2]);
    pContact->UpdateFromProperties(properties);
    pContact->SetBrief(work.pSettings->GetBrief());
    // A new e-mail address counts as a changed number too. Changes to other fields are still
    // stored, but with the flag false.
    const bool bNumberChanged = pContact->GetPhoneNumber() != before.GetPhoneNumber() ||
                                pContact->GetEmailAddress() != before.GetEmailAddress();
    if (IContactListRuntime* pLists = ListRuntime()) pLists->UpdateContact(nListId, *pContact, bNumberChanged);
    SendContactInfo(work.pGroup->GetTaskId(), pContact, false, false, true, false);
}

void CCatiSocket::ProcessCommandFNDNUM(CStringArray& arrArgs)
{
    // Finding numbers depends on the settings of the agent's outbound group; without a group in
    // force or the permission, the command ends silently.
    COutboundWork work;
    if (!GetOutboundWork(GetAgentId(), work) || !work.pSettings->GetAllowFindNumber()) return;
    CPropertyList fields;
    fields.SetString(arrArgs[0]);
    CStringArray arrNames, arrValues;
    fields.GetNamesAndValues(arrNames, arrValues);
    CString strAgent;
    strAgent.Format(u"%ld", GetAgentId());
    CCriteria criteria;
    // Two fixed criteria come before those of the client: the contact mode, and the availability
    // with the agent's own id as text. For agent 12 the second one carries the value "12".
    criteria.Add(FIELD_COMBO, ACTION_ONLY, u"qelContactMode", 0, u"3");
    criteria.Add(FIELD_COMBO, ACTION_ONLY, u"qelContactAvailable", 0, strAgent);
    for (INT_PTR i = 0; i < arrNames.GetSize(); ++i)
        criteria.Add(SearchFieldType(arrNames[i]), ACTION_ONLY, arrNames[i], 0, arrValues[i]);

    std::vector<LONG> vecActive, vecRunning;
    work.pGroup->GetContactListIds(vecActive, true);
    // Of the group's lists, only those that still exist and have their telephony running are
    // searched. If none is left, no search is started, since an empty list of ids would name
    // nothing to search.
    for (LONG nListId : vecActive)
        if (const std::shared_ptr<const CContactList> pList = CContactList::GetObject(nListId))
            if (pList->IsTelephonyRunning()) vecRunning.push_back(nListId);
    if (vecRunning.empty()) return;
    if (IContactListRuntime* pLists = ListRuntime())
        pLists->FindContacts(GetActionSourceId(), vecRunning, 0, 0, criteria.Finish(), 0,
                             work.pSettings->GetMaxVisibleCalls());
}

void CCatiSocket::ProcessCommandFNDCON(CStringArray& arrArgs)
{
    // The second argument may hold several calls, each under the key KvCallId, so all pairs are
    // walked instead of asking for one property by name.
    CPropertyList calls;
    calls.SetString(arrArgs[1]);
    CStringArray arrCallKeys, arrCallValues;
    calls.GetNamesAndValues(arrCallKeys, arrCallValues);
    LONG nTaskId = -1;
    LONG nInboundCallId = 0;
    for (INT_PTR i = 0; i < arrCallKeys.GetSize(); ++i) {
        if (arrCallKeys[i] != u"KvCallId") continue;
        const LONG nCallId = CStaticTools::ToLong(arrCallValues[i]);
        CLockedCallPtr pCall;
        // Calls that cannot be found are passed over. The last call found sets the task, and the
        // last inbound one is remembered for the search: with inbound call 5 of task 2 as the only
        // call, the search runs over the lists of task 2 and carries call id 5.
        if (!GetLockedCall(nCallId, pCall)) continue;
        nTaskId = pCall->GetTaskId();
        if (pCall->IsInbound()) nInboundCallId = nCallId;
        // The call is unlocked as soon as its values are copied, so it is not held during the task
        // lookup and the search.
        pCall.Unlock();
    }
    const std::shared_ptr<const CTask> pTask = CTasks::GetObject(nTaskId);
    if (!pTask) return;
    std::vector<ActiveList> arrEntries;
    pTask->GetActiveLists(arrEntries);
    std::vector<LONG> vecListIds;
    for (const ActiveList& entry : arrEntries)
        if (entry.Active) vecListIds.push_back(entry.Id);
    if (vecListIds.empty()) return;

    CPropertyList fields;
    fields.SetString(arrArgs[0]);
    CStringArray arrNames, arrValues;
    fields.GetNamesAndValues(arrNames, arrValues);
    CCriteria criteria;
    // The fixed criteria come first: one on the contact mode, and two exclusions, on qelInCall and
    // qelContactState.
    criteria.Add(FIELD_COMBO, ACTION_ONLY, u"qelContactMode", 0, u"7");
    criteria.Add(FIELD_COMBO, ACTION_EXCLUDE, u"qelInCall", 0, u"1");
    criteria.Add(FIELD_COMBO, ACTION_EXCLUDE, u"qelContactState", 0, u"4");
    for (INT_PTR i = 0; i < arrNames.GetSize(); ++i) {
        // For qelAnyPhone only the last 8 characters are compared, so different prefixes do not
        // prevent a match: +49301234567 is searched as 01234567. A value shorter than 8 characters
        // is used whole.
        if (arrNames[i] == u"qelAnyPhone")
            criteria.Add(SearchFieldType(arrNames[i]), ACTION_INCLUDE, arrNames[i], CONDITION_PHONE_END,
                         arrValues[i].Right(PHONE_END_LENGTH));
        else
            criteria.Add(SearchFieldType(arrNames[i]), ACTION_INCLUDE, arrNames[i], 0, arrValues[i]);
    }
    if (IContactListRuntime* pLists = ListRuntime())
        pLists->FindContacts(GetActionSourceId(), vecListIds, 0, nInboundCallId, criteria.Finish(), 0,
                             MAX_INBOUND_RESULTS);
}

void CCatiSocket::ProcessCommandSINTOU(CStringArray& arrArgs)
{
    CPropertyList list;
    list.SetString(arrArgs[0]);
    // Each id defaults to -1, so a missing list or contact id ends the command in the check below,
    // while 0 passes it.
    const LONG nListId = list.GetPropertyLong(u"qelListId", -1);
    const LONG nContactId = list.GetPropertyLong(u"qelContactId", -1);
    const LONG nVocatraCallId = list.GetPropertyLong(u"KvCallId", -1);
    if (nListId < 0 || nContactId < 0) return;
    const std::shared_ptr<CContact> pContact = FindContactByKvCallId(nVocatraCallId);
    // Only an ad hoc contact can be switched, one whose call still leads to a contact in this
    // session. In other cases the command ends without an answer.
    if (!pContact || !pContact->IsAdHoc()) return;
    if (IClientRequests* pRequests = ClientRequests()) pRequests->SwitchInboundToOutbound(pContact, nListId, nContactId);
}

void CCatiSocket::ProcessCommandCCLINF(CStringArray& arrArgs)
{
    const LONG nCallId = CStaticTools::ToLong(arrArgs[0]);
    const SHORT nCallKind = static_cast<SHORT>(CStaticTools::ToLong(arrArgs[1]));
    CPropertyList list;
    list.SetString(arrArgs[2]);
    // The call id comes both as an argument and in the properties, and the two must agree. If the
    // property is missing, the default makes the check pass.
    ASSERT(list.GetPropertyLong(u"qelCallId", nCallId) == nCallId);
    auto pContact = std::make_shared<CContact>();
    pContact->SetCallId(nCallId);
    pContact->SetVocatraCallId(list.GetPropertyLong(u"KvCallId", -1));
    pContact->SetAgentId(GetAgentId());
    pContact->SetUsingTelephony(list.GetPropertyBool(u"qelUsingTelephony"));
    pContact->SetBrief(list.GetPropertyBool(u"qelBrief"));
    const LONG nListId = list.GetPropertyLong(u"qelListId", -1);
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(nListId);
    // A missing or deleted list is recorded as -1, and the contact is then kept by the session
    // alone. The task below is treated the same way.
    const bool bListUsable = pList && !pList->IsDeleted();
    pContact->SetListId(bListUsable ? nListId : -1);
    const std::shared_ptr<const CTask> pTask = CTasks::GetObject(list.GetPropertyLong(u"qelTaskId", -1));
    pContact->SetTaskId(pTask && !pTask->IsDeleted() ? pTask->GetId() : -1);
    pContact->SetId(list.GetPropertyLong(u"qelNumberId", -1));
    pContact->UpdateFromProperties(list);
    // The list receives its own copy while the session keeps the original, so a later change to
    // one does not show in the other. The list id must also be above 0 for this.
    if (bListUsable && nListId > 0) pList->AddContactInCall(CSmartPtr<CContact>(new CContact(*pContact)), false);
    AddContact(pContact);

    IClientRequests* pRequests = ClientRequests();
    const IRuntimeLinks* pLinks = ServerServices().pRuntimeLinks.load();
    // With a telephony link the rest is skipped, as the call is reported from there and setting
    // times and status here would do it twice.
    if (!pRequests || !pLinks || pLinks->GetTelephonyLink()) return;
    // Without a telephony server nobody else reports the call: the session's timers and the status follow
    // it here.
    if (const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(GetAgentId()))
        if (const std::shared_ptr<CAgentState> pState = pAgent->GetServerState())
            pState->SetSessionCallTimes(true, false, nCallKind != CALL_KIND_OUTBOUND, CTimeTools::GetCurrentTimeUTC());
    // Kind 2 gives status 3 and passes false as the third value of the session times above; any
    // other kind gives status 4 and passes true.
    pRequests->SetAgentStatus(GetAgentId(), nCallKind == CALL_KIND_OUTBOUND ? STATUS_IN_OUTBOUND_CALL : STATUS_IN_OTHER_CALL);
}
