// External-session tokens: "E-" and a GUID made at a supervisor's log-on, through which API clients act
// for that supervisor. One process-wide pair of tables under one mutex; the mutex is taken before the
// supervisor-action source registry's lock.
#pragma once

#include <memory>

#include "platform/cstring.h"
#include "platform/types.h"

class CSessionSupervisor;
class CSupervisorActionSource;

namespace serveragent {

// "E-" and a new GUID without braces.
CString CreateExternalSessionToken();
// An empty session removes the token's entry.
void RegisterExternalSessionToken(const CString& strToken, std::shared_ptr<CSessionSupervisor> pSession);
// Also unregisters every action source made for the token.
void RemoveExternalSessionToken(const CString& strToken);
// One action source per API connection and token; empty for a token that is not registered.
std::shared_ptr<CSupervisorActionSource> GetExternalSessionActionSource(const CString& strToken,
                                                                       LONGLONG nConnectionKey);

}  // namespace serveragent
