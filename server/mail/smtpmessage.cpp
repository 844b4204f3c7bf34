/*
 * Splits address lists into recipients and keeps the process-wide first-in, first-out queue of
 * outgoing mails. Ownership moves with the unique_ptr, into the queue and out again, and one mutex
 * guards each access to it.
 */
#include "server/mail/smtpmessage.h"

#include <deque>
#include <mutex>

#include "tevcmn/statictools.h"

int CNoxSMTPMessage::AddMultipleRecipients(const CString& strAddresses, ERecipientKind nKind)
{
    CString strList(strAddresses);
    // Commas become semicolons so that one split serves both: "a, ;b" turns into "a; ;b", its
    // blank middle piece is dropped below, and 2 is returned.
    strList.Replace(u",", u";");
    CStringArray arrAddresses;
    CStaticTools::LireChaineSeparateurString(strList, u';', arrAddresses);
    int nAdded = 0;
    for (INT_PTR i = 0; i < arrAddresses.GetSize(); ++i) {
        CString strAddress = arrAddresses[i];
        strAddress.Trim();
        if (strAddress.IsEmpty())
            continue;
        AddRecipient(strAddress, nKind);
        ++nAdded;
    }
    return nAdded;
}

std::vector<CString> CNoxSMTPMessage::GetRecipients(ERecipientKind nKind) const
{
    std::vector<CString> vecAddresses;
    for (const CRecipient& recipient : m_vecRecipients)
        if (recipient.nKind == nKind) vecAddresses.push_back(recipient.strAddress);
    return vecAddresses;
}

namespace {

std::mutex s_csQueue;
std::deque<std::unique_ptr<CMySMTPMessage>> s_queue;

}  // namespace

void QueueMail(std::unique_ptr<CMySMTPMessage> pMessage)
{
    // Null never enters the queue, so a null from TakeQueuedMail can only mean that it is empty.
    if (!pMessage)
        return;
    std::lock_guard<std::mutex> lock(s_csQueue);
    s_queue.push_back(std::move(pMessage));
}

std::unique_ptr<CMySMTPMessage> TakeQueuedMail()
{
    std::lock_guard<std::mutex> lock(s_csQueue);
    // Returns at once instead of waiting for a mail.
    if (s_queue.empty())
        return nullptr;
    std::unique_ptr<CMySMTPMessage> pMessage = std::move(s_queue.front());
    s_queue.pop_front();
    return pMessage;
}

size_t GetQueuedMailCount()
{
    std::lock_guard<std::mutex> lock(s_csQueue);
    return s_queue.size();
}
