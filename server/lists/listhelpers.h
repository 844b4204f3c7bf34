// Small helpers that several of the list threads' sources share.
#pragma once

#include <memory>

#include "db/ado/adoconnection.h"
#include "db/dialect.h"
#include "infra/log/applog.h"
#include "platform/cstring.h"

namespace listhelpers {

inline CAppLog* Log()
{
    // May be null, so callers test the pointer before they log.
    return GetAppLog();
}

inline CString Decimal(LONGLONG n)
{
    // Keeps the full 64-bit range: a negative number gets a minus sign and digits are not grouped,
    // so 1234567 gives "1234567".
    CString str;
    str.Format(u"%I64d", n);
    return str;
}

inline const CDbDialect& DialectOf(const CADOConnection& connection)
{
    // The connection must be open, because GetConnection() is followed without a test.
    return connection.GetConnection()->GetDbConnection().GetDialect();
}

inline const CDbDialect& DialectOf(const std::shared_ptr<ado::Connection>& pConnection)
{
    return pConnection->GetDbConnection().GetDialect();
}

}  // namespace listhelpers
