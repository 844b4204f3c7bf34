/*
 * Gives each survey one data object that forwards its operations to one of two ADO stores, chosen
 * at construction from the task's interview storage. Most methods fetch the store through Store()
 * and return false when there is none, leaving the reason for GetLastError. A user calls Open,
 * works, then calls Close or Release; those three also maintain the in-use flag and the time of
 * last use. Separately, VerifyCreateNumbersTable opens a connection of its own and makes sure that
 * a helper table of consecutive integers exists in the surveys database.
 */
#include "server/surveys/dbdata.h"

#include <mutex>

#include "db/ado/ado.h"
#include "db/ado/adoconnection.h"
#include "db/dbconnection.h"
#include "db/dberror.h"
#include "db/dialect.h"
#include "infra/log/applog.h"
#include "model/contacts/contactcategory.h"
#include "model/contacts/interviewdata.h"
#include "model/settings/databaseconnectionconfiguration.h"
#include "model/settings/settings.h"
#include "model/tasks/surveytask.h"
#include "platform/comerror.h"
#include "platform/debug.h"
#include "server/base/qelmessages.h"
#include "server/surveys/dbdataadomultiple.h"
#include "server/surveys/dbdataadosingle.h"
#include "server/surveys/surveytaskstate.h"

namespace {

// These values must agree with what GetInterviewStorage returns; MakeStore has no store for any
// other value.
constexpr int kStorageMultiple = 1;
constexpr int kStorageSingle = 2;

// Null when the task does not exist or its storage kind is unknown. The choice is made once, so a
// later change of the task's setting does not reach objects already built.
std::unique_ptr<CDBDataVirtual> MakeStore(LONG nSurveyId)
{
    const auto pTask = CSurveyTask::GetObject(nSurveyId);
    if (!pTask) return nullptr;
    switch (pTask->GetInterviewStorage()) {
    case kStorageMultiple: return std::make_unique<CDBDataADOMultiple>(nSurveyId);
    case kStorageSingle: return std::make_unique<CDBDataADOSingle>(nSurveyId);
    default: ASSERT(false); return nullptr;
    }
}

}  // namespace

// The store is made from the parameter and not from m_nSurveyId, so it does not depend on the
// order in which the members are initialised.
CDBData::CDBData(LONG nSurveyId) : m_nSurveyId(nSurveyId), m_pImpl(MakeStore(nSurveyId))
{
    // A null time says that the object has not been used yet; Open, Close and Release replace it.
    m_odtLastUse.SetStatus(COleDateTime::null);
}

// Defined here, where the store's type is complete, as unique_ptr needs in order to delete it.
CDBData::~CDBData() = default;

// For survey 12 without a store the text becomes "No survey data store for survey 12". It is
// written again at each call, replacing anything SetLastError put there. The const methods cannot
// use this and test m_pImpl themselves.
CDBDataVirtual* CDBData::Store()
{
    // Without a store every operation fails with a reason instead of reaching through null.
    if (!m_pImpl) m_strNoStoreError.Format(u"No survey data store for survey %ld", m_nSurveyId);
    return m_pImpl.get();
}

bool CDBData::Open(bool bReader)
{
    CDBDataVirtual* pStore = Store();
    m_bOpen = pStore && pStore->Open(bReader);
    // Set even when opening failed, so a caller must end a failed Open with Close or Release too,
    // or the object stays marked as in use.
    m_bInUse = true;
    m_odtLastUse = COleDateTime::GetCurrentTime();
    return m_bOpen;
}

// Closes the store whatever the keep-open setting says; Release is the call that respects it.
void CDBData::Close()
{
    if (m_pImpl) m_pImpl->Close();
    m_bInUse = false;
    m_odtLastUse = COleDateTime::GetCurrentTime();
}

