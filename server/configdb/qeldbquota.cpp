// Survey quotas in the configuration database: the quota tree ([SurveysQuota], one row for the root and one
// per response at any depth, the question's fields repeated on its responses' rows), the allocations of
// its nodes to agents, the ranges of numeric responses, the survey's quota options, the mapping of contact
// categories to quota tokens and the running counts of the nodes.
//
// A tree is rewritten in one transaction, so that a failure keeps the stored tree whole. The batched
// writes of the configuration-database thread run with ten times the configured query time-out; their
// values (categories as bytes among them) are bound, never written into the statements.
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "infra/log/applog.h"
#include "infra/threads/readerwriterlock.h"
#include "model/contacts/contact.h"
#include "model/quota/quotaqel.h"
#include "model/settings/settings.h"
#include "model/tasks/surveytask.h"
#include "server/configdb/configdbtarget.h"
#include "server/configdb/configrecord.h"
#include "server/configdb/qeldbodbc.h"
#include "server/configdb/qrysurveysquota.h"
#include "server/configdb/qrysurveysquotaallocated.h"
#include "server/configdb/qrysurveysquotacategory.h"
#include "server/configdb/qrysurveysquotaoptions.h"
#include "tevcmn/quota.h"

namespace {

// The [Mode] value of allocations to Fexa agents; those to web agents carry CContact::MODE_WEB in
// the same column, and ReadAllocations tells the two apart by it.
constexpr LONG kModeFexa = 4;
// In characters, and the same figure as in the message of StoredText; the two must change
// together.
constexpr int kMaxText = 255;
// The bounds of a numeric response whose range row is missing.
constexpr double kNoRangeBound = -999999.99;
// A category-mapping batch is written once it holds this many categories, or more than this many rows.
constexpr int kCategoryBatchEntries = 50;
// Counts token rows to insert, not categories. The limit may be overshot, because a category is
// not split between batches.
constexpr int kCategoryBatchRows = 500;

// Raises the connection's query time-out to ten times the configured one for a batch, and puts the
// configured one back whatever the batch's outcome.
class CBatchQueryTimeout {
public:
    // Keeps a reference, so the database object must outlive the guard. Each batch method declares
    // it as a local before its first write.
    explicit CBatchQueryTimeout(CDatabase& database) : m_database(database)
    {
        m_database.SetQueryTimeout(GetConfigDbQueryTimeout() * 10);
    }
    // The configured value is read again here, so a setting changed during the batch takes effect
    // at its end.
    ~CBatchQueryTimeout() { m_database.SetQueryTimeout(GetConfigDbQueryTimeout()); }
    CBatchQueryTimeout(const CBatchQueryTimeout&) = delete;
    CBatchQueryTimeout& operator=(const CBatchQueryTimeout&) = delete;

private:
    CDatabase& m_database;
};

std::unique_ptr<CDbStatement> Prepare(CDatabase& database, const char16_t* pszSql)
{
    // The statements are written once with bracketed names, and the connection's dialect turns
    // them into what its backend takes.
    return database.GetConnection().Prepare(database.GetConnection().GetDialect().TranslateFragment(CString(pszSql)));
}

LONG NotNegative(LONG n)
{
    return n < 0 ? 0 : n;
}

// The text cut to what the column holds; a longer one is recorded on the debug log first.
CString StoredText(const CString& strText, const char16_t* pszWhat, LONG nToken, LONG nSurveyId)
{
    if (strText.GetLength() <= kMaxText) return strText;
    if (CAppLog* pLog = GetAppLog()) {
        // The survey is looked up for its name alone; when it is not registered the message shows
        // an empty name and the Id.
        auto pSurvey = CSurveyTask::GetObject(nSurveyId);
        pLog->LogDebug(1,
                       u"Problem when saving quota token %ld for survey %s (ID %ld) to database: %s length (=%ld) exceeds 255 "
                       u"characters - data was truncated.",
                       nToken, pSurvey ? pSurvey->GetName() : CString(), nSurveyId, pszWhat, LONG(strText.GetLength()));
    }
    // A caption of 300 characters, for example, is stored as its first 255, and the save goes on.
    return strText.Left(kMaxText);
}

template <class TLine>
void WriteCounts(CQrySurveysQuota& rs, const TLine& line)
{
    // One template serves the root and the responses, which share these getters. The same seven
    // counts are written again, in place, by SaveSurveyQuotaRunningCounts.
    rs.m_CompletedCount = line.GetCompletedCount();
    rs.m_IncompletedCount = line.GetIncompletedCount();
    rs.m_AppointmentCount = line.GetAppointmentCount();
    rs.m_AppointmentInQuotaCount = line.GetAppointmentInQuotaCount();
    rs.m_AvailableForTelephonyCount = line.GetAvailableForTelephonyCount();
    rs.m_AvailableForWebCount = line.GetAvailableForWebCount();
    rs.m_AvailableCount = line.GetAvailableCount();
}

// The seven stored counts of the current row; a negative count reads as 0.
void ReadCounts(const CQrySurveysQuota& rs, CQuotaLine& line)
{
    // A stored -1, for example, becomes 0, so that sums over the tree are not lowered by it.
    line.SetCompletedCount(NotNegative(rs.m_CompletedCount));
    line.SetIncompletedCount(NotNegative(rs.m_IncompletedCount));
    line.SetAppointmentCount(NotNegative(rs.m_AppointmentCount));
    line.SetAppointmentInQuotaCount(NotNegative(rs.m_AppointmentInQuotaCount));
    line.SetAvailableForTelephonyCount(NotNegative(rs.m_AvailableForTelephonyCount));
    line.SetAvailableForWebCount(NotNegative(rs.m_AvailableForWebCount));
    line.SetAvailableCount(NotNegative(rs.m_AvailableCount));
}

// Takes the allocation rows of the current quota row's token into the line. Rows of lower tokens (of
// quota rows that were skipped) are passed over, so that they never hold back later rows.
void ReadAllocations(CQrySurveysQuotaAllocated& rsAllocated, LONG nToken, CQuotaLine& line)
{
    while (!rsAllocated.IsEOF() && rsAllocated.m_QuotaToken < nToken) rsAllocated.MoveNext();
    // Works as a merge of two sets sorted by ascending token. With allocation tokens 3, 3, 5, the
    // quota row 3 takes two rows and stops at 5, which stays current until quota row 5 asks for
    // it. Both sets must therefore keep the same sort.
    for (; !rsAllocated.IsEOF() && rsAllocated.m_QuotaToken == nToken; rsAllocated.MoveNext()) {
        auto pAllocation = std::make_shared<CQuotaAllocation>();
        // The type column decides which of the two stored targets counts; the other one is left
        // unread. The minimum and the maximum are decided separately, so one may be a percentage
        // and the other a count.
        if (rsAllocated.m_MinimumTargetType == QUOTA_TARGET_PERCENTAGE)
            pAllocation->SetMinimumTargetPercentage(rsAllocated.m_MinimumTargetPercentage);
        else
            pAllocation->SetMinimumTargetCount(rsAllocated.m_MinimumTargetCount);
        if (rsAllocated.m_MaximumTargetType == QUOTA_TARGET_PERCENTAGE)
            pAllocation->SetMaximumTargetPercentage(rsAllocated.m_MaximumTargetPercentage);
        else
            pAllocation->SetMaximumTargetCount(static_cast<LONG>(rsAllocated.m_MaximumTargetCount));
        pAllocation->SetCompletedCount(NotNegative(rsAllocated.m_CompletedCount));
        pAllocation->SetIncompletedCount(NotNegative(rsAllocated.m_IncompletedCount));
        // The mode picks the agent list the allocation goes to. A row with another mode is passed
        // over without effect.
        if (rsAllocated.m_Mode == kModeFexa)
            line.SetAllocationForFexaAgent(rsAllocated.m_AgentId, pAllocation);
        else if (rsAllocated.m_Mode == CContact::MODE_WEB)
            line.SetAllocationForWebAgent(rsAllocated.m_AgentId, pAllocation);
    }
}

// The first question of the set with the code; null when there is none.
CQuotaQuestion* FindQuestionByCode(const CQuotaQuestionSet& set, LONG nCode)
{
    for (int i = 0; i < set.GetQuestionCount(); ++i) {
        // Null entries are skipped, so a gap in the set does not end the search.
        CQuotaQuestion* pQuestion = set.GetQuestion(i);
        if (pQuestion && pQuestion->GetCodeQuestion() == nCode) return pQuestion;
    }
    return nullptr;
}

}  // namespace

