#include "db/surveydata/dbstructure.h"

CDBStructureSingle::CDBStructureSingle(const std::shared_ptr<ado::Connection>& pConnection, LONG nSurveyId)
    : CDBStructureVirtual(pConnection, nSurveyId)
{
}

CDBStructureSingle::~CDBStructureSingle() = default;

bool CDBStructureSingle::CreateTables(const CQuestionnaire& questionnaire)
{
    (void)questionnaire;
    return false;
}

bool CDBStructureSingle::WriteDodeve(const CQuestionnaire& questionnaire, CDodeveSaisie& record, LONG& nInterviewId,
                                     LONG nCallId, LONG nAgentId, bool bCompleted, bool bUpdate,
                                     std::vector<CSemiOpen*>& arrNewSemiOpen)
{
    (void)questionnaire, (void)record, (void)nInterviewId, (void)nCallId, (void)nAgentId, (void)bCompleted, (void)bUpdate,
        (void)arrNewSemiOpen;
    return false;
}

bool CDBStructureSingle::ReadDodeve(CDodeveSaisie& record, LONG nInterviewId, bool bFlag)
{
    (void)record, (void)nInterviewId, (void)bFlag;
    return false;
}

bool CDBStructureSingle::DeleteInterview(LONG nInterviewId, const CQuestionnaire& questionnaire)
{
    (void)nInterviewId, (void)questionnaire;
    return false;
}

bool CDBStructureSingle::WriteSeed(const CQuestionnaire& questionnaire, LONG nInterviewId, LONG& nSeed)
{
    (void)questionnaire, (void)nInterviewId, (void)nSeed;
    return false;
}

bool CDBStructureSingle::WriteResult(const CQuestionnaire& questionnaire, LONG nInterviewId, LONG nResult,
                                     LONG nSubResult, LONG nCallCount)
{
    (void)questionnaire, (void)nInterviewId, (void)nResult, (void)nSubResult, (void)nCallCount;
    return false;
}

CString CDBStructureSingle::GetInterviewTableName() const
{
    return u"Interviews";
}

CString CDBStructureSingle::GetInterviewKey() const
{
    return u"InterviewID";
}

CString CDBStructureSingle::GetDataTableName() const
{
    return u"InterviewData";
}

CString CDBStructureSingle::GetLoopFieldName(LONG nLevel) const
{
    CString strName;
    strName.Format(u"LoopItem%ld", nLevel + 1);
    return strName;
}

CString CDBStructureSingle::GetQuestionFieldName() const
{
    return u"QuestionID";
}

CString CDBStructureSingle::GetOrderFieldName() const
{
    return u"DataOrder";
}

const CEncryption* CDBStructureSingle::GetEncryption(bool bAnonymized) const
{
    (void)bAnonymized;
    return nullptr;
}
