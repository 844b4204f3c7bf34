// The interview lookups and interview-state changes that both layouts share, over the interview table.
// Names reach the statements quoted; values from outside (a GUID, the filter date) are bound.
#include <algorithm>
#include <cstdint>

#include "db/ado/ado.h"
#include "db/dbvalue.h"
#include "db/surveydata/dbstructure.h"
#include "model/contacts/contactcategory.h"
#include "model/contacts/interviewdata.h"
#include "model/core/mainthreadmessages.h"
#include "model/core/qxsharedapp.h"
#include "model/settings/settings.h"
#include "model/tasks/surveytask.h"
#include "server/surveys/dbdataado.h"
#include "tevcmn/dodevesaisie.h"
#include "tevcmn/questionnaire.h"
#include "tevcmn/semiopen.h"
#include "tevcmn/statictools.h"

namespace {

// Bounds the id list of one IN condition: 2500 ids go out as statements of 1000, 1000 and 500.
constexpr size_t kIdsPerStatement = 1000;

CString LookupNumber(int64_t n)
{
    // The text comes from an integer, so it holds nothing but digits and perhaps a minus sign and
    // can be joined into a statement without binding.
    return CString::FromUtf8(std::to_string(n));
}

// The list owns its elements, so both levels are freed. It must not be called once the main thread
// has accepted the list.
void DeleteSemiOpen(std::vector<CSemiOpen*>* pList)
{
    for (CSemiOpen* pSemiOpen : *pList) delete pSemiOpen;
    delete pList;
}

}  // namespace

// True means that the statement ran, not that an interview was found. Without a match nInterviewId
// and the time keep the caller's values, so the caller has to preset them to tell the two apart.
bool CDBDataADO::FindInterviewByGuid(const CGuid& guid, LONG& nInterviewId, COleDateTime* pInterviewTime)
{
    return RunStatements(u"FindInterviewByGuid", [&] {
        const CString strSql = u"SELECT " + Quote(GetInterviewKeyColumn()) + u"," + Quote(u"StartInterviewUTC") + u"," +
                               Quote(u"EndInterviewUTC") + u" FROM " + Quote(GetInterviewTable()) + u" WHERE " +
                               Quote(u"Guid") + u"=? LIMIT 1";
        const auto pRs = Query(strSql, {CDbValue(guid.ToString().str())});
        if (!pRs->IsEOF()) {
            nInterviewId = CDBStructureVirtual::GetFieldValueLong(*pRs, 0, -1);
            if (pInterviewTime) {
                // The end time is preferred; an interview without a valid one reports its start
                // time instead.
                COleDateTime odtTime = CDBStructureVirtual::GetFieldValueDateTime(*pRs, 2);
                if (odtTime.GetStatus() != COleDateTime::valid) odtTime = CDBStructureVirtual::GetFieldValueDateTime(*pRs, 1);
                *pInterviewTime = odtTime;
            }
        }
        pRs->Close();
    });
}

