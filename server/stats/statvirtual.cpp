/*
 * Gives the stores their connection string and failure logging, and answers success for alarms and
 * recordings without storing them.
 */
#include "server/stats/statvirtual.h"

#include "infra/log/applog.h"
#include "model/settings/databaseconnectionconfiguration.h"

CString CStatVirtual::GetConnectionString(bool bReports)
{
    const std::shared_ptr<const CDatabaseConnectionConfiguration> pConfiguration =
        CDatabaseConnectionConfiguration::GetObject(CDatabaseConnectionConfiguration::type_statistics);
    return pConfiguration ? pConfiguration->GetConnectionStringOf(bReports) : CString();
}

void CStatVirtual::LogFailure(const char16_t* pszOperation, const CString& strError)
{
    if (CAppLog* pLog = GetAppLog()) pLog->LogError(u"%s: %s", pszOperation, strError);
}

bool CStatVirtual::SaveAlarm(CAlarm&) { return true; }

// bKnown stays as the caller set it, since no row was added; the id is left alone too.
bool CStatVirtual::SaveRecording(std::shared_ptr<CRecording> pRecording, int, bool&)
{
    pRecording.reset();
    return true;
}
