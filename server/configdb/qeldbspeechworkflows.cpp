// The keyword workflows of a speech job: workflows, their nodes, and each node's incoming links and keyword
// criteria. A save replaces the stored graph level by level: workflow, link and criterion rows get new Ids,
// node rows keep the keys the workflow gives them.
#include <memory>
#include <vector>

#include "model/jobs/speechjobworkflow.h"
#include "server/configdb/configchildrows.h"
#include "server/configdb/qeldbodbc.h"
#include "server/configdb/qryspeechjobkeywordcriteria.h"
#include "server/configdb/qryspeechjobworkflow.h"
#include "server/configdb/qryspeechjobworkflownode.h"
#include "server/configdb/qryspeechjobworkflownodelink.h"

namespace {

CString NodeFilter(LONG nWorkflowId, LONG nNodeId)
{
    CString strFilter;
    strFilter.Format(u"[SpeechJobWorkflowID] = %ld AND [SpeechJobWorkflowNodeID] = %ld", nWorkflowId, nNodeId);
    return strFilter;
}

// The rows of one node in a table of node children (links or criteria), replaced as a whole; fnWrite
// assigns the item's own columns.
template <class TQry, class TItems, class FWrite>
bool SaveNodeRows(CQelDbODBC& db, const char16_t* pszOperation, const char16_t* pszTable, LONG nWorkflowId, LONG nNodeId,
                  const TItems& items, FWrite fnWrite)
{
    const CString strFilter = NodeFilter(nWorkflowId, nNodeId);
    return SaveChildRows<TQry>(db, pszOperation, CString(u"DELETE FROM [") + pszTable + u"] WHERE " + strFilter, strFilter, items,
                               [&](TQry& rs, const auto& item) {
                                   rs.m_SpeechJobWorkflowID = nWorkflowId;
                                   rs.m_SpeechJobWorkflowNodeID = nNodeId;
                                   fnWrite(rs, item);
                               });
}

}  // namespace

void CQelDbODBC::GetSpeechJobWorkflow(LONG nSpeechJobId, std::vector<CSpeechJobWorkflow>& workflows)
{
    workflows.clear();
    std::vector<LONG> vecRowIds;
    CQrySpeechJobWorkflow rs(&m_database);
    rs.m_strFilter.Format(u"[SpeechJobID] = %ld", nSpeechJobId);
    rs.Open();
    for (; !rs.IsEOF(); rs.MoveNext()) {
        CSpeechJobWorkflow workflow;
        workflow.SetName(rs.m_Name);
        workflow.SetAllBranchesToBeFulfilled(rs.m_IsAllBranchesToBeFulfilled != FALSE);
        workflow.SetComment(rs.m_Comment);
        workflows.push_back(workflow);
        vecRowIds.push_back(rs.m_SpeechJobWorkflowID);
    }
    rs.Close();
    for (size_t i = 0; i < workflows.size(); ++i) GetSpeechJobWorkflowNodes(vecRowIds[i], workflows[i].GetWorkflowNodes());
}

bool CQelDbODBC::SaveSpeechJobWorkflow(LONG nSpeechJobId, const std::vector<CSpeechJobWorkflow>& workflows)
{
    if (!CheckConnection()) return false;
    try {
        CQrySpeechJobWorkflow rs(&m_database);
        rs.m_strFilter.Format(u"[SpeechJobID] = %ld", nSpeechJobId);
        rs.Open();
        for (; !rs.IsEOF(); rs.MoveNext()) {
            if (!SaveSpeechJobWorkflowNodes(rs.m_SpeechJobWorkflowID, {})) throw CReportedFailure{};
            rs.Delete();
        }
        std::vector<LONG> vecRowIds;
        for (const CSpeechJobWorkflow& workflow : workflows) {
            rs.AddNew();
            rs.m_SpeechJobID = nSpeechJobId;
            rs.m_Name = workflow.GetName();
            rs.m_Comment = workflow.GetComment();
            rs.m_IsAllBranchesToBeFulfilled = workflow.IsAllBranchesToBeFulfilled() ? TRUE : FALSE;
            rs.Update();
            rs.MoveLast();
            vecRowIds.push_back(rs.m_SpeechJobWorkflowID);
        }
        rs.Close();
        for (size_t i = 0; i < workflows.size(); ++i)
            if (!SaveSpeechJobWorkflowNodes(vecRowIds[i], workflows[i].GetWorkflowNodes())) return false;
        return true;
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"SaveSpeechJobWorkflow"));
        return false;
    }
}

