// A questionnaire of the model tests: closed (single or multiple choice) and numeric questions with
// their response codes, found by question code.
#pragma once

#include <vector>

#include "tevcmn/questionnaire.h"

namespace questionnairedouble {

// Used for multiple-choice questions as well; only the m_bMultiple flag tells them apart.
constexpr int kTypeSingle = 1;
constexpr int kTypeNumeric = 5;

class CTestQuestion : public CQuestion {
public:
    // The codes are taken by value and moved into the member, so the question owns its list.
    CTestQuestion(LONG lCode, int nType, bool bMultiple, std::vector<LONG> codes)
        : m_lCode(lCode), m_nType(nType), m_bMultiple(bMultiple), m_codes(std::move(codes))
    {
    }
    LONG GetCodeQuestion() const override { return m_lCode; }
    int GetTypeQuestion() const override { return m_nType; }
    bool EstMultiple() const override { return m_bMultiple; }
    int GetNbreModaliteIncludingLinkedQuestions() const override { return static_cast<int>(m_codes.size()); }
    // Replaces whatever the caller's array held; the bool makes no difference here.
    void GetAllModalityCodes(std::vector<LONG>& arrCodes, bool) const override { arrCodes = m_codes; }

private:
    LONG m_lCode;
    int m_nType;
    bool m_bMultiple;
    std::vector<LONG> m_codes;
};

class CTestQuestionnaire : public CQuestionnaire {
public:
    // Codes 1 .. n as response codes.
    static std::vector<LONG> Codes(int n)
    {
        // Codes(3) gives {1, 2, 3}; zero or a negative n gives an empty list.
        std::vector<LONG> codes;
        for (int i = 1; i <= n; ++i)
            codes.push_back(i);
        return codes;
    }
    void Single(LONG lCode, std::vector<LONG> codes) { m_questions.emplace_back(lCode, kTypeSingle, false, std::move(codes)); }
    void Multiple(LONG lCode, std::vector<LONG> codes) { m_questions.emplace_back(lCode, kTypeSingle, true, std::move(codes)); }
    // Numeric questions carry no response codes, so their response count is 0.
    void Numeric(LONG lCode, int nType = kTypeNumeric) { m_questions.emplace_back(lCode, nType, false, std::vector<LONG>()); }

    int GetNbreQuestion() const override { return static_cast<int>(m_questions.size()); }
    bool FindQuestionById(LONG lCode, const CQuestion*& pQuestion) const override
    {
        int nIndex = -1;
        if (!FindQuestionById(lCode, nIndex)) return false;
        // Points into the vector, so adding another question afterwards may move the elements and
        // leave the pointer dangling. Add all questions before looking one up. On a miss pQuestion
        // is not written.
        pQuestion = &m_questions[static_cast<size_t>(nIndex)];
        return true;
    }
    bool FindQuestionById(LONG lCode, int& nIndex) const override
    {
        // Searches in insertion order, so the first of two questions with the same code wins.
        // nIndex stays as it was when nothing matches.
        for (size_t i = 0; i < m_questions.size(); ++i) {
            if (m_questions[i].GetCodeQuestion() == lCode) {
                nIndex = static_cast<int>(i);
                return true;
            }
        }
        return false;
    }

private:
    std::vector<CTestQuestion> m_questions;
};

}  // namespace questionnairedouble