bool CDBDataADO::FindInterviewId(LONG nInterviewId, bool& bCompleted, LONG& nLastResult, LONG& nSeed, CGuid& guid,
                                 LONG& nAgentId, COleDateTime& odtStart, COleDateTime& odtEnd, CContactCategory& quotaCategory)
{
    // As in the lookup by GUID, a missing interview gives true with the outputs untouched.
    return RunStatements(u"FindInterviewId", [&] {
        const bool bExtended = HasExtendedColumns();
        // The fields are read by position: 0 to 4 are these five columns, and the extended ones
        // follow as 5 to 7. A column added in the middle would shift the reads below.
        CString strSql = u"SELECT " + Quote(u"Completed") + u"," + Quote(u"Seed") + u"," +
                         Quote(m_nLayoutCode == 2 ? u"AgentId" : u"CodeEnqueteur") + u"," + Quote(u"StartInterviewUTC") + u"," +
                         Quote(u"EndInterviewUTC");
        if (bExtended) strSql += u"," + Quote(u"LastResult") + u"," + Quote(u"Guid") + u"," + Quote(u"QuotaCategory");
        strSql += u" FROM " + Quote(GetInterviewTable()) + u" WHERE " + Quote(GetInterviewKeyColumn()) + u"=" +
                  LookupNumber(nInterviewId) + u" LIMIT 1";
        const auto pRs = Query(strSql);
        if (!pRs->IsEOF()) {
            bCompleted = CDBStructureVirtual::GetFieldValueBool(*pRs, 0, false);
            nSeed = CDBStructureVirtual::GetFieldValueLong(*pRs, 1, 0);
            nAgentId = CDBStructureVirtual::GetFieldValueLong(*pRs, 2, 0);
            odtStart = CDBStructureVirtual::GetFieldValueDateTime(*pRs, 3);
            odtEnd = CDBStructureVirtual::GetFieldValueDateTime(*pRs, 4);
            // Stands when the short column set has no last result to read; the extended read uses
            // the same -1 as its fallback. The guid is not written for the short set.
            nLastResult = -1;
            if (bExtended) {
                nLastResult = CDBStructureVirtual::GetFieldValueLong(*pRs, 5, -1);
                guid = m_pStructure->GetGUIDFromString(CDBStructureVirtual::GetFieldValueString(*pRs, 6));
                quotaCategory = CContactCategory(VariantFromDbValue(pRs->GetField(7).GetValue()));
            } else {
                // The short column set holds no category.
                quotaCategory = CContactCategory();
            }
        }
        pRs->Close();
    });
}

