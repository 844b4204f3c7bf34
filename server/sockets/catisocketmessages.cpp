// What the interviewer client sends besides calls: messages to other users, e-mails to the contact of a
// call, alarms about its own audio and machine, annotations on calls, and requests for a contact's call
// history; and the three messages that answer them with more than a line: a message with its attachments,
// a call history with its block, and the result of an annotation save, which keeps the table of the open
// annotations the client may still close.
#include <algorithm>
#include <mutex>
#include <vector>

#include "infra/log/applog.h"
#include "model/agents/agent.h"
#include "model/agents/annotation.h"
#include "model/contacts/call.h"
#include "model/contacts/contact.h"
#include "model/core/sametime.h"
#include "model/core/stringtable.h"
#include "model/lists/contactlist.h"
#include "model/lists/contactlistmail.h"
#include "model/messages/message.h"
#include "model/rights/restriction.h"
#include "platform/archive.h"
#include "platform/file.h"
#include "platform/memfile.h"
#include "server/base/qelmessages.h"
#include "server/base/serverservices.h"
#include "server/lists/listthreads.h"
#include "server/sockets/catisocket.h"
#include "server/sockets/clientcodes.h"
#include "server/sockets/clientrequests.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"
#include "tevcmn/timetools.h"

namespace {

// QueueAnnotationSave gets this kind along with the client's request number and the action source
// id of the session.
constexpr int ANNOTATION_REQUEST_KIND_CLIENT = 2;
// These codes fill the last field of an UPDANO answer, where 0 means saved. SendAnnotationUpdate
// reports a failed save with a literal -1, so this value and that literal have to stay equal.
constexpr int ANNOTATION_SAVE_FAILED = -1;
constexpr int ANNOTATION_CALL_UNKNOWN = -2;
constexpr int ANNOTATION_UNKNOWN = -3;
constexpr int ANNOTATION_ONLY_SWITCH_OFF = -4;
// Age limit of the open annotations table, applied at the end of each SendAnnotationUpdate. It
// bounds the table when the closing save of an annotation does not arrive.
constexpr LONG OPEN_ANNOTATION_HOURS = 8;

// Writes at level 1, and does nothing while there is no application log, so callers need no check
// of their own.
template <class... Args>
void LogAppDebug(LPCTSTR pszFormat, const Args&... args)
{
    if (CAppLog* pLog = GetAppLog()) pLog->LogDebug(1, pszFormat, args...);
}

// An id without an agent gives an empty string, not the "unknown" text that
// SendMessageWithAttachments loads for a sender it cannot find.
CString DisplayNameOf(LONG nAgentId)
{
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId);
    return pAgent ? pAgent->GetDisplayName() : CString();
}

// Every address of the list with the contact's placeholders replaced, in order.
CStringArray ReplacedAddresses(const CStringArray& arrAddresses, const CContact& contact)
{
    CStringArray arrReplaced;
    for (INT_PTR i = 0; i < arrAddresses.GetSize(); ++i) {
        // ReplaceFields works on the string it is given, so each address is copied first and the
        // mail's own list stays as it was until PersonaliseMail swaps it.
        CString strAddress = arrAddresses[i];
        CContactListMail::ReplaceFields(strAddress, contact);
        arrReplaced.Add(strAddress);
    }
    return arrReplaced;
}