// ---- The quota tree -------------------------------------------------------------------------------------

bool CQelDbODBC::SaveSurveyQuota(LONG nSurveyId, const CQuota& quota)
{
    if (!CheckConnection()) return false;
    // Held until the method returns, so that two saves of quota trees through this object cannot
    // interleave their deletes and inserts.
    CSingleLock lock(&m_csSurveyQuota, TRUE);
    try {
        RunInTransaction(m_database, [&] {
            CString strSql;
            // The three tables are emptied together because their rows refer to one another by
            // token. The survey's options row is not among them: SaveSurveyQuotaSettings updates
            // it in place.
            for (const char16_t* pszTable : {u"SurveysQuota", u"SurveysQuotaNumeric", u"SurveysQuotaAllocated"}) {
                strSql.Format(u"DELETE FROM [%s] WHERE [SurveyId]=%ld", pszTable, nSurveyId);
                m_database.ExecuteSQL(m_database.GetConnection().GetDialect().TranslateFragment(strSql));
            }
            CQrySurveysQuota rs(&m_database);
            // A condition that no row meets: the set opens empty and serves just to add rows,
            // without reading any. The allocations are opened the same way.
            rs.m_strFilter = u"(1=0)";
            rs.Open();
            CQrySurveysQuotaAllocated rsAllocated(&m_database);
            rsAllocated.m_strFilter = u"(1=0)";
            rsAllocated.Open();

            rs.AddNew();
            rs.m_SurveyId = nSurveyId;
            // Token 0 with parent -1 marks the root. GetSurveyQuota refuses a tree whose first row
            // does not carry this pair, and the top-level responses name 0 as their parent.
            rs.m_QuotaToken = 0;
            rs.m_QuotaParentToken = -1;
            // The root has neither question nor response, so these fields hold -1 or empty text
            // rather than being left unset.
            rs.m_QuestionId = -1;
            rs.m_QuestionType = -1;
            rs.m_QuestionShortcut.Empty();
            rs.m_QuestionImport.Empty();
            rs.m_QuestionImportType = -1;
            rs.m_QuestionClosedImportType = -1;
            rs.m_ResponseId = -1;
            rs.m_ResponseText.Empty();
            rs.m_MinimumTargetCount = quota.GetMinimumTarget();
            rs.m_MinimumTargetPercentage = 100;
            rs.m_MinimumTargetType = quota.GetMinimumTargetType();
            rs.m_MaximumTargetCount = quota.GetMaximumTargetCount();
            rs.m_MaximumTargetPercentage = quota.GetMaximumTargetPercentage();
            rs.m_MaximumTargetType = quota.GetMaximumTargetType();
            rs.m_Priority = -1;
            rs.m_AllowOverQuota = 0;
            WriteCounts(rs, quota);
            rs.m_AllocatedForFexaMinimumCount = quota.GetAllocatedForFexaMinimumCount();
            rs.m_AllocatedForFexaMaximumCount = quota.GetAllocatedForFexaMaximumCount();
            rs.m_AllocatedForWebMinimumCount = quota.GetAllocatedForWebMinimumCount();
            rs.m_AllocatedForWebMaximumCount = quota.GetAllocatedForWebMaximumCount();
            rs.Update();
            // The root's allocations go under token 0, the same token as its row, once per mode.
            SaveSurveyQuotaAllocated(nSurveyId, kModeFexa, rsAllocated, 0, quota.GetAllocationForFexa());
            SaveSurveyQuotaAllocated(nSurveyId, CContact::MODE_WEB, rsAllocated, 0, quota.GetAllocationForWeb());

            // Top-level responses get the root's token as parent; each call then stores the whole
            // branch below its response. Questions have no row of their own, so a question without
            // responses leaves no trace in the table.
            for (int q = 0; q < quota.GetQuestionCount(); ++q) {
                const CQuotaQuestion* pQuestion = quota.GetQuestion(q);
                for (int r = 0; pQuestion && r < pQuestion->GetResponseCount(); ++r)
                    SaveSurveyQuota_ProcessQuotaResponse(nSurveyId, rs, rsAllocated, 0, pQuestion, pQuestion->GetResponse(r));
            }
            rs.Close();
            rsAllocated.Close();
            // The settings save catches its own errors and answers false. Throwing turns that
            // answer back into a failure of the transaction, so that a new tree is not committed
            // without its options.
            if (!SaveSurveyQuotaSettings(nSurveyId, quota)) throw CReportedFailure();
        });
        return true;
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"SaveSurveyQuota"));
        return false;
    }
}

