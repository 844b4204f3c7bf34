// Changes to sets of a list's contacts: on the caller's thread each is recorded as a supervisor action and
// handed to the list's worker as heap copies; on the worker the database is changed in post order, the
// list's counts are refreshed, web servers hear of blocked and unblocked interviews, and API clients get
// their answer line.
#include "server/lists/contactlistdb.h"
#include "server/lists/listcontactactions.h"
#include "server/lists/listmaintenance.h"

#include <memory>

#include "infra/log/applog.h"
#include "infra/xml/xmlnode.h"
#include "model/agents/agent.h"
#include "model/lists/contactlist.h"
#include "model/tasks/surveytask.h"
#include "model/xml/xmlserializable.h"
#include "server/base/serverservices.h"
#include "server/base/requesterlinks.h"
#include "server/lists/apisocketdirectory.h"
#include "server/lists/listhelpers.h"
#include "server/lists/listoperations.h"
#include "server/lists/listthreads.h"
#include "server/supervisor/supervisoractionsource.h"
#include "tevcmn/statictools.h"
#include "tevcmn/timetools.h"

using listoperations::LocalSource;
using listoperations::PostBlocks;
using listoperations::RecordAction;
using listcontactactions::EscapedTwice;

namespace {

using listhelpers::Decimal;

// "Details" with "Contacts" first: the ids joined by ",".
_tagXMLNode* NewDetails(_tagXMLNode& details, const std::vector<LONG>* pIds)
{
    // A null id array gives an empty "Contacts" element rather than none. The callers add their
    // own elements after it, so it stays the first.
    details.m_strName = u"Details";
    details.AddChild(u"Contacts", pIds ? CStaticTools::WriteStringSeparatorVectorLong(*pIds, u',') : CString());
    return &details;
}

// The block is allocated for the worker, which frees it. It carries the id of the source and not a
// pointer, so the source may end while the message waits.
listcontactactions::SRequestSource* NewSource(int nSourceId, LONG nRequestId)
{
    return new listcontactactions::SRequestSource{nSourceId, nRequestId};
}

}  // namespace

// The record has always held these texts escaped twice, once before and once by the writer; our writer
// keeps entity references as they are, so both escapes are made here.
CString listcontactactions::EscapedTwice(const CString& str)
{
    // An ampersand becomes &amp; in the inner call and &amp;amp; in the outer one, so a reader has
    // to unescape twice to get the text back.
    return CXmlSerializable::XmlEscape(CXmlSerializable::XmlEscape(str));
}

// ---- The callers' side -----------------------------------------------------------------------------------------------

void CContactList::SetContactsCallNow(int nSourceId, LONG nRequestId, const std::vector<LONG>& arrIds, LONG nAgentId, bool bCallNow) const
{
    // The pattern of the methods below: build the details, record the action, then post. The
    // record is therefore made when the change is asked for, and does not tell whether the worker
    // succeeded.
    _tagXMLNode details;
    NewDetails(details, &arrIds);
    details.AddChild(u"AgentId", Decimal(nAgentId));
    details.AddChild(u"CallNow", bCallNow ? u"true" : u"false");
    RecordAction(nSourceId, GetId(), listcontactactions::kActionCallNow, details);
    // The ids are copied into the request, so the caller's array may change or go away at once.
    // Both blocks are given up with this call; SetCallNow on the worker takes them over.
    PostBlocks(*this, listmessages::WM_LIST_SET_CALL_NOW, NewSource(nSourceId, nRequestId), new listcontactactions::SCallNow{arrIds, nAgentId, bCallNow});
}

void CContactList::RecoverContacts(int nSourceId, const std::vector<LONG>& arrIds) const
{
    _tagXMLNode details;
    NewDetails(details, &arrIds);
    RecordAction(nSourceId, GetId(), listcontactactions::kActionRecover, details);
    // No request source is sent along, so the worker has no one to answer. The second block is
    // null because a recovery needs nothing beyond the ids.
    PostBlocks(*this, listmessages::WM_LIST_RECOVER_CONTACTS, new std::vector<LONG>(arrIds), static_cast<int*>(nullptr));
}

