// The outgoing mail as the mail sender thread sends it: CNoxSMTPMessage holds what an SMTP message is made
// of (recipients by kind, subject, an HTML body with its plain-text alternative, sender, reply-to
// addresses, attachments from files or memory); CMySMTPMessage adds who asked for the mail and the contact,
// list and survey it belongs to. QueueMail hands a message to the mail sender thread, which owns it then.
#pragma once

#include <memory>
#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

class CNoxSMTPMessage {
public:
    enum ERecipientKind { RECIPIENT_TO = 0, RECIPIENT_CC = 1, RECIPIENT_BCC = 2 };
    struct CRecipient {
        CString strAddress;
        ERecipientKind nKind;
    };
    // A file attached by path, or bytes attached under a name (then strPath is empty).
    struct CAttachment {
        CString strName;
        CString strPath;
        std::vector<BYTE> vecData;
    };

    virtual ~CNoxSMTPMessage() = default;

    void SetMime(bool bMime) { m_bMime = bMime; }
    bool GetMime() const { return m_bMime; }
    void SetCharset(const CString& strCharset) { m_strCharset = strCharset; }
    const CString& GetCharset() const { return m_strCharset; }
    // Every address of the list (separated by ";" or ","; blanks around an address and empty pieces are
    // dropped); the number added.
    int AddMultipleRecipients(const CString& strAddresses, ERecipientKind nKind);
    void AddRecipient(const CString& strAddress, ERecipientKind nKind) { m_vecRecipients.push_back({strAddress, nKind}); }
    const std::vector<CRecipient>& GetRecipients() const { return m_vecRecipients; }
    // The addresses of one kind, in the order they were added.
    std::vector<CString> GetRecipients(ERecipientKind nKind) const;
    void SetSubject(const CString& strSubject) { m_strSubject = strSubject; }
    const CString& GetSubject() const { return m_strSubject; }
    void AddHTMLBody(const CString& strHtml, const CString& strPlainText)
    {
        m_strHtmlBody = strHtml;
        m_strPlainBody = strPlainText;
    }
    const CString& GetHTMLBody() const { return m_strHtmlBody; }
    const CString& GetPlainTextBody() const { return m_strPlainBody; }
    void SetFrom(const CString& strAddress) { m_strFrom = strAddress; }
    const CString& GetFrom() const { return m_strFrom; }
    void AddReplyTo(const CString& strAddress) { m_vecReplyTo.push_back(strAddress); }
    const std::vector<CString>& GetReplyTo() const { return m_vecReplyTo; }
    void AddAttachment(const CString& strPath, const CString& strName) { m_vecAttachments.push_back({strName, strPath, {}}); }
    void AddMemoryAttachment(const CString& strName, std::vector<BYTE> vecData)
    {
        m_vecAttachments.push_back({strName, CString(), std::move(vecData)});
    }
    const std::vector<CAttachment>& GetAttachments() const { return m_vecAttachments; }

private:
    bool m_bMime = false;
    CString m_strCharset;
    std::vector<CRecipient> m_vecRecipients;
    CString m_strSubject;
    CString m_strHtmlBody;
    CString m_strPlainBody;
    CString m_strFrom;
    std::vector<CString> m_vecReplyTo;
    std::vector<CAttachment> m_vecAttachments;
};

class CMySMTPMessage : public CNoxSMTPMessage {
public:
    // Origins of mails that are no campaign mails.
    static constexpr LONG ORIGIN_WEB_SERVER = -1;
    static constexpr LONG ORIGIN_AGENT = -2;
    static constexpr LONG ORIGIN_CAMPAIGN = static_cast<LONG>(0x80000000);

    LONG GetContactId() const { return m_nContactId; }
    void SetContactId(LONG nId) { m_nContactId = nId; }
    LONG GetListId() const { return m_nListId; }
    void SetListId(LONG nId) { m_nListId = nId; }
    LONG GetSurveyId() const { return m_nSurveyId; }
    void SetSurveyId(LONG nId) { m_nSurveyId = nId; }
    LONG GetOrigin() const { return m_nOrigin; }
    void SetOrigin(LONG nOrigin) { m_nOrigin = nOrigin; }

private:
    LONG m_nContactId = -1;
    LONG m_nListId = -1;
    LONG m_nSurveyId = -1;
    LONG m_nOrigin = ORIGIN_CAMPAIGN;
};

// Hands the message to the mail sender thread; it is queued until that thread takes it.
void QueueMail(std::unique_ptr<CMySMTPMessage> pMessage);
// The sender thread's side: the oldest queued message, or null.
std::unique_ptr<CMySMTPMessage> TakeQueuedMail();
size_t GetQueuedMailCount();
