// The ODBC headers declare their own TCHAR, BOOL, ULONG...: they stay in a namespace of their own.
// SQLWCHAR is 16-bit here, like char16_t; the casts between the two stay at this boundary.
#pragma once

namespace odbc_api {
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
}  // namespace odbc_api
#undef BOOL

static_assert(sizeof(odbc_api::SQLWCHAR) == sizeof(char16_t), "unixODBC must be built with a 16-bit SQLWCHAR");

namespace odbcwide {

inline odbc_api::SQLWCHAR* W(const char16_t* p)
{
    return reinterpret_cast<odbc_api::SQLWCHAR*>(const_cast<char16_t*>(p));
}

inline const char16_t* U(const odbc_api::SQLWCHAR* p)
{
    return reinterpret_cast<const char16_t*>(p);
}

}  // namespace odbcwide
