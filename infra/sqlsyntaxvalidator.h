// CSQLSyntaxValidator: checks one SQL text against an open database connection before the server stores
// it (the SQL statements of contact-list events), and gives the database's own error text when the
// database does not accept it. The database itself judges the text: it is compiled, never run, so a
// checked UPDATE or DELETE changes nothing.
#pragma once

#include "platform/cstring.h"

class CDbConnection;

class CSQLSyntaxValidator {
public:
    // True when the database accepts the text (a text of only white space is accepted without asking
    // it); otherwise false with the database's error text in strError. One statement per call. Call it
    // outside a transaction: like any failed statement, a refused text ends the connection's open one.
    static bool Validate(CDbConnection& db, CString strSql, CString& strError);
};
