// The findings of a compatibility check: whether a new questionnaire or script, or a task's fields, can
// replace what a survey, a contact list or a project works with. Each finding names its kind (the result
// type), how grave it is, the object concerned and its parent, and a script error where there is one.
#pragma once

#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

class CQuestionnaireCompatibilityCheckResult {
public:
    // Severities: 1 low, 2 medium, 3 high, 4 critical.
    enum ESeverity : int { SEVERITY_LOW = 1, SEVERITY_MEDIUM = 2, SEVERITY_HIGH = 3, SEVERITY_CRITICAL = 4 };

    CQuestionnaireCompatibilityCheckResult() = default;
    CQuestionnaireCompatibilityCheckResult(int nResultType, int nSeverity, const CString& strObjectName,
                                           const CString& strParentName, LONG nObjectId = -1,
                                           const CString& strScriptError = CString())
        : m_nResultType(nResultType), m_nSeverity(nSeverity), m_strObjectName(strObjectName),
          m_strParentName(strParentName), m_nObjectId(nObjectId), m_strScriptError(strScriptError)
    {
    }

    int GetCheckResultType() const { return m_nResultType; }
    int GetCheckResultSeverity() const { return m_nSeverity; }
    const CString& GetObjectName() const { return m_strObjectName; }
    const CString& GetParentName() const { return m_strParentName; }
    LONG GetObjectId() const { return m_nObjectId; }
    const CString& GetScriptError() const { return m_strScriptError; }

    bool operator==(const CQuestionnaireCompatibilityCheckResult& other) const = default;

private:
    int m_nResultType = 0;
    int m_nSeverity = 0;
    CString m_strObjectName;
    CString m_strParentName;
    LONG m_nObjectId = -1;
    CString m_strScriptError;
};

// The findings of one check, in the order they were found.
class CQuestionnaireCompatibilityCheckResultList {
public:
    void Add(const CQuestionnaireCompatibilityCheckResult& result) { m_vecResults.push_back(result); }
    bool IsEmpty() const { return m_vecResults.empty(); }
    INT_PTR GetCount() const { return static_cast<INT_PTR>(m_vecResults.size()); }
    const CQuestionnaireCompatibilityCheckResult& GetAt(INT_PTR nIndex) const
    {
        return m_vecResults.at(static_cast<size_t>(nIndex));
    }
    void RemoveAll() { m_vecResults.clear(); }
    auto begin() const { return m_vecResults.begin(); }
    auto end() const { return m_vecResults.end(); }

private:
    std::vector<CQuestionnaireCompatibilityCheckResult> m_vecResults;
};
