// The lines and failures of a create-and-check run (db/schemacheck.h) in the application's log.
#pragma once

#include "db/schemacheck.h"
#include "platform/cstring.h"

// The run's lines and failures in the application's log (failures as message 61363 under the script's
// name, with the password of the connection masked).
class CAppSchemaCheckLog : public ISchemaCheckLog {
public:
    // strConnect: the string whose password the database's texts may repeat.
    explicit CAppSchemaCheckLog(CString strConnect = CString()) : m_strConnect(std::move(strConnect)) {}
    void LogLine(LineKind eKind, const CString& strLine) override;
    void LogDbException(const CDBException& e, const CString& strScriptName) override;
    void LogUnknownError(const CString& strScriptName) override;

private:
    CString m_strConnect;
};
