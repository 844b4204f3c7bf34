// The database exception of the recordset-shaped layer, thrown by every backend. Errors are classified by
// SQLSTATE (the native code of psqlODBC is always 1); the SQLite backend reports SQLSTATEs of the same
// meaning so that callers branch the same way on both.
#pragma once

#include <exception>
#include <string>

#include "platform/comerror.h"
#include "platform/cstring.h"

enum class DbErrorClass {
    Other,
    Syntax,             // 42xxx other than a missing object
    UndefinedObject,    // 42P01 table, 42703 column, 42883 function
    Integrity,          // 23xxx
    Overflow,           // 22001 text too long, 22003 number out of range
    Data,               // other 22xxx (bad value, bad text, division by zero)
    Retry,              // 40001 serialization, 40P01 deadlock, 55P03 lock not available, SQLite busy
    TransactionAborted, // 25P02, 40000: the transaction is gone; roll back
    Connection,         // 08xxx, 57P0x
    Timeout,            // 57014 after a query time-out set by the layer
    Cancelled,          // 57014 after a cancel
    Refused,            // input the layer refuses before it reaches the database (HY000 with our text)
    DatabaseLost,       // 58P01: the database's file is gone (SQLite: deleted, renamed or replaced while open,
                        // or missing where it is not to be made anew)
    Damaged,            // XX001, XX002: not a database, or its storage is damaged
    ReadOnly,           // 25006: the database, its folder or its file system takes no writes
};

DbErrorClass ClassifySqlState(std::u16string_view strState);

class CDBException : public CDBExceptionBase {
public:
    CDBException(CString strState, LONG nNativeError, CString strMessage, CString strOrigin = CString());

    const char* what() const noexcept override { return m_strWhat.c_str(); }
    DbErrorClass GetClass() const { return m_eClass; }

    // As the recordset-shaped callers read them: the return code, the text and "State:..,Native:..,Origin:..".
    SHORT m_nRetCode = -1;  // SQL_ERROR
    CString m_strStateNativeOrigin;

    CString m_strSqlState;
    LONG m_nNativeError = 0;
    CString m_strOrigin;
    DbErrorClass m_eClass = DbErrorClass::Other;

private:
    std::string m_strWhat;
};

// Throws a CDBException for input the layer refuses (SQLSTATE as given; origin "[qel]").
[[noreturn]] void ThrowDbRefused(const char16_t* pszState, const CString& strMessage);