bool CQelDbODBC::SaveSurveyQuota_ProcessQuotaResponse(LONG nSurveyId, CQrySurveysQuota& rs, CQrySurveysQuotaAllocated& rsAllocated,
                                                      LONG nOwnerToken, const CQuotaQuestion* pQuestion,
                                                      const CQuotaResponse* pResponse)
{
    // A missing question or response ends just this branch: the callers go on with the next
    // response and do not look at the result.
    if (!pQuestion || !pResponse) return false;
    const LONG nToken = pResponse->GetToken();
    rs.AddNew();
    rs.m_SurveyId = nSurveyId;
    rs.m_QuotaToken = nToken;
    rs.m_QuotaParentToken = nOwnerToken;
    // The question's fields are repeated on each of its responses' rows; GetSurveyQuota rebuilds
    // the question from the first of these rows it meets.
    rs.m_QuestionId = pQuestion->GetCodeQuestion();
    rs.m_QuestionType = pQuestion->GetQuestionType();
    rs.m_QuestionShortcut = StoredText(pQuestion->GetQuestionShortcut(), u"question shortcut", nToken, nSurveyId);
    rs.m_QuestionImport = StoredText(pQuestion->GetQuestionImport(), u"question import", nToken, nSurveyId);
    // The name of a group and the caption of a plain response share one column. On reading, the
    // response code tells which of the two it is.
    if (pResponse->GetKind() == CQuotaResponse::Group)
        rs.m_ResponseText =
            StoredText(static_cast<const CQuotaResponseGroup*>(pResponse)->GetName(), u"group name", nToken, nSurveyId);
    else
        rs.m_ResponseText = StoredText(pResponse->GetResponseShortCaption(), u"response short caption", nToken, nSurveyId);
    rs.m_QuestionImportType = pQuestion->GetQuestionImportType();
    rs.m_QuestionClosedImportType = pQuestion->GetQuestionClosedImportType();
    rs.m_ResponseId = pResponse->GetCodeResponse();
    // A range has no columns in the tree table; it goes to its own table under survey, token and
    // response code, the three values by which GetSurveyQuota looks it up.
    if (pResponse->GetKind() == CQuotaResponse::Numeric) {
        const auto* pNumeric = static_cast<const CQuotaResponseNumeric*>(pResponse);
        std::unique_ptr<CDbStatement> pInsert = Prepare(
            m_database, u"INSERT INTO [SurveysQuotaNumeric] ([SurveyId],[QuotaToken],[ResponseId],[Minimum],[Maximum]) VALUES (?,?,?,?,?)");
        pInsert->BindInt(0, nSurveyId);
        pInsert->BindInt(1, nToken);
        pInsert->BindInt(2, pResponse->GetCodeResponse());
        pInsert->BindDouble(3, pNumeric->GetRangeMin());
        pInsert->BindDouble(4, pNumeric->GetRangeMax());
        pInsert->Execute();
    }
    rs.m_MinimumTargetCount = pResponse->GetMinimumTargetCount();
    rs.m_MinimumTargetPercentage = pResponse->GetMinimumTargetPercentage();
    rs.m_MinimumTargetType = pResponse->GetMinimumTargetType();
    rs.m_MaximumTargetCount = pResponse->GetMaximumTargetCount();
    rs.m_MaximumTargetPercentage = pResponse->GetMaximumTargetPercentage();
    rs.m_MaximumTargetType = pResponse->GetMaximumTargetType();
    rs.m_Priority = pResponse->GetPriority();
    rs.m_AllowOverQuota = pResponse->GetAllowOverQuota();
    WriteCounts(rs, *pResponse);
    // The row must be finished here: the recursive calls below add their rows through the same
    // record set.
    rs.Update();
    if (pResponse->GetCodeResponse() == QUOTA_RESPONSE_GROUP_CODE) {
        // A binding's 32-bit member holds NULL as the lowest number, so a group's code is written apart.
        std::unique_ptr<CDbStatement> pCode =
            Prepare(m_database, u"UPDATE [SurveysQuota] SET [ResponseId]=? WHERE [SurveyId]=? AND [QuotaToken]=?");
        // Placed after the row's Update, since this statement changes a row that has to exist
        // already.
        pCode->BindInt(0, QUOTA_RESPONSE_GROUP_CODE);
        pCode->BindInt(1, nSurveyId);
        pCode->BindInt(2, nToken);
        pCode->Execute();
    }
    // Written before the branch below is entered, for both modes and under the response's own
    // token.
    SaveSurveyQuotaAllocated(nSurveyId, kModeFexa, rsAllocated, nToken, pResponse->GetAllocationForFexa());
    SaveSurveyQuotaAllocated(nSurveyId, CContact::MODE_WEB, rsAllocated, nToken, pResponse->GetAllocationForWeb());

    // A group's members repeat the question of the group.
    for (int r = 0; r < pResponse->CQuotaResponseSet::GetResponseCount(); ++r)
        SaveSurveyQuota_ProcessQuotaResponse(nSurveyId, rs, rsAllocated, nToken, pQuestion, pResponse->GetResponse(r));
    // Nested questions bring their own code but hang on the same parent token. If response 3 holds
    // a question with responses 4 and 5, both rows name parent 3 and carry the nested question's
    // code.
    for (int q = 0; q < pResponse->GetQuestionCount(); ++q) {
        const CQuotaQuestion* pNested = pResponse->GetQuestion(q);
        for (int r = 0; pNested && r < pNested->GetResponseCount(); ++r)
            SaveSurveyQuota_ProcessQuotaResponse(nSurveyId, rs, rsAllocated, nToken, pNested, pNested->GetResponse(r));
    }
    return true;
}