void CContactList::SetContactsPriority(int nSourceId, LONG nRequestId, const std::vector<LONG>& arrIds, double dPriority) const
{
    _tagXMLNode details;
    NewDetails(details, &arrIds);
    details.AddChild(u"Priority", CStaticTools::ToString(dPriority, true));
    RecordAction(nSourceId, GetId(), listcontactactions::kActionPriority, details);
    PostBlocks(*this, listmessages::WM_LIST_SET_PRIORITY, NewSource(nSourceId, nRequestId), new listcontactactions::SSetPriority{arrIds, dPriority});
}

void CContactList::SetContactsTimeZone(int nSourceId, LONG nRequestId, const std::vector<LONG>& arrIds, LONG nTimeZoneId) const
{
    _tagXMLNode details;
    NewDetails(details, &arrIds);
    // The record gets the name of the zone for its readers, while the worker gets the id.
    details.AddChild(u"Timezone", CTimeTools::GetTimeZoneName(nTimeZoneId));
    RecordAction(nSourceId, GetId(), listcontactactions::kActionTimeZone, details);
    PostBlocks(*this, listmessages::WM_LIST_SET_TIME_ZONE, NewSource(nSourceId, nRequestId), new listcontactactions::SSetTimeZone{arrIds, nTimeZoneId});
}

void CContactList::SetContactsField(int nSourceId, LONG nRequestId, const std::vector<LONG>& arrIds, const CContactListField& field,
                                    const _variant_t& value) const
{
    _tagXMLNode details;
    NewDetails(details, &arrIds);
    // The record describes the field by name, type and size as they are now, so it can still be
    // read after the field has been changed or removed.
    _tagXMLNode* pField = details.AddChild(u"Field");
    pField->AddAttribute(u"Name", field.GetName());
    pField->AddAttribute(u"Type", Decimal(field.GetType()));
    pField->AddAttribute(u"Size", Decimal(field.GetSize()));
    details.AddChild(u"Value", EscapedTwice(CStaticTools::VariantToString(value, true)));
    RecordAction(nSourceId, GetId(), listcontactactions::kActionCallNow, details);
    PostBlocks(*this, listmessages::WM_LIST_SET_CONTACTS_FIELD, NewSource(nSourceId, nRequestId), new listcontactactions::SSetField{arrIds, field, value});
    // Queued behind the change, so that the re-check sees the new number or address.
    if (field.HasRole1To3()) RecheckDoNotContact(arrIds);
}

void CContactList::ChangeContactsMode(int nSourceId, const std::vector<LONG>& arrIds, LONG nOldMode, LONG nNewMode) const
{
    _tagXMLNode details;
    NewDetails(details, &arrIds);
    details.AddChild(u"OldMode", Decimal(nOldMode));
    details.AddChild(u"NewMode", Decimal(nNewMode));
    RecordAction(nSourceId, GetId(), listcontactactions::kActionChangeMode, details);
    // The ids travel in the first block and the two modes in the second;
    // CListContactActionWorker::ChangeMode and Free rely on that order.
    PostBlocks(*this, listmessages::WM_LIST_CHANGE_CONTACTS_MODE, new std::vector<LONG>(arrIds), new listcontactactions::SChangeMode{nOldMode, nNewMode});
}

void CContactList::ResetContactsInterview(int nSourceId, const std::vector<LONG>& arrIds) const
{
    _tagXMLNode details;
    NewDetails(details, &arrIds);
    RecordAction(nSourceId, GetId(), listcontactactions::kActionResetInterview, details);
    PostBlocks(*this, listmessages::WM_LIST_RESET_CONTACTS_INTERVIEW, new std::vector<LONG>(arrIds), static_cast<int*>(nullptr));
}

void CContactList::ResetContactsInterview(const std::vector<LONG>& arrIds) const
{
    // The short form for callers without a session of their own; the action is recorded under the
    // local source.
    ResetContactsInterview(LocalSource(), arrIds);
}

BOOL CContactList::ResetSurveyLinkInfo(LONG nContactId) const
{
    // The contact id itself is the message parameter, so there is no block to free if the post
    // fails. The result says whether the message was posted, not whether the link was reset, and
    // no action is recorded.
    return PostToListThread(listmessages::WM_LIST_RESET_SURVEY_LINK, static_cast<WPARAM>(nContactId), 0);
}

