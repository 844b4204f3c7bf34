// Where callbacks fall in the callback shift plan. Callbacks rotate through the shifts in plan order; a
// last-resort shift takes its turn only while it has been used less than every ordinary shift.
#include <climits>
#include <vector>

#include "model/contacts/call.h"
#include "model/contacts/callbackoptions.h"

namespace {

// Minutes since midnight, 0 to 1439, the unit in which windows state their start and end: 14:30
// gives 870. Seconds are dropped.
int MinuteOfDay(const COleDateTime& odt)
{
    return odt.GetHour() * 60 + odt.GetMinute();
}

// Only the calendar day of odt counts. The minutes are added to its midnight, so 870 gives 14:30
// of that day.
COleDateTime DateAt(const COleDateTime& odt, LONG nMinutes)
{
    COleDateTime odtDate;
    odtDate.SetDate(odt.GetYear(), odt.GetMonth(), odt.GetDay());
    return odtDate + COleDateTimeSpan(0, 0, nMinutes, 0);
}

}  // namespace

int CCallbackOptions::GetWeekday(const COleDateTime& odt)
{
    // The calendar counts Sunday as 1.
    const int nDay = odt.GetDayOfWeek();
    // Days run from Monday 0 to Sunday 6: Sunday 1 becomes 6, Monday 2 becomes 0 and Saturday 7
    // becomes 5.
    return nDay == 1 ? 6 : nDay - 2;
}

COleDateTime CCallbackOptions::GetNodeWindowStart(const CShiftNode& node, const COleDateTime& odt)
{
    return node.GetNextStart(odt);
}

bool CCallbackOptions::GetShiftWindow(LONG nShift, const COleDateTime& odt, COleDateTime& odtStart, LONG& nLength) const
{
    CReadLockGuard guard(m_lock);
    // Shift numbers are 1-based; 0 gives index -1 and fails like a number beyond the plan, with
    // both results left untouched.
    const INT_PTR i = static_cast<INT_PTR>(nShift) - 1;
    if (i < 0 || i >= m_arrShifts.GetSize()) return false;
    const CShift& shift = m_arrShifts[i];
    if (shift.GetShiftNodeCount() == 0) return false;
    const int nDay = GetWeekday(odt);
    const int nMinute = MinuteOfDay(odt);
    // Takes the first window that ends later today or lies on a later weekday, so one already
    // running still counts. The windows have to be in weekday and time order for this to be the
    // nearest. When none fits, the first one stays chosen: with windows on Monday and Wednesday, a
    // Friday gives Monday.
    const CShiftNode* pNode = &shift.GetShiftNode(0);
    for (const CShiftNode& node : shift.GetShiftNodes()) {
        if ((node.GetWeekday() == nDay && nMinute < node.GetEndTime()) || node.GetWeekday() > nDay) {
            pNode = &node;
            break;
        }
    }
    odtStart = GetNodeWindowStart(*pNode, odt);
    nLength = pNode->GetEndTime() - pNode->GetStartTime();
    return true;
}