bool CQelDbODBC::SaveSurveyQuotaAllocated(LONG nSurveyId, LONG nMode, CQrySurveysQuotaAllocated& rs, LONG nToken,
                                          const CQuotaAllocationMap& allocations)
{
    try {
        for (const auto& [nAgentId, pAllocation] : allocations) {
            rs.AddNew();
            rs.m_SurveyId = nSurveyId;
            rs.m_QuotaToken = nToken;
            rs.m_AgentId = nAgentId;
            rs.m_Mode = nMode;
            // An agent entered without an allocation still gets a row: this empty one supplies the
            // values, and both target types are written as percentages.
            const CQuotaAllocation empty;
            const bool bHeld = pAllocation != nullptr;
            const CQuotaAllocation& allocation = bHeld ? *pAllocation : empty;
            rs.m_MinimumTargetCount = allocation.GetMinimumTargetCount();
            rs.m_MinimumTargetPercentage = allocation.GetMinimumTargetPercentage();
            rs.m_MinimumTargetType = !bHeld || allocation.IsMinimumTargetPercentage() ? QUOTA_TARGET_PERCENTAGE : QUOTA_TARGET_COUNT;
            rs.m_MaximumTargetCount = allocation.GetMaximumTargetCount();
            rs.m_MaximumTargetPercentage = allocation.GetMaximumTargetPercentage();
            rs.m_MaximumTargetType = !bHeld || allocation.IsMaximumTargetPercentage() ? QUOTA_TARGET_PERCENTAGE : QUOTA_TARGET_COUNT;
            rs.m_CompletedCount = allocation.GetCompletedCount();
            rs.m_IncompletedCount = allocation.GetIncompletedCount();
            rs.Update();
        }
        return true;
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"SaveSurveyQuotaAllocated"));
        return false;
    }
}

bool CQelDbODBC::SaveSurveyQuotaSettings(LONG nSurveyId, const CQuota& quota)
{
    if (!CheckConnection()) return false;
    try {
        CQrySurveysQuotaOptions rs(&m_database);
        // The survey has at most one row to change: it is edited when found and added otherwise,
        // so the method works both for a new survey and for one whose tree has just been
        // rewritten.
        rs.m_strFilter.Format(u"[SurveyId]=%ld", nSurveyId);
        rs.Open();
        if (rs.IsEOF()) {
            rs.AddNew();
            rs.m_SurveyId = nSurveyId;
        } else {
            rs.Edit();
        }
        // The counterpart of GetSurveyQuotaSettings: a field added here must be read there too, or
        // it is lost at the next load.
        rs.m_QuotaTreeRevisionNumber = quota.GetTreeRevisionNumber();
        rs.m_UseInInterviewData = quota.IsIncludeRunning() ? TRUE : FALSE;
        rs.m_SingleTarget = quota.IsSingleTarget() ? TRUE : FALSE;
        rs.m_ShowQuotaInTevraClient = quota.IsShowQuotaInTevraClient() ? TRUE : FALSE;
        rs.m_InterviewQuotaType = quota.GetInterviewQuotaType();
        rs.m_QuotaSaveCounts = quota.IsSaveRunningCounts() ? TRUE : FALSE;
        rs.m_DefaultAllowOverQuota = quota.GetDefaultAllowOverQuota();
        rs.Update();
        rs.Close();
        return true;
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"SaveSurveyQuotaSettings"));
        return false;
    }
}

