// Every call of the list's call table gets the call-back shift in which it fell, judged in the respondent's
// local time (the call's UTC time plus the respondent's offset).
#include "db/dbconnection.h"
#include "infra/log/applog.h"
#include "model/contacts/callbackoptions.h"
#include "model/core/stringtable.h"
#include "model/lists/contactlist.h"
#include "server/base/qelmessages.h"
#include "server/lists/contactlistdb.h"

namespace {

CString Num(long long n) { return CString::FromUtf8(std::to_string(n)); }

// A Monday at midnight, from which the day of the week and the second of the day are counted; an untyped
// text both databases take as a date-time.
constexpr const char16_t* kMondayMidnight = u"'1900-01-01 00:00:00.000'";

}  // namespace

bool CContactListDB::UpdateShiftForCalls()
{
    const CString strCaller(u"CContactListDB::UpdateShiftForCalls");
    if (!EnsureConnection(strCaller)) return false;
    std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId);
    if (!pList) return false;
    std::shared_ptr<const CCallbackOptions> pOptions;
    pList->GetCallbackOptions(pOptions);
    const CShiftArray arrShifts = pOptions ? pOptions->GetShifts() : CShiftArray();
    try {
        const CDbDialect& dialect = m_connection.GetConnection()->GetDbConnection().GetDialect();
        auto q = [&](const char16_t* psz) { return dialect.QuoteIdentifier(CString(psz)); };
        const CString strLocal = dialect.DateAdd(CString(u"second"), q(u"TevUTCOffsetRespondent"), q(u"TevTimeUTC"));
        const CString strDays = dialect.DateDiff(CString(u"day"), CString(kMondayMidnight), strLocal);
        const CString strWeekday = u"(" + strDays + u" % 7 + 1)";  // Monday 1 ... Sunday 7
        const CString strSecond = u"(" + dialect.DateDiff(CString(u"second"), CString(kMondayMidnight), strLocal) + u" - 86400*" +
                                  strDays + u")";
        // The first window that holds the call wins: shifts in their order, windows in theirs. Both ends
        // count, in whole seconds of the day.
        CString strBranches;
        for (INT_PTR nShift = 0; nShift < arrShifts.GetSize(); ++nShift) {
            const CShift& shift = arrShifts.GetAt(nShift);
            for (INT_PTR n = 0; n < shift.GetShiftNodeCount(); ++n) {
                const CShiftNode& node = shift.GetShiftNode(n);
                strBranches += u" WHEN " + strWeekday + u"=" + Num(node.GetWeekday() + 1) + u" AND " + strSecond + u" BETWEEN " +
                               Num(node.GetStartTime() * 60LL) + u" AND " + Num(node.GetEndTime() * 60LL) + u" THEN " +
                               Num(nShift + 1);
            }
        }
        const CString strValue = strBranches.IsEmpty() ? CString(u"NULL") : u"CASE" + strBranches + u" ELSE NULL END";
        m_connection.GetConnection()->Execute(u"UPDATE " + dialect.QuoteIdentifier(m_strCallTableName) + u" SET " +
                                                  q(u"TevShift") + u"=" + strValue,
                                              nullptr, static_cast<LONG>(ado::adCmdText) | ado::adExecuteNoRecords);
        return true;
    } catch (const _com_error& e) {
        ReportDatabaseError(strCaller, FormatComError(e));
    } catch (const CDBException& e) {
        ReportDatabaseError(strCaller, FormatDbError(e));
    }
    CloseConnections(true);
    return false;
}