void CContactList::SetContactsAppointmentAgent(int nSourceId, std::vector<LONG>* pIds, LONG nAgentId) const
{
    // Takes ownership of pIds, which must come from new. The caller must not use the array
    // afterwards, because the worker may already have freed it when this returns.
    _tagXMLNode details;
    NewDetails(details, pIds);
    details.AddChild(u"AgentId", Decimal(nAgentId));
    details.AddChild(u"Agent", EscapedTwice(CAgent::GetName(nAgentId, true)));
    RecordAction(nSourceId, GetId(), listcontactactions::kActionAppointmentAgent, details);
    // The caller's array goes to the worker as it is.
    if (PostToListThread(listmessages::WM_LIST_SET_APPOINTMENT_AGENT, reinterpret_cast<WPARAM>(pIds), nAgentId)) return;
    // Reached after a refused post. The array is deleted here unless the list keeps blocks of such
    // posts, in which case deleting it would free it twice.
    if (!listoperations::KeepsPostedBlocks(*this)) delete pIds;
}

void CContactList::RecheckDoNotContact() const
{
    if (IsDoNotContactList()) return;
    // The null array stands for the whole list. The worker turns null into an empty array, so both
    // mean the same to it.
    PostBlocks(*this, listmessages::WM_LIST_CHECK_DNC, static_cast<std::vector<LONG>*>(nullptr), static_cast<int*>(nullptr));
}

void CContactList::RecheckDoNotContact(const std::vector<LONG>& arrIds) const
{
    if (IsDoNotContactList()) return;
    // As an empty array is treated like null on the worker, passing no ids here asks for a check
    // of the whole list and not for none.
    PostBlocks(*this, listmessages::WM_LIST_CHECK_DNC, new std::vector<LONG>(arrIds), static_cast<int*>(nullptr));
}

void CContactList::RecheckListsUsingDoNotContactList() const
{
    // Meant to be called on the do-not-contact list after its contents have changed; any other
    // list returns at once. Each list that names this one in its map then gets a full re-check on
    // its own worker, so this call does not wait for the results.
    if (!IsDoNotContactList()) return;
    CContactList::Loop lists(false);
    while (lists.HasNext()) {
        const std::shared_ptr<const CContactList> pList = lists.GetNext();
        if (pList && pList->GetDoNotContactListMap().count(GetId())) pList->RecheckDoNotContact();
    }
}

namespace {

// The short forms the list's base declares, as the local administration session.
class CLocalContactActions : public CContactList::IContactActions {
public:
    // Constructing the one static object below is what installs these actions, so nothing has to
    // call a set-up function.
    CLocalContactActions() { CContactList::SetContactActions(this); }
    void SetCallNow(const CContactList& list, const std::vector<LONG>& arrIds, LONG nAgentId, bool bCallNow) override
    {
        // -1 takes the place of the request id, as no API client waits for an answer to a local
        // action.
        list.SetContactsCallNow(LocalSource(), -1, arrIds, nAgentId, bCallNow);
    }
    void Recover(const CContactList& list, const std::vector<LONG>& arrIds) override { list.RecoverContacts(LocalSource(), arrIds); }
    void SetPriority(const CContactList& list, const std::vector<LONG>& arrIds, double dPriority) override
    {
        list.SetContactsPriority(LocalSource(), -1, arrIds, dPriority);
    }
    void SetTimeZone(const CContactList& list, const std::vector<LONG>& arrIds, LONG nTimeZoneId) override
    {
        list.SetContactsTimeZone(LocalSource(), -1, arrIds, nTimeZoneId);
    }
    void SetField(const CContactList& list, const std::vector<LONG>& arrIds, const CContactListField& field, const _variant_t& value) override
    {
        list.SetContactsField(LocalSource(), -1, arrIds, field, value);
    }
    void ChangeMode(const CContactList& list, const std::vector<LONG>& arrIds, LONG nOldMode, LONG nNewMode) override
    {
        list.ChangeContactsMode(LocalSource(), arrIds, nOldMode, nNewMode);
    }
    void SetAppointmentAgent(const CContactList& list, const std::vector<LONG>& arrIds, LONG nAgentId) override
    {
        // SetContactsAppointmentAgent takes ownership of its array, so it is given a copy and the
        // caller's reference stays untouched.
        list.SetContactsAppointmentAgent(LocalSource(), new std::vector<LONG>(arrIds), nAgentId);
    }
};

// Installed with the worker's side, which every running list links in.
CLocalContactActions g_localActions;

}  // namespace

