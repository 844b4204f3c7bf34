/*
 * Keeps one survey's database connection together with the layout's structure object, and gives
 * the statement helpers that the survey-data operations run on. Operations that need the database
 * open the store on demand; OpenConnection takes the connection string from the survey task's
 * configuration and then has the derived layout build its structure object on the new connection.
 * RunStatements turns exceptions into an error text and a false result and, unless told otherwise,
 * resets the store. Quote, Query and Execute use the connection without testing it, so they belong
 * inside RunStatements, which does.
 */
#include "server/surveys/dbdataado.h"

#include <atomic>
#include <stdexcept>

#include "db/ado/ado.h"
#include "db/ado/adoconnection.h"
#include "db/dialect.h"
#include "db/surveydata/dbstructure.h"
#include "model/settings/databaseconnectionconfiguration.h"
#include "model/settings/settings.h"
#include "model/tasks/surveytask.h"
#include "server/base/qelmessages.h"
#include "tevcmn/questionnaire.h"

namespace {

// The error text of an operation that this layout does not serve yet.
constexpr const char16_t* kNotSupported = u"Not supported by this survey-data layout yet";
constexpr const char16_t* kNoConnection = u"No database connection configured.";

// In milliseconds, so 30 seconds unless changed, and one value for the whole process. It is atomic
// because stores on different threads may read it while another thread sets it.
std::atomic<DWORD> s_nOpenRetryWait{30000};

}  // namespace

CDBDataADO::CDBDataADO(LONG nSurveyId) : m_nSurveyId(nSurveyId)
{
    if (const auto pTask = CSurveyTask::GetObject(nSurveyId)) m_nLayoutCode = static_cast<SHORT>(pTask->GetInterviewStorage());
}

CDBDataADO::~CDBDataADO()
{
    // Qualified because a virtual call in a destructor no longer reaches a derived class; only
    // this class's part of closing runs here.
    CDBDataADO::Close();
}

void CDBDataADO::Close()
{
    // The flag decides, not the connection's state: a connection that broke on its own still has
    // to be dropped below. The structure object stays in place until Reset or the next
    // OpenConnection replaces it.
    if (!m_bOpen) return;
    if (m_nLayoutCode == 1 || m_nLayoutCode == 2) {
        if (m_pConnection) {
            try {
                m_pConnection->Close();
            } catch (const _com_error&) {
                // The connection is dropped all the same.
            }
        }
    } else {
        ASSERT(!"CDBDataADO::Close: unknown layout");
    }
    m_pConnection.reset();
    m_bOpen = false;
}

bool CDBDataADO::IsOpen()
{
    return m_pConnection && m_pConnection->GetState() == ado::adStateOpen;
}

bool CDBDataADO::Reset()
{
    // Close comes first, while the open flag still tells it that there is a connection to drop.
    // The structure object was built on that connection, so it goes too, and Open builds a new
    // one.
    Close();
    m_pStructure.reset();
    m_bOpen = false;
    return Open(false);
}

bool CDBDataADO::OpenConnection()
{
    const auto pTask = CSurveyTask::GetObject(m_nSurveyId);
    const auto pConfiguration =
        pTask ? CDatabaseConnectionConfiguration::GetObject(pTask->GetDatabaseConnectionConfigurationId()) : nullptr;
    // A missing task, a missing configuration and an empty connection string all end in the same
    // error text, before any connection attempt.
    if (!pConfiguration || pConfiguration->GetConnectionString().IsEmpty()) {
        SetLastError(kNoConnection);
        return false;
    }
    CADOConnection connection;
    connection.SetOpenRetryWait(s_nOpenRetryWait.load());
    CString strError;
    if (!connection.Open(pConfiguration->GetConnectionString(), strError,
                         static_cast<DWORD>(CSettings::GetDatabaseConnectionTimeout()))) {
        SetLastError(strError);
        return false;
    }
    // The members change only after a successful open, so a failed attempt leaves no half-set
    // state. The structure object comes last because it is built on the connection.
    m_pConnection = connection.GetConnection();
    m_bOpen = true;
    m_pStructure = CreateStructure(m_pConnection);
    return true;
}

CString CDBDataADO::GetInterviewTable() const
{
    switch (m_nLayoutCode) {
    case 1:
        // The structure object is made without a connection, just to derive the name, so the table
        // and key names can be had before the store is open.
        return CDBStructureAdo(nullptr, m_nSurveyId).GetResponseTableName(1);
    case 2:
        return CDBStructureSingle(nullptr, m_nSurveyId).GetInterviewTableName();
    default:
        ASSERT(!"CDBDataADO::GetInterviewTable: unknown layout");
        return CString();
    }
}

