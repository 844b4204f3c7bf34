/*
 * Sorts the lines of a schema check into the application log by their kind, and turns a caught
 * database exception or an unknown failure into a numbered error message that carries the script's
 * name.
 */
#include "server/base/schemachecklog.h"

#include "db/connectstring.h"
#include "db/dberror.h"
#include "infra/log/applog.h"
#include "server/base/qelmessages.h"

void CAppSchemaCheckLog::LogLine(LineKind eKind, const CString& strLine)
{
    CAppLog* pLog = GetAppLog();
    // Without an application log the line is dropped.
    if (!pLog) return;
    if (eKind == LineKind::Failure)
        pLog->LogError(u"%s", strLine);
    else if (eKind == LineKind::ToCheck)
        pLog->LogWarning(u"%s", strLine);
    else
        pLog->LogInfo(u"%s", strLine);
}

void CAppSchemaCheckLog::LogDbException(const CDBException& e, const CString& strScriptName)
{
    LogErrorId(IDS_DATABASE_ERROR_IN, WithoutConnectStringPassword(e.m_strError, m_strConnect), strScriptName);
}

void CAppSchemaCheckLog::LogUnknownError(const CString& strScriptName) { LogErrorId(IDS_UNKNOWN_ERROR_IN, strScriptName); }