// ---- The worker's side -----------------------------------------------------------------------------------------------

namespace {

std::shared_ptr<CSupervisorActionSource> SourceOf(const listcontactactions::SRequestSource& source)
{
    // Can be null, for example when the session has ended while the message was queued. The
    // handlers then return without changing the database.
    return FindSupervisorActionSource(source.nSourceId);
}

}  // namespace

// Sends the result line to the client that made the request. Sources of another session type are
// passed over, so the handlers can call this without asking who started the action.
void listcontactactions::AnswerApi(const CSupervisorActionSource& source, LPCTSTR pszWord, LONG nRequestId, LONG nCode)
{
    if (source.GetSessionType() != CSupervisorActionSource::SOURCE_API) return;
    IApiSocketDirectory* pApiSockets = ServerServices().pApiSockets.load();
    if (!pApiSockets) return;
    const std::shared_ptr<IApiSocket> pSocket = pApiSockets->FindApiSocket(source.GetConnectionKey());
    // The socket is looked up again at the time of the answer, as the client may have gone since
    // its request. The answer is then dropped, while the change in the database stays.
    if (pSocket && pSocket->IsConnected()) pSocket->SendListContactsResult(pszWord, nRequestId, nCode);
}

namespace {

using listcontactactions::AnswerApi;

// With bBlock false the interviews are released again. Without ids, without a list or while no
// services are installed, nothing is sent.
void BlockOnWeb(const std::shared_ptr<const CContactList>& pList, const std::vector<LONG>& arrIds, bool bBlock)
{
    if (!pList || arrIds.empty()) return;
    if (listoperations::IListOperationServices* pServices = listoperations::GetServices())
        pServices->BlockOnWeb(pList->GetEffectiveTaskId(), arrIds, bBlock);
}

void RequestAppointmentCounts(const std::shared_ptr<const CContactList>& pList)
{
    if (!pList) return;
    const LONG nTaskId = pList->GetEffectiveTaskId();
    // Tasks with an id of 0 or below are left out, so a list without a survey asks for nothing.
    if (nTaskId > 0) CContactList::RequestSurveyAppointmentCounts(nTaskId, true);
}

}  // namespace

// The casts here have to match the types the list's members post and those that Free deletes. A
// new message with heap blocks needs its case in both switches.
bool CListContactActionWorker::Handle(CContactListThread& thread, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    switch (nMsg) {
    case listmessages::WM_LIST_FIND_CONTACTS:
        FindContacts(thread, wParam, lParam);
        return true;
    case listmessages::WM_LIST_SET_CALL_NOW:
        SetCallNow(thread, reinterpret_cast<listcontactactions::SRequestSource*>(wParam), reinterpret_cast<listcontactactions::SCallNow*>(lParam));
        return true;
    case listmessages::WM_LIST_RECOVER_CONTACTS:
        Recover(thread, reinterpret_cast<std::vector<LONG>*>(wParam));
        return true;
    case listmessages::WM_LIST_SET_PRIORITY:
        SetPriority(thread, reinterpret_cast<listcontactactions::SRequestSource*>(wParam), reinterpret_cast<listcontactactions::SSetPriority*>(lParam));
        return true;
    case listmessages::WM_LIST_SET_TIME_ZONE:
        SetTimeZone(thread, reinterpret_cast<listcontactactions::SRequestSource*>(wParam), reinterpret_cast<listcontactactions::SSetTimeZone*>(lParam));
        return true;
    case listmessages::WM_LIST_SET_CONTACTS_FIELD:
        SetField(thread, reinterpret_cast<listcontactactions::SRequestSource*>(wParam), reinterpret_cast<listcontactactions::SSetField*>(lParam));
        return true;
    case listmessages::WM_LIST_CHANGE_CONTACTS_MODE:
        ChangeMode(thread, reinterpret_cast<std::vector<LONG>*>(wParam), reinterpret_cast<listcontactactions::SChangeMode*>(lParam));
        return true;
    case listmessages::WM_LIST_RESET_CONTACTS_INTERVIEW:
        ResetInterview(thread, reinterpret_cast<std::vector<LONG>*>(wParam));
        return true;
    // The parameter is the contact id and not a pointer, which is why this message has no case in
    // Free.
    case listmessages::WM_LIST_RESET_SURVEY_LINK:
        thread.m_db.ResetSurveyLinkInfo(static_cast<LONG>(wParam));
        return true;
    case listmessages::WM_LIST_SET_APPOINTMENT_AGENT:
        // Here lParam is the agent id itself; just wParam points to a block.
        SetAppointmentAgent(thread, reinterpret_cast<std::vector<LONG>*>(wParam), static_cast<LONG>(lParam));
        return true;
    case listmessages::WM_LIST_CHECK_DNC:
        CheckDoNotContact(thread, reinterpret_cast<std::vector<LONG>*>(wParam));
        return true;
    default:
        return false;
    }
}