// Rebuilds the tree in one pass over the rows: each row finds its container through its parent's
// token, the response is built and filled, then added to the quota. Totals and states are worked
// out once at the end. The quota is expected to come in empty, as its old responses are not
// removed.
bool CQelDbODBC::GetSurveyQuota(LONG nSurveyId, CQuota& quota)
{
    if (!CheckConnection()) return false;
    try {
        CQrySurveysQuota rs(&m_database);
        rs.m_strFilter.Format(u"[SurveyId]=%ld", nSurveyId);
        // Ascending tokens put the root first and keep step with the allocations. They also mean
        // that a parent needs a lower token than its children: a row that comes before its parent
        // is skipped.
        rs.m_strSort = u"[QuotaToken] ASC";
        rs.Open();
        // A survey without a stored tree, or without a proper root row, ends here with false and
        // without a log entry; the quota has not been touched yet.
        if (rs.IsEOF() || rs.m_QuotaToken != 0 || rs.m_QuotaParentToken != -1) return false;
        CQrySurveysQuotaAllocated rsAllocated(&m_database);
        // Filter and sort are taken over as they are, because ReadAllocations relies on both sets
        // running through the same survey in the same order.
        rsAllocated.m_strFilter = rs.m_strFilter;
        rsAllocated.m_strSort = rs.m_strSort;
        rsAllocated.Open();

        // Holds back recalculation while responses are added one at a time, when the tree is still
        // incomplete. Both locks have to be lifted on every way out from here, which is why the
        // handler below lifts them too.
        quota.SetUpdateCountsAndPercentagesLocked(true);
        quota.SetUpdateStateLocked(true);
        quota.SetMinimumTarget(rs.m_MinimumTargetCount);
        // Three cases, as the type may be neither percentage nor count: the maximum is then set
        // empty rather than to a stored number.
        if (rs.m_MaximumTargetType == QUOTA_TARGET_PERCENTAGE)
            quota.SetMaximumTargetPercentage(rs.m_MaximumTargetPercentage);
        else if (rs.m_MaximumTargetType == QUOTA_TARGET_COUNT)
            quota.SetMaximumTargetCount(rs.m_MaximumTargetCount);
        else
            quota.SetMaximumTargetEmpty();
        ReadCounts(rs, quota);
        // Takes the root's allocations first, which moves the allocation set on to the tokens of
        // the responses.
        ReadAllocations(rsAllocated, 0, quota);

        // Leads from a token stored in the table to the token the quota returned for the response,
        // should the two differ. The root is entered from the start as 0 to 0.
        std::map<LONG, int> mapTokens{{0, 0}};
        LONG nPreviousParent = 0;
        LONG nPreviousQuestion = -1;
        int nContainerToken = 0;
        std::unique_ptr<CDbStatement> pRange;
        for (rs.MoveNext(); !rs.IsEOF(); rs.MoveNext()) {
            // The container is looked up again just when parent or question changes. Neighbouring
            // responses of one question, such as tokens 1, 2 and 3 under parent 0, go straight
            // into the container found for the first of them.
            if (rs.m_QuotaParentToken != nPreviousParent || rs.m_QuestionId != nPreviousQuestion) {
                const auto it = mapTokens.find(rs.m_QuotaParentToken);
                // A row whose parent was not taken is skipped. Its own token then stays out of the
                // map, so the rows below it are skipped in turn. The previous parent and question
                // keep their values, which still match the current container.
                if (it == mapTokens.end()) continue;
                const int nParent = it->second;
                CQuotaResponse* pParentResponse = nullptr;
                if (nParent != 0) {
                    // Resolved anew from the token for each change of container, so no pointer
                    // into the tree is carried from one row to the next.
                    pParentResponse = quota.FindResponse(nParent);
                    if (!pParentResponse) continue;
                }
                // The members of a group repeat the group's question, so they go into the group
                // itself; looking for the question here would create it a second time below the
                // group.
                if (pParentResponse && pParentResponse->GetKind() == CQuotaResponse::Group) {
                    nContainerToken = nParent;
                } else {
                    // The root and a response can both hold questions, so the search runs on their
                    // common base.
                    const CQuotaQuestionSet& container = pParentResponse ? static_cast<const CQuotaQuestionSet&>(*pParentResponse)
                                                                         : static_cast<const CQuotaQuestionSet&>(quota);
                    // The question may be there already although the previous row belonged to
                    // another one: with tokens 1 and 3 for question A and 2 for question B, row 3
                    // has to return to A.
                    CQuotaQuestion* pQuestion = FindQuestionByCode(container, rs.m_QuestionId);
                    if (pQuestion) {
                        nContainerToken = pQuestion->GetToken();
                    } else {
                        auto pNew = std::make_unique<CQuotaQuestion>();
                        pNew->SetCodeQuestion(rs.m_QuestionId);
                        pNew->SetQuestionType(rs.m_QuestionType);
                        pNew->SetQuestionShortcut(rs.m_QuestionShortcut);
                        pNew->SetQuestionImport(rs.m_QuestionImport);
                        pNew->SetQuestionImportType(static_cast<SHORT>(rs.m_QuestionImportType));
                        pNew->SetQuestionClosedImportType(static_cast<SHORT>(rs.m_QuestionClosedImportType));
                        // The quota takes ownership of the question and returns its token, which
                        // becomes the container for this row and those that follow.
                        nContainerToken = quota.AddQuestion(nParent, std::move(pNew));
                    }
                }
            }

            std::unique_ptr<CQuotaResponse> pResponse;
            // Tested before the question type, because a group inside a numeric question repeats
            // that question's type but has no range.
            if (rs.m_ResponseId == QUOTA_RESPONSE_GROUP_CODE) {
                auto pGroup = std::make_unique<CQuotaResponseGroup>();
                pGroup->SetName(rs.m_ResponseText);
                pResponse = std::move(pGroup);
            } else if (rs.m_QuestionType == QUOTA_QUESTION_TYPE_NUMERIC) {
                auto pNumeric = std::make_unique<CQuotaResponseNumeric>();
                // Prepared at the first numeric response and used again for later ones; a tree
                // without numeric questions does not run this query.
                if (!pRange)
                    pRange = Prepare(m_database, u"SELECT [Minimum],[Maximum] FROM [SurveysQuotaNumeric] WHERE [SurveyId]=? AND "
                                                 u"[QuotaToken]=? AND [ResponseId]=?");
                pRange->BindInt(0, rs.m_SurveyId);
                pRange->BindInt(1, rs.m_QuotaToken);
                pRange->BindInt(2, rs.m_ResponseId);
                pRange->Execute();
                // Without a range row both bounds get the same substitute value and the response
                // is still added.
                const bool bRange = pRange->Fetch();
                pNumeric->SetRangeMin(bRange ? pRange->GetDouble(0) : kNoRangeBound);
                pNumeric->SetRangeMax(bRange ? pRange->GetDouble(1) : kNoRangeBound);
                // Reads any further rows to the end, so that the statement is finished before it
                // is bound and executed for the next response.
                while (bRange && pRange->Fetch()) {}
                pResponse = std::move(pNumeric);
            } else {
                pResponse = std::make_unique<CQuotaResponse>();
            }
            pResponse->SetCodeResponse(rs.m_ResponseId);
            pResponse->SetResponseShortCaption(rs.m_ResponseText);
            // As for the root, a type that is neither percentage nor count leaves the target
            // empty. The minimum of the root, in contrast, is taken from its count column without
            // looking at the type.
            if (rs.m_MinimumTargetType == QUOTA_TARGET_PERCENTAGE)
                pResponse->SetMinimumTargetPercentage(rs.m_MinimumTargetPercentage);
            else if (rs.m_MinimumTargetType == QUOTA_TARGET_COUNT)
                pResponse->SetMinimumTargetCount(rs.m_MinimumTargetCount);
            else
                pResponse->SetMinimumTargetEmpty();
            if (rs.m_MaximumTargetType == QUOTA_TARGET_PERCENTAGE)
                pResponse->SetMaximumTargetPercentage(rs.m_MaximumTargetPercentage);
            else if (rs.m_MaximumTargetType == QUOTA_TARGET_COUNT)
                pResponse->SetMaximumTargetCount(rs.m_MaximumTargetCount);
            else
                pResponse->SetMaximumTargetEmpty();
            pResponse->SetPriority(static_cast<SHORT>(rs.m_Priority));
            pResponse->SetAllowOverQuota(rs.m_AllowOverQuota);
            ReadCounts(rs, *pResponse);
            // Called with the stored token, by which the allocation rows are sorted, and for each
            // row that is taken, in order.
            ReadAllocations(rsAllocated, rs.m_QuotaToken, *pResponse);
            // Gives the response its stored token before it is added, so that category mappings
            // and running counts, which refer to nodes by token, can find it.
            pResponse->SetToken(rs.m_QuotaToken);
            const int nToken = quota.AddResponse(nContainerToken, std::move(pResponse), true);
            // A negative result means that the response was not added; it stays out of the map,
            // and its children are skipped like those of a missing parent.
            if (nToken >= 0) mapTokens[rs.m_QuotaToken] = nToken;
            // Set just for rows that reached this point, so that the pair describes the container
            // in use and not a row that was passed over.
            nPreviousParent = rs.m_QuotaParentToken;
            nPreviousQuestion = rs.m_QuestionId;
        }
        rs.Close();
        rsAllocated.Close();
        GetSurveyQuotaSettings(nSurveyId, quota);
        // Lifted before the two calls below, which do the work that was held back, now over the
        // complete tree.
        quota.SetUpdateCountsAndPercentagesLocked(false);
        quota.SetUpdateStateLocked(false);
        quota.UpdateCountsAndPercentages();
        quota.LineStateVerifyForTokens({}, true);
        return true;
    } catch (...) {
        // An error may strike before the locks were set or after they were lifted; clearing them
        // again does no harm. The quota may be half filled at this point, so the caller must not
        // use it after false.
        quota.SetUpdateCountsAndPercentagesLocked(false);
        quota.SetUpdateStateLocked(false);
        LogCaughtError(QelDbOperationName(u"GetSurveyQuota"));
        return false;
    }
}

