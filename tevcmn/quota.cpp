/*
 * Keeps a quota as a tree in which questions hold responses and responses hold further responses
 * and questions, with target counts and per-agent allocations on its lines. Each node is owned by
 * its parent's list and also indexed by token in CQuota's map, whose raw pointers stay valid
 * because nodes live on the heap and do not move. Nodes are added from the top down, since
 * AddQuestion and AddResponse look up the parent by token. Copying clones the tree with its tokens
 * and fills a new index; comparison walks two trees in step.
 */
#include "tevcmn/quota.h"

#include <algorithm>
#include <climits>

// ---- CQuotaLine ----------------------------------------------------------------------------------------

namespace {

// Adds up the minimum or maximum targets over all agents, passing over entries without an
// allocation. The sum runs in 64 bits so that it can be clamped afterwards: two targets of
// 2,000,000,000 give 4,000,000,000 and return 2,147,483,647.
LONG SumCounts(const CQuotaAllocationMap& map, bool bMaximum)
{
    int64_t nSum = 0;
    for (const auto& [nAgentId, pAllocation] : map) {
        if (pAllocation) nSum += bMaximum ? pAllocation->GetMaximumTargetCount() : pAllocation->GetMinimumTargetCount();
    }
    // A total beyond the column's range is held at its bound instead of wrapping round.
    return static_cast<LONG>(std::clamp<int64_t>(nSum, INT32_MIN, INT32_MAX));
}

}  // namespace

LONG CQuotaLine::GetAllocatedForFexaMinimumCount() const { return SumCounts(m_mapFexa, false); }
LONG CQuotaLine::GetAllocatedForFexaMaximumCount() const { return SumCounts(m_mapFexa, true); }
LONG CQuotaLine::GetAllocatedForWebMinimumCount() const { return SumCounts(m_mapWeb, false); }
LONG CQuotaLine::GetAllocatedForWebMaximumCount() const { return SumCounts(m_mapWeb, true); }

// An entry holding a null pointer counts as absent: it yields null, or is replaced when bCreate is
// set. The map shares ownership, so the returned pointer should not be kept beyond the entry.
CQuotaAllocation* CQuotaLine::Allocation(CQuotaAllocationMap& map, LONG nAgentId, bool bCreate)
{
    auto it = map.find(nAgentId);
    if (it != map.end() && it->second) return it->second.get();
    if (!bCreate) return nullptr;
    auto pNew = std::make_shared<CQuotaAllocation>();
    map[nAgentId] = pNew;
    return pNew.get();
}

// Walks both maps in step, which needs them to give their agents in the same order. An agent with
// a null allocation equals only one that is null too, not an agent without an entry.
bool CQuotaLine::IsMapEqual(const CQuotaAllocationMap& a, const CQuotaAllocationMap& b)
{
    if (a.size() != b.size()) return false;
    for (auto itA = a.begin(), itB = b.begin(); itA != a.end(); ++itA, ++itB) {
        if (itA->first != itB->first || !itA->second != !itB->second) return false;
        if (itA->second && !(*itA->second == *itB->second)) return false;
    }
    return true;
}

bool CQuotaLine::IsLineEqual(const CQuotaLine& other) const
{
    for (int i = 0; i < CountCount; ++i)
        if (m_arrCounts[i] != other.m_arrCounts[i]) return false;
    return m_nMinimumTargetCount == other.m_nMinimumTargetCount && m_fMinimumTargetPercentage == other.m_fMinimumTargetPercentage &&
           m_nMinimumTargetType == other.m_nMinimumTargetType && m_nMaximumTargetCount == other.m_nMaximumTargetCount &&
           m_fMaximumTargetPercentage == other.m_fMaximumTargetPercentage &&
           m_nMaximumTargetType == other.m_nMaximumTargetType && IsMapEqual(m_mapFexa, other.m_mapFexa) &&
           IsMapEqual(m_mapWeb, other.m_mapWeb);
}

// ---- Sets, questions and responses ---------------------------------------------------------------------

CQuotaQuestionSet::~CQuotaQuestionSet() = default;

CQuotaQuestion* CQuotaQuestionSet::GetQuestion(int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetQuestionCount()) return nullptr;
    return m_arrQuestions[static_cast<size_t>(nIndex)].get();
}

CQuotaResponseSet::~CQuotaResponseSet() = default;

CQuotaResponse* CQuotaResponseSet::GetResponse(int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetResponseCount()) return nullptr;
    return m_arrResponses[static_cast<size_t>(nIndex)].get();
}

CQuotaQuestion::~CQuotaQuestion() = default;

