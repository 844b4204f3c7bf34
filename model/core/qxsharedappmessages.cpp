// The shared application's user-message operations: the message-header registry, bodies loaded on
// demand, opening, replying, forwarding and read flags, and the mailing-failure notice.
#include <atomic>
#include <map>

#include "model/registry/lfobjectedit.h"
#include "model/messages/message.h"
#include "model/messages/messageheader.h"
#include "model/messages/messageui.h"
#include "model/core/qxsharedapp.h"
#include "model/core/stringtable.h"
#include "model/tasks/taskbase.h"
#include "platform/debug.h"

namespace {

std::atomic<int> s_nMessageOwner{0};
std::atomic<CQxSharedApp::PFN_LIST_NAME> s_pfnListName{nullptr};

// Applies a change to the registry's header through an edit handle: a save that lost against another
// writer reloads, and the change is applied again (the handle gives up after repeated failures).
template <class Change>
void EditHeader(std::shared_ptr<const CMessageHeader> pHeader, Change change)
{
    if (!pHeader)
        return;
    CLFObjectEdit<CMessageHeader> edit(std::move(pHeader));
    do {
        // May run several times for one call, so a change has to give the same result when
        // repeated: the callers set fixed values and do not toggle or add.
        change(*edit);
    } while (!edit.Save(true));
}

}  // namespace

// Does nothing here, so a message without a body stays unopened until an override fetches it. The
// answer is expected in OnMessageLoaded with the same purpose, which then resumes the user's
// action.
void CQxSharedApp::RequestMessage(int /*nMessageId*/, int /*nPurpose*/) {}

void CQxSharedApp::StoreMessageRead(int /*nMessageId*/, bool /*bRead*/) {}

void CQxSharedApp::SetMessageOwner(int nValue)
{
    s_nMessageOwner.store(nValue);
}

int CQxSharedApp::GetMessageOwner()
{
    return s_nMessageOwner.load();
}

void CQxSharedApp::SetListNameSource(PFN_LIST_NAME pfnSource)
{
    s_pfnListName.store(pfnSource);
}

bool CQxSharedApp::SaveMessageHeader(std::shared_ptr<CMessageHeader> pHeader, bool bCreateState)
{
    return CMessageHeader::Add(std::move(pHeader), bCreateState);
}

void CQxSharedApp::SetMessageHeaders(int nValue, const CList<std::shared_ptr<CMessageHeader>>& listHeaders)
{
    SetMessageOwner(nValue);

    // Keeps the loaded bodies alive by shared reference while the old headers are detached from
    // them and erased. With bodies for 5 and 7 and a new list of 7 and 9, message 7 gets its body
    // back, 9 stays as it came, and the body of 5 is let go with this map.
    std::map<LONG, std::shared_ptr<const CMessage>> mapBodies;
    CMessageHeader::Loop loop(false);
    while (loop.HasNext()) {
        std::shared_ptr<const CMessageHeader> pHeader = loop.GetNext();
        if (std::shared_ptr<const CMessage> pBody = pHeader->GetMessage())
            mapBodies[pHeader->GetId()] = std::move(pBody);
        EditHeader(CMessageHeader::GetObject(pHeader->GetId()),
                   [](CMessageHeader& header) { header.SetMessage(nullptr); });
    }
    // Must come after the loop, which collects the bodies from the registry, and before the new
    // headers are added, or it would remove those too.
    CMessageHeader::EraseAll();

    for (POSITION pos = listHeaders.GetHeadPosition(); pos;) {
        const std::shared_ptr<CMessageHeader>& pNew = listHeaders.GetNext(pos);
        if (!pNew)
            continue;
        CLFObjectEdit<CMessageHeader> edit(pNew);
        auto it = mapBodies.find(edit->GetId());
        if (it != mapBodies.end())
            edit->SetMessage(it->second);
        // Saves the handle's working object, the one that may just have received the body, and not
        // pNew.
        SaveMessageHeader(edit.GetWorking(), true);
    }
    if (m_pMessageUi && m_pMessageUi->HasMessageView())
        m_pMessageUi->ReloadMessageView();
}

