// The quota engine's notices to a contact list's worker thread.
#include "infra/log/applog.h"
#include "model/lists/contactlist.h"
#include "model/lists/listruntimestate.h"

namespace {

constexpr UINT kQuotaNoticeUpdateAvailableCounts = 1087;

}  // namespace

// Passes the category to the list thread as a heap copy, since the message is handled after the
// caller's reference may be gone.
void CContactList::SetQuotaReached(const CContactCategory& category, bool bReached) const
{
    const std::shared_ptr<CContactListState> pState = StateForCall();
    // Without a running list thread the notice is dropped, not kept for later, and no copy is
    // made.
    if (!pState || !pState->IsListThreadRunning()) return;
    if (CAppLog* pLog = GetAppLog(); pLog && pLog->GetDebugLevel() >= 5)
        pLog->LogDebug(5, u"%s(%ld): Set quota category %s reached status to %d", u"CContactList::SetQuotaReached", GetId(),
                       category.ToHexString(), bReached ? 1 : 0);
    auto* pCategory = new CContactCategory(category);
    // A thread that does not take the message frees it; only a state without threads leaves it here.
    if (!pState->PostToListThread(listmessages::WM_LIST_QUOTA_CATEGORY_REACHED, reinterpret_cast<WPARAM>(pCategory), bReached ? 1 : 0) &&
        !pState->HasThreads())
        delete pCategory;
}

// Uses the message of SetQuotaReached with a null category, so its handler must test the pointer
// before using it. Without a running thread nothing is recalculated unless bStartWorker is set,
// and then only the start message is posted.
void CContactList::RecalculateQuotaReached(bool bStartWorker) const
{
    const std::shared_ptr<CContactListState> pState = StateForCall();
    if (!pState) return;
    if (pState->IsListThreadRunning())
        pState->PostToListThread(listmessages::WM_LIST_QUOTA_CATEGORY_REACHED, 0, 0);
    else if (bStartWorker)
        pState->PostToListThread(listmessages::WM_LIST_START, 0, 0);
}

void CContactList::PostMessage1087(bool bFlag) const { PostToListThread(kQuotaNoticeUpdateAvailableCounts, bFlag ? 1 : 0, 0); }

void CContactList::ClearReachedCategories() const { ClearUnavailableCategories(); }