void CDBData::Release()
{
    // The connection survives only if keeping it open is wanted and the idle time is at least 1.
    // With m_bKeepOpen set and an idle time of 0 it is closed, with 1 it stays open for the next
    // user. The time stamped below is when the idle period begins.
    if (m_bOpen && m_pImpl && !(m_bKeepOpen && CSurveyTaskState::GetDBDataIdleTime() >= 1)) m_pImpl->Close();
    m_bInUse = false;
    m_odtLastUse = COleDateTime::GetCurrentTime();
}

bool CDBData::IsOpen() const
{
    // Asks the store for its present state instead of relying on the result remembered from Open.
    return m_pImpl && m_pImpl->IsOpen();
}

// With a store, its own error is returned. Without one, the text is the one left by Store() or
// SetLastError, and it is empty if neither has run.
CString CDBData::GetLastError() const
{
    return m_pImpl ? m_pImpl->GetLastError() : m_strNoStoreError;
}

// Writes to the same place that GetLastError reads, with or without a store.
void CDBData::SetLastError(const CString& strError)
{
    if (m_pImpl)
        m_pImpl->SetLastError(strError);
    else
        m_strNoStoreError = strError;
}

bool CDBData::FindInterviewByGuid(const CGuid& guid, LONG& nInterviewId, COleDateTime* pInterviewTime)
{
    // The assert marks an operation that expects a successful Open beforehand. Methods without it
    // do not check this here.
    ASSERT(m_bOpen);
    CDBDataVirtual* pStore = Store();
    // The && stops before the call when there is no store, so the outputs then keep the caller's
    // values. The optional time pointer is passed on as it is, null included.
    return pStore && pStore->FindInterviewByGuid(guid, nInterviewId, pInterviewTime);
}

bool CDBData::FindInterviewId(LONG nInterviewId, bool& bCompleted, LONG& nLastResult, LONG& nSeed, CGuid& guid, LONG& nAgentId,
                              COleDateTime& odtStart, COleDateTime& odtEnd, CContactCategory& quotaCategory)
{
    ASSERT(m_bOpen);
    CDBDataVirtual* pStore = Store();
    return pStore &&
           pStore->FindInterviewId(nInterviewId, bCompleted, nLastResult, nSeed, guid, nAgentId, odtStart, odtEnd, quotaCategory);
}

// Without a store the nine vectors stay as they came in, so look at the result before using their
// contents.
bool CDBData::FindInterviewIds(std::vector<LONG>& arrIds, std::vector<bool>& arrCompleted, std::vector<LONG>& arrLastResults,
                               std::vector<LONG>& arrSeeds, std::vector<CGuid>& arrGuids, std::vector<LONG>& arrAgentIds,
                               std::vector<COleDateTime>& arrStarts, std::vector<COleDateTime>& arrEnds,
                               std::vector<CContactCategory>& arrQuotaCategories)
{
    ASSERT(m_bOpen);
    CDBDataVirtual* pStore = Store();
    return pStore &&
           pStore->FindInterviewIds(arrIds, arrCompleted, arrLastResults, arrSeeds, arrGuids, arrAgentIds, arrStarts, arrEnds, arrQuotaCategories);
}

// Start and page size are references handed to the store, which may change them. Pass variables
// whose values may be altered.
bool CDBData::FindInterviewData(std::vector<std::unique_ptr<CInterviewData>>& arrInterviews, LONG& nStart, LONG& nPageSize)
{
    ASSERT(m_bOpen);
    CDBDataVirtual* pStore = Store();
    return pStore && pStore->FindInterviewData(arrInterviews, nStart, nPageSize);
}

bool CDBData::ReadResponsesInBatch(const std::vector<const CQuestion*>& arrQuestions,
                                   const std::map<LONG, LONG>& interviewIndexes, CResponseBlocks& blocks)
{
    ASSERT(m_bOpen);
    CDBDataVirtual* pStore = Store();
    return pStore && pStore->ReadResponsesInBatch(arrQuestions, interviewIndexes, blocks);
}

