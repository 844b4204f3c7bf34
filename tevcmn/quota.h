// The quota tree of a survey: questions with their responses, each response a quota line with targets,
// counts and the targets and counts allotted to single agents, under a root that carries the survey's
// own targets, counts, allocations and options.
//
// Shape: the root (token 0) holds questions; a question holds responses; a response holds sub-responses
// (the members of a response group) and questions nested under it. Every question and response has a
// token unique in its tree; the tree assigns tokens on adding, or keeps a preset response token (the
// stored tokens of responses are what category mappings and running counts refer to; question tokens
// are never stored and may be given anew).
//
// The tree keeps what it is given: it derives no figures from its counts. The quota engine's runtime
// quota derives from CQuota and recomputes in UpdateCountsAndPercentages and LineStateVerifyForTokens.
//
// Its stored form (GetUpdateTree / ReadUpdateTree) is described in docs/formats.md ("Quota trees").
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

// Target type codes: 1 a count, 2 a percentage, any other value no target.
constexpr LONG QUOTA_TARGET_NONE = 0;
constexpr LONG QUOTA_TARGET_COUNT = 1;
constexpr LONG QUOTA_TARGET_PERCENTAGE = 2;
// The code of every response group.
constexpr LONG QUOTA_RESPONSE_GROUP_CODE = INT32_MIN;
// The question type whose responses are numeric ranges.
constexpr LONG QUOTA_QUESTION_TYPE_NUMERIC = 3;

// (low, high) per range, in the order of a numeric question's responses; by question code.
using CQuotaRange = std::pair<double, double>;
using CQuotaRanges = std::vector<CQuotaRange>;
using CQuotaRangeMap = std::map<LONG, CQuotaRanges>;

// The targets and counts allotted to one agent (a face-to-face interviewer or a web agent).
class CQuotaAllocation {
public:
    LONG GetMinimumTargetCount() const { return m_nMinimumTargetCount; }
    float GetMinimumTargetPercentage() const { return m_fMinimumTargetPercentage; }
    bool IsMinimumTargetPercentage() const { return m_bMinimumTargetPercentage; }
    // Each setter also makes its kind the one in force.
    void SetMinimumTargetCount(LONG n)
    {
        m_nMinimumTargetCount = n;
        m_bMinimumTargetPercentage = false;
    }
    void SetMinimumTargetPercentage(float f)
    {
        m_fMinimumTargetPercentage = f;
        m_bMinimumTargetPercentage = true;
    }
    LONG GetMaximumTargetCount() const { return m_nMaximumTargetCount; }
    float GetMaximumTargetPercentage() const { return m_fMaximumTargetPercentage; }
    bool IsMaximumTargetPercentage() const { return m_bMaximumTargetPercentage; }
    void SetMaximumTargetCount(LONG n)
    {
        m_nMaximumTargetCount = n;
        m_bMaximumTargetPercentage = false;
    }
    void SetMaximumTargetPercentage(float f)
    {
        m_fMaximumTargetPercentage = f;
        m_bMaximumTargetPercentage = true;
    }
    LONG GetCompletedCount() const { return m_nCompletedCount; }
    void SetCompletedCount(LONG n) { m_nCompletedCount = n; }
    LONG GetIncompletedCount() const { return m_nIncompletedCount; }
    void SetIncompletedCount(LONG n) { m_nIncompletedCount = n; }

    bool operator==(const CQuotaAllocation& other) const = default;

private:
    LONG m_nMinimumTargetCount = 0;
    float m_fMinimumTargetPercentage = 0;
    bool m_bMinimumTargetPercentage = false;
    LONG m_nMaximumTargetCount = 0;
    float m_fMaximumTargetPercentage = 0;
    bool m_bMaximumTargetPercentage = false;
    LONG m_nCompletedCount = 0;
    LONG m_nIncompletedCount = 0;
};

// Agent Id to allocation, in ascending agent Id. An entry may hold no allocation (an empty pointer).
using CQuotaAllocationMap = std::map<LONG, std::shared_ptr<CQuotaAllocation>>;

