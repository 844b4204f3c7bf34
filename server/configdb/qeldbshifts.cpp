// The callback shift plans of contact lists, survey tasks and projects: one row per shift, keyed to its
// owner, and one row per time window of a shift. A save reuses the owner's rows by position.
#include <map>
#include <vector>

#include "model/contacts/callbackoptions.h"
#include "platform/debug.h"
#include "server/configdb/configrecord.h"
#include "server/configdb/qeldbodbc.h"
#include "server/configdb/qrycallbackshiftnodes.h"
#include "server/configdb/qrycallbackshifts.h"

namespace {

// The owner filter: the list decides first, then the survey, then the project. Empty when no owner is
// named, which the callers refuse: an empty filter would reach the plans of every owner.
CString OwnerFilter(LONG nSurveyId, LONG nListId, LONG nProjectId)
{
    CString strFilter;
    if (nListId != CQelDbODBC::kNoShiftOwner)
        strFilter.Format(u"[ListID]=%ld", nListId);
    else if (nSurveyId != CQelDbODBC::kNoShiftOwner)
        strFilter.Format(u"[SurveyID]=%ld", nSurveyId);
    else if (nProjectId != CQelDbODBC::kNoShiftOwner)
        strFilter.Format(u"[ProjectID]=%ld", nProjectId);
    return strFilter;
}

// An owner Id, or NULL for an owner kind that does not apply.
void WriteOwner(CQryCallBackShifts& rs, LONG& member, LONG nId)
{
    if (nId == CQelDbODBC::kNoShiftOwner)
        rs.SetFieldNull(&member);
    else
        member = nId;
}

// Rows of an owner rewritten in place, in key order: the current row is edited while rows are left, after
// that rows are added; Next() moves on after an item's row is written, Finish() deletes the rows left.
template <class TQry>
class CInPlaceRows {
public:
    explicit CInPlaceRows(TQry& rs) : m_rs(rs) {}
    // Edit or AddNew for the next item.
    void Begin()
    {
        m_bAdded = m_bAdding || m_rs.IsEOF();
        m_bAdding = m_bAdded;
        if (m_bAdded)
            m_rs.AddNew();
        else
            m_rs.Edit();
    }
    // After Update: the written row's key (an added row is reached again for it); then on to the next row.
    LONG Next(const LONG& key)
    {
        if (m_bAdded) {
            m_rs.MoveLast();
            return key;
        }
        const LONG nKey = key;
        m_rs.MoveNext();
        return nKey;
    }
    // Deletes the rows no item took, calling fnBefore(rs) on each first.
    template <class FBefore>
    void Finish(FBefore fnBefore)
    {
        if (m_bAdding) return;
        for (; !m_rs.IsEOF(); m_rs.MoveNext()) {
            fnBefore(m_rs);
            m_rs.Delete();
        }
    }

private:
    TQry& m_rs;
    bool m_bAdding = false;  // the owner's rows are used up: every further item gets a new row
    bool m_bAdded = false;   // the current item's row is new
};

void AppendId(CString& strIds, LONG nId)
{
    strIds.AppendFormat(u",%ld", nId);
}

}  // namespace

bool CQelDbODBC::GetCallBackShifts(LONG nSurveyId, LONG nListId, LONG nProjectId, CShiftArray& arrShifts)
{
    const CString strFilter = OwnerFilter(nSurveyId, nListId, nProjectId);
    if (strFilter.IsEmpty()) {
        ASSERT(!"CQelDbODBC::GetCallBackShifts: no owner");
        return false;
    }
    if (!CheckConnection()) return false;
    arrShifts.RemoveAll();
    try {
        std::map<LONG, INT_PTR> mapShiftIndex;  // CallBackShiftID -> index in the array
        CString strIds;
        CQryCallBackShifts rs(&m_database);
        rs.m_strFilter = strFilter;
        rs.m_strSort = CString(u"[ShiftNr] ASC");
        rs.Open();
        for (; !rs.IsEOF(); rs.MoveNext()) {
            CShift shift(static_cast<SHORT>(ValueOr(rs, rs.m_ShiftNr, -1)));
            shift.SetDescription(rs.m_Description);
            shift.SetLastResort(rs.m_LastResort == TRUE);
            mapShiftIndex[rs.m_CallBackShiftID] = arrShifts.Add(shift);
            AppendId(strIds, rs.m_CallBackShiftID);
        }
        rs.Close();
        if (strIds.IsEmpty()) return true;

        CQryCallBackShiftNodes nodes(&m_database);
        nodes.m_strFilter.Format(u"[CallBackShiftID] IN (%s)", strIds.Mid(1));
        nodes.m_strSort = CString(u"[Day] ASC, [StartTime] ASC");
        nodes.Open();
        for (; !nodes.IsEOF(); nodes.MoveNext()) {
            CShiftNode node;
            node.SetWeekday(static_cast<SHORT>(nodes.m_Day));
            node.SetStartTime(nodes.m_StartTime);
            node.SetEndTime(nodes.m_EndTime);
            const auto it = mapShiftIndex.find(nodes.m_CallBackShiftID);
            if (it != mapShiftIndex.end()) arrShifts[it->second].AddShiftNode(node);
        }
        nodes.Close();
        return true;
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"GetCallBackShifts"));
        return false;
    }
}