// This overload yields one flat block of values; the one below fills maps and takes the extra
// bAllIterations flag. ReadNumerics and ReadOpens come in the same two forms.
bool CDBData::ReadResponses(const CQuestion& question, const CDWordArray& arrInterviewIds, const CDWordArray& arrLoopItems,
                            std::vector<SHORT>& arrBlock)
{
    ASSERT(m_bOpen);
    CDBDataVirtual* pStore = Store();
    return pStore && pStore->ReadResponses(question, arrInterviewIds, arrLoopItems, arrBlock);
}

bool CDBData::ReadResponses(const CQuestion& question, const CDWordArray& arrInterviewIds, const CDWordArray& arrLoopItems,
                            CResponseMaps& arrResult, bool bAllIterations)
{
    ASSERT(m_bOpen);
    CDBDataVirtual* pStore = Store();
    return pStore && pStore->ReadResponses(question, arrInterviewIds, arrLoopItems, arrResult, bAllIterations);
}

bool CDBData::ReadNumerics(const CQuestion& question, const CDWordArray& arrInterviewIds, const CDWordArray& arrLoopItems,
                           std::vector<double>& arrNumbers)
{
    ASSERT(m_bOpen);
    CDBDataVirtual* pStore = Store();
    return pStore && pStore->ReadNumerics(question, arrInterviewIds, arrLoopItems, arrNumbers);
}

bool CDBData::ReadNumerics(const CQuestion& question, const CDWordArray& arrInterviewIds, const CDWordArray& arrLoopItems,
                           CNumericMaps& arrResult, bool bAllIterations)
{
    ASSERT(m_bOpen);
    CDBDataVirtual* pStore = Store();
    return pStore && pStore->ReadNumerics(question, arrInterviewIds, arrLoopItems, arrResult, bAllIterations);
}

bool CDBData::ReadOpens(const CQuestion& question, const CDWordArray& arrInterviewIds, const CDWordArray& arrLoopItems,
                        CStringArray& arrTexts)
{
    ASSERT(m_bOpen);
    CDBDataVirtual* pStore = Store();
    return pStore && pStore->ReadOpens(question, arrInterviewIds, arrLoopItems, arrTexts);
}

bool CDBData::ReadOpens(const CQuestion& question, const CDWordArray& arrInterviewIds, const CDWordArray& arrLoopItems,
                        COpenMaps& arrResult, bool bAllIterations)
{
    ASSERT(m_bOpen);
    CDBDataVirtual* pStore = Store();
    return pStore && pStore->ReadOpens(question, arrInterviewIds, arrLoopItems, arrResult, bAllIterations);
}

bool CDBData::DeleteInterview(LONG nInterviewId)
{
    CDBDataVirtual* pStore = Store();
    return pStore && pStore->DeleteInterview(nInterviewId);
}

bool CDBData::GetInterviewsWithData(const CQuestion& question, std::vector<LONG>& arrInterviewIds)
{
    ASSERT(m_bOpen);
    CDBDataVirtual* pStore = Store();
    return pStore && pStore->GetInterviewsWithData(question, arrInterviewIds);
}

// The interview id goes to the store by reference, so the caller must go on with the value it
// holds after the call and not with a copy made before.
bool CDBData::WriteInterview(const CQuestionnaire& questionnaire, CDodeveSaisie& record, LONG& nInterviewId, LONG nCallId,
                             LONG nAgentId, bool bCompleted)
{
    CDBDataVirtual* pStore = Store();
    return pStore && pStore->WriteInterview(questionnaire, record, nInterviewId, nCallId, nAgentId, bCompleted);
}

// The seed is also a reference that the store may change.
bool CDBData::WriteSeed(const CQuestionnaire& questionnaire, LONG nInterviewId, LONG& nSeed)
{
    CDBDataVirtual* pStore = Store();
    return pStore && pStore->WriteSeed(questionnaire, nInterviewId, nSeed);
}