bool CDBDataADO::FindInterviewIds(std::vector<LONG>& arrIds, std::vector<bool>& arrCompleted, std::vector<LONG>& arrLastResults,
                                  std::vector<LONG>& arrSeeds, std::vector<CGuid>& arrGuids, std::vector<LONG>& arrAgentIds,
                                  std::vector<COleDateTime>& arrStarts, std::vector<COleDateTime>& arrEnds,
                                  std::vector<CContactCategory>& arrQuotaCategories)
{
    // Cleared before the store is opened, so a failed open leaves nine empty lists rather than
    // those of an earlier call. A failure while reading rows can leave the rows read so far.
    arrIds.clear(), arrCompleted.clear(), arrLastResults.clear(), arrSeeds.clear(), arrGuids.clear(), arrAgentIds.clear();
    arrStarts.clear(), arrEnds.clear(), arrQuotaCategories.clear();
    return RunStatements(u"FindInterviewIds", [&] {
        const CString strKey = Quote(GetInterviewKeyColumn());
        const CString strTable = Quote(GetInterviewTable());
        // Both the count and the row query use this condition with the same bound values, so the
        // two must be extended together.
        CString strCondition = strKey + u">0";
        std::vector<CDbValue> params;
        const auto pTask = CSurveyTask::GetObject(m_nSurveyId);
        if (pTask && pTask->HasInterviewFilter()) {
            if (m_nLayoutCode == 1 || m_nLayoutCode == 2) {
                // Interviews after the start of the filter day.
                const COleDateTime& odtFilter = pTask->GetInterviewFilterBefore();
                // Behavior 1 filters by the end time, any other by the start time. A null time
                // does not satisfy the comparison, so with behavior 1 interviews without an end
                // drop out.
                strCondition += u" AND " +
                                Quote(pTask->GetInterviewFilterCallbackBehavior() == 1 ? u"EndInterviewUTC" : u"StartInterviewUTC") +
                                u">?";
                // Only the day is bound, not the time: a filter set to 14:30 still keeps an
                // interview of 09:00 on that day.
                params.emplace_back(CDbDateTime::FromParts(odtFilter.GetYear(), odtFilter.GetMonth(), odtFilter.GetDay()));
            } else {
                ASSERT(!"CDBDataADO::FindInterviewIds: unknown layout");
            }
        }
        auto pRs = Query(u"SELECT COUNT(*) AS " + Quote(u"nr") + u" FROM " + strTable + u" WHERE " + strCondition, params);
        // The count only sizes the lists; rows added between the two queries just make them grow.
        // The lower limit of 0 keeps a negative number from becoming a huge unsigned size.
        const size_t nCount = pRs->IsEOF() ? 0 : static_cast<size_t>(std::max<LONG>(GetFieldLong(*pRs, u"nr"), 0));
        pRs->Close();
        arrIds.reserve(nCount), arrCompleted.reserve(nCount), arrLastResults.reserve(nCount), arrSeeds.reserve(nCount);
        arrGuids.reserve(nCount), arrAgentIds.reserve(nCount), arrStarts.reserve(nCount), arrEnds.reserve(nCount);
        arrQuotaCategories.reserve(nCount);

        const bool bExtended = HasExtendedColumns();
        // The agent column is one name, whatever the letter case a statement gives it.
        CString strSql = u"SELECT " + strKey + u"," + Quote(u"Completed") + u"," + Quote(u"Seed") + u"," +
                         Quote(m_nLayoutCode == 2 ? u"AgentId" : u"CodeEnqueteur") + u"," + Quote(u"StartInterviewUTC") + u"," +
                         Quote(u"EndInterviewUTC");
        if (bExtended) strSql += u"," + Quote(u"LastResult") + u"," + Quote(u"Guid") + u"," + Quote(u"QuotaCategory");
        strSql += u" FROM " + strTable + u" WHERE " + strCondition + u" ORDER BY " + strKey;
        pRs = Query(strSql, params);
        // Each row adds exactly one element to each of the nine lists, so one index means the same
        // interview in all of them.
        for (; !pRs->IsEOF(); pRs->MoveNext()) {
            arrIds.push_back(CDBStructureVirtual::GetFieldValueLong(*pRs, 0, 0));
            arrCompleted.push_back(CDBStructureVirtual::GetFieldValueBool(*pRs, 1, false));
            arrSeeds.push_back(CDBStructureVirtual::GetFieldValueLong(*pRs, 2, 0));
            arrAgentIds.push_back(CDBStructureVirtual::GetFieldValueLong(*pRs, 3, 0));
            arrStarts.push_back(CDBStructureVirtual::GetFieldValueDateTime(*pRs, 4));
            arrEnds.push_back(CDBStructureVirtual::GetFieldValueDateTime(*pRs, 5));
            if (bExtended) {
                arrLastResults.push_back(CDBStructureVirtual::GetFieldValueLong(*pRs, 6, -1));
                arrGuids.push_back(m_pStructure->GetGUIDFromString(CDBStructureVirtual::GetFieldValueString(*pRs, 7)));
                arrQuotaCategories.emplace_back(VariantFromDbValue(pRs->GetField(8).GetValue()));
            } else {
                // Placeholders for the columns not selected; without them these three lists would
                // fall out of step with the ids.
                arrLastResults.push_back(-1);
                arrGuids.emplace_back();
                arrQuotaCategories.emplace_back();
            }
        }
        // Set only after all rows are read. Here it is the number of interviews that pass the
        // filter, whereas FindInterviewData stores the count of the whole table.
        m_nInterviewCount = static_cast<LONG>(arrIds.size());
        pRs->Close();
    });
}

