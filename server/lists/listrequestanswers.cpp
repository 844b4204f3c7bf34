// The request thread's answers to other parties: panel data and unsubscribe pages for web-interviewing
// servers, contact searches that travel from list to list and reach their requester, call histories,
// call details, statistics and the type of a contact's last mail.
#include <atomic>

#include "infra/log/applog.h"
#include "infra/sockets/asyncsocketex.h"
#include "infra/util/stdiofileex.h"
#include "model/agents/agent.h"
#include "model/contacts/call.h"
#include "model/contacts/calldetails.h"
#include "model/core/qxsharedapp.h"
#include "model/groups/webconnection.h"
#include "model/lists/contactlist.h"
#include "model/lists/mailingoptions.h"
#include "model/tasks/surveytask.h"
#include "platform/archive.h"
#include "platform/file.h"
#include "platform/memfile.h"
#include "server/agents/agentsockets.h"
#include "server/agents/consolesenders.h"
#include "server/base/serverservices.h"
#include "server/base/requesterlinks.h"
#include "server/lists/apisocketdirectory.h"
#include "server/lists/contactlistdb.h"
#include "server/lists/listthreads.h"
#include "server/lists/listwebanswers.h"
#include "server/supervisor/supervisoractionsource.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/timetools.h"

namespace {

// Reads a contact list's database for other parties and sends what it finds along the requester's
// own channel: web connection, API socket, interviewer client, supervisor console, main thread, or
// a shared request object. A contact search moves from list to list by posting the same request
// and list ids onward, so ownership travels with it and the list where the search ends makes the
// delivery. The web channel is this one shared pointer, set by Install and read through Get; while
// it is null, web answers are dropped.
std::atomic<listwebanswers::IWebAnswers*> g_pWebAnswers{nullptr};

// Search sources: an interviewer is answered on its client, the GUI in its window, an API client on its
// connection, every other kind on the supervisor's console.
constexpr int kSourceGui = 1;
constexpr int kSourceApi = 3;
constexpr int kSourceInterviewer = 4;

// Panel-data results and unsubscribe codes.
constexpr int kPanelContactNotFound = 3;
// Covers two cases: a blocked contact, and asked fields that FillPanelData could not supply.
constexpr int kPanelRefused = 4;
// The list whose thread runs the request is gone; 115 is about the unsubscribe list named in the
// mailing options.
constexpr LONG kUnsubscribeListGone = 101;
constexpr LONG kUnsubscribeNoAddress = 110;
constexpr LONG kUnsubscribeListUnknown = 115;
constexpr LONG kUnsubscribeTemplateUnreadable = 123;
constexpr LONG kUnsubscribeContactNotFound = 302;

// The block holds the contacts one after another with no count in front, so the sender has to pass
// their number separately, as FinishFindContacts does.
std::vector<BYTE> SerializeContacts(const std::vector<CSmartPtr<CContact>>& arrContacts)
{
    CMemFile file;
    {
        // The archive has a scope of its own because it buffers: its destructor flushes into the
        // file, and GetData before that could miss the last contacts.
        CArchive ar(&file, CArchive::store);
        for (const CSmartPtr<CContact>& pContact : arrContacts) pContact->Serialize(ar);
    }
    return file.GetData();
}

}  // namespace

// The pointer is not owned here, so the object must outlive any request that already fetched it
// through Get. Null withdraws it.
void listwebanswers::Install(IWebAnswers* pAnswers)
{
    g_pWebAnswers.store(pAnswers);
}

listwebanswers::IWebAnswers* listwebanswers::Get()
{
    return g_pWebAnswers.load();
}

// The request owns both pointers, so deleting the request alone frees everything, whether it was
// handled or dropped. Either may be null.
PanelDataRequest::~PanelDataRequest()
{
    delete pData;
    delete pSocketName;
}

// pResults gathers contacts across lists, and deleting the request drops its references to them,
// so a delivery has to be made while the request is still held.
FindContactRequest::~FindContactRequest()
{
    delete pCriteria;
    delete pReplyTarget;
    delete pResults;
}