// Releases the blocks of a message that is not going to be handled. It must not be called after
// Handle for the same message, as the handlers have already freed the blocks by then.
bool CListContactActionWorker::Free(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    switch (nMsg) {
    case listmessages::WM_LIST_FIND_CONTACTS:
        delete reinterpret_cast<FindContactRequest*>(wParam);
        delete reinterpret_cast<std::vector<LONG>*>(lParam);
        return true;
    case listmessages::WM_LIST_SET_CALL_NOW:
        delete reinterpret_cast<listcontactactions::SRequestSource*>(wParam);
        delete reinterpret_cast<listcontactactions::SCallNow*>(lParam);
        return true;
    case listmessages::WM_LIST_SET_PRIORITY:
        delete reinterpret_cast<listcontactactions::SRequestSource*>(wParam);
        delete reinterpret_cast<listcontactactions::SSetPriority*>(lParam);
        return true;
    case listmessages::WM_LIST_SET_TIME_ZONE:
        delete reinterpret_cast<listcontactactions::SRequestSource*>(wParam);
        delete reinterpret_cast<listcontactactions::SSetTimeZone*>(lParam);
        return true;
    case listmessages::WM_LIST_SET_CONTACTS_FIELD:
        delete reinterpret_cast<listcontactactions::SRequestSource*>(wParam);
        delete reinterpret_cast<listcontactactions::SSetField*>(lParam);
        return true;
    case listmessages::WM_LIST_CHANGE_CONTACTS_MODE:
        delete reinterpret_cast<std::vector<LONG>*>(wParam);
        delete reinterpret_cast<listcontactactions::SChangeMode*>(lParam);
        return true;
    // These carry the id array in wParam alone. Their lParam is null or, for the appointment
    // agent, a plain number, and must not be deleted.
    case listmessages::WM_LIST_RECOVER_CONTACTS:
    case listmessages::WM_LIST_RESET_CONTACTS_INTERVIEW:
    case listmessages::WM_LIST_SET_APPOINTMENT_AGENT:
    case listmessages::WM_LIST_CHECK_DNC:
        delete reinterpret_cast<std::vector<LONG>*>(wParam);
        return true;
    default:
        return false;
    }
}

// Brings the counts in line after a change to contacts: quota sizes, skill sizes, then those
// available now. It runs on the worker and reads the database, so it has to come after the
// updates.
void CListContactActionWorker::Refresh(CContactListThread& thread)
{
    thread.UpdateCategorySizes(false);
    thread.UpdateCategorySizes(true);
    thread.OnUpdateAvailableCounts(false, false);
}

