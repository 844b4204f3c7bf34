// Statistics over several lists at once: each list's request thread is asked in parallel, up to 60 s are
// waited for all of them, and the answers are added up; a late list's block is left to its thread. Also
// the count of an external table's records for a selection.
#include <memory>

#include "db/dberror.h"
#include "db/dialect.h"
#include "db/dbvalue.h"
#include "db/recordset.h"
#include "db/connectstring.h"
#include "model/core/stringtable.h"
#include "server/base/qelmessages.h"
#include "model/lists/contactlist.h"
#include "platform/synch.h"
#include "server/lists/listglobalthread.h"
#include "server/lists/listthreads.h"
#include "tevcmn/statictools.h"

namespace {

constexpr DWORD kWaitMs = 60000;
constexpr UINT IDS_DATABASE_ERROR_TEXT = 63284;  // "Database error: %s"
// Each of the two rows of a call answer must have exactly this length to be added.
constexpr size_t kCallStatCount = 32;

// Pairs a list with the block it was asked to fill. The pointer is plain, so whoever holds the
// entry must call Release on the block once.
template <class TBlock>
struct SAsked {
    LONG nListId;
    TBlock* pBlock;
};

// Posts the block to each list that exists; the ones posted are returned with the thread's share taken.
template <class TBlock, class FnMake>
std::vector<SAsked<TBlock>> AskLists(const std::vector<LONG>& arrListIds, UINT nMsg, WPARAM wParam, FnMake fnMake)
{
    // The result can be shorter than the id array, as unknown lists and failed posts are left out.
    // An id given twice is asked twice and counts twice.
    std::vector<SAsked<TBlock>> arrAsked;
    for (const LONG nListId : arrListIds) {
        const std::shared_ptr<const CContactList> pList = CContactList::GetObject(nListId);
        if (!pList) continue;
        // Each list gets a block and an event of its own, so one list's answer can be told from
        // another's.
        TBlock* pBlock = fnMake();
        // The call statistics message carries its block in WPARAM. The other one needs WPARAM for
        // the kind of statistics and carries the block in LPARAM.
        const BOOL bPosted = nMsg == listmessages::WM_LISTREQUEST_GET_CALL_STATS
                                 ? pList->PostToRequestThread(nMsg, reinterpret_cast<WPARAM>(pBlock), 0)
                                 : pList->PostToRequestThread(nMsg, wParam, reinterpret_cast<LPARAM>(pBlock));
        if (!bPosted) {
            // A thread that dropped the message released its share; without threads nobody took one.
            const std::shared_ptr<CContactListState> pState = pList->GetListState();
            if (!pState || !pState->HasThreads()) pBlock->Release();
            // The asker's own share is given up in either case, since the block does not reach the
            // returned vector.
            pBlock->Release();
            continue;
        }
        arrAsked.push_back({nListId, pBlock});
    }
    return arrAsked;
}

template <class TBlock>
void WaitForAll(const std::vector<SAsked<TBlock>>& arrAsked)
{
    std::vector<CSyncHandle> arrEvents;
    for (const auto& asked : arrAsked) arrEvents.push_back(asked.pBlock->hEvent);
    if (!arrEvents.empty()) WaitForMultipleObjects(static_cast<DWORD>(arrEvents.size()), arrEvents.data(), TRUE, kWaitMs);
}

// True when the list answered; a late one is marked so that its thread frees the block alone.
template <class TBlock>
bool Answered(TBlock& block)
{
    if (WaitForSingleObject(block.hEvent, 0) == WAIT_OBJECT_0) return true;
    block.m_bAbandoned.store(true);
    return false;
}

// A count that is not written as a whole number counts nothing.
bool IsWholeNumber(CString str)
{
    str.Trim();
    int i = 0;
    if (i < str.GetLength() && (str[i] == u'-' || str[i] == u'+')) ++i;
    if (i == str.GetLength()) return false;
    for (; i < str.GetLength(); ++i)
        if (str[i] < u'0' || str[i] > u'9') return false;
    return true;
}

}  // namespace

