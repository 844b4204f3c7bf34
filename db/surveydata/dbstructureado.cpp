#include "db/ado/ado.h"
#include "db/ado/adodatabase.h"
#include "db/surveydata/dbstructure.h"

CDBStructureVirtual::CDBStructureVirtual(const std::shared_ptr<ado::Connection>& pConnection, LONG nSurveyId)
    : m_pConnection(pConnection), m_nSurveyId(nSurveyId)
{
}

CDBStructureVirtual::~CDBStructureVirtual() = default;

CGuid CDBStructureVirtual::GetGUIDFromString(const CString& strGuid) const
{
    return CGuid(strGuid);
}

LONG CDBStructureVirtual::GetFieldValueLong(ado::Recordset& rs, SHORT nIndex, LONG nDefault)
{
    return CADODatabase::GetFieldLong(rs, nIndex, nDefault);
}

bool CDBStructureVirtual::GetFieldValueBool(ado::Recordset& rs, SHORT nIndex, bool bDefault)
{
    return CADODatabase::GetFieldBool(rs, nIndex, bDefault);
}

COleDateTime CDBStructureVirtual::GetFieldValueDateTime(ado::Recordset& rs, SHORT nIndex)
{
    return CADODatabase::GetFieldDateTime(rs, nIndex);
}

CString CDBStructureVirtual::GetFieldValueString(ado::Recordset& rs, SHORT nIndex)
{
    return CADODatabase::GetFieldString(rs, nIndex, CString());
}

CDBStructureAdo::CDBStructureAdo(const std::shared_ptr<ado::Connection>& pConnection, LONG nSurveyId)
    : CDBStructureVirtual(pConnection, nSurveyId)
{
}

CDBStructureAdo::~CDBStructureAdo() = default;

bool CDBStructureAdo::CreateTables(const CQuestionnaire& questionnaire)
{
    (void)questionnaire;
    return false;
}

bool CDBStructureAdo::WriteDodeve(const CQuestionnaire& questionnaire, CDodeveSaisie& record, LONG& nInterviewId, LONG nCallId,
                                  LONG nAgentId, bool bCompleted, bool bUpdate, std::vector<CSemiOpen*>& arrNewSemiOpen)
{
    (void)questionnaire, (void)record, (void)nInterviewId, (void)nCallId, (void)nAgentId, (void)bCompleted, (void)bUpdate,
        (void)arrNewSemiOpen;
    return false;
}

bool CDBStructureAdo::ReadDodeve(CDodeveSaisie& record, LONG nInterviewId, bool bFlag)
{
    (void)record, (void)nInterviewId, (void)bFlag;
    return false;
}

bool CDBStructureAdo::DeleteInterview(LONG nInterviewId, const CQuestionnaire& questionnaire)
{
    (void)nInterviewId, (void)questionnaire;
    return false;
}

bool CDBStructureAdo::WriteSeed(const CQuestionnaire& questionnaire, LONG nInterviewId, LONG& nSeed)
{
    (void)questionnaire, (void)nInterviewId, (void)nSeed;
    return false;
}

bool CDBStructureAdo::WriteResult(const CQuestionnaire& questionnaire, LONG nInterviewId, LONG nResult, LONG nSubResult,
                                  LONG nCallCount)
{
    (void)questionnaire, (void)nInterviewId, (void)nResult, (void)nSubResult, (void)nCallCount;
    return false;
}

CString CDBStructureAdo::GetResponseTableName(LONG nTable) const
{
    CString strName;
    strName.Format(u"Responses%ld", nTable);
    return strName;
}

CString CDBStructureAdo::GetKeyName(LONG nKey) const
{
    if (nKey == 1) return u"InterviewID";
    if (nKey < 1) return CString();
    CString strName;
    strName.Format(u"LoopItem%ld", nKey - 1);
    return strName;
}

CString CDBStructureAdo::GetFieldName(LONG nQuestionCode, LONG nResponse) const
{
    CString strName;
    strName.Format(u"Q%ld_%ld", nQuestionCode, nResponse);
    return strName;
}
