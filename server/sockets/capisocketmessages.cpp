// Interviews a face-to-face interviewer collected offline come back one by one, each acknowledged as
// stored or not; messages go both ways with their attachments.
#include <cstring>
#include <exception>

#include "infra/log/applog.h"
#include "model/agents/agent.h"
#include "model/core/objecttype.h"
#include "model/core/stringtable.h"
#include "model/messages/message.h"
#include "model/rights/restriction.h"
#include "model/tasks/surveytask.h"
#include "platform/file.h"
#include "server/agents/serveragent.h"
#include "server/base/serverservices.h"
#include "server/configdb/qeldbthread.h"
#include "server/sockets/capisocket.h"
#include "server/sockets/clientcodes.h"
#include "server/sockets/clientrequests.h"
#include "tevcmn/statictools.h"

namespace {


}  // namespace

// Each way through ends in a receipt, so the client gets an answer for a damaged or refused
// interview as well as for a stored one.
void CCapiSocket::ProcessCommandSNDINT(CStringArray& arrArgs, BYTE* pBlock, LONG nLength)
{
    const LONG nSurveyId = CStaticTools::ToLong(arrArgs[0]);
    const LONG nInterviewId = CStaticTools::ToLong(arrArgs[1]);
    const bool bCompleted = CStaticTools::ToLong(arrArgs[2]) != 0;
    const DWORD dwExpected = CStaticTools::ToDWORD(arrArgs[4]);
    // Taken over the received bytes alone, before the two zero bytes are added; with those
    // included it would not match the client's value.
    const DWORD dwChecksum = CStaticTools::GetChecksumForMemory(pBlock, static_cast<size_t>(nLength));
    bool bStored = false;
    if (dwChecksum != dwExpected) {
        if (CAppLog* pLog = GetAppLog())
            pLog->LogError(u"Unable to process interview data for survey %ld, interview %ld: Invalid checksum when data "
                           u"was received (calculated %u - should be %u)",
                           nSurveyId, nInterviewId, static_cast<unsigned>(dwChecksum), static_cast<unsigned>(dwExpected));
    } else if (CSurveyTask::GetObject(nSurveyId) && IsAgentSurvey(nSurveyId)) {
        // Two zero bytes behind the data, as the survey's reader expects.
        std::vector<BYTE> arrData(static_cast<size_t>(nLength) + 2, 0);
        // The vector is already zeroed and two bytes longer than the data, so the copy leaves the
        // end untouched: 10 bytes received make 12 with the last two zero. An empty block skips
        // the copy and hands on just the two zeros.
        if (nLength > 0) std::memcpy(arrData.data(), pBlock, static_cast<size_t>(nLength));
        bStored = ICapiSurveys::Get().WriteInterviewFromMemory(nSurveyId, nInterviewId, arrData, GetAgentId(), bCompleted);
    }
    SendInterviewReceipt(nSurveyId, nInterviewId, bStored);
}

void CCapiSocket::SendInterviewReceipt(LONG nSurveyId, LONG nInterviewId, bool bStored)
{
    SendFormatted(u"SNDINT %ld %ld %d\r", nSurveyId, nInterviewId, bStored ? 1 : 0);
}

// Sends nothing itself. The agent's id is taken now and travels with the posted request, so the
// messages follow later; without an IClientRequests the request is dropped.
void CCapiSocket::ProcessCommandREQMSG(CStringArray& /*arrArgs*/)
{
    // The configuration-database thread sends the stored messages and their end.
    if (IClientRequests* pRequests = ClientRequests())
        pRequests->PostToQelDbThread(CQelDbThread::WM_DB_SEND_AGENT_MESSAGES, CQelDbThread::CLIENT_CAPI,
                                     static_cast<LPARAM>(GetAgentId()));
}

// Lists the agents whose restriction profile allows the supervisor module and who themselves hold
// the view right on this connection's agent. The right is checked from the supervisor's side, not
// from the client's.
void CCapiSocket::ProcessCommandLSTSUP(CStringArray& /*arrArgs*/)
{
    CString strText;
    const SHORT nAgentType = static_cast<SHORT>(EObjectType::Agent);
    CLFObjectLoop<CAgent> loop(CAgent::GetRegistry(), false);
    while (loop.HasNext()) {
        const std::shared_ptr<const CAgent> pAgent = loop.GetNext();
        if (!pAgent) continue;
        const std::shared_ptr<const CRestriction> pProfile = CRestriction::GetObject(pAgent->GetRestrictionId());
        if (!pProfile || !pProfile->IsModuleAllowed(CRestrictionBase::MODULE_SUPERVISOR) ||
            !serveragent::HasRight(*pAgent, clientcodes::RIGHT_VIEW, nAgentType, GetAgentId()))
            continue;
        CString strEntry;
        // The vertical tab ends each entry, so the text looks like "12;Name\v15;Name\v". The whole
        // is encoded as one parameter, and an empty list still gets its LSTSUP line.
        strEntry.Format(u"%ld;%s\v", pAgent->GetId(), pAgent->GetDisplayName());
        strText += strEntry;
    }
    SendFormatted(u"LSTSUP %s\r", EncodeParameter(strText));
}

