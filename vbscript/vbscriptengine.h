// The VBScript engine behind the Active Scripting interfaces: code blocks are parsed once when they are
// added and run when the engine is started (or at once when it already runs); resetting it to the
// initialised state drops the code and named items that were not added as persistent, together with the
// variables that code made, and keeps what the host itself put into the global namespace.
#pragma once

#include <functional>

#include "vbscript/activescript.h"

// A new engine with one reference; the caller releases it. Its own IActiveScriptParse and
// IActiveScriptRunLimits are reached through QueryInterface.
IActiveScript* CreateVBScriptEngine();

// For tests: the clocks of an engine made by CreateVBScriptEngine (null restores the system clocks).
void SetVBScriptEngineClock(IActiveScript* pEngine, std::function<ULONGLONG()> fnTicks, std::function<double()> fnNow);
