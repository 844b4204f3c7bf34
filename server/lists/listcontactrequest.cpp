// The list threads' factory and the telephony contact request to the request threads of several lists.
#include <algorithm>

#include "model/lists/contactlist.h"
#include "platform/debug.h"
#include "server/lists/listcontactrequest.h"
#include "server/lists/listthreads.h"

using namespace listmessages;

namespace {

// One factory serves both threads of a list, and the flag alone decides which class is built.
CContactListState::CThreadPtr MakeThread(LONG nListId, bool bRequestThread)
{
    if (bRequestThread) return std::make_unique<CContactListRequestThread>(nListId);
    return std::make_unique<CContactListThread>(nListId);
}

// What the caller keeps of one posted request. The shared pointer keeps the list object alive
// until its answer is taken or its cancellation posted.
struct SPending {
    std::shared_ptr<const CContactList> pList;
    LONG nRequestId = 0;
    CSyncHandle hEvent;
    bool bAnswered = false;
};

// Posts the request; false (and nothing pending) when the list's request thread cannot take it.
bool Post(const std::shared_ptr<const CContactList>& pList, const listrequests::STelephonyRequest& request, SPending& pending)
{
    pending.pList = pList;
    // This number ties the steps together: the reply carries it, TakeRequestResult finds the
    // answer by it and a cancellation names it.
    pending.nRequestId = pList->NextRequestId();
    pending.hEvent = CreateEvent(TRUE, FALSE);
    auto* pRequest = new TelephonyContactRequest();
    auto* pContact = new CContact();
    pContact->SetCallId(request.nCallId);
    pRequest->pContact = new CContactCell(pContact);
    pRequest->nAgentId = request.nAgentId;
    // The categories and excluded ids are copied because the caller's vectors may be gone after a
    // time-out, while the message still waits in the queue.
    if (request.pCategories) pRequest->pCategories = new std::vector<CContactCategory>(*request.pCategories);
    if (request.pExcludedIds) pRequest->pExcludedIds = new std::vector<LONG>(*request.pExcludedIds);
    pRequest->nReservationKind = request.nReservationKind;
    auto* pReply = new ContactRequestReply{pending.nRequestId, pending.hEvent};
    if (pList->PostToRequestThread(WM_LISTREQUEST_GET_TELEPHONY_CONTACT, reinterpret_cast<WPARAM>(pRequest),
                                   reinterpret_cast<LPARAM>(pReply)))
        return true;
    // The list's thread freed what it could not take; a list without threads leaves it here.
    const std::shared_ptr<CContactListState> pState = pList->GetListState();
    if (!pState || !pState->HasThreads()) {
        delete pRequest;
        delete pReply;
    }
    return false;
}

void GiveBack(const SPending& pending, const CContact& contact, LONG nReservationKind)
{
    // Without a reservation the contact joined no set of its list, so there is nothing to end.
    if (nReservationKind != TelephonyContactRequest::KIND_NONE) pending.pList->EndContactSelection(contact, false, true, true);
}

}  // namespace

void listthreads::InstallThreadFactory()
{
    CContactListState::SetThreadFactory(&MakeThread);
}

// pContact is assigned only when an answer is kept. An empty id list, or one with only unknown
// lists, gives RESULT_NONE at once.
int listrequests::RequestTelephonyContact(const std::vector<LONG>& vecListIds, bool bFinishFirst, const STelephonyRequest& request,
                                          DWORD dwTimeoutMs, CSmartPtr<CContact>& pContact)
{
    std::vector<SPending> pending;
    pending.reserve(vecListIds.size());
    auto ask = [&](LONG nListId) {
        const std::shared_ptr<const CContactList> pList = CContactList::GetObject(nListId);
        if (!pList) return;
        SPending entry;
        // Only a request that was taken becomes pending, so no wait is spent on an event that
        // nobody will set.
        if (Post(pList, request, entry)) pending.push_back(std::move(entry));
    };
    // The answers of the pending requests from index nFirst on, the best kept; false on a time-out.
    double dBest = 0;
    // A flag of its own, since a first answer with priority 0 or below must be kept too.
    bool bHave = false;
    auto collect = [&](size_t nFirst) {
        const ULONGLONG nStart = GetTickCount64();
        bool bAll = true;
        for (size_t i = nFirst; i < pending.size(); ++i) {
            const ULONGLONG nElapsed = GetTickCount64() - nStart;
            // The waits of one pass share the time: with 1000 ms, an answer after 700 leaves 300
            // for the next list. Once it is used up the wait is 0, which still picks up answers
            // already there and keeps the unsigned subtraction from wrapping.
            const DWORD dwLeft = nElapsed >= dwTimeoutMs ? 0 : static_cast<DWORD>(dwTimeoutMs - nElapsed);
            if (WaitForSingleObject(pending[i].hEvent, dwLeft) != WAIT_OBJECT_0) {
                bAll = false;
                continue;
            }
            pending[i].bAnswered = true;
            CSmartPtr<CContact> pAnswer;
            // A set event without a result means an answer without a contact. It counts as
            // answered, not as a time-out.
            if (!pending[i].pList->TakeRequestResult(pending[i].nRequestId, pAnswer)) continue;
            // With priorities 5, 8 and 8 in turn, the first 8 replaces the 5, which goes back to
            // its list, and the second 8 goes straight back.
            if (bHave && !(pAnswer->GetTelephonyWorkingPriority() > dBest)) {
                GiveBack(pending[i], *pAnswer, request.nReservationKind);
                continue;
            }
            if (bHave) {
                // The list of the contact held so far is found through the contact, as the index
                // of its request is not kept.
                const std::shared_ptr<const CContactList> pHeldList = CContactList::GetObject(pContact->GetListId());
                if (pHeldList && request.nReservationKind != TelephonyContactRequest::KIND_NONE)
                    pHeldList->EndContactSelection(*pContact, false, true, true);
            }
            pContact = pAnswer;
            dBest = pAnswer->GetTelephonyWorkingPriority();
            bHave = true;
        }
        return bAll;
    };
    bool bTimedOut = false;
    if (bFinishFirst) {
        for (LONG nListId : vecListIds) {
            const size_t nFirst = pending.size();
            ask(nListId);
            if (pending.size() == nFirst) continue;
            // Starts at the request just added, since the earlier ones have already answered
            // without a contact.
            bTimedOut = !collect(nFirst);
            if (bHave || bTimedOut) break;
        }
    } else {
        for (LONG nListId : vecListIds) ask(nListId);
        bTimedOut = !collect(0);
    }
    // A late answer is taken back by the request thread itself, after the request (its messages run in order).
    for (const SPending& entry : pending) {
        if (entry.bAnswered) continue;
        // Freed by the list's thread also when it cannot take it.
        auto* pCancel = new CancelContactRequest{entry.nRequestId, 1, request.nReservationKind, 0};
        entry.pList->PostToRequestThread(WM_LISTREQUEST_CANCEL_CONTACT_REQUEST, reinterpret_cast<WPARAM>(pCancel), 0);
    }
    // A contact in hand outweighs a time-out of another list.
    if (bHave) return RESULT_FOUND;
    return bTimedOut ? RESULT_TIMEOUT : RESULT_NONE;
}