// Hands the work to the global list thread and returns at once. An empty list array posts nothing,
// so no reply will follow from it.
void CContactList::RequestCallStats(LONG nRequester, LONGLONG nReference, UINT nReplyMessage, LONG nAgentId,
                                    const std::vector<LONG>& arrListIds, const COleDateTime& odtSince)
{
    if (arrListIds.empty()) return;
    auto* pRequest = new CallsStatRequest();
    pRequest->nAgentId = nAgentId;
    // The time, the ids and the reference are copied to the heap because the caller's own may be
    // gone when the thread reads the request.
    pRequest->pSince = new COleDateTime(odtSince);
    pRequest->pListIds = new std::vector<LONG>(arrListIds);
    pRequest->nRequester = nRequester;
    pRequest->pReference = new LONGLONG(nReference);
    pRequest->nReplyMessage = nReplyMessage;
    // A message the thread does not take is freed by it.
    CContactListGlobalThread::GetInstance().PostRangeMessage(CContactListGlobalThread::WM_LISTGLOBAL_CALLS_STAT,
                                                             reinterpret_cast<WPARAM>(pRequest), 0);
}

// Same hand-over as RequestCallStats, with the kind of statistics and the kind of requester in
// place of the agent.
void CContactList::RequestContactStats(LONG nRequester, LONG nRequesterKind, LONGLONG nReference, UINT nReplyMessage, LONG nKind,
                                       const std::vector<LONG>& arrListIds, const COleDateTime& odtSince)
{
    if (arrListIds.empty()) return;
    auto* pRequest = new ContactsStatRequest();
    pRequest->nRequester = nRequester;
    pRequest->nRequesterKind = nRequesterKind;
    pRequest->pReference = new LONGLONG(nReference);
    pRequest->nReplyMessage = nReplyMessage;
    pRequest->nKind = nKind;
    pRequest->pListIds = new std::vector<LONG>(arrListIds);
    pRequest->pSince = new COleDateTime(odtSince);
    CContactListGlobalThread::GetInstance().PostRangeMessage(CContactListGlobalThread::WM_LISTGLOBAL_CONTACTS_STAT,
                                                             reinterpret_cast<WPARAM>(pRequest), 0);
}

// Blocks the calling thread until every asked list has answered or the time limit is over, then
// adds up what is there.
void CContactList::GetStatsPerCall(LONG nAgentId, const std::vector<LONG>& arrListIds, const COleDateTime& odtSince,
                                   std::vector<std::vector<int>>& arrTotals)
{
    // The shape is set before anyone is asked, so the caller gets two rows of 32 zeros even when
    // no list answers.
    arrTotals.assign(2, std::vector<int>(kCallStatCount, 0));
    const auto arrAsked = AskLists<CallStatsRequest>(arrListIds, listmessages::WM_LISTREQUEST_GET_CALL_STATS, 0, [&] {
        auto* pBlock = new CallStatsRequest();
        pBlock->nAgentId = nAgentId;
        pBlock->odtSince = odtSince;
        // The event has manual reset: it must stay signalled after WaitForAll, or Answered would
        // find it reset and take the list for a late one.
        pBlock->hEvent = ::CreateEvent(TRUE, FALSE);
        return pBlock;
    });
    WaitForAll(arrAsked);
    for (const auto& asked : arrAsked) {
        CallStatsRequest& block = *asked.pBlock;
        // An answer of another shape is left out.
        if (Answered(block) && block.result.size() == 2 && block.result[0].size() == kCallStatCount &&
            block.result[1].size() == kCallStatCount)
            for (size_t i = 0; i < 2; ++i)
                for (size_t j = 0; j < kCallStatCount; ++j) arrTotals[i][j] += block.result[i][j];
        // Needed for late blocks too; this gives up only the asker's share.
        block.Release();
    }
}