void CQxSharedApp::OpenMessage(int nMessageId)
{
    std::shared_ptr<const CMessageHeader> pHeader = CMessageHeader::GetObject(nMessageId);
    if (!pHeader)
        return;
    // Opening takes two passes when the body is absent: this one asks for it and returns, then
    // OnMessageLoaded attaches it and calls OpenMessage again, which gets past this test.
    if (!pHeader->HasMessage()) {
        RequestMessage(nMessageId, MESSAGE_OPEN);
        return;
    }
    if (pHeader->IsIncoming() && !pHeader->IsRead()) {
        EditHeader(pHeader, [](CMessageHeader& header) { header.SetRead(true); });
        if (m_pMessageUi && m_pMessageUi->HasMessageView())
            m_pMessageUi->InvalidateMessageView();
        // Kept outside the edit's change, which may be repeated, so the flag is stored once.
        // Messages that are outgoing or already read skip the whole block.
        StoreMessageRead(nMessageId, true);
    }
    if (m_pMessageUi)
        m_pMessageUi->ShowMessageDialog(nMessageId);
}

namespace {

// A reply or a forward of the loaded message; the purpose says which.
bool AnswerMessage(CQxSharedApp& app, int nMessageId, int nPurpose)
{
    std::shared_ptr<const CMessageHeader> pHeader = CMessageHeader::GetObject(nMessageId);
    if (!pHeader)
        return false;
    std::shared_ptr<const CMessage> pBody = pHeader->GetMessage();
    if (!pBody) {
        // The purpose travels with the request, so OnMessageLoaded can call the reply or forward
        // again once the body is there. The false returned now means only that nothing has been
        // sent yet.
        app.RequestMessage(nMessageId, nPurpose);
        return false;
    }
    CSendMessageRequest request;
    if (nPurpose == CQxSharedApp::MESSAGE_REPLY) {
        CString strName;
        // The result serves the assertion alone; the sender becomes the recipient whatever the
        // look-up finds.
        const bool bKnownSender = CMessageHeader::LookupAgentName(pHeader->GetSenderId(), false, strName);
        ASSERT(bKnownSender);
        (void)bKnownSender;
        request.listRecipients.AddTail(pHeader->GetSenderId());
        request.bReply = true;
    } else {
        // A forward needs its own CMessage, since the loaded body is shared and const. Its
        // recipient list is left empty here.
        request.pForwarded = std::make_unique<CMessage>(*pBody, true);
    }
    request.strText.Format(LoadStringText(IDS_MESSAGE_ORIGINAL).GetString(), pHeader->GetSenderName(),
                           pBody->GetText());
    CMessageUi* pUi = app.GetMessageUi();
    // Without a GUI there is no dialog to send from, so the answer is false.
    return pUi != nullptr && pUi->RunSendMessageDialog(request);
}

}  // namespace

bool CQxSharedApp::ReplyToMessage(int nMessageId)
{
    return AnswerMessage(*this, nMessageId, MESSAGE_REPLY);
}

bool CQxSharedApp::ForwardMessage(int nMessageId)
{
    return AnswerMessage(*this, nMessageId, MESSAGE_FORWARD);
}

void CQxSharedApp::OnMessageLoaded(std::shared_ptr<const CMessage> pMessage, const CList<LONG, LONG>& listRecipients,
                                   int nPurpose)
{
    if (!pMessage)
        return;
    const LONG nId = pMessage->GetId();
    // Only an unknown message gets a new header; for a known one listRecipients is ignored and
    // just the body is attached below.
    if (!CMessageHeader::Exists(nId)) {
        const LONG nUser = GetCurrentUserId();
        std::shared_ptr<CMessageHeader> pHeader;
        if (pMessage->GetSenderId() == nUser) {
            // For user 12, a message sent by 12 to 12 and 15 is TYPE_SENT_TO_SELF and one sent to
            // 15 alone is TYPE_SENT. One from sender 15 is TYPE_RECEIVED, with 12 as its single
            // recipient.
            const bool bToSelf = listRecipients.Find(nUser) != nullptr;
            pHeader = std::make_shared<CMessageHeader>(
                pMessage, bToSelf ? CMessageHeader::TYPE_SENT_TO_SELF : CMessageHeader::TYPE_SENT);
            ASSERT(!listRecipients.IsEmpty());
            pHeader->SetRecipients(listRecipients);
        } else {
            pHeader = std::make_shared<CMessageHeader>(pMessage, CMessageHeader::TYPE_RECEIVED);
            pHeader->AddRecipient(nUser);
        }
        SaveMessageHeader(pHeader, true);
        if (m_pMessageUi && m_pMessageUi->HasMessageView())
            m_pMessageUi->AddMessageViewRow(nId);
    }
    // Has to precede the switch: opening, replying and forwarding look for the body in the
    // registry's header and would request it again if it were not attached yet. The header is
    // fetched anew because it may have been created just above.
    EditHeader(CMessageHeader::GetObject(nId), [&](CMessageHeader& header) { header.SetMessage(pMessage); });

    switch (nPurpose) {
    case MESSAGE_STORE:
        break;
    case MESSAGE_NOTIFY: {
        // Fetched after the edit, so the read flag tested is the registry's current one; the
        // header may also be gone, hence the null test.
        std::shared_ptr<const CMessageHeader> pHeader = CMessageHeader::GetObject(nId);
        if (m_pMessageUi && m_pMessageUi->HasMainFrame() && pHeader && pHeader->IsIncoming() && !pHeader->IsRead()) {
            CString strTitle;
            strTitle.Format(LoadStringText(IDS_MESSAGE_FROM).GetString(), pHeader->GetSenderName());
            // Headers carry no subject of their own: it is the loaded message's.
            m_pMessageUi->ShowTaskbarNotice(strTitle, pMessage->GetSubject(), nId);
        }
        break;
    }
    case MESSAGE_OPEN:
        OpenMessage(nId);
        break;
    case MESSAGE_REPLY:
        ReplyToMessage(nId);
        break;
    case MESSAGE_FORWARD:
        ForwardMessage(nId);
        break;
    default:
        ASSERT(!"OnMessageLoaded: unknown purpose");
        break;
    }
}