bool CQuotaQuestion::IsFieldEqual(const CQuotaQuestion& other) const
{
    return m_nToken == other.m_nToken && m_nParentToken == other.m_nParentToken && m_nCodeQuestion == other.m_nCodeQuestion &&
           m_nQuestionType == other.m_nQuestionType && m_strShortcut == other.m_strShortcut && m_strImport == other.m_strImport &&
           m_nImportType == other.m_nImportType && m_nClosedImportType == other.m_nClosedImportType;
}

// Copies the fields without the responses, which CopyQuestions adds afterwards. A field added to
// the class must be added here and in IsFieldEqual.
std::unique_ptr<CQuotaQuestion> CQuotaQuestion::CloneFields() const
{
    auto p = std::make_unique<CQuotaQuestion>();
    p->m_nToken = m_nToken;
    p->m_nParentToken = m_nParentToken;
    p->m_nCodeQuestion = m_nCodeQuestion;
    p->m_nQuestionType = m_nQuestionType;
    p->m_strShortcut = m_strShortcut;
    p->m_strImport = m_strImport;
    p->m_nImportType = m_nImportType;
    p->m_nClosedImportType = m_nClosedImportType;
    return p;
}

CQuotaResponse::~CQuotaResponse() = default;

void CQuotaResponse::CopyFieldsFrom(const CQuotaResponse& other)
{
    // Assigns only the CQuotaLine part, which leaves this node's own child lists alone. It copies
    // the shared pointers, which the loop below then replaces with separate allocations.
    static_cast<CQuotaLine&>(*this) = static_cast<const CQuotaLine&>(other);
    // Allocations are owned per tree: a copy must not share them with its source.
    for (CQuotaAllocationMap* pMap : {&m_mapFexa, &m_mapWeb})
        for (auto& entry : *pMap)
            if (entry.second) entry.second = std::make_shared<CQuotaAllocation>(*entry.second);
    m_nToken = other.m_nToken;
    m_nParentToken = other.m_nParentToken;
    m_nCodeResponse = other.m_nCodeResponse;
    m_strShortCaption = other.m_strShortCaption;
    m_nPriority = other.m_nPriority;
    m_nAllowOverQuota = other.m_nAllowOverQuota;
}

std::unique_ptr<CQuotaResponse> CQuotaResponse::CloneFields() const
{
    auto p = std::make_unique<CQuotaResponse>();
    p->CopyFieldsFrom(*this);
    return p;
}

bool CQuotaResponse::IsFieldEqual(const CQuotaResponse& other) const
{
    // Kinds are compared first, and the group and numeric versions call this before reading their
    // own fields, which exist only in the matching kind.
    return GetKind() == other.GetKind() && m_nToken == other.m_nToken && m_nParentToken == other.m_nParentToken &&
           m_nCodeResponse == other.m_nCodeResponse && m_strShortCaption == other.m_strShortCaption &&
           m_nPriority == other.m_nPriority && m_nAllowOverQuota == other.m_nAllowOverQuota && IsLineEqual(other);
}

CQuotaResponseGroup::~CQuotaResponseGroup() = default;

// Makes a group rather than a plain response, because IsFieldEqual compares kinds and a copy must
// equal its source.
std::unique_ptr<CQuotaResponse> CQuotaResponseGroup::CloneFields() const
{
    auto p = std::make_unique<CQuotaResponseGroup>();
    p->CopyFieldsFrom(*this);
    p->m_strName = m_strName;
    return p;
}

bool CQuotaResponseGroup::IsFieldEqual(const CQuotaResponse& other) const
{
    return CQuotaResponse::IsFieldEqual(other) && m_strName == static_cast<const CQuotaResponseGroup&>(other).m_strName;
}

CQuotaResponseNumeric::~CQuotaResponseNumeric() = default;

std::unique_ptr<CQuotaResponse> CQuotaResponseNumeric::CloneFields() const
{
    auto p = std::make_unique<CQuotaResponseNumeric>();
    p->CopyFieldsFrom(*this);
    p->m_dRangeMin = m_dRangeMin;
    p->m_dRangeMax = m_dRangeMax;
    return p;
}

bool CQuotaResponseNumeric::IsFieldEqual(const CQuotaResponse& other) const
{
    const auto& numeric = static_cast<const CQuotaResponseNumeric&>(other);
    return CQuotaResponse::IsFieldEqual(other) && m_dRangeMin == numeric.m_dRangeMin && m_dRangeMax == numeric.m_dRangeMax;
}

// ---- CQuota --------------------------------------------------------------------------------------------

CQuota::CQuota(const CQuota& other) : CQuotaQuestionSet(), CQuotaLine() { CopyFrom(other); }