bool CQelDbODBC::GetSurveyQuotaSettings(LONG nSurveyId, CQuota& quota)
{
    try {
        CQrySurveysQuotaOptions rs(&m_database);
        rs.m_strFilter.Format(u"[SurveyId]=%ld", nSurveyId);
        rs.m_strSort = u"[SurveyId]";
        rs.Open();
        // A survey without an options row is no error: the quota keeps the options it came with,
        // and the result is true.
        if (!rs.IsEOF()) {
            quota.SetTreeRevisionNumber(rs.m_QuotaTreeRevisionNumber);
            quota.SetIncludeRunning(rs.m_UseInInterviewData != FALSE);
            quota.SetSingleTarget(rs.m_SingleTarget != FALSE);
            quota.SetShowQuotaInTevraClient(rs.m_ShowQuotaInTevraClient != FALSE);
            quota.SetInterviewQuotaType(rs.m_InterviewQuotaType);
            quota.SetSaveRunningCounts(rs.m_QuotaSaveCounts != FALSE);
            quota.SetDefaultAllowOverQuota(rs.m_DefaultAllowOverQuota);
        }
        rs.Close();
        return true;
    } catch (...) {
        ReportCaughtError(QelDbOperationName(u"GetSurveyQuotaSettings"));
        return false;
    }
}

