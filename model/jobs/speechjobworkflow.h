// The keyword workflows of a speech-analytics job: graphs of nodes, each a keyword condition that a call
// recording must meet, joined by incoming links that carry timing relations. They live inside their speech
// job only; copies of a workflow share their node objects, links and criteria are values of their node.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

// An incoming link of the node that holds it.
class CSpeechJobWorkflowNodeLink {
public:
    CSpeechJobWorkflowNodeLink() = default;
    // A link has no setters, so its values are given here together; changing one later means
    // building a new link.
    CSpeechJobWorkflowNodeLink(LONG nSourceLinkType, LONG nSourceTagType, const CString& strSourceData, LONG nSourceNode,
                               LONG nTimeOffset, LONG nLength)
        : m_nSourceLinkType(nSourceLinkType), m_nSourceTagType(nSourceTagType), m_strSourceData(strSourceData),
          m_nSourceNode(nSourceNode), m_nTimeOffset(nTimeOffset), m_nLength(nLength)
    {
    }

    LONG GetSourceLinkType() const { return m_nSourceLinkType; }
    LONG GetSourceTagType() const { return m_nSourceTagType; }
    const CString& GetSourceData() const { return m_strSourceData; }
    // The node (its key in the workflow) the link comes from; -1 for none.
    LONG GetSourceNode() const { return m_nSourceNode; }
    LONG GetTimeOffset() const { return m_nTimeOffset; }
    LONG GetLength() const { return m_nLength; }
    // Every field takes part, so two links from the same node with time offsets 0 and 5 are
    // different.
    bool operator==(const CSpeechJobWorkflowNodeLink& other) const = default;

private:
    LONG m_nSourceLinkType = 0;
    LONG m_nSourceTagType = -1;
    CString m_strSourceData;
    // A plain key rather than a pointer: the link does not keep its source node alive, and nodes
    // that refer to each other form no ownership cycle. To reach the source, look the key up in
    // the node map of the same workflow. When a node gets a new key, the links that name the old
    // one have to be rebuilt.
    LONG m_nSourceNode = -1;
    LONG m_nTimeOffset = 0;
    LONG m_nLength = 0;
};

// One keyword group that a node looks for.
class CSpeechKeywordCriteria {
public:
    // All three fields start at -1, whereas CSpeechJobAnalyticsSetting starts its two notification
    // counts at 0, so code that handles both must not assume one common default.
    CSpeechKeywordCriteria() = default;
    CSpeechKeywordCriteria(LONG nSpeechKeywordGroupId, LONG nOccurencesBeforeNotifyingAgent, LONG nOccurencesBeforeNotifyingSupervisor)
        : m_nSpeechKeywordGroupId(nSpeechKeywordGroupId), m_nNumberOfOccurencesBeforeNotifyingAgent(nOccurencesBeforeNotifyingAgent),
          m_nNumberOfOccurencesBeforeNotifyingSupervisor(nOccurencesBeforeNotifyingSupervisor)
    {
    }

    LONG GetSpeechKeywordGroupId() const { return m_nSpeechKeywordGroupId; }
    LONG GetNumberOfOccurencesBeforeNotifyingAgent() const { return m_nNumberOfOccurencesBeforeNotifyingAgent; }
    LONG GetNumberOfOccurencesBeforeNotifyingSupervisor() const { return m_nNumberOfOccurencesBeforeNotifyingSupervisor; }
    // The two counts matter as well as the group: group 5 with counts 1 and 2 differs from group 5
    // with counts 1 and 3.
    bool operator==(const CSpeechKeywordCriteria& other) const = default;

private:
    LONG m_nSpeechKeywordGroupId = -1;
    LONG m_nNumberOfOccurencesBeforeNotifyingAgent = -1;
    LONG m_nNumberOfOccurencesBeforeNotifyingSupervisor = -1;
};

