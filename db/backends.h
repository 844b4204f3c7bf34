// Entry points of the two backends (internal to the library).
#pragma once

#include <memory>

#include "db/dbconnection.h"

std::unique_ptr<CDbConnection> OpenSQLiteConnection(const CString& strFile, const CString& strConnectMasked,
                                                    const CDbOpenOptions& options);
std::unique_ptr<CDbConnection> OpenOdbcConnection(const CString& strConnect, const CString& strConnectMasked,
                                                  const CDbOpenOptions& options);
