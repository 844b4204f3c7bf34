/*
 * Puts one statement to the connected database and reports its verdict. SQLite only prepares it;
 * elsewhere it is executed and rolled back.
 */
#include "db/sqlsyntaxvalidator.h"

#include "db/dbconnection.h"
#include "db/dberror.h"
#include "db/dialect.h"

bool CSQLSyntaxValidator::Validate(CDbConnection& db, CString strSql, CString& strError)
{
    strSql.Trim();
    if (strSql.IsEmpty())
        return true;
    // A second statement could end the check's transaction and run for real.
    if (SplitSqlScript(strSql).size() > 1) {
        strError = u"Only one SQL statement can be checked at a time.";
        return false;
    }
    try {
        if (db.GetDialect().GetKind() == DbDialectKind::SQLite) {
            db.Prepare(strSql);  // compiled and released unrun
            return true;
        }
        db.BeginTrans();
        try {
            db.Execute(strSql);
        } catch (const CDBException&) {
            // Without this a rejected statement would leave the check's transaction open. The
            // rethrow lets the outer handler turn the error into text.
            db.Rollback();
            throw;
        }
        db.Rollback();
    } catch (const CDBException& e) {
        strError = e.m_strError;
        return false;
    }
    return true;
}
