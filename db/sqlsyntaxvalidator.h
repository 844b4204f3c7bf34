// CSQLSyntaxValidator: checks one SQL text against an open database connection before the server stores
// it (the SQL statements of contact-list events), and gives the database's own error text when the
// database does not accept it. The database itself judges the text; the class has no grammar of its own.
//
// The embedded database compiles the text, resolving every table and column, and never runs it. An ODBC
// driver may prepare without asking its server (psqlODBC does), so there the statement is run inside a
// transaction of its own that is rolled back: the data is unchanged afterwards, but what no transaction
// covers (sequences, for one) may move.
#pragma once

#include "platform/cstring.h"

class CDbConnection;

class CSQLSyntaxValidator {
public:
    // True when the database accepts the text (a text of only white space is accepted without asking
    // it); otherwise false with the database's error text in strError. One statement per call: a text
    // with several is refused unrun. On an ODBC connection the caller must not be inside a transaction.
    static bool Validate(CDbConnection& db, CString strSql, CString& strError);
};