// A copy of the mail whose texts and addresses name the contact's own values.
void PersonaliseMail(CMailMessage& mail, const CContact& contact)
{
    // The mail passed in is changed in place. Task, list and contact ids are set first, then text,
    // subject, sender and the three recipient lists are each read, replaced and written back.
    mail.SetTaskId(contact.GetTaskId());
    mail.SetListId(contact.GetListId());
    mail.SetContactId(contact.GetId());
    CString strText = mail.GetText();
    CContactListMail::ReplaceFields(strText, contact);
    mail.SetText(strText);
    CString strSubject = mail.GetSubject();
    CContactListMail::ReplaceFields(strSubject, contact);
    mail.SetSubject(strSubject);
    CString strFrom = mail.GetFrom();
    CContactListMail::ReplaceFields(strFrom, contact);
    mail.SetFrom(strFrom);
    // All three lists are copied with their replacements before the loops below empty the
    // originals. Emptying first would leave nothing to replace, and appending without emptying
    // would keep the addresses that still hold placeholders beside the finished ones.
    const CStringArray arrTo = ReplacedAddresses(mail.GetTo(), contact);
    const CStringArray arrCc = ReplacedAddresses(mail.GetCc(), contact);
    const CStringArray arrBcc = ReplacedAddresses(mail.GetBcc(), contact);
    while (mail.GetTo().GetSize() > 0) mail.RemoveTo(mail.GetTo()[mail.GetTo().GetSize() - 1]);
    while (mail.GetCc().GetSize() > 0) mail.RemoveCc(mail.GetCc()[mail.GetCc().GetSize() - 1]);
    while (mail.GetBcc().GetSize() > 0) mail.RemoveBcc(mail.GetBcc()[mail.GetBcc().GetSize() - 1]);
    mail.AppendTo(arrTo);
    mail.AppendCc(arrCc);
    mail.AppendBcc(arrBcc);
}

// Both valid and less than half a second apart, or both null.
bool IsOpen(const CAnnotation& annotation)
{
    // An annotation counts as open while it has no real duration. UPDANO creates one with start
    // and end at the same moment, so it passes this test; once a later end is set, say 10:00:00 to
    // 10:00:30, it fails and SendAnnotationUpdate drops it from the table. If only one of the two
    // times is null, the annotation is not open.
    const COleDateTime& odtStart = annotation.GetStartTime();
    const COleDateTime& odtEnd = annotation.GetEndTime();
    if (odtStart.GetStatus() == COleDateTime::null && odtEnd.GetStatus() == COleDateTime::null) return true;
    return odtStart.GetStatus() == COleDateTime::valid && odtEnd.GetStatus() == COleDateTime::valid &&
           IsSameTime(odtStart, odtEnd);
}

}  // namespace

// ---- From the client ------------------------------------------------------------------------------------------

void CCatiSocket::ProcessCommandSNDMSG(CStringArray& arrArgs, BYTE* pBlock, LONG nLength)
{
    // A missing rights profile refuses the message just as a profile without the permission does.
    // The client gets no answer line in either case; only the refusal is logged.
    const std::shared_ptr<const CRestriction> pProfile = GetRightsProfile();
    if (!pProfile || !pProfile->GetCati().GetAllowSendMessage()) {
        LogRefusal(u"SNDMSG", u"its rights profile does not allow messages");
        return;
    }
    CMessage message;
    if (!message.SetFromPropertyListString(arrArgs[0], true)) {
        LogAppDebug(u"Message from agent %ld dropped: its text is no property list", GetAgentId());
        return;
    }
    // The sender named in the client's text is overwritten with the agent of this session, so an
    // interviewer cannot write in another agent's name. Without an agent id the value from the
    // text stays.
    if (GetAgentId() > 0) message.SetSenderId(GetAgentId());
    // What the attachments got before the first that did not is still delivered.
    if (nLength > 0) message.ReadAttachmentsData(pBlock, static_cast<DWORD>(nLength));
    IClientRequests* pRequests = ClientRequests();
    if (!pRequests) return;
    // Each agent gets the message once; the other recipients (the supervisors' view, ids no agent holds)
    // are served together by one delivery to them alone, so that no agent of the list gets it twice.
    CList<LONG, LONG> listOthers;
    // With recipients 7, 9 and -1, where 7 and 9 are agents, the loop makes two deliveries, one
    // for each agent, and leaves -1 in listOthers for the single delivery at the end. An id above
    // 0 that no agent holds goes the same way as -1.
    for (POSITION pos = message.GetRecipients().GetHeadPosition(); pos;) {
        const LONG nRecipientId = message.GetRecipients().GetNext(pos);
        if (nRecipientId > 0 && CAgent::GetObject(nRecipientId))
            pRequests->DeliverMessage(message, nRecipientId);
        else
            listOthers.AddTail(nRecipientId);
    }
    if (listOthers.IsEmpty()) return;
    // The rest goes out as a copy with its own recipient list, so the original message keeps the
    // full one. The -1 takes the place of the agent id that the deliveries in the loop pass.
    CMessage others(message, true);
    others.SetRecipients(listOthers);
    pRequests->DeliverMessage(others, -1);
}