bool CQelDbODBC::SaveCallBackShifts(LONG nSurveyId, LONG nListId, LONG nProjectId,
                                    const std::shared_ptr<const CCallbackOptions>& pOptions)
{
    const CString strFilter = OwnerFilter(nSurveyId, nListId, nProjectId);
    if (strFilter.IsEmpty() || !pOptions) {
        ASSERT(!"CQelDbODBC::SaveCallBackShifts: no owner or no options");
        return false;
    }
    if (!CheckConnection()) return false;
    const CShiftArray arrShifts = pOptions->GetShifts();
    try {
        // One transaction: a failure keeps the stored plan whole instead of a mix of the old and the new.
        RunInTransaction(m_database, [&] {
            struct CNodeToWrite {
                const CShiftNode* pNode;
                SHORT nShiftNumber;
            };
            std::vector<CNodeToWrite> vecNodes;
            std::map<SHORT, LONG> mapShiftRow;  // shift number -> CallBackShiftID; a later shift wins
            CString strIds;

            CQryCallBackShifts rs(&m_database);
            rs.m_strFilter = strFilter;
            rs.m_strSort = CString(u"[CallBackShiftID] ASC");
            rs.Open();
            CInPlaceRows<CQryCallBackShifts> shiftRows(rs);
            for (const CShift& shift : arrShifts) {
                shiftRows.Begin();
                WriteOwner(rs, rs.m_ListID, nListId);
                WriteOwner(rs, rs.m_SurveyID, nSurveyId);
                WriteOwner(rs, rs.m_ProjectID, nProjectId);
                rs.m_ShiftNr = shift.GetShiftNumber();
                rs.m_Description = shift.GetDescription();
                rs.m_LastResort = shift.IsLastResort() ? TRUE : FALSE;
                for (const CShiftNode& node : shift.GetShiftNodes()) vecNodes.push_back({&node, shift.GetShiftNumber()});
                rs.Update();
                const LONG nShiftRow = shiftRows.Next(rs.m_CallBackShiftID);
                mapShiftRow[shift.GetShiftNumber()] = nShiftRow;
                AppendId(strIds, nShiftRow);
            }
            // The windows of deleted shifts are reused or deleted below.
            shiftRows.Finish([&strIds](CQryCallBackShifts& row) { AppendId(strIds, row.m_CallBackShiftID); });
            rs.Close();
            if (strIds.IsEmpty()) return;

            CQryCallBackShiftNodes nodes(&m_database);
            nodes.m_strFilter.Format(u"[CallBackShiftID] IN (%s)", strIds.Mid(1));
            nodes.m_strSort = CString(u"[CallBackShiftNodeID] ASC");
            nodes.Open();
            CInPlaceRows<CQryCallBackShiftNodes> nodeRows(nodes);
            for (const CNodeToWrite& item : vecNodes) {
                nodeRows.Begin();
                nodes.m_CallBackShiftID = mapShiftRow[item.nShiftNumber];
                nodes.m_Day = item.pNode->GetWeekday();
                nodes.m_StartTime = item.pNode->GetStartTime();
                nodes.m_EndTime = item.pNode->GetEndTime();
                nodes.Update();
                nodeRows.Next(nodes.m_CallBackShiftNodeID);
            }
            nodeRows.Finish([](CQryCallBackShiftNodes&) {});
            nodes.Close();
        });
        return true;
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"SaveCallBackShifts"));
        return false;
    }
}