// What the root and every response have in common: two targets, nine counts and the allocations.
class CQuotaLine {
public:
    LONG GetMinimumTargetCount() const { return m_nMinimumTargetCount; }
    float GetMinimumTargetPercentage() const { return m_fMinimumTargetPercentage; }
    LONG GetMinimumTargetType() const { return m_nMinimumTargetType; }
    // Each setter also sets the target's type; the value of the other kind is kept.
    void SetMinimumTargetCount(LONG n)
    {
        m_nMinimumTargetCount = n;
        m_nMinimumTargetType = QUOTA_TARGET_COUNT;
    }
    void SetMinimumTargetPercentage(float f)
    {
        m_fMinimumTargetPercentage = f;
        m_nMinimumTargetType = QUOTA_TARGET_PERCENTAGE;
    }
    void SetMinimumTargetEmpty() { m_nMinimumTargetType = QUOTA_TARGET_NONE; }
    LONG GetMaximumTargetCount() const { return m_nMaximumTargetCount; }
    float GetMaximumTargetPercentage() const { return m_fMaximumTargetPercentage; }
    LONG GetMaximumTargetType() const { return m_nMaximumTargetType; }
    void SetMaximumTargetCount(LONG n)
    {
        m_nMaximumTargetCount = n;
        m_nMaximumTargetType = QUOTA_TARGET_COUNT;
    }
    void SetMaximumTargetPercentage(float f)
    {
        m_fMaximumTargetPercentage = f;
        m_nMaximumTargetType = QUOTA_TARGET_PERCENTAGE;
    }
    void SetMaximumTargetEmpty() { m_nMaximumTargetType = QUOTA_TARGET_NONE; }

    LONG GetCompletedCount() const { return m_arrCounts[Completed]; }
    void SetCompletedCount(LONG n) { m_arrCounts[Completed] = n; }
    LONG GetIncompletedCount() const { return m_arrCounts[Incompleted]; }
    void SetIncompletedCount(LONG n) { m_arrCounts[Incompleted] = n; }
    LONG GetAppointmentCount() const { return m_arrCounts[Appointment]; }
    void SetAppointmentCount(LONG n) { m_arrCounts[Appointment] = n; }
    LONG GetAppointmentInQuotaCount() const { return m_arrCounts[AppointmentInQuota]; }
    void SetAppointmentInQuotaCount(LONG n) { m_arrCounts[AppointmentInQuota] = n; }
    LONG GetRunningCount() const { return m_arrCounts[Running]; }
    void SetRunningCount(LONG n) { m_arrCounts[Running] = n; }
    LONG GetReservedCount() const { return m_arrCounts[Reserved]; }
    void SetReservedCount(LONG n) { m_arrCounts[Reserved] = n; }
    LONG GetAvailableForTelephonyCount() const { return m_arrCounts[AvailableForTelephony]; }
    void SetAvailableForTelephonyCount(LONG n) { m_arrCounts[AvailableForTelephony] = n; }
    LONG GetAvailableForWebCount() const { return m_arrCounts[AvailableForWeb]; }
    void SetAvailableForWebCount(LONG n) { m_arrCounts[AvailableForWeb] = n; }
    LONG GetAvailableCount() const { return m_arrCounts[Available]; }
    void SetAvailableCount(LONG n) { m_arrCounts[Available] = n; }

    const CQuotaAllocationMap& GetAllocationForFexa() const { return m_mapFexa; }
    const CQuotaAllocationMap& GetAllocationForWeb() const { return m_mapWeb; }
    // Replaces the agent's allocation.
    void SetAllocationForFexaAgent(LONG nAgentId, std::shared_ptr<CQuotaAllocation> pAllocation)
    {
        m_mapFexa[nAgentId] = std::move(pAllocation);
    }
    void SetAllocationForWebAgent(LONG nAgentId, std::shared_ptr<CQuotaAllocation> pAllocation)
    {
        m_mapWeb[nAgentId] = std::move(pAllocation);
    }
    // The agent's allocation; made (empty) when bCreate and there is none.
    CQuotaAllocation* GetAllocationForFexaAgent(LONG nAgentId, bool bCreate) { return Allocation(m_mapFexa, nAgentId, bCreate); }
    CQuotaAllocation* GetAllocationForWebAgent(LONG nAgentId, bool bCreate) { return Allocation(m_mapWeb, nAgentId, bCreate); }
    // The completed and incompleted counts of every allocation of the kind set to 0.
    void ResetAllocationCountsForFexa() { ResetAllocationCounts(m_mapFexa); }
    void ResetAllocationCountsForWeb() { ResetAllocationCounts(m_mapWeb); }
    // Sums of the allocations' target counts.
    LONG GetAllocatedForFexaMinimumCount() const;
    LONG GetAllocatedForFexaMaximumCount() const;
    LONG GetAllocatedForWebMinimumCount() const;
    LONG GetAllocatedForWebMaximumCount() const;

    bool IsLineEqual(const CQuotaLine& other) const;

