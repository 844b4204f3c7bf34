// Single mails that a web-interviewing server ("SNDMAL") or an agent's client ("SNDMAI") asks the server
// to send: composed here, sent by the mail sender thread with the configured mailing options.
#include <memory>
#include <vector>

#include "model/messages/message.h"
#include "platform/file.h"
#include "server/app/qelapp.h"
#include "server/mail/smtpmessage.h"
#include "tevcmn/statictools.h"

namespace {

std::unique_ptr<CMySMTPMessage> NewMessage()
{
    auto pMessage = std::make_unique<CMySMTPMessage>();
    pMessage->SetMime(true);
    pMessage->SetCharset(CString(u"UTF-8"));
    return pMessage;
}

// Subject, body with its plain-text alternative, and the sender, who is also the address replies go to.
void Complete(CMySMTPMessage& message, const CString& strSubject, const CString& strHtml, const CString& strFrom)
{
    message.SetSubject(strSubject);
    message.AddHTMLBody(strHtml, CStaticTools::ConvertHTMLToPlainText(strHtml));
    message.SetFrom(strFrom);
    message.AddReplyTo(strFrom);
}

std::vector<BYTE> ReadAll(CFile& file)
{
    std::vector<BYTE> vecData(static_cast<size_t>(file.GetLength()));
    file.SeekToBegin();
    const UINT nRead = vecData.empty() ? 0 : file.Read(vecData.data(), static_cast<UINT>(vecData.size()));
    vecData.resize(nRead);
    return vecData;
}

}  // namespace

void CQelApp::SendWebServerMail(const CString& strFrom, const CString& strTo, const CString& strBcc,
                                const CString& strSubject, const CString& strBody, LONG nSurveyId, LONG nListId,
                                LONG nContactId)
{
    std::unique_ptr<CMySMTPMessage> pMessage = NewMessage();
    pMessage->AddMultipleRecipients(strTo, CNoxSMTPMessage::RECIPIENT_TO);
    if (!strBcc.IsEmpty())
        pMessage->AddMultipleRecipients(strBcc, CNoxSMTPMessage::RECIPIENT_BCC);
    Complete(*pMessage, strSubject, strBody, strFrom);
    pMessage->SetOrigin(CMySMTPMessage::ORIGIN_WEB_SERVER);
    pMessage->SetContactId(nContactId);
    pMessage->SetSurveyId(nSurveyId);
    pMessage->SetListId(nListId);
    QueueMail(std::move(pMessage));
}

void CQelApp::SendAgentMail(const CMailMessage& mail)
{
    std::unique_ptr<CMySMTPMessage> pMessage = NewMessage();
    const struct {
        const CStringArray& arrAddresses;
        CNoxSMTPMessage::ERecipientKind nKind;
    } lists[] = {{mail.GetTo(), CNoxSMTPMessage::RECIPIENT_TO},
                 {mail.GetCc(), CNoxSMTPMessage::RECIPIENT_CC},
                 {mail.GetBcc(), CNoxSMTPMessage::RECIPIENT_BCC}};
    for (const auto& list : lists)
        for (INT_PTR i = 0; i < list.arrAddresses.GetSize(); ++i)
            pMessage->AddRecipient(list.arrAddresses[i], list.nKind);
    Complete(*pMessage, mail.GetSubject(), mail.GetText(), mail.GetFrom());
    for (INT_PTR i = 0; i < mail.GetAttachmentCount(); ++i) {
        const CMessage::CMessageAttachment* pAttachment = mail.GetAttachment(i);
        if (!pAttachment)
            continue;
        // Received bytes are attached from memory, a stored file by its path; one with neither is left out.
        if (pAttachment->GetFile() && pAttachment->GetPath().IsEmpty())
            pMessage->AddMemoryAttachment(pAttachment->GetName(), ReadAll(*pAttachment->GetFile()));
        else if (!pAttachment->GetPath().IsEmpty())
            pMessage->AddAttachment(pAttachment->GetPath(), pAttachment->GetName());
    }
    pMessage->SetOrigin(CMySMTPMessage::ORIGIN_AGENT);
    pMessage->SetContactId(mail.GetContactId());
    pMessage->SetSurveyId(mail.GetTaskId());
    pMessage->SetListId(mail.GetListId());
    QueueMail(std::move(pMessage));
}
