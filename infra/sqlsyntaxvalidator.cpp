/*
 * Has the database prepare the trimmed text without running it, and turns a CDBException into
 * false plus its error text.
 */
#include "infra/sqlsyntaxvalidator.h"

#include "db/dbconnection.h"
#include "db/dberror.h"

bool CSQLSyntaxValidator::Validate(CDbConnection& db, CString strSql, CString& strError)
{
    strSql.Trim();
    if (strSql.IsEmpty())
        return true;
    try {
        db.Prepare(strSql);  // compiled and released unrun
    } catch (const CDBException& e) {
        strError = e.m_strError;
        return false;
    }
    return true;
}