// Unlike the call totals, the shape here comes from the answers. pMerged stays null when no list
// answered, so callers must test it.
void CContactList::GetStatsPerContact(LONG nKind, const std::vector<LONG>& arrListIds, const COleDateTime& odtSince,
                                      std::unique_ptr<std::vector<std::vector<int>>>& pMerged)
{
    pMerged.reset();
    const auto arrAsked =
        AskLists<ListStatsRequest>(arrListIds, listmessages::WM_LISTREQUEST_GET_LIST_STATS, static_cast<WPARAM>(nKind), [&] {
            auto* pBlock = new ListStatsRequest();
            pBlock->odtSince = odtSince;
            pBlock->hEvent = ::CreateEvent(TRUE, FALSE);
            return pBlock;
        });
    WaitForAll(arrAsked);
    for (const auto& asked : arrAsked) {
        ListStatsRequest& block = *asked.pBlock;
        if (Answered(block)) {
            if (!pMerged) {
                // The first answer is moved in whole and sets the starting shape; the later ones
                // are added to it.
                pMerged = std::make_unique<std::vector<std::vector<int>>>(std::move(block.result));
            } else {
                for (size_t i = 0; i < block.result.size(); ++i) {
                    // A row the merge does not have yet is taken over as it is, and adding it
                    // again below would count it twice.
                    if (i >= pMerged->size()) {
                        pMerged->push_back(std::move(block.result[i]));
                        continue;
                    }
                    std::vector<int>& arrTo = (*pMerged)[i];
                    const std::vector<int>& arrFrom = block.result[i];
                    // Arrays of one position have one length; extra counts of a longer one are kept.
                    if (arrTo.size() < arrFrom.size()) arrTo.resize(arrFrom.size(), 0);
                    for (size_t j = 0; j < arrFrom.size(); ++j) arrTo[j] += arrFrom[j];
                }
            }
        }
        block.Release();
    }
}

// Returns the count, or a negative code: -1 when the source could not be opened, -2 for a database
// error with its text in strError, and -3 for another failure after opening.
LONG CContactList::CountExternalRecords(const CString& strDSN, const CString& strTable, const CString& strCondition, CString& strError)
{
    CDatabase database;
    try {
        // Without the dialog flag the ODBC driver could prompt for missing connection data, and
        // the thread would wait for someone to answer.
        if (!database.OpenEx(MakeDataSourceConnectString(strDSN), CDatabase::openReadOnly | CDatabase::noOdbcDialog)) return -1;
    } catch (const CDBException& e) {
        strError = e.m_strError;
        return -2;
    } catch (...) {
        return -1;
    }
    try {
        // The table is named through the source's quoting; the condition is the requester's own SQL.
        CString strSql = u"SELECT COUNT(*) As Count FROM " + database.GetConnection().GetDialect().QuoteIdentifier(strTable);
        CString strWhere = strCondition;
        // A condition of blanks only counts as none, as an empty pair of brackets after WHERE is
        // not valid SQL.
        strWhere.Trim();
        if (!strWhere.IsEmpty()) strSql += u" WHERE (" + strWhere + u")";
        CRecordset rs(&database);
        rs.Open(CRecordset::snapshot, strSql, CRecordset::readOnly);
        LONG nCount = 0;
        if (!rs.IsEOF()) {
            CDbValue value;
            rs.GetFieldValue(CString(u"Count"), value);
            const CString strCount = value.IsNull() ? CString() : CString(value.AsText().c_str());
            // Negative values are raised to 0 because the caller reads negative returns as error
            // codes. NULL arrives as an empty text and leaves the count at 0.
            if (IsWholeNumber(strCount)) nCount = std::max<LONG>(0, CStaticTools::ToLong(strCount));
        }
        rs.Close();
        database.Close();
        return nCount;
    } catch (const CDBException& e) {
        strError = e.m_strError;
        return -2;
    } catch (...) {
        return -3;
    }
}

// Turns the code from CountExternalRecords into a yes or no and a text for the user.
bool CContactList::GetExternalRecordCount(const CString& strDSN, const CString& strTable, const CString& strCondition, LONG& nCount,
                                          CString& strMessage)
{
    CString strError;
    const LONG nResult = CountExternalRecords(strDSN, strTable, strCondition, strError);
    if (nResult >= 0) {
        nCount = nResult;
        strMessage.Empty();
        return true;
    }
    // A failure also leaves 0 in nCount, so only the return value tells it from an empty table.
    nCount = 0;
    // Only -2 comes with a text from the database; the other codes get a fixed message.
    strMessage = nResult == -2 ? FormatMessageId(IDS_DATABASE_ERROR_TEXT, strError) : LoadStringText(IDS_CANNOT_OPEN_DATABASE);
    return false;
}