// The first argument is the call id, the second the mail as a property list, and the block holds
// the attachments. Text that cannot be parsed drops the mail with a log entry and no answer to the
// client.
void CCatiSocket::ProcessCommandSNDMAI(CStringArray& arrArgs, BYTE* pBlock, LONG nLength)
{
    CMailMessage mail;
    if (!mail.SetFromPropertyListString(arrArgs[1], true)) {
        LogAppDebug(u"Mail from agent %ld dropped: its text is no property list", GetAgentId());
        return;
    }
    if (nLength > 0) mail.ReadAttachmentsData(pBlock, static_cast<DWORD>(nLength));
    // The contact of the call supplies the values for the placeholders. When the call id leads to
    // no contact, the mail is still sent, with its texts and addresses exactly as the client wrote
    // them.
    if (const std::shared_ptr<CContact> pContact = FindContactByKvCallId(CStaticTools::ToLong(arrArgs[0])))
        PersonaliseMail(mail, *pContact);
    if (IClientRequests* pRequests = ClientRequests()) pRequests->SendContactMail(mail);
}

// The on or off state travels as the alarm's numeric value, 1.0 or 0.0, and the third argument is
// handed on unchanged as its text. The client gets no answer.
void CCatiSocket::ProcessCommandADDALA(CStringArray& arrArgs)
{
    const LONG nType = CStaticTools::ToLong(arrArgs[0]);
    const bool bState = CStaticTools::ToBool(arrArgs[1]);
    if (IClientRequests* pRequests = ClientRequests()) pRequests->RaiseInterviewerClientAlarm(nType, arrArgs[2], GetAgentId(), bState ? 1.0 : 0.0);
}

// Creates an annotation when the id is negative, or switches off an open one of type 0. Any other
// change is refused. The request number, call, type and id from the client are repeated in a
// refusal, so that it can match the answer to its request.
void CCatiSocket::ProcessCommandUPDANO(CStringArray& arrArgs)
{
    const LONG nRequest = CStaticTools::ToLong(arrArgs[0]);
    const LONG nCallId = CStaticTools::ToLong(arrArgs[1]);
    const LONG nType = CStaticTools::ToLong(arrArgs[2]);
    const LONG nAnnotationId = CStaticTools::ToLong(arrArgs[3]);
    CPropertyList properties;
    properties.SetString(arrArgs[4]);
    // The failure code doubles as the mark that nothing has been refused yet: the save below is
    // queued only while it still stands. A check that refuses must therefore set a different code.
    int nResult = ANNOTATION_SAVE_FAILED;
    if (nType == 0 && nAnnotationId > 0) {
        // Only annotations this session holds as open may be switched off. The table is keyed by
        // call and then by annotation, which is why an unknown call and an unknown annotation get
        // different codes. The shared lock covers just this lookup and is gone before the save is
        // queued.
        std::shared_lock lock(m_mtxOpenAnnotations);
        const auto it = m_mapOpenAnnotations.find(nCallId);
        if (it == m_mapOpenAnnotations.end())
            nResult = ANNOTATION_CALL_UNKNOWN;
        else if (it->second.count(nAnnotationId) == 0)
            nResult = ANNOTATION_UNKNOWN;
    }
    CAnnotation annotation;
    annotation.SetId(nAnnotationId);
    annotation.SetType(nType);
    annotation.SetCallId(nCallId);
    annotation.SetModifiedBy(GetAgentId());
    annotation.SetSource(properties.GetPropertyBool(u"Script") ? CAnnotation::SOURCE_SCRIPT : CAnnotation::SOURCE_MANUAL);
    annotation.SetChannelId(properties.GetPropertyLong(u"Channel", 1));
    annotation.SetName(properties.GetPropertyString(u"Name"));
    const COleDateTime odtNow = CTimeTools::GetCurrentTimeUTC();
    // A negative id means new, whatever the type. Start and end get the same moment, which is what
    // IsOpen later recognises as an annotation still running.
    if (nAnnotationId < 0) {
        annotation.SetCreatedBy(GetAgentId());
        annotation.SetStartTime(odtNow);
        annotation.SetEndTime(odtNow);
    } else if (nType == 0 && properties.GetPropertyBool(u"Off")) {
        annotation.SetEndTime(odtNow);
    } else {
        // This replaces an earlier refusal. For type 0, id 12 and a call not in the table, the
        // result is -2 if "Off" is set, but -4 if it is not.
        nResult = ANNOTATION_ONLY_SWITCH_OFF;
    }
    // Reached with the code untouched, the annotation is queued. A return of 0 from the queue
    // becomes 0 here, and any other value, or having no request interface, leaves -1.
    if (nResult == ANNOTATION_SAVE_FAILED)
        if (IClientRequests* pRequests = ClientRequests())
            nResult = pRequests->QueueAnnotationSave(nRequest, annotation, true, ANNOTATION_REQUEST_KIND_CLIENT,
                                                     GetActionSourceId()) == 0
                          ? 0
                          : ANNOTATION_SAVE_FAILED;
    // A queued save is not answered here, because its outcome is not known yet.
    // SendAnnotationUpdate sends the same UPDANO line once there is a result; answering here as
    // well would give the client two answers for one request.
    if (nResult != 0)
        SendFormatted(u"UPDANO %ld %ld %ld %ld %d\r", nRequest, nCallId, nType, nAnnotationId, nResult);
}