// ---- Category mappings and running counts ---------------------------------------------------------------

bool CQelDbODBC::SaveSurveyQuotaCategoryMapping(const CQuotaCategoryMappingSet& mappings)
{
    if (!CheckConnection()) return false;
    // With nothing to store, neither the time-out nor a transaction is touched.
    if (mappings.empty()) return true;
    const CString strOperation = QelDbOperationName(u"SaveSurveyQuotaCategoryMapping");
    CBatchQueryTimeout timeout(m_database);
    // Holds pointers into the caller's set, which must stay unchanged until the method returns.
    std::vector<const CQuotaCategoryMapping*> batch;
    int nRows = 0;
    size_t nDone = 0;
    for (const CQuotaCategoryMapping& mapping : mappings) {
        batch.push_back(&mapping);
        // The size of the token list is added, as each token becomes one row.
        nRows += static_cast<int>(std::get<2>(mapping).size());
        ++nDone;
        // Goes on collecting until a limit is met or the set ends. With 20 categories of 30 tokens
        // each, the 17th brings the rows to 510, above 500, and these 17 are written; the last 3
        // follow because the set is exhausted. Exactly 500 rows would still wait for more.
        if (static_cast<int>(batch.size()) < kCategoryBatchEntries && nRows <= kCategoryBatchRows && nDone < mappings.size())
            continue;
        // A batch is kept or dropped whole; a failed one is reported and the next goes on.
        try {
            RunInTransaction(m_database, [&] {
                // Each category's old rows go before its new ones are inserted, so the new token
                // list replaces the old one. A category with an empty token list is thereby just
                // removed.
                std::unique_ptr<CDbStatement> pDelete =
                    Prepare(m_database, u"DELETE FROM [SurveysQuotaCategory] WHERE [SurveyId]=? AND [QuotaCategory]=?");
                std::unique_ptr<CDbStatement> pInsert;
                for (const CQuotaCategoryMapping* pMapping : batch) {
                    const auto& [nSurveyId, category, tokens] = *pMapping;
                    pDelete->BindInt(0, nSurveyId);
                    // The category is bound as raw bytes; an empty one is passed with length 0 and
                    // its size is not asked for.
                    pDelete->BindBlob(1, category.GetData(), category.IsEmpty() ? 0 : static_cast<size_t>(category.GetSize()));
                    pDelete->Execute();
                    for (int nToken : tokens) {
                        // Prepared at the first token, so a batch that just removes categories
                        // does not need it. Both statements live no longer than their transaction.
                        if (!pInsert)
                            pInsert = Prepare(m_database, u"INSERT INTO [SurveysQuotaCategory]([SurveyId],[QuotaCategory],[QuotaToken]) "
                                                          u"VALUES (?,?,?)");
                        pInsert->BindInt(0, nSurveyId);
                        pInsert->BindBlob(1, category.GetData(), category.IsEmpty() ? 0 : static_cast<size_t>(category.GetSize()));
                        pInsert->BindInt(2, nToken);
                        pInsert->Execute();
                    }
                }
            });
        } catch (...) {
            LogCaughtError(strOperation);
        }
        // Cleared after a failure as well, so that a batch that could not be written is not tried
        // again with the next one.
        batch.clear();
        nRows = 0;
    }
    // True means that all batches were tried, not that they were stored: failures show on the log
    // alone.
    return true;
}