void CListContactActionWorker::SetCallNow(CContactListThread& thread, listcontactactions::SRequestSource* pSourceBlock, listcontactactions::SCallNow* pRequest)
{
    // Both blocks are owned from the first lines on, so each early return frees them. The source
    // block must not be null, since it is read right below.
    const std::unique_ptr<listcontactactions::SRequestSource> pOwnedSource(pSourceBlock);
    const std::unique_ptr<listcontactactions::SCallNow> pOwned(pRequest);
    const std::shared_ptr<CSupervisorActionSource> pSource = SourceOf(*pSourceBlock);
    if (!pSource) return;
    // The check applies to API clients that switch call-now on; switching it off, or a request
    // from another kind of source, goes straight to the update. With 5 contacts of which 4 are
    // allowed, the whole request is turned down and no contact is changed.
    if (pRequest->bCallNow && pSource->GetSessionType() == CSupervisorActionSource::SOURCE_API) {
        int nAllowed = -1;
        // All or nothing: an API client learns that some of its contacts may not be called now.
        if (!thread.m_db.CheckContactsCallNowAllowed(pRequest->arrIds, nAllowed) || nAllowed != static_cast<int>(pRequest->arrIds.size())) {
            AnswerApi(*pSource, u"LCSCLN", pSourceBlock->nRequestId, listcontactactions::kApiNotAllowed);
            return;
        }
    }
    if (!thread.m_db.UpdateContactsCallNow(pRequest->arrIds, pRequest->nAgentId, pRequest->bCallNow)) {
        AnswerApi(*pSource, u"LCSCLN", pSourceBlock->nRequestId, listcontactactions::kApiUpdateFailed);
        return;
    }
    // Without call-now the contacts' next call comes from their calls again.
    if (!pRequest->bCallNow) thread.m_db.UpdateListFromCalls(&pRequest->arrIds);
    Refresh(thread);
    RequestAppointmentCounts(CContactList::GetObject(thread.m_nListId.load()));
    // Sent last, so the client hears of success after the worker has refreshed the counts.
    AnswerApi(*pSource, u"LCSCLN", pSourceBlock->nRequestId, listcontactactions::kApiDone);
}

void CListContactActionWorker::Recover(CContactListThread& thread, std::vector<LONG>* pIds)
{
    const std::unique_ptr<std::vector<LONG>> pOwned(pIds);
    if (!pIds) return;
    thread.m_db.UpdateContactsRecover(*pIds);
    // A recovered contact may be interviewed again, so its block on the web is lifted as well.
    BlockOnWeb(CContactList::GetObject(thread.m_nListId.load()), *pIds, false);
    Refresh(thread);
}

void CListContactActionWorker::SetPriority(CContactListThread& thread, listcontactactions::SRequestSource* pSourceBlock, listcontactactions::SSetPriority* pRequest)
{
    const std::unique_ptr<listcontactactions::SRequestSource> pOwnedSource(pSourceBlock);
    const std::unique_ptr<listcontactactions::SSetPriority> pOwned(pRequest);
    const std::shared_ptr<CSupervisorActionSource> pSource = SourceOf(*pSourceBlock);
    if (!pSource) return;
    // On failure the client is told and everything below is skipped, so web servers are not
    // informed of a priority that was not stored.
    if (!thread.m_db.UpdateContactsSetPriority(pRequest->arrIds, pRequest->dPriority)) {
        AnswerApi(*pSource, u"LCSPRI", pSourceBlock->nRequestId, listcontactactions::kApiUpdateFailed);
        return;
    }
    // The same call serves both directions: priority 0 blocks the contacts, while any other value,
    // 0.5 for instance, releases them, even if they were not blocked before.
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(thread.m_nListId.load());
    // A contact of priority 0 is not to be interviewed on the web either.
    BlockOnWeb(pList, pRequest->arrIds, pRequest->dPriority == 0);
    Refresh(thread);
    RequestAppointmentCounts(pList);
    AnswerApi(*pSource, u"LCSPRI", pSourceBlock->nRequestId, listcontactactions::kApiDone);
}