void CCatiSocket::ProcessCommandCALLHY(CStringArray& arrArgs)
{
    const LONG nValue1 = CStaticTools::ToLong(arrArgs[0]);
    const LONG nValue2 = CStaticTools::ToLong(arrArgs[1]);
    const LONG nVocatraCallId = CStaticTools::ToLong(arrArgs[2]);
    // The history belongs to a contact, so the call id is first resolved to the contact and then
    // to the contact's list, whose request thread does the reading.
    const std::shared_ptr<CContact> pContact = FindContactByKvCallId(nVocatraCallId);
    const std::shared_ptr<const CContactList> pList = pContact ? CContactList::GetObject(pContact->GetListId()) : nullptr;
    if (pList) {
        // The request crosses to the list's thread as a bare pointer inside a message parameter.
        // Once the post has succeeded it belongs to that thread and must not be touched here, not
        // even to read it.
        auto* pRequest = new CallHistoryRequest;
        pRequest->nRequester = GetAgentId();
        pRequest->nContactId = pContact->GetId();
        pRequest->nReplyTarget = 0;
        // The call id and the client's two values travel with the request so that the reply can
        // carry them back, which SendCallHistory does.
        pRequest->nReplyValue1 = nVocatraCallId;
        pRequest->nReplyValue2 = nValue1;
        pRequest->nReplyValue3 = nValue2;
        if (pList->PostToRequestThread(listmessages::WM_LISTREQUEST_GET_CALL_HISTORY, reinterpret_cast<WPARAM>(pRequest), 0))
            return;
        // A thread that refused the message has freed it; without threads it is still ours.
        const std::shared_ptr<CContactListState> pState = pList->GetListState();
        if (!pState || !pState->HasThreads()) delete pRequest;
    }
    SendFormatted(u"CALLHY %ld %ld %ld %ld %ld\r", nVocatraCallId, -1L, -1L, 0L, 0L);
}

// ---- To the client --------------------------------------------------------------------------------------------

