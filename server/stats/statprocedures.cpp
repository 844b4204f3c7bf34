#include "server/stats/statprocedures.h"

#include "db/dbconnection.h"
#include "platform/oledatetime.h"
#include "tevcmn/statictools.h"

namespace {

// The window of a service-level procedure in the server's local time, as the StartTime column holds it.
using PFNWINDOWSTART = COleDateTime (*)(const COleDateTime& odtNow);

// No day boundary between the start and now: from today's midnight on.
COleDateTime StartOfToday(const COleDateTime& odtNow)
{
    return COleDateTime(odtNow.GetYear(), odtNow.GetMonth(), odtNow.GetDay(), 0, 0, 0);
}

// Fewer than 30 minute boundaries between the start and now.
COleDateTime StartOfLast30Minutes(const COleDateTime& odtNow)
{
    const COleDateTime odtMinute(odtNow.GetYear(), odtNow.GetMonth(), odtNow.GetDay(), odtNow.GetHour(),
                                 odtNow.GetMinute(), 0);
    return odtMinute - COleDateTimeSpan(0, 0, 29, 0);
}

struct CServiceLevelProcedure {
    const char16_t* pszName;
    PFNWINDOWSTART pfnWindowStart;
};

// The share in whole percent of the inbound calls of the window that were answered (spoke), over the
// calls that did not overflow for want of members; 100 without such calls. Group 0 counts every group.
constexpr CServiceLevelProcedure c_arrServiceLevels[] = {
    {u"ZT5K_SLA1", &StartOfToday},
    {u"ZT5K_SLA2", &StartOfLast30Minutes},
};

const CServiceLevelProcedure* FindServiceLevel(const CString& strName)
{
    for (const CServiceLevelProcedure& procedure : c_arrServiceLevels)
        if (strName.CompareNoCase(procedure.pszName) == 0) return &procedure;
    return nullptr;
}

bool RunServiceLevel(CDbConnection& conn, const CServiceLevelProcedure& procedure, int64_t nGroupId, CDbValue& value)
{
    const CDbDialect& dialect = conn.GetDialect();
    const CString strSql =
        CString(u"SELECT CASE WHEN COUNT(*) > 0 THEN (SUM(CASE WHEN ") + dialect.QuoteIdentifier(u"Speaking_Time") +
        u" > 0 THEN 1 ELSE 0 END) * 100) / COUNT(*) ELSE 100 END FROM " +
        dialect.QuoteIdentifier(u"Statistic_InboundGroup") + u" WHERE " + dialect.QuoteIdentifier(u"OverflowNoMember") +
        u" = 0 AND (? = 0 OR " + dialect.QuoteIdentifier(u"InboundGroupID") + u" = ?) AND " +
        dialect.QuoteIdentifier(u"StartTime") + u" >= ?";
    const std::unique_ptr<CDbStatement> pStatement = conn.Prepare(strSql);
    pStatement->BindInt(0, nGroupId);
    pStatement->BindInt(1, nGroupId);
    pStatement->BindDateTime(2, procedure.pfnWindowStart(COleDateTime::GetCurrentTime()));
    pStatement->Execute();
    if (!pStatement->Fetch()) return false;
    value = pStatement->GetValue(0);
    return true;
}

bool QueryStatement(CDbConnection& conn, const CString& strSql, CDbValue& value)
{
    const std::unique_ptr<CDbStatement> pStatement = conn.Prepare(strSql);
    pStatement->Execute();
    if (pStatement->GetColumnCount() < 1 || !pStatement->Fetch()) return false;
    value = pStatement->GetValue(0);
    return true;
}

bool IsNameUnit(char16_t ch)
{
    return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') || ch == u'_';
}

}  // namespace

namespace statprocedures {

bool ParseCall(const CString& strStatement, CString& strName, std::vector<int64_t>& arrArgs)
{
    CString strText = strStatement;
    strText.Trim();
    static constexpr std::u16string_view svOpen = u"{call ";
    if (strText.GetLength() < static_cast<int>(svOpen.size()) + 3 ||
        strText.Left(static_cast<int>(svOpen.size())).CompareNoCase(svOpen.data()) != 0 ||
        strText.Right(2) != u")}")
        return false;
    CString strBody = strText.Mid(static_cast<int>(svOpen.size()), strText.GetLength() - static_cast<int>(svOpen.size()) - 2);
    const int nParen = strBody.Find(u'(');
    if (nParen < 0) return false;
    CString strQualified = strBody.Left(nParen);
    strQualified.Trim();
    const int nDot = strQualified.ReverseFind(u'.');
    strName = nDot < 0 ? strQualified : strQualified.Mid(nDot + 1);
    if (strName.IsEmpty()) return false;
    for (int i = 0; i < strName.GetLength(); ++i)
        if (!IsNameUnit(strName[i])) return false;
    arrArgs.clear();
    CString strArgs = strBody.Mid(nParen + 1);
    strArgs.Trim();
    if (strArgs.IsEmpty()) return true;
    for (int nStart = 0; nStart <= strArgs.GetLength();) {
        int nComma = strArgs.Find(u',', nStart);
        if (nComma < 0) nComma = strArgs.GetLength();
        CString strArg = strArgs.Mid(nStart, nComma - nStart);
        strArg.Trim();
        LONG nValue = 0;
        if (!CStaticTools::IsLong(strArg, nValue)) return false;
        arrArgs.push_back(nValue);
        nStart = nComma + 1;
    }
    return true;
}

bool IsKnownProcedure(const CString& strName)
{
    return FindServiceLevel(strName) != nullptr;
}

bool QueryFirstValue(CDbConnection& conn, const CString& strStatement, CDbValue& value)
{
    CString strName;
    std::vector<int64_t> arrArgs;
    if (!ParseCall(strStatement, strName, arrArgs)) return QueryStatement(conn, strStatement, value);
    const CServiceLevelProcedure* pProcedure = FindServiceLevel(strName);
    if (!pProcedure || arrArgs.size() != 1)
        ThrowDbRefused(u"42883", CString(u"There is no procedure ") + strName + u" that takes these arguments");
    // One transaction, so that every statement of a procedure reads the same data.
    conn.BeginTrans();
    try {
        const bool bRow = RunServiceLevel(conn, *pProcedure, arrArgs[0], value);
        conn.CommitTrans();
        return bRow;
    } catch (...) {
        if (conn.InTransaction()) conn.Rollback();
        throw;
    }
}

}  // namespace statprocedures