void CListContactActionWorker::SetTimeZone(CContactListThread& thread, listcontactactions::SRequestSource* pSourceBlock, listcontactactions::SSetTimeZone* pRequest)
{
    const std::unique_ptr<listcontactactions::SRequestSource> pOwnedSource(pSourceBlock);
    const std::unique_ptr<listcontactactions::SSetTimeZone> pOwned(pRequest);
    const std::shared_ptr<CSupervisorActionSource> pSource = SourceOf(*pSourceBlock);
    if (!pSource) return;
    // The answer is the only step that follows: a change of zone starts no recount in this method.
    const bool bDone = thread.m_db.UpdateContactsSetTimeZone(pRequest->arrIds, pRequest->nTimeZoneId, false);
    // The API sets the zone as a field, and is answered so.
    AnswerApi(*pSource, u"LCSFLD", pSourceBlock->nRequestId, bDone ? listcontactactions::kApiDone : listcontactactions::kApiUpdateFailed);
}

void CListContactActionWorker::SetField(CContactListThread& thread, listcontactactions::SRequestSource* pSourceBlock, listcontactactions::SSetField* pRequest)
{
    const std::unique_ptr<listcontactactions::SRequestSource> pOwnedSource(pSourceBlock);
    const std::unique_ptr<listcontactactions::SSetField> pOwned(pRequest);
    const std::shared_ptr<CSupervisorActionSource> pSource = SourceOf(*pSourceBlock);
    if (!pSource) return;
    if (!thread.m_db.UpdateContactsSetField(pRequest->arrIds, pRequest->field, pRequest->value)) {
        AnswerApi(*pSource, u"LCSFLD", pSourceBlock->nRequestId, listcontactactions::kApiUpdateFailed);
        return;
    }
    // The list's own rows changed whatever the external source makes of the value, so its counts follow
    // below; the client still learns that the change did not reach everywhere.
    bool bDone = true;
    // A field that is not exported has no external copy to change, so the first update alone
    // decides the answer.
    if (pRequest->field.IsExported()) bDone = thread.m_db.UpdateContactsSetExternalField(pRequest->arrIds, pRequest->field, pRequest->value);
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(thread.m_nListId.load());
    if (!pList) return;
    // The recounts below depend on quota and skills, which come from the survey; for a list with
    // another task they are skipped and only the answer follows.
    if (const auto pSurvey = CSurveyTask::GetObject(pList->GetEffectiveTaskId())) {
        const auto pState = pSurvey->GetSurveyState();
        const CString& strName = pRequest->field.GetName();
        // The decision is kept apart from the work: FieldChangeRecount turns three facts about the
        // field into a set of flags, and the lines below carry them out in order.
        const listcontactactions::SFieldChangeRecount todo = listcontactactions::FieldChangeRecount(pList->IsFieldUsedInQuota(strName),
                                                            pState && pState->IsListFieldInSkills(strName),
                                                            pRequest->field.HasRole(CContactListField::ROLE_PHONE_NUMBER));
        if (todo.bRecalculateQuota) pList->RecalculateCategories(false);
        if (todo.bRecalculateSkills) pList->RecalculateCategories(true);
        if (todo.bRecountQuotaSizes) thread.UpdateCategorySizes(false);
        if (todo.bRecountSkillSizes) thread.UpdateCategorySizes(true);
        if (todo.bUpdateAvailableCounts) thread.OnUpdateAvailableCounts(false, false);
    }
    AnswerApi(*pSource, u"LCSFLD", pSourceBlock->nRequestId, bDone ? listcontactactions::kApiDone : listcontactactions::kApiUpdateFailed);
}

// Works on its arguments alone. A quota field without the telephone role gives a quota
// recalculation and new available counts. A telephone field used in neither gives both size
// recounts and the available counts. A telephone field used in the skills alone gives a skill
// recalculation and a recount of the quota sizes.
listcontactactions::SFieldChangeRecount listcontactactions::FieldChangeRecount(bool bInQuota, bool bInSkills, bool bPhoneField)
{
    SFieldChangeRecount todo;
    todo.bRecalculateQuota = bInQuota;
    todo.bRecalculateSkills = bInSkills;
    // A recalculation recounts its own kind; a new telephone number changes who can be called now.
    todo.bUpdateAvailableCounts = bInQuota;
    // A kind that is being recalculated is left out of the size recounts, as counting it here as
    // well would do the same work twice.
    if (bPhoneField) {
        todo.bRecountQuotaSizes = !bInQuota;
        todo.bRecountSkillSizes = !bInSkills;
        if (!bInQuota && !bInSkills) todo.bUpdateAvailableCounts = true;
    }
    return todo;
}