// One keyword condition with its incoming links. The workflow holds nodes by shared pointer, but
// copying the node object itself copies both lists by value, so a new node made from an existing
// one can be changed without touching the first.
class CSpeechJobWorkflowNode {
public:
    const CString& GetName() const { return m_strName; }
    void SetName(const CString& strName) { m_strName = strName; }
    bool IsEnabled() const { return m_bEnabled; }
    void SetEnabled(bool bEnabled) { m_bEnabled = bEnabled; }
    const CString& GetComment() const { return m_strComment; }
    void SetComment(const CString& strComment) { m_strComment = strComment; }
    LONG GetAnonymizeStartOffset() const { return m_nAnonymizeStartOffset; }
    void SetAnonymizeStartOffset(LONG nOffset) { m_nAnonymizeStartOffset = nOffset; }
    LONG GetAnonymizeLength() const { return m_nAnonymizeLength; }
    void SetAnonymizeLength(LONG nLength) { m_nAnonymizeLength = nLength; }
    LONG GetShouldBeSaidBy() const { return m_nShouldBeSaidBy; }
    void SetShouldBeSaidBy(LONG nCode) { m_nShouldBeSaidBy = nCode; }
    LONG GetOccurenceType() const { return m_nOccurenceType; }
    void SetOccurenceType(LONG nCode) { m_nOccurenceType = nCode; }
    LONG GetNumberOfKeywordCriteriaToBeFulfilled() const { return m_nNumberOfKeywordCriteriaToBeFulfilled; }
    void SetNumberOfKeywordCriteriaToBeFulfilled(LONG nCount) { m_nNumberOfKeywordCriteriaToBeFulfilled = nCount; }
    LONG GetNumberOfPreviousNodesToBeFulfilled() const { return m_nNumberOfPreviousNodesToBeFulfilled; }
    void SetNumberOfPreviousNodesToBeFulfilled(LONG nCount) { m_nNumberOfPreviousNodesToBeFulfilled = nCount; }

    // The list is read-only from outside. To change or drop one link, copy the list, call
    // ClearNodeLinks and add back the links to keep; the copy must come first, because the
    // returned reference is to the live list and is empty after the clear.
    const std::vector<CSpeechJobWorkflowNodeLink>& GetNodeLinkList() const { return m_vecNodeLinks; }
    void AddNodeLink(const CSpeechJobWorkflowNodeLink& link) { m_vecNodeLinks.push_back(link); }
    void ClearNodeLinks() { m_vecNodeLinks.clear(); }
    const std::vector<CSpeechKeywordCriteria>& GetKeywordCriteriaList() const { return m_vecKeywordCriteria; }
    // Criteria are appended in call order and duplicates are kept. Adding may move the vector's
    // storage, so do not hold references to its elements across this call.
    void AddKeywordCriteria(const CSpeechKeywordCriteria& criteria) { m_vecKeywordCriteria.push_back(criteria); }
    void ClearKeywordCriteria() { m_vecKeywordCriteria.clear(); }

private:
    CString m_strName;
    bool m_bEnabled = true;
    CString m_strComment;
    LONG m_nAnonymizeStartOffset = 0;
    LONG m_nAnonymizeLength = 0;
    LONG m_nShouldBeSaidBy = 0;
    LONG m_nOccurenceType = 0;
    // Not derived from the criteria list: a node with three criteria still has 1 here until the
    // setter is called, and clearing the criteria does not reset it.
    LONG m_nNumberOfKeywordCriteriaToBeFulfilled = 1;
    // Also independent of its list: adding two incoming links leaves this at 0.
    LONG m_nNumberOfPreviousNodesToBeFulfilled = 0;
    std::vector<CSpeechJobWorkflowNodeLink> m_vecNodeLinks;
    std::vector<CSpeechKeywordCriteria> m_vecKeywordCriteria;
};

// A graph of nodes under a name. Copying it, which also happens when a CSpeechJob is copied,
// copies the map but only the pointers to the nodes. Adding or erasing a key then affects one
// copy, while a change inside a node shows in both. To edit a node for one copy alone, first put a
// new node object under its key.
class CSpeechJobWorkflow {
public:
    // Nodes by their key within the workflow, in ascending key order.
    using CNodeMap = std::map<LONG, std::shared_ptr<CSpeechJobWorkflowNode>>;

    const CString& GetName() const { return m_strName; }
    void SetName(const CString& strName) { m_strName = strName; }
    const CString& GetComment() const { return m_strComment; }
    void SetComment(const CString& strComment) { m_strComment = strComment; }
    bool IsAllBranchesToBeFulfilled() const { return m_bAllBranchesToBeFulfilled; }
    void SetAllBranchesToBeFulfilled(bool bAll) { m_bAllBranchesToBeFulfilled = bAll; }
    // Use find to test for a key: operator[] on a missing one inserts an empty pointer, which
    // later loops over the nodes would meet.
    CNodeMap& GetWorkflowNodes() { return m_mapWorkflowNodes; }
    // Only the map is const here. Its pointers still lead to modifiable nodes, so a reader must
    // take care not to change them.
    const CNodeMap& GetWorkflowNodes() const { return m_mapWorkflowNodes; }

private:
    CString m_strName;
    CString m_strComment;
    bool m_bAllBranchesToBeFulfilled = false;
    // Erasing a node does not touch the links in other nodes that name its key, so those have to
    // be removed as well. Loops follow the key, not the order of insertion: keys added as 7, 2, 5
    // are visited as 2, 5, 7.
    CNodeMap m_mapWorkflowNodes;
};
