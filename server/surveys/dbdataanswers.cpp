// The answers of one interview as texts, for the telephony link.
#include <cmath>

#include "server/surveys/dbdata.h"
#include "tevcmn/dodevesaisie.h"
#include "tevcmn/questionnaire.h"
#include "tevcmn/statictools.h"

namespace {

// The question's responses, each with an entry code: a closed answer's text form.
std::vector<CModalite> ResponsesWithEntryCodes(const CQuestion& question)
{
    // These pointers lead to the question's own responses. They are copied below so that the
    // generated entry codes do not change the questionnaire.
    std::vector<const CModalite*> arrOwn;
    question.DonnerModalites(arrOwn);
    std::vector<CModalite> arrResponses;
    arrResponses.reserve(arrOwn.size());
    for (const CModalite* pResponse : arrOwn)
        arrResponses.push_back(*pResponse);
    // Reading and writing both get their codes from this call on the full list, so a code given
    // out by GetQuestionResponses is looked up in the same list by SetQuestionResponses.
    CDodeveSaisie::GenerateDefaultEntryCodes(arrResponses);
    return arrResponses;
}

bool IsNoValue(double dValue)
{
    // The tolerance absorbs rounding in the stored marker; an exact comparison could let it
    // through as a real number.
    return std::fabs(dValue - NO_NUMERIC_RESPONSE) < 1e-9;
}

// An empty result can mean an unreadable response, no value, or a question kind that none of the
// branches handles; the caller cannot tell these apart.
CString AnswerText(const CQuestion& question, const CDodeveSaisie& record, int nResponse)
{
    const CReponse& response = *record.GetReponse(nResponse);
    CString strText;
    if (!response.EstTypeReponseLisible()) return strText;
    if (question.EstAModalite()) {
        const std::vector<CModalite> arrResponses = ResponsesWithEntryCodes(question);
        std::vector<LONG> arrCodes, arrPositions;
        // The record holds answer codes, but arrResponses is indexed by position, so the codes are
        // converted before the lookup.
        record.GetClosedResponse(nResponse, arrCodes);
        question.TransformCodeIntoOrder(arrCodes, arrPositions);
        for (LONG nPosition : arrPositions) {
            // Positions count from 1: with 3 responses, 1 to 3 reach indexes 0 to 2, while 0 or 4
            // is skipped instead of reading outside the vector.
            if (nPosition < 1 || nPosition > static_cast<LONG>(arrResponses.size())) continue;
            // Entry codes 2 and 5 give "2;5", the form that SetQuestionResponses splits again.
            if (!strText.IsEmpty()) strText += u";";
            strText += arrResponses[nPosition - 1].GetEntryCode();
        }
    } else if (question.EstNumeriqueLibre()) {
        const double dValue = record.GetNumericResponse(nResponse);
        // Fifteen significant digits keep 0.1 as "0.1" without binary rounding digits; a missing
        // number leaves the text empty.
        if (!IsNoValue(dValue)) strText.Format(u"%.15g", dValue);
    } else if (question.EstOuverte()) {
        strText = response.GetReponse();
    } else if (question.EstDate()) {
        double dValue = 0;
        // The date is held as the text of an OLE day number, with the time as its fraction:
        // 45000.5 becomes 03/15/2023 12:00:00.
        if (CStaticTools::EstDouble(response.GetReponse(), dValue, true) && !IsNoValue(dValue))
            strText = COleDateTime(dValue).Format(u"%m/%d/%Y %H:%M:%S");
    }
    return strText;
}

}  // namespace

// Gives one question index per shortcut, in the same order, with -1 for those that fail. The
// result is true as soon as one shortcut resolves, so callers must still skip the negative
// entries.
bool CDBData::ResolveShortcuts(const CQuestionnaire& questionnaire, const CStringArray& arrShortcuts,
                               std::vector<int>& arrQuestions)
{
    arrQuestions.assign(arrShortcuts.GetSize(), -1);
    bool bAny = false;
    for (INT_PTR k = 0; k < arrShortcuts.GetSize(); ++k) {
        // The test below asks about loops only after the lookup has succeeded, so nIndex is filled
        // by then.
        int nIndex = -1;
        CListe loops;
        // Answers inside loops have one value per iteration, which a single text cannot name.
        if (!questionnaire.FindQuestionByShortcut(arrShortcuts[k], nIndex, false) ||
            questionnaire.IsQuestionInLoop(nIndex, loops)) {
            // An unknown shortcut and a question inside a loop get the same message.
            CString strError;
            strError.Format(u"No Question found for %s", arrShortcuts[k]);
            SetLastError(strError);
            continue;
        }
        arrQuestions[k] = nIndex;
        bAny = true;
    }
    return bAny;
}

