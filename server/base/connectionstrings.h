// The database connection strings in their forms, decided on a lower-cased copy of the text in this order:
// the data-source form (holds "dsn="; the definition comes from the ODBC data-source files), the driver
// form (holds "driver="; the embedded default "Driver=QelSQLite;Database=<file>" is one) and the
// connection form of the older provider strings (neither; "Data Source=", "Initial Catalog=", "User Id=").
// The strings are read by the database layer's parser (db/connectstring.h), so every value here is the
// one the driver gets, quoted values and the last of a repeated key included; what is left here is where
// data sources are defined and what names this computer. None of these functions writes to a log or a
// screen: the strings hold passwords.
#pragma once

#include "platform/cstring.h"

// Splits a string of any form. A server given with a port ("Port=") is "server,port". Outputs the text
// does not provide keep the caller's values, except user and password, which a trusted string empties.
// Always true.
bool ParseConnectionString(const CString& strConnect, bool& bTrusted, CString& strServer, CString& strDatabase,
                           CString& strUser, CString& strPassword);

// Same server (ignoring case) and same login; the databases are not compared. Two empty strings are the
// same; an empty and a non-empty one are not.
bool IsSameServerAndLogin(const CString& strFirst, const CString& strSecond);

// A string that a program on another machine can use: a local server name ("(local)", "127.0.0.1")
// becomes this computer's name, and a data-source form becomes the driver form of its definition.
// Empty when the computer name is needed and cannot be obtained.
CString MakeRemoteConnectionString(const CString& strConnect);

// The string the ADO-shaped layer opens. That layer opens the driver forms itself, so a driver or
// connection form comes back unchanged (a server "(local)" replaced by the computer name), and a
// data-source form becomes the driver form of its definition. pstrUser and pstrPassword, when given,
// receive the login the result uses.
CString ToAdoConnectionString(const CString& strConnect, CString* pstrUser = nullptr, CString* pstrPassword = nullptr);

// This computer's name (the host name up to its first dot); false when it cannot be obtained.
bool GetLocalComputerName(CString& strName);