CQuota& CQuota::operator=(const CQuota& other)
{
    // Without this test, assigning a quota to itself would clear the tree it is about to copy.
    if (this != &other) {
        Clear();
        CopyFrom(other);
    }
    return *this;
}

CQuota::~CQuota() = default;

// Empties the tree and restarts the tokens; targets and settings stay. The index goes with the
// nodes, as its pointers would otherwise dangle.
void CQuota::Clear()
{
    m_arrQuestions.clear();
    m_mapTokens.clear();
    m_nLastToken = 0;
}

void CQuota::CopyFrom(const CQuota& other)
{
    static_cast<CQuotaLine&>(*this) = static_cast<const CQuotaLine&>(other);
    for (CQuotaAllocationMap* pMap : {&m_mapFexa, &m_mapWeb})
        for (auto& entry : *pMap)
            if (entry.second) entry.second = std::make_shared<CQuotaAllocation>(*entry.second);
    m_nTreeRevisionNumber = other.m_nTreeRevisionNumber;
    m_bIncludeRunning = other.m_bIncludeRunning;
    m_bSingleTarget = other.m_bSingleTarget;
    m_bShowQuotaInTevraClient = other.m_bShowQuotaInTevraClient;
    m_nInterviewQuotaType = other.m_nInterviewQuotaType;
    m_bSaveRunningCounts = other.m_bSaveRunningCounts;
    m_nDefaultAllowOverQuota = other.m_nDefaultAllowOverQuota;
    m_bUpdateCountsLocked = other.m_bUpdateCountsLocked;
    m_bUpdateStateLocked = other.m_bUpdateStateLocked;
    // Taken over before the nodes are copied; Index can only raise it, so the copy goes on
    // numbering where the source would.
    m_nLastToken = other.m_nLastToken;
    CopyQuestions(other, *this);
}

// CopyQuestions and CopyResponses call each other down the tree. Tokens are kept, so the parent
// tokens in the copied nodes still fit, while the index entries point to the copies.
void CQuota::CopyQuestions(const CQuotaQuestionSet& from, CQuotaQuestionSet& to)
{
    for (const auto& pQuestion : from.m_arrQuestions) {
        std::unique_ptr<CQuotaQuestion> pCopy = pQuestion->CloneFields();
        CopyResponses(*pQuestion, *pCopy);
        Index(pCopy->m_nToken, CNode{pCopy.get(), nullptr});
        to.m_arrQuestions.push_back(std::move(pCopy));
    }
}

void CQuota::CopyResponses(const CQuotaResponseSet& from, CQuotaResponseSet& to)
{
    for (const auto& pResponse : from.m_arrResponses) {
        std::unique_ptr<CQuotaResponse> pCopy = pResponse->CloneFields();
        CopyResponses(*pResponse, *pCopy);
        CopyQuestions(*pResponse, *pCopy);
        Index(pCopy->m_nToken, CNode{nullptr, pCopy.get()});
        to.m_arrResponses.push_back(std::move(pCopy));
    }
}

// Raises the last token when a larger one arrives: after a stored token 40, NextToken gives 41.
void CQuota::Index(int nToken, CNode node)
{
    m_mapTokens[nToken] = node;
    if (nToken > m_nLastToken) m_nLastToken = nToken;
}

int CQuota::NextToken()
{
    if (m_nLastToken < INT_MAX) return ++m_nLastToken;
    // Only a tree read with a preset token at the top of the range gets here: take the lowest free one.
    int nToken = 1;
    while (m_mapTokens.count(nToken) != 0) ++nToken;
    return nToken;
}

CQuotaResponse* CQuota::FindResponse(int nToken) const
{
    auto it = m_mapTokens.find(nToken);
    return it == m_mapTokens.end() ? nullptr : it->second.pResponse;
}

CQuotaQuestion* CQuota::FindQuestion(int nToken) const
{
    auto it = m_mapTokens.find(nToken);
    return it == m_mapTokens.end() ? nullptr : it->second.pQuestion;
}

// Parent token 0 means the quota itself; otherwise the parent must be a response. Only the node
// passed in gets a token and an index entry, so its responses are to be added afterwards, one by
// one. Returns -1 for a null question or an unknown parent.
int CQuota::AddQuestion(int nParentToken, std::unique_ptr<CQuotaQuestion> pQuestion)
{
    if (!pQuestion) return -1;
    CQuotaQuestionSet* pSet = this;
    if (nParentToken != 0) {
        pSet = FindResponse(nParentToken);
        if (!pSet) return -1;
    }
    const int nToken = NextToken();
    pQuestion->m_nToken = nToken;
    pQuestion->m_nParentToken = nParentToken;
    Index(nToken, CNode{pQuestion.get(), nullptr});
    pSet->m_arrQuestions.push_back(std::move(pQuestion));
    return nToken;
}