    enum ECount { Completed, Incompleted, Appointment, AppointmentInQuota, Running, Reserved, AvailableForTelephony,
                  AvailableForWeb, Available, CountCount };

protected:
    static CQuotaAllocation* Allocation(CQuotaAllocationMap& map, LONG nAgentId, bool bCreate);
    static void ResetAllocationCounts(CQuotaAllocationMap& map);
    static bool IsMapEqual(const CQuotaAllocationMap& a, const CQuotaAllocationMap& b);

    LONG m_nMinimumTargetCount = 0;
    float m_fMinimumTargetPercentage = 0;
    LONG m_nMinimumTargetType = QUOTA_TARGET_COUNT;
    LONG m_nMaximumTargetCount = 0;
    float m_fMaximumTargetPercentage = 0;
    LONG m_nMaximumTargetType = QUOTA_TARGET_NONE;
    LONG m_arrCounts[CountCount] = {};
    CQuotaAllocationMap m_mapFexa;
    CQuotaAllocationMap m_mapWeb;

    friend class CQuotaTreeReader;
    friend class CQuotaTreeWriter;
};

class CQuotaQuestion;
class CQuotaResponse;

class CQuotaQuestionSet {
public:
    CQuotaQuestionSet() = default;
    virtual ~CQuotaQuestionSet();
    CQuotaQuestionSet(const CQuotaQuestionSet&) = delete;
    CQuotaQuestionSet& operator=(const CQuotaQuestionSet&) = delete;

    int GetQuestionCount() const { return static_cast<int>(m_arrQuestions.size()); }
    // Null for an index out of range.
    CQuotaQuestion* GetQuestion(int nIndex) const;

protected:
    std::vector<std::unique_ptr<CQuotaQuestion>> m_arrQuestions;

    friend class CQuota;
    friend class CQuotaTreeReader;
};

class CQuotaResponseSet {
public:
    CQuotaResponseSet() = default;
    virtual ~CQuotaResponseSet();
    CQuotaResponseSet(const CQuotaResponseSet&) = delete;
    CQuotaResponseSet& operator=(const CQuotaResponseSet&) = delete;

    int GetResponseCount() const { return static_cast<int>(m_arrResponses.size()); }
    CQuotaResponse* GetResponse(int nIndex) const;

protected:
    std::vector<std::unique_ptr<CQuotaResponse>> m_arrResponses;

    friend class CQuota;
    friend class CQuotaTreeReader;
};

class CQuotaQuestion : public CQuotaResponseSet {
public:
    CQuotaQuestion() = default;
    ~CQuotaQuestion() override;

    int GetToken() const { return m_nToken; }
    int GetParentToken() const { return m_nParentToken; }
    LONG GetCodeQuestion() const { return m_nCodeQuestion; }
    void SetCodeQuestion(LONG n) { m_nCodeQuestion = n; }
    LONG GetQuestionType() const { return m_nQuestionType; }
    void SetQuestionType(LONG n) { m_nQuestionType = n; }
    const CString& GetQuestionShortcut() const { return m_strShortcut; }
    void SetQuestionShortcut(const CString& str) { m_strShortcut = str; }
    const CString& GetQuestionImport() const { return m_strImport; }
    void SetQuestionImport(const CString& str) { m_strImport = str; }
    SHORT GetQuestionImportType() const { return m_nImportType; }
    void SetQuestionImportType(SHORT n) { m_nImportType = n; }
    SHORT GetQuestionClosedImportType() const { return m_nClosedImportType; }
    void SetQuestionClosedImportType(SHORT n) { m_nClosedImportType = n; }

    // The question's own fields (not its responses).
    bool IsFieldEqual(const CQuotaQuestion& other) const;
    // Its fields without the responses.
    std::unique_ptr<CQuotaQuestion> CloneFields() const;

    // This question when it has the token, else (with bRecursive) the question of the token nested under
    // its responses at any depth; null when none.
    virtual CQuotaQuestion* FindSubQuestion(int nToken, bool bRecursive) const;
    // The response a category value selects, searched through response groups: a numeric question's
    // range index (0 none, k >= 1 the response over ranges[k - 1]); any other question's response code.
    virtual CQuotaResponse* GetResponseForValue(LONG nValue, const CQuotaRanges& ranges) const;

private:
    int m_nToken = 0;
    int m_nParentToken = -1;
    LONG m_nCodeQuestion = 0;
    LONG m_nQuestionType = 0;
    CString m_strShortcut;
    CString m_strImport;
    SHORT m_nImportType = 0;
    SHORT m_nClosedImportType = 0;

    friend class CQuota;
    friend class CQuotaTreeReader;
};

class CQuotaResponse : public CQuotaResponseSet, public CQuotaQuestionSet, public CQuotaLine {
public:
    enum EKind { Plain = 0, Group = 1, Numeric = 2 };