bool CDBData::WriteResult(const CQuestionnaire& questionnaire, LONG nInterviewId, LONG nResult, LONG nSubResult, LONG nCallCount)
{
    CDBDataVirtual* pStore = Store();
    return pStore && pStore->WriteResult(questionnaire, nInterviewId, nResult, nSubResult, nCallCount);
}

bool CDBData::ReadInterview(CDodeveSaisie& record, LONG nInterviewId, bool bFlag)
{
    CDBDataVirtual* pStore = Store();
    return pStore && pStore->ReadInterview(record, nInterviewId, bFlag);
}

bool CDBData::SetInterviewCompleted(LONG nInterviewId, bool bCompleted)
{
    CDBDataVirtual* pStore = Store();
    return pStore && pStore->SetInterviewCompleted(nInterviewId, bCompleted);
}

// Setting the flag and fetching the two ids is one store operation, so callers need not combine
// SetInterviewCompleted with GetInterviewListAndContact.
bool CDBData::SetInterviewCompletedAndGetListAndContact(LONG nInterviewId, bool bCompleted, LONG& nListId, LONG& nContactId)
{
    CDBDataVirtual* pStore = Store();
    return pStore && pStore->SetInterviewCompletedAndGetListAndContact(nInterviewId, bCompleted, nListId, nContactId);
}

bool CDBData::GetInterviewListAndContact(LONG nInterviewId, LONG& nListId, LONG& nContactId)
{
    CDBDataVirtual* pStore = Store();
    return pStore && pStore->GetInterviewListAndContact(nInterviewId, nListId, nContactId);
}

// The ids are taken by value and moved on to the store, so the caller's own vector is not altered.
bool CDBData::GetInterviewsListsAndContacts(std::vector<LONG> arrInterviewIds, std::vector<LONG>& arrListIds,
                                            std::vector<LONG>& arrContactIds)
{
    CDBDataVirtual* pStore = Store();
    return pStore && pStore->GetInterviewsListsAndContacts(std::move(arrInterviewIds), arrListIds, arrContactIds);
}

// strPrevious is an output of the store; it is untouched when there is no store.
bool CDBData::WriteCodingCommand(const CQuestion& question, const CCodingCommand& command, CString& strPrevious)
{
    ASSERT(m_bOpen);
    CDBDataVirtual* pStore = Store();
    return pStore && pStore->WriteCodingCommand(question, command, strPrevious);
}

bool CDBData::CreateAgent(LONG nAgentId, const CString& strText1, const CString& strText2)
{
    CDBDataVirtual* pStore = Store();
    return pStore && pStore->CreateAgent(nAgentId, strText1, strText2);
}

bool CDBData::VerifyDataStructure(const CQuestionnaire& questionnaire)
{
    CDBDataVirtual* pStore = Store();
    return pStore && pStore->VerifyDataStructure(questionnaire);
}

bool CDBData::SaveSemiOpenResponses(const std::vector<CSemiOpen*>& arrSemiOpen, const CQuestionnaire& questionnaire)
{
    CDBDataVirtual* pStore = Store();
    return pStore && pStore->SaveSemiOpenResponses(arrSemiOpen, questionnaire);
}

bool CDBData::UpgradeDataStructure()
{
    CDBDataVirtual* pStore = Store();
    return pStore && pStore->UpgradeDataStructure();
}

bool CDBData::ClearQuotaCategories()
{
    CDBDataVirtual* pStore = Store();
    return pStore && pStore->ClearQuotaCategories();
}

bool CDBData::UpdateQuotaCategories()
{
    CDBDataVirtual* pStore = Store();
    return pStore && pStore->UpdateQuotaCategories();
}

bool CDBData::ReadQuotaRuntimeValues()
{
    CDBDataVirtual* pStore = Store();
    return pStore && pStore->ReadQuotaRuntimeValues();
}

// Selects interviews by a set of GUIDs; the overload below takes a first and last interview id and
// keys its result by id. The bounds are passed on unchanged.
bool CDBData::GetInterviewQuotaCategories(const std::set<CGuid>& setGuids, std::map<CGuid, CContactCategory>& mapCategories)
{
    CDBDataVirtual* pStore = Store();
    return pStore && pStore->GetInterviewQuotaCategories(setGuids, mapCategories);
}

