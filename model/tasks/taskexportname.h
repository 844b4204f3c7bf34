// The names of a task's export, backup and package files: "<base> [YYYY-MM-DD HH-MM-SS]", optionally
// " - Anonymized", then ".zip", ".qes" or ".tsk".
#pragma once

#include "platform/cstring.h"
#include "platform/oledatetime.h"

class CTaskExport;

// True for a name of that form, with its time (as written when bDisplayTime is false, else converted for
// display) and whether it is anonymized. Out-of-range numbers give an invalid time and still answer true.
bool ParseExportFileName(const CString& strName, COleDateTime& odtTime, bool bDisplayTime, bool& bAnonymized);
// Positive when the first export is the later one; exports without a valid time compare equal to all.
int CompareTaskExportsByTime(const CTaskExport& first, const CTaskExport& second);