// ---- 2033 ---------------------------------------------------------------------------------------------------------

void CContactListRequestThread::OnPanelData(PanelDataRequest* pRequest)
{
    // Takes ownership first, so that the early returns below free the request too.
    const std::unique_ptr<PanelDataRequest> pOwned(pRequest);
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId.load());
    if (!pList) return;
    int nResult = -1;
    CString strAnswer;
    CSmartPtr<CContact> pContact(new CContact());
    // The outcomes are ordered: 3 when the contact cannot be read, 4 when it is blocked or its
    // fields cannot be filled, 0 with the answer text otherwise.
    if (!m_db.GetContact(pRequest->nContactId, *pContact)) {
        nResult = kPanelContactNotFound;
    } else {
        // FillPanelData answers qelListId from the contact itself, so the list id has to be set
        // before that call.
        pContact->SetListId(pList->GetId());
        const std::shared_ptr<const CSurveyTask> pSurvey =
            pList->GetTaskId() >= 0 ? CSurveyTask::GetObject(pList->GetTaskId()) : nullptr;
        // A request without data is treated as one that asks for no fields: FillPanelData accepts
        // it and the result is 0.
        CPropertyList empty;
        CPropertyList& data = pRequest->pData ? *pRequest->pData : empty;
        // Mode 1 or priority 0.0 refuses the contact only where the survey allows blocking. A list
        // with a negative task id has no survey and so never refuses here.
        if ((pContact->GetMode() == 1 || pContact->GetPriority() == 0.0) && pSurvey && pSurvey->IsAllowBlock()) {
            nResult = kPanelRefused;
        } else if (!FillPanelData(*pContact, data)) {
            nResult = kPanelRefused;
        } else {
            pContact->SetTaskId(pList->GetTaskId());
            // The event runs only for a request that succeeded, with list and task ids already set
            // on the contact it receives.
            pList->ExecuteListEventNow(0, nullptr, *pContact);
            nResult = 0;
            strAnswer = data.GetString();
        }
    }
    // The connection is checked after the work, so the list event and any dynamic field update
    // take place even when the web server has gone meanwhile.
    if (!CWebConnection::GetObject(pRequest->nWebConnectionId)) return;
    CString strLine;
    // For task 12, list 7 and contact 345, a refusal gives "REPADA 12 7 345 4 " followed by the
    // encoded empty answer; the carriage return ends the line.
    strLine.Format(u"REPADA %ld %ld %ld %d %s\r", pList->GetTaskId(), pList->GetId(), pRequest->nContactId, nResult,
                   CAsyncSocketEx::EncodeParameter(strAnswer).GetString());
    if (listwebanswers::IWebAnswers* pAnswers = listwebanswers::Get())
        pAnswers->SendToSocket(pRequest->nWebConnectionId, pRequest->pSocketName ? *pRequest->pSocketName : CString(), strLine);
}