void CCatiSocket::SendMessageWithAttachments(const CMessage& message)
{
    // The total must follow the same rules as the sending loop below: null attachments are skipped
    // and a negative size counts as 0. Sizes of 100, -1 and 50 announce 150 bytes, and the loop
    // sends exactly that many.
    ULONGLONG nTotal = 0;
    for (INT_PTR i = 0; i < message.GetAttachmentCount(); ++i)
        if (const CMessage::CMessageAttachment* pAttachment = message.GetAttachment(i))
            nTotal += static_cast<ULONGLONG>(std::max<LONG>(pAttachment->GetSize(), 0));
    // Held from the announcing line to the last byte, so that no other sender taking this lock can
    // put a line among the attachment bytes, which the client would read as part of a file.
    CSingleLock lock(&GetSendLock(), TRUE);
    const std::shared_ptr<const CAgent> pSender = CAgent::GetObject(message.GetSenderId());
    const CString strSender = pSender ? pSender->GetDisplayName() : LoadStringText(IDS_UNKNOWN);
    SendFormatted(u"SNDMSG %s %s %u\r", EncodeParameter(strSender), EncodeParameter(message.GetPropertyListString(true)),
                  static_cast<unsigned>(nTotal));
    ULONGLONG nSent = 0;
    std::vector<BYTE> arrPiece(clientcodes::ATTACHMENT_PIECE);
    for (INT_PTR i = 0; i < message.GetAttachmentCount(); ++i) {
        const CMessage::CMessageAttachment* pAttachment = message.GetAttachment(i);
        if (!pAttachment) continue;
        const ULONGLONG nSize = static_cast<ULONGLONG>(std::max<LONG>(pAttachment->GetSize(), 0));
        ULONGLONG nDone = 0;
        if (CFile* pFile = pAttachment->GetFile()) {
            try {
                // The file's position may be anywhere after earlier use, and reading has to begin
                // at the first byte.
                pFile->SeekToBegin();
                // Never more than the line announced for it.
                while (nDone < nSize) {
                    const UINT nWant = static_cast<UINT>(std::min<ULONGLONG>(clientcodes::ATTACHMENT_PIECE, nSize - nDone));
                    const UINT nRead = pFile->Read(arrPiece.data(), nWant);
                    // The file ended before its stated size. The loop stops and the filling below
                    // supplies the missing bytes.
                    if (nRead == 0) break;
                    SendBytes(arrPiece.data(), static_cast<int>(nRead));
                    nDone += nRead;
                }
            } catch (const CFileException&) {
                // A read error ends only this attachment. The bytes sent so far stay counted in
                // nDone, so the filling continues from there and the following attachments still
                // go out in their places.
                if (CAppLog* pLog = GetAppLog())
                    pLog->LogError(u"Error while sending attachment %s supervisor %s.", pAttachment->GetName(),
                                   DisplayNameOf(GetAgentId()));
            }
        }
        // An attachment with fewer bytes than its size is filled up, so that the client, which reads the
        // announced total, stays in step with the lines behind it.
        while (nDone < nSize) {
            // For a size of 100 where the file gave 60 bytes, 40 zero bytes follow. The buffer
            // still holds file data from the last read, so it is cleared before it is sent again.
            const UINT nFill = static_cast<UINT>(std::min<ULONGLONG>(clientcodes::ATTACHMENT_PIECE, nSize - nDone));
            std::fill_n(arrPiece.begin(), nFill, BYTE{0});
            SendBytes(arrPiece.data(), static_cast<int>(nFill));
            nDone += nFill;
        }
        nSent += nDone;
    }
    ASSERT(nSent == nTotal);
}

// A null history and an empty one look different to the client. Null gives no block, with size 0
// and checksum 0; an empty vector gives a block that holds just the count 0.
void CCatiSocket::SendCallHistory(LONG nVocatraCallId, LONG nValue1, int nValue2, const std::vector<CCall>* pHistory)
{
    std::vector<BYTE> arrBlock;
    if (pHistory) {
        try {
            CMemFile file(1024);
            {
                // The archive lives in its own block because it may still hold buffered bytes. Its
                // destructor writes them to the memory file, which has to happen before GetData is
                // called.
                CArchive ar(&file, CArchive::store);
                ar << static_cast<int32_t>(pHistory->size());
                // Each call is serialised from a temporary copy, since the history is handed in as
                // const.
                for (const CCall& call : *pHistory) CCall(call).Serialize(ar);
            }
            arrBlock = file.GetData();
        } catch (const std::exception& e) {
            // A block that broke off halfway could not be read by the client, so it is dropped
            // whole. The line below still goes out with size 0, and the client is not left
            // waiting.
            arrBlock.clear();
            LogErrorId(IDS_ERROR_IN_FUNCTION, CString::FromUtf8(e.what()).Left(256), CString(u"CCatiSocket::SendCallHistory"));
        }
    }
    const DWORD dwChecksum = arrBlock.empty() ? 0 : CStaticTools::GetChecksumForMemory(arrBlock.data(), arrBlock.size());
    // The line announces the size and checksum of the block that follows, so both are sent under
    // one hold of the lock.
    CSingleLock lock(&GetSendLock(), TRUE);
    SendFormatted(u"CALLHY %ld %ld %ld %u %u\r", nValue1, static_cast<LONG>(nValue2), nVocatraCallId,
                  static_cast<unsigned>(arrBlock.size()), static_cast<unsigned>(dwChecksum));
    if (!arrBlock.empty()) SendBytes(arrBlock.data(), static_cast<int>(arrBlock.size()));
}

