// Survey files: the Access connection string that names one, and the SQLite file it stands for
// (docs/formats.md, "Survey files"). The Access connection slots are the callers' to take.
#pragma once

#include <memory>

#include "platform/cstring.h"

class CDbConnection;

namespace qesfile {

// "Provider=Microsoft.ACE.OLEDB.12.0;data source=<path>;"; a path that would not read back as it is goes
// in braces, so that no path can add keys of its own.
CString MakeAceConnectString(const CString& strPath);
// The file an Access connection string names ("data source"); false when it names none.
bool GetAceFilePath(const CString& strConnect, CString& strPath);
// Opens the survey file: to read or write one that exists, or to make a new one (one that exists is
// refused). Throws CDBException.
enum class EOpen { Read, Write, Create };
std::unique_ptr<CDbConnection> Open(const CString& strConnect, EOpen eOpen);
// The text of a database error for a last-error text.
CString DescribeError(const std::exception& e);

}  // namespace qesfile