    CQuotaResponse() = default;
    ~CQuotaResponse() override;

    virtual EKind GetKind() const { return Plain; }
    // A copy of the response's own fields and allocations (not its sub-responses or questions).
    virtual std::unique_ptr<CQuotaResponse> CloneFields() const;
    virtual bool IsFieldEqual(const CQuotaResponse& other) const;

    int GetToken() const { return m_nToken; }
    // Only before the response is added: AddResponse with bKeepToken keeps it.
    void SetToken(int nToken) { m_nToken = nToken; }
    int GetParentToken() const { return m_nParentToken; }
    LONG GetCodeResponse() const { return m_nCodeResponse; }
    void SetCodeResponse(LONG n) { m_nCodeResponse = n; }
    const CString& GetResponseShortCaption() const { return m_strShortCaption; }
    void SetResponseShortCaption(const CString& str) { m_strShortCaption = str; }
    SHORT GetPriority() const { return m_nPriority; }
    void SetPriority(SHORT n) { m_nPriority = n; }
    LONG GetAllowOverQuota() const { return m_nAllowOverQuota; }
    void SetAllowOverQuota(LONG n) { m_nAllowOverQuota = n; }
    // What the maximum target is measured against: completed interviews and appointments in quota, with
    // bIncludeRunning the running interviews too.
    LONG GetObservedCount(bool bIncludeRunning) const;

protected:
    void CopyFieldsFrom(const CQuotaResponse& other);

private:
    int m_nToken = 0;
    int m_nParentToken = -1;
    LONG m_nCodeResponse = 0;
    CString m_strShortCaption;
    SHORT m_nPriority = 0;
    LONG m_nAllowOverQuota = 0;

    friend class CQuota;
    friend class CQuotaTreeReader;
};

// A response that gathers other responses, its sub-responses, under a name.
class CQuotaResponseGroup : public CQuotaResponse {
public:
    CQuotaResponseGroup() { SetCodeResponse(QUOTA_RESPONSE_GROUP_CODE); }
    ~CQuotaResponseGroup() override;

    EKind GetKind() const override { return Group; }
    std::unique_ptr<CQuotaResponse> CloneFields() const override;
    bool IsFieldEqual(const CQuotaResponse& other) const override;

    const CString& GetName() const { return m_strName; }
    void SetName(const CString& str) { m_strName = str; }

private:
    CString m_strName;
};

// A response that stands for a numeric range.
class CQuotaResponseNumeric : public CQuotaResponse {
public:
    ~CQuotaResponseNumeric() override;

    EKind GetKind() const override { return Numeric; }
    std::unique_ptr<CQuotaResponse> CloneFields() const override;
    bool IsFieldEqual(const CQuotaResponse& other) const override;

    double GetRangeMin() const { return m_dRangeMin; }
    void SetRangeMin(double d) { m_dRangeMin = d; }
    double GetRangeMax() const { return m_dRangeMax; }
    void SetRangeMax(double d) { m_dRangeMax = d; }

private:
    double m_dRangeMin = 0;
    double m_dRangeMax = 0;
};

class CQuota : public CQuotaQuestionSet, public CQuotaLine {
public:
    CQuota() = default;
    // The whole tree, tokens included.
    CQuota(const CQuota& other);
    CQuota& operator=(const CQuota& other);
    ~CQuota() override;

    // The survey-level minimum target is a count.
    LONG GetMinimumTarget() const { return GetMinimumTargetCount(); }
    void SetMinimumTarget(LONG n) { SetMinimumTargetCount(n); }
    using CQuotaLine::GetMaximumTargetCount;
    // With bSingleTarget, a tree that has a single target measures against its minimum target.
    LONG GetMaximumTargetCount(bool bSingleTarget) const;
    // The survey's observed count: completed interviews and appointments in quota, running interviews too
    // when the tree includes running ones.
    LONG GetObservedCount() const;

    // Options.
    LONG GetTreeRevisionNumber() const { return m_nTreeRevisionNumber; }
    void SetTreeRevisionNumber(LONG n) { m_nTreeRevisionNumber = n; }
    bool IsIncludeRunning() const { return m_bIncludeRunning; }
    void SetIncludeRunning(bool b) { m_bIncludeRunning = b; }
    bool IsSingleTarget() const { return m_bSingleTarget; }
    void SetSingleTarget(bool b) { m_bSingleTarget = b; }
    bool IsShowQuotaInTevraClient() const { return m_bShowQuotaInTevraClient; }
    void SetShowQuotaInTevraClient(bool b) { m_bShowQuotaInTevraClient = b; }
    LONG GetInterviewQuotaType() const { return m_nInterviewQuotaType; }
    void SetInterviewQuotaType(LONG n) { m_nInterviewQuotaType = n; }
    bool IsSaveRunningCounts() const { return m_bSaveRunningCounts; }
    void SetSaveRunningCounts(bool b) { m_bSaveRunningCounts = b; }
    LONG GetDefaultAllowOverQuota() const { return m_nDefaultAllowOverQuota; }
    void SetDefaultAllowOverQuota(LONG n) { m_nDefaultAllowOverQuota = n; }

