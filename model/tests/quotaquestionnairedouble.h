// The quota engine's questionnaire double: closed (single or multiple choice) and numeric questions with
// their response codes, for the engine's tests and benchmarks.
#pragma once

#include <memory>
#include <vector>

#include "tevcmn/questionnaire.h"

namespace quotaengine {

// Carries only a response code. Both text getters return an empty string, so a test that needs
// captions or entry codes cannot use this double as it stands.
class CResponseDouble : public CModalite {
public:
    explicit CResponseDouble(LONG nCode) : m_nCode(nCode) {}
    CString GetEntryCode() const override { return CString(); }
    CString GetCaption(int) const override { return CString(); }
    LONG GetCode() const override { return m_nCode; }

private:
    LONG m_nCode;
};

// Questionnaire type 1 is closed, 5 numeric; others carry no response value.
class CQuestionDouble : public CQuestion {
public:
    CQuestionDouble(LONG nCode, int nType, bool bMultiple, const std::vector<LONG>& arrCodes)
        : m_nCode(nCode), m_nType(nType), m_bMultiple(bMultiple)
    {
        // Builds one owned response per code, in the given order and with duplicates kept. An
        // empty list gives a question without responses.
        for (const LONG nResponse : arrCodes) m_arrResponses.push_back(std::make_unique<CResponseDouble>(nResponse));
    }
    LONG GetCodeQuestion() const override { return m_nCode; }
    int GetTypeQuestion() const override { return m_nType; }
    bool EstMultiple() const override { return m_bMultiple; }
    int GetNbreModaliteIncludingLinkedQuestions() const override { return static_cast<int>(m_arrResponses.size()); }
    // The flag is ignored: the same codes come back whatever is asked, and earlier content of the
    // list is dropped.
    void GetAllModalityCodes(std::vector<LONG>& arrCodes, bool) const override
    {
        arrCodes.clear();
        for (const auto& pResponse : m_arrResponses) arrCodes.push_back(pResponse->GetCode());
    }
    // Hands out borrowed pointers. The question keeps ownership, so they are valid only while it
    // lives.
    void DonnerModalites(std::vector<const CModalite*>& arrResponses) const override
    {
        arrResponses.clear();
        for (const auto& pResponse : m_arrResponses) arrResponses.push_back(pResponse.get());
    }

private:
    LONG m_nCode;
    int m_nType;
    bool m_bMultiple;
    std::vector<std::unique_ptr<CResponseDouble>> m_arrResponses;
};

// Keeps the questions in the order of the Add calls. Each sits in its own heap object, so a
// pointer handed out earlier survives later growth of the vector.
class CQuestionnaireDouble : public CQuestionnaire {
public:
    void Add(LONG nCode, int nType, bool bMultiple, const std::vector<LONG>& arrCodes)
    {
        m_arrQuestions.push_back(std::make_unique<CQuestionDouble>(nCode, nType, bMultiple, arrCodes));
    }
    int GetNbreQuestion() const override { return static_cast<int>(m_arrQuestions.size()); }
    // Looks up the index first and turns it into a pointer. For an unknown code it returns false
    // and leaves pQuestion untouched, so callers must test the result.
    bool FindQuestionById(LONG nCode, const CQuestion*& pQuestion) const override
    {
        int nIndex = -1;
        if (!FindQuestionById(nCode, nIndex)) return false;
        pQuestion = m_arrQuestions[static_cast<size_t>(nIndex)].get();
        return true;
    }
    // A linear search in which the first question wins if a code was added twice. nIndex is
    // written only on success.
    bool FindQuestionById(LONG nCode, int& nIndex) const override
    {
        for (size_t i = 0; i < m_arrQuestions.size(); ++i)
            if (m_arrQuestions[i]->GetCodeQuestion() == nCode) {
                nIndex = static_cast<int>(i);
                return true;
            }
        return false;
    }

private:
    std::vector<std::unique_ptr<CQuestionDouble>> m_arrQuestions;
};

}  // namespace quotaengine
