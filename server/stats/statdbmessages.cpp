// The facade's operations that join several store reads or writes, and hand what they read on to the
// main thread. Whatever a read that failed had allocated is freed here; a posted record is the main
// thread's.
#include <memory>

#include "model/contacts/calldetails.h"
#include "model/core/mainthreadmessages.h"
#include "model/core/qxsharedapp.h"
#include "model/groups/webinterview.h"
#include "model/messages/message.h"
#include "model/messages/messageheader.h"
#include "model/tasks/task.h"
#include "platform/debug.h"
#include "server/base/mainthreadfeeds.h"
#include "server/callflow/telephonycalls.h"
#include "server/stats/statdb.h"
#include "server/stats/statisticsswitches.h"
#include "server/stats/webinterviewstat.h"

namespace {

// The record is the main thread's once the post went through; a refused one is freed here.
template <class TRecord>
void PostRecordToMainThread(UINT nMessage, std::unique_ptr<TRecord> pRecord)
{
    if (PostToMainThread(nMessage, reinterpret_cast<WPARAM>(pRecord.get()), 0)) pRecord.release();
}

}  // namespace

bool CStatDb::SaveWebInterviewStats(const CWebInterviewStatSet& set)
{
    if (!m_pStore) return true;
    int nWebInterviewId = -1;
    int nWebSessionId = -1;
    bool bResult = true;
    // Every step runs: a later row is written with the failed step's negative id.
    if (statdb::IsSwitchOn(312) && set.m_pStat) {
        nWebInterviewId = m_pStore->SaveWebInterviewStat(*set.m_pStat);
        bResult = bResult && nWebInterviewId >= 0;
    }
    if (statdb::IsSwitchOn(313) && set.m_pInterview) {
        nWebSessionId = m_pStore->SaveWebInterviewSessionStat(*set.m_pInterview, nWebInterviewId);
        bResult = bResult && nWebSessionId >= 0;
    }
    if (statdb::IsSwitchOn(314) && set.m_pEvent) {
        const int nEventId = m_pStore->SaveWebInterviewEventStat(*set.m_pEvent, nWebInterviewId, nWebSessionId);
        bResult = bResult && nEventId >= 0;
    }
    return bResult;
}

bool CStatDb::GetMessageList(LONG nAgentId, int nMaxRows, const CString& strSortColumn, bool bAscending)
{
    if (!m_pStore) return true;
    auto pRecord = std::make_unique<CMessageListRecord>();
    pRecord->nRequesterId = nAgentId;
    // The count goes to the requester also when the list cannot be read.
    pRecord->nValue = m_pStore->GetTotalMessageCount(nAgentId);
    pRecord->pList = std::make_unique<CMessageList>();
    const bool bRead = m_pStore->GetMessageList(nAgentId, nMaxRows, strSortColumn, bAscending, *pRecord->pList);
    if (!bRead) pRecord->pList.reset();
    PostRecordToMainThread(WM_MAIN_MESSAGE_LIST_RESULT, std::move(pRecord));
    return bRead;
}

bool CStatDb::SetMessageRead(LONG nAgentId, LONG nMessageId, bool bRead)
{
    if (!m_pStore) return true;
    if (!m_pStore->SetMessageRead(nAgentId, nMessageId, bRead)) return false;
    LONG nSenderId = -1;
    bool bAllRead = false;
    // The sender's views show whether every recipient has read the message; the flag is stored either way.
    if (m_pStore->GetMessageRead(nMessageId, nSenderId, bAllRead)) {
        auto pRecord = std::make_unique<CMessageStateRecord>();
        pRecord->nAgentId = nSenderId;
        pRecord->nMessageId = nMessageId;
        pRecord->bFlag = bAllRead;
        PostRecordToMainThread(WM_MAIN_MESSAGE_STATE_RESULT, std::move(pRecord));
    }
    return true;
}

bool CStatDb::GetMessageW(LONG nAgentId, LONG nMessageId, LONG nValue)
{
    if (!m_pStore) return true;
    std::shared_ptr<CMessage> pMessage;
    if (!m_pStore->GetMessageW(nAgentId, nMessageId, pMessage)) return false;
    auto pRecord = std::make_unique<CMessageResultRecord>();
    pRecord->nRequesterId = nAgentId;
    pRecord->nValue = nValue;
    // Only the sender may see who the message went to.
    if (pMessage && pMessage->GetSenderId() == nAgentId) {
        auto pRecipients = std::make_unique<std::vector<LONG>>();
        int nHidden = 0;
        int nUnknown = 0;
        if (m_pStore->GetMessageRecipients(nAgentId, nMessageId, *pRecipients, nHidden, nUnknown)) {
            pRecord->pRecipients = std::move(pRecipients);
            pRecord->nHiddenRecipients = nHidden;
            pRecord->nUnknownRecipients = nUnknown;
        }
    }
    pRecord->pMessage = std::move(pMessage);
    PostRecordToMainThread(WM_MAIN_MESSAGE_RESULT, std::move(pRecord));
    return true;
}

bool CStatDb::GetCallDetails(LONG nRequestId, std::unique_ptr<CCallDetailsRequest> pHolder)
{
    if (!pHolder || !pHolder->pDetails) {
        ASSERT(FALSE);
        return false;
    }
    if (!m_pStore) return true;
    CCallDetails& details = *pHolder->pDetails;
    if (!m_pStore->GetCallDetails(details)) return false;
    // A task deleted since the call keeps the type the store read.
    if (const std::shared_ptr<const CTask> pTask = CTasks::GetObject(details.GetTaskId()))
        details.SetTaskType(pTask->GetTaskKind());
    m_pStore->FillStatsInfoInCallDetails(details);
    if (PostToMainThread(WM_MAIN_NOTIFY_CALDET, static_cast<WPARAM>(nRequestId),
                         reinterpret_cast<LPARAM>(pHolder.get())))
        pHolder.release();
    return true;
}

bool CStatDb::RecreateStoredProcedures()
{
    // The stores build their statements in code: the database keeps no procedures to re-create.
    return m_pStore != nullptr;
}