CString CDBDataADO::GetInterviewKeyColumn() const
{
    switch (m_nLayoutCode) {
    case 1:
        return CDBStructureAdo(nullptr, m_nSurveyId).GetKeyName(1);
    case 2:
        return CDBStructureSingle(nullptr, m_nSurveyId).GetInterviewKey();
    default:
        ASSERT(!"CDBDataADO::GetInterviewKeyColumn: unknown layout");
        return CString();
    }
}

CString CDBDataADO::GetFieldList(const CQuestion& question, LONG nFirst, LONG nLast)
{
    if (!m_bOpen && !Open(false)) return CString();
    // The response columns belong to the multiple-table layout; with any other structure object
    // the cast gives null and the list is empty. Positions 1 to 3 give three bracketed names with
    // two separators, and a first position above the last gives an empty list.
    const auto* pStructure = dynamic_cast<const CDBStructureAdo*>(m_pStructure.get());
    if (!pStructure) return CString();
    CString strList;
    for (LONG nPosition = nFirst; nPosition <= nLast; ++nPosition) {
        if (!strList.IsEmpty()) strList += u", ";
        strList += u"[" + pStructure->GetFieldName(question.GetCodeQuestion(), nPosition) + u"]";
    }
    return strList;
}

DWORD CDBDataADO::GetOpenRetryWait()
{
    return s_nOpenRetryWait.load();
}

void CDBDataADO::SetOpenRetryWait(DWORD nMilliseconds)
{
    s_nOpenRetryWait.store(nMilliseconds);
}

bool CDBDataADO::NotSupported()
{
    SetLastError(kNotSupported);
    return false;
}

bool CDBDataADO::RunStatements(const char16_t* pszOperation, const std::function<void()>& fnStatements, bool bReset)
{
    // Only the flag is tested, so a connection lost since the last call shows up as a failing
    // statement and is replaced by the reset below.
    if (!m_bOpen && !Open(false)) return false;
    const CString strOperation = CString(u"CDBDataADO::") + pszOperation;
    try {
        // The multiple-table layout opens without a connection when its survey task is gone.
        if (!m_pConnection) throw std::logic_error("no connection");
        fnStatements();
        return true;
    } catch (const _com_error& e) {
        SetLastError(FormatMessageId(IDS_LIST_STATEMENT_ERROR, strOperation, e.Source(), e.Description()));
    } catch (...) {
        SetLastError(FormatMessageId(IDS_UNKNOWN_ERROR_IN, strOperation));
    }
    // The result of the reset does not matter here: the operation has failed and is not repeated,
    // and a store left closed is opened by the next call.
    if (bReset) Reset();
    return false;
}

CString CDBDataADO::Quote(const CString& strName) const
{
    return m_pConnection->GetDbConnection().GetDialect().QuoteIdentifier(strName);
}

std::shared_ptr<ado::Recordset> CDBDataADO::Query(const CString& strSql, const std::vector<CDbValue>& params)
{
    auto pRecordset = std::make_shared<ado::Recordset>();
    pRecordset->Open(strSql, params, m_pConnection, ado::adOpenForwardOnly, ado::adLockReadOnly, ado::adCmdText);
    return pRecordset;
}

std::shared_ptr<ado::Recordset> CDBDataADO::Query(const CString& strSql)
{
    return Query(strSql, std::vector<CDbValue>());
}

void CDBDataADO::Execute(const CString& strSql)
{
    // The affected-row count is not asked for, so an update that matches no row counts as a
    // success.
    m_pConnection->Execute(strSql, nullptr, static_cast<LONG>(ado::adCmdText) | ado::adExecuteNoRecords);
}

bool CDBDataADO::HasExtendedColumns() const
{
    if (m_nLayoutCode == 2) return true;
    const auto pTask = CSurveyTask::GetObject(m_nSurveyId);
    if (!pTask) return false;
    CReadLockGuard guard(pTask->GetSurveyLock(), true, static_cast<DWORD>(CSettings::GetObjectLockTimeout()));
    // A lock not obtained in time gives the same answer as an old questionnaire: callers then
    // select the short column set instead of failing.
    if (!guard.IsLocked()) return false;
    const auto pQuestionnaire = pTask->GetQuestionnaire();
    // Version 501 still gives the short set, 502 the extended one.
    return pQuestionnaire && pQuestionnaire->GetVersion() > 501;
}

bool CDBDataADO::CreateAgent(LONG nAgentId, const CString& strText1, const CString& strText2)
{
    (void)nAgentId, (void)strText1, (void)strText2;
    // Unlike the operations below, this refusal leaves the error text as it was.
    return false;
}

bool CDBDataADO::VerifyDataStructure(const CQuestionnaire& questionnaire)
{
    (void)questionnaire;
    // From here on the operations refuse without opening the store or touching their arguments, so
    // a refusal costs no connection and no reset.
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