bool CDBData::GetInterviewQuotaCategories(LONG nFirst, LONG nLast, std::map<LONG, CContactCategory>& mapCategories)
{
    CDBDataVirtual* pStore = Store();
    return pStore && pStore->GetInterviewQuotaCategories(nFirst, nLast, mapCategories);
}

bool CDBData::FindDurationAndSpeedMedians(double& dDurationMedian, double& dSpeedMedian)
{
    CDBDataVirtual* pStore = Store();
    return pStore && pStore->FindDurationAndSpeedMedians(dDurationMedian, dSpeedMedian);
}

bool CDBData::FindOpposedStatementCoefficient(LONG nQuestionCode, LONG nLoopCount, const std::vector<LONG>& arrAnswerCodes,
                                              double& dCoefficient, LONG& nGroups)
{
    CDBDataVirtual* pStore = Store();
    return pStore && pStore->FindOpposedStatementCoefficient(nQuestionCode, nLoopCount, arrAnswerCodes, dCoefficient, nGroups);
}

bool CDBData::UpdateEncryptionData(const CQuestionnaire& questionnaire, bool bEncrypt, std::set<LONG> setPlain)
{
    // Encryption settings exist in the single store only. The cast gives null for the other store
    // and also for a missing one, so both cases return false here, without a log entry and without
    // setting an error text.
    auto* pSingle = dynamic_cast<CDBDataADOSingle*>(m_pImpl.get());
    if (!pSingle) return false;
    if (pSingle->UpdateEncryptionSettings(questionnaire, bEncrypt, std::move(setPlain))) return true;
    // Reached only when the store itself reports failure. The log may be absent, and the result is
    // false either way.
    if (CAppLog* pLog = GetAppLog())
        pLog->LogError(u"Failed to update encryption data for survey %s (ID %ld): %s", CSurveyTask::GetName(m_nSurveyId),
                       m_nSurveyId, pSingle->GetLastError());
    return false;
}

namespace {

// Used both for the check and for the filling. After a change of this value, a table of the old
// size no longer passes the check and is built again.
constexpr LONG kNumbersCount = 10000;
constexpr const char16_t* kNumbersOperation = u"CDBData::VerifyCreateNumbersTable";

// Keeps [Numbers] when it holds exactly 1..nCount, else builds it again.
void EnsureNumbersTable(CDbConnection& conn, LONG nCount)
{
    const CDbDialect& dialect = conn.GetDialect();
    // Quoting depends on the database, so both names go through the dialect before they are put
    // into SQL text.
    const CString strTable = dialect.QuoteIdentifier(CString(u"Numbers"));
    const CString strColumn = dialect.QuoteIdentifier(CString(u"Number"));
    auto pExists = conn.Prepare(dialect.TableExistsQuery());
    // Here the name is a bound value and not an identifier, so it is passed without quotes.
    pExists->BindText(0, std::u16string_view(u"Numbers"));
    pExists->Execute();
    const bool bExists = pExists->Fetch();
    // The statement is released before the table may be dropped, because an open cursor can block
    // or refuse such a change on some databases.
    pExists.reset();
    if (bExists) {
        CString strCheck;
        strCheck.Format(u"SELECT COUNT(*), MIN(%s), MAX(%s) FROM %s", strColumn, strColumn, strTable);
        auto pCheck = conn.Prepare(strCheck);
        pCheck->Execute();
        // The primary key keeps the numbers distinct, so 10000 integers with minimum 1 and maximum
        // 10000 leave no room for a gap. If 57 were missing, the count would be 9999 and the table
        // would be rebuilt. An empty table has a null minimum, which is tested before the value is
        // read.
        if (pCheck->Fetch() && !pCheck->IsNull(1) && pCheck->GetInt(0) == nCount && pCheck->GetInt(1) == 1 &&
            pCheck->GetInt(2) == nCount)
            return;
    }
    // Serves both remaining cases: a table with the wrong contents goes away, and a missing one is
    // no error.
    conn.Execute(dialect.DropTableIfExists(CString(u"Numbers")));
    CString strSql;
    // The key is more than an index: the check above relies on it to rule out duplicates.
    strSql.Format(u"CREATE TABLE %s (%s %s NOT NULL, CONSTRAINT %s PRIMARY KEY (%s))", strTable, strColumn,
                  dialect.ColumnType(DbColumnType::Int), dialect.QuoteIdentifier(CString(u"PK_Numbers")), strColumn);
    conn.Execute(strSql);
    // The recursion starts at 1 and adds a row while x is below the limit. With a limit of 3, the
    // 1 yields 2, the 2 yields 3, and 3<3 ends it, so the rows are 1, 2 and 3.
    strSql.Format(u"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM n WHERE x<%ld) INSERT INTO %s (%s) SELECT x FROM n",
                  nCount, strTable, strColumn);
    conn.Execute(strSql);
}

}  // namespace

