// The answers of one interview as texts, for the telephony link.
#include "server/surveys/dbdata.h"

bool CDBData::GetQuestionResponses(const CQuestionnaire& questionnaire, LONG nInterviewId, const CStringArray& arrShortcuts,
                                   CStringArray& arrAnswers)
{
    (void)questionnaire, (void)nInterviewId, (void)arrShortcuts, (void)arrAnswers;
    return false;
}

bool CDBData::SetQuestionResponses(const CQuestionnaire& questionnaire, LONG& nInterviewId, const CStringArray& arrShortcuts,
                                   const CStringArray& arrAnswers)
{
    (void)questionnaire, (void)nInterviewId, (void)arrShortcuts, (void)arrAnswers;
    return false;
}
