#include "server/surveys/dbdataado.h"

#include "db/ado/ado.h"
#include "db/surveydata/dbstructure.h"
#include "model/tasks/surveytask.h"

namespace {
// The error text of an operation that this layout does not serve yet.
constexpr const char16_t* kNotSupported = u"Not supported by this survey-data layout yet";
}  // namespace

CDBDataADO::CDBDataADO(LONG nSurveyId) : m_nSurveyId(nSurveyId)
{
    if (const auto pTask = CSurveyTask::GetObject(nSurveyId)) m_nLayoutCode = static_cast<SHORT>(pTask->GetInterviewStorage());
}

CDBDataADO::~CDBDataADO() = default;

void CDBDataADO::Close() {}

bool CDBDataADO::IsOpen()
{
    return m_pConnection && m_pConnection->GetState() == ado::adStateOpen;
}

bool CDBDataADO::Reset()
{
    return false;
}

CString CDBDataADO::GetInterviewTable() const
{
    return CString();
}

CString CDBDataADO::GetInterviewKeyColumn() const
{
    return CString();
}

CString CDBDataADO::GetFieldList(const CQuestion& question, LONG nFirst, LONG nLast)
{
    (void)question, (void)nFirst, (void)nLast;
    return CString();
}

void CDBDataADO::SetOpenRetryWait(DWORD nMilliseconds)
{
    (void)nMilliseconds;
}

bool CDBDataADO::OpenConnection()
{
    return false;
}

bool CDBDataADO::NotSupported()
{
    SetLastError(kNotSupported);
    return false;
}

bool CDBDataADO::CreateAgent(LONG nAgentId, const CString& strText1, const CString& strText2)
{
    (void)nAgentId, (void)strText1, (void)strText2;
    return false;
}

bool CDBDataADO::VerifyDataStructure(CQuestionnaire& questionnaire)
{
    (void)questionnaire;
    return NotSupported();
}

bool CDBDataADO::SaveSemiOpenResponses(const std::vector<CSemiOpen*>& arrSemiOpen, const CQuestionnaire& questionnaire)
{
    (void)arrSemiOpen, (void)questionnaire;
    return NotSupported();
}

bool CDBDataADO::UpgradeDataStructure()
{
    return NotSupported();
}

bool CDBDataADO::ClearQuotaCategories()
{
    return NotSupported();
}

bool CDBDataADO::UpdateQuotaCategories()
{
    return NotSupported();
}

bool CDBDataADO::ReadQuotaRuntimeValues()
{
    return NotSupported();
}

bool CDBDataADO::GetInterviewQuotaCategories(const std::set<CGuid>& setGuids, std::map<CGuid, CContactCategory>& mapCategories)
{
    (void)setGuids, (void)mapCategories;
    return NotSupported();
}

bool CDBDataADO::GetInterviewQuotaCategories(LONG nFirst, LONG nLast, std::map<LONG, CContactCategory>& mapCategories)
{
    (void)nFirst, (void)nLast, (void)mapCategories;
    return NotSupported();
}