void CListContactActionWorker::ChangeMode(CContactListThread& thread, std::vector<LONG>* pIds, listcontactactions::SChangeMode* pModes)
{
    const std::unique_ptr<std::vector<LONG>> pOwned(pIds);
    const std::unique_ptr<listcontactactions::SChangeMode> pOwnedModes(pModes);
    if (!pIds || !pModes) return;
    thread.m_db.UpdateContactsChangeMode(*pIds, pModes->nOldMode, pModes->nNewMode);
    // The contacts' next call is derived from their calls again under the new mode, and has to be
    // in place before the recount.
    thread.m_db.UpdateListFromCalls(pIds);
    Refresh(thread);
    // Mode 2 makes the contacts reachable on the web, so their interviews are offered there; for
    // other modes the work ends with the recount.
    if (pModes->nNewMode != 2) return;
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(thread.m_nListId.load());
    if (!pList) return;
    if (listoperations::IListOperationServices* pServices = listoperations::GetServices())
        pServices->OfferInterviewsForWeb(pList->GetEffectiveTaskId(), pList->GetId(), *pIds);
}

void CListContactActionWorker::ResetInterview(CContactListThread& thread, std::vector<LONG>* pIds)
{
    const std::unique_ptr<std::vector<LONG>> pOwned(pIds);
    if (!pIds) return;
    thread.m_db.UpdateContactsResetInterview(*pIds);
    // The counts are refreshed because contacts whose interview was reset can count differently
    // from before. No answer is sent, as the message carries no source.
    Refresh(thread);
}

void CListContactActionWorker::SetAppointmentAgent(CContactListThread& thread, std::vector<LONG>* pIds, LONG nAgentId)
{
    const std::unique_ptr<std::vector<LONG>> pOwned(pIds);
    // A null array is accepted and changes nothing. This method starts no recount.
    if (pIds) thread.m_db.UpdateContactsSetAppointmentAgent(*pIds, nAgentId);
}

// Works in two steps: the old marks of the contacts are cleared, then each do-not-contact list
// assigned to this list sets them anew. Contacts that no longer match any of those lists thus lose
// their mark.
void CListContactActionWorker::CheckDoNotContact(CContactListThread& thread, std::vector<LONG>* pIds)
{
    const std::unique_ptr<std::vector<LONG>> pOwned(pIds);
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(thread.m_nListId.load());
    if (!pList || pList->IsDoNotContactList()) return;
    const std::vector<LONG> arrIds = pIds ? *pIds : std::vector<LONG>();
    // Stays set until the last line. A return added in between would have to clear it, or the list
    // would go on being shown as under update.
    pList->SetDataBeingUpdated(true);
    // Must come before the comparison: a contact without a hash could not be matched with the
    // entries of the do-not-contact lists.
    listmaintenance::CompleteHashes(thread.m_db, *pList, true, true);
    thread.m_db.ResetDNC(arrIds);
    std::vector<LONG> arrDncIds;
    std::vector<bool> arrByPhone, arrByEmail;
    pList->GetDoNotContactLists(arrDncIds, &arrByPhone, &arrByEmail);
    for (size_t i = 0; i < arrDncIds.size(); ++i) {
        const std::shared_ptr<const CContactList> pDnc = CContactList::GetObject(arrDncIds[i]);
        // A deleted or unknown list is skipped after the reset above, so marks that came from it
        // are gone and do not return.
        if (!pDnc || pDnc->IsDeleted()) continue;
        // The flag arrays run parallel to the ids. Should one be shorter, the missing entries
        // count as false and that kind of comparison is not made.
        const bool bByPhone = i < arrByPhone.size() && arrByPhone[i];
        const bool bByEmail = i < arrByEmail.size() && arrByEmail[i];
        // The other list's hashes are brought up to date just before they are compared, and for
        // the kinds used here, telephone, e-mail or both.
        listmaintenance::RefreshDNCHashes(*pDnc, bByPhone, bByEmail);
        thread.m_db.CheckDNCList(pDnc->GetId(), arrIds, bByPhone, bByEmail);
    }
    Refresh(thread);
    pList->SetDataBeingUpdated(false);
}