// data serves both ways: its names say what is asked, and on success it is replaced by the
// answers. On false it is left as it came, and OnPanelData reports a refusal.
bool CContactListRequestThread::FillPanelData(const CContact& contact, CPropertyList& data)
{
    if (data.GetCount() == 0) return true;
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId.load());
    if (!pList) return false;
    CStringArray arrNames, arrValues;
    data.GetNamesAndValues(arrNames, arrValues);
    CContact current(contact);
    bool bAsksDynamic = false;
    // One dynamic field among the names is enough to need the external data, so the loop stops at
    // the first.
    for (INT_PTR i = 0; i < arrNames.GetSize() && !bAsksDynamic; ++i) bAsksDynamic = pList->IsFieldDynamic(arrNames[i]);
    // Dynamic fields are answered as the external data holds them now, and the list keeps those values.
    if (pList->IsUsingDynamicFields() && bAsksDynamic) {
        // The external values go into a second copy, so that the merge can compare them with the
        // stored ones.
        CContact fresh(contact);
        if (!m_db.GetDynamicFields(fresh)) return false;
        const LONG nTaskId = pList->GetTaskId();
        // The merge needs a task, so dynamic fields asked of a list without one fail the whole
        // request.
        if (nTaskId < 0) return false;
        bool bQuotaCategoryChanged = false;
        if (pList->MergeDynamicFields(current, fresh, nTaskId, bQuotaCategoryChanged)) {
            // A changed quota category can alter whether the contact may be used, so its
            // availability is settled before the copy for the list thread is made.
            if (bQuotaCategoryChanged) pList->MakeContactAvailable(current, false, false);
            // The list thread works later, when current is gone, so it gets a heap copy of its
            // own.
            auto* pCell = new CContactCell(new CContact(current));
            // A posted cell belongs to the list thread. When posting fails it is deleted here only
            // if the list has no threads, because otherwise the thread has already freed it and a
            // second delete would follow.
            if (!pList->PostToListThread(listmessages::WM_LIST_UPDATE_DYNAMIC_FIELDS, reinterpret_cast<WPARAM>(pCell),
                                         bQuotaCategoryChanged ? 1 : 0) &&
                !pList->GetListState()->HasThreads())
                delete pCell;
        }
    }
    CPropertyList answer;
    for (INT_PTR i = 0; i < arrNames.GetSize(); ++i) {
        const CString& strName = arrNames[i];
        INT_PTR nIndex = -1;
        // The list's own fields come first, so a field named qelContactId or qelListId hides the
        // built-in value. A name that matches nothing is left out of the answer rather than
        // returned empty.
        if (pList->FindField(strName, nIndex) && nIndex >= 0)
            answer.SetProperty(strName, current.GetFieldValueText(nIndex, false));
        else if (strName == u"qelContactId")
            answer.SetProperty(strName, static_cast<int32_t>(contact.GetId()));
        else if (strName == u"qelListId")
            answer.SetProperty(strName, static_cast<int32_t>(contact.GetListId()));
    }
    data = answer;
    return true;
}

// ---- 2034 ---------------------------------------------------------------------------------------------------------

void CContactListRequestThread::OnFindContacts(FindContactRequest* pRequest, std::vector<LONG>* pListIds)
{
    // The search itself takes the database as a parameter, so it is not tied to this thread's
    // connection.
    listthreads::FindContactsOn(m_db, pRequest, pListIds);
}

// Searches one list and passes the outcome to FinishFindContacts, which takes over both pointers
// and either moves the search on or delivers it.
void listthreads::FindContactsOn(CContactListDB& db, FindContactRequest* pRequest, std::vector<LONG>* pListIds)
{
    const std::shared_ptr<CSupervisorActionSource> pSource = FindSupervisorActionSource(pRequest->nSourceId);
    if (!pSource) {
        // Nobody to tell: nothing is searched or delivered.
        delete pRequest;
        delete pListIds;
        return;
    }
    // Contacts found in earlier lists count towards the maximum: with a maximum of 100 and 30
    // already found, this list is asked for at most 70.
    const LONG nHave = pRequest->pResults ? static_cast<LONG>(pRequest->pResults->size()) : 0;
    // A maximum below 1 is no limit.
    const LONG nRemaining = pRequest->nMaxResults < 1 ? -1 : pRequest->nMaxResults - nHave;
    // Stays 1, a failure, when the request carries no criteria in either form, so such a request
    // ends with no contacts.
    int nCode = 1;
    auto pFound = std::make_unique<CContactListDB::CContactArray>();
    if (pRequest->pCriteria || pRequest->pCriteriaObject) {
        // An interviewer's search passes -1 in place of its agent id; other sources pass their
        // own.
        const int nAgent = pSource->GetSessionType() == kSourceInterviewer ? -1 : pSource->GetAgentId();
        std::unique_ptr<CContactListDB::CContactArray> pResult;
        // pCriteria wins when both forms are present, as the object is then passed as null.
        nCode = db.FindContactsPaged(nAgent, pRequest->pCriteria ? nullptr : pRequest->pCriteriaObject, pRequest->pCriteria,
                                     pRequest->nFirstContactId, nRemaining, pResult);
        if (pResult) pFound = std::move(pResult);
    }
    CContactList::FinishFindContacts(nCode, std::move(pFound), pRequest, pListIds);
}

