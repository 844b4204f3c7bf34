// A questionnaire with one question of every kind, a loop and a loop inside it, for the tests of the
// questionnaire, the interview record and the survey-data tables.
#pragma once

#include <memory>
#include <vector>

#include "tevcmn/questionnaire.h"

namespace sample {

// Question codes; the index in the questionnaire follows each.
constexpr LONG SINGLE = 101;      // 0: closed, one answer, entry codes "a", "", "c"
constexpr LONG MULTIPLE = 102;    // 1: closed, up to three answers of 10, 20, 30, 40
constexpr LONG NUMBER = 103;      // 2
constexpr LONG DATE = 104;        // 3
constexpr LONG TEXT = 105;        // 4
constexpr LONG OUTER_LOOP = 106;  // 5: loop over items 1, 2, 3
constexpr LONG IN_OUTER = 107;    // 6: closed, one answer of 1, 2, in the outer loop
constexpr LONG INNER_LOOP = 108;  // 7: loop over items 7, 8, in the outer loop
constexpr LONG IN_INNER = 109;    // 8: numeric, in both loops
constexpr LONG AFTER = 110;       // 9: open, after the loops

inline CQuestion Question(LONG lCode, const char* pszShortcut, int nTypeElement, int nTypeQuestion, short nIndent,
                          LONG nTable, std::vector<LONG> arrCodes = {})
{
    CQuestion question(lCode, CString::FromUtf8(pszShortcut), nTypeElement, nTypeQuestion);
    question.m_nIndent = nIndent;
    question.m_nNroTableReponse = nTable;
    for (LONG nCode : arrCodes)
        question.AddModalite(CModalite(nCode, CString(), CString()));
    return question;
}

inline std::unique_ptr<CQuestionnaire> Make()
{
    auto p = std::make_unique<CQuestionnaire>();
    CQuestion single = Question(SINGLE, "Single", ELEMENT_QUESTION, QUESTION_CLOSED, 0, 1);
    single.AddModalite(CModalite(1, u"a", u"First"));
    single.AddModalite(CModalite(2, CString(), u"Second"));
    single.AddModalite(CModalite(3, u"c", u"Third"));
    p->AddQuestion(single);
    CQuestion multiple = Question(MULTIPLE, "Multiple", ELEMENT_QUESTION, QUESTION_CLOSED, 0, 1, {10, 20, 30, 40});
    multiple.m_bMultiple = true;
    multiple.m_nNbMaxReponse = 3;
    p->AddQuestion(multiple);
    p->AddQuestion(Question(NUMBER, "Number", ELEMENT_QUESTION, QUESTION_NUMERIC, 0, 1));
    p->AddQuestion(Question(DATE, "Date", ELEMENT_QUESTION, QUESTION_DATE, 0, 1));
    p->AddQuestion(Question(TEXT, "Text", ELEMENT_QUESTION, QUESTION_OPEN, 0, 1));
    p->AddQuestion(Question(OUTER_LOOP, "Outer", ELEMENT_LOOP, 2, 0, 1, {1, 2, 3}));
    p->AddQuestion(Question(IN_OUTER, "InOuter", ELEMENT_QUESTION, QUESTION_CLOSED, 1, 2, {1, 2}));
    p->AddQuestion(Question(INNER_LOOP, "Inner", ELEMENT_LOOP, 2, 1, 2, {7, 8}));
    p->AddQuestion(Question(IN_INNER, "InInner", ELEMENT_QUESTION, QUESTION_NUMERIC, 2, 3));
    p->AddQuestion(Question(AFTER, "After", ELEMENT_QUESTION, QUESTION_OPEN, 0, 1));
    return p;
}

} // namespace sample
