/*
 * Reads values through the static getters of CSettings and hands them to the thread base and the
 * two logs, so each call of ApplyLogFileSettings works from the settings as they stand at that
 * moment.
 */
#include "model/settings/settingsinfra.h"

#include "infra/log/applog.h"
#include "infra/log/logfile.h"
#include "infra/threads/winthreadex.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"

void InstallSettingsReaders()
{
    CWinThreadExSettings::SetSlowProcessingWarningTimeReader(&CSettings::GetSlowProcessingWarningTime);
    CWinThreadExSettings::Reload();
}

void ApplyLogFileSettings(CAppLog* pAppLog, CLogFile* pMainLog, CLogFile* pDebugLog)
{
    if (pAppLog != nullptr)
        pAppLog->SetDebugLevel(static_cast<SHORT>(CSettings::GetDebuggingLevel()));
    if (pMainLog != nullptr) {
        const CString strPath = CSettings::GetLogFilePath(true);
        if (!strPath.IsEmpty())
            pMainLog->SetFileName(strPath.GetString());
    }
    if (pDebugLog != nullptr) {
        pDebugLog->SetFlushLines(static_cast<int>(CSettings::GetDebugFlushInterval()));
        pDebugLog->SetFilePeriod(static_cast<int>(CSettings::GetDebugFileInterval()));
        // GetDebugFilePath falls back to the main log's folder, so one of the two paths is enough.
        // With both empty it would still return a name ending in DebugQel.txt and so replace the
        // log's current one.
        if (!CSettings::GetString(GS_DEBUGGING_DEBUG_FILE_PATH).IsEmpty() || !CSettings::GetString(GS_LOG_FILE_PATH).IsEmpty())
            pDebugLog->SetFileName(CSettings::GetDebugFilePath(true).GetString());
    }
}
