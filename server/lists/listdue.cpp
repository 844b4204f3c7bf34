#include "server/lists/listdue.h"

#include "db/dialect.h"
#include "server/lists/contactlistdb.h"

namespace listdue {

namespace {

CString Q(const CDbDialect& dialect, const char16_t* psz) { return dialect.QuoteIdentifier(CString(psz)); }

CString Callable(const CDbDialect& dialect) { return Q(dialect, u"TevTelephonyWorkingPriority") + u">0"; }

// Times at or before the one parameter, and rows without a time.
CString TimeHasCome(const CDbDialect& dialect)
{
    const CString strTime = Q(dialect, u"TevTimeAvailableUTC");
    return u"(" + strTime + u" IS NULL OR " + strTime + u"<=?)";
}

}  // namespace

CString DueTerms(const CDbDialect& dialect) { return Q(dialect, kColumn) + u"=1 AND " + Callable(dialect); }

CString NotDueTerms(const CDbDialect& dialect)
{
    return u"COALESCE(" + Q(dialect, kColumn) + u",0)=0 AND " + Callable(dialect);
}

CString AppointmentTerm(const CDbDialect& dialect)
{
    return u"(" + Q(dialect, u"TevCallNow") + u"=1 OR " + Q(dialect, u"TevAppImportance") + u">=0)";
}

CString UnusedTerm(const CDbDialect& dialect)
{
    const CString strCount = Q(dialect, u"TevCallCount");
    return u"(" + strCount + u" IS NULL OR " + strCount + u"=0)";
}

CString DueExpression(const CDbDialect& dialect, const CString& strRow)
{
    const CString strTime = strRow + Q(dialect, u"TevTimeAvailableUTC");
    return u"(CASE WHEN " + strTime + u" IS NULL OR " + strTime + u"<=" + dialect.UtcNow() + u" THEN 1 ELSE 0 END)";
}

std::vector<CString> CreateIndexes(const CDbDialect& dialect, const CString& strTable)
{
    const CString strOn = dialect.QuoteIdentifier(strTable);
    const CString strByPriority =
        u" (" + Q(dialect, u"TevTelephonyWorkingPriority") + u" DESC," + Q(dialect, u"TevInterview") + u") WHERE ";
    auto create = [&](const char16_t* pszName, const CString& strColumns, const CString& strWhere) {
        return u"CREATE INDEX IF NOT EXISTS " +
               dialect.QuoteIdentifier(CContactListDB::GetIndexName(strTable, CString(pszName))) + u" ON " + strOn +
               strColumns + strWhere;
    };
    return {create(u"IX_DueByPriority", strByPriority, DueTerms(dialect)),
            create(u"IX_DueAppointmentsByPriority", strByPriority, DueTerms(dialect) + u" AND " + AppointmentTerm(dialect)),
            create(u"IX_DueUnusedByPriority", strByPriority, DueTerms(dialect) + u" AND " + UnusedTerm(dialect)),
            create(u"IX_NotDueByTime", u" (" + Q(dialect, u"TevTimeAvailableUTC") + u") WHERE ", NotDueTerms(dialect))};
}

CString SweepStatement(const CDbDialect& dialect, const CString& strTable)
{
    return u"UPDATE " + dialect.QuoteIdentifier(strTable) + u" SET " + Q(dialect, kColumn) + u"=1 WHERE " +
           NotDueTerms(dialect) + u" AND " + TimeHasCome(dialect);
}

CString SweepNeededQuery(const CDbDialect& dialect, const CString& strTable)
{
    return u"SELECT 1 FROM " + dialect.QuoteIdentifier(strTable) + u" WHERE " + NotDueTerms(dialect) + u" AND " +
           TimeHasCome(dialect) + u" LIMIT 1";
}

}  // namespace listdue