bool CDBData::GetQuestionResponses(const CQuestionnaire& questionnaire, LONG nInterviewId, const CStringArray& arrShortcuts,
                                   CStringArray& arrAnswers)
{
    std::vector<int> arrQuestions;
    if (!ResolveShortcuts(questionnaire, arrShortcuts, arrQuestions)) return false;
    CDodeveSaisie record(&questionnaire);
    if (!ReadInterview(record, nInterviewId, true)) return false;

    for (size_t k = 0; k < arrQuestions.size(); ++k) {
        const int nQuestion = arrQuestions[k];
        if (nQuestion < 0) continue;
        const CQuestion& question = *questionnaire.GetQuestion(nQuestion);
        for (int i = 0; i < record.GetNbreReponse(); ++i) {
            if (record.GetReponse(i)->GetNroQuestion() != nQuestion) continue;
            // Answers keep the position of their shortcut. Unresolved shortcuts write nothing, so
            // with only the first and third of four resolved, indexes 0 and 2 are set and the
            // array need not reach length 4.
            arrAnswers.SetAtGrow(static_cast<INT_PTR>(k), AnswerText(question, record, i));
            break;
        }
    }
    return true;
}

bool CDBData::SetQuestionResponses(const CQuestionnaire& questionnaire, LONG& nInterviewId, const CStringArray& arrShortcuts,
                                   const CStringArray& arrAnswers)
{
    // Writing works on an interview that can be read back first, so an id that is not positive is
    // refused at once.
    if (nInterviewId <= 0) return false;
    CStringArray arrTexts;
    arrTexts.Copy(arrAnswers);
    // Working on a copy leaves the caller's array alone. Resizing it makes every index k below
    // valid: missing answers become empty texts and surplus ones are cut off.
    arrTexts.SetSize(arrShortcuts.GetSize());

    std::vector<int> arrQuestions;
    if (!ResolveShortcuts(questionnaire, arrShortcuts, arrQuestions)) return false;
    CDodeveSaisie record(&questionnaire);
    if (!ReadInterview(record, nInterviewId, true)) return false;

    // Records that a value was handed to the record, not that it differs from the stored one.
    bool bChanged = false;
    for (size_t k = 0; k < arrQuestions.size(); ++k) {
        const int nQuestion = arrQuestions[k];
        if (nQuestion < 0) continue;
        const CQuestion& question = *questionnaire.GetQuestion(nQuestion);
        const CString& strText = arrTexts[static_cast<INT_PTR>(k)];
        // There is no break after a match, unlike in GetQuestionResponses, so the text goes to
        // every response the record holds for this question.
        for (int i = 0; i < record.GetNbreReponse(); ++i) {
            if (record.GetReponse(i)->GetNroQuestion() != nQuestion) continue;
            // Refused values stay as they were; the link learns of nothing but the texts it named wrongly.
            if (question.EstAModalite()) {
                const std::vector<CModalite> arrResponses = ResponsesWithEntryCodes(question);
                CStringArray arrParts;
                CStaticTools::LireChaineSeparateurString(strText, u';', arrParts);
                std::vector<LONG> arrCodes;
                for (INT_PTR p = 0; p < arrParts.GetSize(); ++p) {
                    const CModalite* pFound = nullptr;
                    for (const CModalite& response : arrResponses) {
                        // The whole entry code must match as text, so "01" does not find "1".
                        if (response.GetEntryCode() == arrParts[p]) {
                            pFound = &response;
                            break;
                        }
                    }
                    // Each recognised part raises bChanged, so a closed answer with no known entry
                    // code does not cause a write by itself.
                    if (pFound) {
                        arrCodes.push_back(pFound->GetCode());
                        bChanged = true;
                    } else {
                        CString strError;
                        strError.Format(u"No Answer value %s found for question %s", arrParts[p], arrShortcuts[k]);
                        SetLastError(strError);
                    }
                }
                record.StockerReponseModalite(i, true, arrCodes);
            } else if (question.EstNumeriqueLibre()) {
                record.StockerReponseNumerique(i, strText, true);
                bChanged = true;
            } else if (question.EstOuverte()) {
                record.StockerReponseOuverte(i, strText, true);
                bChanged = true;
            } else if (question.EstDate()) {
                record.StockerReponseDate(i, strText, true);
                bChanged = true;
            }
        }
    }
    if (!bChanged) return false;
    // The call id, agent id and completion state come from the record just read, so changing
    // answers does not alter them.
    return WriteInterview(questionnaire, record, nInterviewId, record.GetCallId(), record.GetAgentId(), record.IsCompleted());
}