    // Adds the question under the root (parent token 0) or under the response of the parent token, with
    // a new token, which is returned; -1 (and the question dropped) when there is no such parent.
    int AddQuestion(int nParentToken, std::unique_ptr<CQuotaQuestion> pQuestion);
    // Adds the response under the question, or the response group, of the parent token. With bKeepToken
    // a preset token above 0 is kept when no other response holds it (a question holding it takes a new
    // one); otherwise the response gets a new token. Returns the response's token; -1 (and the response
    // dropped) when there is no such parent.
    int AddResponse(int nParentToken, std::unique_ptr<CQuotaResponse> pResponse, bool bKeepToken);
    // Null when no response, or a question, has the token.
    CQuotaResponse* FindResponse(int nToken) const;
    CQuotaQuestion* FindQuestion(int nToken) const;
    // The codes of every question of the tree.
    void GetAllQuestions(std::set<LONG>& setCodes) const;
    // The ranges of the numeric responses of every numeric question (type 3), in response order through
    // response groups; a code that two questions share keeps the first question's ranges in tree order.
    void GetNumericRanges(CQuotaRangeMap& mapRanges) const;
    // Every response of the tree: per question in order each response, then its sub-responses, then the
    // questions nested under it, the same way.
    void ForEachResponse(const std::function<void(CQuotaResponse&)>& fnVisit) const;
    // The agent ids of the root's web allocations, ascending.
    void GetWebAllocationAgents(std::vector<LONG>& arrAgentIds) const;
    // Whether a question of the tree imports its answer from the named list field (letter case ignored).
    bool IsContainsImport(const CString& strFieldName) const;

    // Switches that keep the recomputations off while a tree is being built.
    void SetUpdateCountsAndPercentagesLocked(bool b) { m_bUpdateCountsLocked = b; }
    bool IsUpdateCountsAndPercentagesLocked() const { return m_bUpdateCountsLocked; }
    void SetUpdateStateLocked(bool b) { m_bUpdateStateLocked = b; }
    bool IsUpdateStateLocked() const { return m_bUpdateStateLocked; }
    // The plain tree derives nothing from its counts; a runtime quota recomputes its figures here.
    virtual void UpdateCountsAndPercentages() {}
    virtual void LineStateVerifyForTokens(const std::set<int>& /*setTokens*/, bool /*bAll*/) {}

    // The same tree: every field, token and allocation (the two switches not counted).
    bool IsEqual(const CQuota& other) const;

    // The stored form of the whole tree (docs/formats.md, "Quota trees").
    void GetUpdateTree(std::vector<BYTE>& arrOut) const;
    // Replaces the tree with the stored form; false, and the tree as it was, when the bytes are not one.
    bool ReadUpdateTree(const BYTE* pData, size_t nSize);
    // The tree as XML for one agent (docs/formats.md, "Quota XML"): its targets and counts, and the
    // agent's allocations of the kind (1 face-to-face, 2 web). False for another kind.
    bool ToXML(CString& strXml, int nAllocationType, LONG nAgentId) const;

private:
    struct CNode {
        CQuotaQuestion* pQuestion = nullptr;
        CQuotaResponse* pResponse = nullptr;
    };
    int NextToken();
    void Index(int nToken, CNode node);
    void CopyFrom(const CQuota& other);
    void CopyQuestions(const CQuotaQuestionSet& from, CQuotaQuestionSet& to);
    void CopyResponses(const CQuotaResponseSet& from, CQuotaResponseSet& to);
    void Clear();

    LONG m_nTreeRevisionNumber = 0;
    bool m_bIncludeRunning = false;
    bool m_bSingleTarget = false;
    bool m_bShowQuotaInTevraClient = false;
    LONG m_nInterviewQuotaType = 1;
    bool m_bSaveRunningCounts = true;
    LONG m_nDefaultAllowOverQuota = 2;
    bool m_bUpdateCountsLocked = false;
    bool m_bUpdateStateLocked = false;

    std::unordered_map<int, CNode> m_mapTokens;
    int m_nLastToken = 0;

    friend class CQuotaTreeReader;
    friend class CQuotaTreeWriter;
};