// Reads either the whole table (page size 0, with both references left as they are) or one page. A
// negative start counts back from the total, and a negative page size asks for the page before the
// start. Both are returned normalized, even when the page query that follows fails.
bool CDBDataADO::FindInterviewData(std::vector<std::unique_ptr<CInterviewData>>& arrInterviews, LONG& nStart, LONG& nPageSize)
{
    const bool bPaging = nPageSize != 0;
    arrInterviews.clear();
    return RunStatements(u"FindInterviewData", [&] {
        const CString strKey = Quote(GetInterviewKeyColumn());
        const CString strTable = Quote(GetInterviewTable());
        auto pRs = Query(u"SELECT COUNT(*) AS " + Quote(u"nr") + u" FROM " + strTable);
        const int64_t nTotal = pRs->IsEOF() ? 0 : GetFieldLong(*pRs, u"nr");
        pRs->Close();

        // Worked in 64 bits: a page size of INT32_MIN has no 32-bit magnitude.
        int64_t s = nStart;
        int64_t c = nPageSize;
        if (bPaging) {
            // With 25 interviews, start -5 and page 10 give 20; start 0 and page -10 give 15, the
            // last page; start 20 and page -10 give 10; start -5 and page -10 also give 10. The
            // result may still lie outside the table and is wrapped below.
            if (s < 0 || (s == 0 && c < 0))
                s = c < 0 ? nTotal + s - (-c) : s + nTotal;
            else if (c < 0)
                s -= -c;
            // From here the page size is positive. INT32_MIN becomes 2147483648 and is cut to
            // INT32_MAX, so that it fits the caller's LONG again. It cannot be 0, which the
            // division below relies on.
            c = std::min<int64_t>(c < 0 ? -c : c, INT32_MAX);
            // The total rounded up to whole pages; an empty table with pages of one has none, and then
            // every start is 0.
            const int64_t nRounded = c * ((nTotal - 1) / c + 1);
            // Taken apart from the other cases because the remainder by 0 below would be
            // undefined.
            if (nRounded == 0) {
                if (s < 0 || s > nTotal) s = 0;
            } else if (s < 0) {
                // The remainder of a negative number is negative or 0, so adding the rounded total
                // gives 1 up to that total. With 25 interviews in pages of 10 the rounded total is
                // 30: -10 becomes 20, while -5 becomes 25, which is past the last row and so turns
                // into 0.
                s = s % nRounded + nRounded;
                if (s >= nTotal) s = 0;
            } else if (s > nTotal) {
                // A start past the end wraps round: with the same rounded total of 30, start 45
                // becomes 15 and start 30 becomes 0. A start equal to the total is left alone.
                s %= nRounded;
            }
            // Both values fit: the start has been wrapped and the page size capped. A call with
            // start 0 and page -10 over 25 interviews hands back 15 and 10.
            nStart = static_cast<LONG>(s);
            nPageSize = static_cast<LONG>(c);
        }

        CString strSql = u"SELECT " + strKey + u"," + Quote(u"Completed") + u"," + Quote(u"Seed") + u" FROM " + strTable;
        // The start is an exclusive lower bound on the key, so start 0 begins with the first
        // positive id.
        if (bPaging) strSql += u" WHERE " + strKey + u">" + LookupNumber(s);
        // A page runs in id order from the start.
        strSql += u" ORDER BY " + strKey;
        if (bPaging) strSql += u" LIMIT " + LookupNumber(c);
        pRs = Query(strSql);
        // Unquoted, because it names a field of the result here and is not part of a statement.
        const CString strKeyName = GetInterviewKeyColumn();
        // Limited by the total, since the page size alone can be as large as INT32_MAX and would
        // reserve far too much.
        if (bPaging) arrInterviews.reserve(static_cast<size_t>(std::min(c, nTotal)));
        for (int64_t nRow = 0; !pRs->IsEOF() && (!bPaging || nRow < c); pRs->MoveNext(), ++nRow) {
            auto pInterview = std::make_unique<CInterviewData>();
            pInterview->SetInterviewId(GetFieldLong(*pRs, strKeyName));
            // The first row gets the start itself as its ordinal: 15, 16 and so on for start 15.
            // Without paging the numbering begins at the caller's unchanged nStart.
            pInterview->SetOrdinal(static_cast<LONG>(s + nRow));
            pInterview->SetCompleted(GetFieldFlag(*pRs, u"Completed"));
            pInterview->SetSeed(GetFieldLong(*pRs, u"Seed"));
            arrInterviews.push_back(std::move(pInterview));
        }
        m_nInterviewCount = static_cast<LONG>(nTotal);
        pRs->Close();
    });
}

bool CDBDataADO::DeleteInterview(LONG nInterviewId)
{
    const auto pTask = CSurveyTask::GetObject(m_nSurveyId);
    if (!pTask) return false;
    // Opened before the lock is taken, so that a slow connection attempt does not hold up other
    // users of the survey.
    if (!m_bOpen && !Open(false)) return false;
    // Held until the return, because the structure object works through the questionnaire during
    // the delete. This is the lock that HasExtendedColumns takes for reading.
    CWriteLockGuard guard(pTask->GetSurveyLock(), true, static_cast<DWORD>(CSettings::GetObjectLockTimeout()));
    if (!guard.IsLocked()) return false;
    const auto pQuestionnaire = pTask->GetQuestionnaire();
    if (!pQuestionnaire || !m_pStructure) return false;
    // The library's failure passes on as it is.
    return m_pStructure->DeleteInterview(nInterviewId, *pQuestionnaire);
}

