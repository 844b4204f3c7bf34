/*
 * Moves rows of recorded conversations between the table and the members of one object. The filter
 * methods share that object's row limit and sort order, so each sets both before it deals with its
 * condition. Reads end in ExchangeFields, which cleans up null markers in two members once the
 * base class has filled them.
 */
#include "server/stats/qryrecording.h"

CQryRecording::CQryRecording(CDatabase* pDatabase) : CStatDualBinding(pDatabase, u"Statistic_RecordedConversations") {}

BOOL CQryRecording::FilterByConversationID(LONG conversationId)
{
    SetTop(0);
    // An object last used by FilterByCallIDs still holds that method's sort order, which would
    // otherwise carry over into this query.
    m_strSort.Empty();
    return SetFilter(FormatFilter(u"[ConversationID]=%d", conversationId));
}

BOOL CQryRecording::FilterByCallIDAndAgentIDAndMessageFile(LONG callId, LONG agentId, const CString& messageFile)
{
    SetTop(0);
    m_strSort.Empty();
    // The ids are formatted into the text, but the path goes in as a parameter, so a quote inside
    // it cannot break the statement.
    return SetFilter(FormatFilter(u"[CallID]=%ld AND [AgentID]=%ld AND [MessageFile]=?", callId, agentId),
                     {TextParam(messageFile)});
}

BOOL CQryRecording::FilterByCallIDs(const std::vector<LONG>& callIds)
{
    SetTop(0);
    m_strSort = u"[NumberOfChannels] desc, [RecordingSource] asc";
    // No ids would give "IN ()", which SQL rejects, so no condition is built. An open set is
    // queried again with the new limit and order; a closed one stays closed and counts as success.
    if (callIds.empty()) return IsOpen() ? Requery() : TRUE;
    CString strFilter(u"[CallID] IN (");
    for (LONG nCallId : callIds) strFilter.AppendFormat(u"%ld,", nCallId);
    // Each id leaves a comma behind it, and the last one becomes the closing bracket: ids 5 and 9
    // give "(5,9," and then "(5,9)". At least one id is certain here because of the early return
    // above.
    strFilter.SetAt(strFilter.GetLength() - 1, u')');
    return SetFilter(strFilter);
}

void CQryRecording::ExchangeFields(bool bSave)
{
    CStatDualBinding::ExchangeFields(bSave);
    if (bSave) return;
    if (IsNullMarker(&m_NumberOfChannels, sizeof m_NumberOfChannels)) m_NumberOfChannels = 0;
    if (IsNullMarker(&m_RecordingSource, sizeof m_RecordingSource)) m_RecordingSource = 0;
}

void CQryRecording::BindColumns(CStatExchange& x)
{
    x.Column(u"ConversationID", m_ConversationID);
    x.Column(u"CallID", m_CallID);
    x.Column(u"AgentID", m_AgentID);
    x.Column(u"MessageFile", m_MessageFile);
    x.Column(u"GroupID", m_GroupID);
    x.Column(u"DID", m_DID);
    x.Column(u"DateTimeUTC", m_DateTimeUTC);
    x.Column(u"NumberOfChannels", m_NumberOfChannels);
    x.Column(u"RecordingSource", m_RecordingSource);
    x.Column(u"DeletionDate", m_DeletionDate);
}
