// Changing a column of a SQLite table, which SQLite cannot alter in place: the table is made again from its
// own CREATE statement with only that column's type and nullability changed, so that collations, UNIQUE,
// CHECK, defaults, keys and foreign keys of every column stay as written; rows, indexes, triggers and the
// AUTOINCREMENT counter are carried over.
#pragma once

#include "db/dbconnection.h"

// Runs in its own transaction, or inside the caller's. Foreign keys are off during its own transaction and
// checked before it commits; inside the caller's transaction they cannot be turned off, so a table that a
// foreign key refers to is refused there (dropping it would act on the referring rows). On failure the
// database's error is thrown and the connection's settings are as they were.
void RebuildSQLiteTableColumn(CDbConnection& conn, const CString& strTable, const CString& strColumn,
                              const CString& strType, bool bNullable);

// A table's CREATE statement for a table named strQuotedName, with the column's type replaced and its
// NOT NULL (or NULL) constraint set by bNullable; everything else as written. Refuses (0A000) a statement
// that is no plain CREATE TABLE or names no such column.
CString RewriteCreateTableColumn(const CString& strCreate, const CString& strQuotedName, const CString& strColumn,
                                 const CString& strType, bool bNullable);
