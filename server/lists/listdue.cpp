/*
 * Builds the SQL text for the due flag and its partial indexes; nothing here runs a statement. The
 * small term functions are the shared pieces: CreateIndexes puts them into the index conditions,
 * and the sweep statements repeat the same not-due terms so that their rows fall inside the index.
 * A changed term therefore has to change on both sides, and indexes that already exist must be
 * rebuilt.
 */
#include "server/lists/listdue.h"

#include "db/dialect.h"
#include "server/lists/contactlistdb.h"

namespace listdue {

namespace {

CString Q(const CDbDialect& dialect, const char16_t* psz) { return dialect.QuoteIdentifier(CString(psz)); }

// A NULL priority fails this comparison too, so such contacts are in none of the partial indexes.
CString Callable(const CDbDialect& dialect) { return Q(dialect, u"TevTelephonyWorkingPriority") + u">0"; }

// The not-due contacts by time, read from their index: those whose time has come (one parameter), or those
// without a time.
CString NotDueTable(const CDbDialect& dialect, const CString& strTable)
{
    return dialect.QuoteIdentifier(strTable) + IndexHint(dialect, strTable, kNotDueByTime);
}
CString NotDueWhere(const CDbDialect& dialect, bool bWithoutTime)
{
    return u" WHERE " + NotDueTerms(dialect) + u" AND " + Q(dialect, u"TevTimeAvailableUTC") +
           (bWithoutTime ? CString(u" IS NULL") : CString(u"<=?"));
}

}  // namespace

CString DueTerms(const CDbDialect& dialect) { return Q(dialect, kColumn) + u"=1 AND " + Callable(dialect); }

CString NotDueTerms(const CDbDialect& dialect)
{
    return u"COALESCE(" + Q(dialect, kColumn) + u",0)=0 AND " + Callable(dialect);
}

CString AppointmentTerm(const CDbDialect& dialect)
{
    // An importance of 0 already counts as an appointment; NULL does not.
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
    // Compares with the database's own clock at the moment the row is written. A row without a
    // time is due at once.
    return u"(CASE WHEN " + strTime + u" IS NULL OR " + strTime + u"<=" + dialect.UtcNow() + u" THEN 1 ELSE 0 END)";
}

CString IndexHint(const CDbDialect& dialect, const CString& strTable, const char16_t* pszIndex)
{
    if (dialect.GetKind() != DbDialectKind::SQLite) return CString();
    return u" INDEXED BY " + dialect.QuoteIdentifier(CContactListDB::GetIndexName(strTable, CString(pszIndex)));
}

CString FlagRowsStatement(const CDbDialect& dialect, const CString& strTable)
{
    return u"UPDATE " + dialect.QuoteIdentifier(strTable) + u" SET " + Q(dialect, kColumn) + u"=" + DueExpression(dialect, CString());
}

std::vector<CString> CreateIndexes(const CDbDialect& dialect, const CString& strTable)
{
    const CString strOn = dialect.QuoteIdentifier(strTable);
    // Already holds the closing parenthesis and WHERE, so each index adds only the opening part
    // before it and its condition after it.
    const CString strPriority = Q(dialect, u"TevTelephonyWorkingPriority") + u" DESC," + Q(dialect, u"TevInterview") + u") WHERE ";
    const CString strByPriority = u" (" + strPriority;
    const CString strByCategory = u" (" + Q(dialect, u"TevQuotaCategory") + u"," + strPriority;
    auto create = [&](const char16_t* pszName, const CString& strColumns, const CString& strWhere) {
        // IF NOT EXISTS looks at the name alone: an existing index keeps its old condition even if
        // the terms here change.
        return u"CREATE INDEX IF NOT EXISTS " +
               dialect.QuoteIdentifier(CContactListDB::GetIndexName(strTable, CString(pszName))) + u" ON " + strOn +
               strColumns + strWhere;
    };
    return {create(kDueAppointmentsByPriority, strByPriority, DueTerms(dialect) + u" AND " + AppointmentTerm(dialect)),
            create(kDueByCategory, strByCategory, DueTerms(dialect)),
            create(kDueUnusedByCategory, strByCategory, DueTerms(dialect) + u" AND " + UnusedTerm(dialect)),
            create(kNotDueByTime, u" (" + Q(dialect, u"TevTimeAvailableUTC") + u") WHERE ", NotDueTerms(dialect))};
}

std::vector<CString> SweepStatements(const CDbDialect& dialect, const CString& strTable)
{
    std::vector<CString> statements;
    // The order matters to the caller: the first statement takes the time parameter, the second
    // none.
    for (bool bWithoutTime : {false, true})
        statements.push_back(u"UPDATE " + NotDueTable(dialect, strTable) + u" SET " + Q(dialect, kColumn) + u"=1" +
                             NotDueWhere(dialect, bWithoutTime));
    return statements;
}

CString SweepNeededQuery(const CDbDialect& dialect, const CString& strTable)
{
    // LIMIT 1 applies to the whole union, so one row at most comes back, whichever half finds it.
    return u"SELECT 1 FROM " + NotDueTable(dialect, strTable) + NotDueWhere(dialect, false) + u" UNION ALL SELECT 1 FROM " +
           NotDueTable(dialect, strTable) + NotDueWhere(dialect, true) + u" LIMIT 1";
}

}  // namespace listdue