void CContactList::FinishFindContacts(int nCode, std::unique_ptr<std::vector<CSmartPtr<CContact>>> pFound, FindContactRequest* pRequest,
                                      std::vector<LONG>* pListIds)
{
    // Both pointers are owned from here on, and are given up only when the search moves to another
    // list.
    std::unique_ptr<FindContactRequest> pOwned(pRequest);
    std::unique_ptr<std::vector<LONG>> pIds(pListIds);
    if (nCode == 0) {
        if (pFound && !pFound->empty()) {
            if (!pRequest->pResults) pRequest->pResults = new std::vector<CSmartPtr<CContact>>();
            pRequest->pResults->insert(pRequest->pResults->end(), pFound->begin(), pFound->end());
        }
        // With a maximum of 100 and 40 found the search goes on; with a maximum of 0 it goes on at
        // 0 found and stops at 3.
        const LONG nHave = pRequest->pResults ? static_cast<LONG>(pRequest->pResults->size()) : 0;
        // A maximum below 1 is reached by the first list that gives anything.
        const bool bMore = pRequest->nMaxResults < 1 ? nHave == 0 : nHave < pRequest->nMaxResults;
        if (pIds && bMore) {
            // The front id is the list just searched. It has to go first, or the request would be
            // posted to the same list again.
            if (!pIds->empty()) pIds->erase(pIds->begin());
            // A list no longer there is passed over.
            while (pIds && !pIds->empty()) {
                const std::shared_ptr<const CContactList> pNext = GetObject(pIds->front());
                if (!pNext) {
                    pIds->erase(pIds->begin());
                    continue;
                }
                // The start position belongs to the list just searched, so the next one begins
                // afresh.
                pRequest->nFirstContactId = -1;
                pRequest->nRetryCount = 0;
                // Ownership is released before posting, because the other thread may handle and
                // free both objects before the post returns.
                FindContactRequest* pTravelling = pOwned.release();
                std::vector<LONG>* pTravellingIds = pIds.release();
                if (!pNext->PostToRequestThread(listmessages::WM_LISTREQUEST_FIND_CONTACTS, reinterpret_cast<WPARAM>(pTravelling),
                                                reinterpret_cast<LPARAM>(pTravellingIds))) {
                    // The next list's thread freed what it could not take, unless it has none.
                    const std::shared_ptr<CContactListState> pState = pNext->GetListState();
                    if (!pState || !pState->HasThreads()) {
                        delete pTravelling;
                        delete pTravellingIds;
                    }
                }
                // Nothing is delivered here: the contacts found so far travel on in pResults, and
                // the list that ends the search sends them all.
                return;
            }
        }
    } else if (pRequest->pResults) {
        // A failure in one list discards what earlier lists gave, so a requester never gets a
        // partial result as if it were whole.
        pRequest->pResults->clear();
    }
    // Looked up again because the requester may have left while the lists were searched.
    const std::shared_ptr<CSupervisorActionSource> pSource = FindSupervisorActionSource(pRequest->nSourceId);
    if (!pSource) return;
    const int nKind = pSource->GetSessionType();
    if (nKind == kSourceApi) {
        // Loaded once into a local, so that the check and the call use the same directory.
        IApiSocketDirectory* pApiSockets = ServerServices().pApiSockets.load();
        const std::shared_ptr<IApiSocket> pSocket = pApiSockets ? pApiSockets->FindApiSocket(pSource->GetConnectionKey()) : nullptr;
        if (pSocket)
            pSocket->SendFoundContacts(pRequest->nRequestNumber, nCode,
                                       nCode == 0 && pRequest->pResults ? *pRequest->pResults : std::vector<CSmartPtr<CContact>>());
        return;
    }
    // The GUI's delivery comes with its window.
    if (nKind == kSourceGui) return;
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(pSource->GetAgentId());
    if (!pAgent) return;
    if (nKind == kSourceInterviewer) {
        // The interviewer client gets them with the value it searched with, its call's telephony id.
        if (CAgentSockets* pSockets = pAgent->GetSockets().get())
            pSockets->SendCatiFoundContacts(nCode == 0 ? pRequest->pResults : nullptr, pRequest->nReplyValue);
        return;
    }
    // The console call carries no result code: a failed search arrives as an empty block with a
    // count of 0.
    std::vector<CSmartPtr<CContact>> arrResults;
    if (nCode == 0 && pRequest->pResults) arrResults = *pRequest->pResults;
    const std::vector<BYTE> block = SerializeContacts(arrResults);
    // The ids sent are those left over: headed by the last list searched when the maximum was
    // reached or the search failed, empty when the lists ran out.
    serveragent::SendFoundContacts(*pAgent, block, pIds ? *pIds : std::vector<LONG>(),
                                   pRequest->pReplyTarget ? static_cast<ULONGLONG>(*pRequest->pReplyTarget) : 0,
                                   static_cast<int>(arrResults.size()));
}

