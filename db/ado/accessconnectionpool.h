// The process-wide limit of open file-database connections: at most 50 at once. A slot is taken by a
// successful OpenAccessConnection or WaitForFreeAccessConnection and given back by one
// ReleaseAccessConnection each; closing or dropping the connection does not give it back.
#pragma once

#include <memory>

#include "db/ado/ado.h"

constexpr int kMaxAccessConnections = 50;

// Opens the file database at strPath, waiting at most nWaitMs for a free slot. With an error text: null
// and "No free access connection available" or "[source] description" on failure; without one, a failed
// open throws the _com_error (an exhausted pool still gives null). bReadOnly: the file is only read, and
// one that does not exist is not made.
std::shared_ptr<ado::Connection> OpenAccessConnection(const CString& strPath, CString* pstrError, DWORD nWaitMs,
                                                      bool bReadOnly = false);
bool WaitForFreeAccessConnection(DWORD nWaitMs);
void ReleaseAccessConnection();