bool CQelDbODBC::SaveSurveyQuotaRunningCounts(const CQuotaRunningCountSet& counts)
{
    // Asked before the connection is tested, so that an empty set succeeds even without a
    // database.
    if (counts.empty()) return true;
    if (!CheckConnection()) return false;
    CBatchQueryTimeout timeout(m_database);
    try {
        // The counts are taken under each survey's quota lock, then written in place: only existing rows
        // change, and a pair without a row changes nothing.
        struct CRow {
            LONG nSurveyId;
            LONG nToken;
            // In the order of the SET list further down, since the values are bound by position:
            // the first is the completed count, the last the available count.
            LONG arrCounts[7];
        };
        std::vector<CRow> rows;
        const DWORD dwLockTimeout = static_cast<DWORD>(CSettings::GetObjectLockTimeout());
        for (const auto& [nSurveyId, nToken] : counts) {
            auto pSurvey = CSurveyTask::GetObject(nSurveyId);
            // Nodes whose survey, quota or response is gone are left out without an error, and the
            // others are still saved.
            if (!pSurvey) continue;
            // The lock is held for one node at a time and released at the end of each pass, so no
            // survey is locked while the database works. When it is not obtained within the
            // time-out, the node is skipped and its row keeps the counts stored before.
            CReadLockGuard guard(pSurvey->GetQuotaLock(), true, dwLockTimeout);
            if (!guard.IsLocked()) continue;
            std::shared_ptr<CQuota> pQuota = pSurvey->GetQuota();
            if (!pQuota) continue;
            // Token 0 stands for the root, which is the quota itself and not one of its responses.
            const CQuotaLine* pLine = nToken == 0 ? static_cast<const CQuotaLine*>(pQuota.get()) : pQuota->FindResponse(nToken);
            if (!pLine) continue;
            rows.push_back({nSurveyId, nToken,
                            {pLine->GetCompletedCount(), pLine->GetIncompletedCount(), pLine->GetAppointmentCount(),
                             pLine->GetAppointmentInQuotaCount(), pLine->GetAvailableForTelephonyCount(),
                             pLine->GetAvailableForWebCount(), pLine->GetAvailableCount()}});
        }
        if (rows.empty()) return true;
        // All rows collected go into one transaction: the update of the counts is kept for all of
        // them or for none.
        RunInTransaction(m_database, [&] {
            std::unique_ptr<CDbStatement> pUpdate = Prepare(
                m_database, u"UPDATE [SurveysQuota] SET [CompletedCount]=?,[IncompletedCount]=?,[AppointmentCount]=?,"
                            u"[AppointmentInQuotaCount]=?,[AvailableForTelephonyCount]=?,[AvailableForWebCount]=?,"
                            u"[AvailableCount]=? WHERE [SurveyId]=? AND [QuotaToken]=?");
            for (const CRow& row : rows) {
                // Positions 0 to 6 take the counts; 7 and 8 are the survey and the token of the
                // WHERE clause.
                for (int i = 0; i < 7; ++i) pUpdate->BindInt(i, row.arrCounts[i]);
                pUpdate->BindInt(7, row.nSurveyId);
                pUpdate->BindInt(8, row.nToken);
                pUpdate->Execute();
            }
        });
        return true;
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"SaveSurveyQuotaRunningCounts"));
        return false;
    }
}

bool CQelDbODBC::GetSurveyQuotaCategoryMapping(LONG nSurveyId, int nCategoryLength, CQuotaCategoryMap& map)
{
    if (!m_bConnected || !m_database.IsOpen()) return false;
    try {
        CQrySurveysQuotaCategory rs(&m_database);
        rs.m_strFilter.Format(u"[SurveyId]=%ld", nSurveyId);
        // The rows keep no order of a category's tokens: ascending, so that a read is the same on every backend.
        rs.m_strSort = u"[QuotaCategory],[QuotaToken]";
        // One pass from start to end without changes is all the loop needs, so the simplest kind
        // of set is asked for.
        rs.Open(CRecordset::forwardOnly, nullptr, CRecordset::readOnly);
        std::vector<int>* pTokens = nullptr;
        std::vector<BYTE> arrPrevious;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            // A category of another length than the caller expects is left out; with a length of
            // 4, for example, rows of 3 or 5 bytes are ignored.
            if (static_cast<int>(rs.m_QuotaCategory.size()) != nCategoryLength) continue;
            // The sort puts the rows of one category next to each other, so the map is searched
            // once per category. Rows (A,1), (A,4), (B,2) lead to two look-ups and the lists 1, 4
            // and 2.
            if (!pTokens || rs.m_QuotaCategory != arrPrevious) {
                CContactCategory category;
                category.SetBytes(rs.m_QuotaCategory.data(), rs.m_QuotaCategory.size());
                // Creates the list when the category is new to the map. Entries the caller's map
                // already holds are added to, not replaced, so a fresh map is needed for a clean
                // read.
                pTokens = &map[category];
                arrPrevious = rs.m_QuotaCategory;
            }
            pTokens->push_back(rs.m_QuotaToken);
        }
        rs.Close();
        return true;
    } catch (...) {
        ReportCaughtError(QelDbOperationName(u"GetSurveyQuotaCategoryMapping"));
        return false;
    }
}

void CQelDbODBC::DeleteSurveyQuotaCategoryMapping(LONG nSurveyId)
{
    CString strSql;
    // Removes the mappings of the whole survey, whatever the category; the quota tree and its
    // options stay as they are.
    strSql.Format(u"DELETE FROM [SurveysQuotaCategory] WHERE [SurveyId]=%ld", nSurveyId);
    ExecuteSQL(strSql, QelDbOperationName(u"DeleteSurveyQuotaCategoryMapping"));
}