// ---- 2040, 2042, 2043, 2045 -----------------------------------------------------------------------------------------

void CContactListRequestThread::OnCallDetails(WPARAM wParam, CCallDetails** ppDetails)
{
    if (ppDetails && *ppDetails) {
        CCallDetails& details = **ppDetails;
        const LONG nContactId = m_db.GetContactIdForCallId(details.GetCallId());
        details.SetContactId(nContactId);
        // A call id with no contact, 0 or less, leaves the details as they came apart from that
        // contact id.
        if (nContactId > 0) m_db.GetContactCallDetails(nContactId, &details);
    }
    if (PostToMainThread(listmessages::WM_MAIN_CALL_DETAILS, wParam, reinterpret_cast<LPARAM>(ppDetails))) return;
    // Nobody takes the record: it goes with the message.
    if (ppDetails) delete *ppDetails;
    delete ppDetails;
}

void CContactListRequestThread::OnCallStats(CallStatsRequest* pRequest)
{
    // An abandoned request skips the reads but still signals and releases below.
    if (!pRequest->m_bAbandoned.load()) {
        std::vector<int> arrAll, arrSince;
        COleDateTime odtAll;
        odtAll.SetStatus(COleDateTime::null);
        m_db.ReadStatsPerCall(pRequest->nAgentId, odtAll, arrAll);
        m_db.ReadStatsPerCall(pRequest->nAgentId, pRequest->odtSince, arrSince);
        // The order is the only thing that tells the two apart: first the figures read with a null
        // date, then those from odtSince.
        pRequest->result.push_back(std::move(arrAll));
        pRequest->result.push_back(std::move(arrSince));
    }
    // The event comes after the results, which the waiter reads once woken, and before Release,
    // after which the request and its handle may be gone.
    SetEvent(pRequest->hEvent);
    pRequest->Release();
}