// The parent may be a question or a response. With bKeepToken a positive token is kept unless
// another response holds it. If a question holds it, the question moves: with last token 7 and a
// question at 5, a response stored as 5 keeps 5, while the question's token and its responses'
// parent token become 8.
int CQuota::AddResponse(int nParentToken, std::unique_ptr<CQuotaResponse> pResponse, bool bKeepToken)
{
    if (!pResponse) return -1;
    CQuotaResponseSet* pSet = FindQuestion(nParentToken);
    if (!pSet) pSet = FindResponse(nParentToken);
    if (!pSet) return -1;
    int nToken = pResponse->m_nToken;
    if (!bKeepToken || nToken <= 0 || FindResponse(nToken)) {
        nToken = NextToken();
    } else if (CQuotaQuestion* pHolder = FindQuestion(nToken)) {
        // Question tokens are never stored, so the question gives way to the stored response token.
        const int nNewToken = NextToken();
        // Freed only after NextToken has run, so that its search for a free token cannot hand the
        // same one back.
        m_mapTokens.erase(nToken);
        pHolder->m_nToken = nNewToken;
        for (const auto& pChild : pHolder->m_arrResponses) pChild->m_nParentToken = nNewToken;
        Index(nNewToken, CNode{pHolder, nullptr});
        // When the new response belongs under the moved question, its parent token has to follow.
        if (pSet == pHolder) nParentToken = nNewToken;
    }
    pResponse->m_nToken = nToken;
    pResponse->m_nParentToken = nParentToken;
    Index(nToken, CNode{nullptr, pResponse.get()});
    pSet->m_arrResponses.push_back(std::move(pResponse));
    return nToken;
}

// Adds to setCodes without clearing it, so codes from several quotas can be gathered.
void CQuota::GetAllQuestions(std::set<LONG>& setCodes) const
{
    for (const auto& entry : m_mapTokens)
        if (entry.second.pQuestion) setCodes.insert(entry.second.pQuestion->GetCodeQuestion());
}

bool CQuota::IsContainsImport(const CString& strFieldName) const
{
    // Otherwise an empty name would match any question without an import field.
    if (strFieldName.IsEmpty()) return false;
    for (const auto& entry : m_mapTokens)
        if (entry.second.pQuestion && entry.second.pQuestion->GetQuestionImport().CompareNoCase(strFieldName) == 0) return true;
    return false;
}

namespace {

bool IsQuestionSetEqual(const CQuotaQuestionSet& a, const CQuotaQuestionSet& b);

// Compares by position, so the same responses in another order are not equal. Each pair is
// compared with its nested responses and questions before the next.
bool IsResponseSetEqual(const CQuotaResponseSet& a, const CQuotaResponseSet& b)
{
    if (a.GetResponseCount() != b.GetResponseCount()) return false;
    for (int i = 0; i < a.GetResponseCount(); ++i) {
        const CQuotaResponse& ra = *a.GetResponse(i);
        const CQuotaResponse& rb = *b.GetResponse(i);
        if (!ra.IsFieldEqual(rb) || !IsResponseSetEqual(ra, rb) || !IsQuestionSetEqual(ra, rb)) return false;
    }
    return true;
}

bool IsQuestionSetEqual(const CQuotaQuestionSet& a, const CQuotaQuestionSet& b)
{
    if (a.GetQuestionCount() != b.GetQuestionCount()) return false;
    for (int i = 0; i < a.GetQuestionCount(); ++i) {
        const CQuotaQuestion& qa = *a.GetQuestion(i);
        const CQuotaQuestion& qb = *b.GetQuestion(i);
        if (!qa.IsFieldEqual(qb) || !IsResponseSetEqual(qa, qb)) return false;
    }
    return true;
}

}  // namespace

// The two lock flags and the last token are left out, although CopyFrom copies them; the tokens of
// the nodes do count, through IsFieldEqual.
bool CQuota::IsEqual(const CQuota& other) const
{
    return IsLineEqual(other) && m_nTreeRevisionNumber == other.m_nTreeRevisionNumber &&
           m_bIncludeRunning == other.m_bIncludeRunning && m_bSingleTarget == other.m_bSingleTarget &&
           m_bShowQuotaInTevraClient == other.m_bShowQuotaInTevraClient && m_nInterviewQuotaType == other.m_nInterviewQuotaType &&
           m_bSaveRunningCounts == other.m_bSaveRunningCounts && m_nDefaultAllowOverQuota == other.m_nDefaultAllowOverQuota &&
           IsQuestionSetEqual(*this, other);
}