// A refused message leaves a log entry but no answer to the client. The text must be read before
// the block, because the message's attachments are filled from the block according to what the
// text says about them.
void CCapiSocket::ProcessCommandSNDMSG(CStringArray& arrArgs, BYTE* pBlock, LONG nLength)
{
    const LONG nRecipientId = CStaticTools::ToLong(arrArgs[1]);
    CMessage message;
    if (!message.SetFromPropertyListString(arrArgs[0], true)) {
        if (CAppLog* pLog = GetAppLog())
            pLog->LogError(u"Message of agent %ld refused: its text is no message", GetAgentId());
        return;
    }
    // Replaces whatever sender the text names by the agent logged on here, so a client cannot send
    // in another agent's name.
    if (GetAgentId() > 0) message.SetSenderId(GetAgentId());
    if (nLength > 0 && !message.ReadAttachmentsData(pBlock, static_cast<DWORD>(nLength))) {
        if (CAppLog* pLog = GetAppLog())
            pLog->LogError(u"Message of agent %ld refused: its attachments do not match their sizes", GetAgentId());
        return;
    }
    if (IClientRequests* pRequests = ClientRequests()) pRequests->DeliverMessage(message, nRecipientId);
}

// Sends the SNDMSG line and then the attachments' bytes one after the other, with no separator or
// header between them.
void CCapiSocket::SendMessageToClient(const CMessage& message, int nNumber)
{
    // Added up before the line is sent, because the line announces the total. Negative sizes count
    // as 0.
    ULONGLONG nTotal = 0;
    for (INT_PTR i = 0; i < message.GetAttachmentCount(); ++i)
        if (const CMessage::CMessageAttachment* pAttachment = message.GetAttachment(i))
            nTotal += static_cast<ULONGLONG>(std::max<LONG>(pAttachment->GetSize(), 0));
    const std::shared_ptr<const CAgent> pSender = CAgent::GetObject(message.GetSenderId());
    const CString strSender = pSender ? pSender->GetDisplayName() : LoadStringText(IDS_UNKNOWN);
    // Held until the last attachment is through. Released earlier, a line from another thread
    // could land among the raw bytes, where the client would take it for attachment data.
    CSingleLock lock(&GetSendLock(), TRUE);
    SendFormatted(u"SNDMSG %d %s %s %u\r", nNumber, EncodeParameter(strSender),
                  EncodeParameter(message.GetPropertyListString(true)), static_cast<unsigned>(nTotal));
    std::vector<BYTE> arrPiece(clientcodes::ATTACHMENT_PIECE);
    for (INT_PTR i = 0; i < message.GetAttachmentCount(); ++i) {
        const CMessage::CMessageAttachment* pAttachment = message.GetAttachment(i);
        CFile* pFile = pAttachment ? pAttachment->GetFile() : nullptr;
        if (!pFile) continue;
        try {
            // Read goes on from wherever the file was left, so each sending has to rewind first.
            pFile->SeekToBegin();
            for (LONG nLeft = pAttachment->GetSize(); nLeft > 0;) {
                // Marks the connection as active for each piece; otherwise the idle watchdog could
                // take a long transfer, during which the client may say nothing, for a silent
                // connection.
                TouchActivity();
                // The last read is cut to what is left, so bytes beyond the attachment's stated
                // size do not go out even if the file is longer.
                const UINT nRead = pFile->Read(arrPiece.data(), std::min<UINT>(clientcodes::ATTACHMENT_PIECE, static_cast<UINT>(nLeft)));
                // A read of 0 bytes leaves nLeft unchanged, so without this exception the loop
                // would never end on a file that is too short.
                if (nRead == 0) throw std::runtime_error("attachment shorter than its size");
                SendBytes(arrPiece.data(), static_cast<int>(nRead));
                nLeft -= static_cast<LONG>(nRead);
            }
        } catch (...) {
            const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(GetAgentId());
            if (CAppLog* pLog = GetAppLog())
                pLog->LogError(u"Error while sending attachment %s supervisor %s.", pAttachment->GetName(),
                               pAgent ? pAgent->GetDisplayName() : CString());
        }
    }
}
