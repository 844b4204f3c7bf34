/*
 * Holds one error code per thread, so threads never see each other's.
 */
#include "platform/lasterror.h"

namespace {
thread_local DWORD t_dwLastError = 0;
}

DWORD GetLastError() { return t_dwLastError; }
void SetLastError(DWORD dwErrCode) { t_dwLastError = dwErrCode; }