// Brings the table up to date, answers the client, then removes entries that are too old. The
// table lock is released before sending and taken again afterwards, so a slow connection does not
// hold up other users of the table.
void CCatiSocket::SendAnnotationUpdate(bool bSuccess, int nRequestId, const CAnnotation& annotation)
{
    // Only saved annotations of type 0 are tracked, the one type UPDANO lets the client switch
    // off. A failed save leaves the table as it was.
    if (bSuccess && annotation.GetType() == 0) {
        std::unique_lock lock(m_mtxOpenAnnotations);
        const bool bOpen = IsOpen(annotation);
        const auto it = m_mapOpenAnnotations.find(annotation.GetCallId());
        if (it != m_mapOpenAnnotations.end()) {
            const auto itAnnotation = it->second.find(annotation.GetId());
            if (itAnnotation != it->second.end()) {
                // A repeated save of an open annotation refreshes its start time, while one that
                // is no longer open leaves the table.
                if (bOpen)
                    itAnnotation->second = annotation.GetStartTime();
                else
                    it->second.erase(itAnnotation);
            } else if (bOpen) {
                it->second[annotation.GetId()] = annotation.GetStartTime();
            }
            // No call stays in the table without annotations. UPDANO relies on this to tell an
            // unknown call from an unknown annotation.
            if (it->second.empty()) m_mapOpenAnnotations.erase(it);
        } else if (bOpen) {
            m_mapOpenAnnotations[annotation.GetCallId()][annotation.GetId()] = annotation.GetStartTime();
        }
    }
    SendFormatted(u"UPDANO %ld %ld %ld %ld %d\r", static_cast<LONG>(nRequestId), annotation.GetCallId(),
                  annotation.GetType(), annotation.GetId(), bSuccess ? 0 : -1);

    // At 18:00 the limit is 10:00: an annotation started at 09:59 goes, one started at exactly
    // 10:00 stays. An entry whose start is null has no age and is kept until a save closes it.
    const COleDateTime odtOldest = CTimeTools::GetCurrentTimeUTC() - COleDateTimeSpan(0, OPEN_ANNOTATION_HOURS, 0, 0);
    std::unique_lock lock(m_mtxOpenAnnotations);
    for (auto it = m_mapOpenAnnotations.begin(); it != m_mapOpenAnnotations.end();) {
        for (auto itAnnotation = it->second.begin(); itAnnotation != it->second.end();) {
            const COleDateTime& odtStart = itAnnotation->second;
            if (odtStart.GetStatus() == COleDateTime::valid && odtStart < odtOldest)
                itAnnotation = it->second.erase(itAnnotation);
            else
                ++itAnnotation;
        }
        if (it->second.empty())
            it = m_mapOpenAnnotations.erase(it);
        else
            ++it;
    }
}

// Takes the shared lock itself, so it must not be called by code that already holds the table's
// lock.
bool CCatiSocket::IsOpenAnnotation(LONG nCallId, LONG nAnnotationId)
{
    std::shared_lock lock(m_mtxOpenAnnotations);
    const auto it = m_mapOpenAnnotations.find(nCallId);
    return it != m_mapOpenAnnotations.end() && it->second.count(nAnnotationId) != 0;
}