void CQelDbODBC::GetSpeechJobWorkflowNodes(LONG nWorkflowId, CWorkflowNodes& nodes)
{
    nodes.clear();
    CQrySpeechJobWorkflowNode rs(&m_database);
    rs.m_strFilter.Format(u"[SpeechJobWorkflowID] = %ld", nWorkflowId);
    rs.Open();
    for (; !rs.IsEOF(); rs.MoveNext()) {
        auto pNode = std::make_shared<CSpeechJobWorkflowNode>();
        pNode->SetName(rs.m_Name);
        pNode->SetEnabled(rs.m_IsEnabled != FALSE);
        pNode->SetComment(rs.m_Comment);
        pNode->SetAnonymizeStartOffset(rs.m_AnonymizeStartOffset);
        pNode->SetAnonymizeLength(rs.m_AnonymizeLength);
        pNode->SetShouldBeSaidBy(rs.m_ShouldBeSaidBy);
        pNode->SetOccurenceType(rs.m_OccurenceType);
        pNode->SetNumberOfKeywordCriteriaToBeFulfilled(rs.m_ValidWhenAmountOfKeywordCriteria);
        pNode->SetNumberOfPreviousNodesToBeFulfilled(rs.m_AmountOfPreviousNodesToBeFulfilled);
        nodes[rs.m_SpeechJobWorkflowNodeID] = pNode;
    }
    rs.Close();
    for (const auto& [nNodeId, pNode] : nodes) {
        std::vector<CSpeechKeywordCriteria> vecCriteria;
        GetSpeechKeywordCriteria(nWorkflowId, nNodeId, vecCriteria);
        for (const CSpeechKeywordCriteria& criteria : vecCriteria) pNode->AddKeywordCriteria(criteria);
        std::vector<CSpeechJobWorkflowNodeLink> vecLinks;
        GetSpeechJobWorkflowNodeLink(nWorkflowId, nNodeId, vecLinks);
        for (const CSpeechJobWorkflowNodeLink& link : vecLinks) pNode->AddNodeLink(link);
    }
}

bool CQelDbODBC::SaveSpeechJobWorkflowNodes(LONG nWorkflowId, const CWorkflowNodes& nodes)
{
    if (!CheckConnection()) return false;
    try {
        CQrySpeechJobWorkflowNode rs(&m_database);
        rs.m_strFilter.Format(u"[SpeechJobWorkflowID] = %ld", nWorkflowId);
        rs.Open();
        for (; !rs.IsEOF(); rs.MoveNext()) {
            if (!SaveSpeechKeywordCriteria(nWorkflowId, rs.m_SpeechJobWorkflowNodeID, {}) ||
                !SaveSpeechJobWorkflowNodeLink(nWorkflowId, rs.m_SpeechJobWorkflowNodeID, {}))
                throw CReportedFailure{};
            rs.Delete();
        }
        for (const auto& [nNodeId, pNode] : nodes) {
            rs.AddNew();
            rs.m_SpeechJobWorkflowID = nWorkflowId;
            rs.m_SpeechJobWorkflowNodeID = nNodeId;
            rs.m_Name = pNode->GetName();
            rs.m_IsEnabled = pNode->IsEnabled() ? TRUE : FALSE;
            rs.m_Comment = pNode->GetComment();
            rs.m_AnonymizeStartOffset = pNode->GetAnonymizeStartOffset();
            rs.m_AnonymizeLength = pNode->GetAnonymizeLength();
            rs.m_ShouldBeSaidBy = pNode->GetShouldBeSaidBy();
            rs.m_OccurenceType = pNode->GetOccurenceType();
            rs.m_ValidWhenAmountOfKeywordCriteria = pNode->GetNumberOfKeywordCriteriaToBeFulfilled();
            rs.m_AmountOfPreviousNodesToBeFulfilled = pNode->GetNumberOfPreviousNodesToBeFulfilled();
            rs.Update();
        }
        rs.Close();
        for (const auto& [nNodeId, pNode] : nodes) {
            if (!SaveSpeechJobWorkflowNodeLink(nWorkflowId, nNodeId, pNode->GetNodeLinkList()) ||
                !SaveSpeechKeywordCriteria(nWorkflowId, nNodeId, pNode->GetKeywordCriteriaList()))
                return false;
        }
        return true;
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"SaveSpeechJobWorkflowNodes"));
        return false;
    }
}