bool CDBDataADO::WriteInterview(const CQuestionnaire& questionnaire, CDodeveSaisie& record, LONG& nInterviewId, LONG nCallId,
                                LONG nAgentId, bool bCompleted)
{
    if (!m_bOpen && !Open(false)) return false;
    // On the heap and handled by a raw pointer because it may travel to another thread as a
    // message parameter. Each path below has to end with exactly one owner.
    auto* pNewSemiOpen = new std::vector<CSemiOpen*>();
    if (!m_pStructure || !m_pStructure->WriteDodeve(questionnaire, record, nInterviewId, nCallId, nAgentId, bCompleted, true,
                                                    *pNewSemiOpen)) {
        // The text has to be fetched before Reset, which destroys the structure object holding it.
        if (m_pStructure) SetLastError(m_pStructure->GetLastError());
        DeleteSemiOpen(pNewSemiOpen);
        Reset();
        return false;
    }
    // The main thread takes the list over; a refused post leaves it here.
    if (pNewSemiOpen->empty() || !PostToMainThread(WM_MAIN_SEMIOPEN_RESPONSES_FOUND, static_cast<WPARAM>(m_nSurveyId),
                                                   reinterpret_cast<LPARAM>(pNewSemiOpen)))
        DeleteSemiOpen(pNewSemiOpen);
    // The interview is already written at this point, so a refused post loses only the
    // notification and does not make the write fail.
    return true;
}

bool CDBDataADO::WriteSeed(const CQuestionnaire& questionnaire, LONG nInterviewId, LONG& nSeed)
{
    if (!m_bOpen && !Open(false)) return false;
    // A missing structure object counts as a failure too; StructureFailed then leaves the error
    // text alone but still resets, which gives the next call a new one.
    if (m_pStructure && m_pStructure->WriteSeed(questionnaire, nInterviewId, nSeed)) return true;
    return StructureFailed();
}

bool CDBDataADO::WriteResult(const CQuestionnaire& questionnaire, LONG nInterviewId, LONG nResult, LONG nSubResult,
                             LONG nCallCount)
{
    if (!m_bOpen && !Open(false)) return false;
    if (m_pStructure && m_pStructure->WriteResult(questionnaire, nInterviewId, nResult, nSubResult, nCallCount)) return true;
    return StructureFailed();
}

bool CDBDataADO::ReadInterview(CDodeveSaisie& record, LONG nInterviewId, bool bFlag)
{
    if (!m_bOpen && !Open(false)) return false;
    // Same path as the seed and result writes: open on demand, one call to the structure object,
    // and on failure its error text and a reset.
    if (m_pStructure && m_pStructure->ReadDodeve(record, nInterviewId, bFlag)) return true;
    return StructureFailed();
}

bool CDBDataADO::StructureFailed()
{
    // Copied first, since Reset drops the structure object and its text with it.
    if (m_pStructure) SetLastError(m_pStructure->GetLastError());
    Reset();
    return false;
}

bool CDBDataADO::SetInterviewCompleted(LONG nInterviewId, bool bCompleted)
{
    // True also when no interview has this id, as the number of changed rows is not looked at.
    return RunStatements(u"SetInterviewCompleted", [&] {
        Execute(u"UPDATE " + Quote(GetInterviewTable()) + u" SET " + Quote(u"Completed") + u"=" + (bCompleted ? u"1" : u"0") +
                u" WHERE " + Quote(GetInterviewKeyColumn()) + u"=" + LookupNumber(nInterviewId));
    });
}

