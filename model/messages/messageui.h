// What the shared application's message operations need of the GUI: the message view, the message and
// send-message dialogs, the taskbar notice and the check-the-log notification. The GUI sets one with
// CQxSharedApp::SetMessageUi; without one (service and debug mode) nothing is shown, the registry work
// is still done, and a reply or forward is never sent.
#pragma once

#include <memory>

#include "platform/clist.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CMessage;

// Thread message 1624: wparam a heap CString, lparam a heap CCheckLogRecord.
constexpr UINT WM_CHECK_LOG_NOTIFICATION = 1624;
// Kinds of the check-the-log notification.
constexpr int CHECK_LOG_KIND_LOG = 1029;
constexpr int CHECK_LOG_KIND_MAILING = 1030;

struct CCheckLogRecord {
    int nObjectId = -1;
    int nKind = 0;
    LONGLONG nValue = 0;
    void* pData = nullptr;
};

// The modal send-message dialog, prepared for a reply or a forward.
struct CSendMessageRequest {
    CList<LONG, LONG> listRecipients;       // a reply: the answered message's sender alone
    bool bReply = false;                    // the recipient list is fixed
    std::unique_ptr<CMessage> pForwarded;   // a forward: the dialog's own copy, attachments included
    CString strText;                        // the quoted original
};

class CMessageUi {
public:
    virtual ~CMessageUi() = default;

    // The message view (view kind 21).
    virtual bool HasMessageView() = 0;
    virtual void ReloadMessageView() = 0;
    virtual void AddMessageViewRow(LONG nMessageId) = 0;
    virtual void InvalidateMessageView() = 0;
    // The modeless message dialog for the message.
    virtual void ShowMessageDialog(LONG nMessageId) = 0;
    // Runs the modal send dialog; true when the user sent the message (OK).
    virtual bool RunSendMessageDialog(CSendMessageRequest& request) = 0;
    virtual bool HasMainFrame() = 0;
    virtual void ShowTaskbarNotice(const CString& strTitle, const CString& strSubject, LONG nMessageId) = 0;
    // Takes ownership of both. The notification drops a second one for a list whose notice is showing.
    virtual void ShowCheckLogNotification(CString* pText, CCheckLogRecord* pRecord) = 0;
};