bool CCallbackOptions::GetNextCallbackShift(const std::vector<CCall>& arrHistory, const COleDateTime& odt, LONG& nShift,
                                            COleDateTime& odtStart, LONG& nLength) const
{
    if (arrHistory.empty()) return false;
    CReadLockGuard guard(m_lock);
    const INT_PTR nShifts = m_arrShifts.GetSize();
    if (nShifts == 0) return false;
    // The shift after the last call's (numbers are 1-based, so its number is that shift's index).
    INT_PTR c = arrHistory.back().GetShift();
    // After the last shift the rotation starts over: with 3 shifts, a last call in shift 3 gives
    // index 3, which becomes 0.
    if (c < 0 || c >= nShifts) c = 0;
    if (m_arrShifts[c].IsLastResort()) {
        std::vector<int> arrCounts(static_cast<size_t>(nShifts), 0);
        for (const CCall& call : arrHistory)
            if (call.GetShift() >= 1 && call.GetShift() <= nShifts) ++arrCounts[static_cast<size_t>(call.GetShift() - 1)];
        // Stays at INT_MAX when the plan has no ordinary shift, so that the candidate itself is
        // accepted.
        int nLeast = INT_MAX;
        for (INT_PTR k = 0; k < nShifts; ++k)
            if (!m_arrShifts[k].IsLastResort() && arrCounts[static_cast<size_t>(k)] < nLeast) nLeast = arrCounts[static_cast<size_t>(k)];
        // Searches from the candidate once round the plan. With shifts 1 and 2 ordinary and 3 last
        // resort, calls in 1 and 2 give the counts 1, 1, 0, so shift 3 is next. Calls in 1, 3 and
        // 2 give 1, 1, 1, and shift 3 is passed over for shift 1.
        for (INT_PTR j = c; j < c + nShifts; ++j) {
            const INT_PTR k = j % nShifts;
            if (!m_arrShifts[k].IsLastResort() || arrCounts[static_cast<size_t>(k)] < nLeast) {
                c = k;
                break;
            }
        }
    }
    nShift = static_cast<LONG>(c + 1);
    return GetShiftWindow(nShift, odt, odtStart, nLength);
}

bool CCallbackOptions::GetCurrentShift(const COleDateTime& odt, LONG& nShift, int* pPercentage, COleDateTime* pStart,
                                       COleDateTime* pEnd) const
{
    CReadLockGuard guard(m_lock);
    const int nDay = GetWeekday(odt);
    const int nMinute = MinuteOfDay(odt);
    // Without a window found, a whole Monday stands in.
    CShiftNode node(0, 0, 1439);
    bool bFound = false;
    for (INT_PTR i = 0; i < m_arrShifts.GetSize() && !bFound; ++i) {
        for (const CShiftNode& candidate : m_arrShifts[i].GetShiftNodes()) {
            if (candidate.GetWeekday() == nDay && candidate.GetStartTime() <= nMinute && nMinute < candidate.GetEndTime()) {
                nShift = static_cast<LONG>(i + 1);
                node = candidate;
                bFound = true;
                break;
            }
        }
    }
    // Runs only for callers that ask for a start or an end; the return value is still false.
    if (!bFound && (pStart || pEnd)) {
        // The shift whose next window starts first; on equal starts the earlier one in the plan.
        nShift = 0;
        for (INT_PTR i = 0; i < m_arrShifts.GetSize(); ++i) {
            const CShift& shift = m_arrShifts[i];
            if (shift.GetShiftNodeCount() == 0) continue;
            const CShiftNode* pCandidate = &shift.GetShiftNode(0);
            for (const CShiftNode& next : shift.GetShiftNodes()) {
                if ((next.GetWeekday() == nDay && next.GetStartTime() > nMinute) || next.GetWeekday() > nDay) {
                    pCandidate = &next;
                    break;
                }
            }
            if (nShift <= 0 || GetNodeWindowStart(*pCandidate, odt) < GetNodeWindowStart(node, odt)) {
                nShift = static_cast<LONG>(i + 1);
                node = *pCandidate;
            }
        }
    }
    // Days until the window's weekday: from Friday (4) to Wednesday (2) the difference of -2
    // becomes 5.
    int nOffset = node.GetWeekday() - nDay;
    if (nOffset < 0) nOffset += 7;
    if (nOffset == 0 && node.GetEndTime() < nMinute) nOffset = 7;
    const COleDateTime odtBase = odt + COleDateTimeSpan(nOffset, 0, 0, 0);
    // Divides the elapsed minutes for the percentage: at 10:00 in a window from 9:00 to 13:00, 60
    // * 100 / 240 gives 25.
    const LONG nLength = node.GetEndTime() - node.GetStartTime();
    // A window without length has no place in it: 0.
    if (pPercentage) *pPercentage = nLength != 0 ? static_cast<int>((nMinute - node.GetStartTime()) * 100 / nLength) : 0;
    if (pStart) *pStart = DateAt(odtBase, node.GetStartTime());
    if (pEnd) *pEnd = DateAt(odtBase, node.GetEndTime());
    return bFound;
}