bool CDBDataADO::SetInterviewCompletedAndGetListAndContact(LONG nInterviewId, bool bCompleted, LONG& nListId, LONG& nContactId)
{
    // A store that cannot be opened ends the call here, before the read below would try to open it
    // as well.
    if (!m_bOpen && !Open(false)) return false;
    // The list and contact as they were; a failed read does not stop the change.
    GetInterviewListAndContact(nInterviewId, nListId, nContactId);
    // If the read failed and its reset could not reopen the store, RunStatements makes another
    // attempt to open it before the update.
    return RunStatements(u"SetInterviewCompletedAndGetListAndContact", [&] {
        Execute(u"UPDATE " + Quote(GetInterviewTable()) + u" SET " + Quote(u"Completed") + u"=" + (bCompleted ? u"1" : u"0") +
                u" WHERE " + Quote(GetInterviewKeyColumn()) + u"=" + LookupNumber(nInterviewId));
    });
}

bool CDBDataADO::GetInterviewListAndContact(LONG nInterviewId, LONG& nListId, LONG& nContactId)
{
    return RunStatements(u"GetInterviewListAndContact", [&] {
        const auto pRs = Query(u"SELECT " + Quote(u"ListId") + u"," + Quote(u"PanelId") + u" FROM " + Quote(GetInterviewTable()) +
                               u" WHERE " + Quote(GetInterviewKeyColumn()) + u"=" + LookupNumber(nInterviewId) + u" LIMIT 1");
        // Without a row both ids keep the caller's values. After a failed read the same holds for
        // SetInterviewCompletedAndGetListAndContact, so its callers need to preset them.
        if (!pRs->IsEOF()) {
            nListId = CDBStructureVirtual::GetFieldValueLong(*pRs, 0, -1);
            nContactId = CDBStructureVirtual::GetFieldValueLong(*pRs, 1, -1);
        }
        pRs->Close();
    });
}

// The two result lists run in step with each other but not with the ids passed in: an id without a
// row adds nothing, and within a batch the rows come in the order the database returns them.
bool CDBDataADO::GetInterviewsListsAndContacts(std::vector<LONG> arrInterviewIds, std::vector<LONG>& arrListIds,
                                               std::vector<LONG>& arrContactIds)
{
    if (!m_bOpen && !Open(false)) return false;
    arrListIds.clear();
    arrContactIds.clear();
    // A batch that fails is recorded and the next one tried; with ids, no batch through is a failure.
    bool bAnySucceeded = arrInterviewIds.empty();
    for (size_t nFirst = 0; nFirst < arrInterviewIds.size(); nFirst += kIdsPerStatement) {
        // The last batch may be shorter: with 2500 ids it covers the positions 2000 to 2499.
        const size_t nEnd = std::min(nFirst + kIdsPerStatement, arrInterviewIds.size());
        const std::vector<LONG> arrBatch(arrInterviewIds.begin() + static_cast<std::ptrdiff_t>(nFirst),
                                         arrInterviewIds.begin() + static_cast<std::ptrdiff_t>(nEnd));
        // Run without a reset, so that one failing batch does not cost the connection that the
        // remaining batches use.
        const bool bSucceeded = RunStatements(
            u"GetInterviewsListsAndContacts",
            [&] {
                const auto pRs = Query(u"SELECT " + Quote(u"ListId") + u"," + Quote(u"PanelId") + u" FROM " +
                                       Quote(GetInterviewTable()) + u" WHERE " + Quote(GetInterviewKeyColumn()) + u" IN (" +
                                       CStaticTools::WriteStringSeparatorVectorLong(arrBatch, u',') + u")");
                for (; !pRs->IsEOF(); pRs->MoveNext()) {
                    arrListIds.push_back(CDBStructureVirtual::GetFieldValueLong(*pRs, 0, -1));
                    arrContactIds.push_back(CDBStructureVirtual::GetFieldValueLong(*pRs, 1, -1));
                }
                pRs->Close();
            },
            false);
        // One batch that got through is enough for true: of three batches with the second failing,
        // the pairs of the first and third are returned, and the error text tells of the second.
        bAnySucceeded = bAnySucceeded || bSucceeded;
    }
    return bAnySucceeded;
}
