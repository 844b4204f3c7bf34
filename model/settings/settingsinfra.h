// What the infrastructure library reads of the settings. infra never includes model: the settings push
// their values into infra's seams, once at start-up and again after a settings update.
#pragma once

class CAppLog;
class CLogFile;

// Installs the settings readers of the worker-thread base (the slow-processing time).
void InstallSettingsReaders();
// The debug level, the debug log's flush interval and file period, and the log file names where the
// settings name them (an empty setting keeps the log's current name). Null arguments are skipped.
void ApplyLogFileSettings(CAppLog* pAppLog, CLogFile* pMainLog, CLogFile* pDebugLog);