void CQxSharedApp::SetMessageReadFlag(int nMessageId, bool bRead)
{
    std::shared_ptr<const CMessageHeader> pHeader = CMessageHeader::GetObject(nMessageId);
    if (!pHeader)
        return;
    // StoreMessageRead is not called, unlike in OpenMessage: the change arrives from outside and
    // is only mirrored in the registry.
    EditHeader(pHeader, [bRead](CMessageHeader& header) { header.SetRead(bRead); });
    if (m_pMessageUi && m_pMessageUi->HasMessageView())
        m_pMessageUi->InvalidateMessageView();
}

void CQxSharedApp::ReportMailingError(int nKind, int nListId, CString strMailingName)
{
    auto pRecord = std::make_unique<CCheckLogRecord>();
    auto pText = std::make_unique<CString>();
    if (nKind == 0) {
        *pText = LoadStringText(IDS_MESSAGE_CHECK_LOG);
        pRecord->nObjectId = -1;
        pRecord->nKind = CHECK_LOG_KIND_LOG;
        pRecord->nValue = 0;
    } else if (nKind == 1) {
        CString strListName;
        // Loaded once into a local, so the null test and the call use the same pointer even if
        // another thread sets the source in between.
        PFN_LIST_NAME pfnListName = s_pfnListName.load();
        if (pfnListName == nullptr || !pfnListName(nListId, strListName))
            strListName = u"<unknown>";
        pText->Format(u"An error occured during the mailing '%s' for list '%s'.\nCheck mailing log for errors.",
                      strMailingName, strListName);
        pRecord->nObjectId = nListId;
        pRecord->nKind = CHECK_LOG_KIND_MAILING;
        pRecord->nValue = nListId;
    } else {
        ASSERT(!"ReportMailingError: unknown kind");
        // Nothing is posted, and the two unique pointers free the record and the text.
        return;
    }
    // A refused post leaves both with us, and they go here.
    if (PostToMainThread(WM_CHECK_LOG_NOTIFICATION, reinterpret_cast<WPARAM>(pText.get()),
                         reinterpret_cast<LPARAM>(pRecord.get()))) {
        // Released only after a successful post, when the message owns both. The receiver may
        // already have freed them by now, which does no harm because release only gives up the
        // pointers without touching the objects.
        pText.release();
        pRecord.release();
    }
}

void CQxSharedApp::OnCheckLogNotification(WPARAM wParam, LPARAM lParam)
{
    // The order must match the post in ReportMailingError: text in wParam, record in lParam. The
    // casts would not reveal a swap.
    auto* pText = reinterpret_cast<CString*>(wParam);
    auto* pRecord = reinterpret_cast<CCheckLogRecord*>(lParam);
    if (m_pMessageUi) {
        // Both pointers pass to the GUI, so this path must not delete them.
        m_pMessageUi->ShowCheckLogNotification(pText, pRecord);
        return;
    }
    delete pText;
    delete pRecord;
}

BOOL CQxSharedApp::OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    if (nMsg == WM_CHECK_LOG_NOTIFICATION) {
        OnCheckLogNotification(wParam, lParam);
        return TRUE;
    }
    // wParam is an owned CTaskEditRecord and lParam tells whether the file changed;
    // OnTaskFileEdited frees the record.
    if (nMsg == WM_TASK_FILE_EDITED) {
        OnTaskFileEdited(wParam, lParam);
        return TRUE;
    }
    return CWinApp::OnThreadMessage(nMsg, wParam, lParam);
}
