// Messages and message headers as clients send them: the property-list text, then (after the first
// line feed) the bytes of the attachments. Each text byte is one UTF-16 unit. A text that is taken must
// be written back as a text that reads to the same message and is its own fixed point; a refused one
// must leave the message as it was; the attachment bytes must be taken only as far as they go.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "model/messages/message.h"
#include "model/messages/messageheader.h"

namespace {

void Check(bool bOk)
{
    if (!bOk) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    size_t nText = 0;
    while (nText < nSize && pData[nText] != '\n') ++nText;
    const CString strText{std::u16string(pData, pData + nText)};
    const BYTE* pAttachments = nText < nSize ? pData + nText + 1 : pData + nSize;
    const DWORD dwAttachments = static_cast<DWORD>(pData + nSize - pAttachments);

    CMailMessage mail;
    const CString strBefore = mail.GetPropertyListString(true);
    if (!mail.SetFromPropertyListString(strText.GetString(), true)) {
        Check(mail.GetPropertyListString(true) == strBefore);
    } else {
        const CString strWritten = mail.GetPropertyListString(true);
        CMailMessage back;
        Check(back.SetFromPropertyListString(strWritten.GetString(), true));
        Check(back.GetPropertyListString(true) == strWritten);
        Check(back.IsEqual(mail) || mail.GetTime().GetStatus() == COleDateTime::invalid);
        if (mail.ReadAttachmentsData(pAttachments, dwAttachments)) {
            ULONGLONG nTotal = 0;
            for (INT_PTR i = 0; i < mail.GetAttachmentCount(); ++i) nTotal += static_cast<ULONGLONG>(mail.GetAttachment(i)->GetSize());
            Check(nTotal <= dwAttachments);
        }
    }

    CMessageHeader header(2);
    const CString strHeaderBefore = header.GetPropertyListString();
    if (!header.SetFromPropertyListString(strText.GetString())) {
        Check(header.GetPropertyListString() == strHeaderBefore);
    } else {
        const CString strWritten = header.GetPropertyListString();
        CMessageHeader back(2);
        Check(back.SetFromPropertyListString(strWritten.GetString()));
        Check(back.GetPropertyListString() == strWritten);
    }
    return 0;
}