void CContactListRequestThread::OnListStats(WPARAM nKind, ListStatsRequest* pRequest)
{
    if (!pRequest->m_bAbandoned.load()) {
        COleDateTime odtAll;
        odtAll.SetStatus(COleDateTime::null);
        std::vector<int> arrAll, arrSince;
        // Kinds 0 to 2 fill a pair of arrays, kind 3 writes straight into the result, and any
        // other kind leaves the result empty but still wakes the waiter.
        switch (nKind) {
        case 0:
            m_db.ReadStatsPerContact(odtAll, arrAll);
            m_db.ReadStatsPerContact(pRequest->odtSince, arrSince);
            break;
        case 1:
            m_db.ReadStatsPerCall(-1, odtAll, arrAll);
            m_db.ReadStatsPerCall(-1, pRequest->odtSince, arrSince);
            break;
        case 2:
            m_db.ReadStatsPerLastCall(odtAll, arrAll);
            m_db.ReadStatsPerLastCall(pRequest->odtSince, arrSince);
            break;
        case 3:
            m_db.ReadStatsPerMail(pRequest->result);
            break;
        default:
            break;
        }
        if (nKind <= 2) {
            // The second figure is taken out of the first and cleared, in the since-array alone:
            // 50, 12, 7 becomes 38, 0, 7. The size check guards a read that returned fewer than
            // two figures.
            if ((nKind == 0 || nKind == 2) && arrSince.size() >= 2) {
                arrSince[0] -= arrSince[1];
                arrSince[1] = 0;
            }
            pRequest->result.push_back(std::move(arrAll));
            pRequest->result.push_back(std::move(arrSince));
        }
    }
    SetEvent(pRequest->hEvent);
    pRequest->Release();
}

void CContactListRequestThread::OnLastMailType(LastMailTypeRequest* pRequest)
{
    // No event is set for this request; the atomic nMailType carries the answer.
    if (!pRequest->m_bAbandoned.load()) pRequest->nMailType.store(m_db.GetLastMailTypeForContact(pRequest->nContactId));
    pRequest->Release();
}

// ---- 2046 ---------------------------------------------------------------------------------------------------------

void CContactListRequestThread::OnUnsubscribePage(LONG nContactId, UnsubscribePageRequest* pRequest)
{
    // Checks run from the list to the contact, its address, the unsubscribe list and the template,
    // and the first that fails sets the code. The answer is sent for failures too, with the task
    // id at -1 when the list is gone.
    const std::unique_ptr<UnsubscribePageRequest> pOwned(pRequest);
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId.load());
    LONG nCode = 0;
    LONG nTaskId = -1;
    CString strText;
    if (!pList) {
        nCode = kUnsubscribeListGone;
    } else {
        nTaskId = pList->GetTaskId();
        CSmartPtr<CContact> pContact(new CContact());
        if (!m_db.GetContact(nContactId, *pContact)) {
            nCode = kUnsubscribeContactNotFound;
        } else if (pContact->GetEmailAddress().IsEmpty()) {
            nCode = kUnsubscribeNoAddress;
        } else {
            // The list's own options when they name an unsubscribe list or a template, else the global ones.
            const CMailingOptions& own = pList->GetMailingOptions();
            const CMailingOptions global = CMailingOptions::GetCurrentOptions();
            // The choice is for the whole set, never field by field: own options that name only a
            // template also supply the unsubscribe list id.
            const bool bOwn = own.GetUnsubscribeListId() > 0 || !own.GetUnsubscribeTemplate().IsEmpty();
            const CMailingOptions& options = bOwn ? own : global;
            // The unsubscribe list must exist before the template is looked at. With no template
            // named, the code stays 0 and the text empty.
            if (!CContactList::GetObject(options.GetUnsubscribeListId())) {
                nCode = kUnsubscribeListUnknown;
            } else if (!options.GetUnsubscribeTemplate().IsEmpty()) {
                CStdioFileEx file;
                if (!file.Open(options.GetUnsubscribeTemplate(), CFile::modeRead)) {
                    nCode = kUnsubscribeTemplateUnreadable;
                } else {
                    // The lines are joined with CR LF, and the last one gets it too, whatever line
                    // ends the template file uses.
                    CString strLine;
                    while (file.ReadString(strLine)) strText += strLine + u"\r\n";
                    file.Close();
                }
            }
        }
    }
    if (!CWebConnection::GetObject(pRequest->nWebConnectionId)) return;
    if (listwebanswers::IWebAnswers* pAnswers = listwebanswers::Get())
        pAnswers->SendUnsubscribeAnswer(pRequest->nWebConnectionId, pRequest->pSocketName ? *pRequest->pSocketName : CString(),
                                        pRequest->nReference, m_nListId.load(), nContactId, nCode, nTaskId, strText);
}
