// CQryRecording: the binding of [Statistic_RecordedConversations], one row per recording of a call.
#pragma once

#include <vector>

#include "server/stats/statbinding.h"

class CQryRecording : public CStatDualBinding {
public:
    explicit CQryRecording(CDatabase* pDatabase);

    // After reading, a NULL channel count or source reads as 0.
    void ExchangeFields(bool bSave) override;

    // "[ConversationID]=%d", no row limit, no order.
    BOOL FilterByConversationID(LONG conversationId);
    // "[CallID]=%ld AND [AgentID]=%ld AND [MessageFile]=?", the path bound as it is; no row limit, no order.
    BOOL FilterByCallIDAndAgentIDAndMessageFile(LONG callId, LONG agentId, const CString& messageFile);
    // The recordings of the given calls, stereo first ("[CallID] IN (...)"); an empty list leaves the filter as
    // it was. No row limit.
    BOOL FilterByCallIDs(const std::vector<LONG>& callIds);

    LONG m_ConversationID = 0;
    LONG m_CallID = 0;
    LONG m_AgentID = 0;
    CString m_MessageFile;
    LONG m_GroupID = 0;
    CString m_DID;
    COleDateTime m_DateTimeUTC = StatNullDate();
    int m_NumberOfChannels = 0;
    int m_RecordingSource = 0;
    COleDateTime m_DeletionDate = StatNullDate();

protected:
    void BindColumns(CStatExchange& x) override;
};