bool CDBData::VerifyCreateNumbersTable(LONG nSurveyId)
{
    // Each configuration's database is checked once per process run, by one thread at a time.
    static std::mutex s_mutex;
    // Keyed by configuration and not by survey, so surveys that share a database configuration
    // share one check.
    static std::set<LONG> s_setVerified;
    // Held while connecting and building as well, so two threads cannot drop and create the table
    // at once. Other callers wait meanwhile, even for a configuration already verified.
    std::lock_guard lock(s_mutex);

    const auto pTask = CSurveyTask::GetObject(nSurveyId);
    // An unknown survey gets -1 and takes the same path as any other id, through the configuration
    // lookup below.
    const LONG nConfigurationId = pTask ? pTask->GetDatabaseConnectionConfigurationId() : -1;
    if (s_setVerified.count(nConfigurationId)) return true;

    CAppLog* pLog = GetAppLog();
    const auto pConfiguration = CDatabaseConnectionConfiguration::GetObject(nConfigurationId);
    if (!pConfiguration || pConfiguration->GetConnectionString().IsEmpty()) {
        if (pLog)
            pLog->LogError(u"[%s] Failed to connect to surveys database. No database connection configured.",
                           kNumbersOperation);
        return false;
    }
    CADOConnection connection;
    // The wait between attempts to open is taken from CDBDataADO, so this connection follows the
    // same setting.
    connection.SetOpenRetryWait(CDBDataADO::GetOpenRetryWait());
    CString strError;
    if (!connection.Open(pConfiguration->GetConnectionString(), strError,
                         static_cast<DWORD>(CSettings::GetDatabaseConnectionTimeout()))) {
        if (pLog) pLog->LogError(u"[%s] Failed to connect to surveys database. Error: %s", kNumbersOperation, strError);
        return false;
    }
    // Errors come as _com_error from the ADO layer or as CDBException from the database layer, and
    // each carries its source and text under different names. The last handler takes the rest, so
    // nothing thrown while the table is checked or built reaches the caller.
    try {
        EnsureNumbersTable(connection.GetConnection()->GetDbConnection(), kNumbersCount);
    } catch (const _com_error& e) {
        LogErrorId(IDS_LIST_STATEMENT_ERROR, kNumbersOperation, e.Source(), e.Description());
        return false;
    } catch (const CDBException& e) {
        LogErrorId(IDS_LIST_STATEMENT_ERROR, kNumbersOperation, e.m_strOrigin, e.m_strError);
        return false;
    } catch (...) {
        LogErrorId(IDS_UNKNOWN_ERROR_IN, kNumbersOperation);
        return false;
    }
    // Recorded only after success. A failed connection or statement leaves the configuration
    // unmarked, and the next call tries again.
    s_setVerified.insert(nConfigurationId);
    return true;
}