void CQelDbODBC::GetSpeechJobWorkflowNodeLink(LONG nWorkflowId, LONG nNodeId, std::vector<CSpeechJobWorkflowNodeLink>& links)
{
    links.clear();
    CQrySpeechJobWorkflowNodeLink rs(&m_database);
    rs.m_strFilter = NodeFilter(nWorkflowId, nNodeId);
    rs.Open();
    for (; !rs.IsEOF(); rs.MoveNext())
        links.emplace_back(rs.m_SourceLinkType, rs.m_SourceTagType, rs.m_SourceData, rs.m_SourceNodeID, rs.m_TimeOffset, rs.m_Length);
    rs.Close();
}

bool CQelDbODBC::SaveSpeechJobWorkflowNodeLink(LONG nWorkflowId, LONG nNodeId, const std::vector<CSpeechJobWorkflowNodeLink>& links)
{
    return SaveNodeRows<CQrySpeechJobWorkflowNodeLink>(
        *this, u"SaveSpeechJobWorkflowNodeLink", u"SpeechJobWorkflowNodeLink", nWorkflowId, nNodeId, links,
        [](CQrySpeechJobWorkflowNodeLink& rs, const CSpeechJobWorkflowNodeLink& link) {
            rs.m_Length = link.GetLength();
            rs.m_TimeOffset = link.GetTimeOffset();
            rs.m_SourceNodeID = link.GetSourceNode();
            rs.m_SourceLinkType = link.GetSourceLinkType();
            rs.m_SourceTagType = link.GetSourceTagType();
            rs.m_SourceData = link.GetSourceData();
        });
}

void CQelDbODBC::GetSpeechKeywordCriteria(LONG nWorkflowId, LONG nNodeId, std::vector<CSpeechKeywordCriteria>& criteria)
{
    criteria.clear();
    CQrySpeechJobKeywordCriteria rs(&m_database);
    rs.m_strFilter = NodeFilter(nWorkflowId, nNodeId);
    rs.Open();
    for (; !rs.IsEOF(); rs.MoveNext())
        criteria.emplace_back(rs.m_SpeechKeywordGroupID, rs.m_AmountOfOccurenceBeforeNotifyAgent, rs.m_AmountOfOccurenceBeforeNotifySupervisor);
    rs.Close();
}

bool CQelDbODBC::SaveSpeechKeywordCriteria(LONG nWorkflowId, LONG nNodeId, const std::vector<CSpeechKeywordCriteria>& criteria)
{
    return SaveNodeRows<CQrySpeechJobKeywordCriteria>(
        *this, u"SaveSpeechKeywordCriteria", u"SpeechJobKeywordCriteria", nWorkflowId, nNodeId, criteria,
        [](CQrySpeechJobKeywordCriteria& rs, const CSpeechKeywordCriteria& item) {
            rs.m_SpeechKeywordGroupID = item.GetSpeechKeywordGroupId();
            rs.m_AmountOfOccurenceBeforeNotifyAgent = item.GetNumberOfOccurencesBeforeNotifyingAgent();
            rs.m_AmountOfOccurenceBeforeNotifySupervisor = item.GetNumberOfOccurencesBeforeNotifyingSupervisor();
        });
}
